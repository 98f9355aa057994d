// The drawing side of scene objects: the per-object steps of the frame traversal, display-list
// compilation, the drawing of children with their sortings, the axes gizmo and the hierarchical
// box.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <tovaro/base/Assert.h>
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/RayTests.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/scene/GLBaseSceneObject.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>
#include <tovaro/scene/GLSharedLists.h>

namespace tovaro {

namespace {

// Matrices pushed by the traversal on the current thread. OpenGL guarantees a modelview stack of
// only 32 entries (Mesa's is exactly 32), and a stack overflow abandons the frame; below this
// depth an object loads its world matrix times the view matrix instead of pushing, which keeps
// the rest of the stack for effects, user drawing code and primitives that push on their own.
thread_local int tMatrixDepth = 0;

// One level of the traversal's matrix: push and multiply for ordinary depths, a loaded CPU matrix
// past the safe depth. The destructor restores what the parent had, also on error.
class TMatrixLevel {
public:
    TMatrixLevel(TGLBaseSceneObject& object, const TRenderContextInfo& rci)
        : mObject(object), mRci(rci), mDeep(tMatrixDepth >= kSafeModelViewDepth) {
        if (!mDeep) glPushMatrix();
        ++tMatrixDepth;
    }
    ~TMatrixLevel() {
        --tMatrixDepth;
        if (!mDeep) {
            glPopMatrix();
        } else if (TGLBaseSceneObject* parent = mObject.Parent()) {
            // Siblings load their own matrix; this is for whatever the parent draws afterwards.
            LoadWorldView(*parent, mRci);
        }
    }
    bool Deep() const { return mDeep; }

    static void LoadWorldView(TGLBaseSceneObject& object, const TRenderContextInfo& rci) {
        const TMat4f& world = object.WorldMatrix();
        if (rci.modelViewMatrix) {
            const TMat4f m = Mat4Product(world, *rci.modelViewMatrix);
            glLoadMatrixf(m.data());
        } else {
            glLoadMatrixf(world.data());
        }
    }

private:
    TGLBaseSceneObject& mObject;
    const TRenderContextInfo& mRci;
    bool mDeep;
};

// Restores a field of the record when the scope ends, also on error.
template <class T>
class TRestore {
public:
    explicit TRestore(T& field) : mField(field), mSaved(field) {}
    ~TRestore() { mField = mSaved; }

private:
    T& mField;
    T mSaved;
};

// The objects of a large scene lie far apart in memory and do not fit the caches: drawing one
// would mostly wait for its lines to arrive. Asking for the next object's lines while the
// current one draws hides that wait. The span covers the members a draw reads in the scene
// object classes, material included; lines past a smaller object are merely read early.
constexpr size_t kPrefetchedBytes = 768;
inline void PrefetchForDrawing(const TGLBaseSceneObject* object) {
    const char* p = reinterpret_cast<const char*>(object);
    for (size_t at = 0; at < kPrefetchedBytes; at += 64) __builtin_prefetch(p + at);
}

TGLSceneBuffer* CurrentBufferOf(const TGLBaseSceneObject& object) {
    return object.Scene() ? object.Scene()->CurrentBuffer() : nullptr;
}

}  // namespace

int TGLBaseSceneObject::MatrixDepthInTraversal() { return tMatrixDepth; }

void TGLBaseSceneObject::RenderInTraversal(TRenderContextInfo& rci) {
    if (!mVisible) return;
    DrawInTraversal(rci);
    // After the matrix level has ended: its pop is part of this object's drawing.
    if (rci.checkGLErrors) CheckGLErrorAfterDrawing(rci);
}

void TGLBaseSceneObject::CheckGLErrorAfterDrawing(const TRenderContextInfo& rci) const {
    const uint32_t code = TakePendingGLError();
    if (code == GL_NO_ERROR) return;
    const std::string name = Name().empty() ? std::string("an unnamed object") : Name();
    TGLSceneBuffer::RaiseCheckedGLError(code, "drawing " + name + " (" + ClassType().Name() + ")",
                                        rci.frameNumber);
}

void TGLBaseSceneObject::DrawInTraversal(TRenderContextInfo& rci) {
    bool drawSelf = true;
    bool drawChildren = true;
    switch (rci.visibilityCulling) {
        case vcInherited:
        case vcNone:
            break;
        case vcObjectBased:
            if (!mObjectStyle.Contains(NeverCulled))
                drawSelf = !SphereOutsideView(WorldPosition(), rci.rcci, WorldBoundingRadius());
            break;
        case vcHierarchical:
            if (!mObjectStyle.Contains(NeverCulled)) {
                // The box is in the object's own coordinates and the clipping fields in world
                // coordinates: the box goes through the world matrix first, which makes the test
                // right (conservative) for any transformation, not only the identity.
                TAxisBox box = HierarchicalBox();
                BoxTransform(box, WorldMatrix());
                drawSelf = drawChildren = !BoxOutsideView(box.min, box.max, rci.rcci);
            }
            break;
        default:
            Assert(false, "Unknown visibility culling option");
    }

    // The first child is asked for before this object's own drawing, which covers its wait.
    if (!mChildren.empty()) PrefetchForDrawing(mChildren.front());
    TMatrixLevel level(*this, rci);
    if (level.Deep()) {
        TMatrixLevel::LoadWorldView(*this, rci);
    } else {
        if (mChanges.Contains(chLocalMatrix)) UpdateLocalMatrix();
        glMultMatrixf(mLocalMatrix.data());
    }

    TGLSceneBuffer* buffer = CurrentBufferOf(*this);
    const bool dropDepthTest = mObjectStyle.Contains(NoDepthTest) && buffer && buffer->DepthTest();
    auto drawStep = [&](bool self) {
        if (dropDepthTest) {
            DisableGLState(rci.glStates, gsDepthTest);
            DrawObject(rci, self, drawChildren);
            EnableGLState(rci.glStates, gsDepthTest);
        } else {
            DrawObject(rci, self, drawChildren);
        }
    };

    if (!drawSelf) {
        drawStep(false);
        return;
    }
    // The scene's root is the tree's frame, not one of its objects.
    if (mParent) ++rci.objectsDrawn;
    if (mShowAxes) {
        const TGLCamera* camera = buffer ? buffer->Camera() : nullptr;
        Assert(camera != nullptr, "TGLBaseSceneObject.RenderInTraversal: axes need the buffer's camera");
        DrawAxes(0xCCCC, camera->DepthOfView());
    }
    TGLObjectEffects* effects = EffectsIfAny();
    if (effects && effects->Count() > 0) {
        glPushMatrix();
        effects->RenderBeforeDraw(buffer, rci);
        glPopMatrix();
        glPushMatrix();
        drawStep(true);
        effects->RenderAfterDraw(buffer, rci);
        glPopMatrix();
    } else {
        drawStep(true);
    }
    if (mObjectStyle.Contains(ResetsGLCaches)) {
        ResetPolygonModeCache();
        ResetMaterialState();
        ResetTextureBindingCache();
        ResetFrontFace();
    }
}

void TGLBaseSceneObject::DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    if (drawSelf) DrawOwnGeometry(rci);
    if (drawChildren && !mChildren.empty()) DrawChildren(0, ChildCount() - 1, rci);
}

void TGLBaseSceneObject::DrawOwnGeometry(TRenderContextInfo& rci) {
    if (mObjectStyle.Contains(NoDisplayList)) BuildGeometry(rci);
    else glCallList(CompiledList(rci));
}

void TGLBaseSceneObject::BuildGeometry(TRenderContextInfo&) {}

uint32_t TGLBaseSceneObject::CompiledList(TRenderContextInfo& rci) {
    // The list is stale only after InvalidateStructure: moving or turning the object changes the
    // matrix around the list, never what it holds.
    if (!mChanges.Contains(chStructure)) {
        if (mSharedList) {
            if (mSharedList->complete && mSharedList->handle.GLName() != 0) return mSharedList->handle.GLName();
        } else if (mListHandle && mListHandle->GLName() != 0) {
            return mListHandle->GLName();
        }
    }
    {
        std::string key;
        if (SharedGeometryKey(key)) return CompiledSharedList(rci, key);
    }
    DropSharedList();
    const uint32_t name = RecordList(OwnListHandle(), [&] { BuildGeometry(rci); });
    mChanges.Exclude(chStructure);
    return name;
}

uint32_t TGLBaseSceneObject::RecordList(TGLListHandle& handle, const std::function<void()>& record) {
    if (handle.GLName() == 0) handle.Allocate();
    const uint32_t name = handle.GLName();
    if (name == 0) AssertionFailed("Handle=0 for " + ClassType().Name());
    glNewList(name, GL_COMPILE);
    try {
        record();
    } catch (...) {
        glEndList();
        throw;
    }
    glEndList();
    return name;
}

uint32_t TGLBaseSceneObject::RecordSharedList(TGLSharedList& entry, const std::function<void()>& record) {
    // A list handle is empty again after the context it was recorded in went away.
    if (!entry.complete || entry.handle.GLName() == 0) {
        entry.complete = false;
        RecordList(entry.handle, record);
        entry.complete = true;
    }
    return entry.handle.GLName();
}

bool TGLBaseSceneObject::SharedGeometryKey(std::string&) const { return false; }

TGLListHandle* TGLBaseSceneObject::ListHandle() const {
    return mSharedList ? &mSharedList->handle : &OwnListHandle();
}

TGLListHandle& TGLBaseSceneObject::OwnListHandle() const {
    if (!mListHandle) mListHandle = std::make_unique<TGLListHandle>();
    return *mListHandle;
}

void TGLBaseSceneObject::DropSharedList() {
    TGLSharedList* entry = std::exchange(mSharedList, nullptr);
    ReleaseSharedList(entry);
}

uint32_t TGLBaseSceneObject::CompiledSharedList(TRenderContextInfo& rci, const std::string& key) {
    // The new entry is taken before the old one is let go of, so that an unchanged key keeps its
    // list instead of deleting and recording it again.
    TGLSharedList* entry = AcquireSharedList(key);
    DropSharedList();
    mSharedList = entry;
    if (mListHandle) mListHandle->Release();
    const uint32_t name = RecordSharedList(*entry, [&] { BuildGeometry(rci); });
    mChanges.Exclude(chStructure);
    return name;
}

void TGLBaseSceneObject::DrawChildren(int first, int last, TRenderContextInfo& rci) {
    // What this object drew before its children is its own: the first child must not be blamed.
    if (rci.checkGLErrors) CheckGLErrorAfterDrawing(rci);
    TRestore<TGLVisibilityCulling> culling(rci.visibilityCulling);
    if (mVisibilityCulling != vcInherited) rci.visibilityCulling = mVisibilityCulling;
    if (first == last) {
        mChildren[static_cast<size_t>(first)]->RenderInTraversal(rci);
        return;
    }
    if (first > last) return;
    // DrawInTraversal asked for the first child already.
    if (first > 0) PrefetchForDrawing(mChildren[static_cast<size_t>(first)]);
    TRestore<TGLObjectsSorting> sorting(rci.objectsSorting);
    if (mObjectsSorting != osInherited) rci.objectsSorting = mObjectsSorting;
    const TGLObjectsSorting mode = rci.objectsSorting;
    if (mode == osNone) {
        for (int i = first; i <= last; ++i) {
            if (i < last) PrefetchForDrawing(mChildren[static_cast<size_t>(i + 1)]);
            mChildren[static_cast<size_t>(i)]->RenderInTraversal(rci);
        }
        return;
    }
    Assert(mode == osRenderFarthestFirst || mode == osRenderBlendedLast,
           "TGLBaseSceneObject.DrawChildren: unknown objects sorting");

    // A proxy below this object may draw it again while its children are being drawn: the
    // inner draw then sorts in a buffer of its own instead of the one in use.
    std::optional<TSortBuffers> nested;
    TSortBuffers* sort;
    if (mSortBuffersBusy) {
        sort = &nested.emplace();
    } else {
        std::unique_ptr<TSortBuffers>& own = Rare().sortBuffers;
        if (!own) own = std::make_unique<TSortBuffers>();
        sort = own.get();
    }
    struct TBusy {
        bool& flag;
        bool was;
        ~TBusy() { flag = was; }
    } busy{mSortBuffersBusy, mSortBuffersBusy};
    mSortBuffersBusy = true;

    sort->keys.SetItemCount(0);
    sort->objects.clear();
    const TVec3f eye{rci.cameraPosition.x, rci.cameraPosition.y, rci.cameraPosition.z};
    for (int i = first; i <= last; ++i) {
        TGLBaseSceneObject* child = mChildren[static_cast<size_t>(i)];
        if (i < last) PrefetchForDrawing(mChildren[static_cast<size_t>(i + 1)]);
        if (mode == osRenderBlendedLast && !child->DrawsBlended()) {
            child->RenderInTraversal(rci);
            continue;
        }
        if (!child->Visible()) continue;
        const TVec4f c = child->AbsoluteBarycenter();
        sort->keys.AddValue(static_cast<float>(Vec3DistanceSq({c.x, c.y, c.z}, eye)));
        sort->objects.push_back(child);
    }
    RenderSorted(*sort, rci);
}

void TGLBaseSceneObject::RenderSorted(TSortBuffers& sort, TRenderContextInfo& rci) {
    const int32_t n = sort.keys.Count();
    if (n == 0) return;
    if (n > 1) SortNonNegativeValuesWithObjects(0, n - 1, sort.keys, sort.objects);
    for (int32_t i = n - 1; i >= 0; --i) {
        if (i > 0) PrefetchForDrawing(sort.objects[static_cast<size_t>(i - 1)]);
        sort.objects[static_cast<size_t>(i)]->RenderInTraversal(rci);
    }
}

void TGLBaseSceneObject::DrawAxes(uint16_t pattern, float length) {
    const float l = length;
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_LINE_STIPPLE);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(1);
    glLineStipple(1, pattern);
    glBegin(GL_LINES);
    const struct {
        float r, g, b, x, y, z;
    } segments[] = {
        {0.5f, 0, 0, -l, 0, 0}, {1, 0, 0, l, 0, 0}, {0, 0.5f, 0, 0, -l, 0},
        {0, 1, 0, 0, l, 0},     {0, 0, 0.5f, 0, 0, -l}, {0, 0, 1, 0, 0, l},
    };
    for (const auto& s : segments) {
        glColor3f(s.r, s.g, s.b);
        glVertex3f(0, 0, 0);
        glVertex3f(s.x, s.y, s.z);
    }
    glEnd();
    glPopAttrib();
}

TAxisBox TGLBaseSceneObject::HierarchicalBox() {
    // The half extents include the object's own Scale, which its local matrix applies as well:
    // the box is taken in the coordinates the geometry is given in (Scale divided out), so that
    // the children's local matrices and the world matrix count each scale once.
    TVec4f e = AxisAlignedHalfExtents();
    const TVec4f& s = mScale->AsVec4();
    e.x = s.x != 0 ? e.x / std::fabs(s.x) : 0;
    e.y = s.y != 0 ? e.y / std::fabs(s.y) : 0;
    e.z = s.z != 0 ? e.z / std::fabs(s.z) : 0;
    TAxisBox box;
    BoxFromHalfExtents(box, e);
    for (TGLBaseSceneObject* child : mChildren) {
        TAxisBox childBox = child->HierarchicalBox();
        BoxTransform(childBox, child->LocalMatrixCopy());
        BoxMerge(box, childBox);
    }
    return box;
}

}  // namespace tovaro
