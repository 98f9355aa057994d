// TTimer, the message loop's periodic timer component, and TTimerQueue, the schedule the loop
// keeps of the running timers.
//
// A timer ticks only from the message loop, between other messages, on the thread that runs the
// loop. Ticks coalesce: a timer has at most one tick waiting, and after a tick the next one is
// due a full interval after the tick's handler returned. A loop that was busy for 100 ms
// therefore gives a 5 ms timer one tick, not twenty, and a handler slower than its interval
// still leaves the loop the interval for the paint it asked for: the work per tick decides how
// fast things go, never a backlog.
//
// A timer runs while it is Enabled, its Interval is above 0 and it has an OnTimer handler; any
// change to one of the three starts the interval anew. Timers are owned like any component (a
// form owns the timers of its description); the queue only points at running ones.
#pragma once

#include <cstdint>
#include <vector>

#include <tovaro/base/Events.h>
#include <tovaro/component/Component.h>

namespace tovaro {

class TTimer;

// Nanoseconds on CLOCK_MONOTONIC.
std::int64_t MonotonicNow();

class TTimerQueue {
public:
    // (Re)starts timer: its next tick is due intervalMs after now.
    void Start(TTimer* timer, std::uint32_t intervalMs, std::int64_t now);
    void Stop(TTimer* timer);
    bool Contains(const TTimer* timer) const;
    bool Empty() const { return mEntries.empty(); }

    // The timer whose tick is most overdue at now, with its next tick moved to now + interval;
    // null when none is due. Timers whose handler is running are skipped.
    TTimer* TakeDue(std::int64_t now);
    // When the next tick is due; INT64_MAX without running timers.
    std::int64_t NextDue() const;

    // Marks a timer's handler as running (no tick of it is taken meanwhile).
    void SetFiring(TTimer* timer, bool firing);
    // The handler returned at now: the next tick is due an interval later.
    void Finished(TTimer* timer, std::int64_t now);

private:
    struct TEntry {
        TTimer* timer;
        std::int64_t interval;
        std::int64_t due;
        bool firing;
    };
    std::vector<TEntry> mEntries;
};

class TTimer : public TComponent {
    TOVARO_CLASS(TTimer)
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool value);
    // Milliseconds; 0 stops the timer.
    std::uint32_t Interval() const { return mInterval; }
    void SetInterval(std::uint32_t value);
    TNotifyEvent OnTimer() const { return mOnTimer; }
    void SetOnTimer(const TNotifyEvent& handler);

    // Whether the message loop schedules ticks for it now.
    bool Running() const;

protected:
    // Calls OnTimer; the message loop calls it once per tick.
    virtual void Timer();

private:
    friend class TApplication;
    void UpdateTimer();

    bool mEnabled = true;
    std::uint32_t mInterval = 1000;
    TNotifyEvent mOnTimer;
};

}  // namespace tovaro
