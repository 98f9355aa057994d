// TGLFullScreenViewer: a viewer that shows its scene on a window of its own covering the whole
// screen, switching the display to the wanted size and depth when the desktop does not have them
// already (GLScreen.h).
//
// A non-visual viewer in the component model: owned by a form like any component, it owns its
// render buffer and, while full screen, the borderless form it renders to. Entering full screen
// picks the smallest display mode at least Width x Height x ScreenDepth, switches to it unless
// the screen already is exactly that, shows the form and creates the buffer's context on it.
// Leaving destroys the context, hides the form (freed once the handler that may be running on it
// has returned) and puts the desktop mode back. The display is restored whatever happens: see
// GLScreen.h for the ends of the process, and the destructor leaves full screen.
//
// The form's window is a managed top-level window asking the window manager for its full-screen
// state (_NET_WM_STATE_FULLSCREEN, and _NET_WM_STATE_ABOVE with StayOnTop) and for no
// decorations, placed at the origin with the screen's size. A window manager that follows the
// conventions makes it cover the monitor above its panels; without a window manager it covers
// the screen by its own geometry, and the pointer's focus gives it the keyboard. It stays a
// managed window (not override-redirect) so that the window manager's close request reaches
// OnCloseQuery and focus works as for any form.
//
// The form's input events are the viewer's: the form is their sender. Key-down and key-up
// events carry the key's virtual-key code (the numbering of the class library the engine was
// written for: VK_RETURN 13, VK_ESCAPE 27, letters 'A'..'Z' whatever the shift, digits '0'..'9',
// VK_F1 112, ...), see VirtualKeyFromKeySym. The wheel reports 120 per notch, positive away from
// the user, at the pointer's screen position.
//
// A structural change (ScreenDepth, StayOnTop, Width, Height, or a buffer setting that decides
// the pixel format) while full screen leaves and enters again, so it applies at once.
#pragma once

#include <cstdint>

#include <tovaro/platform/Cursors.h>
#include <tovaro/platform/Forms.h>
#include <tovaro/platform/SwapControl.h>
#include <tovaro/scene/FrameErrorFilter.h>
#include <tovaro/scene/GLNonVisualViewer.h>

namespace tovaro {

enum TGLScreenDepth : std::uint8_t { sd8bits, sd16bits, sd24bits, sd32bits };
inline constexpr const char* kScreenDepthNames[] = {"sd8bits", "sd16bits", "sd24bits", "sd32bits"};

inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

// The key may be changed or set to 0 by the handler.
using TKeyEvent = TEvent<TObject*, std::uint16_t&, TShiftState>;
// Shift state, wheel delta, pointer position on the screen, and whether the handler took it.
using TMouseWheelEvent = TEvent<TObject*, TShiftState, std::int32_t, std::int32_t, std::int32_t, bool&>;

// The virtual-key code of an X keysym (as the key's unshifted keysym gives it); 0 for keys that
// have none.
std::uint16_t VirtualKeyFromKeySym(unsigned long keysym);

class TGLFullScreenForm;

class TGLFullScreenViewer : public TGLNonVisualViewer {
    TOVARO_CLASS(TGLFullScreenViewer)
public:
    explicit TGLFullScreenViewer(TComponent* owner);
    ~TGLFullScreenViewer() override;

    // Enters or leaves full screen when value differs from IsFullScreen.
    void SetFullScreen(bool value);
    // Raises Exception "Unsupported video mode" (with nothing created and the display as it was)
    // when no display mode is large enough; the context's errors propagate with the form shown
    // and the display switched, and IsFullScreen true, so that leaving undoes it all. Entering
    // while the form exists is an assertion failure.
    void EnterFullScreen();
    // Destroys the context, lets the form go and restores the desktop mode if entering switched
    // it; each step runs even when an earlier one raised, whose error is passed on afterwards.
    void LeaveFullScreen();
    bool IsFullScreen() const { return mIsFullScreen; }
    // Whether entering changed the display mode (also when the display refused the switch).
    bool ModeSwitched() const { return mModeSwitched; }
    // The form shown while full screen; null otherwise.
    TForm* FullScreenForm() const;
    // Hands the forwarded events to the form (nothing without a form).
    void BindFormEvents();

    TGLScreenDepth ScreenDepth() const { return mScreenDepth; }
    void SetScreenDepth(TGLScreenDepth value);
    bool StayOnTop() const { return mStayOnTop; }
    void SetStayOnTop(bool value);
    TVSyncMode VSync() const { return mVSync; }
    void SetVSync(TVSyncMode value) { mVSync = value; }
    TCursor Cursor() const { return mCursor; }
    void SetCursor(TCursor value);

    TCloseEvent OnClose() const { return mOnClose; }
    void SetOnClose(const TCloseEvent& e);
    TKeyEvent OnKeyUp() const { return mOnKeyUp; }
    void SetOnKeyUp(const TKeyEvent& e);
    TKeyEvent OnKeyDown() const { return mOnKeyDown; }
    void SetOnKeyDown(const TKeyEvent& e);
    TKeyPressEvent OnKeyPress() const { return mOnKeyPress; }
    void SetOnKeyPress(const TKeyPressEvent& e);
    TCloseQueryEvent OnCloseQuery() const { return mOnCloseQuery; }
    void SetOnCloseQuery(const TCloseQueryEvent& e);
    TNotifyEvent OnClick() const { return mOnClick; }
    void SetOnClick(const TNotifyEvent& e);
    TNotifyEvent OnDblClick() const { return mOnDblClick; }
    void SetOnDblClick(const TNotifyEvent& e);
    TMouseEvent OnMouseDown() const { return mOnMouseDown; }
    void SetOnMouseDown(const TMouseEvent& e);
    TMouseEvent OnMouseUp() const { return mOnMouseUp; }
    void SetOnMouseUp(const TMouseEvent& e);
    TMouseMoveEvent OnMouseMove() const { return mOnMouseMove; }
    void SetOnMouseMove(const TMouseMoveEvent& e);
    TMouseWheelEvent OnMouseWheel() const { return mOnMouseWheel; }
    void SetOnMouseWheel(const TMouseWheelEvent& e);

    // Invalidates the form, unless the change comes from the frame being rendered.
    void BufferChanged(TObject* sender) override;
    // Leaves and enters full screen again when full screen.
    void BufferStructureChanged(TObject* sender) override;
    // One frame in the form's context. Without one (not full screen) the buffer is asked for a
    // context on no window, which fails with the platform's error.
    void Render() override;
    // The buffer's BeforeRender as constructed: applies VSync to the current context.
    void ApplyVSync(TObject* sender);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TGLFullScreenForm;

    // The form's paint: a frame when there is a context to render with.
    void PaintForm();
    // Hides the form and hands it over to be freed once no handler of its own is running.
    void RetireForm(TGLFullScreenForm* form);

    TGLFullScreenForm* mFullScreenForm = nullptr;
    // A form that was let go and not yet freed; cleared by free-notification when the
    // application frees it.
    TGLFullScreenForm* mRetiredForm = nullptr;
    TGLScreenDepth mScreenDepth = sd32bits;
    bool mIsFullScreen = false;
    bool mModeSwitched = false;
    bool mStayOnTop = false;
    TVSyncMode mVSync = vsmSync;
    TFrameErrorFilter mFrameErrors;
    TCursor mCursor = crDefault;
    TCloseEvent mOnClose;
    TKeyEvent mOnKeyUp, mOnKeyDown;
    TKeyPressEvent mOnKeyPress;
    TCloseQueryEvent mOnCloseQuery;
    TNotifyEvent mOnClick, mOnDblClick;
    TMouseEvent mOnMouseDown, mOnMouseUp;
    TMouseMoveEvent mOnMouseMove;
    TMouseWheelEvent mOnMouseWheel;
};

}  // namespace tovaro
