// TGLSceneViewer: the windowed control that shows a scene. It owns one render buffer and binds
// it to its own X window: the buffer's rendering context is created on the window, follows the
// window's size, and renders one frame for every paint the message loop delivers. The viewer
// draws nothing itself and never renders on its own: a change anywhere in the scene reaches the
// buffer's OnChange, which invalidates the window, and the loop merges any number of those into
// one paint.
//
// A viewer is owned like any control (by its form) and placed in a parent window control. It
// owns the buffer, which owns the context; the camera is a plain reference cleared by
// free-notification.
//
// Life of the window and the context:
//   constructed      the OpenGL and GLU libraries are loaded (OpenGLAvailable), the buffer exists;
//   window created   its visual is the one the buffer's pixel-format wishes lead to (an X window's
//                    visual cannot change later), then the context is created on it;
//   running          paints render frames, sizes reach the viewport, a structural setting of the
//                    buffer (context options, anti-aliasing, depth or colour precision) re-creates
//                    window and context;
//   window destroyed the context goes first, then the window (also when another client destroyed
//                    the window: the context is let go without it);
//   destroyed        the buffer goes.
// The window is forced into existence when the form's description has been read (Loaded), so a
// failure to create the context ends the form's creation with that error.
//
// Without the OpenGL libraries the viewer is an ordinary empty control: its background is
// erased in its parent's colour, paints draw nothing, and no error is raised.
//
// A blank window is not an error either: without a camera, or with a camera in no scene, every
// frame is the buffer's background colour alone, and a scene without a shining light draws lit
// objects black. The object under a pixel of the window: Buffer()->PickAt(x, y), with x and y as
// mouse events give them (from the top-left corner of the viewer).
#pragma once

#include <cstdint>
#include <memory>

#include <tovaro/platform/Controls.h>
#include <tovaro/platform/SwapControl.h>
#include <tovaro/scene/FrameErrorFilter.h>
#include <tovaro/platform/Cursors.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {

class TGLCamera;

// Kept so that stored descriptions naming them read and write back; this platform has no
// drag-and-drop and no context menus, so the events below are never fired.
enum TDragMode : std::uint8_t { dmManual, dmAutomatic };
enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
// A point in a control's client pixels, as the drag events give it.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};
// (Sender, Source, X, Y)
using TDragDropEvent = TEvent<TObject*, TObject*, std::int32_t, std::int32_t>;
// (Sender, Source, X, Y, State, Accept)
using TDragOverEvent = TEvent<TObject*, TObject*, std::int32_t, std::int32_t, TDragState, bool&>;
// (Sender, DragObject)
using TStartDragEvent = TEvent<TObject*, TObject*&>;
// (Sender, Target, X, Y)
using TEndDragEvent = TEvent<TObject*, TObject*, std::int32_t, std::int32_t>;
// (Sender, MousePos, Handled)
using TContextPopupEvent = TEvent<TObject*, TPoint, bool&>;

class TGLSceneViewer : public TWinControl {
    TOVARO_CLASS(TGLSceneViewer)
public:
    explicit TGLSceneViewer(TComponent* owner);
    ~TGLSceneViewer() override;

    // Whether the OpenGL and GLU libraries could be loaded when the viewer was made; every
    // OpenGL step is skipped without them.
    bool OpenGLAvailable() const { return mOpenGLAvailable; }
    TGLSceneBuffer* Buffer() const { return mBuffer.get(); }
    // Hands value to the buffer's assignment, which a buffer refuses (EConvertError).
    void SetBuffer(const TGLSceneBuffer* value);
    TGLCamera* Camera() const;
    void SetCamera(TGLCamera* value);
    TVSyncMode VSync() const { return mVSync; }
    void SetVSync(TVSyncMode value) { mVSync = value; }
    // The drawable the context renders to: the window, from its creation to its destruction
    // while OpenGL is available; 0 otherwise.
    unsigned long ViewerDC() const { return mViewerDC; }

    // The buffer's own events. The viewer's ApplyVSync is the buffer's BeforeRender: assigning
    // another handler replaces it, and VSync then no longer takes effect.
    const TNotifyEvent& BeforeRender() const { return mBuffer->BeforeRender(); }
    void SetBeforeRender(const TNotifyEvent& handler) { mBuffer->SetBeforeRender(handler); }
    const TNotifyEvent& PostRender() const { return mBuffer->PostRender(); }
    void SetPostRender(const TNotifyEvent& handler) { mBuffer->SetPostRender(handler); }
    const TNotifyEvent& AfterRender() const { return mBuffer->AfterRender(); }
    void SetAfterRender(const TNotifyEvent& handler) { mBuffer->SetAfterRender(handler); }

    // Stored only (see the types above).
    std::int32_t DragCursor() const { return mDragCursor; }
    void SetDragCursor(std::int32_t value) { mDragCursor = value; }
    TDragMode DragMode() const { return mDragMode; }
    void SetDragMode(TDragMode value) { mDragMode = value; }
    TComponent* PopupMenu() const { return mPopupMenu; }
    void SetPopupMenu(TComponent* value);
    TDragDropEvent OnDragDrop() const { return mOnDragDrop; }
    void SetOnDragDrop(const TDragDropEvent& e) { mOnDragDrop = e; }
    TDragOverEvent OnDragOver() const { return mOnDragOver; }
    void SetOnDragOver(const TDragOverEvent& e) { mOnDragOver = e; }
    TStartDragEvent OnStartDrag() const { return mOnStartDrag; }
    void SetOnStartDrag(const TStartDragEvent& e) { mOnStartDrag = e; }
    TEndDragEvent OnEndDrag() const { return mOnEndDrag; }
    void SetOnEndDrag(const TEndDragEvent& e) { mOnEndDrag = e; }
    TContextPopupEvent OnContextPopup() const { return mOnContextPopup; }
    void SetOnContextPopup(const TContextPopupEvent& e) { mOnContextPopup = e; }

    // The buffer's OnChange: a paint is asked for unless the buffer is rendering (a change made
    // by the frame itself, or while the context is created, must not ask for another frame).
    virtual void BufferChanged(TObject* sender);
    // The buffer's OnStructuralChange: the window and its context are made again.
    void BufferStructureChanged(TObject* sender);
    // The buffer's BeforeRender, with the context current: applies VSync.
    void ApplyVSync(TObject* sender);

    // The window and the context exist as soon as the description has been read (once the
    // viewer has a parent window control).
    void Loaded() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;

    void WMPaint(TWMPaint& message) override;
    void WMEraseBkgnd(TWMEraseBkgnd& message) override;
    void WMSize(TWMSize& message) override;
    void WMDestroy(TWMDestroy& message) override;

private:
    // The context, then the drawable; the buffer stays.
    void ReleaseContext();

    bool mOpenGLAvailable;
    std::unique_ptr<TGLSceneBuffer> mBuffer;
    TFrameErrorFilter mFrameErrors;
    TVSyncMode mVSync = vsmNoSync;
    unsigned long mViewerDC = 0;
    std::int32_t mDragCursor = crDrag;
    TDragMode mDragMode = dmManual;
    TComponent* mPopupMenu = nullptr;
    TDragDropEvent mOnDragDrop;
    TDragOverEvent mOnDragOver;
    TStartDragEvent mOnStartDrag;
    TEndDragEvent mOnEndDrag;
    TContextPopupEvent mOnContextPopup;
};

}  // namespace tovaro
