// tovaro-render --frames: an animation's frames at fixed steps of time, named by a pattern.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace tovaro {
namespace {

using test::TScratchDir;

// Runs the tovaro-render executable on the rotorcraft description and judges it by exit status,
// stderr and the files left in the fixture's scratch directory. One test compares numbered frames
// byte for byte with a single render of the same size. The other feeds in bad arguments and
// expects status 2, a message and an empty directory.
const std::string kRender = TOVARO_RENDER_EXE;
const std::string kRotorcraft = std::string(TOVARO_SOURCE_DIR) + "/examples/rotorcraft.desc";

// Bare names, sorted because directory iteration has no specified order and the callers compare
// whole lists.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class RenderFrames : public TScratchDir {};

// Nothing in a stored description moves with time by itself (its handlers stay unbound in the
// tools), so every frame is the picture of the single render.
TEST_F(RenderFrames, WritesEachFrameUnderItsNumber) {
    test::TToolResult run =
        Run(kRender, {kRotorcraft, "--frames", "3", "--fps", "25", "-o", dir + "/out-%04d.png", "--size", "64x48"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Same size as the frames, since the files are compared whole; this run comes before the
    // listing, which therefore includes single.png.
    run = Run(kRender, {kRotorcraft, "-o", dir + "/single.png", "--size", "64x48"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"out-0000.png", "out-0001.png", "out-0002.png", "single.png"}));
    const std::string single = test::FileText(dir + "/single.png");
    // Without this, empty frames would match an empty single render and pass.
    ASSERT_FALSE(single.empty());
    for (const char* frame : {"out-0000.png", "out-0001.png", "out-0002.png"})
        EXPECT_EQ(test::FileText(dir + "/" + frame), single) << frame;
}

TEST_F(RenderFrames, ABadCountRateOrPatternIsAUsageErrorAndWritesNothing) {
    // A valid pattern, so the cases using it can fail only by their count or rate.
    const std::string out = dir + "/f-%d.png";
    const std::vector<std::vector<std::string>> cases = {
        {kRotorcraft, "--frames", "0", "-o", out},
        {kRotorcraft, "--frames", "3x", "-o", out},
        {kRotorcraft, "--frames", "100001", "-o", out},
        {kRotorcraft, "--frames", "2", "--fps", "0", "-o", out},
        {kRotorcraft, "--frames", "2", "--fps", "nan", "-o", out},
        {kRotorcraft, "--fps", "30", "-o", dir + "/one.png"},
        {kRotorcraft, "--frames", "2", "-o", dir + "/no-number.png"},
        {kRotorcraft, "--frames", "2", "-o", dir + "/%s-%d.png"},
        {kRotorcraft, "--frames", "2", "-o", dir + "/%d-%d.png"},
    };
    for (const auto& args : cases) {
        const test::TToolResult run = Run(kRender, args);
        // Every case has at least three arguments, so args[2] exists; it is the first option's
        // value, such as "3x".
        EXPECT_EQ(run.status, 2) << args[2] << " " << args.back() << ": " << run.err;
        EXPECT_NE(run.err.find("tovaro-render: "), std::string::npos) << run.err;
        // The cases share one directory, so a file left by one would fail the later ones too.
        EXPECT_TRUE(FilesIn(dir).empty()) << args.back();
    }
}

}  // namespace
}  // namespace tovaro
