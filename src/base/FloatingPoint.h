// The numerical code relies on floating-point exceptions never trapping: a division by zero
// yields an infinity and an invalid operation a NaN. MaskFloatingPointExceptions sets that for
// the whole process (SSE and, on x86, the x87 control word); it runs once from a static
// initialiser of this layer and may be called again by anyone who loaded code that unmasked them.
#pragma once

namespace tovaro {

void MaskFloatingPointExceptions();
// True when every floating-point exception is masked right now.
bool FloatingPointExceptionsMasked();

}  // namespace tovaro
