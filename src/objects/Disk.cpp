/*
 * Draws a flat disk, ring or sector with a single GLU call and tests rays against the ring it lies
 * on. Setters invalidate the structure when a value changes, so that the shape is built anew from
 * the current fields. The extents and the ray test use the radii but not the angles, so a sector
 * is treated there as a full circle.
 */
#include <tovaro/objects/Disk.h>

#include <cmath>
#include <typeinfo>

#include <tovaro/base/RayTests.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/objects/GeometryKey.h>
#include <tovaro/objects/StoreIfChanged.h>

namespace tovaro {

TOVARO_DEFINE_CLASS_INFO(TDisk, TQuadricObject,
                         [](TObject* owner) -> TObject* { return new TDisk(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TDisk) {
    using T = TDisk;
    props.Float("StartAngle", &T::StartAngle, &T::SetStartAngle);
    props.Float("SweepAngle", &T::SweepAngle, &T::SetSweepAngle);
    props.Float("OuterRadius", &T::OuterRadius, &T::SetOuterRadius);
    props.Float("InnerRadius", &T::InnerRadius, &T::SetInnerRadius);
    // Both defaults repeat the initial values of the members in Disk.h; keep them in step.
    props.Integer("Slices", &T::Slices, &T::SetSlices).Default(16);
    props.Integer("Loops", &T::Loops, &T::SetLoops).Default(2);
}

void TDisk::SetStartAngle(float value) {
    if (StoreIfChanged(mStartAngle, value)) InvalidateStructure();
}
void TDisk::SetSweepAngle(float value) {
    if (StoreIfChanged(mSweepAngle, value)) InvalidateStructure();
}
void TDisk::SetOuterRadius(float value) {
    if (StoreIfChanged(mOuterRadius, value)) InvalidateStructure();
}
void TDisk::SetInnerRadius(float value) {
    if (StoreIfChanged(mInnerRadius, value)) InvalidateStructure();
}
void TDisk::SetSlices(std::int32_t value) {
    CheckAtMost(*this, "Slices", value, kMaxQuadricSlices);
    if (StoreIfChanged(mSlices, value)) InvalidateStructure();
}
void TDisk::SetLoops(std::int32_t value) {
    CheckAtMost(*this, "Loops", value, kMaxQuadricLoops);
    if (StoreIfChanged(mLoops, value)) InvalidateStructure();
}

// Copies the fields without going through the setters, then hands any source, disk or not, to the
// base class.
void TDisk::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TDisk*>(source)) {
        mStartAngle = src->mStartAngle;
        mSweepAngle = src->mSweepAngle;
        mOuterRadius = src->mOuterRadius;
        mInnerRadius = src->mInnerRadius;
        mSlices = src->mSlices;
        mLoops = src->mLoops;
    }
    TQuadricObject::Assign(source);
}

// The disk has no thickness, so the Z extent is zero whatever the scale.
TVec4f TDisk::AxisAlignedHalfExtents() {
    const TVec4f& s = Scale()->AsVec4();
    const float r = std::fabs(mOuterRadius);
    return {r * s.x, r * s.y, 0.0f, 0.0f};
}

bool TDisk::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                         TVec4f* hitNormal) {
    const TVec4f normal = WorldDirection();
    TVec4f hit;
    // When the plane is not hit, neither output has been written.
    if (!RayHitsPlane(rayStart, rayVector, WorldPosition(), normal, &hit)) return false;
    if (hitPoint) *hitPoint = hit;
    // The radii are local lengths, so the distance from the centre is measured in local
    // coordinates too.
    const TVec4f local = WorldToLocal(hit);
    const double d = double(local.x) * local.x + double(local.y) * local.y + double(local.z) * local.z;
    // Comparing squares avoids a root and ignores the sign of a radius. Both rims count as hits:
    // with radii 0.3 and 0.5, a point 0.4 out gives 0.16, between 0.09 and 0.25.
    if (double(mInnerRadius) * mInnerRadius > d || d > double(mOuterRadius) * mOuterRadius) return false;
    if (hitNormal) *hitNormal = normal;
    return true;
}

bool TDisk::SharedGeometryKey(std::string& key) const {
    // A derived class gets no key here, since its geometry may differ from a plain disk with equal
    // fields.
    if (typeid(*this) != typeid(TDisk)) return false;
    TGeometryKey(key, "TDisk")
        .Add(Normals()).Add(NormalDirection()).Add(mStartAngle).Add(mSweepAngle).Add(mOuterRadius)
        .Add(mInnerRadius).Add(mSlices).Add(mLoops);
    return true;
}

void TDisk::BuildGeometry(TRenderContextInfo&) {
    TGLQuadric q;
    // No matrix has been pushed, so leaving early needs no cleanup. GLU already draws in the XY
    // plane facing +Z, which is why no turn is needed.
    if (!q) return;
    SetupQuadric(q.Get());
    gluPartialDisk(q.Get(), mInnerRadius, mOuterRadius, mSlices, mLoops, mStartAngle, mSweepAngle);
}

}  // namespace tovaro
