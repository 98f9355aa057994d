/*
 * Checks where the routed texture coordinate calls end up in each routing mode: nowhere, on the
 * plain GL functions, on both texture units, or on the second unit alone. A helper calls every
 * routed entry point in a fixed order, and the recorder's log is compared with texts built from
 * two tables in the same order. The remaining tests cover when a mode change takes effect: entry
 * points are bound on a change of mode, and requests inside an update wait until the outermost
 * update ends.
 */
#include <tovaro/gl/TexCoordRouting.h>

#include <gtest/gtest.h>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLExtensions.h>
#include "support/GLRecorder.h"

namespace tovaro {
namespace {

using Texts = std::vector<std::string>;

class TexCoordRoutingTest : public ::testing::Test {
protected:
    // The member rec is built before SetUp runs, so it has already saved the flag's old value and
    // can restore it. The flag must be true because the dual and second modes assert without it.
    void SetUp() override { GL_ARB_multitexture = true; }
    TGLRecorder rec;  // resets the routing to none and restores the flags
};

// Calls all fifteen routed entry points once.
void CallEveryRoutedEntryPoint() {
    // One array serves all vector calls; the log shows how many elements each call uses, such as
    // {0.5, 0.25} for the two-component one.
    static const GLfloat v4[4] = {0.5f, 0.25f, 1, 2};
    static const GLint mode[1] = {GL_SPHERE_MAP};
    // The order of these calls is relied on: the expected tables and SelectorOf identify a call by
    // its position, so a new call has to be added in all of them alike.
    RoutedTexCoord2f(0.5f, 1);
    RoutedTexCoord2fv(v4);
    RoutedTexCoord3f(1, 2, 3);
    RoutedTexCoord3fv(v4);
    RoutedTexCoord4f(1, 2, 3, 4);
    RoutedTexCoord4fv(v4);
    RoutedTexGenf(GL_S, GL_TEXTURE_GEN_MODE, 9216);
    RoutedTexGenfv(GL_T, GL_OBJECT_PLANE, v4);
    RoutedTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    RoutedTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, mode);
    RoutedTexCoordPointer(2, GL_FLOAT, 8, nullptr);
    RoutedEnableClientState(GL_TEXTURE_COORD_ARRAY);
    RoutedDisableClientState(GL_TEXTURE_COORD_ARRAY);
    RoutedEnable(GL_TEXTURE_2D);
    RoutedDisable(GL_TEXTURE_GEN_S);
}

// What each routed call means on the first texture unit, and on the second.
const Texts kPlain = {
    "glTexCoord2f(0.5, 1)",
    "glTexCoord2fv({0.5, 0.25})",
    "glTexCoord3f(1, 2, 3)",
    "glTexCoord3fv({0.5, 0.25, 1})",
    "glTexCoord4f(1, 2, 3, 4)",
    "glTexCoord4fv({0.5, 0.25, 1, 2})",
    "glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, 9216)",
    "glTexGenfv(GL_T, GL_OBJECT_PLANE, {0.5, 0.25, 1, 2})",
    "glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR)",
    "glTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, {9218})",
    "glTexCoordPointer(2, GL_FLOAT, 8, nullptr)",
    "glEnableClientState(GL_TEXTURE_COORD_ARRAY)",
    "glDisableClientState(GL_TEXTURE_COORD_ARRAY)",
    "glEnable(GL_TEXTURE_2D)",
    "glDisable(GL_TEXTURE_GEN_S)",
};
// These match the first six entries of kPlain. They name their texture unit as an argument, so the
// active unit need not be switched around them.
const Texts kMulti = {
    "glMultiTexCoord2fARB(GL_TEXTURE1_ARB, 0.5, 1)",
    "glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, {0.5, 0.25})",
    "glMultiTexCoord3fARB(GL_TEXTURE1_ARB, 1, 2, 3)",
    "glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, {0.5, 0.25, 1})",
    "glMultiTexCoord4fARB(GL_TEXTURE1_ARB, 1, 2, 3, 4)",
    "glMultiTexCoord4fvARB(GL_TEXTURE1_ARB, {0.5, 0.25, 1, 2})",
};

// A call that takes no unit is wrapped: select unit 1, make the call, go back to unit 0. Without
// the last step, later plain calls would hit the second unit.
Texts Selected(const char* selector, const std::string& call) {
    return {std::string(selector) + "(GL_TEXTURE1_ARB)", call, std::string(selector) + "(GL_TEXTURE0_ARB)"};
}
const char* SelectorOf(std::size_t index) {
    // Positions 10 to 12 are the coordinate pointer and the two client state calls. They act on
    // client state, which has its own unit selector; the others use glActiveTextureARB.
    return index >= 10 && index <= 12 ? "glClientActiveTextureARB" : "glActiveTextureARB";
}

// The routed calls must be callable even before a mode is chosen.
TEST_F(TexCoordRoutingTest, NoneDoesNothingUntilSomethingRoutesToMain) {
    EXPECT_EQ(TexCoordRoutingMode(), tcrNone);
    CallEveryRoutedEntryPoint();
    EXPECT_EQ(rec.Size(), 0u) << rec.Dump();
}

TEST_F(TexCoordRoutingTest, MainCallsThePlainFunctions) {
    RouteTexCoordsToMain();
    CallEveryRoutedEntryPoint();
    EXPECT_EQ(rec.Texts(), kPlain);
}

TEST_F(TexCoordRoutingTest, DualAddsTheSecondUnit) {
    RouteTexCoordsToDual();
    CallEveryRoutedEntryPoint();
    Texts expected;
    // The first unit is served before the second. Each of the first six calls makes two log
    // entries, and each of the other nine makes four: the plain call and the wrapped one, 48 in
    // all.
    for (std::size_t i = 0; i < kPlain.size(); ++i) {
        expected.push_back(kPlain[i]);
        if (i < kMulti.size()) {
            expected.push_back(kMulti[i]);
        } else {
            for (const std::string& call : Selected(SelectorOf(i), kPlain[i])) expected.push_back(call);
        }
    }
    EXPECT_EQ(rec.Texts(), expected) << rec.Dump();
}

TEST_F(TexCoordRoutingTest, SecondUsesOnlyTheSecondUnit) {
    RouteTexCoordsToSecond();
    CallEveryRoutedEntryPoint();
    Texts expected;
    // The plain call on the first unit is absent here, which leaves 6 + 9 * 3 = 33 entries.
    for (std::size_t i = 0; i < kPlain.size(); ++i) {
        if (i < kMulti.size()) {
            expected.push_back(kMulti[i]);
        } else {
            for (const std::string& call : Selected(SelectorOf(i), kPlain[i])) expected.push_back(call);
        }
    }
    EXPECT_EQ(rec.Texts(), expected) << rec.Dump();
}

int gReplacementCalls = 0;
void ReplacementTexCoord2f(GLfloat, GLfloat) { ++gReplacementCalls; }

TEST_F(TexCoordRoutingTest, MainBindsOnlyWhenTheModeChanges) {
    gReplacementCalls = 0;
    RouteTexCoordsToMain();
    glTexCoord2f = &ReplacementTexCoord2f;  // the entry point changes after the switch
    RouteTexCoordsToMain();                 // same mode: nothing is rebound
    RoutedTexCoord2f(0, 0);
    // The routed pointer still holds the function bound at the first switch, so the call reaches
    // the recorder and not the replacement.
    EXPECT_EQ(gReplacementCalls, 0);
    EXPECT_EQ(rec.Count("glTexCoord2f"), 1u);
    RouteTexCoordsToNone();
    RouteTexCoordsToMain();  // none then main picks the current entry point up
    RoutedTexCoord2f(0, 0);
    EXPECT_EQ(gReplacementCalls, 1);
    // The count stays at 1 because the replacement does not log.
    EXPECT_EQ(rec.Count("glTexCoord2f"), 1u);
}

TEST_F(TexCoordRoutingTest, AnUpdateAppliesOnlyItsLastRequest) {
    RouteTexCoordsToMain();
    BeginRoutingUpdate();
    RouteTexCoordsToDual();
    BeginRoutingUpdate();
    RouteTexCoordsToNone();
    // This closes only the inner update. One is still open, so the mode remains main although none
    // was requested last.
    EndRoutingUpdate();
    EXPECT_EQ(TexCoordRoutingMode(), tcrMain);
    RouteTexCoordsToSecond();
    // As the last request equals the current mode, closing the update changes nothing, and the
    // dual and second requests before it leave no trace.
    RouteTexCoordsToMain();
    RoutedTexCoord2f(1, 1);  // still main inside the update
    EndRoutingUpdate();
    EXPECT_EQ(TexCoordRoutingMode(), tcrMain);
    EXPECT_EQ(RoutingUpdateDepth(), 0);
    EXPECT_EQ(rec.Texts(), Texts{"glTexCoord2f(1, 1)"});
    EXPECT_EQ(rec.Count("glMultiTexCoord2fARB"), 0u);

    BeginRoutingUpdate();
    RouteTexCoordsToDual();
    EXPECT_EQ(TexCoordRoutingMode(), tcrMain);
    EndRoutingUpdate();
    EXPECT_EQ(TexCoordRoutingMode(), tcrDual);
}

TEST_F(TexCoordRoutingTest, MisuseIsAnAssertion) {
    GL_ARB_multitexture = false;
    for (void (*route)() : {&RouteTexCoordsToDual, &RouteTexCoordsToSecond}) {
        try {
            route();
            // ADD_FAILURE lets the loop go on to the second function, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no assertion";
        } catch (const EAssertionFailed& e) {
            EXPECT_NE(e.Message().find(": GL_ARB_multitexture is not available"), std::string::npos)
                << e.Message();
        }
    }
    EXPECT_EQ(TexCoordRoutingMode(), tcrNone);
    try {
        EndRoutingUpdate();
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        // A result of 0 from rfind with start position 0 means that the message begins with this
        // text.
        EXPECT_EQ(e.Message().rfind("EndRoutingUpdate: no routing update is open", 0), 0u) << e.Message();
    }
    // The refused call must not lower the depth, since at -1 the next begin would only reach 0 and
    // open no update.
    EXPECT_EQ(RoutingUpdateDepth(), 0);
}

}  // namespace
}  // namespace tovaro
