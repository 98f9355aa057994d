// TGLBaseSceneObject: a node of the scene tree and a transformation. It owns its children, its
// four coordinates (Position, Direction, Up, Scale), its rotation angles, its behaviours and
// effects; it builds its local matrix from the coordinates and caches its world matrix and the
// inverse, recomputing them only when asked after a change. Every change is marked once and
// reported once to the scene, which tells the buffers that show it.
//
// Ownership: a parent frees its children. The component owner (the parent for objects made with
// CreateChild, the form for objects read from a description) frees whatever is left of an object
// when the owner itself goes; an object freed on its own detaches from its parent first. The
// scene, the parent and the camera target are plain references kept valid by the tree and by
// free-notification.
//
// Drawing: RenderInTraversal draws the object and its subtree inside a frame (culling, matrix,
// axes, effects, depth test, then DrawObject); the geometry a class emits in BuildGeometry is
// compiled once into a display list and replayed until InvalidateStructure. The traversal code
// lives in GLSceneObjectRender.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/base/AxisBox.h>
#include <tovaro/base/InPlace.h>
#include <tovaro/base/VectorLists.h>
#include <tovaro/base/VectorTypes.h>
#include <tovaro/component/Set.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/core/GLMisc.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/materials/GLColor.h>

namespace tovaro {

class TGLScene;
class TGLBehaviours;
class TGLObjectEffects;
struct TRenderContextInfo;
struct TGLSharedList;

// What must be recomputed. New objects start with all four.
enum TSceneObjectChange : uint8_t {
    chLocalMatrix,         // rebuild the local matrix from the coordinates
    chWorldMatrix,         // recompute the world matrix
    chInverseWorldMatrix,  // recompute the inverse world matrix
    chStructure,           // recompile the display list
};
using TSceneObjectChanges = TSet<TSceneObjectChange, uint8_t>;

// How the traversal treats an object; fixed by the class in its constructor.
enum TSceneObjectStyleFlag : uint8_t {
    NoDisplayList,
    ResetsGLCaches,
    NoDepthTest,
    NeverCulled,
};
using TSceneObjectStyle = TSet<TSceneObjectStyleFlag, uint8_t>;

// Whose orientation the angle setters turn about.
enum TTransformationMode : uint8_t {
    tmLocal,          // the object's own up and direction
    tmParentNoPos,    // the parent's up and direction
    tmParentWithPos,  // the parent's, and the position turns about the parent's origin too
};

// Value names in declaration order, for the property tables of the classes that publish them.
inline constexpr const char* kObjectsSortingNames[] = {"osInherited", "osNone",
                                                       "osRenderFarthestFirst", "osRenderBlendedLast"};
inline constexpr const char* kVisibilityCullingNames[] = {"vcInherited", "vcNone", "vcObjectBased",
                                                          "vcHierarchical"};
inline constexpr const char* kTransformationModeNames[] = {"tmLocal", "tmParentNoPos", "tmParentWithPos"};

// Matrices the traversal pushes on the modelview stack before it loads computed matrices
// instead (OpenGL guarantees 32 entries).
inline constexpr int kSafeModelViewDepth = 24;

// (sender, deltaTime, newTime)
using TGLProgressEvent = TEvent<TObject*, double, double>;

class TGLBaseSceneObject : public TGLUpdateAbleComponent,
                           public IGLCoordinatesObserver,
                           public IGLStructureOwner {
    TOVARO_CLASS(TGLBaseSceneObject)
public:
    explicit TGLBaseSceneObject(TComponent* owner);
    ~TGLBaseSceneObject() override;

    // ---- Tree ----
    int ChildCount() const { return static_cast<int>(mChildren.size()); }
    // Raises EListError for an index out of range.
    TGLBaseSceneObject* ChildAt(int index) const;
    TGLBaseSceneObject* Parent() const { return mParent; }
    TGLScene* Scene() const { return mScene; }
    // Position in the parent's children, -1 without parent.
    int IndexInParent() const;
    // Moves the object among its siblings; the index is clamped. One change is reported.
    void MoveToIndex(int newIndex);
    // Attaches child as the last child. A child that has a parent is detached from it first;
    // making an object its own descendant is an assertion failure.
    virtual void AppendChild(TGLBaseSceneObject* child);
    // Attaches child at index (0..ChildCount(), EListError otherwise, checked before anything
    // changes), detaching it from a previous parent first.
    virtual void InsertChild(int index, TGLBaseSceneObject* child);
    // Creates an object of objectClass owned by this one and appends it. A class that is not a
    // scene object class raises EInvalidCast.
    virtual TGLBaseSceneObject* CreateChild(const TClassInfo& objectClass);
    virtual TGLBaseSceneObject* CreateChildFirst(const TClassInfo& objectClass);
    template <class T>
    T* CreateChild() {
        return static_cast<T*>(CreateChild(T::StaticClass()));
    }
    // Removes child from the children; with keepGrandchildren its children move to this object,
    // in order. The child keeps its scene.
    virtual void DetachChild(TGLBaseSceneObject* child, bool keepGrandchildren);
    // Detaches from the current parent and appends to newParent; with none the object is left
    // without parent and without scene.
    virtual void Reparent(TGLBaseSceneObject* newParent);
    // Frees every child (cameras below first, keeping their children until then).
    virtual void FreeAllChildren();
    // Frees every camera in the subtree; each camera's children move to the camera's parent.
    void FreeChildCameras();
    // ReleaseListHandle of the subtree, children first.
    void ReleaseListHandles();
    // Deletes the object's display list.
    virtual void ReleaseListHandle();
    // Sets the scene of this object and its subtree (releasing display lists that belonged to
    // the old scene's context).
    void AttachToScene(TGLScene* scene);

    // ---- Transformation ----
    // As last built; may be stale while chLocalMatrix is set.
    const TMat4f& LocalMatrix() const { return mLocalMatrix; }
    void UpdateLocalMatrix();
    TMat4f LocalMatrixCopy();
    // Decomposes m into Direction, Up, Scale and Position.
    void SetLocalMatrix(const TMat4f& m);
    const TMat4f& WorldMatrix();
    const TMat4f& InverseWorldMatrix();
    TVec4f WorldPosition();
    TVec4f WorldDirection();
    TVec4f WorldUp();
    TVec4f LocalToWorld(const TVec4f& v);
    TVec4f WorldToLocal(const TVec4f& v);
    // The up and direction the angle setters turn about (see TTransformationMode).
    void OrientationVectors(TVec4f& up, TVec4f& direction) const;
    // Marks the transformation changed: the matrices of this object and its subtree become stale
    // and one change is reported, unless a rebuild is already pending.
    void InvalidateTransform();
    // Moves the object on a sphere about target: pitchDelta and turnDelta in degrees.
    void OrbitAround(TGLBaseSceneObject* target, float pitchDelta, float turnDelta);
    // How many times the world matrix was recomputed: the measure of the lazy caching.
    uint64_t WorldMatrixRebuildCount() const { return mWorldMatrices ? mWorldMatrices->rebuilds : 0; }

    // ---- Notification ----
    void SignalChange(TObject* sender) override;
    // Marks the display list stale; colours and materials the object owns call it through
    // IGLStructureOwner when what the list bakes in changes.
    void InvalidateStructure() override;
    virtual void SuspendUpdates();
    // "Unbalanced Begin/EndUpdate" without a matching SuspendUpdates; back at 0 it reports once.
    virtual void ResumeUpdates();
    bool IsUpdating() const;
    // Called by the owned coordinates on each change: keeps Direction and Up perpendicular and
    // invalidates the transformation.
    void CoordinatesModified(TGLCoordinates* sender) override;
    TSceneObjectChanges Changes() const { return mChanges; }
    TSceneObjectStyle ObjectStyle() const { return mObjectStyle; }

    // ---- Properties ----
    TGLCoordinates* Position() const { return mPosition.get(); }
    TGLCoordinates* Direction() const { return mDirection.get(); }
    TGLCoordinates* Up() const { return mUp.get(); }
    TGLCoordinates* Scale() const { return mScale.get(); }
    // x = pitch, y = turn, z = roll, degrees.
    // Created on first read (or the first angle set), at (0, 0, 0, 1) with this object as owner.
    TGLCoordinates* Rotation() const;
    void SetPosition(const TGLCoordinates* value);
    // A value whose x, y and z are all 0 is ignored.
    void SetDirection(const TGLCoordinates* value);
    void SetUp(const TGLCoordinates* value);
    void SetScale(const TGLCoordinates* value);

    float PitchAngle() const { return RotationIfAny() ? RotationIfAny()->X() : 0.0f; }
    float TurnAngle() const { return RotationIfAny() ? RotationIfAny()->Y() : 0.0f; }
    float RollAngle() const { return RotationIfAny() ? RotationIfAny()->Z() : 0.0f; }
    // Turn the orientation by the difference from the stored angle; store the wrapped angle.
    void SetPitchAngle(float value);
    void SetTurnAngle(float value);
    void SetRollAngle(float value);

    bool Visible() const { return mVisible; }
    void SetVisible(bool value);
    bool ShowAxes() const { return mShowAxes; }
    void SetShowAxes(bool value);
    TGLObjectsSorting ObjectsSorting() const { return mObjectsSorting; }
    void SetObjectsSorting(TGLObjectsSorting value);
    TGLVisibilityCulling VisibilityCulling() const { return mVisibilityCulling; }
    void SetVisibilityCulling(TGLVisibilityCulling value);
    TTransformationMode TransformationMode() const { return mTransformationMode; }
    void SetTransformationMode(TTransformationMode value) { mTransformationMode = value; }
    float TagFloat() const { return mTagFloat; }
    void SetTagFloat(float value) { mTagFloat = value; }
    const TGLProgressEvent& OnProgress() const;
    void SetOnProgress(const TGLProgressEvent& handler);

    // Created on first access.
    TGLBehaviours* Behaviours() const;
    TGLObjectEffects* Effects() const;
    void SetBehaviours(const TGLBehaviours* value);
    void SetEffects(const TGLObjectEffects* value);
    bool HasBehaviours() const { return BehavioursIfAny() != nullptr; }
    bool HasEffects() const { return EffectsIfAny() != nullptr; }

    // The display list of the object's geometry; empty until the rendering traversal compiles it.
    // For an object whose geometry has a key, the list it shares with objects of the same key.
    TGLListHandle* ListHandle() const;

    // ---- Rendering traversal and hit tests ----
    // Draws this object and its subtree with the record of the frame: nothing when invisible;
    // culling by the record's mode; the local matrix multiplied onto the current one (past a
    // safe depth of the modelview stack, the world matrix times the view matrix is loaded
    // instead); axes, effects and the depth-test and cache-reset styles around DrawObject.
    void RenderInTraversal(TRenderContextInfo& rci);
    // How many levels of RenderInTraversal are active on this thread.
    static int MatrixDepthInTraversal();
    // The display-list name, compiled from BuildGeometry on the first call and after each
    // InvalidateStructure; the list must be allocated in the current context.
    virtual uint32_t CompiledList(TRenderContextInfo& rci);
    virtual bool DrawsBlended() { return false; }
    virtual void BuildGeometry(TRenderContextInfo& rci);
    // A class whose BuildGeometry output depends only on values it can list writes them into
    // key (starting with something that names the class) and answers true: objects with equal
    // keys then share one display list. It must list everything BuildGeometry reads, including
    // GL state the recording depends on, and answer false for derived classes it does not know
    // (their BuildGeometry may read more). The default shares nothing.
    virtual bool SharedGeometryKey(std::string& key) const;
    virtual void DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren);
    virtual void DrawChildren(int first, int last, TRenderContextInfo& rci);
    // The world position unless a class knows better.
    virtual TVec4f AbsoluteBarycenter();
    // Half sizes along the local axes: half of Scale by default.
    virtual TVec4f AxisAlignedHalfExtents();
    // The largest local half extent; ignores the scale of the parents. A class whose geometry
    // reaches beyond that sphere about its origin (a mesh's corners) answers more.
    virtual float BoundingRadius();
    // BoundingRadius grown by the parents' scale (the largest row length of the upper 3 x 3 of
    // the parent's world matrix): what culling and the default ray test measure against, so an
    // object under a scaled parent is tested at the size it is drawn.
    float WorldBoundingRadius();
    // The largest row length of the upper 3 x 3 of WorldMatrix, cached with it.
    float WorldScaleFactor();
    // The box of the object and its subtree in the object's own coordinates: those its geometry
    // is given in, before its local matrix (so its own Scale is divided out of its half extents
    // and each child's box goes through the child's local matrix).
    TAxisBox HierarchicalBox();
    // The axes gizmo: positive half-axes in full colour, negative ones at half intensity.
    void DrawAxes(uint16_t pattern, float length);
    virtual bool ContainsPoint(const TVec4f& worldPoint);
    // Default: the bounding sphere about the world position. rayVector must be of unit length.
    // The outputs are written only on a hit.
    virtual bool IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                              TVec4f* hitNormal);

    // ---- Component hooks ----
    void AdvanceTime(const TProgressStep& step) override;
    void Loaded() override;
    void DefineProperties(TFiler& filer) override;
    // From another scene object: orientation, settings, a copy of the subtree, behaviours and
    // effects. Otherwise the persistent default.
    void Assign(const TPersistent* source) override;
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void SetParentComponent(TComponent* parent) override;
    TComponent* GetParentComponent() const override { return mParent; }
    bool HasParent() const override { return true; }

protected:
    // What the base destructor does: detach, free the children, release the list. A class whose
    // own parts must outlive the tree teardown calls it first in its destructor; it runs once.
    void TearDownSceneObject();
    // Step one of drawing: BuildGeometry for NoDisplayList objects, otherwise the compiled list.
    void DrawOwnGeometry(TRenderContextInfo& rci);
    void SetObjectStyle(TSceneObjectStyle style) { mObjectStyle = style; }
    void ExcludeChange(TSceneObjectChange change) { mChanges.Exclude(change); }
    // Marks the world matrices of this object and its subtree stale; stops at subtrees that are
    // stale already.
    void MarkWorldDirty();
    // The calls record makes, compiled into handle's list (allocated when empty); answers the
    // list's name. A record that raises still closes the list.
    uint32_t RecordList(TGLListHandle& handle, const std::function<void()>& record);
    // The list of a shared entry, recorded by record when the current context has none yet or the
    // last recording raised; answers its name. The entry counts as complete only once record has
    // returned.
    uint32_t RecordSharedList(TGLSharedList& entry, const std::function<void()>& record);

private:
    // The local matrix the coordinates describe (rows: Up x Direction, Up, Direction, each scaled,
    // then Position).
    static TMat4f BuildLocalMatrix(const TVec4f& up, const TVec4f& direction, const TVec4f& position,
                                   const TVec4f& scale);
    void SetAngle(int index, float value);
    // True when the parent's world matrix applies to this object: it has a parent that is not
    // a scene root (a root's own matrix never moves its children).
    bool ParentIsFrame() const;
    bool IsDescendantOf(const TGLBaseSceneObject* object) const;
    void AttachChild(TGLBaseSceneObject* child, int index);

    struct TWorldMatrices {
        TMat4f world = IdentityMatrix;
        float worldScale = 1;  // largest row length of world's upper 3 x 3
        // Only picking and coordinate conversions ask for it; every drawn object has a world matrix.
        std::unique_ptr<TMat4f> inverseWorld;
        uint64_t rebuilds = 0;  // WorldMatrixRebuildCount
    };
    // Sorting of blended or distance-sorted children: the keys and objects of the last sorted
    // draw, reused from frame to frame so that a steady scene sorts without allocating.
    struct TSortBuffers {
        TSingleList keys;
        std::vector<TGLBaseSceneObject*> objects;
    };
    void RenderSorted(TSortBuffers& sort, TRenderContextInfo& rci);

    // Invalidated by chLocalMatrix: any change of the four coordinates or the angles.
    TMat4f mLocalMatrix;
    // Invalidated by chWorldMatrix / chInverseWorldMatrix: a change of this object's or an
    // ancestor's transformation, or a new parent. Allocated on first need.
    std::unique_ptr<TWorldMatrices> mWorldMatrices;
    // The small members together: a scene holds tens of thousands of objects, and scattered
    // between the pointers they cost three times their size in padding.
    bool mSortBuffersBusy = false;
    TSceneObjectStyle mObjectStyle;
    TSceneObjectChanges mChanges;
    bool mVisible = true;
    bool mShowAxes = false;
    bool mIsCalculating = false;
    bool mTornDown = false;
    TTransformationMode mTransformationMode = tmLocal;
    TGLObjectsSorting mObjectsSorting = osInherited;
    TGLVisibilityCulling mVisibilityCulling = vcInherited;
    int32_t mUpdateCount = 0;
    float mTagFloat = 0;
    // Emptied by ReleaseListHandle (a change of scene, the end of the context).
    // Made on first need: objects whose geometry has a key draw from a shared list instead.
    mutable std::unique_ptr<TGLListHandle> mListHandle;
    TGLListHandle& OwnListHandle() const;
    // In use instead of mListHandle while the geometry has a key; let go of by ReleaseListHandle.
    TGLSharedList* mSharedList = nullptr;
    void DropSharedList();
    uint32_t CompiledSharedList(TRenderContextInfo& rci, const std::string& key);
    // RenderInTraversal of a visible object, up to the end of its matrix level.
    void DrawInTraversal(TRenderContextInfo& rci);
    // With the buffer's error checking: the pending OpenGL error, raised as this object's.
    void CheckGLErrorAfterDrawing(const TRenderContextInfo& rci) const;
    // In place: every object has all four.
    TInPlace<TGLCoordinates> mPosition;
    TInPlace<TGLCoordinates> mDirection;
    TInPlace<TGLCoordinates> mUp;
    TInPlace<TGLCoordinates> mScale;
    TGLBaseSceneObject* mParent = nullptr;
    TGLScene* mScene = nullptr;
    std::vector<TGLBaseSceneObject*> mChildren;  // owned
    // What few objects have, behind one pointer made on the first need of any of it: a scene
    // of a hundred thousand objects holds one pointer each instead of five.
    struct TRareParts {
        // The angles; most objects never turn by them. Absent means (0, 0, 0, 1).
        std::unique_ptr<TGLCoordinates> rotation;
        std::unique_ptr<TGLBehaviours> behaviours;
        std::unique_ptr<TGLObjectEffects> effects;
        std::unique_ptr<TGLProgressEvent> onProgress;
        // Created on the first sorted draw of the children and kept.
        std::unique_ptr<TSortBuffers> sortBuffers;
    };
    mutable std::unique_ptr<TRareParts> mRare;
    TRareParts& Rare() const;
    // The part when the object has it; never makes it.
    TGLCoordinates* RotationIfAny() const { return mRare ? mRare->rotation.get() : nullptr; }
    TGLBehaviours* BehavioursIfAny() const { return mRare ? mRare->behaviours.get() : nullptr; }
    TGLObjectEffects* EffectsIfAny() const { return mRare ? mRare->effects.get() : nullptr; }
    TGLProgressEvent* OnProgressIfAny() const { return mRare ? mRare->onProgress.get() : nullptr; }
};

}  // namespace tovaro
