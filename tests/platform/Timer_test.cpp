// The timer schedule and the timer component, on a clock the tests move by hand.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <limits>
#include <string>

#include <tovaro/base/Exceptions.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Dialogs.h>
#include <tovaro/platform/Application.h>
#include <tovaro/platform/MessageQueue.h>
#include <tovaro/platform/Timer.h>

namespace tovaro {
namespace {

constexpr std::int64_t kMs = 1000000;

// Timers for the schedule; the queue compares them by address only.
struct TTimers {
    TTimer a{nullptr};
    TTimer b{nullptr};
};

TEST(TimerQueue, ALateLoopGetsOneTickAndTheNextOneAFullIntervalLater) {
    TTimers t;
    TTimerQueue queue;
    queue.Start(&t.a, 5, 0);
    EXPECT_EQ(queue.NextDue(), 5 * kMs);
    EXPECT_EQ(queue.TakeDue(4 * kMs), nullptr);
    // The loop was busy for 100 ms: twenty intervals passed, one tick waits.
    EXPECT_EQ(queue.TakeDue(100 * kMs), &t.a);
    EXPECT_EQ(queue.TakeDue(100 * kMs), nullptr);
    EXPECT_EQ(queue.NextDue(), 105 * kMs);
    EXPECT_EQ(queue.TakeDue(104 * kMs), nullptr);
    EXPECT_EQ(queue.TakeDue(105 * kMs), &t.a);
}

TEST(TimerQueue, ASlowHandlerLeavesAFullIntervalAfterItReturns) {
    TTimers t;
    TTimerQueue queue;
    queue.Start(&t.a, 5, 0);
    ASSERT_EQ(queue.TakeDue(5 * kMs), &t.a);
    queue.SetFiring(&t.a, true);
    queue.Finished(&t.a, 13 * kMs);  // the handler took 8 ms
    EXPECT_EQ(queue.NextDue(), 18 * kMs);
    EXPECT_EQ(queue.TakeDue(17 * kMs), nullptr) << "room for the paint the tick asked for";
    EXPECT_EQ(queue.TakeDue(18 * kMs), &t.a);
}

TEST(TimerQueue, TheMostOverdueTimerGoesFirstAndRunningHandlersAreSkipped) {
    TTimers t;
    TTimerQueue queue;
    queue.Start(&t.a, 50, 0);
    queue.Start(&t.b, 10, 0);
    EXPECT_EQ(queue.TakeDue(60 * kMs), &t.b);
    EXPECT_EQ(queue.TakeDue(60 * kMs), &t.a);

    queue.SetFiring(&t.b, true);
    EXPECT_EQ(queue.TakeDue(1000 * kMs), &t.a);
    EXPECT_EQ(queue.TakeDue(1000 * kMs), nullptr) << "b's handler is still running";
    EXPECT_EQ(queue.NextDue(), 1050 * kMs) << "a running timer does not wake the loop";
    queue.SetFiring(&t.b, false);
    EXPECT_EQ(queue.TakeDue(1000 * kMs), &t.b);
}

TEST(TimerQueue, RestartingMovesTheTickAndStoppingForgetsTheTimer) {
    TTimers t;
    TTimerQueue queue;
    queue.Start(&t.a, 10, 0);
    queue.Start(&t.a, 30, 5 * kMs);
    EXPECT_EQ(queue.NextDue(), 35 * kMs);
    queue.Stop(&t.a);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.NextDue(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(queue.TakeDue(1000 * kMs), nullptr);
}

class TTimerOwner : public TComponent {
public:
    using TComponent::TComponent;
    void Tick(TObject*) { ++ticks; }
    int ticks = 0;
};

TEST(Timer, RunsOnlyWhenEnabledWithAnIntervalAndAHandler) {
    TTimerOwner owner;
    auto* timer = new TTimer(&owner);
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 1000u);
    EXPECT_FALSE(timer->Running()) << "no handler";
    timer->SetOnTimer(TNotifyEvent::Bind<&TTimerOwner::Tick>(&owner));
    EXPECT_TRUE(timer->Running());
    timer->SetInterval(0);
    EXPECT_FALSE(timer->Running());
    timer->SetInterval(5);
    EXPECT_TRUE(timer->Running());
    timer->SetEnabled(false);
    EXPECT_FALSE(timer->Running());
    timer->SetEnabled(true);
    EXPECT_TRUE(timer->Running());
    TTimerQueue& queue = TMessageQueue::Instance().Timers();
    timer->Free();
    EXPECT_FALSE(queue.Contains(timer)) << "a freed timer leaves the schedule";
}

TEST(Timer, StoresOnlyWhatDiffersFromTheDefaults) {
    TTimerOwner owner;
    owner.SetName("Owner");
    auto* timer = new TTimer(&owner);
    timer->SetName("Timer1");
    EXPECT_EQ(WriteDescription(*timer), "object Timer1: TTimer\nend\n");
    timer->SetInterval(5);
    timer->SetEnabled(false);
    EXPECT_EQ(WriteDescription(*timer),
              "object Timer1: TTimer\n  Enabled = False\n  Interval = 5\nend\n");
}

// A watched timer whose handler lets the message loop run under it, as a long job that keeps its
// windows alive does, or as the message window of the error it raised does; and a second timer
// that shows the loop really ran meanwhile.
class TNestedTicks : public TComponent {
public:
    explicit TNestedTicks(TApplication& app) : TComponent(nullptr), mApp(app) {
        watched = new TTimer(this);
        watched->SetInterval(1);
        watched->SetOnTimer(TNotifyEvent::Bind<&TNestedTicks::Watched>(this));
        other = new TTimer(this);
        other->SetInterval(1);
        other->SetOnTimer(TNotifyEvent::Bind<&TNestedTicks::Other>(this));
    }

    void Watched(TObject*) {
        ++calls;
        struct TDepth {
            int& depth;
            ~TDepth() { --depth; }
        } level{++depth};
        deepest = std::max(deepest, depth);
        if (depth > 1) return;  // a re-entered tick ends here, so a broken guard fails, not hangs
        if (raise) throw Exception("tick failed");
        RunLoopForOtherTicks(3);
    }
    void Other(TObject*) { ++otherTicks; }

    // Runs the loop until the other timer ticked n more times (at most two seconds); each round
    // starts after both timers' intervals have passed.
    void RunLoopForOtherTicks(int n) {
        const int target = otherTicks + n;
        const std::int64_t deadline = MonotonicNow() + 2000 * kMs;
        while (otherTicks < target && MonotonicNow() < deadline) {
            const timespec pause{0, 2 * kMs};
            nanosleep(&pause, nullptr);
            mApp.ProcessMessages();
        }
    }
    // Runs the loop until the watched timer has been called n times in all (at most two seconds).
    void RunLoopUntilCalls(int n) {
        const std::int64_t deadline = MonotonicNow() + 2000 * kMs;
        while (calls < n && MonotonicNow() < deadline) {
            const timespec pause{0, 2 * kMs};
            nanosleep(&pause, nullptr);
            mApp.ProcessMessages();
        }
    }

    TTimer* watched = nullptr;
    TTimer* other = nullptr;
    bool raise = false;
    int calls = 0;
    int depth = 0;
    int deepest = 0;
    int otherTicks = 0;

private:
    TApplication& mApp;
};

TEST(TimerTicks, AHandlerThatRunsTheLoopIsNotEnteredAgainMeanwhile) {
    TApplication app;
    TNestedTicks ticks(app);
    ticks.RunLoopUntilCalls(1);
    ASSERT_EQ(ticks.calls, 1);
    EXPECT_GE(ticks.otherTicks, 3) << "the loop ran under the handler";
    EXPECT_EQ(ticks.deepest, 1);
    // Once it returned the timer ticks again.
    ticks.RunLoopUntilCalls(2);
    EXPECT_EQ(ticks.calls, 2);
    EXPECT_EQ(ticks.deepest, 1);
}

TEST(TimerTicks, AHandlerThatRaisesIsNotEnteredAgainWhileItsErrorIsShown) {
    TApplication app;
    TNestedTicks ticks(app);
    ticks.raise = true;
    std::vector<std::string> shown;
    int callsWhenShown = 0;
    // The message window runs the loop until it is dismissed.
    TDialogHooks messageWindow;
    messageWindow.showInformation = [&](const std::string& text) {
        shown.push_back(text);
        callsWhenShown = ticks.calls;
        ticks.RunLoopForOtherTicks(3);
    };
    TScopedDialogHooks dialogs(messageWindow);
    ticks.RunLoopUntilCalls(1);
    ASSERT_EQ(shown, std::vector<std::string>{"tick failed"});
    EXPECT_GE(ticks.otherTicks, 3) << "the loop ran under the message window";
    EXPECT_EQ(ticks.calls, callsWhenShown) << "no tick of the failing timer while its error was up";
    EXPECT_EQ(ticks.deepest, 1);
    // After the window the timer ticks (and fails) again: one window per failed tick.
    ticks.RunLoopUntilCalls(2);
    EXPECT_EQ(ticks.calls, 2);
    EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
}  // namespace tovaro
