// The change-reporting bases of the engine: every property object (coordinates, colours, face
// properties, materials, fog, buffers) is a TGLUpdateAbleObject that reports a change upwards to
// its owner, and every engine component is a TGLUpdateAbleComponent that passes it on to the
// component above it, until a scene object or the scene turns it into a repaint.
//
// A property object is owned (and freed) by the object it reports to, which is fixed at
// construction. Components follow the component model: their owner component frees them.
#pragma once

#include <cstdint>

#include "base/Events.h"
#include "component/Component.h"

namespace tovaro {

// One step of simulated time handed down the scene tree. The unit is the caller's; nothing in the
// engine produces these values by itself.
struct TProgressStep {
    double deltaTime;
    double newTime;
};

class TGLUpdateAbleObject : public TPersistent {
    TOVARO_CLASS(TGLUpdateAbleObject)
public:
    explicit TGLUpdateAbleObject(TPersistent* owner);

    // Reports a change: tells the owner (an update-able object or component) with this object as
    // the sender, then fires OnChangeSignal. Does nothing while updates are suspended or without
    // owner. The sender argument is ignored: each level names itself to the level above.
    virtual void SignalChange(TObject* sender);

    // Suspension of change reporting, counted. EndUpdate that brings the count back to 0 reports
    // one change for the whole batch; an unbalanced EndUpdate is an assertion failure
    // ("Unbalanced Begin/EndUpdate") that leaves the count at 0.
    void BeginUpdate() { ++mUpdating; }
    void EndUpdate();
    int32_t UpdateCount() const { return mUpdating; }

    TPersistent* Owner() const { return mOwner; }
    TPersistent* GetOwner() const override { return mOwner; }

    const TNotifyEvent& OnChangeSignal() const { return mOnChangeSignal; }
    void SetOnChangeSignal(const TNotifyEvent& handler) { mOnChangeSignal = handler; }

private:
    TPersistent* mOwner;
    int32_t mUpdating = 0;
    TNotifyEvent mOnChangeSignal;
};

// A component that takes part in the passing of time.
class TGLCadenceAbleComponent : public TComponent {
    TOVARO_CLASS(TGLCadenceAbleComponent)
public:
    explicit TGLCadenceAbleComponent(TComponent* owner) : TComponent(owner) {}

    virtual void AdvanceTime(const TProgressStep& step);
};

class TGLUpdateAbleComponent : public TGLCadenceAbleComponent {
    TOVARO_CLASS(TGLUpdateAbleComponent)
public:
    explicit TGLUpdateAbleComponent(TComponent* owner) : TGLCadenceAbleComponent(owner) {}

    // Passes the change to the owner component, which must itself be update-able (EInvalidCast
    // otherwise). Scene objects and the scene replace this with their own routing.
    virtual void SignalChange(TObject* sender);
};

}  // namespace tovaro
