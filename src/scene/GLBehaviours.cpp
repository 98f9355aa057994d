/*
 * Keeps a scene object's behaviours apart from its effects and drives both. A time step reaches
 * the items of either collection through one shared loop, while drawing is asked of effects alone.
 * The two AcceptsClass tests exclude each other, so an item class fits at most one of the
 * collections. The two render passes look at EffectKind afresh at each call, and the second one
 * only queues frame-end effects on the scene buffer instead of drawing them.
 */
#include <tovaro/scene/GLBehaviours.h>

#include <tovaro/base/Assert.h>
#include <tovaro/base/PersistentClasses.h>
#include <tovaro/scene/GLBaseSceneObject.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {

TOVARO_REGISTER_XCOLLECTION_ITEM(TGLBaseBehaviour, TXCollectionItem)
TOVARO_REGISTER_XCOLLECTION_ITEM(TGLBehaviour, TGLBaseBehaviour)
TOVARO_REGISTER_XCOLLECTION_ITEM(TGLObjectEffect, TGLBehaviour)
TOVARO_REGISTER_ABSTRACT(TGLBehaviours, TXCollection)
TOVARO_REGISTER_ABSTRACT(TGLObjectEffects, TXCollection)

namespace {

void AdvanceItems(const TXCollection& items, const TProgressStep& step) {
    // An item may free another from its time hook; the bound is checked each time.
    for (int i = 0; i < items.Count(); ++i)
        if (auto* behaviour = dynamic_cast<TGLBaseBehaviour*>(items.ItemAt(i))) behaviour->AdvanceTime(step);
}

}  // namespace

void TGLBaseBehaviour::WriteItemData(TVirtualWriter& writer) const { writer.PutInteger(0); }

// Consumes just the one integer that WriteItemData puts out, so a subclass that calls both base
// methods first finds the reader at the start of its own data.
void TGLBaseBehaviour::ReadItemData(TVirtualReader& reader) {
    const int32_t version = reader.GetInteger();
    if (version != 0)
        AssertionFailed(ClassName() + ".ReadItemData: unknown item version " + std::to_string(version));
}

void TGLBaseBehaviour::AdvanceTime(const TProgressStep&) {}

// Two steps up: the item's owner is its collection, and the collection's owner is the scene
// object. An item without a collection stops at the first step and gives null.
TGLBaseSceneObject* TGLBaseBehaviour::OwnerBaseSceneObject() const {
    return Owner() ? dynamic_cast<TGLBaseSceneObject*>(Owner()->Owner()) : nullptr;
}

void TGLObjectEffect::RenderEffect(TObject*, TRenderContextInfo&) {}

TGLBehaviours::TGLBehaviours(TPersistent* owner) : TXCollection(owner) {
    Assert(dynamic_cast<TGLBaseSceneObject*>(owner) != nullptr,
           "TGLBehaviours: the owner must be a scene object");
}

bool TGLBehaviours::AcceptsClass(const TClassInfo& itemClass) const {
    // TGLObjectEffect derives from TGLBehaviour, so by ancestry an effect is a behaviour too;
    // without the first test it could not be told from one here.
    return !itemClass.InheritsFrom(TGLObjectEffect::StaticClass()) && TXCollection::AcceptsClass(itemClass);
}

void TGLBehaviours::AdvanceTime(const TProgressStep& step) { AdvanceItems(*this, step); }

TGLObjectEffects::TGLObjectEffects(TPersistent* owner) : TXCollection(owner) {
    Assert(dynamic_cast<TGLBaseSceneObject*>(owner) != nullptr,
           "TGLObjectEffects: the owner must be a scene object");
}

bool TGLObjectEffects::AcceptsClass(const TClassInfo& itemClass) const {
    return itemClass.InheritsFrom(TGLObjectEffect::StaticClass()) && TXCollection::AcceptsClass(itemClass);
}

void TGLObjectEffects::AdvanceTime(const TProgressStep& step) { AdvanceItems(*this, step); }

void TGLObjectEffects::RenderBeforeDraw(TGLSceneBuffer* buffer, TRenderContextInfo& rci) {
    for (int i = 0; i < Count(); ++i)
        if (auto* effect = dynamic_cast<TGLObjectEffect*>(ItemAt(i)))
            if (effect->EffectKind() == ekBeforeDraw) effect->RenderEffect(buffer, rci);
}

void TGLObjectEffects::RenderAfterDraw(TGLSceneBuffer* buffer, TRenderContextInfo& rci) {
    for (int i = 0; i < Count(); ++i) {
        auto* effect = dynamic_cast<TGLObjectEffect*>(ItemAt(i));
        if (!effect) continue;
        // Without a buffer a frame-end effect is passed over for this draw, as there is no list to
        // put it on.
        if (effect->EffectKind() == ekAfterDraw) effect->RenderEffect(buffer, rci);
        else if (effect->EffectKind() == ekFrameEnd && buffer) buffer->AfterRenderEffects().push_back(effect);
    }
}

}  // namespace tovaro
