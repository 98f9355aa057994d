// The vector library: construction, component arithmetic, lengths and tests, normalisation and
// interpolation of TVec3f/TVec4f, plus the scalar angle and rounding functions. The 4x4 matrix
// algebra (MatrixGeometry.h) comes with this header, so including it gives the whole library.
//
// Everything is a free function over plain values; nobody owns anything here. Arithmetic on
// singles runs in double and is rounded to single once, when stored, except in the hot paths that
// say they run in single precision (Vec3Normalize and its forms here, the products, transforms
// and inverse in MatrixGeometry.h); functions returning a scalar return it unrounded
// (double, or long double for the extended forms). Floating-point exceptions are masked
// process-wide (base/FloatingPoint.h), so nothing here raises: a zero vector normalises to NaN,
// a division by zero gives an infinity.
#pragma once

#include <cmath>
#include <cstring>

#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/VectorTypes.h>

namespace tovaro {

// Processor-specific packed-single paths are not built: only the portable path exists.
inline constexpr bool Has3DNow = false;

// ---- Construction and conversion ----

inline TVec3f MakeVec3(float x, float y, float z) { return {x, y, z}; }
inline void MakeVec3(TVec3f& v, float x, float y, float z) { v = {x, y, z}; }
inline TVec4f MakeVec4(float x, float y, float z, float w) { return {x, y, z, w}; }
inline void MakeVec4(TVec4f& v, float x, float y, float z, float w) { v = {x, y, z, w}; }
inline TVec4f MakeVec4From3(const TVec3f& v, float w) { return {v.x, v.y, v.z, w}; }
inline TVec4f MakePoint4(float x, float y, float z) { return {x, y, z, 1.0f}; }
inline void ClearVec4(TVec4f& v) { v = {0, 0, 0, 0}; }
inline void CopyVec3(TVec3f& dst, const TVec3f& src) { dst = src; }
inline void CopyVec4(TVec4f& dst, const TVec4f& src) { dst = src; }
inline TVec3d WidenVec3(const TVec3f& v) { return {v.x, v.y, v.z}; }

// ---- Component arithmetic ----

namespace vecdetail {
inline float F(double v) { return static_cast<float>(v); }
}  // namespace vecdetail

// A single sum, difference or product of two singles is rounded identically whether it is
// computed in single or in double (double carries more than twice the bits), so the one-operation
// forms below stay in single; everything longer goes through double.
inline TVec3f Vec3Sum(const TVec3f& a, const TVec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVec4f Vec4Sum(const TVec4f& a, const TVec4f& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline void Vec4AddTo(TVec4f& a, const TVec4f& b) { a = Vec4Sum(a, b); }
inline void Vec3AddTo(TVec3f& a, const TVec3f& b) { a = Vec3Sum(a, b); }
// dst[k] := src[k] + delta; src and dst may be the same array. A count <= 0 does nothing.
void Vec3ArrayOffset(const TVec3f* src, const TVec3f& delta, int count, TVec3f* dst);

inline TVec3f Vec3Diff(const TVec3f& a, const TVec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TVec4f Vec4Diff(const TVec4f& a, const TVec4f& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline void Vec4Diff(const TVec4f& a, const TVec4f& b, TVec4f& out) { out = Vec4Diff(a, b); }
inline void Vec4SubFrom(TVec4f& a, const TVec4f& b) { a = Vec4Diff(a, b); }

inline void Vec3AddScaled(TVec3f& a, const TVec3f& b, double f) {
    using vecdetail::F;
    a = {F(a.x + b.x * f), F(a.y + b.y * f), F(a.z + b.z * f)};
}
// a * fa + b * fb over all four components.
inline TVec4f Vec4Blend(const TVec4f& a, const TVec4f& b, double fa, double fb) {
    using vecdetail::F;
    return {F(a.x * fa + b.x * fb), F(a.y * fa + b.y * fb), F(a.z * fa + b.z * fb),
            F(a.w * fa + b.w * fb)};
}

inline double Vec3Dot(const TVec3f& a, const TVec3f& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
inline double Vec4Dot(const TVec4f& a, const TVec4f& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
}
inline TVec3f Vec3Cross(const TVec3f& a, const TVec3f& b) {
    using vecdetail::F;
    return {F(double(a.y) * b.z - double(a.z) * b.y), F(double(a.z) * b.x - double(a.x) * b.z),
            F(double(a.x) * b.y - double(a.y) * b.x)};
}
// Cross product of the xyz parts; w := 0.
inline TVec4f Vec4Cross(const TVec4f& a, const TVec4f& b) {
    using vecdetail::F;
    return {F(double(a.y) * b.z - double(a.z) * b.y), F(double(a.z) * b.x - double(a.x) * b.z),
            F(double(a.x) * b.y - double(a.y) * b.x), 0.0f};
}

// a + (b - a) * t
inline TVec3f Vec3Lerp(const TVec3f& a, const TVec3f& b, double t) {
    using vecdetail::F;
    return {F(a.x + (double(b.x) - a.x) * t), F(a.y + (double(b.y) - a.y) * t),
            F(a.z + (double(b.z) - a.z) * t)};
}
inline TVec4f Vec4Lerp(const TVec4f& a, const TVec4f& b, double t) {
    using vecdetail::F;
    return {F(a.x + (double(b.x) - a.x) * t), F(a.y + (double(b.y) - a.y) * t),
            F(a.z + (double(b.z) - a.z) * t), F(a.w + (double(b.w) - a.w) * t)};
}
// out[k] := a[k] + t * (b[k] - a[k]); out may be a or b. A count <= 0 does nothing.
void Vec3ArrayLerp(const TVec3f* a, const TVec3f* b, double t, int count, TVec3f* out);
void Vec4ArrayLerp(const TVec4f* a, const TVec4f* b, double t, int count, TVec4f* out);

inline TVec4f Vec4Negated(const TVec4f& v) { return {-v.x, -v.y, -v.z, -v.w}; }
inline void Vec3Negate(TVec3f& v) { v = {-v.x, -v.y, -v.z}; }
inline TVec3f Vec3Scaled(const TVec3f& v, double f) {
    using vecdetail::F;
    return {F(v.x * f), F(v.y * f), F(v.z * f)};
}
inline TVec4f Vec4Scaled(const TVec4f& v, double f) {
    using vecdetail::F;
    return {F(v.x * f), F(v.y * f), F(v.z * f), F(v.w * f)};
}
inline void Vec3Scale(TVec3f& v, double f) { v = Vec3Scaled(v, f); }
inline void Vec4Scale(TVec4f& v, double f) { v = Vec4Scaled(v, f); }
// Component-wise v[i] := v[i] * s[i], all four.
inline void Vec4ScaleByVec(TVec4f& v, const TVec4f& s) {
    v = {v.x * s.x, v.y * s.y, v.z * s.z, v.w * s.w};
}
inline TVec4f Vec4Abs(const TVec4f& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), std::fabs(v.w)};
}
// a[i] := b[i] wherever b[i] > a[i]: a NaN in b never replaces.
inline void Vec4MaxInto(TVec4f& a, const TVec4f& b) {
    for (int i = 0; i < 4; ++i) {
        if (b[i] > a[i]) a[i] = b[i];
    }
}
float Vec4MaxXYZ(const TVec4f& v);
// v - (v . n) n: the part of v perpendicular to n when n is a unit vector.
TVec3f Vec3RemoveProjection(const TVec3f& v, const TVec3f& n);

// ---- Lengths, distances, tests ----

inline double PlanarLength(double x, double y) { return std::sqrt(x * x + y * y); }
inline double Vec3LengthSq(const TVec3f& v) { return Vec3Dot(v, v); }
// Squared length of x, y, z; w is ignored.
inline double Vec4LengthSq(const TVec4f& v) {
    return double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
}
inline double Vec3Length(const TVec3f& v) { return std::sqrt(Vec3LengthSq(v)); }
// All four components, w included (unlike Vec4LengthSq).
inline double Vec4Length(const TVec4f& v) { return std::sqrt(Vec4Dot(v, v)); }
inline double Vec3DistanceSq(const TVec3f& a, const TVec3f& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}
inline double Vec3Distance(const TVec3f& a, const TVec3f& b) { return std::sqrt(Vec3DistanceSq(a, b)); }
// Over x, y, z; w is ignored.
inline double Vec4DistanceSq(const TVec4f& a, const TVec4f& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return dx * dx + dy * dy + dz * dz;
}
double Vec3Manhattan(const TVec3f& a, const TVec3f& b);
// Bitwise equality: +0 and -0 differ, a NaN equals an identical NaN.
inline bool Vec3Equal(const TVec3f& a, const TVec3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool Vec4Equal(const TVec4f& a, const TVec4f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// x, y and z compare equal to 0 (so -0 counts as zero); Vec4IsZero ignores w.
inline bool Vec3IsZero(const TVec3f& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
inline bool Vec4IsZero(const TVec4f& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// ---- Normalisation ----
// The reciprocal length is computed once and multiplied in. There is no zero guard: a zero
// vector's components become NaN.
//
// Vec3Normalize and its forms run in single precision: l = (x x + y y) + z z, then 1 / sqrt(l)
// (a true square root and division, no estimate) multiplied in. A vector whose l is not a normal
// single (zero, NaN, a square that overflowed or fell into subnormals: lengths beyond about 1.8e19
// or below 1.1e-19) is normalised in double instead, so it keeps its direction and a zero vector
// still gives NaN.

namespace vecdetail {
// The double-precision normalisation, for the vectors single precision cannot square.
TVec3f Vec3NormalizedWide(TVec3f v);
}  // namespace vecdetail

inline TVec3f Vec3Normalized(const TVec3f& v) {
    const float l = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!packed::IsNormalPositive(l)) return vecdetail::Vec3NormalizedWide(v);
    const float inv = 1.0f / packed::SqrtPositive(l);
    return {v.x * inv, v.y * inv, v.z * inv};
}
inline void Vec3Normalize(TVec3f& v) { v = Vec3Normalized(v); }
// Each element exactly as Vec3Normalized gives it, packed four at a time. A count <= 0 does
// nothing.
void Vec3ArrayNormalize(TVec3f* v, int count);
// xyz := xyz / length(xyz); w := 0, whatever it was. In double, rounded once.
inline TVec4f Vec4Normalized(const TVec4f& v) {
    const double x = v.x, y = v.y, z = v.z;
    const double inv = 1.0 / std::sqrt(x * x + y * y + z * z);
    return {vecdetail::F(x * inv), vecdetail::F(y * inv), vecdetail::F(z * inv), 0.0f};
}
inline void Vec4Normalize(TVec4f& v) { v = Vec4Normalized(v); }

// ---- Vectors and matrices ----

// v := v * Mat4FromAxisAngle(axis, angle): turns v by -angle about the axis (radians).
void Vec4RotateAroundAxis(TVec4f& v, const TVec3f& axis, double angle);
void Vec4RotateAroundAxis(TVec4f& v, const TVec4f& axis, double angle);
// Unit normal of the plane through three points: normalise((p2 - p1) x (p3 - p1)) on xyz.
TVec3f PlaneNormalFrom3(const TVec4f& p1, const TVec4f& p2, const TVec4f& p3);

// ---- Scalar functions ----

inline double DegToRad(double a) { return a * double(DegToRadFactor); }
inline long double DegToRadX(long double a) { return a * DegToRadFactorX; }
inline double RadToDeg(double a) { return a * double(RadToDegFactor); }
// Into [-180, 180]; 180 and -180 stay as they are, 540 gives 180.
float WrapDegrees(double a);

// Sine and cosine of a radian angle in one step. The double form saves callers holding a double
// from an ambiguous choice between the single and the extended one.
void SineCosine(long double a, long double& s, long double& c);
void SineCosine(double a, double& s, double& c);
void SineCosine(float a, float& s, float& c);

// atan2 forms, defined for |x| <= 1; outside it the result is NaN.
double ArcCosine(double x);
long double ArcCosine(long double x);
double ArcSine(double x);
long double ArcSine(long double x);
// Result in (-pi, pi].
double ArcTangent2(double y, double x);
long double ArcTangent2(long double y, long double x);

inline double InvSqrt(double x) { return 1.0 / std::sqrt(x); }

// Toward zero, whatever the current rounding mode. NaN and values outside int give INT_MIN.
int TruncToInt(float x);
long double IntPartX(long double x);
// Nearest integer under the current rounding mode (ties to even by default). NaN and values
// outside int give INT_MIN.
int RoundToInt(double x);
// 1 for exponent 0; 0 for base 0 and exponent > 0; otherwise exp(exponent * ln(base)) rounded
// to single, so a negative base gives NaN.
float PowerOf(double base, double exponent);
double MaxOfThree(double a, double b, double c);
// min when value < min, else max when value > max, else value.
double ClampFloat(double value, double min, double max);

}  // namespace tovaro
