// The ray under a pixel and what it hits, and the small helpers around cameras and scenes: a
// camera aimed at a point, a scene object found by name anywhere in the tree. Pixels and angles
// are worked out here from the camera's documented lens (near plane 2 f 96 / (25.4 m), window
// half-sizes w / (2 s m) and h / (2 s m) on it), not from the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>

namespace tovaro {
namespace {

constexpr double kDegrees = 180 / M_PI;

TVec3f Xyz(const TVec4f& v) { return {v.x, v.y, v.z}; }

// The camera as the test sees it: eye, point looked at, up (0, 1, 0), focal length, viewport.
struct TView {
    TVec3f eye, target;
    double focal;
    int width, height;

    double NearPlane() const { return static_cast<float>(2.0 * focal * 96 / (25.4 * std::max(width, height))); }
    // Window pixel coordinates of a point, y down from the top.
    void Pixel(const TVec3f& p, double& px, double& py) const {
        const TVec3f f = Vec3Normalized(Vec3Diff(target, eye));
        const TVec3f s = Vec3Normalized(Vec3Cross(f, TVec3f{0, 1, 0}));
        const TVec3f u = Vec3Cross(s, f);
        const TVec3f d = Vec3Diff(p, eye);
        const double m = std::max(width, height), depth = Vec3Dot(f, d);
        const double x = NearPlane() * Vec3Dot(s, d) / depth / (width / (2 * m));
        const double y = NearPlane() * Vec3Dot(u, d) / depth / (height / (2 * m));
        px = (x + 1) / 2 * width;
        py = (1 - y) / 2 * height;
    }
};

class Picking : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new TGLScene(&form);
        camera = scene->CameraRoot()->CreateChild<TGLCamera>();
        camera->Position()->SetPointXYZ(0, 0, 10);
    }
    TCube* CubeAt(float x, float y, float z) {
        auto* cube = scene->ObjectRoot()->CreateChild<TCube>();
        cube->Position()->SetPointXYZ(x, y, z);
        return cube;
    }

    TComponent form;
    TGLScene* scene = nullptr;
    TGLCamera* camera = nullptr;
    TGLSceneBuffer buffer{nullptr};
};

TEST_F(Picking, ThePixelRaysOfTheWorkedViewportMeetTheDocumentedAngles) {
    // The program's camera in its 513 x 451 viewport: focal length 100, half angles 18.74 and
    // 16.61 degrees; looking down -z without a target.
    camera->SetFocalLength(100);
    buffer.ResizeViewport(513, 451);
    buffer.SetCamera(camera);
    TVec4f start{}, vector{};
    // Both sides are odd: the middle pixel's centre is the middle of the view.
    ASSERT_TRUE(buffer.PixelRay(256, 225, start, vector));
    EXPECT_FLOAT_EQ(start.x, 0);
    EXPECT_FLOAT_EQ(start.z, 10);
    EXPECT_FLOAT_EQ(start.w, 1);
    EXPECT_NEAR(vector.x, 0, 1e-7);
    EXPECT_NEAR(vector.y, 0, 1e-7);
    EXPECT_NEAR(vector.z, -1, 1e-7);
    EXPECT_EQ(vector.w, 0);
    // The edges of the view, through the camera's own arithmetic.
    const TRectangle viewport{0, 0, 513, 451};
    ASSERT_TRUE(camera->ViewRay(viewport, 96, 0, 0, start, vector));
    EXPECT_NEAR(std::atan2(-vector.x, -vector.z) * kDegrees, 18.74, 0.005);
    EXPECT_NEAR(std::atan2(vector.y, -vector.z) * kDegrees, 16.61, 0.005);
    ASSERT_TRUE(camera->ViewRay(viewport, 96, 513, 451, start, vector));
    EXPECT_NEAR(std::atan2(vector.x, -vector.z) * kDegrees, 18.74, 0.005);
    EXPECT_NEAR(std::atan2(-vector.y, -vector.z) * kDegrees, 16.61, 0.005);
    EXPECT_NEAR(Vec3Length(Xyz(vector)), 1, 1e-6);
    // Pixel (0, 0) is the top-left one: its ray goes left and up, half a pixel in from the edge.
    ASSERT_TRUE(buffer.PixelRay(0, 0, start, vector));
    const double tanPerPixel = 25.4 / (4 * 96 * 100.0) * 2;  // 2 tan(half angle) / pixels
    EXPECT_NEAR(-vector.x / -vector.z, (256.5 - 0.5) * tanPerPixel, 1e-6);
    EXPECT_NEAR(vector.y / -vector.z, (225.5 - 0.5) * tanPerPixel, 1e-6);
}

TEST_F(Picking, AClickFindsEachPrimitiveUnderAMovedScaledTurnedParent) {
    using TMake = std::function<TGLBaseSceneObject*(TGLBaseSceneObject*)>;
    // The point aimed at, in the object's own coordinates: the middle, except for the torus,
    // whose middle is its hole.
    const struct {
        const char* what;
        TMake make;
        TVec4f aim;
    } cases[] = {
        {"cube", [](TGLBaseSceneObject* p) { return p->CreateChild<TCube>(); }, {0, 0, 0, 1}},
        {"sphere", [](TGLBaseSceneObject* p) { return p->CreateChild<TSphere>(); }, {0, 0, 0, 1}},
        {"disk", [](TGLBaseSceneObject* p) { return p->CreateChild<TDisk>(); }, {0, 0, 0, 1}},
        {"cylinder", [](TGLBaseSceneObject* p) { return p->CreateChild<TCylinder>(); }, {0, 0, 0, 1}},
        {"cone", [](TGLBaseSceneObject* p) { return p->CreateChild<TCone>(); }, {0, 0, 0, 1}},
        {"annulus", [](TGLBaseSceneObject* p) { return p->CreateChild<TAnnulus>(); }, {0, 0, 0, 1}},
        {"arrow line", [](TGLBaseSceneObject* p) { return p->CreateChild<TArrowLine>(); }, {0, 0, 0, 1}},
        {"plane", [](TGLBaseSceneObject* p) { return p->CreateChild<TPlane>(); }, {0, 0, 0, 1}},
        {"sprite", [](TGLBaseSceneObject* p) { return p->CreateChild<TSprite>(); }, {0, 0, 0, 1}},
        {"frustrum", [](TGLBaseSceneObject* p) { return p->CreateChild<TFrustrum>(); }, {0, 0, 0, 1}},
        {"torus", [](TGLBaseSceneObject* p) { return p->CreateChild<TTorus>(); }, {0.4f, 0, 0, 1}},
        {"teapot", [](TGLBaseSceneObject* p) { return p->CreateChild<TTeapot>(); }, {0, 0, 0, 1}},
        {"dodecahedron", [](TGLBaseSceneObject* p) { return p->CreateChild<TDodecahedron>(); }, {0, 0, 0, 1}},
    };
    const TView view{{1, 2, 8}, {0.5f, -0.3f, 0}, 50, 400, 300};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TComponent owner;
        auto* scene = new TGLScene(&owner);
        auto* parent = scene->ObjectRoot()->CreateChild<TDummyCube>();
        parent->Position()->SetPointXYZ(view.target.x, view.target.y, view.target.z);
        parent->Scale()->SetVectorXYZ(1.5f, 0.8f, 1.2f);
        parent->SetTurnAngle(25);
        parent->SetPitchAngle(15);
        TGLBaseSceneObject* object = c.make(parent);
        object->Position()->SetPointXYZ(0.2f, 0.1f, 0);
        auto* camera = scene->CameraRoot()->CreateChild<TGLCamera>();
        camera->Position()->SetPointXYZ(view.eye.x, view.eye.y, view.eye.z);
        camera->SetTargetObject(parent);
        TGLSceneBuffer buffer(nullptr);
        buffer.ResizeViewport(view.width, view.height);
        buffer.SetCamera(camera);

        double px, py;
        view.Pixel(Xyz(object->LocalToWorld(c.aim)), px, py);
        const int x = static_cast<int>(std::floor(px)), y = static_cast<int>(std::floor(py));
        const TPickResult pick = buffer.PickAt(x, y);
        EXPECT_EQ(pick.object, object);
        // The point hit lies under the pixel clicked, at the distance given.
        double hx, hy;
        view.Pixel(Xyz(pick.point), hx, hy);
        EXPECT_NEAR(hx, x + 0.5, 0.01);
        EXPECT_NEAR(hy, y + 0.5, 0.01);
        EXPECT_EQ(pick.point.w, 1);
        EXPECT_NEAR(pick.distance, Vec3Length(Vec3Diff(Xyz(pick.point), view.eye)), 1e-4);
        // Far from everything: nothing, and the rest of the result at its defaults.
        const TPickResult none = buffer.PickAt(0, 0);
        EXPECT_EQ(none.object, nullptr);
        EXPECT_EQ(none.distance, 0);
    }
}

TEST_F(Picking, TheNormalAndDistanceOfAHitOnAKnownFace) {
    // A unit cube at the origin seen from z = 10: the middle pixel hits its front face at z = 0.5.
    TCube* cube = CubeAt(0, 0, 0);
    buffer.ResizeViewport(101, 101);
    buffer.SetCamera(camera);
    const TPickResult pick = buffer.PickAt(50, 50);
    ASSERT_EQ(pick.object, cube);
    EXPECT_NEAR(pick.point.z, 0.5, 1e-5);
    EXPECT_NEAR(pick.distance, 9.5, 1e-5);
    EXPECT_NEAR(pick.normal.z, 1, 1e-5);
    EXPECT_NEAR(pick.normal.x, 0, 1e-5);
    // The nearer of two cubes on the line of sight.
    TCube* nearer = CubeAt(0, 0, 3);
    EXPECT_EQ(buffer.PickAt(50, 50).object, nearer);
    nearer->SetVisible(false);
    EXPECT_EQ(buffer.PickAt(50, 50).object, cube);
}

TEST_F(Picking, TheRayOfAnOrthogonalCameraRunsAlongTheLineOfSight) {
    camera->SetCameraStyle(csOrthogonal);
    camera->SetFocalLength(50);
    buffer.ResizeViewport(400, 300);
    buffer.SetCamera(camera);
    // The visible half width of the larger side is 50 / f scene units: 1 here, over 200 pixels.
    TVec4f start, vector;
    ASSERT_TRUE(buffer.PixelRay(299, 149, start, vector));
    EXPECT_NEAR(start.x, (299.5 - 200) / 200, 1e-6);
    EXPECT_NEAR(start.y, (150 - 149.5) / 200, 1e-6);
    EXPECT_NEAR(start.z, 10, 1e-6);
    EXPECT_NEAR(vector.z, -1, 1e-6);
}

TEST_F(Picking, NoRayWithoutTheCamerasOwnArithmetic) {
    CubeAt(0, 0, 0);
    buffer.ResizeViewport(100, 100);
    const TVec4f untouched{7, 7, 7, 7};
    TVec4f start = untouched, vector = untouched;
    EXPECT_FALSE(buffer.PixelRay(50, 50, start, vector)) << "no camera";
    EXPECT_EQ(buffer.PickAt(50, 50).object, nullptr);
    buffer.SetCamera(camera);
    for (TGLCameraStyle style : {csOrtho2D, csCustom}) {
        camera->SetCameraStyle(style);
        EXPECT_FALSE(buffer.PixelRay(50, 50, start, vector)) << style;
        EXPECT_EQ(buffer.PickAt(50, 50).object, nullptr) << style;
    }
    EXPECT_EQ(start.x, 7);
    EXPECT_EQ(vector.w, 7);
    camera->SetCameraStyle(csPerspective);
    EXPECT_FALSE(camera->ViewRay({0, 0, 0, 100}, 96, 0, 0, start, vector)) << "empty viewport";
    EXPECT_NE(buffer.PickAt(50, 50).object, nullptr);
}

TEST_F(Picking, AnOffCentreViewportShiftsTheRays) {
    // SetViewportRect moves the window by the left and top offsets: with the rectangle
    // (100, 0, 200, 200) the window runs from -(w - 2L) to (w + 2L), scaled by 1 / (2 s m).
    camera->SetFocalLength(50);
    TVec4f start, vector;
    ASSERT_TRUE(camera->ViewRay({100, 0, 200, 200}, 96, 100, 100, start, vector));
    // The middle of the viewport is where the centred view's right edge was.
    const double nearPlane = static_cast<float>(2.0 * 50 * 96 / (25.4 * 200));
    EXPECT_NEAR(vector.x / -vector.z, 0.5 / nearPlane, 1e-6);
    EXPECT_NEAR(vector.y, 0, 1e-6);
}

TEST_F(Picking, PointToAimsTheCameraAtAPointUnderATurnedParent) {
    auto* holder = scene->CameraRoot()->CreateChild<TDummyCube>();
    holder->Position()->SetPointXYZ(5, 0, 0);
    holder->SetTurnAngle(90);
    auto* aimed = holder->CreateChild<TGLCamera>();
    aimed->Position()->SetPointXYZ(0, 0, 4);
    aimed->SetTargetObject(CubeAt(-3, 0, 0));
    const TVec3f target{1, 2, -3};
    aimed->PointTo(target, {0, 1, 0});
    EXPECT_EQ(aimed->TargetObject(), nullptr) << "a target would win over the direction";
    // The ray through the middle of the view passes through the point.
    TVec4f start, vector;
    ASSERT_TRUE(aimed->ViewRay({0, 0, 100, 100}, 96, 50, 50, start, vector));
    const TVec3f toTarget = Vec3Normalized(Vec3Diff(target, Xyz(start)));
    EXPECT_NEAR(Vec3Dot(toTarget, Xyz(vector)), 1, 1e-6);
    // Up stays upright and perpendicular to the line of sight, in world terms.
    const TVec4f worldUp = aimed->WorldUp();
    EXPECT_NEAR(Vec3Dot(Xyz(worldUp), Xyz(vector)), 0, 1e-5);
    EXPECT_GT(worldUp.y, 0.8);

    // Where no direction or no up is defined, nothing moves.
    const TVec4f direction = aimed->Direction()->AsVec4(), up = aimed->Up()->AsVec4();
    aimed->PointTo(Xyz(aimed->WorldPosition()));
    const TVec4f eye = aimed->WorldPosition();
    aimed->PointTo({eye.x, eye.y + 5, eye.z}, {0, 1, 0});
    EXPECT_TRUE(Vec4Equal(aimed->Direction()->AsVec4(), direction));
    EXPECT_TRUE(Vec4Equal(aimed->Up()->AsVec4(), up));
}

TEST_F(Picking, FindSceneObjectSearchesTheWholeTree) {
    auto* outer = scene->ObjectRoot()->CreateChild<TDummyCube>();
    outer->SetName("Outer");
    auto* inner = outer->CreateChild<TDummyCube>()->CreateChild<TSphere>();
    inner->SetName("Ball");
    camera->SetName("Eye");
    // Owned by its parent object, not by the scene or its owner: FindComponent cannot see it.
    EXPECT_EQ(scene->FindComponent("Ball"), nullptr);
    EXPECT_EQ(form.FindComponent("Ball"), nullptr);
    const struct {
        const char* name;
        TGLBaseSceneObject* expected;
    } cases[] = {{"Ball", inner}, {"BALL", inner}, {"Outer", outer}, {"Eye", camera}, {"Nobody", nullptr}, {"", nullptr}};
    for (const auto& c : cases) EXPECT_EQ(scene->FindSceneObject(c.name), c.expected) << c.name;
}

TEST(ColorFromVector, RoundsClampsAndDropsAlpha) {
    const struct {
        TVec4f colour;
        TColor expected;
    } cases[] = {
        {{1, 0, 0, 1}, clRed},
        {{0, 0, 1, 0.5f}, clBlue},
        {{0.5f, 0.25f, 1, 1}, 128u | 64u << 8 | 255u << 16},
        {{-1, 2, NAN, 1}, 255u << 8},
        {{0.2f, 0.2f, 0.2f, 1}, 51u | 51u << 8 | 51u << 16},
    };
    for (const auto& c : cases) EXPECT_EQ(ColorFromVector(c.colour), c.expected) << c.colour.x << ", " << c.colour.y;
    // The buffer takes a vector for its background, and goes back to nearly the same vector.
    TGLSceneBuffer buffer(nullptr);
    int changes = 0;
    struct TCounter {
        int* count;
        void Changed(TObject*) { ++*count; }
    } counter{&changes};
    buffer.SetOnChange(TNotifyEvent::Bind<&TCounter::Changed>(&counter));
    buffer.SetBackgroundColor(TVec4f{0.1f, 0.6f, 0.9f, 1});
    EXPECT_EQ(changes, 1);
    const TVec4f back = ColorFromSystem(buffer.BackgroundColor());
    EXPECT_NEAR(back.x, 0.1f, 0.5 / 255 + 1e-6);
    EXPECT_NEAR(back.y, 0.6f, 0.5 / 255 + 1e-6);
    EXPECT_NEAR(back.z, 0.9f, 0.5 / 255 + 1e-6);
}

}  // namespace
}  // namespace tovaro
