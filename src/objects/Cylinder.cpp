/*
 * Draws cones, cylinders and thick-walled tubes as GLU quadrics, gives their extents, and tests
 * rays against the cylinder. Setters invalidate the structure only when a value changes, while
 * Assign copies fields directly and then passes the source up the class chain. BuildGeometry turns
 * GLU's Z axis onto local Y, shifts the solid into place and draws the selected parts. Parts that
 * keep the quadric's normal orientation come first, because the inversion used for the others
 * stays in force. SharedGeometryKey has to cover whatever BuildGeometry reads, so a new shape
 * field belongs in both.
 */
#include <tovaro/objects/Cylinder.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <typeinfo>

#include <tovaro/base/Polynomials.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/objects/GeometryKey.h>
#include <tovaro/objects/StoreIfChanged.h>

namespace tovaro {

// Radii count by magnitude, so a negative one still widens the box. Top 0.5, bottom -2, height 3
// and unit scale give {2, 1.5, 2}.
TVec4f RevolutionHalfExtents(float topRadius, float bottomRadius, float height, const TVec4f& scale) {
    const float top = std::fabs(topRadius);
    const float bottom = std::fabs(bottomRadius);
    const float r = top > bottom ? top : bottom;
    return {r * scale.x, height * 0.5f * scale.y, r * scale.z, 0.0f};
}

// ---- TCylinderBase ----

TOVARO_DEFINE_CLASS_INFO(TCylinderBase, TQuadricObject,
                         [](TObject* owner) -> TObject* { return new TCylinderBase(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TCylinderBase) {
    using T = TCylinderBase;
    props.Float("BottomRadius", &T::BottomRadius, &T::SetBottomRadius);
    // These defaults repeat the initial values of the members in Cylinder.h; change the two
    // together.
    props.Integer("Slices", &T::Slices, &T::SetSlices).Default(16);
    props.Integer("Stacks", &T::Stacks, &T::SetStacks).Default(4);
    props.Integer("Loops", &T::Loops, &T::SetLoops).Default(1);
    props.Float("Height", &T::Height, &T::SetHeight);
}

void TCylinderBase::SetBottomRadius(float value) {
    if (StoreIfChanged(mBottomRadius, value)) InvalidateStructure();
}

void TCylinderBase::SetSlices(std::int32_t value) {
    // The limit is checked before the field is touched, so a count that is refused here never
    // reaches the GLU calls.
    CheckAtMost(*this, "Slices", value, kMaxQuadricSlices);
    if (StoreIfChanged(mSlices, value)) InvalidateStructure();
}

void TCylinderBase::SetStacks(std::int32_t value) {
    CheckAtMost(*this, "Stacks", value, kMaxQuadricStacks);
    if (StoreIfChanged(mStacks, value)) InvalidateStructure();
}

void TCylinderBase::SetLoops(std::int32_t value) {
    CheckAtMost(*this, "Loops", value, kMaxQuadricLoops);
    // StoreIfChanged writes the field, so the range test has to stand to its left.
    if (value >= 1 && StoreIfChanged(mLoops, value)) InvalidateStructure();
}

void TCylinderBase::SetHeight(float value) {
    if (StoreIfChanged(mHeight, value)) InvalidateStructure();
}

// The two objects need not be of the same class: a cone given a cylinder fails its own cast in
// TCone::Assign but still takes these five values here.
void TCylinderBase::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TCylinderBase*>(source)) {
        mBottomRadius = src->mBottomRadius;
        mSlices = src->mSlices;
        mStacks = src->mStacks;
        mLoops = src->mLoops;
        mHeight = src->mHeight;
    }
    // Runs even when the cast failed, leaving the base class to deal with a source of another
    // kind.
    TQuadricObject::Assign(source);
}

// ---- TCone ----

TOVARO_DEFINE_CLASS_INFO(TCone, TCylinderBase,
                         [](TObject* owner) -> TObject* { return new TCone(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TCone) {
    props.Set("Parts", &TCone::Parts, &TCone::SetParts, kConePartNames).Default(TConeParts{coSides, coBottom});
}

void TCone::SetParts(TConeParts value) {
    if (StoreIfChanged(mParts, value)) InvalidateStructure();
}

void TCone::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TCone*>(source)) mParts = src->mParts;
    TCylinderBase::Assign(source);
}

// The apex has no radius, so the base circle alone sets the width. The default radius 0.5 and
// height 1 give 0.5 on each axis at unit scale.
TVec4f TCone::AxisAlignedHalfExtents() {
    const TVec4f& s = Scale()->AsVec4();
    const float r = std::fabs(BottomRadius());
    return {r * s.x, Height() * 0.5f * s.y, r * s.z, 0.0f};
}

// The class name goes in first, so that a cone and a cylinder with equal settings get different
// keys. Callers append their own fields to the returned builder.
TGeometryKey TCylinderBase::BaseGeometryKey(std::string& key, const char* className) const {
    TGeometryKey k(key, className);
    k.Add(Normals()).Add(NormalDirection()).Add(mBottomRadius).Add(mSlices).Add(mStacks).Add(mLoops).Add(mHeight);
    return k;
}

bool TCone::SharedGeometryKey(std::string& key) const {
    // The exact type is required: a derived class may draw something else, and would otherwise
    // pass for a plain cone with the same values.
    if (typeid(*this) != typeid(TCone)) return false;
    BaseGeometryKey(key, "TCone").Add(mParts);
    return true;
}

// Without a quadric nothing is drawn, but the matrix push and pop still balance.
void TCone::BuildGeometry(TRenderContextInfo&) {
    glPushMatrix();
    if (TGLQuadric q; q) {
        SetupQuadric(q.Get());
        glRotated(-90, 1, 0, 0);
        // This shift acts in the turned frame, where Z is the object's Y: at height 2 the base
        // lies at y = -1 and the apex at y = 1.
        glTranslatef(0, 0, -Height() * 0.5f);
        if (mParts.Contains(coSides)) gluCylinder(q.Get(), BottomRadius(), 0, Height(), Slices(), Stacks());
        if (mParts.Contains(coBottom)) {
            // A GLU disk faces +Z, here up into the cone, so the base needs the opposite
            // orientation. It must follow the sides, which would otherwise be inverted too.
            ApplyInvertedOrientation(q.Get());
            gluDisk(q.Get(), 0, BottomRadius(), Slices(), Loops());
        }
    }
    glPopMatrix();
}

// ---- TCylinder ----

TOVARO_DEFINE_CLASS_INFO(TCylinder, TCylinderBase,
                         [](TObject* owner) -> TObject* { return new TCylinder(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TCylinder) {
    using T = TCylinder;
    props.Set("Parts", &T::Parts, &T::SetParts, kCylinderPartNames).Default(TCylinderParts{cySides, cyBottom, cyTop});
    props.Float("TopRadius", &T::TopRadius, &T::SetTopRadius);
    props.Enum("Alignment", &T::Alignment, &T::SetAlignment, kCylinderAlignmentNames).Default(caCenter);
}

void TCylinder::SetParts(TCylinderParts value) {
    if (StoreIfChanged(mParts, value)) InvalidateStructure();
}

void TCylinder::SetTopRadius(float value) {
    if (StoreIfChanged(mTopRadius, value)) InvalidateStructure();
}

void TCylinder::SetAlignment(TCylinderAlignment value) {
    if (StoreIfChanged(mAlignment, value)) InvalidateStructure();
}

void TCylinder::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TCylinder*>(source)) {
        mParts = src->mParts;
        mTopRadius = src->mTopRadius;
    }
    TCylinderBase::Assign(source);
}

TVec4f TCylinder::AxisAlignedHalfExtents() {
    return RevolutionHalfExtents(mTopRadius, BottomRadius(), Height(), Scale()->AsVec4());
}

// Works in local space with one parameter t along the ray: first the two cap planes, then the
// wall, limited to the stretch of t between those planes. The output pointers may be null.
bool TCylinder::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                             TVec4f* hitNormal) {
    const TVec4f s = WorldToLocal(rayStart);
    // The direction is not normalised, so t counts in multiples of rayVector and can be used
    // unchanged in every test below.
    const TVec4f v = WorldToLocal(rayVector);
    const double height = Height();
    double yTop, yBottom;
    // These planes must match the shifts in BuildGeometry. With height 2, caTop spans y from -2 to
    // 0, caBottom 0 to 2, and the centred case -1 to 1.
    switch (mAlignment) {
        case caTop: yTop = 0; yBottom = -height; break;
        case caBottom: yTop = height; yBottom = 0; break;
        default: yTop = height / 2; yBottom = -height / 2; break;
    }
    const double r2 = double(mTopRadius) * mTopRadius;
    auto withinCap = [&](double t) {
        const double x = s.x + t * v.x, z = s.z + t * v.z;
        return x * x + z * z <= r2;
    };
    // Takes y from the plane rather than from the ray, so rounding cannot lift the point off the
    // cap. The w of 1 marks a point and the 0 a direction, which translation must not move.
    auto capHit = [&](double t, double y, float normalY) {
        if (hitPoint)
            *hitPoint = LocalToWorld(TVec4f{float(s.x + t * v.x), float(y), float(s.z + t * v.z), 1.0f});
        if (hitNormal) *hitNormal = LocalToWorld(TVec4f{0, normalY, 0, 0});
    };

    bool hit = false;
    double tMin, tMax;
    // A level ray never crosses a cap plane, and dividing by v.y would fail. It either misses the
    // slab altogether or stays within it for every t, hence the infinite range.
    if (v.y == 0) {
        if (s.y > yTop || s.y < yBottom) return false;
        tMin = -std::numeric_limits<double>::infinity();
        tMax = std::numeric_limits<double>::infinity();
    } else {
        const double tTop = (yTop - s.y) / v.y;
        if (tTop > 0 && mParts.Contains(cyTop) && withinCap(tTop)) {
            hit = true;
            capHit(tTop, yTop, 1);
        }
        const double tBottom = (yBottom - s.y) / v.y;
        // For a ray rising from below, the bottom plane comes first and its hit replaces the
        // top's. With planes at -1 and 1, a start at y = -5 and v.y = 1, tBottom is 4 and tTop is
        // 6.
        if (tBottom > 0 && mParts.Contains(cyBottom) && (tBottom < tTop || !mParts.Contains(cyTop)) &&
            withinCap(tBottom)) {
            hit = true;
            capHit(tBottom, yBottom, -1);
        }
        // Whichever way the ray runs, these become the entry into and the exit from the slab
        // between the caps.
        tMin = std::min(tTop, tBottom);
        tMax = std::max(tTop, tBottom);
    }

    if (mParts.Contains(cySides)) {
        // Coefficients of x² + z² = r² along the ray, constant term first. Radius 0.5, start (2,
        // 0, 0) and direction (-1, 0, 0) give {3.75, -4, 1}, with roots 1.5 and 2.5; the smaller
        // puts the hit at x = 0.5.
        const std::array<double, 3> c = {double(s.x) * s.x + double(s.z) * s.z - r2,
                                         2 * (double(s.x) * v.x + double(s.z) * v.z),
                                         double(v.x) * v.x + double(v.z) * v.z};
        double t;
        if (SmallestNonNegativeRoot(QuadraticRoots(c), t) && tMin <= t && t < tMax) {
            hit = true;
            const TVec4f p{float(s.x + t * v.x), float(s.y + t * v.y), float(s.z + t * v.z), 1.0f};
            if (hitPoint) *hitPoint = LocalToWorld(p);
            // The wall's normal points straight away from the Y axis, so the hit point with its y
            // dropped serves as the direction.
            if (hitNormal) *hitNormal = LocalToWorld(TVec4f{p.x, 0, p.z, 0});
        }
    }
    return hit;
}

// The alignment is part of the key because it shifts the vertices themselves, not just the
// object's position.
bool TCylinder::SharedGeometryKey(std::string& key) const {
    if (typeid(*this) != typeid(TCylinder)) return false;
    BaseGeometryKey(key, "TCylinder").Add(mParts).Add(mTopRadius).Add(mAlignment);
    return true;
}

void TCylinder::BuildGeometry(TRenderContextInfo&) {
    glPushMatrix();
    if (TGLQuadric q; q) {
        SetupQuadric(q.Get());
        glRotatef(-90, 1, 0, 0);
        // GLU starts the wall at z = 0, so caBottom needs no shift, while the other cases lower
        // the base by the full or half height.
        switch (mAlignment) {
            case caTop: glTranslatef(0, 0, -Height()); break;
            case caBottom: break;
            default: glTranslatef(0, 0, -Height() * 0.5f); break;
        }
        if (mParts.Contains(cySides)) gluCylinder(q.Get(), BottomRadius(), mTopRadius, Height(), Slices(), Stacks());
        if (mParts.Contains(cyTop)) {
            // The nested push confines the move to the top cap; the bottom disk below relies on
            // the origin being back at the base.
            glPushMatrix();
            glTranslatef(0, 0, Height());
            gluDisk(q.Get(), 0, mTopRadius, Slices(), Loops());
            glPopMatrix();
        }
        if (mParts.Contains(cyBottom)) {
            // Comes last because it turns the quadric for every later call, and only the bottom
            // cap should face down.
            ApplyInvertedOrientation(q.Get());
            gluDisk(q.Get(), 0, BottomRadius(), Slices(), Loops());
        }
    }
    glPopMatrix();
}

// ---- TAnnulus ----

TOVARO_DEFINE_CLASS_INFO(TAnnulus, TCylinderBase,
                         [](TObject* owner) -> TObject* { return new TAnnulus(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TAnnulus) {
    using T = TAnnulus;
    props.Set("Parts", &T::Parts, &T::SetParts, kAnnulusPartNames)
        .Default(TAnnulusParts{anInnerSides, anOuterSides, anBottom, anTop});
    props.Float("BottomInnerRadius", &T::BottomInnerRadius, &T::SetBottomInnerRadius);
    props.Float("TopInnerRadius", &T::TopInnerRadius, &T::SetTopInnerRadius);
    props.Float("TopRadius", &T::TopRadius, &T::SetTopRadius);
}

void TAnnulus::SetParts(TAnnulusParts value) {
    if (StoreIfChanged(mParts, value)) InvalidateStructure();
}

void TAnnulus::SetBottomInnerRadius(float value) {
    if (StoreIfChanged(mBottomInnerRadius, value)) InvalidateStructure();
}

void TAnnulus::SetTopInnerRadius(float value) {
    if (StoreIfChanged(mTopInnerRadius, value)) InvalidateStructure();
}

void TAnnulus::SetTopRadius(float value) {
    if (StoreIfChanged(mTopRadius, value)) InvalidateStructure();
}

void TAnnulus::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TAnnulus*>(source)) {
        mParts = src->mParts;
        mTopRadius = src->mTopRadius;
        mTopInnerRadius = src->mTopInnerRadius;
        mBottomInnerRadius = src->mBottomInnerRadius;
    }
    // The bottom radius is the cylinder base's own and comes with its assignment.
    TCylinderBase::Assign(source);
}

// Only the outer radii count; the inner ones do not affect the result.
TVec4f TAnnulus::AxisAlignedHalfExtents() {
    return RevolutionHalfExtents(mTopRadius, BottomRadius(), Height(), Scale()->AsVec4());
}

bool TAnnulus::SharedGeometryKey(std::string& key) const {
    if (typeid(*this) != typeid(TAnnulus)) return false;
    BaseGeometryKey(key, "TAnnulus").Add(mParts).Add(mBottomInnerRadius).Add(mTopInnerRadius).Add(mTopRadius);
    return true;
}

void TAnnulus::BuildGeometry(TRenderContextInfo&) {
    glPushMatrix();
    if (TGLQuadric q; q) {
        SetupQuadric(q.Get());
        glRotatef(-90, 1, 0, 0);
        glTranslatef(0, 0, -Height() * 0.5f);
        if (mParts.Contains(anOuterSides)) gluCylinder(q.Get(), BottomRadius(), mTopRadius, Height(), Slices(), Stacks());
        if (mParts.Contains(anTop)) {
            glPushMatrix();
            glTranslatef(0, 0, Height());
            gluDisk(q.Get(), mTopInnerRadius, mTopRadius, Slices(), Loops());
            glPopMatrix();
        }
        // The bottom ring faces down and the inner wall faces the axis, both opposite to GLU's
        // usual direction. One inversion serves the two, after the outer wall and top ring are
        // drawn.
        if (mParts.Contains(anBottom) || mParts.Contains(anInnerSides)) {
            ApplyInvertedOrientation(q.Get());
            if (mParts.Contains(anBottom)) gluDisk(q.Get(), mBottomInnerRadius, BottomRadius(), Slices(), Loops());
            if (mParts.Contains(anInnerSides))
                gluCylinder(q.Get(), mBottomInnerRadius, mTopInnerRadius, Height(), Slices(), Stacks());
        }
    }
    glPopMatrix();
}

}  // namespace tovaro
