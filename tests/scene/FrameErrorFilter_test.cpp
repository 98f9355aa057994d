// Which frame errors a viewer reports: one per fault for a run of failing frames, the numbers in
// a message (the frame) not making a new fault; a good frame makes the next failure news again.
// And where the buffer's OpenGL error checking starts from: the environment.
#include <tovaro/scene/FrameErrorFilter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {
namespace {

TEST(FrameErrorFilter, ARunOfFailingFramesReportsEachFaultOnce) {
    struct TStep {
        const char* message;  // null: a frame that was drawn
        bool reported;
    };
    const std::vector<TStep> steps = {
        {"OpenGL error \"invalid value\" after drawing Sphere1 (TSphere) in frame 1", true},
        {"OpenGL error \"invalid value\" after drawing Sphere1 (TSphere) in frame 2", false},
        {"OpenGL error \"invalid value\" after drawing Sphere1 (TSphere) in frame 3", false},
        // Another object fails too: a different fault, still news.
        {"OpenGL error \"invalid value\" after drawing Cube1 (TCube) in frame 4", true},
        {"OpenGL error \"invalid value\" after drawing Sphere1 (TSphere) in frame 5", false},
        {"OpenGL error \"invalid value\" after drawing Cube1 (TCube) in frame 6", false},
        {nullptr, false},
        // After a good frame the same fault is reported again.
        {"OpenGL error \"invalid value\" after drawing Sphere1 (TSphere) in frame 8", true},
        {"OpenGL error \"invalid value\" after drawing Sphere1 (TSphere) in frame 9", false},
    };
    TFrameErrorFilter filter;
    int index = 0;
    for (const TStep& step : steps) {
        SCOPED_TRACE(index++);
        if (!step.message) {
            filter.FrameSucceeded();
            EXPECT_EQ(filter.Suppressed(), 0);
            continue;
        }
        EXPECT_EQ(filter.ShouldReport(EOpenGLError(step.message)), step.reported);
    }
    EXPECT_EQ(filter.Suppressed(), 1);
}

TEST(FrameErrorFilter, MessagesThatNeverRepeatStopBeingReportedUntilAFrameIsDrawn) {
    TFrameErrorFilter filter;
    int reported = 0;
    for (int i = 0; i < 1000; ++i)
        reported += filter.ShouldReport(Exception("fault " + std::string(1, char('a' + i % 26)) + std::to_string(i)));
    EXPECT_LT(reported, 26);
    EXPECT_GT(reported, 1);
    EXPECT_EQ(filter.Suppressed(), 1000 - reported);
}

// Eight different faults of one failing run are reported, the ninth is not, nor a repeat of any
// of the eight; a good frame gives room for eight again.
TEST(FrameErrorFilter, EightDifferentFaultsAreReportedUntilAFrameIsDrawn) {
    const auto fault = [](char which, int frame) {
        return Exception(std::string("fault ") + which + " in frame " + std::to_string(frame));
    };
    TFrameErrorFilter filter;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 8; ++i) EXPECT_TRUE(filter.ShouldReport(fault(char('a' + i), 100 * round + i))) << i;
        EXPECT_FALSE(filter.ShouldReport(fault('i', 8)));
        EXPECT_FALSE(filter.ShouldReport(fault('j', 9)));
        // A fault already reported, at a later frame: still the same fault.
        EXPECT_FALSE(filter.ShouldReport(fault('a', 10)));
        EXPECT_EQ(filter.Suppressed(), 3);
        filter.FrameSucceeded();
        EXPECT_EQ(filter.Suppressed(), 0);
    }
    // Below the cap, a repeat interleaved with new faults is still no news.
    EXPECT_TRUE(filter.ShouldReport(fault('x', 1)));
    EXPECT_FALSE(filter.ShouldReport(fault('x', 2)));
    EXPECT_TRUE(filter.ShouldReport(fault('y', 3)));
    EXPECT_FALSE(filter.ShouldReport(fault('x', 4)));
}

// Only digits make two messages one fault: a message differing in any other character, or in
// where its numbers stand, is a fault of its own.
TEST(FrameErrorFilter, MessagesDifferingInMoreThanTheirNumbersAreDifferentFaults) {
    const struct {
        const char* first;
        const char* second;
        bool sameFault;
    } cases[] = {
        {"error 1", "error 22", true},
        {"error 1 at 2", "error 333 at 4444", true},
        {"error 1", "error 1.", false},
        {"error 1", "Error 1", false},
        {"error 1", "error  1", false},
        {"error 1 at 2", "error 12", false},
        {"error -1", "error 1", false},
        {"error", "error 0", false},
        {"", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        TFrameErrorFilter filter;
        EXPECT_TRUE(filter.ShouldReport(Exception(c.first)));
        EXPECT_EQ(filter.ShouldReport(Exception(c.second)), !c.sameFault);
    }
}

TEST(FrameErrorFilter, ShapeReplacesEachRunOfDigits) {
    EXPECT_EQ(TFrameErrorFilter::Shape("frame 12 of 3x40"), "frame # of #x#");
    EXPECT_EQ(TFrameErrorFilter::Shape("no numbers"), "no numbers");
    EXPECT_EQ(TFrameErrorFilter::Shape(""), "");
}

// Sets an environment variable for a scope and puts back what was there.
class TEnvScope {
public:
    TEnvScope(const char* name, const char* value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~TEnvScope() {
        if (mOld) setenv(mName, mOld->c_str(), 1);
        else unsetenv(mName);
    }

private:
    const char* mName;
    std::optional<std::string> mOld;
};

TEST(GLErrorCheckSetting, OnlyTovaroGLCheckOneTurnsItOnForNewBuffers) {
    struct TCase {
        const char* value;
        bool on;
    };
    for (const TCase& c : {TCase{nullptr, false}, TCase{"1", true}, TCase{"0", false}, TCase{"", false},
                           TCase{"yes", false}, TCase{"10", false}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        TEnvScope env("TOVARO_GL_CHECK", c.value);
        TGLSceneBuffer buffer(nullptr);
        EXPECT_EQ(buffer.GLErrorCheck(), c.on);
        buffer.SetGLErrorCheck(!c.on);
        EXPECT_EQ(buffer.GLErrorCheck(), !c.on);
    }
}

}  // namespace
}  // namespace tovaro
