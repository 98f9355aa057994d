// Display modes: the table of the modes the screen accepts, and switching the screen to one of
// them and back to the desktop mode. The full-screen viewer is the only client.
//
// The table (VideoModes, VideoModeCount) is built once, on first use or by EnumerateVideoModes:
// entry 0 is the desktop as it was then ("default"), entries 1 to VideoModeCount - 1 the modes
// the display offers, each size and depth once, at most 200. A switch goes through the
// display-mode layer, which is XRandR unless a test installs a scripted one.
//
// What XRandR offers: the screen sizes of RandR 1.1, and no depth change at all (a running X
// screen keeps its depth). The depths listed are the bits per pixel of the screen's visuals, as
// the pixmap formats give them: a depth-24 screen stores 32 bits a pixel and lists its modes as
// "%d x %d, 32 bpp". A "test" of a mode (would the display accept it?) is whether the screen
// offers exactly that size at one of those depths.
//
// The desktop mode comes back whatever happens to the process: RestoreDesktopMode when full
// screen is left, and, while the display is switched, at exit(), on std::terminate (an uncaught
// exception) and on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGABRT. The handlers of those ends
// cannot use Xlib (it is not async-signal-safe, and the process's connection may be in any
// state), so the XRandR layer keeps, while the display is switched, a second connection of its
// own with the RandR request that restores the desktop mode already encoded: the emergency path
// is a write() of those bytes and a bounded wait for the reply, both safe in a signal handler.
// The signal is then passed on to the disposition that was there before (by default, the
// process ends). A disposition of "ignore" is left alone. SIGKILL and a crash of the X server
// leave the mode as it is (nothing can run then), and so do the signals of a fault (SIGSEGV and
// the like), which belong to whatever reports them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace tovaro {

// One entry of the table of display modes: size, bits per pixel and its name as listed.
struct TVideoMode {
    std::uint16_t ModeWidth = 0;
    std::uint16_t ModeHeight = 0;
    std::uint8_t ModeBits = 0;  // bits per pixel
    std::string ModeText;
};

inline constexpr int kMaxVideoModes = 200;
using TVideoModes = std::array<TVideoMode, kMaxVideoModes + 1>;

// A size and depth as the display-mode layer takes and gives it.
struct TDisplayMode {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Bits = 0;
    friend bool operator==(const TDisplayMode&, const TDisplayMode&) = default;
};

// The low resolutions a display that validates modes is asked about after its own list (a
// driver that lists only what it was told about may still take these). Rows in the order they
// are tried.
struct TLowResMode {
    std::uint16_t Width;
    std::uint16_t Height;
    std::uint8_t Bits;
};
extern const std::array<TLowResMode, 59> LowResModes;

// The size of the probe that tells a display that validates modes from one that accepts
// anything: no display has a real mode of 42 x 37 pixels.
inline constexpr TDisplayMode kModeValidationProbe{42, 37, 8};

// What the table and the switches are built on. Implementations: the XRandR layer (the default),
// and the scripted layer of the tests.
class TDisplayModeLayer {
public:
    virtual ~TDisplayModeLayer() = default;
    // The screen's mode now.
    virtual TDisplayMode CurrentMode() = 0;
    // The index-th mode the display offers (index from 0); false past the last, leaving mode as
    // it was.
    virtual bool EnumMode(int index, TDisplayMode& mode) = 0;
    // Whether a switch to the mode would be accepted; changes nothing.
    virtual bool TestMode(const TDisplayMode& mode) = 0;
    // Switches the screen; false when the display refuses.
    virtual bool SwitchMode(const TDisplayMode& mode) = 0;
    // Back to the mode the screen had when the layer was made.
    virtual void RestoreDesktop() = 0;
};

// The XRandR layer on the process's X connection (opened on first use).
std::unique_ptr<TDisplayModeLayer> MakeXRandRDisplayModeLayer();

// Installs the layer every operation below goes through, or the XRandR one again with null, and
// returns the one that was installed. The table is built again at its next use. Installing while
// the display is switched is an assertion failure.
std::unique_ptr<TDisplayModeLayer> SetDisplayModeLayer(std::unique_ptr<TDisplayModeLayer> layer);
TDisplayModeLayer& DisplayModeLayer();

// The table; both build it on first use.
const TVideoModes& VideoModes();
int VideoModeCount();
// The index of the mode the display was switched to; 0 while it shows the desktop mode.
std::uint8_t CurrentVideoMode();

// Builds the table again: entry 0 is the screen's mode now (kept as it is while the display is
// switched), then every mode the layer offers and accepts; then, unless the layer also accepts
// kModeValidationProbe, the rows of LowResModes it accepts; at most kMaxVideoModes in all.
void EnumerateVideoModes();
// Appends the mode unless an entry from 1 on has the same size and bits or the layer refuses it,
// with the text "%d x %d, %d bpp". Nothing once the table is full.
void AddVideoModeIfUsable(const TDisplayMode& mode);
// The smallest mode at least width x height x bits: an entry replaces the best so far when none
// of its three excesses is larger than the best one's; the later of equals wins. 0 when no entry
// is large enough.
int FindVideoMode(std::int32_t width, std::int32_t height, std::int32_t bits);
// Switches to the entry (from 1); true when the display took it. An index outside the table is
// refused.
bool SwitchToVideoMode(int index);
// Back to the desktop mode; CurrentVideoMode becomes 0.
void RestoreDesktopMode();

}  // namespace tovaro
