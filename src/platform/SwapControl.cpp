/*
 * Turns a vertical-sync mode into a GLX swap interval by one of two paths, each chosen only when
 * the extension's flag and the function pointers it needs are all set.
 */
#include <tovaro/platform/SwapControl.h>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLExtensions.h>

namespace tovaro {

void SetSwapIntervalFor(TVSyncMode mode) {
    Assert(mode == vsmSync || mode == vsmNoSync, "SetSwapIntervalFor: unknown vertical synchronisation mode");
    const unsigned wanted = mode == vsmSync ? 1 : 0;
    if (GLX_EXT_swap_control && glXSwapIntervalEXT && glXQueryDrawable && glXGetCurrentDisplay &&
        glXGetCurrentDrawable) {
        Display* display = glXGetCurrentDisplay();
        const GLXDrawable drawable = glXGetCurrentDrawable();
        // With no context current there is no drawable to query or set, so the call ends here
        // without trying the MESA path.
        if (!display || !drawable) return;
        unsigned interval = 0;
        glXQueryDrawable(display, drawable, GLX_SWAP_INTERVAL_EXT, &interval);
        if (interval != wanted) glXSwapIntervalEXT(display, drawable, static_cast<int>(wanted));
    } else if (GLX_MESA_swap_control && glXSwapIntervalMESA && glXGetSwapIntervalMESA) {
        if (static_cast<unsigned>(glXGetSwapIntervalMESA()) != wanted) glXSwapIntervalMESA(wanted);
    }
}

}  // namespace tovaro
