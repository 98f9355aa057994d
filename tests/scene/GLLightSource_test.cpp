// The light as an object: its colours, how their changes travel, and their stored form.
#include <tovaro/scene/GLLightSource.h>

#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include <tovaro/scene/GLScene.h>

namespace tovaro {

// A light whose display list the test can mark as built. It has its own class info because scene
// objects are created through their class's virtual constructor.
class TBuiltLight : public TGLLightSource {
    TOVARO_CLASS(TBuiltLight)
public:
    using TGLLightSource::TGLLightSource;
    void MarkListBuilt() { ExcludeChange(chStructure); }
};

TOVARO_REGISTER_COMPONENT(TBuiltLight, TGLLightSource)

namespace {

using testing::ExpectVec4Near;
using testing::TCountingBuffer;

TEST(GLLightSourceColours, StartWithTheDocumentedDefaults) {
    TGLLightSource light(nullptr);
    struct Case {
        const char* name;
        TGLColor* colour;
        TVec4f expected;
    } cases[] = {
        {"Ambient", light.Ambient(), {0, 0, 0, 1}},
        {"Diffuse", light.Diffuse(), {1, 1, 1, 1}},
        {"Specular", light.Specular(), {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.colour, nullptr);
        ExpectVec4Near(c.colour->ColorValue(), c.expected.x, c.expected.y, c.expected.z, c.expected.w, 0);
    }
}

TEST(GLLightSourceColours, SettersCopyTheValueAndReachTheScenesBuffers) {
    TGLScene scene(nullptr);
    TCountingBuffer buffer;
    scene.RegisterBuffer(&buffer);
    auto* light = scene.ObjectRoot()->CreateChild<TGLLightSource>();
    buffer.changes = 0;

    TGLColor red(nullptr, TVec4f{1, 0, 0, 1});
    light->SetDiffuse(&red);
    ExpectVec4Near(light->Diffuse()->ColorValue(), 1, 0, 0, 1, 0);
    EXPECT_NE(light->Diffuse(), &red) << "the light keeps its own colour object";
    EXPECT_GT(buffer.changes, 0);

    // Inside one scene update any number of colour changes cost one notification.
    buffer.changes = 0;
    scene.BeginSceneUpdate();
    light->Ambient()->SetColorValue(TVec4f{0.2f, 0.2f, 0.2f, 1});
    light->Specular()->SetColorValue(TVec4f{1, 1, 1, 1});
    scene.EndSceneUpdate();
    EXPECT_EQ(buffer.changes, 1);
    scene.UnregisterBuffer(&buffer);
}

TEST(GLLightSourceColours, AColourOwnedByASceneObjectStalesItsDisplayList) {
    TGLScene scene(nullptr);
    auto* light = scene.ObjectRoot()->CreateChild<TBuiltLight>();
    light->MarkListBuilt();
    ASSERT_FALSE(light->Changes().Contains(chStructure));
    light->Specular()->SetColorValue(ColorBlue);
    EXPECT_TRUE(light->Changes().Contains(chStructure));
}

}  // namespace
}  // namespace tovaro
