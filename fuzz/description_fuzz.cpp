// Fuzz target for the text description reader (and, through the round trip, the writer).
//
// Every input is read into a form of test classes shaped like the engine's (a scene of nested
// objects with binary coordinates, colours and sizes, a camera with a target reference, a timer
// with handlers, collections, a list stored through DefineProperty). An input must either fail
// with EReadError or be read; what was read is written, read back and written again, and the
// two writes must be equal. Anything else (another exception, a crash, a leak, a mismatch) is a
// finding.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tovaro/component/Collection.h>
#include <tovaro/component/Component.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Methods.h>
#include <tovaro/component/Properties.h>

namespace tovaro::fuzz {

// Declares a miniature component hierarchy, publishes its properties and runs one
// read-write-read-write round trip per input. A form is the root that the text is read into; below
// it, scene objects link to each other through raw parent, scene and child pointers that the
// reparenting code and the destructors keep in step. Values reach the reader and writer by two
// routes: the published property tables near the end, and DefineProperties overrides for binary
// blocks and free-form lists. References to other components do not own their target and are
// dropped when it announces its removal.
enum TFzBlending : std::uint8_t { bmOpaque, bmTransparency, bmAdditive };
// Listed in enumerator order, so position 2 holds the text for bmAdditive. An enumerator added or
// moved above needs the same change here; the other two name tables follow the same rule.
constexpr const char* kBlendingNames[] = {"bmOpaque", "bmTransparency", "bmAdditive"};
enum TFzCylinderPart : std::uint8_t { cySides, cyBottom, cyTop };
constexpr const char* kCylinderPartNames[] = {"cySides", "cyBottom", "cyTop"};
enum TFzConePart : std::uint8_t { coSides, coBottom };
constexpr const char* kConePartNames[] = {"coSides", "coBottom"};

// `bytes` floats stored as one binary property of that many bytes (read exactly).
template <int N>
class TFzVector : public TPersistent {
public:
    explicit TFzVector(const char* property) : mProperty(property) {}
    float v[N] = {};
    // The floats move as raw bytes, so no conversion to decimal text can round them. The final
    // true declares the data present whatever its values, so an all-zero vector is stored too;
    // TFzCube passes a condition there instead.
    void DefineProperties(TFiler& filer) override {
        filer.DefineBinaryProperty(
            mProperty, [this](TBinaryReadStream& s) { s.ReadBuffer(v, sizeof v); },
            [this](TBinaryWriteStream& s) { s.WriteBuffer(v, sizeof v); }, true);
    }

private:
    // Only the pointer is kept, so the text must outlive the object; the derived classes pass
    // string literals.
    const char* mProperty;
};

// Differs from TFzColor only in the name under which its four floats are stored.
class TFzCoordinates : public TFzVector<4> {
    TOVARO_CLASS(TFzCoordinates)
public:
    TFzCoordinates() : TFzVector<4>("Coordinates") {}
};

class TFzColor : public TFzVector<4> {
    TOVARO_CLASS(TFzColor)
public:
    TFzColor() : TFzVector<4>("Color") {}
};

class TFzFace : public TPersistent {
    TOVARO_CLASS(TFzFace)
public:
    TFzColor* Diffuse() const { return mDiffuse.get(); }
    TFzColor* Emission() const { return mEmission.get(); }
    std::int32_t Shininess() const { return mShininess; }
    void SetShininess(std::int32_t v) { mShininess = v; }

private:
    // Created together with the face and never replaced. The properties are published with a
    // getter and no setter, so reading fills these existing objects in place.
    std::unique_ptr<TFzColor> mDiffuse = std::make_unique<TFzColor>();
    std::unique_ptr<TFzColor> mEmission = std::make_unique<TFzColor>();
    std::int32_t mShininess = 0;
};

class TFzMaterial : public TPersistent {
    TOVARO_CLASS(TFzMaterial)
public:
    TFzFace* FrontProperties() const { return mFront.get(); }
    TFzBlending BlendingMode() const { return mBlending; }
    void SetBlendingMode(TFzBlending v) { mBlending = v; }

private:
    std::unique_ptr<TFzFace> mFront = std::make_unique<TFzFace>();
    TFzBlending mBlending = bmOpaque;
};

// Objects and scenes point at each other. The TFzObject members that need the complete scene type
// are therefore defined after TFzScene.
class TFzScene;

// A node of the scene tree that hangs under another object, directly under a scene, or nowhere. At
// most one of mParent and mScene is set, because SetParentComponent clears both before it sets
// one.
class TFzObject : public TComponent {
    TOVARO_CLASS(TFzObject)
public:
    explicit TFzObject(TComponent* owner) : TComponent(owner) {}
    ~TFzObject() override;
    TFzCoordinates* Position() const { return mPosition.get(); }
    TFzCoordinates* Direction() const { return mDirection.get(); }
    TFzCoordinates* Up() const { return mUp.get(); }
    TFzMaterial* Material() const { return mMaterial.get(); }
    bool Visible() const { return mVisible; }
    void SetVisible(bool v) { mVisible = v; }
    float TurnAngle() const { return mTurn; }
    void SetTurnAngle(float v) { mTurn = v; }
    float Radius() const { return mRadius; }
    void SetRadius(float v) { mRadius = v; }
    std::int32_t Slices() const { return mSlices; }
    void SetSlices(std::int32_t v) { mSlices = v; }

    bool HasParent() const override { return mParent || mScene; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    // Reports direct children only, in the order they were attached, since SetParentComponent
    // appends. The order in the written text rests on this.
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (TFzObject* c : mChildren) proc(c);
    }
    void Detach();

    TFzObject* mParent = nullptr;
    TFzScene* mScene = nullptr;
    // Holds no ownership: the destructor clears the children's mParent and does not delete them.
    std::vector<TFzObject*> mChildren;

private:
    std::unique_ptr<TFzCoordinates> mPosition = std::make_unique<TFzCoordinates>();
    std::unique_ptr<TFzCoordinates> mDirection = std::make_unique<TFzCoordinates>();
    std::unique_ptr<TFzCoordinates> mUp = std::make_unique<TFzCoordinates>();
    std::unique_ptr<TFzMaterial> mMaterial = std::make_unique<TFzMaterial>();
    bool mVisible = true;
    float mTurn = 0;
    float mRadius = 0.5f;
    // The starting value has to equal the Default(16) in the property table, because a value equal
    // to the default is left out of the text. If this started at 8, an object set to 16 would be
    // written without Slices, read back as 8, and the two writes would differ. The other fields
    // with a published default follow the same rule.
    std::int32_t mSlices = 16;
};

class TFzDummyCube : public TFzObject {
    TOVARO_CLASS(TFzDummyCube)
public:
    using TFzObject::TFzObject;
    float CubeSize() const { return mSize; }
    void SetCubeSize(float v) { mSize = v; }

private:
    float mSize = 1;
};

class TFzCube : public TFzObject {
    TOVARO_CLASS(TFzCube)
public:
    using TFzObject::TFzObject;
    float size[3] = {1, 1, 1};
    // Stored only when a side differs from 1: {1, 1, 1} writes nothing, while {1, 2, 1} writes all
    // three floats. A NaN side compares unequal to 1, so it is written as well.
    void DefineProperties(TFiler& filer) override {
        TFzObject::DefineProperties(filer);
        filer.DefineBinaryProperty(
            "CubeSize", [this](TBinaryReadStream& s) { s.ReadBuffer(size, sizeof size); },
            [this](TBinaryWriteStream& s) { s.WriteBuffer(size, sizeof size); },
            size[0] != 1 || size[1] != 1 || size[2] != 1);
    }
};

// Adds no properties; its radius and slices are those of TFzObject.
class TFzSphere : public TFzObject {
    TOVARO_CLASS(TFzSphere)
public:
    using TFzObject::TFzObject;
};

class TFzCylinder : public TFzObject {
    TOVARO_CLASS(TFzCylinder)
public:
    using TFzObject::TFzObject;
    float Height() const { return mHeight; }
    void SetHeight(float v) { mHeight = v; }
    float TopRadius() const { return mTop; }
    void SetTopRadius(float v) { mTop = v; }
    TSet<TFzCylinderPart, std::uint8_t> Parts() const { return mParts; }
    void SetParts(TSet<TFzCylinderPart, std::uint8_t> v) { mParts = v; }

private:
    float mHeight = 1;
    float mTop = 0.5f;
    // Starts with every part present, the same set as the published default, so an untouched
    // cylinder needs no Parts entry.
    TSet<TFzCylinderPart, std::uint8_t> mParts{cySides, cyBottom, cyTop};
};

class TFzCone : public TFzObject {
    TOVARO_CLASS(TFzCone)
public:
    using TFzObject::TFzObject;
    float Height() const { return mHeight; }
    void SetHeight(float v) { mHeight = v; }
    TSet<TFzConePart, std::uint8_t> Parts() const { return mParts; }
    void SetParts(TSet<TFzConePart, std::uint8_t> v) { mParts = v; }

private:
    float mHeight = 1;
    TSet<TFzConePart, std::uint8_t> mParts{coSides, coBottom};
};

class TFzLightSource : public TFzObject {
    TOVARO_CLASS(TFzLightSource)
public:
    using TFzObject::TFzObject;
    float ConstAttenuation() const { return mConst; }
    void SetConstAttenuation(float v) { mConst = v; }
    float SpotCutOff() const { return mCutOff; }
    void SetSpotCutOff(float v) { mCutOff = v; }

private:
    float mConst = 1;
    float mCutOff = 180;
};

class TFzCamera : public TFzObject {
    TOVARO_CLASS(TFzCamera)
public:
    using TFzObject::TFzObject;
    TFzObject* TargetObject() const { return mTarget; }
    // The old target's registration is removed before the new one is added, so the camera stays
    // registered only with its current target. Null clears the target, and setting the same target
    // again ends with one registration.
    void SetTargetObject(TFzObject* t) {
        if (mTarget) mTarget->RemoveFreeNotification(this);
        mTarget = t;
        if (mTarget) mTarget->FreeNotification(this);
    }
    float FocalLength() const { return mFocal; }
    void SetFocalLength(float v) { mFocal = v; }
    float DepthOfView() const { return mDepth; }
    void SetDepthOfView(float v) { mDepth = v; }

protected:
    // Drops the pointer when the target is removed, so mTarget does not outlive the object. The
    // component is only compared here, not used.
    void Notification(TComponent* c, TOperation op) override {
        if (op == opRemove && c == mTarget) mTarget = nullptr;
        TFzObject::Notification(c, op);
    }

private:
    TFzObject* mTarget = nullptr;
    float mFocal = 50;
    float mDepth = 100;
};

// Keeps cameras apart from other top-level objects. Both lists hold plain pointers, filled and
// emptied by TFzObject.
class TFzScene : public TComponent {
    TOVARO_CLASS(TFzScene)
public:
    explicit TFzScene(TComponent* owner) : TComponent(owner) {}
    // Objects may outlive the scene. Clearing their mScene keeps a later Detach from reaching into
    // vectors that are gone.
    ~TFzScene() override {
        for (TFzObject* o : mObjects) o->mScene = nullptr;
        for (TFzObject* o : mCameras) o->mScene = nullptr;
    }
    // Cameras come after all other objects, whatever their place in the input. A camera read
    // between two cubes is written after both, so the first write may be ordered differently from
    // the input while the two writes still agree.
    void GetChildren(const TGetChildProc& proc, TComponent*) override {
        for (TFzObject* o : mObjects) proc(o);
        for (TFzObject* o : mCameras) proc(o);
    }
    std::vector<TFzObject*> mObjects;
    std::vector<TFzObject*> mCameras;
};

// Unlinks in both directions: this object leaves its parent's or scene's list, and its children
// lose their pointer to it. Parent and child can therefore be destroyed in either order.
TFzObject::~TFzObject() {
    Detach();
    for (TFzObject* c : mChildren) c->mParent = nullptr;
}

void TFzObject::Detach() {
    if (mParent) std::erase(mParent->mChildren, this);
    else if (mScene) {
        // A top-level object is in one of the two lists, and erasing from both avoids asking
        // which. The type test used when attaching would not work from the destructor, where the
        // TFzCamera part is already gone and a dynamic_cast to it gives null.
        std::erase(mScene->mObjects, this);
        std::erase(mScene->mCameras, this);
    }
    mParent = nullptr;
    mScene = nullptr;
}

TComponent* TFzObject::GetParentComponent() const {
    if (mParent) return mParent;
    return mScene;
}

// Detaches first, so the object never stays in two lists. A null parent, or one that is neither an
// object nor a scene, such as the form, leaves it with no parent.
void TFzObject::SetParentComponent(TComponent* parent) {
    Detach();
    // The walk up from the new parent refuses a cycle. If A holds B and A is to move under B, the
    // walk goes from B to A, finds this and returns; A stays detached, with B still its child.
    if (auto* o = dynamic_cast<TFzObject*>(parent)) {
        // A component read inside itself cannot happen; a cycle through reparenting could.
        for (TFzObject* a = o; a; a = a->mParent)
            if (a == this) return;
        mParent = o;
        o->mChildren.push_back(this);
    } else if (auto* s = dynamic_cast<TFzScene*>(parent)) {
        // The runtime type picks the list, so only a camera placed directly under a scene goes to
        // mCameras. One nested under an object is an ordinary entry in mChildren.
        mScene = s;
        (dynamic_cast<TFzCamera*>(this) ? s->mCameras : s->mObjects).push_back(this);
    }
}

// Each item owns a collection of further items of its own class, so the input can nest collections
// to a depth of its choosing.
class TFzItem : public TCollectionItem {
    TOVARO_CLASS(TFzItem)
public:
    explicit TFzItem(TCollection* c)
        : TCollectionItem(c), mSub(std::make_unique<TOwnedCollection>(this, TFzItem::StaticClass())) {}
    const std::string& Caption() const { return mCaption; }
    void SetCaption(const std::string& v) { mCaption = v; }
    std::int64_t Value() const { return mValue; }
    void SetValue(std::int64_t v) { mValue = v; }
    TOwnedCollection* SubItems() const { return mSub.get(); }

private:
    std::string mCaption;
    std::int64_t mValue = 0;
    std::unique_ptr<TOwnedCollection> mSub;
};

// Gathers the property kinds the scene objects lack: events, an owned collection, a double, a
// reference to a component of any class and a list with its own reading and writing code.
class TFzTimer : public TComponent {
    TOVARO_CLASS(TFzTimer)
public:
    explicit TFzTimer(TComponent* owner)
        : TComponent(owner), mItems(std::make_unique<TOwnedCollection>(this, TFzItem::StaticClass())) {}
    // Withdraws the registration with the linked component, which would otherwise go on holding a
    // pointer to a destroyed timer.
    ~TFzTimer() override { SetLink(nullptr); }
    std::uint32_t Interval() const { return mInterval; }
    void SetInterval(std::uint32_t v) { mInterval = v; }
    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool v) { mEnabled = v; }
    TNotifyEvent OnTimer() const { return mOnTimer; }
    void SetOnTimer(TNotifyEvent e) { mOnTimer = e; }
    TEvent<TObject*, int> OnCount() const { return mOnCount; }
    void SetOnCount(TEvent<TObject*, int> e) { mOnCount = e; }
    TOwnedCollection* Items() const { return mItems.get(); }
    double Precise() const { return mPrecise; }
    void SetPrecise(double v) { mPrecise = v; }
    const std::string& Caption() const { return mCaption; }
    void SetCaption(const std::string& v) { mCaption = v; }
    TComponent* Link() const { return mLink; }
    // Same order as TFzCamera::SetTargetObject: leave the old component, then register with the
    // new one. Null is accepted.
    void SetLink(TComponent* c) {
        if (mLink) mLink->RemoveFreeNotification(this);
        mLink = c;
        if (mLink) mLink->FreeNotification(this);
    }
    void DefineProperties(TFiler& filer) override {
        filer.DefineProperty(
            "Lines",
            [this](TValueReader& r) {
                // Clearing first makes a repeated Lines entry replace the earlier one instead of
                // adding to it.
                mLines.clear();
                r.ReadListBegin();
                while (!r.EndOfList()) {
                    // Integers are kept as decimal text, so a list of 1 and 'a' becomes "1" and
                    // "a". Both are written as strings from then on, which makes the first write
                    // differ from the input but match the second.
                    if (r.NextValue() == vkInteger) mLines.push_back(std::to_string(r.ReadInteger()));
                    else mLines.push_back(r.ReadString());
                }
                r.ReadListEnd();
            },
            [this](TValueWriter& w) {
                w.WriteListBegin();
                for (auto& s : mLines) w.WriteString(s);
                w.WriteListEnd();
            },
            !mLines.empty());
    }

protected:
    void Notification(TComponent* c, TOperation op) override {
        // Must run before the link can be used again, as the component is on its way out; SetLink
        // would otherwise call into it later.
        if (op == opRemove && c == mLink) mLink = nullptr;
        TComponent::Notification(c, op);
    }

private:
    std::uint32_t mInterval = 1000;
    bool mEnabled = true;
    TNotifyEvent mOnTimer;
    TEvent<TObject*, int> mOnCount;
    std::unique_ptr<TOwnedCollection> mItems;
    double mPrecise = 0;
    std::string mCaption;
    TComponent* mLink = nullptr;
    std::vector<std::string> mLines;
};

// Root of each description and also the source of the event handlers. The null default owner lets
// the fuzz target create it on the stack.
class TFzForm : public TComponent {
    TOVARO_CLASS(TFzForm)
public:
    explicit TFzForm(TComponent* owner = nullptr) : TComponent(owner) {}
    const std::string& Caption() const { return mCaption; }
    void SetCaption(const std::string& v) { mCaption = v; }
    // Empty on purpose: the handlers exist so that event properties have methods to bind to. Their
    // parameters must match the event types, TNotifyEvent for OnTimer and TEvent<TObject*, int>
    // for OnCount.
    void Timer1Timer(TObject*) {}
    void CountChanged(TObject*, int) {}

private:
    std::string mCaption;
};

// Registration lets the reader find a class by the name in the text. The second argument is the
// nearest registered base, so TFzCoordinates and TFzColor name TPersistent and pass over the
// TFzVector template between them.
TOVARO_REGISTER_CLASS(TFzCoordinates, TPersistent)
TOVARO_REGISTER_CLASS(TFzColor, TPersistent)
TOVARO_REGISTER_CLASS(TFzFace, TPersistent)
TOVARO_REGISTER_CLASS(TFzMaterial, TPersistent)
TOVARO_REGISTER_COMPONENT(TFzObject, TComponent)
TOVARO_REGISTER_COMPONENT(TFzDummyCube, TFzObject)
TOVARO_REGISTER_COMPONENT(TFzCube, TFzObject)
TOVARO_REGISTER_COMPONENT(TFzSphere, TFzObject)
TOVARO_REGISTER_COMPONENT(TFzCylinder, TFzObject)
TOVARO_REGISTER_COMPONENT(TFzCone, TFzObject)
TOVARO_REGISTER_COMPONENT(TFzLightSource, TFzObject)
TOVARO_REGISTER_COMPONENT(TFzCamera, TFzObject)
TOVARO_REGISTER_COMPONENT(TFzScene, TComponent)
TOVARO_REGISTER_COLLECTION_ITEM(TFzItem, TCollectionItem)
TOVARO_REGISTER_COMPONENT(TFzTimer, TComponent)
TOVARO_REGISTER_COMPONENT(TFzForm, TComponent)

TOVARO_PUBLISHED(TFzFace) {
    props.Object("Diffuse", &TFzFace::Diffuse);
    props.Object("Emission", &TFzFace::Emission);
    props.Integer("Shininess", &TFzFace::Shininess, &TFzFace::SetShininess).Default(0);
}

TOVARO_PUBLISHED(TFzMaterial) {
    props.Object("FrontProperties", &TFzMaterial::FrontProperties);
    props.Enum("BlendingMode", &TFzMaterial::BlendingMode, &TFzMaterial::SetBlendingMode, kBlendingNames)
        .Default(bmOpaque);
}

TOVARO_PUBLISHED(TFzObject) {
    props.Object("Direction", &TFzObject::Direction);
    props.Object("Position", &TFzObject::Position);
    // Read but never written. An input with TurnAngle = 30 sets the field, the first write leaves
    // it out, and the second form keeps 0; the writes still match because neither contains it.
    props.Float("TurnAngle", &TFzObject::TurnAngle, &TFzObject::SetTurnAngle).Stored(false);
    props.Object("Up", &TFzObject::Up);
    props.Boolean("Visible", &TFzObject::Visible, &TFzObject::SetVisible).Default(true);
    props.Object("Material", &TFzObject::Material);
    props.Float("Radius", &TFzObject::Radius, &TFzObject::SetRadius);
    props.Integer("Slices", &TFzObject::Slices, &TFzObject::SetSlices).Default(16);
}

// TFzCube stores three floats as a binary block under this same name, so the class decides whether
// CubeSize is read as a number or as bytes.
TOVARO_PUBLISHED(TFzDummyCube) { props.Float("CubeSize", &TFzDummyCube::CubeSize, &TFzDummyCube::SetCubeSize); }

TOVARO_PUBLISHED(TFzCylinder) {
    props.Float("Height", &TFzCylinder::Height, &TFzCylinder::SetHeight);
    props.Float("TopRadius", &TFzCylinder::TopRadius, &TFzCylinder::SetTopRadius);
    // Each set needs its own name table in enumerator order, and a default equal to the field's
    // starting value.
    props.Set("Parts", &TFzCylinder::Parts, &TFzCylinder::SetParts, kCylinderPartNames)
        .Default({cySides, cyBottom, cyTop});
}

TOVARO_PUBLISHED(TFzCone) {
    props.Float("Height", &TFzCone::Height, &TFzCone::SetHeight);
    props.Set("Parts", &TFzCone::Parts, &TFzCone::SetParts, kConePartNames).Default({coSides, coBottom});
}

TOVARO_PUBLISHED(TFzLightSource) {
    props.Float("ConstAttenuation", &TFzLightSource::ConstAttenuation, &TFzLightSource::SetConstAttenuation);
    props.Float("SpotCutOff", &TFzLightSource::SpotCutOff, &TFzLightSource::SetSpotCutOff);
}

TOVARO_PUBLISHED(TFzCamera) {
    props.Float("DepthOfView", &TFzCamera::DepthOfView, &TFzCamera::SetDepthOfView);
    props.Float("FocalLength", &TFzCamera::FocalLength, &TFzCamera::SetFocalLength);
    props.Component("TargetObject", &TFzCamera::TargetObject, &TFzCamera::SetTargetObject);
}

TOVARO_PUBLISHED(TFzItem) {
    props.String("Caption", &TFzItem::Caption, &TFzItem::SetCaption);
    props.Integer("Value", &TFzItem::Value, &TFzItem::SetValue);
    // Publishing the nested collection is what makes items recursive in the text; the same table
    // serves every level.
    props.Collection("SubItems", &TFzItem::SubItems);
}

TOVARO_PUBLISHED(TFzTimer) {
    props.Integer("Interval", &TFzTimer::Interval, &TFzTimer::SetInterval).Default(1000);
    props.Boolean("Enabled", &TFzTimer::Enabled, &TFzTimer::SetEnabled).Default(true);
    // Event values are names of methods published by the form, one for each of the two handler
    // signatures.
    props.Event("OnTimer", &TFzTimer::OnTimer, &TFzTimer::SetOnTimer);
    props.Event("OnCount", &TFzTimer::OnCount, &TFzTimer::SetOnCount);
    props.Collection("Items", &TFzTimer::Items);
    props.Double("Precise", &TFzTimer::Precise, &TFzTimer::SetPrecise);
    props.String("Caption", &TFzTimer::Caption, &TFzTimer::SetCaption);
    props.Component("Link", &TFzTimer::Link, &TFzTimer::SetLink);
}

TOVARO_PUBLISHED(TFzForm) { props.String("Caption", &TFzForm::Caption, &TFzForm::SetCaption); }

// Only methods listed here can be found by name, so a handler added to the form also needs a line
// here before a description can refer to it.
TOVARO_PUBLISHED_METHODS(TFzForm) {
    TOVARO_PUBLISH_METHOD(TFzForm, Timer1Timer);
    TOVARO_PUBLISH_METHOD(TFzForm, CountChanged);
}

}  // namespace tovaro::fuzz

// Both forms are local, so nothing carries over from one input to the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovaro;
    // A view of the raw bytes, which may contain zeros and have no terminator; the size alone
    // marks the end.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::TFzForm form;
    try {
        // The only guarded read. EReadError is the accepted way to refuse an input, and any other
        // exception leaves the function and counts as a finding.
        ReadDescription(text, form);
    } catch (const EReadError&) {
        return 0;
    }
    std::string first = WriteDescription(form);
    // A fresh form starts from the defaults, so a value the writer lost cannot be hidden by what
    // the first read left behind.
    fuzz::TFzForm again;
    ReadDescription(first, again);  // what the writer wrote must read
    // Compares the two writes and not the input, since the first write already normalises order,
    // defaults and unstored values.
    if (WriteDescription(again) != first) std::abort();
    return 0;
}
