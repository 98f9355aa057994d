/*
 * Creates an off-screen GL context through GLX or EGL and reads the engine's GL properties from
 * it. Create chooses the platform and keeps the choice in mEGL, which later calls use to cast the
 * untyped display and context handles back to the right type. Each handle is stored as soon as it
 * is made, so the destructor can release what a failed Create left behind. Properties are read
 * last, because that needs a current context.
 */
#include "support/PbufferGL.h"

#include <cstdlib>
#include <string_view>

#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace tovaro::testing {

namespace {

Display* SharedDisplay() {
    // A failed open is remembered as well: the static stays null and later calls do not try again.
    static Display* const display = XOpenDisplay(nullptr);
    return display;
}

// EnsureEGLLoaded must run first, because the extension pointer is tested only once and a null
// result is kept for the rest of the process.
EGLDisplay SharedEGLDisplay() {
    static EGLDisplay const display = [] {
        EGLDisplay d = nullptr;
        if (eglGetPlatformDisplayEXT)
            d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, nullptr, nullptr);
        EGLint major = 0, minor = 0;
        return d && eglInitialize(d, &major, &minor) ? d : nullptr;
    }();
    return display;
}

void ReadProperties(int width, int height) {
    // Clearing comes first so that flags set for an earlier context do not carry over to this one.
    ClearAllGLFlags();
    ResolveExtensionEntryPoints();
    ReadGLProperties();
    glViewport(0, 0, width, height);
}

}  // namespace

bool TPbufferGL::UsesEGL() {
    // As the engine chooses: forced by TOVARO_GL_PLATFORM, else EGL when there is no display.
    const char* platform = std::getenv("TOVARO_GL_PLATFORM");
    // An empty variable counts as unset. Any other value than "egl" selects GLX, even when DISPLAY
    // is missing.
    if (platform && *platform) return std::string_view(platform) == "egl";
    const char* display = std::getenv("DISPLAY");
    return !display || !*display;
}

std::string TPbufferGL::Create(int width, int height, int depthBits) {
    if (!EnsureOpenGLLoaded()) return "OpenGL libraries not loaded: " + LastLibraryLoadError();
    mEGL = UsesEGL();
    std::string failure = mEGL ? CreateEGL(width, height, depthBits) : CreateGLX(width, height, depthBits);
    if (failure.empty()) ReadProperties(width, height);
    return failure;
}

std::string TPbufferGL::CreateGLX(int width, int height, int depthBits) {
    Display* display = SharedDisplay();
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        return std::string("no X display (DISPLAY=") + (name ? name : "") + "); run under Xvfb";
    }
    mDisplay = display;
    // The colour and depth sizes are minimums, so the chosen configuration may have more bits than
    // depthBits asks for.
    const int configAttributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                    GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                                    GLX_DEPTH_SIZE, depthBits, 0};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), configAttributes, &count);
    if (!configs || count <= 0) return "no pbuffer frame-buffer configuration";
    // The handle is copied out before XFree, which releases only the array that glXChooseFBConfig
    // returned.
    const GLXFBConfig config = configs[0];
    XFree(configs);
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, width, GLX_PBUFFER_HEIGHT, height, 0};
    mPbuffer = glXCreatePbuffer(display, config, pbufferAttributes);
    if (!mPbuffer) return "glXCreatePbuffer failed";
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, 1);
    mContext = context;
    if (!context) return "glXCreateNewContext failed";
    if (!MakeCurrent()) return "glXMakeContextCurrent failed";
    return {};
}

std::string TPbufferGL::CreateEGL(int width, int height, int depthBits) {
    if (!EnsureEGLLoaded()) return "libEGL not loaded: " + LastEGLLoadError();
    EGLDisplay display = SharedEGLDisplay();
    if (!display) return "no EGL display on the surfaceless platform";
    mDisplay = display;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                                       EGL_DEPTH_SIZE, depthBits, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches and then reports a count of 0, so both
    // results are tested.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        return "no EGL pbuffer configuration";
    const EGLint pbufferAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
    mSurface = surface;
    if (!surface) return "eglCreatePbufferSurface failed";
    // eglCreateContext makes a context for the API bound at that moment, and EGL starts out with
    // OpenGL ES, so desktop OpenGL has to be bound first.
    if (!eglBindAPI(EGL_OPENGL_API)) return "EGL offers no desktop OpenGL";
    EGLRenderContext context = eglCreateContext(display, config, nullptr, nullptr);
    mContext = context;
    if (!context) return "eglCreateContext failed";
    if (!MakeCurrent()) return "eglMakeCurrent failed";
    return {};
}

bool TPbufferGL::MakeCurrent() {
    if (mEGL) {
        auto* display = static_cast<EGLDisplay>(mDisplay);
        // EGL keeps the bound API per thread, so it is bound again here in case the caller is not
        // the thread that created the context.
        return eglBindAPI(EGL_OPENGL_API) &&
               eglMakeCurrent(display, static_cast<EGLSurface>(mSurface), static_cast<EGLSurface>(mSurface),
                              static_cast<EGLRenderContext>(mContext));
    }
    return glXMakeContextCurrent(static_cast<Display*>(mDisplay), mPbuffer, mPbuffer,
                                 static_cast<GLXContext>(mContext));
}

// Releases whatever context the calling thread has current on this platform. The entry points are
// tested because the destructor also comes here.
void TPbufferGL::ReleaseCurrent() {
    if (!mDisplay) return;
    if (mEGL) {
        if (eglMakeCurrent && eglBindAPI(EGL_OPENGL_API))
            eglMakeCurrent(static_cast<EGLDisplay>(mDisplay), nullptr, nullptr, nullptr);
    } else if (glXMakeContextCurrent) {
        glXMakeContextCurrent(static_cast<Display*>(mDisplay), 0, 0, nullptr);
    }
}

TPbufferGL::~TPbufferGL() {
    // Unbinding comes first because GLX and EGL put off destroying a context while it is still
    // current. The display stays open, as it is shared by the process.
    ReleaseCurrent();
    if (mEGL && mDisplay) {
        auto* display = static_cast<EGLDisplay>(mDisplay);
        if (mContext) eglDestroyContext(display, static_cast<EGLRenderContext>(mContext));
        if (mSurface) eglDestroySurface(display, static_cast<EGLSurface>(mSurface));
    } else if (auto* display = static_cast<Display*>(mDisplay)) {
        if (mContext) glXDestroyContext(display, static_cast<GLXContext>(mContext));
        if (mPbuffer) glXDestroyPbuffer(display, mPbuffer);
    }
    // These two resets run even if Create failed or was never called, so the next fixture does not
    // start from this one's state.
    ResetTexCoordRouting();
    ClearAllGLFlags();
}

}  // namespace tovaro::testing
