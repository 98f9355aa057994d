#include <tovaro/base/Quaternion.h>

#include <tovaro/base/Assert.h>

namespace tovaro {

namespace {

float F(double v) { return static_cast<float>(v); }

// Which of x, y, z (0, 1, 2) sits in the middle of the composition: the one a gimbal lock is
// about.
int MiddleAxis(TRotationOrder order) {
    switch (order) {
        case rotXYZ:
        case rotZYX: return 1;
        case rotXZY:
        case rotYZX: return 2;
        case rotYXZ:
        case rotZXY: return 0;
    }
    return 1;
}

TQuatf ComposeEuler(float x, float y, float z, TRotationOrder order) {
    const TQuatf qx = QuatFromAxisAngleDeg(XVector, x);
    const TQuatf qy = QuatFromAxisAngleDeg(YVector, y);
    const TQuatf qz = QuatFromAxisAngleDeg(ZVector, z);
    switch (order) {
        case rotXYZ: return QuatProduct(qx, QuatProduct(qy, qz));
        case rotXZY: return QuatProduct(qx, QuatProduct(qz, qy));
        case rotYXZ: return QuatProduct(qy, QuatProduct(qx, qz));
        case rotYZX: return QuatProduct(qy, QuatProduct(qz, qx));
        case rotZXY: return QuatProduct(qz, QuatProduct(qx, qy));
        case rotZYX: return QuatProduct(qz, QuatProduct(qy, qx));
    }
    return IdentityQuaternion;
}

}  // namespace

float QuatMagnitude(const TQuatf& q) {
    const double x = q.imag.x, y = q.imag.y, z = q.imag.z, w = q.real;
    return F(std::sqrt(x * x + y * y + z * z + w * w));
}

void QuatNormalize(TQuatf& q) {
    const float m = QuatMagnitude(q);
    if (m > SmallThreshold) {
        const double f = 1.0 / m;
        q.imag = Vec3Scaled(q.imag, f);
        q.real = F(q.real * f);
    } else {
        q = IdentityQuaternion;
    }
}

TQuatf QuatProduct(const TQuatf& a, const TQuatf& b) {
    const double ax = a.imag.x, ay = a.imag.y, az = a.imag.z, aw = a.real;
    const double bx = b.imag.x, by = b.imag.y, bz = b.imag.z, bw = b.real;
    TQuatf r;
    r.imag.x = F(aw * bx + bw * ax + (ay * bz - az * by));
    r.imag.y = F(aw * by + bw * ay + (az * bx - ax * bz));
    r.imag.z = F(aw * bz + bw * az + (ax * by - ay * bx));
    r.real = F(aw * bw - (ax * bx + ay * by + az * bz));
    return r;
}

TMat4f QuatToMat4(const TQuatf& q) {
    TQuatf n = q;
    QuatNormalize(n);
    const double x = n.imag.x, y = n.imag.y, z = n.imag.z, w = n.real;
    TMat4f m;
    m.m[0] = {F(1 - 2 * (y * y + z * z)), F(2 * (x * y + z * w)), F(2 * (x * z - y * w)), 0.0f};
    m.m[1] = {F(2 * (x * y - z * w)), F(1 - 2 * (z * z + x * x)), F(2 * (y * z + x * w)), 0.0f};
    m.m[2] = {F(2 * (x * z + y * w)), F(2 * (y * z - x * w)), F(1 - 2 * (y * y + x * x)), 0.0f};
    m.m[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

TQuatf QuatFromAxisAngleDeg(const TVec3f& axis, double angleDeg) {
    long double s, c;
    SineCosine(DegToRadX(static_cast<long double>(angleDeg) * 0.5L), s, c);
    const long double f = s / static_cast<long double>(Vec3Length(axis));
    TQuatf q;
    q.imag = {static_cast<float>(axis.x * f), static_cast<float>(axis.y * f), static_cast<float>(axis.z * f)};
    q.real = static_cast<float>(c);
    return q;
}

TQuatf QuatFromEulerDeg(float x, float y, float z, TRotationOrder order) {
    Assert(order <= rotZYX, "QuatFromEulerDeg: rotation order out of range");
    const int k = MiddleAxis(order);
    const float angles[3] = {x, y, z};
    if (std::fabs(std::fabs(double(angles[k])) - 90.0) <= SmallThreshold) {
        // Exactly +-90 locks two axes together; average the rotations just either side instead.
        float lo[3] = {x, y, z}, hi[3] = {x, y, z};
        lo[k] = F(double(angles[k]) - 0.001);
        hi[k] = F(double(angles[k]) + 0.001);
        return QuatSlerp(ComposeEuler(lo[0], lo[1], lo[2], order), ComposeEuler(hi[0], hi[1], hi[2], order), 0.5);
    }
    return ComposeEuler(x, y, z, order);
}

namespace {

// The slerp with every step in double and the library's trigonometry, rounded to single before
// the normalisation: the path for what the fast one below does not cover (t outside [0, 1],
// results too small or too large to normalise without care).
TQuatf SlerpWide(const TQuatf& a, const TQuatf& b, double t) {
    double bx = b.imag.x, by = b.imag.y, bz = b.imag.z, bw = b.real;
    const double ax = a.imag.x, ay = a.imag.y, az = a.imag.z, aw = a.real;
    double c = ax * bx + ay * by + az * bz + aw * bw;
    if (c < 0) {
        bx = -bx, by = -by, bz = -bz, bw = -bw;
        c = -c;
    }
    double k0, k1;
    if (1.0 - c > SmallThreshold) {
        // theta = arccos(c) and sin(theta) = sqrt(1 - c²) exactly as the atan2 form of the arc
        // cosine has them; sin((1 - t) theta) = sin(theta) cos(t theta) - c sin(t theta) saves
        // the second sine, so one sine-cosine pair does.
        const double s = std::sqrt(1.0 - c * c);
        const double theta = std::acos(c);
        double st, ct;
        SineCosine(t * theta, st, ct);
        k1 = st / s;
        k0 = ct - c * k1;
    } else {
        k0 = 1.0 - t;
        k1 = t;
    }
    TQuatf r;
    r.imag = {F(k0 * ax + k1 * bx), F(k0 * ay + k1 * by), F(k0 * az + k1 * bz)};
    r.real = F(k0 * aw + k1 * bw);
    QuatNormalize(r);
    return r;
}

// asin(sqrt(y)) / sqrt(y) for 0 <= y <= 1/2: a Chebyshev fit of degree 10 made for this library
// (mpmath chebyfit; largest error 6.5e-11 with the coefficients rounded to double, checked at
// 20001 points), evaluated by Estrin's scheme so the terms run side by side instead of in one
// long chain.
[[gnu::always_inline]] inline double AsinRatio(double y) {
    const double y2 = y * y, y4 = y2 * y2, y8 = y4 * y4;
    const double p01 = 1.0000000000353153 + y * 0.16666664960612718;
    const double p23 = 0.07500135192415226 + y * 0.04460142088360356;
    const double p45 = 0.031026955686869917 + y * 0.016586305874402952;
    const double p67 = 0.049172747019893895 + y * -0.09567911791029521;
    const double p89 = 0.24457373405691585 + y * -0.274530531552789;
    return ((p01 + y2 * p23) + y4 * (p45 + y2 * p67)) + y8 * (p89 + y2 * 0.16832766779064512);
}

// sin and cos of x in [0, pi/2] by their Taylor series to x^15 and x^14 (errors below 3e-12 and
// 7e-11), grouped the same way.
[[gnu::always_inline]] inline void SineCosineToQuarterTurn(double x, double& s, double& c) {
    const double y = x * x, y2 = y * y, y4 = y2 * y2;
    s = x * (((1.0 - y * (1.0 / 6)) + y2 * (1.0 / 120 - y * (1.0 / 5040))) +
             y4 * ((1.0 / 362880 - y * (1.0 / 39916800)) + y2 * (1.0 / 6227020800.0 - y * (1.0 / 1307674368000.0))));
    c = ((1.0 - y * (1.0 / 2)) + y2 * (1.0 / 24 - y * (1.0 / 720))) +
        y4 * ((1.0 / 40320 - y * (1.0 / 3628800)) + y2 * (1.0 / 479001600.0 - y * (1.0 / 87178291200.0)));
}

// Weights of a and b for cos(theta) = c >= 0, the shorter-arc sign not yet applied. On the arc
// they are sin((1 - t) theta) and sin(t theta), the slerp weights times sin(theta), which the
// normalisation divides out again; nearly equal rotations get the linear weights. theta is
// 2 asin(sin(theta/2)) with sin²(theta/2) = (1 - c) / 2, well conditioned at every angle, where
// arccos(c) loses digits near c = 1. False for t outside [0, 1], beyond the polynomials' range.
[[gnu::always_inline]] inline bool SlerpWeights(double c, double t, double& ka, double& kb) {
    if (!(1.0 - c > SmallThreshold)) {
        ka = 1.0 - t;
        kb = t;
        return true;
    }
    if (!(t >= 0.0 && t <= 1.0)) return false;
    const double y = 0.5 + c * -0.5;  // sin²(theta/2), at most 1/2
    double ch, sh;                    // cos and sin of theta/2
#if TOVARO_PACKED_SINGLES
    const __m128d halves = _mm_sqrt_pd(_mm_set_pd(y, 0.5 + c * 0.5));
    ch = _mm_cvtsd_f64(halves);
    sh = _mm_cvtsd_f64(_mm_unpackhi_pd(halves, halves));
#else
    ch = std::sqrt(0.5 + c * 0.5);
    sh = std::sqrt(y);
#endif
    double st, ct;
    SineCosineToQuarterTurn((2.0 * t * sh) * AsinRatio(y), st, ct);  // of t theta
    ka = (2.0 * sh * ch) * ct - c * st;  // sin(theta) cos(t theta) - cos(theta) sin(t theta)
    kb = st;
    return true;
}

// The fast path normalises in double only a squared magnitude in this range; anything else
// (zero, NaN, results near the single limits) takes SlerpWide, which rounds and guards as
// QuatNormalize does.
constexpr double kLowestSquare = 1e-40, kHighestSquare = 1e60;

}  // namespace

TQuatf portable::QuatSlerp(const TQuatf& a, const TQuatf& b, double t) {
    const double ax = a.imag.x, ay = a.imag.y, az = a.imag.z, aw = a.real;
    const double bx = b.imag.x, by = b.imag.y, bz = b.imag.z, bw = b.real;
    const double dot = (ax * bx + az * bz) + (ay * by + aw * bw);
    double ka, kb;
    if (!SlerpWeights(std::fabs(dot), t, ka, kb)) return SlerpWide(a, b, t);
    if (dot < 0) kb = -kb;  // the shorter arc: b negated
    const double x = ka * ax + kb * bx, y = ka * ay + kb * by, z = ka * az + kb * bz, w = ka * aw + kb * bw;
    const double l = (x * x + z * z) + (y * y + w * w);
    if (!(l >= kLowestSquare && l <= kHighestSquare)) return SlerpWide(a, b, t);
    const double inv = 1.0 / packed::SqrtPositive(l);
    return {{F(x * inv), F(y * inv), F(z * inv)}, F(w * inv)};
}

TQuatf QuatSlerp(const TQuatf& a, const TQuatf& b, double t) {
#if TOVARO_PACKED_SINGLES
    // portable::QuatSlerp on packed doubles, lane by lane the same; the shorter-arc sign is a
    // mask rather than a branch, which random pairs would mispredict half of the time.
    static_assert(sizeof(TQuatf) == 4 * sizeof(float));
    const __m128 fa = _mm_loadu_ps(&a.imag.x), fb = _mm_loadu_ps(&b.imag.x);
    const __m128d axy = _mm_cvtps_pd(fa), azw = _mm_cvtps_pd(_mm_movehl_ps(fa, fa));
    const __m128d bxy = _mm_cvtps_pd(fb), bzw = _mm_cvtps_pd(_mm_movehl_ps(fb, fb));
    const __m128d p = _mm_add_pd(_mm_mul_pd(axy, bxy), _mm_mul_pd(azw, bzw));  // xx + zz, yy + ww
    const __m128d dot = _mm_add_sd(p, _mm_unpackhi_pd(p, p));
    const __m128d signBit = _mm_set1_pd(-0.0);
    double ka, kb;
    if (!SlerpWeights(_mm_cvtsd_f64(_mm_andnot_pd(signBit, dot)), t, ka, kb)) return SlerpWide(a, b, t);
    const __m128d flip = _mm_and_pd(_mm_cmplt_pd(_mm_unpacklo_pd(dot, dot), _mm_setzero_pd()), signBit);
    const __m128d wa = _mm_set1_pd(ka), wb = _mm_xor_pd(_mm_set1_pd(kb), flip);
    const __m128d rxy = _mm_add_pd(_mm_mul_pd(wa, axy), _mm_mul_pd(wb, bxy));
    const __m128d rzw = _mm_add_pd(_mm_mul_pd(wa, azw), _mm_mul_pd(wb, bzw));
    const __m128d q = _mm_add_pd(_mm_mul_pd(rxy, rxy), _mm_mul_pd(rzw, rzw));  // xx + zz, yy + ww
    const double l = _mm_cvtsd_f64(_mm_add_sd(q, _mm_unpackhi_pd(q, q)));
    if (!(l >= kLowestSquare && l <= kHighestSquare)) return SlerpWide(a, b, t);
    const __m128d inv = _mm_set1_pd(1.0 / packed::SqrtPositive(l));
    TQuatf r;
    _mm_storeu_ps(&r.imag.x, _mm_movelh_ps(_mm_cvtpd_ps(_mm_mul_pd(rxy, inv)), _mm_cvtpd_ps(_mm_mul_pd(rzw, inv))));
    return r;
#else
    return portable::QuatSlerp(a, b, t);
#endif
}

TVec3f EulerAnglesLerp(const TVec3f& start, const TVec3f& stop, double t) {
    if (Vec3Equal(start, stop)) return start;
    const TQuatf qa = QuatFromEulerDeg(F(RadToDeg(start.x)), F(RadToDeg(start.y)), F(RadToDeg(start.z)), rotZYX);
    const TQuatf qb = QuatFromEulerDeg(F(RadToDeg(stop.x)), F(RadToDeg(stop.y)), F(RadToDeg(stop.z)), rotZYX);
    TDecomposition parts{};
    Mat4Decompose(QuatToMat4(QuatSlerp(qa, qb, t)), parts);
    return {parts[6], parts[7], parts[8]};
}

}  // namespace tovaro
