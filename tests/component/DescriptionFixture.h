// Test classes shaped like the engine's (a form, a timer, a scene whose objects nest, coordinates
// and colours stored as binary properties, a camera with a target reference), so descriptions of
// the shape of the application's main window can be read and written before the engine exists.
// Registered and published in DescriptionFixture_test.cpp.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/component/Collection.h>
#include <tovaro/component/Component.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Properties.h>

namespace tovaro::dt {

// Every fixture component counts itself, so a test can see that a failed read freed all it made;
// and every Loaded call is logged by name, to check the order and what Loaded sees.
extern int gLiveComponents;
extern std::vector<std::string> gLoadedLog;

enum TDtBlending : std::uint8_t { bmOpaque, bmTransparency, bmAdditive };
inline constexpr const char* kDtBlendingNames[] = {"bmOpaque", "bmTransparency", "bmAdditive"};
enum TDtSorting : std::uint8_t { osInherited, osNone, osRenderFarthestFirst, osRenderBlendedLast };
inline constexpr const char* kDtSortingNames[] = {"osInherited", "osNone", "osRenderFarthestFirst",
                                                  "osRenderBlendedLast"};
enum TDtPart : std::uint8_t { cySides, cyBottom, cyTop };
inline constexpr const char* kDtPartNames[] = {"cySides", "cyBottom", "cyTop"};
using TDtParts = TSet<TDtPart, std::uint8_t>;

// Four singles stored as the 16-byte binary property "Coordinates".
class TDtCoordinates : public TPersistent {
    TOVARO_CLASS(TDtCoordinates)
public:
    TDtCoordinates(float x, float y, float z, float w) : mV{x, y, z, w} {}
    const float* V() const { return mV; }
    void Set(float x, float y, float z, float w) {
        mV[0] = x, mV[1] = y, mV[2] = z, mV[3] = w;
    }
    float X() const { return mV[0]; }
    void SetX(float v) { mV[0] = v; }
    void DefineProperties(TFiler& filer) override;

private:
    float mV[4];
};

// Four singles stored as the 16-byte binary property "Color".
class TDtColor : public TPersistent {
    TOVARO_CLASS(TDtColor)
public:
    TDtColor(float r, float g, float b, float a) : mC{r, g, b, a} {}
    const float* C() const { return mC; }
    void Set(float r, float g, float b, float a) { mC[0] = r, mC[1] = g, mC[2] = b, mC[3] = a; }
    void DefineProperties(TFiler& filer) override;

private:
    float mC[4];
};

class TDtFaceProperties : public TPersistent {
    TOVARO_CLASS(TDtFaceProperties)
public:
    TDtColor* Diffuse() const { return mDiffuse.get(); }
    TDtColor* Emission() const { return mEmission.get(); }
    std::int32_t Shininess() const { return mShininess; }
    void SetShininess(std::int32_t v) { mShininess = v; }

private:
    std::unique_ptr<TDtColor> mDiffuse = std::make_unique<TDtColor>(0.8f, 0.8f, 0.8f, 1);
    std::unique_ptr<TDtColor> mEmission = std::make_unique<TDtColor>(0, 0, 0, 1);
    std::int32_t mShininess = 0;
};

class TDtMaterial : public TPersistent {
    TOVARO_CLASS(TDtMaterial)
public:
    TDtFaceProperties* FrontProperties() const { return mFront.get(); }
    TDtBlending BlendingMode() const { return mBlending; }
    void SetBlendingMode(TDtBlending v) { mBlending = v; }

private:
    std::unique_ptr<TDtFaceProperties> mFront = std::make_unique<TDtFaceProperties>();
    TDtBlending mBlending = bmOpaque;
};

class TDtScene;

// A node of a tree kept apart from ownership (the form owns every object read from a
// description), attached through the set-parent-component hook as the engine's scene objects are.
class TDtSceneObject : public TComponent {
    TOVARO_CLASS(TDtSceneObject)
public:
    explicit TDtSceneObject(TComponent* owner) : TComponent(owner) { ++gLiveComponents; }
    ~TDtSceneObject() override;

    TDtSceneObject* Parent() const { return mParent; }
    TDtScene* Scene() const { return mScene; }
    int ChildCount() const { return static_cast<int>(mChildren.size()); }
    TDtSceneObject* Child(int i) const { return mChildren.at(static_cast<std::size_t>(i)); }
    void AddChild(TDtSceneObject* child);
    void RemoveChild(TDtSceneObject* child);

    TDtCoordinates* Position() const { return mPosition.get(); }
    TDtCoordinates* Direction() const { return mDirection.get(); }
    TDtCoordinates* Up() const { return mUp.get(); }
    TDtMaterial* Material() const { return mMaterial.get(); }
    bool Visible() const { return mVisible; }
    void SetVisible(bool v) { mVisible = v; }
    float TurnAngle() const { return mTurnAngle; }
    void SetTurnAngle(float v) { mTurnAngle = v; }
    float TagFloat() const { return mTagFloat; }
    void SetTagFloat(float v) { mTagFloat = v; }
    // Raises EInvalidPropertyValue for a negative value, as a checked engine setter does.
    float Start() const { return mStart; }
    void SetStart(float v);

    bool HasParent() const override { return mParent || mScene; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void Loaded() override;

    // What the last Loaded saw.
    bool loadedWhileLoading = false;
    int loadedCount = 0;

private:
    friend class TDtScene;
    TDtSceneObject* mParent = nullptr;
    TDtScene* mScene = nullptr;
    std::vector<TDtSceneObject*> mChildren;  // not owned: the owner frees them
    std::unique_ptr<TDtCoordinates> mPosition = std::make_unique<TDtCoordinates>(0.f, 0.f, 0.f, 1.f);
    std::unique_ptr<TDtCoordinates> mDirection = std::make_unique<TDtCoordinates>(0.f, 0.f, 1.f, 0.f);
    std::unique_ptr<TDtCoordinates> mUp = std::make_unique<TDtCoordinates>(0.f, 1.f, 0.f, 0.f);
    std::unique_ptr<TDtMaterial> mMaterial = std::make_unique<TDtMaterial>();
    bool mVisible = true;
    float mTurnAngle = 0;
    float mTagFloat = 0;
    float mStart = 0;
};

class TDtDummyCube : public TDtSceneObject {
    TOVARO_CLASS(TDtDummyCube)
public:
    using TDtSceneObject::TDtSceneObject;
    float CubeSize() const { return mCubeSize; }
    void SetCubeSize(float v) { mCubeSize = v; }

private:
    float mCubeSize = 1;
};

// Its three sizes are published but stored together as the 12-byte "CubeSize", only when one
// differs from 1.
class TDtCube : public TDtSceneObject {
    TOVARO_CLASS(TDtCube)
public:
    using TDtSceneObject::TDtSceneObject;
    float CubeWidth() const { return mSize[0]; }
    void SetCubeWidth(float v) { mSize[0] = v; }
    float CubeHeight() const { return mSize[1]; }
    void SetCubeHeight(float v) { mSize[1] = v; }
    float CubeDepth() const { return mSize[2]; }
    void SetCubeDepth(float v) { mSize[2] = v; }
    void DefineProperties(TFiler& filer) override;

private:
    float mSize[3] = {1, 1, 1};
};

class TDtCylinder : public TDtSceneObject {
    TOVARO_CLASS(TDtCylinder)
public:
    using TDtSceneObject::TDtSceneObject;
    float Height() const { return mHeight; }
    void SetHeight(float v) { mHeight = v; }
    std::int32_t Slices() const { return mSlices; }
    void SetSlices(std::int32_t v) { mSlices = v; }
    TDtParts Parts() const { return mParts; }
    void SetParts(TDtParts v) { mParts = v; }

private:
    float mHeight = 1;
    std::int32_t mSlices = 16;
    TDtParts mParts{cySides, cyBottom, cyTop};
};

// Clears its target by free-notification, as the engine's camera does.
class TDtCamera : public TDtSceneObject {
    TOVARO_CLASS(TDtCamera)
public:
    explicit TDtCamera(TComponent* owner) : TDtSceneObject(owner) { ListenToOwner(); }
    TDtSceneObject* TargetObject() const { return mTarget; }
    void SetTargetObject(TDtSceneObject* target);
    float FocalLength() const { return mFocalLength; }
    void SetFocalLength(float v) { mFocalLength = v; }
    void Loaded() override;

    // The target Loaded saw: references are bound before it runs.
    TDtSceneObject* targetAtLoaded = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TDtSceneObject* mTarget = nullptr;
    float mFocalLength = 50;
};

// Holds two invisible roots' worth of children: objects, then cameras, stored in that order.
class TDtScene : public TComponent {
    TOVARO_CLASS(TDtScene)
public:
    explicit TDtScene(TComponent* owner) : TComponent(owner) { ++gLiveComponents; }
    ~TDtScene() override;
    TDtSorting ObjectsSorting() const { return mSorting; }
    void SetObjectsSorting(TDtSorting v) { mSorting = v; }
    const std::vector<TDtSceneObject*>& Objects() const { return mObjects; }
    const std::vector<TDtSceneObject*>& Cameras() const { return mCameras; }
    void Attach(TDtSceneObject* object);
    void Detach(TDtSceneObject* object);
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;

private:
    TDtSorting mSorting = osRenderBlendedLast;
    std::vector<TDtSceneObject*> mObjects;
    std::vector<TDtSceneObject*> mCameras;
};

class TDtItem : public TCollectionItem {
    TOVARO_CLASS(TDtItem)
public:
    explicit TDtItem(TCollection* collection);
    const std::string& Caption() const { return mCaption; }
    void SetCaption(const std::string& v) { mCaption = v; }
    std::int64_t Value() const { return mValue; }
    void SetValue(std::int64_t v) { mValue = v; }
    TComponent* Link() const { return mLink; }
    void SetLink(TComponent* v) { mLink = v; }
    TOwnedCollection* SubItems() const { return mSubItems.get(); }

private:
    std::string mCaption;
    std::int64_t mValue = 0;
    TComponent* mLink = nullptr;  // not cleared on free: tests keep the target alive
    std::unique_ptr<TOwnedCollection> mSubItems;
};

// A timer-like component with an event, a collection, a double, a list stored through
// DefineProperty, and a string.
class TDtTimer : public TComponent {
    TOVARO_CLASS(TDtTimer)
public:
    explicit TDtTimer(TComponent* owner)
        : TComponent(owner), mItems(std::make_unique<TOwnedCollection>(this, TDtItem::StaticClass())) {
        ++gLiveComponents;
    }
    ~TDtTimer() override { --gLiveComponents; }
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
    std::vector<std::string> lines;  // stored as the list "Lines"
    std::vector<std::uint8_t> data;  // stored as the binary "Data" when not empty
    void DefineProperties(TFiler& filer) override;

private:
    std::uint32_t mInterval = 1000;
    bool mEnabled = true;
    TNotifyEvent mOnTimer;
    TEvent<TObject*, int> mOnCount;
    std::unique_ptr<TOwnedCollection> mItems;
    double mPrecise = 0;
    std::string mCaption;
};

// The root: publishes the handlers a description may name.
class TDtForm : public TComponent {
    TOVARO_CLASS(TDtForm)
public:
    explicit TDtForm(TComponent* owner = nullptr) : TComponent(owner) { ++gLiveComponents; }
    ~TDtForm() override { --gLiveComponents; }
    const std::string& Caption() const { return mCaption; }
    void SetCaption(const std::string& v) { mCaption = v; }
    void Loaded() override;

    void Timer1Timer(TObject*) { ++ticks; }
    void CountChanged(TObject*, int n) { lastCount = n; }
    void Unpublished(TObject*) {}

    int ticks = 0;
    int lastCount = 0;
    bool loadedWhileLoading = false;

private:
    std::string mCaption;
};

}  // namespace tovaro::dt
