// The GL calls of ApplyFace, and how the state caches keep repeated faces out of the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/materials/GLColor.h>
#include <tovaro/materials/GLFaceProperties.h>
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

// Records the GL calls made while a face is applied. The caches of sent state are global, so they
// are set up afresh before and after each test; otherwise a value sent by one test would be
// missing from the stream of the next.
class ApplyFaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeGLStateCaches();
        // As at the start of a frame: GL's default material sent, the records forgotten.
        ResetMaterialState();
        ResetPolygonModeCache();
        // Clearing comes last, because resetting the material sends GL calls of its own that would
        // otherwise lead every expected list.
        rec.Clear();
    }
    void TearDown() override { InitializeGLStateCaches(); }

    TGLRecorder rec;
    TGLFaceProperties face{nullptr};
};

TEST_F(ApplyFaceTest, FullSendsShininessAndTheFourColoursInOrderThenThePolygonMode) {
    face.SetShininess(5);
    face.ApplyFace(GL_FRONT, true);
    EXPECT_EQ(rec.Texts(),
              (Texts{"glMateriali(GL_FRONT, GL_SHININESS, 5)",
                     "glMaterialfv(GL_FRONT, GL_EMISSION, {0, 0, 0, 1})",
                     "glMaterialfv(GL_FRONT, GL_AMBIENT, {0.2, 0.2, 0.2, 1})",
                     "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 1})",
                     "glMaterialfv(GL_FRONT, GL_SPECULAR, {0, 0, 0, 1})",
                     "glPolygonMode(GL_FRONT, GL_FILL)"}))
        << rec.Dump();
}

TEST_F(ApplyFaceTest, ASecondApplyOfUnchangedColoursIssuesNothing) {
    face.ApplyFace(GL_FRONT, true);
    rec.Clear();
    face.ApplyFace(GL_FRONT, true);
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();
}

TEST_F(ApplyFaceTest, OnlyTheChangedValuesAreResent) {
    face.ApplyFace(GL_FRONT, true);
    rec.Clear();
    // Emission is compared on red, green and blue only.
    face.Emission()->SetAlpha(0.611f);
    face.ApplyFace(GL_FRONT, true);
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();

    // Diffuse is compared with its alpha, the alpha of lit geometry.
    face.Diffuse()->SetAlpha(0.81f);
    face.SetShininess(20);
    face.SetPolygonMode(pmLines);
    face.ApplyFace(GL_FRONT, true);
    // Ambient, specular and emission are absent since their records still match; the changed
    // emission alpha does not bring emission back.
    EXPECT_EQ(rec.Texts(), (Texts{"glMateriali(GL_FRONT, GL_SHININESS, 20)",
                                  "glMaterialfv(GL_FRONT, GL_DIFFUSE, {0.8, 0.8, 0.8, 0.81})",
                                  "glPolygonMode(GL_FRONT, GL_LINE)"}))
        << rec.Dump();
}

TEST_F(ApplyFaceTest, FrontAndBackKeepSeparateRecords) {
    face.SetShininess(5);
    face.ApplyFace(GL_FRONT, true);
    rec.Clear();
    face.SetPolygonMode(pmPoints);
    face.ApplyFace(GL_BACK, true);
    // Nothing was sent for GL_BACK since the reset, so all four colours go out although GL_FRONT
    // already has the same values.
    EXPECT_EQ(rec.Count("glMaterialfv"), 4u) << rec.Dump();
    EXPECT_TRUE(rec.Contains("glMateriali(GL_BACK, GL_SHININESS, 5)"));
    EXPECT_TRUE(rec.Contains("glPolygonMode(GL_BACK, GL_POINT)"));
}

TEST_F(ApplyFaceTest, UnlitSendsOnlyTheDiffuseColourWithItsAlpha) {
    face.Diffuse()->SetColorValue({0.5f, 0.25f, 1.0f, 0.81f});
    // Specular differs from its default here to show that an unlit apply leaves it out even when
    // it has changed.
    face.Specular()->SetColorValue({1, 1, 1, 1});
    face.ApplyFace(GL_FRONT, false);
    EXPECT_EQ(rec.Texts(), (Texts{"glColor4fv({0.5, 0.25, 1, 0.81})", "glPolygonMode(GL_FRONT, GL_FILL)"}))
        << rec.Dump();
    rec.Clear();
    // glColor is not cached: every unlit apply sends it again.
    face.ApplyFace(GL_FRONT, false);
    // The polygon mode is missing the second time, as its cache works for unlit faces too.
    EXPECT_EQ(rec.Texts(), (Texts{"glColor4fv({0.5, 0.25, 1, 0.81})"})) << rec.Dump();
}

TEST_F(ApplyFaceTest, ResettingTheFrameSendsTheColoursAgain) {
    face.ApplyFace(GL_FRONT, true);
    // Material and polygon mode have separate records, so both must be forgotten before everything
    // is sent again. The recorder is cleared after the resets for the same reason as in SetUp.
    ResetMaterialState();
    ResetPolygonModeCache();
    rec.Clear();
    face.ApplyFace(GL_FRONT, true);
    EXPECT_EQ(rec.Count("glMaterialfv"), 4u) << rec.Dump();
    EXPECT_EQ(rec.Count("glPolygonMode"), 1u);
}

}  // namespace
}  // namespace tovaro
