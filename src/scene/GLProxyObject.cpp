/*
 * Shows a master object a second time by forwarding drawing, size and ray queries to it. The
 * proxy's local space stands in for the master's: drawing puts the master's geometry under the
 * proxy's matrix, and ray queries convert between the two worlds through that common space. Two
 * flags stop re-entry, one for drawing and one shared by size and ray queries, since a master may
 * lead back to the proxy. Changes of master or options invalidate the structure.
 */
#include <tovaro/scene/GLProxyObject.h>

#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/RenderContextInfo.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/TransformationProperties.h>

namespace tovaro {

namespace {

// Sets a flag for a scope and clears it at the end, also on error.
class TGuard {
public:
    // Does not nest: the destructor clears the flag whatever it was before, so callers test it
    // first and return if it is set.
    explicit TGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~TGuard() { mFlag = false; }

private:
    bool& mFlag;
};

}  // namespace

TOVARO_REGISTER_COMPONENT(TGLProxyObject, TGLBaseSceneObject)

TOVARO_PUBLISHED(TGLProxyObject) {
    using T = TGLProxyObject;
    props.Component("MasterObject", &T::MasterObject, &T::SetMasterObject);
    props.Set("ProxyOptions", &T::ProxyOptions, &T::SetProxyOptions, kProxyObjectOptionNames)
        .Default(kDefaultProxyOptions);
    props.Enum("ObjectsSorting", &T::ObjectsSorting, &T::SetObjectsSorting, kObjectsSortingNames)
        .Default(osInherited);
    PublishTransformation(props);
    props.Event("OnProgress", &T::OnProgress, &T::SetOnProgress);
    props.Object("Behaviours", &T::Behaviours, &T::SetBehaviours).Stored(false);
}

// Not a listener of its owner: the master is always linked by free-notification, so what the
// owner passes on could tell it nothing new, and a scene may hold a great many proxies.
TGLProxyObject::TGLProxyObject(TComponent* owner) : TGLBaseSceneObject(owner) {}

// Goes through the setter so that the master drops its link to this proxy and does not later
// notify a freed object.
TGLProxyObject::~TGLProxyObject() { SetMasterObject(nullptr); }

void TGLProxyObject::SetMasterObject(TGLBaseSceneObject* value) {
    if (value == mMasterObject) return;
    if (mMasterObject) mMasterObject->RemoveFreeNotification(this);
    mMasterObject = value;
    if (mMasterObject) mMasterObject->FreeNotification(this);
    InvalidateStructure();
}

void TGLProxyObject::SetProxyOptions(TGLProxyObjectOptions value) {
    if (value == mProxyOptions) return;
    mProxyOptions = value;
    InvalidateStructure();
}

void TGLProxyObject::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component == mMasterObject) {
        mMasterObject = nullptr;
        // A proxy being destroyed has nothing left to redraw, so only a live one invalidates.
        if (!IsDestroying()) InvalidateStructure();
    }
    TGLBaseSceneObject::Notification(component, operation);
}

void TGLProxyObject::DrawObject(TRenderContextInfo& rci, bool drawSelf, bool drawChildren) {
    // Reached again when the master's subtree contains this proxy; the inner call draws nothing.
    if (mRendering) return;
    TGuard guard(mRendering);

    TGLBaseSceneObject* master = mMasterObject;
    const bool effects = master && mProxyOptions.Contains(pooEffects) && master->Effects()->Count() > 0;
    if (master && mProxyOptions.Contains(pooObjects)) {
        // Multiplies onto the current matrix: with the proxy's at x = 10 and the master's local
        // one at x = 2, neither turned nor scaled, the geometry appears at x = 12. It is not
        // popped here, so the proxy's children and the effects are drawn under it too.
        if (mProxyOptions.Contains(pooTransformation)) glMultMatrixf(master->LocalMatrix().data());
        master->DrawObject(rci, drawSelf, drawChildren);
    }
    if (drawChildren && ChildCount() > 0) DrawChildren(0, ChildCount() - 1, rci);
    if (effects) master->Effects()->RenderAfterDraw(Scene() ? Scene()->CurrentBuffer() : nullptr, rci);
    ExcludeChange(chStructure);
}

TVec4f TGLProxyObject::AxisAlignedHalfExtents() {
    // A master that is the proxy itself, or a proxy of it, would ask back forever.
    if (!mMasterObject || mMeasuring) return TGLBaseSceneObject::AxisAlignedHalfExtents();
    TGuard guard(mMeasuring);
    TVec4f e = mMasterObject->AxisAlignedHalfExtents();
    // Component by component: extents (1, 2, 1) with Scale (2, 1, 1) give (2, 2, 1).
    Vec4ScaleByVec(e, Scale()->AsVec4());
    return e;
}

bool TGLProxyObject::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                                  TVec4f* hitNormal) {
    TGLBaseSceneObject* master = mMasterObject;
    if (!master || mMeasuring) return false;
    TGuard guard(mMeasuring);
    // With the proxy at x = 10 and the master at x = 2, both unscaled, a start at x = 11 is 1 in
    // local space and 3 in the master's world. A hit there at 2.5 returns as 10.5.
    const TVec4f p = master->LocalToWorld(WorldToLocal(rayStart));
    // Scaling in either object changes the vector's length, so it is brought back to 1 for the
    // master's test.
    const TVec4f v = Vec4Normalized(master->LocalToWorld(WorldToLocal(rayVector)));
    TVec4f hit, normal;
    if (!master->IntersectRay(p, v, &hit, hitNormal ? &normal : nullptr)) return false;
    if (hitPoint) *hitPoint = LocalToWorld(master->WorldToLocal(hit));
    if (hitNormal) *hitNormal = LocalToWorld(master->WorldToLocal(normal));
    return true;
}

void TGLProxyObject::Assign(const TPersistent* source) {
    // Uses the setter so that the copied master is linked by free-notification as well.
    if (auto* src = dynamic_cast<const TGLProxyObject*>(source)) SetMasterObject(src->mMasterObject);
    TGLBaseSceneObject::Assign(source);
}

}  // namespace tovaro
