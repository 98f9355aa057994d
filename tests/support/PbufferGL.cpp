#include "support/PbufferGL.h"

#include <cstdlib>

#include "gl/GLBinding.h"
#include "gl/GLExtensions.h"
#include "gl/TexCoordRouting.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace tovaro::testing {

namespace {
Display* SharedDisplay() {
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}
}  // namespace

std::string TPbufferGL::Create(int width, int height, int depthBits) {
    if (!EnsureOpenGLLoaded()) return "OpenGL libraries not loaded: " + LastLibraryLoadError();
    Display* display = SharedDisplay();
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        return std::string("no X display (DISPLAY=") + (name ? name : "") + "); run under Xvfb";
    }
    mDisplay = display;
    const int configAttributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                    GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                    GLX_DEPTH_SIZE, depthBits, 0};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), configAttributes, &count);
    if (!configs || count <= 0) return "no pbuffer frame-buffer configuration";
    const GLXFBConfig config = configs[0];
    XFree(configs);
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, 0};
    mPbuffer = glXCreatePbuffer(display, config, pbufferAttributes);
    if (!mPbuffer) return "glXCreatePbuffer failed";
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, 1);
    mContext = context;
    if (!context) return "glXCreateNewContext failed";
    if (!glXMakeContextCurrent(display, mPbuffer, mPbuffer, context)) return "glXMakeContextCurrent failed";
    ClearAllGLFlags();
    ResolveExtensionEntryPoints();
    ReadGLProperties();
    glViewport(0, 0, width, height);
    return {};
}

TPbufferGL::~TPbufferGL() {
    auto* display = static_cast<Display*>(mDisplay);
    if (display) {
        if (glXMakeContextCurrent) glXMakeContextCurrent(display, 0, 0, nullptr);
        if (mContext) glXDestroyContext(display, static_cast<GLXContext>(mContext));
        if (mPbuffer) glXDestroyPbuffer(display, mPbuffer);
    }
    ResetTexCoordRouting();
    ClearAllGLFlags();
}

}  // namespace tovaro::testing
