/*
 * Ties a tree of objects and a tree of cameras to the buffers that show them. Changes are gathered
 * by an update counter and reach the registered buffers once it is back at 0. For a frame,
 * SetUpLights sends the lights held in the slots, and DrawTree fills a render context from the
 * buffer, walks the object tree and then runs the effects collected on the way. Ray and name
 * searches walk the same trees. The scene holds lights, buffers and loose objects as plain
 * pointers, so each must be unregistered before it is freed.
 */
#include <tovaro/scene/GLScene.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include <tovaro/base/Assert.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {

namespace {

// Searches a tree for the hit nearest to the ray's start; best stays null when nothing is hit.
struct TRayQuery {
    TVec4f start;
    TVec4f vector;
    bool wantNormal;
    TGLBaseSceneObject* best = nullptr;
    // A squared distance, like d below, which saves the square root: from the origin a hit at (3,
    // 4, 0) gives 25 and beats one at 36. Hits 1e10 units away or farther are ignored.
    double bestDistance = 1e20;
    TVec4f point{};
    TVec4f normal{};

    void Visit(TGLBaseSceneObject* parent) {
        for (int i = 0; i < parent->ChildCount(); ++i) {
            TGLBaseSceneObject* object = parent->ChildAt(i);
            // Skips the whole branch, not just the object.
            if (!object->Visible()) continue;
            TVec4f hit{}, hitNormal{};
            if (object->IntersectRay(start, vector, &hit, wantNormal ? &hitNormal : nullptr)) {
                const double d = Vec3DistanceSq({start.x, start.y, start.z}, {hit.x, hit.y, hit.z});
                // Strictly less, so of two hits at the same distance the one visited first wins.
                if (d < bestDistance) {
                    best = object;
                    bestDistance = d;
                    point = hit;
                    normal = hitNormal;
                }
            } else {
                // A hit object stands for its whole branch; its children are tested only when it
                // is missed itself.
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

// Remembers how many exceptions were in flight at the start. A batch opened by cleanup code during
// unwinding sees 1 at both ends and finishes normally; only a higher count at the end means that
// the batch itself is being unwound. A null scene makes the object do nothing.
TGLSceneUpdate::TGLSceneUpdate(TGLScene* scene)
    : mScene(scene), mPendingExceptions(std::uncaught_exceptions()) {
    if (mScene) mScene->BeginSceneUpdate();
}

// EndSceneUpdate tells the buffers and may raise. Destructors are noexcept by default, so without
// noexcept(false) such an error would end the program.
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
    // Each root is stored in its member before it is attached, because AddLooseObject recognises
    // the roots by comparing with these members.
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
    // Comes first, while the buffers and the shared context are still known to the scene.
    mObjects->ReleaseListHandles();
    while (!mLooseObjects.empty()) mLooseObjects.back()->AttachToScene(nullptr);
    mCameras.reset();
    // With the slots and the buffer list emptied before the object tree goes, a light freed with
    // the tree finds no slot to give back, and no buffer is told of the teardown.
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
    // Batches nest, and only the outermost end signals: begin, begin, end, end reports one change.
    if (--mUpdateCount == 0) SignalChange(this);
}

// Holds during loading and destruction too, so those phases stay silent without an open batch.
bool TGLScene::IsUpdating() const { return mUpdateCount > 0 || IsLoading() || IsDestroying(); }

void TGLScene::SignalChange(TObject*) {
    if (IsUpdating() || mBuffers.empty()) return;
    // A buffer may unregister itself while it is told.
    const std::vector<IGLSceneBuffer*> buffers = mBuffers;
    // Looked up again in the live list, because an earlier buffer's handler may have removed, and
    // even freed, one that is still in the copy.
    for (IGLSceneBuffer* buffer : buffers)
        if (std::find(mBuffers.begin(), mBuffers.end(), buffer) != mBuffers.end()) buffer->SceneChanged(this);
}

void TGLScene::AdvanceTime(const TProgressStep& step) {
    mObjects->AdvanceTime(step);
    mCameras->AdvanceTime(step);
    // The scene's own handler runs last and so sees both trees already advanced.
    if (mOnProgress) mOnProgress(this, step.deltaTime, step.newTime);
}

void TGLScene::RegisterLight(TGLLightSource* light) {
    if (!light || std::find(mLights.begin(), mLights.end(), light) != mLights.end()) return;
    // Takes the lowest free slot, so a gap left by a removed light is filled first; slot 2 gives
    // kGLLight0 + 2. When the slots are full the light keeps number 0 and is not sent, and a slot
    // freed later does not go to it until it is registered again.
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
    // The null test matters: searching for null finds the first empty slot, and the next lines
    // would then write through a null light.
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
    // Tried at each registration while there is no shared context, since the first buffer may have
    // joined before its own context existed.
    if (!mSharedContext) mSharedContext = mBuffers.front()->BufferContext();
    // Display lists and textures compiled in one viewer of the scene are usable in all.
    TGLContext* joining = buffer->BufferContext();
    if (mBuffers.size() > 1 && mSharedContext && joining && joining != mSharedContext)
        mSharedContext->ShareObjectsWith(joining);
}

void TGLScene::UnregisterBuffer(IGLSceneBuffer* buffer) {
    // Cast to the interface first, so that pointers of the same type are compared.
    if (mCurrentBuffer && static_cast<IGLSceneBuffer*>(mCurrentBuffer) == buffer) mCurrentBuffer = nullptr;
    auto it = std::find(mBuffers.begin(), mBuffers.end(), buffer);
    if (it == mBuffers.end()) return;
    mBuffers.erase(it);
    // The departing buffer may have supplied the shared context, so the front one of those left
    // takes over.
    mSharedContext = mBuffers.empty() ? nullptr : mBuffers.front()->BufferContext();
}

// OpenGL transforms a light's position and spot direction by the model-view matrix in force at the
// call. The camera's matrix must therefore be current on entry, and each light adds its own
// transformation on top.
void TGLScene::SetUpLights(int32_t maxLights) {
    glPushMatrix();
    // A negative maxLights counts as 0, and slots beyond the scene's array are never read.
    const int slots = std::min(std::max(maxLights, 0), kSceneLightSlots);
    for (int i = 0; i < slots; ++i) {
        TGLLightSource* light = mLights[static_cast<size_t>(i)];
        if (!light) {
            // OpenGL keeps a light enabled between frames, so an emptied slot has to be turned off
            // explicitly.
            glDisable(kGLLight0 + static_cast<uint32_t>(i));
            continue;
        }
        const GLenum number = light->LightNumber();
        if (!light->Shining()) {
            glDisable(number);
            continue;
        }
        glEnable(number);
        // Back to the camera's view for each light.
        glPopMatrix();
        // Saves the camera's matrix again for the next light; the pop after the loop takes off the
        // last copy.
        glPushMatrix();
        light->UpdateLocalMatrix();
        if (light->LightStyle() == lsParallel) {
            // The light's own matrix turns its direction. Its translation has no effect, as the
            // direction's w is 0.
            glMultMatrixf(light->WorldMatrix().data());
            glLightfv(number, GL_POSITION, light->SpotDirection()->DataPointer());
        } else {
            TGLBaseSceneObject* parent = light->Parent();
            // Position is given in the parent's coordinates, so the light's own matrix would add
            // it twice: a parent at x = 5 and a light at x = 2 give 7, not 9. The spot direction
            // below goes through this matrix too and is therefore read along the parent's axes.
            glMultMatrixf(parent ? parent->WorldMatrix().data() : IdentityMatrix.data());
            glLightfv(number, GL_POSITION, light->Position()->DataPointer());
        }
        glLightfv(number, GL_AMBIENT, &light->Ambient()->ColorValue().x);
        glLightfv(number, GL_DIFFUSE, &light->Diffuse()->ColorValue().x);
        glLightfv(number, GL_SPECULAR, &light->Specular()->ColorValue().x);
        switch (light->LightStyle()) {
            case lsSpot: {
                const float cutOff = light->SpotCutOff();
                // Without a cone OpenGL ignores direction and exponent, so they are left out. The
                // cut-off itself is sent in both cases, to end a cone set earlier in this slot.
                if (cutOff != 180) {
                    glLightfv(number, GL_SPOT_DIRECTION, light->SpotDirection()->DataPointer());
                    const float exponent = light->SpotExponent();
                    glLightfv(number, GL_SPOT_EXPONENT, &exponent);
                }
                glLightfv(number, GL_SPOT_CUTOFF, &cutOff);
                break;
            }
            case lsOmni:
                // Clears a cone that an earlier spot light may have left in this slot.
                glLightf(number, GL_SPOT_CUTOFF, 180);
                break;
            case lsParallel:
                break;
        }
        // OpenGL divides the light by constant + linear * d + quadratic * d * d. The defaults 1,
        // 0, 0 mean no falloff; 1, 0, 0.25 halve the light at distance 2.
        const float constant = light->ConstAttenuation();
        const float linear = light->LinearAttenuation();
        const float quadratic = light->QuadraticAttenuation();
        glLightfv(number, GL_CONSTANT_ATTENUATION, &constant);
        glLightfv(number, GL_LINEAR_ATTENUATION, &linear);
        glLightfv(number, GL_QUADRATIC_ATTENUATION, &quadratic);
    }
    glPopMatrix();
}

void TGLScene::DrawTree(TGLSceneBuffer* buffer, int32_t width, int32_t height) {
    // The caches skip calls that seem redundant. They must forget the last frame, because the
    // OpenGL state may have changed since, or another context may be current.
    ResetPolygonModeCache();
    ResetMaterialState();
    ResetTextureBindingCache();
    ResetFrontFace();
    // Emptied before the walk, since it may still hold pointers to effects of the last frame that
    // are gone by now.
    buffer->AfterRenderEffects().clear();
    // Stays set after the frame, until the next DrawTree or until the buffer unregisters; proxies
    // read it to run their master's effects.
    mCurrentBuffer = buffer;

    TGLCamera* camera = buffer->Camera();
    TRenderContextInfo rci;
    rci.scene = this;
    rci.buffer = buffer;
    rci.camera = camera;
    rci.objectsSorting = mObjectsSorting;
    rci.visibilityCulling = mVisibilityCulling;
    rci.bufferFaceCull = buffer->FaceCulling();
    rci.cameraPosition = buffer->CameraPosition();
    // Without a camera the view runs down -Z, OpenGL's default. w is cleared next so that the
    // direction stays a vector.
    TVec4f direction = camera ? Vec4Normalized(camera->ViewDirection()) : TVec4f{0, 0, -1, 0};
    direction.w = 0;
    rci.cameraDirection = direction;
    rci.modelViewMatrix = &buffer->ModelViewMatrix();
    rci.viewPortWidth = width;
    rci.viewPortHeight = height;
    rci.renderDPI = buffer->RenderDPI();
    rci.glStates = buffer->EnabledStates();
    rci.fogDisabledCounter = 0;
    rci.lightingDisabledCounter = 0;
    // Without colour output, materials are skipped and the colour mask is closed, so the tree
    // still fills the depth buffer.
    const bool noColour = buffer->ContextOptions().Contains(roNoColorBuffer);
    rci.ignoreMaterials = noColour;
    rci.checkGLErrors = buffer->GLErrorCheck();
    rci.frameNumber = buffer->FrameNumber();
    rci.rcci.origin = rci.cameraPosition;
    rci.rcci.clippingDirection = direction;
    rci.rcci.viewPortRadius = camera ? camera->ViewPortRadius() : 0;
    // Measured from the camera: a near plane at 1 and a depth of view of 100 give 101.
    rci.rcci.farClippingDistance = camera ? camera->NearPlaneDistance() + camera->DepthOfView() : 0;

    const GLboolean mask = noColour ? GL_FALSE : GL_TRUE;
    glColorMask(mask, mask, mask, mask);
    mObjects->RenderInTraversal(rci);
    buffer->SetObjectsDrawn(rci.objectsDrawn);
    // An effect may add to the list while it draws; the index follows the growth.
    std::vector<TGLObjectEffect*>& effects = buffer->AfterRenderEffects();
    for (size_t i = 0; i < effects.size(); ++i) effects[i]->RenderEffect(buffer, rci);
    DisableGLState(rci.glStates, gsBlend);
    DisableGLState(rci.glStates, gsTexture2D);
}

namespace {

// Depth first in drawing order, without recursion: trees read from outside may be deep.
TGLBaseSceneObject* FindInTree(TGLBaseSceneObject& root, std::string_view name) {
    // Each entry pairs an object with the index of its next child to visit, doing the work of a
    // call stack. The root's own name is not compared.
    std::vector<std::pair<TGLBaseSceneObject*, int>> path{{&root, 0}};
    while (!path.empty()) {
        auto& [object, next] = path.back();
        if (next >= object->ChildCount()) {
            path.pop_back();
            continue;
        }
        // The index must advance before emplace_back: growth may move the entries, after which
        // object and next would refer to freed memory.
        TGLBaseSceneObject* child = object->ChildAt(next++);
        if (SameText(child->Name(), name)) return child;
        path.emplace_back(child, 0);
    }
    return nullptr;
}

}  // namespace

TGLBaseSceneObject* TGLScene::FindSceneObject(std::string_view name) const {
    // An empty name would match the first unnamed object.
    if (name.empty()) return nullptr;
    // Objects come before cameras, so when both trees hold the name, the object is returned.
    if (TGLBaseSceneObject* found = FindInTree(*mObjects, name)) return found;
    return FindInTree(*mCameras, name);
}

TGLBaseSceneObject* TGLScene::FirstRayHit(const TVec4f& rayStart, const TVec4f& rayVector,
                                          TVec4f* hitPoint, TVec4f* hitNormal) {
    TRayQuery query{rayStart, rayVector, hitNormal != nullptr};
    // Only the object tree is searched; what hangs under the camera root is never hit. On a miss
    // the caller's outputs stay untouched.
    query.Visit(mObjects.get());
    if (query.best) {
        if (hitPoint) *hitPoint = query.point;
        if (hitNormal) *hitNormal = query.normal;
    }
    return query.best;
}

void TGLScene::SetObjectsSorting(TGLObjectsSorting value) {
    // The scene is the top of the chain and has nothing to inherit from. Replacing the value
    // before the comparison means that osInherited on a scene with the default sorting counts as
    // no change.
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
        // The inner block ends the batch before reading starts, so clearing both trees sends one
        // change instead of one per child.
        TGLSceneUpdate update(this);
        mObjects->FreeAllChildren();
        mCameras->FreeAllChildren();
    }
    // A scene without an owner serves as the root itself.
    TComponent* root = Owner() ? Owner() : this;
    ReadDescription(text, *this, root);
}

void TGLScene::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // The two roots are not reported themselves; their children appear as the scene's own.
    mObjects->GetChildren(proc, root);
    mCameras->GetChildren(proc, root);
}

void TGLScene::SetChildOrder(TComponent* child, int order) {
    // Components of other types have no place in the tree and are ignored.
    if (auto* object = dynamic_cast<TGLBaseSceneObject*>(child)) object->MoveToIndex(order);
}

// The destructor walks this list and detaches its entries, so they must be live objects.
// Duplicates are refused because RemoveLooseObject erases a single entry and would leave the
// second one dangling. The roots stay out, as the scene owns them directly.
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
