// Extra display modes on the virtual display for the tests that really switch it. Xvfb offers
// only the size it was started with; RandR 1.2 lets a client add modes to its output. The modes
// added go again when the object is destroyed, after the screen is back at the size it had.
//
// The screen's size is read from the server (RandR's current configuration), not from Xlib's
// copy made when the connection was opened.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <tovaro/platform/X11Display.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tovaro::test {

// The screen's size as the server has it now; {0, 0} without RandR.
inline std::pair<int, int> ServerScreenSize(Display* display) {
    XRRScreenConfiguration* info = XRRGetScreenInfo(display, DefaultRootWindow(display));
    if (!info) return {0, 0};
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(info, &count);
    Rotation rotation = 0;
    const int current = XRRConfigCurrentConfiguration(info, &rotation);
    std::pair<int, int> size{0, 0};
    if (current >= 0 && current < count) size = {sizes[current].width, sizes[current].height};
    XRRFreeScreenConfigInfo(info);
    return size;
}

// Puts the screen back to width x height; false when the server has no such size.
inline bool SetServerScreenSize(Display* display, int width, int height) {
    const Window root = DefaultRootWindow(display);
    XRRScreenConfiguration* info = XRRGetScreenInfo(display, root);
    if (!info) return false;
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(info, &count);
    Rotation rotation = 0;
    XRRConfigCurrentConfiguration(info, &rotation);
    bool done = false;
    for (int i = 0; i < count && !done; ++i)
        if (sizes[i].width == width && sizes[i].height == height)
            done = XRRSetScreenConfig(display, info, root, i, rotation, CurrentTime) == RRSetConfigSuccess;
    XRRFreeScreenConfigInfo(info);
    XSync(display, False);
    return done;
}

class TRandRModes {
public:
    explicit TRandRModes(Display* display) : mDisplay(display) {}
    TRandRModes(const TRandRModes&) = delete;
    TRandRModes& operator=(const TRandRModes&) = delete;
    ~TRandRModes() { Remove(); }

    // Adds a mode of each size to the screen's first output; empty on success, else what failed.
    std::string Add(const std::vector<std::pair<int, int>>& sizes) {
        mDesktop = ServerScreenSize(mDisplay);
        if (mDesktop.first == 0) return "the display has no RandR";
        const Window root = DefaultRootWindow(mDisplay);
        XRRScreenResources* resources = XRRGetScreenResources(mDisplay, root);
        if (!resources || resources->noutput < 1) {
            if (resources) XRRFreeScreenResources(resources);
            return "the screen has no RandR output";
        }
        mOutput = resources->outputs[0];
        XRRFreeScreenResources(resources);
        for (const auto& [width, height] : sizes) {
            // The process in the name: a run that died before removing its modes leaves names taken.
            std::string name = "tovaro-test-" + std::to_string(getpid()) + "-" + std::to_string(width) + "x" +
                               std::to_string(height);
            XRRModeInfo info{};
            info.width = static_cast<unsigned>(width);
            info.height = static_cast<unsigned>(height);
            info.hTotal = info.width;
            info.vTotal = info.height;
            info.dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
            info.name = name.data();
            info.nameLength = static_cast<unsigned>(name.size());
            TX11ErrorTrap trap(mDisplay);
            const RRMode mode = XRRCreateMode(mDisplay, root, &info);
            if (trap.Failed() || !mode) return "cannot create the mode " + name + ": " + trap.ErrorText();
            mModes.push_back(mode);
            XRRAddOutputMode(mDisplay, mOutput, mode);
            if (trap.Failed()) return "cannot add the mode " + name + ": " + trap.ErrorText();
        }
        XSync(mDisplay, False);
        return {};
    }

    // The size the screen had when the modes were added.
    std::pair<int, int> Desktop() const { return mDesktop; }

    void Remove() {
        if (mModes.empty() || X11ConnectionLost()) return;
        // A mode in use cannot be deleted.
        if (ServerScreenSize(mDisplay) != mDesktop) SetServerScreenSize(mDisplay, mDesktop.first, mDesktop.second);
        TX11ErrorTrap trap(mDisplay);
        for (RRMode mode : mModes) {
            XRRDeleteOutputMode(mDisplay, mOutput, mode);
            XRRDestroyMode(mDisplay, mode);
        }
        trap.Failed();
        mModes.clear();
    }

private:
    Display* mDisplay;
    RROutput mOutput = 0;
    std::vector<RRMode> mModes;
    std::pair<int, int> mDesktop{0, 0};
};

}  // namespace tovaro::test
