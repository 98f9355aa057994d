/*
 * Draws a sphere, or the part of it between two latitudes and two longitudes, as triangle strips
 * with optional caps over the cut ends. Points are computed on the unit sphere and enlarged by the
 * radius through the matrix, so a point also serves as its own normal. Setters check and store the
 * limits in degrees; BuildGeometry converts them and steps through stacks and slices.
 * SharedGeometryKey describes the same inputs, so it and BuildGeometry must change together.
 */
#include <tovaro/objects/Sphere.h>

#include <cmath>
#include <numbers>
#include <typeinfo>

#include <tovaro/base/Assert.h>
#include <tovaro/base/RayTests.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/objects/GeometryKey.h>

namespace tovaro {

namespace {

using Extended = long double;

// Angles are kept and summed in long double and cut to float only in the finished coordinates,
// which keeps the error of repeated stepping small.
constexpr Extended kDegToRad = std::numbers::pi_v<Extended> / 180;

// The point at latitude phi and longitude theta of the unit sphere: the north pole is +Y,
// longitude 0 points to +Z and longitude 90 degrees to +X.
TVec3f SpherePoint(Extended phi, Extended theta) {
    // Latitude 0 and longitude 90 degrees give (1, 0, 0); at latitude 90 the cosine vanishes and
    // every longitude gives the pole (0, 1, 0).
    const Extended c = std::cos(phi);
    return {float(c * std::sin(theta)), float(std::sin(phi)), float(c * std::cos(theta))};
}

TVec3f Negated(const TVec3f& v) { return {-v.x, -v.y, -v.z}; }

// The direction in the tangent plane at v that points towards the pole axis: the smooth normal
// of a cap that meets the centre.
TVec3f TowardsAxis(const TVec3f& axis, const TVec3f& v) {
    // Takes from the axis its part along v, which must have unit length. For axis (0, 1, 0) and v
    // = (0, 0.5, 0.866), d is 0.5 and the result is (0, 0.75, -0.433), at right angles to v.
    const float d = axis.x * v.x + axis.y * v.y + axis.z * v.z;
    return {axis.x - d * v.x, axis.y - d * v.y, axis.z - d * v.z};
}

// A cap at latitude phi as one fan: its centre, then slices + 1 rim points from longitude theta0
// on by step. A centred cap's rim normals lean towards the pole axis; a flat one keeps the axis.
void DrawCapFan(Extended phi, Extended theta0, Extended step, std::int32_t slices, TCapType cap,
                const TVec3f& axis, bool inside) {
    const TVec3f centreNormal = inside ? Negated(axis) : axis;
    glBegin(GL_TRIANGLE_FAN);
    RoutedTexCoord2f(0.5f, 0.5f);
    glNormal3f(centreNormal.x, centreNormal.y, centreNormal.z);
    TVec3f n = centreNormal;
    // The fan's first vertex decides the shape: the sphere's centre makes a cone reaching inwards,
    // while height sin(phi), 0.5 at latitude 30, lies level with the rim and makes a flat disc.
    if (cap == ctCenter) glVertex3f(0, 0, 0);
    else glVertex3f(0, float(std::sin(phi)), 0);
    Extended theta = theta0;
    // One point more than there are slices, to close the last triangle: 4 slices over a full turn
    // give 0, 90, 180, 270 and 360 degrees.
    for (std::int32_t i = 0; i <= slices; ++i) {
        const TVec3f v = SpherePoint(phi, theta);
        if (cap == ctCenter) {
            n = TowardsAxis(axis, v);
            if (inside) n = Negated(n);
        }
        // Maps the rim to a circle of radius 0.5 around the texture's middle: longitude 0 goes to
        // (0.5, 1) and 90 degrees to (1, 0.5).
        RoutedTexCoord2f(float(std::sin(theta) / 2 + 0.5), float(std::cos(theta) / 2 + 0.5));
        // Passing the address of x relies on x, y and z being adjacent floats in TVec3f.
        glNormal3fv(&n.x);
        glVertex3fv(&v.x);
        theta += step;
    }
    glEnd();
}

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TSphere, TQuadricObject,
                         [](TObject* owner) -> TObject* { return new TSphere(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TSphere) {
    using T = TSphere;
    props.Float("Radius", &T::Radius, &T::SetRadius);
    props.Integer("Slices", &T::Slices, &T::SetSlices).Default(16);
    props.Integer("Stacks", &T::Stacks, &T::SetStacks).Default(16);
    props.Integer("Top", &T::Top, &T::SetTop).Default(90);
    props.Integer("Bottom", &T::Bottom, &T::SetBottom).Default(-90);
    props.Integer("Start", &T::Start, &T::SetStart).Default(0);
    props.Integer("Stop", &T::Stop, &T::SetStop).Default(360);
    props.Enum("TopCap", &T::TopCap, &T::SetTopCap, kCapTypeNames).Default(ctNone);
    props.Enum("BottomCap", &T::BottomCap, &T::SetBottomCap, kCapTypeNames).Default(ctNone);
}

void TSphere::SetRadius(float value) {
    if (value == mRadius) return;
    mRadius = value;
    InvalidateStructure();
}

// Zero is stored as 1, but a negative count is kept as it is, and BuildGeometry then draws
// nothing.
void TSphere::SetSlices(std::int32_t value) {
    if (value == mSlices) return;
    CheckAtMost(*this, "Slices", value, kMaxSphereSlices);
    mSlices = value == 0 ? 1 : value;
    InvalidateStructure();
}

void TSphere::SetStacks(std::int32_t value) {
    if (value == mStacks) return;
    CheckAtMost(*this, "Stacks", value, kMaxSphereStacks);
    mStacks = value == 0 ? 1 : value;
    InvalidateStructure();
}

void TSphere::SetTop(TAngleLimit1 value) {
    if (value == mTop) return;
    Assert(value >= -90 && value <= 90, "TSphere.SetTop: a latitude in -90..90 expected");
    mTop = value;
    InvalidateStructure();
}

void TSphere::SetBottom(TAngleLimit1 value) {
    if (value == mBottom) return;
    Assert(value >= -90 && value <= 90, "TSphere.SetBottom: a latitude in -90..90 expected");
    mBottom = value;
    InvalidateStructure();
}

// Start is checked against the present Stop, so the order of calls matters when both move: to go
// from 0..90 to 180..270, set Stop first, because a Start of 180 would exceed the old Stop of 90.
void TSphere::SetStart(TAngleLimit2 value) {
    if (value == mStart) return;
    Assert(value <= 360, "TSphere.SetStart: a longitude in 0..360 expected");
    Assert(value <= mStop, "TSphere.SetStart: Start must not be greater than Stop");
    mStart = value;
    InvalidateStructure();
}

// The mirror case of SetStart: to go from 180..270 back to 0..90, set Start first.
void TSphere::SetStop(TAngleLimit2 value) {
    if (value == mStop) return;
    Assert(value <= 360, "TSphere.SetStop: a longitude in 0..360 expected");
    Assert(value >= mStart, "TSphere.SetStop: Stop must not be less than Start");
    mStop = value;
    InvalidateStructure();
}

void TSphere::SetTopCap(TCapType value) {
    if (value == mTopCap) return;
    mTopCap = value;
    InvalidateStructure();
}

void TSphere::SetBottomCap(TCapType value) {
    if (value == mBottomCap) return;
    mBottomCap = value;
    InvalidateStructure();
}

// Writes the fields directly, so Start and Stop arrive as a pair without each being checked
// against the other's old value.
void TSphere::Assign(const TPersistent* source) {
    if (auto* src = dynamic_cast<const TSphere*>(source)) {
        mRadius = src->mRadius;
        mSlices = src->mSlices;
        mStacks = src->mStacks;
        mBottom = src->mBottom;
        mTop = src->mTop;
        mStart = src->mStart;
        mStop = src->mStop;
    }
    TQuadricObject::Assign(source);
}

// The radius counts without its sign: radius -2 at scale (1, 3, 1) reaches 2, 6 and 2 along the
// axes.
TVec4f TSphere::AxisAlignedHalfExtents() { return Vec4Scaled(Scale()->AsVec4(), std::fabs(mRadius)); }

// Tests the whole sphere around the local origin; the latitude and longitude limits and the caps
// play no part. The outputs are written only on a hit, and either may be null.
bool TSphere::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                           TVec4f* hitNormal) {
    const TVec4f start = WorldToLocal(rayStart);
    const TVec4f vector = Vec4Normalized(WorldToLocal(rayVector));
    TVec4f hit1, hit2;
    if (RayHitsSphere(start, vector, TVec4f{0, 0, 0, 0}, mRadius, hit1, hit2) < 1) return false;
    if (hitPoint) *hitPoint = LocalToWorld(hit1);
    // The hit point seen from the centre is the outward direction; w = 0 keeps the object's
    // position out of the conversion.
    if (hitNormal) *hitNormal = LocalToWorld(TVec4f{hit1.x, hit1.y, hit1.z, 0});
    return true;
}

bool TSphere::SharedGeometryKey(std::string& key) const {
    // A descendant may build something else from the same fields, so only an exact TSphere offers
    // a key.
    if (typeid(*this) != typeid(TSphere)) return false;
    // Must name each value BuildGeometry reads, or two different spheres could get equal keys.
    // Normals is left out because the strips and caps never consult it.
    TGeometryKey(key, "TSphere")
        .Add(NormalDirection()).Add(mRadius).Add(mSlices).Add(mStacks).Add(mTop).Add(mBottom)
        .Add(mStart).Add(mStop).Add(mTopCap).Add(mBottomCap);
    return true;
}

void TSphere::BuildGeometry(TRenderContextInfo&) {
    const bool inside = NormalDirection() == ndInside;
    glPushAttrib(GL_POLYGON_BIT);
    // Seen from inside, the same vertex order runs the other way round, so the front face is
    // flipped instead of reordering the vertices.
    if (inside) InvertFrontFace();
    const Extended phiTop = mTop * kDegToRad;
    const Extended phiBottom = mBottom * kDegToRad;
    const Extended thetaStart = mStart * kDegToRad;
    const Extended thetaStop = mStop * kDegToRad;
    // A count of zero (only reachable by copying raw values) draws nothing, like a negative one,
    // instead of dividing by it.
    const bool hasSlices = mSlices > 0;
    const bool hasStacks = mStacks > 0;
    // With 16 slices over 360 degrees a step is 22.5 degrees, and with 16 stacks from -90 to 90 it
    // is 11.25, both held in radians here.
    const Extended dTheta = hasSlices ? (thetaStop - thetaStart) / mSlices : 0;
    const Extended dPhi = hasStacks ? (phiTop - phiBottom) / mStacks : 0;
    glPushMatrix();
    glScalef(mRadius, mRadius, mRadius);

    // At Top = 90 the rim shrinks to the pole and leaves no opening to cover.
    if (mTop < 90 && (mTopCap == ctCenter || mTopCap == ctFlat) && hasSlices)
        DrawCapFan(phiTop, thetaStart, dTheta, mSlices, mTopCap, {0, 1, 0}, inside);

    if (hasSlices) {
        const float stackStep = hasStacks ? 1.0f / float(mStacks) : 0.0f;
        const float sliceStep = 1.0f / float(mSlices);
        Extended phi1 = phiTop;
        Extended phi2 = phiTop - dPhi;
        // Stacks run from the top down. With 16 of them the first strip spans texture heights 1 to
        // 0.9375 and the last one ends at 0.
        for (std::int32_t j = 0; j < mStacks; ++j) {
            const float tv1 = 1.0f - float(j) * stackStep;
            const float tv2 = 1.0f - float(j + 1) * stackStep;
            glBegin(GL_TRIANGLE_STRIP);
            Extended theta = thetaStart;
            for (std::int32_t i = 0; i <= mSlices; ++i) {
                // The upper point comes before the lower one while longitude grows, which makes
                // the triangles counter-clockwise seen from outside.
                const TVec3f v1 = SpherePoint(phi1, theta);
                const TVec3f v2 = SpherePoint(phi2, theta);
                const TVec3f n1 = inside ? Negated(v1) : v1;
                const TVec3f n2 = inside ? Negated(v2) : v2;
                const float tu = float(i) * sliceStep;
                RoutedTexCoord2f(tu, tv1);
                glNormal3fv(&n1.x);
                glVertex3fv(&v1.x);
                RoutedTexCoord2f(tu, tv2);
                glNormal3fv(&n2.x);
                glVertex3fv(&v2.x);
                theta += dTheta;
            }
            glEnd();
            // The lower edge is handed on as the next upper edge, so neighbouring strips compute
            // identical points and meet without a gap.
            phi1 = phi2;
            phi2 -= dPhi;
        }
    }

    // Runs backwards from Stop to Start: seen from below the longitudes turn the other way, and
    // the reversed order keeps the cap facing outwards.
    if (mBottom > -90 && (mBottomCap == ctCenter || mBottomCap == ctFlat) && hasSlices)
        DrawCapFan(phiBottom, thetaStop, -dTheta, mSlices, mBottomCap, {0, -1, 0}, inside);

    // Undoes the flip made at the start; the two calls have to stay paired.
    if (inside) InvertFrontFace();
    glPopMatrix();
    glPopAttrib();
}

}  // namespace tovaro
