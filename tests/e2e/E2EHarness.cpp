/*
 * Runs a program as a child process with its output in a log file, and finds, captures and closes
 * its window over a separate X connection. The window functions share the connection that
 * TestDisplay opens. The process methods share mPid, mStatus and mExited: whichever call reaps the
 * child sets the flag, so that a process id the system may have reused is not waited for or killed
 * later. The waits poll and count only their sleeps, so real time can exceed the given timeout.
 */
#include "E2EHarness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

extern char** environ;

namespace tovaro::e2e {

namespace {

Display* Dpy() { return static_cast<Display*>(TestDisplay()); }

// Xlib's default handler ends the process on an error. With this one a failed request returns to
// its caller, which sees a zero or null result.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string WindowName(Display* d, Window w) {
    XTextProperty prop;
    std::string name;
    if (XGetWMName(d, w, &prop) && prop.value) {
        name.assign(reinterpret_cast<char*>(prop.value), prop.nitems);
        XFree(prop.value);
    }
    return name;
}

// Searches depth first, testing a window before its children, so a client that a window manager
// has put inside a frame is found too. The title may match anywhere in the name; an empty title
// matches the first viewable window, normally the root. A window that vanishes during the search
// counts as no match.
Window FindByName(Display* d, Window w, const std::string& title) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, w, &attrs)) return 0;
    if (attrs.map_state == IsViewable && WindowName(d, w).find(title) != std::string::npos) return w;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = FindByName(d, children[i], title);
    if (children) XFree(children);
    return found;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

void* TestDisplay() {
    // The initialiser runs once, so a failed open also stays null for the rest of the process.
    static Display* display = [] {
        Display* d = XOpenDisplay(nullptr);
        if (d) XSetErrorHandler(IgnoreXError);  // windows of the program under test may vanish
        return d;
    }();
    return display;
}

int TScreenshot::DifferenceCount(const TScreenshot& other, int tolerance) const {
    // With different sizes every pixel of this picture counts as changed. A failed capture has no
    // pixels and so gives 0, which WaitForChange does not take for a change when minPixels is
    // positive.
    if (width != other.width || height != other.height) return width * height;
    int n = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const TRgb a = pixels[i], b = other.pixels[i];
        if (std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance || std::abs(a.b - b.b) > tolerance)
            ++n;
    }
    return n;
}

void TScreenshot::SavePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (const TRgb& p : pixels) {
        const char c[3] = {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b)};
        out.write(c, 3);
    }
}

TProgram::TProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, const std::string& logPath)
    : mLogPath(logPath) {
    std::vector<std::string> argStrings{path};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into argStrings, which must not change or go away before posix_spawn; envp
    // depends on envStrings likewise.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    // An entry given here replaces the inherited one of the same name (getenv takes the first).
    auto overridden = [&env](const char* entry) {
        const char* eq = std::strchr(entry, '=');
        const std::size_t length = eq ? static_cast<std::size_t>(eq - entry) : std::strlen(entry);
        // For the inherited entry "DISPLAY=:0" the length is 7, so "DISPLAY=:987" matches, while
        // "DISPLAYX=1" fails the test for '=' at index 7.
        for (const std::string& e : env)
            if (e.size() > length && e.compare(0, length, entry, length) == 0 && e[length] == '=') return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in this order: standard output must already be the log when standard error
    // is duplicated from it. Both then share one file offset and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&mPid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

TProgram::~TProgram() {
    if (mPid > 0 && !mExited) {
        kill(mPid, SIGKILL);
        waitpid(mPid, &mStatus, 0);
    }
}

bool TProgram::Running() {
    if (mPid <= 0 || mExited) return false;
    // WNOHANG gives 0 while the child runs. Once it has ended, this call reaps it and keeps the
    // status for WaitForExit, as it cannot be collected twice.
    if (waitpid(mPid, &mStatus, WNOHANG) == mPid) {
        mExited = true;
        return false;
    }
    return true;
}

unsigned long TProgram::WaitForWindow(const std::string& title, int timeoutMs) {
    Display* d = Dpy();
    if (!d) return 0;
    // The first look comes before any sleep, so a timeout of 0 still tries once; 100 tries at 0,
    // 50 and 100 ms.
    for (int waited = 0; waited <= timeoutMs; waited += 50) {
        if (!Running()) return 0;
        XSync(d, False);
        if (Window w = FindByName(d, DefaultRootWindow(d), title)) return w;
        SleepMs(50);
    }
    return 0;
}

int TProgram::WaitForExit(int timeoutMs) {
    for (int waited = 0; waited <= timeoutMs; waited += 20) {
        if (!Running()) {
            if (mPid <= 0) return -1;
            if (WIFEXITED(mStatus)) return WEXITSTATUS(mStatus);
            if (WIFSIGNALED(mStatus)) return 128 + WTERMSIG(mStatus);
            return -1;
        }
        SleepMs(20);
    }
    // Reached only if the last Running() found the child alive. Waiting after the kill reaps it,
    // and mExited keeps the destructor from doing so again.
    kill(mPid, SIGKILL);
    waitpid(mPid, &mStatus, 0);
    mExited = true;
    return -1;
}

std::string TProgram::Log() const {
    std::ifstream in(mLogPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number follows the six characters of "VmRSS:"; strtol skips the blanks and stops before the
// unit. An ended but unreaped process has no such line and gives 0.
long TProgram::ResidentKb() const {
    std::ifstream in("/proc/" + std::to_string(mPid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

TScreenshot Capture(unsigned long window) {
    TScreenshot shot;
    Display* d = Dpy();
    XWindowAttributes attrs;
    if (!d || !XGetWindowAttributes(d, window, &attrs)) return shot;
    // Fails if the window is unmapped or has shrunk since its size was read; the caller then gets
    // an empty picture with width 0 and can try again.
    XImage* image = XGetImage(d, window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.width = attrs.width;
    shot.height = attrs.height;
    shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
    // Shifts from the visual's masks, so any true-colour layout reads right.
    auto shiftOf = [](unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    };
    const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            shot.pixels[static_cast<size_t>(y) * shot.width + x] = {
                static_cast<int>((p & image->red_mask) >> rs), static_cast<int>((p & image->green_mask) >> gs),
                static_cast<int>((p & image->blue_mask) >> bs)};
        }
    XDestroyImage(image);
    return shot;
}

void WindowSize(unsigned long window, int& width, int& height) {
    XWindowAttributes attrs{};
    width = height = 0;
    if (Dpy() && XGetWindowAttributes(Dpy(), window, &attrs)) {
        width = attrs.width;
        height = attrs.height;
    }
}

void RequestClose(unsigned long window) {
    Display* d = Dpy();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &event);
    // No reply is awaited here, so without the flush the event could stay in Xlib's output buffer.
    XFlush(d);
}

bool Xdotool(const std::string& args) {
    // The shell splits args into words, so special characters need quoting. A missing xdotool also
    // makes the status nonzero and the result false.
    const std::string command = "xdotool " + args + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool WaitForChange(unsigned long window, const TScreenshot& before, int minPixels, int timeoutMs,
                   TScreenshot& after) {
    for (int waited = 0; waited <= timeoutMs; waited += 25) {
        // Overwritten on each try, so after a timeout it holds the last capture. Exactly minPixels
        // differing pixels are enough.
        after = Capture(window);
        if (after.DifferenceCount(before) >= minPixels) return true;
        SleepMs(25);
    }
    return false;
}

}  // namespace tovaro::e2e
