#include "base/Quaternion.h"

#include "base/Assert.h"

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

TQuatf QuatSlerp(const TQuatf& a, const TQuatf& b, double t) {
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

TVec3f EulerAnglesLerp(const TVec3f& start, const TVec3f& stop, double t) {
    if (Vec3Equal(start, stop)) return start;
    const TQuatf qa = QuatFromEulerDeg(F(RadToDeg(start.x)), F(RadToDeg(start.y)), F(RadToDeg(start.z)), rotZYX);
    const TQuatf qb = QuatFromEulerDeg(F(RadToDeg(stop.x)), F(RadToDeg(stop.y)), F(RadToDeg(stop.z)), rotZYX);
    TDecomposition parts{};
    Mat4Decompose(QuatToMat4(QuatSlerp(qa, qb, t)), parts);
    return {parts[6], parts[7], parts[8]};
}

}  // namespace tovaro
