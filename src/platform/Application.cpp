#include <tovaro/platform/Application.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include <tovaro/base/Assert.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/platform/Controls.h>
#include <tovaro/platform/InputTranslation.h>
#include <tovaro/platform/MessageQueue.h>
#include <tovaro/platform/MessageWindow.h>
#include <tovaro/platform/X11Display.h>
#include <tovaro/scene/GLTimeDriver.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// X names its key-press event type KeyPress, which is also the control's handler.
constexpr int kXKeyPressEvent = KeyPress;
#undef KeyPress

namespace tovaro {

namespace {

TApplication* gApplication = nullptr;

// The answer to a window manager's ping is the same message sent back to the root window; it is
// sent from the loop, so a program that stops handling events stops answering.
void AnswerPing(const XEvent& ping) {
    Display* display = X11Display();
    const Window root = DefaultRootWindow(display);
    XEvent pong = ping;
    pong.xclient.window = root;
    XSendEvent(display, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &pong);
    XFlush(display);
}

// Pointer events of a window that holds a non-windowed control at the point go to that control,
// in its own client coordinates.
TControl* PointerTarget(TWinControl* window, std::int32_t& x, std::int32_t& y) {
    TControl* target = window;
    if (TControl* child = window->ControlAtPos(x, y); child && !dynamic_cast<TWinControl*>(child)) {
        x -= child->Left();
        y -= child->Top();
        target = child;
    }
    return target;
}

// The capture control's coordinates, from those of the window the press arrived on.
void ToCaptureCoordinates(const TControl* capture, const TWinControl* window, std::int32_t& x,
                          std::int32_t& y) {
    for (const TControl* c = capture; c && c != window; c = c->Parent()) {
        x -= c->Left();
        y -= c->Top();
    }
}

}  // namespace

TApplication* Application() { return gApplication; }

TOVARO_DEFINE_CLASS_INFO(TApplication, TComponent, nullptr)

TApplication::TApplication(TComponent* owner) : TComponent(owner) {
    Assert(gApplication == nullptr, "TApplication: one application object per process");
    gApplication = this;
    ListenToOwner();
}

TApplication::~TApplication() {
    // The forms go first, while the application they may ask for still exists.
    DestroyComponents();
    if (mDialogsInstalled) InstallDialogHooks(mPreviousDialogs);
    gApplication = nullptr;
}

void TApplication::Initialize() {
    X11Display();
    if (!mDialogsInstalled) {
        mPreviousDialogs = InstallX11Dialogs();
        mDialogsInstalled = true;
    }
}

TForm* TApplication::CreateForm(const TClassInfo& formClass) {
    std::string sourceName;
    const std::string_view* description = FindFormDescription(formClass, &sourceName);
    if (!description && &formClass != &TForm::StaticClass())
        throw EReadError("No description is registered for form class " + formClass.Name());
    return CreateForm(formClass, description ? *description : std::string_view(), sourceName);
}

TForm* TApplication::CreateForm(const TClassInfo& formClass, std::string_view description,
                                const std::string& sourceName) {
    if (!formClass.InheritsFrom(TForm::StaticClass()))
        throw EInvalidCast("Invalid class typecast: " + formClass.Name() + " is not a form");
    TComponentPtr<TForm> form(CheckedCast<TForm>(CreateComponent(formClass).release()));
    if (!description.empty()) {
        TDescriptionReader(description, sourceName).ReadComponent(*form);
    }
    InsertComponent(form.get());
    TForm* result = form.release();
    try {
        if (!mMainForm) mMainForm = result;
        result->DoCreate();
    } catch (...) {
        result->Free();
        throw;
    }
    return result;
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == mMainForm) mMainForm = nullptr;
}

void TApplication::Run() {
    if (!mMainForm) return;
    if (mShowMainForm) Guarded([this] { mMainForm->Show(); });
    while (!mTerminated) HandleMessage();
    CheckConnection();
    if (mConnectionLost) throw EOSError(X11ConnectionLostMessage());
}

void TApplication::HandleMessage() {
    FreeReleasedForms();
    CheckConnection();
    if (mTerminated && mConnectionLost) return;
    if (ProcessXEvent() || ProcessTimer(MonotonicNow()) || ProcessPaint() || ProcessTimeDrivers()) return;
    WaitForMessage();
}

void TApplication::ProcessMessages() {
    // Timers are due against the time the call began, so each ticks at most once here and the
    // call ends even when handlers take longer than an interval.
    const std::int64_t start = MonotonicNow();
    // Time drivers step at most once here too, after what was waiting, and the paints their
    // step asked for are delivered before returning.
    bool driversStepped = false;
    for (;;) {
        FreeReleasedForms();
        CheckConnection();
        if (mConnectionLost) return;
        if (ProcessXEvent() || ProcessTimer(start) || ProcessPaint()) continue;
        if (driversStepped || !ProcessTimeDrivers()) return;
        driversStepped = true;
    }
}

void TApplication::CheckConnection() {
    if (!mConnectionLost && X11DisplayIsOpen() && X11ConnectionLost()) {
        mConnectionLost = true;
        mTerminated = true;
    }
}

bool TApplication::ProcessXEvent() {
    if (!X11DisplayIsOpen() || X11ConnectionLost()) return false;
    Display* display = X11Display();
    // XPending reads what the server has sent; on a broken connection it returns 0 and marks the
    // loss, and XNextEvent must then not be called (it would wait on nothing).
    if (XPending(display) <= 0 || X11ConnectionLost()) return false;
    XEvent event;
    XNextEvent(display, &event);
    DispatchXEvent(event);
    return true;
}

bool TApplication::ProcessTimer(std::int64_t now) {
    TTimerQueue& timers = TMessageQueue::Instance().Timers();
    TTimer* timer = timers.TakeDue(now);
    if (!timer) return false;
    timers.SetFiring(timer, true);
    Guarded([timer] { timer->Timer(); });
    // The handler may have freed the timer; a freed one has left the queue.
    if (timers.Contains(timer)) timers.Finished(timer, MonotonicNow());
    return true;
}

bool TApplication::ProcessTimeDrivers() {
    bool stepped = false;
    for (TGLTimeDriver* driver : TGLTimeDriver::LoopDrivers()) {
        // A step may free or stop another driver.
        const auto live = TGLTimeDriver::LoopDrivers();
        if (std::find(live.begin(), live.end(), driver) == live.end()) continue;
        if (driver->SecondsUntilDue() > 0) continue;
        Guarded([driver] { driver->Progress(); });
        stepped = true;
    }
    return stepped;
}

bool TApplication::ProcessPaint() {
    TWinControl* control = TMessageQueue::Instance().TakePaint();
    if (!control) return false;
    Guarded([control] { control->DeliverPaint(); });
    return true;
}

void TApplication::WaitForMessage() {
    CheckConnection();
    if (mConnectionLost) return;
    const std::int64_t next = TMessageQueue::Instance().Timers().NextDue();
    int timeout = -1;
    if (next != std::numeric_limits<std::int64_t>::max()) {
        const std::int64_t wait = next - MonotonicNow();
        timeout = wait <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>((wait + 999999) / 1000000, 60000));
    }
    for (const TGLTimeDriver* driver : TGLTimeDriver::LoopDrivers()) {
        const int due = static_cast<int>(std::ceil(std::min(driver->SecondsUntilDue(), 60.0) * 1000));
        if (timeout < 0 || due < timeout) timeout = due;
    }
    pollfd fd{};
    int count = 0;
    if (X11DisplayIsOpen() && !X11ConnectionLost()) {
        Display* display = X11Display();
        XFlush(display);
        if (XEventsQueued(display, QueuedAlready) > 0) return;
        fd.fd = ConnectionNumber(display);
        fd.events = POLLIN;
        count = 1;
    }
    // Nothing can ever arrive: no connection to wait on and no timer running.
    if (count == 0 && timeout < 0) {
        mTerminated = true;
        return;
    }
    while (poll(count ? &fd : nullptr, static_cast<nfds_t>(count), timeout) < 0 && errno == EINTR) {
    }
}

void TApplication::FreeReleasedForms() {
    while (!mReleased.empty()) {
        TForm* form = mReleased.front();
        mReleased.erase(mReleased.begin());
        Guarded([form] { form->Free(); });
    }
}

void TApplication::ReleaseForm(TForm* form) {
    if (std::find(mReleased.begin(), mReleased.end(), form) == mReleased.end())
        mReleased.push_back(form);
}

void TApplication::EndModal(TForm* form) {
    auto it = std::find(mModalForms.rbegin(), mModalForms.rend(), form);
    if (it != mModalForms.rend()) mModalForms.erase(std::next(it).base());
}

template <class F>
void TApplication::Guarded(F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        // Another client destroying a window fails the drawing aimed at it (BadDrawable when a
        // paint or a tick activates its context) until its DestroyNotify is read. That error is
        // the window's end, not a fault: the DestroyNotify that follows closes the form, or
        // ends the program for the main form.
        if (FormWindowDestroyedFromOutside()) return;
        HandleException(e);
    }
}

bool TApplication::FormWindowDestroyedFromOutside() const {
    if (!X11DisplayIsOpen() || X11ConnectionLost()) return false;
    Display* display = X11Display();
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* form = dynamic_cast<TForm*>(Components(i));
        if (!form || !form->HandleAllocated()) continue;
        TX11ErrorTrap trap(display);
        XWindowAttributes attributes;
        XGetWindowAttributes(display, form->Handle(), &attributes);
        if (trap.Failed()) return true;
    }
    return false;
}

void TApplication::HandleException(const std::exception& error) {
    if (mOnException) {
        try {
            mOnException(this, error);
            return;
        } catch (const std::exception& e) {
            ShowException(e);
            return;
        }
    }
    ShowException(error);
}

void TApplication::ShowException(const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", mTitle.empty() ? "Tovaro" : mTitle.c_str(), error.what());
    std::fflush(stderr);
    // One report at a time: an error raised while the report is up (a paint that keeps failing
    // behind the dialog) goes to standard error only.
    if (mShowingException || mConnectionLost || X11ConnectionLost()) return;
    mShowingException = true;
    try {
        ShowInformation(error.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Cannot show the error: %s\n", e.what());
    }
    mShowingException = false;
}

bool TApplication::InputAllowed(TWinControl* control) const {
    if (!control) return false;
    const TForm* modal = ModalForm();
    if (modal && control->ParentForm() != modal) return false;
    for (const TControl* c = control; c; c = c->Parent())
        if (!c->Enabled()) return false;
    return true;
}

void TApplication::DispatchXEvent(const _XEvent& event) {
    TMessageQueue& queue = TMessageQueue::Instance();
    if (TWinControl* control = queue.FindWindow(event.xany.window)) {
        bool handled = false;
        Guarded([&] { handled = control->PreviewXEvent(event); });
        if (handled) return;
    }
    switch (event.type) {
        case Expose:
            if (TWinControl* c = queue.FindWindow(event.xexpose.window)) c->Invalidate();
            break;
        case ConfigureNotify: {
            const XConfigureEvent& e = event.xconfigure;
            auto* form = dynamic_cast<TForm*>(queue.FindWindow(e.window));
            // Only a form's size is the window system's to change; a stale event (sent before
            // the program's own latest resize was carried out) would undo that resize.
            if (!form || form->Parent() || e.window != e.event) break;
            if (!e.send_event && static_cast<long>(e.serial - form->LastConfigureSerial()) < 0)
                break;
            const bool rootCoordinates = e.send_event || !form->Reparented();
            Guarded([&] { form->WindowConfigured(e.x, e.y, e.width, e.height, rootCoordinates); });
            break;
        }
        case ReparentNotify: {
            const XReparentEvent& e = event.xreparent;
            if (auto* form = dynamic_cast<TForm*>(queue.FindWindow(e.window)); form && e.window == e.event)
                form->SetReparented(e.parent != DefaultRootWindow(e.display));
            break;
        }
        case DestroyNotify: {
            const XDestroyWindowEvent& e = event.xdestroywindow;
            TWinControl* control = queue.FindWindow(e.window);
            // The program's own destructions have unregistered their windows before this
            // arrives; a registered one was destroyed by another client.
            if (!control) break;
            if (auto* form = dynamic_cast<TForm*>(control); form && !form->Parent()) {
                const bool main = form == mMainForm;
                Guarded([form] { form->WindowDestroyedExternally(); });
                if (main) Terminate();
            } else {
                Guarded([control] { control->ForgetWindowTree(); });
            }
            break;
        }
        case ClientMessage: {
            const XClientMessageEvent& e = event.xclient;
            Display* display = X11Display();
            if (e.message_type != XInternAtom(display, "WM_PROTOCOLS", False) || e.format != 32) break;
            const auto protocol = static_cast<Atom>(e.data.l[0]);
            if (protocol == XInternAtom(display, "_NET_WM_PING", False)) {
                AnswerPing(event);
                break;
            }
            if (protocol != XInternAtom(display, "WM_DELETE_WINDOW", False)) break;
            auto* form = dynamic_cast<TForm*>(queue.FindWindow(e.window));
            if (!form) break;
            const TForm* modal = ModalForm();
            if (modal && form != modal) break;
            Guarded([form] { form->Close(); });
            break;
        }
        case ButtonPress: DispatchButton(event, true); break;
        case ButtonRelease: DispatchButton(event, false); break;
        case MotionNotify: DispatchMotion(event); break;
        case kXKeyPressEvent: DispatchKey(event); break;
        case MappingNotify: {
            XMappingEvent e = event.xmapping;
            XRefreshKeyboardMapping(&e);
            break;
        }
        default: break;
    }
}

void TApplication::DispatchButton(const _XEvent& event, bool press) {
    TMessageQueue& queue = TMessageQueue::Instance();
    const XButtonEvent& e = event.xbutton;
    TMouseButton button;
    if (!MouseButtonFromX(e.button, button)) return;
    TWinControl* window = queue.FindWindow(e.window);
    const TShiftState shift = ShiftStateForButtonEvent(press, e.button, e.state);
    std::int32_t x = e.x, y = e.y;
    if (press) {
        if (!InputAllowed(window)) return;
        TControl* target = PointerTarget(window, x, y);
        const bool doubleClick = queue.Clicks().Press(e.window, button, e.x_root, e.y_root, e.time);
        if (target->ControlStyle().Contains(csCaptureMouse)) {
            if (!queue.CaptureControl()) queue.SetCapture(target, e.window);
        } else if (!queue.CaptureControl()) {
            // X grabs the pointer for the pressed window by itself; a control that does not
            // capture gives it back, so moves outside it go where the pointer is.
            XUngrabPointer(e.display, e.time);
        }
        Guarded([&] { target->DispatchMouseDown(button, shift, x, y, doubleClick); });
        return;
    }
    TControl* target = nullptr;
    if (TControl* capture = queue.CaptureControl()) {
        TWinControl* pressed = queue.FindWindow(queue.CaptureWindow());
        if (pressed && e.window == queue.CaptureWindow()) {
            ToCaptureCoordinates(capture, pressed, x, y);
            target = capture;
        }
    }
    if (!target) {
        if (!InputAllowed(window)) return;
        target = PointerTarget(window, x, y);
    }
    // The capture ends with the last button held.
    if (!(shift.Contains(ssLeft) || shift.Contains(ssRight) || shift.Contains(ssMiddle)))
        queue.ReleaseCapture();
    Guarded([&] { target->DispatchMouseUp(button, shift, x, y); });
}

void TApplication::DispatchMotion(const _XEvent& event) {
    TMessageQueue& queue = TMessageQueue::Instance();
    XMotionEvent e = event.xmotion;
    // Moves merge like the window system's mouse-move messages: when the very next event is a
    // move on the same window, only the later one counts. Nothing else is reordered.
    Display* display = e.display;
    while (!X11ConnectionLost() && XEventsQueued(display, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type != MotionNotify || next.xmotion.window != e.window) break;
        XNextEvent(display, &next);
        e = next.xmotion;
    }
    std::int32_t x = e.x, y = e.y;
    const TShiftState shift = ShiftStateFromX(e.state);
    TControl* target = nullptr;
    if (TControl* capture = queue.CaptureControl(); capture && e.window == queue.CaptureWindow()) {
        if (TWinControl* pressed = queue.FindWindow(queue.CaptureWindow())) {
            ToCaptureCoordinates(capture, pressed, x, y);
            target = capture;
        }
    }
    if (!target) {
        TWinControl* window = queue.FindWindow(e.window);
        if (!InputAllowed(window)) return;
        target = PointerTarget(window, x, y);
    }
    Guarded([&] { target->MouseMove(shift, x, y); });
}

void TApplication::DispatchKey(const _XEvent& event) {
    TMessageQueue& queue = TMessageQueue::Instance();
    XKeyEvent e = event.xkey;
    TWinControl* window = queue.FindWindow(e.window);
    if (!window) return;
    TForm* form = window->ParentForm();
    if (!form || !InputAllowed(form)) return;
    char text[8] = {};
    KeySym keysym = 0;
    const int length = XLookupString(&e, text, sizeof text, &keysym, nullptr);
    char key = KeyCharFromLookup(text, length);
    if (!key) return;
    // Keys go to the form's active control, not to the window under the pointer; a form with
    // KeyPreview sees them first and may change or swallow them (set the key to 0).
    TWinControl* target = form->ActiveControl();
    if (!target || !InputAllowed(target)) target = form;
    const std::uint64_t targetSerial = target->mSerial;
    Guarded([&] {
        if (target != form && form->KeyPreview()) {
            form->KeyPress(key);
            if (!key || !queue.IsLive(targetSerial)) return;
        }
        target->KeyPress(key);
    });
}

}  // namespace tovaro
