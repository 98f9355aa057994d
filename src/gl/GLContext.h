// Rendering contexts: the platform-neutral side of an OpenGL context.
//
// A TGLContext holds the pixel-format wishes it is created with, makes itself current on the
// calling thread with counted nesting, shares GL objects with other contexts and keeps the list
// of handles whose GL names live in it. The platform class (the GLX context in platform/)
// implements the protected Platform* hooks; the context manager creates it (GLContextManager.h).
//
// Ownership: whoever asked the manager for a context owns it (the render buffer). A context does
// not own the contexts of its share group nor the handles listed as living in it; it only keeps
// their bookkeeping straight: when its platform context goes, its handles are handed to a
// sharing context or their GL objects are deleted, and the other members forget it.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <tovaro/base/Classes.h>

namespace tovaro {

class TGLContextHandle;

enum TGLAntiAliasing : std::uint8_t { aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ };
enum TRenderContextFlag : std::uint8_t { rcfDoubleBuffered, rcfStereo };
enum THardwareAcceleration : std::uint8_t { haUnknown = 0, haHardware = 1, haSoftware = 2 };

// Set of TRenderContextFlag: bit n is value n.
struct TRenderContextFlags {
    std::uint8_t Bits = 0;

    constexpr TRenderContextFlags() = default;
    constexpr TRenderContextFlags(std::initializer_list<TRenderContextFlag> flags) {
        for (TRenderContextFlag f : flags) Bits |= static_cast<std::uint8_t>(1u << f);
    }
    constexpr bool Contains(TRenderContextFlag f) const { return (Bits >> f) & 1u; }
    constexpr void Include(TRenderContextFlag f) { Bits |= static_cast<std::uint8_t>(1u << f); }
    constexpr void Exclude(TRenderContextFlag f) { Bits &= static_cast<std::uint8_t>(~(1u << f)); }
    friend constexpr bool operator==(TRenderContextFlags, TRenderContextFlags) = default;
};

// An output device: an X drawable (a window or a pixmap) on the process's display connection,
// as the platform layer hands it out. 0 is none.
using TGLDeviceHandle = unsigned long;

class TGLContext : public TObject {
    TOVARO_CLASS(TGLContext)
public:
    // Registers the context with ContextManager.
    TGLContext();
    // Unregisters the context. A concrete class destroys its platform context in its own
    // destructor (DestroyOnFree), because the hooks are no longer reachable from here.
    ~TGLContext() override;

    // Wishes for the pixel format; a change is refused while the context is active and takes
    // effect the next time the platform context is created.
    std::int32_t ColorBitCount() const { return mColorBitCount; }
    void SetColorBitCount(std::int32_t value);
    std::int32_t AlphaBitCount() const { return mAlphaBitCount; }
    void SetAlphaBitCount(std::int32_t value);
    std::int32_t DepthBitCount() const { return mDepthBitCount; }
    void SetDepthBitCount(std::int32_t value);
    std::int32_t StencilBitCount() const { return mStencilBitCount; }
    void SetStencilBitCount(std::int32_t value);
    std::int32_t AccumBitCount() const { return mAccumBitCount; }
    void SetAccumBitCount(std::int32_t value);
    std::int32_t AuxBufferCount() const { return mAuxBufferCount; }
    void SetAuxBufferCount(std::int32_t value);
    TGLAntiAliasing AntiAliasing() const { return mAntiAliasing; }
    void SetAntiAliasing(TGLAntiAliasing value);
    TRenderContextFlags ContextFlags() const { return mContextFlags; }
    void SetContextFlags(TRenderContextFlags value);

    std::int32_t ActivationCount() const { return mActivationCount.load(std::memory_order_relaxed); }
    // Once created, the context itself is a member; every member holds the same list.
    const std::vector<TGLContext*>& ShareGroup() const { return mShareGroup; }
    // Whether GL objects made in other can be used here: the same context or one of its group.
    bool SeesObjectsOf(const TGLContext* other) const;
    const std::vector<TGLContextHandle*>& OwnedHandles() const { return mOwnedHandles; }
    THardwareAcceleration Acceleration() const { return mAcceleration; }

    virtual bool HasPlatformContext() const = 0;
    // Makes the finished frame visible; contexts without a visible buffer to swap do nothing.
    virtual void PresentFrame() = 0;

    void CreateOnDevice(TGLDeviceHandle device);
    void CreateOffscreen(TGLDeviceHandle device, std::int32_t width, std::int32_t height);
    void ShareObjectsWith(TGLContext* other);
    // Hands the GL objects living here to a sharing context (or deletes them when none is
    // left), leaves the share group and destroys the platform context. Whatever the caller had
    // current on this thread is current again afterwards.
    void DestroyPlatformContext();

    void MakeCurrent();
    void ReleaseCurrent();
    bool IsActive() const { return ActivationCount() > 0; }
    void SetCurrentState(bool active);
    TGLContext* FirstSharingContext() const;

protected:
    virtual void PlatformMakeCurrent() = 0;
    virtual void PlatformReleaseCurrent() = 0;
    virtual void PlatformCreate(TGLDeviceHandle device) = 0;
    virtual void PlatformCreateOffscreen(TGLDeviceHandle device, std::int32_t width,
                                         std::int32_t height) = 0;
    virtual void PlatformShare(TGLContext* other) = 0;
    virtual void PlatformDestroy() = 0;

    void SetAcceleration(THardwareAcceleration value) { mAcceleration = value; }
    // For the destructor of a concrete class: destroys the platform context if there is one and
    // swallows what that raises, since a destructor must not throw.
    void DestroyOnFree() noexcept;

private:
    friend class TGLContextHandle;

    // A context taken off its thread for a while with its whole nesting, so that another
    // context can be made current in between (handle deletion, destruction).
    struct TSuspension {
        TGLContext* Context = nullptr;
        std::int32_t Count = 0;
    };
    static TSuspension SuspendCurrent(const TGLContext* unless);
    static void Resume(const TSuspension& s);

    void CheckInactive() const;
    void PublishShareGroup();
    void RemoveOwnedHandle(TGLContextHandle* handle);

    std::int32_t mColorBitCount = 32;
    std::int32_t mAlphaBitCount = 0;
    std::int32_t mDepthBitCount = 0;
    std::int32_t mStencilBitCount = 0;
    std::int32_t mAccumBitCount = 0;
    std::int32_t mAuxBufferCount = 0;
    TGLAntiAliasing mAntiAliasing = aaDefault;
    TRenderContextFlags mContextFlags;
    // Atomic so that the "active on another thread" check reads a defined value.
    std::atomic<std::int32_t> mActivationCount{0};
    std::vector<TGLContext*> mShareGroup;
    std::vector<TGLContextHandle*> mOwnedHandles;
    THardwareAcceleration mAcceleration = haUnknown;
};

// The context current on the calling thread, or null. Each thread has its own.
TGLContext* CurrentContext();

// Raises EOpenGLError with the GLU text of the pending GL error, after draining the queue of up
// to 7 further errors; does nothing when no error is pending.
void RaisePendingGLError();
// Reads and discards pending GL errors (at most 7 glGetError calls).
void DrainGLErrors();
// The first pending GL error, with the queue behind it drained as RaisePendingGLError does;
// GL_NO_ERROR (0) when none is pending or GL is not loaded. For callers that word the error
// themselves.
std::uint32_t TakePendingGLError();
// The GLU text of an error code ("invalid value"), or "Unknown OpenGL error 0x...".
std::string GLErrorText(std::uint32_t code);

}  // namespace tovaro
