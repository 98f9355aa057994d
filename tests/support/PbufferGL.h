// A plain GLX pbuffer context for real-GL tests that must not depend on the engine's own context
// classes: the binding is loaded, a pbuffer of the given size is made current, and the extension
// entry points and flags are read. Tests own one per fixture; it undoes all of it when destroyed.
//
// The X connection is opened once per process and never closed: closing the last connection
// unloads Mesa's driver, after which the leak checker can no longer name (and so suppress) the
// driver's own allocations.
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
    // without a display or a GL library must not pass by skipping).
    std::string Create(int width, int height, int depthBits = 16);

private:
    void* mDisplay = nullptr;
    unsigned long mPbuffer = 0;
    void* mContext = nullptr;
};

}  // namespace tovaro::testing
