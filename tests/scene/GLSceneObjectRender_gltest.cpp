// The OpenGL calls of single objects and cameras: the camera's projections (with the worked
// numbers of a 513 x 451 viewport) and views, proxies, user drawing code, the depth-test and
// cache-reset styles, axes and effects.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/scene/DirectOpenGL.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/GLProxyObject.h>
#include "SceneBufferFixture.h"

namespace tovaro {

// Effects of the three drawing kinds, logging their calls as glPassThrough markers.
class TMarkerEffect : public TGLObjectEffect {
    TOVARO_CLASS(TMarkerEffect)
public:
    explicit TMarkerEffect(TXCollection* owner) : TGLObjectEffect(owner) {}
    TGLEffectKind EffectKind() const override { return kind; }
    void RenderEffect(TObject*, TRenderContextInfo&) override { glPassThrough(float(kind)); }
    TGLEffectKind kind = ekNone;
};
TOVARO_REGISTER_XCOLLECTION_ITEM(TMarkerEffect, TGLObjectEffect)

namespace {

using testing::TTestBox;

class CameraGL : public ::testing::Test {
protected:
    TGLRecorder mRec;
    TGLScene mScene{nullptr};
    TGLCamera* mCamera = mScene.CameraRoot()->CreateChild<TGLCamera>();
};

TEST_F(CameraGL, APerspectiveCameraIn513By451PixelsHasTheWorkedFrustum) {
    mCamera->SetFocalLength(100);
    mCamera->SetDepthOfView(100);
    mCamera->ApplyProjection({0, 0, 513, 451}, 513, 451, 96);
    const auto calls = mRec.Calls("glFrustum");
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<double>& v = calls[0].values;
    const double nearPlane = 2.0 * 100 * 96 / (25.4 * 513);
    EXPECT_NEAR(nearPlane, 1.4735, 1e-4);
    EXPECT_DOUBLE_EQ(v[0], -0.5);
    EXPECT_DOUBLE_EQ(v[1], 0.5);
    EXPECT_NEAR(v[2], -451.0 / 1026, 1e-12);
    EXPECT_NEAR(v[3], 451.0 / 1026, 1e-12);
    EXPECT_NEAR(v[4], nearPlane, 1e-6);
    EXPECT_NEAR(v[5], nearPlane + 100, 1e-5);
    EXPECT_NEAR(mCamera->NearPlaneDistance(), 1.4735f, 1e-4f);
    EXPECT_NEAR(mCamera->ViewPortRadius(), 0.45182f, 1e-4f);
    // Half angles of about 18.74 degrees across and 16.61 up.
    EXPECT_NEAR(std::atan(0.5 / nearPlane) * 180 / M_PI, 18.74, 0.01);
    EXPECT_NEAR(std::atan(451.0 / 1026 / nearPlane) * 180 / M_PI, 16.61, 0.01);
}

TEST_F(CameraGL, TheOtherStylesAndAnEmptyViewport) {
    mCamera->SetFocalLength(50);
    mCamera->SetSceneScale(2);
    mCamera->SetCameraStyle(csOrthogonal);
    mCamera->ApplyProjection({0, 0, 200, 100}, 200, 100, 96);
    // 50 / (f s) = 0.5 scene units across half the larger side.
    ASSERT_EQ(mRec.Count("glOrtho"), 1u);
    const std::vector<double> o = mRec.Calls("glOrtho")[0].values;
    EXPECT_NEAR(o[0], -0.5, 1e-12);
    EXPECT_NEAR(o[1], 0.5, 1e-12);
    EXPECT_NEAR(o[2], -0.25, 1e-12);
    EXPECT_NEAR(o[3], 0.25, 1e-12);

    mRec.Clear();
    mCamera->SetCameraStyle(csOrtho2D);
    mCamera->ApplyProjection({0, 0, 300, 400}, 300, 400, 96);
    EXPECT_EQ(mRec.Texts(), std::vector<std::string>{"gluOrtho2D(0, 300, 0, 400)"});
    EXPECT_EQ(mCamera->NearPlaneDistance(), -1);
    EXPECT_EQ(mCamera->ViewPortRadius(), 250);

    mRec.Clear();
    mCamera->SetCameraStyle(csCustom);
    mCamera->ApplyProjection({0, 0, 300, 400}, 300, 400, 96);  // no handler: nothing issued
    EXPECT_EQ(mRec.Size(), 0u);
    mCamera->SetCameraStyle(csPerspective);
    mCamera->ApplyProjection({0, 0, 0, 400}, 0, 400, 96);
    EXPECT_EQ(mRec.Size(), 0u);
}

TEST_F(CameraGL, TheViewLooksAtTheTargetOrAlongDirectionTurnedByTheParent) {
    auto* target = mScene.ObjectRoot()->CreateChild<TGLBaseSceneObject>();
    target->Position()->SetPointXYZ(0, 0, -5);
    mCamera->Position()->SetPointXYZ(0, 0, 5);
    mCamera->SetTargetObject(target);
    mCamera->ApplyView();
    EXPECT_EQ(mRec.Texts(), std::vector<std::string>{"gluLookAt(0, 0, 5, 0, 0, -5, 0, 1, 0)"});
    EXPECT_EQ(mCamera->ViewDirection().z, -1);

    // Without target, under a parent turned 90 degrees about y: -z becomes -x.
    mCamera->SetTargetObject(nullptr);
    auto* rig = mScene.CameraRoot()->CreateChild<TGLBaseSceneObject>();
    rig->SetTurnAngle(90);
    mCamera->Reparent(rig);
    mCamera->Position()->SetPointXYZ(0, 0, 0);
    mRec.Clear();
    mCamera->ApplyView();
    ASSERT_EQ(mRec.Count("gluLookAt"), 1u);
    const std::vector<double> v = mRec.Calls("gluLookAt")[0].values;
    EXPECT_NEAR(std::fabs(v[3]), 1, 1e-6);
    EXPECT_NEAR(v[5], 0, 1e-6);
    EXPECT_NEAR(v[7], 1, 1e-6);

    // Detached from its parent it keeps its scene and looks through the identity.
    rig->DetachChild(mCamera, false);
    ASSERT_EQ(mCamera->Parent(), nullptr);
    mCamera->Position()->SetPointXYZ(1, 2, 3);
    mRec.Clear();
    mCamera->ApplyView();
    EXPECT_EQ(mRec.Texts(), std::vector<std::string>{"gluLookAt(1, 2, 3, 1, 2, 2, 0, 1, 0)"});
    mScene.CameraRoot()->AppendChild(mCamera);
}

// ---- Objects in frames ----

TEST_F(SceneBufferGL, AProxyDrawsItsMasterAtItsOwnPlaceAndAProxyInsideItsMasterOnce) {
    TTestBox* master = Box(mScene.ObjectRoot(), 3, 0, 0);
    auto* proxy = mScene.ObjectRoot()->CreateChild<TGLProxyObject>();
    proxy->SetMasterObject(master);
    Frame();
    const std::string call = "glCallList(" + std::to_string(master->ListHandle()->GLName()) + ")";
    EXPECT_EQ(master->builds, 1);
    // Drawn for itself and for the proxy, the second time after the master's local matrix.
    const auto texts = mRec.Texts({"glCallList", "glMultMatrixf"});
    EXPECT_EQ(std::count(texts.begin(), texts.end(), call), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         std::string("glMultMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1})")),
              2);
    // Without pooTransformation only its own matrix counts.
    proxy->SetProxyOptions({pooObjects});
    Frame();
    const auto again = mRec.Texts({"glMultMatrixf"});
    EXPECT_EQ(std::count(again.begin(), again.end(),
                         std::string("glMultMatrixf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1})")),
              1);
    // A proxy below its own master draws the master's subtree once more and stops there.
    proxy->SetProxyOptions(kDefaultProxyOptions);
    proxy->Reparent(master);
    Frame();
    const auto nested = mRec.Texts({"glCallList"});
    EXPECT_EQ(std::count(nested.begin(), nested.end(), call), 2);
    // Freeing the master leaves the proxy with none.
    master->DetachChild(proxy, false);
    mScene.ObjectRoot()->AppendChild(proxy);
    master->Free();
    EXPECT_EQ(proxy->MasterObject(), nullptr);
    Frame();
}

TEST_F(SceneBufferGL, UserDrawingRunsEveryFrameAndResetsTheCachesOrIsCompiledOnce) {
    auto* direct = mScene.ObjectRoot()->CreateChild<TDirectOpenGL>();
    int calls = 0;
    struct THandler {
        int* calls;
        void Draw(TRenderContextInfo&) {
            ++*calls;
            glColor3f(1, 0, 0);
        }
    } handler{&calls};
    direct->SetOnRender(TDirectRenderEvent::Bind<&THandler::Draw>(&handler));
    Frame();
    Frame();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(mRec.Count("glNewList"), 0u);
    // The caches are reset after it: the front face is set again at once.
    const auto texts = mRec.Texts({"glColor3f", "glFrontFace"});
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "glColor3f(1, 0, 0)");
    EXPECT_EQ(texts.back(), "glFrontFace(GL_CCW)");
    direct->SetUseBuildList(true);
    Frame();
    Frame();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(mRec.Count("glCallList"), 1u);
}

TEST_F(SceneBufferGL, AnObjectWithoutDepthTestSwitchesItOffAroundItselfWhenTheBufferHasIt) {
    class TOverlay : public TTestBox {
    public:
        explicit TOverlay(TComponent* owner) : TTestBox(owner) { SetObjectStyle({NoDepthTest}); }
    };
    auto* overlay = new TOverlay(mScene.ObjectRoot());
    mScene.ObjectRoot()->AppendChild(overlay);
    Frame();
    const auto texts = mRec.Texts({"glEnable", "glDisable", "glCallList"});
    const std::string call = "glCallList(" + std::to_string(overlay->ListHandle()->GLName()) + ")";
    const auto at = std::find(texts.begin(), texts.end(), call);
    ASSERT_NE(at, texts.end());
    EXPECT_EQ(*(at - 1), "glDisable(GL_DEPTH_TEST)");
    EXPECT_EQ(*(at + 1), "glEnable(GL_DEPTH_TEST)");
    mViewer.Buffer()->SetDepthTest(false);
    Frame();
    EXPECT_FALSE(mRec.Contains("glEnable(GL_DEPTH_TEST)"));
}

TEST_F(SceneBufferGL, AxesReachAsFarAsTheCameraSees) {
    TTestBox* box = Box(mScene.ObjectRoot(), 0, 0, 0);
    box->SetShowAxes(true);
    mCamera->SetDepthOfView(40);
    Frame();
    const auto lines = mRec.Texts({"glLineStipple", "glVertex3f"});
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "glLineStipple(1, 52428)");
    EXPECT_EQ(lines[2], "glVertex3f(-40, 0, 0)");
    EXPECT_EQ(lines[12], "glVertex3f(0, 0, 40)");
    EXPECT_EQ(mRec.Count("glPushAttrib"), 1u);
}

TEST_F(SceneBufferGL, EffectsDrawBeforeAndAfterTheirObjectAndAtTheEndOfTheFrame) {
    TTestBox* box = Box(mScene.ObjectRoot(), 0, 0, 0);
    TTestBox* sibling = Box(mScene.ObjectRoot(), 1, 0, 0);
    for (TGLEffectKind kind : {ekFrameEnd, ekAfterDraw, ekBeforeDraw, ekNone}) {
        auto* effect = new TMarkerEffect(box->Effects());
        effect->kind = kind;
    }
    Frame();
    Frame();
    // Before-draw, the object, after-draw, the sibling, then the frame-end effect.
    EXPECT_EQ(mRec.Texts({"glPassThrough", "glCallList"}),
              (std::vector<std::string>{"glPassThrough(1)", "glCallList(" + std::to_string(box->ListHandle()->GLName()) + ")",
                                        "glPassThrough(2)",
                                        "glCallList(" + std::to_string(sibling->ListHandle()->GLName()) + ")",
                                        "glPassThrough(3)"}));
}

// What a frame did to the modelview stack, replayed from the log: the deepest it went (the stack
// starts with one entry), where it ended, and the matrices loaded into it.
struct TModelViewTrace {
    int deepest = 1;
    int last = 1;
    Texts loads;
};

TModelViewTrace TraceModelView(const TGLRecorder& rec) {
    TModelViewTrace trace;
    bool modelView = true;
    for (const TGLCall& call : rec.Calls()) {
        if (call.name == "glMatrixMode") modelView = call.values[0] == GL_MODELVIEW;
        if (!modelView) continue;
        if (call.name == "glPushMatrix") trace.deepest = std::max(trace.deepest, ++trace.last);
        else if (call.name == "glPopMatrix") --trace.last;
        else if (call.name == "glLoadMatrixf") trace.loads.push_back(call.args[0]);
    }
    return trace;
}

TEST_F(SceneBufferGL, PushingStopsAtTheSafeModelViewDepthAndLoadedMatricesTakeOver) {
    // OpenGL guarantees 32 modelview entries. The traversal pushes one per level for the object
    // root (level 0) and the 23 levels below it, then loads world x view matrices, which leaves
    // 8 entries to effects, user drawing code and primitives that push on their own. Mesa's
    // stack holds exactly 32, so a switch a level too early or too late still draws right there:
    // only the calls show it.
    //
    // The view read back after gluLookAt scales by 2 and steps 10 back: a loaded matrix then
    // tells world x view (translation 2k, 0, -10 for link k) from view x world (k, 0, -10).
    mRec.SetValues(GL_MODELVIEW_MATRIX, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, -10, 1});
    // The loaded matrix of an object whose world translation is x units along x.
    auto loads = [](std::vector<int> xs, int shift) {
        Texts out;
        for (int x : xs)
            out.push_back("{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, " + std::to_string(2 * (x + shift)) + ", 0, -10, 1}");
        return out;
    };
    struct Case {
        int links;  // a chain below the object root, each link one unit along x from its parent
        std::vector<int> loaded;
    };
    const Case cases[] = {
        {23, {}},
        // Link 24 loads its own matrix and, when it is done, its parent's for whatever the
        // parent draws after its children.
        {24, {24, 23}},
        {26, {24, 25, 26, 25, 24, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.links) + " links");
        TGLBaseSceneObject* parent = mScene.ObjectRoot();
        for (int i = 0; i < c.links; ++i) {
            parent = parent->CreateChild<TGLBaseSceneObject>();
            parent->Position()->SetPointXYZ(1, 0, 0);
        }
        Frame();
        TModelViewTrace trace = TraceModelView(mRec);
        EXPECT_EQ(trace.deepest, 1 + 24) << "the stack's own entry and 24 pushed levels";
        EXPECT_EQ(trace.last, 1);
        EXPECT_EQ(trace.loads, loads(c.loaded, 0));
        EXPECT_EQ(mRec.Count("glMultMatrixf"), 24u) << "local matrices multiplied by pushed levels only";
        // Moving the first link moves everything below it, loaded levels included.
        mScene.ObjectRoot()->ChildAt(0)->Position()->SetPointXYZ(2, 0, 0);
        Frame();
        trace = TraceModelView(mRec);
        EXPECT_EQ(trace.loads, loads(c.loaded, 1));
        mScene.ObjectRoot()->FreeAllChildren();
    }
}

TEST_F(SceneBufferGL, AnUnknownCullingModeFailsTheFrameWithItsMessage) {
    Box(mScene.ObjectRoot(), 0, 0, 0);
    mViewer.Render();
    TRenderContextInfo rci;
    rci.visibilityCulling = static_cast<TGLVisibilityCulling>(9);
    try {
        mScene.ObjectRoot()->RenderInTraversal(rci);
        FAIL() << "no assertion";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown visibility culling option"), std::string::npos);
    }
    EXPECT_EQ(TGLBaseSceneObject::MatrixDepthInTraversal(), 0);
}

}  // namespace
}  // namespace tovaro
