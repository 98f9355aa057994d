// Scenes rendered off-screen through the memory viewer on Mesa's llvmpipe, with pixels read back
// at places the test projects itself from the camera's formulas. The expected colours follow from
// OpenGL's fixed-function lighting, blending and fog equations, not from earlier runs.
#include <tovaro/scene/GLNonVisualViewer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/PictureCodecs.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>
#include "support/SceneTestObjects.h"

namespace tovaro {
namespace {

using testing::PixelAt;
using testing::ProjectEyePoint;
using testing::TPixel;
using testing::TTestBox;

constexpr int kSize = 96;
constexpr float kFocal = 50;
constexpr float kCameraZ = 20;

// Channels of a colour as bytes, the way OpenGL converts them (round to nearest).
int Byte(double channel) { return static_cast<int>(std::lround(std::clamp(channel, 0.0, 1.0) * 255)); }

void ExpectPixel(const TPixel& actual, int r, int g, int b, const char* what, int tolerance = 2) {
    EXPECT_LE(std::abs(actual.r - r), tolerance) << what << ": " << actual.r << ", " << actual.g << ", " << actual.b;
    EXPECT_LE(std::abs(actual.g - g), tolerance) << what << ": " << actual.r << ", " << actual.g << ", " << actual.b;
    EXPECT_LE(std::abs(actual.b - b), tolerance) << what << ": " << actual.r << ", " << actual.g << ", " << actual.b;
}

class MemoryViewerRealGL : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeGLStateCaches();
        mCamera = mScene.CameraRoot()->CreateChild<TGLCamera>();
        mCamera->Position()->SetPointXYZ(0, 0, kCameraZ);
        mCamera->SetFocalLength(kFocal);
        mViewer.SetWidth(kSize);
        mViewer.SetHeight(kSize);
        mViewer.SetCamera(mCamera);
        // Blue background: red 0, green 0, blue 255 in the platform colour layout.
        mViewer.Buffer()->SetBackgroundColor(0x00FF0000);
    }
    void TearDown() override { InitializeGLStateCaches(); }

    // A 2 x 2 box with only its front face drawn, at (x, y, z) in the world.
    TTestBox* Face(float x, float y, float z) {
        auto* box = mScene.ObjectRoot()->CreateChild<TTestBox>();
        box->frontOnly = true;
        box->Position()->SetPointXYZ(x, y, z);
        box->Scale()->SetVectorXYZ(2, 2, 2);
        auto* front = box->Material()->FrontProperties();
        front->Ambient()->SetColorValue({0, 0, 0, 1});
        front->Diffuse()->SetColorValue({0, 0, 0, 1});
        return box;
    }

    TPixel Render(double x, double y, double z) {
        mViewer.RenderToBitmap(mFrame);
        if (const char* dump = std::getenv("TOVARO_DUMP_FRAMES"))
            SaveBitmap32AsPng(mFrame, std::string(dump) + "/" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                          std::to_string(++mDumped) + ".png", mViewer.Width(), mViewer.Height());
        return PixelOf(x, y, z);
    }

    TPixel PixelOf(double x, double y, double z) {
        const auto p = ProjectEyePoint(x, y, z - kCameraZ, kSize, kSize, kFocal);
        const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
        EXPECT_TRUE(px >= 0 && py >= 0 && px < mViewer.Width() && py < mViewer.Height())
            << "(" << x << ", " << y << ", " << z << ") is outside the frame";
        return px >= 0 && py >= 0 && px < mViewer.Width() && py < mViewer.Height() ? PixelAt(mFrame, px, py)
                                                                                   : TPixel{-1, -1, -1};
    }

    TGLScene mScene{nullptr};
    TGLMemoryViewer mViewer{nullptr};
    TGLCamera* mCamera = nullptr;
    TGLBitmap32 mFrame;
    int mDumped = 0;
};

TEST_F(MemoryViewerRealGL, LitEmissiveAndBackgroundPixelsFollowTheLightingEquation) {
    // A parallel light from (0, 0.6, 0.8): N.L = 0.8 for a face looking along +z.
    auto* light = mScene.ObjectRoot()->CreateChild<TGLLightSource>();
    light->SetLightStyle(lsParallel);
    light->SpotDirection()->SetVectorXYZ(0, 0.6f, 0.8f);
    TTestBox* lit = Face(-1.5f, 0, 0);
    lit->Material()->FrontProperties()->Diffuse()->SetColorValue({1, 0.5f, 0, 1});
    lit->Material()->FrontProperties()->Ambient()->SetColorValue({0.5f, 0.5f, 0.5f, 1});
    TTestBox* glowing = Face(1.5f, 0, 0);
    glowing->Material()->FrontProperties()->Emission()->SetColorValue({0, 0.6f, 0.2f, 1});

    // Lit: model ambient 0.2 x material ambient 0.5, plus 0.8 x diffuse (light diffuse 1); the
    // light's own ambient and specular are black.
    ExpectPixel(Render(-1.5, 0, 1), Byte(0.1 + 0.8), Byte(0.1 + 0.4), Byte(0.1), "lit face");
    // Emissive: emission alone, as ambient and diffuse are black.
    ExpectPixel(PixelOf(1.5, 0, 1), 0, Byte(0.6), Byte(0.2), "emissive face");
    ExpectPixel(PixelAt(mFrame, 1, 1), 0, 0, 255, "background");
    ExpectPixel(PixelAt(mFrame, kSize / 2, kSize - 2), 0, 0, 255, "background above the faces");
}

TEST_F(MemoryViewerRealGL, ATranslucentObjectIsBlendedOverTheOpaqueOneBehindIt) {
    // The translucent face comes first among the children and nearer the camera: drawn in child
    // order it would fill the depth buffer and hide the opaque face.
    TTestBox* glass = Face(0, 0, 2);
    glass->Material()->SetBlendingMode(bmTransparency);
    glass->Material()->FrontProperties()->Emission()->SetColorValue({0, 0, 1, 1});
    glass->Material()->FrontProperties()->Diffuse()->SetColorValue({0, 0, 0, 0.25f});
    TTestBox* wall = Face(0, 0, 0);
    wall->Scale()->SetVectorXYZ(6, 6, 1);
    wall->Material()->FrontProperties()->Emission()->SetColorValue({1, 0.8f, 0, 1});
    mViewer.Buffer()->SetBackgroundColor(0);  // black

    // src x 0.25 + dst x 0.75.
    ExpectPixel(Render(0, 0, 3), Byte(0.75), Byte(0.6), Byte(0.25), "glass over wall");
    // Beside the glass only the wall.
    ExpectPixel(PixelOf(2, 2, 0.5), 255, Byte(0.8), 0, "wall");
}

TEST_F(MemoryViewerRealGL, LinearFogAtAKnownDepthSurvivesANewContext) {
    TTestBox* face = Face(0, 0, 0);
    face->Material()->FrontProperties()->Emission()->SetColorValue({1, 0, 0, 1});
    TGLSceneBuffer* buffer = mViewer.Buffer();
    buffer->SetFogEnable(true);
    buffer->FogEnvironment()->SetFogStart(14);
    buffer->FogEnvironment()->SetFogEnd(24);
    buffer->FogEnvironment()->FogColor()->SetColorValue({0, 1, 0, 1});

    // The face (the front of a 2-unit box at the origin) is 19 units in front of the eye: fog
    // factor (24 - 19) / (24 - 14) = 0.5.
    ExpectPixel(Render(0, 0, 1), Byte(0.5), Byte(0.5), 0, "fogged face");
    // A new size makes a new context, which starts with OpenGL's default fog.
    mViewer.SetWidth(kSize + 4);
    mViewer.SetWidth(kSize);
    ASSERT_EQ(buffer->RenderingContext(), nullptr);
    ExpectPixel(Render(0, 0, 1), Byte(0.5), Byte(0.5), 0, "fogged face in a new context");
}

TEST_F(MemoryViewerRealGL, UntouchedFogIsTheEnvironmentsLinearTenToThousand) {
    TTestBox* face = Face(0, 0, 0);
    face->Material()->FrontProperties()->Emission()->SetColorValue({1, 1, 1, 1});
    mViewer.Buffer()->SetFogEnable(true);
    // Linear from 10 to 1000 at depth 19: factor 981 / 990 of the white face over black fog.
    // OpenGL's own default (exponential, density 1) would leave exp(-19) of it: black.
    const int grey = Byte(981.0 / 990.0);
    ExpectPixel(Render(0, 0, 1), grey, grey, grey, "face near the fog start");
}

TEST_F(MemoryViewerRealGL, AHundredLevelChainDrawsItsLeafWhereItsWorldMatrixPutsIt) {
    // Each level moves 0.02 along x and turns 1 degree about z; past the safe depth the
    // traversal loads world x view matrices instead of pushing, so Mesa's 32-entry stack holds.
    TGLBaseSceneObject* parent = mScene.ObjectRoot();
    for (int i = 0; i < 100; ++i) {
        auto* link = parent->CreateChild<TGLBaseSceneObject>();
        link->Position()->SetPointXYZ(0.02f, 0, 0);
        link->SetRollAngle(1);
        parent = link;
    }
    auto* leaf = parent->CreateChild<TTestBox>();
    leaf->frontOnly = true;
    leaf->Scale()->SetVectorXYZ(0.4f, 0.4f, 0.4f);
    leaf->Material()->FrontProperties()->Emission()->SetColorValue({0, 1, 0, 1});
    leaf->Material()->FrontProperties()->Ambient()->SetColorValue({0, 0, 0, 1});
    const TVec4f where = leaf->WorldPosition();
    // Worked independently: the sum of 0.02 turned by 0, 1, ..., 99 degrees (each link's offset
    // is turned by its ancestors' rolls, which are all about z).
    double x = 0, y = 0;
    for (int i = 0; i < 100; ++i) {
        const double a = i * M_PI / 180;
        x += 0.02 * std::cos(a);
        y += 0.02 * std::sin(a);
    }
    EXPECT_NEAR(where.x, x, 1e-3);
    EXPECT_NEAR(std::fabs(where.y), std::fabs(y), 1e-3);
    ExpectPixel(Render(where.x, where.y, 0.2), 0, 255, 0, "leaf");
    ExpectPixel(Render(0, 0, 0), 0, 0, 255, "origin");
}

TEST_F(MemoryViewerRealGL, TwoViewersOfOneSceneShareItsDisplayLists) {
    TTestBox* face = Face(0, 0, 0);
    face->Material()->FrontProperties()->Emission()->SetColorValue({1, 0, 0, 1});
    ExpectPixel(Render(0, 0, 1), 255, 0, 0, "first viewer");
    TGLMemoryViewer second(nullptr);
    second.SetWidth(kSize);
    second.SetHeight(kSize);
    second.SetCamera(mCamera);
    second.Buffer()->SetBackgroundColor(0x00FF0000);
    TGLBitmap32 frame;
    second.RenderToBitmap(frame);
    const auto p = ProjectEyePoint(0, 0, 1 - kCameraZ, kSize, kSize, kFocal);
    ExpectPixel(PixelAt(frame, int(p.x), int(p.y)), 255, 0, 0, "second viewer");
    // The list compiled for the first frame was replayed in the second viewer's context.
    EXPECT_EQ(face->builds, 1);
    EXPECT_EQ(mScene.Buffers().size(), 2u);
    EXPECT_EQ(mScene.SharedContext(), mViewer.Buffer()->RenderingContext());
    mViewer.Buffer()->DestroyRenderingContext();
    EXPECT_EQ(mScene.SharedContext(), second.Buffer()->RenderingContext());
    second.RenderToBitmap(frame);
    ExpectPixel(PixelAt(frame, int(p.x), int(p.y)), 255, 0, 0, "second viewer alone");
    EXPECT_EQ(face->builds, 1);
    EXPECT_EQ(second.Buffer()->FrameCount(), 2);
    EXPECT_GT(second.Buffer()->FrameRate(), 0);
}

TEST_F(MemoryViewerRealGL, AFrameSavedAsPngReadsBackWithTheSamePixels) {
    Face(0, 0, 0)->Material()->FrontProperties()->Emission()->SetColorValue({1, 0, 0, 1});
    mViewer.SetWidth(50);  // not a multiple of 4: the bitmap is wider than the frame
    mViewer.RenderToBitmap(mFrame);
    ASSERT_EQ(mFrame.Width(), 52);
    const std::string path = ::testing::TempDir() + "memory_viewer_frame.png";
    SaveBitmap32AsPng(mFrame, path, 50, kSize);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const TDecodedPicture picture = DecodePng(path, bytes.data(), bytes.size());
    std::remove(path.c_str());
    ASSERT_EQ(picture.width, 50);
    ASSERT_EQ(picture.height, kSize);
    ASSERT_FALSE(picture.hasAlpha);
    // Row 0 of the file is the top of the frame; compare a background corner and the centre.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{25, kSize / 2}, std::pair{49, kSize - 1}}) {
        const uint8_t* p = picture.pixels.get() + (static_cast<size_t>(kSize - 1 - y) * 50 + x) * 3;
        const TPixel frame = PixelAt(mFrame, x, y);
        EXPECT_EQ((TPixel{p[0], p[1], p[2]}.r), frame.r);
        EXPECT_EQ(p[1], frame.g);
        EXPECT_EQ(p[2], frame.b);
    }
    EXPECT_EQ(PixelAt(mFrame, 25, kSize / 2).r, 255);
}

}  // namespace
}  // namespace tovaro

namespace tovaro {
namespace {

// Reads OpenGL's matrices while the frame is still current (the buffer's PostRender).
class TMatrixProbe {
public:
    void Read(TObject*) {
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    }
    double projection[16] = {};
    double modelView[16] = {};
};

TEST(MemoryViewerMatricesRealGL, TheApplicationsCameraIn513By451PixelsHasTheWorkedProjection) {
    InitializeGLStateCaches();
    TGLScene scene(nullptr);
    auto* target = scene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    target->Position()->SetPointXYZ(1, 2, 3);
    auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
    camera->SetFocalLength(100);
    camera->SetDepthOfView(100);
    camera->Position()->SetPointXYZ(1, 2, 13);
    camera->SetTargetObject(target);
    TGLMemoryViewer viewer(nullptr);
    viewer.SetWidth(513);
    viewer.SetHeight(451);
    viewer.SetCamera(camera);
    TMatrixProbe probe;
    viewer.SetPostRender(TNotifyEvent::Bind<&TMatrixProbe::Read>(&probe));
    viewer.Render();

    // near = 2 x 100 x 96 / (25.4 x 513), right = 0.5, top = 451 / 1026, far = near + 100.
    const double n = 2.0 * 100 * 96 / (25.4 * 513);
    const double f = double(float(n)) + 100;
    const double top = 451.0 / 1026;
    EXPECT_NEAR(n, 1.4735, 1e-4);
    const double* p = probe.projection;
    EXPECT_NEAR(p[0], 2 * n / 1.0, 1e-5);
    EXPECT_NEAR(p[5], n / top, 1e-5);
    EXPECT_NEAR(p[8], 0, 1e-6);
    EXPECT_NEAR(p[9], 0, 1e-6);
    EXPECT_NEAR(p[10], -(f + n) / (f - n), 1e-5);
    EXPECT_NEAR(p[11], -1, 1e-6);
    EXPECT_NEAR(p[14], -2 * f * n / (f - n), 1e-4);
    // Looking from 10 units in front of the target straight at it: only a translation.
    const double* m = probe.modelView;
    for (int i : {0, 5, 10, 15}) EXPECT_NEAR(m[i], 1, 1e-6);
    EXPECT_NEAR(m[12], -1, 1e-5);
    EXPECT_NEAR(m[13], -2, 1e-5);
    EXPECT_NEAR(m[14], -13, 1e-5);
    EXPECT_NEAR(camera->ViewPortRadius(), 0.45182f, 1e-4f);
    InitializeGLStateCaches();
}

}  // namespace
}  // namespace tovaro
