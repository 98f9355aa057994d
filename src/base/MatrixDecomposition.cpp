#include "base/MatrixDecomposition.h"

namespace tovaro {

namespace {

float F(double v) { return static_cast<float>(v); }

// a - h * b
TVec3f MinusScaled(const TVec3f& a, double h, const TVec3f& b) {
    return {F(a.x - h * b.x), F(a.y - h * b.y), F(a.z - h * b.z)};
}

}  // namespace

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
