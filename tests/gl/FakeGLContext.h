// A fake platform context for the GL-call tests of contexts and handles: it logs its platform
// hook calls as "<name>.<hook>" into one shared log, so the order of activations, deletions
// and switches across several contexts can be read in one place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLContext.h>

namespace tovaro {

using Texts = std::vector<std::string>;

// The platform hooks, logged as "<name>.<hook>" in one shared log.
class TFakeContext : public TGLContext {
    TOVARO_CLASS(TFakeContext)
public:
    explicit TFakeContext(std::string name = "ctx", Texts* log = nullptr)
        : mName(std::move(name)), mLog(log) {}
    ~TFakeContext() override { DestroyOnFree(); }

    bool HasPlatformContext() const override { return mCreated; }
    void PresentFrame() override { Log("present"); }

    bool failMakeCurrent = false;
    bool failCreate = false;

protected:
    void PlatformMakeCurrent() override {
        if (failMakeCurrent) throw EGLContext("Context activation failed: 0");
        Log("make");
    }
    void PlatformReleaseCurrent() override { Log("release"); }
    void PlatformCreate(TGLDeviceHandle device) override {
        if (failCreate) throw EOSError("no pixel format");
        Log("create " + std::to_string(device));
        mCreated = true;
        SetAcceleration(haHardware);
    }
    void PlatformCreateOffscreen(TGLDeviceHandle, std::int32_t w, std::int32_t h) override {
        Log("offscreen " + std::to_string(w) + "x" + std::to_string(h));
        mCreated = true;
    }
    void PlatformShare(TGLContext* other) override {
        Log("share " + static_cast<TFakeContext*>(other)->mName);
    }
    void PlatformDestroy() override {
        Log("destroy");
        mCreated = false;
    }

private:
    void Log(const std::string& what) {
        if (mLog) mLog->push_back(mName + "." + what);
    }
    std::string mName;
    Texts* mLog;
    bool mCreated = false;
};

inline std::unique_ptr<TFakeContext> Created(const std::string& name, Texts* log = nullptr) {
    auto c = std::make_unique<TFakeContext>(name, log);
    c->CreateOnDevice(1);
    if (log) log->clear();
    return c;
}

// Catches the exception type E and returns its message, or fails the test.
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

// Keeps the test from leaving its thread with a context current when an expectation fails.
struct TCurrentReset {
    ~TCurrentReset() {
        if (TGLContext* c = CurrentContext()) c->SetCurrentState(false);
    }
};

}  // namespace tovaro
