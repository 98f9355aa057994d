// The OpenGL and GLU calls of the disk, the annulus, the arrow line, the plane and the sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <tovaro/objects/ArrowLine.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Disk.h>
#include <tovaro/objects/Plane.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;
using FlatGL = testing::TObjectsGLTest;

// Only the inner radius and the two angles are set. The outer radius 0.5, 16 slices and 2 loops in
// the expected call are what a new TDisk starts with, so changing a default breaks this test too.
// Texts keeps just the named calls, in the order they were made, not the order of the filter.
TEST_F(FlatGL, ADiskIsOnePartialDiskOfItsOwnQuadric) {
    auto* disk = new TDisk(&form);
    disk->SetInnerRadius(0.25f);
    disk->SetStartAngle(90);
    disk->SetSweepAngle(180);
    disk->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts({"gluNewQuadric", "gluPartialDisk", "gluDeleteQuadric"}),
              (Texts{"gluNewQuadric()", "gluPartialDisk(ptr, 0.25, 0.5, 16, 2, 90, 180)", "gluDeleteQuadric(ptr)"}));
}

// With height 2 the quadric starts at z = -1, half the height below the centre. The outer wall
// runs 2 up from there, and a further move of 2 reaches the top ring. The bottom ring and the
// inner wall come after the switch to GLU_INSIDE because their normals must point down and towards
// the axis. Drawing either one before the switch would light it from the wrong side.
TEST_F(FlatGL, TheAnnulusDrawsItsOuterSideTopThenTheInwardParts) {
    auto* annulus = new TAnnulus(&form);
    annulus->SetHeight(2);
    annulus->BuildGeometry(rci);
    // 0.30000001192092896 is the float 0.3 widened to the double that GLU takes, so the text must
    // carry all these digits to match.
    EXPECT_EQ(rec.Texts({"gluCylinder", "gluDisk", "gluQuadricOrientation", "glTranslatef"}),
              (Texts{"gluQuadricOrientation(ptr, GLU_OUTSIDE)", "glTranslatef(0, 0, -1)",
                     "gluCylinder(ptr, 0.5, 0.5, 2, 16, 4)", "glTranslatef(0, 0, 2)",
                     "gluDisk(ptr, 0.30000001192092896, 0.5, 16, 1)", "gluQuadricOrientation(ptr, GLU_INSIDE)",
                     "gluDisk(ptr, 0.30000001192092896, 0.5, 16, 1)", "gluCylinder(ptr, 0.30000001192092896, 0.30000001192092896, 2, 16, 4)"}));
    // The recorder keeps adding to its list, so without this the second comparison would also see
    // the calls of the first build.
    rec.Clear();
    // The new set replaces the old one. With the inner wall alone, neither ring nor the outer
    // cylinder may appear.
    annulus->SetParts(TAnnulusParts{anInnerSides});
    annulus->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts({"gluCylinder", "gluDisk"}), (Texts{"gluCylinder(ptr, 0.30000001192092896, 0.30000001192092896, 2, 16, 4)"}));
}

// The default head stands on top of the body instead of taking length from it. The body runs from
// -0.5 to 0.5 and the cone from 0.5 to 1. The ring from radius 0.1 to 0.2 closes the underside of
// the cone around the body, and the last disk, from radius 0 to 0.1, closes the bottom end.
TEST_F(FlatGL, TheDefaultArrowHasAStackedTopHeadAndAClosedBottom) {
    auto* arrow = new TArrowLine(&form);
    EXPECT_FLOAT_EQ(arrow->BottomRadius(), 0.1f);
    arrow->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts({"gluCylinder", "gluDisk", "glTranslatef", "glRotatef"}),
              (Texts{"glTranslatef(0, 0, 0.5)", "gluCylinder(ptr, 0.20000000298023224, 0, 0.5, 16, 4)",
                     "gluDisk(ptr, 0.10000000149011612, 0.20000000298023224, 16, 1)", "glTranslatef(0, 0, -0.5)",
                     "gluCylinder(ptr, 0.10000000149011612, 0.10000000149011612, 1, 16, 4)", "gluDisk(ptr, 0, 0.10000000149011612, 16, 1)"}))
        << rec.Dump();
    // The cone, ring, body and end disk share a single quadric, which must be deleted exactly once
    // per build.
    EXPECT_EQ(rec.Count("gluNewQuadric"), 1u);
    EXPECT_EQ(rec.Count("gluDeleteQuadric"), 1u);
    // An unmatched push would leave the arrow's last translation in force for whatever is drawn
    // next.
    EXPECT_EQ(rec.Count("glPushMatrix"), rec.Count("glPopMatrix"));
}

// Included heads are cut out of the arrow's own length. The height is 1 and each head is 0.5 high,
// so 1 - 0.5 - 0.5 leaves 0 for the body, and a body without length has to be left out, not drawn
// as an empty cylinder.
TEST_F(FlatGL, AnIncludedArrowWithHeadsFillingItsLengthHasNoBody) {
    auto* arrow = new TArrowLine(&form);
    arrow->SetParts(TArrowLineParts{alLine, alTopArrow, alBottomArrow});
    arrow->SetHeadStackingStyle(ahssIncluded);
    arrow->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts({"gluCylinder"}),
              (Texts{"gluCylinder(ptr, 0.20000000298023224, 0, 0.5, 16, 4)", "gluCylinder(ptr, 0.20000000298023224, 0, 0.5, 16, 4)"}))
        << "two heads, no body";
    // Both cones start at the centre. The half turn about x makes the bottom one grow towards -z,
    // so together they fill -0.5 to 0.5. A third translation here would mean that a body was being
    // placed after all.
    EXPECT_EQ(rec.Texts({"glTranslatef", "glRotatef"}),
              (Texts{"glTranslatef(0, 0, 0)", "glRotatef(180, 1, 0, 0)", "glTranslatef(0, 0, 0)"}));
}

// The arrow of height 2 spans -1 to 1. The bottom head is drawn in a frame turned upside down, so
// its move of 0.75 means z = -0.75, and its cone reaches -1.25, half of it on either side of the
// end at -1. The body goes from -0.75 up 1.75 to 1, where the closing disk sits because there is
// no top head.
TEST_F(FlatGL, CentredHeadsStraddleTheEndsAndShortenTheBody) {
    auto* arrow = new TArrowLine(&form);
    arrow->SetHeight(2);
    arrow->SetParts(TArrowLineParts{alLine, alBottomArrow});
    arrow->SetHeadStackingStyle(ahssCentered);
    arrow->BuildGeometry(rci);
    // Bottom head pulled in by half its height; the body starts there and runs 2 - 0.25.
    EXPECT_EQ(rec.Texts({"glTranslatef", "gluCylinder", "gluDisk"}),
              (Texts{"glTranslatef(0, 0, 0.75)", "gluCylinder(ptr, 0.20000000298023224, 0, 0.5, 16, 4)",
                     "gluDisk(ptr, 0.10000000149011612, 0.20000000298023224, 16, 1)", "glTranslatef(0, 0, -0.75)",
                     "gluCylinder(ptr, 0.10000000149011612, 0.10000000149011612, 1.75, 16, 4)", "glTranslatef(0, 0, 1.75)",
                     "gluDisk(ptr, 0, 0.10000000149011612, 16, 1)"}));
}

// Texts is called without a filter, so the list is the complete output: a further state change or
// a second normal would fail the test. The corners run anticlockwise seen from +z, which agrees
// with the normal (0, 0, 1), and the texture coordinate is 1 on the right and top edges.
TEST_F(FlatGL, TheDefaultPlaneIsOneQuadTexturedFromZeroToOne) {
    auto* plane = new TPlane(&form);
    plane->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts(), (Texts{"glNormal3fv({0, 0, 1})", "glBegin(GL_QUADS)", "glTexCoord2f(1, 1)",
                                  "glVertex2f(0.5, 0.5)", "glTexCoord2f(0, 1)", "glVertex2f(-0.5, 0.5)",
                                  "glTexCoord2f(0, 0)", "glVertex2f(-0.5, -0.5)", "glTexCoord2f(1, 0)",
                                  "glVertex2f(0.5, -0.5)", "glEnd()"}));
}

// Three columns have four column edges, and a strip places two vertices on each edge, so a row
// takes 8 vertices and the two rows 16. In tiling mode a tile covers one whole texture unit, and
// the offsets shift where counting starts.
TEST_F(FlatGL, ATiledPlaneIsOneStripPerRowWithOffsetTextureCoordinates) {
    auto* plane = new TPlane(&form);
    plane->SetStyle(TPlaneStyles{psTileTexture});
    plane->SetXTiles(3);
    plane->SetYTiles(2);
    plane->SetXOffset(0.5f);
    plane->SetYOffset(0.25f);
    plane->BuildGeometry(rci);
    const auto begins = rec.Calls("glBegin");
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0].args[0], "GL_TRIANGLE_STRIP");
    EXPECT_EQ(rec.Count("glVertex2f"), 16u);
    std::vector<double> s, t;
    for (const TGLCall& c : rec.Calls("glTexCoord2f")) {
        // Both vertices of a column edge have the same s, so comparing with the last value kept
        // drops the repeat. The limit of four stops the collection before the second row starts
        // over at 0.5.
        if (s.size() < 4 && (s.empty() || c.values[0] != s.back())) s.push_back(c.values[0]);
        t.push_back(c.values[1]);
    }
    EXPECT_EQ(s, (std::vector<double>{0.5, 1.5, 2.5, 3.5}));
    // Row by row from the bottom: high edge then low edge for each column.
    EXPECT_EQ(t.front(), 1.25);
    // The bottom row covers t from 0.25 to 1.25 and the top row from 1.25 to 2.25. Since the high
    // edge comes first in each pair, the list starts with 1.25, 0.25 and ends with 2.25, 1.25.
    EXPECT_EQ(t[1], 0.25);
    EXPECT_EQ(t.back(), 1.25);
    EXPECT_EQ(t[t.size() - 2], 2.25);
    const auto v = rec.Calls("glVertex2f");
    // The plane is 1 high and has two rows, so they meet at y = 0. That is the high edge of the
    // bottom row and the low edge of the top row, which is why the first and last vertices both
    // lie on it.
    EXPECT_EQ(v.front().Text(), "glVertex2f(-0.5, 0)");
    EXPECT_EQ(v[1].Text(), "glVertex2f(-0.5, -0.5)");
    EXPECT_EQ(v.back().Text(), "glVertex2f(0.5, 0)");
}

// An empty style means neither a single quad nor tiling: the grid is still built, but the texture
// stretches once over the whole plane. Two columns give s = 0, 0.5 and 1.
TEST_F(FlatGL, AnUntiledGridSpreadsTheTextureOnceAndZeroColumnsStayFinite) {
    auto* plane = new TPlane(&form);
    plane->SetStyle(TPlaneStyles{});
    plane->SetXTiles(2);
    plane->SetYTiles(2);
    plane->BuildGeometry(rci);
    std::vector<double> s;
    for (const TGLCall& c : rec.Calls("glTexCoord2f"))
        if (s.size() < 3 && (s.empty() || c.values[0] != s.back())) s.push_back(c.values[0]);
    EXPECT_EQ(s, (std::vector<double>{0, 0.5, 1}));

    rec.Clear();
    // Zero columns leave one column edge per row, so the two strips have two vertices each and
    // cover no area. Dividing the width by the column count would yield infinity or NaN here,
    // hence the check on the numbers of each recorded call.
    plane->SetXTiles(0);
    plane->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("glBegin"), 2u);
    EXPECT_EQ(rec.Count("glVertex2f"), 4u) << "strips of two vertices";
    for (const TGLCall& c : rec.Calls())
        for (double value : c.values) EXPECT_TRUE(std::isfinite(value)) << c.Text();

    rec.Clear();
    // There is one strip per row, so zero rows must not open a strip at all.
    plane->SetYTiles(0);
    plane->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("glBegin"), 0u);
}

// Fixture for sprites, whose corners depend on the current view. A test must call SetView before
// BuildGeometry, since the sprite asks for the modelview matrix while it builds. Corners then
// reads the result back from the recorded vertices.
class SpriteGL : public testing::TObjectsGLTest {
protected:
    // The modelview matrix glGetFloatv answers: right axis (a, b, c) in elements 0, 4, 8 and up
    // axis (d, e, f) in 1, 5, 9.
    void SetView(TVec3f right, TVec3f up) {
        std::vector<double> m(16, 0.0);
        m[0] = right.x, m[4] = right.y, m[8] = right.z;
        m[1] = up.x, m[5] = up.y, m[9] = up.z;
        // The third axis stays (0, 0, 1) whatever right and up are, so the matrix need not be a
        // proper rotation. Only the first two axes are meant to matter to the tests.
        m[10] = m[15] = 1;
        rec.SetValues(GL_MODELVIEW_MATRIX, m);
    }
    // Returns the vertices in drawing order, which the tests rely on when they compare corner by
    // corner.
    std::vector<TVec3f> Corners() const {
        std::vector<TVec3f> out;
        for (const TGLCall& c : rec.Calls("glVertex3f"))
            out.push_back({float(c.values[0]), float(c.values[1]), float(c.values[2])});
        return out;
    }
};

TEST_F(SpriteGL, TheQuadIsSpannedByTheViewersAxesScaledToTheSpritesSize) {
    auto* sprite = new TSprite(&form);
    sprite->SetWidth(2);
    sprite->SetHeight(4);
    SetView({0, 0, 3}, {0, 5, 0});  // right is +z, up is +y, both of any length
    sprite->BuildGeometry(rci);
    const auto c = Corners();
    ASSERT_EQ(c.size(), 4u);
    // Half the width is 1 along +z and half the height is 2 along +y once the axes are brought to
    // unit length. The corners are therefore up + right, up - right, -up - right and -up + right.
    // If the lengths 3 and 5 leaked in, the first corner would be (0, 10, 3).
    const float expected[4][3] = {{0, 2, 1}, {0, 2, -1}, {0, -2, -1}, {0, -2, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c[std::size_t(i)].x, expected[i][0], 1e-6);
        EXPECT_NEAR(c[std::size_t(i)].y, expected[i][1], 1e-6);
        EXPECT_NEAR(c[std::size_t(i)].z, expected[i][2], 1e-6);
    }
    EXPECT_EQ(rec.Texts({"glTexCoord2f"}), (Texts{"glTexCoord2f(1, 1)", "glTexCoord2f(0, 1)", "glTexCoord2f(0, 0)",
                                                  "glTexCoord2f(1, 0)"}));
    EXPECT_EQ(rec.Count("glDepthMask"), 0u);
    EXPECT_EQ(rec.Count("glMaterialfv"), 0u) << "an opaque sprite leaves the material alone";
}

// The sprite is 1 by 1, so its first corner lies at (0.5, 0.5) when unturned. A positive angle
// turns it anticlockwise as the viewer sees it, to (-0.5, 0.5).
TEST_F(SpriteGL, ATurnOfNinetyDegreesPutsTheFirstCornerWhereTheSecondWas) {
    auto* sprite = new TSprite(&form);
    sprite->SetRotation(90);
    SetView({1, 0, 0}, {0, 1, 0});
    sprite->BuildGeometry(rci);
    const auto c = Corners();
    ASSERT_EQ(c.size(), 4u);
    // Unturned, (0, 1) sits at U - R = (-0.5, 0.5).
    EXPECT_NEAR(c[0].x, -0.5f, 1e-6);
    EXPECT_NEAR(c[0].y, 0.5f, 1e-6);
}

TEST_F(SpriteGL, NoZWriteSwitchesTheDepthMaskOffOnlyAroundTheQuad) {
    auto* sprite = new TSprite(&form);
    sprite->SetNoZWrite(true);
    sprite->SetAlphaChannel(0.5f);
    SetView({1, 0, 0}, {0, 1, 0});
    sprite->BuildGeometry(rci);
    const auto names = testing::Names(rec);
    EXPECT_EQ(names.front(), "glMaterialfv") << "the alpha goes to the front diffuse colour first";
    EXPECT_TRUE(rec.Contains("glMaterialfv(GL_FRONT, GL_DIFFUSE, {0, 0, 0, 0.5})")) << rec.Dump();
    // The mask has to be back at GL_TRUE after the quad, otherwise objects drawn later would no
    // longer write depth.
    EXPECT_EQ(rec.Texts({"glDepthMask", "glBegin", "glEnd"}),
              (Texts{"glDepthMask(GL_FALSE)", "glBegin(GL_QUADS)", "glEnd()", "glDepthMask(GL_TRUE)"}));
}

// Axes of length zero cannot be normalised: dividing by the length would give NaN. The axes must
// stay zero instead, which puts the corners at the origin.
TEST_F(SpriteGL, ADegenerateViewCollapsesTheQuadInsteadOfMakingItNonFinite) {
    auto* sprite = new TSprite(&form);
    SetView({0, 0, 0}, {0, 0, 0});
    sprite->BuildGeometry(rci);
    for (const TVec3f& p : Corners()) {
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.z, 0);
    }
}

}  // namespace
}  // namespace tovaro
