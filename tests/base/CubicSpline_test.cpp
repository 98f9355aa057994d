/*
 * Tests natural cubic splines through evenly spaced values, from the linear solve up to the class
 * with four components. SolveSplineTangents finds the slope at each value, BuildSplineSegments
 * gives one cubic a, b, c, d per interval, and EvaluateSplineSegments picks the interval for t and
 * evaluates it at the local parameter u. TCubicSpline does this for x, y, z and w separately.
 * Expected numbers come from hand-worked cases or from properties a natural spline must have.
 */
#include <tovaro/base/CubicSpline.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>

namespace tovaro {
namespace {

// Value, first and second derivative of a segment at its local parameter u.
struct TSegmentState {
    double value, slope, curvature;
};

// Works in double and apart from the library's evaluator, so errors there can't hide here. For a =
// 0.5, b = -1.5, c = 0, d = 1 at u = 1 it gives value 0, slope 1.5 - 3 = -1.5 and curvature 3 - 3
// = 0.
TSegmentState StateAt(const TSplineSegment& s, double u) {
    return {((s.a * u + s.b) * u + s.c) * u + s.d, (3.0 * s.a * u + 2.0 * s.b) * u + s.c,
            6.0 * s.a * u + 2.0 * s.b};
}

TEST(SplineTangents, SolveTheTridiagonalSystem) {
    // A = tridiag(1, (2, 4, ..., 4, 2), 1); the solution must satisfy A * D = g.
    const std::vector<std::vector<float>> cases = {
        {3.0f, 3.0f},
        {3.0f, 0.0f, -3.0f},
        {1.0f, -2.0f, 5.0f, 0.5f, 7.0f},
        {0.0f, 0.0f, 0.0f, 0.0f},
        {-9.0f, 12.0f, 3.0f, -6.0f, 0.0f, 1.0f, 2.0f, -4.0f},
    };
    for (const auto& g : cases) {
        const int n = int(g.size());
        const std::vector<float> D = SolveSplineTangents(g.data(), n);
        // Fatal on purpose, because the loop below indexes D by the size of g.
        ASSERT_EQ(D.size(), g.size());
        for (int i = 0; i < n; ++i) {
            const double diag = (i == 0 || i == n - 1) ? 2.0 : 4.0;
            // Puts the solution back into row i. With g = (3, 0, -3) and D = (1.5, 0, -1.5), row 0
            // is 2 * 1.5 + 0 = 3 and row 1 is 1.5 + 4 * 0 - 1.5 = 0.
            double row = diag * D[i];
            if (i > 0) row += D[i - 1];
            if (i < n - 1) row += D[i + 1];
            EXPECT_NEAR(row, g[i], 1e-5) << "n = " << n << ", row " << i;
        }
    }
}

TEST(SplineTangents, KnownSolutions) {
    // 2*D0 + D1 = 3 and D0 + 2*D1 = 3 give D0 = D1 = 1.
    const float two[] = {3.0f, 3.0f};
    const auto d2 = SolveSplineTangents(two, 2);
    EXPECT_NEAR(d2[0], 1.0f, 1e-6);
    EXPECT_NEAR(d2[1], 1.0f, 1e-6);
    // Symmetric right-hand side (3, 0, -3): D1 = 0 and 2*D0 = 3.
    const float three[] = {3.0f, 0.0f, -3.0f};
    const auto d3 = SolveSplineTangents(three, 3);
    EXPECT_NEAR(d3[0], 1.5f, 1e-6);
    EXPECT_NEAR(d3[1], 0.0f, 1e-6);
    EXPECT_NEAR(d3[2], -1.5f, 1e-6);
}

TEST(SplineTangents, BrokenPreconditionsThrow) {
    try {
        // The count of 3 is valid, so only the missing pointer can trigger the assertion.
        SolveSplineTangents(nullptr, 3);
        FAIL() << "missing values accepted";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("SolveSplineTangents: right-hand side expected"),
                  std::string::npos)
            << e.what();
        // The location in the message is that of the library source holding the assertion, not of
        // this test.
        EXPECT_NE(std::string(e.what()).find("base/CubicSpline.cpp"), std::string::npos) << e.what();
    }
    const float one[] = {1.0f};
    // The solver needs at least two values. BuildSplineSegments is more lenient: it accepts one
    // value and answers a count of 0 with an empty list.
    EXPECT_THROW(SolveSplineTangents(one, 1), EAssertionFailed);
    EXPECT_THROW(SolveSplineTangents(one, 0), EAssertionFailed);
}

TEST(SplineSegments, TwoValuesGiveTheLineThroughThem) {
    const float y[] = {0.0f, 1.0f};
    const TSplineSegments s = BuildSplineSegments(y, 2);
    ASSERT_EQ(s.size(), 1u);
    // Both tangents are 1, up to the single-precision factorisation.
    EXPECT_NEAR(s[0].a, 0.0f, 1e-6);
    EXPECT_NEAR(s[0].b, 0.0f, 1e-6);
    EXPECT_NEAR(s[0].c, 1.0f, 1e-6);
    // Compared exactly, unlike the others: d is the value at u = 0 itself and involves no solved
    // tangent.
    EXPECT_EQ(s[0].d, 0.0f);
    EXPECT_NEAR(EvaluateSplineSegments(s, 0.5f), 0.5f, 1e-6);
    EXPECT_NEAR(EvaluateSplineSegments(s, 2.0f), 2.0f, 1e-5);
    EXPECT_NEAR(EvaluateSplineSegments(s, -1.5f), -1.5f, 1e-5);
}

TEST(SplineSegments, ThreeValuesUpAndDown) {
    // Through 0, 1, 0 the tangents are 1.5, 0, -1.5, so the first segment is 1.5u - 0.5u^3 and
    // the second 1 - 1.5u^2 + 0.5u^3.
    const float y[] = {0.0f, 1.0f, 0.0f};
    const TSplineSegments s = BuildSplineSegments(y, 3);
    ASSERT_EQ(s.size(), 2u);
    const struct {
        float t, expected;
    } cases[] = {
        {0.0f, 0.0f}, {0.5f, 0.6875f}, {1.0f, 1.0f}, {1.5f, 0.6875f},
        {2.0f, 0.0f},   // index 2 clamped to the last segment, u = 1
        {3.0f, -1.0f},  // extrapolated on the last segment, u = 2
        {-1.0f, -1.0f}, // extrapolated on the first segment, u = -1
    };
    // For t = 1.5 the second segment is used with u = 0.5: 1 - 0.375 + 0.0625 = 0.6875. For t = 3
    // it stays in use with u = 2: 1 - 6 + 4 = -1.
    for (const auto& c : cases) EXPECT_NEAR(EvaluateSplineSegments(s, c.t), c.expected, 1e-6) << "t = " << c.t;
}

TEST(SplineSegments, ReproduceStraightLines) {
    // A cubic spline through the points of a line is that line, also when extrapolated.
    for (const int n : {2, 3, 4, 7, 50}) {
        std::vector<float> y(n);
        for (int k = 0; k < n; ++k) y[k] = 2.0f * float(k) - 3.0f;
        const TSplineSegments s = BuildSplineSegments(y.data(), n);
        ASSERT_EQ(s.size(), size_t(n - 1));
        // Runs from two units before the first value to two past the last, which lies at n - 1.
        // Steps of 0.25 are exact in single precision, so t gathers no rounding error.
        for (float t = -2.0f; t <= float(n) + 1.0f; t += 0.25f)
            EXPECT_NEAR(EvaluateSplineSegments(s, t), 2.0f * t - 3.0f, 1e-4) << "n = " << n << ", t = " << t;
    }
}

TEST(SplineSegments, NaturalInterpolatingAndTwiceDifferentiable) {
    const std::vector<std::vector<float>> cases = {
        {1.0f, 4.0f, 2.0f, 5.0f, 3.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {-2.5f, 10.0f, 10.0f, -7.0f, 0.25f, 3.0f, 3.0f, 8.0f},
    };
    for (const auto& y : cases) {
        const int n = int(y.size());
        const TSplineSegments s = BuildSplineSegments(y.data(), n);
        ASSERT_EQ(s.size(), size_t(n - 1));
        // Natural: no curvature at either end.
        EXPECT_NEAR(StateAt(s.front(), 0.0).curvature, 0.0, 1e-4);
        EXPECT_NEAR(StateAt(s.back(), 1.0).curvature, 0.0, 1e-4);
        for (int k = 0; k < n - 1; ++k) {
            EXPECT_NEAR(StateAt(s[k], 0.0).value, y[k], 1e-5);
            // Looser than at u = 0, where the value is d alone; at u = 1 all four coefficients add
            // up with their rounding.
            EXPECT_NEAR(StateAt(s[k], 1.0).value, y[k + 1], 1e-4);
            EXPECT_NEAR(EvaluateSplineSegments(s, float(k)), y[k], 1e-5);
            // n values give n - 1 segments but only n - 2 inner joins, so the last segment has no
            // successor to compare with.
            if (k + 1 < n - 1) {
                const TSegmentState end = StateAt(s[k], 1.0), start = StateAt(s[k + 1], 0.0);
                EXPECT_NEAR(end.slope, start.slope, 1e-4) << "join " << k + 1;
                EXPECT_NEAR(end.curvature, start.curvature, 1e-4) << "join " << k + 1;
            }
        }
        // No segment starts at the last value. t = n - 1 is served by the last segment at u = 1.
        EXPECT_NEAR(EvaluateSplineSegments(s, float(n - 1)), y[n - 1], 1e-4);
    }
}

TEST(SplineSegments, LongListsStillPassThroughTheirValues) {
    // With the cubic written in the global parameter, the coefficients of segment k grow as k^3
    // and a list of 1000 values misses its own values by whole units.
    const int n = 1000;
    std::vector<float> y(n);
    for (int k = 0; k < n; ++k) y[k] = float(std::sin(0.5 * k));
    const TSplineSegments s = BuildSplineSegments(y.data(), n);
    // Stops at the first miss, where EXPECT_NEAR could report up to a thousand. The values stay
    // within -1 and 1, so the tolerance is meaningful for the whole list.
    for (int k = 0; k < n; ++k) ASSERT_NEAR(EvaluateSplineSegments(s, float(k)), y[k], 1e-4) << "k = " << k;
}

TEST(SplineSegments, MissingFewAndOddInputs) {
    const float y[] = {4.0f, 5.0f};
    // Null, zero and negative counts yield an empty list without throwing, and evaluating an empty
    // list gives 0.
    EXPECT_TRUE(BuildSplineSegments(nullptr, 5).empty());
    EXPECT_TRUE(BuildSplineSegments(y, 0).empty());
    EXPECT_TRUE(BuildSplineSegments(y, -3).empty());
    EXPECT_EQ(EvaluateSplineSegments({}, 1.0f), 0.0f);

    // One value: a constant, wherever it is evaluated.
    const TSplineSegments one = BuildSplineSegments(y, 1);
    ASSERT_EQ(one.size(), 1u);
    // Exact equality even at t = 40 means that no term depending on t may contribute.
    for (const float t : {-3.0f, 0.0f, 0.5f, 1.0f, 40.0f}) EXPECT_EQ(EvaluateSplineSegments(one, t), 4.0f);

    const TSplineSegments two = BuildSplineSegments(y, 2);
    // NaN and infinity have no segment number, and converting them to an integer is undefined in
    // C++. They must still show in the result.
    EXPECT_TRUE(std::isnan(EvaluateSplineSegments(two, std::numeric_limits<float>::quiet_NaN())));
    // Tests for "not finite" instead of infinity: the higher coefficients of a line are close to
    // 0, and 0 times infinity is NaN.
    EXPECT_FALSE(std::isfinite(EvaluateSplineSegments(two, std::numeric_limits<float>::infinity())));
    EXPECT_FALSE(std::isfinite(EvaluateSplineSegments(two, -std::numeric_limits<float>::infinity())));
}

TEST(CubicSpline, EvaluatesEachComponentFromItsOwnValues) {
    const float x[] = {0.0f, 1.0f, 2.0f};
    const float y[] = {0.0f, 1.0f, 0.0f};
    const float z[] = {5.0f, 5.0f, 5.0f};
    // A ramp, a bump and a constant give different results at the same t, so swapped components
    // would be noticed. The null w leaves its segment list empty.
    TCubicSpline spline(x, y, z, nullptr, 3);
    EXPECT_EQ(spline.Count(), 3);
    EXPECT_TRUE(spline.WSegments().empty());
    EXPECT_EQ(spline.XSegments().size(), 2u);

    float px = 0, py = 0, pz = 0;
    spline.EvaluateXYZ(0.5f, px, py, pz);
    EXPECT_NEAR(px, 0.5f, 1e-6);
    EXPECT_NEAR(py, 0.6875f, 1e-6);
    EXPECT_NEAR(pz, 5.0f, 1e-6);

    TVec3f p{};
    spline.EvaluatePoint(1.5f, p);
    EXPECT_NEAR(p.x, 1.5f, 1e-6);
    EXPECT_NEAR(p.y, 0.6875f, 1e-6);
    EXPECT_NEAR(p.z, 5.0f, 1e-6);
}

TEST(CubicSpline, MissingComponentsEvaluateToZero) {
    const float x[] = {1.0f, 3.0f};
    const float w[] = {7.0f, 8.0f};
    TCubicSpline spline(x, nullptr, nullptr, w, 2);
    EXPECT_EQ(spline.WSegments().size(), 1u);
    // Starts at 9 so that the zeros below prove that missing components are written, not skipped.
    TVec3f p{9.0f, 9.0f, 9.0f};
    spline.EvaluatePoint(0.5f, p);
    // Halfway between 1 and 3.
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);

    // With no component and a count of 0 the constructor still succeeds, and evaluation replaces
    // the 2 left in p.x by 0.
    TCubicSpline empty(nullptr, nullptr, nullptr, nullptr, 0);
    empty.EvaluatePoint(1.0f, p);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(empty.ClassName(), "TCubicSpline");
}

}  // namespace
}  // namespace tovaro
