#include <tovaro/gl/GLContext.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

namespace {

thread_local TGLContext* tCurrentContext = nullptr;

// An implementation keeps one flag per error kind, so a few reads empty the queue; the bound
// keeps a broken driver that never clears from hanging the caller.
constexpr int cMaxErrorDrain = 7;

}  // namespace

std::string GLErrorText(std::uint32_t code) {
    if (gluErrorString) {
        if (const GLubyte* text = gluErrorString(code))
            return reinterpret_cast<const char*>(text);
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "Unknown OpenGL error 0x%04X", static_cast<unsigned>(code));
    return buf;
}

namespace {

// Keeps the first error of a sequence of steps that must all run.
struct TFirstError {
    std::exception_ptr Error;
    template <class F>
    void Run(F&& step) {
        try {
            step();
        } catch (...) {
            if (!Error) Error = std::current_exception();
        }
    }
    void RethrowIfAny() const {
        if (Error) std::rethrow_exception(Error);
    }
};

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TGLContext, TObject, nullptr)

TGLContext* CurrentContext() { return tCurrentContext; }

TGLContext::TGLContext() {
    Assert(ContextManager != nullptr, "TGLContext.Create: the context manager is gone");
    ContextManager->AddContext(this);
}

TGLContext::~TGLContext() {
    // Normally DestroyOnFree has emptied both lists already; whatever is left must not keep a
    // pointer to this object. The GL names of stray handles cannot be deleted from here.
    for (TGLContextHandle* handle : mOwnedHandles) {
        handle->mGLName = 0;
        handle->mOwnerContext = nullptr;
    }
    mOwnedHandles.clear();
    if (std::find(mShareGroup.begin(), mShareGroup.end(), this) != mShareGroup.end()) {
        std::erase(mShareGroup, this);
        PublishShareGroup();
    }
    if (tCurrentContext == this) tCurrentContext = nullptr;
    if (ContextManager) {
        try {
            ContextManager->RemoveContext(this);
        } catch (const Exception&) {
            // Not registered: nothing to undo.
        }
    }
}

void TGLContext::DestroyOnFree() noexcept {
    try {
        if (HasPlatformContext()) DestroyPlatformContext();
    } catch (...) {
        // A destructor cannot report; DestroyPlatformContext has finished its work regardless.
    }
}

void TGLContext::CheckInactive() const {
    if (IsActive()) throw EGLContext("Cannot alter an active context");
}

void TGLContext::SetColorBitCount(std::int32_t value) {
    CheckInactive();
    mColorBitCount = value;
}

void TGLContext::SetAlphaBitCount(std::int32_t value) {
    CheckInactive();
    mAlphaBitCount = value;
}

void TGLContext::SetDepthBitCount(std::int32_t value) {
    CheckInactive();
    mDepthBitCount = value;
}

void TGLContext::SetStencilBitCount(std::int32_t value) {
    CheckInactive();
    mStencilBitCount = value;
}

void TGLContext::SetAccumBitCount(std::int32_t value) {
    CheckInactive();
    mAccumBitCount = value;
}

void TGLContext::SetAuxBufferCount(std::int32_t value) {
    CheckInactive();
    mAuxBufferCount = value;
}

void TGLContext::SetAntiAliasing(TGLAntiAliasing value) {
    CheckInactive();
    mAntiAliasing = value;
}

void TGLContext::SetContextFlags(TRenderContextFlags value) {
    CheckInactive();
    mContextFlags = value;
}

void TGLContext::CreateOnDevice(TGLDeviceHandle device) {
    if (HasPlatformContext()) throw EGLContext("Context already created");
    mAcceleration = haUnknown;
    PlatformCreate(device);
    mShareGroup.push_back(this);
}

void TGLContext::CreateOffscreen(TGLDeviceHandle device, std::int32_t width, std::int32_t height) {
    if (HasPlatformContext()) throw EGLContext("Context already created");
    mAcceleration = haUnknown;
    PlatformCreateOffscreen(device, width, height);
    mShareGroup.push_back(this);
}

void TGLContext::ShareObjectsWith(TGLContext* other) {
    if (!HasPlatformContext()) throw EGLContext("Context not created");
    Assert(other != nullptr, "TGLContext.ShareObjectsWith: a context was expected");
    // The platform cannot share with a context that does not exist yet, and pretending it did
    // would let handles be used where their names are unknown.
    if (!other->HasPlatformContext()) throw EGLContext("Context not created");
    PlatformShare(other);
    if (std::find(mShareGroup.begin(), mShareGroup.end(), other) != mShareGroup.end()) return;
    // Sharing joins whole groups: whatever already shared with the other context now shares
    // with every member of this group too.
    for (TGLContext* member : other->mShareGroup)
        if (std::find(mShareGroup.begin(), mShareGroup.end(), member) == mShareGroup.end())
            mShareGroup.push_back(member);
    PublishShareGroup();
}

bool TGLContext::SeesObjectsOf(const TGLContext* other) const {
    return other == this || std::find(mShareGroup.begin(), mShareGroup.end(), other) != mShareGroup.end();
}

void TGLContext::PublishShareGroup() {
    for (TGLContext* member : mShareGroup)
        if (member != this) member->mShareGroup = mShareGroup;
}

TGLContext* TGLContext::FirstSharingContext() const {
    for (TGLContext* member : mShareGroup)
        if (member != this) return member;
    return nullptr;
}

void TGLContext::MakeCurrent() {
    if (mActivationCount.load() == 0) {
        if (!HasPlatformContext()) throw EGLContext("Context not created");
        // Switching the thread to this context would leave the other one counted as active
        // while nothing of it is bound; a thread never nests two contexts.
        Assert(tCurrentContext == nullptr || tCurrentContext == this,
               "TGLContext.MakeCurrent: another context is active on this thread");
        PlatformMakeCurrent();
        tCurrentContext = this;
    } else {
        Assert(tCurrentContext == this,
               "TGLContext.MakeCurrent: the context is active on another thread");
    }
    ++mActivationCount;
}

void TGLContext::ReleaseCurrent() {
    // The count stays at 0: a negative count would make every later MakeCurrent look like a
    // nested one and refuse the context for good.
    if (mActivationCount.load() <= 0) throw EGLContext("Unbalanced context activations");
    Assert(tCurrentContext == this,
           "TGLContext.ReleaseCurrent: the context is not current on this thread");
    if (--mActivationCount == 0) {
        if (!HasPlatformContext()) throw EGLContext("Context not created");
        PlatformReleaseCurrent();
        tCurrentContext = nullptr;
    }
}

void TGLContext::SetCurrentState(bool active) {
    while (IsActive() != active) {
        if (active)
            MakeCurrent();
        else
            ReleaseCurrent();
    }
}

TGLContext::TSuspension TGLContext::SuspendCurrent(const TGLContext* unless) {
    TSuspension s;
    TGLContext* current = tCurrentContext;
    if (!current || current == unless) return s;
    // The whole nesting goes at once: releasing only one level would leave the context counted
    // as active while another is bound, and the switch back would then fail.
    const std::int32_t count = current->mActivationCount.load();
    if (count > 0) {
        current->PlatformReleaseCurrent();
        current->mActivationCount = 0;
    }
    tCurrentContext = nullptr;
    s.Context = current;
    s.Count = count;
    return s;
}

void TGLContext::Resume(const TSuspension& s) {
    if (!s.Context) return;
    if (s.Count > 0) {
        s.Context->MakeCurrent();
        s.Context->mActivationCount = s.Count;
    }
}

void TGLContext::DestroyPlatformContext() {
    if (!HasPlatformContext()) throw EGLContext("Context not created");
    const TSuspension previous = SuspendCurrent(this);
    // Every step runs even when one fails, so that no handle is left pointing here and the
    // platform context does not outlive its bookkeeping; the first error is reported at the end.
    TFirstError first;
    bool current = false;
    try {
        MakeCurrent();
        current = true;
    } catch (const EAssertionFailed&) {
        // Current on another thread: nothing here may touch it.
        Resume(previous);
        throw;
    } catch (...) {
        // The platform refused (an X window destroyed under the context): the bookkeeping is
        // still done, and the objects of a group's last context go with the platform context.
        first.Error = std::current_exception();
    }
    TGLContext* heir = FirstSharingContext();
    for (auto it = mOwnedHandles.rbegin(); it != mOwnedHandles.rend(); ++it) {
        TGLContextHandle* handle = *it;
        if (heir) {
            // The name stays valid: the heir sees the same objects.
            heir->mOwnedHandles.push_back(handle);
            handle->mOwnerContext = heir;
        } else {
            if (current) first.Run([&] { handle->DeleteName(); });
            handle->mGLName = 0;
            handle->mOwnerContext = nullptr;
        }
    }
    mOwnedHandles.clear();
    std::erase(mShareGroup, this);
    PublishShareGroup();
    mShareGroup.clear();
    if (current) first.Run([&] { SetCurrentState(false); });
    if (mActivationCount.load() != 0 || tCurrentContext == this) {
        mActivationCount = 0;
        tCurrentContext = nullptr;
    }
    first.Run([&] { PlatformDestroy(); });
    first.Run([&] { Resume(previous); });
    mAcceleration = haUnknown;
    first.RethrowIfAny();
}

void TGLContext::RemoveOwnedHandle(TGLContextHandle* handle) {
    auto it = std::find(mOwnedHandles.begin(), mOwnedHandles.end(), handle);
    if (it != mOwnedHandles.end()) mOwnedHandles.erase(it);
}

void RaisePendingGLError() {
    if (!glGetError) return;
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR) return;
    for (int i = 0; i < cMaxErrorDrain; ++i)
        if (glGetError() == GL_NO_ERROR) break;
    throw EOpenGLError(GLErrorText(code));
}

std::uint32_t TakePendingGLError() {
    if (!glGetError) return GL_NO_ERROR;
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR) return GL_NO_ERROR;
    for (int i = 0; i < cMaxErrorDrain; ++i)
        if (glGetError() == GL_NO_ERROR) break;
    return code;
}

void DrainGLErrors() {
    if (!glGetError) return;
    for (int i = 0; i < cMaxErrorDrain; ++i)
        if (glGetError() == GL_NO_ERROR) break;
}

}  // namespace tovaro
