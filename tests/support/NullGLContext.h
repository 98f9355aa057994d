// A rendering context with no platform behind it, for tests that need one to exist and be made
// current (so handles can be allocated, buffers can share) but issue their GL calls to the
// recorder or to nobody. It is created on a dummy device at construction and counts how often
// it was asked to share. Owned by the test that makes it.
#pragma once

#include <cstdint>

#include <tovaro/gl/GLContext.h>

namespace tovaro::testing {

class TNullGLContext : public TGLContext {
    TOVARO_CLASS(TNullGLContext)
public:
    TNullGLContext() { CreateOnDevice(1); }
    ~TNullGLContext() override { DestroyOnFree(); }

    bool HasPlatformContext() const override { return mCreated; }
    void PresentFrame() override {}

    int shares = 0;

protected:
    void PlatformMakeCurrent() override {}
    void PlatformReleaseCurrent() override {}
    void PlatformCreate(TGLDeviceHandle) override { mCreated = true; }
    void PlatformCreateOffscreen(TGLDeviceHandle, std::int32_t, std::int32_t) override { mCreated = true; }
    void PlatformShare(TGLContext*) override { ++shares; }
    void PlatformDestroy() override { mCreated = false; }

private:
    bool mCreated = false;
};

}  // namespace tovaro::testing
