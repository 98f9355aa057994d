#include "scene/GLScene.h"

#include <algorithm>
#include <exception>

#include "base/Assert.h"
#include "base/VectorGeometry.h"
#include "component/DescriptionReader.h"
#include "component/Properties.h"
#include "gl/GLContext.h"
#include "scene/GLCamera.h"
#include "scene/GLLightSource.h"

namespace tovaro {

namespace {

struct TRayQuery {
    TVec4f start;
    TVec4f vector;
    bool wantNormal;
    TGLBaseSceneObject* best = nullptr;
    double bestDistance = 1e20;
    TVec4f point{};
    TVec4f normal{};

    void Visit(TGLBaseSceneObject* parent) {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            TGLBaseSceneObject* object = parent->ChildAt(i);
            if (!object->Visible()) continue;
            TVec4f hit{}, hitNormal{};
            if (object->IntersectRay(start, vector, &hit, wantNormal ? &hitNormal : nullptr)) {
                const double d = Vec3DistanceSq({start.x, start.y, start.z}, {hit.x, hit.y, hit.z});
                if (d < bestDistance) {
                    best = object;
                    bestDistance = d;
                    point = hit;
                    normal = hitNormal;
                }
            } else {
                Visit(object);
            }
        }
    }
};

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TGLSceneRootObject, TGLBaseSceneObject,
                         [](TObject* owner) -> TObject* {
                             return new TGLSceneRootObject(CheckedCast<TComponent>(owner));
                         })

TGLSceneRootObject::TGLSceneRootObject(TComponent* owner) : TGLBaseSceneObject(owner) {
    SetObjectStyle({NoDisplayList});
}

TOVARO_REGISTER_COMPONENT(TGLScene, TGLUpdateAbleComponent)

TOVARO_PUBLISHED(TGLScene) {
    props.Enum("ObjectsSorting", &TGLScene::ObjectsSorting, &TGLScene::SetObjectsSorting,
               kObjectsSortingNames)
        .Default(osRenderBlendedLast);
    props.Enum("VisibilityCulling", &TGLScene::VisibilityCulling, &TGLScene::SetVisibilityCulling,
               kVisibilityCullingNames)
        .Default(vcNone);
    props.Event("OnProgress", &TGLScene::OnProgress, &TGLScene::SetOnProgress);
}

TGLSceneUpdate::TGLSceneUpdate(TGLScene* scene)
    : mScene(scene), mPendingExceptions(std::uncaught_exceptions()) {
    if (mScene) mScene->BeginSceneUpdate();
}

TGLSceneUpdate::~TGLSceneUpdate() noexcept(false) {
    if (!mScene) return;
    if (std::uncaught_exceptions() > mPendingExceptions) {
        // Already unwinding: the batch ends quietly rather than replacing the error.
        try {
            mScene->EndSceneUpdate();
        } catch (...) {
        }
    } else {
        mScene->EndSceneUpdate();
    }
}

TGLScene::TGLScene(TComponent* owner) : TGLUpdateAbleComponent(owner) {
    mObjects = MakeComponent<TGLSceneRootObject>(nullptr);
    mObjects->SetName("ObjectRoot");
    mObjects->AttachToScene(this);
    mCameras = MakeComponent<TGLSceneRootObject>(nullptr);
    mCameras->SetName("CameraRoot");
    mCameras->AttachToScene(this);
}

TGLScene::~TGLScene() {
    // Destroying: IsUpdating holds from here, so the tree goes without reporting changes.
    BeforeDestruction();
    mObjects->ReleaseListHandles();
    while (!mLooseObjects.empty()) mLooseObjects.back()->AttachToScene(nullptr);
    mCameras.reset();
    mLights.fill(nullptr);
    mBuffers.clear();
    mSharedContext = nullptr;
    mObjects.reset();
    // Whatever the tree left behind (objects detached while the roots went) forgets the scene.
    while (!mLooseObjects.empty()) mLooseObjects.back()->AttachToScene(nullptr);
}

void TGLScene::BeginSceneUpdate() { ++mUpdateCount; }

void TGLScene::EndSceneUpdate() {
    Assert(mUpdateCount > 0, "TGLScene.EndSceneUpdate: BeginSceneUpdate expected");
    if (--mUpdateCount == 0) SignalChange(this);
}

bool TGLScene::IsUpdating() const { return mUpdateCount > 0 || IsLoading() || IsDestroying(); }

void TGLScene::SignalChange(TObject*) {
    if (IsUpdating() || mBuffers.empty()) return;
    // A buffer may unregister itself while it is told.
    const std::vector<IGLSceneBuffer*> buffers = mBuffers;
    for (IGLSceneBuffer* buffer : buffers)
        if (std::find(mBuffers.begin(), mBuffers.end(), buffer) != mBuffers.end()) buffer->SceneChanged(this);
}

void TGLScene::AdvanceTime(const TProgressStep& step) {
    mObjects->AdvanceTime(step);
    mCameras->AdvanceTime(step);
    if (mOnProgress) mOnProgress(this, step.deltaTime, step.newTime);
}

void TGLScene::RegisterLight(TGLLightSource* light) {
    if (!light || std::find(mLights.begin(), mLights.end(), light) != mLights.end()) return;
    for (int i = 0; i < kSceneLightSlots; ++i) {
        if (!mLights[static_cast<size_t>(i)]) {
            mLights[static_cast<size_t>(i)] = light;
            light->mLightNumber = kGLLight0 + static_cast<uint32_t>(i);
            return;
        }
    }
}

void TGLScene::UnregisterLight(TGLLightSource* light) {
    auto it = std::find(mLights.begin(), mLights.end(), light);
    if (!light || it == mLights.end()) return;
    *it = nullptr;
    light->mLightNumber = 0;
}

TGLLightSource* TGLScene::LightInSlot(int slot) const {
    if (slot < 0 || slot >= kSceneLightSlots)
        throw EListError("List index out of bounds (" + std::to_string(slot) + ")");
    return mLights[static_cast<size_t>(slot)];
}

void TGLScene::RegisterBuffer(IGLSceneBuffer* buffer) {
    Assert(buffer != nullptr, "TGLScene.RegisterBuffer: a buffer expected");
    if (std::find(mBuffers.begin(), mBuffers.end(), buffer) != mBuffers.end()) return;
    mBuffers.push_back(buffer);
    if (!mSharedContext) mSharedContext = mBuffers.front()->BufferContext();
    // Display lists and textures compiled in one viewer of the scene are usable in all.
    TGLContext* joining = buffer->BufferContext();
    if (mBuffers.size() > 1 && mSharedContext && joining && joining != mSharedContext)
        mSharedContext->ShareObjectsWith(joining);
}

void TGLScene::UnregisterBuffer(IGLSceneBuffer* buffer) {
    auto it = std::find(mBuffers.begin(), mBuffers.end(), buffer);
    if (it == mBuffers.end()) return;
    mBuffers.erase(it);
    mSharedContext = mBuffers.empty() ? nullptr : mBuffers.front()->BufferContext();
}

TGLBaseSceneObject* TGLScene::FirstRayHit(const TVec4f& rayStart, const TVec4f& rayVector,
                                          TVec4f* hitPoint, TVec4f* hitNormal) {
    TRayQuery query{rayStart, rayVector, hitNormal != nullptr};
    query.Visit(mObjects.get());
    if (query.best) {
        if (hitPoint) *hitPoint = query.point;
        if (hitNormal) *hitNormal = query.normal;
    }
    return query.best;
}

void TGLScene::SetObjectsSorting(TGLObjectsSorting value) {
    if (value == osInherited) value = osRenderBlendedLast;
    if (value == mObjectsSorting) return;
    mObjectsSorting = value;
    SignalChange(this);
}

void TGLScene::SetVisibilityCulling(TGLVisibilityCulling value) {
    if (value == vcInherited) value = vcNone;
    if (value == mVisibilityCulling) return;
    mVisibilityCulling = value;
    SignalChange(this);
}

void TGLScene::LoadFromDescription(std::string_view text) {
    {
        TGLSceneUpdate update(this);
        mObjects->FreeAllChildren();
        mCameras->FreeAllChildren();
    }
    TComponent* root = Owner() ? Owner() : this;
    ReadDescription(text, *this, root);
}

void TGLScene::GetChildren(const TGetChildProc& proc, TComponent* root) {
    mObjects->GetChildren(proc, root);
    mCameras->GetChildren(proc, root);
}

void TGLScene::SetChildOrder(TComponent* child, int order) {
    if (auto* object = dynamic_cast<TGLBaseSceneObject*>(child)) object->MoveToIndex(order);
}

void TGLScene::AddLooseObject(TGLBaseSceneObject* object) {
    if (object == mObjects.get() || object == mCameras.get()) return;
    if (std::find(mLooseObjects.begin(), mLooseObjects.end(), object) == mLooseObjects.end())
        mLooseObjects.push_back(object);
}

void TGLScene::RemoveLooseObject(TGLBaseSceneObject* object) {
    auto it = std::find(mLooseObjects.begin(), mLooseObjects.end(), object);
    if (it != mLooseObjects.end()) mLooseObjects.erase(it);
}

}  // namespace tovaro
