// tovaro-view on the virtual display, driven like a user does it: the window follows edits of the
// file, keeps the last good scene when the file breaks, keeps the camera where a drag left it
// when the file is read again, zooms with the wheel and the keys, and refuses what it cannot show.
// The deadlines only keep a broken program from hanging the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "E2EHarness.h"
#include "RotorcraftView.h"
#include "ToolRun.h"
#include <tovaro/base/Version.h>
#include <tovaro/materials/Picture.h>
#include <tovaro/materials/PictureCodecs.h>

namespace tovaro {
namespace {

using e2e::Capture;
using e2e::TProgram;
using e2e::TRgb;
using e2e::TScreenshot;
using e2e::Xdotool;

const std::string kView = TOVARO_VIEW_EXE;
constexpr int kDeadlineMs = 20000;

const char* Channel(bool on) { return on ? "0000803F" : "00000000"; }

// A cube that shows one flat colour (emission only) in the middle of a 640 x 480 window.
std::string CubeScene(bool r, bool g, bool b) {
    return std::string("object GLScene1: TGLScene\n"
                       "  object Cube1: TCube\n"
                       "    Material.FrontProperties.Ambient.Color = {0000000000000000000000000000803F}\n"
                       "    Material.FrontProperties.Diffuse.Color = {0000000000000000000000000000803F}\n"
                       "    Material.FrontProperties.Emission.Color = {") +
           Channel(r) + Channel(g) + Channel(b) +
           "0000803F}\n"
           "  end\n"
           "  object Camera1: TGLCamera\n"
           "    TargetObject = Cube1\n"
           "    Position.Coordinates = {0000000000000000000020410000803F}\n"
           "  end\n"
           "end\n";
}

bool Is(TRgb p, int r, int g, int b) { return p.r == r && p.g == g && p.b == b; }
int CountOf(const TScreenshot& shot, int r, int g, int b) {
    return shot.Count(0, 0, shot.width, shot.height, [&](TRgb p) { return Is(p, r, g, b); });
}

class View : public test::TScratchDir {
protected:
    void TearDown() override {
        program.reset();
        TScratchDir::TearDown();
    }

    // Replaces the file in one step, as careful editors do, so the viewer never reads half of it.
    void Replace(const std::string& text) {
        const std::string temporary = Write(".next", text);
        ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
    }

    void Start(const std::string& text) {
        path = Write("scene.desc", text);
        program = std::make_unique<TProgram>(kView, std::vector<std::string>{path}, std::vector<std::string>{},
                                             dir + "/.log");
        window = program->WaitForWindow(path, kDeadlineMs);
        ASSERT_NE(window, 0ul) << program->Log();
    }

    // Captures until pred holds for the picture.
    bool WaitForPicture(const std::function<bool(const TScreenshot&)>& pred, TScreenshot& shot) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        for (;;) {
            shot = Capture(window);
            if (shot.width > 0 && pred(shot)) return true;
            if (std::chrono::steady_clock::now() > deadline || !program->Running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool WaitForMiddle(int r, int g, int b, TScreenshot& shot) {
        return WaitForPicture([&](const TScreenshot& s) { return Is(s.At(s.width / 2, s.height / 2), r, g, b); }, shot);
    }
    // The picture once two captures in a row agree.
    TScreenshot Steady() {
        TScreenshot last = Capture(window), shot;
        WaitForPicture(
            [&](const TScreenshot& s) {
                const bool same = s.DifferenceCount(last, 0) == 0;
                last = s;
                return same;
            },
            shot);
        return shot;
    }
    bool WaitForLog(const std::string& pattern, int count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        const std::regex re(pattern);
        for (;;) {
            const std::string log = program->Log();
            if (std::distance(std::sregex_iterator(log.begin(), log.end(), re), std::sregex_iterator()) >= count)
                return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string W() const { return std::to_string(window); }

    std::string path;
    std::unique_ptr<TProgram> program;
    unsigned long window = 0;
};

// A form's viewer stores 200 x 150; shown at 400 x 300 the window shows what the viewer showed,
// as tovaro-render does at the stored size: the red cube covers the same part of the picture.
TEST_F(View, AtAnotherSizeTheFormsViewKeepsItsFraming) {
    const std::string text = "object Main: TSomeonesForm\n"
                             "  object Viewer: TGLSceneViewer\n"
                             "    Width = 200\n"
                             "    Height = 150\n"
                             "    Camera = Camera1\n"
                             "  end\n" +
                             std::regex_replace(CubeScene(true, false, false), std::regex("(^|\n)(?=.)"), "$1  ") +
                             "end\n";
    path = Write("form.desc", text);
    // The red part's first and last columns, as fractions of the width.
    struct TSpan {
        double left = 2, right = -1;
    };
    auto span = [](int width, int height, const std::function<bool(int, int)>& red) {
        TSpan s;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (red(x, y)) {
                    s.left = std::min(s.left, double(x) / width);
                    s.right = std::max(s.right, double(x + 1) / width);
                }
        return s;
    };
    const test::TToolResult render = Run(TOVARO_RENDER_EXE, {path, "-o", dir + "/stored.png"});
    ASSERT_EQ(render.status, 0) << render.err;
    TPicture stored;
    stored.LoadFromFile(dir + "/stored.png");
    const TSpan want = span(200, 150, [&](int x, int y) {
        const std::uint8_t* p = stored.ScanLine(y) + x * stored.BytesPerPixel();
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    });
    ASSERT_GT(want.right, 0);

    program = std::make_unique<TProgram>(kView, std::vector<std::string>{path, "--size", "400x300"},
                                         std::vector<std::string>{}, dir + "/.log");
    window = program->WaitForWindow(path, kDeadlineMs);
    ASSERT_NE(window, 0ul) << program->Log();
    // The first frame after the window takes a size other than the form's does not always reach
    // this display; 'r' (the camera where the file has it) draws the same scene again.
    TScreenshot shot;
    ASSERT_TRUE(WaitForPicture(
        [&](const TScreenshot& s) {
            if (Is(s.At(s.width / 2, s.height / 2), 255, 0, 0)) return true;
            Xdotool("windowfocus --sync " + W() + " key r");
            return false;
        },
        shot))
        << program->Log();
    shot = Steady();
    ASSERT_EQ(shot.width, 400);
    const TSpan got = span(shot.width, shot.height, [&](int x, int y) { return Is(shot.At(x, y), 255, 0, 0); });
    EXPECT_NEAR(got.left, want.left, 1.5 / 200);
    EXPECT_NEAR(got.right, want.right, 1.5 / 200);
}

TEST_F(View, FollowsTheFileAndKeepsTheLastGoodSceneWhenItBreaks) {
    ASSERT_NO_FATAL_FAILURE(Start(CubeScene(true, false, false)));
    TScreenshot shot;
    ASSERT_TRUE(WaitForMiddle(255, 0, 0, shot)) << program->Log();
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 480);

    Replace(CubeScene(false, false, true));
    ASSERT_TRUE(WaitForMiddle(0, 0, 255, shot)) << program->Log();
    const TScreenshot good = Steady();

    Replace("object GLScene1: TGLScene\n  object Cube1: TCube\n    CubeSize = \nend\n");
    ASSERT_TRUE(WaitForLog("tovaro-view: .*scene\\.desc, line 4, column 1: Value expected\n")) << program->Log();
    ASSERT_TRUE(program->Running());
    // The error band over the bottom rows is checked by its own case; above it, nothing moves.
    TScreenshot broken = Steady(), kept = good;
    const int rows = broken.height - 16;
    broken.pixels.resize(static_cast<size_t>(rows) * broken.width);
    broken.height = rows;
    kept.pixels.resize(static_cast<size_t>(rows) * kept.width);
    kept.height = rows;
    EXPECT_EQ(broken.DifferenceCount(kept, 0), 0) << "the last good scene stays on screen";

    Replace(CubeScene(false, true, false));
    ASSERT_TRUE(WaitForMiddle(0, 255, 0, shot)) << program->Log();

    // A file that goes away is reported once, and shown again when it is back.
    ASSERT_TRUE(std::filesystem::remove(path));
    ASSERT_TRUE(WaitForLog("tovaro-view: Cannot open file \".*scene\\.desc\": No such file or directory\n"));
    Replace(CubeScene(true, false, false));
    ASSERT_TRUE(WaitForMiddle(255, 0, 0, shot)) << program->Log();
    const std::string log = program->Log();
    const std::regex missing("Cannot open file");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), missing), std::sregex_iterator()), 1) << log;

    e2e::RequestClose(window);
    EXPECT_EQ(program->WaitForExit(kDeadlineMs), 0) << program->Log();
}

TEST_F(View, TheCameraStaysWhereTheUserLeftItWhenTheFileIsReadAgain) {
    ASSERT_NO_FATAL_FAILURE(Start(CubeScene(true, false, false)));
    TScreenshot shot;
    ASSERT_TRUE(WaitForMiddle(255, 0, 0, shot));
    const TScreenshot initial = Steady();

    // A drag to the right turns the camera about the cube: another face comes into view.
    ASSERT_TRUE(Xdotool("mousemove --sync --window " + W() + " 300 240"));
    ASSERT_TRUE(Xdotool("mousedown 1"));
    ASSERT_TRUE(Xdotool("mousemove --sync --window " + W() + " 340 250"));
    ASSERT_TRUE(Xdotool("mouseup 1"));
    ASSERT_TRUE(WaitForPicture([&](const TScreenshot& s) { return s.DifferenceCount(initial, 0) > 200; }, shot));
    const TScreenshot moved = Steady();

    // The same scene with the cube blue: once blue shows, the file has been read again, and the
    // cube's outline is the one the drag left.
    Replace(CubeScene(false, false, true));
    ASSERT_TRUE(WaitForMiddle(0, 0, 255, shot)) << program->Log();
    const TScreenshot after = Steady();
    int outlineMoved = 0, outlineInitial = 0;
    for (int y = 0; y < after.height; ++y)
        for (int x = 0; x < after.width; ++x) {
            const bool cube = Is(after.At(x, y), 0, 0, 255);
            outlineMoved += cube != Is(moved.At(x, y), 255, 0, 0);
            outlineInitial += cube != Is(initial.At(x, y), 255, 0, 0);
        }
    EXPECT_EQ(outlineMoved, 0);
    EXPECT_GT(outlineInitial, 200);
    EXPECT_TRUE(WaitForLog("tovaro-view: read .*scene\\.desc\n")) << program->Log();
}

TEST_F(View, TheWheelAndThePlusAndMinusKeysZoom) {
    ASSERT_NO_FATAL_FAILURE(Start(CubeScene(true, false, false)));
    TScreenshot shot;
    ASSERT_TRUE(WaitForMiddle(255, 0, 0, shot));
    int red = CountOf(Steady(), 255, 0, 0);
    ASSERT_GT(red, 100);

    const struct {
        const char* what;
        std::string input;
        bool closer;
    } steps[] = {
        {"wheel up", "mousemove --sync --window " + W() + " 320 240 click 4", true},
        {"wheel down", "click 5", false},
        {"plus", "windowfocus --sync " + W() + " key plus", true},
        {"minus", "windowfocus --sync " + W() + " key minus", false},
        {"keypad plus", "windowfocus --sync " + W() + " key KP_Add", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(Xdotool(step.input));
        ASSERT_TRUE(WaitForPicture(
            [&](const TScreenshot& s) {
                const int n = CountOf(s, 255, 0, 0);
                return step.closer ? n > red : n < red;
            },
            shot));
        red = CountOf(Steady(), 255, 0, 0);
    }

    ASSERT_TRUE(Xdotool("windowfocus --sync " + W() + " key q"));
    EXPECT_EQ(program->WaitForExit(kDeadlineMs), 0) << program->Log();
}

TEST_F(View, WhatCannotBeShownAtFirstEndsTheProgramWithOneLine) {
    const std::string syntax = Write("syntax.desc", "object S: TGLScene\n  object C: TCube\n    CubeSize = \nend\n");
    const std::string cube = Write("cube.desc", CubeScene(true, false, false));
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string message;
    } cases[] = {
        {"missing file", {dir + "/none.desc"}, 1, "Cannot open file \".*/none\\.desc\": No such file or directory"},
        {"syntax", {syntax}, 1, ".*/syntax\\.desc, line 4, column 1: Value expected"},
        {"missing camera", {cube, "--camera", "Nobody"}, 1, ".*/cube\\.desc: no camera named Nobody"},
        {"no arguments", {}, 2, "no description given \\(see tovaro-view --help\\)"},
        {"bad size", {cube, "--size", "10"}, 2, "bad size '10': .*"},
        {"unknown option", {cube, "--fullscreen"}, 2, "unknown option --fullscreen .*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TToolResult run = Run(kView, c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(std::regex_match(run.err, std::regex("tovaro-view: " + c.message + "\n"))) << run.err;
    }
    test::TToolResult run = Run(kView, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("tovaro-view (Tovaro) ") + kTovaroVersion + "\n");
    run = Run(kView, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: tovaro-view FILE [--size WxH] [--camera NAME]\n", 0), 0u) << run.out;
}

// Standard output of a shell command.
std::string CommandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
    ::pclose(pipe);
    return out;
}

// The three numbers of the last "label (x, y, z)" line of the log.
bool LastTriple(const std::string& log, const std::string& label, double& x, double& y, double& z) {
    const std::regex re(label + " \\((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\\)");
    bool found = false;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), re); it != std::sregex_iterator(); ++it) {
        x = std::stod((*it)[1]);
        y = std::stod((*it)[2]);
        z = std::stod((*it)[3]);
        found = true;
    }
    return found;
}

bool IsErrorBand(TRgb p) { return Is(p, 176, 0, 0); }
int ErrorBandPixels(const TScreenshot& s) {
    return s.Count(0, s.height - 16, s.width, s.height, [](TRgb p) { return IsErrorBand(p); });
}

TEST_F(View, AFileThatDoesNotReadIsSaidInTheWindowUntilItIsMended) {
    ASSERT_NO_FATAL_FAILURE(Start(CubeScene(true, false, false)));
    TScreenshot shot;
    ASSERT_TRUE(WaitForMiddle(255, 0, 0, shot)) << program->Log();
    const TScreenshot good = Steady();
    EXPECT_EQ(ErrorBandPixels(good), 0);
    EXPECT_EQ(CommandOutput("xdotool getwindowname " + W()), path + " - tovaro-view\n");
    EXPECT_NE(CommandOutput("xprop -id " + W() + " WM_CLASS").find("\"tovaro-view\", \"Tovaro\""), std::string::npos);

    Replace("object GLScene1: TGLScene\n  object Cube1: TCube\n    CubeSize = \nend\n");
    // The message on standard error; a line on a red band over the last good picture, whose
    // middle stays red; the title.
    ASSERT_TRUE(WaitForLog("tovaro-view: .*scene\\.desc, line 4, column 1: Value expected\n")) << program->Log();
    ASSERT_TRUE(WaitForPicture([](const TScreenshot& s) { return ErrorBandPixels(s) > 1000; }, shot));
    EXPECT_TRUE(Is(shot.At(shot.width / 2, shot.height / 2), 255, 0, 0));
    const TRgb corner = shot.At(shot.width - 1, shot.height - 1), background = good.At(good.width - 1, good.height - 1);
    EXPECT_TRUE(Is(corner, background.r, background.g, background.b)) << "the band is as long as its text";
    const int white = shot.Count(0, shot.height - 16, shot.width, shot.height,
                                 [](TRgb p) { return Is(p, 255, 255, 255); });
    EXPECT_GT(white, 100) << "the text drawn on the band";
    EXPECT_EQ(CommandOutput("xdotool getwindowname " + W()), path + " (does not read) - tovaro-view\n");

    Replace(CubeScene(false, true, false));
    ASSERT_TRUE(WaitForMiddle(0, 255, 0, shot)) << program->Log();
    EXPECT_EQ(ErrorBandPixels(Steady()), 0);
    EXPECT_EQ(CommandOutput("xdotool getwindowname " + W()), path + " - tovaro-view\n");

    // A file that goes away says so too.
    ASSERT_TRUE(std::filesystem::remove(path));
    ASSERT_TRUE(WaitForPicture([](const TScreenshot& s) { return ErrorBandPixels(s) > 1000; }, shot));
    Replace(CubeScene(true, false, false));
    ASSERT_TRUE(WaitForMiddle(255, 0, 0, shot)) << program->Log();
    EXPECT_EQ(ErrorBandPixels(Steady()), 0);
}

TEST_F(View, AClickOnTheCabinOfTheRotorcraftNamesTheObjectThereAndMarksIt) {
    ASSERT_NO_FATAL_FAILURE(Start(test::FileText(std::string(TOVARO_SOURCE_DIR) + "/examples/rotorcraft.desc")));
    TScreenshot shot;
    ASSERT_TRUE(WaitForPicture([](const TScreenshot& s) { return s.width == 513 && s.height == 451; }, shot));
    const TScreenshot before = Steady();

    // The nose of the cabin: Sphere1 (radius 0.3) sits 0.25 ahead of DummyCube1 at (3, 3, 3), so
    // its front is at z = 2.45; the ray to it crosses nothing else (the cabin's cylinder begins at
    // z = 2.75, the blades are above it).
    const e2e::TCameraView camera;
    double px = 0, py = 0;
    ASSERT_TRUE(camera.Project({3, 3, 2.45f}, px, py));
    const int x = static_cast<int>(std::floor(px)), y = static_cast<int>(std::floor(py));
    ASSERT_TRUE(Xdotool("mousemove --sync --window " + W() + " " + std::to_string(x) + " " + std::to_string(y) +
                        " click 1"));
    ASSERT_TRUE(WaitForLog("tovaro-view: picked .*\n")) << program->Log();
    double hx = 0, hy = 0, hz = 0;
    ASSERT_TRUE(LastTriple(program->Log(), "picked Sphere1 \\(TSphere\\) at", hx, hy, hz)) << program->Log();

    // Where the ray through the pixel's centre enters the sphere, from the camera's frustum.
    const TVec3f f = Vec3Normalized(Vec3Diff(camera.target, camera.eye));
    const TVec3f side = Vec3Normalized(Vec3Cross(f, camera.up));
    const TVec3f up = Vec3Cross(side, f);
    const double m = 513, nearPlane = static_cast<float>(2.0 * camera.focalLength * 96 / (25.4 * m));
    const double u = (2 * (x + 0.5) / 513 - 1) * 513 / (2 * m), v = (1 - 2 * (y + 0.5) / 451) * 451 / (2 * m);
    const TVec3f d = Vec3Normalized(Vec3Sum(Vec3Scaled(f, nearPlane), Vec3Sum(Vec3Scaled(side, u), Vec3Scaled(up, v))));
    const TVec3f oc = Vec3Diff(camera.eye, TVec3f{3, 3, 2.75f});
    const double b = Vec3Dot(oc, d), cc = Vec3Dot(oc, oc) - 0.09;
    ASSERT_GT(b * b - cc, 0) << "the ray misses the cabin";
    const TVec3f hit = Vec3Sum(camera.eye, Vec3Scaled(d, -b - std::sqrt(b * b - cc)));
    EXPECT_NEAR(hx, hit.x, 2e-3);
    EXPECT_NEAR(hy, hit.y, 2e-3);
    EXPECT_NEAR(hz, hit.z, 2e-3);

    // The mark and the line of text show until a click on nothing.
    ASSERT_TRUE(WaitForPicture([](const TScreenshot& s) { return CountOf(s, 255, 255, 0) > 100; }, shot));
    EXPECT_GT(CountOf(shot, 0, 0, 64), 1000) << "the line naming it";
    EXPECT_EQ(CountOf(before, 255, 255, 0), 0);
    ASSERT_TRUE(Xdotool("mousemove --sync --window " + W() + " 5 440 click 1"));
    ASSERT_TRUE(WaitForLog("tovaro-view: nothing at pixel \\(5, 440\\)\n")) << program->Log();
    ASSERT_TRUE(WaitForPicture([](const TScreenshot& s) { return CountOf(s, 255, 255, 0) == 0; }, shot));
    EXPECT_EQ(CountOf(Steady(), 0, 0, 64), 0) << "the line of text went with the mark";
}

TEST_F(View, SOrPrintSavesThePictureOnScreenBesideTheFile) {
    ASSERT_NO_FATAL_FAILURE(Start(CubeScene(false, false, true)));
    TScreenshot shot;
    ASSERT_TRUE(WaitForMiddle(0, 0, 255, shot));
    // A mark and a line of text belong to the picture too.
    ASSERT_TRUE(Xdotool("mousemove --sync --window " + W() + " 320 240 click 1"));
    ASSERT_TRUE(WaitForPicture([](const TScreenshot& s) { return CountOf(s, 255, 255, 0) > 100; }, shot));
    const struct {
        const char* key;
        const char* name;
    } presses[] = {{"s", "scene-1.png"}, {"Print", "scene-2.png"}};
    for (const auto& press : presses) {
        SCOPED_TRACE(press.key);
        ASSERT_TRUE(Xdotool("windowfocus --sync " + W() + " key " + press.key));
        ASSERT_TRUE(WaitForLog("tovaro-view: saved .*/" + std::string(press.name) + "\n")) << program->Log();
        const TScreenshot screen = Steady();
        const std::string bytes = test::FileText(dir + "/" + press.name);
        const TDecodedPicture png =
            DecodePng(press.name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ASSERT_EQ(png.width, screen.width);
        ASSERT_EQ(png.height, screen.height);
        const int channels = png.hasAlpha ? 4 : 3;
        int different = 0;
        for (int y = 0; y < png.height; ++y)
            for (int x = 0; x < png.width; ++x) {
                const std::uint8_t* p = png.pixels.get() + (static_cast<std::size_t>(y) * png.width + x) * channels;
                different += !Is(screen.At(x, y), p[0], p[1], p[2]);
            }
        EXPECT_EQ(different, 0);
    }
}

TEST_F(View, RAndAPutTheCameraWhereTheArithmeticSays) {
    ASSERT_NO_FATAL_FAILURE(Start(CubeScene(true, false, false)));
    TScreenshot shot;
    ASSERT_TRUE(WaitForMiddle(255, 0, 0, shot));
    const TScreenshot initial = Steady();

    // 'a': the unit cube seen from the front, 640 x 480, focal length 50: the near face's top
    // edge (0.5 up, 0.5 nearer than the middle) fills 90 % of the upper half of the view.
    ASSERT_TRUE(Xdotool("windowfocus --sync " + W() + " key a"));
    ASSERT_TRUE(WaitForLog("tovaro-view: camera at .*\n")) << program->Log();
    const double nearPlane = static_cast<float>(2.0 * 50 * 96 / (25.4 * 640));
    const double distance = 0.5 / (0.9 * 0.375 / nearPlane) + 0.5;
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(LastTriple(program->Log(), "camera at", x, y, z));
    EXPECT_NEAR(x, 0, 1e-4);
    EXPECT_NEAR(y, 0, 1e-4);
    EXPECT_NEAR(z, distance, 1e-3);
    // So the red face reaches from row 24 to row 455, in the middle column.
    const auto redInColumn = [](const TScreenshot& s, int y0, int y1) {
        return s.Count(320, y0, 321, y1, [](TRgb p) { return Is(p, 255, 0, 0); });
    };
    ASSERT_TRUE(WaitForPicture([&](const TScreenshot& s) { return redInColumn(s, 25, 26) == 1; }, shot));
    shot = Steady();
    EXPECT_EQ(redInColumn(shot, 0, 23), 0);
    EXPECT_EQ(redInColumn(shot, 25, 455), 430);
    EXPECT_EQ(redInColumn(shot, 457, 480), 0);

    // 'r' after a drag: back to the file's (0, 0, 10) and the first picture.
    ASSERT_TRUE(Xdotool("mousemove --sync --window " + W() + " 300 240 mousedown 1"));
    ASSERT_TRUE(Xdotool("mousemove --sync --window " + W() + " 340 250 mouseup 1"));
    ASSERT_TRUE(Xdotool("windowfocus --sync " + W() + " key r"));
    ASSERT_TRUE(WaitForLog("tovaro-view: camera at .*\n", 2)) << program->Log();
    ASSERT_TRUE(LastTriple(program->Log(), "camera at", x, y, z));
    EXPECT_NEAR(x, 0, 1e-4);
    EXPECT_NEAR(y, 0, 1e-4);
    EXPECT_NEAR(z, 10, 1e-4);
    ASSERT_TRUE(WaitForPicture([&](const TScreenshot& s) { return s.DifferenceCount(initial, 0) == 0; }, shot));
    EXPECT_EQ(program->Log().find("picked"), std::string::npos) << "a drag is not a click";
}

TEST_F(View, FShowsTheFrameRateAndTheCounts) {
    ASSERT_NO_FATAL_FAILURE(Start(CubeScene(true, false, false)));
    TScreenshot shot;
    ASSERT_TRUE(WaitForMiddle(255, 0, 0, shot));
    const TScreenshot plain = Steady();
    const auto infoBand = [](const TScreenshot& s) {
        return s.Count(0, 0, s.width, 48, [](TRgb p) { return Is(p, 0, 0, 64); });
    };
    EXPECT_EQ(infoBand(plain), 0);
    ASSERT_TRUE(Xdotool("windowfocus --sync " + W() + " key f"));
    // Three lines on dark bands at the top; the window keeps drawing while they show.
    ASSERT_TRUE(WaitForPicture([&](const TScreenshot& s) { return infoBand(s) > 3000; }, shot));
    ASSERT_TRUE(Xdotool("windowfocus --sync " + W() + " key f"));
    ASSERT_TRUE(WaitForPicture([&](const TScreenshot& s) { return s.DifferenceCount(plain, 0) == 0; }, shot));
}

}  // namespace
}  // namespace tovaro
