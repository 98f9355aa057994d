// Real EGL contexts on Mesa's surfaceless platform: no X server is involved (these cases also run
// with DISPLAY empty). Pbuffers of a given size, the wishes as the driver grants them, the
// engine's creation errors, sharing and the handover of handles, use from another thread, and a
// machine without libEGL. Then the same scene rendered through GLX and through EGL. A test that
// cannot get a context fails.
#include <tovaro/platform/EGLRenderingContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/platform/GLPlatform.h>
#include <tovaro/platform/GLXContext.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLScene.h>
#include "support/NullGLContext.h"
#include "support/SceneTestObjects.h"

namespace tovaro {
namespace {

using Pixel = std::array<int, 4>;

// Only sets the wishes. The caller still has to create the pbuffer before making the context
// current.
std::unique_ptr<TEGLRenderingContext> NewEGLContext() {
    auto context = std::make_unique<TEGLRenderingContext>();
    context->SetColorBitCount(24);
    context->SetDepthBitCount(24);
    return context;
}

// Takes channels from 0 to 255 and needs a current context. 51 becomes 0.2, which an 8-bit buffer
// gives back as 51, so the values can be compared exactly.
void ClearTo(int r, int g, int b) {
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// From the buffer the context draws into (the pbuffer's only one).
Pixel ReadPixel(int x, int y) {
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    // Reading follows the draw buffer, so the result does not depend on which buffer the context
    // would read by default. The choice stays set in the context afterwards.
    glReadBuffer(static_cast<GLenum>(drawBuffer));
    GLubyte rgba[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

GLint Integer(GLenum pname) {
    // A failed query leaves the variable untouched, so -1 comes back and matches none of the
    // expected bit counts.
    GLint value = -1;
    glGetIntegerv(pname, &value);
    return value;
}

TEST(EGLRenderingContextReal, PbufferHasTheGivenSizeAndNeedsNoX) {
    // Flags left over from an earlier test in the same process could otherwise satisfy the checks
    // below.
    ClearAllGLFlags();
    // What a GLX display offers stays known while an EGL context reads the GL properties.
    GLX_EXT_swap_control = true;
    auto context = NewEGLContext();
    context->CreateOffscreen(0, 16, 8);
    ASSERT_TRUE(context->HasPlatformContext());
    EXPECT_NE(context->ConfigID(), 0);
    // llvmpipe's configurations carry no caveat, as under GLX.
    EXPECT_EQ(context->Acceleration(), haHardware);

    context->MakeCurrent();
    EXPECT_TRUE(GL_VERSION_1_1) << "the first activation reads the GL properties";
    EXPECT_TRUE(GL_ARB_multitexture) << "extension flags are read through the same binding";
    EXPECT_TRUE(GLX_EXT_swap_control);
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "no GLX context is involved";
    EXPECT_NE(eglGetCurrentContext(), nullptr);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 8);
    ClearTo(255, 0, 51);
    // The last pixel of a 16 by 8 buffer. The alpha reads 255 although no alpha bits were asked
    // for, since OpenGL returns 1 for a missing alpha channel.
    EXPECT_EQ(ReadPixel(15, 7), (Pixel{255, 0, 51, 255}));
    EXPECT_NO_THROW(context->PresentFrame());
    // PresentFrame must neither throw nor leave an OpenGL error behind; a pending one would be
    // raised here.
    EXPECT_NO_THROW(RaisePendingGLError());
    context->ReleaseCurrent();
    EXPECT_EQ(eglGetCurrentContext(), nullptr);

    // Destroying must also reset what was learned from the configuration, so that the object does
    // not go on reporting the old acceleration and config ID.
    context->DestroyPlatformContext();
    EXPECT_FALSE(context->HasPlatformContext());
    EXPECT_EQ(context->Acceleration(), haUnknown);
    EXPECT_EQ(context->ConfigID(), 0);
}

TEST(EGLRenderingContextReal, ALargePbufferIsDrawnToTheFarCorner) {
    auto context = NewEGLContext();
    context->CreateOffscreen(0, 3000, 2000);
    context->MakeCurrent();
    ClearTo(0, 102, 255);
    // Columns and rows count from 0, so this is the very last pixel. It would not hold the colour
    // if the surface or the viewport were smaller than asked for.
    EXPECT_EQ(ReadPixel(2999, 1999), (Pixel{0, 102, 255, 255}));
    context->ReleaseCurrent();
}

TEST(EGLRenderingContextReal, WishesReachTheFramebufferWithTheGLXFallbacks) {
    struct Case {
        const char* what;
        std::int32_t color, alpha, depth, stencil;
        TGLAntiAliasing antiAliasing;
        GLint depthBits, stencilBits, alphaBits, sampleBuffers, minSamples;
    };
    // llvmpipe offers depth 32 only without stencil: asking for both lowers the depth to 24,
    // which keeps the stencil, as the GLX steps do.
    const Case cases[] = {
        {"the render buffer's defaults", 24, 0, 24, 0, aaDefault, 24, 0, 0, 0, 0},
        {"16 depth bits", 24, 0, 16, 0, aaDefault, 16, 0, 0, 0, 0},
        {"32 depth bits", 24, 0, 32, 0, aaDefault, 32, 0, 0, 0, 0},
        {"32 depth bits with stencil fall back to 24", 24, 0, 32, 8, aaDefault, 24, 8, 0, 0, 0},
        {"destination alpha", 32, 8, 24, 0, aaDefault, 24, 0, 8, 0, 0},
        {"4x multisampling", 24, 0, 24, 0, aa4x, 24, 0, 0, 1, 4},
        {"2x gets at least two samples", 24, 0, 24, 0, aa2x, 24, 0, 0, 1, 2},
        {"no multisampling", 24, 0, 24, 0, aaNone, 24, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh object, so no wish carries over. The wishes have to be set
        // before CreateOffscreen, which picks the configuration from them.
        TEGLRenderingContext context;
        context.SetColorBitCount(c.color);
        context.SetAlphaBitCount(c.alpha);
        context.SetDepthBitCount(c.depth);
        context.SetStencilBitCount(c.stencil);
        context.SetAntiAliasing(c.antiAliasing);
        ASSERT_NO_THROW(context.CreateOffscreen(0, 8, 8));
        context.MakeCurrent();
        EXPECT_EQ(Integer(GL_DEPTH_BITS), c.depthBits);
        EXPECT_EQ(Integer(GL_STENCIL_BITS), c.stencilBits);
        EXPECT_EQ(Integer(GL_ALPHA_BITS), c.alphaBits);
        EXPECT_EQ(Integer(GL_SAMPLE_BUFFERS_ARB), c.sampleBuffers);
        // The sample count is a lower bound, because a driver may offer only more samples than
        // asked for. The sample buffer count is checked exactly, and without one the samples are
        // not looked at.
        if (c.sampleBuffers) {
            EXPECT_GE(Integer(GL_SAMPLES_ARB), c.minSamples);
        }
        context.ReleaseCurrent();
    }
}

TEST(EGLRenderingContextReal, WhatCannotBeHadIsRefusedInTheEnginesWords) {
    struct Case {
        const char* what;
        void (*prepare)(TEGLRenderingContext&);
        std::int32_t width;
        std::string message;
    };
    // Each entry spoils one thing in an otherwise plain request. The first two name what EGL lacks
    // at the end of the message; the zero width gets as far as the pbuffer and fails there.
    const Case cases[] = {
        {"accumulation", [](TEGLRenderingContext& c) { c.SetAccumBitCount(32); }, 8,
         "Format not supported for pbuffer operation. EGL has no accumulation buffer."},
        {"auxiliary buffers", [](TEGLRenderingContext& c) { c.SetAuxBufferCount(1); }, 8,
         "Format not supported for pbuffer operation. EGL has no auxiliary buffers."},
        {"no width", [](TEGLRenderingContext&) {}, 0, "Unabled to create pbuffer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TEGLRenderingContext context;
        c.prepare(context);
        // The message itself is compared, so the exception is caught by hand. ADD_FAILURE reports
        // the case where nothing was thrown.
        try {
            context.CreateOffscreen(0, c.width, 8);
            ADD_FAILURE() << "created";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        // A refused creation must leave nothing half made: no context, and no membership in a
        // share group that other contexts would see.
        EXPECT_FALSE(context.HasPlatformContext());
        EXPECT_TRUE(context.ShareGroup().empty());
    }

    TEGLRenderingContext onDevice;
    EXPECT_THROW(onDevice.CreateOnDevice(1), EOSError) << "EGL has no windows here";
    EXPECT_FALSE(onDevice.HasPlatformContext());

    auto created = NewEGLContext();
    created->CreateOffscreen(0, 4, 4);
    try {
        // The object already holds a context here, and a second creation must be refused rather
        // than replace it.
        created->CreateOffscreen(0, 4, 4);
        ADD_FAILURE() << "created twice";
    } catch (const EGLContext& e) {
        EXPECT_STREQ(e.what(), "Context already created");
    }
    // A context of a different class cannot share objects with an EGL one, so the request must
    // fail before any sharing is tried.
    testing::TNullGLContext other;
    try {
        created->ShareObjectsWith(&other);
        ADD_FAILURE() << "shared with another class";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Incompatible contexts");
    }
}

TEST(EGLRenderingContextReal, ListsAreSharedAndHandedToTheHeir) {
    auto first = NewEGLContext();
    auto second = NewEGLContext();
    first->CreateOffscreen(0, 4, 4);
    second->CreateOffscreen(0, 4, 4);
    // EGL fixes sharing when a context is created, so this call cannot join two separate groups
    // afterwards. It passes because the contexts already share.
    ASSERT_NO_THROW(first->ShareObjectsWith(second.get())) << "both were made in one group";
    EXPECT_EQ(second->ShareGroup().size(), 2u);

    TGLListHandle list;
    first->MakeCurrent();
    list.Allocate();
    // GL_COMPILE only records, so the clear colour of the first context stays as it was. The list
    // holds nothing but that colour.
    glNewList(list.GLName(), GL_COMPILE);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glEndList();
    first->ReleaseCurrent();
    const GLuint name = list.GLName();
    ASSERT_NE(name, 0u);

    second->MakeCurrent();
    EXPECT_TRUE(glIsList(name)) << "a list made in the first context is seen in the second";
    // The second context was never given a clear colour directly. Reading 51, 102, 153, which is
    // 0.2, 0.4 and 0.6 of 255, therefore proves that the shared list was run and not just found.
    glCallList(name);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(ReadPixel(0, 0), (Pixel{51, 102, 153, 255}));
    second->ReleaseCurrent();

    // The first context owned the list. Destroying it while the second is alive must pass
    // ownership on under the same name, so that the list need not be compiled again.
    first->DestroyPlatformContext();
    EXPECT_EQ(list.OwnerContext(), second.get());
    EXPECT_EQ(list.GLName(), name);
    second->MakeCurrent();
    EXPECT_TRUE(glIsList(name)) << "the handed-over list still lives";
    second->ReleaseCurrent();
    // No heir is left this time, so the handle must drop its name; keeping it would refer to a
    // list that no longer exists.
    second->DestroyPlatformContext();
    EXPECT_EQ(list.GLName(), 0u) << "deleted with the last context of the group";
}

TEST(EGLRenderingContextReal, AContextIsUsedOnAnotherThread) {
    // EGL binds desktop OpenGL per thread: a thread that never chose it gets no context.
    auto context = NewEGLContext();
    context->CreateOffscreen(0, 4, 4);
    Pixel seen{};
    std::string failure;
    // An exception leaving a thread's function would end the whole process, so its text is carried
    // out in a string and compared after the join.
    std::thread worker([&] {
        try {
            context->MakeCurrent();
            ClearTo(204, 51, 0);
            seen = ReadPixel(3, 3);
            // Released on the thread that made it current, since a context that stays current on
            // one thread cannot be made current on another.
            context->ReleaseCurrent();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    // Both seen and failure are written by the worker without a lock, so they may be read only
    // after this join.
    worker.join();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(seen, (Pixel{204, 51, 0, 255}));
    // The current context is kept per thread: the worker's use of it must not show up on this one.
    EXPECT_EQ(CurrentContext(), nullptr);
}

// Stands in for eglChooseConfig: records every attribute list asked for and refuses those that
// ask more than a driver with these limits offers; the others go to the driver.
struct TEGLChooser {
    // The members are static because eglChooseConfig is a plain function pointer that carries no
    // object. Only one chooser may therefore exist at a time.
    static inline std::vector<std::vector<int>> lists;
    static inline int maxDepth = 0;       // EGL_DEPTH_SIZE above this is refused
    static inline int maxBufferSize = 0;  // EGL_BUFFER_SIZE above this is refused
    static inline bool caveatRefused = false;
    static inline decltype(eglChooseConfig) real = nullptr;

    static EGLBoolean Choose(EGLDisplay display, const EGLint* attributes, EGLConfig* configs, EGLint size,
                             EGLint* count) {
        std::vector<int> list;
        bool refused = false;
        // The list is made of name and value pairs ended by EGL_NONE. Stepping by two tests names
        // only, which matters because EGL_NONE is also the value given to EGL_CONFIG_CAVEAT and
        // would otherwise end the list early.
        for (const EGLint* a = attributes; *a != EGL_NONE; a += 2) {
            list.insert(list.end(), {a[0], a[1]});
            // One excessive attribute refuses the whole list. With maxDepth 24 a depth of 32 is
            // refused and 24 itself passes; for the caveat its mere presence counts, whatever its
            // value.
            refused |= (a[0] == EGL_DEPTH_SIZE && a[1] > maxDepth) ||
                       (a[0] == EGL_BUFFER_SIZE && a[1] > maxBufferSize) || (a[0] == EGL_CONFIG_CAVEAT && caveatRefused);
        }
        // Recorded before the decision, so refused lists appear in the log as well.
        lists.push_back(list);
        if (!refused) return real(display, attributes, configs, size, count);
        *count = 0;
        // Reports success with a count of zero, as EGL does when no configuration matches. The
        // caller must take this as a reason to lower its wishes, not as an error of the call.
        return 1;
    }

    TEGLChooser(int depth, int bufferSize, bool refuseCaveat) {
        // Checked before the function pointer is saved, as the chooser passes accepted lists on to
        // the driver and needs a loaded library for that.
        EXPECT_EQ(EGLUnavailableReason(), "") << "libEGL and its display are there";
        lists.clear();
        maxDepth = depth;
        maxBufferSize = bufferSize;
        caveatRefused = refuseCaveat;
        real = eglChooseConfig;
        eglChooseConfig = &Choose;
    }
    // Puts the driver's function back. Otherwise the next chooser would save Choose as the real
    // function, and Choose would call itself without end.
    ~TEGLChooser() { eglChooseConfig = real; }
};

// The wishes are lowered one step at a time as under GLX: samples with the first lowering of the
// depth, depth 32, 24, then 16, then 16 colour bits, then the first wishes without the caveat.
TEST(EGLRenderingContextReal, ConfigurationChoiceLowersTheWishesInTheOrderOfGLX) {
    // The attributes each request opens with. The lists are compared element by element, so their
    // order counts as much as their content.
    const std::vector<int> head{EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT};
    const auto with = [&](std::vector<int> tail) {
        std::vector<int> list = head;
        list.insert(list.end(), tail.begin(), tail.end());
        return list;
    };
    const auto wishes = [](int buffer, int depth) {
        return std::vector<int>{EGL_CONFIG_CAVEAT, EGL_NONE, EGL_BUFFER_SIZE, buffer, EGL_DEPTH_SIZE, depth};
    };
    // The sample attributes come last. As the lowered lists are built with wishes() alone, they
    // also show that the samples are gone.
    const auto multisampled = [&](int buffer, int depth) {
        std::vector<int> list = wishes(buffer, depth);
        list.insert(list.end(), {EGL_SAMPLE_BUFFERS, 1, EGL_SAMPLES, 4});
        return list;
    };
    // The last attempt goes back to 24 colour bits and depth 32, not to the lowered 16 and 16, and
    // leaves out the samples along with the caveat.
    const std::vector<int> noCaveat{EGL_BUFFER_SIZE, 24, EGL_DEPTH_SIZE, 32};
    struct TCase {
        const char* what;
        int depth;  // asked for
        TGLAntiAliasing antiAliasing;
        int maxDepth, maxBufferSize;
        bool caveatRefused;
        std::vector<std::vector<int>> lists;  // asked for, in order
        GLint depthBits;                      // of the context made; 0: none, creation refused
    };
    // To trace one: with a buffer size of 16 at most, the lists with 24 colour bits are refused at
    // depths 32, 24 and 16. The fourth, with 16 colour bits and depth 16, is the first to pass, so
    // four lists are expected.
    const TCase cases[] = {
        {"depth 32 offered", 32, aaDefault, 32, 32, false, {with(wishes(24, 32))}, 32},
        {"depth 24 at most", 32, aaDefault, 24, 32, false, {with(wishes(24, 32)), with(wishes(24, 24))}, 24},
        {"depth 16 at most", 32, aaDefault, 16, 32, false,
         {with(wishes(24, 32)), with(wishes(24, 24)), with(wishes(24, 16))}, 16},
        {"depth 24 asked, 16 at most", 24, aaDefault, 16, 32, false, {with(wishes(24, 24)), with(wishes(24, 16))}, 16},
        {"samples go with the first lowering", 32, aa4x, 24, 32, false,
         {with(multisampled(24, 32)), with(wishes(24, 24))}, 24},
        {"16 colour bits at most", 32, aaDefault, 32, 16, false,
         {with(wishes(24, 32)), with(wishes(24, 24)), with(wishes(24, 16)), with(wishes(16, 16))}, 16},
        {"only without the caveat", 32, aa4x, 32, 32, true,
         {with(multisampled(24, 32)), with(wishes(24, 24)), with(wishes(24, 16)), with(wishes(16, 16)),
          with(noCaveat)},
         32},
        {"nothing offered", 32, aa4x, 8, 8, true,
         {with(multisampled(24, 32)), with(wishes(24, 24)), with(wishes(24, 16)), with(wishes(16, 16)),
          with(noCaveat)},
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TEGLRenderingContext context;
        context.SetColorBitCount(24);
        context.SetDepthBitCount(c.depth);
        context.SetAntiAliasing(c.antiAliasing);
        // Must be in place before CreateOffscreen, and it lasts until the end of this round of the
        // loop. Its destructor runs on the continue below too, so each case starts from the
        // driver's own function.
        TEGLChooser chooser(c.maxDepth, c.maxBufferSize, c.caveatRefused);
        if (c.depthBits == 0) {
            try {
                context.CreateOffscreen(0, 4, 4);
                ADD_FAILURE() << "created";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Format not supported for pbuffer operation.");
            }
            // The failure may come only after all five steps have been tried, so the lists are
            // compared here as well.
            EXPECT_EQ(TEGLChooser::lists, c.lists);
            continue;
        }
        ASSERT_NO_THROW(context.CreateOffscreen(0, 4, 4));
        EXPECT_EQ(TEGLChooser::lists, c.lists);
        context.MakeCurrent();
        // The driver gives the smallest depth that is at least the one asked for: the last list.
        EXPECT_EQ(Integer(GL_DEPTH_BITS), c.depthBits);
        context.ReleaseCurrent();
    }
}

TEST(EGLRenderingContextReal, WithoutLibEGLCreationSaysWhatIsMissing) {
    EGLLibraryName = "libEGL-not-installed.so.1";
    // The library may already be loaded by an earlier test. Unloading it makes the next use look
    // for the new name.
    UnloadEGLLibrary();
    const std::string reason = EGLUnavailableReason();
    EXPECT_NE(reason.find("libEGL-not-installed.so.1"), std::string::npos) << reason;
    TEGLRenderingContext context;
    try {
        context.CreateOffscreen(0, 4, 4);
        ADD_FAILURE() << "created";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "EGL is not available: " + reason);
    }
    // With no X display either, the message names both.
    try {
        // Each function returns the reason why its platform cannot be used, with an empty text
        // meaning that it can. The GLX answer is made up here, so the outcome does not depend on
        // whether an X display exists.
        ChooseOffscreenGLPlatform(glpAuto, [] { return std::string("Cannot open X display \"\""); },
                                  [] { return EGLUnavailableReason(); });
        ADD_FAILURE() << "chose a platform";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "No OpenGL for off-screen rendering: GLX: Cannot open X display \"\"; EGL: " +
                                   reason);
    }

    // The name is shared by the whole process, so later tests need it back. There is no second
    // unload, which shows that a failed load is not remembered and the next query tries again.
    EGLLibraryName = cEGLLibraryName;
    EXPECT_EQ(EGLUnavailableReason(), "") << "back once the library is there";
    // The same object that failed above must still be usable once the library can be loaded.
    EXPECT_NO_THROW(context.CreateOffscreen(0, 4, 4));
}

// The same scene through GLX and through EGL. Needs the X display, so it runs in the GLX tier.
class EGLAgainstGLX : public ::testing::Test {
protected:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 90;

    // Builds one scene that both platforms render, so that only the context differs. The lit
    // sphere tests shading, and the turned cube with alpha 0.6 tests depth and blending, where
    // drivers could drift apart.
    void SetUp() override {
        auto* light = mScene.ObjectRoot()->CreateChild<TGLLightSource>();
        light->Position()->SetPointXYZ(3, 5, 8);
        auto* sphere = mScene.ObjectRoot()->CreateChild<TSphere>();
        sphere->Position()->SetPointXYZ(-0.8f, 0, 0);
        sphere->Material()->FrontProperties()->Diffuse()->SetColorValue({0.9f, 0.3f, 0.1f, 1});
        auto* cube = mScene.ObjectRoot()->CreateChild<TCube>();
        cube->Position()->SetPointXYZ(0.9f, 0.2f, -0.5f);
        cube->SetTurnAngle(30);
        cube->SetPitchAngle(20);
        cube->Material()->FrontProperties()->Diffuse()->SetColorValue({0.2f, 0.5f, 0.9f, 0.6f});
        cube->Material()->SetBlendingMode(bmTransparency);
        mCamera = mScene.CameraRoot()->CreateChild<TGLCamera>();
        mCamera->Position()->SetPointXYZ(0, 1, 5);
        mCamera->SetTargetObject(sphere);
    }
    // The platform choice outlives the test object. Resetting it here also covers a test that
    // stops early at a failed assertion.
    void TearDown() override { SetOffscreenGLPlatform(glpAuto); }

    // One frame through a new memory viewer on the platform, and the class that served it.
    const TClassInfo* Render(TGLPlatform platform, TGLBitmap32& frame) {
        // Has to come before the viewer renders, since the choice decides which context class its
        // buffer gets.
        SetOffscreenGLPlatform(platform);
        TGLMemoryViewer viewer(nullptr);
        viewer.SetWidth(kWidth);
        viewer.SetHeight(kHeight);
        viewer.SetCamera(mCamera);
        // The lowest byte is red: 0x00406080 means red 0x80, green 0x60, blue 0x40, the values the
        // background count looks for.
        viewer.Buffer()->SetBackgroundColor(0x00406080);
        viewer.RenderToBitmap(frame);
        // The viewer and its context end with this call, but the class information belongs to the
        // class, so its address can still be compared.
        return &viewer.Buffer()->RenderingContext()->ClassType();
    }

    TGLScene mScene{nullptr};
    TGLCamera* mCamera = nullptr;
};

TEST_F(EGLAgainstGLX, TheSameSceneGivesTheSamePictureWithinTheTolerance) {
    TGLBitmap32 glx, egl;
    EXPECT_EQ(Render(glpGLX, glx), &TGLXContext::StaticClass());
    EXPECT_EQ(Render(glpEGL, egl), &TEGLRenderingContext::StaticClass());
    // These sizes stop the test when wrong, since the loop below reads both pictures at the same
    // positions.
    ASSERT_EQ(glx.Width(), kWidth);
    ASSERT_EQ(egl.Width(), kWidth);
    ASSERT_EQ(glx.Height(), egl.Height());
    // The tolerance of the renderer's own comparisons: every channel within 2/255, at most
    // 0.1 % of the pixels more than 1/255 apart.
    int worst = 0, offByMore = 0, background = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto a = testing::PixelAt(glx, x, y), b = testing::PixelAt(egl, x, y);
            // The largest difference among red, green and blue decides for the pixel; alpha is not
            // compared.
            const int d = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            worst = std::max(worst, d);
            if (d > 1) ++offByMore;
            if (a.r == 0x80 && a.g == 0x60 && a.b == 0x40) ++background;
        }
    }
    EXPECT_LE(worst, 2);
    // The picture has 120 * 90 = 10800 pixels, so integer division allows 10 of them to differ by
    // 2.
    EXPECT_LE(offByMore, kWidth * kHeight / 1000);
    EXPECT_GT(background, 0) << "the background shows";
    // Two empty pictures would agree perfectly. Requiring some background but fewer than 9720 such
    // pixels makes sure that the objects were drawn; only the GLX picture is counted, as the EGL
    // one must match it.
    EXPECT_LT(background, kWidth * kHeight * 9 / 10) << "and the objects too";
}

}  // namespace
}  // namespace tovaro
