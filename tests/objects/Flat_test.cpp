// Disk, annulus, arrow line, plane and sprite without OpenGL: settings, sizes and the ray tests
// of the disk and the plane.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <tovaro/objects/ArrowLine.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Disk.h>
#include <tovaro/objects/Plane.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using testing::TBuilt;
using testing::TCountedScene;

// Compares with a tolerance of 1e-5 per component. The w component is included because it tells
// points (1) from directions and extents (0).
void ExpectVec(const TVec4f& v, float x, float y, float z, float w, const std::string& what = "") {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
    EXPECT_NEAR(v.w, w, 1e-5f) << what;
}

// Gives each change a fresh object that has just been marked as built, so a list made stale by one
// setter cannot hide another setter that forgets to report. The values passed should differ from
// the defaults, because a setter may ignore a value it already holds.
template <class T>
void ExpectEachChangeStalesTheList(const std::vector<std::function<void(T&)>>& changes) {
    TComponent form;
    int i = 0;
    for (const auto& change : changes) {
        auto* object = new TBuilt<T>(&form);
        object->MarkBuilt();
        change(*object);
        EXPECT_TRUE(object->Stale()) << T::StaticClass().Name() << " change " << i++;
    }
}

TEST(FlatObjects, GeometrySettersStaleTheList) {
    ExpectEachChangeStalesTheList<TDisk>({
        [](TDisk& d) { d.SetStartAngle(10); }, [](TDisk& d) { d.SetSweepAngle(10); },
        [](TDisk& d) { d.SetOuterRadius(2); }, [](TDisk& d) { d.SetInnerRadius(0.1f); },
        [](TDisk& d) { d.SetSlices(3); }, [](TDisk& d) { d.SetLoops(3); },
    });
    ExpectEachChangeStalesTheList<TAnnulus>({
        [](TAnnulus& a) { a.SetParts(TAnnulusParts{anTop}); }, [](TAnnulus& a) { a.SetTopRadius(1); },
        [](TAnnulus& a) { a.SetTopInnerRadius(0.1f); }, [](TAnnulus& a) { a.SetBottomInnerRadius(0.1f); },
    });
    ExpectEachChangeStalesTheList<TArrowLine>({
        [](TArrowLine& a) { a.SetParts(TArrowLineParts{alLine}); }, [](TArrowLine& a) { a.SetTopRadius(1); },
        [](TArrowLine& a) { a.SetTopArrowHeadHeight(1); }, [](TArrowLine& a) { a.SetTopArrowHeadRadius(1); },
        [](TArrowLine& a) { a.SetBottomArrowHeadHeight(1); }, [](TArrowLine& a) { a.SetBottomArrowHeadRadius(1); },
        [](TArrowLine& a) { a.SetHeadStackingStyle(ahssIncluded); },
    });
}

// Width 1 and one column are the plane's defaults, so the first two calls must not reach the
// counter. The following three are real changes and count one each.
TEST(FlatObjects, PlaneAndSpriteSettersRepaintTheirFrameOnlyOnChange) {
    TCountedScene s;
    auto* plane = s.Add<TPlane>();
    plane->SetWidth(1);
    plane->SetXTiles(1);
    EXPECT_EQ(s.counter.changes, 0);
    plane->SetWidth(3);
    plane->SetYTiles(4);
    plane->SetStyle(TPlaneStyles{psSingleQuad});
    EXPECT_EQ(s.counter.changes, 3);

    // The counter stood at 3 and is expected to read 0 below, so adding an object to the counted
    // scene starts the count again.
    auto* sprite = s.Add<TSprite>();
    EXPECT_TRUE(sprite->ObjectStyle().Contains(NeverCulled));
    EXPECT_TRUE(sprite->ObjectStyle().Contains(NoDisplayList));
    sprite->SetWidth(1);
    sprite->SetRotation(0);
    EXPECT_EQ(s.counter.changes, 0);
    sprite->SetRotation(45);
    sprite->SetNoZWrite(false);  // reported even without a change
    EXPECT_EQ(s.counter.changes, 2);
}

// Values beyond 0 to 1 are pulled to the nearer end, 1.5 to 1 and -1 to 0, while 0.25 passes
// unchanged.
TEST(FlatObjects, SpriteAlphaIsClampedToTheUnitRange) {
    TComponent form;
    auto* sprite = new TSprite(&form);
    sprite->SetAlphaChannel(1.5f);
    EXPECT_FLOAT_EQ(sprite->AlphaChannel(), 1);
    sprite->SetAlphaChannel(-1);
    EXPECT_FLOAT_EQ(sprite->AlphaChannel(), 0);
    sprite->SetAlphaChannel(0.25f);
    EXPECT_FLOAT_EQ(sprite->AlphaChannel(), 0.25f);
    auto* copy = new TSprite(&form);
    sprite->SetNoZWrite(true);
    sprite->SetRotation(30);
    // Unlike a plane's Assign, which leaves the tiles behind, a sprite's carries over the alpha,
    // the depth-write flag and the rotation.
    copy->Assign(sprite);
    EXPECT_FLOAT_EQ(copy->AlphaChannel(), 0.25f);
    EXPECT_TRUE(copy->NoZWrite());
    EXPECT_FLOAT_EQ(copy->Rotation(), 30);
}

TEST(FlatObjects, SizesOfTheFlatShapes) {
    TComponent form;
    auto* plane = new TPlane(&form);
    plane->SetWidth(-4);
    plane->SetHeight(2);
    plane->Scale()->SetVectorXYZ(2, 3, 5);
    // The absolute size is halved and then scaled: 4 / 2 * 2 = 4 and 2 / 2 * 3 = 3. The z extent
    // is 0 however large the z scale, since the plane has no thickness.
    ExpectVec(plane->AxisAlignedHalfExtents(), 4, 3, 0, 0);
    auto* disk = new TDisk(&form);
    disk->SetOuterRadius(-2);
    // A negative radius counts by its absolute value, so the extents never turn negative.
    ExpectVec(disk->AxisAlignedHalfExtents(), 2, 2, 0, 0);
    auto* annulus = new TAnnulus(&form);
    annulus->SetBottomRadius(0.75f);
    // The larger of the two outer radii, 0.75 against the top's 0.5, sets both x and z. Widening
    // the bottom does not affect y.
    ExpectVec(annulus->AxisAlignedHalfExtents(), 0.75f, 0.5f, 0.75f, 0);
}

// The source has five columns, yet the copy keeps its default of one. Code that needs the same
// tiling has to set it after Assign.
TEST(FlatObjects, PlaneAssignCopiesOnlyItsSize) {
    TComponent form;
    auto* plane = new TPlane(&form);
    plane->SetWidth(3);
    plane->SetHeight(4);
    plane->SetXTiles(5);
    auto* copy = new TPlane(&form);
    copy->Assign(plane);
    EXPECT_FLOAT_EQ(copy->Width(), 3);
    EXPECT_FLOAT_EQ(copy->Height(), 4);
    EXPECT_EQ(copy->XTiles(), 1u);
}

// Fixture for ray tests. The object hangs below the root of a real scene, so its position and
// direction take part in the conversion between world and local coordinates. The hit and normal
// are shared by the calls of a test and have to be checked before the next call overwrites them.
class FlatRay : public ::testing::Test {
protected:
    template <class T>
    T* Add() {
        // The scene is made on the first call and reused, so further objects of the same test
        // would share one root.
        if (!scene) scene = new TGLScene(&form);
        auto* object = new T(&form);
        scene->ObjectRoot()->AppendChild(object);
        return object;
    }
    TComponent form;
    TGLScene* scene = nullptr;
    TVec4f hit{}, normal{};
};

// The plane covers x from -1 to 1 and y from -0.5 to 0.5 at z = -1. A ray at x = 0.5 hits it,
// while one at x = 1.5 meets the same infinite plane but lies outside the rectangle. The returned
// normal turns towards the side the ray came from.
TEST_F(FlatRay, APlaneIsHitFromEitherSideWithinItsRectangle) {
    auto* plane = Add<TPlane>();
    plane->SetWidth(2);
    plane->Position()->SetPointXYZ(0, 0, -1);
    ASSERT_TRUE(plane->IntersectRay({0.5f, 0.25f, 5, 1}, {0, 0, -1, 0}, &hit, &normal));
    ExpectVec(hit, 0.5f, 0.25f, -1, 1);
    ExpectVec(normal, 0, 0, 1, 0, "the front side");
    ASSERT_TRUE(plane->IntersectRay({-0.5f, 0, -5, 1}, {0, 0, 1, 0}, &hit, &normal));
    ExpectVec(normal, 0, 0, -1, 0, "from behind, the normal faces the ray");
    EXPECT_FALSE(plane->IntersectRay({1.5f, 0, 5, 1}, {0, 0, -1, 0}, &hit, &normal)) << "beside it";
    EXPECT_FALSE(plane->IntersectRay({0, 0, 5, 1}, {0, 0, 1, 0}, &hit, &normal)) << "pointing away";
    // A ray along x has no component along the normal, so there is no crossing point to compute
    // and it has to be turned down first.
    EXPECT_FALSE(plane->IntersectRay({0, 0, 5, 1}, {1, 0, 0, 0}, &hit, &normal)) << "parallel";
}

// A distance of exactly 0 still counts as a hit. The second ray starts at the same point but runs
// inside the plane, and being parallel rules it out although its start lies on the plane.
TEST_F(FlatRay, ARayStartingInThePlaneHitsAtItsStart) {
    auto* plane = Add<TPlane>();
    ASSERT_TRUE(plane->IntersectRay({0.25f, 0.25f, 0, 1}, {0, 0, -1, 0}, &hit, &normal));
    ExpectVec(hit, 0.25f, 0.25f, 0, 1);
    EXPECT_FALSE(plane->IntersectRay({0.25f, 0.25f, 0, 1}, {0, 1, 0, 0}, &hit, &normal));
}

TEST_F(FlatRay, ATurnedPlaneIsHitInItsOwnPlane) {
    auto* plane = Add<TPlane>();
    // Facing +x: its local z is the world's x.
    plane->Direction()->SetVectorXYZ(1, 0, 0);
    plane->Position()->SetPointXYZ(2, 0, 0);
    // The ray travels 8 from x = 10 to the plane at x = 2. The offsets 0.1 and 0.2 are below the
    // half size 0.5, so they lie inside however the plane's own x and y fall on the world's y and
    // z.
    ASSERT_TRUE(plane->IntersectRay({10, 0.1f, 0.2f, 1}, {-1, 0, 0, 0}, &hit, &normal));
    ExpectVec(hit, 2, 0.1f, 0.2f, 1);
    ExpectVec(normal, 1, 0, 0, 0);
}

// The ring reaches from 0.2 to the default outer radius 0.5. Rays at 0.3, 0.1 and 0.6 from the
// centre therefore hit the surface, fall through the hole and pass outside.
TEST_F(FlatRay, ADiskIsHitBetweenItsRadiiOnly) {
    auto* disk = Add<TDisk>();
    disk->SetInnerRadius(0.2f);
    disk->Position()->SetPointXYZ(0, 0, 1);
    ASSERT_TRUE(disk->IntersectRay({0.3f, 0, 5, 1}, {0, 0, -1, 0}, &hit, &normal));
    ExpectVec(hit, 0.3f, 0, 1, 1);
    ExpectVec(normal, 0, 0, 1, 0);
    // The nines are markers: a component that still reads 9 after the call was not written.
    TVec4f inside{9, 9, 9, 9}, insideNormal{9, 9, 9, 9};
    EXPECT_FALSE(disk->IntersectRay({0.1f, 0, 5, 1}, {0, 0, -1, 0}, &inside, &insideNormal)) << "in the hole";
    // A caller must go by the return value, not by whether the point has changed: a miss in the
    // hole overwrites the point but leaves the normal as it was.
    ExpectVec(inside, 0.1f, 0, 1, 1, "the plane hit is written before the radii are tested");
    ExpectVec(insideNormal, 9, 9, 9, 9);
    EXPECT_FALSE(disk->IntersectRay({0.6f, 0, 5, 1}, {0, 0, -1, 0}, &hit, &normal)) << "outside";
    EXPECT_FALSE(disk->IntersectRay({0, 0, 5, 1}, {1, 0, 0, 0}, &hit, &normal)) << "parallel";
}

}  // namespace
}  // namespace tovaro
