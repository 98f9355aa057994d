// The camera as an object: its setters and the two moves of interactive input. Positions are
// worked out by hand: an orbit turns the line from the target to the camera about the camera's
// up vector (turn) or about the right vector (pitch), keeping the distance.
#include <tovaro/scene/GLCamera.h>

#include <gtest/gtest.h>

#include <cmath>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/scene/GLScene.h>
#include "SceneTestSupport.h"

namespace tovaro {
namespace {

using testing::ExpectVec4Near;
using testing::TCountingBuffer;

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        mTarget = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
        mCamera = mScene.CameraRoot()->CreateChild<TGLCamera>();
        mCamera->Position()->SetPointXYZ(0, 0, 10);
        mCamera->SetTargetObject(mTarget);
        mScene.RegisterBuffer(&mBuffer);
    }

    TGLScene mScene{nullptr};
    TCountingBuffer mBuffer;
    TGLBaseSceneObject* mTarget = nullptr;
    TGLCamera* mCamera = nullptr;
};

TEST_F(CameraTest, NewCamerasLookDownMinusZ) {
    TGLCamera camera(nullptr);
    ExpectVec4Near(camera.Direction()->AsVec4(), 0, 0, -1, 0, 0);
    ExpectVec4Near(camera.Up()->AsVec4(), 0, 1, 0, 0, 0);
    EXPECT_FLOAT_EQ(camera.FocalLength(), 50);
    EXPECT_FLOAT_EQ(camera.DepthOfView(), 100);
    EXPECT_FLOAT_EQ(camera.SceneScale(), 1);
    EXPECT_EQ(camera.CameraStyle(), csPerspective);
    EXPECT_FALSE(camera.IntersectRay({0, 0, 5, 1}, {0, 0, -1, 0}, nullptr, nullptr));
}

TEST_F(CameraTest, OrbitingTurnsTheCameraAboutTheTarget) {
    const float s = 10 * std::sin(float(M_PI) / 18), c = 10 * std::cos(float(M_PI) / 18);
    struct Case {
        float pitch, turn;
        TVec4f expected;
    };
    // Pitching up by 10 degrees raises the elevation from the up vector, so the camera goes
    // below the target's horizontal plane; turning by 10 moves it towards +x.
    const Case cases[] = {{10, 0, {0, -s, c, 1}}, {0, 10, {s, 0, c, 1}}, {0, -90, {-10, 0, 0, 1}}};
    for (const Case& k : cases) {
        mCamera->Position()->SetPointXYZ(0, 0, 10);
        mCamera->OrbitAroundTarget(k.pitch, k.turn);
        SCOPED_TRACE(::testing::Message() << "pitch " << k.pitch << " turn " << k.turn);
        ExpectVec4Near(mCamera->Position()->AsVec4(), k.expected.x, k.expected.y, k.expected.z, 1, 1e-4f);
    }
    // Direction and Up are left alone: the camera keeps looking at the target when drawn.
    ExpectVec4Near(mCamera->Direction()->AsVec4(), 0, 0, -1, 0, 0);
}

TEST_F(CameraTest, OrbitingStopsShortOfThePoles) {
    // The elevation is clamped to 3.1165926 rad from the up vector: the camera ends 0.025 rad
    // from straight below the target and stays there, at the same distance.
    const float e = 3.1165926f;
    for (int i = 0; i < 3; ++i) {
        mCamera->OrbitAroundTarget(1000, 0);
        const TVec4f p = mCamera->Position()->AsVec4();
        EXPECT_NEAR(Vec4Length(Vec4Diff(p, mTarget->WorldPosition())), 10, 1e-4);
        ExpectVec4Near(p, 0, 10 * std::cos(e), 10 * std::sin(e), 1, 1e-4f);
    }
    for (int i = 0; i < 3; ++i) mCamera->OrbitAroundTarget(-1000, 0);
    ExpectVec4Near(mCamera->Position()->AsVec4(), 0, 10 * std::cos(0.025f), 10 * std::sin(0.025f), 1, 1e-4f);
}

TEST_F(CameraTest, OrbitingKeepsPositionsInTheParentsSpace) {
    // Camera below a moved parent: world positions drive the orbit, the result is stored locally.
    auto* rig = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    rig->Position()->SetPointXYZ(5, 0, 0);
    rig->AppendChild(mCamera);
    mCamera->Position()->SetPointXYZ(0, 0, 10);  // world (5, 0, 10)
    mTarget->Position()->SetPointXYZ(5, 0, 0);
    mCamera->OrbitAroundTarget(0, 90);
    ExpectVec4Near(mCamera->Position()->AsVec4(), 10, 0, 0, 1, 1e-4f);
    ExpectVec4Near(mCamera->WorldPosition(), 15, 0, 0, 1, 1e-4f);
}

TEST_F(CameraTest, ScalingTheDistanceMovesAlongTheLineToTheTarget) {
    mCamera->ScaleDistanceToTarget(0.5f);
    ExpectVec4Near(mCamera->Position()->AsVec4(), 0, 0, 5, 1, 0);

    // The application's camera and target: (0.5, 4, 0.5) towards (3, 3, 3); 1.1 farther gives
    // (3, 3, 3) + 1.1 * (-2.5, 1, -2.5).
    mTarget->Position()->SetPointXYZ(3, 3, 3);
    mCamera->Position()->SetPointXYZ(0.5f, 4, 0.5f);
    mCamera->ScaleDistanceToTarget(1.1f);
    ExpectVec4Near(mCamera->Position()->AsVec4(), 0.25f, 4.1f, 0.25f, 1, 1e-5f);

    // The keys' factors undo each other within single precision.
    mCamera->Position()->SetPointXYZ(0.5f, 4, 0.5f);
    const float closer = 0.90909094f, farther = 1.1f;
    for (int i = 0; i < 5; ++i) mCamera->ScaleDistanceToTarget(closer);
    for (int i = 0; i < 5; ++i) mCamera->ScaleDistanceToTarget(farther);
    ExpectVec4Near(mCamera->Position()->AsVec4(), 0.5f, 4, 0.5f, 1, 2e-5f);
}

TEST_F(CameraTest, SettersNormaliseAndSignal) {
    mCamera->SetFocalLength(-5);
    EXPECT_FLOAT_EQ(mCamera->FocalLength(), 1);
    mCamera->SetFocalLength(0);
    EXPECT_FLOAT_EQ(mCamera->FocalLength(), 1);
    mCamera->SetSceneScale(0);
    EXPECT_FLOAT_EQ(mCamera->SceneScale(), 1);

    struct Case {
        const char* what;
        std::function<void()> write;
        int changes;
    };
    const Case cases[] = {
        {"same scene scale", [&] { mCamera->SetSceneScale(1); }, 0},
        {"scene scale", [&] { mCamera->SetSceneScale(2); }, 1},
        {"style", [&] { mCamera->SetCameraStyle(csOrthogonal); }, 1},
        {"same style", [&] { mCamera->SetCameraStyle(csOrthogonal); }, 0},
        {"focal length", [&] { mCamera->SetFocalLength(100); }, 1},
        {"depth of view", [&] { mCamera->SetDepthOfView(20); }, 1},
        {"target", [&] { mCamera->SetTargetObject(nullptr); }, 1},
    };
    for (const Case& c : cases) {
        // A frame in between: the camera's matrices are read back.
        mCamera->WorldMatrix();
        mBuffer.changes = 0;
        c.write();
        EXPECT_EQ(mBuffer.changes, c.changes) << c.what;
    }
}

}  // namespace
}  // namespace tovaro
