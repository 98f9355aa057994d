/*
 * Wraps the drawing of an object's geometry in its material and keeps the material's OpenGL
 * objects in step with the object's display list. The traversal calls DrawObject, which runs the
 * material's passes over the base class's DrawOwnGeometry and then goes on to the children.
 * Copying, loading, handle release and destruction each handle the material here and leave the
 * tree part to the base class. The two derived classes add only published properties.
 */
#include <tovaro/scene/GLSceneObject.h>

#include <tovaro/component/Properties.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/TransformationProperties.h>

namespace tovaro {

// The three classes are bases only: stored descriptions name their concrete descendants.
TOVARO_DEFINE_CLASS_INFO(TGLCustomSceneObject, TGLBaseSceneObject,
                         [](TObject* owner) -> TObject* {
                             return new TGLCustomSceneObject(CheckedCast<TComponent>(owner));
                         })
TOVARO_DEFINE_CLASS_INFO(TGLImmaterialSceneObject, TGLCustomSceneObject,
                         [](TObject* owner) -> TObject* {
                             return new TGLImmaterialSceneObject(CheckedCast<TComponent>(owner));
                         })
TOVARO_DEFINE_CLASS_INFO(TGLSceneObject, TGLImmaterialSceneObject,
                         [](TObject* owner) -> TObject* {
                             return new TGLSceneObject(CheckedCast<TComponent>(owner));
                         })

TOVARO_PUBLISHED(TGLImmaterialSceneObject) {
    using T = TGLImmaterialSceneObject;
    props.Enum("ObjectsSorting", &T::ObjectsSorting, &T::SetObjectsSorting, kObjectsSortingNames)
        .Default(osInherited);
    props.Enum("VisibilityCulling", &T::VisibilityCulling, &T::SetVisibilityCulling, kVisibilityCullingNames)
        .Default(vcInherited);
    PublishTransformation(props);
    props.Boolean("Visible", &T::Visible, &T::SetVisible).Default(true);
    props.Event("OnProgress", &T::OnProgress, &T::SetOnProgress);
    // Both collections have a stored form of their own ("BehavioursData", "EffectsData").
    props.Object("Behaviours", &T::Behaviours, &T::SetBehaviours).Stored(false);
    props.Object("Effects", &T::Effects, &T::SetEffects).Stored(false);
    props.String("Hint", &T::Hint, &T::SetHint);
}

TOVARO_PUBLISHED(TGLSceneObject) {
    props.Object("Material", &TGLSceneObject::Material, &TGLSceneObject::SetMaterial);
}

TGLCustomSceneObject::TGLCustomSceneObject(TComponent* owner)
    : TGLBaseSceneObject(owner), mMaterial(this) {}

// The teardown can't be left to the base destructor: C++ destroys mMaterial before that one runs.
TGLCustomSceneObject::~TGLCustomSceneObject() {
    // The tree part goes first (children, parent, display list); the material is freed after it.
    TearDownSceneObject();
    mMaterial->DestroyHandles();
}

void TGLCustomSceneObject::SetMaterial(const TGLMaterial* value) {
    mMaterial->Assign(value);
    SignalChange(this);
}

// Under osRenderBlendedLast the parent draws a child at once when this is false; otherwise the
// child waits and is drawn farthest first.
bool TGLCustomSceneObject::DrawsBlended() { return mMaterial->BlendingMode() != bmOpaque; }

// drawSelf is false for a culled object, whose children may still need drawing.
void TGLCustomSceneObject::DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    if (drawSelf) {
        if (rci.ignoreMaterials) {
            DrawOwnGeometry(rci);
        } else {
            mMaterial->BeginMaterial(rci);
            // The geometry is drawn at least once, and again each time EndMaterial returns true:
            // two true results mean three draws.
            do {
                DrawOwnGeometry(rci);
            } while (mMaterial->EndMaterial(rci));
        }
    }
    // Children come after the last pass, outside this material. The range is inclusive: three
    // children give 0 to 2.
    if (drawChildren && ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
}

void TGLCustomSceneObject::ReleaseListHandle() {
    TGLBaseSceneObject::ReleaseListHandle();
    mMaterial->DestroyHandles();
}

// Without a hint the reference is to a shared empty string, so callers never meet a null.
const std::string& TGLCustomSceneObject::Hint() const {
    static const std::string kNone;
    return mHint ? *mHint : kNone;
}

void TGLCustomSceneObject::SetHint(const std::string& value) {
    // An empty text frees the string, so a stored hint is never empty.
    if (value.empty()) mHint.reset();
    else if (mHint) *mHint = value;
    else mHint = std::make_unique<std::string>(value);
}

void TGLCustomSceneObject::Loaded() {
    TGLBaseSceneObject::Loaded();
    mMaterial->ReleaseDefaultBackFaceAfterReading();
}

void TGLCustomSceneObject::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TGLCustomSceneObject*>(source)) {
        // Self-assignment skips the copying here, but the base assignment runs for every source.
        if (src != this) {
            mMaterial->Assign(src->mMaterial.get());
            SetHint(src->Hint());
        }
    }
    TGLBaseSceneObject::Assign(source);
}

}  // namespace tovaro
