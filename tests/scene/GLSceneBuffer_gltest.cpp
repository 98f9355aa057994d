// The OpenGL calls of a frame, recorded: the order of a frame's steps, the light set-up of each
// light style, display lists compiled once, the sorting of blended children, visibility culling
// and when fog settings are sent.
#include <tovaro/scene/GLSceneBuffer.h>

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/materials/GLTexture.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLCrossPlatform.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include "support/GLRecorder.h"
#include "support/SceneTestObjects.h"
#include "SceneBufferFixture.h"

namespace tovaro {

// The factory ignores the owner it is handed and returns a bare TRecordedContext. Registering this
// class is what lets the scene buffer create recorded contexts, and one test below takes the
// registration away for a while.
TOVARO_DEFINE_CLASS_INFO(TRecordedContext, TGLContext, [](TObject*) -> TObject* { return new TRecordedContext(); })

namespace {

using testing::TTestBox;

// The first frame is there to get the one-off work out of the way, so the second shows the steady
// sequence, in which the list is called but not compiled. The order is checked in two passes:
// first the number of calls with the listed names, then their exact texts in sequence.
TEST_F(SceneBufferGL, AFrameDrainsSetsClearsProjectsViewsLightsFogsDrawsFlushesAndPresents) {
    TTestBox* box = Box(mScene.ObjectRoot(), 0, 0, 0);
    mScene.ObjectRoot()->CreateChild<TGLLightSource>();
    mViewer.Buffer()->SetFogEnable(true);
    Frame();  // creates the context and compiles the list
    mRec.PushError(GL_OUT_OF_MEMORY);  // left over from before the frame: drained, not raised
    mRec.PushError(GL_INVALID_ENUM);
    Frame();
    // The name exists once a frame has allocated the list, so the expected call text has to be put
    // together at run time.
    const uint32_t list = box->ListHandle()->GLName();
    const Texts expected = {
        "glGetError()", "glGetError()", "glGetError()",  // two stale errors, then none
        "glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0)",
        "glClearColor(0.9411765, 0.9411765, 0.9411765, 1)",
        "glGetError()",
        "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
        "glGetError()",
        "glMatrixMode(GL_PROJECTION)",
        "glMatrixMode(GL_MODELVIEW)",
        "gluLookAt(0, 0, 10, 0, 0, 9, 0, 1, 0)",
        "glEnable(GL_LIGHT0)",
        "glCallList(" + std::to_string(list) + ")",
        "glGetError()",
        "glFlush()",
        "glXSwapBuffers(ptr, 0)",
        "glGetError()",
    };
    // The filter leaves out glEnable, because a frame enables other states too, and the 1 stands
    // for the single glEnable(GL_LIGHT0) in the expected list: 16 filtered calls + 1 = 17. A
    // surplus glClear or glMatrixMode with unexpected arguments fails here, while the text
    // comparison below would pass over it.
    EXPECT_EQ(mRec.Texts({"glGetError", "glLightModeli", "glClearColor", "glClear", "glMatrixMode", "gluLookAt",
                          "glCallList", "glFlush", "glXSwapBuffers"}).size() + 1,
              expected.size());
    // Keeps the recorded calls whose text is expected somewhere, in recorded order. A repeated or
    // misplaced call therefore shows up as a difference in the sequence.
    Texts got;
    for (const TGLCall& call : mRec.Calls()) {
        const std::string text = call.Text();
        if (call.name == "glEnable" && text != "glEnable(GL_LIGHT0)") continue;
        if (std::find(expected.begin(), expected.end(), text) != expected.end()) got.push_back(text);
    }
    EXPECT_EQ(got, expected) << mRec.Dump();
    // Fog was switched on during the settings and again between the lights and the tree.
    const auto& calls = mRec.Calls();
    // Gives the index of the first call with this text at or after from, or calls.size() if there
    // is none. A missing call thus sorts behind the ones that were found, and the less-than check
    // below fails for a missing fog call.
    auto at = [&](const std::string& text, size_t from = 0) {
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].Text() == text) return i;
        return calls.size();
    };
    const size_t light = at("glEnable(GL_LIGHT0)");
    // The search starts at the light, so the earlier glEnable(GL_FOG) sent with the context
    // settings cannot satisfy the check.
    EXPECT_LT(at("glEnable(GL_FOG)", light), at("glCallList(" + std::to_string(list) + ")"));
}

// The first render succeeds and leaves a context behind, so what fails in the second is the frame
// itself and not the creation of the context.
TEST_F(SceneBufferGL, AnErrorDuringTheFrameAbandonsItWithTheContextReleased) {
    Box(mScene.ObjectRoot(), 0, 0, 0);
    mViewer.Render();
    // The replacement queues an error as glClear runs. The glGetError that follows the clear in a
    // frame picks it up, which is after the stale errors have been drained, so it is raised.
    mRec.Override(glClear, [&](GLbitfield) { mRec.PushError(GL_INVALID_VALUE); });
    mRec.Clear();
    EXPECT_THROW(mViewer.Render(), EOpenGLError);
    EXPECT_EQ(mRec.Count("glXSwapBuffers"), 0u);
    // The exception must undo the activation on its way out. A count left above zero would keep
    // the context current after the failed frame.
    EXPECT_EQ(mViewer.Buffer()->RenderingContext()->ActivationCount(), 0);
    EXPECT_FALSE(mViewer.Buffer()->IsRendering());
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST_F(SceneBufferGL, WithoutACameraTheFrameIsTheBackgroundOnly) {
    Box(mScene.ObjectRoot(), 0, 0, 0);
    mViewer.SetCamera(nullptr);
    Frame();
    EXPECT_EQ(mRec.Count("glClear"), 1u);
    EXPECT_EQ(mRec.Count("glXSwapBuffers"), 1u);
    EXPECT_EQ(mRec.Count("gluLookAt"), 0u);
    // Both counts are unsigned, so a sum of zero proves that lists were neither compiled nor
    // called.
    EXPECT_EQ(mRec.Count("glCallList") + mRec.Count("glNewList"), 0u);
}

// The same two-frame measurement runs twice, the second time after ResetFrameRate, so a reset
// buffer has to behave like a new one: rate 0 after one frame, a real rate after two.
TEST_F(SceneBufferGL, TheFrameRateIsThatOfTheTimeBetweenFramesAlsoRightAfterAReset) {
    // Each frame's end is read somewhere inside its Render call; bracketing the calls bounds the
    // interval between two frames, and so the rate, from both sides.
    auto timedFrame = [&](std::int64_t& before, std::int64_t& after) {
        ReadHighResCounter(before);
        mViewer.Render();
        ReadHighResCounter(after);
    };
    // 20,000,000 ns is 20 ms. The pause keeps before2 - after1 well above zero, so the division
    // for the upper bound is sound and that bound is at most 50 frames per second.
    const timespec pause{0, 20000000};
    for (const char* when : {"first frames", "after a reset"}) {
        SCOPED_TRACE(when);
        std::int64_t before1, after1, before2, after2;
        timedFrame(before1, after1);
        EXPECT_EQ(mViewer.Buffer()->FrameRate(), 0) << "one frame has no interval yet";
        nanosleep(&pause, nullptr);
        timedFrame(before2, after2);
        // The counter is taken to tick in nanoseconds.
        const double ticksPerSecond = 1e9;
        // The first frame ends between before1 and after1, the second between before2 and after2.
        // The longest possible interval is therefore after2 - before1, which gives the lowest
        // rate, and the shortest is before2 - after1, which gives the highest.
        EXPECT_GE(mViewer.Buffer()->FrameRate(), ticksPerSecond / double(after2 - before1));
        EXPECT_LE(mViewer.Buffer()->FrameRate(), ticksPerSecond / double(before2 - after1));
        // This pause falls between the last timed frame and the reset. If the old frame time were
        // still used after the reset, the interval would be longer by this pause and the rate
        // would fall below the lower bound.
        nanosleep(&pause, nullptr);
        mViewer.Buffer()->ResetFrameRate();
        EXPECT_EQ(mViewer.Buffer()->FrameRate(), 0);
        EXPECT_EQ(mViewer.Buffer()->FrameCount(), 0);
    }
}

// ---- Lights ----

struct TLightCase {
    const char* name;
    TLightStyle style;
    // In degrees, where 180 means no cone. The omni and parallel cases pass 30 to show that their
    // styles do not send it.
    float cutOff;
    Texts expected;  // the light's glLight calls after its placement
};

// Joins the recording fixture with a TLightCase parameter, so each style runs as a test of its own
// with a fresh scene and recorder.
class LightSetUpGL : public SceneBufferGL, public ::testing::WithParamInterface<TLightCase> {};

// The holder moves the light by (5, 0, 0) on top of its own (1, 2, 3), so the parent's matrix and
// the light's own differ and the test can tell which of them was sent.
TEST_P(LightSetUpGL, SendsThePartsOfItsStyle) {
    const TLightCase& c = GetParam();
    auto* holder = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    holder->Position()->SetPointXYZ(5, 0, 0);
    auto* light = holder->CreateChild<TGLLightSource>();
    light->Position()->SetPointXYZ(1, 2, 3);
    light->SpotDirection()->SetVectorXYZ(0, -1, 0);
    light->SetLightStyle(c.style);
    light->SetSpotCutOff(c.cutOff);
    // Light set-up is called directly, outside a frame, so the record holds nothing else and can
    // be compared in full.
    mRec.Clear();
    mScene.SetUpLights(8);
    // The pop and push after enabling bring back the matrix saved at the start, so a light's
    // placement is multiplied onto that matrix and not onto what came before it.
    Texts expected = {"glPushMatrix()", "glEnable(GL_LIGHT0)", "glPopMatrix()", "glPushMatrix()"};
    // Parallel: the light's own world matrix and its direction; others: the parent's world
    // matrix and the position.
    if (c.style == lsParallel) {
        // Matrices are listed column by column, so the translation is in the last row of four: 5 +
        // 1, 2, 3. It has no effect on the direction, whose w is 0.
        expected.push_back("glMultMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 6, 2, 3, 1})");
        expected.push_back("glLightfv(GL_LIGHT0, GL_POSITION, {0, -1, 0, 0})");
    } else {
        // The position is sent under the parent's matrix, giving (5, 0, 0) + (1, 2, 3) = (6, 2,
        // 3). Under the light's own world matrix its offset would count twice and put it at (7, 4,
        // 6).
        expected.push_back("glMultMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1})");
        expected.push_back("glLightfv(GL_LIGHT0, GL_POSITION, {1, 2, 3, 1})");
    }
    expected.push_back("glLightfv(GL_LIGHT0, GL_AMBIENT, {0, 0, 0, 1})");
    expected.push_back("glLightfv(GL_LIGHT0, GL_DIFFUSE, {1, 1, 1, 1})");
    expected.push_back("glLightfv(GL_LIGHT0, GL_SPECULAR, {0, 0, 0, 1})");
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back("glLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, {1})");
    expected.push_back("glLightfv(GL_LIGHT0, GL_LINEAR_ATTENUATION, {0})");
    expected.push_back("glLightfv(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, {0})");
    // Eight slots were asked for and one is taken, so 1 to 7 are switched off, which clears lights
    // left on from an earlier set-up.
    for (int i = 1; i < 8; ++i) expected.push_back("glDisable(GL_LIGHT" + std::to_string(i) + ")");
    expected.push_back("glPopMatrix()");
    EXPECT_EQ(mRec.Texts(), expected);
}

// A spot light at 180 sends the cut-off alone; at 30 it sends direction and exponent as well. An
// omni light sends a fixed 180 through glLightf, as a cone left in the slot by another light would
// otherwise stay in force. The lambda turns the case's name into the test's name, so names may
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Styles, LightSetUpGL,
    ::testing::Values(
        TLightCase{"SpotWithoutCone", lsSpot, 180, {"glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, {180})"}},
        TLightCase{"SpotWithCone",
                   lsSpot,
                   30,
                   {"glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, {0, -1, 0})",
                    "glLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, {0})", "glLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, {30})"}},
        TLightCase{"OmniIgnoresItsCutOff", lsOmni, 30, {"glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 180)"}},
        TLightCase{"ParallelSendsNoSpot", lsParallel, 30, {}}),
    [](const ::testing::TestParamInfo<TLightCase>& info) { return std::string(info.param.name); });

TEST_F(SceneBufferGL, AParallelLightStaysDirectionalWhateverItsDirectionIsWrittenFrom) {
    // GL_POSITION with w = 1 would make it a point light at (0, 0.5, -0.75) instead of light
    // coming from that direction.
    auto* light = mScene.ObjectRoot()->CreateChild<TGLLightSource>();
    light->SetLightStyle(lsParallel);
    // The w of 1 is deliberate: copied through as it stands, it would turn the direction into a
    // position.
    const TVec4f direction{0, 0.5f, -0.75f, 1};
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"assigned from a point",
         [&] {
             TGLCoordinates point(nullptr, direction, ckPoint);
             light->SetSpotDirection(&point);
         }},
        {"assigned from free coordinates with w = 7",
         [&] {
             TGLCoordinates free(nullptr, {direction.x, direction.y, direction.z, 7}, ckFree);
             light->SetSpotDirection(&free);
         }},
        {"set as a whole", [&] { light->SpotDirection()->SetAsVec4(direction); }},
        {"set as a vector", [&] { light->SpotDirection()->SetVectorXYZ(direction.x, direction.y, direction.z); }},
    };
    // Each way of writing the direction must end with w = 0, both in the stored vector and in the
    // call that reaches OpenGL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from another direction makes sure the values checked below come from this case
        // and not from the one before.
        light->SpotDirection()->SetVectorXYZ(1, 0, 0);
        c.write();
        EXPECT_EQ(light->SpotDirection()->W(), 0);
        mRec.Clear();
        mScene.SetUpLights(1);
        // The position is the first glLightfv of a light's set-up, ahead of its colours, hence
        // index 0.
        EXPECT_EQ(mRec.Texts({"glLightfv"})[0], "glLightfv(GL_LIGHT0, GL_POSITION, {0, 0.5, -0.75, 0})");
    }
}

// The light that does not shine still holds slot 0, so the eight that follow take slots 1 to 7 and
// the last one goes without.
TEST_F(SceneBufferGL, ALightThatDoesNotShineOrHasNoSlotIsOnlyDisabled) {
    auto* first = mScene.ObjectRoot()->CreateChild<TGLLightSource>();
    first->SetShining(false);
    std::vector<TGLLightSource*> more;
    for (int i = 0; i < 8; ++i) more.push_back(mScene.ObjectRoot()->CreateChild<TGLLightSource>());
    EXPECT_EQ(more.back()->LightNumber(), 0u);  // the ninth has no slot
    mRec.Clear();
    mScene.SetUpLights(2);
    EXPECT_EQ(mRec.Texts({"glEnable", "glDisable"}), (Texts{"glDisable(GL_LIGHT0)", "glEnable(GL_LIGHT1)"}));
    // Position, three colours, the spot cut-off and three attenuations make 8. That is the set of
    // a spot light without a cone; an omni light would send its cut-off through glLightf and make
    // 7.
    EXPECT_EQ(mRec.Count("glLightfv"), 8u);  // the second light only
}

// ---- Display lists ----

TEST_F(SceneBufferGL, TheDisplayListIsCompiledOnceAndReplayedUntilTheStructureChanges) {
    TTestBox* box = Box(mScene.ObjectRoot(), 0, 0, 0);
    Frame();
    EXPECT_EQ(box->builds, 1);
    EXPECT_EQ(mRec.Count("glNewList"), 1u);
    const uint32_t list = box->ListHandle()->GLName();
    // OpenGL never gives out 0 as a list name, so 0 here would mean that nothing was allocated.
    ASSERT_NE(list, 0u);
    Frame();
    box->Position()->SetPointXYZ(1, 0, 0);  // moving changes the matrix, not the list
    box->SetTurnAngle(30);
    Frame();
    EXPECT_EQ(box->builds, 1);
    // These counts cover the latest frame, as Frame starts a new record, whereas builds adds up
    // over the life of the box.
    EXPECT_EQ(mRec.Count("glNewList"), 0u);
    EXPECT_EQ(mRec.Count("glCallList"), 1u);
    // A colour the material holds and an explicit structure change: one rebuild for both.
    box->Material()->FrontProperties()->Diffuse()->SetColorValue({1, 0, 0, 1});
    // Both changes come before the next frame, and a stale list is rebuilt once however many
    // changes made it stale.
    box->InvalidateStructure();
    Frame();
    EXPECT_EQ(box->builds, 2);
    // The rebuild reuses the list's name. GL_COMPILE records without drawing, so the call after it
    // is what puts the box on screen in that frame.
    EXPECT_EQ(mRec.Texts({"glNewList", "glCallList"}),
              (Texts{"glNewList(" + std::to_string(list) + ", GL_COMPILE)", "glCallList(" + std::to_string(list) + ")"}));
    Frame();
    EXPECT_EQ(box->builds, 2);
}

TEST_F(SceneBufferGL, AnErrorWhileCompilingStillEndsTheList) {
    class TFailingBox : public TTestBox {
    public:
        using TTestBox::TTestBox;
        // Throws while the list is open, between glNewList and glEndList.
        void BuildGeometry(TRenderContextInfo&) override { throw EOpenGLError("broken geometry"); }
    };
    // This local class has no class info of its own, and CreateChild creates objects through
    // theirs, so the box is built with new and appended by hand.
    auto* box = new TFailingBox(mScene.ObjectRoot());
    mScene.ObjectRoot()->AppendChild(box);
    EXPECT_THROW(mViewer.Render(), EOpenGLError);
    EXPECT_EQ(mRec.Count("glNewList"), 1u);
    // OpenGL refuses glNewList while another list is open, so a list left open here would break
    // the compiling of later ones.
    EXPECT_EQ(mRec.Count("glEndList"), 1u);
    EXPECT_TRUE(box->Changes().Contains(chStructure));  // compiled again at the next frame
}

// ---- Sorting ----

TEST_F(SceneBufferGL, BlendedChildrenAreDrawnAfterTheOpaqueOnesFarthestFirst) {
    // The children are added in an order that fits neither expected result. The camera is at z =
    // 10, so the near glass is 8 away, the far glass 13 and the hidden one 15; if drawn, the
    // hidden one would come first among the blended.
    TGLBaseSceneObject* root = mScene.ObjectRoot();
    TTestBox* nearGlass = Box(root, 0, 0, 2);
    TTestBox* wallA = Box(root, -1, 0, 0);
    TTestBox* farGlass = Box(root, 0, 0, -3);
    TTestBox* hidden = Box(root, 0, 1, -5);
    TTestBox* wallB = Box(root, 1, 0, 0);
    for (TTestBox* glass : {nearGlass, farGlass, hidden}) glass->Material()->SetBlendingMode(bmTransparency);
    hidden->SetVisible(false);
    Frame();
    Frame();
    Texts order;
    for (const TGLCall& call : mRec.Calls("glCallList")) {
        // The recorder keeps arguments as numbers, so the list name is cast back before it is
        // matched to a box.
        const auto name = static_cast<uint32_t>(call.values[0]);
        for (TTestBox* b : {nearGlass, wallA, farGlass, hidden, wallB})
            if (b->ListHandle()->GLName() == name)
                order.push_back(b == nearGlass ? "near" : b == wallA ? "A" : b == farGlass ? "far" : b == hidden ? "hidden" : "B");
    }
    // The opaque walls keep their child order, A before B, and the blended boxes follow by falling
    // distance.
    EXPECT_EQ(order, (Texts{"A", "B", "far", "near"}));
    // Farthest first alone sorts every child, opaque or not.
    mScene.SetObjectsSorting(osRenderFarthestFirst);
    // Wall A is now 20 away, the far glass 13, wall B about 10 and the near glass 8, which is the
    // order expected below. Blending no longer plays a part.
    wallA->Position()->SetPointXYZ(-1, 0, -10);
    Frame();
    order.clear();
    for (const TGLCall& call : mRec.Calls("glCallList")) {
        const auto name = static_cast<uint32_t>(call.values[0]);
        for (TTestBox* b : {nearGlass, wallA, farGlass, wallB})
            if (b->ListHandle()->GLName() == name)
                order.push_back(b == nearGlass ? "near" : b == wallA ? "A" : b == farGlass ? "far" : "B");
    }
    EXPECT_EQ(order, (Texts{"A", "far", "B", "near"}));
}

// If a group's setting leaked past its children, the second group of a pair would be drawn like
// the first: near before far, or with its box behind the camera left out.
TEST_F(SceneBufferGL, AnObjectsOwnSortingAndCullingHoldForItsChildrenAndEndWithThem) {
    // Scene defaults: blended last, farthest first; no culling. The first group of each pair
    // sets its own mode, the second inherits the scene's again.
    TGLBaseSceneObject* root = mScene.ObjectRoot();
    auto* inOrder = root->CreateChild<TGLBaseSceneObject>();
    inOrder->SetObjectsSorting(osNone);
    auto* sorted = root->CreateChild<TGLBaseSceneObject>();
    auto* culling = root->CreateChild<TGLBaseSceneObject>();
    culling->SetVisibilityCulling(vcObjectBased);
    auto* notCulling = root->CreateChild<TGLBaseSceneObject>();
    std::vector<std::pair<TTestBox*, std::string>> names;
    for (auto [group, tag] : {std::pair{inOrder, "inOrder"}, std::pair{sorted, "sorted"}}) {
        TTestBox* nearGlass = Box(group, 0, 0, 2);
        TTestBox* farGlass = Box(group, 0, 0, -3);
        nearGlass->Material()->SetBlendingMode(bmTransparency);
        farGlass->Material()->SetBlendingMode(bmTransparency);
        names.push_back({nearGlass, std::string(tag) + " near"});
        names.push_back({farGlass, std::string(tag) + " far"});
    }
    // The camera is at z = 10 and looks along -z, so z = 20 is behind it.
    TTestBox* behind = Box(culling, 0, 0, 20);
    TTestBox* alsoBehind = Box(notCulling, 0, 0, 20);
    names.push_back({behind, "culled behind"});
    names.push_back({alsoBehind, "drawn behind"});
    Frame();
    Texts order;
    // In the first frame a list is compiled when its box is first drawn, so the glNewList calls
    // give the drawing order, and a culled box leaves no such call.
    for (const TGLCall& call : mRec.Calls("glNewList"))
        for (const auto& [box, name] : names)
            if (box->ListHandle()->GLName() == static_cast<uint32_t>(call.values[0])) order.push_back(name);
    EXPECT_EQ(order, (Texts{"inOrder near", "inOrder far", "sorted far", "sorted near", "drawn behind"}));
}

// ---- Culling ----

TEST_F(SceneBufferGL, ObjectBasedCullingSkipsObjectsBehindTheCameraOrBesideTheViewButNotTheirChildren) {
    mScene.SetVisibilityCulling(vcObjectBased);
    TGLBaseSceneObject* root = mScene.ObjectRoot();
    TTestBox* inView = Box(root, 0, 0, 0);
    TTestBox* behind = Box(root, 0, 0, 20);
    TTestBox* beside = Box(root, 100, 0, 0);
    // Children are placed in their parents' space: this one comes back to the origin.
    TTestBox* childOfBehind = Box(behind, 0.5f, 0, -20);
    Frame();
    // In a first frame builds tells whether a box was drawn: 1 if it was, 0 if it was culled.
    EXPECT_EQ(inView->builds, 1);
    EXPECT_EQ(behind->builds, 0);
    EXPECT_EQ(beside->builds, 0);
    // Culling a box in this mode skips its own drawing, but the traversal still goes down to its
    // children, which are tested by themselves.
    EXPECT_EQ(childOfBehind->builds, 1);
    // Never culled objects are drawn wherever they are.
    mScene.SetVisibilityCulling(vcNone);
    Frame();
    // The box skipped earlier is compiled now, at its first drawing.
    EXPECT_EQ(behind->builds, 1);
    EXPECT_EQ(beside->builds, 1);
}

TEST_F(SceneBufferGL, TheBufferCountsTheObjectsThatDrewThemselvesInTheLastFrame) {
    mScene.SetVisibilityCulling(vcObjectBased);
    TGLBaseSceneObject* root = mScene.ObjectRoot();
    Box(root, 0, 0, 0);
    TTestBox* behind = Box(root, 0, 0, 20);
    Box(behind, 0.5f, 0, -20);  // back at the origin: drawn though its parent is culled
    Box(root, 0, 0, 0)->SetVisible(false);
    Box(root, 100, 0, 0);
    Frame();
    // The box at the origin and the child that comes back to it. The parent behind the camera, the
    // box at x = 100 and the invisible one are left out.
    EXPECT_EQ(mViewer.Buffer()->ObjectsDrawn(), 2);
    mScene.SetVisibilityCulling(vcNone);
    // Without culling the parent and the box at x = 100 join in: 2 + 2 = 4. A counter that carried
    // on from the last frame would show 6.
    Frame();
    EXPECT_EQ(mViewer.Buffer()->ObjectsDrawn(), 4) << "counted afresh, the invisible one left out";
}

TEST_F(SceneBufferGL, ObjectBasedCullingMeasuresAnObjectAtTheSizeItsParentsScaleGiveIt) {
    mScene.SetVisibilityCulling(vcObjectBased);
    // At 10 units the view reaches about 1.3 to each side. Under a parent scaled by 4 a unit cube
    // at local x 0.6 spans world x 0.4 to 4.4: its inner part is on screen, its centre is not.
    auto* scaled = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    scaled->Scale()->SetVectorXYZ(4, 4, 4);
    TTestBox* big = Box(scaled, 0.6f, 0, 0);
    // The same cube under an unscaled parent spans 1.9 to 2.9: entirely outside.
    auto* plain = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    // Its centre is at world x 2.4, the same as 0.6 x 4 for the scaled cube, so the two differ in
    // size alone.
    TTestBox* small = Box(plain, 2.4f, 0, 0);
    Frame();
    EXPECT_EQ(big->builds, 1);
    // The box must also be called, since a list that is compiled and not called draws nothing.
    EXPECT_TRUE(mRec.Contains("glCallList(" + std::to_string(big->ListHandle()->GLName()) + ")"));
    EXPECT_EQ(small->builds, 0);
}

TEST_F(SceneBufferGL, HierarchicalCullingTestsTheSubtreeBoxWhereTheWorldMatrixPutsIt) {
    mScene.SetVisibilityCulling(vcHierarchical);
    // A parent moved far to the side: its box in its own coordinates sits at the origin (in
    // view), in the world it does not.
    auto* parent = Box(mScene.ObjectRoot(), 50, 0, 0);
    // In its parent's coordinates the child is at the origin, in the world at x = 50.
    TTestBox* child = Box(parent, 0, 0, 0);
    auto* seen = Box(mScene.ObjectRoot(), 0, 0, 0);
    TTestBox* seenChild = Box(seen, 0.2f, 0, 0);
    Frame();
    EXPECT_EQ(parent->builds, 0);
    // Unlike object-based culling, this mode drops the whole subtree with one test, so the child
    // goes with its parent.
    EXPECT_EQ(child->builds, 0);
    EXPECT_EQ(seen->builds, 1);
    EXPECT_EQ(seenChild->builds, 1);
}

// ---- Fog ----

TEST_F(SceneBufferGL, UntouchedFogIsSentOnceWhenSwitchedOnAndAgainForEachNewContext) {
    Box(mScene.ObjectRoot(), 0, 0, 0);
    mViewer.Render();  // fog off: nothing sent
    EXPECT_EQ(mRec.Count("glFogi") + mRec.Count("glFogf") + mRec.Count("glFogfv"), 0u);
    mViewer.Buffer()->SetFogEnable(true);
    const Texts defaults = {"glFogi(GL_FOG_MODE, GL_LINEAR)", "glFogfv(GL_FOG_COLOR, {0, 0, 0, 1})",
                            "glFogf(GL_FOG_START, 10)", "glFogf(GL_FOG_END, 1000)"};
    Frame();
    EXPECT_EQ(mRec.Texts({"glFogi", "glFogf", "glFogfv"}), defaults);
    // The settings already sent to this context are remembered and not sent again while they stay
    // the same.
    Frame();  // steady: nothing
    EXPECT_EQ(mRec.Texts({"glFogi", "glFogf", "glFogfv"}), Texts{});
    // A new size drops the context, and the next one starts with OpenGL's own fog values, so the
    // settings have to be sent again.
    mViewer.SetHeight(81);  // a new context
    Frame();
    EXPECT_EQ(mRec.Texts({"glFogi", "glFogf", "glFogfv"}), defaults);
    mViewer.Buffer()->FogEnvironment()->SetFogMode(fmExp);
    mViewer.Buffer()->FogEnvironment()->FogColor()->SetColorValue({0, 0, 0, 0.25f});
    Frame();
    const auto modes = mRec.Calls("glFogi");
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].values[1], double(GL_EXP));
    // The density is the alpha of the fog colour, 0.25 here. It is sent for the exponential mode,
    // while the linear defaults above contain no density.
    EXPECT_EQ(mRec.Texts({"glFogf"}), (Texts{"glFogf(GL_FOG_DENSITY, 0.25)", "glFogf(GL_FOG_START, 10)",
                                             "glFogf(GL_FOG_END, 1000)"}));
}

// ---- Settings ----

TEST_F(SceneBufferGL, ContextSettingsFollowTheBuffer) {
    TGLSceneBuffer* buffer = mViewer.Buffer();
    buffer->SetDepthTest(false);
    buffer->SetLighting(false);
    buffer->SetShadeModel(smFlat);
    buffer->SetContextOptions({roTwoSideLighting, roStencilBuffer});
    // With 8 bits of blue reported, dithering is switched off, as the expected calls show.
    mRec.SetInteger(GL_BLUE_BITS, 8);
    mViewer.Render();
    // Drops what the frame sent, so the exact comparison below sees the calls of
    // ApplyContextSettings alone.
    mRec.Clear();
    buffer->ApplyContextSettings();
    EXPECT_EQ(mRec.Texts(),
              (Texts{"glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1)", "glEnable(GL_NORMALIZE)", "glDisable(GL_DEPTH_TEST)",
                     "glEnable(GL_CULL_FACE)", "glDisable(GL_LIGHTING)", "glDisable(GL_FOG)",
                     "glGetIntegerv(GL_BLUE_BITS, ptr)", "glDisable(GL_DITHER)", "glDepthFunc(GL_LEQUAL)",
                     "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)", "glShadeModel(GL_FLAT)"}));
    // The buffer's own account of enabled states must match the glEnable calls above: depth test,
    // lighting, fog and dithering are missing from it.
    EXPECT_EQ(buffer->EnabledStates(), (TGLCachedStates{gsNormalize, gsCullFace}));
    mRec.Clear();
    buffer->ClearFrame();
    // The stencil bit is there because roStencilBuffer is set; the plain frame in the first test
    // clears depth and colour only.
    EXPECT_EQ(mRec.Texts(), Texts{"glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT)"});
}

TEST_F(SceneBufferGL, ContextCreationAsksForWhatTheSettingsImply) {
    TGLSceneBuffer* buffer = mViewer.Buffer();
    // roDoubleBuffer is left out, so stereo is the single context flag expected. The stencil and
    // destination alpha options each become 8 bits.
    buffer->SetContextOptions({roStencilBuffer, roDestinationAlpha, roStereo});
    buffer->SetColorDepth(cd16bits);
    buffer->SetDepthPrecision(dp32bits);
    buffer->SetAntiAliasing(aa4x);
    mViewer.Render();
    TGLContext* context = buffer->RenderingContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->ContextFlags(), TRenderContextFlags{rcfStereo});
    EXPECT_EQ(context->ColorBitCount(), 16);
    EXPECT_EQ(context->DepthBitCount(), 32);
    EXPECT_EQ(context->StencilBitCount(), 8);
    EXPECT_EQ(context->AlphaBitCount(), 8);
    EXPECT_EQ(context->AntiAliasing(), aa4x);
    // The new set replaces the old one as a whole, so stereo, stencil and alpha are gone along
    // with the colour buffer.
    buffer->SetContextOptions({roNoColorBuffer, roDoubleBuffer});
    EXPECT_EQ(buffer->RenderingContext(), nullptr);  // a structural change: the viewer drops it
    Box(mScene.ObjectRoot(), 0, 0, 0);
    Frame();
    EXPECT_EQ(buffer->RenderingContext()->ColorBitCount(), 0);
    EXPECT_TRUE(mRec.Contains("glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE)"));
    // Materials are ignored: no material colour reaches GL, the geometry does.
    EXPECT_EQ(mRec.Count("glMaterialfv") - 4, 0u) << mRec.Dump();
    EXPECT_EQ(mRec.Count("glCallList"), 1u);
}

TEST_F(SceneBufferGL, WithoutAContextClassTheBufferFailsToCreateOne) {
    // With no class registered, the buffer has nothing to create a context from.
    UnRegisterContextClass(TRecordedContext::StaticClass());
    try {
        mViewer.Render();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Failed to create RenderingContext.");
    }
    // The failed attempt must leave neither a half-made context nor the rendering flag, which
    // would get in the way of the next render.
    EXPECT_EQ(mViewer.Buffer()->RenderingContext(), nullptr);
    EXPECT_FALSE(mViewer.Buffer()->IsRendering());
    // Puts back the registration removed above, through which recorded contexts are created.
    RegisterContextClass(TRecordedContext::StaticClass());
}

TEST_F(SceneBufferGL, QueryLimitReadsIntegersAndTheLargerViewportDimension) {
    mViewer.Render();
    TGLSceneBuffer* buffer = mViewer.Buffer();
    TGLContext* context = buffer->RenderingContext();
    // OpenGL answers queries for the current context, and after Render none is current.
    // ReleaseCurrent at the end balances this call.
    context->MakeCurrent();
    // Two values of different size, the larger with a fraction: the query must pick the larger one
    // and return it as the whole number 16384.
    mRec.SetValues(GL_MAX_VIEWPORT_DIMS, {16384.4, 8192});
    mRec.SetInteger(GL_STENCIL_BITS, 8);
    EXPECT_EQ(buffer->QueryLimit(lkLights), 8);
    EXPECT_EQ(buffer->QueryLimit(lkViewportDims), 16384);
    EXPECT_EQ(buffer->QueryLimit(lkStencilBits), 8);
    context->ReleaseCurrent();
}

// ---- Copies into textures ----

TEST_F(SceneBufferGL, TheFirstCopyDefinesTheTextureFromTheFrameAndLaterCopiesUpdateIt) {
    TGLTexture texture(nullptr);
    mViewer.CopyToTexture(&texture);  // no context yet: nothing
    EXPECT_EQ(mRec.Size(), 0u);
    EXPECT_FALSE(texture.HandleAllocated());
    mViewer.Render();

    // A mipmap filter makes the copy supply the smaller levels too, which is what the extension
    // and GLU paths below are about.
    texture.SetMinFilter(miLinearMipmapLinear);
    // The flag is a global that the test sets by hand, so both paths run whatever the driver
    // offers.
    GL_SGIS_generate_mipmap = true;
    mRec.Clear();
    mViewer.CopyToTextureRect(&texture, 10, 5, 64, 32, 0, 0);
    EXPECT_TRUE(texture.HandleAllocated());
    // Read from the lower-left corner whatever xSrc says, mipmaps through the extension.
    EXPECT_TRUE(mRec.Contains("glReadPixels(0, 0, 64, 32, GL_RGBA, GL_UNSIGNED_BYTE, ptr)")) << mRec.Dump();
    EXPECT_TRUE(mRec.Contains("glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, 1)")) << mRec.Dump();
    EXPECT_EQ(mRec.Count("glTexImage2D"), 1u);
    EXPECT_EQ(mRec.Count("glCopyTexSubImage2D"), 0u);

    mRec.Clear();
    // The texture now has an image, so the copy goes straight from the frame into it: source
    // corner (10, 5), target offset (2, 3), size 64 x 32, with no pixels read back.
    mViewer.CopyToTextureRect(&texture, 10, 5, 64, 32, 2, 3);
    EXPECT_EQ(mRec.Texts({"glCopyTexSubImage2D", "glReadPixels", "glTexImage2D"}),
              Texts{"glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 2, 3, 10, 5, 64, 32)"});

    // Without the extension a mipmapped texture gets its levels from GLU.
    TGLTexture other(nullptr);
    other.SetMinFilter(miLinearMipmapLinear);
    GL_SGIS_generate_mipmap = false;
    mRec.Clear();
    mViewer.CopyToTexture(&other);
    // gluBuild2DMipmaps defines the base level along with the smaller ones, so a separate
    // glTexImage2D is not needed.
    EXPECT_EQ(mRec.Count("gluBuild2DMipmaps"), 1u);
    EXPECT_EQ(mRec.Count("glTexImage2D"), 0u);
    // The copies make the context current for their own calls and must let go of it again, the
    // early one without a context included.
    EXPECT_EQ(mViewer.Buffer()->RenderingContext()->ActivationCount(), 0);
}

}  // namespace
}  // namespace tovaro
