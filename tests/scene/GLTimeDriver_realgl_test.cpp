// Frames rendered at fixed steps: frame n is the same picture whichever driver reaches it, and
// the scene a handler moves with time shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLTimeDriver.h>
#include "support/SceneTestObjects.h"

namespace tovaro {
namespace {

using testing::TTestBox;

// A box sliding along x at one unit a second, moved by the scene's progress handler, rendered
// through a fixed-step driver; the frames are kept as bytes.
std::vector<std::vector<std::uint8_t>> RenderFrames(int frames, double fps) {
    InitializeGLStateCaches();
    TGLScene scene(nullptr);
    auto* camera = scene.CameraRoot()->CreateChild<TGLCamera>();
    camera->Position()->SetPointXYZ(0, 0, 10);
    auto* box = scene.ObjectRoot()->CreateChild<TTestBox>();
    scene.SetOnProgress([box](TObject*, double, double newTime) {
        box->Position()->SetPointXYZ(static_cast<float>(newTime) - 1, 0, 0);
    });
    box->Position()->SetPointXYZ(-1, 0, 0);
    TGLMemoryViewer viewer(nullptr);
    viewer.SetWidth(48);
    viewer.SetHeight(32);
    viewer.SetCamera(camera);
    TGLTimeDriver driver(nullptr);
    driver.SetMode(tdmFixedStep);
    driver.SetFixedStepsPerSecond(fps);
    driver.SetScene(&scene);
    std::vector<std::vector<std::uint8_t>> result;
    TGLBitmap32 frame;
    for (int k = 0; k < frames; ++k) {
        if (k > 0) driver.Progress();
        viewer.RenderToBitmap(frame);
        result.emplace_back(frame.Data(), frame.Data() + 48 * 32 * 4);
    }
    InitializeGLStateCaches();
    return result;
}

TEST(GLTimeDriverRealGL, FrameNIsTheSameOnEveryRunAndMovesWithTime) {
    const auto first = RenderFrames(5, 2);
    const auto second = RenderFrames(5, 2);
    ASSERT_EQ(first.size(), 5u);
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(first[k], second[k]) << "frame " << k;
    for (std::size_t k = 1; k < first.size(); ++k) EXPECT_NE(first[k], first[k - 1]) << "frame " << k;
    // At twice the rate, frame 2k is frame k of the slower run: the same times, the same pictures.
    const auto faster = RenderFrames(9, 4);
    for (std::size_t k = 0; k < first.size(); ++k) EXPECT_EQ(faster[2 * k], first[k]) << "frame " << k;
}

}  // namespace
}  // namespace tovaro
