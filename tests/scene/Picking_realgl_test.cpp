// Picking against what OpenGL really drew: a frame of two flat-coloured objects is rendered
// through the memory viewer and read back, and the object PickAt names under a pixel must be the
// one whose colour OpenGL put there (pixels counted from the top-left corner, as PickAt counts).
#include <gtest/gtest.h>

#include <cstdlib>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include "support/SceneTestObjects.h"

namespace tovaro {
namespace {

using testing::PixelAt;
using testing::TPixel;

enum TSeen { kBackground, kCube, kSphere, kOther };

TSeen Classify(const TPixel& p) {
    auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    if (near(p.r, 0) && near(p.g, 0) && near(p.b, 255)) return kBackground;
    if (near(p.r, 255) && near(p.g, 0) && near(p.b, 0)) return kCube;
    if (near(p.r, 0) && near(p.g, 255) && near(p.b, 0)) return kSphere;
    return kOther;
}

TEST(PickingRealGL, ThePickedObjectIsTheOneDrawnUnderThePixel) {
    InitializeGLStateCaches();
    constexpr int kWidth = 160, kHeight = 120;
    TGLScene scene(nullptr);
    auto* cube = scene.ObjectRoot()->CreateChild<TCube>();
    cube->Position()->SetPointXYZ(-1.2f, 0.3f, 0);
    cube->SetTurnAngle(30);
    cube->Material()->FrontProperties()->Diffuse()->SetColorValue({1, 0, 0, 1});
    auto* sphere = scene.ObjectRoot()->CreateChild<TSphere>();
    sphere->Position()->SetPointXYZ(1.3f, -0.4f, 1);
    sphere->Material()->FrontProperties()->Diffuse()->SetColorValue({0, 1, 0, 1});
    auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
    camera->Position()->SetPointXYZ(0, 0, 8);
    camera->SetFocalLength(50);

    TGLMemoryViewer viewer(nullptr);
    viewer.SetWidth(kWidth);
    viewer.SetHeight(kHeight);
    viewer.SetCamera(camera);
    TGLSceneBuffer* buffer = viewer.Buffer();
    buffer->SetLighting(false);  // flat colours: the material's diffuse colour
    buffer->SetBackgroundColor(TVec4f{0, 0, 1, 1});
    TGLBitmap32 frame;
    viewer.RenderToBitmap(frame);
    // The bitmap's first row is the bottom of the frame.
    auto seen = [&](int x, int y) { return Classify(PixelAt(frame, x, kHeight - 1 - y)); };

    // The known pixel: the sphere's centre, projected by the test from the camera's formulas
    // (eye at z = 8 looking down -z), is drawn green and the sphere is picked there, on its
    // front at the distance of the eye to its surface.
    const auto centre = testing::ProjectEyePoint(1.3, -0.4, 1 - 8, kWidth, kHeight, 50);
    const int cx = static_cast<int>(centre.x), cy = kHeight - 1 - static_cast<int>(centre.y);
    EXPECT_EQ(seen(cx, cy), kSphere);
    const TPickResult atSphere = buffer->PickAt(cx, cy);
    EXPECT_EQ(atSphere.object, sphere);
    EXPECT_NEAR(atSphere.distance, Vec3Length(TVec3f{1.3f, -0.4f, 1 - 8}) - 0.5, 0.05);
    // Facing the eye: along the line from the centre to the eye, of unit length.
    const TVec3f toEye = Vec3Normalized(TVec3f{-1.3f, 0.4f, 7});
    EXPECT_NEAR(Vec3Dot(TVec3f{atSphere.normal.x, atSphere.normal.y, atSphere.normal.z}, toEye), 1, 0.01);

    // Every pixel of a grid: what is picked is what was drawn.
    int counted[4] = {};
    for (int y = 1; y < kHeight - 1; y += 3) {
        for (int x = 1; x < kWidth - 1; x += 3) {
            const TSeen here = seen(x, y);
            // Pixels on an outline may go either way: only those whose neighbours agree count.
            bool uniform = here != kOther;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = seen(x + dx, y + dy) == here;
            if (!uniform) continue;
            const TGLBaseSceneObject* picked = buffer->PickAt(x, y).object;
            const TGLBaseSceneObject* expected = here == kCube ? static_cast<TGLBaseSceneObject*>(cube) : here == kSphere ? static_cast<TGLBaseSceneObject*>(sphere) : nullptr;
            EXPECT_EQ(picked, expected) << "pixel (" << x << ", " << y << ")";
            ++counted[here];
        }
    }
    // Both objects and the background were really on the picture, in good number.
    EXPECT_GT(counted[kCube], 20);
    EXPECT_GT(counted[kSphere], 20);
    EXPECT_GT(counted[kBackground], 200);
    InitializeGLStateCaches();
}

}  // namespace
}  // namespace tovaro
