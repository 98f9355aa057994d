#include <tovaro/platform/GLSceneViewer.h>

#include <tovaro/component/Properties.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/platform/GLXContext.h>
#include <tovaro/scene/GLCamera.h>

namespace tovaro {

namespace {

constexpr const char* kAlignNames[] = {"alNone",  "alTop",    "alBottom", "alLeft",
                                       "alRight", "alClient", "alCustom"};
constexpr const char* kAnchorNames[] = {"akLeft", "akTop", "akRight", "akBottom"};
constexpr const char* kDragModeNames[] = {"dmManual", "dmAutomatic"};

}  // namespace

TOVARO_REGISTER_COMPONENT(TGLSceneViewer, TWinControl)

TOVARO_PUBLISHED(TGLSceneViewer) {
    using T = TGLSceneViewer;
    props.Component("Camera", &T::Camera, &T::SetCamera);
    props.Enum("VSync", &T::VSync, &T::SetVSync, kVSyncModeNames).Default(vsmNoSync);
    props.Event("BeforeRender", &T::BeforeRender, &T::SetBeforeRender);
    props.Event("PostRender", &T::PostRender, &T::SetPostRender);
    props.Event("AfterRender", &T::AfterRender, &T::SetAfterRender);
    props.Object("Buffer", &T::Buffer, &T::SetBuffer);
    props.Enum("Align", &T::Align, &T::SetAlign, kAlignNames).Default(alNone);
    props.Set("Anchors", &T::Anchors, &T::SetAnchors, kAnchorNames).Default(TAnchors{akLeft, akTop});
    props.Integer("DragCursor", &T::DragCursor, &T::SetDragCursor).Default(crDrag);
    props.Enum("DragMode", &T::DragMode, &T::SetDragMode, kDragModeNames).Default(dmManual);
    props.Boolean("Enabled", &T::Enabled, &T::SetEnabled).Default(true);
    props.Integer("HelpContext", &T::HelpContext, &T::SetHelpContext).Default(0);
    props.String("Hint", &T::Hint, &T::SetHint);
    props.Component("PopupMenu", &T::PopupMenu, &T::SetPopupMenu);
    props.Boolean("Visible", &T::Visible, &T::SetVisible).Default(true);
    props.Event("OnClick", &T::OnClick, &T::SetOnClick);
    props.Event("OnDblClick", &T::OnDblClick, &T::SetOnDblClick);
    props.Event("OnDragDrop", &T::OnDragDrop, &T::SetOnDragDrop);
    props.Event("OnDragOver", &T::OnDragOver, &T::SetOnDragOver);
    props.Event("OnStartDrag", &T::OnStartDrag, &T::SetOnStartDrag);
    props.Event("OnEndDrag", &T::OnEndDrag, &T::SetOnEndDrag);
    props.Event("OnMouseDown", &T::OnMouseDown, &T::SetOnMouseDown);
    props.Event("OnMouseMove", &T::OnMouseMove, &T::SetOnMouseMove);
    props.Event("OnMouseUp", &T::OnMouseUp, &T::SetOnMouseUp);
    props.Event("OnContextPopup", &T::OnContextPopup, &T::SetOnContextPopup);
}

TGLSceneViewer::TGLSceneViewer(TComponent* owner)
    : TWinControl(owner),
      // The libraries stay loaded once any viewer has loaded them; the binding unloads them at
      // the end of the process.
      mOpenGLAvailable(EnsureOpenGLLoaded()),
      mBuffer(std::make_unique<TGLSceneBuffer>(this)) {
    // Opaque: every frame covers the whole window, so nothing behind it needs painting.
    SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
    SetBounds(Left(), Top(), 100, 100);
    mBuffer->SetBeforeRender(TNotifyEvent::Bind<&TGLSceneViewer::ApplyVSync>(this));
    mBuffer->SetOnChange(TNotifyEvent::Bind<&TGLSceneViewer::BufferChanged>(this));
    mBuffer->SetOnStructuralChange(TNotifyEvent::Bind<&TGLSceneViewer::BufferStructureChanged>(this));
    ListenToOwner();
}

TGLSceneViewer::~TGLSceneViewer() {
    // Freed through its owner, the window is gone already (BeforeDestruction); deleted directly,
    // it goes here, while the overrides still run, and the context with it before the window.
    DestroyHandle();
    if (TGLCamera* camera = mBuffer->Camera()) RemoveFreeNotification(camera);
    if (mPopupMenu) RemoveFreeNotification(mPopupMenu);
    mBuffer.reset();
}

void TGLSceneViewer::SetBuffer(const TGLSceneBuffer* value) { mBuffer->TPersistent::Assign(value); }

TGLCamera* TGLSceneViewer::Camera() const { return mBuffer->Camera(); }

void TGLSceneViewer::SetCamera(TGLCamera* value) {
    TGLCamera* old = mBuffer->Camera();
    if (value == old) return;
    if (old) RemoveFreeNotification(old);
    mBuffer->SetCamera(value);
    if (TGLCamera* taken = mBuffer->Camera()) FreeNotification(taken);
}

void TGLSceneViewer::SetPopupMenu(TComponent* value) {
    if (value == mPopupMenu) return;
    if (mPopupMenu) RemoveFreeNotification(mPopupMenu);
    mPopupMenu = value;
    if (mPopupMenu) FreeNotification(mPopupMenu);
}

void TGLSceneViewer::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (mBuffer && component == mBuffer->Camera()) mBuffer->SetCamera(nullptr);
    if (component == mPopupMenu) mPopupMenu = nullptr;
}

void TGLSceneViewer::Loaded() {
    TWinControl::Loaded();
    // A viewer read without a parent gets its window when it is put into one.
    if (Parent()) HandleNeeded();
}

void TGLSceneViewer::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // The original asks for a private device context and clipping of children and siblings.
    // An X window has its own drawable and clips its children and siblings already; what it
    // cannot do is change its visual once it exists, so the visual the context will need is
    // chosen here from the buffer's wishes.
    if (!mOpenGLAvailable) return;
    TGLXContext wishes;
    mBuffer->SetUpContextWishes(wishes);
    const TGLXContext::TWindowVisual visual = TGLXContext::ChooseWindowVisualFor(wishes);
    params.Screen = visual.Screen;
    params.VisualID = visual.VisualID;
    params.Depth = visual.Depth;
}

void TGLSceneViewer::CreateWnd() {
    TWinControl::CreateWnd();
    if (!mOpenGLAvailable) return;
    mBuffer->ResizeViewport(Width(), Height());
    mViewerDC = Handle();
    mBuffer->CreateRenderingContext(mViewerDC, false);
}

void TGLSceneViewer::ReleaseContext() {
    if (mBuffer) mBuffer->DestroyRenderingContext();
    mViewerDC = 0;
}

void TGLSceneViewer::DestroyWnd() {
    ReleaseContext();
    TWinControl::DestroyWnd();
}

void TGLSceneViewer::WMDestroy(TWMDestroy& message) {
    ReleaseContext();
    TWinControl::WMDestroy(message);
}

void TGLSceneViewer::WMEraseBkgnd(TWMEraseBkgnd& message) {
    if (mOpenGLAvailable) {
        // The frame covers everything; erasing first would only flicker.
        message.Result = 1;
        return;
    }
    // An ordinary control of the original takes its parent's colour.
    FillBackground(Parent() ? Parent()->Color() : Color());
    message.Result = 1;
}

void TGLSceneViewer::WMSize(TWMSize& message) {
    TWinControl::WMSize(message);
    if (!mBuffer) return;
    mBuffer->ResizeViewport(message.Width, message.Height);
    // The original's window class redraws the whole window on every size change; a window that
    // only shrank gets no exposure from X, and its picture must still follow the new aspect.
    Invalidate();
}

void TGLSceneViewer::WMPaint(TWMPaint& message) {
    // The paint ends (TPaintScope) also when the frame raises; the error then goes on to the
    // message loop, which reports it, unless the frames before failed the same way: a scene that
    // fails at every frame is reported once, and the viewer goes on painting.
    TPaintScope paint(*this);
    message.Result = 0;
    if (!mOpenGLAvailable || !mBuffer) return;
    try {
        mBuffer->RenderFrame();
    } catch (const std::exception& error) {
        if (mFrameErrors.ShouldReport(error)) throw;
        return;
    }
    mFrameErrors.FrameSucceeded();
}

void TGLSceneViewer::BufferChanged(TObject*) {
    if (mBuffer && !mBuffer->IsRendering()) Invalidate();
}

void TGLSceneViewer::BufferStructureChanged(TObject*) { RecreateWnd(); }

void TGLSceneViewer::ApplyVSync(TObject*) { SetSwapIntervalFor(mVSync); }

}  // namespace tovaro
