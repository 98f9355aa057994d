// The buffer's OpenGL error checking on Mesa: an object that leaves an OpenGL error behind is
// named, with its class and the frame, and not its parent, its siblings or its children; with
// the checking off the frame still fails, on the buffer's own check, without naming anyone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/scene/DirectOpenGL.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>
#include "support/SceneTestObjects.h"

namespace tovaro {
namespace {

using testing::TTestBox;

// An OpenGL call that is refused with GL_INVALID_ENUM: no capability has this number.
void BadCall(void*, TRenderContextInfo&) { glEnable(0x7FFF); }
void GoodCall(void*, TRenderContextInfo&) { glColor3f(1, 1, 1); }

class GLErrorCheckRealGL : public ::testing::Test {
public:
    // Public: the case table builds its trees through a reference to the fixture.
    void SetUp() override {
        InitializeGLStateCaches();
        mCamera = mScene.CameraRoot()->CreateChild<TGLCamera>();
        mCamera->Position()->SetPointXYZ(0, 0, 10);
        mViewer.SetWidth(32);
        mViewer.SetHeight(32);
        mViewer.SetCamera(mCamera);
        mViewer.Buffer()->SetGLErrorCheck(true);
    }
    void TearDown() override { InitializeGLStateCaches(); }

    TDirectOpenGL* Direct(TGLBaseSceneObject* parent, const std::string& name, bool bad) {
        auto* object = parent->CreateChild<TDirectOpenGL>();
        object->SetName(name);
        SetBad(object, bad);
        return object;
    }
    static void SetBad(TDirectOpenGL* object, bool bad) {
        object->SetOnRender(TDirectRenderEvent::FromFunction(bad ? &BadCall : &GoodCall, nullptr));
    }

    // The message of the frame's error; empty when the frame was drawn.
    std::string FrameError() {
        try {
            mViewer.RenderToBitmap(mFrame);
        } catch (const EOpenGLError& e) {
            return e.what();
        }
        return {};
    }

    TGLScene mScene{nullptr};
    TGLMemoryViewer mViewer{nullptr};
    TGLCamera* mCamera = nullptr;
    TGLBitmap32 mFrame;
};

TEST_F(GLErrorCheckRealGL, TheObjectThatLeftTheErrorIsNamedWithItsClassAndTheFrame) {
    struct TCase {
        const char* what;
        // Builds the tree under the object root; the bad object is the one made with bad = true.
        void (*build)(GLErrorCheckRealGL&, TGLBaseSceneObject*);
        const char* expected;
    };
    const std::vector<TCase> cases = {
        {"alone",
         [](GLErrorCheckRealGL& t, TGLBaseSceneObject* root) { t.Direct(root, "Bad", true); },
         "OpenGL error \"invalid enumerant\" after drawing Bad (TDirectOpenGL) in frame 1"},
        {"between good siblings",
         [](GLErrorCheckRealGL& t, TGLBaseSceneObject* root) {
             t.Direct(root, "First", false);
             t.Direct(root, "Middle", true);
             t.Direct(root, "Last", false);
         },
         "after drawing Middle (TDirectOpenGL)"},
        {"a parent that fails before its good children are drawn",
         [](GLErrorCheckRealGL& t, TGLBaseSceneObject* root) {
             TDirectOpenGL* parent = t.Direct(root, "Parent", true);
             t.Direct(parent, "Child", false);
         },
         "after drawing Parent (TDirectOpenGL)"},
        {"a child under a good parent with a good sibling after it",
         [](GLErrorCheckRealGL& t, TGLBaseSceneObject* root) {
             TDirectOpenGL* parent = t.Direct(root, "Parent", false);
             t.Direct(parent, "Child", true);
             t.Direct(root, "Next", false);
         },
         "after drawing Child (TDirectOpenGL)"},
        {"compiled into a display list, under a box",
         [](GLErrorCheckRealGL& t, TGLBaseSceneObject* root) {
             auto* box = root->CreateChild<TTestBox>();
             box->SetName("Box");
             t.Direct(box, "Listed", true)->SetUseBuildList(true);
         },
         "after drawing Listed (TDirectOpenGL)"},
        {"without a name",
         [](GLErrorCheckRealGL& t, TGLBaseSceneObject* root) { t.Direct(root, "", true); },
         "after drawing an unnamed object (TDirectOpenGL)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        mScene.ObjectRoot()->FreeAllChildren();
        c.build(*this, mScene.ObjectRoot());
        const std::string error = FrameError();
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // The queue was emptied: with the culprit gone the next frame is drawn.
        mScene.ObjectRoot()->FreeAllChildren();
        EXPECT_EQ(FrameError(), "");
    }
}

TEST_F(GLErrorCheckRealGL, TheFrameNumberCountsEveryFrameOfTheBuffer) {
    TDirectOpenGL* object = Direct(mScene.ObjectRoot(), "Late", false);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(FrameError(), "");
    SetBad(object, true);
    object->InvalidateStructure();
    EXPECT_NE(FrameError().find("after drawing Late (TDirectOpenGL) in frame 4"), std::string::npos);
    EXPECT_NE(FrameError().find("in frame 5"), std::string::npos);
    EXPECT_EQ(mViewer.Buffer()->FrameNumber(), 5);
}

TEST_F(GLErrorCheckRealGL, WithTheCheckOffTheFrameFailsWithoutNamingTheObject) {
    mViewer.Buffer()->SetGLErrorCheck(false);
    Direct(mScene.ObjectRoot(), "Bad", true);
    EXPECT_EQ(FrameError(), "invalid enumerant");
}

TEST_F(GLErrorCheckRealGL, AnErrorOfAFrameEventIsTheEventsNotAnObjects) {
    Direct(mScene.ObjectRoot(), "Good", false);
    struct TBad {
        void Fire(TObject*) { glEnable(0x7FFF); }
    } bad;
    mViewer.SetPostRender(TNotifyEvent::Bind<&TBad::Fire>(&bad));
    EXPECT_NE(FrameError().find("after the PostRender event in frame 1"), std::string::npos);
}

}  // namespace
}  // namespace tovaro
