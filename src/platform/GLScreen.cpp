#include <tovaro/platform/GLScreen.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include <tovaro/base/Assert.h>
#include <tovaro/platform/X11Display.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace tovaro {

const std::array<TLowResMode, 59> LowResModes = [] {
    std::array<TLowResMode, 59> rows{};
    constexpr std::uint16_t sizes[][2] = {{320, 200}, {320, 240}, {320, 350}, {320, 400},
                                          {320, 480}, {360, 200}, {360, 240}, {360, 350},
                                          {360, 400}, {360, 480}, {400, 300}};
    constexpr std::uint8_t allBits[] = {8, 15, 16, 24, 32};
    std::size_t n = 0;
    for (const auto& size : sizes)
        for (std::uint8_t bits : allBits) rows[n++] = {size[0], size[1], bits};
    for (std::uint8_t bits : {8, 15, 16, 24}) rows[n++] = {512, 384, bits};
    return rows;
}();

namespace {

// ---- The emergency restore ----
//
// Armed while the XRandR layer has the display switched. Everything the handlers use is made
// before the guard is published through gGuardFd, and the one who takes the descriptor out of
// it (a handler, or the disarming thread) is the only one who uses it.

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int kSignalCount = static_cast<int>(std::size(kTerminationSignals));
// How long a handler waits for the server to confirm the restore.
constexpr int kRestoreReplyTimeoutMs = 2000;

std::atomic<int> gGuardFd{-1};
unsigned char gGuardRequest[24];
std::size_t gGuardRequestLength = 0;
// The guard's own connection. One whose descriptor a handler has written to (spent) is never
// used by Xlib again, not even to close it: its sequence numbers no longer match the server's.
Display* gGuardConnection = nullptr;
std::atomic<bool> gGuardSpent{false};

struct sigaction gPreviousActions[kSignalCount];
// Lock-free atomics: a signal handler reads and clears them.
std::atomic<bool> gInstalled[kSignalCount] = {};
std::terminate_handler gPreviousTerminate = nullptr;
bool gProcessHooksInstalled = false;

void EmergencyRestore() {
    const int fd = gGuardFd.exchange(-1, std::memory_order_acq_rel);
    if (fd < 0) return;
    gGuardSpent = true;
    std::size_t sent = 0;
    while (sent < gGuardRequestLength) {
        const ssize_t n = write(fd, gGuardRequest + sent, gGuardRequestLength - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
    // The reply says the server has carried the request out; without waiting, a process that
    // ends at once might close the connection first.
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, kRestoreReplyTimeoutMs) > 0) {
        unsigned char reply[32];
        while (read(fd, reply, sizeof reply) < 0 && errno == EINTR) {
        }
    }
}

void OnTerminationSignal(int signal) {
    const int savedErrno = errno;
    EmergencyRestore();
    // Passed on to what was there before: the default ends the process once this handler
    // returns (the signal is blocked until then).
    // The handler runs only for signals it was installed for, whose previous action is kept.
    for (int i = 0; i < kSignalCount; ++i)
        if (kTerminationSignals[i] == signal) {
            gInstalled[i] = false;
            sigaction(signal, &gPreviousActions[i], nullptr);
        }
    raise(signal);
    errno = savedErrno;
}

[[noreturn]] void OnTerminate() {
    EmergencyRestore();
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

void OnExit() { EmergencyRestore(); }

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kTerminationSignals) sigaddset(&action.sa_mask, s);
    for (int i = 0; i < kSignalCount; ++i) {
        if (gInstalled[i]) continue;
        struct sigaction previous {};
        if (sigaction(kTerminationSignals[i], nullptr, &previous) != 0) continue;
        // A signal the process ignores (nohup) stays ignored.
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
        gPreviousActions[i] = previous;
        if (sigaction(kTerminationSignals[i], &action, nullptr) == 0) gInstalled[i] = true;
    }
}

void RemoveSignalHandlers() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!gInstalled[i].exchange(false)) continue;
        struct sigaction current {};
        // Someone who installed a handler after ours keeps it.
        if (sigaction(kTerminationSignals[i], nullptr, &current) == 0 &&
            !(current.sa_flags & SA_SIGINFO) && current.sa_handler == OnTerminationSignal)
            sigaction(kTerminationSignals[i], &gPreviousActions[i], nullptr);
    }
}

void PutCard16(unsigned char* at, std::uint16_t value) { std::memcpy(at, &value, 2); }
void PutCard32(unsigned char* at, std::uint32_t value) { std::memcpy(at, &value, 4); }

void KeepRunning(Display*, void*) {}

// The RandR request that sets the screen to sizeIndex (RRSetScreenConfig), encoded for a
// connection in the host's byte order, which is the order Xlib announces.
std::size_t EncodeSetScreenConfig(unsigned char* out, int majorOpcode, bool withRate,
                                  unsigned long root, unsigned long configTime, int sizeIndex,
                                  int rotation, int rate) {
    const std::size_t length = withRate ? 24 : 20;
    std::memset(out, 0, 24);
    out[0] = static_cast<unsigned char>(majorOpcode);
    out[1] = X_RRSetScreenConfig;
    PutCard16(out + 2, static_cast<std::uint16_t>(length / 4));
    PutCard32(out + 4, static_cast<std::uint32_t>(root));
    PutCard32(out + 8, CurrentTime);
    PutCard32(out + 12, static_cast<std::uint32_t>(configTime));
    PutCard16(out + 16, static_cast<std::uint16_t>(sizeIndex));
    PutCard16(out + 18, static_cast<std::uint16_t>(rotation));
    if (withRate) PutCard16(out + 20, static_cast<std::uint16_t>(rate));
    return length;
}

// What the emergency request sets the screen to.
struct TRestoreTarget {
    int majorOpcode;
    unsigned long root;
    unsigned long configTime;
    int sizeIndex;
    int rotation;
    int rate;
};

// Opens the guard's connection and publishes the request; false when no connection could be
// had, and the caller then does not switch.
bool ArmGuard(Display* main, const TRestoreTarget& target) {
    if (gGuardFd.load() >= 0) return true;
    static bool withRate = false;
    if (gGuardConnection && gGuardSpent) {
        // Kept where the leak checker sees it, and never touched again.
        static auto* spent = new std::vector<Display*>();
        spent->push_back(std::exchange(gGuardConnection, nullptr));
        gGuardSpent = false;
    }
    if (!gGuardConnection) {
        gGuardConnection = XOpenDisplay(DisplayString(main));
        if (!gGuardConnection) return false;
        XSetIOErrorExitHandler(gGuardConnection, KeepRunning, nullptr);
        // The server takes the request's length from the version the connection announced: a
        // connection that never said is a RandR 1.0 client, whose request carries no rate.
        int major = 0, minor = 0;
        withRate = XRRQueryVersion(gGuardConnection, &major, &minor) && (major > 1 || minor >= 1);
    }
    gGuardRequestLength = EncodeSetScreenConfig(gGuardRequest, target.majorOpcode, withRate, target.root,
                                                target.configTime, target.sizeIndex, target.rotation, target.rate);
    if (!gProcessHooksInstalled) {
        gProcessHooksInstalled = true;
        gPreviousTerminate = std::set_terminate(OnTerminate);
        std::atexit(OnExit);
    }
    InstallSignalHandlers();
    gGuardFd.store(ConnectionNumber(gGuardConnection), std::memory_order_release);
    return true;
}

void DisarmGuard() {
    const int fd = gGuardFd.exchange(-1, std::memory_order_acq_rel);
    RemoveSignalHandlers();
    // A handler that took the descriptor has written on it: that connection is left alone.
    if (fd >= 0 && gGuardConnection) {
        XCloseDisplay(gGuardConnection);
        gGuardConnection = nullptr;
    }
}

// ---- The XRandR layer ----

class TXRandRLayer final : public TDisplayModeLayer {
public:
    TXRandRLayer();
    ~TXRandRLayer() override;

    TDisplayMode CurrentMode() override;
    bool EnumMode(int index, TDisplayMode& mode) override;
    bool TestMode(const TDisplayMode& mode) override;
    bool SwitchMode(const TDisplayMode& mode) override;
    void RestoreDesktop() override;

private:
    // The screen's RandR 1.1 configuration: sizes as the screen shows them (rotation applied).
    struct TConfig {
        std::vector<std::pair<int, int>> sizes;
        int current = 0;
        Rotation rotation = RR_Rotate_0;
        short rate = 0;
        Time configTime = 0;
    };
    bool ReadConfig(TConfig& config);
    int SizeIndex(const TConfig& config, int width, int height) const;
    bool SetSize(int index, Rotation rotation, short rate);
    // Xlib keeps the screen's size from the connection set-up; a switch of our own updates it,
    // as a ConfigureNotify of the root window would.
    void UpdateScreenSize(int width, int height);
    bool UsableBits(int bits) const { return std::find(mBits.begin(), mBits.end(), bits) != mBits.end(); }

    Display* mDisplay;
    int mScreen;
    Window mRoot;
    bool mHaveRandR = false;
    int mMajorOpcode = 0;
    std::vector<int> mBits;  // ascending
    int mScreenBits = 0;
    std::vector<TDisplayMode> mModes;
    int mDesktopWidth = 0;
    int mDesktopHeight = 0;
    Rotation mDesktopRotation = RR_Rotate_0;
    short mDesktopRate = 0;
};

TXRandRLayer::TXRandRLayer()
    : mDisplay(X11Display()), mScreen(DefaultScreen(mDisplay)), mRoot(RootWindow(mDisplay, mScreen)) {
    int formatCount = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(mDisplay, &formatCount);
    auto bitsOfDepth = [&](int depth) {
        for (int i = 0; i < formatCount; ++i)
            if (formats[i].depth == depth) return formats[i].bits_per_pixel;
        return depth;
    };
    XVisualInfo wanted{};
    wanted.screen = mScreen;
    int visualCount = 0;
    XVisualInfo* visuals = XGetVisualInfo(mDisplay, VisualScreenMask, &wanted, &visualCount);
    for (int i = 0; i < visualCount; ++i) {
        const int bits = bitsOfDepth(visuals[i].depth);
        if (!UsableBits(bits)) mBits.push_back(bits);
    }
    if (visuals) XFree(visuals);
    mScreenBits = bitsOfDepth(DefaultDepth(mDisplay, mScreen));
    if (formats) XFree(formats);
    if (!UsableBits(mScreenBits)) mBits.push_back(mScreenBits);
    std::sort(mBits.begin(), mBits.end());

    int event = 0, error = 0, major = 0, minor = 0;
    mHaveRandR = XQueryExtension(mDisplay, "RANDR", &mMajorOpcode, &event, &error) &&
                 XRRQueryVersion(mDisplay, &major, &minor);
    TConfig config;
    if (ReadConfig(config)) {
        mDesktopWidth = config.sizes[static_cast<std::size_t>(config.current)].first;
        mDesktopHeight = config.sizes[static_cast<std::size_t>(config.current)].second;
        mDesktopRotation = config.rotation;
        mDesktopRate = config.rate;
    } else {
        mDesktopWidth = DisplayWidth(mDisplay, mScreen);
        mDesktopHeight = DisplayHeight(mDisplay, mScreen);
    }
}

TXRandRLayer::~TXRandRLayer() {
    // The layer goes only when another is installed, which needs the desktop mode; a guard left
    // armed would restore a screen this layer no longer answers for.
    DisarmGuard();
}

bool TXRandRLayer::ReadConfig(TConfig& config) {
    if (!mHaveRandR || X11ConnectionLost()) return false;
    TX11ErrorTrap trap(mDisplay);
    XRRScreenConfiguration* info = XRRGetScreenInfo(mDisplay, mRoot);
    if (!info) return false;
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(info, &count);
    config.current = XRRConfigCurrentConfiguration(info, &config.rotation);
    config.rate = XRRConfigCurrentRate(info);
    XRRConfigTimes(info, &config.configTime);
    const bool sideways = config.rotation & (RR_Rotate_90 | RR_Rotate_270);
    config.sizes.clear();
    for (int i = 0; i < count; ++i)
        config.sizes.emplace_back(sideways ? sizes[i].height : sizes[i].width,
                                  sideways ? sizes[i].width : sizes[i].height);
    XRRFreeScreenConfigInfo(info);
    return !trap.Failed() && config.current >= 0 && config.current < count;
}

int TXRandRLayer::SizeIndex(const TConfig& config, int width, int height) const {
    for (std::size_t i = 0; i < config.sizes.size(); ++i)
        if (config.sizes[i].first == width && config.sizes[i].second == height) return static_cast<int>(i);
    return -1;
}

TDisplayMode TXRandRLayer::CurrentMode() {
    TConfig config;
    if (ReadConfig(config)) {
        const auto& size = config.sizes[static_cast<std::size_t>(config.current)];
        return {size.first, size.second, mScreenBits};
    }
    return {DisplayWidth(mDisplay, mScreen), DisplayHeight(mDisplay, mScreen), mScreenBits};
}

bool TXRandRLayer::EnumMode(int index, TDisplayMode& mode) {
    if (index == 0 || mModes.empty()) {
        mModes.clear();
        TConfig config;
        if (ReadConfig(config))
            for (const auto& size : config.sizes)
                for (int bits : mBits) mModes.push_back({size.first, size.second, bits});
    }
    if (index < 0 || index >= static_cast<int>(mModes.size())) return false;
    mode = mModes[static_cast<std::size_t>(index)];
    return true;
}

bool TXRandRLayer::TestMode(const TDisplayMode& mode) {
    TConfig config;
    return UsableBits(mode.Bits) && ReadConfig(config) && SizeIndex(config, mode.Width, mode.Height) >= 0;
}

bool TXRandRLayer::SetSize(int index, Rotation rotation, short rate) {
    TX11ErrorTrap trap(mDisplay);
    XRRScreenConfiguration* info = XRRGetScreenInfo(mDisplay, mRoot);
    if (!info) return false;
    const Status status =
        XRRSetScreenConfigAndRate(mDisplay, info, mRoot, index, rotation, rate, CurrentTime);
    XRRFreeScreenConfigInfo(info);
    return !trap.Failed() && status == RRSetConfigSuccess;
}

void TXRandRLayer::UpdateScreenSize(int width, int height) {
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = mDisplay;
    event.xconfigure.event = mRoot;
    event.xconfigure.window = mRoot;
    event.xconfigure.width = width;
    event.xconfigure.height = height;
    XRRUpdateConfiguration(&event);
}

bool TXRandRLayer::SwitchMode(const TDisplayMode& mode) {
    TConfig config;
    if (!UsableBits(mode.Bits) || !ReadConfig(config)) return false;
    const int index = SizeIndex(config, mode.Width, mode.Height);
    const int desktop = SizeIndex(config, mDesktopWidth, mDesktopHeight);
    if (index < 0 || desktop < 0) return false;
    // Armed before the switch, so there is no moment with the display switched and no way back.
    if (!ArmGuard(mDisplay, {mMajorOpcode, mRoot, config.configTime, desktop, mDesktopRotation, mDesktopRate}))
        return false;
    // A rate that the new size does not offer would be refused: the server picks one.
    if (!SetSize(index, config.rotation, 0)) {
        if (config.current == desktop) DisarmGuard();
        return false;
    }
    UpdateScreenSize(mode.Width, mode.Height);
    return true;
}

void TXRandRLayer::RestoreDesktop() {
    TConfig config;
    if (ReadConfig(config)) {
        const int desktop = SizeIndex(config, mDesktopWidth, mDesktopHeight);
        if (desktop >= 0 && (desktop != config.current || config.rotation != mDesktopRotation) &&
            SetSize(desktop, mDesktopRotation, mDesktopRate))
            UpdateScreenSize(mDesktopWidth, mDesktopHeight);
    }
    DisarmGuard();
}

// ---- The table ----

struct TModeTable {
    TVideoModes modes;
    int count = 1;
    bool built = false;
    std::uint8_t current = 0;
    std::unique_ptr<TDisplayModeLayer> layer;
};

TModeTable& Table() {
    // Never destroyed: at the end of the process the emergency restore, not a destructor, puts
    // the desktop mode back, and the X connection the layer uses may be gone by then.
    static auto* table = new TModeTable();
    return *table;
}

void EnsureBuilt() {
    if (!Table().built) EnumerateVideoModes();
}

std::string ModeText(const TDisplayMode& mode) {
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d, %d bpp", mode.Width, mode.Height, mode.Bits);
    return text;
}

bool Fits16(std::int32_t value) { return value >= 0 && value <= 0xFFFF; }

}  // namespace

std::unique_ptr<TDisplayModeLayer> MakeXRandRDisplayModeLayer() { return std::make_unique<TXRandRLayer>(); }

std::unique_ptr<TDisplayModeLayer> SetDisplayModeLayer(std::unique_ptr<TDisplayModeLayer> layer) {
    TModeTable& table = Table();
    Assert(table.current == 0, "SetDisplayModeLayer: the display is switched");
    std::unique_ptr<TDisplayModeLayer> previous = std::move(table.layer);
    table.layer = std::move(layer);
    table.built = false;
    return previous;
}

TDisplayModeLayer& DisplayModeLayer() {
    TModeTable& table = Table();
    if (!table.layer) table.layer = MakeXRandRDisplayModeLayer();
    return *table.layer;
}

const TVideoModes& VideoModes() {
    EnsureBuilt();
    return Table().modes;
}

int VideoModeCount() {
    EnsureBuilt();
    return Table().count;
}

std::uint8_t CurrentVideoMode() { return Table().current; }

void EnumerateVideoModes() {
    TModeTable& table = Table();
    TDisplayModeLayer& layer = DisplayModeLayer();
    // Entry 0 stays the desktop the display goes back to, also when the table is built again
    // while it is switched.
    if (table.current == 0 || !table.built) {
        const TDisplayMode desktop = layer.CurrentMode();
        table.modes[0] = {static_cast<std::uint16_t>(std::clamp(desktop.Width, 0, 0xFFFF)),
                          static_cast<std::uint16_t>(std::clamp(desktop.Height, 0, 0xFFFF)),
                          static_cast<std::uint8_t>(std::clamp(desktop.Bits, 0, 0xFF)), "default"};
    }
    for (int i = 1; i <= kMaxVideoModes; ++i) table.modes[static_cast<std::size_t>(i)] = {};
    table.count = 1;
    table.built = true;

    TDisplayMode mode;
    for (int i = 0;; ++i) {
        const bool listed = layer.EnumMode(i, mode);
        // The mode of a failed call is the last one listed, which the duplicate rule drops.
        AddVideoModeIfUsable(mode);
        if (!listed || table.count >= kMaxVideoModes) break;
    }
    if (layer.TestMode(kModeValidationProbe)) return;
    for (const TLowResMode& row : LowResModes) {
        if (table.count >= kMaxVideoModes) break;
        AddVideoModeIfUsable({row.Width, row.Height, row.Bits});
    }
}

void AddVideoModeIfUsable(const TDisplayMode& mode) {
    TModeTable& table = Table();
    if (table.count >= kMaxVideoModes) return;
    // The table stores sizes in 16 bits and depths in 8; what does not fit is no mode of ours.
    if (!Fits16(mode.Width) || !Fits16(mode.Height) || mode.Bits < 0 || mode.Bits > 0xFF) return;
    for (int i = 1; i < table.count; ++i) {
        const TVideoMode& entry = table.modes[static_cast<std::size_t>(i)];
        if (entry.ModeBits == mode.Bits && entry.ModeWidth == mode.Width && entry.ModeHeight == mode.Height)
            return;
    }
    if (!DisplayModeLayer().TestMode(mode)) return;
    table.modes[static_cast<std::size_t>(table.count)] = {static_cast<std::uint16_t>(mode.Width),
                                                          static_cast<std::uint16_t>(mode.Height),
                                                          static_cast<std::uint8_t>(mode.Bits), ModeText(mode)};
    ++table.count;
}

int FindVideoMode(std::int32_t width, std::int32_t height, std::int32_t bits) {
    EnsureBuilt();
    const TModeTable& table = Table();
    int best = 0;
    std::int32_t bestWidth = 9999, bestHeight = 9999, bestBits = 99;
    for (int i = 1; i < table.count; ++i) {
        const TVideoMode& entry = table.modes[static_cast<std::size_t>(i)];
        if (entry.ModeWidth < width || entry.ModeHeight < height || entry.ModeBits < bits) continue;
        const std::int32_t dw = entry.ModeWidth - width, dh = entry.ModeHeight - height,
                           db = entry.ModeBits - bits;
        if (dw > bestWidth || dh > bestHeight || db > bestBits) continue;
        best = i;
        bestWidth = dw;
        bestHeight = dh;
        bestBits = db;
    }
    return best;
}

bool SwitchToVideoMode(int index) {
    EnsureBuilt();
    TModeTable& table = Table();
    if (index < 1 || index >= table.count) return false;
    const TVideoMode& entry = table.modes[static_cast<std::size_t>(index)];
    if (!DisplayModeLayer().SwitchMode({entry.ModeWidth, entry.ModeHeight, entry.ModeBits})) return false;
    table.current = static_cast<std::uint8_t>(index);
    return true;
}

void RestoreDesktopMode() {
    DisplayModeLayer().RestoreDesktop();
    Table().current = 0;
}

}  // namespace tovaro
