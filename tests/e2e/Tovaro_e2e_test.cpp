// Tovaro as a user meets it, on the virtual display: started as a process, driven with xdotool,
// looked at through screenshots of its window read back from the server. The places checked are
// projected from the scene's stored values (RotorcraftView.h), never taken from earlier output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "E2EHarness.h"
#include "RotorcraftView.h"

namespace tovaro::e2e {
namespace {

constexpr const char* kTitle = "Tovaro rotorcraft";

bool IsBackground(const TRgb& p) {  // clBtnFace, (240, 240, 240)
    return std::abs(p.r - 240) <= 3 && std::abs(p.g - 240) <= 3 && std::abs(p.b - 240) <= 3;
}
bool IsGlass(const TRgb& p) { return p.b > p.r + 15 && p.b > p.g + 8; }
bool IsDarkRed(const TRgb& p) { return p.r >= 100 && p.r <= 230 && p.r >= p.g + 60 && p.r >= p.b + 60; }

// Whether a pixel within radius of (x, y) satisfies pred.
template <class P>
bool AnyNear(const TScreenshot& shot, double x, double y, int radius, P pred) {
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    return shot.Count(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1, pred) > 0;
}
// The share of the pixels within radius of (x, y) that satisfy pred.
template <class P>
double ShareNear(const TScreenshot& shot, double x, double y, int radius, P pred) {
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    const int side = 2 * radius + 1;
    return static_cast<double>(shot.Count(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1, pred)) /
           (side * side);
}
template <class P>
int CountAll(const TScreenshot& shot, P pred) {
    return shot.Count(0, 0, shot.width, shot.height, pred);
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Captures until pred holds for the window's picture; the deadline only keeps a broken program
// from hanging the test.
bool WaitForPicture(unsigned long window, const std::function<bool(const TScreenshot&)>& pred,
                    TScreenshot& shot, int timeoutMs = 10000) {
    for (int waited = 0; waited <= timeoutMs; waited += 30) {
        shot = Capture(window);
        if (shot.width > 0 && pred(shot)) return true;
        SleepMs(30);
    }
    return false;
}

std::string LogPath(const std::string& name) { return std::string(TOVARO_BINARY_DIR) + "/e2e-" + name + ".log"; }

// The midpoint between the cabin and the tail of the boom, on its axis.
TVec3f BoomPoint(const TRotorcraftFrames& f) { return ToScene({0, 0.5f, 0}, {f.cone, f.dummyCube}); }

class TovaroE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(TestDisplay(), nullptr) << "no display in DISPLAY";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Every frame is drawn with the OpenGL error checking: an OpenGL error would be reported
        // in the log, which TearDown reads.
        program = std::make_unique<TProgram>(TOVARO_EXE, std::vector<std::string>{},
                                             std::vector<std::string>{"TOVARO_GL_CHECK=1"}, LogPath(name));
        window = program->WaitForWindow(kTitle, 20000);
        ASSERT_NE(window, 0u) << program->Log();
        ASSERT_TRUE(WaitForPicture(window, [](const TScreenshot& s) { return CountAll(s, IsGlass) > 1000; }, shot))
            << "the rotorcraft never appeared";
    }
    void TearDown() override {
        if (program && program->Running()) {
            RequestClose(window);
            program->WaitForExit(10000);
        }
        if (program) {
            EXPECT_EQ(program->Log().find("OpenGL error"), std::string::npos) << program->Log();
        }
    }
    // Saved beside the logs for a person looking at a failure.
    void Keep(const TScreenshot& s, const std::string& what) {
        s.SavePpm(std::string(TOVARO_BINARY_DIR) + "/e2e-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + what + ".ppm");
    }
    bool Drag(int x0, int y0, int x1, int y1) {
        const std::string w = std::to_string(window);
        return Xdotool("mousemove --sync --window " + w + " " + std::to_string(x0 - 10) + " " + std::to_string(y0)) &&
               Xdotool("mousemove --sync --window " + w + " " + std::to_string(x0) + " " + std::to_string(y0)) &&
               Xdotool("mousedown 1") &&
               Xdotool("mousemove --sync --window " + w + " " + std::to_string(x1) + " " + std::to_string(y1)) &&
               Xdotool("mouseup 1");
    }
    bool Keys(const std::string& keys) {
        return Xdotool("windowfocus --sync " + std::to_string(window)) && Xdotool("key --delay 20 " + keys);
    }

    std::unique_ptr<TProgram> program;
    unsigned long window = 0;
    TScreenshot shot;
    TRotorcraftFrames frames;
    TCameraView view;
};

TEST_F(TovaroE2E, ShowsTheBackgroundTheBlueCabinOverWhatIsBehindItAndDarkRedBlades) {
    Keep(shot, "start");
    ASSERT_EQ(shot.width, 513);
    ASSERT_EQ(shot.height, 451);
    for (auto [x, y] : {std::pair{3, 3}, {509, 3}, {3, 447}, {509, 447}})
        EXPECT_TRUE(IsBackground(shot.At(x, y))) << x << ", " << y;

    // The camera looks at the middle of the cabin.
    EXPECT_GT(ShareNear(shot, 256.5, 225.5, 3, IsGlass), 0.5);

    // The main rotor's two crossed blades cut the circle of radius 0.8 about the hub in the blades'
    // plane in four places, wherever they have turned to.
    const TVec3f hub = ToScene({0, 0, 0}, {frames.blade, frames.rotor, frames.dummyCube});
    int red = 0;
    for (int a = 0; a < 360; ++a) {
        const double t = a * M_PI / 180;
        const TVec3f p{hub.x + static_cast<float>(0.8 * std::sin(t)), hub.y, hub.z + static_cast<float>(0.8 * std::cos(t))};
        double x, y;
        ASSERT_TRUE(view.Project(p, x, y));
        if (AnyNear(shot, x, y, 1, IsDarkRed)) ++red;
    }
    EXPECT_GE(red, 4) << "blade crossings on the circle";
    EXPECT_LE(red, 60) << "only near the four crossings";

    // The struts under the cabin show through the glass: on their projected axes, inside the
    // cabin, the picture is darker than the glass a few pixels to either side.
    int seen = 0, behindGlass = 0;
    for (const TMat4f* strut : {&frames.frontStrut, &frames.rearStrut}) {
        for (const TMat4f* skid : {&frames.patin1, &frames.patin2}) {
            for (int i = -10; i <= 10; ++i) {
                double x, y;
                ASSERT_TRUE(view.Project(ToScene({0, 0.0115f * i, 0}, {*strut, *skid, frames.dummyCube}), x, y));
                const int cx = static_cast<int>(x), cy = static_cast<int>(y);
                if (!shot.Contains(cx - 6, cy) || !shot.Contains(cx + 6, cy)) continue;
                const TRgb left = shot.At(cx - 6, cy), rightSide = shot.At(cx + 6, cy);
                if (!IsGlass(left) || !IsGlass(rightSide)) continue;
                ++behindGlass;
                const int glass = (left.r + left.g + left.b + rightSide.r + rightSide.g + rightSide.b) / 2;
                int darkest = 3 * 255;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const TRgb p = shot.At(cx + dx, cy + dy);
                        darkest = std::min(darkest, p.r + p.g + p.b);
                    }
                if (darkest < glass - 40) ++seen;
            }
        }
    }
    EXPECT_GE(behindGlass, 5) << "some strut points lie behind the cabin";
    EXPECT_GE(seen, behindGlass / 2) << "and show through it";
}

TEST_F(TovaroE2E, TheBladesMoveWithTheTicksAndNothingElseDoes) {
    // Everything that changes lies on the two rotor discs.
    const TVec3f mainHub = ToScene({0, 0, 0}, {frames.blade, frames.rotor, frames.dummyCube});
    const TVec3f tailHub = ToScene({0, 0, 0}, {frames.blade, frames.rotor2, frames.dummyCube});
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (int a = 0; a < 360; a += 2) {
        const double t = a * M_PI / 180, s = std::sin(t), c = std::cos(t);
        const TVec3f onMain{mainHub.x + static_cast<float>(1.3 * s), mainHub.y, mainHub.z + static_cast<float>(1.3 * c)};
        const TVec3f onTail{tailHub.x, tailHub.y + static_cast<float>(0.3 * s), tailHub.z + static_cast<float>(0.3 * c)};
        for (const TVec3f& p : {onMain, onTail, mainHub}) {
            double x, y;
            ASSERT_TRUE(view.Project(p, x, y));
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    TScreenshot later;
    ASSERT_TRUE(WaitForChange(window, shot, 20, 10000, later));
    Keep(later, "later");
    int outside = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const TRgb a = shot.At(x, y), b = later.At(x, y);
            const bool differs = std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2;
            // The tail disc is drawn through the glass of nothing, but the main disc's blades
            // also shade the glass below them; allow the blades' own width around the discs.
            if (differs && (x < minX - 6 || x > maxX + 6 || y < minY - 6 || y > maxY + 6)) ++outside;
        }
    EXPECT_EQ(outside, 0);
}

TEST_F(TovaroE2E, ALeftDragOrbitsTheCamera) {
    const TVec3f boom = BoomPoint(frames);
    double x0, y0, x1, y1;
    ASSERT_TRUE(view.Project(boom, x0, y0));
    TCameraView turned = view;
    turned.Turn(-60);  // a drag 60 pixels to the right
    ASSERT_TRUE(turned.Project(boom, x1, y1));
    ASSERT_GT(std::hypot(x1 - x0, y1 - y0), 40) << "the drag must move the boom visibly";
    // The main rotor's blades sweep over the boom and the cabin as the camera sees them: a
    // picture in which they hide what is looked for is not the answer, the next one is.
    TScreenshot before;
    EXPECT_TRUE(WaitForPicture(window, [&](const TScreenshot& s) { return ShareNear(s, x0, y0, 2, IsGlass) > 0.6; },
                               before))
        << "the boom before the drag";
    EXPECT_LT(ShareNear(before, x1, y1, 2, IsGlass), 0.2) << "nothing of glass where it goes";

    ASSERT_TRUE(Drag(150, 380, 210, 380));
    TScreenshot after;
    EXPECT_TRUE(WaitForPicture(window, [&](const TScreenshot& s) { return ShareNear(s, x1, y1, 2, IsGlass) > 0.6; },
                               after))
        << "the boom where a turn of 60 degrees about the target puts it";
    Keep(after, "orbited");
    TScreenshot cabin;
    EXPECT_TRUE(WaitForPicture(
        window, [&](const TScreenshot& s) { return ShareNear(s, 256.5, 225.5, 3, IsGlass) > 0.5; }, cabin))
        << "still looking at the cabin";
}

TEST_F(TovaroE2E, PlusMakesTheModelLargerAndMinusSmaller) {
    const int glass = CountAll(shot, IsGlass);
    Keep(shot, "start");
    const TVec3f boom = BoomPoint(frames);
    TCameraView closer = view;
    closer.ScaleDistance(std::pow(0.90909094, 3));
    double x, y;
    ASSERT_TRUE(closer.Project(boom, x, y));

    ASSERT_TRUE(Keys("plus plus KP_Add"));
    TScreenshot larger;
    // Three steps closer: about 1.77 times the glass (after two, 1.46), and the boom where the
    // closer camera sees it.
    const bool enlarged = WaitForPicture(
        window,
        [&](const TScreenshot& s) { return CountAll(s, IsGlass) > glass * 16 / 10 && ShareNear(s, x, y, 2, IsGlass) > 0.6; },
        larger);
    Keep(larger, "larger");
    ASSERT_TRUE(enlarged);

    ASSERT_TRUE(Keys("minus minus minus minus KP_Subtract minus"));
    TScreenshot smaller;
    // Six steps back: three farther than at the start, about 0.56 times the glass (after five
    // it would still be 0.68).
    ASSERT_TRUE(WaitForPicture(window, [&](const TScreenshot& s) { return CountAll(s, IsGlass) < glass * 62 / 100; },
                               smaller))
        << "three steps farther than at the start";
    Keep(smaller, "smaller");

    // Characters other than '+' and '-' change nothing (the '=' on the '+' key among them). The
    // turning blades hide more or less of the glass from one picture to the next: the most glass
    // seen over a few pictures is what the camera's distance alone decides.
    const auto mostGlass = [&] {
        int most = 0;
        for (int i = 0; i < 8; ++i) {
            most = std::max(most, CountAll(Capture(window), IsGlass));
            SleepMs(40);
        }
        return most;
    };
    const int beforeOthers = mostGlass();
    ASSERT_TRUE(Keys("equal a KP_Multiply space"));
    SleepMs(300);
    const int afterOthers = mostGlass();
    EXPECT_NEAR(afterOthers, beforeOthers, beforeOthers / 50 + 50);
}

TEST_F(TovaroE2E, ResizingRendersAtTheNewSize) {
    ASSERT_TRUE(Xdotool("windowsize --sync " + std::to_string(window) + " 300 220"));
    TCameraView small = view;
    small.width = 300;
    small.height = 220;
    double x, y;
    // Near the cabin end of the boom: a smaller viewport sees less of the scene.
    ASSERT_TRUE(small.Project(ToScene({0, -0.3f, 0}, {frames.cone, frames.dummyCube}), x, y));
    ASSERT_TRUE(x > 5 && x < 295 && y > 5 && y < 215) << x << ", " << y;
    TScreenshot resized;
    const bool drawn = WaitForPicture(window,
                               // The whole frame at the new size: until it is drawn, the
                               // window may show the old frame cut to the new size.
                               [&](const TScreenshot& s) {
                                   return s.width == 300 && s.height == 220 && ShareNear(s, x, y, 2, IsGlass) > 0.6 &&
                                          ShareNear(s, 150, 110, 2, IsGlass) > 0.6 && IsBackground(s.At(2, 2)) &&
                                          IsBackground(s.At(297, 217));
                               },
                               resized);
    Keep(resized, "resized");
    ASSERT_TRUE(drawn) << "the picture of a 300 x 220 viewport: " << resized.width << " x " << resized.height
                       << ", glass near the boom at " << x << ", " << y << ": " << ShareNear(resized, x, y, 2, IsGlass)
                       << ", at the centre: " << ShareNear(resized, 150, 110, 2, IsGlass);
    EXPECT_TRUE(IsBackground(resized.At(2, 2)));
    EXPECT_TRUE(IsBackground(resized.At(297, 217)));
}

TEST_F(TovaroE2E, ClosingTheWindowEndsTheProgramWithStatusZero) {
    RequestClose(window);
    EXPECT_EQ(program->WaitForExit(15000), 0);
    EXPECT_EQ(program->Log(), "") << "nothing reported";
}

// Another client destroying the window (xdotool windowclose, as the run script ends the program)
// may hit the program in the middle of a paint or a timer tick, whose drawing then fails on the
// destroyed window before the program has read of its end. Several runs give the race its chances.
TEST(TovaroClosedFromOutside, EndsQuietlyWithStatusZero) {
    ASSERT_NE(TestDisplay(), nullptr) << "no display in DISPLAY";
    for (int run = 0; run < 6; ++run) {
        TProgram program(TOVARO_EXE, {}, {"TOVARO_GL_CHECK=1"}, LogPath("closed-from-outside"));
        const unsigned long window = program.WaitForWindow(kTitle, 20000);
        ASSERT_NE(window, 0u) << program.Log();
        TScreenshot shot;
        ASSERT_TRUE(WaitForPicture(window, [](const TScreenshot& s) { return CountAll(s, IsGlass) > 1000; }, shot));
        // The rotors turn on every tick: the window is being drawn when it goes.
        ASSERT_TRUE(Xdotool("windowclose " + std::to_string(window)));
        EXPECT_EQ(program.WaitForExit(15000), 0) << "run " << run << ": " << program.Log();
        EXPECT_EQ(program.Log(), "") << "run " << run;
    }
}

// ---- failures ----

TEST(TovaroFailures, WithoutTheGLLibraryTheWindowOpensEmptyAndTheProgramRunsAndCloses) {
    TProgram program(TOVARO_EXE, {}, {std::string("LD_PRELOAD=") + TOVARO_HIDE_GL}, LogPath("nogl"));
    const unsigned long window = program.WaitForWindow(kTitle, 20000);
    ASSERT_NE(window, 0u) << program.Log();
    TScreenshot shot;
    ASSERT_TRUE(WaitForPicture(window, [](const TScreenshot& s) { return CountAll(s, IsBackground) == s.width * s.height; },
                               shot))
        << "an empty window in the background colour";
    // The handlers still run on input.
    const std::string w = std::to_string(window);
    EXPECT_TRUE(Xdotool("mousemove --sync --window " + w + " 100 100 mousedown 1 mousemove --sync --window " + w +
                        " 160 120 mouseup 1"));
    EXPECT_TRUE(Xdotool("windowfocus --sync " + w + " key plus minus"));
    SleepMs(300);
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(CountAll(Capture(window), IsBackground), shot.width * shot.height);
    RequestClose(window);
    EXPECT_EQ(program.WaitForExit(15000), 0);
    EXPECT_EQ(program.Log(), "") << "no error";
}

TEST(TovaroFailures, WithoutADisplayOneLineNamesItAndTheStatusIsOne) {
    TProgram program(TOVARO_EXE, {}, {"DISPLAY=:987"}, LogPath("nodisplay"));
    EXPECT_EQ(program.WaitForExit(15000), 1);
    const std::string log = program.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("\":987\""), std::string::npos) << log;

    TProgram unset(TOVARO_EXE, {}, {"DISPLAY="}, LogPath("nodisplay-unset"));
    EXPECT_EQ(unset.WaitForExit(15000), 1);
    EXPECT_NE(unset.Log().find("DISPLAY is not set"), std::string::npos) << unset.Log();
}

// A display of our own, stopped with the test.
class TPrivateServer {
public:
    explicit TPrivateServer(const std::vector<std::string>& extraArgs) {
        for (int n = 180; n < 240 && name.empty(); ++n) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            name = ":" + std::to_string(n);
        }
        std::vector<std::string> args{name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        server = std::make_unique<TProgram>("/usr/bin/Xvfb", args, std::vector<std::string>{}, LogPath("xvfb" + name.substr(1)));
        for (int i = 0; i < 200 && !display; ++i) {
            display = XOpenDisplay(name.c_str());
            if (!display) SleepMs(50);
        }
    }
    ~TPrivateServer() {
        if (display) XCloseDisplay(display);
    }
    // The first viewable top-level window whose name contains title.
    Window FindWindow(const std::string& title, int timeoutMs) {
        for (int waited = 0; display && waited <= timeoutMs; waited += 50) {
            Window root, parent, *children = nullptr;
            unsigned n = 0;
            XSync(display, False);
            if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) {
                for (unsigned i = 0; i < n; ++i) {
                    XWindowAttributes a;
                    char* wmName = nullptr;
                    if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                        XFetchName(display, children[i], &wmName) && wmName) {
                        const bool match = std::string(wmName).find(title) != std::string::npos;
                        XFree(wmName);
                        if (match) {
                            const Window found = children[i];
                            XFree(children);
                            return found;
                        }
                    }
                }
                if (children) XFree(children);
            }
            SleepMs(50);
        }
        return 0;
    }

    std::string name;
    Display* display = nullptr;
    std::unique_ptr<TProgram> server;
};

TEST(TovaroFailures, AFailedContextCreationShowsItsMessageAndEndsWithStatusOne) {
    // A server without GLX: the libraries load, but no rendering context can be made.
    TPrivateServer server({"-extension", "GLX"});
    ASSERT_NE(server.display, nullptr) << "the private server did not start";
    TProgram program(TOVARO_EXE, {}, {"DISPLAY=" + server.name}, LogPath("noglx"));
    const Window message = server.FindWindow("Tovaro", 20000);
    ASSERT_NE(message, 0u) << program.Log();
    EXPECT_TRUE(program.Running()) << "the message waits for the user";
    const std::string log = program.Log();
    EXPECT_NE(log.find("Tovaro: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Error in Loaded"), std::string::npos) << "the error's own words: " << log;
    EXPECT_EQ(log.find("rotorcraft"), std::string::npos) << "the main window never opened";
    // A message window follows the conventions of the program's other windows.
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(server.display, message, &hint), 0);
    EXPECT_STREQ(hint.res_name, "Tovaro");
    EXPECT_STREQ(hint.res_class, "Tovaro");
    XFree(hint.res_name);
    XFree(hint.res_class);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(server.display, message, XInternAtom(server.display, "_NET_WM_PID", False), 0, 1,
                                 False, XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(*reinterpret_cast<long*>(data), static_cast<long>(program.Pid()));
    XFree(data);
    // Dismissed as a user would, with the window manager's close box.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = message;
    e.xclient.message_type = XInternAtom(server.display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(server.display, "WM_DELETE_WINDOW", False));
    XSendEvent(server.display, message, False, NoEventMask, &e);
    XFlush(server.display);
    EXPECT_EQ(program.WaitForExit(15000), 1);
}

TEST(TovaroFailures, ALostConnectionEndsTheProgramWithAMessage) {
    TProgram program(TOVARO_EXE, {}, {}, LogPath("lost"));
    const unsigned long window = program.WaitForWindow(kTitle, 20000);
    ASSERT_NE(window, 0u) << program.Log();
    SleepMs(300);
    // The server closes the program's connection, as xkill does.
    XKillClient(static_cast<Display*>(TestDisplay()), window);
    XSync(static_cast<Display*>(TestDisplay()), False);
    EXPECT_EQ(program.WaitForExit(15000), 1) << "ended, not hanging";
    EXPECT_NE(program.Log().find("Lost the connection to X display"), std::string::npos) << program.Log();
}

// A minute of ticks, drags and key presses: the memory stays where it was once the first
// seconds are over, and nothing is reported (a GL error in a frame would be).
TEST(TovaroSoak, AMinuteOfTicksDragsAndKeysKeepsItsMemoryAndRaisesNothing) {
    TProgram program(TOVARO_EXE, {}, {}, LogPath("soak"));
    const unsigned long window = program.WaitForWindow(kTitle, 20000);
    ASSERT_NE(window, 0u) << program.Log();
    const std::string w = std::to_string(window);
    auto round = [&](int i) {
        const int dx = i % 2 ? 40 : -40;
        Xdotool("mousemove --window " + w + " 200 200 mousedown 1 mousemove --window " + w + " " +
                std::to_string(200 + dx) + " " + std::to_string(200 + dx / 4) + " mouseup 1");
        Xdotool("windowfocus --sync " + w + " key " + (i % 2 ? "plus" : "minus"));
    };
    // The driver's memory settles over the first twenty seconds or so (the renderer's compiled
    // state variants, its threads' allocation arenas); a leak keeps growing after that.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(26); ++i) {
        round(i);
        SleepMs(100);
    }
    const long early = program.ResidentKb();
    ASSERT_GT(early, 0);
    for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(66); ++i) {
        round(i);
        SleepMs(100);
    }
    ASSERT_TRUE(program.Running()) << program.Log();
    const long late = program.ResidentKb();
    EXPECT_LT(late - early, 4096) << "kB grown between the first seconds (" << early << ") and the end (" << late << ")";
    RequestClose(window);
    EXPECT_EQ(program.WaitForExit(15000), 0);
    EXPECT_EQ(program.Log(), "") << "no error raised";
}

}  // namespace
}  // namespace tovaro::e2e
