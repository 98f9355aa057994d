// Behaviours and effects: the optional add-ons a scene object carries in two polymorphic
// collections. A behaviour reacts to the passing of time; an effect is a behaviour that may also
// draw before or after its object. The engine defines the framework only: the base classes do
// nothing and no concrete class is registered, so stored behaviours cannot be read back until a
// program links and registers its own classes.
//
// A scene object creates its collections on first access and frees them with itself; a
// collection owns its items.
#pragma once

#include <tovaro/base/XCollection.h>
#include <tovaro/core/GLUpdateAbleObject.h>

namespace tovaro {

class TGLBaseSceneObject;
struct TRenderContextInfo;

// The root of behaviours and effects: an item of a scene object's collection that hears the time pass.
class TGLBaseBehaviour : public TXCollectionItem {
    TOVARO_CLASS(TGLBaseBehaviour)
public:
    explicit TGLBaseBehaviour(TXCollection* owner) : TXCollectionItem(owner) {}

    // The stored data is the version (0) alone; the name is not stored.
    void WriteItemData(TVirtualWriter& writer) const override;
    void ReadItemData(TVirtualReader& reader) override;

    virtual void AdvanceTime(const TProgressStep& step);
    // The scene object that carries the collection, or null for a free item.
    TGLBaseSceneObject* OwnerBaseSceneObject() const;
};

// A behaviour: what a program derives to make an object react to time; lives in Behaviours.
class TGLBehaviour : public TGLBaseBehaviour {
    TOVARO_CLASS(TGLBehaviour)
public:
    explicit TGLBehaviour(TXCollection* owner) : TGLBaseBehaviour(owner) {}
};

// When an effect draws: before its object, after it, or once the whole tree is drawn. The
// engine defines no drawing effect; a subclass that draws says which kind it is.
enum TGLEffectKind : uint8_t { ekNone, ekBeforeDraw, ekAfterDraw, ekFrameEnd };

class TGLSceneBuffer;

// An effect: a behaviour that may also draw before and after its object; lives in Effects.
class TGLObjectEffect : public TGLBehaviour {
    TOVARO_CLASS(TGLObjectEffect)
public:
    explicit TGLObjectEffect(TXCollection* owner) : TGLBehaviour(owner) {}

    // ekNone here: a plain effect never draws.
    virtual TGLEffectKind EffectKind() const { return ekNone; }

    // Draws the effect; the buffer and the render-context record of the frame are passed through.
    // Nothing in the base.
    virtual void RenderEffect(TObject* buffer, TRenderContextInfo& rci);
};

// A scene object's behaviours, advanced with the object's progress.
class TGLBehaviours : public TXCollection {
    TOVARO_CLASS(TGLBehaviours)
public:
    // owner must be a scene object (assertion).
    explicit TGLBehaviours(TPersistent* owner);

    const TClassInfo& BaseItemClass() const override { return TGLBehaviour::StaticClass(); }
    // Effects belong in the effects collection.
    bool AcceptsClass(const TClassInfo& itemClass) const override;
    // AdvanceTime of every item, in order.
    void AdvanceTime(const TProgressStep& step);
};

// A scene object's effects, advanced with the object and asked to draw around it.
class TGLObjectEffects : public TXCollection {
    TOVARO_CLASS(TGLObjectEffects)
public:
    // owner must be a scene object (assertion).
    explicit TGLObjectEffects(TPersistent* owner);

    const TClassInfo& BaseItemClass() const override { return TGLObjectEffect::StaticClass(); }
    bool AcceptsClass(const TClassInfo& itemClass) const override;
    void AdvanceTime(const TProgressStep& step);

    // RenderEffect of every before-draw effect, in order.
    void RenderBeforeDraw(TGLSceneBuffer* buffer, TRenderContextInfo& rci);
    // RenderEffect of every after-draw effect, in order; with a buffer, every frame-end effect
    // joins the buffer's list, drawn after the whole tree.
    void RenderAfterDraw(TGLSceneBuffer* buffer, TRenderContextInfo& rci);
};

}  // namespace tovaro
