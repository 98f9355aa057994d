#include <tovaro/base/Polynomials.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace tovaro {
namespace {

std::string Show(const TDoubleArray& roots) {
    std::ostringstream out;
    out.precision(17);
    out << "[";
    for (size_t i = 0; i < roots.size(); ++i) out << (i ? ", " : "") << roots[i];
    out << "]";
    return out.str();
}

// Roots in the order the method produces them.
void ExpectRootsInOrder(const TDoubleArray& actual, const TDoubleArray& expected, double tolerance,
                        const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what << ": got " << Show(actual);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ": root " << i << " of " << Show(actual);
}

// Roots as a multiset, in any order.
void ExpectRootSet(TDoubleArray actual, TDoubleArray expected, double tolerance, const std::string& what) {
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    ExpectRootsInOrder(actual, expected, tolerance, what);
}

TEST(NearlyZero, ThresholdAndNaN) {
    EXPECT_TRUE(NearlyZero(0.0));
    EXPECT_TRUE(NearlyZero(-0.0));
    EXPECT_TRUE(NearlyZero(1e-40));
    EXPECT_TRUE(NearlyZero(-1e-40));
    EXPECT_TRUE(NearlyZero(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(NearlyZero(1.0000001e-40));
    EXPECT_FALSE(NearlyZero(-1e-39));
    EXPECT_FALSE(NearlyZero(std::numeric_limits<double>::infinity()));
}

TEST(SignedCubeRoot, KeepsTheSign) {
    const struct {
        double x, expected;
    } cases[] = {{27.0, 3.0}, {-8.0, -2.0}, {0.0, 0.0}, {0.001, 0.1}, {-1e-30, -1e-10}, {1e300, 1e100}};
    for (const auto& c : cases) EXPECT_NEAR(SignedCubeRoot(c.x), c.expected, 1e-12 * std::fabs(c.expected)) << c.x;
    EXPECT_EQ(SignedCubeRoot(-0.0), 0.0);
}

TEST(QuadraticRoots, KnownRoots) {
    const struct {
        std::array<double, 3> c;
        TDoubleArray roots;  // in the documented order
    } cases[] = {
        {{-1, 0, 1}, {1, -1}},
        {{1, 0, 1}, {}},
        {{1, -2, 1}, {1}},  // double root reported once
        {{6, -5, 1}, {3, 2}},
        {{-8, 0, 2}, {2, -2}},  // leading coefficient other than 1
        {{3, 4, 2}, {}},        // negative discriminant
        {{0, 3, 1}, {0, -3}},
        // A vanishing square term leaves a linear equation, or nothing to solve.
        {{2, -3, 0}, {2.0 / 3.0}},
        {{2, -3, 1e-45}, {2.0 / 3.0}},
        {{5, 0, 0}, {}},
        {{0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        const std::string what = "quadratic " + Show({c.c[0], c.c[1], c.c[2]});
        ExpectRootsInOrder(QuadraticRoots(c.c), c.roots, 1e-12, what);
    }
}

TEST(CubicRoots, KnownRoots) {
    const struct {
        std::array<double, 4> c;
        TDoubleArray roots;  // in the documented order
    } cases[] = {
        {{-6, 11, -6, 1}, {3, 2, 1}},     // three real roots: trigonometric branch, largest first
        {{-16, 28, -14, 2}, {4, 2, 1}},   // 2 (t - 1)(t - 2)(t - 4)
        {{2, -3, 0, 1}, {-2, 1}},         // (t - 1)^2 (t + 2): vanishing discriminant, simple root first
        {{0, 0, 0, 1}, {0}},              // triple root
        {{-1, 0, 0, 1}, {1}},             // one real root: Cardano's branch
        {{1, 1, 1, 1}, {-1}},             // (t + 1)(t^2 + 1)
        {{6, -5, 1, 0}, {3, 2}},          // no cubic term: the quadratic's roots
        {{-3, 2, 0, 1e-41}, {1.5}},       // ... and down to a linear equation
        {{4, 0, 0, 0}, {}},               // no variable term at all
    };
    for (const auto& c : cases) {
        const std::string what = "cubic " + Show({c.c[0], c.c[1], c.c[2], c.c[3]});
        ExpectRootsInOrder(CubicRoots(c.c), c.roots, 1e-9, what);
    }
}

TEST(CubicRoots, NearDoubleRootsStayReal) {
    // A double root makes the discriminant vanish; rounded, it comes out on either side of 0.
    const struct {
        std::array<double, 4> c;
        TDoubleArray simple, twice;
    } cases[] = {
        {{-2, 5, -4, 1}, {2}, {1}},
        {{-0.018, 0.21, -0.8, 1}, {0.2}, {0.3}},
        {{-0.09, 1.05, -4, 5}, {0.2}, {0.3}},  // 5 (t - 0.2)(t - 0.3)^2
        {{-18, 21, -8, 1}, {2}, {3}},
        // Rounding puts the cosine of the trigonometric branch a hair outside [-1, 1] here.
        {{-195.9243327244445, -48.971538590951852, 17.5105712898721, 4.4442659186054154},
         {3.3333261545304573},
         {-3.6366814796931841}},
        {{0.016563992555393828, -0.088499655276379305, 0.011653707454640023, 0.33315390359868413},
         {-0.60725472721580509},
         {0.28613738776076669}},
    };
    for (const auto& c : cases) {
        const std::string what = "cubic " + Show({c.c[0], c.c[1], c.c[2], c.c[3]});
        const TDoubleArray roots = CubicRoots(c.c);
        for (const double root : roots) {
            ASSERT_FALSE(std::isnan(root)) << what << ": " << Show(roots);
            EXPECT_TRUE(std::fabs(root - c.simple[0]) < 1e-6 || std::fabs(root - c.twice[0]) < 1e-6)
                << what << ": " << Show(roots);
        }
        EXPECT_TRUE(std::any_of(roots.begin(), roots.end(),
                                [&](double r) { return std::fabs(r - c.simple[0]) < 1e-9; }))
            << what << ": simple root missing from " << Show(roots);
    }
}

TEST(QuarticRoots, KnownRoots) {
    const struct {
        std::array<double, 5> c;
        TDoubleArray roots;
    } ordered[] = {
        {{-1, 0, 0, 0, 1}, {1, -1}},         // t^4 - 1: the second quadratic has no real root
        {{0, 2, 5, 4, 1}, {0, -1, -2, -1}},  // t (t + 1)^2 (t + 2): cubic's roots, then 0, shifted by -1
        {{-6, 11, -6, 1, 0}, {3, 2, 1}},     // no quartic term: the cubic's roots
        {{1, 0, 0, 0, 1}, {}},               // t^4 + 1
        {{4, 0, 5, 0, 1}, {}},               // (t^2 + 1)(t^2 + 4)
        {{0, 0, 0, 0, 1}, {0, 0}},           // t^4: the triple root of t^3 once, then 0
    };
    for (const auto& c : ordered) {
        const std::string what = "quartic " + Show({c.c[0], c.c[1], c.c[2], c.c[3], c.c[4]});
        ExpectRootsInOrder(QuarticRoots(c.c), c.roots, 1e-9, what);
    }

    const struct {
        std::array<double, 5> c;
        TDoubleArray roots;
    } unordered[] = {
        // The default torus hit along its X axis from (-1, 0, 0).
        {{0.6825, -3.32, 5.66, -4, 1}, {0.5, 0.7, 1.3, 1.5}},
        // Here z^2 - r of Ferrari's step is 0 and rounds to a tiny negative number, which must not
        // lose all four roots.
        {{16, 0, -17, 0, 1}, {-4, -1, 1, 4}},
        {{-2.25, 4.5, 1.75, -4, 1}, {-1, 0.5, 1.5, 3}},
        {{4, 0, -16.25, 0, 1}, {-4, -0.5, 0.5, 4}},
        // (t + 4)(t + 3)^2 (t + 1): the resolvent's double root is exact and is the one to use; its
        // simple root, listed first, leaves out one of the -3s.
        {{36, 69, 43, 11, 1}, {-4, -3, -3, -1}},
        {{24, -50, 35, -10, 1}, {1, 2, 3, 4}},
        {{-2, 1, -1, 1, 1}, {1, -2}},               // (t - 1)(t + 2)(t^2 + 1)
        {{4, 0, -5, 0, 1}, {-2, -1, 1, 2}},         // (t^2 - 1)(t^2 - 4)
        {{-48, 20, 10, -5, 0.5}, {-2, 2, 4, 6}},    // 0.5 (t + 2)(t - 2)(t - 4)(t - 6)
    };
    for (const auto& c : unordered) {
        const std::string what = "quartic " + Show({c.c[0], c.c[1], c.c[2], c.c[3], c.c[4]});
        ExpectRootSet(QuarticRoots(c.c), c.roots, 1e-9, what);
    }
}

TEST(QuarticRoots, RepeatedRoots) {
    // A double root touches the axis: rounding reports it once, as a close pair, or not at all,
    // while the simple roots must be found as usual and nothing else may turn up.
    const struct {
        std::array<double, 5> c;
        TDoubleArray simple, repeated;
    } cases[] = {
        {{18, -15, -7, 3, 1}, {1, 2}, {-3}},   // (t + 3)^2 (t - 1)(t - 2)
        {{-9, -18, -8, 2, 1}, {-3, 3}, {-1}},   // (t + 1)^2 (t - 3)(t + 3)
        {{36, -12, -11, 2, 1}, {}, {-3, 2}},    // (t + 3)^2 (t - 2)^2
        {{81, 0, -18, 0, 1}, {}, {-3, 3}},      // (t^2 - 9)^2
    };
    for (const auto& c : cases) {
        const std::string what = "quartic " + Show({c.c[0], c.c[1], c.c[2], c.c[3], c.c[4]});
        const TDoubleArray roots = QuarticRoots(c.c);
        EXPECT_LE(roots.size(), 4u) << what;
        for (const double expected : c.simple) {
            EXPECT_TRUE(std::any_of(roots.begin(), roots.end(),
                                    [&](double r) { return std::fabs(r - expected) < 1e-6; }))
                << what << ": " << expected << " missing from " << Show(roots);
        }
        for (const double root : roots) {
            bool known = false;
            for (const double e : c.simple) known = known || std::fabs(root - e) < 1e-6;
            for (const double e : c.repeated) known = known || std::fabs(root - e) < 1e-3;
            EXPECT_TRUE(known) << what << ": stray root " << root << " in " << Show(roots);
        }
    }
}

TEST(SmallestNonNegativeRoot, PicksTheNearestHitAhead) {
    const struct {
        TDoubleArray roots;
        bool found;
        double expected;
    } cases[] = {
        {{-1, 3, 2}, true, 2},
        {{-1, -2}, false, 0},
        {{}, false, 0},
        {{0, 5}, true, 0},
        {{5, -0.0}, true, 0},
        {{std::numeric_limits<double>::quiet_NaN(), 4, 7}, true, 4},
        {{9, 4, 4, 6}, true, 4},
    };
    for (const auto& c : cases) {
        double r = -42.0;
        EXPECT_EQ(SmallestNonNegativeRoot(c.roots, r), c.found) << Show(c.roots);
        EXPECT_EQ(r, c.found ? c.expected : -42.0) << Show(c.roots);
    }
}

TEST(RootFinders, NonFiniteCoefficientsDoNotThrow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_NO_THROW(QuadraticRoots({nan, 1, 1}));
    EXPECT_NO_THROW(CubicRoots({1, inf, 1, 1}));
    EXPECT_NO_THROW(QuarticRoots({nan, nan, nan, nan, 1}));
    EXPECT_NO_THROW(QuarticRoots({1, -inf, 2, inf, 1}));
    EXPECT_LE(QuarticRoots({nan, 0, 0, 0, 1}).size(), 4u);
}

}  // namespace
}  // namespace tovaro
