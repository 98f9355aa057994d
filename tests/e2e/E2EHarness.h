// Drives a program of this project on the virtual display the way a user would: starts it,
// finds its window, sends real input through xdotool (XTest underneath, so the program sees
// ordinary device events), closes it through the window manager protocol, and reads the window's
// pixels back from the X server.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tovaro::e2e {

struct TRgb {
    int r = 0, g = 0, b = 0;
};

// A window's contents as the X server holds them, 8 bits per channel, top row first.
class TScreenshot {
public:
    int width = 0;
    int height = 0;
    std::vector<TRgb> pixels;

    TRgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // How many pixels of the rectangle satisfy the predicate.
    template <class P>
    int Count(int x0, int y0, int x1, int y1, P predicate) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Contains(x, y) && predicate(At(x, y))) ++n;
        return n;
    }
    // Number of pixels that differ by more than tolerance in a channel.
    int DifferenceCount(const TScreenshot& other, int tolerance = 2) const;
    // Writes a binary PPM, for a person looking at a failure.
    void SavePpm(const std::string& path) const;
};

class TProgram {
public:
    // Starts the executable with the given arguments and extra environment entries
    // ("NAME=value", replacing an inherited entry of that name); standard output and error go to
    // logPath.
    TProgram(const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& env, const std::string& logPath);
    ~TProgram();
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    pid_t Pid() const { return mPid; }
    // The first mapped top-level window whose name contains title, waiting up to timeoutMs;
    // 0 when none appeared (or the process ended).
    unsigned long WaitForWindow(const std::string& title, int timeoutMs);
    // Waits for the process to end; the exit status, or -1 on timeout (the process is then killed),
    // or 128 + signal when a signal ended it.
    int WaitForExit(int timeoutMs);
    bool Running();
    // The log written so far.
    std::string Log() const;
    // Resident set size in kB from /proc, 0 when the process is gone.
    long ResidentKb() const;

private:
    pid_t mPid = -1;
    int mStatus = 0;
    bool mExited = false;
    std::string mLogPath;
};

// The process's own X connection to the display in DISPLAY (opened on first use).
void* TestDisplay();
TScreenshot Capture(unsigned long window);
// Client size of the window.
void WindowSize(unsigned long window, int& width, int& height);
// Sends WM_DELETE_WINDOW as a window manager would on a click on the close button.
void RequestClose(unsigned long window);
// Runs xdotool with the arguments; true when it succeeded.
bool Xdotool(const std::string& args);
// Waits until the window's contents differ from before (more than minPixels pixels), up to
// timeoutMs; the last capture is returned in after.
bool WaitForChange(unsigned long window, const TScreenshot& before, int minPixels, int timeoutMs,
                   TScreenshot& after);

}  // namespace tovaro::e2e
