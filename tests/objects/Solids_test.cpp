// Frustrum and torus without OpenGL: the frustrum's linked heights and "FrustrumSize", the
// torus' counts, its box, and its exact ray test against rings of several sizes and places.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <tovaro/component/Filer.h>
#include <tovaro/objects/Frustrum.h>
#include <tovaro/objects/Torus.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using testing::TBuilt;

TEST(Frustrum, HeightAndApexHeightPushEachOther) {
    TComponent form;
    auto* f = new TFrustrum(&form);
    f->SetHeight(2);
    EXPECT_FLOAT_EQ(f->Height(), 2);
    EXPECT_FLOAT_EQ(f->ApexHeight(), 2);
    f->SetApexHeight(0.25f);
    EXPECT_FLOAT_EQ(f->ApexHeight(), 0.25f);
    EXPECT_FLOAT_EQ(f->Height(), 0.25f);
}

TEST(Frustrum, NegativeSizesAreRefusedSilently) {
    TComponent form;
    auto* f = new TBuilt<TFrustrum>(&form);
    f->MarkBuilt();
    f->SetApexHeight(-1);
    f->SetHeight(-1);
    f->SetBaseWidth(-1);
    f->SetBaseDepth(-1);
    f->SetBaseWidth(std::nanf(""));
    EXPECT_FLOAT_EQ(f->ApexHeight(), 1);
    EXPECT_FLOAT_EQ(f->Height(), 0.5f);
    EXPECT_FLOAT_EQ(f->BaseWidth(), 1);
    EXPECT_FLOAT_EQ(f->BaseDepth(), 1);
    EXPECT_FALSE(f->Stale());
    f->SetBaseDepth(3);
    EXPECT_TRUE(f->Stale());
}

TEST(Frustrum, FrustrumSizeIsSixteenBytesWrittenOnlyAwayFromTheInitialSizes) {
    TComponent form;
    auto* f = new TFrustrum(&form);
    EXPECT_FALSE(f->StoresFrustrumSize()) << "the default frustrum stores no size";
    f->SetBaseWidth(2);
    ASSERT_TRUE(f->StoresFrustrumSize());
    std::uint8_t bytes[16];
    f->WriteFrustrumSize(bytes);
    // ApexHeight 1, BaseDepth 1, BaseWidth 2, Height 0.5.
    const std::uint8_t expected[16] = {0, 0, 0x80, 0x3f, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0, 0, 0, 0x3f};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 16), std::vector<std::uint8_t>(expected, expected + 16));

    auto* g = new TFrustrum(&form);
    g->ReadFrustrumSize(bytes, 16);
    EXPECT_FLOAT_EQ(g->BaseWidth(), 2);
    EXPECT_FLOAT_EQ(g->Height(), 0.5f);
    EXPECT_THROW(g->ReadFrustrumSize(bytes, 12), EReadError);
    EXPECT_THROW(g->ReadFrustrumSize(bytes, 0), EReadError);
    EXPECT_FLOAT_EQ(g->BaseWidth(), 2);
}

TEST(Frustrum, AssignCopiesSizesPartsAndNormals) {
    TComponent form;
    auto* f = new TFrustrum(&form);
    f->SetHeight(3);
    f->SetBaseDepth(0.5f);
    f->SetParts(TFrustrumParts{fpTop});
    f->SetNormalDirection(ndInside);
    auto* g = new TFrustrum(&form);
    g->Assign(f);
    EXPECT_FLOAT_EQ(g->ApexHeight(), 3);
    EXPECT_FLOAT_EQ(g->Height(), 3);
    EXPECT_FLOAT_EQ(g->BaseDepth(), 0.5f);
    EXPECT_EQ(g->Parts(), TFrustrumParts{fpTop});
    EXPECT_EQ(g->NormalDirection(), ndInside);
}

TEST(Torus, SettersStaleTheListAndRaiseTheCounts) {
    TComponent form;
    auto* t = new TBuilt<TTorus>(&form);
    t->MarkBuilt();
    t->SetRings(25);
    t->SetSides(15);
    t->SetMinorRadius(0.1f);
    t->SetMajorRadius(0.4f);
    EXPECT_FALSE(t->Stale());
    for (auto change : {+[](TTorus& x) { x.SetRings(7); }, +[](TTorus& x) { x.SetSides(5); },
                        +[](TTorus& x) { x.SetMinorRadius(1); }, +[](TTorus& x) { x.SetMajorRadius(2); }}) {
        t->MarkBuilt();
        change(*t);
        EXPECT_TRUE(t->Stale());
    }
}

TEST(Torus, TheBoxFollowsTheRingAsDrawnInTheXYPlane) {
    TComponent form;
    auto* t = new TTorus(&form);
    t->SetMajorRadius(-0.4f);
    t->Scale()->SetVectorXYZ(1, 2, 3);
    const TVec4f e = t->AxisAlignedHalfExtents();
    EXPECT_FLOAT_EQ(e.x, 0.5f);
    EXPECT_FLOAT_EQ(e.y, 1.0f);
    EXPECT_FLOAT_EQ(e.z, 0.3f);
    EXPECT_FLOAT_EQ(e.w, 0);
    EXPECT_FLOAT_EQ(t->BoundingRadius(), 1.0f);
}

// A torus placed in a scene, and rays through it with answers from the ring's geometry.
class TorusRay : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new TGLScene(&form);
        torus = new TTorus(&form);
        scene->ObjectRoot()->AppendChild(torus);
    }
    TComponent form;
    TGLScene* scene = nullptr;
    TTorus* torus = nullptr;
};

TEST_F(TorusRay, TheDefaultRingIsFirstHitAtItsOuterEdge) {
    TVec4f hit, normal;
    ASSERT_TRUE(torus->IntersectRay({-1, 0, 0, 1}, {1, 0, 0, 0}, &hit, &normal));
    EXPECT_NEAR(hit.x, -0.5f, 1e-5);
    EXPECT_NEAR(hit.y, 0, 1e-5);
    EXPECT_NEAR(hit.z, 0, 1e-5);
    EXPECT_NEAR(hit.w, 1, 1e-6);
    EXPECT_NEAR(normal.x, -0.1f, 1e-5) << "from the tube's centre to the hit, as long as the minor radius";
    EXPECT_NEAR(normal.y, 0, 1e-5);
    EXPECT_NEAR(normal.w, 0, 1e-6);
}

struct TRingCase {
    float major, minor;
};

// For each ring: rays whose answers follow from the ring's two radii alone.
TEST_F(TorusRay, RingsOfSeveralSizesAreHitWhereTheirGeometrySays) {
    const TRingCase rings[] = {{0.4f, 0.1f}, {2, 0.5f}, {1, 0.9f}, {3, 0.01f}};
    for (const TRingCase& ring : rings) {
        torus->SetMajorRadius(ring.major);
        torus->SetMinorRadius(ring.minor);
        const float R = ring.major, r = ring.minor;
        const std::string what = "R " + std::to_string(R) + ", r " + std::to_string(r);
        TVec4f hit{}, normal{};
        // From far outside along -x: the outer edge.
        ASSERT_TRUE(torus->IntersectRay({-10, 0, 0, 1}, {1, 0, 0, 0}, &hit, &normal)) << what;
        EXPECT_NEAR(hit.x, -(R + r), 1e-4 * R) << what;
        // From the centre of the hole outwards: the inner edge, with the normal towards the hole.
        ASSERT_TRUE(torus->IntersectRay({0, 0, 0, 1}, {0, 1, 0, 0}, &hit, &normal)) << what;
        EXPECT_NEAR(hit.y, R - r, 1e-4 * R) << what;
        EXPECT_LT(normal.y, 0) << what;
        EXPECT_NEAR(normal.y, -r, 1e-3 * R) << what;
        // Down the axis through the hole: nothing.
        EXPECT_FALSE(torus->IntersectRay({0, 0, -10, 1}, {0, 0, 1, 0}, &hit, &normal)) << what;
        // Parallel to the axis through the tube's centre circle: the tube's underside.
        ASSERT_TRUE(torus->IntersectRay({R, 0, -10, 1}, {0, 0, 1, 0}, &hit, &normal)) << what;
        EXPECT_NEAR(hit.z, -r, 1e-4 * R) << what;
        EXPECT_NEAR(normal.z, -r, 1e-3 * R) << what;
        // Grazing the top of the tube: just inside it is hit where the tube is that wide, just
        // above it is missed.
        const float z = 0.9f * r;
        ASSERT_TRUE(torus->IntersectRay({-10, 0, z, 1}, {1, 0, 0, 0}, &hit, &normal)) << what;
        EXPECT_NEAR(hit.x, -(R + std::sqrt(r * r - z * z)), 1e-3 * R) << what;
        EXPECT_FALSE(torus->IntersectRay({-10, 0, 1.1f * r, 1}, {1, 0, 0, 0}, &hit, &normal)) << what;
        // Past the ring, or pointing away from it: nothing ahead.
        EXPECT_FALSE(torus->IntersectRay({R + r + 1, 0, 0, 1}, {1, 0, 0, 0}, &hit, &normal)) << what;
        // A chord of the ring: y = R, entering the tube at the x that makes the ring radius R + r.
        ASSERT_TRUE(torus->IntersectRay({-10, R, 0, 1}, {1, 0, 0, 0}, &hit, &normal)) << what;
        EXPECT_NEAR(hit.x, -std::sqrt((R + r) * (R + r) - R * R), 1e-3 * R) << what;
    }
}

TEST_F(TorusRay, FromInsideTheTubeTheExitIsReported) {
    TVec4f hit;
    ASSERT_TRUE(torus->IntersectRay({-0.4f, 0, 0, 1}, {0, 0, 1, 0}, &hit, nullptr));
    EXPECT_NEAR(hit.z, 0.1f, 1e-5);
    EXPECT_NEAR(hit.x, -0.4f, 1e-5);
}

TEST_F(TorusRay, AMovedAndScaledRingIsHitInTheWorld) {
    torus->Position()->SetPointXYZ(2, 3, 4);
    torus->Scale()->SetVectorXYZ(2, 2, 2);
    TVec4f hit, normal;
    // In the world the ring has radii 0.8 and 0.2 around (2, 3, 4); the ray vector need not be
    // of unit length.
    ASSERT_TRUE(torus->IntersectRay({-5, 3, 4, 1}, {3, 0, 0, 0}, &hit, &normal));
    EXPECT_NEAR(hit.x, 1.0f, 1e-4);
    EXPECT_NEAR(hit.y, 3, 1e-4);
    EXPECT_NEAR(hit.z, 4, 1e-4);
    EXPECT_NEAR(normal.x, -0.2f, 1e-4) << "the local normal carried into the world";
    // Turned to stand in the XZ plane (local Z along world -Y): the axis ray now runs along y.
    torus->Up()->SetVectorXYZ(0, 0, 1);
    torus->Direction()->SetVectorXYZ(0, -1, 0);
    EXPECT_FALSE(torus->IntersectRay({2, -5, 4, 1}, {0, 1, 0, 0}, &hit, &normal)) << "through the hole";
    ASSERT_TRUE(torus->IntersectRay({2, 3, -5, 1}, {0, 0, 1, 0}, &hit, &normal));
    EXPECT_NEAR(hit.z, 3.0f, 1e-4);
    TVec4f untouched{9, 9, 9, 9};
    EXPECT_FALSE(torus->IntersectRay({2, 3, 10, 1}, {0, 0, 1, 0}, &untouched, &untouched));
    EXPECT_FLOAT_EQ(untouched.x, 9);
}

}  // namespace
}  // namespace tovaro
