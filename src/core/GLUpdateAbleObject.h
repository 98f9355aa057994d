// The change-reporting bases of the engine: every property object (coordinates, colours, face
// properties, materials, fog, buffers) is a TGLUpdateAbleObject that reports a change upwards to
// its owner, and every engine component is a TGLUpdateAbleComponent that passes it on to the
// component above it, until a scene object or the scene turns it into a repaint.
//
// A property object is owned (and freed) by the object it reports to, which is fixed at
// construction. Components follow the component model: their owner component frees them.
#pragma once

#include <cstdint>

#include <tovaro/base/Events.h>
#include <tovaro/base/VectorTypes.h>
#include <tovaro/component/Component.h>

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

    // Empty unless set. Handlers and recorded defaults are rare (a few per scene, or only with
    // an editing tool's RecordDefaultCoordinates), while colours and coordinates number several
    // per scene object: they live in a table beside the objects, and a flag says which object
    // has an entry, so the common object carries neither.
    const TNotifyEvent& OnChangeSignal() const;
    void SetOnChangeSignal(const TNotifyEvent& handler);

    ~TGLUpdateAbleObject() override;

protected:
    // The value a stored form may omit (colours and coordinates); null when none was recorded.
    const TVec4f* RecordedDefault() const;
    void SetRecordedDefault(const TVec4f& value);

private:
    enum : uint8_t { kHasChangeSignal = 1, kHasRecordedDefault = 2 };
    void DropSideEntry(uint8_t flag);

    TPersistent* mOwner;
    int32_t mUpdating = 0;
    uint8_t mSideFlags = 0;
    // Derived classes place their first small members in the bytes after this one.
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
