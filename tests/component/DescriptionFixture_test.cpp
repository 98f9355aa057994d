// Definitions, registrations and property tables of the classes in DescriptionFixture.h.
#include "DescriptionFixture.h"

#include <tovaro/component/Methods.h>

namespace tovaro::dt {

// Destructors of scenes and scene objects take one off; the tests compare the value before and
// after each test.
int gLiveComponents = 0;
// Names in the order Loaded ran; scenes and timers add none.
std::vector<std::string> gLoadedLog;

void TDtCoordinates::DefineProperties(TFiler& filer) {
    // The constant true writes the coordinates even when they still have their starting values.
    filer.DefineBinaryProperty(
        "Coordinates", [this](TBinaryReadStream& s) { s.ReadBuffer(mV, sizeof mV); },
        [this](TBinaryWriteStream& s) { s.WriteBuffer(mV, sizeof mV); }, true);
}

void TDtColor::DefineProperties(TFiler& filer) {
    filer.DefineBinaryProperty(
        "Color", [this](TBinaryReadStream& s) { s.ReadBuffer(mC, sizeof mC); },
        [this](TBinaryWriteStream& s) { s.WriteBuffer(mC, sizeof mC); }, true);
}

TDtSceneObject::~TDtSceneObject() {
    --gLiveComponents;
    if (mParent) mParent->RemoveChild(this);
    if (mScene && !mParent) mScene->Detach(this);
    // Children are not deleted with their parent. Clearing the pointer keeps their own destructors
    // from calling RemoveChild on an object that is gone.
    for (TDtSceneObject* c : mChildren) c->mParent = nullptr;
}

// Only links the two: a former parent or scene keeps its entry, so a caller that moves an object
// must unhook it first, as SetParentComponent does.
void TDtSceneObject::AddChild(TDtSceneObject* child) {
    child->mParent = this;
    child->mScene = mScene;
    mChildren.push_back(child);
}

void TDtSceneObject::RemoveChild(TDtSceneObject* child) {
    std::erase(mChildren, child);
    child->mParent = nullptr;
}

void TDtSceneObject::SetStart(float v) {
    // Thrown before the assignment, so a refused value leaves the old one in place.
    if (v < 0) throw EInvalidPropertyValue("Start must not be negative");
    mStart = v;
}

TComponent* TDtSceneObject::GetParentComponent() const {
    // A nested object has both pointers, as AddChild copies the scene, so the nearer one must be
    // asked first.
    if (mParent) return mParent;
    return mScene;
}

void TDtSceneObject::SetParentComponent(TComponent* parent) {
    // Unhooking comes first, or the object would stay in its old list and be handed out by two
    // GetChildren calls.
    if (mParent) mParent->RemoveChild(this);
    else if (mScene) mScene->Detach(this);
    if (auto* object = dynamic_cast<TDtSceneObject*>(parent)) object->AddChild(this);
    else if (auto* scene = dynamic_cast<TDtScene*>(parent)) scene->Attach(this);
}

void TDtSceneObject::GetChildren(const TGetChildProc& proc, TComponent*) {
    for (TDtSceneObject* c : mChildren) proc(c);
}

void TDtSceneObject::Loaded() {
    // Taken before the base call, to record the state on entry.
    loadedWhileLoading = IsLoading();
    ++loadedCount;
    gLoadedLog.push_back(Name());
    TComponent::Loaded();
}

void TDtCube::DefineProperties(TFiler& filer) {
    TDtSceneObject::DefineProperties(filer);
    // One side other than exactly 1 writes all three: 1, 1 and 2.5 give
    // {0000803F0000803F00002040}.
    bool changed = mSize[0] != 1 || mSize[1] != 1 || mSize[2] != 1;
    filer.DefineBinaryProperty(
        "CubeSize", [this](TBinaryReadStream& s) { s.ReadBuffer(mSize, sizeof mSize); },
        [this](TBinaryWriteStream& s) { s.WriteBuffer(mSize, sizeof mSize); }, changed);
}

void TDtCamera::SetTargetObject(TDtSceneObject* target) {
    // The old target must be told before the pointer changes. Registering with the new one brings
    // the opRemove on which Notification clears mTarget, so that it does not dangle.
    if (mTarget) mTarget->RemoveFreeNotification(this);
    mTarget = target;
    if (mTarget) mTarget->FreeNotification(this);
}

void TDtCamera::Loaded() {
    targetAtLoaded = mTarget;
    TDtSceneObject::Loaded();
}

void TDtCamera::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == mTarget) mTarget = nullptr;
    TDtSceneObject::Notification(component, operation);
}

TDtScene::~TDtScene() {
    --gLiveComponents;
    // Objects are not deleted here. Without the reset, the destructor of an object attached to
    // this scene would call Detach on it after its end.
    for (TDtSceneObject* o : mObjects) o->mScene = nullptr;
    for (TDtSceneObject* o : mCameras) o->mScene = nullptr;
}

void TDtScene::Attach(TDtSceneObject* object) {
    object->mScene = this;
    (dynamic_cast<TDtCamera*>(object) ? mCameras : mObjects).push_back(object);
}

void TDtScene::Detach(TDtSceneObject* object) {
    // Both lists are tried instead of asking for the kind: when ~TDtSceneObject calls this, the
    // camera part is already destroyed and a cast to TDtCamera would give null.
    std::erase(mObjects, object);
    std::erase(mCameras, object);
    object->mScene = nullptr;
}

void TDtScene::GetChildren(const TGetChildProc& proc, TComponent*) {
    // Objects come before cameras whatever the order of attaching, and descriptions follow this
    // order.
    for (TDtSceneObject* o : mObjects) proc(o);
    for (TDtSceneObject* o : mCameras) proc(o);
}

// Sub items have the item's own class and can nest further; a new collection is empty, so
// construction ends.
TDtItem::TDtItem(TCollection* collection)
    : TCollectionItem(collection), mSubItems(std::make_unique<TOwnedCollection>(this, TDtItem::StaticClass())) {}

void TDtTimer::DefineProperties(TFiler& filer) {
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        "Lines",
        [this](TValueReader& r) {
            // Reading replaces the old lines instead of adding to them.
            lines.clear();
            r.ReadListBegin();
            while (!r.EndOfList()) lines.push_back(r.ReadString());
            r.ReadListEnd();
        },
        [this](TValueWriter& w) {
            w.WriteListBegin();
            for (const std::string& s : lines) w.WriteString(s);
            w.WriteListEnd();
        },
        !lines.empty());
    filer.DefineBinaryProperty(
        "Data", [this](TBinaryReadStream& s) { data.assign(s.Bytes().begin(), s.Bytes().end()); },
        [this](TBinaryWriteStream& s) { s.WriteBuffer(data.data(), data.size()); }, !data.empty());
}

void TDtForm::Loaded() {
    loadedWhileLoading = IsLoading();
    gLoadedLog.push_back(Name());
    TComponent::Loaded();
}

}  // namespace tovaro::dt

namespace tovaro::dt {

TOVARO_REGISTER_ABSTRACT(TDtCoordinates, TPersistent)
TOVARO_REGISTER_ABSTRACT(TDtColor, TPersistent)
TOVARO_REGISTER_CLASS(TDtFaceProperties, TPersistent)
TOVARO_REGISTER_CLASS(TDtMaterial, TPersistent)
TOVARO_REGISTER_COMPONENT(TDtSceneObject, TComponent)
TOVARO_REGISTER_COMPONENT(TDtDummyCube, TDtSceneObject)
TOVARO_REGISTER_COMPONENT(TDtCube, TDtSceneObject)
TOVARO_REGISTER_COMPONENT(TDtCylinder, TDtSceneObject)
TOVARO_REGISTER_COMPONENT(TDtCamera, TDtSceneObject)
TOVARO_REGISTER_COMPONENT(TDtScene, TComponent)
TOVARO_REGISTER_COLLECTION_ITEM(TDtItem, TCollectionItem)
TOVARO_REGISTER_COMPONENT(TDtTimer, TComponent)
TOVARO_REGISTER_COMPONENT(TDtForm, TComponent)

TOVARO_PUBLISHED(TDtCoordinates) {
    // Never written by itself: the value travels in the binary Coordinates.
    props.Float("X", &TDtCoordinates::X, &TDtCoordinates::SetX).Stored(false);
}

TOVARO_PUBLISHED(TDtFaceProperties) {
    props.Object("Diffuse", &TDtFaceProperties::Diffuse);
    props.Object("Emission", &TDtFaceProperties::Emission);
    props.Integer("Shininess", &TDtFaceProperties::Shininess, &TDtFaceProperties::SetShininess).Default(0);
}

TOVARO_PUBLISHED(TDtMaterial) {
    props.Object("FrontProperties", &TDtMaterial::FrontProperties);
    props.Enum("BlendingMode", &TDtMaterial::BlendingMode, &TDtMaterial::SetBlendingMode, kDtBlendingNames)
        .Default(bmOpaque);
}

TOVARO_PUBLISHED(TDtSceneObject) {
    // The order here is the order in the written text, with defined properties such as CubeSize
    // after these.
    props.Float("TagFloat", &TDtSceneObject::TagFloat, &TDtSceneObject::SetTagFloat);
    props.Object("Direction", &TDtSceneObject::Direction);
    props.Object("Position", &TDtSceneObject::Position);
    props.Float("TurnAngle", &TDtSceneObject::TurnAngle, &TDtSceneObject::SetTurnAngle).Stored(false);
    props.Object("Up", &TDtSceneObject::Up);
    props.Boolean("Visible", &TDtSceneObject::Visible, &TDtSceneObject::SetVisible).Default(true);
    props.Object("Material", &TDtSceneObject::Material);
    props.Float("Start", &TDtSceneObject::Start, &TDtSceneObject::SetStart);
}

TOVARO_PUBLISHED(TDtDummyCube) {
    props.Float("CubeSize", &TDtDummyCube::CubeSize, &TDtDummyCube::SetCubeSize);
}

TOVARO_PUBLISHED(TDtCube) {
    // The sides can be set one by one but are stored together, as the binary CubeSize.
    props.Float("CubeWidth", &TDtCube::CubeWidth, &TDtCube::SetCubeWidth).Stored(false);
    props.Float("CubeHeight", &TDtCube::CubeHeight, &TDtCube::SetCubeHeight).Stored(false);
    props.Float("CubeDepth", &TDtCube::CubeDepth, &TDtCube::SetCubeDepth).Stored(false);
}

TOVARO_PUBLISHED(TDtCylinder) {
    props.Float("Height", &TDtCylinder::Height, &TDtCylinder::SetHeight);
    // Declared defaults must match what a new cylinder holds: a value equal to its default is left
    // out, and reading then leaves the new object's own value.
    props.Integer("Slices", &TDtCylinder::Slices, &TDtCylinder::SetSlices).Default(16);
    props.Set("Parts", &TDtCylinder::Parts, &TDtCylinder::SetParts, kDtPartNames)
        .Default({cySides, cyBottom, cyTop});
}

TOVARO_PUBLISHED(TDtCamera) {
    // No default is declared, so a new camera's 50 is written too.
    props.Float("FocalLength", &TDtCamera::FocalLength, &TDtCamera::SetFocalLength);
    props.Component("TargetObject", &TDtCamera::TargetObject, &TDtCamera::SetTargetObject);
}

TOVARO_PUBLISHED(TDtScene) {
    props.Enum("ObjectsSorting", &TDtScene::ObjectsSorting, &TDtScene::SetObjectsSorting, kDtSortingNames)
        .Default(osRenderBlendedLast);
}

TOVARO_PUBLISHED(TDtItem) {
    props.String("Caption", &TDtItem::Caption, &TDtItem::SetCaption);
    props.Integer("Value", &TDtItem::Value, &TDtItem::SetValue);
    props.Component("Link", &TDtItem::Link, &TDtItem::SetLink);
    props.Collection("SubItems", &TDtItem::SubItems);
}

TOVARO_PUBLISHED(TDtTimer) {
    props.Integer("Interval", &TDtTimer::Interval, &TDtTimer::SetInterval).Default(1000);
    props.Boolean("Enabled", &TDtTimer::Enabled, &TDtTimer::SetEnabled).Default(true);
    props.Event("OnTimer", &TDtTimer::OnTimer, &TDtTimer::SetOnTimer);
    props.Event("OnCount", &TDtTimer::OnCount, &TDtTimer::SetOnCount);
    props.Collection("Items", &TDtTimer::Items);
    props.Double("Precise", &TDtTimer::Precise, &TDtTimer::SetPrecise);
    props.String("Caption", &TDtTimer::Caption, &TDtTimer::SetCaption);
}

TOVARO_PUBLISHED(TDtForm) { props.String("Caption", &TDtForm::Caption, &TDtForm::SetCaption); }

TOVARO_PUBLISHED_METHODS(TDtForm) {
    // Only methods listed here have a name that an event can be written as or read from, so a
    // handler bound to Unpublished is not written.
    TOVARO_PUBLISH_METHOD(TDtForm, Timer1Timer);
    TOVARO_PUBLISH_METHOD(TDtForm, CountChanged);
}

}  // namespace tovaro::dt
