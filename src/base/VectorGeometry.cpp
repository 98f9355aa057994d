#include <tovaro/base/VectorGeometry.h>

#include <climits>

namespace tovaro {

void Vec3ArrayOffset(const TVec3f* src, const TVec3f& delta, int count, TVec3f* dst) {
    const TVec3f d = delta;  // delta may live inside dst
    for (int k = 0; k < count; ++k) dst[k] = Vec3Sum(src[k], d);
}

void Vec3ArrayLerp(const TVec3f* a, const TVec3f* b, double t, int count, TVec3f* out) {
    for (int k = 0; k < count; ++k) out[k] = Vec3Lerp(a[k], b[k], t);
}

void Vec4ArrayLerp(const TVec4f* a, const TVec4f* b, double t, int count, TVec4f* out) {
    for (int k = 0; k < count; ++k) out[k] = Vec4Lerp(a[k], b[k], t);
}

float Vec4MaxXYZ(const TVec4f& v) {
    float r = v.x;
    if (v.y > r) r = v.y;
    if (v.z > r) r = v.z;
    return r;
}

TVec3f Vec3RemoveProjection(const TVec3f& v, const TVec3f& n) {
    const double d = Vec3Dot(v, n);
    return {static_cast<float>(v.x - d * n.x), static_cast<float>(v.y - d * n.y),
            static_cast<float>(v.z - d * n.z)};
}

double Vec3Manhattan(const TVec3f& a, const TVec3f& b) {
    return std::fabs(double(a.x) - b.x) + std::fabs(double(a.y) - b.y) + std::fabs(double(a.z) - b.z);
}

TVec3f vecdetail::Vec3NormalizedWide(TVec3f v) {
    const double x = v.x, y = v.y, z = v.z;
    const double inv = 1.0 / std::sqrt(x * x + y * y + z * z);
    return {vecdetail::F(x * inv), vecdetail::F(y * inv), vecdetail::F(z * inv)};
}

void Vec3ArrayNormalize(TVec3f* v, int count) {
    int k = 0;
#if TOVARO_PACKED_SINGLES
    // Four vectors (48 bytes, three registers) per step, gathered into x, y and z lanes; each
    // lane does what Vec3Normalized does, in the same order. A step with any length outside the
    // single range goes element by element through Vec3Normalized, which takes the wide path.
    using packed::Lanes;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 lowest = _mm_set1_ps(std::numeric_limits<float>::min());
    const __m128 highest = _mm_set1_ps(std::numeric_limits<float>::max());
    for (; k + 3 < count; k += 4) {
        float* p = &v[k].x;
        const __m128 a = _mm_loadu_ps(p);      // x0 y0 z0 x1
        const __m128 b = _mm_loadu_ps(p + 4);  // y1 z1 x2 y2
        const __m128 c = _mm_loadu_ps(p + 8);  // z2 x3 y3 z3
        const __m128 v2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2));     // x2 y2 z2 x3
        const __m128 yz01 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));   // y0 z0 y1 z1
        const __m128 yz23 = _mm_shuffle_ps(v2, c, _MM_SHUFFLE(3, 2, 2, 1));  // y2 z2 y3 z3
        const __m128 x = _mm_shuffle_ps(a, v2, _MM_SHUFFLE(3, 0, 3, 0));
        const __m128 y = _mm_shuffle_ps(yz01, yz23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z = _mm_shuffle_ps(yz01, yz23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(l, lowest), _mm_cmple_ps(l, highest));
        if (_mm_movemask_ps(inRange) != 0xF) {
            for (int e = k; e < k + 4; ++e) v[e] = Vec3Normalized(v[e]);
            continue;
        }
        const __m128 inv = _mm_div_ps(one, _mm_sqrt_ps(l));  // i0 i1 i2 i3
        _mm_storeu_ps(p, _mm_mul_ps(a, Lanes<0, 0, 0, 1>(inv)));
        _mm_storeu_ps(p + 4, _mm_mul_ps(b, Lanes<1, 1, 2, 2>(inv)));
        _mm_storeu_ps(p + 8, _mm_mul_ps(c, Lanes<2, 3, 3, 3>(inv)));
    }
#endif
    for (; k < count; ++k) v[k] = Vec3Normalized(v[k]);
}

void Vec4RotateAroundAxis(TVec4f& v, const TVec3f& axis, double angle) {
    v = Mat4TransformVec4(v, Mat4FromAxisAngle(axis, angle));
}

void Vec4RotateAroundAxis(TVec4f& v, const TVec4f& axis, double angle) {
    v = Mat4TransformVec4(v, Mat4FromAxisAngle(axis, angle));
}

TVec3f PlaneNormalFrom3(const TVec4f& p1, const TVec4f& p2, const TVec4f& p3) {
    const double ux = double(p2.x) - p1.x, uy = double(p2.y) - p1.y, uz = double(p2.z) - p1.z;
    const double vx = double(p3.x) - p1.x, vy = double(p3.y) - p1.y, vz = double(p3.z) - p1.z;
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double inv = 1.0 / std::sqrt(nx * nx + ny * ny + nz * nz);
    return {static_cast<float>(nx * inv), static_cast<float>(ny * inv), static_cast<float>(nz * inv)};
}

float WrapDegrees(double a) {
    // For a single a the product with the single 1/360 is exact in extended, so the whole-turn
    // count is never off by one near a multiple of 360.
    const long double x = a;
    const float r = static_cast<float>(x - IntPartX(x * static_cast<long double>(InvThreeSixty)) * 360.0L);
    if (r > OneEighty) return r - ThreeSixty;
    if (r < -OneEighty) return r + ThreeSixty;
    return r;
}

void SineCosine(long double a, long double& s, long double& c) {
    s = std::sin(a);
    c = std::cos(a);
}

void SineCosine(double a, double& s, double& c) {
    s = std::sin(a);
    c = std::cos(a);
}

void SineCosine(float a, float& s, float& c) {
    const double x = a;
    s = static_cast<float>(std::sin(x));
    c = static_cast<float>(std::cos(x));
}

double ArcCosine(double x) { return std::atan2(std::sqrt(1.0 - x * x), x); }
long double ArcCosine(long double x) { return std::atan2(std::sqrt(1.0L - x * x), x); }
double ArcSine(double x) { return std::atan2(x, std::sqrt(1.0 - x * x)); }
long double ArcSine(long double x) { return std::atan2(x, std::sqrt(1.0L - x * x)); }
double ArcTangent2(double y, double x) { return std::atan2(y, x); }
long double ArcTangent2(long double y, long double x) { return std::atan2(y, x); }

int TruncToInt(float x) {
    // A C++ conversion already truncates whatever the rounding mode; the range test keeps an
    // out-of-range value defined, with the answer the processor's own conversion gives.
    if (!(x > -2147483648.0f && x < 2147483648.0f)) return INT_MIN;
    return static_cast<int>(x);
}

long double IntPartX(long double x) { return std::trunc(x); }

int RoundToInt(double x) {
    const double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT_MIN;
    return static_cast<int>(r);
}

float PowerOf(double base, double exponent) {
    if (exponent == 0) return 1.0f;
    if (base == 0 && exponent > 0) return 0.0f;
    return static_cast<float>(std::exp(exponent * std::log(base)));
}

double MaxOfThree(double a, double b, double c) {
    if (a >= b) return a >= c ? a : c;
    return b >= c ? b : c;
}

double ClampFloat(double value, double min, double max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

}  // namespace tovaro
