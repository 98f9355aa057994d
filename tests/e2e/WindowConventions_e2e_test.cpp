// Tovaro's windows as window managers and desktop tools see them: found by process number
// (xdotool search --pid), with the properties xprop lists (process number and host, class with the
// program's name as instance, UTF-8 title, the protocols), and a ping answered from the loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "E2EHarness.h"

namespace tovaro::e2e {
namespace {

// Standard output of a shell command.
std::string CommandOutput(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 4096> chunk{};
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) out.append(chunk.data(), n);
    return out;
}

std::string HostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

bool Contains(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

TEST(WindowConventions, TovarosWindowIsFoundByItsProcessAndCarriesTheProperties) {
    ASSERT_NE(TestDisplay(), nullptr) << "no display in DISPLAY";
    TProgram program(TOVARO_EXE, {}, {}, std::string(TOVARO_BINARY_DIR) + "/e2e-conventions.log");
    const unsigned long window = program.WaitForWindow("Tovaro rotorcraft", 20000);
    ASSERT_NE(window, 0u) << program.Log();
    const std::string pid = std::to_string(program.Pid());

    // xdotool lists every window carrying the process number; the main window is among them.
    const std::string found = CommandOutput("xdotool search --pid " + pid);
    EXPECT_TRUE(Contains(found, "(^|\n)" + std::to_string(window) + "\n")) << found;

    const std::string props = CommandOutput("xprop -id " + std::to_string(window));
    const struct {
        const char* what;
        std::string pattern;
    } expected[] = {
        {"process", "_NET_WM_PID\\(CARDINAL\\) = " + pid + "\n"},
        {"host", "WM_CLIENT_MACHINE\\(STRING\\) = \"" + HostName() + "\"\n"},
        {"class", "WM_CLASS\\(STRING\\) = \"Tovaro\", \"Tovaro\"\n"},
        {"title", "_NET_WM_NAME\\(UTF8_STRING\\) = \"Tovaro rotorcraft {8}https://tovaro.example.org\"\n"},
        {"protocols", "WM_PROTOCOLS\\(ATOM\\): protocols  WM_DELETE_WINDOW, _NET_WM_PING\n"},
    };
    for (const auto& e : expected) EXPECT_TRUE(Contains(props, e.pattern)) << e.what << ":\n" << props;

    // A ping as a window manager sends it; the answer is the same message on the root window.
    auto* display = static_cast<Display*>(TestDisplay());
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    const Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocolsAtom;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = 424242;  // the time stamp comes back unchanged
    e.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display, window, False, NoEventMask, &e);
    XFlush(display);
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        while (XPending(display)) {
            XEvent reply;
            XNextEvent(display, &reply);
            answered = answered || (reply.type == ClientMessage && reply.xclient.message_type == protocolsAtom &&
                                    static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                                    reply.xclient.data.l[1] == 424242 && reply.xclient.window == root &&
                                    static_cast<unsigned long>(reply.xclient.data.l[2]) == window);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XSelectInput(display, root, NoEventMask);
    EXPECT_TRUE(answered) << "no answer to _NET_WM_PING";

    RequestClose(window);
    EXPECT_EQ(program.WaitForExit(15000), 0) << program.Log();
}

}  // namespace
}  // namespace tovaro::e2e
