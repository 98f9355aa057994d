#include <tovaro/base/MatrixGeometry.h>

#include <cmath>

#include <tovaro/base/VectorGeometry.h>

namespace tovaro {

namespace {

float F(double v) { return static_cast<float>(v); }

// The cofactor matrix k of m (its transpose is the adjugate) in T, and the determinant, the
// expansion along row 0 summed as (a0 k00 + a2 k02) + (a1 k01 + a3 k03). All 16 cofactors share
// the 2x2 determinants of rows 2-3 (s0..s5) and of rows 0-1 (t0..t5); row 0's are the 3x3 minors
// a1(b2c3 - b3c2) - b1(a2c3 - a3c2) + c1(a2b3 - a3b2) (letters columns, digits rows 1-3). With
// allRows false only row 0 is filled.
template <class T>
T Cofactors(const TMat4f& m, T k[4][4], bool allRows) {
    T a[4], b[4], c[4], d[4];
    for (int j = 0; j < 4; ++j) {
        a[j] = m.m[0][j];
        b[j] = m.m[1][j];
        c[j] = m.m[2][j];
        d[j] = m.m[3][j];
    }
    const T s0 = c[0] * d[1] - c[1] * d[0], s1 = c[0] * d[2] - c[2] * d[0];
    const T s2 = c[0] * d[3] - c[3] * d[0], s3 = c[1] * d[2] - c[2] * d[1];
    const T s4 = c[1] * d[3] - c[3] * d[1], s5 = c[2] * d[3] - c[3] * d[2];
    k[0][0] = b[1] * s5 - b[2] * s4 + b[3] * s3;
    k[0][1] = -(b[0] * s5 - b[2] * s2 + b[3] * s1);
    k[0][2] = b[0] * s4 - b[1] * s2 + b[3] * s0;
    k[0][3] = -(b[0] * s3 - b[1] * s1 + b[2] * s0);
    const T det = (a[0] * k[0][0] + a[2] * k[0][2]) + (a[1] * k[0][1] + a[3] * k[0][3]);
    if (allRows) {
        const T t0 = a[0] * b[1] - a[1] * b[0], t1 = a[0] * b[2] - a[2] * b[0];
        const T t2 = a[0] * b[3] - a[3] * b[0], t3 = a[1] * b[2] - a[2] * b[1];
        const T t4 = a[1] * b[3] - a[3] * b[1], t5 = a[2] * b[3] - a[3] * b[2];
        k[1][0] = -(a[1] * s5 - a[2] * s4 + a[3] * s3);
        k[1][1] = a[0] * s5 - a[2] * s2 + a[3] * s1;
        k[1][2] = -(a[0] * s4 - a[1] * s2 + a[3] * s0);
        k[1][3] = a[0] * s3 - a[1] * s1 + a[2] * s0;
        k[2][0] = d[1] * t5 - d[2] * t4 + d[3] * t3;
        k[2][1] = -(d[0] * t5 - d[2] * t2 + d[3] * t1);
        k[2][2] = d[0] * t4 - d[1] * t2 + d[3] * t0;
        k[2][3] = -(d[0] * t3 - d[1] * t1 + d[2] * t0);
        k[3][0] = -(c[1] * t5 - c[2] * t4 + c[3] * t3);
        k[3][1] = c[0] * t5 - c[2] * t2 + c[3] * t1;
        k[3][2] = -(c[0] * t4 - c[1] * t2 + c[3] * t0);
        k[3][3] = c[0] * t3 - c[1] * t1 + c[2] * t0;
    }
    return det;
}

// The inverse with every step in double: the determinant rounded to single for the threshold
// test, the adjugate rounded to singles as Mat4Adjugate stores it, then scaled by 1/d.
void InvertWide(TMat4f& m) {
    double k[4][4];
    const float det = F(Cofactors<double>(m, k, true));
    if (std::fabs(det) < TinyThreshold) {
        m = IdentityMatrix;
        return;
    }
    const double inv = 1.0 / det;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m.m[i][j] = F(double(F(k[j][i])) * inv);
    }
}

#if TOVARO_PACKED_SINGLES

using packed::Lanes;

// Lanes i0, i1 of lo, then lanes i2, i3 of hi.
template <int i0, int i1, int i2, int i3>
__m128 Pick(__m128 lo, __m128 hi) {
    return _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(i3, i2, i1, i0));
}

// One cofactor row, (r1, r0, r0, r0) k1 - (r2, r2, r1, r1) k2 + (r3, r3, r3, r2) k3, negated
// in the lanes where sign has its sign bit set: Cofactors' expressions, lane by lane.
__m128 CofactorRow(__m128 r, __m128 k1, __m128 k2, __m128 k3, __m128 sign) {
    const __m128 v = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(Lanes<1, 0, 0, 0>(r), k1), _mm_mul_ps(Lanes<2, 2, 1, 1>(r), k2)),
                                _mm_mul_ps(Lanes<3, 3, 3, 2>(r), k3));
    return _mm_xor_ps(v, sign);
}

// portable::Mat4Invert on packed singles; false, with m untouched, when the determinant is not a
// normal single.
bool InvertPacked(TMat4f& m) {
    const __m128 a = _mm_loadu_ps(&m.m[0].x), b = _mm_loadu_ps(&m.m[1].x);
    const __m128 c = _mm_loadu_ps(&m.m[2].x), d = _mm_loadu_ps(&m.m[3].x);
    const __m128 s03 = _mm_sub_ps(_mm_mul_ps(Lanes<0, 0, 0, 1>(c), Lanes<1, 2, 3, 2>(d)),
                                  _mm_mul_ps(Lanes<1, 2, 3, 2>(c), Lanes<0, 0, 0, 1>(d)));
    const __m128 t03 = _mm_sub_ps(_mm_mul_ps(Lanes<0, 0, 0, 1>(a), Lanes<1, 2, 3, 2>(b)),
                                  _mm_mul_ps(Lanes<1, 2, 3, 2>(a), Lanes<0, 0, 0, 1>(b)));
    const __m128 st45 = _mm_sub_ps(_mm_mul_ps(Pick<1, 2, 1, 2>(c, a), Pick<3, 3, 3, 3>(d, b)),
                                   _mm_mul_ps(Pick<3, 3, 3, 3>(c, a), Pick<1, 2, 1, 2>(d, b)));  // s4 s5 t4 t5
    const __m128 sx = Pick<0, 0, 3, 2>(st45, s03);  // s4 s4 s3 s2
    const __m128 s1 = Pick<1, 1, 0, 2>(st45, sx);   // s5 s5 s4 s3
    const __m128 s2 = Pick<0, 3, 2, 1>(sx, s03);    // s4 s2 s2 s1
    const __m128 s3 = Lanes<3, 1, 0, 0>(s03);       // s3 s1 s0 s0
    const __m128 tx = Pick<2, 2, 3, 2>(st45, t03);  // t4 t4 t3 t2
    const __m128 t1 = Pick<3, 3, 0, 2>(st45, tx);   // t5 t5 t4 t3
    const __m128 t2 = Pick<0, 3, 2, 1>(tx, t03);    // t4 t2 t2 t1
    const __m128 t3 = Lanes<3, 1, 0, 0>(t03);       // t3 t1 t0 t0
    const __m128 flip13 = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128 flip02 = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);

    const __m128 k0 = CofactorRow(b, s1, s2, s3, flip13);
    const __m128 p = _mm_mul_ps(a, k0);
    const __m128 q = _mm_add_ps(p, Lanes<2, 3, 0, 1>(p));    // p0+p2, p1+p3, p2+p0, p3+p1
    const __m128 det = _mm_add_ps(q, Lanes<1, 0, 3, 2>(q));  // the determinant in every lane
    if (!packed::IsNormalPositive(std::fabs(_mm_cvtss_f32(det)))) return false;
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), det);
    __m128 r0 = _mm_mul_ps(k0, inv);
    __m128 r1 = _mm_mul_ps(CofactorRow(a, s1, s2, s3, flip02), inv);
    __m128 r2 = _mm_mul_ps(CofactorRow(d, t1, t2, t3, flip13), inv);
    __m128 r3 = _mm_mul_ps(CofactorRow(c, t1, t2, t3, flip02), inv);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(&m.m[0].x, r0);
    _mm_storeu_ps(&m.m[1].x, r1);
    _mm_storeu_ps(&m.m[2].x, r2);
    _mm_storeu_ps(&m.m[3].x, r3);
    return true;
}

#endif

// a - h * b
TVec3f MinusScaled(const TVec3f& a, double h, const TVec3f& b) {
    return {F(a.x - h * b.x), F(a.y - h * b.y), F(a.z - h * b.z)};
}

}  // namespace

void Mat4Transpose(TMat4f& m) {
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            const float t = m.m[i][j];
            m.m[i][j] = m.m[j][i];
            m.m[j][i] = t;
        }
    }
}

void Mat4ScaleAll(TMat4f& m, double f) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m.m[i][j] = F(m.m[i][j] * f);
    }
}

float Mat4Determinant(const TMat4f& m) {
    double k[4][4];
    return F(Cofactors<double>(m, k, false));
}

void Mat4Adjugate(TMat4f& m) {
    double k[4][4];
    Cofactors<double>(m, k, true);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m.m[i][j] = F(k[j][i]);
    }
}

void portable::Mat4Invert(TMat4f& m) {
    float k[4][4];
    const float det = Cofactors<float>(m, k, true);
    if (!packed::IsNormalPositive(std::fabs(det))) {
        InvertWide(m);
        return;
    }
    const float inv = 1.0f / det;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m.m[i][j] = k[j][i] * inv;
    }
}

void Mat4Invert(TMat4f& m) {
#if TOVARO_PACKED_SINGLES
    if (!InvertPacked(m)) InvertWide(m);
#else
    portable::Mat4Invert(m);
#endif
}

void Mat4InvertRigid(const TMat4f& m, TMat4f& out) {
    const double s = double(m.m[0].x) * m.m[0].x + double(m.m[0].y) * m.m[0].y +
                     double(m.m[0].z) * m.m[0].z;
    if (std::fabs(s) < TinyThreshold) {
        out = IdentityMatrix;
        return;
    }
    const double f = 1.0 / s;
    TMat4f r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[j][i] = F(f * m.m[i][j]);
        r.m[i][3] = 0.0f;
    }
    r.m[3][3] = 1.0f;
    for (int j = 0; j < 3; ++j) {
        r.m[3][j] = F(-(double(r.m[0][j]) * m.m[3][0] + double(r.m[1][j]) * m.m[3][1] +
                        double(r.m[2][j]) * m.m[3][2]));
    }
    out = r;
}

TMat4f Mat4InvertRigid(const TMat4f& m) {
    TMat4f r;
    Mat4InvertRigid(m, r);
    return r;
}

TMat4f Mat4FromAxisAngle(const TVec3f& axis, double angle) {
    double s, c;
    SineCosine(angle, s, c);
    const double t = 1.0 - c;
    const double ax = axis.x, ay = axis.y, az = axis.z;
    const double inv = 1.0 / std::sqrt(ax * ax + ay * ay + az * az);
    const double x = ax * inv, y = ay * inv, z = az * inv;
    TMat4f m;
    m.m[0] = {F(x * x * t + c), F(t * x * y - z * s), F(t * z * x + y * s), 0.0f};
    m.m[1] = {F(t * x * y + z * s), F(y * y * t + c), F(t * y * z - x * s), 0.0f};
    m.m[2] = {F(t * z * x - y * s), F(t * y * z + x * s), F(z * z * t + c), 0.0f};
    m.m[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return m;
}

TMat4f Mat4FromAxisAngle(const TVec4f& axis, double angle) {
    return Mat4FromAxisAngle(TVec3f{axis.x, axis.y, axis.z}, angle);
}

TMat4f Mat4FromScaleOffset(const TVec4f& scale, const TVec4f& offset) {
    TMat4f m = IdentityMatrix;
    m.m[0][0] = scale.x;
    m.m[1][1] = scale.y;
    m.m[2][2] = scale.z;
    m.m[3] = {offset.x, offset.y, offset.z, 1.0f};
    return m;
}

TMat4f Mat4FromScaleOffset(const TVec3f& scale, const TVec3f& offset) {
    return Mat4FromScaleOffset(MakeVec4From3(scale, 0.0f), MakeVec4From3(offset, 1.0f));
}

void Mat4Orthonormalize(TMat4f& m) {
    m.m[0].w = 0.0f;
    Vec4Normalize(m.m[0]);
    m.m[1].w = 0.0f;
    Vec4Normalize(m.m[1]);
    m.m[2] = Vec4Cross(m.m[0], m.m[1]);
    m.m[0] = Vec4Cross(m.m[1], m.m[2]);
    m.m[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

bool Mat4Decompose(const TMat4f& m, TDecomposition& parts) {
    TMat4f l = m;
    if (l.m[3][3] == 0) return false;
    Mat4ScaleAll(l, 1.0 / l.m[3][3]);

    TMat4f p = l;
    p.m[0][3] = p.m[1][3] = p.m[2][3] = 0.0f;
    p.m[3][3] = 1.0f;
    if (Mat4Determinant(p) == 0) return false;

    if (l.m[0][3] != 0 || l.m[1][3] != 0 || l.m[2][3] != 0) {
        const TVec4f r{l.m[0][3], l.m[1][3], l.m[2][3], l.m[3][3]};
        TMat4f q = p;
        Mat4Invert(q);
        Mat4Transpose(q);
        const TVec4f persp = Mat4TransformVec4(r, q);
        for (int k = 0; k < 4; ++k) parts[12 + k] = persp[k];
        l.m[0][3] = l.m[1][3] = l.m[2][3] = 0.0f;
        l.m[3][3] = 1.0f;
    } else {
        for (int k = 12; k < 16; ++k) parts[k] = 0.0f;
    }

    for (int k = 0; k < 3; ++k) {
        parts[9 + k] = l.m[3][k];
        l.m[3][k] = 0.0f;
    }

    TVec3f r0{l.m[0].x, l.m[0].y, l.m[0].z};
    TVec3f r1{l.m[1].x, l.m[1].y, l.m[1].z};
    TVec3f r2{l.m[2].x, l.m[2].y, l.m[2].z};

    const double s0 = Vec3LengthSq(r0);
    parts[0] = F(s0);
    r0 = Vec3Scaled(r0, InvSqrt(s0));

    const double h = Vec3Dot(r0, r1);
    r1 = MinusScaled(r1, h, r0);
    const double s1 = Vec3LengthSq(r1);
    parts[1] = F(s1);
    r1 = Vec3Scaled(r1, InvSqrt(s1));
    parts[3] = F(h / s1);

    const double h2 = Vec3Dot(r0, r2);
    r2 = MinusScaled(r2, h2, r0);
    const double h3 = Vec3Dot(r1, r2);
    r2 = MinusScaled(r2, h3, r1);
    const double s2 = Vec3LengthSq(r2);
    parts[2] = F(s2);
    r2 = Vec3Scaled(r2, InvSqrt(s2));
    parts[4] = F(h2 / s2);
    parts[5] = F(h3 / s2);

    if (Vec3Dot(r0, Vec3Cross(r1, r2)) < 0) {
        for (int k = 0; k < 3; ++k) parts[k] = -parts[k];
        Vec3Negate(r0);
        Vec3Negate(r1);
        Vec3Negate(r2);
    }

    parts[7] = F(ArcSine(-double(r0.z)));
    // The cosine of the single nearest +-pi/2 is about 4e-8, never 0, so an exact test would
    // never see the lock; r0.z one single step short of +-1 already gives a cosine of 3e-4.
    if (std::fabs(std::cos(double(parts[7]))) > 1e-6) {
        parts[6] = F(ArcTangent2(double(r1.z), double(r2.z)));
        parts[8] = F(ArcTangent2(double(r0.y), double(r0.x)));
    } else {
        // Locked: only x - z (at +90) or x + z (at -90) is defined; it all goes to x. Row 1 then
        // reads (sin, cos) of that angle, with the sign of sin following the sign of the lock.
        parts[6] = F(ArcTangent2(-double(r0.z) * r1.x, double(r1.y)));
        parts[8] = 0.0f;
    }
    return true;
}

}  // namespace tovaro
