// tovaro-view on the virtual display, driven like a user does it: the window follows edits of the
// file, keeps the last good scene when the file breaks, keeps the camera where a drag left it
// when the file is read again, zooms with the wheel and the keys, and refuses what it cannot show.
// The deadlines only keep a broken program from hanging the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "E2EHarness.h"
#include "ToolRun.h"
#include "base/Version.h"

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
    EXPECT_EQ(Steady().DifferenceCount(good, 0), 0) << "the last good scene stays on screen";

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

}  // namespace
}  // namespace tovaro
