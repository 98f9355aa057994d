// tovaro-view's camera arithmetic: framing the scene puts every box corner inside the view with
// the tightest one on its edge. Distances are worked out here from the camera's documented
// projection (a symmetric frustum whose near plane is 2 f DPI / (25.4 m) and whose half sizes there
// are w / 2m and h / 2m), not from the tool.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/component/Component.h>
#include <tovaro/core/GLCoordinates.h>
#include <tovaro/objects/ArrowLine.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Disk.h>
#include <tovaro/objects/Dodecahedron.h>
#include <tovaro/objects/Frustrum.h>
#include <tovaro/objects/Plane.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/objects/Teapot.h>
#include <tovaro/objects/Torus.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>
#include "view/ViewCamera.h"

namespace tovaro {
namespace {

// The camera as the test sees it: eye, point looked at, up (0, 1, 0), focal length, viewport.
struct TView {
    TVec3f eye, target;
    double focal;
    int width, height;

    double NearPlane() const { return static_cast<float>(2.0 * focal * 96 / (25.4 * std::max(width, height))); }
    // Normalised device x and y (-1 to 1 across the view) of a point, and its depth.
    void Normalised(const TVec3f& p, double& x, double& y, double& depth) const {
        const TVec3f f = Vec3Normalized(Vec3Diff(target, eye));
        const TVec3f s = Vec3Normalized(Vec3Cross(f, TVec3f{0, 1, 0}));
        const TVec3f u = Vec3Cross(s, f);
        const TVec3f d = Vec3Diff(p, eye);
        const double m = std::max(width, height);
        depth = Vec3Dot(f, d);
        x = NearPlane() * Vec3Dot(s, d) / depth / (width / (2 * m));
        y = NearPlane() * Vec3Dot(u, d) / depth / (height / (2 * m));
    }
    // Window pixel coordinates, y down from the top.
    void Pixel(const TVec3f& p, double& px, double& py) const {
        double x, y, depth;
        Normalised(p, x, y, depth);
        px = (x + 1) / 2 * width;
        py = (1 - y) / 2 * height;
    }
};

TVec3f Xyz(const TVec4f& v) { return {v.x, v.y, v.z}; }

class ViewCamera : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new TGLScene(&form);
        camera = scene->CameraRoot()->CreateChild<TGLCamera>();
    }
    // A cube of the given size at a place, straight under the object root.
    TCube* CubeAt(float x, float y, float z, float size) {
        auto* cube = scene->ObjectRoot()->CreateChild<TCube>();
        cube->Position()->SetPointXYZ(x, y, z);
        cube->SetCubeWidth(size);
        cube->SetCubeHeight(size);
        cube->SetCubeDepth(size);
        return cube;
    }

    TComponent form;
    TGLScene* scene = nullptr;
    TGLCamera* camera = nullptr;
};

TEST_F(ViewCamera, FramingAUnitCubeFromTheFrontMeetsTheWorkedDistance) {
    auto* target = scene->ObjectRoot()->CreateChild<TDummyCube>();
    CubeAt(0, 0, 0, 1);
    // What framing leaves out: a light far away, an invisible cube.
    scene->ObjectRoot()->CreateChild<TGLLightSource>()->Position()->SetPointXYZ(50, 50, 50);
    CubeAt(20, 0, 0, 1)->SetVisible(false);
    camera->Position()->SetPointXYZ(0, 0, 10);
    camera->SetTargetObject(target);
    ASSERT_TRUE(FrameAll(*camera, 640, 480, SceneCorners(*scene)));
    // 640 x 480, f = 50: the vertical half size at distance 1 is top / near = 0.375 / near; the
    // near face's top corners (0.5 above, 0.5 nearer) fill 90 % of it.
    const double nearPlane = static_cast<float>(2.0 * 50 * 96 / (25.4 * 640));
    const double distance = 0.5 / (0.9 * 0.375 / nearPlane) + 0.5;
    const TVec4f eye = camera->WorldPosition();
    EXPECT_NEAR(eye.x, 0, 1e-5);
    EXPECT_NEAR(eye.y, 0, 1e-5);
    EXPECT_NEAR(eye.z, distance, 1e-4);
}

TEST_F(ViewCamera, FramingPutsEveryCornerInsideTheViewWithTheTightestOnTheEdge) {
    const struct {
        const char* what;
        bool target;
    } cases[] = {{"looking at a target", true}, {"along the camera's direction", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        auto* target = scene->ObjectRoot()->CreateChild<TDummyCube>();
        target->Position()->SetPointXYZ(0.5f, 0, 0);
        CubeAt(-3, 0, 0, 1);
        CubeAt(2, 1, -1, 2);
        std::vector<TVec3f> corners;
        for (const TVec3f& centre : {TVec3f{-3, 0, 0}, TVec3f{2, 1, -1}})
            for (int i = 0; i < 8; ++i) {
                const float h = centre.x == -3 ? 0.5f : 1.0f;
                corners.push_back({centre.x + ((i & 1) ? h : -h), centre.y + ((i & 2) ? h : -h),
                                   centre.z + ((i & 4) ? h : -h)});
            }
        TVec3f look{};
        if (c.target) {
            camera->Position()->SetPointXYZ(4, 3, 10);
            camera->SetTargetObject(target);
            look = {0.5f, 0, 0};
        } else {
            // Straight down -z: the middle of the boxes, x from -3.5 to 3 and y from -0.5 to 2,
            // comes to the middle of the view.
            camera->Position()->SetPointXYZ(7, 5, 30);
            look = {-0.25f, 0.75f, 0};
        }
        const TVec3f before = Vec3Normalized(Vec3Diff(c.target ? look : TVec3f{7, 5, 29}, TVec3f{7, 5, 30}));
        const TVec3f lineBefore = c.target ? Vec3Normalized(Vec3Diff(look, {4, 3, 10})) : before;
        ASSERT_TRUE(FrameAll(*camera, 500, 400, SceneCorners(*scene)));
        const TVec3f eye = Xyz(camera->WorldPosition());
        const TVec3f line = c.target ? Vec3Normalized(Vec3Diff(look, eye)) : TVec3f{0, 0, -1};
        EXPECT_NEAR(Vec3Dot(line, lineBefore), 1, 1e-6) << "the line of sight is kept";
        if (!c.target) {
            EXPECT_NEAR(eye.x, look.x, 1e-5);
            EXPECT_NEAR(eye.y, look.y, 1e-5);
        }
        const TView view{eye, c.target ? look : Vec3Sum(eye, TVec3f{0, 0, -1}), 50, 500, 400};
        double widest = 0;
        for (const TVec3f& p : corners) {
            double x, y, depth;
            view.Normalised(p, x, y, depth);
            EXPECT_GT(depth, view.NearPlane());
            EXPECT_LE(std::fabs(x), 0.9 + 1e-4);
            EXPECT_LE(std::fabs(y), 0.9 + 1e-4);
            widest = std::max({widest, std::fabs(x), std::fabs(y)});
        }
        EXPECT_NEAR(widest, 0.9, 1e-4) << "no nearer place shows them all";
    }
}

TEST_F(ViewCamera, FramingCountsAnObjectsOwnScaleOnce) {
    // A unit cube and a sphere of radius 0.5 have the same box; scaled by (3, 2, 1.5) it is 3 by
    // 2 by 1.5. Seen from +z at 640 x 480 (right 0.5, top 0.375 on the near plane), the widest
    // need is the box's near right corner: x 1.5 at 0.75 in front of the pivot.
    using TMake = std::function<TGLBaseSceneObject*(TGLBaseSceneObject*)>;
    const struct {
        const char* what;
        TMake make;
    } cases[] = {
        {"cube", [](TGLBaseSceneObject* p) { return p->CreateChild<TCube>(); }},
        {"sphere", [](TGLBaseSceneObject* p) { return p->CreateChild<TSphere>(); }},
    };
    const double nearPlane = static_cast<float>(2.0 * 50 * 96 / (25.4 * 640));
    const double distance = std::max(1.5 / (0.9 * 0.5 / nearPlane), 1.0 / (0.9 * 0.375 / nearPlane)) + 0.75;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        TGLBaseSceneObject* object = c.make(scene->ObjectRoot());
        object->Scale()->SetVectorXYZ(3, 2, 1.5f);
        camera->Position()->SetPointXYZ(0, 0, 10);
        camera->SetTargetObject(object);
        ASSERT_TRUE(FrameAll(*camera, 640, 480, SceneCorners(*scene)));
        const TVec4f eye = camera->WorldPosition();
        EXPECT_NEAR(eye.x, 0, 1e-5);
        EXPECT_NEAR(eye.y, 0, 1e-5);
        EXPECT_NEAR(eye.z, distance, 1e-4);
    }
}

TEST_F(ViewCamera, FramingMovesACameraUnderAMovedAndTurnedParentInItsParentsCoordinates) {
    // The parent stands 3 above the origin, turned a quarter about y: the camera's place
    // (0, -3, 10) in it is 10 from the origin on the x axis, and its direction (0, 0, -1) looks
    // at the origin. A unit cube there needs the worked distance of the front view,
    // 0.5 / (0.9 top / near) + 0.5, on the same line: in the parent's coordinates (0, -3, d).
    const double nearPlane = static_cast<float>(2.0 * 50 * 96 / (25.4 * 640));
    const double distance = 0.5 / (0.9 * 0.375 / nearPlane) + 0.5;
    for (bool target : {true, false}) {
        SCOPED_TRACE(target ? "looking at a target" : "along its direction");
        SetUp();
        CubeAt(0, 0, 0, 1);
        auto* centre = scene->ObjectRoot()->CreateChild<TDummyCube>();
        auto* parent = scene->CameraRoot()->CreateChild<TDummyCube>();
        parent->Position()->SetPointXYZ(0, 3, 0);
        parent->SetTurnAngle(90);
        auto* mounted = parent->CreateChild<TGLCamera>();
        mounted->Position()->SetPointXYZ(0, -3, 10);
        mounted->Direction()->SetVectorXYZ(0, 0, -1);
        if (target) mounted->SetTargetObject(centre);
        const TVec4f before = mounted->WorldPosition();
        ASSERT_NEAR(std::fabs(before.x), 10, 1e-4) << "the parent turns the camera onto the x axis";
        ASSERT_TRUE(FrameAll(*mounted, 640, 480, SceneCorners(*scene)));
        const TVec4f local = mounted->Position()->AsVec4();
        EXPECT_NEAR(local.x, 0, 1e-4);
        EXPECT_NEAR(local.y, -3, 1e-4);
        EXPECT_NEAR(local.z, distance, 1e-4);
        const TVec4f eye = mounted->WorldPosition();
        EXPECT_NEAR(eye.x, before.x / 10 * distance, 1e-4);
        EXPECT_NEAR(eye.y, 0, 1e-4);
        EXPECT_NEAR(eye.z, 0, 1e-4);
    }
}

TEST_F(ViewCamera, NothingToFrameLeavesTheCameraWhereItIs) {
    camera->Position()->SetPointXYZ(1, 2, 3);
    EXPECT_FALSE(FrameAll(*camera, 640, 480, SceneCorners(*scene)));
    EXPECT_FALSE(FrameAll(*camera, 0, 480, {{0, 0, 0}}));
    const TVec4f eye = camera->WorldPosition();
    EXPECT_EQ(eye.x, 1);
    EXPECT_EQ(eye.y, 2);
    EXPECT_EQ(eye.z, 3);
}

}  // namespace
}  // namespace tovaro
