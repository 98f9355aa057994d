// Lifecycle, tree operations, change marking, properties and the stored form of scene objects.
// The transformation (matrices, angles, orbiting, hit tests) is in GLBaseSceneObjectTransform.cpp.
#include <tovaro/scene/GLBaseSceneObject.h>

#include <algorithm>
#include <iterator>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Properties.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

namespace {

// The angles of an object that has not turned.
constexpr TVec4f kNoRotation{0, 0, 0, 1};

// Balances SuspendUpdates/ResumeUpdates when the work in between raises.
class TResumeOnExit {
public:
    explicit TResumeOnExit(TGLBaseSceneObject& object) : mObject(object) { mObject.SuspendUpdates(); }
    ~TResumeOnExit() noexcept(false) {
        if (std::uncaught_exceptions() > mPending) {
            try {
                mObject.ResumeUpdates();
            } catch (...) {
            }
        } else {
            mObject.ResumeUpdates();
        }
    }

private:
    TGLBaseSceneObject& mObject;
    int mPending = std::uncaught_exceptions();
};

std::string ReadBlock(TBinaryReadStream& stream) {
    auto bytes = stream.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Scene objects are made by CreateChild and by the rendering classes; the base class itself is
// not named by stored descriptions, so it has a virtual constructor but no registry entry.
TOVARO_DEFINE_CLASS_INFO(TGLBaseSceneObject, TGLUpdateAbleComponent,
                         [](TObject* owner) -> TObject* {
                             return new TGLBaseSceneObject(CheckedCast<TComponent>(owner));
                         })

TOVARO_PUBLISHED(TGLBaseSceneObject) {
    props.Float("TagFloat", &TGLBaseSceneObject::TagFloat, &TGLBaseSceneObject::SetTagFloat);
}

TGLBaseSceneObject::TGLBaseSceneObject(TComponent* owner)
    : TGLUpdateAbleComponent(owner),
      mLocalMatrix(IdentityMatrix),
      mChanges{chLocalMatrix, chWorldMatrix, chInverseWorldMatrix, chStructure},
      mPosition(this, TVec4f{0, 0, 0, 1}, ckPoint),
      mDirection(this, TVec4f{0, 0, 1, 0}, ckVector),
      mUp(this, TVec4f{0, 1, 0, 0}, ckVector),
      mScale(this, TVec4f{1, 1, 1, 0}, ckVector) {}

TGLBaseSceneObject::TRareParts& TGLBaseSceneObject::Rare() const {
    if (!mRare) mRare = std::make_unique<TRareParts>();
    return *mRare;
}

TGLCoordinates* TGLBaseSceneObject::Rotation() const {
    // Only x, y and z of the angles are used; w starts at 1 all the same.
    std::unique_ptr<TGLCoordinates>& rotation = Rare().rotation;
    if (!rotation)
        rotation = std::make_unique<TGLCoordinates>(const_cast<TGLBaseSceneObject*>(this), kNoRotation, ckVector);
    return rotation.get();
}

namespace {

// The object being freed by its parent, or torn down with its children, after every camera of its
// whole subtree was taken out: it need not search the subtree again. Without this, freeing a
// chain n deep searched n subtrees, n^2 / 2 objects. Cleared as soon as it is read, so that no
// address outlives the object it named.
thread_local const TGLBaseSceneObject* tWithoutCameras = nullptr;

bool TakeWithoutCameras(const TGLBaseSceneObject* object) {
    const bool result = tWithoutCameras == object;
    tWithoutCameras = nullptr;
    return result;
}

}  // namespace

TGLBaseSceneObject::~TGLBaseSceneObject() { TearDownSceneObject(); }

void TGLBaseSceneObject::TearDownSceneObject() {
    if (mTornDown) return;
    mTornDown = true;
    const bool camerasGone = TakeWithoutCameras(this);
    // Free-notification receivers (a camera aiming at this object) are told while the object is
    // still whole.
    BeforeDestruction();
    if (!camerasGone) FreeChildCameras();
    if (mParent) mParent->DetachChild(this, false);
    if (!mChildren.empty()) {
        tWithoutCameras = this;
        FreeAllChildren();
        tWithoutCameras = nullptr;
    }
    if (mScene && !mParent) mScene->RemoveLooseObject(this);
    if (mRare) {
        mRare->effects.reset();
        mRare->behaviours.reset();
    }
    DropSharedList();
    if (mListHandle) mListHandle->Release();
}

// ---- Tree ----

TGLBaseSceneObject* TGLBaseSceneObject::ChildAt(int index) const {
    if (index < 0 || index >= ChildCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return mChildren[static_cast<size_t>(index)];
}

int TGLBaseSceneObject::IndexInParent() const {
    if (!mParent) return -1;
    const auto& siblings = mParent->mChildren;
    return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

bool TGLBaseSceneObject::IsDescendantOf(const TGLBaseSceneObject* object) const {
    for (const TGLBaseSceneObject* p = mParent; p; p = p->mParent)
        if (p == object) return true;
    return false;
}

void TGLBaseSceneObject::AppendChild(TGLBaseSceneObject* child) {
    Assert(child != nullptr, "TGLBaseSceneObject.AppendChild: an object expected");
    Assert(child != this && !IsDescendantOf(child),
           "TGLBaseSceneObject.AppendChild: an object cannot become its own descendant");
    // A child still listed by another parent would be freed twice.
    if (child->mParent) child->mParent->DetachChild(child, false);
    AttachChild(child, ChildCount());
}

void TGLBaseSceneObject::InsertChild(int index, TGLBaseSceneObject* child) {
    Assert(child != nullptr, "TGLBaseSceneObject.InsertChild: an object expected");
    Assert(child != this && !IsDescendantOf(child),
           "TGLBaseSceneObject.InsertChild: an object cannot become its own descendant");
    const int limit = ChildCount() - (child->mParent == this ? 1 : 0);
    if (index < 0 || index > limit)
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (child->mParent) child->mParent->DetachChild(child, false);
    AttachChild(child, index);
}

void TGLBaseSceneObject::AttachChild(TGLBaseSceneObject* child, int index) {
    if (!child->mParent && child->mScene) child->mScene->RemoveLooseObject(child);
    mChildren.insert(mChildren.begin() + index, child);
    child->mParent = this;
    child->AttachToScene(mScene);
    if (mScene)
        if (auto* light = CastByType<TGLLightSource>(child)) mScene->RegisterLight(light);
    // Its cached world matrix was relative to the old parent, even if this one is already dirty.
    child->MarkWorldDirty();
    InvalidateTransform();
}

TGLBaseSceneObject* TGLBaseSceneObject::CreateChild(const TClassInfo& objectClass) {
    if (!objectClass.InheritsFrom(TGLBaseSceneObject::StaticClass()))
        throw EInvalidCast("Class " + objectClass.Name() + " is not a scene object class");
    auto* child = static_cast<TGLBaseSceneObject*>(CreateComponent(objectClass, this));
    try {
        AppendChild(child);
    } catch (...) {
        child->Free();
        throw;
    }
    return child;
}

TGLBaseSceneObject* TGLBaseSceneObject::CreateChildFirst(const TClassInfo& objectClass) {
    TGLBaseSceneObject* child = CreateChild(objectClass);
    InsertChild(0, child);
    return child;
}

void TGLBaseSceneObject::DetachChild(TGLBaseSceneObject* child, bool keepGrandchildren) {
    // From the end: children mostly leave in the reverse order of their arrival.
    auto it = std::find(mChildren.rbegin(), mChildren.rend(), child);
    Assert(it != mChildren.rend(), "TGLBaseSceneObject.DetachChild: a child of this object expected");
    if (mScene)
        if (auto* light = CastByType<TGLLightSource>(child)) mScene->UnregisterLight(light);
    mChildren.erase(std::next(it).base());
    child->mParent = nullptr;
    child->MarkWorldDirty();
    if (child->mScene) child->mScene->AddLooseObject(child);
    if (keepGrandchildren) {
        // Each move reports through the child too; the scene update makes the hand-over one
        // change.
        TGLSceneUpdate update(mScene);
        TResumeOnExit resume(*this);
        while (!child->mChildren.empty()) child->mChildren.front()->Reparent(this);
    } else {
        SignalChange(this);
    }
}

void TGLBaseSceneObject::Reparent(TGLBaseSceneObject* newParent) {
    Assert(newParent != this && (!newParent || !newParent->IsDescendantOf(this)),
           "TGLBaseSceneObject.Reparent: an object cannot become its own descendant");
    if (mParent) mParent->DetachChild(this, false);
    if (newParent) newParent->AppendChild(this);
    else AttachToScene(nullptr);
}

void TGLBaseSceneObject::MoveToIndex(int newIndex) {
    if (!mParent) return;
    newIndex = std::clamp(newIndex, 0, mParent->ChildCount() - 1);
    if (newIndex == IndexInParent()) return;
    TGLSceneUpdate update(mScene);
    TGLBaseSceneObject* parent = mParent;
    parent->DetachChild(this, false);
    parent->InsertChild(newIndex, this);
}

void TGLBaseSceneObject::FreeAllChildren() {
    if (!TakeWithoutCameras(this)) FreeChildCameras();
    while (!mChildren.empty()) {
        TGLBaseSceneObject* child = mChildren.back();
        child->mParent = nullptr;
        mChildren.pop_back();
        tWithoutCameras = child;
        child->Free();
        tWithoutCameras = nullptr;
    }
}

void TGLBaseSceneObject::FreeChildCameras() {
    size_t i = 0;
    while (i < mChildren.size()) {
        TGLBaseSceneObject* child = mChildren[i];
        child->FreeChildCameras();
        if (auto* camera = CastByType<TGLCamera>(child)) {
            DetachChild(camera, true);
            camera->Free();
        } else {
            ++i;
        }
    }
}

void TGLBaseSceneObject::ReleaseListHandles() {
    for (TGLBaseSceneObject* child : mChildren) child->ReleaseListHandles();
    ReleaseListHandle();
}

void TGLBaseSceneObject::ReleaseListHandle() {
    DropSharedList();
    if (mListHandle) mListHandle->Release();
}

void TGLBaseSceneObject::AttachToScene(TGLScene* scene) {
    if (scene == mScene) return;
    // Display lists live in the old scene's contexts. The children release their own below.
    ReleaseListHandle();
    if (TGLScene* old = mScene) {
        if (!mParent) old->RemoveLooseObject(this);
        // A light numbered by the old scene must not keep its slot there.
        if (auto* light = CastByType<TGLLightSource>(this)) old->UnregisterLight(light);
    }
    mScene = scene;
    if (mScene && !mParent) mScene->AddLooseObject(this);
    for (TGLBaseSceneObject* child : mChildren) child->AttachToScene(scene);
}

// ---- Notification ----

void TGLBaseSceneObject::SignalChange(TObject*) {
    if (mScene && !IsUpdating()) mScene->SignalChange(this);
}

void TGLBaseSceneObject::InvalidateStructure() {
    if (!mChanges.Contains(chStructure)) {
        mChanges.Include(chStructure);
        SignalChange(this);
    } else if (mObjectStyle.Contains(NoDisplayList)) {
        SignalChange(this);
    }
}

void TGLBaseSceneObject::SuspendUpdates() { ++mUpdateCount; }

void TGLBaseSceneObject::ResumeUpdates() {
    Assert(mUpdateCount >= 1, "Unbalanced Begin/EndUpdate");
    if (--mUpdateCount == 0) SignalChange(this);
}

bool TGLBaseSceneObject::IsUpdating() const {
    return mUpdateCount > 0 || ComponentState().Contains(csReading);
}

void TGLBaseSceneObject::InvalidateTransform() {
    // A rebuild is pending and the scene was told already.
    if (mChanges.Contains(chLocalMatrix)) return;
    mChanges.Include(chLocalMatrix);
    MarkWorldDirty();
    if (!IsLoading()) SignalChange(this);
}

void TGLBaseSceneObject::MarkWorldDirty() {
    if (mChanges.Contains(chWorldMatrix) && mChanges.Contains(chInverseWorldMatrix)) return;
    mChanges.Include(chWorldMatrix);
    mChanges.Include(chInverseWorldMatrix);
    for (TGLBaseSceneObject* child : mChildren) child->MarkWorldDirty();
}

// ---- Properties ----

void TGLBaseSceneObject::SetPosition(const TGLCoordinates* value) {
    if (value) mPosition->SetPointXYZ(value->X(), value->Y(), value->Z());
}

void TGLBaseSceneObject::SetDirection(const TGLCoordinates* value) {
    if (value && (value->X() != 0 || value->Y() != 0 || value->Z() != 0))
        mDirection->SetVectorXYZ(value->X(), value->Y(), value->Z());
}

void TGLBaseSceneObject::SetUp(const TGLCoordinates* value) {
    if (value && (value->X() != 0 || value->Y() != 0 || value->Z() != 0))
        mUp->SetVectorXYZ(value->X(), value->Y(), value->Z());
}

void TGLBaseSceneObject::SetScale(const TGLCoordinates* value) {
    if (!value) return;
    mScale->Assign(value);
    InvalidateTransform();
}

void TGLBaseSceneObject::SetVisible(bool value) {
    if (value == mVisible) return;
    mVisible = value;
    SignalChange(this);
}

void TGLBaseSceneObject::SetShowAxes(bool value) {
    if (value == mShowAxes) return;
    mShowAxes = value;
    SignalChange(this);
}

void TGLBaseSceneObject::SetObjectsSorting(TGLObjectsSorting value) {
    if (value == mObjectsSorting) return;
    mObjectsSorting = value;
    SignalChange(this);
}

void TGLBaseSceneObject::SetVisibilityCulling(TGLVisibilityCulling value) {
    if (value == mVisibilityCulling) return;
    mVisibilityCulling = value;
    SignalChange(this);
}

TGLBehaviours* TGLBaseSceneObject::Behaviours() const {
    std::unique_ptr<TGLBehaviours>& behaviours = Rare().behaviours;
    if (!behaviours) behaviours = std::make_unique<TGLBehaviours>(const_cast<TGLBaseSceneObject*>(this));
    return behaviours.get();
}

TGLObjectEffects* TGLBaseSceneObject::Effects() const {
    std::unique_ptr<TGLObjectEffects>& effects = Rare().effects;
    if (!effects) effects = std::make_unique<TGLObjectEffects>(const_cast<TGLBaseSceneObject*>(this));
    return effects.get();
}

void TGLBaseSceneObject::SetBehaviours(const TGLBehaviours* value) { Behaviours()->Assign(value); }

void TGLBaseSceneObject::SetEffects(const TGLObjectEffects* value) { Effects()->Assign(value); }

// ---- Component hooks ----

void TGLBaseSceneObject::AdvanceTime(const TProgressStep& step) {
    // Last to first; a handler may free siblings, so the bound is checked each time.
    for (size_t i = mChildren.size(); i-- > 0;)
        if (i < mChildren.size()) mChildren[i]->AdvanceTime(step);
    if (TGLBehaviours* behaviours = BehavioursIfAny()) behaviours->AdvanceTime(step);
    if (TGLObjectEffects* effects = EffectsIfAny()) effects->AdvanceTime(step);
    // A copy: the handler may replace or clear itself.
    if (const TGLProgressEvent* handler = OnProgressIfAny()) {
        const TGLProgressEvent copy = *handler;
        copy(this, step.deltaTime, step.newTime);
    }
}

const TGLProgressEvent& TGLBaseSceneObject::OnProgress() const {
    static const TGLProgressEvent kNone;
    const TGLProgressEvent* handler = OnProgressIfAny();
    return handler ? *handler : kNone;
}

void TGLBaseSceneObject::SetOnProgress(const TGLProgressEvent& handler) {
    if (!handler) {
        if (mRare) mRare->onProgress.reset();
    } else if (TGLProgressEvent* own = OnProgressIfAny()) {
        *own = handler;
    } else {
        Rare().onProgress = std::make_unique<TGLProgressEvent>(handler);
    }
}

void TGLBaseSceneObject::Loaded() {
    TGLUpdateAbleComponent::Loaded();
    mChildren.shrink_to_fit();
    mPosition->SetComponent(3, 1.0f);
    if (TGLBehaviours* behaviours = BehavioursIfAny()) behaviours->ItemsLoaded();
    if (TGLObjectEffects* effects = EffectsIfAny()) effects->ItemsLoaded();
}

void TGLBaseSceneObject::DefineProperties(TFiler& filer) {
    TGLUpdateAbleComponent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "BehavioursData",
        [this](TBinaryReadStream& s) { Behaviours()->LoadItemsFromString(ReadBlock(s)); },
        [this](TBinaryWriteStream& s) {
            const std::string data = BehavioursIfAny()->SaveItemsToString();
            s.WriteBuffer(data.data(), data.size());
        },
        BehavioursIfAny() && BehavioursIfAny()->Count() > 0);
    filer.DefineBinaryProperty(
        "EffectsData",
        [this](TBinaryReadStream& s) { Effects()->LoadItemsFromString(ReadBlock(s)); },
        [this](TBinaryWriteStream& s) {
            const std::string data = EffectsIfAny()->SaveItemsToString();
            s.WriteBuffer(data.data(), data.size());
        },
        EffectsIfAny() && EffectsIfAny()->Count() > 0);
}

void TGLBaseSceneObject::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TGLBaseSceneObject*>(source);
    if (!src) {
        TGLUpdateAbleComponent::Assign(source);
        return;
    }
    if (src == this) return;
    // Copying a subtree into itself would free the source or never end.
    Assert(!IsDescendantOf(src) && !src->IsDescendantOf(this),
           "TGLBaseSceneObject.Assign: the source must not be an ancestor or a descendant");
    ReleaseListHandles();
    mVisible = src->mVisible;
    SetLocalMatrix(src->mChanges.Contains(chLocalMatrix)
                       ? BuildLocalMatrix(src->mUp->AsVec4(), src->mDirection->AsVec4(),
                                          src->mPosition->AsVec4(), src->mScale->AsVec4())
                       : src->mLocalMatrix);
    mShowAxes = src->mShowAxes;
    mObjectsSorting = src->mObjectsSorting;
    mVisibilityCulling = src->mVisibilityCulling;
    // Coordinates copy without a signal; an object that never turned has its angles at rest.
    if (const TGLCoordinates* rotation = src->RotationIfAny()) Rotation()->Assign(rotation);
    else if (TGLCoordinates* own = RotationIfAny()) own->SetDirectValue(kNoRotation);
    mTransformationMode = src->mTransformationMode;
    FreeAllChildren();
    // An object in a tree stays in its parent's scene; only a free object takes the source's.
    if (!mParent) AttachToScene(src->mScene);
    {
        TGLSceneUpdate update(mScene);
        for (TGLBaseSceneObject* child : src->mChildren) CreateChild(child->ClassType())->Assign(child);
    }
    SetOnProgress(src->OnProgress());
    if (const TGLBehaviours* behaviours = src->BehavioursIfAny()) Behaviours()->Assign(behaviours);
    else if (mRare) mRare->behaviours.reset();
    if (const TGLObjectEffects* effects = src->EffectsIfAny()) Effects()->Assign(effects);
    else if (mRare) mRare->effects.reset();
    SetTag(src->Tag());
    mTagFloat = src->mTagFloat;
}

void TGLBaseSceneObject::GetChildren(const TGetChildProc& proc, TComponent*) {
    const std::vector<TGLBaseSceneObject*> children = mChildren;
    for (TGLBaseSceneObject* child : children) proc(child);
}

void TGLBaseSceneObject::SetParentComponent(TComponent* parent) {
    if (mParent) mParent->DetachChild(this, false);
    if (!parent) return;
    // An object under an object is by far the common case (every nested object read): it is
    // tried first. Scenes and objects are unrelated.
    if (auto* object = CastByType<TGLBaseSceneObject>(parent)) {
        object->AppendChild(this);
    } else if (auto* scene = CastByType<TGLScene>(parent)) {
        TGLBaseSceneObject* root = CastByType<TGLCamera>(this) ? scene->CameraRoot() : scene->ObjectRoot();
        root->AppendChild(this);
    } else {
        AttachToScene(nullptr);
    }
}

}  // namespace tovaro
