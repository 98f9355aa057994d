// Node collections without OpenGL: change reporting to the owner, the plane normal, splines
// through the nodes, stored form and the tessellator's vertex store.
#include <tovaro/core/GLNodes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <tovaro/component/Properties.h>
#include <tovaro/core/GLUpdateAbleObject.h>

namespace tovaro {
namespace {

// An owner that counts the changes its nodes report.
class TNodesOwner : public TGLUpdateAbleComponent {
public:
    // The counters are declared after nodes and so are initialised later: they start at 0 whatever
    // the constructor of nodes does.
    TNodesOwner() : TGLUpdateAbleComponent(nullptr), nodes(this) {}
    void SignalChange(TObject* sender) override {
        ++changes;
        lastSender = sender;
    }
    TGLNodes nodes;
    int changes = 0;
    TObject* lastSender = nullptr;
};

TEST(GLNodes, EveryKindOfChangeReachesTheOwnerOnce) {
    TNodesOwner owner;
    owner.nodes.Add();
    EXPECT_EQ(owner.changes, 1) << "adding";
    EXPECT_EQ(owner.lastSender, &owner.nodes);
    owner.nodes.NodeAt(0)->SetX(2);
    EXPECT_EQ(owner.changes, 2) << "a coordinate";
    owner.nodes.Add();
    // Add has raised the count from 2 to 3, and the move makes it 4.
    owner.nodes.NodeAt(1)->SetIndex(0);
    EXPECT_EQ(owner.changes, 4) << "adding and moving";
    owner.nodes.Delete(0);
    EXPECT_EQ(owner.changes, 5) << "deleting";

    owner.changes = 0;
    owner.nodes.BeginUpdate();
    for (int i = 0; i < 5; ++i) owner.nodes.AddNode(float(i), 0, 0);
    EXPECT_EQ(owner.changes, 0) << "nothing while a batch is open";
    owner.nodes.EndUpdate();
    EXPECT_EQ(owner.changes, 1) << "one report for the batch";
}

TEST(GLNodes, AnOwnerThatIsNoUpdateAbleComponentIsNotTold) {
    // Such an owner is passed over in silence here, whereas TGLUpdateAbleComponent raises
    // EInvalidCast when its own owner is a plain component.
    TComponent plain;
    TGLNodes nodes(&plain);
    EXPECT_NO_THROW(nodes.AddNode(1, 2, 3));
    EXPECT_FLOAT_EQ(nodes.NodeAt(0)->Y(), 2);
}

TEST(GLNodes, ANodeOutsideANodeCollectionRefusesToReportThroughIt) {
    // A plain collection can create nodes but is no TGLNodes, so the cast made for the report
    // fails. The write is not undone: whoever catches the exception finds X already changed.
    TCollection other(TGLNode::StaticClass());
    auto* node = static_cast<TGLNode*>(other.Add());
    EXPECT_THROW(node->SetX(1), EInvalidCast);
    EXPECT_FLOAT_EQ(node->X(), 1) << "the value is stored first";
}

TEST(GLNodes, TheNormalNeedsThreeNodesThatSpanAPlane) {
    TNodesOwner owner;
    owner.nodes.AddNode(0, 0, 0);
    owner.nodes.AddNode(1, 0, 0);
    TVec3f n = owner.nodes.NodesNormal();
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
    EXPECT_EQ(n.z, 0);
    owner.nodes.AddNode(2, 0, 0);  // on the same line
    // The edges (1, 0, 0) and (2, 0, 0) have a cross product of zero, and dividing by its length
    // would give NaN, so that case must be caught before normalizing.
    n = owner.nodes.NodesNormal();
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
    EXPECT_EQ(n.z, 0) << "collinear nodes give no normal, not NaNs";
    // Moves the third node to (0, 3, 0): (1, 0, 0) x (0, 3, 0) = (0, 0, 3), which has the unit
    // normal (0, 0, 1).
    owner.nodes.NodeAt(2)->SetX(0);
    owner.nodes.NodeAt(2)->SetY(3);
    n = owner.nodes.NodesNormal();
    EXPECT_FLOAT_EQ(n.x, 0);
    EXPECT_FLOAT_EQ(n.y, 0);
    EXPECT_FLOAT_EQ(n.z, 1) << "counter-clockwise seen from +z";
}

TEST(GLNodes, TheSplinePassesThroughEveryNode) {
    TNodesOwner owner;
    const float points[4][3] = {{0, 0, 0}, {1, 2, 0}, {3, 1, -1}, {4, 4, 2}};
    for (const auto& p : points) owner.nodes.AddNode(p[0], p[1], p[2]);
    const auto spline = owner.nodes.MakeSpline();
    ASSERT_EQ(spline->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        float x, y, z;
        // The parameter counts nodes, so the whole number i lands on node i and fractions lie
        // between two nodes.
        spline->EvaluateXYZ(float(i), x, y, z);
        EXPECT_NEAR(x, points[i][0], 1e-5);
        EXPECT_NEAR(y, points[i][1], 1e-5);
        EXPECT_NEAR(z, points[i][2], 1e-5);
    }
}

TEST(GLNodes, NodesPublishTheirCoordinatesAndShowThemAsText) {
    TNodesOwner owner;
    TGLNode* node = owner.nodes.AddNode(1.5f, 0, -2);
    const TPropertyInfo* x = FindPublishedProperty(*node, "X");
    const TPropertyInfo* y = FindPublishedProperty(*node, "Y");
    ASSERT_TRUE(x && y);
    EXPECT_FALSE(x->IsDefaultValue(*node));
    EXPECT_TRUE(y->IsDefaultValue(*node)) << "a component of 0 is left out of the stored form";
    EXPECT_EQ(node->DisplayName(), "1.5000; 0.0000; -2.0000");
    // This copy belongs to no collection, so Assign has to work with nobody to report to.
    TGLNode copy;
    copy.Assign(node);
    EXPECT_FLOAT_EQ(copy.Z(), -2);
}

TEST(GLNodes, TheVertexStoreNeverMovesAVertexItHandedOut) {
    TGLVertexStore store(3);
    std::vector<float*> handed;
    for (int i = 0; i < 50; ++i) {
        float* v = store.Next();
        v[0] = float(i);
        v[1] = float(-i);
        v[2] = float(2 * i);
        handed.push_back(v);
    }
    EXPECT_EQ(store.Count(), 50u);
    // 50 vertices fill 16 blocks, which hold 48, and take two places in a 17th.
    EXPECT_EQ(store.BlockCount(), 17u) << "whole blocks of three";
    std::set<float*> distinct(handed.begin(), handed.end());
    EXPECT_EQ(distinct.size(), 50u);
    // The values are read back only after all 50 were handed out, so the first block has seen 16
    // more being added.
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(handed[std::size_t(i)][0], float(i)) << "vertex " << i << " kept its place and value";
        EXPECT_EQ(handed[std::size_t(i)][2], float(2 * i));
    }
    TGLVertexStore tiny(0);
    // Taken literally, a size of 0 would give blocks without room for a single vertex. The order
    // in which the two calls run is unspecified but does not matter for this comparison.
    EXPECT_NE(tiny.Next(), tiny.Next()) << "a block size of 0 still hands out vertices";
}

}  // namespace
}  // namespace tovaro
