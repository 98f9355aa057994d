// Every primitive drawn off-screen through the memory viewer on Mesa's llvmpipe, with pixels read
// back where the test projects points of the shape itself: on the shape the lit colour of its
// material, beside it the background. One more test draws all sixteen side by side and saves
// the picture as PNG for a person to look at.
//
// The scene has one parallel light shining along -z (from the camera's side) and no ambient
// light reaching the objects (material ambient black), so a surface with unit normal N shows
// N.z times its diffuse colour (1, 0.5, 0): a face towards the camera is (255, 128, 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/objects/ArrowLine.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Disk.h>
#include <tovaro/objects/Dodecahedron.h>
#include <tovaro/objects/Frustrum.h>
#include <tovaro/objects/Lines.h>
#include <tovaro/objects/Plane.h>
#include <tovaro/objects/Polygon.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/objects/Teapot.h>
#include <tovaro/objects/Torus.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include "support/SceneTestObjects.h"

namespace tovaro {
namespace {

using testing::PixelAt;
using testing::ProjectEyePoint;
using testing::TPixel;

constexpr float kFocal = 50;
const TVec4f kDiffuse{1, 0.5f, 0, 1};

int Byte(double channel) { return static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255)); }

// The material every solid gets: lit by the light alone, in orange.
void LitMaterial(TGLCustomSceneObject* object) {
    auto* front = object->Material()->FrontProperties();
    front->Ambient()->SetColorValue({0, 0, 0, 1});
    front->Diffuse()->SetColorValue(kDiffuse);
}

enum TProbeKind {
    pkLit,         // k times the diffuse colour, within tolerance
    pkOrange,      // some lit shade of the diffuse colour: red clearly on, green half of it, no blue
    pkBackground,  // the clear colour
    pkRed,         // an unlit red line
};

struct TProbe {
    float x, y, z;  // a world point
    TProbeKind kind;
    double k = 1;
    int tolerance = 2;
};

struct TCase {
    const char* name;
    std::function<TGLBaseSceneObject*(TGLBaseSceneObject* root)> make;
    std::vector<TProbe> probes;
};

template <class T>
T* Lit(TGLBaseSceneObject* root) {
    auto* object = root->CreateChild<T>();
    LitMaterial(object);
    return object;
}

std::vector<TCase> Cases() {
    const double frontOfCone = 1 / std::sqrt(1.25);  // side normal of radius 0.5 over height 1
    const double frontOfFrustrum = 1 / std::sqrt(1.25);  // sin(atan2(1, 0.5))
    return {
        {"cube", [](TGLBaseSceneObject* r) { return Lit<TCube>(r); },
         {{0, 0, 0.5f, pkLit}, {0.3f, -0.3f, 0.5f, pkLit}, {0.8f, 0, 0, pkBackground}, {0, 0.8f, 0, pkBackground}}},
        {"sphere", [](TGLBaseSceneObject* r) { return Lit<TSphere>(r); },
         {{0, 0, 0.5f, pkLit, 1, 3}, {0.3f, 0.3f, 0.3f, pkOrange}, {0.6f, 0, 0, pkBackground},
          {0.4f, 0.4f, 0, pkBackground}}},
        {"cylinder", [](TGLBaseSceneObject* r) { return Lit<TCylinder>(r); },
         {{0, 0, 0.5f, pkLit, 1, 8}, {0.6f, 0, 0, pkBackground}, {0, 0.65f, 0, pkBackground}}},
        {"cone", [](TGLBaseSceneObject* r) { return Lit<TCone>(r); },
         {{0, -0.25f, 0.375f, pkLit, frontOfCone, 8}, {0.35f, 0.4f, 0, pkBackground},
          {0, -0.65f, 0, pkBackground}}},
        {"disk", [](TGLBaseSceneObject* r) { return Lit<TDisk>(r); },
         {{0, 0, 0, pkLit}, {0.3f, 0.2f, 0, pkLit}, {0.6f, 0, 0, pkBackground}}},
        {"annulus seen along its axis",
         [](TGLBaseSceneObject* r) {
             auto* a = Lit<TAnnulus>(r);
             a->Direction()->SetVectorXYZ(0, -1, 0);
             a->Up()->SetVectorXYZ(0, 0, 1);
             return a;
         },
         {{0.4f, 0, 0.5f, pkLit}, {0, -0.4f, 0.5f, pkLit}, {0, 0, 0.5f, pkBackground}, {0.6f, 0, 0, pkBackground}}},
        {"arrow along x",
         [](TGLBaseSceneObject* r) {
             auto* a = Lit<TArrowLine>(r);
             a->Direction()->SetVectorXYZ(1, 0, 0);
             return a;
         },
         {{0, 0, 0.1f, pkLit, 1, 12}, {0.55f, 0, 0.17f, pkOrange}, {0, 0.3f, 0, pkBackground},
          {1.1f, 0, 0, pkBackground}}},
        {"plane", [](TGLBaseSceneObject* r) { return Lit<TPlane>(r); },
         {{0, 0, 0, pkLit}, {-0.4f, 0.4f, 0, pkLit}, {0.7f, 0, 0, pkBackground}}},
        {"sprite", [](TGLBaseSceneObject* r) { return Lit<TSprite>(r); },
         {{0, 0, 0, pkOrange}, {0.7f, 0, 0, pkBackground}}},
        {"frustrum", [](TGLBaseSceneObject* r) { return Lit<TFrustrum>(r); },
         {{0, 0.25f, 0.375f, pkLit, frontOfFrustrum}, {0, 0.75f, 0, pkBackground}, {0.7f, 0.1f, 0, pkBackground}}},
        {"torus", [](TGLBaseSceneObject* r) { return Lit<TTorus>(r); },
         {{0.4f, 0, 0.1f, pkOrange}, {-0.4f, 0, 0.1f, pkOrange}, {0, 0.4f, 0.1f, pkOrange},
          {0, 0, 0, pkBackground}, {0.6f, 0, 0, pkBackground}}},
        {"teapot", [](TGLBaseSceneObject* r) { return Lit<TTeapot>(r); },
         {{0, -0.05f, 0.3f, pkOrange}, {0.7f, 0.5f, 0, pkBackground}, {-0.7f, -0.5f, 0, pkBackground}}},
        {"dodecahedron", [](TGLBaseSceneObject* r) { return Lit<TDodecahedron>(r); },
         {{0, 0, 0.5f, pkOrange}, {0.1f, -0.1f, 0.45f, pkOrange}, {0.7f, 0, 0, pkBackground}}},
        {"lines",
         [](TGLBaseSceneObject* r) {
             auto* l = r->CreateChild<TLines>();
             l->LineColor()->SetColorValue({1, 0, 0, 1});
             l->SetLineWidth(5);
             l->SetNodesAspect(lnaInvisible);
             l->AddNode(-0.5f, 0, 0);
             l->AddNode(0.5f, 0, 0);
             l->AddNode(0.5f, 0.5f, 0);
             return l;
         },
         {{0, 0, 0, pkRed}, {0.5f, 0.25f, 0, pkRed}, {0, 0.3f, 0, pkBackground}}},
        {"polygon",
         [](TGLBaseSceneObject* r) {
             auto* p = Lit<TPolygon>(r);
             p->AddNode(-0.5f, -0.5f, 0);
             p->AddNode(0.5f, -0.5f, 0);
             p->AddNode(0, 0.5f, 0);
             return p;
         },
         {{0, -0.2f, 0, pkLit}, {-0.3f, -0.4f, 0, pkLit}, {0.4f, 0.3f, 0, pkBackground}}},
        {"dummy cube", [](TGLBaseSceneObject* r) { return r->CreateChild<TDummyCube>(); },
         {{0, 0, 0, pkBackground}, {0.5f, 0.5f, 0.5f, pkBackground}, {-0.5f, 0.5f, 0.5f, pkBackground}}},
    };
}

class ObjectsRealGL : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeGLStateCaches();
        mLight = mScene.ObjectRoot()->CreateChild<TGLLightSource>();
        mLight->SetLightStyle(lsParallel);
        mLight->SpotDirection()->SetVectorXYZ(0, 0, 1);
        mCamera = mScene.CameraRoot()->CreateChild<TGLCamera>();
        mCamera->SetFocalLength(kFocal);
        mViewer.SetCamera(mCamera);
        mViewer.Buffer()->SetBackgroundColor(0x00FF0000);  // blue
    }
    void TearDown() override { InitializeGLStateCaches(); }

    void Frame(int size, float cameraZ) {
        mViewer.SetWidth(size);
        mViewer.SetHeight(size);
        mCamera->Position()->SetPointXYZ(0, 0, cameraZ);
        mCameraZ = cameraZ;
        mViewer.RenderToBitmap(mFrame);
    }

    TPixel PixelOf(float x, float y, float z, bool& inside) {
        const auto p = ProjectEyePoint(x, y, z - mCameraZ, mViewer.Width(), mViewer.Height(), kFocal);
        const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
        inside = px >= 0 && py >= 0 && px < mViewer.Width() && py < mViewer.Height();
        return inside ? PixelAt(mFrame, px, py) : TPixel{-1, -1, -1};
    }

    void Check(const std::string& what, const TProbe& probe) {
        bool inside = false;
        const TPixel p = PixelOf(probe.x, probe.y, probe.z, inside);
        const std::string where = what + " at (" + std::to_string(probe.x) + ", " + std::to_string(probe.y) + ", " +
                                  std::to_string(probe.z) + "): " + std::to_string(p.r) + ", " + std::to_string(p.g) +
                                  ", " + std::to_string(p.b);
        ASSERT_TRUE(inside) << where;
        switch (probe.kind) {
            case pkLit:
                EXPECT_NEAR(p.r, Byte(probe.k), probe.tolerance) << where;
                EXPECT_NEAR(p.g, Byte(0.5 * probe.k), probe.tolerance) << where;
                EXPECT_LE(p.b, 1) << where;
                break;
            case pkOrange:
                EXPECT_GE(p.r, 40) << where;
                EXPECT_NEAR(p.g, p.r / 2.0, 2) << where;
                EXPECT_LE(p.b, 1) << where;
                break;
            case pkBackground:
                EXPECT_EQ(p.r, 0) << where;
                EXPECT_EQ(p.g, 0) << where;
                EXPECT_EQ(p.b, 255) << where;
                break;
            case pkRed:
                EXPECT_GE(p.r, 253) << where;
                EXPECT_LE(p.g, 2) << where;
                EXPECT_LE(p.b, 2) << where;
                break;
        }
    }

    TGLScene mScene{nullptr};
    TGLMemoryViewer mViewer{nullptr};
    TGLCamera* mCamera = nullptr;
    TGLLightSource* mLight = nullptr;
    TGLBitmap32 mFrame;
    float mCameraZ = 10;
};

TEST_F(ObjectsRealGL, EachPrimitiveShowsItsLitColourOnItsShapeAndTheBackgroundBesideIt) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TGLBaseSceneObject* object = c.make(mScene.ObjectRoot());
        Frame(128, 10);
        for (const TProbe& probe : c.probes) Check(c.name, probe);
        // Drawn a second time from its display list (or rebuilt, for the per-frame ones): the
        // same picture.
        const std::vector<std::uint8_t> first(mFrame.Data(), mFrame.Data() + 128 * 128 * 4);
        Frame(128, 10);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), mFrame.Data())) << c.name;
        object->Free();
    }
}

TEST_F(ObjectsRealGL, ASetterChangesTheNextFrame) {
    auto* sphere = Lit<TSphere>(mScene.ObjectRoot());
    Frame(128, 10);
    Check("small sphere", {0.7f, 0, 0, pkBackground});
    sphere->SetRadius(0.9f);
    Frame(128, 10);
    Check("grown sphere", {0.7f, 0, 0.5f, pkOrange});
    auto* cube = Lit<TCube>(mScene.ObjectRoot());
    cube->Position()->SetPointXYZ(0, 0, 2);
    cube->SetCubeWidth(0.2f);
    Frame(128, 10);
    Check("narrow cube in front", {0, 0, 2.5f, pkLit});
    Check("beside the narrow cube, the sphere", {0.2f, 0, 0.9f, pkOrange});
    cube->SetCubeWidth(1);
    Frame(128, 10);
    Check("wide cube in front", {0.2f, 0, 2.5f, pkLit});
}

TEST_F(ObjectsRealGL, ADummyCubeVisibleAtRunTimeDrawsItsDashedEdgesInItsEdgeColour) {
    auto* dummy = mScene.ObjectRoot()->CreateChild<TDummyCube>();
    dummy->EdgeColor()->SetColorValue({1, 1, 0, 1});
    auto countYellow = [&] {
        int n = 0;
        for (int y = 0; y < mViewer.Height(); ++y)
            for (int x = 0; x < mViewer.Width(); ++x) {
                const TPixel p = PixelAt(mFrame, x, y);
                if (p.r > 128 && p.g > 128 && p.b < 128) ++n;
            }
        return n;
    };
    Frame(128, 10);
    EXPECT_EQ(countYellow(), 0);
    dummy->SetVisibleAtRunTime(true);
    Frame(128, 10);
    const int edges = countYellow();
    EXPECT_GT(edges, 50) << "twelve dashed edges";
    // The front top edge runs at y = 0.5, z = 0.5; dashed, so some pixel along it is yellow.
    int onEdge = 0;
    for (float x = -0.45f; x <= 0.45f; x += 0.02f) {
        bool inside = false;
        const TPixel p = PixelOf(x, 0.5f, 0.5f, inside);
        if (inside && p.r > 128 && p.g > 128 && p.b < 128) ++onEdge;
    }
    EXPECT_GT(onEdge, 0);
}

TEST_F(ObjectsRealGL, SelfCrossingPolygonsAreTessellatedWithTheCrossingsGLUAdds) {
    // A pentagram: five crossings, each a vertex GLU asks the combine step for. With the odd
    // winding rule the points are filled and the pentagon in the middle (wound twice) is not.
    auto* star = Lit<TPolygon>(mScene.ObjectRoot());
    star->SetParts(TPolygonParts{ppTop});
    for (int k = 0; k < 5; ++k) {
        const double a = (90 + 144 * k) * M_PI / 180;
        star->AddNode(float(0.8 * std::cos(a)), float(0.8 * std::sin(a)), 0);
    }
    Frame(128, 10);
    Check("top point", {0, 0.6f, 0, pkLit});
    Check("lower left point", {float(-0.6 * std::cos(M_PI / 10 * 3)), float(-0.6 * std::sin(M_PI / 10 * 3)), 0, pkLit});
    Check("middle, wound twice", {0, 0, 0, pkBackground});
    Check("between two points", {0.6f, 0.5f, 0, pkBackground});

    // A seven-pointed star drawn in steps of three: fourteen crossings, more than its seven
    // nodes, so the combined vertices need further blocks of the tessellator's store. The middle
    // is wound three times, so the odd rule fills it.
    star->Nodes()->Clear();
    for (int k = 0; k < 7; ++k) {
        const double a = (90 + 3 * 360.0 / 7 * k) * M_PI / 180;
        star->AddNode(float(0.8 * std::cos(a)), float(0.8 * std::sin(a)), 0);
    }
    Frame(128, 10);
    Check("heptagram, middle wound three times", {0, 0, 0, pkLit});
    const double between = (90 + 180.0 / 7) * M_PI / 180;
    Check("heptagram, between two points", {float(0.75 * std::cos(between)), float(0.75 * std::sin(between)), 0,
                                            pkBackground});
}

TEST_F(ObjectsRealGL, AllSixteenSideBySideAreSavedAsAPicture) {
    // A 4 x 4 grid, one primitive per cell of 2 x 2 units, the camera 7 units away.
    std::vector<std::function<TGLBaseSceneObject*(TGLBaseSceneObject*)>> makers;
    for (const TCase& c : Cases()) makers.push_back(c.make);
    ASSERT_EQ(makers.size(), 16u);
    for (std::size_t i = 0; i < makers.size(); ++i) {
        auto* cell = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
        const float x = -3 + 2 * float(i % 4), y = 3 - 2 * float(i / 4);
        cell->Position()->SetPointXYZ(x, y, 0);
        // Turned a little, so the solids show more than one side.
        cell->SetTurnAngle(25);
        cell->SetPitchAngle(20);
        TGLBaseSceneObject* object = makers[i](cell);
        if (auto* dummy = dynamic_cast<TDummyCube*>(object)) {
            dummy->SetVisibleAtRunTime(true);
            dummy->EdgeColor()->SetColorValue({1, 1, 0, 1});
        }
    }
    Frame(512, 7);
    const std::string path = std::string(TOVARO_BINARY_DIR) + "/objects_side_by_side.png";
    SaveBitmap32AsPng(mFrame, path, mViewer.Width(), mViewer.Height());
    // Each cell holds something that is not background.
    for (int i = 0; i < 16; ++i) {
        const float cx = -3 + 2 * float(i % 4), cy = 3 - 2 * float(i / 4);
        int drawn = 0;
        for (float dx = -0.6f; dx <= 0.6f; dx += 0.05f)
            for (float dy = -0.6f; dy <= 0.6f; dy += 0.05f) {
                bool inside = false;
                const TPixel p = PixelOf(cx + dx, cy + dy, 0, inside);
                if (inside && !(p.r == 0 && p.g == 0 && p.b == 255)) ++drawn;
            }
        EXPECT_GT(drawn, 5) << "cell " << i << " (" << Cases()[std::size_t(i)].name << ")";
    }
    std::printf("side-by-side picture: %s\n", path.c_str());
}

}  // namespace
}  // namespace tovaro
