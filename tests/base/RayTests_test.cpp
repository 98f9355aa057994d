#include <tovaro/base/RayTests.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tovaro {
namespace {

void ExpectVec4(const TVec4f& v, float x, float y, float z, float w, float tol = 1e-6f) {
    EXPECT_NEAR(v.x, x, tol) << "x";
    EXPECT_NEAR(v.y, y, tol) << "y";
    EXPECT_NEAR(v.z, z, tol) << "z";
    EXPECT_NEAR(v.w, w, tol) << "w";
}

const TVec4f kOrigin{0, 0, 0, 1};
const TVec4f kAlongZ{0, 0, 1, 0};

TEST(RayHitsPlane, CrossingsInFrontOfTheStart) {
    const struct {
        const char* name;
        TVec4f dir, point, normal;
        TVec4f hit;
    } cases[] = {
        {"straight on", kAlongZ, {0, 0, 5, 1}, {0, 0, 1, 0}, {0, 0, 5, 1}},
        {"normal facing the ray", kAlongZ, {3, -2, 5, 1}, {0, 0, -1, 0}, {0, 0, 5, 1}},
        // t = 8 / 0.8 = 10 along (0, 0.6, 0.8).
        {"oblique", {0, 0.6f, 0.8f, 0}, {0, 0, 8, 1}, {0, 0, 1, 0}, {0, 6, 8, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVec4f hit{-9, -9, -9, -9};
        EXPECT_TRUE(RayHitsPlane(kOrigin, c.dir, c.point, c.normal, &hit));
        ExpectVec4(hit, c.hit.x, c.hit.y, c.hit.z, c.hit.w);
        EXPECT_TRUE(RayHitsPlane(kOrigin, c.dir, c.point, c.normal));
    }
}

TEST(RayHitsPlane, ParallelAndBehind) {
    TVec4f hit{-9, -9, -9, -9};
    // Parallel: false with or without a hit output, and the output is left alone.
    EXPECT_FALSE(RayHitsPlane(kOrigin, {1, 0, 0, 0}, {0, 0, 5, 1}, {0, 0, 1, 0}, &hit));
    EXPECT_FALSE(RayHitsPlane(kOrigin, {1, 0, 0, 0}, {0, 0, 5, 1}, {0, 0, 1, 0}));
    ExpectVec4(hit, -9, -9, -9, -9, 0);
    // Behind the start: false when the crossing is asked for, true for the bare test.
    EXPECT_FALSE(RayHitsPlane(kOrigin, kAlongZ, {0, 0, -5, 1}, {0, 0, 1, 0}, &hit));
    ExpectVec4(hit, -9, -9, -9, -9, 0);
    EXPECT_TRUE(RayHitsPlane(kOrigin, kAlongZ, {0, 0, -5, 1}, {0, 0, 1, 0}));
    // Starting on the plane is not a crossing in front.
    EXPECT_FALSE(RayHitsPlane(kOrigin, kAlongZ, {4, 4, 0, 1}, {0, 0, 1, 0}, &hit));
    // A direction of 1e-31 along the normal counts as parallel.
    EXPECT_FALSE(RayHitsPlane(kOrigin, {1, 0, 1e-31f, 0}, {0, 0, 5, 1}, {0, 0, 1, 0}));
}

TEST(RayHitsSphere, CountsAndPoints) {
    const TVec4f centre{0, 0, 0, 1};
    const struct {
        const char* name;
        TVec4f start;
        int count;
        float z1, z2;  // the hits lie on the z axis, or at x = 2 for the tangents
    } cases[] = {
        {"through", {0, 0, -10, 1}, 2, -2, 2},
        {"start inside", {0, 0, 0, 1}, 1, 2, 0},
        {"start on the surface", {0, 0, -2, 1}, 2, -2, 2},
        {"sphere behind", {0, 0, 10, 1}, 0, 0, 0},
        {"miss", {5, 0, -10, 1}, 0, 0, 0},
        {"tangent ahead", {2, 0, -10, 1}, 1, 0, 0},
        {"tangent behind", {2, 0, 10, 1}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVec4f h1{-9, -9, -9, -9}, h2{-9, -9, -9, -9};
        ASSERT_EQ(RayHitsSphere(c.start, kAlongZ, centre, 2, h1, h2), c.count);
        if (c.count >= 1) ExpectVec4(h1, c.start.x, 0, c.z1, 1);
        if (c.count == 2) ExpectVec4(h2, c.start.x, 0, c.z2, 1);
        if (c.count < 2) ExpectVec4(h2, -9, -9, -9, -9, 0);
        if (c.count == 0) ExpectVec4(h1, -9, -9, -9, -9, 0);
    }
}

TEST(RayHitsSphere, OffAxisChord) {
    // Centre (0, 0, 10), radius 5, ray along z at x = 3: the chord's half length is 4.
    TVec4f h1{}, h2{};
    ASSERT_EQ(RayHitsSphere({3, 0, 0, 1}, kAlongZ, {0, 0, 10, 1}, 5, h1, h2), 2);
    ExpectVec4(h1, 3, 0, 6, 1);
    ExpectVec4(h2, 3, 0, 14, 1);
}

class ViewClipping : public ::testing::Test {
protected:
    // Camera at the origin looking down -z; the view spreads 0.5 units per unit of depth (the
    // test widens it by 1.1) and ends at 100.
    TRenderContextClippingInfo clip{{0, 0, 0, 1}, {0, 0, -1, 0}, 0.5f, 100};
};

TEST_F(ViewClipping, Spheres) {
    const struct {
        const char* name;
        TVec4f centre;
        double r;
        bool outside;
    } cases[] = {
        // At depth 10 the spread is 1.1 * 10 * 0.5 = 5.5, so 6.5 with the radius (squared 42.25).
        {"on the axis", {0, 0, -10, 1}, 1, false},
        {"off the axis by 6", {6, 0, -10, 1}, 1, false},
        {"off the axis by 7", {7, 0, -10, 1}, 1, true},
        {"far to the side", {0, 20, -10, 1}, 1, true},
        {"wholly behind", {0, 0, 5, 1}, 1, true},
        {"touching the camera plane from behind", {0, 0, 1, 1}, 1, true},
        // Straddling the camera plane (z = -1, z + r = 1): r² is compared with |v|².
        {"straddling, near", {0, 0, 1, 1}, 2, false},
        {"straddling, off to the side", {3, 0, 1, 1}, 2, true},
        {"beyond far", {0, 0, -105, 1}, 4, true},
        {"reaching back inside far", {0, 0, -105, 1}, 6, false},
        {"exactly at far", {0, 0, -104, 1}, 4, true},
    };
    for (const auto& c : cases) EXPECT_EQ(SphereOutsideView(c.centre, clip, c.r), c.outside) << c.name;
}

TEST_F(ViewClipping, CameraElsewhereAndLookingElsewhere) {
    clip.origin = {10, 0, 0, 1};
    clip.clippingDirection = {1, 0, 0, 0};
    EXPECT_FALSE(SphereOutsideView({20, 0, 0, 1}, clip, 1));
    EXPECT_TRUE(SphereOutsideView({0, 0, 0, 1}, clip, 1));
    EXPECT_TRUE(SphereOutsideView({20, 0, -10, 1}, clip, 1));
}

TEST_F(ViewClipping, BoxesAreTestedThroughTheirBoundingSphere) {
    // Centre (0, 0, -10), half diagonal sqrt(3).
    EXPECT_FALSE(BoxOutsideView({-1, -1, -11}, {1, 1, -9}, clip));
    EXPECT_TRUE(BoxOutsideView({19, -1, -11}, {21, 1, -9}, clip));
    EXPECT_TRUE(BoxOutsideView({-1, -1, 5}, {1, 1, 7}, clip));
    // A long thin box beside the view reaches in through its sphere: centre (7.5, 0, -10), the
    // distance 7.5 is beyond 5.5 + 1 but within 5.5 + 5.
    EXPECT_FALSE(BoxOutsideView({2.5f, 0, -10}, {12.5f, 0, -10}, clip));
}

}  // namespace
}  // namespace tovaro
