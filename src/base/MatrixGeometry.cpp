#include "base/MatrixGeometry.h"

#include <cmath>

#include "base/VectorGeometry.h"

namespace tovaro {

namespace {

float F(double v) { return static_cast<float>(v); }

// The cofactor matrix, in double. All 16 cofactors share the 2x2 determinants of rows 2-3 and
// of rows 0-1, so each is computed once. Row 0's cofactors are the 3x3 minors
// a1(b2c3 - b3c2) - b1(a2c3 - a3c2) + c1(a2b3 - a3b2) (letters columns, digits rows 1-3), so the
// determinant is the expansion along row 0, and Mat4Determinant and Mat4Invert agree bit for bit.
struct TCofactors {
    double c[4][4];
    double determinant;
};

TCofactors Cofactors(const TMat4f& m) {
    double a[4], b[4], c[4], d[4];
    for (int j = 0; j < 4; ++j) {
        a[j] = m.m[0][j];
        b[j] = m.m[1][j];
        c[j] = m.m[2][j];
        d[j] = m.m[3][j];
    }
    // 2x2 determinants of rows 2 and 3 over column pairs 01, 02, 03, 12, 13, 23.
    const double s0 = c[0] * d[1] - c[1] * d[0], s1 = c[0] * d[2] - c[2] * d[0];
    const double s2 = c[0] * d[3] - c[3] * d[0], s3 = c[1] * d[2] - c[2] * d[1];
    const double s4 = c[1] * d[3] - c[3] * d[1], s5 = c[2] * d[3] - c[3] * d[2];
    // The same for rows 0 and 1.
    const double t0 = a[0] * b[1] - a[1] * b[0], t1 = a[0] * b[2] - a[2] * b[0];
    const double t2 = a[0] * b[3] - a[3] * b[0], t3 = a[1] * b[2] - a[2] * b[1];
    const double t4 = a[1] * b[3] - a[3] * b[1], t5 = a[2] * b[3] - a[3] * b[2];

    TCofactors r;
    r.c[0][0] = b[1] * s5 - b[2] * s4 + b[3] * s3;
    r.c[0][1] = -(b[0] * s5 - b[2] * s2 + b[3] * s1);
    r.c[0][2] = b[0] * s4 - b[1] * s2 + b[3] * s0;
    r.c[0][3] = -(b[0] * s3 - b[1] * s1 + b[2] * s0);

    r.c[1][0] = -(a[1] * s5 - a[2] * s4 + a[3] * s3);
    r.c[1][1] = a[0] * s5 - a[2] * s2 + a[3] * s1;
    r.c[1][2] = -(a[0] * s4 - a[1] * s2 + a[3] * s0);
    r.c[1][3] = a[0] * s3 - a[1] * s1 + a[2] * s0;

    r.c[2][0] = d[1] * t5 - d[2] * t4 + d[3] * t3;
    r.c[2][1] = -(d[0] * t5 - d[2] * t2 + d[3] * t1);
    r.c[2][2] = d[0] * t4 - d[1] * t2 + d[3] * t0;
    r.c[2][3] = -(d[0] * t3 - d[1] * t1 + d[2] * t0);

    r.c[3][0] = -(c[1] * t5 - c[2] * t4 + c[3] * t3);
    r.c[3][1] = c[0] * t5 - c[2] * t2 + c[3] * t1;
    r.c[3][2] = -(c[0] * t4 - c[1] * t2 + c[3] * t0);
    r.c[3][3] = c[0] * t3 - c[1] * t1 + c[2] * t0;

    r.determinant = a[0] * r.c[0][0] + a[1] * r.c[0][1] + a[2] * r.c[0][2] + a[3] * r.c[0][3];
    return r;
}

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

float Mat4Determinant(const TMat4f& m) { return F(Cofactors(m).determinant); }

void Mat4Adjugate(TMat4f& m) {
    const TCofactors c = Cofactors(m);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m.m[i][j] = F(c.c[j][i]);
    }
}

void Mat4Invert(TMat4f& m) {
    const TCofactors c = Cofactors(m);
    const float det = F(c.determinant);
    if (std::fabs(det) < TinyThreshold) {
        m = IdentityMatrix;
        return;
    }
    // The adjugate is stored as singles before the scaling, as a separate adjugate step would.
    const double inv = 1.0 / det;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) m.m[i][j] = F(F(c.c[j][i]) * inv);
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
