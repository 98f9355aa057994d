#include <tovaro/platform/GLFullScreenViewer.h>

#include <exception>
#include <utility>

#include <tovaro/base/Assert.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/component/Properties.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/platform/Application.h>
#include <tovaro/platform/GLScreen.h>
#include <tovaro/platform/GLXContext.h>
#include <tovaro/platform/InputTranslation.h>
#include <tovaro/platform/X11Display.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

// X names its event types after what the controls call their handlers.
constexpr int kXKeyPressEvent = KeyPress;
constexpr int kXKeyReleaseEvent = KeyRelease;
#undef KeyPress
#undef KeyRelease

namespace tovaro {

namespace {

constexpr std::int32_t kScreenDepthBits[] = {8, 16, 24, 32};
constexpr std::int32_t kWheelDelta = 120;

constexpr TIntegerIdent kCursorIdents[] = {
    {"crDefault", crDefault},     {"crNone", crNone},           {"crArrow", crArrow},
    {"crCross", crCross},         {"crIBeam", crIBeam},         {"crSizeNESW", crSizeNESW},
    {"crSizeNS", crSizeNS},       {"crSizeNWSE", crSizeNWSE},   {"crSizeWE", crSizeWE},
    {"crUpArrow", crUpArrow},     {"crHourGlass", crHourGlass}, {"crDrag", crDrag},
    {"crNoDrop", crNoDrop},       {"crHSplit", crHSplit},       {"crVSplit", crVSplit},
    {"crMultiDrag", crMultiDrag}, {"crSQLWait", crSQLWait},     {"crNo", crNo},
    {"crAppStart", crAppStart},   {"crHelp", crHelp},           {"crHandPoint", crHandPoint},
    {"crSizeAll", crSizeAll},
};

// The X cursor-font glyph of a cursor; -1 for the parent's cursor.
int CursorGlyph(TCursor cursor) {
    switch (cursor) {
        case crArrow: return XC_left_ptr;
        case crCross: return XC_crosshair;
        case crIBeam: return XC_xterm;
        case crSizeNESW: return XC_bottom_left_corner;
        case crSizeNS:
        case crVSplit: return XC_sb_v_double_arrow;
        case crSizeNWSE: return XC_bottom_right_corner;
        case crSizeWE:
        case crHSplit: return XC_sb_h_double_arrow;
        case crUpArrow: return XC_sb_up_arrow;
        case crHourGlass:
        case crSQLWait:
        case crAppStart: return XC_watch;
        case crDrag:
        case crMultiDrag: return XC_hand1;
        case crNoDrop:
        case crNo: return XC_X_cursor;
        case crHelp: return XC_question_arrow;
        case crHandPoint: return XC_hand2;
        case crSizeAll: return XC_fleur;
        default: return -1;
    }
}

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Asks a running window manager to add or remove a state of a mapped window (EWMH).
void ChangeWMState(Display* display, Window window, bool add, Atom state) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = Intern(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(state);
    event.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The wishes the buffer will create its context with, for choosing the window's visual before
// the context exists. They follow TGLSceneBuffer::CreateRenderingContext.
void FillContextWishes(const TGLSceneBuffer& buffer, TGLContext& wishes) {
    const TContextOptions options = buffer.ContextOptions();
    TRenderContextFlags flags;
    if (options.Contains(roDoubleBuffer)) flags.Include(rcfDoubleBuffered);
    if (options.Contains(roStereo)) flags.Include(rcfStereo);
    wishes.SetContextFlags(flags);
    static constexpr std::int32_t kColorBits[] = {24, 8, 16, 24};
    static constexpr std::int32_t kDepthBits[] = {24, 16, 24, 32};
    wishes.SetColorBitCount(options.Contains(roNoColorBuffer) ? 0 : kColorBits[buffer.ColorDepth() & 3]);
    wishes.SetDepthBitCount(kDepthBits[buffer.DepthPrecision() & 3]);
    wishes.SetStencilBitCount(options.Contains(roStencilBuffer) ? 8 : 0);
    wishes.SetAlphaBitCount(options.Contains(roDestinationAlpha) ? 8 : 0);
    wishes.SetAntiAliasing(buffer.AntiAliasing());
}

}  // namespace

std::uint16_t VirtualKeyFromKeySym(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return static_cast<std::uint16_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z) return static_cast<std::uint16_t>(keysym);
    if (keysym >= XK_0 && keysym <= XK_9) return static_cast<std::uint16_t>(keysym);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<std::uint16_t>(0x60 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<std::uint16_t>(0x70 + (keysym - XK_F1));
    switch (keysym) {
        case XK_BackSpace: return 0x08;
        case XK_Tab:
        case XK_ISO_Left_Tab: return 0x09;
        case XK_Return:
        case XK_KP_Enter: return 0x0D;
        case XK_Shift_L:
        case XK_Shift_R: return 0x10;
        case XK_Control_L:
        case XK_Control_R: return 0x11;
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R: return 0x12;
        case XK_Pause: return 0x13;
        case XK_Caps_Lock: return 0x14;
        case XK_Escape: return 0x1B;
        case XK_space: return 0x20;
        case XK_Prior:
        case XK_KP_Prior: return 0x21;
        case XK_Next:
        case XK_KP_Next: return 0x22;
        case XK_End:
        case XK_KP_End: return 0x23;
        case XK_Home:
        case XK_KP_Home: return 0x24;
        case XK_Left:
        case XK_KP_Left: return 0x25;
        case XK_Up:
        case XK_KP_Up: return 0x26;
        case XK_Right:
        case XK_KP_Right: return 0x27;
        case XK_Down:
        case XK_KP_Down: return 0x28;
        case XK_Print: return 0x2C;
        case XK_Insert:
        case XK_KP_Insert: return 0x2D;
        case XK_Delete:
        case XK_KP_Delete: return 0x2E;
        case XK_KP_Begin: return 0x0C;
        case XK_Super_L: return 0x5B;
        case XK_Super_R: return 0x5C;
        case XK_Menu: return 0x5D;
        case XK_KP_Multiply: return 0x6A;
        case XK_KP_Add: return 0x6B;
        case XK_KP_Separator: return 0x6C;
        case XK_KP_Subtract: return 0x6D;
        case XK_KP_Decimal: return 0x6E;
        case XK_KP_Divide: return 0x6F;
        case XK_Num_Lock: return 0x90;
        case XK_Scroll_Lock: return 0x91;
        case XK_semicolon: return 0xBA;
        case XK_equal: return 0xBB;
        case XK_comma: return 0xBC;
        case XK_minus: return 0xBD;
        case XK_period: return 0xBE;
        case XK_slash: return 0xBF;
        case XK_grave: return 0xC0;
        case XK_bracketleft: return 0xDB;
        case XK_backslash: return 0xDC;
        case XK_bracketright: return 0xDD;
        case XK_apostrophe: return 0xDE;
        default: return 0;
    }
}

// ---- The full-screen form ----

// The borderless form of a full-screen viewer. It renders through the viewer on paint, never
// erases, and takes the events the message loop does not dispatch (key releases, key presses as
// key codes, the wheel, focus) in PreviewXEvent, which stands in for the window procedure the
// viewer installs on its form. Made by EnterFullScreen without owner; the viewer frees it, or
// hands it to the application to be freed from the loop.
class TGLFullScreenForm : public TForm {
    TOVARO_CLASS(TGLFullScreenForm)
public:
    explicit TGLFullScreenForm(TGLFullScreenViewer* viewer) : TForm(nullptr), mViewer(viewer) {
        SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
    }

    // The viewer lets the form go: nothing reaches it any more.
    void Detach() { mViewer = nullptr; }

    void SetCursorShape(TCursor cursor) {
        mCursor = cursor;
        ApplyCursor();
    }

    // Whether the window manager should keep the form above the others.
    void SetAbove(bool above) {
        if (!HandleAllocated() || X11ConnectionLost()) return;
        Display* display = X11Display();
        ChangeWMState(display, Handle(), above, Intern(display, "_NET_WM_STATE_ABOVE"));
        // Without a window manager nobody answers the request; coming to the front is what
        // activation means then.
        if (above) XRaiseWindow(display, Handle());
    }

    bool CloseQuery() override {
        const bool canClose = TForm::CloseQuery();
        if (canClose && mViewer) mViewer->LeaveFullScreen();
        return canClose;
    }

protected:
    void CreateParams(TCreateParams& params) override {
        TForm::CreateParams(params);
        if (!mViewer) return;
        TGLXContext wishes;
        FillContextWishes(*mViewer->Buffer(), wishes);
        const TGLXContext::TWindowVisual visual = TGLXContext::ChooseWindowVisualFor(wishes);
        params.VisualID = visual.VisualID;
        params.Depth = visual.Depth;
        params.Screen = visual.Screen;
        params.EventMask |= KeyReleaseMask;
    }

    void CreateWnd() override {
        TForm::CreateWnd();
        Display* display = X11Display();
        const Window window = Handle();
        // The initial state, read by a window manager when the window is mapped.
        Atom states[2] = {Intern(display, "_NET_WM_STATE_FULLSCREEN"), Intern(display, "_NET_WM_STATE_ABOVE")};
        const int stateCount = mViewer && mViewer->StayOnTop() ? 2 : 1;
        XChangeProperty(display, window, Intern(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), stateCount);
        // No frame, title or border from a window manager that reads the Motif hints: flags
        // "decorations given", decorations none.
        const long motif[5] = {2, 0, 0, 0, 0};
        const Atom motifHints = Intern(display, "_MOTIF_WM_HINTS");
        XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
        ApplyCursor();
    }

    void WMEraseBkgnd(TWMEraseBkgnd& message) override { message.Result = 1; }

    void WMPaint(TWMPaint& message) override {
        TPaintScope paint(*this);
        if (mViewer) mViewer->PaintForm();
        message.Result = 0;
    }

    bool PreviewXEvent(const _XEvent& event) override {
        if (!mViewer) return false;
        switch (event.type) {
            case kXKeyPressEvent:
            case kXKeyReleaseEvent: Key(event.xkey); return false;  // the loop still types the character
            case ButtonPress:
            case ButtonRelease: return Wheel(event.xbutton);
            case FocusIn:
                if (mViewer->StayOnTop()) SetAbove(true);
                return false;
            case FocusOut:
                if (mViewer->StayOnTop()) SetAbove(false);
                return false;
            default: return false;
        }
    }

private:
    void Key(const XKeyEvent& event) {
        XKeyEvent e = event;
        const bool press = e.type == kXKeyPressEvent;
        // An auto-repeating key sends a release and a press with the same time; the key stays
        // down, as the repeated key-down events without key-up of the original say.
        Display* display = e.display;
        if (!press && XEventsQueued(display, QueuedAfterReading) > 0) {
            XEvent next;
            XPeekEvent(display, &next);
            if (next.type == kXKeyPressEvent && next.xkey.keycode == e.keycode && next.xkey.time == e.time) return;
        }
        KeySym keysym = XLookupKeysym(&e, 0);
        // The keypad's digits with NumLock on (the usual modifier for it is Mod2).
        if ((e.state & Mod2Mask) && keysym >= XK_KP_Home && keysym <= XK_KP_Delete) {
            const KeySym shifted = XLookupKeysym(&e, 1);
            if ((shifted >= XK_KP_0 && shifted <= XK_KP_9) || shifted == XK_KP_Decimal) keysym = shifted;
        }
        std::uint16_t key = VirtualKeyFromKeySym(keysym);
        if (!key) return;
        const TKeyEvent& handler = press ? mViewer->OnKeyDown() : mViewer->OnKeyUp();
        if (handler) handler(this, key, ShiftStateFromX(e.state));
    }

    bool Wheel(const XButtonEvent& e) {
        if (e.button != Button4 && e.button != Button5) return false;
        // The wheel is its press; the release that follows says nothing more.
        if (e.type != ButtonPress) return true;
        bool handled = false;
        if (const TMouseWheelEvent& handler = mViewer->OnMouseWheel())
            handler(this, ShiftStateFromX(e.state), e.button == Button4 ? kWheelDelta : -kWheelDelta, e.x_root,
                    e.y_root, handled);
        return true;
    }

    void ApplyCursor() {
        if (!HandleAllocated() || X11ConnectionLost()) return;
        Display* display = X11Display();
        if (mCursor == crNone) {
            // An empty cursor: a one-pixel pixmap shown through an all-clear mask.
            const Pixmap blank = XCreatePixmap(display, Handle(), 1, 1, 1);
            XColor black{};
            const Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
            XDefineCursor(display, Handle(), cursor);
            XFreeCursor(display, cursor);
            XFreePixmap(display, blank);
            return;
        }
        const int glyph = CursorGlyph(mCursor);
        if (glyph < 0) {
            XUndefineCursor(display, Handle());
            return;
        }
        // The window holds on to the cursor; our handle can go at once.
        const Cursor cursor = XCreateFontCursor(display, static_cast<unsigned>(glyph));
        XDefineCursor(display, Handle(), cursor);
        XFreeCursor(display, cursor);
    }

    TGLFullScreenViewer* mViewer;
    TCursor mCursor = crDefault;
};

TOVARO_DEFINE_CLASS_INFO(TGLFullScreenForm, TForm, nullptr)

// ---- The viewer ----

TOVARO_REGISTER_COMPONENT(TGLFullScreenViewer, TGLNonVisualViewer)

TOVARO_PUBLISHED(TGLFullScreenViewer) {
    using T = TGLFullScreenViewer;
    props.Enum("ScreenDepth", &T::ScreenDepth, &T::SetScreenDepth, kScreenDepthNames).Default(sd32bits);
    props.Boolean("StayOnTop", &T::StayOnTop, &T::SetStayOnTop).Default(false);
    props.Enum("VSync", &T::VSync, &T::SetVSync, kVSyncModeNames).Default(vsmSync);
    props.Integer("Cursor", &T::Cursor, &T::SetCursor).Idents(kCursorIdents).Default(crDefault);
    props.Event("OnClose", &T::OnClose, &T::SetOnClose);
    props.Event("OnKeyUp", &T::OnKeyUp, &T::SetOnKeyUp);
    props.Event("OnKeyDown", &T::OnKeyDown, &T::SetOnKeyDown);
    props.Event("OnKeyPress", &T::OnKeyPress, &T::SetOnKeyPress);
    props.Event("OnCloseQuery", &T::OnCloseQuery, &T::SetOnCloseQuery);
    props.Event("OnClick", &T::OnClick, &T::SetOnClick);
    props.Event("OnDblClick", &T::OnDblClick, &T::SetOnDblClick);
    props.Event("OnMouseDown", &T::OnMouseDown, &T::SetOnMouseDown);
    props.Event("OnMouseUp", &T::OnMouseUp, &T::SetOnMouseUp);
    props.Event("OnMouseMove", &T::OnMouseMove, &T::SetOnMouseMove);
    props.Event("OnMouseWheel", &T::OnMouseWheel, &T::SetOnMouseWheel);
}

TGLFullScreenViewer::TGLFullScreenViewer(TComponent* owner) : TGLNonVisualViewer(owner) {
    SetWidth(800);
    SetHeight(600);
    SetBeforeRender(TNotifyEvent::Bind<&TGLFullScreenViewer::ApplyVSync>(this));
}

TGLFullScreenViewer::~TGLFullScreenViewer() {
    try {
        SetFullScreen(false);
    } catch (...) {
        // A destructor must not throw; the display is restored and the form let go either way.
    }
    // Not inside a handler of the form any more: the viewer is going, and its form with it.
    if (TGLFullScreenForm* form = std::exchange(mRetiredForm, nullptr)) {
        form->RemoveFreeNotification(this);
        form->Free();
    }
}

TForm* TGLFullScreenViewer::FullScreenForm() const { return mFullScreenForm; }

void TGLFullScreenViewer::SetFullScreen(bool value) {
    if (value == mIsFullScreen) return;
    if (mIsFullScreen) LeaveFullScreen();
    else EnterFullScreen();
}

void TGLFullScreenViewer::EnterFullScreen() {
    Assert(mFullScreenForm == nullptr, "TGLFullScreenViewer.EnterFullScreen: the viewer is full screen already");
    const std::int32_t bits = kScreenDepthBits[mScreenDepth & 3];
    const int index = FindVideoMode(Width(), Height(), bits);
    if (index == 0) throw Exception("Unsupported video mode");

    TComponentPtr<TGLFullScreenForm> form(new TGLFullScreenForm(this));
    form->SetCursorShape(mCursor);
    form->FreeNotification(this);
    mFullScreenForm = form.get();
    BindFormEvents();

    TDisplayModeLayer& layer = DisplayModeLayer();
    try {
        mModeSwitched = layer.CurrentMode() != TDisplayMode{Width(), Height(), bits};
        // A refused switch is not an error: the form is shown at the mode the display has.
        if (mModeSwitched) SwitchToVideoMode(index);
        const TDisplayMode screen = layer.CurrentMode();
        const std::int32_t width = mStayOnTop ? Width() : screen.Width;
        const std::int32_t height = mStayOnTop ? Height() : screen.Height;
        form->SetBounds(0, 0, width + TForm::kFrameWidth, height + TForm::kFrameHeight);
        form->Show();
    } catch (...) {
        // Nothing is shown: everything is undone before the error goes on.
        mFullScreenForm = nullptr;
        form.reset();
        if (std::exchange(mModeSwitched, false)) RestoreDesktopMode();
        throw;
    }
    form.release();
    // From here on, leaving full screen undoes everything, also when the context fails below.
    mIsFullScreen = true;
    Buffer()->ResizeViewport(Width(), Height());
    Buffer()->CreateRenderingContext(mFullScreenForm->Handle(), false);
}

void TGLFullScreenViewer::LeaveFullScreen() {
    std::exception_ptr failure;
    try {
        Buffer()->DestroyRenderingContext();
    } catch (...) {
        failure = std::current_exception();
    }
    if (TGLFullScreenForm* form = std::exchange(mFullScreenForm, nullptr)) {
        try {
            RetireForm(form);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (std::exchange(mModeSwitched, false)) {
        try {
            RestoreDesktopMode();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    mIsFullScreen = false;
    if (failure) std::rethrow_exception(failure);
}

void TGLFullScreenViewer::RetireForm(TGLFullScreenForm* form) {
    form->Detach();
    // An earlier form still waiting is past its handlers by now.
    if (TGLFullScreenForm* older = std::exchange(mRetiredForm, nullptr)) {
        older->RemoveFreeNotification(this);
        older->Free();
    }
    mRetiredForm = form;
    // The form may be leaving from inside one of its own handlers (a close request, a key, a
    // paint): it is hidden now and freed only after that handler has returned.
    form->Hide();
    if (Application()) form->Release();
}

void TGLFullScreenViewer::Notification(TComponent* component, TOperation operation) {
    TGLNonVisualViewer::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == mRetiredForm) mRetiredForm = nullptr;
    if (component == mFullScreenForm) {
        // Freed by someone else while full screen. The context goes before the window does;
        // leaving full screen still restores the display.
        mFullScreenForm = nullptr;
        Buffer()->DestroyRenderingContext();
    }
}

void TGLFullScreenViewer::BindFormEvents() {
    TGLFullScreenForm* form = mFullScreenForm;
    if (!form) return;
    form->SetOnMouseDown(mOnMouseDown);
    form->SetOnMouseUp(mOnMouseUp);
    form->SetOnMouseMove(mOnMouseMove);
    form->SetOnClick(mOnClick);
    form->SetOnDblClick(mOnDblClick);
    form->SetOnClose(mOnClose);
    form->SetOnKeyPress(mOnKeyPress);
    form->SetOnCloseQuery(mOnCloseQuery);
    // Key down and up, the wheel and activation are read from the viewer as they happen.
}

void TGLFullScreenViewer::SetScreenDepth(TGLScreenDepth value) {
    if (value == mScreenDepth) return;
    mScreenDepth = value;
    BufferStructureChanged(this);
}

void TGLFullScreenViewer::SetStayOnTop(bool value) {
    if (value == mStayOnTop) return;
    mStayOnTop = value;
    BufferStructureChanged(this);
}

void TGLFullScreenViewer::SetCursor(TCursor value) {
    mCursor = value;
    if (mFullScreenForm) mFullScreenForm->SetCursorShape(value);
}

void TGLFullScreenViewer::SetOnClose(const TCloseEvent& e) {
    mOnClose = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnKeyUp(const TKeyEvent& e) {
    mOnKeyUp = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnKeyDown(const TKeyEvent& e) {
    mOnKeyDown = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnKeyPress(const TKeyPressEvent& e) {
    mOnKeyPress = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnCloseQuery(const TCloseQueryEvent& e) {
    mOnCloseQuery = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnClick(const TNotifyEvent& e) {
    mOnClick = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnDblClick(const TNotifyEvent& e) {
    mOnDblClick = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnMouseDown(const TMouseEvent& e) {
    mOnMouseDown = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnMouseUp(const TMouseEvent& e) {
    mOnMouseUp = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnMouseMove(const TMouseMoveEvent& e) {
    mOnMouseMove = e;
    BindFormEvents();
}
void TGLFullScreenViewer::SetOnMouseWheel(const TMouseWheelEvent& e) {
    mOnMouseWheel = e;
    BindFormEvents();
}

void TGLFullScreenViewer::BufferChanged(TObject*) {
    if (mFullScreenForm && !Buffer()->IsRendering()) mFullScreenForm->Invalidate();
}

void TGLFullScreenViewer::BufferStructureChanged(TObject*) {
    if (!mIsFullScreen) return;
    LeaveFullScreen();
    EnterFullScreen();
}

void TGLFullScreenViewer::Render() {
    EnsureOpenGLLoaded();
    TGLSceneBuffer* buffer = Buffer();
    if (!buffer->RenderingContext()) buffer->CreateRenderingContext(0, false);
    buffer->RenderFrame();
}

void TGLFullScreenViewer::PaintForm() {
    // A context that could not be created was reported once, by EnterFullScreen; a paint does
    // not ask again for each exposure. A frame that fails as the one before did is not
    // reported again either.
    if (!mFullScreenForm || !Buffer()->RenderingContext()) return;
    try {
        Render();
    } catch (const std::exception& error) {
        if (mFrameErrors.ShouldReport(error)) throw;
        return;
    }
    mFrameErrors.FrameSucceeded();
}

void TGLFullScreenViewer::ApplyVSync(TObject*) { SetSwapIntervalFor(mVSync); }

}  // namespace tovaro
