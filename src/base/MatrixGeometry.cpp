#include "base/MatrixGeometry.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

#include "base/VectorGeometry.h"

namespace tovaro {

namespace {

float F(double v) { return static_cast<float>(v); }

// The adjugate (transposed cofactor matrix) rounded to singles into adj when it is given, and
// the determinant, unrounded. All 16 cofactors share the 2x2 determinants of rows 2-3 (s0..s5)
// and of rows 0-1 (t0..t5). Row 0's cofactors are the 3x3 minors
// a1(b2c3 - b3c2) - b1(a2c3 - a3c2) + c1(a2b3 - a3b2) (letters columns, digits rows 1-3), so the
// determinant is the expansion along row 0. The SSE2 form computes, lane by lane, exactly the
// scalar form's expressions in the same order: both give the same bits.
#if defined(__SSE2__) && !defined(TOVARO_SCALAR_ONLY)

__m128d Swap(__m128d v) { return _mm_shuffle_pd(v, v, 1); }  // (v1, v0)
__m128d Lo(__m128d v) { return _mm_unpacklo_pd(v, v); }      // (v0, v0)
__m128d Hi(__m128d v) { return _mm_unpackhi_pd(v, v); }      // (v1, v1)
__m128d Mid(__m128d lo, __m128d hi) { return _mm_shuffle_pd(lo, hi, 1); }  // (x1, x2)

// Columns 0-1 and 2-3 of a row, in double.
struct TPairs {
    __m128d lo, hi;
};

TPairs LoadRow(const TVec4f& v) {
    const __m128 f = _mm_loadu_ps(&v.x);
    return {_mm_cvtps_pd(f), _mm_cvtps_pd(_mm_movehl_ps(f, f))};
}

// The 2x2 determinants of rows u over v, laid out as the three coefficient vectors the
// cofactors need: k1 = (s5, s5, s4, s3), k2 = (s4, s2, s2, s1), k3 = (s3, s1, s0, s0).
void Subfactors(const TPairs& u, const TPairs& v, TPairs& k1, TPairs& k2, TPairs& k3) {
    const __m128d s01 = _mm_sub_pd(_mm_mul_pd(Lo(u.lo), Mid(v.lo, v.hi)), _mm_mul_pd(Mid(u.lo, u.hi), Lo(v.lo)));
    const __m128d s23 = _mm_sub_pd(_mm_mul_pd(u.lo, Swap(v.hi)), _mm_mul_pd(Swap(u.hi), v.lo));
    const __m128d s45 = _mm_sub_pd(_mm_mul_pd(Mid(u.lo, u.hi), Hi(v.hi)), _mm_mul_pd(Hi(u.hi), Mid(v.lo, v.hi)));
    k1 = {Hi(s45), _mm_shuffle_pd(s45, s23, 2)};
    k2 = {_mm_unpacklo_pd(s45, s23), _mm_shuffle_pd(s23, s01, 2)};
    k3 = {_mm_unpackhi_pd(s23, s01), Lo(s01)};
}

// One cofactor row: (r1, r0, r0, r0) k1 - (r2, r2, r1, r1) k2 + (r3, r3, r3, r2) k3, its signs
// flipped where sign has the sign bit set (an exact negation, as the scalar form's).
__m128 CofactorRow(const TPairs& r, const TPairs& k1, const TPairs& k2, const TPairs& k3, const TPairs& sign) {
    const __m128d lo = _mm_xor_pd(
        _mm_add_pd(_mm_sub_pd(_mm_mul_pd(Swap(r.lo), k1.lo), _mm_mul_pd(Lo(r.hi), k2.lo)), _mm_mul_pd(Hi(r.hi), k3.lo)),
        sign.lo);
    const __m128d hi = _mm_xor_pd(
        _mm_add_pd(_mm_sub_pd(_mm_mul_pd(Lo(r.lo), k1.hi), _mm_mul_pd(Hi(r.lo), k2.hi)), _mm_mul_pd(Swap(r.hi), k3.hi)),
        sign.hi);
    return _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
}

double Adjugate(const TMat4f& m, TMat4f* adj) {
    const TPairs a = LoadRow(m.m[0]), b = LoadRow(m.m[1]), c = LoadRow(m.m[2]), d = LoadRow(m.m[3]);
    TPairs s1, s2, s3;
    Subfactors(c, d, s1, s2, s3);
    const TPairs even = {_mm_set_pd(-0.0, 0.0), _mm_set_pd(-0.0, 0.0)};
    const TPairs odd = {_mm_set_pd(0.0, -0.0), _mm_set_pd(0.0, -0.0)};
    // Row 0's cofactors in double, for the determinant.
    const __m128d c0lo = _mm_xor_pd(
        _mm_add_pd(_mm_sub_pd(_mm_mul_pd(Swap(b.lo), s1.lo), _mm_mul_pd(Lo(b.hi), s2.lo)), _mm_mul_pd(Hi(b.hi), s3.lo)),
        even.lo);
    const __m128d c0hi = _mm_xor_pd(
        _mm_add_pd(_mm_sub_pd(_mm_mul_pd(Lo(b.lo), s1.hi), _mm_mul_pd(Hi(b.lo), s2.hi)), _mm_mul_pd(Swap(b.hi), s3.hi)),
        even.hi);
    const __m128d plo = _mm_mul_pd(a.lo, c0lo), phi = _mm_mul_pd(a.hi, c0hi);
    const double det = ((_mm_cvtsd_f64(plo) + _mm_cvtsd_f64(Hi(plo))) + _mm_cvtsd_f64(phi)) + _mm_cvtsd_f64(Hi(phi));
    if (adj) {
        TPairs t1, t2, t3;
        Subfactors(a, b, t1, t2, t3);
        __m128 r0 = _mm_movelh_ps(_mm_cvtpd_ps(c0lo), _mm_cvtpd_ps(c0hi));
        __m128 r1 = CofactorRow(a, s1, s2, s3, odd);
        __m128 r2 = CofactorRow(d, t1, t2, t3, even);
        __m128 r3 = CofactorRow(c, t1, t2, t3, odd);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(&adj->m[0].x, r0);
        _mm_storeu_ps(&adj->m[1].x, r1);
        _mm_storeu_ps(&adj->m[2].x, r2);
        _mm_storeu_ps(&adj->m[3].x, r3);
    }
    return det;
}

#else

double Adjugate(const TMat4f& m, TMat4f* adj) {
    double a[4], b[4], c[4], d[4];
    for (int j = 0; j < 4; ++j) {
        a[j] = m.m[0][j];
        b[j] = m.m[1][j];
        c[j] = m.m[2][j];
        d[j] = m.m[3][j];
    }
    const double s0 = c[0] * d[1] - c[1] * d[0], s1 = c[0] * d[2] - c[2] * d[0];
    const double s2 = c[0] * d[3] - c[3] * d[0], s3 = c[1] * d[2] - c[2] * d[1];
    const double s4 = c[1] * d[3] - c[3] * d[1], s5 = c[2] * d[3] - c[3] * d[2];
    const double t0 = a[0] * b[1] - a[1] * b[0], t1 = a[0] * b[2] - a[2] * b[0];
    const double t2 = a[0] * b[3] - a[3] * b[0], t3 = a[1] * b[2] - a[2] * b[1];
    const double t4 = a[1] * b[3] - a[3] * b[1], t5 = a[2] * b[3] - a[3] * b[2];

    double k[4][4];
    k[0][0] = b[1] * s5 - b[2] * s4 + b[3] * s3;
    k[0][1] = -(b[0] * s5 - b[2] * s2 + b[3] * s1);
    k[0][2] = b[0] * s4 - b[1] * s2 + b[3] * s0;
    k[0][3] = -(b[0] * s3 - b[1] * s1 + b[2] * s0);
    const double det = a[0] * k[0][0] + a[1] * k[0][1] + a[2] * k[0][2] + a[3] * k[0][3];
    if (adj) {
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
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) adj->m[i][j] = F(k[j][i]);
        }
    }
    return det;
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

float Mat4Determinant(const TMat4f& m) { return F(Adjugate(m, nullptr)); }

void Mat4Adjugate(TMat4f& m) { Adjugate(m, &m); }

void Mat4Invert(TMat4f& m) {
    TMat4f adj;
    const float det = F(Adjugate(m, &adj));
    if (std::fabs(det) < TinyThreshold) {
        m = IdentityMatrix;
        return;
    }
    // The adjugate is rounded to singles before the scaling, as a separate adjugate step would.
    const double inv = 1.0 / det;
    for (int i = 0; i < 4; ++i) {
        simd::V4d row;
        simd::Load(row, adj.m[i]);
        row *= inv;
        simd::Store(m.m[i], row);
    }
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
