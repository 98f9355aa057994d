// Real GLX contexts on Mesa under the virtual X display: windows, pixmaps and pbuffers, nested
// activation, sharing, handles across contexts, and the choice of framebuffer configurations.
// A test that cannot get a context fails: the display and the GL library are part of what is
// being tested.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/platform/GLXContext.h>
#include <tovaro/platform/X11Display.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovaro {
namespace {

using Pixel = std::array<int, 4>;

// Returns a context that holds wishes only. It has no platform context until the test calls
// CreateOnDevice or CreateOffscreen, so it can first be handed to TTestWindow for the choice of
// the visual.
std::unique_ptr<TGLXContext> NewGLXContext(bool doubleBuffered = true) {
    auto context = std::make_unique<TGLXContext>();
    context->SetContextFlags(doubleBuffered ? TRenderContextFlags{rcfDoubleBuffered}
                                            : TRenderContextFlags{});
    context->SetColorBitCount(24);
    context->SetDepthBitCount(24);
    return context;
}

// An X window made with the visual the context asks for; declared before the context, so the
// context goes first.
class TTestWindow {
public:
    // Goes from the visual ID chosen for the wishes to its XVisualInfo, which supplies the Visual
    // pointer and depth that XCreateWindow needs. The ID alone is enough as a search key, as
    // VisualIDMask limits the match to that field.
    TTestWindow(const TGLContext& wishes, int width, int height) : mDisplay(X11Display()) {
        const TGLXContext::TWindowVisual choice = TGLXContext::ChooseWindowVisualFor(wishes);
        XVisualInfo wanted{};
        wanted.visualid = choice.VisualID;
        int n = 0;
        XVisualInfo* info = XGetVisualInfo(mDisplay, VisualIDMask, &wanted, &n);
        if (!info) throw Exception("no visual");
        const Window root = RootWindow(mDisplay, choice.Screen);
        mColormap = XCreateColormap(mDisplay, root, info->visual, AllocNone);
        XSetWindowAttributes attributes{};
        // The chosen visual may differ from the root window's. Such a window cannot inherit its
        // colormap or border from the parent, and X answers BadMatch unless both are given
        // explicitly.
        attributes.colormap = mColormap;
        attributes.border_pixel = 0;
        mWindow = XCreateWindow(mDisplay, root, 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, info->depth, InputOutput,
                                info->visual, CWColormap | CWBorderPixel, &attributes);
        // Freed only now, because the visual and depth were still read from it for the colormap
        // and the window.
        XFree(info);
        XMapWindow(mDisplay, mWindow);
        // Waits until the server has handled the requests, so the window exists before a GLX call
        // names it.
        XSync(mDisplay, False);
    }
    // The window goes before the colormap it uses, and the sync makes sure both requests have been
    // carried out when the destructor returns.
    ~TTestWindow() {
        XDestroyWindow(mDisplay, mWindow);
        XFreeColormap(mDisplay, mColormap);
        XSync(mDisplay, False);
    }
    Window Id() const { return mWindow; }

private:
    Display* mDisplay;
    Window mWindow = 0;
    Colormap mColormap = 0;
};

// Clears with a colour whose channels are exact multiples of 1/255, so the read-back bytes are
// known without rounding questions.
void ClearTo(int r, int g, int b) {
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Needs a current context, and counts x and y from the lower left corner. The caller names the
// buffer because it depends on the drawable: GL_BACK for a double-buffered window, GL_FRONT for a
// pixmap, the queried draw buffer for a pbuffer. The read buffer and pack alignment stay changed
// in that context.
Pixel ReadPixel(GLenum buffer, int x, int y) {
    GLubyte rgba[4] = {};
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// The GLX context current on this thread, as GLX itself reports it.
bool GLXHasCurrentContext() { return glXGetCurrentContext() != nullptr; }

TEST(GLXContextReal, WindowContextClearsTheBackBuffer) {
    auto context = NewGLXContext();
    TTestWindow window(*context, 32, 24);
    context->CreateOnDevice(window.Id());
    ASSERT_TRUE(context->HasPlatformContext());
    EXPECT_FALSE(context->IsOffscreen());
    EXPECT_EQ(context->Drawable(), window.Id());
    // llvmpipe's configurations carry no caveat.
    EXPECT_EQ(context->Acceleration(), haHardware);

    context->MakeCurrent();
    EXPECT_TRUE(GL_VERSION_1_1) << "the first activation reads the GL properties";
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL sets the viewport to the size of the drawable when a context is first made current, so 32
    // by 24 shows that the context is bound to this very window.
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 24);
    ClearTo(51, 102, 204);
    // Opposite corners of the 32 by 24 window, (0, 0) and (31, 23), show that the clear covered
    // all of it. Both are read before PresentFrame, after which the back buffer is undefined.
    EXPECT_EQ(ReadPixel(GL_BACK, 0, 0), (Pixel{51, 102, 204, 255}));
    EXPECT_EQ(ReadPixel(GL_BACK, 31, 23), (Pixel{51, 102, 204, 255}));
    EXPECT_NO_THROW(context->PresentFrame());
    EXPECT_NO_THROW(RaisePendingGLError());
    context->ReleaseCurrent();
    EXPECT_FALSE(GLXHasCurrentContext());

    context->DestroyPlatformContext();
    EXPECT_FALSE(context->HasPlatformContext());
    // Destruction also resets what creation had filled in: the acceleration is unknown again and
    // the drawable is zero.
    EXPECT_EQ(context->Acceleration(), haUnknown);
    EXPECT_EQ(context->Drawable(), 0u);
}

TEST(GLXContextReal, AContextOutlivingItsWindowIsStillDestroyed) {
    auto context = NewGLXContext();
    TGLListHandle list;
    {
        TTestWindow window(*context, 8, 8);
        context->CreateOnDevice(window.Id());
        context->MakeCurrent();
        list.Allocate();
        // Released while the window still lives, so the destruction below starts with no context
        // current and with a list still allocated in this one.
        context->ReleaseCurrent();
    }
    // X gives no warning before a window goes. Whether the driver still binds the context to
    // the dead window or refuses, the destruction must complete.
    try {
        context->DestroyPlatformContext();
    } catch (const EGLContext&) {
    }
    EXPECT_FALSE(context->HasPlatformContext());
    // The handle has to drop its name even if the driver refused to bind the context, as the name
    // means nothing once the context is gone.
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_FALSE(GLXHasCurrentContext());
}

TEST(GLXContextReal, PbufferContextHasTheGivenSize) {
    auto context = NewGLXContext();
    context->CreateOffscreen(0, 16, 8);
    ASSERT_TRUE(context->IsOffscreen());
    EXPECT_NE(context->Acceleration(), haUnknown);
    context->MakeCurrent();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 8);
    ClearTo(255, 0, 51);
    GLint drawBuffer = 0;
    // The configuration found for a pbuffer may have one buffer or two, and reading a buffer that
    // is not there is a GL error. Asking for the draw buffer names the one the clear went to in
    // either case.
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    EXPECT_EQ(ReadPixel(static_cast<GLenum>(drawBuffer), 15, 7), (Pixel{255, 0, 51, 255}));
    context->PresentFrame();  // nothing to show, nothing to fail
    context->ReleaseCurrent();
}

TEST(GLXContextReal, PbufferOfNoSizeIsRefused) {
    auto context = NewGLXContext();
    try {
        // One zero dimension is enough for the refusal; the height of 8 is valid.
        context->CreateOffscreen(0, 0, 8);
        // FAIL() returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "created";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unabled to create pbuffer.");
    }
    EXPECT_FALSE(context->HasPlatformContext());
    // The failed creation must not leave the context in a share group; one that was created is
    // listed in its own group.
    EXPECT_TRUE(context->ShareGroup().empty());
}

TEST(GLXContextReal, PixmapContextDrawsIntoThePixmap) {
    Display* display = X11Display();
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    // The pixmap takes the default depth of the screen, and a GLX pixmap can only be made with a
    // configuration whose visual has the same depth.
    const Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), 8, 8,
                                        static_cast<unsigned>(depth));
    {
        // Double buffering is asked for and ignored: a pixmap has one buffer.
        auto context = NewGLXContext(true);
        context->CreateOnDevice(pixmap);
        EXPECT_NE(context->Drawable(), pixmap) << "rendered through a GLX pixmap";
        context->MakeCurrent();
        ClearTo(0, 255, 102);
        glFinish();
        EXPECT_EQ(ReadPixel(GL_FRONT, 4, 4), (Pixel{0, 255, 102, 255}));
        context->ReleaseCurrent();
    }
    // Freed after the inner block has ended, so the context drawing into the pixmap is already
    // destroyed.
    XFreePixmap(display, pixmap);
    XSync(display, False);
}

TEST(GLXContextReal, ADrawableThatDoesNotExistIsAnOSError) {
    auto context = NewGLXContext();
    try {
        // X reports a bad ID asynchronously, and the default Xlib error handler ends the process.
        // The test expects the failure to come back as an exception that names the drawable in
        // hexadecimal.
        context->CreateOnDevice(0x7ffffff0);
        FAIL() << "created";
    } catch (const EOSError& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid drawable 0x7ffffff0"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(context->HasPlatformContext());
}

// Activations are counted: three calls of MakeCurrent and two of ReleaseCurrent leave a count of
// one, so the same GLX context is still bound. Only the third release unbinds it.
TEST(GLXContextReal, NestedActivationBindsOnce) {
    auto context = NewGLXContext();
    context->CreateOffscreen(0, 4, 4);
    context->MakeCurrent();
    const GLXContext bound = glXGetCurrentContext();
    ASSERT_NE(bound, nullptr);
    context->MakeCurrent();
    context->MakeCurrent();
    context->ReleaseCurrent();
    context->ReleaseCurrent();
    EXPECT_EQ(glXGetCurrentContext(), bound);
    context->ReleaseCurrent();
    EXPECT_FALSE(GLXHasCurrentContext());
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST(GLXContextReal, AContextMovesBetweenThreads) {
    auto context = NewGLXContext();
    context->CreateOffscreen(0, 4, 4);
    Pixel seenOnWorker{};
    bool workerHadContext = false;
    std::thread([&] {
        context->MakeCurrent();
        workerHadContext = CurrentContext() == context.get() && GLXHasCurrentContext();
        ClearTo(102, 51, 255);
        GLint drawBuffer = 0;
        glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        seenOnWorker = ReadPixel(static_cast<GLenum>(drawBuffer), 1, 1);
        // A GLX context can be current in only one thread at a time, so without this release the
        // main thread could not activate it afterwards.
        context->ReleaseCurrent();
    }).join();
    EXPECT_TRUE(workerHadContext);
    EXPECT_EQ(seenOnWorker, (Pixel{102, 51, 255, 255}));
    EXPECT_EQ(CurrentContext(), nullptr) << "the worker's context was never this thread's";

    context->MakeCurrent();
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    // Nothing is cleared on this thread, so the colour can only come from the worker. The clear
    // covered the whole pbuffer, hence another pixel than the worker's serves as well.
    EXPECT_EQ(ReadPixel(static_cast<GLenum>(drawBuffer), 2, 2), (Pixel{102, 51, 255, 255}))
        << "what the worker drew is still there";
    context->ReleaseCurrent();
}

TEST(GLXContextReal, DestroyingUnderAnotherCurrentContextRestoresIt) {
    auto a = NewGLXContext();
    auto b = NewGLXContext();
    a->CreateOffscreen(0, 4, 4);
    b->CreateOffscreen(0, 4, 4);
    // Activated twice, so that the test can tell a restored count of 2 from a plain new
    // activation, which would leave 1.
    b->MakeCurrent();
    b->MakeCurrent();
    const GLXContext bound = glXGetCurrentContext();
    a->DestroyPlatformContext();
    EXPECT_EQ(glXGetCurrentContext(), bound);
    EXPECT_EQ(CurrentContext(), b.get());
    EXPECT_EQ(b->ActivationCount(), 2);
    // Ends both activations in one call, where ReleaseCurrent would be needed twice.
    b->SetCurrentState(false);
    EXPECT_FALSE(GLXHasCurrentContext());
}

TEST(GLXContextReal, ADisplayListMadeInOneContextIsCalledInTheOther) {
    auto a = NewGLXContext();
    auto b = NewGLXContext();
    TTestWindow window(*b, 8, 8);
    a->CreateOffscreen(0, 8, 8);
    b->CreateOnDevice(window.Id());
    // Both platform contexts exist by now, one offscreen and one on a window. Although the call is
    // made on a, the group read from b lists both.
    a->ShareObjectsWith(b.get());
    EXPECT_EQ(b->ShareGroup(), (std::vector<TGLContext*>{a.get(), b.get()}));

    TGLListHandle list;
    a->MakeCurrent();
    list.Allocate();
    ASSERT_NE(list.GLName(), 0u);
    // GL_COMPILE records the commands without running them, so the clear takes effect only when
    // the list is called in b.
    glNewList(list.GLName(), GL_COMPILE);
    ClearTo(204, 153, 0);
    glEndList();
    a->ReleaseCurrent();

    b->MakeCurrent();
    // Black first, so that the colour read below can come only from the list recorded in a.
    ClearTo(0, 0, 0);
    glCallList(list.GLName());
    EXPECT_EQ(ReadPixel(GL_BACK, 3, 3), (Pixel{204, 153, 0, 255}));
    b->ReleaseCurrent();
}

// The stand-alone context class below claims to have a platform context, so the refusal has to
// come from its kind and not from a context that was never created.
TEST(GLXContextReal, SharingWithAnotherKindOfContextIsRefused) {
    class TOtherContext : public TGLContext {
    public:
        // Called from the most derived destructor, as the PlatformDestroy override can no longer
        // be reached by a virtual call once this destructor has finished.
        ~TOtherContext() override { DestroyOnFree(); }
        bool HasPlatformContext() const override { return true; }
        void PresentFrame() override {}

    protected:
        void PlatformMakeCurrent() override {}
        void PlatformReleaseCurrent() override {}
        void PlatformCreate(TGLDeviceHandle) override {}
        void PlatformCreateOffscreen(TGLDeviceHandle, std::int32_t, std::int32_t) override {}
        void PlatformShare(TGLContext*) override {}
        void PlatformDestroy() override {}
    };
    auto context = NewGLXContext();
    context->CreateOffscreen(0, 4, 4);
    TOtherContext other;
    try {
        context->ShareObjectsWith(&other);
        FAIL() << "shared";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Incompatible contexts");
    }
    // The refused sharing leaves the group as it was, with the context as its only member.
    EXPECT_EQ(context->ShareGroup(), std::vector<TGLContext*>{context.get()});
}

// Records in which context its GL object is deleted.
struct TDeletionWitness {
    // Null until a release has run with a context current, so comparing it with an expected
    // context also proves that the release took place.
    TGLContext* deletedIn = nullptr;
    bool deletedWithGLXCurrent = false;
    void Allocate(TGLVirtualHandle*, std::uint32_t& name) { name = glGenLists(1); }
    void Release(TGLVirtualHandle*, std::uint32_t& name) {
        deletedIn = CurrentContext();
        deletedWithGLXCurrent = GLXHasCurrentContext();
        glDeleteLists(name, 1);
    }
};

// Both callbacks keep the address of the witness, so it must outlive the last release of the
// handle. The tests declare the witness before the handle for that reason.
TGLVirtualHandle* Witnessed(TGLVirtualHandle& handle, TDeletionWitness& witness) {
    handle.SetAllocateCallback(TGLVirtualHandleEvent::Bind<&TDeletionWitness::Allocate>(&witness));
    handle.SetReleaseCallback(TGLVirtualHandleEvent::Bind<&TDeletionWitness::Release>(&witness));
    return &handle;
}

// Follows two handles through the end of both contexts in a share group. When a goes, b takes over
// the handles under their old names and nothing is deleted; when b goes too, the names are deleted
// while b is current.
TEST(GLXContextReal, HandlesGoToTheHeirAndDieWithTheLastContext) {
    auto a = NewGLXContext();
    auto b = NewGLXContext();
    a->CreateOffscreen(0, 4, 4);
    b->CreateOffscreen(0, 4, 4);
    b->ShareObjectsWith(a.get());
    TGLListHandle list;
    TDeletionWitness witness;
    TGLVirtualHandle witnessed;
    Witnessed(witnessed, witness);
    a->MakeCurrent();
    list.Allocate();
    witnessed.Allocate();
    glNewList(list.GLName(), GL_COMPILE);
    glEndList();
    a->ReleaseCurrent();
    const std::uint32_t name = list.GLName();

    // Destroys the context object itself, not just its platform context, so the handles may no
    // longer refer to it.
    a.reset();
    EXPECT_EQ(list.OwnerContext(), b.get());
    EXPECT_EQ(list.GLName(), name);
    b->MakeCurrent();
    EXPECT_EQ(glIsList(name), GL_TRUE) << "the name lives on in the heir";
    b->ReleaseCurrent();

    b->DestroyPlatformContext();
    EXPECT_EQ(list.GLName(), 0u);
    EXPECT_EQ(list.OwnerContext(), nullptr);
    EXPECT_EQ(witness.deletedIn, b.get());
    // The test had left no context current, so the destruction must have activated b itself for
    // the release callback, and it must deactivate it again afterwards.
    EXPECT_TRUE(witness.deletedWithGLXCurrent);
    EXPECT_FALSE(GLXHasCurrentContext());
}

TEST(GLXContextReal, ReleaseUnderAnUnrelatedContextDeletesInTheOwner) {
    auto owner = NewGLXContext();
    auto other = NewGLXContext();
    owner->CreateOffscreen(0, 4, 4);
    other->CreateOffscreen(0, 4, 4);
    TDeletionWitness witness;
    TGLVirtualHandle handle;
    Witnessed(handle, witness);
    owner->MakeCurrent();
    handle.Allocate();
    const std::uint32_t name = handle.GLName();
    glNewList(name, GL_COMPILE);
    glEndList();
    owner->ReleaseCurrent();

    other->MakeCurrent();
    const GLXContext otherGLX = glXGetCurrentContext();
    // The name belongs to owner, which is not current and shares nothing with other. The release
    // therefore has to switch to owner, delete there and switch back; the checks compare both
    // GLX's view and the library's own.
    handle.Release();
    EXPECT_EQ(witness.deletedIn, owner.get());
    EXPECT_EQ(glXGetCurrentContext(), otherGLX);
    EXPECT_EQ(CurrentContext(), other.get());
    other->ReleaseCurrent();

    owner->MakeCurrent();
    // Asked with owner current, since the name was never known in other and GL_FALSE there would
    // prove nothing.
    EXPECT_EQ(glIsList(name), GL_FALSE);
    owner->ReleaseCurrent();
}

TEST(GLXContextReal, PropertiesAreReadAgainOnlyAfterANewContext) {
    auto first = NewGLXContext();
    first->CreateOffscreen(0, 4, 4);
    first->MakeCurrent();
    first->ReleaseCurrent();

    // The flags are global, so clearing them makes a later true value proof of a new read. The
    // activation before this has already used up the read that the new context was due.
    ClearAllGLFlags();
    first->MakeCurrent();
    first->ReleaseCurrent();
    EXPECT_FALSE(GLX_VERSION_1_3) << "same configuration: nothing read";

    // A new context forces a read; with the same vendor only the GLX part is read.
    auto second = NewGLXContext();
    second->CreateOffscreen(0, 4, 4);
    second->MakeCurrent();
    EXPECT_TRUE(GLX_VERSION_1_3);
    // Still false from the clearing above, which shows that the GL part was skipped while the GLX
    // part was read.
    EXPECT_FALSE(GL_VERSION_1_1);
    second->ReleaseCurrent();

    // Another context on the same configuration: nothing read.
    ClearAllGLFlags();
    first->MakeCurrent();
    EXPECT_FALSE(GLX_VERSION_1_3);
    ReadGLProperties();  // leave the flags as the other tests expect them
    first->ReleaseCurrent();
}

// glXChooseFBConfig replaced for one test: records each attribute list and finds nothing
// until the call numbered answerFrom (1-based, 0 for never), which goes to the real function.
struct TChooseRecorder {
    // All state is static because the replaced entry point is a plain function pointer and carries
    // no object. Only one recorder may therefore be active at a time.
    static inline std::vector<std::vector<int>> lists;
    static inline int answerFrom = 0;
    static inline decltype(glXChooseFBConfig) real = nullptr;

    static GLXFBConfig* Choose(Display* display, int screen, const int* attributes, int* count) {
        std::vector<int> list;
        // The list holds pairs of attribute and value and ends with a zero in an attribute's
        // place. Stepping by two tests attributes only, so a value of zero, as in GLX_STEREO, 0,
        // does not end the copy. The terminator is not recorded.
        for (const int* a = attributes; *a != 0; a += 2) list.insert(list.end(), {a[0], a[1]});
        lists.push_back(list);
        // The current list is already stored, so the size is the 1-based number of this call. With
        // answerFrom 3, calls one and two find nothing and every call from the third on is passed
        // to the real function.
        if (answerFrom != 0 && static_cast<int>(lists.size()) >= answerFrom)
            return real(display, screen, attributes, count);
        *count = 0;
        return nullptr;
    }

    explicit TChooseRecorder(int from) {
        // The library has to be loaded first, so that the pointer saved below is the real
        // function.
        EXPECT_TRUE(EnsureOpenGLLoaded());
        lists.clear();
        answerFrom = from;
        real = glXChooseFBConfig;
        glXChooseFBConfig = &Choose;
    }
    // Puts the real function back however the scope is left, including by an exception, so later
    // tests are not affected.
    ~TChooseRecorder() { glXChooseFBConfig = real; }
};

TEST(GLXContextReal, ConfigurationChoiceLowersTheWishesInOrder) {
    auto context = std::make_unique<TGLXContext>();
    context->SetContextFlags({rcfDoubleBuffered});
    context->SetColorBitCount(24);
    context->SetDepthBitCount(32);
    context->SetStencilBitCount(8);
    context->SetAntiAliasing(aa4x);
    // The part shared by all the expected lists. It is never lowered: even the last try asks for a
    // window, no stereo and double buffering.
    const std::vector<int> layout{GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_STEREO, 0,
                                  GLX_DOUBLEBUFFER, 1};
    auto with = [&](std::vector<int> tail) {
        std::vector<int> list = layout;
        list.insert(list.end(), tail.begin(), tail.end());
        return list;
    };
    // Six tries in order: depth goes 32, 24, 16, then colour goes 24 to 16. The fifth returns to
    // the full 24 and 32 bits but accepts configurations with a caveat, still without samples. The
    // sixth is the layout alone.
    const std::vector<std::vector<int>> expected{
        with({GLX_CONFIG_CAVEAT, GLX_NONE, GLX_BUFFER_SIZE, 24, GLX_DEPTH_SIZE, 32,
              GLX_STENCIL_SIZE, 8, GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, 4}),
        // Samples dropped together with the first lowering of the depth.
        with({GLX_CONFIG_CAVEAT, GLX_NONE, GLX_BUFFER_SIZE, 24, GLX_DEPTH_SIZE, 24,
              GLX_STENCIL_SIZE, 8}),
        with({GLX_CONFIG_CAVEAT, GLX_NONE, GLX_BUFFER_SIZE, 24, GLX_DEPTH_SIZE, 16,
              GLX_STENCIL_SIZE, 8}),
        with({GLX_CONFIG_CAVEAT, GLX_NONE, GLX_BUFFER_SIZE, 16, GLX_DEPTH_SIZE, 16,
              GLX_STENCIL_SIZE, 8}),
        with({GLX_BUFFER_SIZE, 24, GLX_DEPTH_SIZE, 32, GLX_STENCIL_SIZE, 8}),
        // The last resort: the buffer layout alone.
        layout,
    };
    {
        // Zero means that no call is ever answered, so the search runs through all its tries
        // before it gives up with an exception.
        TChooseRecorder choose(0);
        EXPECT_THROW(context->ChooseWindowVisual(), EOSError);
        EXPECT_EQ(TChooseRecorder::lists, expected);
    }
    {
        // Found at the third try: 16 depth bits at least.
        TChooseRecorder choose(3);
        // The constructor chooses a visual for the context's wishes, which runs the search once
        // and stops at the third list.
        TTestWindow window(*context, 4, 4);
        EXPECT_EQ(TChooseRecorder::lists.size(), 3u);
        // Emptying the lists also restarts the call count, so the search made by CreateOnDevice is
        // again refused twice and answered at its third try.
        TChooseRecorder::lists.clear();
        context->CreateOnDevice(window.Id());
        // The window's own choice goes the same way, and the visual it was made with fits.
        EXPECT_EQ(TChooseRecorder::lists,
                  std::vector<std::vector<int>>(expected.begin(), expected.begin() + 3));
        context->MakeCurrent();
        GLint depthBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        // GLX_DEPTH_SIZE is a minimum, so the configuration found for the third list may have more
        // than 16 bits.
        EXPECT_GE(depthBits, 16);
        context->ReleaseCurrent();
        // The context is declared outside this block and would outlive the window, so its platform
        // context is destroyed here explicitly.
        context->DestroyPlatformContext();
    }
}

TEST(GLXContextReal, AWishNoConfigurationMeetsStillGetsALayoutMatch) {
    // No driver offers 13 auxiliary buffers; the last resort keeps only the buffer layout.
    auto context = NewGLXContext();
    context->SetAuxBufferCount(13);
    // The visual for the window and the configuration for the context are chosen in separate
    // searches, so the fallback has to succeed in both.
    TTestWindow window(*context, 4, 4);
    context->CreateOnDevice(window.Id());
    EXPECT_TRUE(context->HasPlatformContext());
}

}  // namespace
}  // namespace tovaro
