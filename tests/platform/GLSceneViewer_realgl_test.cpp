// The scene viewer on the virtual display with Mesa: its window and context made when a form's
// description has been read, frames on paints only (a burst of changes is one frame, a change
// made by the frame itself none), structural changes through a new window, a freed camera, a
// window destroyed under the viewer, and its stored form.
#include "PlatformFixture.h"

#include <cstring>
#include <string>
#include <vector>

#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/platform/GLXContext.h>
#include <tovaro/scene/DirectOpenGL.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneObject.h>

namespace tovaro {
namespace {

using test::TPlatformTest;

// A red box in front of a camera, over a blue background: the box covers the centre of the
// window and leaves the corners to the background.
constexpr const char* kViewerForm = R"(object ViewerForm: TForm
  Left = 400
  Top = 300
  Width = 168
  Height = 147
  object Viewer: TGLSceneViewer
    Camera = Camera
    Buffer.BackgroundColor = clBlue
    Buffer.Lighting = False
    Align = alClient
  end
  object Scene: TGLScene
    object Box: TCube
      Material.FrontProperties.Diffuse.Color = {0000803F000000000000000000000000}
    end
    object Camera: TGLCamera
      Position.Coordinates = {0000000000000000000040400000803F}
      TargetObject = Box
    end
  end
end
)";

// Each test starts with the form read from kViewerForm but not yet shown. The pointers are looked
// up by component name and refer to parts of that form, so a test that frees the form or the
// camera must not use the matching pointer afterwards.
class GLSceneViewerReal : public TPlatformTest {
protected:
    void SetUp() override {
        TPlatformTest::SetUp();
        form = app->CreateForm(TForm::StaticClass(), kViewerForm);
        viewer = CheckedCast<TGLSceneViewer>(form->FindComponent("Viewer"));
        camera = CheckedCast<TGLCamera>(form->FindComponent("Camera"));
    }

    // Waits for a viewable window and a counted frame, since either can come first. A failed
    // assertion here leaves only this helper, and the calling test runs on.
    void ShowAndDraw() {
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(*form) && viewer->Buffer()->FrameCount() > 0; }));
        Settle();
    }

    // The window's pixel at (x, y) as the server holds it, 0xRRGGBB.
    unsigned long Pixel(int x, int y) {
        // XGetImage needs a viewable window, so tests call ShowAndDraw before reading pixels. The
        // failure value 0xFFFFFFFF is wider than 24 bits, so it can never equal an expected
        // colour.
        XImage* image = XGetImage(display, viewer->Handle(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFF;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // Bits above the 24 colour bits carry no colour and are masked off, so results compare
        // directly with values such as 0xFF0000.
        return p & 0xFFFFFF;
    }
    unsigned long Centre() { return Pixel(viewer->Width() / 2, viewer->Height() / 2); }
    // Two pixels in from the edges. In the 160 x 120 viewer Centre reads (80, 60), which the box
    // covers, while this point shows background.
    unsigned long Corner() { return Pixel(2, 2); }

    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
    TGLCamera* camera = nullptr;
};

TEST_F(GLSceneViewerReal, WindowAndContextExistOnceTheDescriptionIsReadAndPaintsShowTheScene) {
    ASSERT_TRUE(viewer->OpenGLAvailable());
    ASSERT_TRUE(viewer->HandleAllocated()) << "made when loading ended, before the form is shown";
    EXPECT_EQ(viewer->ViewerDC(), viewer->Handle());
    auto* context = dynamic_cast<TGLXContext*>(viewer->Buffer()->RenderingContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Drawable(), viewer->Handle());
    EXPECT_EQ(viewer->Buffer()->FrameCount(), 0) << "no frame before the window is shown";

    ShowAndDraw();
    // The viewer is aligned to the client area, so its size is smaller than the form's 168 x 147.
    EXPECT_EQ((std::array{viewer->Width(), viewer->Height()}), (std::array{160, 120}));
    EXPECT_EQ(viewer->Buffer()->Viewport().width, 160);
    EXPECT_EQ(Corner(), 0x0000FFu) << "the background colour named in the description";
    EXPECT_EQ(Centre(), 0xFF0000u) << "the unlit red box";
}

TEST_F(GLSceneViewerReal, ABurstOfChangesIsOneFrameAndAChangeMadeByTheFrameNone) {
    ShowAndDraw();
    TGLSceneBuffer* buffer = viewer->Buffer();
    const int frames = buffer->FrameCount();
    // No events are pumped inside the loop, so all twenty changes are waiting when the first paint
    // comes. Together they scale the distance by 1.01 to the 20th, about 1.22.
    for (int i = 0; i < 20; ++i) camera->ScaleDistanceToTarget(1.01f);
    EXPECT_TRUE(viewer->PaintPending());
    ASSERT_TRUE(PumpUntil([&] { return buffer->FrameCount() > frames; }));
    // PumpUntil returns at the first new frame. Settling before the count is compared gives a
    // surplus second frame the chance to appear.
    Settle();
    EXPECT_EQ(buffer->FrameCount(), frames + 1);

    // A handler that changes the scene while the frame is drawn asks for no further frame.
    struct TMover {
        TGLCamera* camera;
        // Takes back one of the twenty steps, so the scene really changes during the frame and the
        // test does not pass merely because nothing moved.
        void Move(TObject*) { camera->ScaleDistanceToTarget(1.0f / 1.01f); }
    } mover{camera};
    viewer->SetPostRender(TNotifyEvent::Bind<&TMover::Move>(&mover));
    viewer->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return buffer->FrameCount() > frames + 1; }));
    Settle();
    EXPECT_FALSE(viewer->PaintPending());
    // One frame for the burst and one for Invalidate. A frame asked for by the handler would make
    // it frames + 3 or more.
    EXPECT_EQ(buffer->FrameCount(), frames + 2);
}

TEST_F(GLSceneViewerReal, AStructuralSettingMakesTheWindowAndContextAgain) {
    ShowAndDraw();
    const unsigned long oldWindow = viewer->Handle();
    TGLSceneBuffer* buffer = viewer->Buffer();
    const int frames = buffer->FrameCount();
    buffer->SetDepthPrecision(dp16bits);
    // Nothing has been pumped since the setting changed, so the new window must already exist when
    // SetDepthPrecision returns. Only the repaint is waited for, further down. The buffer object
    // itself stays the same throughout.
    ASSERT_TRUE(viewer->HandleAllocated());
    EXPECT_NE(viewer->Handle(), oldWindow);
    EXPECT_EQ(viewer->ViewerDC(), viewer->Handle());
    ASSERT_NE(buffer->RenderingContext(), nullptr);
    EXPECT_EQ(buffer->RenderingContext()->DepthBitCount(), 16);
    ASSERT_TRUE(PumpUntil([&] { return buffer->FrameCount() > frames; }));
    Settle();
    EXPECT_EQ(Centre(), 0xFF0000u) << "the box again, in the new context";
}

TEST_F(GLSceneViewerReal, AFreedCameraLeavesOnlyTheBackground) {
    ShowAndDraw();
    camera->Free();
    // Checked before any event is pumped: the viewer drops its reference as part of the camera
    // being freed. The fixture's own camera pointer is not cleared.
    EXPECT_EQ(viewer->Camera(), nullptr);
    const int frames = viewer->Buffer()->FrameCount();
    viewer->Invalidate();
    // A frame without a camera still counts as drawn. It clears to the background, so the centre
    // turns from red to blue.
    ASSERT_TRUE(PumpUntil([&] { return viewer->Buffer()->FrameCount() > frames; }));
    Settle();
    EXPECT_EQ(Centre(), 0x0000FFu);
}

TEST_F(GLSceneViewerReal, SizesReachTheViewportAtLeastOnePixel) {
    ShowAndDraw();
    // Alignment is switched off first so that the bounds set below decide the size, not the form's
    // client area.
    viewer->SetAlign(alNone);
    // Width 0 becomes a viewport width of 1, while height 50 passes through unchanged. The
    // viewport is read without pumping, so SetBounds has to update it directly.
    viewer->SetBounds(0, 0, 0, 50);
    EXPECT_EQ(viewer->Buffer()->Viewport().width, 1);
    EXPECT_EQ(viewer->Buffer()->Viewport().height, 50);
    viewer->SetBounds(0, 0, 90, 40);
    EXPECT_EQ(viewer->Buffer()->Viewport().width, 90);
    EXPECT_EQ(viewer->Buffer()->Viewport().height, 40);
}

TEST_F(GLSceneViewerReal, AWindowDestroyedUnderTheViewerTakesItsContextWithIt) {
    ShowAndDraw();
    // Destroys the window through Xlib, bypassing the viewer, which finds out only when the events
    // are pumped. That is why the test waits for the handle to go.
    XDestroyWindow(display, viewer->Handle());
    ASSERT_TRUE(PumpUntil([&] { return !viewer->HandleAllocated(); }));
    EXPECT_EQ(viewer->ViewerDC(), 0u);
    EXPECT_EQ(viewer->Buffer()->RenderingContext(), nullptr);
    form->Free();
    // X errors arrive asynchronously, so a request made on the dead window while the form was
    // being freed would surface here rather than at the call that caused it.
    EXPECT_NO_THROW(X11RaisePendingError());
}

TEST_F(GLSceneViewerReal, VSyncIsAppliedBeforeEachFrameUntilAnotherHandlerTakesItsPlace) {
    TGLSceneBuffer* buffer = viewer->Buffer();
    // The viewer's own handler is in place before any test code sets one. SetBeforeRender below
    // replaces it instead of adding to it, so VSync is then no longer applied.
    EXPECT_EQ(buffer->BeforeRender(), TNotifyEvent::Bind<&TGLSceneViewer::ApplyVSync>(viewer));
    viewer->SetVSync(vsmSync);
    ShowAndDraw();  // without the extensions (Xvfb offers neither) nothing is called, nothing fails
    struct TOwn {
        void Before(TObject*) {}
    } own;
    viewer->SetBeforeRender(TNotifyEvent::Bind<&TOwn::Before>(&own));
    EXPECT_EQ(buffer->BeforeRender(), TNotifyEvent::Bind<&TOwn::Before>(&own));
    EXPECT_THROW(viewer->SetBuffer(buffer), EConvertError) << "a buffer cannot be assigned";
}

TEST_F(GLSceneViewerReal, StoredFormKeepsItsSettingsAndReadsBackTheSame) {
    viewer->SetVSync(vsmSync);
    viewer->SetDragMode(dmAutomatic);
    viewer->SetDragCursor(-21);
    viewer->SetHint("drag to orbit");
    viewer->SetAnchors({akLeft, akTop, akRight});
    viewer->Buffer()->SetFogEnable(true);
    const std::string written = WriteDescription(*form);
    // The leading spaces and the newline tie the match to a whole property line of the nested
    // viewer. The background colour comes from the description that was read, the other two from
    // the setters above.
    EXPECT_NE(written.find("    Buffer.BackgroundColor = clBlue\n"), std::string::npos) << written;
    EXPECT_NE(written.find("    VSync = vsmSync\n"), std::string::npos) << written;
    EXPECT_NE(written.find("    DragMode = dmAutomatic\n"), std::string::npos) << written;

    std::string renamed = written;
    // Only the form's name at the start of the text is replaced, so the copy can live beside the
    // original and the rest of the text stays comparable.
    renamed.replace(0, std::strlen("object ViewerForm"), "object CopyForm");
    TForm* copy = app->CreateForm(TForm::StaticClass(), renamed);
    auto* read = CheckedCast<TGLSceneViewer>(copy->FindComponent("Viewer"));
    EXPECT_EQ(read->VSync(), vsmSync);
    EXPECT_EQ(read->DragMode(), dmAutomatic);
    EXPECT_EQ(read->DragCursor(), -21);
    EXPECT_EQ(read->Hint(), "drag to orbit");
    EXPECT_EQ(read->Anchors(), (TAnchors{akLeft, akTop, akRight}));
    EXPECT_EQ(read->Buffer()->BackgroundColor(), clBlue);
    EXPECT_TRUE(read->Buffer()->FogEnable());
    // The camera is stored by name and must resolve to the copy's own camera, not to the one of
    // the same name in the first form.
    EXPECT_EQ(read->Camera(), copy->FindComponent("Camera"));
    EXPECT_EQ(WriteDescription(*copy), renamed);
}

// An object whose drawing OpenGL refuses at every frame, until told otherwise.
struct TFailingDrawing {
    bool fail = true;
    void Draw(TRenderContextInfo&) {
        // OpenGL only records an error for a refused call and returns normally, so nothing is
        // thrown here. The error comes to light when it is queried after the drawing.
        if (fail) glEnable(0x7FFF);
    }
};

TEST_F(GLSceneViewerReal, AFrameThatFailsEveryTimeIsReportedOnceAndTheViewerGoesOnPainting) {
    ShowAndDraw();
    std::vector<std::string> reports;
    struct TCollector {
        std::vector<std::string>* reports;
        // The text is copied because the exception is only lent to the handler for the length of
        // the call.
        void Report(TObject*, const std::exception& e) { reports->push_back(e.what()); }
    } collector{&reports};
    app->SetOnException(TExceptionEvent::Bind<&TCollector::Report>(&collector));

    TFailingDrawing drawing;
    auto* scene = CheckedCast<TGLScene>(form->FindComponent("Scene"));
    auto* failing = scene->ObjectRoot()->CreateChild<TDirectOpenGL>();
    failing->SetName("Failing");
    failing->SetOnRender(TDirectRenderEvent::Bind<&TFailingDrawing::Draw>(&drawing));
    TGLSceneBuffer* buffer = viewer->Buffer();
    // Makes the buffer look for OpenGL errors, which turns the refused call into an exception that
    // can be reported.
    buffer->SetGLErrorCheck(true);

    auto paintFrames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // FrameNumber also advances for a frame that fails, while FrameCount does not, so
            // waiting on FrameCount would never end here. Waiting after each Invalidate keeps the
            // requests from merging into one frame.
            const int64_t before = buffer->FrameNumber();
            viewer->Invalidate();
            ASSERT_TRUE(PumpUntil([&] { return buffer->FrameNumber() > before; }));
        }
    };
    const int drawn = buffer->FrameCount();
    paintFrames(40);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("after drawing Failing (TDirectOpenGL)"), std::string::npos) << reports[0];
    EXPECT_EQ(buffer->FrameCount(), drawn) << "every one of those frames failed";

    // The scene recovers: frames are drawn again, and a later failure is news again.
    drawing.fail = false;
    // The scene cannot see a plain bool change, so it has to be told that the object's drawing is
    // different now.
    failing->InvalidateStructure();
    paintFrames(1);
    EXPECT_EQ(buffer->FrameCount(), drawn + 1);
    EXPECT_EQ(Centre(), 0xFF0000u) << "the box is drawn again";
    drawing.fail = true;
    failing->InvalidateStructure();
    paintFrames(10);
    // Ten more failures add one report to the first. The good frame in between is what makes the
    // same error count as new.
    EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
}  // namespace tovaro
