// Viewers without a window of their own. TGLNonVisualViewer is their base: a plain component that
// owns a render buffer, has a width and a height, forwards the camera and the render events to
// the buffer, and copies what was rendered into a texture. TGLMemoryViewer renders into an
// off-screen context of its width and height: a GLX pbuffer when an X display opens, otherwise an
// EGL pbuffer on Mesa's surfaceless platform, so no X server is needed (TOVARO_GL_PLATFORM=egl or
// glx forces one; the platform layer makes the choice).
//
// A viewer owns its buffer and, through it, the rendering context; the camera is a plain
// reference cleared by free-notification. The memory viewer creates its context on the first
// Render and keeps it until its size or a structural buffer setting changes.
//
// Rendering a scene to a picture file:
//     TGLMemoryViewer viewer(nullptr);          // or owned by a form
//     viewer.SetWidth(640); viewer.SetHeight(480);
//     viewer.SetCamera(camera);                 // a camera of the scene to show
//     TGLBitmap32 frame;
//     viewer.RenderToBitmap(frame);             // one frame, read back before it is presented
//     SaveBitmap32AsPng(frame, "frame.png", viewer.Width(), viewer.Height());
//
// Blank pictures are not errors: without a camera, or with a camera that is in no scene (SetCamera
// does not take one), a frame is the background colour alone; a scene without a shining light
// draws lit objects black. Check Camera() and the scene's lights when a picture is expected.
// Pick what is under a pixel of the picture with Buffer()->PickAt(x, y) (x, y from the top-left).
#pragma once

#include <cstdint>
#include <memory>

#include <tovaro/component/Component.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {

class TGLTexture;
class TGLBitmap32;

class TGLNonVisualViewer : public TComponent {
    TOVARO_CLASS(TGLNonVisualViewer)
public:
    explicit TGLNonVisualViewer(TComponent* owner);
    ~TGLNonVisualViewer() override;

    TGLSceneBuffer* Buffer() const { return mBuffer.get(); }
    // The buffer's default assignment: fails with the assignment error.
    void SetBuffer(const TGLSceneBuffer* value);
    TGLCamera* Camera() const { return mBuffer->Camera(); }
    void SetCamera(TGLCamera* value);
    int32_t Width() const { return mWidth; }
    // A value not above 0 becomes 1; a change re-creates the context at the next Render.
    void SetWidth(int32_t value);
    int32_t Height() const { return mHeight; }
    void SetHeight(int32_t value);

    const TNotifyEvent& BeforeRender() const { return mBuffer->BeforeRender(); }
    void SetBeforeRender(const TNotifyEvent& handler) { mBuffer->SetBeforeRender(handler); }
    const TNotifyEvent& PostRender() const { return mBuffer->PostRender(); }
    void SetPostRender(const TNotifyEvent& handler) { mBuffer->SetPostRender(handler); }
    const TNotifyEvent& AfterRender() const { return mBuffer->AfterRender(); }
    void SetAfterRender(const TNotifyEvent& handler) { mBuffer->SetAfterRender(handler); }

    // The buffer's OnChange: nothing here.
    virtual void BufferChanged(TObject* sender);
    // The buffer's OnStructuralChange: the context goes, to be re-created by the next Render.
    virtual void BufferStructureChanged(TObject* sender);
    // One frame. Raises EAbstractError in this class.
    virtual void Render();
    // CopyToTextureRect of the whole Width x Height frame to (0, 0).
    virtual void CopyToTexture(TGLTexture* texture);
    // Copies pixels of the last frame into texture: a texture without GL object yet gets one,
    // defined from the frame read at the lower-left corner (xSrc and ySrc unused), with mipmaps
    // when its filter needs them; one that exists has its level 0 updated in place. Errors of
    // the copy are discarded. Nothing without a context.
    void CopyToTextureRect(TGLTexture* texture, int32_t xSrc, int32_t ySrc, int32_t width, int32_t height,
                           int32_t xDest, int32_t yDest);
    // Called before the platform context is created; nothing here.
    virtual void PrepareContext(TObject* sender);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TGLSceneBuffer> mBuffer;
    int32_t mWidth = 256;
    int32_t mHeight = 256;
    bool mReadBack = false;
};

class TGLMemoryViewer : public TGLNonVisualViewer {
    TOVARO_CLASS(TGLMemoryViewer)
public:
    explicit TGLMemoryViewer(TComponent* owner) : TGLNonVisualViewer(owner) {}

    // Creates the off-screen context of Width x Height when there is none, then renders one
    // frame.
    void Render() override;
    // Render, reading the frame into bitmap before it is presented (see
    // TGLSceneBuffer::RenderFrameTo): Width rounded up to a multiple of 4 by Height, RGBA, first
    // row the bottom of the frame.
    void RenderToBitmap(TGLBitmap32& bitmap);

private:
    void EnsureContext();
};

}  // namespace tovaro
