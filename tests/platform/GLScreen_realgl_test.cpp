// The display-mode table and switches over XRandR on the virtual display, with modes added to it
// for the test; and the desktop mode coming back when a process that switched it ends without
// restoring it: killed by SIGTERM or SIGINT, ended by an uncaught exception, or by exit().
//
// These cases change the size of the shared virtual display: their suites are named ScreenMode*,
// which the test build runs with nothing beside them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "GLScreenRandRModes.h"
#include <tovaro/base/Classes.h>
#include <tovaro/platform/GLScreen.h>
#include <tovaro/platform/X11Display.h>

extern char** environ;

namespace tovaro {
namespace {

using test::ServerScreenSize;
using test::TRandRModes;

const std::vector<std::pair<int, int>> kAddedSizes = {{640, 480}, {800, 600}, {1024, 768}};

// A fresh XRandR layer on a display that offers the added sizes.
class ScreenModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = X11Display();
        const std::string failure = modes.Add(kAddedSizes);
        ASSERT_EQ(failure, "");
        desktop = modes.Desktop();
        mPrevious = SetDisplayModeLayer(nullptr);
        EnumerateVideoModes();
    }
    void TearDown() override {
        if (CurrentVideoMode() != 0) RestoreDesktopMode();
        SetDisplayModeLayer(std::move(mPrevious));
        modes.Remove();
        EXPECT_EQ(ServerScreenSize(display), desktop) << "the screen is left as it was found";
    }

    static int IndexOf(int width, int height) {
        for (int i = 1; i < VideoModeCount(); ++i) {
            const TVideoMode& m = VideoModes()[static_cast<std::size_t>(i)];
            if (m.ModeWidth == width && m.ModeHeight == height) return i;
        }
        return 0;
    }

    Display* display = nullptr;
    TRandRModes modes{X11Display()};
    std::pair<int, int> desktop;

private:
    std::unique_ptr<TDisplayModeLayer> mPrevious;
};

using ScreenModeXRandR = ScreenModeTest;

TEST_F(ScreenModeXRandR, TheTableListsTheScreensSizesAtTheBitsOfItsPixels) {
    // The virtual display is 24 bits deep, which its pixmap formats store in 32 bits a pixel.
    const TVideoMode& entry0 = VideoModes()[0];
    EXPECT_EQ(entry0.ModeWidth, desktop.first);
    EXPECT_EQ(entry0.ModeHeight, desktop.second);
    EXPECT_EQ(entry0.ModeBits, 32);
    EXPECT_EQ(entry0.ModeText, "default");
    for (auto [w, h] : kAddedSizes) {
        const int index = IndexOf(w, h);
        ASSERT_GT(index, 0) << w << " x " << h << " not listed";
        EXPECT_EQ(VideoModes()[static_cast<std::size_t>(index)].ModeBits, 32);
        EXPECT_EQ(VideoModes()[static_cast<std::size_t>(index)].ModeText,
                  std::to_string(w) + " x " + std::to_string(h) + ", 32 bpp");
    }
    EXPECT_GT(IndexOf(desktop.first, desktop.second), 0) << "the desktop's own size is a mode too";
    EXPECT_EQ(VideoModeCount(), 1 + 1 + static_cast<int>(kAddedSizes.size()))
        << "each size once, and none of the low resolutions the server does not have";
    EXPECT_EQ(FindVideoMode(1000, 700, 32), IndexOf(1024, 768));
    EXPECT_EQ(FindVideoMode(800, 600, 16), IndexOf(800, 600)) << "32 bits serve a wish for 16";
}

TEST_F(ScreenModeXRandR, ASwitchChangesTheServersSizeAndXlibsAndRestoringUndoesIt) {
    const int index = IndexOf(800, 600);
    ASSERT_GT(index, 0);
    ASSERT_TRUE(SwitchToVideoMode(index));
    EXPECT_EQ(CurrentVideoMode(), index);
    EXPECT_EQ(ServerScreenSize(display), (std::pair{800, 600}));
    EXPECT_EQ(DisplayWidth(display, DefaultScreen(display)), 800) << "Xlib's copy of the size follows";
    EXPECT_EQ(DisplayModeLayer().CurrentMode(), (TDisplayMode{800, 600, 32}));

    // A size the server does not have is refused and changes nothing.
    EXPECT_FALSE(DisplayModeLayer().SwitchMode({333, 222, 32}));
    EXPECT_FALSE(DisplayModeLayer().SwitchMode({640, 480, 16})) << "the depth cannot change";
    EXPECT_EQ(ServerScreenSize(display), (std::pair{800, 600}));

    RestoreDesktopMode();
    EXPECT_EQ(CurrentVideoMode(), 0);
    EXPECT_EQ(ServerScreenSize(display), desktop);
    EXPECT_EQ(DisplayWidth(display, DefaultScreen(display)), desktop.first);
}

// ---- Ends of a process that switched the display ----

constexpr const char* kChildVariable = "TOVARO_SCREEN_MODE_CHILD";
constexpr const char* kSwitchedMarker = "TOVARO-DISPLAY-SWITCHED";

// Runs in the child process only (the parent starts this executable with a filter for it and
// the variable set); skipped in a normal run, where the build does not list it either.
TEST(ScreenModeChild, SwitchesToEightHundredBySixHundredThenEnds) {
    const char* how = std::getenv(kChildVariable);
    if (!how) GTEST_SKIP() << "started by ScreenModeSignals only";
    EnumerateVideoModes();
    int index = 0;
    for (int i = 1; i < VideoModeCount(); ++i)
        if (VideoModes()[static_cast<std::size_t>(i)].ModeWidth == 800 &&
            VideoModes()[static_cast<std::size_t>(i)].ModeHeight == 600)
            index = i;
    ASSERT_GT(index, 0);
    ASSERT_TRUE(SwitchToVideoMode(index));
    std::printf("\n%s\n", kSwitchedMarker);
    std::fflush(stdout);
    const std::string end = how;
    // A child that ends by itself waits for the parent to have seen the switched display.
    if (end != "wait") {
        char go = 0;
        while (read(STDIN_FILENO, &go, 1) < 0 && errno == EINTR) {
        }
    }
    if (end == "exception") {
        std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
    } else if (end == "exit") {
        std::exit(3);
    }
    for (;;) pause();  // until the parent's signal
}

class ScreenModeSignals : public ScreenModeTest {
protected:
    struct TChild {
        pid_t pid = -1;
        int output = -1;  // its standard output
        int input = -1;   // its standard input: a byte lets a child that ends by itself go on
    };

    TChild Start(const std::string& how) {
        // A child that died early must fail the case, not end this process through its pipe.
        signal(SIGPIPE, SIG_IGN);
        int pipeFds[2], inputFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        EXPECT_EQ(pipe(inputFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_adddup2(&actions, inputFds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, inputFds[1]);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
        env.push_back(std::string(kChildVariable) + "=" + how);
        // A child that ends through exit() would report the X connection it never closed.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=ScreenModeChild.*";
        char exe[] = "/proc/self/exe";
        char* argv[] = {exe, filter.data(), nullptr};
        TChild child;
        EXPECT_EQ(posix_spawn(&child.pid, exe, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        close(inputFds[0]);
        child.output = pipeFds[0];
        child.input = inputFds[1];
        return child;
    }

    // Reads the child's output until it says it switched; false when it ends first or after a
    // minute, so a child that cannot switch fails the test instead of hanging it.
    static bool WaitForSwitch(const TChild& child, std::string& output) {
        char buffer[512];
        for (int waited = 0; waited < 600 && output.find(kSwitchedMarker) == std::string::npos;) {
            pollfd fd{child.output, POLLIN, 0};
            const int ready = poll(&fd, 1, 100);
            if (ready == 0) {
                ++waited;
                continue;
            }
            const ssize_t n = read(child.output, buffer, sizeof buffer);
            if (n <= 0) return false;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        return output.find(kSwitchedMarker) != std::string::npos;
    }

    static int Wait(TChild& child) {
        int status = 0;
        while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
        }
        close(child.output);
        close(child.input);
        return status;
    }
};

TEST_F(ScreenModeSignals, TheDesktopModeComesBackWhenTheProcessEndsSwitched) {
    struct Case {
        const char* how;
        int signal;       // what ends the child: a signal sent, or 0 for its own end
        int endSignal;    // the signal it dies of, or 0 for a normal exit
        int exitStatus;
    };
    const Case cases[] = {
        {"wait", SIGTERM, SIGTERM, 0},
        {"wait", SIGINT, SIGINT, 0},
        {"wait", SIGHUP, SIGHUP, 0},
        {"exception", 0, SIGABRT, 0},
        {"exit", 0, 0, 3},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.how) + (c.signal ? std::string(" ") + strsignal(c.signal) : "");
        TChild child = Start(c.how);
        ASSERT_GT(child.pid, 0) << what;
        std::string output;
        const bool switched = WaitForSwitch(child, output);
        if (switched) {
            EXPECT_EQ(ServerScreenSize(display), (std::pair{800, 600})) << what;
            if (c.signal) kill(child.pid, c.signal);
            else EXPECT_EQ(write(child.input, "\n", 1), 1);
        } else {
            kill(child.pid, SIGKILL);
        }
        const int status = Wait(child);
        ASSERT_TRUE(switched) << what << ": the child did not switch:\n" << output;
        if (c.endSignal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.endSignal)
                << what << ": status " << status << "\n" << output;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitStatus)
                << what << ": status " << status << "\n" << output;
        }
        EXPECT_EQ(ServerScreenSize(display), desktop) << what << ": the desktop mode came back";
        // Whatever the child left, the next case starts from the desktop.
        if (ServerScreenSize(display) != desktop) test::SetServerScreenSize(display, desktop.first, desktop.second);
    }
}

}  // namespace
}  // namespace tovaro
