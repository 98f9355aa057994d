#include <tovaro/objects/Torus.h>

#include <cmath>
#include <limits>

#include <tovaro/base/Polynomials.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Properties.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/TexCoordRouting.h>

namespace tovaro {

namespace {

// How far the local point (x, y, z) lies from the ring's surface, to first order: the value of
// the ring's equation over the length of its gradient.
double SurfaceDistance(double x, double y, double z, double R2, double r2) {
    const double s = x * x + y * y + z * z + R2 - r2;
    const double f = s * s - 4 * R2 * (x * x + y * y);
    const double gx = 4 * s * x - 8 * R2 * x, gy = 4 * s * y - 8 * R2 * y, gz = 4 * s * z;
    const double g = std::sqrt(gx * gx + gy * gy + gz * gz);
    if (g > 0) return std::fabs(f) / g;
    return f == 0 ? 0 : std::numeric_limits<double>::infinity();
}

}  // namespace

TOVARO_DEFINE_CLASS_INFO(TTorus, TGLSceneObject,
                         [](TObject* owner) -> TObject* { return new TTorus(CheckedCast<TComponent>(owner)); })

TOVARO_PUBLISHED(TTorus) {
    using T = TTorus;
    props.Integer("Rings", &T::Rings, &T::SetRings).Default(25);
    props.Integer("Sides", &T::Sides, &T::SetSides).Default(15);
    props.Float("MinorRadius", &T::MinorRadius, &T::SetMinorRadius);
    props.Float("MajorRadius", &T::MajorRadius, &T::SetMajorRadius);
}

void TTorus::SetRings(std::uint32_t value) {
    if (value == mRings) return;
    CheckAtMost(*this, "Rings", value, kMaxTorusRings);
    mRings = value < 2 ? 2 : value;
    InvalidateStructure();
}

void TTorus::SetSides(std::uint32_t value) {
    if (value == mSides) return;
    CheckAtMost(*this, "Sides", value, kMaxTorusSides);
    mSides = value < 3 ? 3 : value;
    InvalidateStructure();
}

void TTorus::SetMinorRadius(float value) {
    if (value == mMinorRadius) return;
    mMinorRadius = value;
    InvalidateStructure();
}

void TTorus::SetMajorRadius(float value) {
    if (value == mMajorRadius) return;
    mMajorRadius = value;
    InvalidateStructure();
}

TVec4f TTorus::AxisAlignedHalfExtents() {
    const TVec4f& s = Scale()->AsVec4();
    const float minor = std::fabs(mMinorRadius);
    const float across = std::fabs(mMajorRadius) + minor;
    return {across * s.x, across * s.y, minor * s.z, 0.0f};
}

bool TTorus::IntersectRay(const TVec4f& rayStart, const TVec4f& rayVector, TVec4f* hitPoint,
                          TVec4f* hitNormal) {
    const double R2 = double(mMajorRadius) * mMajorRadius;
    const double r2 = double(mMinorRadius) * mMinorRadius;
    const TVec4f s = WorldToLocal(rayStart);
    const TVec4f v = Vec4Normalized(WorldToLocal(rayVector));
    const double k = Vec4Dot(s, v);
    const double q = double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z - (R2 + r2);
    const std::array<double, 5> c = {
        q * q - 4 * R2 * (r2 - double(s.z) * s.z),
        4 * k * q + 8 * R2 * v.z * s.z,
        4 * k * k + 2 * q + 4 * R2 * double(v.z) * v.z,
        4 * k,
        1,
    };
    // Ferrari's method takes one root of a resolvent cubic; when that cubic has a double root
    // (a ray along the ring's axis makes the quartic the square of a quadratic without real
    // roots), rounding can hand it the wrong one, and the "roots" it then reports lie nowhere
    // near the ring. Only roots whose point is on the surface count.
    const double tolerance = 1e-3 * (std::fabs(mMajorRadius) + std::fabs(mMinorRadius));
    double t = 1e20;
    bool found = false;
    for (double root : QuarticRoots(c)) {
        if (!(root > 0 && root < t)) continue;
        if (SurfaceDistance(s.x + root * v.x, s.y + root * v.y, s.z + root * v.z, R2, r2) > tolerance) continue;
        t = root;
        found = true;
    }
    if (!found) return false;
    const TVec4f p{float(s.x + t * v.x), float(s.y + t * v.y), float(s.z + t * v.z), 1.0f};
    if (hitPoint) *hitPoint = LocalToWorld(p);
    if (hitNormal) {
        // The nearest point of the tube's centre circle.
        const double len = std::sqrt(double(p.x) * p.x + double(p.y) * p.y);
        const double f = mMajorRadius / (len + 1e-6);
        const TVec4f n{float(p.x - p.x * f), float(p.y - p.y * f), p.z, 0.0f};
        *hitNormal = LocalToWorld(n);
    }
    return true;
}

void TTorus::BuildGeometry(TRenderContextInfo&) {
    constexpr float kTwoPi = 6.2831855f;
    const float dTheta = kTwoPi / float(mRings);
    const float dPhi = kTwoPi / float(mSides);
    const float ringStep = 1.0f / float(mRings);
    const float sideStep = 1.0f / float(mSides);
    float theta = 0, cos0 = 1, sin0 = 0;
    for (std::int64_t i = std::int64_t(mRings) - 1; i >= 0; --i) {
        const float theta1 = theta + dTheta;
        const float cos1 = std::cos(theta1), sin1 = std::sin(theta1);
        glBegin(GL_QUAD_STRIP);
        float phi = 0;
        for (std::int64_t j = mSides; j >= 0; --j) {
            phi += dPhi;
            const float cosPhi = std::cos(phi), sinPhi = std::sin(phi);
            const float d = mMinorRadius * cosPhi + mMajorRadius;
            RoutedTexCoord2f(float(i + 1) * ringStep, float(j) * sideStep);
            glNormal3f(cos1 * cosPhi, -sin1 * cosPhi, sinPhi);
            glVertex3f(d * cos1, -d * sin1, mMinorRadius * sinPhi);
            RoutedTexCoord2f(float(i) * ringStep, float(j) * sideStep);
            glNormal3f(cos0 * cosPhi, -sin0 * cosPhi, sinPhi);
            glVertex3f(d * cos0, -d * sin0, mMinorRadius * sinPhi);
        }
        glEnd();
        theta = theta1;
        cos0 = cos1;
        sin0 = sin1;
    }
}

}  // namespace tovaro
