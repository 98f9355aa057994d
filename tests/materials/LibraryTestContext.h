// A platform-free rendering context for the GL-call tests of library materials and shaders: it
// can be created and made current, and does nothing else. Kept apart from the context tests' own
// fake so that both can live in one test executable.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/Exceptions.h"
#include "gl/GLContext.h"

namespace tovaro::libtest {

class TTestContext final : public TGLContext {
public:
    TTestContext() { CreateOnDevice(1); }
    ~TTestContext() override { DestroyOnFree(); }

    bool HasPlatformContext() const override { return mCreated; }
    void PresentFrame() override {}

protected:
    void PlatformMakeCurrent() override {}
    void PlatformReleaseCurrent() override {}
    void PlatformCreate(TGLDeviceHandle) override { mCreated = true; }
    void PlatformCreateOffscreen(TGLDeviceHandle, std::int32_t, std::int32_t) override { mCreated = true; }
    void PlatformShare(TGLContext*) override {}
    void PlatformDestroy() override { mCreated = false; }

private:
    bool mCreated = false;
};

// Keeps a failing test from leaving its thread with a context current.
struct TCurrentReset {
    ~TCurrentReset() {
        if (TGLContext* c = CurrentContext()) c->SetCurrentState(false);
    }
};

// The message of the exception E that action raises, or a text saying what happened instead.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
}

}  // namespace tovaro::libtest
