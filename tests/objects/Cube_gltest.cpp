// The OpenGL calls of the wire cube, the dummy cube and the cube.
#include <tovaro/objects/Cube.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/core/RenderContextInfo.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

using CubeGL = testing::TObjectsGLTest;

// Size 2 puts the corners at plus and minus 1. The ten strip vertices make nine edges: four around
// the x = 1 face, one across to x = -1, three along that face and one back across. The GL_LINES
// pairs add the three edges the strip can't reach, so each of the twelve is drawn once.
TEST_F(CubeGL, WireCubeDrawsTwelveEdgesUnlitAndDashedOnlyWhenAsked) {
    DrawWireCube(true, TVec4f{1, 0.5f, 0, 1}, 2);
    const Texts lines = rec.Texts({"glBegin", "glVertex3f", "glEnd"});
    const Texts expected = {
        "glBegin(GL_LINE_STRIP)", "glVertex3f(1, -1, -1)", "glVertex3f(1, 1, -1)", "glVertex3f(1, 1, 1)",
        "glVertex3f(1, -1, 1)", "glVertex3f(1, -1, -1)", "glVertex3f(-1, -1, -1)", "glVertex3f(-1, -1, 1)",
        "glVertex3f(-1, 1, 1)", "glVertex3f(-1, 1, -1)", "glVertex3f(1, 1, -1)", "glEnd()",
        "glBegin(GL_LINES)", "glVertex3f(1, 1, 1)", "glVertex3f(-1, 1, 1)", "glVertex3f(-1, -1, -1)",
        "glVertex3f(-1, 1, -1)", "glVertex3f(1, -1, 1)", "glVertex3f(-1, -1, 1)", "glEnd()"};
    EXPECT_EQ(lines, expected);
    const auto& calls = rec.Calls();
    ASSERT_FALSE(calls.empty());
    // The attribute push has to come first and the pop last, so that the lighting, stipple and
    // colour changes between them don't carry over into what is drawn next. The ASSERT above
    // guards front() and back(), which are undefined on an empty list.
    EXPECT_EQ(calls.front().name, "glPushAttrib");
    EXPECT_EQ(calls.front().values[0], 0x6045);
    EXPECT_EQ(calls.back().Text(), "glPopAttrib()");
    EXPECT_TRUE(rec.Contains("glDisable(GL_LIGHTING)"));
    EXPECT_TRUE(rec.Contains("glLineStipple(1, 52428)")) << rec.Dump();
    EXPECT_TRUE(rec.Contains("glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION)"));
    EXPECT_TRUE(rec.Contains("glColor4fv({1, 0.5, 0, 1})")) << rec.Dump();

    // The recorder keeps adding to its list, so without this the stipple call of the first drawing
    // would still be counted. Size 1 then brings the corners to plus and minus 0.5.
    rec.Clear();
    DrawWireCube(false, ColorWhite, 1);
    EXPECT_EQ(rec.Count("glLineStipple"), 0u);
    EXPECT_FALSE(rec.Contains("glEnable(GL_BLEND)"));
    EXPECT_TRUE(rec.Contains("glVertex3f(0.5, -0.5, -0.5)"));
}

TEST_F(CubeGL, DummyCubeDrawsOnlyInDesignModeOrWhenVisibleAtRunTime) {
    auto* cube = new TDummyCube(&form);
    // A new dummy cube is neither designing nor visible at run time, so drawing has to stop before
    // its first OpenGL call, the attribute push included.
    cube->BuildGeometry(rci);
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();

    cube->SetVisibleAtRunTime(true);
    // Corners lie at half the size, so 3 gives the 1.5 looked for below.
    cube->SetCubeSize(3);
    cube->EdgeColor()->SetColorValue({0, 1, 0, 1});
    cube->BuildGeometry(rci);
    EXPECT_TRUE(rec.Contains("glLineStipple(1, 52428)")) << "dashed";
    EXPECT_TRUE(rec.Contains("glVertex3f(1.5, -1.5, -1.5)"));
    EXPECT_TRUE(rec.Contains("glColor4fv({0, 1, 0, 1})"));

    rec.Clear();
    // Run-time visibility goes off again so that design mode alone has to bring the drawing back.
    // The two glBegin calls are the line strip and the separate line pairs.
    cube->SetVisibleAtRunTime(false);
    cube->SetDesigning(true);
    cube->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("glBegin"), 2u);
}

// The faces of the default cube in order, each a normal and four (s, t) -> vertex corners.
const Texts kUnitCube = {
    "glBegin(GL_QUADS)",
    "glNormal3f(0, 0, 1)",
    "glTexCoord2fv({1, 1})", "glVertex3f(0.5, 0.5, 0.5)", "glTexCoord2fv({0, 1})", "glVertex3f(-0.5, 0.5, 0.5)",
    "glTexCoord2fv({0, 0})", "glVertex3f(-0.5, -0.5, 0.5)", "glTexCoord2fv({1, 0})", "glVertex3f(0.5, -0.5, 0.5)",
    "glNormal3f(0, 0, -1)",
    "glTexCoord2fv({0, 1})", "glVertex3f(0.5, 0.5, -0.5)", "glTexCoord2fv({0, 0})", "glVertex3f(0.5, -0.5, -0.5)",
    "glTexCoord2fv({1, 0})", "glVertex3f(-0.5, -0.5, -0.5)", "glTexCoord2fv({1, 1})", "glVertex3f(-0.5, 0.5, -0.5)",
    "glNormal3f(-1, 0, 0)",
    "glTexCoord2fv({1, 1})", "glVertex3f(-0.5, 0.5, 0.5)", "glTexCoord2fv({0, 1})", "glVertex3f(-0.5, 0.5, -0.5)",
    "glTexCoord2fv({0, 0})", "glVertex3f(-0.5, -0.5, -0.5)", "glTexCoord2fv({1, 0})", "glVertex3f(-0.5, -0.5, 0.5)",
    "glNormal3f(1, 0, 0)",
    "glTexCoord2fv({0, 1})", "glVertex3f(0.5, 0.5, 0.5)", "glTexCoord2fv({0, 0})", "glVertex3f(0.5, -0.5, 0.5)",
    "glTexCoord2fv({1, 0})", "glVertex3f(0.5, -0.5, -0.5)", "glTexCoord2fv({1, 1})", "glVertex3f(0.5, 0.5, -0.5)",
    "glNormal3f(0, 1, 0)",
    "glTexCoord2fv({0, 1})", "glVertex3f(-0.5, 0.5, -0.5)", "glTexCoord2fv({0, 0})", "glVertex3f(-0.5, 0.5, 0.5)",
    "glTexCoord2fv({1, 0})", "glVertex3f(0.5, 0.5, 0.5)", "glTexCoord2fv({1, 1})", "glVertex3f(0.5, 0.5, -0.5)",
    "glNormal3f(0, -1, 0)",
    "glTexCoord2fv({0, 0})", "glVertex3f(-0.5, -0.5, -0.5)", "glTexCoord2fv({1, 0})", "glVertex3f(0.5, -0.5, -0.5)",
    "glTexCoord2fv({1, 1})", "glVertex3f(0.5, -0.5, 0.5)", "glTexCoord2fv({0, 1})", "glVertex3f(-0.5, -0.5, 0.5)",
    "glEnd()",
};

TEST_F(CubeGL, TheDefaultCubeIsSixTexturedQuadsInTheFixedFaceOrder) {
    auto* cube = new TCube(&form);
    cube->BuildGeometry(rci);
    // No name filter is passed, so the whole recording is compared: one stray state call or a face
    // out of turn fails the test, even if the picture would look the same.
    EXPECT_EQ(rec.Texts(), kUnitCube) << rec.Dump();
}

TEST_F(CubeGL, InsideNormalsFlipEveryNormalAndKeepTheVertexOrder) {
    auto* cube = new TCube(&form);
    cube->SetNormalDirection(ndInside);
    cube->BuildGeometry(rci);
    // Starting from the outward list means that only the normal lines can differ; texture
    // coordinates and corners have to stay exactly as they are.
    Texts expected = kUnitCube;
    const std::pair<const char*, const char*> flips[] = {
        {"glNormal3f(0, 0, 1)", "glNormal3f(0, 0, -1)"}, {"glNormal3f(0, 0, -1)", "glNormal3f(0, 0, 1)"},
        {"glNormal3f(-1, 0, 0)", "glNormal3f(1, 0, 0)"}, {"glNormal3f(1, 0, 0)", "glNormal3f(-1, 0, 0)"},
        {"glNormal3f(0, 1, 0)", "glNormal3f(0, -1, 0)"}, {"glNormal3f(0, -1, 0)", "glNormal3f(0, 1, 0)"}};
    int face = 0;
    // The replacement is picked by position, so the table must follow the face order of kUnitCube.
    // The third normal found, (-1, 0, 0), takes the third entry and becomes (1, 0, 0).
    for (std::string& line : expected)
        if (line.rfind("glNormal3f", 0) == 0) line = flips[face++].second;
    // Shows that one normal was replaced for each of the six faces; with fewer, the expected list
    // would still hold outward normals.
    EXPECT_EQ(face, 6);
    EXPECT_EQ(rec.Texts(), expected) << rec.Dump();
}

TEST_F(CubeGL, PartsChooseTheFacesAndSizesScaleTheCorners) {
    auto* cube = new TCube(&form);
    // The parts form a set, so the order they are named in here has no effect on the drawing
    // order. Sizes 2, 4 and 6 give half sizes 1, 2 and 3. Corner (1, 2, 3) belongs to both chosen
    // faces, while (-1, 2, -3) can come only from the top one.
    cube->SetParts(TCubeParts{cpTop, cpRight});
    cube->SetCubeWidth(2);
    cube->SetCubeHeight(4);
    cube->SetCubeDepth(6);
    cube->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts({"glNormal3f"}), (Texts{"glNormal3f(1, 0, 0)", "glNormal3f(0, 1, 0)"}))
        << "right comes before top";
    EXPECT_EQ(rec.Count("glVertex3f"), 8u);
    EXPECT_TRUE(rec.Contains("glVertex3f(1, 2, 3)"));
    EXPECT_TRUE(rec.Contains("glVertex3f(-1, 2, -3)"));

    rec.Clear();
    // With no parts chosen the begin and end pair is still issued, just with nothing between.
    cube->SetParts(TCubeParts{});
    cube->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts(), (Texts{"glBegin(GL_QUADS)", "glEnd()"}));
}

}  // namespace
}  // namespace tovaro
