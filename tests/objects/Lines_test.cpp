// Lines and polygons without OpenGL: node colours, settings that stale the display list,
// assignment and sizes.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include <tovaro/base/VectorGeometry.h>
#include <tovaro/objects/Lines.h>
#include <tovaro/objects/Polygon.h>
#include "ObjectsTestSupport.h"

namespace tovaro {
namespace {

using testing::TBuilt;

const TVec4f kRed{1, 0, 0, 1};
const TVec4f kGreen{0, 1, 0, 1};

// Nodes start in the lines' node colour, blue by default. A change of that colour compares each
// node with the previous value: nodes 0 and 2 are still blue and turn red, while node 1 has been
// set to green and keeps it.
TEST(Lines, ChangingTheNodeColourRecoloursOnlyTheNodesThatStillHadIt) {
    TComponent form;
    auto* lines = new TLines(&form);
    for (int i = 0; i < 3; ++i) lines->AddNode(float(i), 0, 0);
    EXPECT_TRUE(Vec4Equal(lines->Nodes()->LinesNodeAt(0)->Color()->ColorValue(), ColorBlue));
    lines->Nodes()->LinesNodeAt(1)->Color()->SetColorValue(kGreen);
    TGLColor red(nullptr, kRed);
    lines->SetNodeColor(&red);
    EXPECT_TRUE(Vec4Equal(lines->Nodes()->LinesNodeAt(0)->Color()->ColorValue(), kRed));
    EXPECT_TRUE(Vec4Equal(lines->Nodes()->LinesNodeAt(1)->Color()->ColorValue(), kGreen));
    EXPECT_TRUE(Vec4Equal(lines->Nodes()->LinesNodeAt(2)->Color()->ColorValue(), kRed));
    // A node added now starts in the new colour, and the next change follows from red.
    lines->AddNode(5, 0, 0);
    EXPECT_TRUE(Vec4Equal(lines->Nodes()->LinesNodeAt(3)->Color()->ColorValue(), kRed));
    // Editing the colour object in place must have the same effect as SetNodeColor. The previous
    // value is now red, so the red nodes turn white.
    lines->NodeColor()->SetColorValue(ColorWhite);
    EXPECT_TRUE(Vec4Equal(lines->Nodes()->LinesNodeAt(3)->Color()->ColorValue(), ColorWhite));
    EXPECT_TRUE(Vec4Equal(lines->Nodes()->LinesNodeAt(1)->Color()->ColorValue(), kGreen));
}

// A node size of zero or less becomes 1 and is not raised to some small positive number, while
// 0.25 is accepted as it is. Divisions below 1 become 1, so each gap between nodes keeps at least
// one step.
TEST(Lines, SettersClampWhatTheyMust) {
    TComponent form;
    auto* lines = new TLines(&form);
    lines->SetNodeSize(0);
    EXPECT_FLOAT_EQ(lines->NodeSize(), 1);
    lines->SetNodeSize(-3);
    EXPECT_FLOAT_EQ(lines->NodeSize(), 1);
    lines->SetNodeSize(0.25f);
    EXPECT_FLOAT_EQ(lines->NodeSize(), 0.25f);
    lines->SetDivision(0);
    EXPECT_EQ(lines->Division(), 1);
    lines->SetDivision(-4);
    EXPECT_EQ(lines->Division(), 1);
}

// One object goes through the whole table, so the order of the entries matters. The first entry
// needs the second node, and the deletion comes after a node has been added. Each entry also has
// to differ from the state left by the ones before it, because a setter may ignore an equal value.
TEST(Lines, EveryChangeOfNodesColoursOrStyleStalesTheList) {
    TComponent form;
    auto* lines = new TBuilt<TLines>(&form);
    lines->AddNode(0, 0, 0);
    lines->AddNode(1, 0, 0);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"node coordinate", [&] { lines->Nodes()->NodeAt(1)->SetY(2); }},
        {"node colour", [&] { lines->Nodes()->LinesNodeAt(0)->Color()->SetRed(0.5f); }},
        {"node added", [&] { lines->AddNode(3, 3, 3); }},
        {"node deleted", [&] { lines->Nodes()->Delete(0); }},
        {"line colour", [&] { lines->LineColor()->SetGreen(0); }},
        {"node colour of the lines", [&] { lines->NodeColor()->SetGreen(1); }},
        {"pattern", [&] { lines->SetLinePattern(0xF0F0); }},
        {"width", [&] { lines->SetLineWidth(2); }},
        {"anti-aliasing", [&] { lines->SetAntiAliased(true); }},
        {"aspect", [&] { lines->SetNodesAspect(lnaCube); }},
        {"division", [&] { lines->SetDivision(4); }},
        {"spline", [&] { lines->SetSplineMode(lsmCubicSpline); }},
        {"options", [&] { lines->SetOptions(TLinesOptions{loUseNodeColorForLines}); }},
        {"node size", [&] { lines->SetNodeSize(2); }},
    };
    for (const auto& [what, change] : changes) {
        // The mark is renewed before each change; otherwise the list would still be stale from the
        // previous entry and the check would prove nothing.
        lines->MarkBuilt();
        change();
        EXPECT_TRUE(lines->Stale()) << what;
    }
}

// The nodes differ in both place and colour, so a copy that carried over only one of the two would
// fail. Node 0 was never recoloured and must arrive in the default blue.
TEST(Lines, AssignCopiesTheNodesWithTheirPlacesAndColours) {
    TComponent form;
    auto* source = new TLines(&form);
    source->AddNode(1, 2, 3);
    source->AddNode(4, 5, 6)->Color()->SetColorValue(kGreen);
    source->SetDivision(7);
    source->SetSplineMode(lsmCubicSpline);
    source->SetNodesAspect(lnaDodecahedron);
    source->SetLineWidth(4);
    source->Position()->SetPointXYZ(9, 9, 9);
    auto* copy = new TLines(&form);
    copy->Assign(source);
    ASSERT_EQ(copy->Nodes()->Count(), 2);
    EXPECT_FLOAT_EQ(copy->Nodes()->NodeAt(1)->X(), 4) << "the coordinates come along with the colours";
    EXPECT_FLOAT_EQ(copy->Nodes()->NodeAt(1)->Z(), 6);
    EXPECT_TRUE(Vec4Equal(copy->Nodes()->LinesNodeAt(1)->Color()->ColorValue(), kGreen));
    EXPECT_TRUE(Vec4Equal(copy->Nodes()->LinesNodeAt(0)->Color()->ColorValue(), ColorBlue));
    EXPECT_EQ(copy->Division(), 7);
    EXPECT_EQ(copy->SplineMode(), lsmCubicSpline);
    EXPECT_EQ(copy->NodesAspect(), lnaDodecahedron);
    EXPECT_FLOAT_EQ(copy->LineWidth(), 4);
    EXPECT_FLOAT_EQ(copy->Position()->X(), 0) << "a line object's assignment stops at the line style";
}

// Each axis takes its maximum separately: 3 comes from the first node, 4 and 0.5 from the second.
// The scale of 10 must not enter, or x would be 30. This differs from the plane, whose half
// extents include its scale.
TEST(Lines, HalfExtentsAreTheLargestAbsoluteNodeComponentsWithoutScale) {
    TComponent form;
    auto* lines = new TLines(&form);
    lines->Scale()->SetVectorXYZ(10, 10, 10);
    lines->AddNode(-3, 1, 0);
    lines->AddNode(2, -4, 0.5f);
    const TVec4f e = lines->AxisAlignedHalfExtents();
    EXPECT_FLOAT_EQ(e.x, 3);
    EXPECT_FLOAT_EQ(e.y, 4);
    EXPECT_FLOAT_EQ(e.z, 0.5f);
    EXPECT_FLOAT_EQ(e.w, 0);
}

// The coordinate is changed on the node itself, without a call to the polygon, so the report has
// to travel from the node to its owner. One node is enough for this, although it is too few to
// draw.
TEST(Polygon, ANodeChangeStalesTheListThroughItsOwnReport) {
    TComponent form;
    auto* polygon = new TBuilt<TPolygon>(&form);
    polygon->AddNode(0, 0, 0);
    polygon->MarkBuilt();
    polygon->Nodes()->NodeAt(0)->SetX(1);
    EXPECT_TRUE(polygon->Stale());
    polygon->MarkBuilt();
    polygon->AddNode(1, 1, 0);
    EXPECT_TRUE(polygon->Stale());
    polygon->MarkBuilt();
    polygon->SetParts(TPolygonParts{ppTop});
    EXPECT_TRUE(polygon->Stale());
    polygon->MarkBuilt();
    // The value is raised to 1 before it is stored, and the change must still make the list stale.
    polygon->SetDivision(0);
    EXPECT_EQ(polygon->Division(), 1);
    EXPECT_TRUE(polygon->Stale());
}

// The second coordinate of the node, the parts and the spline mode are checked, so leaving out
// either the nodes or these settings in Assign shows up here.
TEST(Polygon, AssignCopiesNodesAndSettings) {
    TComponent form;
    auto* source = new TPolygon(&form);
    source->AddNode(1, 2, 3);
    source->SetParts(TPolygonParts{ppBottom});
    source->SetSplineMode(lsmCubicSpline);
    auto* copy = new TPolygon(&form);
    copy->Assign(source);
    ASSERT_EQ(copy->Nodes()->Count(), 1);
    EXPECT_FLOAT_EQ(copy->Nodes()->NodeAt(0)->Y(), 2);
    EXPECT_EQ(copy->Parts(), TPolygonParts{ppBottom});
    EXPECT_EQ(copy->SplineMode(), lsmCubicSpline);
}

}  // namespace
}  // namespace tovaro
