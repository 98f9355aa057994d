/*
 * Turns calls to Progress into time steps for a list of scenes, either from a clock or from a step
 * counter. Progress works out the step, stores the new time, passes the step to the scenes and
 * then to the event handler. The setters that change how time is counted go through Restart, which
 * makes the time reached the new base. A registry of live drivers, filled by the constructor and
 * emptied by the destructor, is what LoopDrivers filters for a message loop. Scenes are
 * referenced, not owned, and free notifications keep the list free of dead ones.
 */
#include <tovaro/scene/GLTimeDriver.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Properties.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

namespace {

// Every live driver, in the order made; the loop filters it. Drivers live on the loop's thread.
std::vector<TGLTimeDriver*>& LiveDrivers() {
    // Built on first use, inside the first driver's constructor, so a driver with static storage
    // finds it ready and is destroyed before it.
    static std::vector<TGLTimeDriver*> drivers;
    return drivers;
}

}  // namespace

TOVARO_REGISTER_COMPONENT(TGLTimeDriver, TComponent)

TOVARO_PUBLISHED(TGLTimeDriver) {
    props.Enum("Mode", &TGLTimeDriver::Mode, &TGLTimeDriver::SetMode, kTimeDriverModeNames).Default(tdmRealTime);
    props.Double("FixedStepsPerSecond", &TGLTimeDriver::FixedStepsPerSecond,
                 &TGLTimeDriver::SetFixedStepsPerSecond)
        .Default(60.0);
    props.Double("TimeMultiplier", &TGLTimeDriver::TimeMultiplier, &TGLTimeDriver::SetTimeMultiplier).Default(1.0);
    props.Double("MinDeltaTime", &TGLTimeDriver::MinDeltaTime, &TGLTimeDriver::SetMinDeltaTime).Default(0.0);
    props.Boolean("Paused", &TGLTimeDriver::Paused, &TGLTimeDriver::SetPaused).Default(false);
    props.Boolean("Enabled", &TGLTimeDriver::Enabled, &TGLTimeDriver::SetEnabled).Default(true);
    props.Component("Scene", &TGLTimeDriver::Scene, &TGLTimeDriver::SetScene);
    props.Event("OnProgress", &TGLTimeDriver::OnProgress, &TGLTimeDriver::SetOnProgress);
}

TGLTimeDriver::TGLTimeDriver(TComponent* owner) : TComponent(owner) { LiveDrivers().push_back(this); }

TGLTimeDriver::~TGLTimeDriver() {
    auto& drivers = LiveDrivers();
    drivers.erase(std::remove(drivers.begin(), drivers.end(), this), drivers.end());
    // A scene may outlive the driver, so it must stop holding a pointer to it.
    for (TGLScene* scene : mScenes) scene->RemoveFreeNotification(this);
    mScenes.clear();
}

void TGLTimeDriver::Restart() {
    // Fixed steps are computed from this base. With 60 steps per second, 30 steps reach 0.5; if
    // the multiplier then becomes 2, the next step gives 0.5 + 1 * 2 / 60, about 0.533. With the
    // old base and count it would jump to 31 * 2 / 60, about 1.033.
    mBaseTime = mCurrentTime;
    mSteps = 0;
    mClockStarted = false;
}

void TGLTimeDriver::SetMode(TGLTimeDriverMode value) {
    if (value == mMode) return;
    mMode = value;
    Restart();
}

void TGLTimeDriver::SetFixedStepsPerSecond(double value) {
    Assert(std::isfinite(value) && value > 0,
           "TGLTimeDriver.SetFixedStepsPerSecond: a finite number of steps above 0 expected");
    if (value == mFixedStepsPerSecond) return;
    mFixedStepsPerSecond = value;
    Restart();
}

void TGLTimeDriver::SetTimeMultiplier(double value) {
    Assert(std::isfinite(value), "TGLTimeDriver.SetTimeMultiplier: a finite factor expected");
    if (value == mTimeMultiplier) return;
    mTimeMultiplier = value;
    Restart();
}

void TGLTimeDriver::SetPaused(bool value) {
    if (value == mPaused) return;
    mPaused = value;
    // The time spent paused must not reach the scenes as one long step.
    if (!mPaused) Restart();
}

void TGLTimeDriver::SetMinDeltaTime(double value) {
    Assert(std::isfinite(value) && value >= 0,
           "TGLTimeDriver.SetMinDeltaTime: a finite number of seconds, not negative, expected");
    // No restart here: the gap only affects SecondsUntilDue, never the time the scenes get.
    // Progress itself does not enforce it.
    mMinDeltaTime = value;
}

void TGLTimeDriver::SetCurrentTime(double value) {
    Assert(std::isfinite(value), "TGLTimeDriver.SetCurrentTime: a finite time expected");
    // Must come before Restart, which copies it into the base of the fixed steps.
    mCurrentTime = value;
    Restart();
}

void TGLTimeDriver::SetScene(TGLScene* scene) {
    if (mScenes.size() == 1 && mScenes.front() == scene) return;
    for (TGLScene* s : mScenes) s->RemoveFreeNotification(this);
    mScenes.clear();
    AddScene(scene);
}

void TGLTimeDriver::AddScene(TGLScene* scene) {
    if (!scene || std::find(mScenes.begin(), mScenes.end(), scene) != mScenes.end()) return;
    mScenes.push_back(scene);
    scene->FreeNotification(this);
}

void TGLTimeDriver::RemoveScene(TGLScene* scene) {
    auto it = std::find(mScenes.begin(), mScenes.end(), scene);
    if (it == mScenes.end()) return;
    mScenes.erase(it);
    scene->RemoveFreeNotification(this);
}

TGLScene* TGLTimeDriver::Scenes(int index) const {
    Assert(index >= 0 && index < SceneCount(), "TGLTimeDriver.Scenes: an index within the scene list expected");
    return mScenes[static_cast<std::size_t>(index)];
}

void TGLTimeDriver::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) return;
    // Compares addresses only, so a component that was never in the list changes nothing.
    mScenes.erase(std::remove(mScenes.begin(), mScenes.end(), component), mScenes.end());
}

double TGLTimeDriver::ReadClock() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double TGLTimeDriver::SecondsUntilDue() const {
    if (!mClockStarted || mMinDeltaTime <= 0) return 0;
    // With the last step at 10.0, a gap of 0.02 and the clock at 10.005, this gives 0.015; once
    // the gap has passed, the maximum holds it at 0.
    return std::max(0.0, mLastClock + mMinDeltaTime - ReadClock());
}

void TGLTimeDriver::Progress() {
    if (mPaused || mStepping || IsLoading()) return;
    TProgressStep step{};
    if (mMode == tdmFixedStep) {
        ++mSteps;
        step.deltaTime = mTimeMultiplier / mFixedStepsPerSecond;
        step.newTime = mBaseTime + static_cast<double>(mSteps) * mTimeMultiplier / mFixedStepsPerSecond;
    } else {
        const double now = ReadClock();
        if (!mClockStarted) {
            mClockStarted = true;
            mLastClock = now;
        }
        step.deltaTime = (now - mLastClock) * mTimeMultiplier;
        step.newTime = mCurrentTime + step.deltaTime;
        mLastClock = now;
        ++mSteps;
    }
    // Stored before the scenes run, so handlers read the new time, and one that sets CurrentTime
    // has its value kept for the next step.
    mCurrentTime = step.newTime;

    mStepping = true;
    struct TStepEnd {
        bool& stepping;
        // Runs on an exception too; a flag left set would make every later Progress return at
        // once.
        ~TStepEnd() { stepping = false; }
    } stepEnd{mStepping};
    // A handler may free a scene or take it out of the list meanwhile.
    const std::vector<TGLScene*> scenes = mScenes;
    for (TGLScene* scene : scenes)
        if (std::find(mScenes.begin(), mScenes.end(), scene) != mScenes.end()) scene->AdvanceTime(step);
    if (mOnProgress) mOnProgress(this, step.deltaTime, step.newTime);
}

std::vector<TGLTimeDriver*> TGLTimeDriver::LoopDrivers() {
    std::vector<TGLTimeDriver*> result;
    // MinDeltaTime is not looked at here; SecondsUntilDue answers that for each driver. The result
    // is a snapshot, so its pointers hold only while those drivers live.
    for (TGLTimeDriver* d : LiveDrivers())
        if (d->mEnabled && !d->mPaused && d->mMode == tdmRealTime && !d->IsLoading() && !d->IsDestroying())
            result.push_back(d);
    return result;
}

}  // namespace tovaro
