// 4x4 matrix algebra of the vector library: products, transforms of vectors and points, transpose,
// determinant, adjugate, the general and the rigid inverse, rotation, scale-offset,
// orthonormalisation and decomposition. Include "base/VectorGeometry.h", which brings this header
// with it.
//
// Matrices are plain values owned by whoever holds them. Row vectors are multiplied on the left
// (v' = v * M), the translation is row 3, and A * B applies A first. Every element is computed
// in double and rounded to single once, when stored; scalars come back unrounded unless said
// otherwise.
#pragma once

#include <array>

#include "base/VectorTypes.h"

namespace tovaro {

// Lanes of singles and doubles for the hot paths below. They lower to SSE2 pairs on x86-64 and
// to plain scalar code where no vector unit exists; each lane computes exactly what the scalar
// formula would, in the same order, so results never depend on the target.
namespace simd {
typedef float V4f __attribute__((vector_size(16)));
typedef double V4d __attribute__((vector_size(32)));

// By reference only: passing or returning a 32-byte vector by value has a different calling
// convention with and without AVX.
inline void Load(V4d& d, const TVec4f& v) {
    V4f f;
    __builtin_memcpy(&f, &v, sizeof f);
    d = __builtin_convertvector(f, V4d);
}
inline void Store(TVec4f& v, const V4d& d) {
    const V4f f = __builtin_convertvector(d, V4f);
    __builtin_memcpy(&v, &f, sizeof f);
}
}  // namespace simd

// a * b. Returned by value, so the result may be assigned back to a or b.
inline TMat4f Mat4Product(const TMat4f& a, const TMat4f& b) {
    simd::V4d b0, b1, b2, b3, ai;
    simd::Load(b0, b.m[0]);
    simd::Load(b1, b.m[1]);
    simd::Load(b2, b.m[2]);
    simd::Load(b3, b.m[3]);
    TMat4f r;
    for (int i = 0; i < 4; ++i) {
        simd::Load(ai, a.m[i]);
        const simd::V4d ri = ai[0] * b0 + ai[1] * b1 + ai[2] * b2 + ai[3] * b3;
        simd::Store(r.m[i], ri);
    }
    return r;
}

// The in-place form: out may be a or b.
inline void Mat4ProductSafe(const TMat4f& a, const TMat4f& b, TMat4f& out) {
    const TMat4f r = Mat4Product(a, b);
    out = r;
}

// v * m with all four components; v.w takes part.
inline TVec4f Mat4TransformVec4(const TVec4f& v, const TMat4f& m) {
    simd::V4d x, m0, m1, m2, m3;
    simd::Load(x, v);
    simd::Load(m0, m.m[0]);
    simd::Load(m1, m.m[1]);
    simd::Load(m2, m.m[2]);
    simd::Load(m3, m.m[3]);
    const simd::V4d r = x[0] * m0 + x[1] * m1 + x[2] * m2 + x[3] * m3;
    TVec4f out;
    simd::Store(out, r);
    return out;
}

// Affine transform of a point: the translation row is added, column 3 plays no part.
inline TVec3f Mat4TransformPoint3(const TVec3f& v, const TMat4f& m) {
    const double x = v.x, y = v.y, z = v.z;
    simd::V4d m0, m1, m2, m3;
    simd::Load(m0, m.m[0]);
    simd::Load(m1, m.m[1]);
    simd::Load(m2, m.m[2]);
    simd::Load(m3, m.m[3]);
    const simd::V4d r = x * m0 + y * m1 + z * m2 + m3;
    TVec4f out;
    simd::Store(out, r);
    return {out.x, out.y, out.z};
}

void Mat4Transpose(TMat4f& m);
void Mat4ScaleAll(TMat4f& m, double f);

// Cofactor expansion along row 0, rounded to single.
float Mat4Determinant(const TMat4f& m);
// m := transpose of its cofactor matrix, so that inverse = adjugate / determinant.
void Mat4Adjugate(TMat4f& m);
// A matrix whose determinant is below TinyThreshold in magnitude becomes the identity.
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
