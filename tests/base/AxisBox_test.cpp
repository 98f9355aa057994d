#include <tovaro/base/AxisBox.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <tovaro/base/VectorGeometry.h>

namespace tovaro {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectBox(const TAxisBox& box, const TVec3f& min, const TVec3f& max, float tolerance = 0.0f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.min[i], min[i], tolerance) << "min axis " << i;
        EXPECT_NEAR(box.max[i], max[i], tolerance) << "max axis " << i;
    }
}

TMat4f Translation(float x, float y, float z) {
    TMat4f m = IdentityMatrix;
    m[3] = {x, y, z, 1};
    return m;
}

TEST(AxisBox, LayoutIsSixSinglesMinFirst) {
    const TAxisBox box{{1, 2, 3}, {4, 5, 6}};
    const float* f = &box.min.x;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(f[i], float(i + 1));
}

TEST(AxisBox, FromHalfExtents) {
    TAxisBox box{};
    BoxFromHalfExtents(box, {-1, 2, -3, 0});
    ExpectBox(box, {-1, -2, -3}, {1, 2, 3});
    BoxFromHalfExtents(box, {0.5f, 0, 4, 99});  // w plays no part
    ExpectBox(box, {-0.5f, 0, -4}, {0.5f, 0, 4});
}

TEST(AxisBox, IncludePoint) {
    const struct {
        TVec3f p, min, max;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, {1, 1, 1}},  // inside: unchanged
        {{-2, 0.5f, 3}, {-2, 0, 0}, {1, 1, 3}},
        {{5, -1, 0}, {0, -1, 0}, {5, 1, 1}},
        {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}},  // on the boundary
    };
    for (const auto& c : cases) {
        TAxisBox box{{0, 0, 0}, {1, 1, 1}};
        BoxIncludePoint(box, c.p);
        ExpectBox(box, c.min, c.max);
    }
}

TEST(AxisBox, InvertedBoxCollectsPoints) {
    // Both tests are made for every point, so a box from +inf to -inf is the empty start of a
    // bound: the first point sets min and max at once.
    TAxisBox box{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
    BoxIncludePoint(box, {3, -1, 2});
    ExpectBox(box, {3, -1, 2}, {3, -1, 2});
    BoxIncludePoint(box, {-4, 5, 2.5f});
    BoxIncludePoint(box, {0, 0, -7});
    ExpectBox(box, {-4, -1, -7}, {3, 5, 2.5f});
}

TEST(AxisBox, NaNReplacesAMinButNeverAMax) {
    TAxisBox box{{0, 0, 0}, {1, 1, 1}};
    BoxIncludePoint(box, {kNaN, 0.5f, 0.5f});
    EXPECT_TRUE(std::isnan(box.min.x));
    EXPECT_EQ(box.max.x, 1.0f);

    TAxisBox merged{{0, 0, 0}, {1, 1, 1}};
    BoxMerge(merged, {{0, kNaN, 0}, {1, kNaN, 1}});
    EXPECT_TRUE(std::isnan(merged.min.y));
    EXPECT_EQ(merged.max.y, 1.0f);
}

TEST(AxisBox, Merge) {
    const struct {
        TAxisBox other;
        TVec3f min, max;
    } cases[] = {
        {{{-1, 0.5f, 0.5f}, {0.5f, 2, 0.5f}}, {-1, 0, 0}, {1, 2, 1}},
        {{{0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f}}, {0, 0, 0}, {1, 1, 1}},  // inside
        {{{-5, -5, -5}, {5, 5, 5}}, {-5, -5, -5}, {5, 5, 5}},                    // around
        {{{2, 3, 4}, {2, 3, 4}}, {0, 0, 0}, {2, 3, 4}},                          // a point apart
    };
    for (const auto& c : cases) {
        TAxisBox box{{0, 0, 0}, {1, 1, 1}};
        BoxMerge(box, c.other);
        ExpectBox(box, c.min, c.max);
    }
}

TEST(AxisBox, TransformByTranslationScaleAndMirror) {
    const struct {
        TAxisBox box;
        TMat4f m;
        TVec3f min, max;
    } cases[] = {
        {{{-1, -1, -1}, {1, 1, 1}}, Translation(2, 0, 0), {1, -1, -1}, {3, 1, 1}},
        {{{0, 0, 0}, {1, 1, 1}},
         {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 1, 1, 1}}},
         {1, 1, 1},
         {3, 4, 5}},
        // A mirror swaps which corner bounds x from below.
        {{{0, 0, 0}, {1, 2, 3}}, {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, {-1, 0, 0}, {0, 2, 3}},
        // v * M = (x, -z, y): a quarter turn about X.
        {{{0, 0, 0}, {1, 2, 3}}, {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}}, {0, -3, 0}, {1, 0, 2}},
        // A degenerate box stays a point.
        {{{1, 2, 3}, {1, 2, 3}}, Translation(-1, -2, -3), {0, 0, 0}, {0, 0, 0}},
        // Column 3 (projective part) is ignored.
        {{{0, 0, 0}, {1, 1, 1}}, {{{1, 0, 0, 5}, {0, 1, 0, 5}, {0, 0, 1, 5}, {0, 0, 0, 9}}}, {0, 0, 0}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        TAxisBox box = c.box;
        BoxTransform(box, c.m);
        ExpectBox(box, c.min, c.max);
    }
}

TEST(AxisBox, TransformByRotationBoundsTheTurnedCorners) {
    // The cube's corners at 45 degrees about Z reach sqrt(2) along x and y; z is untouched.
    TAxisBox box{{-1, -1, -1}, {1, 1, 1}};
    BoxTransform(box, Mat4FromAxisAngle(TVec3f{0, 0, 1}, std::numbers::pi / 4));
    const float r = float(std::numbers::sqrt2);
    ExpectBox(box, {-r, -r, -1}, {r, r, 1}, 1e-6f);

    // Off-centre box: (0, 0) - (2, 1) turned a quarter turn about Z, whichever way, lies in a
    // 1 x 2 box with one corner at the origin.
    TAxisBox offset{{0, 0, 0}, {2, 1, 1}};
    BoxTransform(offset, Mat4FromAxisAngle(TVec3f{0, 0, 1}, std::numbers::pi / 2));
    EXPECT_NEAR(offset.max.x - offset.min.x, 1.0f, 1e-6f);
    EXPECT_NEAR(offset.max.y - offset.min.y, 2.0f, 1e-6f);
    EXPECT_TRUE(std::fabs(offset.min.y) < 1e-6f || std::fabs(offset.max.y) < 1e-6f);
    EXPECT_TRUE(std::fabs(offset.min.x) < 1e-6f || std::fabs(offset.max.x) < 1e-6f);
}

}  // namespace
}  // namespace tovaro
