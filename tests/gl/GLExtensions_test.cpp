// Version parsing, extension-token matching, library loading failures and the small platform
// helpers: everything of the binding that needs no GL.
#include <tovaro/gl/GLExtensions.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <ctime>

#include <tovaro/base/Exceptions.h>
#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLCrossPlatform.h>

namespace tovaro {
namespace {

// Only digits that touch the first dot count: the run ending right before it is the major number,
// the run starting right after it the minor. "1.5.0 NVIDIA 7.2.1" gives 1 and 5, because the
// second dot ends the minor run. If either side fails, both numbers are 0, so "1." yields 0.0 and
// not 1.0.
TEST(ParseVersionNumbers, TakesTheDigitRunsAroundTheFirstDot) {
    struct Case {
        const char* text;
        int major, minor;
    };
    const Case cases[] = {
        {"1.5.0 NVIDIA 7.2.1", 1, 5},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
        {"1.1", 1, 1},
        {"12.34", 12, 34},
        {"OpenGL 2.1 Vendor", 2, 1},     // text before the digits is ignored
        {"v10.2beta", 10, 2},
        {"1.", 0, 0},                     // dot last
        {".5", 0, 0},                     // dot first
        {"15", 0, 0},                     // no dot
        {"", 0, 0},
        {"a.1", 0, 0},                    // no digit before the dot
        {"1.b 2.3", 0, 0},                // only the first dot counts
        {"99999999999.1", 0, 0},          // the major number does not fit
        {"1.99999999999", 0, 0},
    };
    for (const Case& c : cases) {
        const TVersionNumbers v = ParseVersionNumbers(c.text);
        EXPECT_EQ(v.major, c.major) << '"' << c.text << '"';
        EXPECT_EQ(v.minor, c.minor) << '"' << c.text << '"';
    }
}

TEST(HasExtensionToken, LooksOnlyAtTheFirstOccurrenceAndWhatFollowsIt) {
    struct Case {
        const char* name;
        const char* extensions;
        bool found;
    };
    // A match needs a blank or the end of the list right after the first occurrence. In
    // "GL_EXT_abgr_x GL_EXT_abgr" that next character is '_', so the answer is false even though
    // the exact token comes later. A blank put in front of the name forces a left boundary, which
    // is what rejects "WGL_ARB_multisample".
    const Case cases[] = {
        {"GL_EXT_abgr", "GL_EXT_bgra GL_EXT_abgr", true},        // at the end
        {"GL_EXT_abgr", "GL_EXT_abgr GL_EXT_bgra", true},        // followed by a blank
        {"GL_EXT_abgr", "GL_EXT_abgr_x GL_EXT_abgr", false},     // first occurrence is longer
        {"GL_EXT_abgr", "GL_EXT_abgrGL_EXT_bgra", false},
        {"GL_EXT_abgr", "XGL_EXT_abgr", true},                   // the character before is not examined
        {"GL_EXT_abgr", "", false},
        {" GL_ARB_multisample", "GL_ARB_multisample GL_EXT_abgr", false},  // first token: missed
        {" GL_ARB_multisample", "GL_EXT_abgr GL_ARB_multisample", true},
        {" GL_ARB_multisample", "WGL_ARB_multisample GL_EXT_abgr", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasExtensionToken(c.name, c.extensions), c.found)
            << '"' << c.name << "\" in \"" << c.extensions << '"';
}

TEST(LoadOpenGLLibraries, FailsCleanlyWhenALibraryIsMissing) {
    EXPECT_FALSE(LoadOpenGLLibraries("libTovaroNoSuchGL.so.1", "libTovaroNoSuchGLU.so.1"));
    EXPECT_FALSE(OpenGLLibrariesLoaded());
    EXPECT_EQ(GLLibraryHandle, nullptr);
    EXPECT_EQ(GLULibraryHandle, nullptr);
    // One entry point from each library stands for the rest: a failed load must leave them null
    // along with the handles.
    EXPECT_EQ(glBegin, nullptr);
    EXPECT_EQ(gluNewQuadric, nullptr);
    EXPECT_NE(LastLibraryLoadError().find("libTovaroNoSuchGL.so.1"), std::string::npos)
        << LastLibraryLoadError();
    // The flags stay as they are without a context, and reading them cannot crash.
    ReadGLProperties();
    EXPECT_TRUE(GL_VERSION_1_0);
    EXPECT_FALSE(GL_VERSION_1_1);
    EXPECT_FALSE(GLU_VERSION_1_1);
    // The flags are shared by the whole process, so they are cleared for the tests that follow.
    ClearAllGLFlags();
}

TEST(AllGLFlags, NamesEveryFlagOnce) {
    std::set<std::string> names;
    for (const TGLFlag& f : AllGLFlags()) {
        // insert() reports false in second when the name is already in the set, which exposes a
        // duplicate.
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
    }
    // 6 version flags, the 156 GL and 3 GLU extensions the engine reads, 7 GLX flags.
    EXPECT_EQ(names.size(), 6u + 156u + 3u + 7u);
    EXPECT_TRUE(names.count("GL_ARB_multitexture"));
    EXPECT_TRUE(names.count("GLU_EXT_TEXTURE"));
    EXPECT_TRUE(names.count("GLX_EXT_swap_control"));
}

TEST(PlatformHelpers, ColourBytes) {
    // Red sits in the lowest byte, green in the next and blue in the third.
    EXPECT_EQ(RedByteOf(0x00332211), 0x11);
    EXPECT_EQ(GreenByteOf(0x00332211), 0x22);
    EXPECT_EQ(BlueByteOf(0x00332211), 0x33);
    // With all bits set, a shift by 16 alone would leave 0xFFFF, so this checks that the top byte
    // is masked off.
    EXPECT_EQ(BlueByteOf(0xFFFFFFFF), 0xFF);
}

TEST(PlatformHelpers, HighResolutionCounterCountsNanosecondsForward) {
    std::int64_t frequency = 0;
    ReadHighResFrequency(frequency);
    // At 1000000000 ticks per second, a difference of two counter values is directly a time in
    // nanoseconds.
    EXPECT_EQ(frequency, 1000000000);
    std::int64_t first = 0;
    std::int64_t second = 0;
    ReadHighResCounter(first);
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
    ReadHighResCounter(second);
    EXPECT_GE(second - first, 2000000);
    // The pause is 2 ms. The wide limit of 2 s tolerates a busy machine but still catches a
    // counter in the wrong unit.
    EXPECT_LT(second - first, 2000000000);
}

TEST(PlatformHelpers, RaiseLastSystemErrorCarriesCodeAndText) {
    errno = ENOENT;
    try {
        RaiseLastSystemError();
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "System Error. Code: 2.\n" + std::string(std::strerror(ENOENT)));
    }
    // With errno at 0 there is no code to report, so a fixed text is expected. The inner handler
    // checks it and rethrows, so that EXPECT_THROW can check the type as well.
    errno = 0;
    EXPECT_THROW(
        {
            try {
                RaiseLastSystemError();
            } catch (const EOSError& e) {
                EXPECT_EQ(e.Message(), "A call to an OS function failed");
                throw;
            }
        },
        EOSError);
}

TEST(PlatformHelpers, ScreenColorDepthAsksTheHook) {
    EXPECT_EQ(ScreenColorDepth(), 24);
    ScreenColorDepthHook = [] { return 16; };
    EXPECT_EQ(ScreenColorDepth(), 16);
    // The hook is global and would otherwise change the depth seen by later tests.
    ScreenColorDepthHook = nullptr;
}

TEST(PlatformHelpers, FreeAndClearClearsBeforeTheDestructorRuns) {
    // The type is declared ahead so that the static pointer can exist before the destructor that
    // reads it. Both variables are static because a local class cannot use automatic variables of
    // its function.
    struct TWatched;
    static std::unique_ptr<TWatched>* reference = nullptr;
    static bool sawCleared = false;
    struct TWatched {
        ~TWatched() { sawCleared = reference && !*reference; }
    };
    std::unique_ptr<TWatched> object = std::make_unique<TWatched>();
    reference = &object;
    FreeAndClear(object);
    EXPECT_TRUE(sawCleared);
    EXPECT_EQ(object, nullptr);
    reference = nullptr;
}

}  // namespace
}  // namespace tovaro
