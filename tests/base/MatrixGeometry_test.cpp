#include <tovaro/base/MatrixGeometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <tovaro/base/Quaternion.h>
#include <tovaro/base/VectorGeometry.h>

namespace tovaro {
namespace {

constexpr double kPi = std::numbers::pi;

TMat4f Rows(TVec4f r0, TVec4f r1, TVec4f r2, TVec4f r3) { return TMat4f{{r0, r1, r2, r3}}; }

TMat4f Translation(float x, float y, float z) {
    TMat4f m = IdentityMatrix;
    m.m[3] = {x, y, z, 1};
    return m;
}

TMat4f Diagonal(float a, float b, float c, float d) {
    return Rows({a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d});
}

void ExpectMat(const TMat4f& got, const TMat4f& want, float tol = 0) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], tol) << "[" << i << "][" << j << "]";
    }
}

// A dense matrix and a sparse one whose product was worked out by hand.
const TMat4f kA = Rows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
const TMat4f kB = Rows({1, 0, 2, 0}, {0, 1, 0, 3}, {4, 0, 1, 0}, {0, 5, 0, 1});
const TMat4f kAB = Rows({13, 22, 5, 10}, {33, 46, 17, 26}, {53, 70, 29, 42}, {73, 94, 41, 58});

TEST(MatrixConvention, MemoryOrderIsRowAfterRowAndTranslationIsRowThree) {
    const TMat4f t = Translation(7, 8, 9);
    EXPECT_EQ(t.data()[12], 7);
    EXPECT_EQ(t.data()[13], 8);
    EXPECT_EQ(t.data()[14], 9);
    EXPECT_EQ(kA.data()[4 * 2 + 1], 10);  // element (2, 1)
}

TEST(MatrixProduct, HandWorkedProductAndAliasing) {
    ExpectMat(Mat4Product(kA, kB), kAB);
    TMat4f a = kA, b = kB;
    Mat4ProductSafe(a, b, a);
    ExpectMat(a, kAB);
    a = kA;
    Mat4ProductSafe(a, b, b);
    ExpectMat(b, kAB);
    // A * B applies A first: scale then translate.
    const TMat4f st = Mat4Product(Diagonal(2, 3, 4, 1), Translation(1, 2, 3));
    const TVec3f p = Mat4TransformPoint3({1, 1, 1}, st);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 5);
    EXPECT_EQ(p.z, 7);
}

TEST(MatrixProduct, SumsRunInSingleInPairs) {
    // (1e8 * 1 + 1 * 1) + (-1e8 * 1 + 0): the 1 is lost in the first single sum. Summed in double
    // or with the 1 paired with -1e8 the element would be 1; the packed and the portable forms
    // must agree on this order, or their results would differ.
    const TMat4f a = Rows({1e8f, 1, -1e8f, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    const TMat4f b = Rows({1, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 1});
    EXPECT_EQ(Mat4Product(a, b).m[0][0], 0);
    EXPECT_EQ(Mat4TransformVec4({1e8f, 1, -1e8f, 0}, b).x, 0);
    EXPECT_EQ(Mat4TransformPoint3({1e8f, 1, -1e8f}, b).x, 0);
}

TEST(MatrixTransform, VectorsTakeRowThreeOnlyThroughW) {
    const TVec4f p = Mat4TransformVec4({1, 2, 3, 1}, kA);
    EXPECT_EQ(p.x, 51);
    EXPECT_EQ(p.y, 58);
    EXPECT_EQ(p.z, 65);
    EXPECT_EQ(p.w, 72);
    const TVec4f v = Mat4TransformVec4({1, 2, 3, 0}, kA);
    EXPECT_EQ(v.x, 38);
    EXPECT_EQ(v.w, 56);
    // The point form adds row 3 and never reads column 3.
    const TVec3f q = Mat4TransformPoint3({1, 2, 3}, kA);
    EXPECT_EQ(q.x, 51);
    EXPECT_EQ(q.y, 58);
    EXPECT_EQ(q.z, 65);
    const TMat4f affine = Mat4Product(Mat4FromAxisAngle(TVec3f{1, 2, 3}, 0.4), Translation(-4, 5, 6));
    const TVec3f o = Mat4TransformPoint3({0, 0, 0}, affine);
    EXPECT_EQ(o.x, -4);
    EXPECT_EQ(o.y, 5);
    EXPECT_EQ(o.z, 6);
}

TEST(MatrixBasics, TransposeAndScaleAll) {
    TMat4f t = kA;
    Mat4Transpose(t);
    ExpectMat(t, Rows({1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}));
    TMat4f s = kB;
    Mat4ScaleAll(s, -0.5);
    ExpectMat(s, Rows({-0.5f, 0, -1, 0}, {0, -0.5f, 0, -1.5f}, {-2, 0, -0.5f, 0}, {0, -2.5f, 0, -0.5f}));
}

TEST(MatrixDeterminant, TableOfHandValues) {
    const struct {
        const char* name;
        TMat4f m;
        float det;
    } cases[] = {
        {"identity", IdentityMatrix, 1},
        {"diagonal", Diagonal(2, 3, 4, 5), 120},
        {"rows in progression", kA, 0},
        {"two interleaved 2x2 blocks", kB, (1 - 2 * 4) * (1 - 3 * 5)},
        {"upper triangular", Rows({1, 2, 3, 4}, {0, 5, 6, 7}, {0, 0, 8, 9}, {0, 0, 0, 10}), 400},
        {"rows 0 and 1 swapped", Rows({0, 5, 6, 7}, {1, 2, 3, 4}, {0, 0, 8, 9}, {0, 0, 0, 10}), -400},
        {"coupled corners", Rows({2, 0, 0, 1}, {0, 3, 0, 0}, {0, 0, 4, 0}, {1, 0, 0, 1}), 12},
    };
    for (const auto& c : cases) EXPECT_EQ(Mat4Determinant(c.m), c.det) << c.name;
    // 1e20 squared overflows a single; the product of all four is 1.
    EXPECT_NEAR(Mat4Determinant(Diagonal(1e20f, 1e20f, 1e-20f, 1e-20f)), 1, 1e-6);
}

TEST(MatrixAdjugate, IsTheTransposedCofactorMatrix) {
    TMat4f d = Diagonal(2, 3, 4, 5);
    Mat4Adjugate(d);
    ExpectMat(d, Diagonal(60, 40, 30, 24));
    // A shear with determinant 1: its adjugate is its inverse, and a transposition slip would
    // put the -2 at (1, 0).
    TMat4f shear = Rows({1, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    Mat4Adjugate(shear);
    ExpectMat(shear, Rows({1, -2, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}));
    TMat4f t = Translation(1, 2, 3);
    Mat4Adjugate(t);
    ExpectMat(t, Translation(-1, -2, -3));
    // M * adj(M) = det(M) * I for a dense matrix.
    const TMat4f m = Rows({2, -1, 0, 3}, {1, 4, 2, 0}, {0, 3, 1, -2}, {5, 0, 1, 1});
    TMat4f adj = m;
    Mat4Adjugate(adj);
    const float det = Mat4Determinant(m);
    ASSERT_NE(det, 0);
    ExpectMat(Mat4Product(m, adj), Diagonal(det, det, det, det), 1e-4f);
}

TEST(MatrixInvert, SingularAndTinyDeterminantsGiveTheIdentity) {
    const struct {
        const char* name;
        TMat4f m;
    } singular[] = {
        {"zero row", Rows({1, 2, 3, 4}, {0, 0, 0, 0}, {5, 6, 7, 8}, {1, 0, 0, 1})},
        {"rows in progression", kA},
        {"zero matrix", Diagonal(0, 0, 0, 0)},
        {"determinant 1e-44", Diagonal(1e-11f, 1e-11f, 1e-11f, 1e-11f)},
        // 5e-41 is below the threshold 9.99995e-41 though both are subnormal singles.
        {"determinant 5e-41", Diagonal(1e-10f, 1e-10f, 1e-10f, 0.5e-10f)},
    };
    for (const auto& c : singular) {
        TMat4f m = c.m;
        Mat4Invert(m);
        ExpectMat(m, IdentityMatrix);
    }
    // 2e-40 is above the threshold: inverted. The determinant is a subnormal single, so the
    // inverse is worked in double (1/d overflows a single here).
    TMat4f small = Diagonal(1e-10f, 1e-10f, 1e-10f, 2e-10f);
    Mat4Invert(small);
    EXPECT_NEAR(small.m[0][0] / 1e10, 1, 1e-5);
    EXPECT_NEAR(small.m[3][3] / 5e9, 1, 1e-5);
}

TEST(MatrixInvert, SingularMatricesGiveTheIdentityInSinglePrecisionToo) {
    // Singular matrices whose determinant is exactly 0 in any precision, as it must stay in single
    // precision too (a rounding residue would pass the threshold and blow the inverse up): a zero
    // row or column anywhere, and equal last rows, whose shared 2x2 determinants all vanish.
    const struct {
        const char* name;
        TMat4f m;
    } cases[] = {
        {"zero row 0", Rows({0, 0, 0, 0}, {0.3f, 1, 0.7f, 0}, {0.1f, 0.2f, 1, 0}, {4, 5, 6, 1})},
        {"zero row 3", Rows({1, 0.3f, 0.1f, 0}, {0.3f, 1, 0.7f, 0}, {0.1f, 0.2f, 1, 0}, {0, 0, 0, 0})},
        {"zero column 1", Rows({1, 0, 0.1f, 0}, {0.3f, 0, 0.7f, 0}, {0.1f, 0, 1, 0}, {4, 0, 6, 1})},
        {"zero column 3", Rows({1, 0.3f, 0.1f, 0}, {0.3f, 1, 0.7f, 0}, {0.1f, 0.2f, 1, 0}, {4, 5, 6, 0})},
        {"rows 2 and 3 equal", Rows({1, 0.3f, 0.1f, 0}, {0.3f, 1, 0.7f, 0}, {4, 5, 6, 1}, {4, 5, 6, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMat4f m = c.m;
        Mat4Invert(m);
        ExpectMat(m, IdentityMatrix);
    }
}

TEST(MatrixInvert, RegularMatrices) {
    TMat4f t = Translation(1, 2, 3);
    Mat4Invert(t);
    ExpectMat(t, Translation(-1, -2, -3));
    TMat4f d = Diagonal(2, 4, 8, 1);
    Mat4Invert(d);
    ExpectMat(d, Diagonal(0.5f, 0.25f, 0.125f, 1));
    // A scaled rotation with translation: the product with the original is the identity.
    TMat4f rot = Mat4FromAxisAngle(TVec3f{1, 2, 3}, 0.7);
    Mat4ScaleAll(rot, 2.5);
    rot.m[3] = {4, -5, 6, 1};
    TMat4f inv = rot;
    Mat4Invert(inv);
    ExpectMat(Mat4Product(rot, inv), IdentityMatrix, 2e-6f);
    ExpectMat(Mat4Product(inv, rot), IdentityMatrix, 2e-6f);
    // A determinant beyond the single range (1e48) is worked in double and rounded to single as
    // the threshold test expects: it overflows, and its reciprocal is 0.
    TMat4f huge = Diagonal(1e12f, 1e12f, 1e12f, 1e12f);
    Mat4Invert(huge);
    ExpectMat(huge, Diagonal(0, 0, 0, 0));
    // Large but in range: the inverse of a scene-sized scale and translation.
    TMat4f world = Diagonal(1000, 1000, 1000, 1);
    world.m[3] = {5000, -2000, 300, 1};
    Mat4Invert(world);
    TMat4f want = Diagonal(0.001f, 0.001f, 0.001f, 1);
    want.m[3] = {-5, 2, -0.3f, 1};
    ExpectMat(world, want, 1e-6f);
}

TEST(MatrixInvertRigid, ScaledTransposeAndMovedTranslation) {
    ExpectMat(Mat4InvertRigid(Translation(1, 2, 3)), Translation(-1, -2, -3));
    // Quarter turn scaled by 2, translated by (1, 2, 3); the inverse worked out by hand.
    const TMat4f m = Rows({0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1});
    const TMat4f want = Rows({0, -0.5f, 0, 0}, {0.5f, 0, 0, 0}, {0, 0, 0.5f, 0}, {-1, 0.5f, -1.5f, 1});
    ExpectMat(Mat4InvertRigid(m), want);
    ExpectMat(Mat4Product(m, want), IdentityMatrix);
    TMat4f inPlace = m;
    Mat4InvertRigid(inPlace, inPlace);
    ExpectMat(inPlace, want);
    // Row 0 of zero length: identity.
    ExpectMat(Mat4InvertRigid(Rows({0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 5, 5, 1})), IdentityMatrix);
}

TEST(MatrixFromAxisAngle, TurnsByMinusTheAngle) {
    // Right-handed +90 degrees about Z takes X to Y; this matrix takes it to -Y.
    const TVec4f x = Mat4TransformVec4({1, 0, 0, 0}, Mat4FromAxisAngle(ZVector, kPi / 2));
    EXPECT_NEAR(x.x, 0, 1e-7);
    EXPECT_NEAR(x.y, -1, 1e-7);
    EXPECT_NEAR(x.z, 0, 1e-7);
    EXPECT_EQ(x.w, 0);
    // An unnormalised axis is normalised: about X, Y goes to -Z.
    const TVec4f y = Mat4TransformVec4({0, 1, 0, 0}, Mat4FromAxisAngle(TVec3f{5, 0, 0}, kPi / 2));
    EXPECT_NEAR(y.y, 0, 1e-7);
    EXPECT_NEAR(y.z, -1, 1e-7);
    // The diagonal axis (1,1,1) by 120 degrees cycles the axes: X to Z under -120.
    const TVec4f c = Mat4TransformVec4({1, 0, 0, 0}, Mat4FromAxisAngle(TVec4f{1, 1, 1, 0}, 2 * kPi / 3));
    EXPECT_NEAR(c.x, 0, 1e-6);
    EXPECT_NEAR(c.y, 0, 1e-6);
    EXPECT_NEAR(c.z, 1, 1e-6);
    const TMat4f bad = Mat4FromAxisAngle(TVec3f{0, 0, 0}, 1);
    EXPECT_TRUE(std::isnan(bad.m[0][0]));
}

TEST(MatrixFromScaleOffset, DiagonalAndTranslationRow) {
    ExpectMat(Mat4FromScaleOffset(TVec4f{2, 3, 4, 9}, TVec4f{5, 6, 7, 9}),
              Rows({2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}));
    ExpectMat(Mat4FromScaleOffset(TVec3f{-1, 1, 0.5f}, TVec3f{0, 0, 1}),
              Rows({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 1, 1}));
}

TEST(MatrixOrthonormalize, RowOneKeepsItsDirection) {
    // Rows 0 and 1 not perpendicular: the rebuild trusts them as they are, so row 2 is row 0
    // x row 1 (not unit) and row 0 then row 1 x row 2, all by hand.
    const float r = static_cast<float>(1 / std::sqrt(2.0));
    TMat4f m = Rows({2, 0, 0, 5}, {1, 1, 0, 7}, {3, 3, 3, 3}, {9, 9, 9, 9});
    Mat4Orthonormalize(m);
    ExpectMat(m, Rows({0.5f, -0.5f, 0, 0}, {r, r, 0, 0}, {0, 0, r, 0}, {0, 0, 0, 1}), 1e-7f);
    // A scaled rotation with translation comes back as the pure rotation.
    const TMat4f rot = Mat4FromAxisAngle(TVec3f{1, -2, 0.5f}, 1.1);
    TMat4f scaled = rot;
    Mat4ScaleAll(scaled, 3);
    scaled.m[3] = {1, 2, 3, 1};
    Mat4Orthonormalize(scaled);
    ExpectMat(scaled, rot, 1e-6f);
}

// Row-vector forms of the right-handed rotations about the axes (the transposes of the usual
// column-vector matrices), for building decomposition inputs independently of the library.
TMat4f RowRotX(double deg) {
    const float c = static_cast<float>(std::cos(deg * kPi / 180)), s = static_cast<float>(std::sin(deg * kPi / 180));
    return Rows({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1});
}
TMat4f RowRotY(double deg) {
    const float c = static_cast<float>(std::cos(deg * kPi / 180)), s = static_cast<float>(std::sin(deg * kPi / 180));
    return Rows({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1});
}
TMat4f RowRotZ(double deg) {
    const float c = static_cast<float>(std::cos(deg * kPi / 180)), s = static_cast<float>(std::sin(deg * kPi / 180));
    return Rows({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
}

void ExpectParts(const TDecomposition& got, const TDecomposition& want, float tol) {
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(got[k], want[k], tol) << "part " << k;
}

TEST(MatrixDecompose, ScaleShearTranslationAndPerspective) {
    const float r6 = static_cast<float>(kPi / 6);
    const struct {
        const char* name;
        TMat4f m;
        TDecomposition want;
    } cases[] = {
        // Scale entries are squared row lengths.
        {"scale and translation", Rows({2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}),
         {4, 9, 16, 0, 0, 0, 0, 0, 0, 5, 6, 7, 0, 0, 0, 0}},
        {"same, everything doubled", Rows({4, 0, 0, 0}, {0, 6, 0, 0}, {0, 0, 8, 0}, {10, 12, 14, 2}),
         {4, 9, 16, 0, 0, 0, 0, 0, 0, 5, 6, 7, 0, 0, 0, 0}},
        {"shear xy", Rows({1, 0, 0, 0}, {2, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}),
         {1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Row 2 = (1, 0, 2): after removing its part along row 0 it is (0, 0, 2), squared length 4.
        {"shear xz", Rows({1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 2, 0}, {0, 0, 0, 1}),
         {1, 1, 4, 0, 0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"quarter turn about z", Rows({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}),
         {1, 1, 1, 0, 0, 0, 0, 0, static_cast<float>(kPi / 2), 0, 0, 0, 0, 0, 0, 0}},
        {"x 30 degrees", RowRotX(30), {1, 1, 1, 0, 0, 0, r6, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Perspective row (0, 0, 0.5, 1) seen through the inverse transpose of diag(2, 2, 2, 1).
        {"perspective", Rows({2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0.5f}, {0, 0, 0, 1}),
         {4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDecomposition parts{};
        ASSERT_TRUE(Mat4Decompose(c.m, parts));
        ExpectParts(parts, c.want, 1e-6f);
    }
}

TEST(MatrixDecompose, RotationAnglesOfXThenYThenZ) {
    // x first, then y, then z under v * M; the angles come back as parts 6..8.
    const TMat4f m = Mat4Product(Mat4Product(RowRotX(10), RowRotY(20)), RowRotZ(30));
    TDecomposition parts{};
    ASSERT_TRUE(Mat4Decompose(m, parts));
    EXPECT_NEAR(parts[6], 10 * kPi / 180, 1e-6);
    EXPECT_NEAR(parts[7], 20 * kPi / 180, 1e-6);
    EXPECT_NEAR(parts[8], 30 * kPi / 180, 1e-6);
    // The same rotation built from a quaternion in z-y-x order.
    ASSERT_TRUE(Mat4Decompose(QuatToMat4(QuatFromEulerDeg(10, 20, 30, rotZYX)), parts));
    EXPECT_NEAR(parts[6], 10 * kPi / 180, 1e-6);
    EXPECT_NEAR(parts[7], 20 * kPi / 180, 1e-6);
    EXPECT_NEAR(parts[8], 30 * kPi / 180, 1e-6);
}

TEST(MatrixDecompose, ReflectionNegatesTheScales) {
    TDecomposition parts{};
    ASSERT_TRUE(Mat4Decompose(Diagonal(-1, 1, 1, 1), parts));
    EXPECT_EQ(parts[0], -1);
    EXPECT_EQ(parts[1], -1);
    EXPECT_EQ(parts[2], -1);
    // Rows become (1, 0, 0), (0, -1, 0), (0, 0, -1): a half turn about x.
    EXPECT_NEAR(std::fabs(parts[6]), kPi, 1e-6);
    EXPECT_EQ(parts[7], 0);
    EXPECT_EQ(parts[8], 0);
}

TEST(MatrixDecompose, GimbalLockPutsTheFreeAngleOnX) {
    // y at +90 then the x turn of 30 degrees: only x - z is defined, and z is reported as 0.
    // An exact cosine test would never see the lock and read atan2(0, 0) for both angles.
    const struct {
        const char* name;
        TMat4f m;
        float y;
    } cases[] = {
        {"+90", Mat4Product(RowRotX(30), RowRotY(90)), static_cast<float>(kPi / 2)},
        {"-90", Mat4Product(RowRotX(30), RowRotY(-90)), static_cast<float>(-kPi / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMat4f m = c.m;
        m.m[0] = {0, 0, c.y > 0 ? -1.0f : 1.0f, 0};  // exactly locked, no rounding noise
        TDecomposition parts{};
        ASSERT_TRUE(Mat4Decompose(m, parts));
        EXPECT_NEAR(parts[7], c.y, 1e-6);
        EXPECT_NEAR(parts[6], kPi / 6, 1e-6);
        EXPECT_EQ(parts[8], 0);
        // Rebuilding from the reported angles gives the same matrix.
        ExpectMat(Mat4Product(Mat4Product(RowRotX(parts[6] * 180 / kPi), RowRotY(parts[7] * 180 / kPi)),
                              RowRotZ(parts[8] * 180 / kPi)),
                  m, 1e-6f);
    }
}

TEST(MatrixDecompose, DegenerateMatricesAreRefused) {
    TDecomposition parts{};
    EXPECT_FALSE(Mat4Decompose(Diagonal(1, 1, 1, 0), parts));
    EXPECT_FALSE(Mat4Decompose(Rows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 1}), parts));
    EXPECT_FALSE(Mat4Decompose(kA, parts));
}

}  // namespace
}  // namespace tovaro
