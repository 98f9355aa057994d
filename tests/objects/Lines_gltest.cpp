// The OpenGL calls of lines (polylines, splines, node colours, markers) and polygons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/objects/Lines.h>
#include <tovaro/objects/Polygon.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;
using LinesGL = testing::TObjectsGLTest;

// Makes a line object with its default settings and adds the nodes in list order, which is also
// the order in which they are joined.
TLines* MakeLines(TComponent& form, std::initializer_list<std::array<float, 3>> points) {
    auto* lines = new TLines(&form);
    for (const auto& p : points) lines->AddNode(p[0], p[1], p[2]);
    return lines;
}

// A line needs two nodes, and the check covers the markers as well. Nothing may be recorded, not
// even a saved attribute state.
TEST_F(LinesGL, OneNodeDrawsNothingNotEvenAMarker) {
    auto* lines = MakeLines(form, {{1, 2, 3}});
    lines->BuildGeometry(rci);
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();
}

TEST_F(LinesGL, APolylineIsFramedByItsLineStyleThenEachNodeGetsItsAxes) {
    auto* lines = MakeLines(form, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    lines->BuildGeometry(rci);
    const auto& calls = rec.Calls();
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(calls[0].name, "glPushAttrib");
    EXPECT_EQ(calls[0].values[0], 0x6045);
    // The gizmos use the same calls as the line, so the filtered list goes on after it. Only its
    // first seven entries belong to the line and are compared below.
    const Texts drawn = rec.Texts({"glBegin", "glVertex3f", "glEnd", "glColor3fv", "glLineWidth"});
    const Texts line = {"glLineWidth(1)", "glColor3fv({1, 1, 1})", "glBegin(GL_LINE_STRIP)", "glVertex3f(0, 0, 0)",
                        "glVertex3f(1, 0, 0)", "glVertex3f(1, 1, 0)", "glEnd()"};
    ASSERT_GE(drawn.size(), line.size());
    EXPECT_EQ(Texts(drawn.begin(), drawn.begin() + 7), line) << rec.Dump();
    // Then an axes gizmo of half the node size at each node.
    EXPECT_EQ(rec.Texts({"glBegin"}).size(), 1u + 3u);
    // The default node size is 1, so the axes reach 0.5 from the node. The coordinates are
    // relative to it, as each gizmo is first moved to its node by a translation.
    EXPECT_TRUE(rec.Contains("glVertex3f(0, 0.5, 0)"));
    EXPECT_TRUE(rec.Contains("glVertex3f(0, 0, -0.5)"));
    EXPECT_EQ(rec.Count("glLineStipple"), 3u) << "a solid line sets no stipple; the three gizmos do";
    EXPECT_TRUE(rec.Contains("glDisable(GL_LINE_SMOOTH)"));
    EXPECT_EQ(rec.Texts({"glTranslatef"}),
              (Texts{"glTranslatef(0, 0, 0)", "glTranslatef(1, 0, 0)", "glTranslatef(1, 1, 0)"}));
}

// The alpha decides the path: at 0.5 the colour goes out with four components and blending is
// enabled, at 1 with three components and no blending. Pattern 0x00FF appears as 255 in the
// stipple call, while 0xFFFF is a solid line.
TEST_F(LinesGL, TranslucentLineColoursBlendAndOpaqueOnesSendRGBOnly) {
    auto* lines = MakeLines(form, {{0, 0, 0}, {1, 0, 0}});
    lines->SetNodesAspect(lnaInvisible);
    lines->LineColor()->SetColorValue({1, 0, 0, 0.5f});
    lines->SetLinePattern(0x00FF);
    lines->SetAntiAliased(true);
    lines->SetLineWidth(3);
    lines->BuildGeometry(rci);
    EXPECT_TRUE(rec.Contains("glColor4fv({1, 0, 0, 0.5})")) << rec.Dump();
    EXPECT_TRUE(rec.Contains("glEnable(GL_BLEND)"));
    EXPECT_TRUE(rec.Contains("glLineStipple(1, 255)"));
    EXPECT_TRUE(rec.Contains("glEnable(GL_LINE_SMOOTH)"));
    EXPECT_TRUE(rec.Contains("glLineWidth(3)"));
    EXPECT_EQ(rec.Count("glPushAttrib"), 1u) << "invisible nodes push nothing for markers";

    rec.Clear();
    // Both the alpha and the pattern return to their opaque, solid values before the second build,
    // while the width and smoothing set above stay in force.
    lines->LineColor()->SetColorValue({1, 0, 0, 1});
    lines->SetLinePattern(0xFFFF);
    lines->BuildGeometry(rci);
    EXPECT_TRUE(rec.Contains("glColor3fv({1, 0, 0})"));
    EXPECT_FALSE(rec.Contains("glEnable(GL_BLEND)"));
}

// Each of the two gaps between the nodes is cut into the default 10 divisions, and the end point
// adds one: 2 * 10 + 1 = 21. Vertex 10 is thus exactly the middle node, and vertex 5 is half way
// through the first gap, where red and green mix to (0.5, 0.5, 0). The colours are blended between
// neighbouring nodes, one for each vertex.
TEST_F(LinesGL, ASplineThroughThreeNodesInTenDivisionsHasTwentyOneVertices) {
    auto* lines = MakeLines(form, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    lines->SetNodesAspect(lnaInvisible);
    lines->SetSplineMode(lsmCubicSpline);
    lines->SetOptions(TLinesOptions{loUseNodeColorForLines});
    lines->Nodes()->LinesNodeAt(0)->Color()->SetColorValue({1, 0, 0, 1});
    lines->Nodes()->LinesNodeAt(1)->Color()->SetColorValue({0, 1, 0, 1});
    lines->Nodes()->LinesNodeAt(2)->Color()->SetColorValue({0, 0, 1, 1});
    lines->BuildGeometry(rci);
    const auto vertices = rec.Calls("glVertex3f");
    ASSERT_EQ(vertices.size(), 21u);
    EXPECT_NEAR(vertices[10].values[0], 1, 1e-6);
    EXPECT_NEAR(vertices[10].values[1], 1, 1e-6) << "through the middle node";
    const auto colours = rec.Calls("glColor4fv");
    ASSERT_EQ(colours.size(), 21u);
    EXPECT_EQ(colours[0].Text(), "glColor4fv({1, 0, 0, 1})");
    EXPECT_EQ(colours[5].Text(), "glColor4fv({0.5, 0.5, 0, 1})") << "half way from red to green";
    EXPECT_EQ(colours[10].Text(), "glColor4fv({0, 1, 0, 1})");
    EXPECT_EQ(colours[20].Text(), "glColor4fv({0, 0, 1, 1})") << "the last vertex takes the last node's colour";
}

TEST_F(LinesGL, SplineModeWithOneDivisionJoinsTheNodesStraight) {
    auto* lines = MakeLines(form, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
    lines->SetNodesAspect(lnaInvisible);
    lines->SetSplineMode(lsmCubicSpline);
    // With one division per gap a spline has no points between its nodes, so the output is the
    // same as for a plain polyline: three nodes, three vertices.
    lines->SetDivision(1);
    lines->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts({"glVertex3f"}),
              (Texts{"glVertex3f(0, 0, 0)", "glVertex3f(1, 1, 0)", "glVertex3f(2, 0, 0)"}));
}

// Node 1 gets a colour of its own and node 0 keeps the default blue, so both colours must show up.
// A node size of 2 gives cubes with corners at 1 from the centre.
TEST_F(LinesGL, CubeAndDodecahedronMarkersTakeTheNodesColourAndSize) {
    auto* lines = MakeLines(form, {{0, 0, 0}, {1, 0, 0}});
    lines->Nodes()->LinesNodeAt(1)->Color()->SetColorValue({0, 1, 0, 1});
    lines->SetNodesAspect(lnaCube);
    lines->SetNodeSize(2);
    lines->BuildGeometry(rci);
    EXPECT_TRUE(rec.Contains("glColor4fv({0, 0, 1, 1})")) << "node 0 kept the node colour";
    EXPECT_TRUE(rec.Contains("glColor4fv({0, 1, 0, 1})"));
    EXPECT_TRUE(rec.Contains("glVertex3f(1, -1, -1)")) << "a cube of the node size";
    EXPECT_EQ(rec.Count("glLineStipple"), 0u) << "solid cubes";

    rec.Clear();
    lines->SetNodesAspect(lnaDodecahedron);
    lines->BuildGeometry(rci);
    // One glBegin is for the line, and each of the two dodecahedra opens one for each of its 12
    // faces: 1 + 2 * 12 = 25.
    EXPECT_EQ(rec.Count("glBegin"), 1u + 2u * 12u);
    // Each marker is scaled twice, first by the node size and then by the solid's own factor 0.3.
    // The first scaling is left out when the node size is 1, as the last part of the test shows.
    EXPECT_EQ(rec.Texts({"glScalef"}), (Texts{"glScalef(2, 2, 2)", "glScalef(0.3, 0.3, 0.3)", "glScalef(2, 2, 2)",
                                              "glScalef(0.3, 0.3, 0.3)"}));
    // The dodecahedron takes its colour through the material, whereas the cube above takes it
    // through glColor4fv, so the two need different checks.
    EXPECT_TRUE(rec.Contains("glMaterialfv(GL_FRONT, GL_DIFFUSE, {0, 1, 0, 1})")) << rec.Dump();

    rec.Clear();
    lines->SetNodeSize(1);
    lines->BuildGeometry(rci);
    EXPECT_EQ(rec.Texts({"glScalef"}), (Texts{"glScalef(0.3, 0.3, 0.3)", "glScalef(0.3, 0.3, 0.3)"}))
        << "size 1: no scaling of its own";
    EXPECT_EQ(rec.Count("glPushMatrix"), rec.Count("glPopMatrix"));
}

// The value 9 matches no aspect, and the failure arises in the middle of a build. Whatever was
// pushed by then must be popped on the way out of the exception as well, or the next object would
// start from a wrong matrix.
TEST_F(LinesGL, AnUnknownNodeAspectFailsAnAssertionWithTheMatrixStackBalanced) {
    auto* lines = MakeLines(form, {{0, 0, 0}, {1, 0, 0}});
    lines->SetNodesAspect(static_cast<TLineNodesAspect>(9));
    EXPECT_THROW(lines->BuildGeometry(rci), EAssertionFailed);
    EXPECT_EQ(rec.Count("glPushMatrix"), rec.Count("glPopMatrix"));
}

using PolygonGL = testing::TObjectsGLTest;

TEST_F(PolygonGL, TopFollowsTheNodesAndBottomRunsThemBackwardsWithTheOppositeNormal) {
    auto* polygon = new TPolygon(&form);
    polygon->AddNode(0, 0, 0);
    polygon->AddNode(1, 0, 0);
    polygon->AddNode(0, 1, 0);
    std::vector<const void*> order;
    // The third argument of gluTessVertex is the data pointer that GLU hands back later.
    // Collecting it shows which node each vertex stands for, and thus the direction in which a
    // face is walked.
    rec.Override(gluTessVertex, [&](GLUtesselator*, GLdouble*, void* data) { order.push_back(data); });
    polygon->BuildGeometry(rci);
    // The normal of the bottom is the top's negated component by component, which turns 0 into -0
    // and shows up as such in the text.
    EXPECT_EQ(rec.Texts({"glNormal3fv", "gluTessNormal"}),
              (Texts{"glNormal3fv({0, 0, 1})", "gluTessNormal(ptr, 0, 0, 1)", "glNormal3fv({-0, -0, -1})",
                     "gluTessNormal(ptr, -0, -0, -1)"}));
    ASSERT_EQ(order.size(), 6u);
    const TGLNodes* nodes = polygon->Nodes();
    // Entries 0 to 2 belong to the top and 3 to 5 to the bottom. The top starts with node 0 and
    // the bottom with node 2, so the two faces wind in opposite directions.
    EXPECT_EQ(order[0], nodes->NodeAt(0)->DataPointer());
    EXPECT_EQ(order[3], nodes->NodeAt(2)->DataPointer());
    EXPECT_EQ(rec.Count("gluNewTess"), 2u);
    EXPECT_EQ(rec.Count("gluDeleteTess"), 2u);

    rec.Clear();
    // The list belongs to the test and is not emptied by clearing the recorder. The override
    // survives that call and goes on filling the list in the second build.
    order.clear();
    polygon->SetParts(TPolygonParts{ppBottom});
    polygon->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("gluNewTess"), 1u);
    EXPECT_EQ(order.front(), nodes->NodeAt(2)->DataPointer()) << "only the reversed face";
}

// Two nodes do not span a plane, so there is no normal to compute, and the build has to stop
// before it creates a tessellator.
TEST_F(PolygonGL, TwoNodesPassNoNormalAndDrawNothing) {
    auto* polygon = new TPolygon(&form);
    polygon->AddNode(0, 0, 0);
    polygon->AddNode(1, 0, 0);
    polygon->BuildGeometry(rci);
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();
}

// Four nodes have three gaps, so the smoothed outline has 3 * 5 + 1 = 16 vertices. The closing
// edge from the last node to the first is not subdivided; that would add more. Only the top is
// drawn, since both faces would double the count.
TEST_F(PolygonGL, SplineModeSmoothsTheOutlineWithTheDivision) {
    auto* polygon = new TPolygon(&form);
    polygon->SetParts(TPolygonParts{ppTop});
    polygon->AddNode(0, 0, 0);
    polygon->AddNode(1, 0, 0);
    polygon->AddNode(1, 1, 0);
    polygon->AddNode(0, 1, 0);
    polygon->SetSplineMode(lsmCubicSpline);
    polygon->SetDivision(5);
    polygon->BuildGeometry(rci);
    EXPECT_EQ(rec.Count("gluTessVertex"), 16u);
}

}  // namespace
}  // namespace tovaro
