// The timer schedule and the timer component, on a clock the tests move by hand.
#include <gtest/gtest.h>

#include <limits>

#include "component/DescriptionWriter.h"
#include "platform/MessageQueue.h"
#include "platform/Timer.h"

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

}  // namespace
}  // namespace tovaro
