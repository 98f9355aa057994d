// The process's message queue: what the message loop (TApplication) works through besides the X
// events themselves. Windows register here so an X event finds its control; invalidated windows
// wait here for their one merged paint; running timers wait here for their ticks; the control
// holding the pointer during a drag is kept here.
//
// One instance per process, used only from the thread that runs the message loop. It owns
// nothing: controls and timers add and remove themselves, and it only points at them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <tovaro/platform/InputTranslation.h>
#include <tovaro/platform/Timer.h>

namespace tovaro {

class TControl;
class TWinControl;

class TMessageQueue {
public:
    static TMessageQueue& Instance();

    // Live controls, by the serial each gets at construction.
    std::uint64_t AddControl(TControl* control);
    void RemoveControl(std::uint64_t serial);
    bool IsLive(std::uint64_t serial) const { return mControls.count(serial) != 0; }

    void AddWindow(unsigned long window, TWinControl* control);
    void RemoveWindow(unsigned long window);
    TWinControl* FindWindow(unsigned long window) const;

    // Paints, in the order they were asked for. Each control is queued at most once.
    void SchedulePaint(TWinControl* control);
    void CancelPaint(TWinControl* control);
    bool HasPaints() const { return !mPaints.empty(); }
    // Takes the oldest waiting paint of a showing control; paints of controls not showing are
    // dropped (their window gets an exposure when it is shown). Null when none is left.
    TWinControl* TakePaint();

    TTimerQueue& Timers() { return mTimers; }

    // The control that receives the pointer while a button is held, and the window the press
    // arrived on (its coordinates are relative to that window).
    TControl* CaptureControl() const { return mCapture; }
    unsigned long CaptureWindow() const { return mCaptureWindow; }
    void SetCapture(TControl* control, unsigned long window);
    void ReleaseCapture() { SetCapture(nullptr, 0); }

    TClickTracker& Clicks() { return mClicks; }

private:
    TMessageQueue() = default;

    std::uint64_t mNextSerial = 1;
    std::unordered_map<std::uint64_t, TControl*> mControls;
    std::unordered_map<unsigned long, TWinControl*> mWindows;
    std::vector<TWinControl*> mPaints;
    TTimerQueue mTimers;
    TControl* mCapture = nullptr;
    unsigned long mCaptureWindow = 0;
    TClickTracker mClicks;
};

}  // namespace tovaro
