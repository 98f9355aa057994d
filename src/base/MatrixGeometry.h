// 4x4 matrix algebra of the vector library: products, transforms of vectors and points, transpose,
// determinant, adjugate, the general and the rigid inverse, rotation, scale-offset,
// orthonormalisation and decomposition. Include <tovaro/base/VectorGeometry.h>, which brings this header
// with it.
//
// Matrices are plain values owned by whoever holds them. Row vectors are multiplied on the left
// (v' = v * M), the translation is row 3, and A * B applies A first.
//
// Precision: the per-vertex and per-object hot paths (Mat4Product, Mat4TransformVec4,
// Mat4TransformPoint3, Mat4Invert) compute in single precision, on packed singles where the
// processor has them (base/PackedSingles.h); their four-term sums add in pairs, in the order
// written below, which keeps the dependency chain short. The rest computes each element in double
// and rounds it to single once, when stored; scalars come back unrounded unless said otherwise.
#pragma once

#include <array>

#include <tovaro/base/PackedSingles.h>
#include <tovaro/base/VectorTypes.h>

namespace tovaro {

// The single-precision formulas as plain scalar code: what processors without packed singles
// run, and what the packed forms are held to bit for bit.
namespace portable {

// r[i][j] = (a[i][0] b[0][j] + a[i][1] b[1][j]) + (a[i][2] b[2][j] + a[i][3] b[3][j])
inline TMat4f Mat4Product(const TMat4f& a, const TMat4f& b) {
    TMat4f r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = (a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j]) +
                        (a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j]);
        }
    }
    return r;
}

inline TVec4f Mat4TransformVec4(const TVec4f& v, const TMat4f& m) {
    TVec4f r;
    for (int j = 0; j < 4; ++j) r[j] = (v.x * m.m[0][j] + v.y * m.m[1][j]) + (v.z * m.m[2][j] + v.w * m.m[3][j]);
    return r;
}

inline TVec3f Mat4TransformPoint3(const TVec3f& v, const TMat4f& m) {
    TVec3f r;
    for (int j = 0; j < 3; ++j) r[j] = (v.x * m.m[0][j] + v.y * m.m[1][j]) + (v.z * m.m[2][j] + m.m[3][j]);
    return r;
}

void Mat4Invert(TMat4f& m);

}  // namespace portable

#if TOVARO_PACKED_SINGLES
namespace packed {

// (v[i0], v[i1], v[i2], v[i3]). Through the integer shuffle: the products and transforms are
// bound by shuffles, and recent x86 cores issue pshufd on two ports where shufps has one; moving
// bits leaves the values as they are.
template <int i0, int i1, int i2, int i3>
inline __m128 Lanes(__m128 v) {
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(i3, i2, i1, i0)));
}

// sum over k of v[k] * row k, in the portable order.
inline __m128 RowCombination(__m128 v, __m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    const __m128 s01 = _mm_add_ps(_mm_mul_ps(Lanes<0, 0, 0, 0>(v), r0), _mm_mul_ps(Lanes<1, 1, 1, 1>(v), r1));
    const __m128 s23 = _mm_add_ps(_mm_mul_ps(Lanes<2, 2, 2, 2>(v), r2), _mm_mul_ps(Lanes<3, 3, 3, 3>(v), r3));
    return _mm_add_ps(s01, s23);
}

}  // namespace packed
#endif

// a * b. Returned by value, so the result may be assigned back to a or b.
inline TMat4f Mat4Product(const TMat4f& a, const TMat4f& b) {
#if TOVARO_PACKED_SINGLES
    const __m128 b0 = _mm_loadu_ps(&b.m[0].x), b1 = _mm_loadu_ps(&b.m[1].x);
    const __m128 b2 = _mm_loadu_ps(&b.m[2].x), b3 = _mm_loadu_ps(&b.m[3].x);
    TMat4f r;
    _mm_storeu_ps(&r.m[0].x, packed::RowCombination(_mm_loadu_ps(&a.m[0].x), b0, b1, b2, b3));
    _mm_storeu_ps(&r.m[1].x, packed::RowCombination(_mm_loadu_ps(&a.m[1].x), b0, b1, b2, b3));
    _mm_storeu_ps(&r.m[2].x, packed::RowCombination(_mm_loadu_ps(&a.m[2].x), b0, b1, b2, b3));
    _mm_storeu_ps(&r.m[3].x, packed::RowCombination(_mm_loadu_ps(&a.m[3].x), b0, b1, b2, b3));
    return r;
#else
    return portable::Mat4Product(a, b);
#endif
}

// The in-place form: out may be a or b.
inline void Mat4ProductSafe(const TMat4f& a, const TMat4f& b, TMat4f& out) {
    const TMat4f r = Mat4Product(a, b);
    out = r;
}

// v * m with all four components; v.w takes part.
inline TVec4f Mat4TransformVec4(const TVec4f& v, const TMat4f& m) {
#if TOVARO_PACKED_SINGLES
    TVec4f r;
    _mm_storeu_ps(&r.x, packed::RowCombination(_mm_loadu_ps(&v.x), _mm_loadu_ps(&m.m[0].x), _mm_loadu_ps(&m.m[1].x),
                                               _mm_loadu_ps(&m.m[2].x), _mm_loadu_ps(&m.m[3].x)));
    return r;
#else
    return portable::Mat4TransformVec4(v, m);
#endif
}

// Affine transform of a point: the translation row is added, column 3 plays no part.
inline TVec3f Mat4TransformPoint3(const TVec3f& v, const TMat4f& m) {
#if TOVARO_PACKED_SINGLES
    const __m128 s01 = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), _mm_loadu_ps(&m.m[0].x)),
                                  _mm_mul_ps(_mm_set1_ps(v.y), _mm_loadu_ps(&m.m[1].x)));
    const __m128 s23 = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.z), _mm_loadu_ps(&m.m[2].x)), _mm_loadu_ps(&m.m[3].x));
    const __m128 s = _mm_add_ps(s01, s23);
    TVec4f r;
    _mm_storeu_ps(&r.x, s);
    return {r.x, r.y, r.z};
#else
    return portable::Mat4TransformPoint3(v, m);
#endif
}

void Mat4Transpose(TMat4f& m);
void Mat4ScaleAll(TMat4f& m, double f);

// Cofactor expansion along row 0, rounded to single.
float Mat4Determinant(const TMat4f& m);
// m := transpose of its cofactor matrix, so that inverse = adjugate / determinant.
void Mat4Adjugate(TMat4f& m);
// A matrix whose determinant is below TinyThreshold in magnitude becomes the identity. The
// cofactors, the determinant ((a0 k0 + a2 k2) + (a1 k1 + a3 k3) along row 0) and the scaling by
// its reciprocal run in single precision; a matrix whose single determinant is not a normal
// single (zero, subnormal, overflowed, NaN) is redone in double exactly as Mat4Determinant and
// Mat4Adjugate compute, so the singular decision near TinyThreshold never rests on a single
// that lost its bits.
void Mat4Invert(TMat4f& m);
// For rotation * uniform scale + translation only. A zero first row gives the identity.
// out may be m.
void Mat4InvertRigid(const TMat4f& m, TMat4f& out);
TMat4f Mat4InvertRigid(const TMat4f& m);

// Rotation by -angle (radians) about the axis under v * M, the exact matrix the scene objects'
// turn, roll and pitch rely on (quaternion matrices turn by +angle). The axis is normalised
// here, unguarded: a zero axis gives NaN. The TVec4f form reads x, y, z.
TMat4f Mat4FromAxisAngle(const TVec3f& axis, double angle);
TMat4f Mat4FromAxisAngle(const TVec4f& axis, double angle);

// Texture matrix: diagonal scale x, y, z and row 3 = (offset xyz, 1).
TMat4f Mat4FromScaleOffset(const TVec4f& scale, const TVec4f& offset);
TMat4f Mat4FromScaleOffset(const TVec3f& scale, const TVec3f& offset);

// Rows 0 and 1 normalised, rows 2 and 0 rebuilt by cross products so row 1 keeps its direction;
// row 3 := (0, 0, 0, 1). Used on a copy of the model-view matrix for reflection mapping.
void Mat4Orthonormalize(TMat4f& m);

// Result of Mat4Decompose: 0..2 scale x, y, z; 3 shear xy; 4 shear xz; 5 shear yz; 6..8 rotation
// about x, y, z (radians); 9..11 translation x, y, z; 12..15 perspective x, y, z, w. Only the
// rotation is read by the engine: the scale entries are squared row lengths and the shears are
// divided by them.
using TDecomposition = std::array<float, 16>;

// False for a singular or degenerate matrix (parts is then partly written).
bool Mat4Decompose(const TMat4f& m, TDecomposition& parts);

}  // namespace tovaro
