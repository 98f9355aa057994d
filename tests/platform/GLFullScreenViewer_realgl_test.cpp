// The full-screen viewer on the virtual display. Over a scripted display-mode layer (the window,
// its context and input are real; the mode switches are not): a desktop already in the wanted
// mode, a refused switch, structural changes, a context that fails after the switch, and the
// input events. Over XRandR (suite ScreenModeFullScreen, which changes the size of the shared
// display and so runs with nothing beside it): a frame of a scene on the switched screen, size
// and depth changes while full screen, and the window manager's close request.
#include "PlatformFixture.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "GLScreenFixture.h"
#include "GLScreenRandRModes.h"
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/platform/GLFullScreenViewer.h>
#include <tovaro/platform/GLXContext.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLScene.h>
#include "support/SceneTestObjects.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tovaro {
namespace {

using test::TPlatformTest;

// What reaches the viewer's events, in order.
struct TViewerLog {
    // The numbers mean different things per entry: a holds the button, wheel delta or key, while b
    // and c hold the pointer position. A wheel turn towards the user at (120, 210) is stored as
    // {"wheel", form, -120, 120, 210}; numbers an event does not have are zero.
    struct TEntry {
        std::string what;
        TObject* sender;
        int a, b, c;
    };
    void MouseDown(TObject* s, TMouseButton b, TShiftState, std::int32_t x, std::int32_t y) {
        entries.push_back({"down", s, b, x, y});
    }
    void MouseUp(TObject* s, TMouseButton b, TShiftState, std::int32_t x, std::int32_t y) {
        entries.push_back({"up", s, b, x, y});
    }
    void MouseMove(TObject* s, TShiftState, std::int32_t x, std::int32_t y) { entries.push_back({"move", s, 0, x, y}); }
    void Click(TObject* s) { entries.push_back({"click", s, 0, 0, 0}); }
    // Setting handled reports the turn as dealt with, so the sender need not look for another
    // taker.
    void Wheel(TObject* s, TShiftState, std::int32_t delta, std::int32_t x, std::int32_t y, bool& handled) {
        entries.push_back({"wheel", s, delta, x, y});
        handled = true;
    }
    // The key arrives by reference, and a handler may change it; this one leaves it alone, so the
    // keypress that follows can still be observed.
    void KeyDown(TObject* s, std::uint16_t& key, TShiftState) { entries.push_back({"keydown", s, key, 0, 0}); }
    void KeyUp(TObject* s, std::uint16_t& key, TShiftState) { entries.push_back({"keyup", s, key, 0, 0}); }
    void KeyPress(TObject* s, char& key) { entries.push_back({"keypress", s, key, 0, 0}); }
    // The answer comes from allowClose, which a test sets before it sends the close request.
    void CloseQuery(TObject* s, bool& canClose) {
        entries.push_back({"closequery", s, 0, 0, 0});
        canClose = allowClose;
    }
    void Close(TObject* s, TCloseAction&) { entries.push_back({"close", s, 0, 0, 0}); }
    // Frames are counted apart from the entries, so repaints at unpredictable moments cannot
    // disturb tests that compare the list of entries or index it from its end.
    void Frame(TObject*) { ++frames; }

    int Count(const std::string& what) const {
        int n = 0;
        for (const TEntry& e : entries) n += e.what == what;
        return n;
    }
    // Null if nothing of that kind was logged. The pointer goes into the vector, so the next
    // logged event may invalidate it: use it at once and do not keep it while events are pumped.
    const TEntry* Last(const std::string& what) const {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->what == what) return &*it;
        return nullptr;
    }

    std::vector<TEntry> entries;
    bool allowClose = true;
    int frames = 0;
};

// A viewer whose context cannot be made: the failure comes after the display was switched.
class TNoContextViewer : public TGLFullScreenViewer {
public:
    using TGLFullScreenViewer::TGLFullScreenViewer;
    // SetFullScreen lets this exception through to its caller, by which time the mode switch has
    // been asked for and the form exists.
    void PrepareContext(TObject*) override { throw EGLContext("no context for this viewer"); }
};

// Base of both suites: a scene with a camera, a log for the viewer's events, and a viewer that is
// replaced by MakeViewer and destroyed in TearDown. Exceptions that the application catches from
// handlers are collected here and must be none by the end of a test.
class TViewerTest : public TPlatformTest {
protected:
    void SetUp() override {
        TPlatformTest::SetUp();
        InitializeGLStateCaches();
        app->SetOnException(TExceptionEvent::Bind<&TViewerTest::Reported>(this));
        // Forms are counted relative to this number, so forms that existed before the test do not
        // matter.
        forms = Screen().FormCount();
        camera = scene.CameraRoot()->CreateChild<TGLCamera>();
        camera->Position()->SetPointXYZ(0, 0, kCameraZ);
        camera->SetFocalLength(kFocal);
    }
    void TearDown() override {
        // The order matters: the viewer goes first, then the event loop runs until its form, which
        // is freed from the loop, is gone, and the errors are compared last, so that anything
        // reported during that pumping counts too.
        viewer.reset();
        EXPECT_TRUE(PumpUntil([&] { return Screen().FormCount() == forms; })) << "the full-screen form is freed";
        EXPECT_EQ(errors, std::vector<std::string>{}) << "nothing escaped a handler";
        InitializeGLStateCaches();
        TPlatformTest::TearDown();
    }

    // Bound as the application's exception handler, it keeps the text for TearDown, where a
    // failure shows what was thrown.
    void Reported(TObject*, const std::exception& e) { errors.push_back(e.what()); }

    // Takes ownership of v, or makes a plain viewer if v is null. The viewer of an earlier call is
    // destroyed here, so references to it become invalid; a viewer passed in already exists at
    // that moment. The log is not cleared, so frames and entries add up over the viewers of one
    // test.
    TGLFullScreenViewer& MakeViewer(TGLFullScreenViewer* v = nullptr) {
        viewer.reset(v ? v : new TGLFullScreenViewer(nullptr));
        viewer->SetCamera(camera);
        viewer->SetAfterRender(TNotifyEvent::Bind<&TViewerLog::Frame>(&log));
        return *viewer;
    }

    // The window's place and size on the screen.
    std::array<int, 4> Geometry(const TForm& form) {
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(display, form.Handle(), &root, &x, &y, &width, &height, &border, &depth);
        // XGetGeometry gives a position relative to the parent, which is a frame window if the
        // window manager has reparented the form. Translating the form's own origin to the root
        // overwrites x and y with the place on the screen.
        XTranslateCoordinates(display, form.Handle(), root, 0, 0, &x, &y, &child);
        return {x, y, static_cast<int>(width), static_cast<int>(height)};
    }

    // The names come in the order the property stores them, and the result is empty if the window
    // has no such property.
    std::vector<std::string> WMStates(const TForm& form) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<std::string> names;
        // The length counts 32-bit units, so at most 16 atoms are read. Success is also returned
        // for a property that does not exist, hence the separate check that there is data.
        if (XGetWindowProperty(display, form.Handle(), XInternAtom(display, "_NET_WM_STATE", False), 0, 16, False,
                               XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data) {
            for (unsigned long i = 0; i < count; ++i) {
                // Xlib returns 32-bit property items as an array of long, whatever the size of
                // long, so stepping through it as Atom, an unsigned long, is right on 64-bit
                // systems too.
                char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
                names.emplace_back(name);
                XFree(name);
            }
            XFree(data);
        }
        return names;
    }

    // Used both to set up the camera and to work out where scene points land on the screen, so the
    // two calculations cannot drift apart.
    static constexpr float kFocal = 50;
    static constexpr float kCameraZ = 20;

    TGLScene scene{nullptr};
    // Belongs to the scene's camera root; the viewer only refers to it.
    TGLCamera* camera = nullptr;
    TViewerLog log;
    // Declared after the scene, so it is destroyed before the scene and camera it draws.
    TComponentPtr<TGLFullScreenViewer> viewer;
    std::vector<std::string> errors;
    int forms = 0;
};

// ---- Over the scripted layer ----

class FullScreenViewer : public TViewerTest {
protected:
    // The layer is replaced after the base set-up, and the modes are scripted before they are
    // enumerated, because the enumeration is what makes them known to the viewer.
    void SetUp() override {
        TViewerTest::SetUp();
        mPrevious = SetDisplayModeLayer(std::make_unique<test::TScriptedDisplayModes>(script));
        script->offered = {{640, 480, 32}, {800, 600, 16}, {800, 600, 32}, {1024, 768, 32}};
        EnumerateVideoModes();
    }
    // The viewer is destroyed while the scripted layer is still in place, so a viewer left full
    // screen by a failed assertion restores through the script and not through the real display. A
    // current mode other than 0 means that a switch is still standing, and it is undone before the
    // former layer returns.
    void TearDown() override {
        TViewerTest::TearDown();
        if (CurrentVideoMode() != 0) RestoreDesktopMode();
        SetDisplayModeLayer(std::move(mPrevious));
    }

    // Shared with the layer: the test changes the offers and answers here and reads from the log
    // which switches and restores were asked for.
    std::shared_ptr<test::TDisplayScript> script = std::make_shared<test::TDisplayScript>();

private:
    std::unique_ptr<TDisplayModeLayer> mPrevious;
};

// The wanted mode is the viewer's default of 800 x 600 at 32 bits, so making the desktop equal to
// it leaves nothing to switch. Form, context and viewport must still be set up as usual.
TEST_F(FullScreenViewer, ADesktopAlreadyInTheWantedModeIsNotSwitched) {
    script->desktop = script->current = {800, 600, 32};
    TGLFullScreenViewer& v = MakeViewer();
    v.SetFullScreen(true);
    ASSERT_TRUE(v.IsFullScreen());
    EXPECT_FALSE(v.ModeSwitched());
    EXPECT_EQ(CurrentVideoMode(), 0);
    TForm* form = v.FullScreenForm();
    ASSERT_NE(form, nullptr);
    // Showing and painting both happen through the event loop, so the geometry and the context are
    // looked at only after a first frame.
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*form) && log.frames > 0; })) << "shown and painted";
    EXPECT_EQ(Geometry(*form), (std::array{0, 0, 800, 600}));
    auto* context = dynamic_cast<TGLXContext*>(v.Buffer()->RenderingContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Drawable(), form->Handle()) << "the context renders to the form's window";
    EXPECT_EQ(v.Buffer()->Viewport().width, 800);

    v.SetFullScreen(false);
    EXPECT_FALSE(v.IsFullScreen());
    EXPECT_EQ(v.FullScreenForm(), nullptr);
    EXPECT_EQ(v.Buffer()->RenderingContext(), nullptr);
    // The form may still be asked here because no events have been pumped since full screen was
    // left; the loop has had no chance to free it.
    EXPECT_FALSE(Viewable(*form)) << "hidden at once, freed from the loop";
    EXPECT_TRUE(script->log.empty()) << "neither a switch nor a restore";
}

TEST_F(FullScreenViewer, ARefusedSwitchShowsTheFormAtTheCurrentMode) {
    struct Case {
        bool stayOnTop;
        std::array<int, 4> geometry;  // a stay-on-top form has the viewer's size, another the screen's
        std::vector<std::string> states;
    };
    const Case cases[] = {
        {false, {0, 0, 1280, 1024}, {"_NET_WM_STATE_FULLSCREEN"}},
        {true, {0, 0, 800, 600}, {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"}},
    };
    script->refuseSwitch = true;
    for (const Case& c : cases) {
        // Each case compares the whole log, so it must start empty.
        script->log.clear();
        TGLFullScreenViewer& v = MakeViewer();
        v.SetStayOnTop(c.stayOnTop);
        v.SetFullScreen(true);
        ASSERT_TRUE(v.IsFullScreen());
        EXPECT_TRUE(v.ModeSwitched()) << "asked for, whatever the answer";
        EXPECT_EQ(CurrentVideoMode(), 0);
        TForm* form = v.FullScreenForm();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(*form); }));
        EXPECT_EQ(Geometry(*form), c.geometry) << c.stayOnTop;
        // The order counts in this comparison: the full-screen state comes before the stay-on-top
        // one.
        EXPECT_EQ(WMStates(*form), c.states);
        v.SetFullScreen(false);
        // The restore is asked for although the switch was refused, because ModeSwitched records
        // the request and not its outcome.
        EXPECT_EQ(script->log, (std::vector<std::string>{"switch 800x600x32", "restore"})) << c.stayOnTop;
    }
}

TEST_F(FullScreenViewer, StructuralChangesWhileFullScreenLeaveAndEnterAgain) {
    TGLFullScreenViewer& v = MakeViewer();
    v.SetWidth(700);  // not full screen: nothing happens yet
    // Back to the default width, so that the first entry below asks for 800 x 600.
    v.SetWidth(800);
    EXPECT_TRUE(script->log.empty());
    v.SetFullScreen(true);
    // The window's number is kept rather than the form, because each structural change replaces
    // the form.
    const unsigned long firstWindow = v.FullScreenForm()->Handle();
    EXPECT_EQ(Geometry(*v.FullScreenForm()), (std::array{0, 0, 800, 600}));

    v.SetScreenDepth(sd16bits);
    v.SetWidth(1000);
    v.Buffer()->SetDepthPrecision(dp16bits);
    // Seven entries for one entry and three changes, each change being a restore and a switch.
    // Depth 16 finds 800x600x16. Width 1000 then needs at least 1000 x 600 at 16 bits, and the
    // only offered mode that wide is 1024x768x32. The depth buffer's precision does not affect the
    // choice, so the same mode is switched to again.
    EXPECT_EQ(script->log, (std::vector<std::string>{"switch 800x600x32", "restore", "switch 800x600x16", "restore",
                                                     "switch 1024x768x32", "restore", "switch 1024x768x32"}));
    ASSERT_TRUE(v.IsFullScreen());
    EXPECT_NE(v.FullScreenForm()->Handle(), firstWindow) << "a new form";
    EXPECT_EQ(Geometry(*v.FullScreenForm()), (std::array{0, 0, 1024, 768}));
    EXPECT_EQ(v.Buffer()->Viewport().width, 1000) << "the viewport is the viewer's size";
    ASSERT_TRUE(PumpUntil([&] { return log.frames > 0; }));
}

// The viewer stays full screen after the failure, with its form shown and the mode switched, so
// the display comes back only when someone leaves. Both ways out are tried: an explicit
// SetFullScreen(false), then destruction of the viewer.
TEST_F(FullScreenViewer, AFailedContextKeepsTheDisplaySwitchedOnlyUntilFullScreenIsLeft) {
    for (const bool byDestruction : {false, true}) {
        script->log.clear();
        TGLFullScreenViewer& v = MakeViewer(new TNoContextViewer(nullptr));
        EXPECT_THROW(v.SetFullScreen(true), EGLContext);
        EXPECT_TRUE(v.IsFullScreen()) << "so that it can be left";
        EXPECT_TRUE(v.ModeSwitched());
        EXPECT_NE(CurrentVideoMode(), 0);
        ASSERT_NE(v.FullScreenForm(), nullptr);
        // The form is shown even though no context could be made for it.
        ASSERT_TRUE(PumpUntil([&] { return Viewable(*v.FullScreenForm()); }));
        Settle();  // its exposures: a paint without a context renders nothing and reports nothing
        EXPECT_EQ(log.frames, 0);
        if (byDestruction) viewer.reset();
        else v.SetFullScreen(false);
        EXPECT_EQ(CurrentVideoMode(), 0) << byDestruction;
        EXPECT_EQ(script->log, (std::vector<std::string>{"switch 800x600x32", "restore"})) << byDestruction;
    }
}

// Unlike a failed context, a failed window leaves nothing to show, so the viewer itself undoes the
// switch before the exception reaches the caller, and there is no full-screen state to leave.
TEST_F(FullScreenViewer, AWindowThatCannotBeMadeUndoesTheSwitch) {
    TGLFullScreenViewer& v = MakeViewer();
    // No visual of the software renderer offers stereo, and the choice never drops it.
    v.Buffer()->SetContextOptions({roDoubleBuffer, roRenderToWindow, roStereo});
    EXPECT_THROW(v.SetFullScreen(true), EOSError);
    EXPECT_FALSE(v.IsFullScreen());
    EXPECT_FALSE(v.ModeSwitched());
    EXPECT_EQ(v.FullScreenForm(), nullptr);
    // No events are pumped before this check, so the form cannot have waited for the loop to free
    // it, as it does on a normal exit.
    EXPECT_EQ(Screen().FormCount(), forms) << "the form went at once";
    EXPECT_EQ(CurrentVideoMode(), 0);
    EXPECT_EQ(script->log, (std::vector<std::string>{"switch 800x600x32", "restore"}));
}

// Without a form there is no window to make a context for, so Render raises an error instead of
// drawing nothing, and leaves no context behind.
TEST_F(FullScreenViewer, RenderingWithoutFullScreenIsThePlatformsError) {
    TGLFullScreenViewer& v = MakeViewer();
    EXPECT_THROW(v.Render(), EOSError);
    EXPECT_EQ(v.Buffer()->RenderingContext(), nullptr);
}

// Input is made with the XTest extension, so it passes through the X server like that of real
// devices: the server decides which window gets it from the pointer's place and the keyboard
// focus.
class FullScreenViewerInput : public FullScreenViewer {
protected:
    void MoveTo(int x, int y) {
        // Coordinates are those of the screen; they equal the form's own as long as the form sits
        // at (0, 0). The last argument is a delay in milliseconds, and CurrentTime is zero, so the
        // event is sent without waiting. The flush matters because Xlib otherwise keeps requests
        // in its own buffer.
        XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
        XFlush(display);
    }
    void Button(unsigned button, bool press) {
        XTestFakeButtonEvent(display, button, press, CurrentTime);
        XFlush(display);
    }
    // Key events carry keycodes, so the symbol is looked up in the current keyboard map. No
    // modifier is pressed, which is why XK_a arrives as the character 'a'.
    void Tap(KeySym keysym) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), True, CurrentTime);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), False, CurrentTime);
        XFlush(display);
    }
};

TEST_F(FullScreenViewerInput, TheFormsInputReachesTheViewersEventsWithTheFormAsSender) {
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    // With the desktop already at the wanted mode there is no switch, and the form covers 800 x
    // 600 from the screen's corner.
    script->desktop = script->current = {800, 600, 32};
    TGLFullScreenViewer& v = MakeViewer();
    v.SetOnMouseDown(TMouseEvent::Bind<&TViewerLog::MouseDown>(&log));
    v.SetOnMouseUp(TMouseEvent::Bind<&TViewerLog::MouseUp>(&log));
    v.SetOnMouseMove(TMouseMoveEvent::Bind<&TViewerLog::MouseMove>(&log));
    v.SetOnMouseWheel(TMouseWheelEvent::Bind<&TViewerLog::Wheel>(&log));
    v.SetOnKeyDown(TKeyEvent::Bind<&TViewerLog::KeyDown>(&log));
    v.SetOnKeyPress(TKeyPressEvent::Bind<&TViewerLog::KeyPress>(&log));
    v.SetFullScreen(true);
    TForm* form = v.FullScreenForm();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*form); }));
    // Events set while full screen take effect at once.
    v.SetOnClick(TNotifyEvent::Bind<&TViewerLog::Click>(&log));
    v.SetOnKeyUp(TKeyEvent::Bind<&TViewerLog::KeyUp>(&log));

    MoveTo(120, 210);
    // Waits for this particular position, since the pointer may already have caused moves
    // elsewhere when the form appeared. The null check covers the time before any move.
    ASSERT_TRUE(PumpUntil([&] { return log.Last("move") && log.Last("move")->b == 120; }));
    EXPECT_EQ(log.Last("move")->c, 210);
    Button(1, true);
    Button(1, false);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("click") == 1; }));
    EXPECT_EQ(log.Last("down")->a, mbLeft);
    EXPECT_EQ(log.Last("up")->b, 120);
    // X reports the wheel as buttons: 4 for a notch up and 5 for a notch down, each with a press
    // and a release.
    Button(4, true);
    Button(4, false);
    Button(5, true);
    Button(5, false);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("wheel") == 2; }));
    // The two turns are the last two entries, so the one before the last is the first turn, made
    // with button 4.
    EXPECT_EQ(log.entries[log.entries.size() - 2].a, 120) << "away from the user";
    EXPECT_EQ(log.Last("wheel")->a, -120);
    EXPECT_EQ(log.Last("wheel")->b, 120) << "at the pointer";
    EXPECT_EQ(log.Count("down"), 1) << "the wheel makes no button event";

    Tap(XK_a);
    Tap(XK_Escape);
    // The release comes last in each tap, so after two of them the key down and key press entries
    // are in the log as well.
    ASSERT_TRUE(PumpUntil([&] { return log.Count("keyup") == 2; }));
    std::vector<std::string> keys;
    for (const auto& e : log.entries)
        if (e.what.starts_with("key")) keys.push_back(e.what + " " + std::to_string(e.a));
    // Key down and key up carry a virtual key code and key press a character: the A key gives 65
    // ('A') down and up but 97 ('a') as a character, while Escape is 27 in both.
    EXPECT_EQ(keys, (std::vector<std::string>{"keydown 65", "keypress 97", "keyup 65", "keydown 27", "keypress 27",
                                              "keyup 27"}));
    for (const auto& e : log.entries) EXPECT_EQ(e.sender, form) << e.what;
}

// ---- Over XRandR ----

class ScreenModeFullScreen : public TViewerTest {
protected:
    // If the modes cannot be added, the assertion ends the set-up and the test body is skipped,
    // though TearDown still runs. The desktop's size is noted before anything is switched, to be
    // compared after full screen is left.
    void SetUp() override {
        TViewerTest::SetUp();
        ASSERT_EQ(modes.Add({{640, 480}, {800, 600}, {1024, 768}}), "");
        desktop = modes.Desktop();
        // With no scripted layer in place, switches reach the X server itself.
        mPrevious = SetDisplayModeLayer(nullptr);
        EnumerateVideoModes();
    }
    // The added modes are removed last, after the viewer and any switch left standing are gone, so
    // that the screen is no longer using one of them.
    void TearDown() override {
        TViewerTest::TearDown();
        if (CurrentVideoMode() != 0) RestoreDesktopMode();
        SetDisplayModeLayer(std::move(mPrevious));
        modes.Remove();
    }

    // Asks the server for the size, independently of what the program's Screen() believes; the
    // tests check both.
    std::pair<int, int> Server() { return test::ServerScreenSize(display); }

    test::TRandRModes modes{X11Display()};
    std::pair<int, int> desktop;

private:
    std::unique_ptr<TDisplayModeLayer> mPrevious;
};

// Reads the frame where the test projects points of the scene, before the frame is presented.
struct TFrameProbe {
    // Runs after the scene is drawn and before the buffers are swapped. The order is essential,
    // since OpenGL leaves the back buffer's content undefined after a swap.
    void Read(TObject*) {
        glReadBuffer(GL_BACK);
        for (std::size_t i = 0; i < points.size(); ++i)
            glReadPixels(points[i].first, points[i].second, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels[i].data());
        ++reads;
    }
    // Window coordinates as OpenGL counts them, with y growing upwards from the bottom edge.
    std::vector<std::pair<int, int>> points;
    // Needs an element for each point before the first frame, because Read writes by index and
    // does not resize.
    std::vector<std::array<unsigned char, 4>> pixels;
    int reads = 0;
};

TEST_F(ScreenModeFullScreen, AFrameOfTheSceneFillsTheSwitchedScreenAndTheDesktopComesBack) {
    // A red face 8 x 8 at the origin, seen from 20 units in front, on blue.
    auto* face = scene.ObjectRoot()->CreateChild<testing::TTestBox>();
    face->frontOnly = true;
    face->Scale()->SetVectorXYZ(8, 8, 1);
    // With ambient and diffuse black, the lights add nothing through them and the emission alone
    // gives pure red, so pixels can be compared exactly.
    face->Material()->FrontProperties()->Ambient()->SetColorValue({0, 0, 0, 1});
    face->Material()->FrontProperties()->Diffuse()->SetColorValue({0, 0, 0, 1});
    face->Material()->FrontProperties()->Emission()->SetColorValue({1, 0, 0, 1});
    TGLFullScreenViewer& v = MakeViewer();
    // Blue is in the third byte from the bottom here, so 0x00FF0000 is blue and not red, as the
    // expected pixel 0, 0, 255 confirms.
    v.Buffer()->SetBackgroundColor(0x00FF0000);

    auto at = [](double x, double y) {
        // The box is one unit deep, so its front lies at z = 0.5, and seen from a camera at 20
        // that is 0.5 - 20 = -19.5 in eye coordinates. Scaled by 8, the face reaches from -4 to 4,
        // so points at 3.8 fall inside it and points at 4.3 outside.
        const auto p = testing::ProjectEyePoint(x, y, 0.5 - kCameraZ, 800, 600, kFocal);
        return std::pair{static_cast<int>(p.x), static_cast<int>(p.y)};
    };
    TFrameProbe probe;
    // Inside the face near two corners, just outside it, and a corner of the screen.
    probe.points = {at(3.8, 3.8), at(-3.8, -3.8), at(4.3, 0), at(0, -4.3), {2, 2}};
    probe.pixels.resize(probe.points.size());
    v.SetPostRender(TNotifyEvent::Bind<&TFrameProbe::Read>(&probe));

    v.SetFullScreen(true);
    ASSERT_TRUE(v.ModeSwitched());
    EXPECT_EQ(Server(), (std::pair{800, 600}));
    EXPECT_EQ(Screen().Width(), 800) << "the program sees the new size";
    EXPECT_EQ(VideoModes()[CurrentVideoMode()].ModeText, "800 x 600, 32 bpp");
    TForm* form = v.FullScreenForm();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*form) && log.frames > 0; }));
    EXPECT_EQ(Geometry(*form), (std::array{0, 0, 800, 600}));
    const std::array<unsigned char, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // The pixels are in the order of the probe's points: two inside the face, two just beyond its
    // edges, then the corner.
    EXPECT_EQ(probe.pixels[0], red);
    EXPECT_EQ(probe.pixels[1], red);
    EXPECT_EQ(probe.pixels[2], blue);
    EXPECT_EQ(probe.pixels[3], blue);
    EXPECT_EQ(probe.pixels[4], blue);
    // What the screen shows: the presented frame, read from the root window (rows top down).
    XSync(display, False);
    // An image taken from the root window includes the visible parts of the windows on it. The
    // pixel (400, 300) is the middle of the 800 x 600 screen, where the centred face must be.
    XImage* image = XGetImage(display, DefaultRootWindow(display), 400, 300, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The mask drops the top byte, which holds no colour. Here red is the third byte from the
    // bottom, the reverse of the background colour's layout.
    EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, 0xFF0000u) << "red in the middle of the screen";
    XDestroyImage(image);

    v.SetFullScreen(false);
    EXPECT_EQ(Server(), desktop);
    EXPECT_EQ(Screen().Width(), desktop.first);
    EXPECT_EQ(CurrentVideoMode(), 0);
}

TEST_F(ScreenModeFullScreen, SizeAndDepthChangesWhileFullScreenSwitchAgain) {
    TGLFullScreenViewer& v = MakeViewer();
    v.SetFullScreen(true);
    EXPECT_EQ(Server(), (std::pair{800, 600}));
    v.SetWidth(1024);
    EXPECT_EQ(Server(), (std::pair{1024, 768})) << "the smallest mode at least 1024 x 600";
    v.SetHeight(768);
    // 1024 x 768 is now an exact match, so the size stays although the form was made anew.
    EXPECT_EQ(Geometry(*v.FullScreenForm()), (std::array{0, 0, 1024, 768}));
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*v.FullScreenForm()) && log.frames > 0; }));

    // The screen's pixels are 32 bits: 16 are served by the same size, which is switched to
    // again because the depth differs from the wish.
    const unsigned long window = v.FullScreenForm()->Handle();
    v.SetScreenDepth(sd16bits);
    ASSERT_TRUE(v.IsFullScreen());
    EXPECT_TRUE(v.ModeSwitched());
    // The screen's size is the same before and after, so the new window is what proves that full
    // screen was left and entered again.
    EXPECT_NE(v.FullScreenForm()->Handle(), window);
    EXPECT_EQ(Server(), (std::pair{1024, 768}));

    v.SetFullScreen(false);
    EXPECT_EQ(Server(), desktop);
}

// The request is sent twice, first with the query answering no and then yes, so it is shown both
// that a refusal changes nothing and that the close event follows an accepted query.
TEST_F(ScreenModeFullScreen, TheWindowManagersCloseRequestAsksOnCloseQueryThenLeaves) {
    TGLFullScreenViewer& v = MakeViewer();
    v.SetWidth(640);
    v.SetHeight(480);
    v.SetOnCloseQuery(TCloseQueryEvent::Bind<&TViewerLog::CloseQuery>(&log));
    v.SetOnClose(TCloseEvent::Bind<&TViewerLog::Close>(&log));
    v.SetFullScreen(true);
    TForm* form = v.FullScreenForm();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*form); }));

    // What a window manager sends when the user closes the window.
    auto requestClose = [&] {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = form->Handle();
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whichever events that client has selected.
        XSendEvent(display, form->Handle(), False, NoEventMask, &e);
        XFlush(display);
    };
    log.allowClose = false;
    requestClose();
    ASSERT_TRUE(PumpUntil([&] { return log.Count("closequery") == 1; }));
    EXPECT_TRUE(v.IsFullScreen()) << "the query said no";
    EXPECT_EQ(Server(), (std::pair{640, 480}));
    // A refused query must stop the sequence before the close event.
    EXPECT_EQ(log.Count("close"), 0);

    log.allowClose = true;
    requestClose();
    ASSERT_TRUE(PumpUntil([&] { return !v.IsFullScreen(); }));
    EXPECT_EQ(Server(), desktop);
    EXPECT_EQ(log.Count("close"), 1);
    // The form is only compared by address: full screen has been left, so the loop may already
    // have freed it.
    EXPECT_EQ(log.Last("close")->sender, form);
    EXPECT_TRUE(PumpUntil([&] { return Screen().FormCount() == forms; })) << "the form is freed from the loop";
}

}  // namespace
}  // namespace tovaro
