// The GLU tessellator calls of RenderTessellated, with the tessellator's callbacks driven by the
// test where GLU itself would call them.
#include <tovaro/core/GLNodes.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <tovaro/component/Component.h>
#include <tovaro/gl/TexCoordRouting.h>
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

// Replaces two GLU calls so that a test can play GLU's part: the callbacks are kept by their enum,
// ready to be called, and each vertex handed over is noted with its location and its data pointer,
// at the same index in both lists.
class GLNodesGL : public ::testing::Test {
protected:
    void SetUp() override {
        RouteTexCoordsToMain();
        rec.Override(gluTessCallback, [this](GLUtesselator*, GLenum which, GLUfuncptr f) { callbacks[which] = f; });
        rec.Override(gluTessVertex, [this](GLUtesselator*, GLdouble* location, void* data) {
            // The location is copied, because the caller may reuse its array for the next vertex;
            // the data stays a pointer, because which storage it names is what the tests check.
            locations.push_back({location[0], location[1], location[2]});
            vertexData.push_back(static_cast<float*>(data));
        });
        // Comes last, so that calls made during the set-up cannot appear in a test's expected
        // list.
        rec.Clear();
    }
    void AddNodes(std::initializer_list<std::array<float, 3>> points) {
        for (const auto& p : points) nodes.AddNode(p[0], p[1], p[2]);
    }

    TGLRecorder rec;
    TComponent owner;
    TGLNodes nodes{&owner};
    std::map<GLenum, GLUfuncptr> callbacks;
    std::vector<std::array<double, 3>> locations;
    std::vector<float*> vertexData;
};

TEST_F(GLNodesGL, FewerThanThreeNodesIssueNoCallAtAll) {
    AddNodes({{0, 0, 0}, {1, 0, 0}});
    // Not even a tessellator is created, so the node count must be checked before gluNewTess.
    nodes.RenderTessellated(true, nullptr, 1, false);
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();
}

TEST_F(GLNodesGL, ThePolygonGoesToGLUNodeByNodeWithTheNodesOwnStorage) {
    AddNodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const TVec3f normal{0, 0, 1};
    nodes.RenderTessellated(false, &normal, 1, false);
    // The whole list is compared, so order matters too: callbacks and normal are set before the
    // polygon begins, and the tessellator is deleted after it ends. The one normal goes both to GL
    // and to GLU.
    const Texts expected = {"gluNewTess()",
                            "gluTessCallback(ptr, GLU_TESS_BEGIN, ptr)",
                            "gluTessCallback(ptr, GLU_TESS_VERTEX, ptr)",
                            "gluTessCallback(ptr, GLU_TESS_END, ptr)",
                            "gluTessCallback(ptr, GLU_NURBS_ERROR, ptr)",  // GLU_TESS_ERROR's value
                            "gluTessCallback(ptr, GLU_TESS_COMBINE, ptr)",
                            "glNormal3fv({0, 0, 1})",
                            "gluTessNormal(ptr, 0, 0, 1)",
                            "gluTessBeginPolygon(ptr, nullptr)",
                            "gluTessBeginContour(ptr)",
                            "gluTessVertex(ptr, ptr, ptr)",
                            "gluTessVertex(ptr, ptr, ptr)",
                            "gluTessVertex(ptr, ptr, ptr)",
                            "gluTessEndContour(ptr)",
                            "gluTessEndPolygon(ptr)",
                            "gluDeleteTess(ptr)"};
    EXPECT_EQ(rec.Texts(), expected) << rec.Dump();
    ASSERT_EQ(vertexData.size(), 3u);
    // GLU is given the nodes' own coordinates, so these must stay in place until gluTessEndPolygon
    // has returned.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vertexData[std::size_t(i)], nodes.NodeAt(i)->DataPointer());
    EXPECT_EQ(locations[1], (std::array<double, 3>{1, 0, 0}));
    // Begin and end go straight to GL; untextured vertices straight to glVertex3fv.
    EXPECT_EQ(callbacks[GLU_TESS_BEGIN], reinterpret_cast<GLUfuncptr>(glBegin));
    EXPECT_EQ(callbacks[GLU_TESS_END], reinterpret_cast<GLUfuncptr>(glEnd));
    EXPECT_EQ(callbacks[GLU_TESS_VERTEX], reinterpret_cast<GLUfuncptr>(glVertex3fv));
}

TEST_F(GLNodesGL, ReversedRunsTheNodesBackwardsAndTexturedVerticesCarryTheirXYAsTexCoords) {
    AddNodes({{0, 0, 0}, {1, 0, 0}, {0.25f, 0.75f, 0}});
    nodes.RenderTessellated(true, nullptr, 1, true);
    // With a null normal neither call is made, and GLU works out the plane of the polygon itself.
    EXPECT_EQ(rec.Count("gluTessNormal"), 0u);
    EXPECT_EQ(rec.Count("glNormal3fv"), 0u);
    ASSERT_EQ(vertexData.size(), 3u);
    // Three nodes are sent in the order 2, 1, 0, so the first pointer belongs to the last node.
    EXPECT_EQ(vertexData[0], nodes.NodeAt(2)->DataPointer());
    EXPECT_EQ(vertexData[2], nodes.NodeAt(0)->DataPointer());
    // What GLU would do with the third vertex.
    rec.Clear();
    reinterpret_cast<void (*)(void*)>(callbacks[GLU_TESS_VERTEX])(vertexData[0]);
    EXPECT_EQ(rec.Texts(), (Texts{"glTexCoord2fv({0.25, 0.75})", "glVertex3fv({0.25, 0.75, 0})"}));
}

TEST_F(GLNodesGL, SplineOutlinesFeedDivisionsTimesIntervalsPlusOnePoints) {
    AddNodes({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    // The spline points live in the vertex store, which lasts until the polygon ends: look at
    // them while GLU would still hold them.
    bool sameValues = true, distinct = true;
    rec.Override(gluTessEndPolygon, [&](GLUtesselator*) {
        for (std::size_t i = 0; i < vertexData.size(); ++i) {
            sameValues = sameValues && vertexData[i][0] == float(locations[i][0]) &&
                         vertexData[i][1] == float(locations[i][1]);
            // Compares each pointer with all earlier ones, which would expose a single buffer
            // being overwritten for every point.
            for (std::size_t j = 0; j < i; ++j) distinct = distinct && vertexData[i] != vertexData[j];
        }
    });
    nodes.RenderTessellated(true, nullptr, 4, false);
    // Three nodes have two intervals, so 4 divisions give 4 * 2 + 1 = 9 points; the middle node
    // falls on index 4 and the last on 8.
    ASSERT_EQ(locations.size(), 9u);
    EXPECT_NEAR(locations[0][0], 0, 1e-6);
    EXPECT_NEAR(locations[4][0], 1, 1e-6) << "the spline passes through the middle node";
    EXPECT_NEAR(locations[8][1], 1, 1e-6);
    EXPECT_TRUE(sameValues) << "each point is handed over in storage that holds the same values";
    EXPECT_TRUE(distinct);

    // The end-of-polygon override runs again in the second rendering and reads through every
    // pointer in vertexData, so those of the first, whose store is gone, must be removed.
    locations.clear();
    vertexData.clear();
    nodes.RenderTessellated(true, nullptr, 4, true);
    ASSERT_EQ(locations.size(), 9u);
    EXPECT_NEAR(locations[0][1], 1, 1e-6) << "reversed: from the last node";
}

TEST_F(GLNodesGL, CombinedVerticesBeyondTheStoresFirstBlockKeepEarlierOnesInPlace) {
    AddNodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    std::vector<float*> combined;
    bool kept = true;
    rec.Override(gluTessEndPolygon, [&](GLUtesselator*) {
        // A self-crossing outline makes GLU ask for many new vertices; it keeps every address it
        // was given until the polygon ends.
        using Combine = void (*)(GLdouble*, void**, GLfloat*, void**);
        auto combine = reinterpret_cast<Combine>(callbacks[GLU_TESS_COMBINE]);
        for (int i = 0; i < 100; ++i) {
            GLdouble coords[3] = {double(i), 0.5, -double(i)};
            void* out = nullptr;
            // The neighbouring vertices and their weights are null here, so the callback has to
            // build the new vertex from the coordinates alone.
            combine(coords, nullptr, nullptr, &out);
            combined.push_back(static_cast<float*>(out));
            // Rereads all earlier vertices after every new one, so storage that moves when it
            // grows is noticed. The numbers used are exact in a float, which is why == is enough.
            for (int j = 0; j <= i; ++j) {
                const float* v = combined[std::size_t(j)];
                kept = kept && v[0] == float(j) && v[1] == 0.5f && v[2] == -float(j);
            }
        }
    });
    nodes.RenderTessellated(false, nullptr, 1, false);
    ASSERT_EQ(combined.size(), 100u);
    EXPECT_TRUE(kept) << "every earlier combined vertex stayed where it was, with its values";
    // A set merges equal pointers, so a size of 100 means that no address was given out twice.
    std::set<float*> distinct(combined.begin(), combined.end());
    EXPECT_EQ(distinct.size(), 100u);
}

TEST_F(GLNodesGL, ATessellationErrorIsRaisedAfterTheTessellatorIsFreed) {
    AddNodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    rec.SetErrorString(GLU_TESS_ERROR3, "need combine callback");
    rec.Override(gluTessEndPolygon, [&](GLUtesselator*) {
        // The callback only notes the error and returns, as the second call shows. Throwing from
        // it would unwind through GLU's own C code and pass over gluDeleteTess.
        auto error = reinterpret_cast<void (*)(GLenum)>(callbacks[GLU_TESS_ERROR]);
        error(GLU_TESS_ERROR3);
        error(GLU_TESS_ERROR1);  // only the first is reported
    });
    try {
        nodes.RenderTessellated(false, nullptr, 1, false);
        FAIL() << "an assertion failure was expected";
    } catch (const EAssertionFailed& e) {
        // 100153 is the value of GLU_TESS_ERROR3, so finding it shows that the later
        // GLU_TESS_ERROR1 did not replace the first error.
        EXPECT_NE(std::string(e.what()).find("100153: need combine callback"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rec.Count("gluDeleteTess"), 1u) << "freed before the error was raised";
}

}  // namespace
}  // namespace tovaro
