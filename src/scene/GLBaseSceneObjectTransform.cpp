// The transformation side of scene objects: the local matrix built from the coordinates, the
// cached world matrix and its inverse, the angle setters, the orthogonalisation of Direction and
// Up, orbiting, and the default hit tests.
#include <algorithm>
#include <cmath>

#include <tovaro/base/RayTests.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/scene/GLBaseSceneObject.h>
#include <tovaro/scene/GLScene.h>

namespace tovaro {

namespace {

constexpr TVec4f kDefaultDirection{0, 0, 1, 0};
constexpr TVec4f kDefaultUp{0, 1, 0, 0};
constexpr TVec4f kUnitScale{1, 1, 1, 0};

// Right vector of a direction/up pair, with fallbacks when they are parallel.
TVec4f RightVector(const TVec4f& direction, const TVec4f& up) {
    TVec4f r = Vec4Cross(direction, up);
    if (Vec4Length(r) < 1e-5) {
        r = Vec4Cross(TVec4f{0, 0, 1, 0}, up);
        if (Vec4Length(r) < 1e-5) r = Vec4Cross(TVec4f{1, 0, 0, 0}, up);
    }
    return r;
}

class TCalculatingGuard {
public:
    explicit TCalculatingGuard(bool& flag) : mFlag(flag) { mFlag = true; }
    ~TCalculatingGuard() { mFlag = false; }

private:
    bool& mFlag;
};

}  // namespace

bool TGLBaseSceneObject::ParentIsFrame() const {
    return mParent && !dynamic_cast<const TGLSceneRootObject*>(mParent);
}

TMat4f TGLBaseSceneObject::BuildLocalMatrix(const TVec4f& up, const TVec4f& direction,
                                            const TVec4f& position, const TVec4f& scale) {
    TMat4f m;
    m[0] = Vec4Scaled(Vec4Cross(up, direction), scale.x);
    m[1] = Vec4Scaled(up, scale.y);
    m[2] = Vec4Scaled(direction, scale.z);
    m[3] = position;
    return m;
}

void TGLBaseSceneObject::UpdateLocalMatrix() {
    if (!mChanges.Contains(chLocalMatrix)) return;
    mLocalMatrix = BuildLocalMatrix(mUp->AsVec4(), mDirection->AsVec4(), mPosition->AsVec4(),
                                    mScale->AsVec4());
    mChanges.Exclude(chLocalMatrix);
    mChanges.Include(chWorldMatrix);
    mChanges.Include(chInverseWorldMatrix);
}

TMat4f TGLBaseSceneObject::LocalMatrixCopy() {
    UpdateLocalMatrix();
    return mLocalMatrix;
}

void TGLBaseSceneObject::SetLocalMatrix(const TMat4f& m) {
    mLocalMatrix = m;
    mDirection->SetDirectValue(Vec4Normalized(m[2]));
    mUp->SetDirectValue(Vec4Normalized(m[1]));
    mScale->SetVectorXYZW(static_cast<float>(Vec4Length(m[0])), static_cast<float>(Vec4Length(m[1])),
                          static_cast<float>(Vec4Length(m[2])), 0.0f);
    mPosition->SetDirectValue(m[3]);
    InvalidateTransform();
}

const TMat4f& TGLBaseSceneObject::WorldMatrix() {
    if (!mChanges.Contains(chWorldMatrix) && mWorldMatrices) return mWorldMatrices->world;
    UpdateLocalMatrix();
    if (!mWorldMatrices) mWorldMatrices = std::make_unique<TWorldMatrices>();
    // A root's own matrix never moves its children.
    if (ParentIsFrame())
        mWorldMatrices->world = Mat4Product(mLocalMatrix, mParent->WorldMatrix());
    else
        mWorldMatrices->world = mLocalMatrix;
    const TMat4f& w = mWorldMatrices->world;
    mWorldMatrices->worldScale = static_cast<float>(
        MaxOfThree(Vec3Length({w[0].x, w[0].y, w[0].z}), Vec3Length({w[1].x, w[1].y, w[1].z}),
                   Vec3Length({w[2].x, w[2].y, w[2].z})));
    ++mWorldMatrices->rebuilds;
    mChanges.Exclude(chWorldMatrix);
    mChanges.Include(chInverseWorldMatrix);
    return mWorldMatrices->world;
}

const TMat4f& TGLBaseSceneObject::InverseWorldMatrix() {
    if (!mChanges.Contains(chInverseWorldMatrix) && mWorldMatrices && mWorldMatrices->inverseWorld)
        return *mWorldMatrices->inverseWorld;
    TMat4f result;
    if (mScale->EqualsVec4(kUnitScale)) {
        UpdateLocalMatrix();
        const TMat4f localInverse = Mat4InvertRigid(mLocalMatrix);
        // Under a scene root the world matrix is the local one, so the inverse must ignore the
        // root too, or WorldToLocal would undo a transformation WorldMatrix never applied.
        result = ParentIsFrame() ? Mat4Product(mParent->InverseWorldMatrix(), localInverse) : localInverse;
    } else {
        result = WorldMatrix();
        Mat4Invert(result);
    }
    if (!mWorldMatrices) mWorldMatrices = std::make_unique<TWorldMatrices>();
    if (!mWorldMatrices->inverseWorld) mWorldMatrices->inverseWorld = std::make_unique<TMat4f>();
    *mWorldMatrices->inverseWorld = result;
    mChanges.Exclude(chInverseWorldMatrix);
    return *mWorldMatrices->inverseWorld;
}

TVec4f TGLBaseSceneObject::WorldPosition() { return WorldMatrix()[3]; }

TVec4f TGLBaseSceneObject::WorldDirection() { return Vec4Normalized(WorldMatrix()[2]); }

TVec4f TGLBaseSceneObject::WorldUp() { return Vec4Normalized(WorldMatrix()[1]); }

TVec4f TGLBaseSceneObject::LocalToWorld(const TVec4f& v) { return Mat4TransformVec4(v, WorldMatrix()); }

TVec4f TGLBaseSceneObject::WorldToLocal(const TVec4f& v) {
    return Mat4TransformVec4(v, InverseWorldMatrix());
}

void TGLBaseSceneObject::OrientationVectors(TVec4f& up, TVec4f& direction) const {
    const TGLBaseSceneObject* source = (mTransformationMode != tmLocal && mParent) ? mParent : this;
    up = source->mUp->AsVec4();
    direction = source->mDirection->AsVec4();
}

void TGLBaseSceneObject::CoordinatesModified(TGLCoordinates* sender) {
    // The corrections below write the coordinates directly; the guard also keeps a subclass's
    // reaction to them from coming back here.
    if (mIsCalculating) return;
    TCalculatingGuard guard(mIsCalculating);
    if (sender == mDirection.get()) {
        if (mDirection->Length() == 0) mDirection->SetDirectValue(kDefaultDirection);
        mDirection->Normalize();
        const TVec4f r = RightVector(mDirection->AsVec4(), mUp->AsVec4());
        mUp->SetDirectValue(Vec4Normalized(Vec4Cross(r, mDirection->AsVec4())));
    } else if (sender == mUp.get()) {
        if (mUp->Length() == 0) mUp->SetDirectValue(kDefaultUp);
        mUp->Normalize();
        const TVec4f r = RightVector(mDirection->AsVec4(), mUp->AsVec4());
        mDirection->SetDirectValue(Vec4Normalized(Vec4Cross(mUp->AsVec4(), r)));
    }
    InvalidateTransform();
}

void TGLBaseSceneObject::SetPitchAngle(float value) { SetAngle(0, value); }
void TGLBaseSceneObject::SetTurnAngle(float value) { SetAngle(1, value); }
void TGLBaseSceneObject::SetRollAngle(float value) { SetAngle(2, value); }

void TGLBaseSceneObject::SetAngle(int index, float value) {
    const float old = RotationIfAny() ? RotationIfAny()->AsVec4()[index] : 0.0f;
    if (value == old) return;
    if (!IsLoading()) {
        TVec4f u, d;
        OrientationVectors(u, d);
        TVec3f axis;
        switch (index) {
            case 1: axis = {u.x, u.y, u.z}; break;
            case 2: axis = {d.x, d.y, d.z}; break;
            default: axis = Vec3Cross({d.x, d.y, d.z}, {u.x, u.y, u.z}); break;
        }
        // Turning by the difference makes repeated increments add up like one rotation.
        const TMat4f m = Mat4FromAxisAngle(axis, DegToRad(double(old) - double(value)));
        mUp->SetDirectValue(Vec4Normalized(Mat4TransformVec4(mUp->AsVec4(), m)));
        mDirection->SetDirectValue(Vec4Normalized(Mat4TransformVec4(mDirection->AsVec4(), m)));
        if (mTransformationMode == tmParentWithPos)
            mPosition->SetDirectValue(Mat4TransformVec4(mPosition->AsVec4(), m));
        InvalidateTransform();
    }
    Rotation()->DataPointer()[index] = WrapDegrees(value);
}

void TGLBaseSceneObject::OrbitAround(TGLBaseSceneObject* target, float pitchDelta, float turnDelta) {
    if (!target) return;
    const TVec4f t = target->WorldPosition();
    const TVec4f p = WorldPosition();
    const TVec4f v = Vec4Diff(p, t);
    const double distance = Vec4Length(v);
    TVec4f n = Vec4Normalized(v);
    const TVec4f u = WorldUp();
    TVec4f r = Vec4Cross(u, n);
    r = Vec4Length(r) < 0.001 ? TVec4f{1, 0, 0, 0} : Vec4Normalized(r);
    // Rounding can put the dot product of two unit vectors just outside [-1, 1].
    double elevation = std::acos(std::clamp(Vec4Dot(u, n), -1.0, 1.0));
    elevation = std::clamp(elevation + DegToRad(pitchDelta), 0.025, 3.1165926);
    n = u;
    Vec4RotateAroundAxis(n, r, -elevation);
    Vec4RotateAroundAxis(n, u, -DegToRad(turnDelta));
    n = Vec4Scaled(n, distance);
    TVec4f q = Vec4Sum(p, Vec4Diff(n, v));
    if (mParent) q = mParent->WorldToLocal(q);
    mPosition->SetAsVec4(q);
}

// ---- Default sizes and hit tests ----

TVec4f TGLBaseSceneObject::AbsoluteBarycenter() { return WorldPosition(); }

TVec4f TGLBaseSceneObject::AxisAlignedHalfExtents() { return Vec4Scaled(mScale->AsVec4(), 0.5); }

float TGLBaseSceneObject::BoundingRadius() {
    const TVec4f e = AxisAlignedHalfExtents();
    return static_cast<float>(MaxOfThree(e.x, e.y, e.z));
}

float TGLBaseSceneObject::WorldScaleFactor() {
    WorldMatrix();
    return mWorldMatrices->worldScale;
}

float TGLBaseSceneObject::WorldBoundingRadius() {
    // The object's own Scale is in its half extents already; only the parents' scale is added.
    const float radius = BoundingRadius();
    return ParentIsFrame() ? radius * mParent->WorldScaleFactor() : radius;
}

bool TGLBaseSceneObject::ContainsPoint(const TVec4f& worldPoint) {
    // The half extents include the object's own scale while local coordinates are measured in
    // scaled units, so the local point is scaled back before the comparison.
    TVec4f q = WorldToLocal(worldPoint);
    Vec4ScaleByVec(q, mScale->AsVec4());
    const TVec4f e = AxisAlignedHalfExtents();
    return std::fabs(q.x) <= e.x && std::fabs(q.y) <= e.y && std::fabs(q.z) <= e.z;
}

bool TGLBaseSceneObject::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                                      TVec4f* hitNormal) {
    const TVec4f centre = WorldPosition();
    TVec4f hit1, hit2;
    if (RayHitsSphere(rayStart, rayVector, centre, WorldBoundingRadius(), hit1, hit2) < 1) return false;
    if (hitPoint) *hitPoint = hit1;
    if (hitNormal) *hitNormal = Vec4Normalized(Vec4Diff(hit1, centre));
    return true;
}

}  // namespace tovaro
