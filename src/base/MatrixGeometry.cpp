#include "base/MatrixGeometry.h"

#include <cmath>

#include "base/VectorGeometry.h"

namespace tovaro {

namespace {

float F(double v) { return static_cast<float>(v); }

// The cofactor matrix, in double. All 16 cofactors share the 2x2 determinants of rows 2-3 and
// of rows 0-1, so each is computed once. Row 0's cofactors, taken with row 0, are exactly the
// expansion along row 0 whose 3x3 minors are a1(b2c3 - b3c2) - b1(a2c3 - a3c2) + c1(a2b3 - a3b2),
// so the determinant read off them is the documented one, bit for bit.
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

}  // namespace tovaro
