/*
 * Keeps a list of running timers with the time each is next due, and the component that puts
 * itself on and off that list. The setters end in UpdateTimer, which weighs all three running
 * conditions together. One tick goes through TakeDue, SetFiring and Finished in that order;
 * entries are found by timer pointer, so a timer stopped by its own handler is simply not found by
 * Finished.
 */
#include <tovaro/platform/Timer.h>

#include <time.h>

#include <algorithm>
#include <limits>

#include <tovaro/component/Properties.h>
#include <tovaro/platform/MessageQueue.h>

namespace tovaro {

std::int64_t MonotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ---- TTimerQueue ----

void TTimerQueue::Start(TTimer* timer, std::uint32_t intervalMs, std::int64_t now) {
    // Widened before multiplying: 5000 ms is 5,000,000,000 ns, too much for 32 bits.
    const std::int64_t interval = static_cast<std::int64_t>(intervalMs) * 1000000;
    for (TEntry& e : mEntries)
        if (e.timer == timer) {
            // The firing flag is left alone, so a restart from inside the handler lets no second
            // tick in.
            e.interval = interval;
            e.due = now + interval;
            return;
        }
    mEntries.push_back({timer, interval, now + interval, false});
}

void TTimerQueue::Stop(TTimer* timer) {
    std::erase_if(mEntries, [timer](const TEntry& e) { return e.timer == timer; });
}

bool TTimerQueue::Contains(const TTimer* timer) const {
    return std::any_of(mEntries.begin(), mEntries.end(),
                       [timer](const TEntry& e) { return e.timer == timer; });
}

// Between timers due at the same time, the one earlier in the list wins.
TTimer* TTimerQueue::TakeDue(std::int64_t now) {
    TEntry* best = nullptr;
    for (TEntry& e : mEntries)
        if (!e.firing && e.due <= now && (!best || e.due < best->due)) best = &e;
    if (!best) return nullptr;
    // From the tick itself, not from when it was due: a late tick leaves no backlog behind.
    best->due = now + best->interval;
    return best->timer;
}

// Also returns the maximum when every entry is firing.
std::int64_t TTimerQueue::NextDue() const {
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    for (const TEntry& e : mEntries)
        if (!e.firing) next = std::min(next, e.due);
    return next;
}

void TTimerQueue::SetFiring(TTimer* timer, bool firing) {
    for (TEntry& e : mEntries)
        if (e.timer == timer) e.firing = firing;
}

void TTimerQueue::Finished(TTimer* timer, std::int64_t now) {
    // With a 5 ms interval, a tick taken at 100 ms sets the due time to 105; if the handler
    // returns at 130, it moves to 135.
    for (TEntry& e : mEntries)
        if (e.timer == timer) {
            e.firing = false;
            // A handler that restarted its timer has set the due time itself.
            e.due = std::max(e.due, now + e.interval);
        }
}

// ---- TTimer ----

TOVARO_REGISTER_COMPONENT(TTimer, TComponent)

TOVARO_PUBLISHED(TTimer) {
    props.Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
    props.Integer("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
    props.Event("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

// The queue holds raw pointers, so the entry must go before the timer does.
TTimer::~TTimer() { TMessageQueue::Instance().Timers().Stop(this); }

void TTimer::SetEnabled(bool value) {
    if (value == mEnabled) return;
    mEnabled = value;
    UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t value) {
    if (value == mInterval) return;
    mInterval = value;
    UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& handler) {
    // There is no check for an equal value here, so assigning the same handler again also restarts
    // the interval.
    mOnTimer = handler;
    UpdateTimer();
}

bool TTimer::Running() const { return TMessageQueue::Instance().Timers().Contains(this); }

void TTimer::Timer() {
    if (mOnTimer) mOnTimer(this);
}

void TTimer::UpdateTimer() {
    TTimerQueue& queue = TMessageQueue::Instance().Timers();
    if (mEnabled && mInterval > 0 && mOnTimer) queue.Start(this, mInterval, MonotonicNow());
    else queue.Stop(this);
}

}  // namespace tovaro
