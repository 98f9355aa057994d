// TGLTimeDriver: the component that makes time pass for one or more scenes, calling their
// AdvanceTime with a step (deltaTime, newTime) each time it progresses.
//
// Two modes. In real time (tdmRealTime) a step advances by the time the monotonic clock moved
// since the previous step, times TimeMultiplier; a program with a message loop (the platform's
// TApplication) steps every enabled, unpaused real-time driver whenever nothing else is waiting,
// at most once every MinDeltaTime seconds, so a window program animates without a loop of its
// own. In fixed steps (tdmFixedStep) a step advances by exactly TimeMultiplier /
// FixedStepsPerSecond and step n reaches time n * TimeMultiplier / FixedStepsPerSecond computed
// afresh, not summed, so frame n of an off-screen render is the same on every machine; nothing
// steps such a driver but the program calling Progress.
//
// Paused, a driver's Progress does nothing and the time it was paused never reaches the scenes.
// Changing the mode, the rate, the multiplier or CurrentTime starts counting anew from the
// current time.
//
// The driver is owned like any component (by a form, or by the program); the scenes are plain
// references that free-notification clears. The loop only points at live drivers.
//
//   TGLTimeDriver driver(nullptr);
//   driver.SetMode(tdmFixedStep);
//   driver.SetFixedStepsPerSecond(30);
//   driver.AddScene(&scene);
//   for (int frame = 0; frame < 30; ++frame) { driver.Progress(); viewer.Render(); ... }
#pragma once

#include <cstdint>
#include <vector>

#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/scene/GLBaseSceneObject.h>

namespace tovaro {

class TGLScene;

enum TGLTimeDriverMode : std::uint8_t { tdmRealTime, tdmFixedStep };
inline constexpr const char* kTimeDriverModeNames[] = {"tdmRealTime", "tdmFixedStep"};

class TGLTimeDriver : public TComponent {
    TOVARO_CLASS(TGLTimeDriver)
public:
    explicit TGLTimeDriver(TComponent* owner);
    ~TGLTimeDriver() override;

    TGLTimeDriverMode Mode() const { return mMode; }
    void SetMode(TGLTimeDriverMode value);
    // Steps per second of the fixed-step mode: finite and above 0 (an assertion failure
    // otherwise). Default 60.
    double FixedStepsPerSecond() const { return mFixedStepsPerSecond; }
    void SetFixedStepsPerSecond(double value);
    // The factor scene time runs at against the driver's time: 2 runs twice as fast, 0 holds
    // the scenes still while steps go on, a negative factor runs time backwards. Finite.
    double TimeMultiplier() const { return mTimeMultiplier; }
    void SetTimeMultiplier(double value);
    bool Paused() const { return mPaused; }
    void SetPaused(bool value);
    // Whether a message loop steps the driver in real time; Progress works either way.
    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool value) { mEnabled = value; }
    // Real time: the least time, in seconds, between two steps the loop makes (0: whenever the
    // loop is idle). Finite and not negative.
    double MinDeltaTime() const { return mMinDeltaTime; }
    void SetMinDeltaTime(double value);

    // The scenes driven, in the order they are stepped. Scene is the first (null without);
    // setting it replaces the list by that scene alone (none for null). Adding a scene twice
    // keeps one entry.
    TGLScene* Scene() const { return mScenes.empty() ? nullptr : mScenes.front(); }
    void SetScene(TGLScene* scene);
    void AddScene(TGLScene* scene);
    void RemoveScene(TGLScene* scene);
    int SceneCount() const { return static_cast<int>(mScenes.size()); }
    TGLScene* Scenes(int index) const;

    // Fired after the scenes advanced, with the driver as sender.
    const TGLProgressEvent& OnProgress() const { return mOnProgress; }
    void SetOnProgress(const TGLProgressEvent& handler) { mOnProgress = handler; }

    // The time the scenes last reached (0 before the first step).
    double CurrentTime() const { return mCurrentTime; }
    // Sets the time the next step starts from; no step is made.
    void SetCurrentTime(double value);
    // Steps made since the last restart of the count.
    std::int64_t StepCount() const { return mSteps; }

    // One step of every driven scene, then OnProgress; nothing while paused, loading, or when
    // called again from within a step. Real time: the first step after a start, a resume or a
    // restart of the count advances by 0.
    void Progress();

    // Seconds on the clock real time is measured with (the monotonic clock); a program with a
    // clock of its own (a recorded session, a test) overrides it.
    virtual double ReadClock() const;
    // Real time: seconds until the loop should step the driver again (0 when due now).
    double SecondsUntilDue() const;

    // The drivers a message loop steps now: enabled, unpaused, in real time, not loading, in
    // the order they were made.
    static std::vector<TGLTimeDriver*> LoopDrivers();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Restart();

    TGLTimeDriverMode mMode = tdmRealTime;
    double mFixedStepsPerSecond = 60;
    double mTimeMultiplier = 1;
    double mMinDeltaTime = 0;
    bool mPaused = false;
    bool mEnabled = true;
    bool mStepping = false;
    // Restarting the count (mode, rate, multiplier, time, resume) sets these afresh.
    double mBaseTime = 0;
    std::int64_t mSteps = 0;
    bool mClockStarted = false;
    double mLastClock = 0;
    double mCurrentTime = 0;
    std::vector<TGLScene*> mScenes;
    TGLProgressEvent mOnProgress;
};

}  // namespace tovaro
