// Handles of GL objects: each owns one GL object name and knows the context it lives in.
//
// A handle is owned by whatever uses the GL object (a scene object's display list, a texture, a
// shader's program). It is empty (GLName 0) or holds a name in OwnerContext and is listed in
// that context's OwnedHandles. Release deletes the object in a context that can see it,
// switching to the owner context for the deletion when the calling thread has none that can;
// destroying the owner context empties the handle or hands it to a context of its share group.
#pragma once

#include <cstdint>

#include <tovaro/base/Classes.h>
#include <tovaro/base/Events.h>

namespace tovaro {

class TGLContext;

// The owner of one GL object name, deleted in a context that can see it whatever thread lets it go.
class TGLContextHandle : public TObject {
    TOVARO_CLASS(TGLContextHandle)
public:
    TGLContextHandle() = default;
    // A concrete handle releases its name in its own destructor (the deletion is one of its own
    // virtual operations); here only the bookkeeping is undone if that did not happen.
    ~TGLContextHandle() override;

    // Creates the GL object in the calling thread's current context. Needs an empty handle and a
    // current context. A generated name of 0 leaves the handle empty, without an error.
    void Allocate();
    // Deletes the GL object, if any, and empties the handle.
    void Release();

    std::uint32_t GLName() const { return mGLName; }
    TGLContext* OwnerContext() const { return mOwnerContext; }

protected:
    virtual std::uint32_t GenerateName() = 0;
    // Deletes the object named GLName(); the owner context or one sharing with it is current.
    virtual void DeleteName() = 0;
    void ReleaseOnFree() noexcept;

private:
    friend class TGLContext;

    std::uint32_t mGLName = 0;
    TGLContext* mOwnerContext = nullptr;
};

// One display list.
class TGLListHandle final : public TGLContextHandle {
    TOVARO_CLASS(TGLListHandle)
public:
    ~TGLListHandle() override { ReleaseOnFree(); }

protected:
    std::uint32_t GenerateName() override;
    void DeleteName() override;
};

// One texture object.
class TGLTextureHandle final : public TGLContextHandle {
    TOVARO_CLASS(TGLTextureHandle)
public:
    ~TGLTextureHandle() override { ReleaseOnFree(); }

protected:
    std::uint32_t GenerateName() override;
    void DeleteName() override;
};

class TGLVirtualHandle;
// (sender, name): the allocate callback leaves the new name in it; the release callback gets
// the name to delete.
using TGLVirtualHandleEvent = TEvent<TGLVirtualHandle*, std::uint32_t&>;

// A GL object of a kind the engine does not know: its owner creates and deletes it through the
// two callbacks, which are set before the first Allocate.
class TGLVirtualHandle final : public TGLContextHandle {
    TOVARO_CLASS(TGLVirtualHandle)
public:
    ~TGLVirtualHandle() override { ReleaseOnFree(); }

    TGLVirtualHandleEvent AllocateCallback() const { return mAllocateCallback; }
    void SetAllocateCallback(TGLVirtualHandleEvent e) { mAllocateCallback = e; }
    TGLVirtualHandleEvent ReleaseCallback() const { return mReleaseCallback; }
    void SetReleaseCallback(TGLVirtualHandleEvent e) { mReleaseCallback = e; }

protected:
    std::uint32_t GenerateName() override;
    void DeleteName() override;

private:
    TGLVirtualHandleEvent mAllocateCallback;
    TGLVirtualHandleEvent mReleaseCallback;
};

}  // namespace tovaro
