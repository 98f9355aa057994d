/*
 * Runs shaders against recorded GL calls, both through a library material and on their own. The
 * test shader brackets the geometry with GL_ALPHA_TEST and the unlit material brackets it with
 * GL_LIGHTING, so the order of the recorded switches shows which of them ran first. Drawing goes
 * from the user material to the library item and on to its shader; one BeginMaterial is followed
 * by EndMaterial calls until one returns false. The later tests check that apply and un-apply stay
 * paired, and that set-up and clean-up each run once, in the context the shader was first used in.
 */
#include <tovaro/materials/GLShader.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/materials/GLLibMaterial.h>
#include <tovaro/materials/GLMaterial.h>
#include <tovaro/materials/GLMaterialLibrary.h>
#include "materials/LibraryTestContext.h"
#include "support/GLRecorder.h"

namespace tovaro {

namespace {

using namespace libtest;
using Texts = std::vector<std::string>;

// Draws with the alpha test on, and asks for `extraPasses` more passes each time it is applied.
class TPassShader : public TGLShader {
public:
    explicit TPassShader(TComponent* owner, int extraPasses = 0)
        : TGLShader(owner), mExtraPasses(extraPasses) {}

    int applies = 0;
    int initializations = 0;
    int finalizations = 0;
    TGLContext* finalizedIn = nullptr;

protected:
    void DoApply(TRenderContextInfo&) override {
        ++applies;
        // Every application starts the count afresh, so a shader can be applied again after its
        // last pass.
        mPassesLeft = mExtraPasses;
        glEnable(GL_ALPHA_TEST);
    }
    bool DoUnApply(TRenderContextInfo&) override {
        // True asks for the geometry once more and leaves the alpha test on. With two extra passes
        // the calls return true, true, false, and just the last one switches the test off.
        if (mPassesLeft > 0) {
            --mPassesLeft;
            return true;
        }
        glDisable(GL_ALPHA_TEST);
        return false;
    }
    void DoInitialize() override { ++initializations; }
    void DoFinalize() override {
        ++finalizations;
        // Noted at the moment of the call, since the context may be current only while
        // finalization runs.
        finalizedIn = CurrentContext();
    }

private:
    int mExtraPasses;
    int mPassesLeft = 0;
};

class ShaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeGLStateCaches();
        context->MakeCurrent();
        item = static_cast<TGLLibMaterial*>(library->Materials()->Add());
        // An unlit material, so that applying and un-applying it show as GL_LIGHTING changes.
        item->Material()->SetMaterialOptions(TMaterialOptions{moNoLighting});
        user.SetMaterialLibrary(library);
        user.SetLibMaterialName(item->Name());
        // The cache is told that lighting is on, so the unlit material has something to switch off
        // and the call gets recorded. The recorder is cleared last to keep the set-up calls out of
        // the results.
        rci.glStates = TGLCachedStates{gsLighting};
        rec.Clear();
    }
    void TearDown() override {
        // Some tests release the context themselves, so it is released here only if one is still
        // current.
        if (CurrentContext()) context->ReleaseCurrent();
        InitializeGLStateCaches();
    }
    Texts Switches() const { return rec.Texts({"glEnable", "glDisable"}); }

    TGLRecorder rec;
    TCurrentReset reset;
    std::unique_ptr<TTestContext> context = std::make_unique<TTestContext>();
    TComponentPtr<TComponent> form = MakeComponent<TComponent>();
    TGLMaterialLibrary* library = new TGLMaterialLibrary(form.get());
    TGLLibMaterial* item = nullptr;
    // Members are destroyed in reverse order: this material goes before form and its library, and
    // the recorder, declared first, goes last.
    TGLMaterial user{nullptr};
    TRenderContextInfo rci;
};

TEST_F(ShaderTest, AShaderAskingForTwoMorePassesDrawsTheGeometryThreeTimes) {
    auto* shader = new TPassShader(form.get(), 2);
    item->SetShader(shader);
    user.BeginMaterial(rci);
    std::vector<bool> results;
    int draws = 0;
    do {
        ++draws;
        results.push_back(user.EndMaterial(rci));
        // The material stays applied until the last pass is over.
        if (results.back()) {
            EXPECT_FALSE(rec.Contains("glEnable(GL_LIGHTING)"));
        }
    } while (results.back());
    EXPECT_EQ(draws, 3);
    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Switches(), (Texts{"glDisable(GL_LIGHTING)", "glEnable(GL_ALPHA_TEST)",
                                 "glDisable(GL_ALPHA_TEST)", "glEnable(GL_LIGHTING)"}));
    // Further passes repeat the drawing, not the application.
    EXPECT_EQ(shader->applies, 1);
    EXPECT_FALSE(shader->Active());
}

TEST_F(ShaderTest, TheStyleDecidesWhereTheShaderRuns) {
    const std::pair<TShaderStyle, Texts> table[] = {
        {shBeforeMaterial,
         {"glEnable(GL_ALPHA_TEST)", "glDisable(GL_LIGHTING)", "glEnable(GL_LIGHTING)",
          "glDisable(GL_ALPHA_TEST)"}},
        {shAfterMaterial,
         {"glDisable(GL_LIGHTING)", "glEnable(GL_ALPHA_TEST)", "glDisable(GL_ALPHA_TEST)",
          "glEnable(GL_LIGHTING)"}},
        {shReplaceMaterial, {"glEnable(GL_ALPHA_TEST)", "glDisable(GL_ALPHA_TEST)"}},
    };
    for (const auto& [style, expected] : table) {
        auto* shader = new TPassShader(form.get());
        shader->SetShaderStyle(style);
        item->SetShader(shader);
        rec.Clear();
        // rci is shared by the three rounds, so the state each expected list starts from is
        // restored.
        rci.glStates = TGLCachedStates{gsLighting};
        rci.lightingDisabledCounter = 0;
        user.BeginMaterial(rci);
        EXPECT_FALSE(user.EndMaterial(rci)) << style;
        EXPECT_EQ(Switches(), expected) << style;
        shader->Free();
        EXPECT_EQ(item->Shader(), nullptr);
    }
}

TEST_F(ShaderTest, UnbalancedApplicationIsAnAssertion) {
    TPassShader shader(form.get());
    const auto unbalanced = [](const std::string& message) {
        return message.find("Unbalanced shader application.") != std::string::npos;
    };
    EXPECT_TRUE(unbalanced(MessageOf<EAssertionFailed>([&] { shader.UnApplyShader(rci); })));
    shader.ApplyShader(rci);
    EXPECT_TRUE(shader.Active());
    // A second application is refused before DoApply runs, which is why applies is still 1 at the
    // end. The shader stays active and can be un-applied normally.
    EXPECT_TRUE(unbalanced(MessageOf<EAssertionFailed>([&] { shader.ApplyShader(rci); })));
    EXPECT_FALSE(shader.UnApplyShader(rci));
    EXPECT_TRUE(unbalanced(MessageOf<EAssertionFailed>([&] { shader.UnApplyShader(rci); })));
    EXPECT_EQ(shader.applies, 1);
}

TEST_F(ShaderTest, InitializedOnceInTheContextItFirstRunsIn) {
    auto* shader = new TPassShader(form.get());
    EXPECT_EQ(shader->ContextMarker().GLName(), 0u);
    for (int i = 0; i < 3; ++i) {
        shader->ApplyShader(rci);
        shader->UnApplyShader(rci);
    }
    EXPECT_EQ(shader->initializations, 1);
    // The marker's name goes from 0 to 1 at the first application and then records that
    // initialization is done, along with the context it belongs to.
    EXPECT_EQ(shader->ContextMarker().GLName(), 1u);
    EXPECT_EQ(shader->ContextMarker().OwnerContext(), context.get());

    shader->Free();
}

TEST_F(ShaderTest, FinalizationRunsTheConcreteShadersCodeInItsContext) {
    // The counters live outside the shader so they can be read after it is freed.
    struct TRecord {
        int finalizations = 0;
        TGLContext* in = nullptr;
    } record;
    class TRecordingShader : public TPassShader {
    public:
        TRecordingShader(TComponent* owner, TRecord& r) : TPassShader(owner), mRecord(r) {}

    protected:
        void DoFinalize() override {
            ++mRecord.finalizations;
            mRecord.in = CurrentContext();
        }

    private:
        TRecord& mRecord;
    };
    auto* shader = new TRecordingShader(form.get(), record);
    shader->ApplyShader(rci);
    shader->UnApplyShader(rci);
    // With no context current, Free has to make the shader's own one current for DoFinalize and
    // release it again; the checks below see both halves.
    context->ReleaseCurrent();
    shader->Free();
    EXPECT_EQ(record.finalizations, 1);
    EXPECT_EQ(record.in, context.get());
    EXPECT_EQ(CurrentContext(), nullptr);

    // A shader never applied has nothing to finalise.
    record = {};
    (new TRecordingShader(form.get(), record))->Free();
    EXPECT_EQ(record.finalizations, 0);
}

TEST_F(ShaderTest, DestroyingTheContextFinalizesTheShader) {
    TPassShader shader(form.get());
    shader.ApplyShader(rci);
    shader.UnApplyShader(rci);
    context->ReleaseCurrent();
    // The shader is still alive here. Losing its context must finalize it and put the marker back
    // to 0.
    context->DestroyPlatformContext();
    EXPECT_EQ(shader.finalizations, 1);
    EXPECT_EQ(shader.finalizedIn, context.get());
    EXPECT_EQ(shader.ContextMarker().GLName(), 0u);
}

}  // namespace
}  // namespace tovaro
