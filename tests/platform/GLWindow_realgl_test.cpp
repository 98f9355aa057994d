// A windowed control that renders with OpenGL, written on the control hooks the way a scene
// viewer is: its visual chosen in CreateParams, its context made after the window and destroyed
// before it, the erase skipped, each paint one frame, and a re-created window for new wishes.
#include "PlatformFixture.h"

#include <memory>

#include <tovaro/gl/GLBinding.h>
#include <tovaro/platform/GLXContext.h>

namespace tovaro {
namespace {

using test::TPlatformTest;

// Keeps the wishes and the live context apart: mWishes never gets a platform context, it only
// feeds the visual choice in CreateParams and is copied into a fresh mContext for each window
// made. A changed wish therefore takes effect only after RecreateWnd.
class TGLProbe : public TWinControl {
public:
    explicit TGLProbe(TComponent* owner) : TWinControl(owner) {
        SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
        mWishes.SetContextFlags({rcfDoubleBuffered});
        mWishes.SetColorBitCount(24);
        mWishes.SetDepthBitCount(24);
    }
    // Has to happen in this destructor: once it has run, virtual calls made by the base destructor
    // no longer reach the DestroyWnd and WMDestroy overrides here.
    ~TGLProbe() override { DestroyContext(); }

    TGLXContext& Wishes() { return mWishes; }
    TGLXContext* Context() const { return mContext.get(); }
    unsigned long ChosenVisual() const { return mChosenVisual; }
    int frames = 0;
    int erases = 0;
    std::pair<int, int> viewport{0, 0};

protected:
    void CreateParams(TCreateParams& params) override {
        TWinControl::CreateParams(params);
        const TGLXContext::TWindowVisual visual = TGLXContext::ChooseWindowVisualFor(mWishes);
        params.VisualID = visual.VisualID;
        params.Depth = visual.Depth;
        params.Screen = visual.Screen;
        mChosenVisual = visual.VisualID;
    }
    // The base call comes first because Handle() has to name an existing window when the context
    // is created on it. Only flags, colour bits and depth bits are carried over, so a further wish
    // must be copied here too.
    void CreateWnd() override {
        TWinControl::CreateWnd();
        mContext = std::make_unique<TGLXContext>();
        mContext->SetContextFlags(mWishes.ContextFlags());
        mContext->SetColorBitCount(mWishes.ColorBitCount());
        mContext->SetDepthBitCount(mWishes.DepthBitCount());
        mContext->CreateOnDevice(Handle());
    }
    void DestroyWnd() override {
        DestroyContext();
        TWinControl::DestroyWnd();
    }
    // The window can go by this message as well as through DestroyWnd; whichever comes second
    // finds mContext empty, and DestroyContext does nothing.
    void WMDestroy(TWMDestroy& message) override {
        DestroyContext();
        TWinControl::WMDestroy(message);
    }
    void WMEraseBkgnd(TWMEraseBkgnd& message) override {
        ++erases;
        message.Result = 1;
    }
    void WMSize(TWMSize& message) override {
        TWinControl::WMSize(message);
        viewport = {message.Width, message.Height};
    }
    // Without a platform context nothing is drawn and frames stays put, so a rising count stands
    // for frames really rendered.
    void WMPaint(TWMPaint& message) override {
        TPaintScope paint(*this);
        if (mContext && mContext->HasPlatformContext()) {
            mContext->MakeCurrent();
            glViewport(0, 0, viewport.first, viewport.second);
            glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            GLubyte rgba[4] = {};
            // Read before PresentFrame, since a buffer swap leaves the contents of the back buffer
            // undefined.
            glReadBuffer(GL_BACK);
            glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            lastPixel = {rgba[0], rgba[1], rgba[2]};
            mContext->PresentFrame();
            mContext->ReleaseCurrent();
            ++frames;
        }
        message.Result = 0;
    }

public:
    std::array<int, 3> lastPixel{};

private:
    void DestroyContext() {
        if (mContext) mContext->DestroyPlatformContext();
        mContext.reset();
    }

    TGLXContext mWishes;
    std::unique_ptr<TGLXContext> mContext;
    unsigned long mChosenVisual = 0;
};

using GLWindowReal = TPlatformTest;

TEST_F(GLWindowReal, AGLControlGetsItsVisualRendersOnPaintAndSurvivesRecreation) {
    TForm* form = ShowForm(120, 90);
    auto* gl = new TGLProbe(form);
    gl->SetAlign(alClient);
    gl->SetParent(form);
    ASSERT_TRUE(gl->HandleAllocated()) << "made at once inside a form that has its window";
    ASSERT_TRUE(PumpUntil([&] { return gl->frames > 0; }));

    XWindowAttributes attributes{};
    XGetWindowAttributes(display, gl->Handle(), &attributes);
    EXPECT_EQ(XVisualIDFromVisual(attributes.visual), gl->ChosenVisual());
    EXPECT_EQ(gl->Context()->Drawable(), gl->Handle());
    EXPECT_EQ(gl->viewport, (std::pair{120, 90}));
    // The clear colour 0.2, 0.4, 0.6 times 255 gives the bytes 51, 102, 153.
    EXPECT_EQ(gl->lastPixel, (std::array{51, 102, 153}));
    EXPECT_GE(gl->erases, 1) << "asked, and answered without erasing";

    // New wishes need a new window: the context goes first, then the window, and both come back.
    const unsigned long oldWindow = gl->Handle();
    // Taken before the recreation, so that the wait below is met only by a frame rendered after
    // this point.
    const int frames = gl->frames;
    gl->Wishes().SetDepthBitCount(16);
    gl->RecreateWnd();
    ASSERT_TRUE(gl->HandleAllocated());
    EXPECT_NE(gl->Handle(), oldWindow);
    ASSERT_NE(gl->Context(), nullptr);
    EXPECT_TRUE(gl->Context()->HasPlatformContext());
    ASSERT_TRUE(PumpUntil([&] { return gl->frames > frames; })) << "the new window is painted";

    // Freeing the form takes the context down before the window.
    form->Free();
    // X reports errors asynchronously, so one caused by a wrong teardown order could surface here
    // and not inside Free().
    EXPECT_NO_THROW(X11RaisePendingError());
}

}  // namespace
}  // namespace tovaro
