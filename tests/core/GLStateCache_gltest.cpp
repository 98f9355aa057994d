/*
 * Checks which OpenGL calls the state cache lets through and which it drops. Each test runs the
 * cached setters and compares what TGLRecorder captured, as text and in order, so a call absent
 * from the expected list is one the cache must have skipped. Capability states live in a
 * TGLCachedStates value the test passes in; the other records persist between calls, which is why
 * the fixture reinitialises them around each test.
 */
#include <tovaro/core/GLStateCache.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLBinding.h>
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

// The caches are reset before the test so that it starts from known records, and afterwards so
// that nothing it cached reaches later code. Several tests compare the record without clearing it
// first, so they rely on SetUp adding no calls to it.
class GLStateCacheTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeGLStateCaches(); }
    void TearDown() override { InitializeGLStateCaches(); }
    TGLRecorder rec;
};

TEST_F(GLStateCacheTest, EachCachedStateEnablesItsCapability) {
    const std::pair<TGLCachedState, const char*> table[] = {
        {gsAlphaTest, "GL_ALPHA_TEST"},         {gsAutoNormal, "GL_AUTO_NORMAL"},
        {gsBlend, "GL_BLEND"},                  {gsColorMaterial, "GL_COLOR_MATERIAL"},
        {gsCullFace, "GL_CULL_FACE"},           {gsDepthTest, "GL_DEPTH_TEST"},
        {gsDither, "GL_DITHER"},                {gsFog, "GL_FOG"},
        {gsLighting, "GL_LIGHTING"},            {gsLineSmooth, "GL_LINE_SMOOTH"},
        {gsLineStipple, "GL_LINE_STIPPLE"},     {gsLogicOp, "GL_LOGIC_OP"},
        {gsNormalize, "GL_NORMALIZE"},          {gsPointSmooth, "GL_POINT_SMOOTH"},
        {gsPolygonSmooth, "GL_POLYGON_SMOOTH"}, {gsPolygonStipple, "GL_POLYGON_STIPPLE"},
        {gsScissorTest, "GL_SCISSOR_TEST"},     {gsStencilTest, "GL_STENCIL_TEST"},
        {gsTexture1D, "GL_TEXTURE_1D"},         {gsTexture2D, "GL_TEXTURE_2D"},
        {gsTextureCubeMap, "GL_TEXTURE_CUBE_MAP_ARB"},
    };
    // Fails when a cached state is added without a row here, which the loop alone would not
    // notice.
    ASSERT_EQ(std::size(table), std::size_t(cGLCachedStateCount));
    for (auto [state, name] : table) {
        rec.Clear();
        TGLCachedStates states;
        EnableGLState(states, state);
        EXPECT_EQ(states.Bits(), 1u << state) << name;
        DisableGLState(states, state);
        EXPECT_EQ(rec.Texts(), (Texts{std::string("glEnable(") + name + ")",
                                      std::string("glDisable(") + name + ")"}));
        EXPECT_EQ(states.Bits(), 0u);
    }
}

TEST_F(GLStateCacheTest, EnableAndDisableCallGLOnlyOnChange) {
    // Blend is marked as enabled without a GL call, so the first enable is dropped. Lighting is
    // sent once, fog was not on and needs no disable, and only the first disable of blend goes
    // out: two calls from six.
    TGLCachedStates states{gsBlend};
    EnableGLState(states, gsBlend);
    EnableGLState(states, gsLighting);
    EnableGLState(states, gsLighting);
    DisableGLState(states, gsFog);
    DisableGLState(states, gsBlend);
    DisableGLState(states, gsBlend);
    EXPECT_EQ(rec.Texts(), (Texts{"glEnable(GL_LIGHTING)", "glDisable(GL_BLEND)"}));
    EXPECT_EQ(states, (TGLCachedStates{gsLighting}));
}

TEST_F(GLStateCacheTest, PolygonModeSkipsOnlyWhatBothFacesAlreadyHave) {
    // After the second call both records hold GL_LINE, so the next three are dropped. GL_POINT
    // makes the faces differ, so GL_FILL for both is sent, and the front then has it already. The
    // reset sends nothing itself but forgets the modes, so an unchanged GL_FILL goes out again.
    SetPolygonModeCached(GL_FRONT, GL_LINE);
    SetPolygonModeCached(GL_FRONT_AND_BACK, GL_LINE);  // the back face still differs
    SetPolygonModeCached(GL_FRONT_AND_BACK, GL_LINE);
    SetPolygonModeCached(GL_BACK, GL_LINE);
    SetPolygonModeCached(GL_FRONT, GL_LINE);
    SetPolygonModeCached(GL_BACK, GL_POINT);
    SetPolygonModeCached(GL_FRONT_AND_BACK, GL_FILL);
    SetPolygonModeCached(GL_FRONT, GL_FILL);
    SetPolygonModeCached(GL_LEFT, GL_POINT);  // not a face: nothing
    ResetPolygonModeCache();
    SetPolygonModeCached(GL_FRONT, GL_FILL);
    EXPECT_EQ(rec.Texts(), (Texts{"glPolygonMode(GL_FRONT, GL_LINE)",
                                  "glPolygonMode(GL_FRONT_AND_BACK, GL_LINE)",
                                  "glPolygonMode(GL_BACK, GL_POINT)",
                                  "glPolygonMode(GL_FRONT_AND_BACK, GL_FILL)",
                                  "glPolygonMode(GL_FRONT, GL_FILL)"}));
}

const TVec4f kDefaultAmbient{0.2f, 0.2f, 0.2f, 1};
const TVec4f kDefaultDiffuse{0.8f, 0.8f, 0.8f, 1};
const TVec4f kBlack{0, 0, 0, 1};

TEST_F(GLStateCacheTest, ResetMaterialStateSendsDefaultsAndForcesEveryColourButNotShininess) {
    ResetMaterialState();
    // These values equal what the reset just sent, yet the four colours go out again: the reset
    // leaves their records matching nothing, while shininess stays known as 0. The identical
    // second call then adds nothing.
    SetMaterialColorsCached(GL_FRONT, kBlack, kDefaultAmbient, kDefaultDiffuse, kBlack, 0);
    SetMaterialColorsCached(GL_FRONT, kBlack, kDefaultAmbient, kDefaultDiffuse, kBlack, 0);
    EXPECT_EQ(rec.Texts(),
              (Texts{"glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                     "glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                     "glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, {0, 0, 0, 1})",
                     "glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, {0, 0, 0, 1})",
                     "glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 0)",
                     "glMaterialfv(GL_FRONT, GL_EMISSION, {0, 0, 0, 1})",
                     "glMaterialfv(GL_FRONT, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                     "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                     "glMaterialfv(GL_FRONT, GL_SPECULAR, {0, 0, 0, 1})"}))
        << rec.Dump();
}

TEST_F(GLStateCacheTest, MaterialColoursCompareBitwiseAndIgnoreAlphaExceptForDiffuse) {
    // A NaN never equals itself as a float, so comparing by value would resend this colour on
    // every call; comparing bits finds it unchanged.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SetMaterialColorsCached(GL_BACK, {nan, 0, 0, 1}, kDefaultAmbient, kDefaultDiffuse, kBlack, 10);
    rec.Clear();
    struct Case {
        const char* what;
        TVec4f emission, ambient, diffuse, specular;
        int shininess;
        Texts expected;
    };
    // The cases depend on their order, since each starts from the records the previous one left.
    // Diffuse alpha becomes 0.5 in the second case, so the later ones pass 0.5 to keep diffuse
    // silent; the last repeats the -0 specular for the same reason.
    const Case cases[] = {
        {"same NaN bits, alpha of emission, ambient and specular changed",
         {nan, 0, 0, 0.5f}, {0.2f, 0.2f, 0.2f, 0}, kDefaultDiffuse, {0, 0, 0, 0.25f}, 10, {}},
        {"diffuse alpha counts",
         {nan, 0, 0, 1}, kDefaultAmbient, {0.8f, 0.8f, 0.8f, 0.5f}, kBlack, 10,
         {"glMaterialfv(GL_BACK, GL_DIFFUSE, {0.8, 0.8, 0.8, 0.5})"}},
        {"negative zero differs from zero",
         {nan, 0, 0, 1}, kDefaultAmbient, {0.8f, 0.8f, 0.8f, 0.5f}, {-0.0f, 0, 0, 1}, 10,
         {"glMaterialfv(GL_BACK, GL_SPECULAR, {-0, 0, 0, 1})"}},
        {"shininess first",
         {1, 0, 0, 1}, kDefaultAmbient, {0.8f, 0.8f, 0.8f, 0.5f}, {-0.0f, 0, 0, 1}, 64,
         {"glMateriali(GL_BACK, GL_SHININESS, 64)", "glMaterialfv(GL_BACK, GL_EMISSION, {1, 0, 0, 1})"}},
    };
    for (const Case& c : cases) {
        rec.Clear();
        SetMaterialColorsCached(GL_BACK, c.emission, c.ambient, c.diffuse, c.specular, c.shininess);
        EXPECT_EQ(rec.Texts(), c.expected) << c.what;
    }
}

TEST_F(GLStateCacheTest, BothFacesKeepTheirRecordsRight) {
    const TVec4f red{1, 0, 0, 1};
    const TVec4f green{0, 1, 0, 1};
    SetMaterialColorsCached(GL_FRONT_AND_BACK, kBlack, kBlack, red, kBlack, 5);
    rec.Clear();
    // Both faces now hold red: neither face alone needs a call.
    SetMaterialColorsCached(GL_FRONT, kBlack, kBlack, red, kBlack, 5);
    SetMaterialColorsCached(GL_BACK, kBlack, kBlack, red, kBlack, 5);
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();
    // The front face changes alone; sending green to both must still reach the back face.
    SetMaterialColorsCached(GL_FRONT, kBlack, kBlack, green, kBlack, 5);
    // The front already holds green but the back still holds red. Checking the front record alone
    // would drop this call; after it both records are green, so the last call is silent.
    SetMaterialColorsCached(GL_FRONT_AND_BACK, kBlack, kBlack, green, kBlack, 5);
    SetMaterialColorsCached(GL_BACK, kBlack, kBlack, green, kBlack, 5);
    EXPECT_EQ(rec.Texts(), (Texts{"glMaterialfv(GL_FRONT, GL_DIFFUSE, {0, 1, 0, 1})",
                                  "glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, {0, 1, 0, 1})"}));
}

TEST_F(GLStateCacheTest, MaterialAlphaResendsTheFacesOwnDiffuseColour) {
    SetMaterialColorsCached(GL_FRONT, kBlack, kBlack, {1, 0, 0, 1}, kBlack, 0);
    SetMaterialColorsCached(GL_BACK, kBlack, kBlack, {0, 0, 1, 1}, kBlack, 0);
    rec.Clear();
    // Alpha 1 is what the front already has, so nothing is sent. For both faces at once, red in
    // front and blue behind rule out a single GL_FRONT_AND_BACK call, so each face gets its own.
    // The final call is dropped because the new alpha was recorded.
    SetMaterialAlpha(GL_FRONT, 1);
    SetMaterialAlpha(GL_FRONT, 0.5f);
    SetMaterialAlpha(GL_FRONT_AND_BACK, 0.25f);
    SetMaterialColorsCached(GL_BACK, kBlack, kBlack, {0, 0, 1, 0.25f}, kBlack, 0);
    EXPECT_EQ(rec.Texts(), (Texts{"glMaterialfv(GL_FRONT, GL_DIFFUSE, {1, 0, 0, 0.5})",
                                  "glMaterialfv(GL_FRONT, GL_DIFFUSE, {1, 0, 0, 0.25})",
                                  "glMaterialfv(GL_BACK, GL_DIFFUSE, {0, 0, 1, 0.25})"}));
}

TEST_F(GLStateCacheTest, TextureBindingsAreCachedPerUnit) {
    BindTextureCached(0, GL_TEXTURE_2D, 0);  // the start-up cache holds 0
    BindTextureCached(0, GL_TEXTURE_2D, 5);
    BindTextureCached(0, GL_TEXTURE_2D, 5);
    BindTextureCached(1, GL_TEXTURE_2D, 5);
    BindTextureCached(7, GL_TEXTURE_2D, 9);
    ResetTextureBindingCache();
    BindTextureCached(0, GL_TEXTURE_2D, 5);
    // Sent although 0 is the start-up value: the reset makes the record unknown instead of setting
    // it to 0.
    BindTextureCached(1, GL_TEXTURE_2D, 0);
    EXPECT_EQ(rec.Texts(), (Texts{"glBindTexture(GL_TEXTURE_2D, 5)", "glBindTexture(GL_TEXTURE_2D, 5)",
                                  "glBindTexture(GL_TEXTURE_2D, 9)", "glBindTexture(GL_TEXTURE_2D, 5)",
                                  "glBindTexture(GL_TEXTURE_2D, 0)"}));
    for (int unit : {-1, 8}) {
        EXPECT_THROW(BindTextureCached(unit, GL_TEXTURE_2D, 1), EAssertionFailed) << unit;
    }
}

TEST_F(GLStateCacheTest, TextureMatrixIsRestoredOnlyWhenChanged) {
    TMat4f scale{};
    scale[0].x = 2;
    scale[1].y = 2;
    scale[2].z = 1;
    scale[3] = {0.5f, 0, 0, 1};
    // Nothing was loaded yet, so this reset is silent, as is the last one. Both real changes
    // switch back to GL_MODELVIEW, so that later matrix calls do not land on the texture matrix.
    ResetTextureMatrix();
    LoadTextureMatrix(scale);
    ResetTextureMatrix();
    ResetTextureMatrix();
    EXPECT_EQ(rec.Texts(),
              (Texts{"glMatrixMode(GL_TEXTURE)",
                     "glLoadMatrixf({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1})",
                     "glMatrixMode(GL_MODELVIEW)", "glMatrixMode(GL_TEXTURE)", "glLoadIdentity()",
                     "glMatrixMode(GL_MODELVIEW)"}));
}

TEST_F(GLStateCacheTest, FrontFaceFlipsAndResets) {
    // Starting from counter-clockwise, three flips end at GL_CW. ResetFrontFace sends GL_CCW even
    // when repeated, and the last flip gives GL_CW because the reset also updated the record.
    InvertFrontFace();
    InvertFrontFace();
    InvertFrontFace();
    ResetFrontFace();
    ResetFrontFace();
    InvertFrontFace();
    EXPECT_EQ(rec.Texts(), (Texts{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)", "glFrontFace(GL_CW)",
                                  "glFrontFace(GL_CCW)", "glFrontFace(GL_CCW)", "glFrontFace(GL_CW)"}));
}

}  // namespace
}  // namespace tovaro
