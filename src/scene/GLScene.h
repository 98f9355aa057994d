// TGLScene: the component that owns a scene tree. It holds the two invisible roots ("ObjectRoot"
// for everything drawn, "CameraRoot" for cameras), numbers the light sources, keeps the render
// buffers that show it and forwards every change in its tree to them, once per change burst.
//
// The scene owns its two roots (and through them the whole tree) and frees them with itself; it
// is itself owned by its owner component (the main window). Buffers and lights are plain
// references: a buffer unregisters itself when it goes, a light frees its slot when it leaves
// the tree or is freed.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <tovaro/scene/GLBaseSceneObject.h>

namespace tovaro {

class TGLContext;
class TGLLightSource;
class TGLCamera;
class TGLSceneBuffer;

// GL_LIGHT0; a light in slot i has the number GL_LIGHT0 + i.
inline constexpr uint32_t kGLLight0 = 0x4000;
inline constexpr int kSceneLightSlots = 8;

// The invisible roots of a scene. A root's own matrix never moves its children.
class TGLSceneRootObject : public TGLBaseSceneObject {
    TOVARO_CLASS(TGLSceneRootObject)
public:
    explicit TGLSceneRootObject(TComponent* owner);
};

// What the scene needs of a render buffer that shows it; the render buffer implements it.
class IGLSceneBuffer {
public:
    // The scene changed: the buffer reports it (its OnChange), and its viewer repaints.
    virtual void SceneChanged(TGLScene* scene) = 0;
    // The context the buffer renders in, or null while it has none.
    virtual TGLContext* BufferContext() const = 0;

protected:
    ~IGLSceneBuffer() = default;
};

class TGLScene : public TGLUpdateAbleComponent {
    TOVARO_CLASS(TGLScene)
public:
    explicit TGLScene(TComponent* owner);
    ~TGLScene() override;

    TGLSceneRootObject* ObjectRoot() const { return mObjects.get(); }
    TGLSceneRootObject* CameraRoot() const { return mCameras.get(); }

    // The scene object called name (compared as names are, ignoring ASCII case) anywhere in the
    // tree, the cameras included: depth first, the object root's subtree before the camera
    // root's, children in order; null when there is none. FindComponent on the scene does not find
    // what CreateChild made: FindComponent searches the components a component owns, and an
    // object made with CreateChild is owned by its parent object, not by the scene (objects read
    // from a description are owned by the description's root, the form, and not by the scene
    // either). This looks in the tree instead, whoever owns what.
    TGLBaseSceneObject* FindSceneObject(std::string_view name) const;

    // Batches changes: the EndSceneUpdate that brings the count back to 0 reports one change.
    // An unbalanced EndSceneUpdate is an assertion failure.
    void BeginSceneUpdate();
    void EndSceneUpdate();
    // Inside BeginSceneUpdate/EndSceneUpdate, or while loading or being destroyed.
    bool IsUpdating() const;
    // Tells every registered buffer, in registration order, unless updating.
    void SignalChange(TObject* sender) override;
    // Advances the object tree, then the cameras, then fires OnProgress.
    void AdvanceTime(const TProgressStep& step) override;

    // Light numbering: the first free of the 8 slots; without one the light gets none and never
    // shines. Registering a light twice keeps its slot.
    void RegisterLight(TGLLightSource* light);
    void UnregisterLight(TGLLightSource* light);
    // The light in slot i (0..7), or null.
    TGLLightSource* LightInSlot(int slot) const;

    // The buffers that show the scene, and the context they share display lists through (the
    // first buffer's).
    void RegisterBuffer(IGLSceneBuffer* buffer);
    void UnregisterBuffer(IGLSceneBuffer* buffer);
    const std::vector<IGLSceneBuffer*>& Buffers() const { return mBuffers; }
    TGLContext* SharedContext() const { return mSharedContext; }

    // ---- Drawing, inside a buffer's frame ----
    // The buffer being (or last) rendered; objects read its camera and settings while drawing.
    TGLSceneBuffer* CurrentBuffer() const { return mCurrentBuffer; }
    // Sends every light's parameters, with the modelview matrix holding the camera's view; slots
    // from maxLights on are left alone.
    void SetUpLights(int32_t maxLights);
    // Draws the object tree into the buffer's current context: the state caches reset, the
    // render-context record filled from the buffer and its camera, the object root rendered,
    // then the frame-end effects.
    void DrawTree(TGLSceneBuffer* buffer, int32_t width, int32_t height);

    // The nearest visible object hit by the ray (rayVector of unit length), or null. The
    // subtree of a hit object is not searched; the outputs are written only on a hit.
    virtual TGLBaseSceneObject* FirstRayHit(const TVec4f& rayStart, const TVec4f& rayVector,
                                            TVec4f* hitPoint = nullptr, TVec4f* hitNormal = nullptr);

    TGLObjectsSorting ObjectsSorting() const { return mObjectsSorting; }
    // osInherited stores osRenderBlendedLast: the scene has nothing to inherit from.
    void SetObjectsSorting(TGLObjectsSorting value);
    TGLVisibilityCulling VisibilityCulling() const { return mVisibilityCulling; }
    // vcInherited stores vcNone.
    void SetVisibilityCulling(TGLVisibilityCulling value);
    const TGLProgressEvent& OnProgress() const { return mOnProgress; }
    void SetOnProgress(const TGLProgressEvent& handler) { mOnProgress = handler; }

    // Replaces the tree by the one a description of this scene holds. Objects read are owned by
    // the scene's owner (the scene itself without one) and references such as a camera's target
    // resolve among the owner's components, as when the owner's whole description is read.
    // Malformed text raises EReadError and frees whatever the read had created.
    void LoadFromDescription(std::string_view text);

    // Stored form: the object root's children, then the camera root's.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void SetChildOrder(TComponent* child, int order) override;

    // Objects that keep this scene without being in its tree (detached with DetachChild): the
    // scene forgets itself in them when it goes. Maintained by the scene objects.
    void AddLooseObject(TGLBaseSceneObject* object);
    void RemoveLooseObject(TGLBaseSceneObject* object);

private:
    int32_t mUpdateCount = 0;
    TComponentPtr<TGLSceneRootObject> mObjects;
    TComponentPtr<TGLSceneRootObject> mCameras;
    TGLContext* mSharedContext = nullptr;
    std::array<TGLLightSource*, kSceneLightSlots> mLights{};
    std::vector<IGLSceneBuffer*> mBuffers;
    TGLSceneBuffer* mCurrentBuffer = nullptr;
    std::vector<TGLBaseSceneObject*> mLooseObjects;
    TGLObjectsSorting mObjectsSorting = osRenderBlendedLast;
    TGLVisibilityCulling mVisibilityCulling = vcNone;
    TGLProgressEvent mOnProgress;
};

// Brackets a batch of changes in BeginSceneUpdate/EndSceneUpdate, also when the work in between
// raises; a null scene makes it do nothing.
class TGLSceneUpdate {
public:
    explicit TGLSceneUpdate(TGLScene* scene);
    ~TGLSceneUpdate() noexcept(false);
    TGLSceneUpdate(const TGLSceneUpdate&) = delete;
    TGLSceneUpdate& operator=(const TGLSceneUpdate&) = delete;

private:
    TGLScene* mScene;
    int mPendingExceptions;
};

}  // namespace tovaro
