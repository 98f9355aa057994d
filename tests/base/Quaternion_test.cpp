#include <tovaro/base/Quaternion.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include <tovaro/base/Exceptions.h>

namespace tovaro {
namespace {

constexpr double kPi = std::numbers::pi;
const float kH = static_cast<float>(std::sqrt(0.5));  // sin and cos of 45 degrees

void ExpectQuat(const TQuatf& q, float x, float y, float z, float w, float tol = 1e-7f) {
    EXPECT_NEAR(q.imag.x, x, tol) << "x";
    EXPECT_NEAR(q.imag.y, y, tol) << "y";
    EXPECT_NEAR(q.imag.z, z, tol) << "z";
    EXPECT_NEAR(q.real, w, tol) << "w";
}

// Unit quaternion of a right-handed turn, written out from the half-angle formula.
TQuatf AxisTurn(double ax, double ay, double az, double deg) {
    const double h = deg * kPi / 360, s = std::sin(h);
    return {{static_cast<float>(ax * s), static_cast<float>(ay * s), static_cast<float>(az * s)},
            static_cast<float>(std::cos(h))};
}

TEST(Quaternion, MagnitudeAndGuardedNormalisation) {
    const TQuatf q{{1, 2, 2}, 4};
    EXPECT_EQ(QuatMagnitude(q), 5);
    TQuatf n = q;
    QuatNormalize(n);
    ExpectQuat(n, 0.2f, 0.4f, 0.4f, 0.8f);

    // Magnitude 1e-31 (as good as zero) and exactly zero both become the identity.
    TQuatf tiny{{1e-31f, 0, 0}, 0};
    QuatNormalize(tiny);
    ExpectQuat(tiny, 0, 0, 0, 1, 0);
    TQuatf zero{{0, 0, 0}, 0};
    QuatNormalize(zero);
    ExpectQuat(zero, 0, 0, 0, 1, 0);
    // 1e-29 is above the small threshold: normalised, not replaced.
    TQuatf small{{0, 1e-29f, 0}, 0};
    QuatNormalize(small);
    ExpectQuat(small, 0, 1, 0, 0);
}

TEST(Quaternion, HamiltonProduct) {
    const TQuatf i{{1, 0, 0}, 0}, j{{0, 1, 0}, 0}, k{{0, 0, 1}, 0};
    const struct {
        const char* name;
        TQuatf a, b, want;
    } cases[] = {
        {"ij = k", i, j, k},
        {"ji = -k", j, i, {{0, 0, -1}, 0}},
        {"jk = i", j, k, i},
        {"ki = j", k, i, j},
        {"ii = -1", i, i, {{0, 0, 0}, -1}},
        {"general", {{1, 2, 3}, 4}, {{5, 6, 7}, 8}, {{24, 48, 48}, -6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectQuat(QuatProduct(c.a, c.b), c.want.imag.x, c.want.imag.y, c.want.imag.z, c.want.real, 0);
    }
}

TEST(Quaternion, MatrixTurnsByPlusTheAngle) {
    // The opposite sense of Mat4FromAxisAngle: X goes to +Y.
    const TMat4f m = QuatToMat4(QuatFromAxisAngleDeg(ZVector, 90));
    const TVec4f x = Mat4TransformVec4({1, 0, 0, 0}, m);
    EXPECT_NEAR(x.x, 0, 1e-7);
    EXPECT_NEAR(x.y, 1, 1e-7);
    EXPECT_NEAR(x.z, 0, 1e-7);
    EXPECT_EQ(x.w, 0);
    const TVec4f y = Mat4TransformVec4({1, 0, 0, 0}, Mat4FromAxisAngle(ZVector, kPi / 2));
    EXPECT_NEAR(y.y, -1, 1e-7);
    // A quaternion of any length gives the same rotation; a zero one gives the identity.
    const TMat4f scaled = QuatToMat4({{0, 0, 3}, 3});
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(scaled.m[r][c], m.m[r][c], 3e-7) << r << "," << c;
    }
    const TMat4f id = QuatToMat4({{0, 0, 0}, 0});
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(id.m[r][c], r == c ? 1.0f : 0.0f);
    }
    // Half a turn about (1, 1, 0)/sqrt(2) swaps X and Y and flips Z.
    const TMat4f h = QuatToMat4({{kH, kH, 0}, 0});
    const TVec4f hx = Mat4TransformVec4({1, 0, 0, 0}, h);
    const TVec4f hz = Mat4TransformVec4({0, 0, 1, 0}, h);
    EXPECT_NEAR(hx.x, 0, 1e-7);
    EXPECT_NEAR(hx.y, 1, 1e-7);
    EXPECT_NEAR(hz.z, -1, 1e-7);
}

TEST(Quaternion, FromAxisAngleDegrees) {
    ExpectQuat(QuatFromAxisAngleDeg(ZVector, 90), 0, 0, kH, kH);
    ExpectQuat(QuatFromAxisAngleDeg({0, 0, 3}, 90), 0, 0, kH, kH);  // axis length divided out
    ExpectQuat(QuatFromAxisAngleDeg(XVector, 180), 1, 0, 0, 0);
    ExpectQuat(QuatFromAxisAngleDeg(YVector, -60), 0, -0.5f, 0, static_cast<float>(std::sqrt(0.75)));
    const TQuatf bad = QuatFromAxisAngleDeg({0, 0, 0}, 30);
    EXPECT_TRUE(std::isnan(bad.imag.x) && std::isnan(bad.imag.y) && std::isnan(bad.imag.z));
}

TEST(Quaternion, FromEulerComposesInTheOrdersSlots) {
    // Pairs of quarter turns, chosen so the middle angle is 0 and the products are short:
    // qx qz = (0.5, -0.5, 0.5, 0.5), qz qx = (0.5, 0.5, 0.5, 0.5), qx qy = (0.5, 0.5, 0.5, 0.5),
    // qy qx = (0.5, 0.5, -0.5, 0.5), qy qz = (0.5, 0.5, 0.5, 0.5), qz qy = (-0.5, 0.5, 0.5, 0.5).
    const struct {
        TRotationOrder order;
        float x, y, z;
        TQuatf want;
    } cases[] = {
        {rotXYZ, 90, 0, 90, {{0.5f, -0.5f, 0.5f}, 0.5f}}, {rotZYX, 90, 0, 90, {{0.5f, 0.5f, 0.5f}, 0.5f}},
        {rotXZY, 90, 90, 0, {{0.5f, 0.5f, 0.5f}, 0.5f}},  {rotYZX, 90, 90, 0, {{0.5f, 0.5f, -0.5f}, 0.5f}},
        {rotYXZ, 0, 90, 90, {{0.5f, 0.5f, 0.5f}, 0.5f}},  {rotZXY, 0, 90, 90, {{-0.5f, 0.5f, 0.5f}, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        ExpectQuat(QuatFromEulerDeg(c.x, c.y, c.z, c.order), c.want.imag.x, c.want.imag.y, c.want.imag.z,
                   c.want.real);
    }
    // A single angle in any order is that axis's turn.
    for (int o = rotXYZ; o <= rotZYX; ++o) {
        ExpectQuat(QuatFromEulerDeg(0, 0, 40, static_cast<TRotationOrder>(o)), 0, 0,
                   static_cast<float>(std::sin(kPi / 9)), static_cast<float>(std::cos(kPi / 9)));
    }
}

TEST(Quaternion, FromEulerAtTheLockStillGivesTheRotation) {
    // Middle angle exactly 90 (the two-sided average) and 90.5 (built directly): both must be
    // the composed rotation qz * qy * qx.
    for (float y : {90.0f, -90.0f, 90.5f}) {
        SCOPED_TRACE(y);
        const TQuatf want =
            QuatProduct(AxisTurn(0, 0, 1, 40), QuatProduct(AxisTurn(0, 1, 0, y), AxisTurn(1, 0, 0, 30)));
        const TQuatf got = QuatFromEulerDeg(30, y, 40, rotZYX);
        ExpectQuat(got, want.imag.x, want.imag.y, want.imag.z, want.real, 2e-7f);
    }
}

TEST(Quaternion, FromEulerRejectsAnUnknownOrder) {
    try {
        QuatFromEulerDeg(1, 2, 3, static_cast<TRotationOrder>(6));
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("QuatFromEulerDeg: rotation order out of range"), std::string::npos);
    }
}

TEST(Quaternion, SlerpAlongTheShorterArc) {
    const TQuatf a = IdentityQuaternion;
    const TQuatf b = AxisTurn(0, 0, 1, 90);
    const TQuatf negB{{-b.imag.x, -b.imag.y, -b.imag.z}, -b.real};
    const struct {
        double t;
        float z, w;  // the turn about Z by 90 t degrees
    } cases[] = {
        {0, 0, 1},
        {0.25, static_cast<float>(std::sin(kPi / 16)), static_cast<float>(std::cos(kPi / 16))},
        {0.5, static_cast<float>(std::sin(kPi / 8)), static_cast<float>(std::cos(kPi / 8))},
        {1, kH, kH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        ExpectQuat(QuatSlerp(a, b, c.t), 0, 0, c.z, c.w);
        ExpectQuat(QuatSlerp(a, negB, c.t), 0, 0, c.z, c.w);  // -b is the same rotation
    }
    // Between a general pair the result stays on the great arc: unit length, and at t = 0.5
    // equally far from both ends.
    const TQuatf p = AxisTurn(0.6, 0, 0.8, 70), q = AxisTurn(0, 1, 0, -50);
    const TQuatf mid = QuatSlerp(p, q, 0.5);
    EXPECT_NEAR(QuatMagnitude(mid), 1, 1e-7);
    auto dot = [](const TQuatf& u, const TQuatf& v) {
        return double(u.imag.x) * v.imag.x + double(u.imag.y) * v.imag.y + double(u.imag.z) * v.imag.z +
               double(u.real) * v.real;
    };
    EXPECT_NEAR(dot(mid, p), dot(mid, q), 1e-7);
}

TEST(Quaternion, SlerpEndpointsAndExtrapolation) {
    // t = 0 and t = 1 give the ends (b negated when the shorter arc needs it) to the last unit
    // of single precision.
    const float ulp = 6e-8f;
    const TQuatf p = AxisTurn(0.6, 0, 0.8, 70), q = AxisTurn(0, 1, 0, -50);
    const TQuatf far{{-q.imag.x, -q.imag.y, -q.imag.z}, -q.real};  // same rotation, dot with p < 0
    ExpectQuat(QuatSlerp(p, q, 0), p.imag.x, p.imag.y, p.imag.z, p.real, ulp);
    ExpectQuat(QuatSlerp(p, q, 1), q.imag.x, q.imag.y, q.imag.z, q.real, ulp);
    ExpectQuat(QuatSlerp(p, far, 0), p.imag.x, p.imag.y, p.imag.z, p.real, ulp);
    ExpectQuat(QuatSlerp(p, far, 1), q.imag.x, q.imag.y, q.imag.z, q.real, ulp);
    // Beyond the ends the arc goes on: twice a quarter turn about Z is a half turn, minus once
    // is the quarter turn back.
    const TQuatf b = AxisTurn(0, 0, 1, 90);
    ExpectQuat(QuatSlerp(IdentityQuaternion, b, 2), 0, 0, 1, 0);
    ExpectQuat(QuatSlerp(IdentityQuaternion, b, -1), 0, 0, -kH, kH);
}

TEST(Quaternion, SlerpKeepsSinglePrecisionForNearbyAndDistantRotations) {
    // Against a long double evaluation of the formula. Rotations 1e-3 rad apart are where an arc
    // cosine of a single cosine would lose four digits; the distant ones reach the quarter arc.
    std::mt19937 rng(99);
    std::normal_distribution<float> n;
    std::uniform_real_distribution<double> u01(0, 1);
    auto unit = [](float x, float y, float z, float w) {
        TQuatf q{{x, y, z}, w};
        QuatNormalize(q);
        return q;
    };
    double worst = 0;
    for (int k = 0; k < 2000; ++k) {
        const TQuatf a = unit(n(rng), n(rng), n(rng), n(rng));
        const float e = k % 2 ? 1e-3f : 1.0f;
        const TQuatf b = unit(a.imag.x + e * n(rng), a.imag.y + e * n(rng), a.imag.z + e * n(rng), a.real + e * n(rng));
        const double t = u01(rng);
        const long double av[4] = {a.imag.x, a.imag.y, a.imag.z, a.real};
        long double bv[4] = {b.imag.x, b.imag.y, b.imag.z, b.real};
        long double c = av[0] * bv[0] + av[1] * bv[1] + av[2] * bv[2] + av[3] * bv[3];
        if (c < 0) {
            for (long double& x : bv) x = -x;
            c = -c;
        }
        const long double theta = std::acos(c), s = std::sin(theta);
        const long double k0 = std::sin((1 - t) * theta) / s, k1 = std::sin(t * theta) / s;
        long double r[4], m = 0;
        for (int i = 0; i < 4; ++i) {
            r[i] = k0 * av[i] + k1 * bv[i];
            m += r[i] * r[i];
        }
        const TQuatf got = QuatSlerp(a, b, t);
        const float g[4] = {got.imag.x, got.imag.y, got.imag.z, got.real};
        for (int i = 0; i < 4; ++i) worst = std::max(worst, double(std::fabs(g[i] - r[i] / std::sqrt(m))));
    }
    EXPECT_LT(worst, 1e-7);  // under two units in the last place of a component near 1
}

TEST(Quaternion, SlerpOfEqualOrOppositeRotationsIsTheFirst) {
    const TQuatf a = AxisTurn(0.6, 0, 0.8, 70);
    const TQuatf negA{{-a.imag.x, -a.imag.y, -a.imag.z}, -a.real};
    for (double t : {0.0, 0.3, 0.5, 1.0}) {
        SCOPED_TRACE(t);
        ExpectQuat(QuatSlerp(a, a, t), a.imag.x, a.imag.y, a.imag.z, a.real);
        ExpectQuat(QuatSlerp(a, negA, t), a.imag.x, a.imag.y, a.imag.z, a.real);
    }
    // The identity is exactly unit, so it takes the linear weights and comes back bit for bit.
    const TQuatf id = QuatSlerp(IdentityQuaternion, {{0, 0, 0}, -1}, 0.7);
    ExpectQuat(id, 0, 0, 0, 1, 0);
}

TEST(Quaternion, EulerAnglesLerp) {
    const float h = static_cast<float>(kPi / 2);
    const TVec3f mid = EulerAnglesLerp({0, 0, 0}, {0, 0, h}, 0.5);
    EXPECT_NEAR(mid.x, 0, 1e-6);
    EXPECT_NEAR(mid.y, 0, 1e-6);
    EXPECT_NEAR(mid.z, kPi / 4, 1e-6);
    const TVec3f s{0.2f, 0.3f, 0.4f}, e{0.5f, -0.1f, 0.3f};
    const TVec3f at0 = EulerAnglesLerp(s, e, 0);
    const TVec3f at1 = EulerAnglesLerp(s, e, 1);
    EXPECT_NEAR(at0.x, s.x, 1e-6);
    EXPECT_NEAR(at0.y, s.y, 1e-6);
    EXPECT_NEAR(at0.z, s.z, 1e-6);
    EXPECT_NEAR(at1.x, e.x, 1e-6);
    EXPECT_NEAR(at1.y, e.y, 1e-6);
    EXPECT_NEAR(at1.z, e.z, 1e-6);
    // Equal triples come back as they are, even those no rotation could reproduce.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const TVec3f odd{nan, 7, -0.0f};
    const TVec3f same = EulerAnglesLerp(odd, odd, 0.5);
    EXPECT_TRUE(Vec3Equal(same, odd));
}

}  // namespace
}  // namespace tovaro
