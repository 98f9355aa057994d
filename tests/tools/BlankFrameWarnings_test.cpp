// The warnings the tools print before drawing a frame that will be blank or black without any
// error: no camera in a scene, or lighting without a shining light.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/component/Component.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>
#include "common/ToolSupport.h"

namespace tovaro {
namespace {

constexpr const char* kNoCamera = "no camera in a scene: the picture shows only the background colour";
constexpr const char* kNoLight =
    "the scene has no shining light: lit objects are drawn black (add a TGLLightSource, or turn the buffer's "
    "Lighting off)";

TEST(BlankFrameWarnings, NameWhatLeavesThePictureBlankOrBlack) {
    enum TLights { kNone, kOff, kOn };
    const struct {
        const char* what;
        bool camera;
        TLights lights;
        bool lighting;
        std::vector<std::string> expected;
    } cases[] = {
        {"no camera", false, kOn, true, {kNoCamera}},
        {"no light", true, kNone, true, {kNoLight}},
        {"a light that does not shine", true, kOff, true, {kNoLight}},
        {"no light, lighting off", true, kNone, false, {}},
        {"a shining light", true, kOn, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TComponent form;
        auto* scene = new TGLScene(&form);
        scene->ObjectRoot()->CreateChild<TCube>();
        if (c.lights != kNone) {
            // A second light that does not shine either way, so the first decides.
            scene->ObjectRoot()->CreateChild<TGLLightSource>()->SetShining(false);
            scene->ObjectRoot()->CreateChild<TGLLightSource>()->SetShining(c.lights == kOn);
        }
        TGLSceneBuffer buffer(nullptr);
        buffer.SetLighting(c.lighting);
        if (c.camera) buffer.SetCamera(scene->CameraRoot()->CreateChild<TGLCamera>());
        EXPECT_EQ(BlankFrameWarnings(buffer), c.expected);
    }
    // A camera outside any scene is not taken by the buffer: the same as none.
    TGLCamera loose(nullptr);
    TGLSceneBuffer buffer(nullptr);
    buffer.SetCamera(&loose);
    EXPECT_EQ(BlankFrameWarnings(buffer), std::vector<std::string>{kNoCamera});
}

}  // namespace
}  // namespace tovaro
