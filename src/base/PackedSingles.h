// Where the vector library computes on packed singles, and the two scalar helpers its
// single-precision forms share.
//
// x86-64 always has SSE2, so the packed forms need no run-time detection; on other processors,
// or with TOVARO_SCALAR_ONLY defined, only the portable forms are built. A packed form performs
// the same IEEE operations in the same order as its portable form, lane by lane, so the two give
// the same bits (tests/base holds them to that); neither contracts a multiply and an add into
// one rounding.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) && !defined(TOVARO_SCALAR_ONLY)
#define TOVARO_PACKED_SINGLES 1
#include <emmintrin.h>
#else
#define TOVARO_PACKED_SINGLES 0
#endif

namespace tovaro::packed {

// True for a positive, normal, finite single. A squared length or determinant computed in single
// precision is trusted only then: outside that range a square overflowed, underflowed or lost
// bits to subnormals, and the caller redoes the work in double.
inline bool IsNormalPositive(float x) {
    // One unsigned comparison of the bits instead of two floating-point ones: positive normal
    // singles are exactly the patterns 0x00800000 to 0x7F7FFFFF.
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits - 0x00800000u < 0x7F000000u;
}

// Square root of a value known not to be negative (IsNormalPositive accepted it, or it is a sum of
// squares): the processor's instruction alone, without the library's errno path for negative
// arguments.
inline float SqrtPositive(float x) {
#if TOVARO_PACKED_SINGLES
    // The instruction itself: _mm_set_ss would first clear the upper lanes through a general
    // register, two extra steps on the hot path for lanes nobody reads.
    float r;
    __asm__("sqrtss %1, %0" : "=x"(r) : "x"(x));
    return r;
#else
    return std::sqrt(x);
#endif
}
inline double SqrtPositive(double x) {
#if TOVARO_PACKED_SINGLES
    return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
#else
    return std::sqrt(x);
#endif
}

}  // namespace tovaro::packed
