// A plain pbuffer context for real-GL tests that must not depend on the engine's own context
// classes: the binding is loaded, a pbuffer of the given size is made current, and the extension
// entry points and flags are read. Tests own one per fixture; it undoes all of it when destroyed.
//
// It is a GLX pbuffer on the X display, or, when TOVARO_GL_PLATFORM is "egl" or there is no
// display, an EGL pbuffer on Mesa's surfaceless platform with no X server at all: the off-screen
// cases run on both.
//
// The X connection and the EGL display are opened once per process and never closed: closing the
// last connection unloads Mesa's driver, after which the leak checker can no longer name (and so
// suppress) the driver's own allocations.
#pragma once

#include <string>

namespace tovaro::testing {

class TPbufferGL {
public:
    TPbufferGL() = default;
    TPbufferGL(const TPbufferGL&) = delete;
    TPbufferGL& operator=(const TPbufferGL&) = delete;
    ~TPbufferGL();

    // Empty on success, otherwise what failed (the caller fails its test with it: a machine
    // without a display or a GL library must not pass by skipping). The context is current
    // afterwards.
    std::string Create(int width, int height, int depthBits = 16);
    // Binds the context to the calling thread again, or unbinds whatever is current.
    bool MakeCurrent();
    void ReleaseCurrent();

    // Whether the tests of this process run on EGL (TOVARO_GL_PLATFORM=egl, or no DISPLAY).
    static bool UsesEGL();

private:
    std::string CreateGLX(int width, int height, int depthBits);
    std::string CreateEGL(int width, int height, int depthBits);

    bool mEGL = false;
    void* mDisplay = nullptr;
    unsigned long mPbuffer = 0;
    void* mSurface = nullptr;
    void* mContext = nullptr;
};

}  // namespace tovaro::testing
