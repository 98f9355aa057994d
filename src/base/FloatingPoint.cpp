#include <tovaro/base/FloatingPoint.h>

#include <cfenv>

namespace tovaro {

void MaskFloatingPointExceptions() {
#if defined(__GLIBC__)
    fedisableexcept(FE_ALL_EXCEPT);
#endif
#if defined(__i386__) || defined(__x86_64__)
    // The x87 unit has its own control word; long double arithmetic goes through it.
    unsigned short cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    cw |= 0x3F;
    __asm__ __volatile__("fldcw %0" : : "m"(cw));
#endif
}

bool FloatingPointExceptionsMasked() {
#if defined(__GLIBC__)
    if (fegetexcept() != 0) return false;
#endif
#if defined(__i386__) || defined(__x86_64__)
    unsigned short cw;
    __asm__ __volatile__("fnstcw %0" : "=m"(cw));
    if ((cw & 0x3F) != 0x3F) return false;
#endif
    return true;
}

namespace {
[[maybe_unused]] const bool masked_at_start_up = (MaskFloatingPointExceptions(), true);
}

}  // namespace tovaro
