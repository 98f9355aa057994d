// Forms, controls and the message loop on the virtual display: window sizes and alignment,
// merged paints delivered after other events, timer coalescing, closing, and the ways a window
// or the whole connection can go away under the program.
#include "PlatformFixture.h"

#include <unistd.h>

namespace tovaro {
namespace {

using test::TPlatformTest;
using test::TProbeControl;
using test::TRecorder;

// The defaulted comparison covers all four fields, so one EXPECT_EQ checks position and size
// together.
struct TGeometry {
    int x, y;
    unsigned width, height;
    friend bool operator==(const TGeometry&, const TGeometry&) = default;
};

// Asks the X server rather than the control, so a match shows that the request really reached the
// window. The position is relative to the parent window, which is why a child filling its form
// reads as 0, 0.
TGeometry WindowGeometry(Display* display, unsigned long window) {
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    return {x, y, width, height};
}

using FormsReal = TPlatformTest;

TEST_F(FormsReal, AFormWithAChildOpensAtItsSizeAndTheClientControlFollowsResizes) {
    TForm* form = app->CreateForm(TForm::StaticClass(), "object Form1: TForm\nend\n");
    // 521 by 478 is the outer size. The frame takes 8 across and 27 down, so the X window itself,
    // which is the client area, is expected to be 513 by 451.
    form->SetBounds(kFormLeft, kFormTop, 521, 478);
    auto* child = new TProbeControl(form);
    child->SetBounds(0, 0, 100, 100);
    child->SetAlign(alClient);
    child->SetParent(form);
    form->Show();
    // Mapping is asynchronous: the server has to answer before the child counts as viewable, so
    // the loop is pumped instead of checking once.
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*child); }));

    EXPECT_EQ(WindowGeometry(display, form->Handle()), (TGeometry{kFormLeft, kFormTop, 513, 451}));
    EXPECT_EQ(WindowGeometry(display, child->Handle()), (TGeometry{0, 0, 513, 451}));
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    // The server allocates nothing here for the caller to keep: Xlib returns the child list in its
    // own memory, which must go back through XFree, and leaves it null when the window has no
    // children.
    XQueryTree(display, child->Handle(), &root, &parent, &children, &count);
    if (children) XFree(children);
    EXPECT_EQ(parent, form->Handle());

    // The program resizes the form.
    form->SetBounds(kFormLeft, kFormTop, 308, 227);
    Settle();
    EXPECT_EQ(WindowGeometry(display, child->Handle()), (TGeometry{0, 0, 300, 200}));
    EXPECT_EQ(child->sizes.back(), (std::pair{300, 200}));

    // The user (here another request on the window, as a window manager would make) resizes it.
    XResizeWindow(display, form->Handle(), 250, 120);
    // The form did not ask for this size and learns of it only from an event, so the loop has to
    // run before its fields change.
    ASSERT_TRUE(PumpUntil([&] { return form->ClientWidth() == 250; }));
    // The way back from client to outer size adds the same frame: 250 + 8 = 258 and 120 + 27 =
    // 147.
    EXPECT_EQ(form->Width(), 258);
    EXPECT_EQ(form->Height(), 147);
    EXPECT_EQ(child->Width(), 250);
    EXPECT_EQ(child->Height(), 120);
    EXPECT_EQ(WindowGeometry(display, child->Handle()), (TGeometry{0, 0, 250, 120}));
    EXPECT_EQ(child->sizes.back(), (std::pair{250, 120}));
}

TEST_F(FormsReal, AControlOfZeroSizeKeepsItsSizeWithAnUnmappedWindow) {
    TForm* form = ShowForm();
    auto* child = new TProbeControl(form);
    child->SetBounds(10, 10, 50, 40);
    child->SetParent(form);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*child); }));
    // X refuses windows with a zero width or height. The control therefore keeps 0 by 40 as its
    // own size and reports it, while its window is merely unmapped until both sides are positive
    // again.
    child->SetBounds(10, 10, 0, 40);
    Settle();
    EXPECT_EQ(child->Width(), 0);
    EXPECT_EQ(child->sizes.back(), (std::pair{0, 40}));
    EXPECT_FALSE(Viewable(*child));
    child->SetBounds(10, 10, 30, 40);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*child); }));
    EXPECT_EQ(WindowGeometry(display, child->Handle()), (TGeometry{10, 10, 30, 40}));
}

TEST_F(FormsReal, TheScreenKnowsTheDisplayAndTheFormsShownLast) {
    EXPECT_EQ(Screen().Width(), DisplayWidth(display, DefaultScreen(display)));
    EXPECT_GE(Screen().Depth(), 15);
    // Taken before either form exists, so the counts below hold whatever forms were there already.
    const int before = Screen().FormCount();
    TForm* first = ShowForm();
    // Creating a form is enough to be counted, but not to become active: until Show is called, the
    // first form remains the active one.
    TForm* second = app->CreateForm(TForm::StaticClass(), "object Second: TForm\nend\n");
    EXPECT_EQ(Screen().FormCount(), before + 2);
    EXPECT_EQ(Screen().ActiveForm(), first);
    second->SetBounds(kFormLeft + 50, kFormTop + 50, 100, 100);
    second->Show();
    EXPECT_EQ(Screen().ActiveForm(), second);
    // Hiding the active form hands the role back to the form shown before it, which is still
    // visible.
    second->Hide();
    EXPECT_EQ(Screen().ActiveForm(), first);
    second->Free();
    EXPECT_EQ(Screen().FormCount(), before + 1);
}

TEST_F(FormsReal, ManyInvalidationsMakeOnePaint) {
    TForm* form = ShowForm();
    auto* child = new TProbeControl(form);
    child->SetBounds(0, 0, 50, 50);
    child->SetParent(form);
    ASSERT_TRUE(PumpUntil([&] { return child->paints > 0; })) << "the first paint comes from showing";
    // Showing can bring further exposes after the first paint. They are drained here so that the
    // count taken next stands still.
    Settle();
    const int before = child->paints;
    // Each call only marks the control as needing a paint; nothing is drawn until the loop runs,
    // so a thousand marks end as one paint.
    for (int i = 0; i < 1000; ++i) child->Invalidate();
    EXPECT_TRUE(child->PaintPending());
    app->ProcessMessages();
    EXPECT_EQ(child->paints, before + 1);
    EXPECT_FALSE(child->PaintPending());
    Settle();
    EXPECT_EQ(child->paints, before + 1) << "nothing asked for another";
}

TEST_F(FormsReal, APaintWaitsUntilEventsAndTimerTicksAreHandled) {
    TRecorder recorder;
    TForm* form = ShowForm();
    // The control writes its paints into the same log as the recorder's mouse and timer handlers,
    // which makes the order across the three sources visible.
    auto* child = new TProbeControl(form, &recorder.log);
    child->SetName("Child");
    child->SetBounds(0, 0, 50, 50);
    child->SetParent(form);
    child->SetOnMouseMove(TMouseMoveEvent::Bind<&TRecorder::MouseMove>(&recorder));
    ASSERT_TRUE(PumpUntil([&] { return child->paints > 0; }));
    Settle();
    // Drops the paints caused by showing, which would otherwise take the first places in the log.
    recorder.log.clear();

    auto* timer = new TTimer(form);
    timer->SetInterval(1);
    timer->SetOnTimer(TNotifyEvent::Bind<&TRecorder::Tick>(&recorder));
    usleep(5000);  // the tick is due
    // Requested before the pointer move is sent, yet expected last in the log: the order comes
    // from the kind of message, not from the time it was asked for.
    child->Invalidate();
    // A pointer move that is already queued when the loop runs.
    XEvent move{};
    move.xmotion.type = MotionNotify;
    move.xmotion.display = display;
    move.xmotion.window = child->Handle();
    move.xmotion.x = 7;
    move.xmotion.y = 8;
    move.xmotion.same_screen = True;
    // With propagation off and this mask, the event goes only to clients that selected pointer
    // motion on the child's own window.
    XSendEvent(display, child->Handle(), False, PointerMotionMask, &move);
    // The round trip makes the server handle the send, so the event is already waiting on this
    // connection when the loop starts.
    XSync(display, False);

    app->ProcessMessages();
    // At an interval of 1 ms further ticks may follow, so only the first three entries are fixed.
    // The assertion also guards the indexing below.
    ASSERT_GE(recorder.log.size(), 3u);
    EXPECT_EQ(recorder.log[0], "move");
    EXPECT_EQ(recorder.log[1], "tick");
    EXPECT_EQ(recorder.log[2], "paint Child");
}

// A timer whose handler changes what a control shows, as a rotor turning does.
class TAnimator : public TComponent {
public:
    // There is no owner, since the tests keep the object on the stack. The target is only borrowed
    // and must live as long as ticks can arrive.
    explicit TAnimator(TWinControl* target) : TComponent(nullptr), mTarget(target) {}
    void Tick(TObject*) {
        ++ticks;
        // Two calls per tick, so a test also sees that they merge into a single paint.
        mTarget->Invalidate();
        mTarget->Invalidate();
        // Holds up the whole loop, because handlers run on its thread. usleep counts microseconds,
        // so 8 becomes 8000.
        if (blockMs) usleep(static_cast<useconds_t>(blockMs) * 1000);
    }
    int ticks = 0;
    int blockMs = 0;

private:
    TWinControl* mTarget;
};

TEST_F(FormsReal, ABusyLoopGetsOneTickNotABacklog) {
    TForm* form = ShowForm();
    auto* child = new TProbeControl(form);
    child->SetBounds(0, 0, 50, 50);
    child->SetParent(form);
    ASSERT_TRUE(PumpUntil([&] { return child->paints > 0; }));
    Settle();

    TAnimator animator(child);
    auto* timer = new TTimer(form);
    timer->SetInterval(5);
    timer->SetOnTimer(TNotifyEvent::Bind<&TAnimator::Tick>(&animator));
    usleep(100000);  // the loop is busy elsewhere for twenty intervals
    const int paintsBefore = child->paints;
    app->ProcessMessages();
    EXPECT_EQ(animator.ticks, 1);
    EXPECT_EQ(child->paints, paintsBefore + 1) << "one tick changing the scene, one paint";

    // Ticks that take longer than the interval alternate with paints: never two ticks in a row
    // while a paint waits.
    animator.ticks = 0;
    // 8 ms is longer than the 5 ms interval, so the next tick is already due whenever the handler
    // returns. If ticks went before waiting paints, the control would never be drawn.
    animator.blockMs = 8;
    const int paintsAtStart = child->paints;
    while (animator.ticks < 10) app->HandleMessage();
    // The loop stops once the tenth tick is counted, when its paint may still be waiting. Ten
    // ticks have nine gaps between them, hence at least nine paints, and ten if the last one got
    // through.
    EXPECT_GE(child->paints - paintsAtStart, 9);
    EXPECT_LE(child->paints - paintsAtStart, 10);
    // The form owns the timer, while the animator ends with this scope, so the ticks are stopped
    // first.
    timer->SetEnabled(false);
}

// Sends the window manager's close request for a form, as the close box does.
void SendDeleteWindow(Display* display, unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib take the data as longs, so the atom goes into data.l even where a long
    // has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created the window, whatever events
    // it has selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only fills the output buffer; without the flush the request could sit there.
    XFlush(display);
}

// Plays both the user and the form's answer. Tick 1 sends a close request that the query refuses,
// and tick 3 sends another that it accepts. The form pointer must be set before the timer starts
// ticking.
class TCloser : public TComponent {
public:
    TCloser() : TComponent(nullptr) {}
    void Tick(TObject*) {
        ++ticks;
        if (ticks == 1 || ticks == 3) SendDeleteWindow(X11Display(), form->Handle());
        if (ticks > 1000) Application()->Terminate();  // the close never arrived
    }
    void CloseQuery(TObject*, bool& canClose) {
        ++queries;
        // The counter is raised first, so the first request compares 1 with 2 and is refused, and
        // the second is accepted.
        canClose = queries >= 2;
    }
    TForm* form = nullptr;
    int ticks = 0;
    int queries = 0;
};

TEST_F(FormsReal, TheCloseBoxAsksTheFormAndEndsRunWhenItAgrees) {
    TForm* form = app->CreateForm(TForm::StaticClass(), "object Main: TForm\nend\n");
    form->SetBounds(kFormLeft, kFormTop, 200, 150);
    TCloser closer;
    closer.form = form;
    form->SetOnCloseQuery(TCloseQueryEvent::Bind<&TCloser::CloseQuery>(&closer));
    auto* timer = new TTimer(form);
    timer->SetInterval(10);
    timer->SetOnTimer(TNotifyEvent::Bind<&TCloser::Tick>(&closer));
    // The form was never shown by the test: Run shows the main form, and returns once that form
    // has closed.
    EXPECT_NO_THROW(app->Run());
    EXPECT_EQ(closer.queries, 2) << "the first request was refused, the second accepted";
    // Tells a real close from the emergency exit in Tick, which comes only after more than 1000
    // ticks.
    EXPECT_LT(closer.ticks, 1000);
    EXPECT_TRUE(app->Terminated());
}

class TWindowKiller : public TComponent {
public:
    TWindowKiller() : TComponent(nullptr) {}
    void Tick(TObject*) {
        ++ticks;
        // An exact match, so the window is destroyed once; a repeat would name a window that no
        // longer exists.
        if (ticks == 2) {
            // Another client destroys the window under the program.
            Display* other = XOpenDisplay(nullptr);
            // The server destroys the subwindows along with the window, so the child loses its
            // window too. The request is buffered and goes out when the connection is closed on
            // the next line.
            XDestroyWindow(other, window);
            XCloseDisplay(other);
        }
        if (ticks > 1000) Application()->Terminate();
    }
    unsigned long window = 0;
    int ticks = 0;
};

TEST_F(FormsReal, AWindowDestroyedByAnotherClientEndsRunAndTearsDownItsChildren) {
    TForm* form = app->CreateForm(TForm::StaticClass(), "object Main: TForm\nend\n");
    form->SetBounds(kFormLeft, kFormTop, 200, 150);
    auto* child = new TProbeControl(form);
    child->SetBounds(0, 0, 40, 40);
    child->SetParent(form);
    // Creates the form's window now, so that its id can be given to the killer before Run starts.
    form->HandleNeeded();
    TWindowKiller killer;
    killer.window = form->Handle();
    auto* timer = new TTimer(form);
    timer->SetInterval(10);
    timer->SetOnTimer(TNotifyEvent::Bind<&TWindowKiller::Tick>(&killer));
    EXPECT_NO_THROW(app->Run());
    EXPECT_LT(killer.ticks, 1000);
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_FALSE(child->HandleAllocated());
    EXPECT_EQ(child->destroys, 1) << "the child heard of its window's end";
    // The form must not go on claiming to be visible without a window; this also lets the later
    // Show start from a hidden form.
    EXPECT_FALSE(form->Visible());
    // Making the windows again works.
    form->Show();
    EXPECT_TRUE(PumpUntil([&] { return Viewable(*child); }));
    // One creation for the first window and one for the window made after Show.
    EXPECT_EQ(child->creates, 2);
}

TEST_F(FormsReal, ALostConnectionEndsRunWithTheReason) {
    TForm* form = app->CreateForm(TForm::StaticClass(), "object Main: TForm\nend\n");
    form->SetBounds(kFormLeft, kFormTop, 200, 150);
    form->HandleNeeded();
    // Another client has the server drop this program's connection.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    // Any resource id names the client that made it, so the form's window is enough to pick out
    // this program's connection.
    XKillClient(other, form->Handle());
    // Waits until the server has carried out the kill, so the connection is already gone when Run
    // starts.
    XSync(other, False);
    XCloseDisplay(other);
    try {
        app->Run();
        // FAIL also leaves the test function, so the checks after the catch run only when the
        // error was thrown.
        FAIL() << "Run returned normally";
    } catch (const EOSError& e) {
        EXPECT_NE(std::string(e.what()).find("Lost the connection to X display"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(app->ConnectionLost());
    EXPECT_TRUE(X11ConnectionLost());
    // Tearing down on a dead connection does nothing on the server and does not hang.
    app.reset();
    // The application goes first, while the old connection's state is still there. Closing then
    // clears that state, and the next call to X11Display opens a new connection. Both fixture
    // members are replaced so that neither refers to the dead one.
    CloseX11Display();
    display = X11Display();
    EXPECT_FALSE(X11ConnectionLost());
    app = std::make_unique<TApplication>();
}

TEST_F(FormsReal, AnErrorInAPaintIsReportedAndTheLoopGoesOn) {
    TForm* form = ShowForm();
    auto* child = new TProbeControl(form);
    child->SetBounds(0, 0, 50, 50);
    child->SetParent(form);
    ASSERT_TRUE(PumpUntil([&] { return child->paints > 0; }));
    // A newly mapped window may be exposed more than once; let those paints pass first, so the
    // failing paint below is the only one in flight.
    XSync(X11Display(), False);
    app->ProcessMessages();
    // Keeps a copy of each text, since the exception is gone once the handler returns.
    struct TErrors : TComponent {
        TErrors() : TComponent(nullptr) {}
        void Handle(TObject*, const std::exception& e) { messages.push_back(e.what()); }
        std::vector<std::string> messages;
    } errors;
    app->SetOnException(TExceptionEvent::Bind<&TErrors::Handle>(&errors));
    child->failPaint = true;
    child->Invalidate();
    app->ProcessMessages();
    // A late expose from the server may ask for the same paint again; every report is the error.
    ASSERT_GE(errors.messages.size(), 1u);
    for (const std::string& message : errors.messages) EXPECT_EQ(message, "paint failed on purpose");
    EXPECT_FALSE(child->PaintPending()) << "the failed paint was still validated";
    child->failPaint = false;
    child->Invalidate();
    // Reading the count after Invalidate is fine, because painting waits for ProcessMessages.
    const int before = child->paints;
    app->ProcessMessages();
    EXPECT_EQ(child->paints, before + 1);
}

TEST_F(FormsReal, DestroyingAFormDestroysChildWindowsBeforeItsOwn) {
    TForm* form = ShowForm();
    std::vector<std::string> order;
    // Notes, at the moment a control's window is going, whether the parent's window still answers.
    // The base handler runs only after the note is made.
    struct TOrdered : TProbeControl {
        TOrdered(TComponent* owner, std::vector<std::string>* order) : TProbeControl(owner), mOrder(order) {}
        void WMDestroy(TWMDestroy& m) override {
            // The parent's window still exists while the child's goes.
            XWindowAttributes a{};
            mOrder->push_back(Name() + (XGetWindowAttributes(X11Display(), Parent()->Handle(), &a)
                                            ? " with parent"
                                            : " without parent"));
            TProbeControl::WMDestroy(m);
        }
        std::vector<std::string>* mOrder;
    };
    auto* outer = new TOrdered(form, &order);
    outer->SetName("Outer");
    outer->SetBounds(0, 0, 100, 100);
    outer->SetParent(form);
    // The form owns both controls, but Inner sits inside Outer. The expected order therefore
    // follows the nesting of windows and not the order of creation.
    auto* inner = new TOrdered(form, &order);
    inner->SetName("Inner");
    inner->SetBounds(5, 5, 20, 20);
    inner->SetParent(outer);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*inner); }));
    // Saved now, because the form object cannot be asked after Free.
    const unsigned long formWindow = form->Handle();
    form->Free();
    EXPECT_EQ(order, (std::vector<std::string>{"Inner with parent", "Outer with parent"}));
    XWindowAttributes a{};
    // Asking about a destroyed window raises an X error, and Xlib's default handler would end the
    // program. The trap catches it and turns it into the result checked below.
    TX11ErrorTrap trap(display);
    XGetWindowAttributes(display, formWindow, &a);
    EXPECT_TRUE(trap.Failed()) << "the form's window is gone";
}

}  // namespace
}  // namespace tovaro
