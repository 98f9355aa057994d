/*
 * Supplies the out-of-line class info for TNullGLContext, derived from TGLContext.
 */
#include "support/NullGLContext.h"

namespace tovaro::testing {

TOVARO_DEFINE_CLASS_INFO(TNullGLContext, TGLContext, nullptr)

}  // namespace tovaro::testing
