// Controls: TControl, the visual component with a position inside a parent, and TWinControl, the
// control with an X window of its own (forms, the scene viewer, the message window's button).
//
// A control is owned like any component (by its owner, usually the form) and placed in a parent
// window control; the two need not be the same. A parent keeps a list of its child controls,
// aligns them and destroys their windows before its own; it never frees them (their owner does).
//
// Windows follow the handle life cycle of the class library the engine was written for:
//   HandleNeeded   creates the window when it does not exist (the parent's first);
//   CreateHandle   -> CreateWnd (virtual) -> CreateParams (virtual) + CreateWindowHandle, then
//                  the windows of the child controls;
//   DestroyHandle  the child controls' windows, then DestroyWnd (virtual): WMDestroy, then the
//                  X window itself;
//   RecreateWnd    DestroyHandle and CreateHandle again (a window's visual is fixed at creation).
// A subclass that renders with OpenGL picks its visual in CreateParams (Visual/Depth/Colormap,
// see TGLXContext::ChooseWindowVisualFor), creates its context after the inherited CreateWnd and
// destroys it before the inherited DestroyWnd; WMDestroy also runs when another client destroys
// the window under the program.
//
// Messages become virtual handlers: WMPaint, WMEraseBkgnd, WMSize, WMDestroy. The message loop
// (TApplication) delivers a paint only when no X event and no timer tick is waiting, and any
// number of Invalidate calls before it merge into one paint. Mouse events carry the client
// coordinates and a TShiftState; while a button is held the control that got the press keeps
// receiving moves and the release, wherever the pointer goes (csCaptureMouse).
//
// Sizes: Left/Top/Width/Height are the outer rectangle in the parent's client area. A plain
// windowed control's client area is its whole rectangle; a form's is smaller by its frame (see
// Forms.h). X cannot make a window of zero width or height, so such a control keeps a 1 x 1
// window, unmapped, while its size stays what was asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tovaro/base/Events.h>
#include <tovaro/component/Component.h>
#include <tovaro/component/Set.h>
#include <tovaro/materials/GLColor.h>

union _XEvent;  // Xlib's XEvent; Xlib stays out of headers

namespace tovaro {

class TWinControl;
class TForm;

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// Stored with the control; layout ignores anchors (a control that should follow its parent's
// size uses Align).
enum TAnchorKind : std::uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind, std::uint8_t>;

enum TShiftStateFlag : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateFlag, std::uint16_t>;

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

enum TControlStyleFlag : std::uint8_t {
    csCaptureMouse,  // keeps the pointer while a button is held
    csClickEvents,   // a left press and release inside make OnClick
    csDoubleClicks,  // a second press soon after the first makes OnDblClick and carries ssDouble
    csOpaque,        // paints its whole area (the parent need not paint behind it)
    csFramed,
};
using TControlStyle = TSet<TControlStyleFlag, std::uint16_t>;

using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, std::int32_t, std::int32_t>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, std::int32_t, std::int32_t>;
// The character may be changed or set to 0, which stops it from going further.
using TKeyPressEvent = TEvent<TObject*, char&>;

// Message records of the handlers below. Result follows the window system's convention: an
// erase handler answers 1 for "background handled".
struct TWMPaint {
    std::intptr_t Result = 0;
};
// Before a paint: answer 1 when the handler has cleared the background itself.
struct TWMEraseBkgnd {
    std::intptr_t Result = 0;
};
// The client area has a new size.
struct TWMSize {
    std::int32_t Width = 0;   // new client width
    std::int32_t Height = 0;  // new client height
    std::intptr_t Result = 0;
};
// The window is going away.
struct TWMDestroy {
    std::intptr_t Result = 0;
};

// What CreateWindowHandle makes. CreateParams fills it; subclasses adjust it.
struct TCreateParams {
    std::string Caption;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 1;    // client size; at least 1 (see the header comment)
    std::int32_t Height = 1;
    unsigned long ParentWindow = 0;  // the parent's window, or the screen's root for a form
    int Screen = 0;
    // 0 takes the parent's visual and depth. A visual of its own needs its colormap: with
    // Colormap 0 the control creates one and frees it with the window.
    unsigned long VisualID = 0;
    int Depth = 0;
    unsigned long Colormap = 0;
    long EventMask = 0;  // X event mask; CreateParams sets what the control's handlers need
};

class TControl : public TComponent {
    TOVARO_CLASS(TControl)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return mParent; }
    // Moves the control into parent's list (null: out of any). A window the control has is
    // destroyed first and made again inside the new parent when that one has its window.
    virtual void SetParent(TWinControl* parent);

    std::int32_t Left() const { return mLeft; }
    std::int32_t Top() const { return mTop; }
    std::int32_t Width() const { return mWidth; }
    std::int32_t Height() const { return mHeight; }
    void SetLeft(std::int32_t value) { SetBounds(value, mTop, mWidth, mHeight); }
    void SetTop(std::int32_t value) { SetBounds(mLeft, value, mWidth, mHeight); }
    void SetWidth(std::int32_t value) { SetBounds(mLeft, mTop, value, mHeight); }
    void SetHeight(std::int32_t value) { SetBounds(mLeft, mTop, mWidth, value); }
    // Negative sizes become 0. A size change reaches WMSize (windowed) or OnResize, and an
    // aligned control makes its parent realign.
    virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height);
    virtual std::int32_t ClientWidth() const { return mWidth; }
    virtual std::int32_t ClientHeight() const { return mHeight; }

    TAlign Align() const { return mAlign; }
    void SetAlign(TAlign value);
    TAnchors Anchors() const { return mAnchors; }
    void SetAnchors(TAnchors value) { mAnchors = value; }
    bool Visible() const { return mVisible; }
    virtual void SetVisible(bool value);
    // A disabled control gets no mouse or key input.
    bool Enabled() const { return mEnabled; }
    virtual void SetEnabled(bool value);
    TColor Color() const { return mColor; }
    virtual void SetColor(TColor value);
    TControlStyle ControlStyle() const { return mControlStyle; }
    void SetControlStyle(TControlStyle value) { mControlStyle = value; }
    // Stored only; this platform shows no hints and has no help system.
    const std::string& Hint() const { return mHint; }
    void SetHint(const std::string& value) { mHint = value; }
    std::int32_t HelpContext() const { return mHelpContext; }
    void SetHelpContext(std::int32_t value) { mHelpContext = value; }

    // Visible here and in every parent up to a shown form whose window exists.
    virtual bool Showing() const;
    // Asks for a paint of the area the control covers; merged with every other request until
    // the message loop delivers it.
    virtual void Invalidate();
    // Client coordinates of this control to those of its parent's client area, and back.
    void ClientToParent(std::int32_t& x, std::int32_t& y) const;

    // The form the control sits in (itself for a form), or null.
    TForm* ParentForm() const;

    TNotifyEvent OnClick() const { return mOnClick; }
    void SetOnClick(const TNotifyEvent& e) { mOnClick = e; }
    TNotifyEvent OnDblClick() const { return mOnDblClick; }
    void SetOnDblClick(const TNotifyEvent& e) { mOnDblClick = e; }
    TMouseEvent OnMouseDown() const { return mOnMouseDown; }
    void SetOnMouseDown(const TMouseEvent& e) { mOnMouseDown = e; }
    TMouseMoveEvent OnMouseMove() const { return mOnMouseMove; }
    void SetOnMouseMove(const TMouseMoveEvent& e) { mOnMouseMove = e; }
    TMouseEvent OnMouseUp() const { return mOnMouseUp; }
    void SetOnMouseUp(const TMouseEvent& e) { mOnMouseUp = e; }
    TNotifyEvent OnResize() const { return mOnResize; }
    void SetOnResize(const TNotifyEvent& e) { mOnResize = e; }

    // Stored form: controls are stored inside their parent.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    // The mouse and click handlers; each calls its event. Coordinates are client pixels.
    virtual void MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    virtual void MouseMove(TShiftState shift, std::int32_t x, std::int32_t y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);
    virtual void Click();
    virtual void DblClick();
    virtual void Resize();
    // Called after the client size changed; windowed controls turn it into WMSize.
    virtual void SizeChanged();
    // Moves the control's own window to the current bounds (windowed controls).
    virtual void BoundsChanged() {}
    virtual void VisibleChanged();

private:
    friend class TWinControl;
    friend class TApplication;

    // The message loop's handle on this control that survives its destruction: the loop asks
    // TMessageQueue::IsLive(serial) after each handler, since a handler may free the control.
    std::uint64_t mSerial;
    // Entry points of the message loop's input dispatch.
    void DispatchMouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y,
                           bool doubleClick);
    void DispatchMouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y);

    TWinControl* mParent = nullptr;
    std::int32_t mLeft = 0;
    std::int32_t mTop = 0;
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    TAlign mAlign = alNone;
    TAnchors mAnchors{akLeft, akTop};
    bool mVisible = true;
    bool mEnabled = true;
    // Set by a left press that may still become a click; a release inside clears it with Click.
    bool mClicked = false;
    TColor mColor = clWindow;
    TControlStyle mControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks};
    std::string mHint;
    std::int32_t mHelpContext = 0;
    TNotifyEvent mOnClick, mOnDblClick, mOnResize;
    TMouseEvent mOnMouseDown, mOnMouseUp;
    TMouseMoveEvent mOnMouseMove;
};

class TWinControl : public TControl {
    TOVARO_CLASS(TWinControl)
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    // Destroys the window (and the children's) while the whole object still exists, so
    // overridden DestroyWnd and WMDestroy run.
    void BeforeDestruction() override;

    // Child controls in z-order (the first is at the bottom).
    int ControlCount() const { return static_cast<int>(mControls.size()); }
    TControl* Controls(int index) const;
    // The topmost visible child control whose rectangle holds the client point, or null.
    TControl* ControlAtPos(std::int32_t x, std::int32_t y) const;

    // The X window; 0 while there is none.
    unsigned long Handle() const { return mHandle; }
    bool HandleAllocated() const { return mHandle != 0; }
    // Creates the window (and the parent's first) when it does not exist. Raises what window
    // creation raises (EOSError for an X failure, or whatever a subclass's CreateWnd raises).
    void HandleNeeded();
    void DestroyHandle();
    // Destroys the window and makes it again, as a change of its visual needs.
    void RecreateWnd();

    bool Showing() const override;
    void Invalidate() override;
    // True while a paint is waiting for the message loop.
    bool PaintPending() const { return mPaintPending; }
    // Makes this the control of its form that receives key presses.
    void SetFocus();
    bool Focused() const;

    TKeyPressEvent OnKeyPress() const { return mOnKeyPress; }
    void SetOnKeyPress(const TKeyPressEvent& e) { mOnKeyPress = e; }

    // Lays the aligned child controls out in the client area again.
    void Realign();

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void SetChildOrder(TComponent* child, int order) override;
    void Loaded() override;

protected:
    // The window's parameters; overrides call the inherited one first, then change what they
    // need (a GL viewer sets its visual here).
    virtual void CreateParams(TCreateParams& params);
    // Creates the window: CreateParams, then CreateWindowHandle. Overrides call it first and
    // then set up what lives on the window.
    virtual void CreateWnd();
    // Makes the X window from params and registers it with the message loop.
    void CreateWindowHandle(const TCreateParams& params);
    // Tears down what lives on the window, then the window: overrides do their part first and
    // then call the inherited one, which runs WMDestroy and destroys the X window.
    virtual void DestroyWnd();

    // Window messages. The base WMPaint brackets Paint with BeginPaint/EndPaint.
    virtual void WMPaint(TWMPaint& message);
    // The base fills the window with Color and answers 1; answer 1 without erasing to skip it.
    virtual void WMEraseBkgnd(TWMEraseBkgnd& message);
    // The base realigns the child controls and calls Resize.
    virtual void WMSize(TWMSize& message);
    // The window is going away (destroyed by the program, or by another client).
    virtual void WMDestroy(TWMDestroy& message);

    // Validates the pending paint and erases the background through WMEraseBkgnd.
    void BeginPaint();
    // Sends the drawing requests out.
    void EndPaint();
    // Draws the control; between BeginPaint and EndPaint. The base draws nothing.
    virtual void Paint() {}
    // Fills the client area with the colour (a system colour or RGB).
    void FillBackground(TColor colour);
    // The pixel value of the colour in the window's visual; needs the window.
    unsigned long ColorPixel(TColor colour);

    // A key press that reached this control (after the form's preview).
    virtual void KeyPress(char& key);
    // The window procedure's first look at an X event of this window, before the message loop
    // dispatches it: true when it handled the event, which then goes no further. The loop makes
    // nothing of key releases, the wheel or focus changes; a control that needs them takes them
    // here. The base handles nothing.
    virtual bool PreviewXEvent(const _XEvent&) { return false; }
    // True inside DestroyWnd when another client destroyed the window (and its children's):
    // what lived on it is to be let go, not torn down through it.
    bool WindowGone() const { return mWindowGone; }
    // Runs the window destruction for this window and its children after another client
    // destroyed them: WMDestroy each, no X request.
    void ForgetWindowTree();

    void SizeChanged() override;
    void BoundsChanged() override;
    void VisibleChanged() override;

    // The X position and size the window gets for the current bounds (a form's window is its
    // client area).
    virtual void WindowRect(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                            std::int32_t& height) const;
    // Whether the window should be mapped now.
    virtual bool WantsMapped() const;
    // Applies WantsMapped to the window.
    void UpdateMapping();
    // Serial of the last move/resize request: configure events older than it are stale.
    unsigned long LastConfigureSerial() const { return mLastConfigureSerial; }

    // Positions the aligned controls inside the given client rectangle.
    virtual void AlignControls(std::int32_t left, std::int32_t top, std::int32_t width,
                               std::int32_t height);

private:
    friend class TControl;
    friend class TApplication;
    friend class TMessageQueue;
    friend class TPaintScope;

    void CreateHandle();
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void ReleaseWindow();
    // Delivers the pending paint (message loop).
    void DeliverPaint();

    std::vector<TControl*> mControls;
    unsigned long mHandle = 0;
    unsigned long mOwnColormap = 0;
    unsigned long mColormap = 0;
    void* mVisual = nullptr;  // Xlib Visual* of the window
    bool mMapped = false;
    bool mPaintPending = false;
    bool mWindowGone = false;
    bool mAligning = false;
    bool mCreatingHandle = false;
    unsigned long mLastConfigureSerial = 0;
    TKeyPressEvent mOnKeyPress;
};

// Brackets a paint in a WMPaint override: BeginPaint on construction, EndPaint on destruction,
// also when the drawing in between raises.
class TPaintScope {
public:
    explicit TPaintScope(TWinControl& control);
    ~TPaintScope();
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;

private:
    TWinControl& mControl;
};

}  // namespace tovaro
