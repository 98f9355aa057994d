/*
 * Applies library materials through a user material and checks which texture matrix, texture unit
 * and coordinate routing calls result. The user finds a library material by name; BeginMaterial
 * then sends its state and EndMaterial takes it back, so tests look at the recorded stream after
 * each half. The caches, the current context and the routing mode are global, which is why the
 * fixture puts them into a known state before each test. A derived fixture adds a second texture,
 * carried by texture unit one.
 */
#include <tovaro/materials/GLMaterialLibrary.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/TexCoordRouting.h>
#include <tovaro/materials/GLLibMaterial.h>
#include <tovaro/materials/GLMaterial.h>
#include <tovaro/materials/GLTexture.h>
#include "materials/LibraryTestContext.h"
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

using namespace libtest;
using Texts = std::vector<std::string>;

class LibMaterialGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeGLStateCaches();
        context->MakeCurrent();
        RouteTexCoordsToNone();
        user.SetMaterialLibrary(library);
        // Cleared after the setup steps, so the stream holds just what the test causes.
        rec.Clear();
    }
    void TearDown() override {
        // Releases the context only if one is still current, so a test may release it itself.
        if (CurrentContext()) context->ReleaseCurrent();
        InitializeGLStateCaches();
    }
    TGLLibMaterial* Add(const std::string& name) {
        // Add returns the base item type. The library's collection owns the new item, so the
        // pointer is valid as long as the item stays in it.
        auto* item = static_cast<TGLLibMaterial*>(library->Materials()->Add());
        item->SetName(name);
        return item;
    }
    void Use(const std::string& name) { user.SetLibMaterialName(name); }
    // The calls that touch the texture matrix or the texture units, in order.
    Texts MatrixAndUnitCalls() const {
        return rec.Texts({"glMatrixMode", "glLoadMatrixf", "glLoadIdentity", "glActiveTextureARB"});
    }

    TGLRecorder rec;
    TCurrentReset reset;
    std::unique_ptr<TTestContext> context = std::make_unique<TTestContext>();
    TComponentPtr<TComponent> form = MakeComponent<TComponent>();
    // The form owns the library. The user material is declared later and so is destroyed first,
    // before the library it refers to goes away with the form.
    TGLMaterialLibrary* library = new TGLMaterialLibrary(form.get());
    TGLMaterial user{nullptr};
    TRenderContextInfo rci;
};

// The matrix is in column order, so an x offset of 0.5 lands in the thirteenth element. The mode
// goes back to GL_MODELVIEW because the matrix mode is GL state, and later model matrices would
// otherwise end up on the texture stack.
const Texts cLoadTranslation = {
    "glMatrixMode(GL_TEXTURE)",
    "glLoadMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1})",
    "glMatrixMode(GL_MODELVIEW)",
};
const Texts cResetMatrix = {"glMatrixMode(GL_TEXTURE)", "glLoadIdentity()", "glMatrixMode(GL_MODELVIEW)"};

TEST_F(LibMaterialGLTest, AnOffsetLoadsTheTextureMatrixAroundATexturedMaterial) {
    TGLLibMaterial* item = Add("Stone");
    // A new material's texture is disabled, and the matrix is sent just for an enabled one.
    item->Material()->Texture()->SetDisabled(false);
    item->TextureOffset()->SetComponent(0, 0.5f);
    Use("Stone");

    user.BeginMaterial(rci);
    EXPECT_EQ(MatrixAndUnitCalls(), cLoadTranslation) << rec.Dump();
    // The matrix is in place before the texture is bound.
    const Texts all = rec.Texts();
    const auto load = std::find(all.begin(), all.end(), cLoadTranslation[1]);
    const auto bind = std::find_if(all.begin(), all.end(),
                                   [](const std::string& t) { return t.rfind("glBindTexture", 0) == 0; });
    // A missing matrix call fails here as well: find would then return the end of the list, which
    // lies before nothing.
    EXPECT_LT(load, bind) << rec.Dump();
    rec.Clear();
    EXPECT_FALSE(user.EndMaterial(rci));
    EXPECT_EQ(MatrixAndUnitCalls(), cResetMatrix) << rec.Dump();

    // Back to the identity: no matrix call at all.
    item->TextureOffset()->SetComponent(0, 0);
    rec.Clear();
    user.BeginMaterial(rci);
    user.EndMaterial(rci);
    EXPECT_EQ(MatrixAndUnitCalls(), Texts{}) << rec.Dump();
}

TEST_F(LibMaterialGLTest, WithoutAnEnabledTextureTheMatrixIsLeftAlone) {
    TGLLibMaterial* item = Add("Plain");
    // This makes the matrix differ from the identity, so the absence of matrix calls below comes
    // from the disabled texture alone.
    item->TextureScale()->SetComponent(0, 2);
    Use("Plain");
    user.BeginMaterial(rci);
    EXPECT_FALSE(user.EndMaterial(rci));
    EXPECT_EQ(MatrixAndUnitCalls(), Texts{}) << rec.Dump();
}

// Adds a material Base whose second texture comes from Detail, with both textures enabled and the
// multitexture extension switched on.
class SecondTextureTest : public LibMaterialGLTest {
protected:
    void SetUp() override {
        LibMaterialGLTest::SetUp();
        GL_ARB_multitexture = true;
        base = Add("Base");
        detail = Add("Detail");
        base->Material()->Texture()->SetDisabled(false);
        detail->Material()->Texture()->SetDisabled(false);
        // This stores a name and no more. The name is looked up by the next BeginMaterial, so
        // Texture2Material is null until then.
        base->SetTexture2Name("Detail");
        Use("Base");
        rec.Clear();
    }
    TGLLibMaterial* base = nullptr;
    TGLLibMaterial* detail = nullptr;
};

TEST_F(SecondTextureTest, TheSecondTextureGoesToUnitOneWithItsOwnMatrix) {
    detail->TextureOffset()->SetComponent(0, 0.5f);
    user.BeginMaterial(rci);
    EXPECT_EQ(base->Texture2Material(), detail);
    // Resolving the name also registers Base as a user of Detail, so that later changes of Detail
    // reach it.
    EXPECT_EQ(detail->Users(), std::vector<TPersistent*>{base});
    // Unit one is selected, gets its matrix and is left again, so that what follows acts on unit
    // zero. Base has no offset of its own, hence no matrix calls for unit zero.
    Texts expected = {"glActiveTextureARB(GL_TEXTURE1_ARB)"};
    expected.insert(expected.end(), cLoadTranslation.begin(), cLoadTranslation.end());
    expected.push_back("glActiveTextureARB(GL_TEXTURE0_ARB)");
    EXPECT_EQ(MatrixAndUnitCalls(), expected) << rec.Dump();
    EXPECT_TRUE(rec.Contains("glEnable(GL_TEXTURE_2D)"));
    // Both textures take the coordinates supplied by the geometry, so these must be sent to both
    // units; EndMaterial puts the routing back to the main unit.
    EXPECT_EQ(TexCoordRoutingMode(), tcrDual);

    rec.Clear();
    EXPECT_FALSE(user.EndMaterial(rci));
    Texts undo = {"glActiveTextureARB(GL_TEXTURE1_ARB)"};
    undo.insert(undo.end(), cResetMatrix.begin(), cResetMatrix.end());
    undo.push_back("glActiveTextureARB(GL_TEXTURE0_ARB)");
    EXPECT_EQ(MatrixAndUnitCalls(), undo) << rec.Dump();
    EXPECT_EQ(TexCoordRoutingMode(), tcrMain);
}

TEST_F(SecondTextureTest, CoordinatesGoWhereTheTexturesNeedThem) {
    struct TCase {
        bool mainEnabled;
        TGLTextureMappingMode mainMode, secondMode;
        TTexCoordRouting expected;
    };
    // A texture needs supplied coordinates when it is enabled and mapped with tmmUser; the sphere
    // and object linear modes generate their own. In the fifth row both modes are tmmUser, but the
    // main texture is disabled, so just the second one gets them.
    const TCase table[] = {
        {true, tmmUser, tmmUser, tcrDual},       {true, tmmUser, tmmSphere, tcrMain},
        {true, tmmSphere, tmmUser, tcrSecond},   {true, tmmSphere, tmmSphere, tcrNone},
        {false, tmmUser, tmmUser, tcrSecond},    {false, tmmUser, tmmObjectLinear, tcrNone},
    };
    for (const TCase& c : table) {
        base->Material()->Texture()->SetDisabled(!c.mainEnabled);
        base->Material()->Texture()->SetMappingMode(c.mainMode);
        detail->Material()->Texture()->SetMappingMode(c.secondMode);
        // Gives each row the same starting point, so a result can't be left over from the row
        // before.
        RouteTexCoordsToMain();
        user.BeginMaterial(rci);
        EXPECT_EQ(TexCoordRoutingMode(), c.expected)
            << c.mainEnabled << " " << int(c.mainMode) << " " << int(c.secondMode);
        // Changes of routing are bracketed, and a depth of zero shows that the brackets were
        // closed again.
        EXPECT_EQ(RoutingUpdateDepth(), 0);
        user.EndMaterial(rci);
    }
}

TEST_F(SecondTextureTest, AnUnknownNameIsDroppedAndADisabledTextureSkipped) {
    base->SetTexture2Name("Nowhere");
    user.BeginMaterial(rci);
    // The failed lookup happens in BeginMaterial, which clears the name.
    EXPECT_EQ(base->Texture2Name(), "");
    user.EndMaterial(rci);
    EXPECT_EQ(rec.Count("glActiveTextureARB"), 0u) << rec.Dump();

    base->SetTexture2Name("Detail");
    detail->Material()->Texture()->SetDisabled(true);
    rec.Clear();
    user.BeginMaterial(rci);
    user.EndMaterial(rci);
    // A disabled texture is skipped for now, but its name still resolves and is therefore kept,
    // unlike the unknown one above.
    EXPECT_EQ(base->Texture2Name(), "Detail");
    EXPECT_EQ(rec.Count("glActiveTextureARB"), 0u) << rec.Dump();
}

TEST_F(SecondTextureTest, WithoutMultitextureTheSecondTextureIsIgnored) {
    GL_ARB_multitexture = false;
    user.BeginMaterial(rci);
    user.EndMaterial(rci);
    EXPECT_EQ(rec.Count("glActiveTextureARB"), 0u) << rec.Dump();
    EXPECT_EQ(base->Texture2Name(), "Detail");
    // Without the extension the name is not even looked up: it stays as set and no material is
    // attached.
    EXPECT_EQ(base->Texture2Material(), nullptr);
}

}  // namespace
}  // namespace tovaro
