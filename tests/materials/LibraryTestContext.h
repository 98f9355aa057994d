// Helpers for the GL-call tests of library materials and shaders: a platform-free context that
// can be created and made current, a guard that leaves no context current, and exception
// messages.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLContext.h>
#include "support/NullGLContext.h"

namespace tovaro::libtest {

using TTestContext = testing::TNullGLContext;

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
