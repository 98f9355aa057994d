// The OpenGL calls of the frustrum, the torus, the teapot and the dodecahedron.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <tovaro/objects/Dodecahedron.h>
#include <tovaro/objects/Frustrum.h>
#include <tovaro/objects/Teapot.h>
#include <tovaro/objects/Torus.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;
using SolidsGL = testing::TObjectsGLTest;

// Turns the recorded calls of one name into vectors, in the order they were made. The call must
// carry three numeric arguments. The torus test passes "glNormal3f" too, so that normal i can be
// compared with vertex i.
std::vector<TVec3f> Vertices(const TGLRecorder& rec, const char* name = "glVertex3f") {
    std::vector<TVec3f> out;
    for (const TGLCall& c : rec.Calls(name)) out.push_back({float(c.values[0]), float(c.values[1]), float(c.values[2])});
    return out;
}

TEST_F(SolidsGL, TheDefaultFrustrumHasAHalfSizedTopAtHalfHeight) {
    auto* frustrum = new TFrustrum(&form);
    frustrum->BuildGeometry(rci);
    // One batch holds all six faces: a normal per face and 6 * 4 = 24 vertices, each with its own
    // texture coordinate.
    EXPECT_EQ(rec.Count("glBegin"), 1u);
    EXPECT_EQ(rec.Count("glNormal3f"), 6u);
    EXPECT_EQ(rec.Count("glVertex3f"), 24u);
    EXPECT_EQ(rec.Count("glTexCoord2fv"), 24u);
    // The top face, fifth in the batch.
    const auto v = Vertices(rec);
    // With base 1, apex height 1 and height 0.5, the cut leaves (1 - 0.5) / 1 = half of the base,
    // so the half width is 0.25. Four faces of four vertices come before the top, hence the index
    // 16 below.
    const TVec3f top[4] = {{-0.25f, 0.5f, -0.25f}, {-0.25f, 0.5f, 0.25f}, {0.25f, 0.5f, 0.25f}, {0.25f, 0.5f, -0.25f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[std::size_t(16 + i)].x, top[i].x);
        EXPECT_FLOAT_EQ(v[std::size_t(16 + i)].y, top[i].y);
        EXPECT_FLOAT_EQ(v[std::size_t(16 + i)].z, top[i].z);
    }
    // The front face leans back by atan(1 / 0.5): its normal is (0, cos a, sin a).
    const auto normals = rec.Calls("glNormal3f");
    // The apex height over half the base depth gives a = 63.43 degrees, so the expected normal is
    // about (0, 0.447, 0.894).
    const double a = std::atan2(1.0, 0.5);
    EXPECT_NEAR(normals[0].values[1], std::cos(a), 1e-6);
    EXPECT_NEAR(normals[0].values[2], std::sin(a), 1e-6);
    // Each slanted normal is perpendicular to its face's bottom-to-top edge.
    const TVec3f edge{v[0].x - v[3].x, v[0].y - v[3].y, v[0].z - v[3].z};
    // The x terms are left out because the front normal has no x part. In numbers the edge is
    // (0.5, -0.25) in y and z, and 0.5 * 0.447 - 0.25 * 0.894 = 0.
    EXPECT_NEAR(edge.y * normals[0].values[1] + edge.z * normals[0].values[2], 0, 1e-6);
}

TEST_F(SolidsGL, AFrustrumCutAtItsApexHasNoTopAndAFlatOneStaysFinite) {
    auto* frustrum = new TFrustrum(&form);
    // The height is still 0.5 here, so an apex at 0.25 pulls it down to 0.25. Cut and apex then
    // coincide and the top shrinks to a point.
    frustrum->SetApexHeight(0.25f);
    EXPECT_FLOAT_EQ(frustrum->Height(), 0.25f);
    frustrum->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("glNormal3f"), 5u) << "no top face";
    // Vertices above the base must all lie exactly on the y axis, which is why these are exact
    // comparisons and not near ones.
    for (const TVec3f& p : Vertices(rec))
        if (p.y > 0) {
            EXPECT_EQ(p.x, 0);
            EXPECT_EQ(p.z, 0);
        }

    // Apex and cut on the base, and no depth: a flat sliver. Nothing may become NaN.
    rec.Clear();
    // An apex height of 0 takes the height with it, so a ratio of the two would be 0 / 0. Without
    // depth the slant of the front and back has no length to work from either.
    frustrum->SetApexHeight(0);
    frustrum->SetBaseDepth(0);
    frustrum->BuildGeometry(rci);
    for (const TGLCall& c : rec.Calls())
        for (double value : c.values) EXPECT_TRUE(std::isfinite(value)) << c.Text();
}

TEST_F(SolidsGL, InsideFrustrumNormalsAreNegatedAndPartsChooseFaces) {
    auto* frustrum = new TFrustrum(&form);
    // The set names the bottom first, yet the checks below expect the right face's normal first:
    // faces come out in the drawing order, not in the order they are listed.
    frustrum->SetParts(TFrustrumParts{fpBottom, fpRight});
    frustrum->SetNormalDirection(ndInside);
    frustrum->BuildGeometry(rci);
    const auto normals = rec.Calls("glNormal3f");
    ASSERT_EQ(normals.size(), 2u);
    // Half the base width is 0.5 and the apex height 1, so the outward right normal is about
    // (0.894, 0.447, 0). Facing inwards flips both signs.
    const double b = std::atan2(1.0, 0.5);
    EXPECT_NEAR(normals[0].values[0], -std::sin(b), 1e-6) << "right, inward";
    EXPECT_NEAR(normals[0].values[1], -std::cos(b), 1e-6);
    EXPECT_EQ(normals[1].Text(), "glNormal3f(0, 1, 0)") << "bottom, inward";
}

TEST_F(SolidsGL, TheTorusIsOneQuadStripPerRingWithSidesPlusOnePairs) {
    auto* torus = new TTorus(&form);
    torus->BuildGeometry(rci);
    const auto begins = rec.Calls("glBegin");
    ASSERT_EQ(begins.size(), 25u);
    for (const TGLCall& b : begins) EXPECT_EQ(b.args[0], "GL_QUAD_STRIP");
    // Each of the 25 strips closes on itself by repeating its first side, so 15 sides need 16
    // pairs: 25 * 16 * 2 = 800 vertices.
    EXPECT_EQ(rec.Count("glVertex3f"), 25u * 16u * 2u);
    // The first pair: phi = 2 pi / 15 on the ring at theta = 2 pi / 25 and on the one at 0.
    const double phi = 2 * M_PI / 15, theta = 2 * M_PI / 25;
    // Distance of the first vertex from the ring's axis: 0.1 * cos(24 degrees) + 0.4 = 0.4914.
    // With theta at 14.4 degrees the vertex lies near (0.476, -0.122), the minus sign coming from
    // the direction in which the rings advance.
    const double d = 0.1 * std::cos(phi) + 0.4;
    const auto v = Vertices(rec);
    EXPECT_NEAR(v[0].x, d * std::cos(theta), 1e-6);
    EXPECT_NEAR(v[0].y, -d * std::sin(theta), 1e-6);
    EXPECT_NEAR(v[0].z, 0.1 * std::sin(phi), 1e-6);
    EXPECT_NEAR(v[1].x, d, 1e-6);
    EXPECT_NEAR(v[1].y, 0, 1e-6);
    const auto tex = rec.Calls("glTexCoord2f");
    EXPECT_EQ(tex[0].Text(), "glTexCoord2f(1, 1)");
    // The first texture coordinate drops by 1 / 25 from ring to ring, so the second vertex of the
    // first pair has 24 / 25 and the last vertex of the last strip ends at 0.
    EXPECT_NEAR(tex[1].values[0], 24.0 / 25, 1e-6);
    EXPECT_NEAR(tex.back().values[0], 0, 1e-6);
    EXPECT_NEAR(tex.back().values[1], 0, 1e-6);
    // Every normal has unit length and points from the tube's centre circle to its vertex.
    const auto n = Vertices(rec, "glNormal3f");
    // A sample is enough. The step of 7 is odd, so it visits both vertices of the pairs and moves
    // to other sides from strip to strip.
    for (std::size_t i = 0; i < v.size(); i += 7) {
        EXPECT_NEAR(std::sqrt(n[i].x * n[i].x + n[i].y * n[i].y + n[i].z * n[i].z), 1, 1e-5);
        const double ring = std::sqrt(double(v[i].x) * v[i].x + double(v[i].y) * v[i].y);
        // Scaling the vertex's x and y to a ring radius of 0.4 gives the nearest point on the
        // tube's centre circle. The offset divided by the minor radius 0.1 must equal the normal;
        // that division magnifies rounding tenfold, hence the wider tolerance.
        const double cx = v[i].x * 0.4 / ring, cy = v[i].y * 0.4 / ring;
        EXPECT_NEAR((v[i].x - cx) / 0.1, n[i].x, 1e-4);
        EXPECT_NEAR((v[i].y - cy) / 0.1, n[i].y, 1e-4);
    }
}

TEST_F(SolidsGL, TorusCountsAreRaisedToTheirMinimum) {
    auto* torus = new TTorus(&form);
    // Both values are read back before anything is built, so the setters themselves must raise
    // them. Two rings of three sides then give 2 strips of 4 pairs.
    torus->SetRings(1);
    torus->SetSides(0);
    EXPECT_EQ(torus->Rings(), 2u);
    EXPECT_EQ(torus->Sides(), 3u);
    torus->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("glBegin"), 2u);
    EXPECT_EQ(rec.Count("glVertex3f"), 2u * 4u * 2u);
}

TEST_F(SolidsGL, TheTeapotEvaluatesThirtyTwoPatchesFromItsControlPoints) {
    std::vector<std::array<float, 48>> nets;
    // The control points are copied during the call, as the pointer belongs to the caller. Other
    // map targets are skipped, and a vertex net is 4 * 4 points of 3 floats, or 48 values.
    rec.Override(glMap2f, [&](GLenum target, GLfloat, GLfloat, GLint, GLint, GLfloat, GLfloat, GLint, GLint,
                              const GLfloat* points) {
        if (target != GL_MAP2_VERTEX_3) return;
        std::array<float, 48> net;
        std::copy(points, points + 48, net.begin());
        nets.push_back(net);
    });
    auto* teapot = new TTeapot(&form);
    teapot->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("glEvalMesh2"), 32u);
    EXPECT_EQ(rec.Count("glMapGrid2f"), 10u);
    EXPECT_EQ(rec.Count("glMap2f"), 10u + 32u);
    EXPECT_TRUE(rec.Contains("glEvalMesh2(GL_FILL, 0, 5, 0, 5)"));
    EXPECT_TRUE(rec.Contains("glMapGrid2f(5, 0, 1, 5, 0, 1)"));
    // The winding is switched for the patches and must be switched back, or whatever is drawn
    // afterwards would have its front and back faces swapped.
    EXPECT_EQ(rec.Texts({"glFrontFace"}), (Texts{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)"}));
    EXPECT_EQ(rec.Calls("glPushAttrib").at(0).values[0], 0x12008);
    // OpenGL applies these to a point in reverse: scale, then rotate, then translate. The turn by
    // -90 degrees about x brings the table's z axis upright onto y.
    EXPECT_EQ(rec.Texts({"glTranslatef", "glRotatef", "glScalef"}),
              (Texts{"glTranslatef(0, -0.25, 0)", "glRotatef(-90, 1, 0, 0)", "glScalef(0.15, 0.15, 0.15)"}));

    ASSERT_EQ(nets.size(), 32u);
    // Patch 0 starts with control point 102; the first net is the patch as stored, the second
    // mirrors y with its columns reversed, the third mirrors x, the fourth both.
    const float* p102 = kTeapotControlPoints[102];
    const float* p105 = kTeapotControlPoints[105];
    EXPECT_FLOAT_EQ(nets[0][0], p102[0]);
    EXPECT_FLOAT_EQ(nets[0][1], p102[1]);
    EXPECT_FLOAT_EQ(nets[0][2], p102[2]);
    // Point 105 ends the row that starts at 102, so it comes first once the columns are reversed.
    EXPECT_FLOAT_EQ(nets[1][0], p105[0]);
    EXPECT_FLOAT_EQ(nets[1][1], -p105[1]);
    EXPECT_FLOAT_EQ(nets[2][0], -p105[0]);
    EXPECT_FLOAT_EQ(nets[2][1], p105[1]);
    EXPECT_FLOAT_EQ(nets[3][0], -p102[0]);
    EXPECT_FLOAT_EQ(nets[3][1], -p102[1]);
    // The handle (patch 6) is mirrored once: nets 24 and 25 belong to it.
    EXPECT_FLOAT_EQ(nets[24][0], kTeapotControlPoints[41][0]);
    // Patches 0 to 5 give four nets each, which puts the handle at net 24. Its mirrored net starts
    // from point 44, the other end of the row beginning at 41, with y negated.
    EXPECT_FLOAT_EQ(nets[25][1], -kTeapotControlPoints[44][1]);
}

TEST_F(SolidsGL, TheTeapotTableStartsAsPublished) {
    const float first[4][3] = {{0.2f, 0, 2.7f}, {0.2f, -0.112f, 2.7f}, {0.112f, -0.2f, 2.7f}, {0, -0.2f, 2.7f}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(kTeapotControlPoints[i][k], first[i][k]) << i;
    int highest = 0;
    for (const auto& patch : kTeapotPatches)
        for (std::uint8_t index : patch) highest = std::max(highest, int(index));
    // Equality catches both mistakes: an index past the table's end and points at the end that no
    // patch uses.
    EXPECT_EQ(highest, kTeapotControlPointCount - 1) << "the patch table reaches the last point";
}

TEST_F(SolidsGL, ATeapotGridBelowTwoIsRaisedAndKept) {
    auto* teapot = new TTeapot(&form);
    teapot->SetGridSize(1);
    teapot->BuildGeometry(rci);
    // Read after the build, so this holds whether the setter or the build raises the value. The
    // mesh must use the same 2.
    EXPECT_EQ(teapot->GridSize(), 2);
    EXPECT_TRUE(rec.Contains("glEvalMesh2(GL_FILL, 0, 2, 0, 2)"));
}

TEST_F(SolidsGL, TheDodecahedronIsTwelveOutwardFacingPentagonFans) {
    DrawDodecahedron();
    EXPECT_EQ(rec.Count("glBegin"), 12u);
    EXPECT_EQ(rec.Texts({"glPushMatrix", "glScalef", "glPopMatrix"}),
              (Texts{"glPushMatrix()", "glScalef(0.3, 0.3, 0.3)", "glPopMatrix()"}));
    // Group the calls by fan: the normal, then five vertices.
    const auto& calls = rec.Calls();
    int fans = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].Text() != "glBegin(GL_TRIANGLE_FAN)") continue;
        ++fans;
        ASSERT_EQ(calls[i + 1].name, "glNormal3fv");
        float n[3];
        // The vector calls are recorded as text such as "{x, y, z}", so the numbers are parsed
        // back. Fewer than three parsed values stop the test before n is used.
        ASSERT_EQ(std::sscanf(calls[i + 1].args[0].c_str(), "{%f, %f, %f}", &n[0], &n[1], &n[2]), 3);
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1, 1e-5);
        float centre[3] = {0, 0, 0};
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(calls[i + 2 + std::size_t(k)].name, "glVertex3fv");
            float v[3];
            ASSERT_EQ(std::sscanf(calls[i + 2 + std::size_t(k)].args[0].c_str(), "{%f, %f, %f}", &v[0], &v[1], &v[2]),
                      3);
            for (int c = 0; c < 3; ++c) centre[c] += v[c] / 5;
        }
        // Outward: the normal points the way of the face's centre, and the centre lies at the
        // dodecahedron's inradius: 1.11352 times the edge, which is 2 / phi.
        const double along = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
        // The scale is a separate call, so these are unscaled coordinates and the expected value
        // is about 1.3764. A normal facing inwards would give -1.3764, and a tilted one less than
        // the full distance.
        EXPECT_NEAR(along, 1.1135163 * 2 / 1.6180340, 1e-4);
        // Counting from glBegin at i, the normal is i + 1, the vertices are i + 2 to i + 6, and
        // the end is i + 7.
        EXPECT_EQ(calls[i + 7].Text(), "glEnd()");
    }
    // Without this count the loop would pass even if it had found no fan at all.
    EXPECT_EQ(fans, 12);
}

TEST_F(SolidsGL, ADodecahedronObjectDrawsTheSameAsTheRoutine) {
    DrawDodecahedron();
    // The texts are kept in a copy, because the recorder is cleared before the object draws.
    const Texts routine = rec.Texts();
    rec.Clear();
    auto* dodecahedron = new TDodecahedron(&form);
    dodecahedron->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts(), routine);
}

}  // namespace
}  // namespace tovaro
