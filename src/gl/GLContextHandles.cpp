/*
 * Takes a GL object name through its life. Allocate gets it in the current context and lists the
 * handle there; Release unlists the handle and has the name deleted where it is visible. The
 * concrete classes supply only GenerateName and DeleteName, and rely on Allocate and Release to
 * have a suitable context current.
 */
#include <tovaro/gl/GLContextHandles.h>

#include <exception>

#include <tovaro/base/Assert.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLBinding.h>

namespace tovaro {

TOVARO_DEFINE_CLASS_INFO(TGLContextHandle, TObject, nullptr)
TOVARO_DEFINE_CLASS_INFO(TGLListHandle, TGLContextHandle, nullptr)
TOVARO_DEFINE_CLASS_INFO(TGLTextureHandle, TGLContextHandle, nullptr)
TOVARO_DEFINE_CLASS_INFO(TGLVirtualHandle, TGLContextHandle, nullptr)

TGLContextHandle::~TGLContextHandle() {
    if (mGLName != 0 && mOwnerContext) mOwnerContext->RemoveOwnedHandle(this);
}

void TGLContextHandle::ReleaseOnFree() noexcept {
    try {
        Release();
    } catch (...) {
        // A destructor cannot report. Release has unlisted the handle whatever happened; a name
        // it could not delete goes with its context.
    }
    // A name is still held here when the owner could not be made current, in which case Release
    // leaves the handle listed. The owner's list must not keep a pointer to a handle that is being
    // destroyed.
    if (mGLName != 0 && mOwnerContext) mOwnerContext->RemoveOwnedHandle(this);
    mGLName = 0;
    mOwnerContext = nullptr;
}

void TGLContextHandle::Allocate() {
    Assert(mGLName == 0, "TGLContextHandle.Allocate: the handle already holds a name");
    TGLContext* current = CurrentContext();
    Assert(current != nullptr, "TGLContextHandle.Allocate: no context is current");
    // Nothing is stored yet, so a generator that throws leaves the handle empty and unlisted.
    const std::uint32_t name = GenerateName();
    if (name == 0) return;
    mGLName = name;
    mOwnerContext = current;
    current->mOwnedHandles.push_back(this);
}

void TGLContextHandle::Release() {
    if (mGLName == 0) return;
    TGLContext* owner = mOwnerContext;
    TGLContext* current = CurrentContext();
    const bool visibleHere = current && current->SeesObjectsOf(owner);
    // Holds the first error until the handle is emptied and the thread has its earlier context
    // back.
    std::exception_ptr error;
    if (visibleHere) {
        owner->RemoveOwnedHandle(this);
        try {
            DeleteName();
        } catch (...) {
            error = std::current_exception();
        }
        // Cleared only after DeleteName, which reads the name through GLName(), and cleared even
        // when that failed, so a second Release returns at once.
        mGLName = 0;
        mOwnerContext = nullptr;
    } else {
        const TGLContext::TSuspension previous = TGLContext::SuspendCurrent(nullptr);
        try {
            owner->MakeCurrent();
        } catch (...) {
            // The name could not be reached: it stays held and listed, so that the owner's
            // destruction still deletes it.
            TGLContext::Resume(previous);
            throw;
        }
        owner->RemoveOwnedHandle(this);
        try {
            DeleteName();
        } catch (...) {
            error = std::current_exception();
        }
        mGLName = 0;
        mOwnerContext = nullptr;
        // The owner is let go before the earlier context is resumed. Both steps run even if the
        // deletion failed, and a later error never replaces the first.
        try {
            owner->ReleaseCurrent();
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        try {
            TGLContext::Resume(previous);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}

std::uint32_t TGLListHandle::GenerateName() { return glGenLists(1); }

void TGLListHandle::DeleteName() {
    DrainGLErrors();
    glDeleteLists(GLName(), 1);
    RaisePendingGLError();
}

std::uint32_t TGLTextureHandle::GenerateName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void TGLTextureHandle::DeleteName() {
    // One read only: a stale error of the caller's must not be blamed on the deletion.
    (void)glGetError();
    const GLuint name = GLName();
    glDeleteTextures(1, &name);
    RaisePendingGLError();
}

std::uint32_t TGLVirtualHandle::GenerateName() {
    std::uint32_t name = 0;
    // Without a callback the name stays 0, and Allocate then leaves the handle empty.
    if (mAllocateCallback) mAllocateCallback(this, name);
    return name;
}

void TGLVirtualHandle::DeleteName() {
    DrainGLErrors();
    // The callback takes a reference, so it gets a copy: what it writes there does not reach the
    // handle.
    std::uint32_t name = GLName();
    if (mReleaseCallback) mReleaseCallback(this, name);
    RaisePendingGLError();
}

}  // namespace tovaro
