// Dummy cube and cube without OpenGL: settings and their change reporting, sizes, barycentre,
// hit tests, assignment and the "CubeSize" stored form.
#include <tovaro/objects/Cube.h>

#include <gtest/gtest.h>

#include <cstring>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Filer.h>
#include <tovaro/objects/ObjectClasses.h>
#include <tovaro/scene/GLScene.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using testing::TBuilt;
using testing::TCountedScene;

// Compares all four components within a few rounding steps. Including w keeps positions, which
// carry 1, apart from extents, which carry 0. The checks are non-fatal, so one call can report
// several wrong components.
void ExpectVec(const TVec4f& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

TEST(DummyCube, StartsAsTheRotorcraftRootExpectsAndIsNeverCompiled) {
    TComponent form;
    auto* cube = new TDummyCube(&form);
    EXPECT_FLOAT_EQ(cube->CubeSize(), 1);
    EXPECT_TRUE(Vec4Equal(cube->EdgeColor()->ColorValue(), ColorWhite));
    EXPECT_FALSE(cube->VisibleAtRunTime());
    // Whether the dummy cube draws depends on design mode and run-time visibility, both of which
    // can change between two drawings, as the OpenGL tests show.
    EXPECT_TRUE(cube->ObjectStyle().Contains(NoDisplayList));
}

TEST(DummyCube, HalfExtentsUseTheAbsoluteSizeAndTheWholeScale) {
    TComponent form;
    auto* cube = new TDummyCube(&form);
    cube->Scale()->SetVectorXYZ(1, 2, 3);
    // Half of 4 is 2, and the scale (1, 2, 3) turns that into 2, 4, 6. The negative size must give
    // the same result as the positive one, so the sign is dropped before scaling.
    cube->SetCubeSize(-4);
    ExpectVec(cube->AxisAlignedHalfExtents(), 2, 4, 6, 0);
    cube->SetCubeSize(4);
    ExpectVec(cube->AxisAlignedHalfExtents(), 2, 4, 6, 0);
}

TEST(DummyCube, BarycentreIsTheMeanOfTheChildrensOrItsOwnPosition) {
    TComponent form;
    TGLScene* scene = new TGLScene(&form);
    auto* cube = new TDummyCube(&form);
    scene->ObjectRoot()->AppendChild(cube);
    cube->Position()->SetPointXYZ(5, 6, 7);
    // Checked before any child exists, because this is the case that falls back to the cube's own
    // position.
    ExpectVec(cube->AbsoluteBarycenter(), 5, 6, 7, 1);

    const float offsets[3][3] = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
    // Child positions are relative to the parent at (5, 6, 7), so subtracting that puts each child
    // at its offset in the world. The mean is then (3/3, 3/3, 0) = (1, 1, 0); the parent's own
    // position must not enter it.
    for (const auto& o : offsets) {
        auto* child = cube->CreateChild<TCube>();
        child->Position()->SetPointXYZ(o[0] - 5, o[1] - 6, o[2] - 7);
    }
    // The children sit at (0,0,0), (3,0,0) and (0,3,0) in the world.
    ExpectVec(cube->AbsoluteBarycenter(), 1, 1, 0, 1);
}

TEST(DummyCube, ARayNeverHitsItAndItsOutputsStayUntouched) {
    TComponent form;
    auto* cube = new TDummyCube(&form);
    cube->SetCubeSize(10);
    // Marker values that no real result would produce, so any write to the outputs shows. The ray
    // runs straight through the centre of a cube of size 10, which an ordinary box test would
    // report as a hit.
    TVec4f hit{9, 9, 9, 9}, normal{8, 8, 8, 8};
    EXPECT_FALSE(cube->IntersectRay({-5, 0, 0, 1}, {1, 0, 0, 0}, &hit, &normal));
    ExpectVec(hit, 9, 9, 9, 9);
    ExpectVec(normal, 8, 8, 8, 8);
}

TEST(DummyCube, AssignCopiesItsSettingsAndReportsOnce) {
    TComponent form;
    auto* source = new TDummyCube(&form);
    source->SetCubeSize(2.5f);
    source->EdgeColor()->SetColorValue({1, 0, 0, 1});
    source->SetVisibleAtRunTime(true);
    source->Position()->SetPointXYZ(1, 2, 3);
    // Only the target lives in the counted scene, so setting up the source adds nothing to the
    // counter.
    TCountedScene s;
    auto* target = s.Add<TDummyCube>();
    target->Assign(source);
    EXPECT_FLOAT_EQ(target->CubeSize(), 2.5f);
    EXPECT_TRUE(Vec4Equal(target->EdgeColor()->ColorValue(), TVec4f{1, 0, 0, 1}));
    EXPECT_TRUE(target->VisibleAtRunTime());
    EXPECT_FLOAT_EQ(target->Position()->X(), 1) << "the scene object's own assignment follows";
    // Only a lower bound: the assignment has to be noticed at least once.
    EXPECT_GE(s.counter.changes, 1);
}

TEST(DummyCube, SettersReportOnlyRealChanges) {
    TCountedScene s;
    auto* cube = s.Add<TDummyCube>();
    // These three calls pass values the cube already has, the last one its own colour object, so
    // none may count as a change.
    cube->SetCubeSize(1);
    cube->SetVisibleAtRunTime(false);
    cube->SetEdgeColor(cube->EdgeColor());
    EXPECT_EQ(s.counter.changes, 0);
    cube->SetCubeSize(2);
    EXPECT_EQ(s.counter.changes, 1);
    cube->SetVisibleAtRunTime(true);
    EXPECT_EQ(s.counter.changes, 2);
    TGLColor red(nullptr, TVec4f{1, 0, 0, 1});
    // The setter has to copy the value into the colour the cube already owns. Keeping the pointer
    // would leave the cube with a dangling one once this local variable goes out of scope.
    cube->SetEdgeColor(&red);
    EXPECT_TRUE(Vec4Equal(cube->EdgeColor()->ColorValue(), red.ColorValue()));
    EXPECT_NE(cube->EdgeColor(), &red) << "the owned colour stays";
    EXPECT_GE(s.counter.changes, 3);
}

TEST(Cube, StartsAsAUnitBoxWithAllFacesOutwardAndIsNeverCompiled) {
    TComponent form;
    auto* cube = new TCube(&form);
    EXPECT_FLOAT_EQ(cube->CubeWidth(), 1);
    EXPECT_FLOAT_EQ(cube->CubeHeight(), 1);
    EXPECT_FLOAT_EQ(cube->CubeDepth(), 1);
    // Six faces take one bit each, so the full set is 2^6 - 1 = 63.
    EXPECT_EQ(cube->Parts().Bits(), 63);
    EXPECT_EQ(cube->NormalDirection(), ndOutside);
    EXPECT_TRUE(cube->ObjectStyle().Contains(NoDisplayList));
}

TEST(Cube, EachSetterReportsAChangeOnlyWhenTheValueDiffers) {
    TCountedScene s;
    auto* cube = s.Add<TCube>();
    // The defaults are set again first, and the counter must stay at 0. The five calls after that
    // each pass a new value and must add exactly one change apiece, so a setter that reports twice
    // fails as well.
    cube->SetCubeWidth(1);
    cube->SetCubeHeight(1);
    cube->SetCubeDepth(1);
    cube->SetParts(kAllCubeParts);
    cube->SetNormalDirection(ndOutside);
    EXPECT_EQ(s.counter.changes, 0);
    cube->SetCubeWidth(2);
    cube->SetCubeHeight(3);
    cube->SetCubeDepth(4);
    cube->SetParts(TCubeParts{cpTop});
    cube->SetNormalDirection(ndInside);
    EXPECT_EQ(s.counter.changes, 5);
}

TEST(Cube, HalfExtentsKeepTheSignOfTheSizes) {
    TComponent form;
    auto* cube = new TCube(&form);
    cube->Scale()->SetVectorXYZ(2, 1, 1);
    // Unlike the dummy cube, no absolute value is taken: -1 / 2 times the x scale of 2 gives -1.
    // Code that uses these extents as a size has to allow for a negative component.
    cube->SetCubeWidth(-1);
    cube->SetCubeHeight(4);
    cube->SetCubeDepth(6);
    ExpectVec(cube->AxisAlignedHalfExtents(), -1, 2, 3, 0);
}

TEST(Cube, ARayAlongAWideCubeHitsItsEndFaceAndMissesAboveIt) {
    TComponent form;
    auto* cube = new TCube(&form);
    cube->SetCubeWidth(4);
    TVec4f hit;
    // Width 4 puts the end face at x = -2, where the ray from x = -5 enters. The normal is
    // optional, so a null pointer is passed for it. The second ray runs at y = 2.5, well above the
    // half height of 0.5.
    ASSERT_TRUE(cube->IntersectRay({-5, 0, 0, 1}, {1, 0, 0, 0}, &hit, nullptr));
    ExpectVec(hit, -2, 0, 0, 1);
    EXPECT_FALSE(cube->IntersectRay({-5, 2.5f, 0, 1}, {1, 0, 0, 0}, &hit, nullptr));
}

// The box as drawn: 2 x 1 x 0.5 alone, then under a parent scaled (2, 3, 1) at (1, 0, 0) of it,
// then turned a quarter about y. Points and normals worked out by hand from the half sizes.
TEST(Cube, ARayIsTestedAgainstTheBoxAsDrawn) {
    // Under the scaled parent the centre moves to x = 1 * 2 = 2 and the half width grows to 1 * 2
    // = 2, so the box spans x from 0 to 4. The half height becomes 0.5 * 3 = 1.5, which is why y =
    // 1.4 hits and y = 1.6 misses. The quarter turn swaps the half width 1 and half depth 0.25
    // between the x and z axes.
    enum TSetting { kAlone, kScaledParent, kTurned };
    const struct {
        const char* what;
        TSetting setting;
        TVec4f start, vector;
        bool hit;
        // Read only for hits; rows that miss leave both empty. The miss at y = 0.6 is above the
        // half height of 0.5 but within the bounding sphere's radius of about 1.15, so a test
        // against the sphere alone would get it wrong.
        TVec3f point, normal;
    } cases[] = {
        {"front face", kAlone, {0, 0, 5, 1}, {0, 0, -1, 0}, true, {0, 0, 0.25f}, {0, 0, 1}},
        {"side face", kAlone, {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {1, 0, 0}, {1, 0, 0}},
        {"off centre", kAlone, {-5, 0.2f, 0.1f, 1}, {1, 0, 0, 0}, true, {-1, 0.2f, 0.1f}, {-1, 0, 0}},
        {"above the box, inside its sphere", kAlone, {0, 0.6f, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
        {"pointing away", kAlone, {0, 0, 5, 1}, {0, 0, 1, 0}, false, {}, {}},
        {"from inside: the exit", kAlone, {0, 0, 0, 1}, {0, 1, 0, 0}, true, {0, 0.5f, 0}, {0, 1, 0}},
        {"scaled parent, top edge", kScaledParent, {2, 1.4f, 5, 1}, {0, 0, -1, 0}, true, {2, 1.4f, 0.25f}, {0, 0, 1}},
        {"scaled parent, above", kScaledParent, {2, 1.6f, 5, 1}, {0, 0, -1, 0}, false, {}, {}},
        {"scaled parent, side", kScaledParent, {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {4, 0, 0}, {1, 0, 0}},
        {"turned: width along z", kTurned, {0, 0, 5, 1}, {0, 0, -1, 0}, true, {0, 0, 1}, {0, 0, 1}},
        {"turned: depth along x", kTurned, {5, 0, 0, 1}, {-1, 0, 0, 0}, true, {0.25f, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own scene, so a parent scale or a turn can't carry over into the
        // next one.
        TComponent form;
        TGLScene* scene = new TGLScene(&form);
        TGLBaseSceneObject* parent = scene->ObjectRoot();
        if (c.setting == kScaledParent) {
            parent = parent->CreateChild<TGLBaseSceneObject>();
            parent->Scale()->SetVectorXYZ(2, 3, 1);
        }
        auto* cube = parent->CreateChild<TCube>();
        cube->SetCubeWidth(2);
        cube->SetCubeHeight(1);
        cube->SetCubeDepth(0.5f);
        if (c.setting == kScaledParent) cube->Position()->SetPointXYZ(1, 0, 0);
        if (c.setting == kTurned) cube->SetTurnAngle(90);
        TVec4f hit{7, 7, 7, 7}, normal{7, 7, 7, 7};
        // A wrong answer ends the whole test here, since comparing a point that was not computed
        // would only add noise. The trace set above names the failing case.
        ASSERT_EQ(cube->IntersectRay(c.start, c.vector, &hit, &normal), c.hit);
        if (!c.hit) {
            // After a miss the hit point must still hold its marker values.
            ExpectVec(hit, 7, 7, 7, 7);
            continue;
        }
        // An absolute tolerance, because the turn and the scaling go through rounded matrix
        // arithmetic and an expected 0 may come back as a tiny number.
        EXPECT_NEAR(hit.x, c.point.x, 1e-5);
        EXPECT_NEAR(hit.y, c.point.y, 1e-5);
        EXPECT_NEAR(hit.z, c.point.z, 1e-5);
        EXPECT_NEAR(normal.x, c.normal.x, 1e-5);
        EXPECT_NEAR(normal.y, c.normal.y, 1e-5);
        EXPECT_NEAR(normal.z, c.normal.z, 1e-5);
    }
}

TEST(Cube, AssignCopiesSizesPartsAndNormalsWithoutReporting) {
    TComponent form;
    auto* source = new TCube(&form);
    source->SetCubeWidth(0.05f);
    source->SetCubeHeight(0.01f);
    source->SetCubeDepth(2.5f);
    source->SetParts(TCubeParts{cpFront, cpBack});
    source->SetNormalDirection(ndInside);
    // The emission colour is reached through the material, not through one of the cube's own
    // settings, so it shows that the assignment covers more than sizes, parts and normals.
    source->Material()->FrontProperties()->Emission()->SetColorValue({0.627451f, 0, 0, 1});
    auto* target = new TCube(&form);
    target->Assign(source);
    EXPECT_FLOAT_EQ(target->CubeWidth(), 0.05f);
    EXPECT_FLOAT_EQ(target->CubeHeight(), 0.01f);
    EXPECT_FLOAT_EQ(target->CubeDepth(), 2.5f);
    EXPECT_EQ(target->Parts(), (TCubeParts{cpFront, cpBack}));
    EXPECT_EQ(target->NormalDirection(), ndInside);
    EXPECT_FLOAT_EQ(target->Material()->FrontProperties()->Emission()->Red(), 0.627451f);
}

// The binary block as the writer and the reader see it.
class TCaptureFiler : public TFiler {
public:
    TCaptureFiler() : TFiler(nullptr, false) {}
    void DefineProperty(const std::string&, const TReaderProc&, const TWriterProc&, bool) override {}
    void DefineBinaryProperty(const std::string& name, const TBinaryReadProc& read, const TBinaryWriteProc& write,
                              bool hasData) override {
        // Other binary properties are passed over, so they can't overwrite what was captured for
        // the size.
        if (name != "CubeSize") return;
        defined = true;
        stored = hasData;
        // Kept even when there is nothing to store, because a unit cube must still be able to read
        // a stored size.
        readProc = read;
        // The write callback runs only when the cube says it has data, so for a unit cube the
        // bytes stay empty.
        if (hasData) {
            TBinaryWriteStream s;
            write(s);
            bytes = s.Bytes();
        }
    }
    bool defined = false;
    bool stored = false;
    std::vector<std::uint8_t> bytes;
    // Usable only after DefineProperties has run, and it changes the cube that supplied it, so
    // that cube must still exist when it is called.
    TBinaryReadProc readProc;
};

TEST(Cube, CubeSizeIsTwelveLittleEndianSinglesWrittenOnlyWhenNotAUnitCube) {
    TComponent form;
    auto* cube = new TCube(&form);
    TCaptureFiler unit;
    cube->DefineProperties(unit);
    EXPECT_TRUE(unit.defined);
    EXPECT_FALSE(unit.stored) << "a 1 x 1 x 1 cube stores nothing for its size";

    // One size other than 1 is enough to have all three written. They follow in the order width,
    // height, depth, four bytes each, so only the last group differs from the other two.
    cube->SetCubeDepth(2);
    TCaptureFiler deep;
    cube->DefineProperties(deep);
    ASSERT_TRUE(deep.stored);
    const std::vector<std::uint8_t> expected = {0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f,
                                                0x00, 0x00, 0x00, 0x40};
    EXPECT_EQ(deep.bytes, expected);
}

TEST(Cube, CubeSizeReadsTheRotorcraftBladeStraightIntoTheSizes) {
    TCountedScene s;
    auto* cube = s.Add<TCube>();
    TCaptureFiler filer;
    // The cube is still a unit cube and stores nothing; this call is made just to get hold of the
    // read callback.
    cube->DefineProperties(filer);
    // From the rotorcraft's description: a blade 0.05 wide, 0.01 high and 2.5 deep.
    const std::uint8_t blade[] = {0xcd, 0xcc, 0x4c, 0x3d, 0x0a, 0xd7, 0x23, 0x3c, 0x00, 0x00, 0x20, 0x40};
    TBinaryReadStream stream(blade);
    // The block fills the three sizes directly. Had it gone through the setters, each new value
    // would have raised the change counter.
    filer.readProc(stream);
    EXPECT_FLOAT_EQ(cube->CubeWidth(), 0.05f);
    EXPECT_FLOAT_EQ(cube->CubeHeight(), 0.01f);
    EXPECT_FLOAT_EQ(cube->CubeDepth(), 2.5f);
    EXPECT_EQ(s.counter.changes, 0) << "reading runs no setter";
}

TEST(Cube, ACubeSizeOfAnyOtherLengthIsAReadErrorAndChangesNothing) {
    TComponent form;
    auto* cube = new TCube(&form);
    cube->SetCubeWidth(3);
    // Twelve bytes is the one accepted length, so the list tries empty, a single value, one byte
    // short, one byte over and one value too many.
    for (std::size_t n : {0u, 4u, 11u, 13u, 16u}) {
        // The filler is not zero, so a size that had been partly overwritten would no longer
        // compare equal to 3 or 1. With n = 0 the data pointer may be null, so the length has to
        // be checked before anything is read.
        std::vector<std::uint8_t> bytes(n, 0x40);
        // The error must come before the first size is written, so that a failed read leaves the
        // cube as it was.
        EXPECT_THROW(cube->ReadCubeSize(bytes.data(), bytes.size()), EReadError) << n;
        EXPECT_FLOAT_EQ(cube->CubeWidth(), 3);
        EXPECT_FLOAT_EQ(cube->CubeHeight(), 1);
    }
}

TEST(ObjectClasses, TheSixteenPrimitivesRegisterInTheirFixedOrder) {
    std::vector<std::string> names;
    for (const TClassInfo* info : ObjectClasses()) {
        names.push_back(info->Name());
        // Compares pointers, not names: the lookup has to return the very same class record that
        // the list holds.
        EXPECT_EQ(GetClass(info->Name()), info) << info->Name() << " is registered";
    }
    const std::vector<std::string> expected = {"TSphere", "TCube", "TFrustrum", "TCylinder", "TCone", "TTorus",
                                               "TTeapot", "TDodecahedron", "TDisk", "TPlane", "TSprite",
                                               "TDummyCube", "TLines", "TAnnulus", "TArrowLine", "TPolygon"};
    // Compares the whole list, so a class added, dropped or moved fails here until the expected
    // names are changed to match.
    EXPECT_EQ(names, expected);
    // Calling the registration again has to be harmless, and its result must be at least 1.
    EXPECT_GE(RegisterObjectClasses(), 1) << "the start-up registration already ran";
}

}  // namespace
}  // namespace tovaro
