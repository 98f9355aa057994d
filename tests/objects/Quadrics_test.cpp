// Sphere, cone and cylinder without OpenGL: setters that stale the display list, sizes, hit tests
// with hand-worked answers, assignment.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Sphere.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using testing::TBuilt;

// w is compared as well, which tells points (1) from directions and extents (0).
void ExpectVec(const TVec4f& v, float x, float y, float z, float w, const std::string& what = "") {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.w, w, 1e-5f) << what;
}

// Each setter, given a new value, must mark the compiled list stale; given the current value it
// must not.
template <class T>
void ExpectSettersStaleTheList(const std::vector<std::pair<std::string, std::function<void(T&)>>>& changes) {
    TComponent form;
    for (const auto& [name, change] : changes) {
        // Every change gets an object of its own, so a list made stale by one setter cannot hide
        // another setter that fails to do it. MarkBuilt comes first so that Stale can only be the
        // work of the change.
        auto* object = new TBuilt<T>(&form);
        object->MarkBuilt();
        change(*object);
        EXPECT_TRUE(object->Stale()) << name << " must rebuild the display list";
    }
}

TEST(Sphere, EverySettingThatShapesItRebuildsTheList) {
    // Each value must differ from the default, or the setter has nothing to change and the check
    // fails. Fresh objects also keep the limits from clashing: Start 10 and Stop 10 are each tried
    // against the other's default.
    ExpectSettersStaleTheList<TSphere>({
        {"Radius", [](TSphere& s) { s.SetRadius(2); }},
        {"Slices", [](TSphere& s) { s.SetSlices(8); }},
        {"Stacks", [](TSphere& s) { s.SetStacks(8); }},
        {"Top", [](TSphere& s) { s.SetTop(10); }},
        {"Bottom", [](TSphere& s) { s.SetBottom(10); }},
        {"Start", [](TSphere& s) { s.SetStart(10); }},
        {"Stop", [](TSphere& s) { s.SetStop(10); }},
        {"TopCap", [](TSphere& s) { s.SetTopCap(ctFlat); }},
        {"BottomCap", [](TSphere& s) { s.SetBottomCap(ctCenter); }},
        {"Normals", [](TSphere& s) { s.SetNormals(nsFlat); }},
        {"NormalDirection", [](TSphere& s) { s.SetNormalDirection(ndInside); }},
    });
    TComponent form;
    auto* sphere = new TBuilt<TSphere>(&form);
    sphere->MarkBuilt();
    // These are the defaults, so each setter is given the value it already holds. This is the
    // other half of the rule, which the helper does not check.
    sphere->SetRadius(0.5f);
    sphere->SetSlices(16);
    sphere->SetStop(360);
    EXPECT_FALSE(sphere->Stale()) << "unchanged values keep the list";
}

TEST(Cylinders, EverySettingThatShapesThemRebuildsTheList) {
    ExpectSettersStaleTheList<TCylinder>({
        {"BottomRadius", [](TCylinder& c) { c.SetBottomRadius(2); }},
        {"TopRadius", [](TCylinder& c) { c.SetTopRadius(2); }},
        {"Height", [](TCylinder& c) { c.SetHeight(2); }},
        {"Slices", [](TCylinder& c) { c.SetSlices(3); }},
        {"Stacks", [](TCylinder& c) { c.SetStacks(3); }},
        {"Loops", [](TCylinder& c) { c.SetLoops(3); }},
        {"Parts", [](TCylinder& c) { c.SetParts(TCylinderParts{cyTop}); }},
        {"Alignment", [](TCylinder& c) { c.SetAlignment(caTop); }},
    });
    // The cone has a parts type of its own and so needs its own Parts entry; Height stands for the
    // settings it shares with the cylinder.
    ExpectSettersStaleTheList<TCone>({
        {"Parts", [](TCone& c) { c.SetParts(TConeParts{coBottom}); }},
        {"Height", [](TCone& c) { c.SetHeight(3); }},
    });
}

TEST(Cylinders, LoopsBelowOneAreIgnored) {
    TComponent form;
    auto* cylinder = new TBuilt<TCylinder>(&form);
    cylinder->MarkBuilt();
    // A count below one is dropped: it is neither stored nor allowed to stale the list. The
    // sphere's slices and stacks differ, as they turn 0 into 1 and keep negative values.
    cylinder->SetLoops(0);
    cylinder->SetLoops(-2);
    EXPECT_EQ(cylinder->Loops(), 1);
    EXPECT_FALSE(cylinder->Stale());
}

TEST(Quadrics, HalfExtentsFollowEachShape) {
    TComponent form;
    auto* sphere = new TSphere(&form);
    sphere->SetRadius(-2);
    sphere->Scale()->SetVectorXYZ(1, 2, 3);
    // The radius counts by its absolute value, then each axis is scaled: 2 * (1, 2, 3). With the
    // sign kept, the extents would be negative.
    ExpectVec(sphere->AxisAlignedHalfExtents(), 2, 4, 6, 0);

    auto* cone = new TCone(&form);
    cone->SetParts(TConeParts{coSides});
    cone->SetBottomRadius(-0.3f);
    cone->SetHeight(2.1f);
    cone->Scale()->SetVectorXYZ(2, 3, 4);
    // X and Z are the radius times the scale, 0.3 * 2 and 0.3 * 4. Y is half the height times the
    // scale, 1.05 * 3 = 3.15.
    ExpectVec(cone->AxisAlignedHalfExtents(), 0.6f, 3.15f, 1.2f, 0);

    auto* cylinder = new TCylinder(&form);
    cylinder->SetTopRadius(-0.75f);
    cylinder->SetBottomRadius(0.5f);
    // The wider end decides, again by absolute value: 0.75 beats 0.5. Once the top shrinks to
    // 0.25, the bottom's 0.5 takes over. Y stays at half the default height of 1.
    ExpectVec(cylinder->AxisAlignedHalfExtents(), 0.75f, 0.5f, 0.75f, 0);
    cylinder->SetTopRadius(0.25f);
    ExpectVec(cylinder->AxisAlignedHalfExtents(), 0.5f, 0.5f, 0.5f, 0);
}

TEST(Sphere, ARayHitsTheFullSphereWhateverTheLimits) {
    TComponent form;
    TGLScene* scene = new TGLScene(&form);
    auto* sphere = new TSphere(&form);
    scene->ObjectRoot()->AppendChild(sphere);
    sphere->SetRadius(2);
    sphere->Position()->SetPointXYZ(1, 0, 0);
    sphere->SetTop(0);  // a half sphere is still tested whole
    TVec4f hit, normal;
    ASSERT_TRUE(sphere->IntersectRay({-5, 0, 0, 1}, {1, 0, 0, 0}, &hit, &normal));
    // The centre is (1, 0, 0) and the radius 2, so the ray along +X enters at x = 1 - 2 = -1. The
    // normal is the hit minus the centre, (-2, 0, 0).
    ExpectVec(hit, -1, 0, 0, 1);
    ExpectVec(normal, -2, 0, 0, 0, "not normalised: as long as the radius");

    // From inside: the exit point. Upwards from the centre through the missing top half.
    ASSERT_TRUE(sphere->IntersectRay({1, 0, 0, 1}, {0, 1, 0, 0}, &hit, &normal));
    // The ray starts at the centre, so the entry point lies behind it and the exit at y = 2 is
    // reported, although Top = 0 means nothing is drawn there.
    ExpectVec(hit, 1, 2, 0, 1);

    // A scaled sphere is hit on its scaled surface, and the ray vector may have any length.
    sphere->Scale()->SetVectorXYZ(0.5f, 0.5f, 0.5f);
    // The radius is now 2 * 0.5 = 1, so the ray from below enters at y = -1. The direction's
    // length of 3 must not change the hit, and the normal may be left out with a null pointer.
    ASSERT_TRUE(sphere->IntersectRay({1, -5, 0, 1}, {0, 3, 0, 0}, &hit, nullptr));
    ExpectVec(hit, 1, -1, 0, 1);

    // The sevens show whether a miss writes to its outputs: at y = 1.5 the ray passes above the
    // scaled radius of 1, and both results must stay as they were.
    TVec4f untouched{7, 7, 7, 7};
    EXPECT_FALSE(sphere->IntersectRay({-5, 1.5f, 0, 1}, {1, 0, 0, 0}, &untouched, &untouched));
    ExpectVec(untouched, 7, 7, 7, 7);
    EXPECT_FALSE(sphere->IntersectRay({-5, 0, 0, 1}, {-1, 0, 0, 0}, nullptr, nullptr)) << "behind the start";
}

// googletest makes a new fixture for each test, so the alignment, parts and sizes set in one test
// do not reach the next. Within a test, hit and normal keep their values between rays.
class CylinderRay : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new TGLScene(&form);
        cylinder = new TCylinder(&form);
        scene->ObjectRoot()->AppendChild(cylinder);
    }
    TComponent form;
    TGLScene* scene = nullptr;
    TCylinder* cylinder = nullptr;
    TVec4f hit{}, normal{};
};

TEST_F(CylinderRay, ARayThroughBothCapsReportsTheTopCap) {
    // Radius 0.5, height 1, centred: caps at y = 0.5 and -0.5.
    ASSERT_TRUE(cylinder->IntersectRay({0.1f, 5, 0, 1}, {0, -1, 0, 0}, &hit, &normal));
    // The ray crosses both cap planes, at y = 0.5 and y = -0.5, and the crossing nearer to its
    // start is the one reported.
    ExpectVec(hit, 0.1f, 0.5f, 0, 1);
    ExpectVec(normal, 0, 1, 0, 0);
    // Slanted, still entering through the top: from (0, 2, 0) towards (0.2, -2, 0).
    ASSERT_TRUE(cylinder->IntersectRay({0, 2, 0, 1}, {0.05f, -1, 0, 0}, &hit, &normal));
    // Falling from y = 2 to 0.5 takes 1.5 times the direction, which moves x by 1.5 * 0.05 =
    // 0.075, well inside the radius of 0.5.
    ExpectVec(hit, 0.075f, 0.5f, 0, 1);
    ExpectVec(normal, 0, 1, 0, 0);
}

TEST_F(CylinderRay, FromBelowTheBottomCapIsHitAndFromTheSideTheSide) {
    ASSERT_TRUE(cylinder->IntersectRay({0, -3, 0.2f, 1}, {0, 1, 0, 0}, &hit, &normal));
    ExpectVec(hit, 0, -0.5f, 0.2f, 1);
    ExpectVec(normal, 0, -1, 0, 0);
    ASSERT_TRUE(cylinder->IntersectRay({-5, 0.25f, 0, 1}, {1, 0, 0, 0}, &hit, &normal));
    ExpectVec(hit, -0.5f, 0.25f, 0, 1);
    // The side normal is the hit's offset from the axis with y set to 0, so it is as long as the
    // radius.
    ExpectVec(normal, -0.5f, 0, 0, 0, "the side normal is not normalised");
}

// With a height of 1 the top cap is at y = 1 for caBottom and y = 0 for caTop. The final ray
// reaches the side's radius at y = 1.1 and again at y = 0.9, both above the top plane at 0.5, so a
// hit on the endless side surface has to be checked against the height.
TEST_F(CylinderRay, AlignmentMovesTheCapsAndPartsDecideWhatCanBeHit) {
    cylinder->SetAlignment(caBottom);
    ASSERT_TRUE(cylinder->IntersectRay({0, 5, 0, 1}, {0, -1, 0, 0}, &hit, &normal));
    ExpectVec(hit, 0, 1, 0, 1);
    cylinder->SetAlignment(caTop);
    ASSERT_TRUE(cylinder->IntersectRay({0, 5, 0, 1}, {0, -1, 0, 0}, &hit, &normal));
    ExpectVec(hit, 0, 0, 0, 1);
    // An open tube (the rotorcraft's cabin): a ray down its axis passes through.
    cylinder->SetAlignment(caCenter);
    cylinder->SetParts(TCylinderParts{cySides});
    // The ray is parallel to the side and never meets it, and without caps nothing else is left to
    // hit.
    EXPECT_FALSE(cylinder->IntersectRay({0, 5, 0, 1}, {0, -1, 0, 0}, &hit, &normal));
    // Level rays above or below the caps miss; level rays between them hit the side.
    EXPECT_FALSE(cylinder->IntersectRay({-5, 0.75f, 0, 1}, {1, 0, 0, 0}, &hit, &normal));
    EXPECT_TRUE(cylinder->IntersectRay({-5, -0.25f, 0, 1}, {1, 0, 0, 0}, &hit, &normal));
    ExpectVec(hit, -0.5f, -0.25f, 0, 1);
    // Through the side but above the top plane: missed.
    EXPECT_FALSE(cylinder->IntersectRay({-5, 2, 0, 1}, {1, -0.2f, 0, 0}, &hit, &normal));
}

TEST_F(CylinderRay, TheObjectsTransformationCarriesTheHit) {
    // The rotorcraft's skid: a thin cylinder turned to lie along Z, moved to (-0.3, -0.4, 0).
    cylinder->SetTopRadius(0.01f);
    cylinder->SetBottomRadius(0.01f);
    // The cylinder's axis is its local Y. Up = (0, 0, -1) lays that axis along -Z, so the local
    // top cap ends up at z = -0.5.
    cylinder->Direction()->SetVectorXYZ(0, 1, 0);
    cylinder->Up()->SetVectorXYZ(0, 0, -1);
    cylinder->Position()->SetPointXYZ(-0.3f, -0.4f, 0);
    ASSERT_TRUE(cylinder->IntersectRay({-0.3f, 5, 0.2f, 1}, {0, -1, 0, 0}, &hit, &normal));
    // The axis runs at y = -0.4 and the radius is 0.01, so a ray from above meets the side at y =
    // -0.39.
    ExpectVec(hit, -0.3f, -0.39f, 0.2f, 1);
    ASSERT_TRUE(cylinder->IntersectRay({-0.3f, -0.4f, -5, 1}, {0, 0, 1, 0}, &hit, &normal));
    ExpectVec(hit, -0.3f, -0.4f, -0.5f, 1, "the cap at the skid's far end");
}

TEST(Quadrics, AssignCopiesWhatEachClassSays) {
    TComponent form;
    auto* sphere = new TSphere(&form);
    sphere->SetRadius(0.3f);
    sphere->SetSlices(32);
    sphere->SetTop(45);
    sphere->SetStop(180);
    sphere->SetTopCap(ctFlat);
    sphere->SetNormalDirection(ndInside);
    auto* copy = new TSphere(&form);
    copy->Assign(sphere);
    // The source's values differ from the defaults, so a field that Assign forgot would show up as
    // a default in the copy.
    EXPECT_FLOAT_EQ(copy->Radius(), 0.3f);
    EXPECT_EQ(copy->Slices(), 32);
    EXPECT_EQ(copy->Top(), 45);
    EXPECT_EQ(copy->Stop(), 180);
    EXPECT_EQ(copy->NormalDirection(), ndInside);
    EXPECT_EQ(copy->TopCap(), ctNone) << "caps are not copied";

    auto* cylinder = new TCylinder(&form);
    cylinder->SetTopRadius(0.01f);
    cylinder->SetHeight(0.23f);
    cylinder->SetParts(TCylinderParts{cySides});
    cylinder->SetAlignment(caTop);
    auto* cylinderCopy = new TCylinder(&form);
    cylinderCopy->Assign(cylinder);
    EXPECT_FLOAT_EQ(cylinderCopy->TopRadius(), 0.01f);
    EXPECT_FLOAT_EQ(cylinderCopy->Height(), 0.23f);
    EXPECT_EQ(cylinderCopy->Parts(), TCylinderParts{cySides});
    // The source has caTop and the copy keeps its default, so whoever copies a cylinder has to set
    // the alignment separately.
    EXPECT_EQ(cylinderCopy->Alignment(), caCenter) << "the alignment is not copied";

    // A cone takes a cylinder's shared values but keeps its own parts.
    auto* cone = new TCone(&form);
    cone->Assign(cylinder);
    EXPECT_FLOAT_EQ(cone->Height(), 0.23f);
    // The cylinder had only its sides, yet the cone still has its default side and bottom. The two
    // part sets are different types, so only values such as the height carry over.
    EXPECT_EQ(cone->Parts(), (TConeParts{coSides, coBottom}));
}

}  // namespace
}  // namespace tovaro
