#include "core/GLUpdateAbleObject.h"

#include "base/Assert.h"

namespace tovaro {

TOVARO_REGISTER_ABSTRACT(TGLUpdateAbleObject, TPersistent)
TOVARO_REGISTER_ABSTRACT(TGLCadenceAbleComponent, TComponent)
TOVARO_REGISTER_ABSTRACT(TGLUpdateAbleComponent, TGLCadenceAbleComponent)

TGLUpdateAbleObject::TGLUpdateAbleObject(TPersistent* owner) : mOwner(owner) {}

void TGLUpdateAbleObject::SignalChange(TObject*) {
    if (mUpdating != 0 || !mOwner) return;
    if (auto* object = dynamic_cast<TGLUpdateAbleObject*>(mOwner))
        object->SignalChange(this);
    else if (auto* component = dynamic_cast<TGLUpdateAbleComponent*>(mOwner))
        component->SignalChange(this);
    if (mOnChangeSignal) mOnChangeSignal(this);
}

void TGLUpdateAbleObject::EndUpdate() {
    Assert(mUpdating > 0, "Unbalanced Begin/EndUpdate");
    if (--mUpdating == 0) SignalChange(this);
}

void TGLCadenceAbleComponent::AdvanceTime(const TProgressStep&) {}

void TGLUpdateAbleComponent::SignalChange(TObject*) {
    if (TComponent* owner = Owner()) CheckedCast<TGLUpdateAbleComponent>(owner)->SignalChange(this);
}

}  // namespace tovaro
