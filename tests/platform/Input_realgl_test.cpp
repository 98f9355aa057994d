// Real input through the X server (XTest): mouse events with their shift state and client
// coordinates, the pointer held by the control during a drag, clicks, and typed keys with the
// form's key preview, the keypad and auto-repeat.
#include "PlatformFixture.h"

#include <algorithm>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tovaro {
namespace {

using test::TPlatformTest;
using test::TProbeControl;
using test::TRecorder;

// Drives the server's own pointer and keyboard, so each event takes the full way through the
// window system. Input is only requested here; the handlers run later, inside PumpUntil or Settle,
// and leave their calls in the recorder.
class InputReal : public TPlatformTest {
protected:
    // The base SetUp comes first because it provides the display and the application that the
    // following lines use. A failed ASSERT leaves only this function, but GoogleTest then skips
    // the test body and still calls TearDown.
    void SetUp() override {
        TPlatformTest::SetUp();
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor))
            << "the server has no XTest";
        form = ShowForm(200, 150);
        child = new TProbeControl(form);
        child->SetName("Child");
        child->SetBounds(kChildLeft, kChildTop, 100, 80);
        child->SetParent(form);
        child->SetOnMouseDown(TMouseEvent::Bind<&TRecorder::MouseDown>(&recorder));
        child->SetOnMouseMove(TMouseMoveEvent::Bind<&TRecorder::MouseMove>(&recorder));
        child->SetOnMouseUp(TMouseEvent::Bind<&TRecorder::MouseUp>(&recorder));
        child->SetOnClick(TNotifyEvent::Bind<&TRecorder::Click>(&recorder));
        child->SetOnDblClick(TNotifyEvent::Bind<&TRecorder::DblClick>(&recorder));
        // The server delivers pointer events to a window only when it is viewable, so the tests
        // must not move the pointer before this holds.
        ASSERT_TRUE(PumpUntil([&] { return Viewable(*child); }));
        // Start outside the child with nothing pressed.
        MoveTo(kFormLeft + 150, kFormTop + 120);
        // Events caused by showing the form and moving the pointer must be handled before the
        // clearing, or they would turn up later as input of the test.
        Settle();
        recorder.mouse.clear();
        recorder.log.clear();
    }
    void TearDown() override {
        // Pressed keys and buttons are state of the server and outlive the test's windows. A test
        // that stops at a failed ASSERT may leave some down, and the next test would see them in
        // its shift states.
        ReleaseEverything();
        TPlatformTest::TearDown();
    }

    // Root coordinates of a point of the child's client area.
    static int ChildX(int x) { return kFormLeft + kChildLeft + x; }
    // With the form at 300 and the child at 10 inside it, ChildY(40) is 350 on the screen.
    static int ChildY(int y) { return kFormTop + kChildTop + y; }

    void MoveTo(int rootX, int rootY) {
        XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
        // Flushing sends the request but does not wait for the server, so the resulting event is
        // not yet there when this returns.
        XFlush(display);
    }
    void Button(unsigned button, bool press) {
        XTestFakeButtonEvent(display, button, press, CurrentTime);
        XFlush(display);
    }
    void Key(KeySym keysym, bool press) {
        // XTest presses physical keys, not characters. A shifted character therefore needs its
        // modifier held by a separate call.
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press, CurrentTime);
        XFlush(display);
    }
    void Tap(KeySym keysym) {
        Key(keysym, true);
        Key(keysym, false);
    }
    void ReleaseEverything() {
        // TearDown calls this even after a failed SetUp, when there may be no display, or a
        // connection that can no longer be used.
        if (!display || X11ConnectionLost()) return;
        for (unsigned b = 1; b <= 3; ++b) XTestFakeButtonEvent(display, b, False, CurrentTime);
        for (KeySym k : {XK_Shift_L, XK_Control_L, XK_Alt_L})
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, k), False, CurrentTime);
        // A round trip, so the server has handled the releases before the base class takes the
        // application down.
        XSync(display, False);
    }
    // The list must not be empty; callers first wait for an event or test for one.
    const TRecorder::TMouse& LastMouse() const { return recorder.mouse.back(); }

    static constexpr int kChildLeft = 20;
    static constexpr int kChildTop = 10;

    TRecorder recorder;
    TForm* form = nullptr;
    TProbeControl* child = nullptr;
};

TEST_F(InputReal, MovesCarryClientCoordinatesAndTheButtonsAndModifiersHeld) {
    struct Case {
        const char* what;
        std::vector<KeySym> keys;
        std::vector<unsigned> buttons;
        TShiftState expected;
    };
    const Case cases[] = {
        {"nothing held", {}, {}, {}},
        {"left button", {}, {1}, {ssLeft}},
        {"left and right", {}, {1, 3}, {ssLeft, ssRight}},
        {"middle", {}, {2}, {ssMiddle}},
        {"left with shift", {XK_Shift_L}, {1}, {ssLeft, ssShift}},
        {"left with control", {XK_Control_L}, {1}, {ssLeft, ssCtrl}},
        {"left with alt", {XK_Alt_L}, {1}, {ssLeft, ssAlt}},
    };
    int step = 0;
    for (const Case& c : cases) {
        // Brings the pointer back to x = 10 before the keys and buttons go down, so the move
        // measured below is a real change of position with everything already held.
        MoveTo(ChildX(10), ChildY(10));
        for (KeySym k : c.keys) Key(k, true);
        for (unsigned b : c.buttons) Button(b, true);
        // Gives each case its own target: the first goes to (11, 21), the second to (12, 22). The
        // wait below can then not be satisfied by a move left over from an earlier case.
        ++step;
        MoveTo(ChildX(10 + step), ChildY(20 + step));
        ASSERT_TRUE(PumpUntil([&] {
            return !recorder.mouse.empty() && recorder.mouse.back().kind == "move" &&
                   recorder.mouse.back().x == 10 + step;
        })) << c.what;
        EXPECT_EQ(LastMouse().sender, child) << c.what;
        EXPECT_EQ(LastMouse().y, 20 + step) << c.what;
        EXPECT_EQ(LastMouse().shift.Bits(), c.expected.Bits()) << c.what;
        for (unsigned b : c.buttons) Button(b, false);
        for (KeySym k : c.keys) Key(k, false);
        // Lets the releases arrive before the next case starts, so its state begins with nothing
        // held.
        Settle();
    }
}

TEST_F(InputReal, ADragKeepsReportingOutsideTheControlUntilTheRelease) {
    MoveTo(ChildX(50), ChildY(40));
    Settle();
    Button(1, true);
    ASSERT_TRUE(PumpUntil([&] { return !recorder.mouse.empty() && LastMouse().kind == "down"; }));
    EXPECT_EQ(LastMouse().button, mbLeft);
    EXPECT_EQ(LastMouse().shift, (TShiftState{ssLeft}));
    EXPECT_EQ((std::pair{LastMouse().x, LastMouse().y}), (std::pair{50, 40}));

    // Left of the form, above it: the child still gets the moves, in its own coordinates.
    MoveTo(kFormLeft - 30, kFormTop - 20);
    ASSERT_TRUE(PumpUntil([&] { return LastMouse().kind == "move"; }));
    EXPECT_EQ(LastMouse().sender, child);
    // The child starts 20 right of and 10 below the form's corner, so a point 30 left of and 20
    // above that corner is (-50, -30) to the child. Coordinates must stay signed on the whole way.
    EXPECT_EQ((std::pair{LastMouse().x, LastMouse().y}), (std::pair{-30 - kChildLeft, -20 - kChildTop}));
    EXPECT_EQ(LastMouse().shift, (TShiftState{ssLeft}));

    Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return LastMouse().kind == "up"; }));
    EXPECT_EQ(LastMouse().sender, child);
    EXPECT_EQ(LastMouse().shift, TShiftState{});
    EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "click"), 0)
        << "released outside: no click";

    // Without a button held, moves over the form do not reach the child.
    const std::size_t before = recorder.mouse.size();
    // This point is (130, 110) in the child's coordinates, past its size of 100 by 80 but still
    // inside the form.
    MoveTo(kFormLeft + 150, kFormTop + 120);
    Settle();
    MoveTo(kFormLeft + 160, kFormTop + 125);
    Settle();
    EXPECT_EQ(recorder.mouse.size(), before);
}

// By default X itself holds the pointer for the window that got the press. Leaving out the
// control's own capture is therefore not enough; the moves must really go to the window under the
// pointer.
TEST_F(InputReal, AControlThatDoesNotCaptureLetsThePointerGo) {
    child->SetControlStyle(child->ControlStyle() - csCaptureMouse);
    MoveTo(ChildX(50), ChildY(40));
    Settle();
    Button(1, true);
    ASSERT_TRUE(PumpUntil([&] { return !recorder.mouse.empty() && LastMouse().kind == "down"; }));
    // Handles whatever the press still brings before the count is taken, so that only the later
    // moves can change it.
    Settle();
    const std::size_t before = recorder.mouse.size();
    MoveTo(kFormLeft + 180, kFormTop + 140);  // outside the child, inside the form
    Settle();
    MoveTo(kFormLeft + 185, kFormTop + 141);
    Settle();
    EXPECT_EQ(recorder.mouse.size(), before) << "the moves went to the form";
    Button(1, false);
    Settle();
}

TEST_F(InputReal, APressAndReleaseInsideClicksAndASecondPressIsADoubleClick) {
    MoveTo(ChildX(30), ChildY(30));
    Settle();
    // Moving onto the child has already logged a move, which would count toward the six entries
    // awaited below.
    recorder.log.clear();
    recorder.mouse.clear();
    Button(1, true);
    Button(1, false);
    Button(1, true);
    Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return recorder.log.size() >= 6; }));
    // The double click is reported before the second press, and the second release adds no click
    // of its own.
    EXPECT_EQ(recorder.log,
              (std::vector<std::string>{"down", "up", "click", "dblclick", "down", "up"}));
    // The recorded mouse events are down, up, down, up, so indexes 0 and 2 are the two presses;
    // only the second carries ssDouble.
    EXPECT_FALSE(recorder.mouse[0].shift.Contains(ssDouble));
    EXPECT_TRUE(recorder.mouse[2].shift.Contains(ssDouble));
}

class KeysReal : public InputReal {
protected:
    void SetUp() override {
        InputReal::SetUp();
        form->SetOnKeyPress(TKeyPressEvent::Bind<&TRecorder::FormKey>(&recorder));
        child->SetOnKeyPress(TKeyPressEvent::Bind<&TRecorder::ControlKey>(&recorder));
        // X refuses the focus to a window that is not viewable; ShowForm has already waited for
        // that.
        XSetInputFocus(display, form->Handle(), RevertToParent, CurrentTime);
        Settle();
    }
    bool WaitKeys(std::size_t n) {
        // Returns as soon as n keys are there, so it does not show that no more will follow. Tests
        // that need an exact count call Settle before comparing.
        return PumpUntil([&] { return recorder.keys.size() >= n; });
    }
};

TEST_F(KeysReal, KeysFromBothKeyboardsReachThePreviewingFormFirst) {
    form->SetKeyPreview(true);
    child->SetFocus();
    struct Case {
        std::vector<KeySym> keys;  // the last one is tapped while the others are held
        char expected;
    };
    const Case cases[] = {
        {{XK_Shift_L, XK_equal}, '+'},
        {{XK_minus}, '-'},
        {{XK_KP_Add}, '+'},
        {{XK_KP_Subtract}, '-'},
        {{XK_equal}, '='},
        {{XK_a}, 'a'},
    };
    for (const Case& c : cases) {
        recorder.keys.clear();
        // Holds all but the last key. Writing i + 1 < size makes a list of one key run the loop
        // zero times.
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) Key(c.keys[i], true);
        Tap(c.keys.back());
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) Key(c.keys[i], false);
        ASSERT_TRUE(WaitKeys(2)) << "key '" << c.expected << "'";
        EXPECT_EQ(recorder.keys, (std::vector<std::string>{std::string("form:") + c.expected,
                                                           std::string("control:") + c.expected}));
    }
    // The preview can swallow a key; modifiers alone type nothing.
    recorder.keys.clear();
    // FormKey sets '#' to 0, which must keep it from the child, so it leaves one entry where the b
    // leaves two. Like '+' from Shift and '=', this relies on a US keyboard layout.
    Key(XK_Shift_L, true);
    Tap(XK_3);  // '#'
    Key(XK_Shift_L, false);
    Tap(XK_b);
    ASSERT_TRUE(WaitKeys(3));
    EXPECT_EQ(recorder.keys, (std::vector<std::string>{"form:#", "form:b", "control:b"}));
}

TEST_F(KeysReal, WithoutPreviewOnlyTheFocusedControlHearsAndAFormAloneHearsOnce) {
    child->SetFocus();
    Tap(XK_minus);
    ASSERT_TRUE(WaitKeys(1));
    Settle();
    EXPECT_EQ(recorder.keys, (std::vector<std::string>{"control:-"}));

    form->SetKeyPreview(true);
    // With no active control the form receives the key itself. Preview is on as well, so a form
    // that handled both roles separately would record the key twice.
    form->SetActiveControl(nullptr);
    recorder.keys.clear();
    Tap(XK_KP_Add);
    ASSERT_TRUE(WaitKeys(1));
    Settle();
    EXPECT_EQ(recorder.keys, (std::vector<std::string>{"form:+"}));
}

TEST_F(KeysReal, KeypadDigitsTypeWithNumLockAndMoveWithout) {
    // This key toggles, so the test relies on NumLock being off at the start and turns it off
    // again with the second tap.
    Tap(XK_Num_Lock);
    Tap(XK_KP_7);
    Tap(XK_KP_0);
    Tap(XK_Num_Lock);
    Tap(XK_KP_7);  // Home: types nothing
    // Types '+' with either NumLock state and comes last, so its arrival shows that the keypad 7
    // before it was handled and typed nothing.
    Tap(XK_KP_Add);
    ASSERT_TRUE(WaitKeys(3));
    Settle();
    EXPECT_EQ(recorder.keys, (std::vector<std::string>{"form:7", "form:0", "form:+"}));
}

TEST_F(KeysReal, AHeldKeyRepeats) {
    XAutoRepeatOn(display);
    Key(XK_KP_Subtract, true);
    // The result is kept and checked only after the key is up. An ASSERT here would leave the test
    // with the key held, and ReleaseEverything does not release this one.
    const bool repeated = WaitKeys(3);
    Key(XK_KP_Subtract, false);
    Settle();
    ASSERT_TRUE(repeated) << "the server's auto-repeat did not reach the form";
    // One press accounts for a single entry, so the others can only come from the repeat.
    for (const std::string& k : recorder.keys) EXPECT_EQ(k, "form:-");
}

}  // namespace
}  // namespace tovaro
