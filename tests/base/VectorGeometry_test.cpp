/*
 * Googletest cases that pin the vector and scalar functions to numbers worked out by hand,
 * including which functions use w and what zero vectors, NaNs and out-of-range input give. Two
 * helpers compare a vector component by component; their default tolerance of zero demands exact
 * results, so many inputs are small numbers that a single holds exactly. Tolerances appear where a
 * result has to be rounded. The tests share no changing state except the floating-point rounding
 * mode, which one test alters and puts back.
 */
#include <tovaro/base/VectorGeometry.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

namespace tovaro {
namespace {

constexpr double kPi = std::numbers::pi;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A NaN component fails whatever the tolerance, and -0 passes for 0 because their difference is
// zero. Tests that care about either one ask std::isnan or std::signbit instead.
void ExpectVec3(const TVec3f& v, float x, float y, float z, float tol = 0) {
    EXPECT_NEAR(v.x, x, tol) << "x";
    EXPECT_NEAR(v.y, y, tol) << "y";
    EXPECT_NEAR(v.z, z, tol) << "z";
}

void ExpectVec4(const TVec4f& v, float x, float y, float z, float w, float tol = 0) {
    EXPECT_NEAR(v.x, x, tol) << "x";
    EXPECT_NEAR(v.y, y, tol) << "y";
    EXPECT_NEAR(v.z, z, tol) << "z";
    EXPECT_NEAR(v.w, w, tol) << "w";
}

TEST(VectorConstants, ThresholdsAreSinglesAndTheTinyOneIsSubnormal) {
    EXPECT_EQ(std::fpclassify(TinyThreshold), FP_SUBNORMAL);
    // Neighbouring subnormal singles are about 1.4e-45 apart, so with this tolerance even the next
    // single up or down fails.
    EXPECT_NEAR(TinyThreshold, 9.99995e-41, 1e-45);
    EXPECT_EQ(SmallThreshold, 1e-30f);
    EXPECT_EQ(DegToRadFactor, static_cast<float>(kPi / 180));
    EXPECT_EQ(RadToDegFactor, static_cast<float>(180 / kPi));
    // One step of a double near 0.01745 is about 3.5e-18, so 1e-18 means the extended constant
    // must round to exactly the same double as kPi / 180.
    EXPECT_NEAR(static_cast<double>(DegToRadFactorX), kPi / 180, 1e-18);
    EXPECT_FALSE(Has3DNow);
    ExpectVec4(OriginPoint, 0, 0, 0, 1);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_EQ(IdentityMatrix.m[i][j], i == j ? 1.0f : 0.0f);
    }
}

TEST(VectorConstruction, EveryFormFillsTheComponentsInOrder) {
    ExpectVec3(MakeVec3(1, 2, 3), 1, 2, 3);
    TVec3f v3{};
    MakeVec3(v3, 4, 5, 6);
    ExpectVec3(v3, 4, 5, 6);
    ExpectVec4(MakeVec4(1, 2, 3, 4), 1, 2, 3, 4);
    TVec4f v4{};
    MakeVec4(v4, 5, 6, 7, 8);
    ExpectVec4(v4, 5, 6, 7, 8);
    ExpectVec4(MakeVec4From3({1, 2, 3}, 9), 1, 2, 3, 9);
    ExpectVec4(MakePoint4(1, 2, 3), 1, 2, 3, 1);
    // v4 still holds 5, 6, 7, 8 here, so a component that the clear missed would show.
    ClearVec4(v4);
    ExpectVec4(v4, 0, 0, 0, 0);
    CopyVec3(v3, {7, 8, 9});
    ExpectVec3(v3, 7, 8, 9);
    CopyVec4(v4, {1, 3, 5, 7});
    ExpectVec4(v4, 1, 3, 5, 7);
    // Widening is exact: the double holds the single's value, not the decimal it was written as.
    const TVec3d d = WidenVec3({0.1f, -2.5f, 1e30f});
    EXPECT_EQ(d.x, static_cast<double>(0.1f));
    EXPECT_NE(d.x, 0.1);
    EXPECT_EQ(d.y, -2.5);
    EXPECT_EQ(d.z, static_cast<double>(1e30f));
}

TEST(VectorArithmetic, ComponentFormulas) {
    const TVec4f a{1, 2, 3, 4}, b{0.5f, -1, 2, 8};
    const TVec3f a3{1, 2, 3}, b3{0.5f, -1, 2};
    ExpectVec4(Vec4Sum(a, b), 1.5f, 1, 5, 12);
    ExpectVec3(Vec3Sum(a3, b3), 1.5f, 1, 5);
    ExpectVec4(Vec4Diff(a, b), 0.5f, 3, 1, -4);
    ExpectVec3(Vec3Diff(a3, b3), 0.5f, 3, 1);
    TVec4f out{};
    Vec4Diff(a, b, out);
    ExpectVec4(out, 0.5f, 3, 1, -4);
    // The two factors belong to a and b in that order: x is 1*2 + 0.5*0.5 = 2.25 and w is 4*2 +
    // 8*0.5 = 12.
    ExpectVec4(Vec4Blend(a, b, 2, 0.5), 2.25f, 3.5f, 7, 12);

    TVec4f acc = a;
    Vec4AddTo(acc, b);
    ExpectVec4(acc, 1.5f, 1, 5, 12);
    Vec4SubFrom(acc, b);
    ExpectVec4(acc, 1, 2, 3, 4);
    TVec3f acc3 = a3;
    Vec3AddTo(acc3, b3);
    ExpectVec3(acc3, 1.5f, 1, 5);
    acc3 = a3;
    // Adds b3 times the factor to the target: 1 + 2*0.5 = 2, 2 - 2 = 0 and 3 + 4 = 7.
    Vec3AddScaled(acc3, b3, 2);
    ExpectVec3(acc3, 2, 0, 7);

    // 1*0.5 - 2*1 + 3*2 = 4.5. The four-component form also counts w, which adds 4*8 = 32.
    EXPECT_EQ(Vec3Dot(a3, b3), 4.5);
    EXPECT_EQ(Vec4Dot(a, b), 36.5);
    // x is 2*2 - 3*(-1) = 7, y is 3*0.5 - 1*2 = -0.5 and z is 1*(-1) - 2*0.5 = -2. Swapping the
    // operands flips the sign, as the axis vectors below show.
    ExpectVec3(Vec3Cross(a3, b3), 7, -0.5f, -2);
    ExpectVec4(Vec4Cross(a, b), 7, -0.5f, -2, 0);  // w of the inputs plays no part
    ExpectVec3(Vec3Cross(XVector, YVector), 0, 0, 1);
    ExpectVec3(Vec3Cross(YVector, XVector), 0, 0, -1);

    // The factor runs from the first argument to the second: x goes a quarter of the way from 1 to
    // 0.5, giving 0.875, and w is interpolated as well, from 4 to 5.
    ExpectVec4(Vec4Lerp(a, b, 0.25), 0.875f, 1.25f, 2.75f, 5);
    ExpectVec3(Vec3Lerp(a3, b3, 0.25), 0.875f, 1.25f, 2.75f);
    ExpectVec3(Vec3Lerp(a3, b3, 0), 1, 2, 3);
    ExpectVec3(Vec3Lerp(a3, b3, 1), 0.5f, -1, 2);

    ExpectVec4(Vec4Negated(a), -1, -2, -3, -4);
    TVec3f n3 = a3;
    Vec3Negate(n3);
    ExpectVec3(n3, -1, -2, -3);
    ExpectVec4(Vec4Scaled(a, -2), -2, -4, -6, -8);
    ExpectVec3(Vec3Scaled(a3, 0.5), 0.5f, 1, 1.5f);
    TVec4f s4 = a;
    Vec4Scale(s4, 3);
    ExpectVec4(s4, 3, 6, 9, 12);
    TVec3f s3 = a3;
    Vec3Scale(s3, -1);
    ExpectVec3(s3, -1, -2, -3);
    s4 = a;
    Vec4ScaleByVec(s4, b);
    ExpectVec4(s4, 0.5f, -2, 6, 32);
    ExpectVec4(Vec4Abs({-1, 2, -0.0f, -7}), 1, 2, 0, 7);
    // ExpectVec4 cannot tell -0 from 0, so the cleared sign bit needs a check of its own.
    EXPECT_FALSE(std::signbit(Vec4Abs({-0.0f, 0, 0, 0}).x));
}

TEST(VectorArithmetic, MaxIntoTakesOnlyLargerValuesAndNeverANaN) {
    TVec4f a{1, 5, -2, 0};
    // A comparison with NaN is false, so z keeps its -2; y keeps 5 because 4 is not larger.
    Vec4MaxInto(a, {3, 4, kNaN, -1});
    ExpectVec4(a, 3, 5, -2, 0);
    EXPECT_EQ(Vec4MaxXYZ({1, 7, 3, 100}), 7);  // w is not a candidate
    // With only negative candidates, a maximum that started from zero or looked at w would wrongly
    // give 0.
    EXPECT_EQ(Vec4MaxXYZ({-1, -7, -3, 0}), -1);
    EXPECT_EQ(Vec4MaxXYZ({2, 2, 9, 0}), 9);
}

TEST(VectorArithmetic, RemoveProjectionLeavesThePerpendicularPart) {
    ExpectVec3(Vec3RemoveProjection({1, 2, 3}, ZVector), 1, 2, 0);
    // Along (0.6, 0.8, 0): v . n = 3*0.6 + 4*0.8 = 5, so v - 5n = (0, 0, 2).
    ExpectVec3(Vec3RemoveProjection({3, 4, 2}, {0.6f, 0.8f, 0}), 0, 0, 2, 1e-6f);
}

TEST(VectorArithmetic, ArrayFormsHandleZeroCountAndWorkInPlace) {
    TVec3f pts[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    TVec3f dst[3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    // A count of zero must leave the destination alone, which is why dst starts with -1 markers.
    // With a count of 2 the third marker has to survive too.
    Vec3ArrayOffset(pts, {10, 20, 30}, 0, dst);
    ExpectVec3(dst[0], -1, -1, -1);
    Vec3ArrayOffset(pts, {10, 20, 30}, 2, dst);
    ExpectVec3(dst[0], 11, 22, 33);
    ExpectVec3(dst[1], 14, 25, 36);
    ExpectVec3(dst[2], -1, -1, -1);
    // The delta read from the array itself must not change while the loop writes.
    Vec3ArrayOffset(pts, pts[0], 3, pts);
    ExpectVec3(pts[0], 2, 4, 6);
    // The delta stays (1, 2, 3). Had it been read again after pts[0] became (2, 4, 6), this item
    // would be (6, 9, 12).
    ExpectVec3(pts[1], 5, 7, 9);
    ExpectVec3(pts[2], 8, 10, 12);

    const TVec3f a[2] = {{0, 0, 0}, {1, 1, 1}};
    const TVec3f b[2] = {{4, 8, -4}, {3, -1, 1}};
    TVec3f l[2] = {{9, 9, 9}, {9, 9, 9}};
    Vec3ArrayLerp(a, b, 0.25, 0, l);
    ExpectVec3(l[0], 9, 9, 9);
    Vec3ArrayLerp(a, b, 0.25, 2, l);
    ExpectVec3(l[0], 1, 2, -1);
    ExpectVec3(l[1], 1.5f, 0.5f, 1);

    const TVec4f a4[1] = {{0, 2, 4, 1}};
    const TVec4f b4[1] = {{2, 2, 0, 0}};
    TVec4f l4[1] = {};
    Vec4ArrayLerp(a4, b4, 0.5, 1, l4);
    // w takes part in the array form too: halfway from 1 to 0 is 0.5.
    ExpectVec4(l4[0], 1, 2, 2, 0.5f);
}

struct TLengthCase {
    const char* name;
    double got;
    double want;
};

TEST(VectorLengths, TableOfFormulas) {
    // Vec4Length and Vec4LengthSq are not a length and its square: for (1, 2, 2, 4) the first is
    // sqrt(1 + 4 + 4 + 16) = 5, while the second leaves w out and gives 9. Code must not swap one
    // for the other when w is not zero.
    const TLengthCase cases[] = {
        {"PlanarLength(3, 4)", PlanarLength(3, 4), 5},
        {"Vec3Length(2, 3, 6)", Vec3Length({2, 3, 6}), 7},
        {"Vec3LengthSq(2, 3, 6)", Vec3LengthSq({2, 3, 6}), 49},
        {"Vec4Length includes w", Vec4Length({1, 2, 2, 4}), 5},
        {"Vec4LengthSq ignores w", Vec4LengthSq({1, 2, 2, 4}), 9},
        {"Vec3Distance", Vec3Distance({1, 1, 1}, {3, 4, 7}), 7},
        {"Vec3DistanceSq", Vec3DistanceSq({1, 1, 1}, {3, 4, 7}), 49},
        {"Vec4DistanceSq ignores w", Vec4DistanceSq({1, 1, 1, 0}, {3, 4, 7, 100}), 49},
        {"Vec3Manhattan", Vec3Manhattan({1, 1, 1}, {3, -2, 7}), 11},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.got, c.want) << c.name;
}

TEST(VectorLengths, ScalarsAreComputedAndReturnedInDouble) {
    // 3 * single(1/3) is 1.0000000298...; a single result would have rounded it to 1.
    EXPECT_EQ(Vec3Dot({3, 0, 0}, {1.0f / 3, 0, 0}), 3.0 * static_cast<double>(1.0f / 3));
    EXPECT_NE(Vec3Dot({3, 0, 0}, {1.0f / 3, 0, 0}), 1.0);
    // Squares of 3e20 overflow a single and squares of 3e-25 underflow it; the single-precision
    // normalisation hands such vectors to the double one.
    EXPECT_NEAR(Vec3Length({3e20f, 4e20f, 0}) / 5e20, 1.0, 1e-7);
    // Dividing by the expected length makes the tolerance relative. An absolute 1e-7 would accept
    // even a length of 0 for a vector this short.
    EXPECT_NEAR(Vec3Length({3e-25f, 4e-25f, 0}) / 5e-25, 1.0, 1e-7);
    ExpectVec3(Vec3Normalized({3e20f, 4e20f, 0}), 0.6f, 0.8f, 0, 1e-7f);
    ExpectVec3(Vec3Normalized({3e-25f, 4e-25f, 0}), 0.6f, 0.8f, 0, 1e-7f);
}

TEST(VectorEquality, BitwiseForEqualAndNumericForIsZero) {
    EXPECT_TRUE(Vec3Equal({1, 2, 3}, {1, 2, 3}));
    // The two zeros compare equal as numbers but differ in the sign bit, so these functions call
    // them different. A NaN with the same bits equals itself for the same reason.
    EXPECT_FALSE(Vec3Equal({0.0f, 1, 1}, {-0.0f, 1, 1}));
    EXPECT_TRUE(Vec3Equal({kNaN, 1, 1}, {kNaN, 1, 1}));
    EXPECT_TRUE(Vec4Equal({1, 2, 3, 4}, {1, 2, 3, 4}));
    EXPECT_FALSE(Vec4Equal({1, 2, 3, 4}, {1, 2, 3, 5}));
    EXPECT_FALSE(Vec4Equal({1, 2, 3, 0.0f}, {1, 2, 3, -0.0f}));

    EXPECT_TRUE(Vec3IsZero({0, -0.0f, 0}));
    // 1e-45f becomes the smallest subnormal single. Its square would underflow to zero in single
    // precision, so a test on a single-precision squared length would miss it.
    EXPECT_FALSE(Vec3IsZero({0, 0, 1e-45f}));
    EXPECT_TRUE(Vec4IsZero({0, 0, 0, 5}));
    EXPECT_FALSE(Vec4IsZero({0, 1, 0, 0}));
}

TEST(VectorNormalisation, UnitResultsAndTheUnguardedZeroVector) {
    ExpectVec3(Vec3Normalized({2, 3, 6}), 2.0f / 7, 3.0f / 7, 6.0f / 7, 1e-7f);
    TVec3f v{0, -5, 0};
    Vec3Normalize(v);
    ExpectVec3(v, 0, -1, 0);
    TVec4f p{0, 3, 4, 1};
    Vec4Normalize(p);
    // The length comes from x, y and z alone (5 here), and w is set to 0 rather than scaled or
    // kept, so a point turns into a direction.
    ExpectVec4(p, 0, 0.6f, 0.8f, 0, 1e-7f);
    ExpectVec4(Vec4Normalized({0, 0, 2, 7}), 0, 0, 1, 0);

    TVec3f zero{0, 0, 0};
    Vec3Normalize(zero);
    // Nothing guards against a zero length, so callers that may hold a zero vector have to test
    // for it first. In the four-component form w still comes out as 0.
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
    const TVec4f z4 = Vec4Normalized({0, 0, 0, 1});
    EXPECT_TRUE(std::isnan(z4.x) && std::isnan(z4.y) && std::isnan(z4.z));
    EXPECT_EQ(z4.w, 0);

    TVec3f arr[3] = {{3, 0, 4}, {0, 0, -2}, {5, 5, 5}};
    Vec3ArrayNormalize(arr, 0);
    ExpectVec3(arr[0], 3, 0, 4);
    Vec3ArrayNormalize(arr, 2);
    ExpectVec3(arr[0], 0.6f, 0, 0.8f, 1e-7f);
    ExpectVec3(arr[1], 0, 0, -1);
    ExpectVec3(arr[2], 5, 5, 5);

    // Vertex arrays go two at a time with an odd one last; a zero vector spoils only itself.
    TVec3f normals[5] = {{0, 0, 9}, {0, 0, 0}, {-4, 0, 3}, {0, 0.5f, 0}, {2, 3, 6}};
    Vec3ArrayNormalize(normals, 5);
    ExpectVec3(normals[0], 0, 0, 1);
    // The zero vector sits next to normals[0] in the first pair, so this also shows that a NaN
    // stays out of its partner's result.
    EXPECT_TRUE(std::isnan(normals[1].x) && std::isnan(normals[1].y) && std::isnan(normals[1].z));
    ExpectVec3(normals[2], -0.8f, 0, 0.6f, 1e-7f);
    ExpectVec3(normals[3], 0, 1, 0);
    ExpectVec3(normals[4], 2.0f / 7, 3.0f / 7, 6.0f / 7, 1e-7f);

    // Lengths whose squares leave the single range keep their direction in the array form too,
    // and do not spoil their neighbours.
    TVec3f extremes[6] = {{3e20f, 4e20f, 0}, {0, 2, 0}, {0, 3e-25f, 4e-25f}, {1e19f, 0, 0}, {0, 0, 0.5f}, {-3e-20f, 0, 4e-20f}};
    // The squares hit different limits of a single: (3e20)^2 = 9e40 overflows, (3e-25)^2 = 9e-50
    // becomes zero, (1e19)^2 = 1e38 still fits, and (3e-20)^2 = 9e-40 is subnormal and loses
    // digits. Each pair holds at least one ordinary length or one that fits.
    Vec3ArrayNormalize(extremes, 6);
    ExpectVec3(extremes[0], 0.6f, 0.8f, 0, 1e-7f);
    ExpectVec3(extremes[1], 0, 1, 0);
    ExpectVec3(extremes[2], 0, 0.6f, 0.8f, 1e-7f);
    ExpectVec3(extremes[3], 1, 0, 0);
    ExpectVec3(extremes[4], 0, 0, 1);
    ExpectVec3(extremes[5], -0.6f, 0, 0.8f, 1e-7f);
}

TEST(VectorRotation, RotateAroundAxisTurnsByMinusTheAngle) {
    TVec4f v{1, 0, 0, 0};
    // The angle is in radians. A counterclockwise quarter turn about z would take x to +y; this
    // function takes it to -y, so the sign must be kept in mind when combining it with other
    // rotations.
    Vec4RotateAroundAxis(v, ZVector, kPi / 2);
    ExpectVec4(v, 0, -1, 0, 0, 1e-7f);
    // The axis need not be unit length, and the 4-form ignores its w.
    TVec4f u{0, 1, 0, 7};
    Vec4RotateAroundAxis(u, TVec4f{3, 0, 0, 9}, kPi / 2);
    // The same direction about x: y goes to -z instead of +z. The vector's own w of 7 passes
    // through unchanged.
    ExpectVec4(u, 0, 0, -1, 7, 1e-7f);
}

TEST(VectorRotation, PlaneNormalFollowsTheWinding) {
    // The normal is the unit vector along (p2 - p1) x (p3 - p1): (2, 0, 0) x (0, 5, 0) = (0, 0,
    // 10), scaled to (0, 0, 1). Exchanging the last two points turns it round.
    ExpectVec3(PlaneNormalFrom3({0, 0, 0, 1}, {2, 0, 0, 1}, {0, 5, 0, 1}), 0, 0, 1);
    ExpectVec3(PlaneNormalFrom3({0, 0, 0, 1}, {0, 5, 0, 1}, {2, 0, 0, 1}), 0, 0, -1);
    // Plane x + y = 2 through three of its points; the w of the points is ignored.
    const float r = static_cast<float>(1 / std::sqrt(2.0));
    // (-2, 2, 0) x (0, 0, 3) = (6, 6, 0), which normalises to (r, r, 0).
    ExpectVec3(PlaneNormalFrom3({2, 0, 0, 0}, {0, 2, 0, 5}, {2, 0, 3, 1}), r, r, 0, 1e-7f);
}

TEST(ScalarFunctions, AngleConversionsUseTheirOwnPrecision) {
    // The single constant is off pi/180 by about 1.4e-10; extended is exact to ~1e-19.
    EXPECT_NEAR(DegToRad(180), kPi, 1e-7);
    // The constant's error times 180 is about 2.4e-8, between the two bounds. This line fails if
    // the function starts to use a more precise factor, which would change its results.
    EXPECT_GT(std::fabs(DegToRad(180) - kPi), 1e-9);
    EXPECT_NEAR(static_cast<double>(DegToRadX(180.0L)), kPi, 1e-15);
    EXPECT_NEAR(RadToDeg(kPi), 180, 1e-4);
    EXPECT_NEAR(RadToDeg(1), 57.29578, 1e-6);
}

TEST(ScalarFunctions, WrapDegrees) {
    // Whole turns are taken off until the angle lies from -180 to 180, both ends included. The
    // ends keep the sign of the input: 540 gives 180 and -540 gives -180.
    const struct {
        double in;
        float out;
    } cases[] = {{190, -170}, {-190, 170}, {540, 180},  {-540, -180}, {720, 0},  {180, 180},
                 {-180, -180}, {0, 0},     {370, 10},   {45.5, 45.5}, {-359, 1}, {1080.25, 0.25},
                 {359.5, -0.5}};
    for (const auto& c : cases) EXPECT_EQ(WrapDegrees(c.in), c.out) << c.in;
}

TEST(ScalarFunctions, TrigonometryForms) {
    long double sx, cx;
    // The argument type selects the overload, and the sine is returned before the cosine.
    SineCosine(static_cast<long double>(kPi) / 6, sx, cx);
    EXPECT_NEAR(static_cast<double>(sx), 0.5, 1e-15);
    EXPECT_NEAR(static_cast<double>(cx), std::sqrt(3.0) / 2, 1e-15);
    double sd, cd;
    SineCosine(kPi / 2, sd, cd);
    EXPECT_NEAR(sd, 1, 1e-15);
    EXPECT_NEAR(cd, 0, 1e-15);
    float sf, cf;
    SineCosine(static_cast<float>(kPi), sf, cf);
    // The single nearest to pi is off by about 8.7e-8, and the sine there is off from zero by the
    // same amount, so the tolerance cannot be much tighter.
    EXPECT_NEAR(sf, 0, 1e-7);
    EXPECT_EQ(cf, -1);

    EXPECT_NEAR(ArcCosine(0.5), kPi / 3, 1e-15);
    EXPECT_NEAR(ArcCosine(-1.0), kPi, 1e-15);
    EXPECT_NEAR(static_cast<double>(ArcCosine(0.0L)), kPi / 2, 1e-15);
    // Arguments outside -1 to 1 are not clamped, so a cosine that rounding pushed just past 1
    // gives NaN.
    EXPECT_TRUE(std::isnan(ArcCosine(1.5)));
    EXPECT_NEAR(ArcSine(1.0), kPi / 2, 1e-15);
    EXPECT_NEAR(ArcSine(-0.5), -kPi / 6, 1e-15);
    EXPECT_TRUE(std::isnan(ArcSine(-2.0)));
    EXPECT_NEAR(static_cast<double>(ArcSine(0.5L)), kPi / 6, 1e-15);
    // The arguments are y and then x: y = 0 with x = -1 points along negative x, which is pi.
    EXPECT_NEAR(ArcTangent2(0.0, -1.0), kPi, 1e-15);
    EXPECT_NEAR(ArcTangent2(1.0, 1.0), kPi / 4, 1e-15);
    EXPECT_NEAR(static_cast<double>(ArcTangent2(-1.0L, 0.0L)), -kPi / 2, 1e-15);
    EXPECT_EQ(InvSqrt(4), 0.5);
    EXPECT_TRUE(std::isinf(InvSqrt(0)));
}

TEST(ScalarFunctions, TruncAndRoundIgnoreOrFollowTheRoundingMode) {
    // Values that do not fit an int, and NaN, give INT_MIN whatever their sign, so callers cannot
    // tell them from a real INT_MIN.
    const struct {
        float in;
        int trunc;
    } truncs[] = {{-2.7f, -2}, {2.7f, 2}, {-0.5f, 0}, {1e10f, INT_MIN}, {-1e10f, INT_MIN}, {kNaN, INT_MIN}};
    for (const auto& c : truncs) EXPECT_EQ(TruncToInt(c.in), c.trunc) << c.in;
    EXPECT_EQ(static_cast<double>(IntPartX(-3.9L)), -3);
    // 1e20 is beyond even a 64-bit integer, so the integer part has to stay in floating point all
    // the way.
    EXPECT_EQ(static_cast<double>(IntPartX(1e20L + 0.5L)), 1e20);

    // In the default mode a half goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4.
    EXPECT_EQ(RoundToInt(2.5), 2);
    EXPECT_EQ(RoundToInt(3.5), 4);
    EXPECT_EQ(RoundToInt(-2.5), -2);
    EXPECT_EQ(RoundToInt(-2.6), -3);
    EXPECT_EQ(RoundToInt(1e12), INT_MIN);
    EXPECT_EQ(RoundToInt(std::nan("")), INT_MIN);

    // The results are collected first and checked after the saved mode is back, so the test
    // framework's own arithmetic does not run under a changed rounding mode.
    const int saved = std::fegetround();
    std::fesetround(FE_UPWARD);
    const int truncUp = TruncToInt(-2.7f);
    // 2.1 goes up to 3 here and 2.9 goes down to 2 below, both the opposite of rounding to
    // nearest.
    const int roundUp = RoundToInt(2.1);
    std::fesetround(FE_DOWNWARD);
    const int truncDown = TruncToInt(2.7f);
    const int roundDown = RoundToInt(2.9);
    std::fesetround(saved);
    EXPECT_EQ(truncUp, -2);
    EXPECT_EQ(roundUp, 3);
    EXPECT_EQ(truncDown, 2);
    EXPECT_EQ(roundDown, 2);
}

TEST(ScalarFunctions, PowerOfSpecialCases) {
    // An exponent of zero gives 1 for any base in the table, even 0 and NaN.
    const struct {
        double base, exponent;
        float want;
    } cases[] = {{2, 10, 1024}, {0, 0, 1}, {5, 0, 1}, {kNaN, 0, 1}, {0, 3, 0}, {9, 0.5, 3}, {2, -1, 0.5f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(PowerOf(c.base, c.exponent), c.want) << c.base << "^" << c.exponent;
    // A negative base gives NaN even with a whole exponent, where std::pow(-2, 2) would give 4.
    EXPECT_TRUE(std::isnan(PowerOf(-2, 2)));
    EXPECT_TRUE(std::isinf(PowerOf(0, -1)));
}

TEST(ScalarFunctions, MaxOfThreeAndClamp) {
    // The largest value takes each position in turn; the negative case rules out a maximum that
    // starts from zero.
    EXPECT_EQ(MaxOfThree(1, 3, 2), 3);
    EXPECT_EQ(MaxOfThree(3, 1, 2), 3);
    EXPECT_EQ(MaxOfThree(1, 2, 3), 3);
    EXPECT_EQ(MaxOfThree(-1, -2, -3), -1);
    EXPECT_EQ(ClampFloat(5, 0, 10), 5);
    EXPECT_EQ(ClampFloat(-1, 0, 10), 0);
    EXPECT_EQ(ClampFloat(11, 0, 10), 10);
    // The lower bound is tested first, so crossed bounds give min for anything below it.
    EXPECT_EQ(ClampFloat(5, 10, 0), 10);
}

}  // namespace
}  // namespace tovaro
