// The three handlers of the main window reached through the platform's event path: X events fed
// to the application's dispatch as the server would send them (pointer motion with its button
// and modifier state over the viewer, key presses on the form with the form's key preview), and
// timer ticks from the message loop, counted against the frames they cause.
#include "AppFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <tovaro/objects/Cube.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/scene/GLCamera.h>

namespace tovaro {
namespace {

using test::TMainFormTest;

bool SameBits(const TVec4f& a, const TVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

float Distance(const TVec4f& a, const TVec4f& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class AppHandlers : public TMainFormTest {
protected:
    void SetUp() override {
        TMainFormTest::SetUp();
        ShowAndSettle();
        camera = form->GLCamera1();
        viewer = form->GLSceneViewer1();
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(viewer, nullptr);
        // Ticks would turn the rotors under the checks; these tests tick by hand.
        form->Timer1()->SetEnabled(false);
    }

    void Move(int x, int y, unsigned state) {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.display = display;
        e.xmotion.window = viewer->Handle();
        e.xmotion.root = DefaultRootWindow(display);
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.state = state;
        e.xmotion.same_screen = True;
        app->DispatchXEvent(e);
    }

    // A press of the key that gives keysym, with Shift held when the keysym sits on the key's
    // second level (as '+' does on most main keyboards).
    void Press(KeySym keysym) {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        ASSERT_NE(code, 0) << "no key for keysym " << keysym;
        unsigned state = 0;
        if (XkbKeycodeToKeysym(display, code, 0, 0) != keysym) {
            ASSERT_EQ(XkbKeycodeToKeysym(display, code, 0, 1), keysym);
            state = ShiftMask;
        }
        XEvent e{};
        e.xkey.type = 2;  // KeyPress, whose macro the fixture undefines
        e.xkey.display = display;
        e.xkey.window = form->Handle();
        e.xkey.root = DefaultRootWindow(display);
        e.xkey.keycode = code;
        e.xkey.state = state;
        e.xkey.same_screen = True;
        app->DispatchXEvent(e);
    }

    struct TPose {
        TVec4f position, direction, up;
    };
    TPose Pose() const {
        return {camera->Position()->AsVec4(), camera->Direction()->AsVec4(), camera->Up()->AsVec4()};
    }
    void SetPose(const TPose& pose) {
        camera->Position()->SetAsVec4(pose.position);
        camera->Direction()->SetAsVec4(pose.direction);
        camera->Up()->SetAsVec4(pose.up);
    }
    // Where the camera goes from pose by one orbit of the given angles, found by orbiting it
    // directly; the camera is put back afterwards.
    TVec4f OrbitFrom(const TPose& pose, float pitch, float turn) {
        const TPose now = Pose();
        SetPose(pose);
        camera->OrbitAroundTarget(pitch, turn);
        const TVec4f result = camera->Position()->AsVec4();
        SetPose(now);
        return result;
    }
    float DistanceToTarget() const {
        return Distance(camera->Position()->AsVec4(), form->DummyCube1()->Position()->AsVec4());
    }

    TGLCamera* camera = nullptr;
    TGLSceneViewer* viewer = nullptr;
};

TEST_F(AppHandlers, TheFirstLeftDragMoveOrbitsFromTheOrigin) {
    const TPose start = Pose();
    Move(30, 20, Button1Mask);
    EXPECT_PRED2(SameBits, camera->Position()->AsVec4(), OrbitFrom(start, -20, -30));
    EXPECT_FALSE(SameBits(camera->Position()->AsVec4(), start.position));
    EXPECT_EQ(form->LastX(), 30);
    EXPECT_EQ(form->LastY(), 20);
}

TEST_F(AppHandlers, OnlyTheLeftButtonAloneOrbitsButEveryMoveIsRemembered) {
    struct TCase {
        const char* what;
        unsigned state;
    };
    const TCase still[] = {
        {"no button", 0},
        {"left and right", Button1Mask | Button3Mask},
        {"left and middle", Button1Mask | Button2Mask},
        {"left with Shift", Button1Mask | ShiftMask},
        {"left with Ctrl", Button1Mask | ControlMask},
        {"left with Alt", Button1Mask | Mod1Mask},
        {"right alone", Button3Mask},
    };
    int x = 100, y = 80;
    for (const TCase& c : still) {
        SCOPED_TRACE(c.what);
        const TPose before = Pose();
        x += 7;
        y -= 3;
        Move(x, y, c.state);
        EXPECT_PRED2(SameBits, camera->Position()->AsVec4(), before.position);
        EXPECT_EQ(form->LastX(), x);
        EXPECT_EQ(form->LastY(), y);
    }
    // The next plain left move orbits by the difference from the last remembered position only.
    const TPose before = Pose();
    Move(x + 5, y, Button1Mask);
    EXPECT_PRED2(SameBits, camera->Position()->AsVec4(), OrbitFrom(before, 0, -5));
}

TEST_F(AppHandlers, DragDirectionsGiveTurnAndPitch) {
    struct TStep {
        const char* what;
        int x, y;
        float pitch, turn;
    };
    const TStep steps[] = {
        {"left: positive turn only", 40, 50, 0, 10},
        {"up: positive pitch only", 40, 38, 12, 0},
        {"right and down", 55, 41, -3, -15},
    };
    Move(50, 50, 0);
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.what);
        const TPose before = Pose();
        Move(s.x, s.y, Button1Mask);
        EXPECT_PRED2(SameBits, camera->Position()->AsVec4(), OrbitFrom(before, s.pitch, s.turn));
        EXPECT_NEAR(DistanceToTarget(), Distance(before.position, form->DummyCube1()->Position()->AsVec4()), 1e-4f)
            << "an orbit keeps the distance";
    }
}

TEST_F(AppHandlers, PlusAndMinusZoomFromBothKeyboardsAndReturn) {
    const float start = DistanceToTarget();
    Press(XK_plus);
    EXPECT_NEAR(DistanceToTarget(), start / 1.1f, start * 1e-6f);
    Press(XK_minus);
    EXPECT_NEAR(DistanceToTarget(), start, start * 1e-6f);
    Press(XK_KP_Add);
    EXPECT_NEAR(DistanceToTarget(), start / 1.1f, start * 1e-6f);
    Press(XK_KP_Subtract);
    EXPECT_NEAR(DistanceToTarget(), start, start * 1e-6f);

    constexpr int n = 12;
    for (int i = 0; i < n; ++i) Press(XK_plus);
    EXPECT_NEAR(DistanceToTarget(), start / std::pow(1.1f, n), start * 1e-5f);
    for (int i = 0; i < n; ++i) Press(XK_minus);
    EXPECT_NEAR(DistanceToTarget(), start, start * 1e-5f) << "back, up to rounding";
}

TEST_F(AppHandlers, OtherCharactersDoNothing) {
    const TPose before = Pose();
    for (KeySym key : {XK_equal, XK_a, XK_A, XK_underscore, XK_0, XK_KP_Multiply, XK_KP_Divide, XK_space})
        Press(key);
    EXPECT_PRED2(SameBits, camera->Position()->AsVec4(), before.position);
}

TEST_F(AppHandlers, TheKeyGoesOnToTheFocusedControlAfterThePreview) {
    test::TRecorder recorder;
    viewer->SetOnKeyPress(TKeyPressEvent::Bind<&test::TRecorder::ControlKey>(&recorder));
    viewer->SetFocus();
    const float start = DistanceToTarget();
    Press(XK_plus);
    EXPECT_LT(DistanceToTarget(), start) << "the form saw it first";
    EXPECT_EQ(recorder.keys, (std::vector<std::string>{"control:+"}));
}

TEST_F(AppHandlers, ATickTurnsBothRotors) {
    // Set where the rotors are while the window was shown; a tick adds its degrees from there.
    form->Rotor()->SetTurnAngle(30);
    form->Rotor2()->SetTurnAngle(-170);
    form->Timer1Timer(form->Timer1());
    EXPECT_EQ(form->Rotor()->TurnAngle(), 34.0f);
    EXPECT_EQ(form->Rotor2()->TurnAngle(), -160.0f);
    form->Timer1Timer(form->Timer1());
    EXPECT_EQ(form->Rotor()->TurnAngle(), 38.0f);
    EXPECT_EQ(form->Rotor2()->TurnAngle(), -150.0f);
}

// Counts ticks and frames in the order they happen.
// Ticks and frames in order. Windows of tests running at the same time can uncover the viewer:
// the paint that follows is a frame without a tick, logged as 'e' before it. A second connection
// watches the viewer's exposures, as a window's own connection handles them inside the loop.
struct TTickLog {
    TForm1* form = nullptr;
    Display* watcher = nullptr;
    std::vector<char> events;
    int ticks = 0;
    int frames = 0;
    void Tick(TObject* sender) {
        events.push_back('t');
        ++ticks;
        form->Timer1Timer(sender);
    }
    void Frame(TObject*) {
        if (watcher) {
            XSync(watcher, False);
            XEvent event;
            bool exposed = false;
            while (XCheckMaskEvent(watcher, ExposureMask, &event)) exposed = true;
            if (exposed) events.push_back('e');
        }
        events.push_back('f');
        ++frames;
    }
};

TEST_F(AppHandlers, EachTimerTickLeadsToAtMostOneFrame) {
    TTickLog log;
    log.form = form;
    log.watcher = XOpenDisplay(DisplayString(display));
    ASSERT_NE(log.watcher, nullptr);
    XSelectInput(log.watcher, viewer->Handle(), ExposureMask);
    XSync(log.watcher, False);
    viewer->SetAfterRender(TNotifyEvent::Bind<&TTickLog::Frame>(&log));
    TTimer* timer = form->Timer1();
    timer->SetOnTimer(TNotifyEvent::Bind<&TTickLog::Tick>(&log));
    timer->SetEnabled(true);
    const float angle = form->Rotor()->TurnAngle();
    // The loop as Run drives it, for a fixed number of ticks (the deadline only stops a broken
    // loop from hanging the test).
    const std::int64_t deadline = MonotonicNow() + std::int64_t{20} * 1000000000;
    while (log.ticks < 60 && MonotonicNow() < deadline) app->HandleMessage();
    timer->SetEnabled(false);
    ASSERT_EQ(log.ticks, 60);
    EXPECT_GE(log.frames, 1);
    EXPECT_LE(log.frames, log.ticks);
    for (std::size_t i = 1; i < log.events.size(); ++i)
        EXPECT_FALSE(log.events[i] == 'f' && log.events[i - 1] == 'f') << "two frames for one tick at " << i;
    EXPECT_NE(form->Rotor()->TurnAngle(), angle);
    viewer->SetAfterRender({});
    XCloseDisplay(log.watcher);
}

TEST_F(AppHandlers, ResizingTheWindowResizesTheViewerAndItsFrames) {
    TGLSceneBuffer* buffer = viewer->Buffer();
    const int frames = buffer->FrameCount();
    form->SetBounds(form->Left(), form->Top(), 321 + TForm::kFrameWidth, 207 + TForm::kFrameHeight);
    EXPECT_EQ((std::array{viewer->Width(), viewer->Height()}), (std::array{321, 207}));
    EXPECT_EQ((std::array{buffer->Viewport().width, buffer->Viewport().height}), (std::array{321, 207}));
    ASSERT_TRUE(PumpUntil([&] { return buffer->FrameCount() > frames; })) << "a shrunk window is drawn again";
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, viewer->Handle(), &attributes);
    EXPECT_EQ((std::array{attributes.width, attributes.height}), (std::array{321, 207}));
}

}  // namespace
}  // namespace tovaro
