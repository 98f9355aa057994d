// The message loop steps real-time time drivers: once per ProcessMessages, only the running
// ones, no more often than their MinDeltaTime, and a step that frees a driver is safe.
#include <gtest/gtest.h>

#include <memory>

#include <tovaro/platform/Application.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLTimeDriver.h>

namespace tovaro {
namespace {

class TCountingDriver : public TGLTimeDriver {
public:
    explicit TCountingDriver(TComponent* owner) : TGLTimeDriver(owner) {
        SetOnProgress([this](TObject*, double, double) { ++steps; });
    }
    double ReadClock() const override { return clock; }
    double clock = 0;
    int steps = 0;
};

TEST(TimeDriverLoop, ProcessMessagesStepsEachRunningRealTimeDriverOnce) {
    TApplication app;
    TGLScene scene(nullptr);
    int sceneSteps = 0;
    scene.SetOnProgress([&](TObject*, double, double) { ++sceneSteps; });
    TCountingDriver running(nullptr), fixed(nullptr), paused(nullptr), disabled(nullptr);
    running.SetScene(&scene);
    fixed.SetMode(tdmFixedStep);
    paused.SetPaused(true);
    disabled.SetEnabled(false);
    app.ProcessMessages();
    app.ProcessMessages();
    EXPECT_EQ(running.steps, 2);
    EXPECT_EQ(sceneSteps, 2);
    EXPECT_EQ(fixed.steps + paused.steps + disabled.steps, 0);
    // One round of the loop with nothing else waiting steps it and returns.
    app.HandleMessage();
    EXPECT_EQ(running.steps, 3);
}

TEST(TimeDriverLoop, MinDeltaTimeSpacesTheSteps) {
    TApplication app;
    TCountingDriver driver(nullptr);
    driver.SetMinDeltaTime(0.5);
    app.ProcessMessages();  // the first step starts the clock
    app.ProcessMessages();
    EXPECT_EQ(driver.steps, 1);
    EXPECT_DOUBLE_EQ(driver.SecondsUntilDue(), 0.5);
    driver.clock = 0.5;
    app.ProcessMessages();
    EXPECT_EQ(driver.steps, 2);
    EXPECT_DOUBLE_EQ(driver.CurrentTime(), 0.5);
}

TEST(TimeDriverLoop, AStepMayFreeADriverThatHasNotSteppedYet) {
    TApplication app;
    TCountingDriver killer(nullptr);
    auto victim = std::make_unique<TCountingDriver>(nullptr);
    int victimSteps = 0;
    victim->SetOnProgress([&](TObject*, double, double) { ++victimSteps; });
    killer.SetOnProgress([&](TObject*, double, double) { victim.reset(); });
    // The killer was made first and steps first; the victim is gone before its turn.
    app.ProcessMessages();
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(victimSteps, 0);
}

}  // namespace
}  // namespace tovaro
