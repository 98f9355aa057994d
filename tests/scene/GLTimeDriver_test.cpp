// The time driver: exact fixed steps, real time from a clock, pause and speed, several scenes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLTimeDriver.h>

namespace tovaro {
namespace {

// The steps a scene received, as (deltaTime, newTime).
struct TStepLog {
    // Grows by one pair for each call of the handler, so its size counts the steps made and a
    // paused driver shows up as a log that stopped growing.
    std::vector<std::pair<double, double>> steps;
    // The handler keeps a pointer to this log, so the log must stay where it is for as long as the
    // scene is stepped.
    void Watch(TGLScene& scene) {
        scene.SetOnProgress([this](TObject*, double dt, double t) { steps.emplace_back(dt, t); });
    }
};

// Real time read from a clock the test sets.
class TManualClockDriver : public TGLTimeDriver {
public:
    using TGLTimeDriver::TGLTimeDriver;
    // Starting away from zero matters: a driver that took its first reading as elapsed time would
    // log a step of 100 instead of the 0 the test expects.
    double now = 100;
    double ReadClock() const override { return now; }
};

TEST(GLTimeDriver, FixedStepsReachExactTimesWithoutSumming) {
    struct TCase {
        double fps;
        double multiplier;
    };
    // Neither 29.97 nor 0.1 is exact in binary, so a time built by adding up steps would drift
    // from the quotient. The negative multiplier runs time backwards: at 24 steps a second and -2,
    // step 12 stands at -1.
    for (const TCase c : {TCase{30, 1}, TCase{29.97, 1}, TCase{60, 0.1}, TCase{24, -2}}) {
        TGLScene scene(nullptr);
        TStepLog log;
        log.Watch(scene);
        TGLTimeDriver driver(nullptr);
        driver.SetMode(tdmFixedStep);
        driver.SetFixedStepsPerSecond(c.fps);
        driver.SetTimeMultiplier(c.multiplier);
        driver.AddScene(&scene);
        for (int i = 0; i < 1000; ++i) driver.Progress();
        ASSERT_EQ(log.steps.size(), 1000u);
        // The order of the operations is part of what is checked: n * multiplier is rounded first
        // and then divided, which can differ in the last bit from n times the finished step.
        for (int n = 1; n <= 1000; ++n) {
            // Bit for bit what n * multiplier / fps gives: the same on every machine.
            ASSERT_EQ(log.steps[n - 1].second, n * c.multiplier / c.fps) << c.fps << " step " << n;
            // The delta is the quotient itself, not the difference of two neighbouring times,
            // which would carry their rounding.
            ASSERT_EQ(log.steps[n - 1].first, c.multiplier / c.fps);
        }
        EXPECT_EQ(driver.CurrentTime(), 1000 * c.multiplier / c.fps);
    }
}

TEST(GLTimeDriver, PauseHoldsTimeAndSpeedChangesContinueFromTheCurrentTime) {
    TGLScene scene(nullptr);
    TStepLog log;
    log.Watch(scene);
    TGLTimeDriver driver(nullptr);
    driver.SetMode(tdmFixedStep);
    driver.SetFixedStepsPerSecond(10);
    driver.SetScene(&scene);
    driver.Progress();
    driver.Progress();  // 0.2
    driver.SetPaused(true);
    driver.Progress();
    EXPECT_EQ(log.steps.size(), 2u) << "a paused driver makes no step";
    driver.SetPaused(false);
    // The new speed applies only from 0.2 onwards: steps of 3 / 10 lead to 0.5 and 0.8. Applied to
    // the whole count of steps, it would make the third one jump to 3 * 3 / 10 = 0.9.
    driver.SetTimeMultiplier(3);
    driver.Progress();
    driver.Progress();
    ASSERT_EQ(log.steps.size(), 4u);
    EXPECT_DOUBLE_EQ(log.steps[2].second, 0.2 + 0.3);
    EXPECT_DOUBLE_EQ(log.steps[3].second, 0.2 + 0.6);
    EXPECT_DOUBLE_EQ(log.steps[3].first, 0.3);

    // Setting the time moves the base that steps are counted from and keeps the speed, so the next
    // step ends at 5 + 0.3.
    driver.SetCurrentTime(5);
    driver.Progress();
    EXPECT_DOUBLE_EQ(log.steps.back().second, 5.3);
}

TEST(GLTimeDriver, RealTimeFollowsTheClockScaledAndSkipsThePause) {
    TGLScene scene(nullptr);
    TStepLog log;
    log.Watch(scene);
    TManualClockDriver driver(nullptr);
    driver.AddScene(&scene);
    driver.Progress();  // starts the clock: a step of 0
    driver.now += 0.5;
    driver.Progress();
    driver.SetTimeMultiplier(2);
    driver.Progress();  // the count starts anew: 0
    driver.now += 0.25;
    driver.Progress();
    driver.SetPaused(true);
    driver.now += 10;  // never reaches the scene
    driver.Progress();
    driver.SetPaused(false);
    driver.Progress();
    driver.now += 1;
    driver.Progress();
    // Seven calls of Progress give six pairs, as the paused one logs nothing. The last is one
    // second at double speed, from 1.0 to 3.0. The clock values are exact in binary, so plain
    // equality works.
    const std::vector<std::pair<double, double>> expected = {
        {0, 0}, {0.5, 0.5}, {0, 0.5}, {0.5, 1.0}, {0, 1.0}, {2, 3.0}};
    EXPECT_EQ(log.steps, expected);
}

TEST(GLTimeDriver, DrivesEveryScene_ForgetsFreedOnes_AndReportsItsOwnStep) {
    auto first = MakeComponent<TGLScene>(nullptr);
    auto second = MakeComponent<TGLScene>(nullptr);
    std::vector<std::string> order;
    first->SetOnProgress([&](TObject*, double, double) { order.push_back("first"); });
    second->SetOnProgress([&](TObject*, double, double) { order.push_back("second"); });
    TGLTimeDriver driver(nullptr);
    driver.SetMode(tdmFixedStep);
    driver.AddScene(first.get());
    driver.AddScene(second.get());
    // Adding a scene a second time keeps the single entry; otherwise "first" would appear twice in
    // the order below.
    driver.AddScene(first.get());
    EXPECT_EQ(driver.SceneCount(), 2);
    TObject* sender = nullptr;
    driver.SetOnProgress([&](TObject* s, double, double) {
        sender = s;
        order.push_back("driver");
    });
    driver.Progress();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "driver"}));
    EXPECT_EQ(sender, &driver);

    // A scene freed by a handler in the middle of a step is not stepped afterwards.
    order.clear();
    // This replaces the handler that logged "first", so only the driver's own entry is left,
    // provided the freed scene is really passed over.
    first->SetOnProgress([&](TObject*, double, double) { second.reset(); });
    driver.Progress();
    EXPECT_EQ(order, (std::vector<std::string>{"driver"}));
    EXPECT_EQ(driver.SceneCount(), 1);
    first.reset();
    EXPECT_EQ(driver.Scene(), nullptr);
    // With no scene left there is nothing to compare: the step only has to return normally.
    driver.Progress();
}

TEST(GLTimeDriver, RefusesRatesThatCannotGiveATime) {
    TGLTimeDriver driver(nullptr);
    // NaN compares false with everything, so a check that merely looks for values at or below zero
    // would let it through.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(driver.SetFixedStepsPerSecond(bad), EAssertionFailed) << bad;
    EXPECT_THROW(driver.SetTimeMultiplier(std::numeric_limits<double>::quiet_NaN()), EAssertionFailed);
    EXPECT_THROW(driver.SetMinDeltaTime(-0.5), EAssertionFailed);
    EXPECT_EQ(driver.FixedStepsPerSecond(), 60);
}

TEST(GLTimeDriver, LoopDriversAreTheRunningRealTimeOnes) {
    // The last three each differ from the first in a single setting. The whole list is compared,
    // so a driver left alive elsewhere in the program would also fail this.
    TGLTimeDriver realTime(nullptr), fixed(nullptr), paused(nullptr), disabled(nullptr);
    fixed.SetMode(tdmFixedStep);
    paused.SetPaused(true);
    disabled.SetEnabled(false);
    EXPECT_EQ(TGLTimeDriver::LoopDrivers(), std::vector<TGLTimeDriver*>{&realTime});
}

TEST(GLTimeDriver, IsReadFromADescriptionWithItsScene) {
    auto root = ReadRootDescription(
        "object Form1: TComponent\n"
        "  object GLScene1: TGLScene\n"
        "  end\n"
        "  object Driver1: TGLTimeDriver\n"
        "    Mode = tdmFixedStep\n"
        "    FixedStepsPerSecond = 25\n"
        "    TimeMultiplier = 0.5\n"
        "    Scene = GLScene1\n"
        "  end\n"
        "end\n");
    auto* driver = dynamic_cast<TGLTimeDriver*>(root->FindComponent("Driver1"));
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->Mode(), tdmFixedStep);
    EXPECT_EQ(driver->Scene(), root->FindComponent("GLScene1"));
    driver->Progress();
    EXPECT_EQ(driver->CurrentTime(), 0.5 / 25);
}

}  // namespace
}  // namespace tovaro
