// The fixture of the frame GL-call tests: buffers get contexts that record their presentation in
// the recorder's log, a scene with a camera at (0, 0, 10) looking along -z, and a 100 x 80
// memory viewer on it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tovaro/core/GLStateCache.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include "support/GLRecorder.h"
#include "support/SceneTestObjects.h"

namespace tovaro {

// A context with no platform behind it whose presentation shows in the recorder's log (as the
// swap it stands for), so a frame's last step can be placed among its GL calls.
class TRecordedContext : public TGLContext {
    TOVARO_CLASS(TRecordedContext)
public:
    ~TRecordedContext() override { DestroyOnFree(); }
    bool HasPlatformContext() const override { return mCreated; }
    void PresentFrame() override { glXSwapBuffers(TGLRecorder::DummyDisplay(), 0); }

protected:
    void PlatformMakeCurrent() override {}
    void PlatformReleaseCurrent() override {}
    void PlatformCreate(TGLDeviceHandle) override { mCreated = true; }
    void PlatformCreateOffscreen(TGLDeviceHandle, std::int32_t, std::int32_t) override { mCreated = true; }
    void PlatformShare(TGLContext*) override {}
    void PlatformDestroy() override { mCreated = false; }

private:
    bool mCreated = false;
};

using Texts = std::vector<std::string>;

// Buffers in these tests get recorded contexts from the context manager.
class SceneBufferGL : public ::testing::Test {
protected:
    void SetUp() override {
        mSavedClasses = RegisteredContextClasses();
        for (const TClassInfo* c : mSavedClasses) UnRegisterContextClass(*c);
        RegisterContextClass(TRecordedContext::StaticClass());
        GL_VERSION_1_1 = true;
        InitializeGLStateCaches();
        mCamera = mScene.CameraRoot()->CreateChild<TGLCamera>();
        mCamera->Position()->SetPointXYZ(0, 0, 10);
        mViewer.SetCamera(mCamera);
        mViewer.SetWidth(100);
        mViewer.SetHeight(80);
    }
    void TearDown() override {
        mViewer.Buffer()->DestroyRenderingContext();
        UnRegisterContextClass(TRecordedContext::StaticClass());
        for (const TClassInfo* c : mSavedClasses) RegisterContextClass(*c);
        InitializeGLStateCaches();
    }

    testing::TTestBox* Box(TGLBaseSceneObject* parent, float x, float y, float z) {
        auto* box = parent->CreateChild<testing::TTestBox>();
        box->Position()->SetPointXYZ(x, y, z);
        return box;
    }
    // Renders one frame and answers the calls made for it.
    void Frame() {
        mRec.Clear();
        mViewer.Render();
    }

    TGLRecorder mRec;
    std::vector<const TClassInfo*> mSavedClasses;
    TGLScene mScene{nullptr};
    TGLMemoryViewer mViewer{nullptr};
    TGLCamera* mCamera = nullptr;
};

}  // namespace tovaro
