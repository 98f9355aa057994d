// The choice between GLX and EGL for off-screen contexts, and the context manager following it:
// no X server or GL needed (the contexts are only constructed).
#include <tovaro/platform/GLPlatform.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/platform/EGLRenderingContext.h>
#include <tovaro/platform/GLXContext.h>
#include "support/NullGLContext.h"

namespace tovaro {

// A context class a test registers in place of the platform's.
class TStandInContext : public testing::TNullGLContext {
    TOVARO_CLASS(TStandInContext)
};
// The function makes an instance without the caller knowing the type, which lets the context
// manager create a class that it knows only from its registration.
TOVARO_DEFINE_CLASS_INFO(TStandInContext, testing::TNullGLContext,
                         [](TObject*) -> TObject* { return new TStandInContext(); })

namespace {

// Case does not matter, but the text must match as a whole: "egl " with a trailing space is
// refused, not trimmed.
TEST(GLPlatformChoice, NamesAreParsed) {
    struct Case {
        const char* text;
        bool known;
        TGLPlatform platform;
    };
    const Case cases[] = {{"egl", true, glpEGL}, {"EGL", true, glpEGL}, {"glx", true, glpGLX},
                          {"Glx", true, glpGLX}, {"auto", true, glpAuto}, {"", true, glpAuto},
                          {"wayland", false, glpAuto}, {"egl ", false, glpAuto}};
    for (const Case& c : cases) {
        TGLPlatform platform = glpAuto;
        EXPECT_EQ(ParseGLPlatform(c.text, platform), c.known) << c.text;
        // For an unknown name only the returned false is checked; nothing is asserted about what
        // the platform variable then holds.
        if (c.known) {
            EXPECT_EQ(platform, c.platform) << c.text;
        }
    }
}

// An automatic choice asks GLX first and goes on to EGL only if GLX names a problem. In the case
// without an X display both are asked once and EGL is chosen. A forced platform is returned
// without asking, even where its probe would have named a problem, so the error shows up later,
// when a context is made.
TEST(GLPlatformChoice, GLXWhenItServesElseEGLElseBothProblemsNamed) {
    struct Case {
        const char* what;
        TGLPlatform requested;
        const char* glxProblem;
        const char* eglProblem;
        TGLPlatform expected;  // glpAuto: the choice fails
        int glxAsked, eglAsked;
    };
    const Case cases[] = {
        {"GLX serves", glpAuto, "", "", glpGLX, 1, 0},
        {"no X display", glpAuto, "Cannot open X display \"\"", "", glpEGL, 1, 1},
        {"neither", glpAuto, "Cannot open X display \"\"", "libEGL.so.1: not found", glpAuto, 1, 1},
        {"EGL forced, nothing asked", glpEGL, "", "broken", glpEGL, 0, 0},
        {"GLX forced without X", glpGLX, "Cannot open X display \"\"", "", glpGLX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int glxAsked = 0, eglAsked = 0;
        // The probes count their calls, because the result alone would not show whether EGL was
        // tried needlessly.
        auto glx = [&] { ++glxAsked; return std::string(c.glxProblem); };
        auto egl = [&] { ++eglAsked; return std::string(c.eglProblem); };
        if (c.expected == glpAuto) {
            try {
                ChooseOffscreenGLPlatform(c.requested, glx, egl);
                ADD_FAILURE() << "chose one";
            } catch (const EOSError& e) {
                // The message must carry both reasons, since either platform would have been
                // enough and the user may be able to repair either one.
                EXPECT_EQ(e.Message(), std::string("No OpenGL for off-screen rendering: GLX: ") + c.glxProblem +
                                           "; EGL: " + c.eglProblem);
            }
        } else {
            EXPECT_EQ(ChooseOffscreenGLPlatform(c.requested, glx, egl), c.expected);
        }
        // Compared after a failed choice too, where both probes must have been asked once.
        EXPECT_EQ(glxAsked, c.glxAsked);
        EXPECT_EQ(eglAsked, c.eglAsked);
    }
}

// The environment variable and the program's own setting belong to the whole process, so each test
// puts both back for the tests after it.
class GLPlatformRequest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string, because the pointer from getenv may become invalid when the tests
        // change the environment.
        if (const char* v = std::getenv("TOVARO_GL_PLATFORM")) mSaved = v;
    }
    void TearDown() override {
        SetOffscreenGLPlatform(glpAuto);
        // A variable that was not set is removed again rather than set to some value, which is why
        // the saved text is optional.
        if (mSaved) setenv("TOVARO_GL_PLATFORM", mSaved->c_str(), 1);
        else unsetenv("TOVARO_GL_PLATFORM");
    }
    std::optional<std::string> mSaved;
};

TEST_F(GLPlatformRequest, TheProgramOverridesTheEnvironmentWhichMustNameAPlatform) {
    unsetenv("TOVARO_GL_PLATFORM");
    EXPECT_EQ(RequestedOffscreenGLPlatform(), glpAuto);
    setenv("TOVARO_GL_PLATFORM", "egl", 1);
    EXPECT_EQ(RequestedOffscreenGLPlatform(), glpEGL);
    SetOffscreenGLPlatform(glpGLX);
    EXPECT_EQ(RequestedOffscreenGLPlatform(), glpGLX);
    // Back to automatic, the program no longer overrides anything, so the environment is read
    // again and its bad value is noticed.
    SetOffscreenGLPlatform(glpAuto);
    setenv("TOVARO_GL_PLATFORM", "vulkan", 1);
    try {
        RequestedOffscreenGLPlatform();
        ADD_FAILURE() << "accepted";
    } catch (const EOSError& e) {
        EXPECT_STREQ(e.what(), "TOVARO_GL_PLATFORM must be \"egl\" or \"glx\", not \"vulkan\"");
    }
}

// Only off-screen contexts follow the chosen platform: with EGL selected, a window's context is
// still GLX. Platforms are forced in all cases, so nothing is probed and no X server is needed.
TEST_F(GLPlatformRequest, TheManagerMakesWindowsGLXAndOffscreenContextsOfTheChosenPlatform) {
    struct Case {
        TGLPlatform platform;
        TGLContextUse use;
        const TClassInfo* expected;
    };
    const Case cases[] = {
        {glpEGL, cuOnDevice, &TGLXContext::StaticClass()},
        {glpEGL, cuOffscreen, &TEGLRenderingContext::StaticClass()},
        {glpGLX, cuOffscreen, &TGLXContext::StaticClass()},
        {glpGLX, cuOnDevice, &TGLXContext::StaticClass()},
    };
    for (const Case& c : cases) {
        SetOffscreenGLPlatform(c.platform);
        std::unique_ptr<TGLContext> context = ContextManager->NewContext(c.use);
        ASSERT_NE(context, nullptr);
        // Class descriptions are compared by address, as there is one for each class.
        EXPECT_EQ(&context->ClassType(), c.expected) << int(c.platform) << " " << int(c.use);
    }
}

TEST_F(GLPlatformRequest, AClassRegisteredInPlaceOfThePlatformsIsStillWhatTheManagerMakes) {
    // A copy of the list, since the loop below takes classes out of the registry while going
    // through it.
    const auto saved = RegisteredContextClasses();
    for (const TClassInfo* c : saved) UnRegisterContextClass(*c);
    RegisterContextClass(TStandInContext::StaticClass());
    // With one class there is nothing to choose: the choice, which would raise here, is not made.
    setenv("TOVARO_GL_PLATFORM", "bogus", 1);
    std::unique_ptr<TGLContext> context;
    // Deliberately not an assertion that ends the test: the registry must be put back below even
    // if this throws.
    EXPECT_NO_THROW(context = ContextManager->NewContext(cuOffscreen));
    UnRegisterContextClass(TStandInContext::StaticClass());
    // The platform's classes return in their former order before the first ASSERT, which could
    // leave the test early and so deprive later tests of them.
    for (const TClassInfo* c : saved) RegisterContextClass(*c);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(&context->ClassType(), &TStandInContext::StaticClass());
}

// EGL expects pairs of name and value ended by EGL_NONE. Traced: depth 24 and stencil 8 go in
// before the terminator, setting the depth replaces 24 by 16 in place instead of adding a second
// pair, and removing the stencil drops its name and value together, which leaves depth, 16 and the
// terminator.
TEST(EGLContextAttributes, StartAsTheTerminatorAloneAndKeepIt) {
    TEGLRenderingContext context;
    EXPECT_EQ(context.IntAttributeList(), std::vector<int>{EGL_NONE});
    context.AppendIntAttribute(EGL_DEPTH_SIZE, 24);
    context.AppendIntAttribute(EGL_STENCIL_SIZE, 8);
    context.SetIntAttribute(EGL_DEPTH_SIZE, 16);
    context.RemoveIntAttribute(EGL_STENCIL_SIZE);
    EXPECT_EQ(context.IntAttributeList(), (std::vector<int>{EGL_DEPTH_SIZE, 16, EGL_NONE}));
}

}  // namespace
}  // namespace tovaro
