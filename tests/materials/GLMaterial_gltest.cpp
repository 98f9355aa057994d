// The GL calls of BeginMaterial and EndMaterial: lighting and fog nesting, the culling table and
// the blending modes.
#include <tovaro/materials/GLMaterial.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/core/GLStateCache.h>
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

// Runs BeginMaterial and EndMaterial against recorded GL calls and compares the calls as text. A
// test first fills rci with the state GL is supposed to be in, since the material decides from
// that set which calls are needed.
class MaterialGLTest : public ::testing::Test {
protected:
    // The recorder is cleared last, so a list compared in a test starts with that test's own calls
    // whatever the resets before it send.
    void SetUp() override {
        InitializeGLStateCaches();
        ResetMaterialState();
        ResetPolygonModeCache();
        rec.Clear();
    }
    // The caches outlive the fixture, so they are put back for whatever test runs next in the
    // process.
    void TearDown() override { InitializeGLStateCaches(); }

    // Calls whose first argument is GL_BACK: the back face being applied.
    std::size_t BackFaceCalls() const {
        // Matching on the first argument counts glPolygonMode as well as glMaterialfv, which is
        // how one back face can add up to 5.
        std::size_t n = 0;
        for (const TGLCall& call : rec.Calls())
            if (!call.args.empty() && call.args[0] == "GL_BACK") ++n;
        return n;
    }

    TGLRecorder rec;
    TRenderContextInfo rci;
    TGLMaterial material{nullptr};
};

TEST_F(MaterialGLTest, ANewMaterialDrawsOpaqueWithTheDefaultFrontColours) {
    // Culling is on and the buffer wants it on, so no cull call is due. Blending is on but a new
    // material is opaque, which accounts for the single glDisable at the end of the list.
    rci.glStates = {gsLighting, gsCullFace, gsBlend, gsDepthTest};
    rci.bufferFaceCull = true;
    material.BeginMaterial(rci);
    EXPECT_EQ(rec.Texts(), (Texts{"glMaterialfv(GL_FRONT, GL_EMISSION, {0, 0, 0, 1})",
                                  "glMaterialfv(GL_FRONT, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                                  "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                                  "glMaterialfv(GL_FRONT, GL_SPECULAR, {0, 0, 0, 1})",
                                  "glPolygonMode(GL_FRONT, GL_FILL)", "glDisable(GL_BLEND)"}))
        << rec.Dump();
    EXPECT_FALSE(material.HasBackProperties());
    rec.Clear();
    EXPECT_FALSE(material.EndMaterial(rci));
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();
    // EndMaterial does not bring blending back: gsBlend stays out of the set, and the next
    // material has to start from that.
    EXPECT_EQ(rci.glStates, (TGLCachedStates{gsLighting, gsCullFace, gsDepthTest}));
}

TEST_F(MaterialGLTest, TransparencyBlendsWithTheLitDiffuseAlphaAndKeepsDepthWrites) {
    rci.glStates = {gsLighting, gsDepthTest};
    rci.bufferFaceCull = true;
    material.FrontProperties()->Diffuse()->SetAlpha(0.81f);
    material.SetBlendingMode(bmTransparency);
    material.BeginMaterial(rci);
    EXPECT_TRUE(rec.Contains("glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 0.81})")) << rec.Dump();
    // The filter names glDepthMask and glAlphaFunc although neither is expected, so a stray call
    // to one of them fails the comparison. GL_CULL_FACE appears because the buffer asks for
    // culling and the starting set lacks it.
    EXPECT_EQ(rec.Texts({"glEnable", "glDisable", "glBlendFunc", "glDepthMask", "glAlphaFunc"}),
              (Texts{"glEnable(GL_CULL_FACE)", "glEnable(GL_BLEND)",
                     "glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"}))
        << rec.Dump();
    EXPECT_TRUE(rci.glStates.Contains(gsDepthTest));
}

TEST_F(MaterialGLTest, EachBlendingModeSetsBlendAndItsFunction) {
    struct Case {
        TBlendingMode mode;
        Texts calls;
        bool blend;
    } cases[] = {
        {bmOpaque, {"glDisable(GL_BLEND)"}, false},
        {bmTransparency, {"glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)"}, true},
        {bmAdditive, {"glBlendFunc(GL_SRC_ALPHA, GL_ONE)"}, true},
    };
    for (const Case& c : cases) {
        // Blending starts on for the opaque case and off for the others, so each must act.
        rci.glStates = c.blend ? TGLCachedStates{gsLighting} : TGLCachedStates{gsLighting, gsBlend};
        Texts expected = c.calls;
        // The enable must come before the blend function, because the lists are compared in order.
        // The opaque case sends no function at all.
        if (c.blend) expected.insert(expected.begin(), "glEnable(GL_BLEND)");
        material.SetBlendingMode(c.mode);
        rec.Clear();
        material.BeginMaterial(rci);
        EXPECT_EQ(rec.Texts({"glEnable", "glDisable", "glBlendFunc", "glDepthMask", "glAlphaFunc"}),
                  expected)
            << c.mode << "\n" << rec.Dump();
        // The set has to follow the GL calls, or the next material would skip or repeat a switch.
        EXPECT_EQ(rci.glStates.Contains(gsBlend), c.blend) << c.mode;
        EXPECT_FALSE(material.EndMaterial(rci));
    }
}

// Culling is wanted for fcCull, or for fcBufferDefault when the buffer culls. A call is due only
// if that differs from cullOn, and the back face is applied only if culling ends up off. Row 5:
// off at the start, default, buffer culls, so glEnable is sent and the back is skipped. The fcCull
// and fcNoCull rows give bufferCull the opposite value to show that it is ignored.
TEST_F(MaterialGLTest, CullingFollowsTheTable) {
    struct Case {
        bool cullOn;
        TFaceCulling culling;
        bool bufferCull;
        const char* call;  // the glEnable/glDisable of GL_CULL_FACE, if any
        bool back;         // whether the back properties are applied
        bool cullAfter;
    } cases[] = {
        {true, fcBufferDefault, false, "glDisable(GL_CULL_FACE)", true, false},
        {true, fcBufferDefault, true, nullptr, false, true},
        {true, fcCull, false, nullptr, false, true},
        {true, fcNoCull, true, "glDisable(GL_CULL_FACE)", true, false},
        {false, fcBufferDefault, true, "glEnable(GL_CULL_FACE)", false, true},
        {false, fcBufferDefault, false, nullptr, true, false},
        {false, fcCull, false, "glEnable(GL_CULL_FACE)", false, true},
        {false, fcNoCull, true, nullptr, true, false},
    };
    int row = 0;
    for (const Case& c : cases) {
        ++row;
        // A new material per row, because HasBackProperties is checked below and back properties
        // made in an earlier row could still be there.
        TGLMaterial m(nullptr);
        m.SetFaceCulling(c.culling);
        TRenderContextInfo info;
        info.glStates = c.cullOn ? TGLCachedStates{gsLighting, gsCullFace} : TGLCachedStates{gsLighting};
        info.bufferFaceCull = c.bufferCull;
        // Without these resets, values remembered from the row before could hold back calls and
        // bring the count below 5.
        ResetMaterialState();
        ResetPolygonModeCache();
        rec.Clear();
        m.BeginMaterial(info);
        // A null call becomes an empty list, so those rows assert that no switch is sent.
        const Texts expected = c.call ? Texts{c.call} : Texts{};
        EXPECT_EQ(rec.Texts({"glEnable", "glDisable"}), expected) << "row " << row << "\n" << rec.Dump();
        EXPECT_EQ(info.glStates.Contains(gsCullFace), c.cullAfter) << "row " << row;
        // The test does not ask for the back properties itself, so where this is true
        // BeginMaterial has created them.
        EXPECT_EQ(m.HasBackProperties(), c.back) << "row " << row;
        // The back face goes out in full (four colours and its polygon mode) even if unlit.
        EXPECT_EQ(BackFaceCalls(), c.back ? 5u : 0u) << "row " << row << "\n" << rec.Dump();
    }
}

TEST_F(MaterialGLTest, BackPropertiesAreAppliedInFullWithoutLighting) {
    material.SetFaceCulling(fcNoCull);
    material.BackProperties()->Diffuse()->SetColorValue({0, 1, 0, 1});
    rci.glStates = {};
    material.BeginMaterial(rci);
    EXPECT_TRUE(rec.Contains("glColor4fv({0.8, 0.8, 0.8, 1})")) << rec.Dump();
    EXPECT_TRUE(rec.Contains("glMaterialfv(GL_BACK, GL_DIFFUSE, {0, 1, 0, 1})")) << rec.Dump();
    // glColor4fv sets one current colour for both faces, so a second call with the back's green
    // would overwrite the front's grey.
    EXPECT_EQ(rec.Count("glColor4fv"), 1u);
}

TEST_F(MaterialGLTest, NestedMaterialsShareOneDisablingOfLightingAndFog) {
    struct Case {
        TMaterialOption option;
        TGLCachedState state;
        const char* capability;
        // A pointer to member lets the same loop body read the lighting counter or the fog
        // counter.
        std::int32_t TRenderContextInfo::*counter;
    } cases[] = {
        {moNoLighting, gsLighting, "GL_LIGHTING", &TRenderContextInfo::lightingDisabledCounter},
        {moIgnoreFog, gsFog, "GL_FOG", &TRenderContextInfo::fogDisabledCounter},
    };
    for (const Case& c : cases) {
        TGLMaterial parent(nullptr), child(nullptr);
        parent.SetMaterialOptions({c.option});
        child.SetMaterialOptions({c.option});
        TRenderContextInfo info;
        info.glStates = {c.state, gsCullFace};
        info.bufferFaceCull = true;
        rec.Clear();
        const std::string disable = std::string("glDisable(") + c.capability + ")";
        const std::string enable = std::string("glEnable(") + c.capability + ")";

        parent.BeginMaterial(info);
        child.BeginMaterial(info);
        // The child finds the capability already off but still counts itself, because the parent's
        // option turned it off. The counter goes 0, 1, 2, 1, 0; glDisable goes out on the first
        // step and glEnable on the last.
        EXPECT_EQ(info.*c.counter, 2) << c.capability;
        EXPECT_EQ(rec.Texts({"glEnable", "glDisable"}), (Texts{disable})) << rec.Dump();
        EXPECT_FALSE(child.EndMaterial(info));
        EXPECT_EQ(info.*c.counter, 1);
        EXPECT_FALSE(info.glStates.Contains(c.state)) << "the inner end keeps it off";
        EXPECT_FALSE(parent.EndMaterial(info));
        EXPECT_EQ(info.*c.counter, 0);
        EXPECT_TRUE(info.glStates.Contains(c.state));
        // The recorder was not cleared since the start of the case, so this covers the whole
        // nesting: one disable and one enable for two materials.
        EXPECT_EQ(rec.Texts({"glEnable", "glDisable"}), (Texts{disable, enable})) << rec.Dump();
    }
}

TEST_F(MaterialGLTest, AnOptionFindingTheCapabilityOffByTheBufferChangesNothing) {
    material.SetMaterialOptions({moNoLighting, moIgnoreFog});
    rci.glStates = {gsCullFace};
    rci.bufferFaceCull = true;
    material.BeginMaterial(rci);
    EXPECT_FALSE(material.EndMaterial(rci));
    // Here the capability was off before any option acted, so nothing is counted. A count would
    // make EndMaterial switch on lighting or fog that the buffer had left off.
    EXPECT_EQ(rci.lightingDisabledCounter, 0);
    EXPECT_EQ(rci.fogDisabledCounter, 0);
    EXPECT_EQ(rec.Texts({"glEnable", "glDisable"}), Texts{}) << rec.Dump();
    // Unlit: the front face is only its diffuse colour.
    EXPECT_EQ(rec.Count("glMaterialfv"), 0u);
    EXPECT_EQ(rec.Count("glColor4fv"), 1u);
}

TEST_F(MaterialGLTest, NoLightingSendsTheFrontAsAColour) {
    material.SetMaterialOptions({moNoLighting});
    material.FrontProperties()->Diffuse()->SetColorValue({1, 0.5f, 0.25f, 0.5f});
    rci.glStates = {gsLighting, gsCullFace};
    rci.bufferFaceCull = true;
    material.BeginMaterial(rci);
    // The unfiltered list also fixes the order, with lighting off before the colour is sent. The
    // alpha of 0.5 is passed on although the material is opaque and blending stays off.
    EXPECT_EQ(rec.Texts(), (Texts{"glDisable(GL_LIGHTING)", "glColor4fv({1, 0.5, 0.25, 0.5})",
                                  "glPolygonMode(GL_FRONT, GL_FILL)"}))
        << rec.Dump();
}

TEST_F(MaterialGLTest, EndMaterialUnAppliesOnlyAnEnabledTexture) {
    material.Texture()->SetMappingMode(tmmSphere);
    // EndMaterial is called without a BeginMaterial, so the recorded calls can come only from
    // undoing the texture.
    EXPECT_FALSE(material.EndMaterial(rci));
    EXPECT_EQ(rec.Size(), 0u) << "a disabled texture is left alone\n" << rec.Dump();
    // This is the one change between the two EndMaterial calls, so the three texture generation
    // switches follow from it.
    material.Texture()->SetDisabled(false);
    EXPECT_FALSE(material.EndMaterial(rci));
    EXPECT_EQ(rec.Texts({"glDisable"}), (Texts{"glDisable(GL_TEXTURE_GEN_S)", "glDisable(GL_TEXTURE_GEN_T)",
                                                "glDisable(GL_TEXTURE_GEN_R)"}))
        << rec.Dump();
}

TEST_F(MaterialGLTest, ADisabledTextureSwitchesTexturingOff) {
    rci.glStates = {gsLighting, gsCullFace, gsTexture2D};
    rci.bufferFaceCull = true;
    material.BeginMaterial(rci);
    // Listing glBindTexture in the filter shows that a disabled texture is not bound either.
    EXPECT_EQ(rec.Texts({"glEnable", "glDisable", "glBindTexture"}), (Texts{"glDisable(GL_TEXTURE_2D)"}))
        << rec.Dump();
    EXPECT_FALSE(rci.glStates.Contains(gsTexture2D));
}

TEST_F(MaterialGLTest, UnknownEnumerationValuesFailTheAssertion) {
    // Two materials, each with a single bad value, so neither exception can be caused by the other
    // setting. The setters accept the value, and the failure comes in BeginMaterial.
    TGLMaterial blending(nullptr);
    blending.SetBlendingMode(static_cast<TBlendingMode>(3));
    EXPECT_THROW(blending.BeginMaterial(rci), EAssertionFailed);
    TGLMaterial culling(nullptr);
    culling.SetFaceCulling(static_cast<TFaceCulling>(7));
    EXPECT_THROW(culling.BeginMaterial(rci), EAssertionFailed);
}

}  // namespace
}  // namespace tovaro
