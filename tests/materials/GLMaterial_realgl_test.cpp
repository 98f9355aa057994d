// Materials on Mesa's llvmpipe: a quad filling a 16 x 16 pbuffer drawn between BeginMaterial and
// EndMaterial over a blue background, with the centre pixel read back. The expected colours follow
// from the OpenGL blending and lighting equations, not from earlier runs.
#include <tovaro/materials/GLMaterial.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdint>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include "support/PbufferGL.h"

namespace tovaro {
namespace {

using TPixel = std::array<int, 3>;

class MaterialRealGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mGL.Create(16, 16), "");
        InitializeGLStateCaches();
    }

    // The caches are process-wide: leave them as the next test expects to find them.
    void TearDown() override { InitializeGLStateCaches(); }

    // Clears to blue, draws the quad (counter-clockwise unless clockwise) with the material and
    // answers the centre pixel. rci.glStates must describe GL's state, which starts with every
    // capability off.
    TPixel Draw(TGLMaterial& material, TRenderContextInfo& rci, bool clockwise = false) {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ResetMaterialState();
        ResetPolygonModeCache();
        material.BeginMaterial(rci);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        const float xs[] = {-1, 1, 1, -1};
        for (int i = 0; i < 4; ++i) {
            const int k = clockwise ? 3 - i : i;
            glVertex2f(xs[k], k < 2 ? -1.0f : 1.0f);
        }
        glEnd();
        EXPECT_FALSE(material.EndMaterial(rci));
        std::uint8_t rgba[4] = {};
        glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return {rgba[0], rgba[1], rgba[2]};
    }

    testing::TPbufferGL mGL;
};

void ExpectNear(const TPixel& actual, const TPixel& expected, const char* what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(std::abs(actual[std::size_t(i)] - expected[std::size_t(i)]), 1)
            << what << " channel " << i << ": " << actual[0] << ", " << actual[1] << ", " << actual[2];
}

TEST_F(MaterialRealGL, BlendingModesCombineWithTheFrame) {
    // Unlit red at alpha 0.5 over blue: opaque replaces, transparency mixes half and half,
    // additive adds half the red to the full blue.
    struct Case {
        TBlendingMode mode;
        TPixel expected;
        const char* name;
    } cases[] = {
        {bmOpaque, {255, 0, 0}, "opaque"},
        {bmTransparency, {128, 0, 128}, "transparency"},
        {bmAdditive, {128, 0, 255}, "additive"},
    };
    for (const Case& c : cases) {
        TGLMaterial material(nullptr);
        material.FrontProperties()->Diffuse()->SetColorValue({1, 0, 0, 0.5f});
        material.SetBlendingMode(c.mode);
        TRenderContextInfo rci;
        ExpectNear(Draw(material, rci), c.expected, c.name);
    }
}

TEST_F(MaterialRealGL, CullingRemovesBackFacingQuadsOnlyWhenAsked) {
    struct Case {
        TFaceCulling culling;
        bool bufferCull;
        TPixel expected;
        const char* name;
    } cases[] = {
        {fcCull, false, {0, 0, 255}, "fcCull"},
        {fcNoCull, true, {255, 0, 0}, "fcNoCull"},
        {fcBufferDefault, true, {0, 0, 255}, "buffer culls"},
        {fcBufferDefault, false, {255, 0, 0}, "buffer does not cull"},
    };
    for (const Case& c : cases) {
        TGLMaterial material(nullptr);
        material.FrontProperties()->Diffuse()->SetColorValue({1, 0, 0, 1});
        material.SetFaceCulling(c.culling);
        TRenderContextInfo rci;
        rci.bufferFaceCull = c.bufferCull;
        ExpectNear(Draw(material, rci, true), c.expected, c.name);
        glDisable(GL_CULL_FACE);
    }
}

TEST_F(MaterialRealGL, NoLightingDrawsTheDiffuseColourAndRestoresLighting) {
    // No light is on, so lit geometry shows its emission plus ambient x the global ambient
    // (ambient is black here): green. Unlit it shows the diffuse colour: red.
    TGLMaterial material(nullptr);
    material.FrontProperties()->Emission()->SetColorValue({0, 1, 0, 1});
    material.FrontProperties()->Ambient()->SetColorValue({0, 0, 0, 1});
    material.FrontProperties()->Diffuse()->SetColorValue({1, 0, 0, 1});
    TRenderContextInfo rci;
    glEnable(GL_LIGHTING);
    rci.glStates = {gsLighting};
    ExpectNear(Draw(material, rci), {0, 255, 0}, "lit");

    material.SetMaterialOptions({moNoLighting});
    ExpectNear(Draw(material, rci), {255, 0, 0}, "unlit");
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(rci.lightingDisabledCounter, 0);
}

}  // namespace
}  // namespace tovaro
