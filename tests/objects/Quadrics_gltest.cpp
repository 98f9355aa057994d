// The OpenGL and GLU calls of the sphere, the cone and the cylinder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Sphere.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;
using QuadricsGL = testing::TObjectsGLTest;

// The (x, y, z) a recorded glVertex3fv or glNormal3fv was given, parsed from its text.
TVec3f Vector3(const TGLCall& call) {
    float x = 0, y = 0, z = 0;
    // at() throws when the call was recorded without arguments, so asking for the vector of the
    // wrong kind of call ends the test instead of reading out of range.
    const std::string& a = call.args.at(0);
    // A text that does not parse fails the test but does not stop it, and the components that were
    // not read stay 0.
    EXPECT_EQ(std::sscanf(a.c_str(), "{%f, %f, %f}", &x, &y, &z), 3) << call.Text();
    return {x, y, z};
}

// The tolerance is absolute and leaves room for float rounding in the sines and cosines. The text
// in what tells apart the many points checked through this one helper.
void ExpectNear3(const TVec3f& v, float x, float y, float z, const std::string& what) {
    EXPECT_NEAR(v.x, x, 1e-6) << what;
    EXPECT_NEAR(v.y, y, 1e-6) << what;
    EXPECT_NEAR(v.z, z, 1e-6) << what;
}

// Primitives in order (begin mode and the number of vertices between it and its end).
std::vector<std::pair<std::string, int>> Primitives(const TGLRecorder& rec) {
    std::vector<std::pair<std::string, int>> out;
    for (const TGLCall& c : rec.Calls()) {
        // Each glBegin opens a new entry with count 0, and later vertices add to the newest entry.
        // Both vertex calls count because the centre of a cap is sent with glVertex3f and the
        // other points with glVertex3fv. Vertices before the first glBegin are skipped, since
        // back() on an empty vector is undefined.
        if (c.name == "glBegin") out.push_back({c.args[0], 0});
        else if ((c.name == "glVertex3fv" || c.name == "glVertex3f") && !out.empty()) ++out.back().second;
    }
    return out;
}

TEST_F(QuadricsGL, TheDefaultSphereIsSixteenStripsOfSeventeenPairsTopToBottom) {
    auto* sphere = new TSphere(&form);
    sphere->BuildGeometry(rci);
    const auto prims = Primitives(rec);
    ASSERT_EQ(prims.size(), 16u);
    for (const auto& p : prims) {
        EXPECT_EQ(p.first, "GL_TRIANGLE_STRIP");
        // Sixteen slices need 17 longitudes, because the one at 360 degrees repeats the one at 0
        // to close the seam. Each longitude gives an upper and a lower vertex, so 17 * 2 = 34.
        EXPECT_EQ(p.second, 34);
    }
    EXPECT_EQ(rec.Count("glFrontFace"), 0u) << "outside normals leave the winding alone";
    const Texts frame = rec.Texts({"glPushAttrib", "glPushMatrix", "glScalef", "glPopMatrix", "glPopAttrib"});
    // The vertices lie on a unit sphere and the matrix gives them their size: the default radius
    // 0.5 appears only in glScalef. Comparing the whole list also fixes the nesting, with the
    // attributes pushed first and popped last.
    EXPECT_EQ(frame, (Texts{"glPushAttrib(GL_POLYGON_BIT)", "glPushMatrix()", "glScalef(0.5, 0.5, 0.5)",
                            "glPopMatrix()", "glPopAttrib()"}));

    const auto tex = rec.Calls("glTexCoord2f");
    ASSERT_EQ(tex.size(), 16u * 34u);
    EXPECT_EQ(tex.front().Text(), "glTexCoord2f(0, 1)");
    EXPECT_EQ(tex.back().Text(), "glTexCoord2f(1, 0)");
    const auto vertices = rec.Calls("glVertex3fv");
    const auto normals = rec.Calls("glNormal3fv");
    // The loop below uses one index for both lists, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(vertices.size(), normals.size());
    ExpectNear3(Vector3(vertices.front()), 0, 1, 0, "north pole first");
    // Pair k of a strip sits at indices 2k (upper row) and 2k + 1 (lower row). One stack is 180 /
    // 16 = 11.25 degrees, so index 1 is about (0, 0.981, 0.195). One slice is 22.5 degrees, so
    // index 9, the lower vertex of pair 4, lies at longitude 90.
    ExpectNear3(Vector3(vertices[1]), std::sin(float(M_PI) / 16) * 0, std::cos(float(M_PI) / 16),
                std::sin(float(M_PI) / 16), "then one stack down at longitude 0 (+Z)");
    ExpectNear3(Vector3(vertices.back()), 0, -1, 0, "south pole last");
    // On the unit sphere each normal is its vertex.
    for (std::size_t i = 0; i < vertices.size(); i += 37) {
        // The step of 37 is odd and 3 more than a strip's 34 vertices, so the 15 samples alternate
        // between upper and lower rows and move along the strips.
        const TVec3f v = Vector3(vertices[i]), n = Vector3(normals[i]);
        ExpectNear3(n, v.x, v.y, v.z, vertices[i].Text());
    }
    // Longitude 90 degrees points to +X: vertex pair 4 of the first strip.
    ExpectNear3(Vector3(vertices[9]), std::sin(float(M_PI) / 16), std::cos(float(M_PI) / 16), 0, "90 degrees");
}

TEST_F(QuadricsGL, InsideNormalsAreNegatedAndTheWindingFlipsOnlyWhileDrawing) {
    auto* sphere = new TSphere(&form);
    sphere->SetNormalDirection(ndInside);
    sphere->SetSlices(4);
    sphere->SetStacks(2);
    sphere->BuildGeometry(rci);
    // Negated normals change only the lighting. Which side counts as the front follows from the
    // winding, so glFrontFace has to change too, and the second call puts it back for whatever is
    // drawn next.
    EXPECT_EQ(rec.Texts({"glFrontFace"}), (Texts{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)"}));
    const auto vertices = rec.Calls("glVertex3fv");
    const auto normals = rec.Calls("glNormal3fv");
    // Two stacks give two strips, and four slices give five pairs, which is 10 vertices in each
    // strip.
    ASSERT_EQ(vertices.size(), 2u * 10u);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const TVec3f v = Vector3(vertices[i]);
        ExpectNear3(Vector3(normals[i]), -v.x, -v.y, -v.z, normals[i].Text());
    }
    // The calls that push and pop come around the flip: the front face is as before.
    const auto names = testing::Names(rec);
    EXPECT_EQ(names.front(), "glPushAttrib");
    EXPECT_EQ(names.back(), "glPopAttrib");
}

TEST_F(QuadricsGL, AFlatBottomCapOfAHemisphereIsAFanWithDownwardNormals) {
    auto* sphere = new TSphere(&form);
    sphere->SetBottom(0);
    sphere->SetBottomCap(ctFlat);
    sphere->SetTopCap(ctFlat);  // Top is 90: no top cap whatever the setting
    sphere->BuildGeometry(rci);
    const auto prims = Primitives(rec);
    // The 16 strips are there whatever the limits, as the stacks divide the span between Top and
    // Bottom. The one extra primitive is the bottom cap.
    ASSERT_EQ(prims.size(), 17u);
    // The fan has its centre and 17 rim points, the last of which closes the circle. It is the
    // last primitive, so the bottom cap is drawn after the strips.
    EXPECT_EQ(prims.back(), (std::pair<std::string, int>{"GL_TRIANGLE_FAN", 18}));
    // The fan: centre (0, 0, 0) sent with glVertex3f, then the rim from Stop backwards.
    std::size_t fanStart = 0;
    const auto& calls = rec.Calls();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].Text() == "glBegin(GL_TRIANGLE_FAN)") fanStart = i;
    // OpenGL attaches the current texture coordinate and normal to a vertex when the vertex is
    // sent, so both must come before glVertex3f. The fixed offsets check that order.
    EXPECT_EQ(calls[fanStart + 1].Text(), "glTexCoord2f(0.5, 0.5)");
    EXPECT_EQ(calls[fanStart + 2].Text(), "glNormal3f(0, -1, 0)");
    EXPECT_EQ(calls[fanStart + 3].Text(), "glVertex3f(0, 0, 0)");
    int rimNormals = 0;
    // Running to the end of the recording is enough because no primitive follows the fan. The
    // centre's normal went through glNormal3f, which leaves 17 matches for the fan's 18 vertices.
    for (std::size_t i = fanStart; i < calls.size(); ++i)
        if (calls[i].name == "glNormal3fv") {
            ExpectNear3(Vector3(calls[i]), 0, -1, 0, "rim normal");
            ++rimNormals;
        }
    EXPECT_EQ(rimNormals, 17);
}

TEST_F(QuadricsGL, ACentredTopCapTiltsItsNormalsTowardsThePole) {
    auto* sphere = new TSphere(&form);
    sphere->SetTop(45);
    sphere->SetTopCap(ctCenter);
    sphere->SetSlices(4);
    sphere->BuildGeometry(rci);
    const auto prims = Primitives(rec);
    // A top cap is drawn before the strips, hence front(). Four slices give the centre plus five
    // rim points, 6 vertices.
    ASSERT_EQ(prims.front(), (std::pair<std::string, int>{"GL_TRIANGLE_FAN", 6}));
    EXPECT_TRUE(rec.Contains("glNormal3f(0, 1, 0)"));
    EXPECT_TRUE(rec.Contains("glVertex3f(0, 0, 0)"));
    // First rim point at longitude 0: V = (0, r, r) with r = sqrt(1/2); N = Y - (Y.V) V.
    const auto normals = rec.Calls("glNormal3fv");
    // With Y.V = r, N = (0, 1, 0) - r * (0, r, r) = (0, 1 - 1/2, -1/2). Its length is about 0.707,
    // so the expected normal is not a unit vector.
    ExpectNear3(Vector3(normals.front()), 0, 0.5f, -0.5f, "cap normal at longitude 0");
    const auto tex = rec.Calls("glTexCoord2f");
    EXPECT_EQ(tex[1].Text(), "glTexCoord2f(0.5, 1)") << "sin 0 / 2 + 0.5, cos 0 / 2 + 0.5";
}

TEST_F(QuadricsGL, ZeroCountsAreStoredAsOneAndNegativeCountsDrawNoStrips) {
    auto* sphere = new TSphere(&form);
    sphere->SetSlices(0);
    sphere->SetStacks(0);
    EXPECT_EQ(sphere->Slices(), 1);
    EXPECT_EQ(sphere->Stacks(), 1);
    // Only zero is replaced by 1. A negative count is stored as given, so the drawing code has to
    // cope with it and here begins no primitive at all.
    sphere->SetSlices(-3);
    EXPECT_EQ(sphere->Slices(), -3);
    sphere->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("glBegin"), 0u) << rec.Dump();
}

TEST_F(QuadricsGL, AStartBeyondStopIsRefused) {
    auto* sphere = new TSphere(&form);
    // Stop is lowered first so that 200 lies beyond it; with the default of 360 that start would
    // be accepted. After each refusal the old value must still be in place.
    sphere->SetStop(180);
    EXPECT_THROW(sphere->SetStart(200), EAssertionFailed);
    EXPECT_EQ(sphere->Start(), 0);
    sphere->SetStart(90);
    EXPECT_THROW(sphere->SetStop(45), EAssertionFailed);
    EXPECT_EQ(sphere->Stop(), 180);
    EXPECT_THROW(sphere->SetTop(100), EAssertionFailed);
    EXPECT_EQ(sphere->Top(), 90);
}

// GLU quadric calls with the quadric handle left out.
Texts QuadricCalls(const TGLRecorder& rec) {
    Texts out;
    for (const TGLCall& c : rec.Calls()) {
        std::string text = c.Text();
        const auto p = text.find("(ptr");
        // The quadric's address is recorded as ptr. Three characters go, and two more when a comma
        // and a space follow: "gluDisk(ptr, 0, 0.5, 16, 1)" becomes "gluDisk(0, 0.5, 16, 1)", and
        // "gluDeleteQuadric(ptr)" becomes "gluDeleteQuadric()".
        if (p != std::string::npos) text.replace(p + 1, 3 + (text[p + 4] == ',' ? 2 : 0), "");
        out.push_back(text);
    }
    return out;
}

TEST_F(QuadricsGL, TheDefaultConeIsASideAndABottomDiskFacingDown) {
    auto* cone = new TCone(&form);
    cone->BuildGeometry(rci);
    // GLU builds along +Z from z = 0. Turning by -90 degrees about X lays that axis on +Y, and
    // moving by -0.5 centres the height of 1. A GLU disk faces +Z, which is now up, so the
    // orientation is switched to GLU_INSIDE to make the base face down.
    EXPECT_EQ(QuadricCalls(rec),
              (Texts{"glPushMatrix()", "gluNewQuadric()", "gluQuadricDrawStyle(GLU_FILL)",
                     "gluQuadricNormals(GLU_SMOOTH)", "gluQuadricOrientation(GLU_OUTSIDE)", "gluQuadricTexture(GL_TRUE)",
                     "glRotated(-90, 1, 0, 0)", "glTranslatef(0, 0, -0.5)", "gluCylinder(0.5, 0, 1, 16, 4)",
                     "gluQuadricOrientation(GLU_INSIDE)", "gluDisk(0, 0.5, 16, 1)", "gluDeleteQuadric()",
                     "glPopMatrix()"}))
        << rec.Dump();
}

TEST_F(QuadricsGL, TheRotorcraftBoomIsOnlyTheConesSide) {
    auto* cone = new TCone(&form);
    cone->SetParts(TConeParts{coSides});
    cone->SetBottomRadius(0.3f);
    cone->SetHeight(2.1f);
    cone->SetSlices(32);
    cone->SetNormals(nsFlat);
    cone->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("gluDisk"), 0u);
    EXPECT_TRUE(rec.Contains("gluQuadricNormals(ptr, GLU_FLAT)")) << rec.Dump();
    // The quadric is value 0, so 1 is the base radius, 3 the height and 4 the slices. The expected
    // sizes are floats widened to double, because the exact comparison would fail against the
    // double 0.3.
    EXPECT_EQ(rec.Calls("gluCylinder").at(0).values[1], double(0.3f));
    EXPECT_EQ(rec.Calls("gluCylinder").at(0).values[3], double(2.1f));
    EXPECT_EQ(rec.Calls("gluCylinder").at(0).values[4], 32);
    EXPECT_EQ(rec.Count("gluNewQuadric"), rec.Count("gluDeleteQuadric"));
}

TEST_F(QuadricsGL, CylinderAlignmentMovesTheBodyAndCapsFaceOutwards) {
    struct Case {
        TCylinderAlignment alignment;
        Texts translation;
    } cases[] = {
        {caCenter, {"glTranslatef(0, 0, -1)", "glTranslatef(0, 0, 2)"}},
        {caTop, {"glTranslatef(0, 0, -2)", "glTranslatef(0, 0, 2)"}},
        {caBottom, {"glTranslatef(0, 0, 2)"}},
    };
    for (const Case& c : cases) {
        // The recorder keeps adding calls, so without this the second case would also see those of
        // the first.
        rec.Clear();
        auto* cylinder = new TCylinder(&form);
        cylinder->SetHeight(2);
        cylinder->SetTopRadius(0.25f);
        cylinder->SetAlignment(c.alignment);
        cylinder->BuildGeometry(rci);
        // The first move places the base: -1 centres a height of 2, -2 puts the top at the origin,
        // and caBottom needs none. The last move is always the height, from the base up to the top
        // cap.
        EXPECT_EQ(rec.Texts({"glTranslatef"}), c.translation) << c.alignment;
        EXPECT_EQ(rec.Count("glPushMatrix"), rec.Count("glPopMatrix"));
        EXPECT_EQ(rec.Calls().back().Text(), "glPopMatrix()");
        const Texts quads = rec.Texts({"gluCylinder", "gluDisk", "gluQuadricOrientation"});
        // gluCylinder takes the base radius first, so 0.5 is the bottom and 0.25 the top. The disk
        // radii show that the top cap is drawn first, with the body's orientation, and the bottom
        // cap after the switch.
        EXPECT_EQ(quads, (Texts{"gluQuadricOrientation(ptr, GLU_OUTSIDE)", "gluCylinder(ptr, 0.5, 0.25, 2, 16, 4)",
                                "gluDisk(ptr, 0, 0.25, 16, 1)", "gluQuadricOrientation(ptr, GLU_INSIDE)",
                                "gluDisk(ptr, 0, 0.5, 16, 1)"}))
            << c.alignment;
    }
}

TEST_F(QuadricsGL, InsideCylindersTurnTheBottomCapOutwardsAgain) {
    auto* cylinder = new TCylinder(&form);
    cylinder->SetNormalDirection(ndInside);
    cylinder->SetParts(TCylinderParts{cySides, cyBottom});
    cylinder->BuildGeometry(rci);
    // The bottom disk gets the opposite of the body's orientation, whichever that is. Here the
    // body is GLU_INSIDE, so the switch goes to GLU_OUTSIDE.
    EXPECT_EQ(rec.Texts({"gluQuadricOrientation", "gluCylinder", "gluDisk"}),
              (Texts{"gluQuadricOrientation(ptr, GLU_INSIDE)", "gluCylinder(ptr, 0.5, 0.5, 1, 16, 4)",
                     "gluQuadricOrientation(ptr, GLU_OUTSIDE)", "gluDisk(ptr, 0, 0.5, 16, 1)"}));
}

}  // namespace
}  // namespace tovaro
