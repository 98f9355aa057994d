// The X side of TWinControl: making, placing, mapping, erasing and destroying its window.
#include <tovaro/platform/Controls.h>

#include <tovaro/base/Exceptions.h>
#include <tovaro/platform/MessageQueue.h>
#include <tovaro/platform/X11Display.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdio>

namespace tovaro {

namespace {

// What every window selects: exposures for paints, structure changes for sizes and for learning
// that another client destroyed it, the pointer for the mouse events. Keys are selected by
// forms only; a key press inside a child window travels up to its form.
constexpr long kChildEventMask =
    ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

// One channel of a TrueColor or DirectColor pixel: value (0..255) scaled into the mask's bits.
unsigned long Channel(unsigned long mask, unsigned value) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return ((value * max + 127) / 255) << shift & mask;
}

std::string Hex(unsigned long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", value);
    return buf;
}

}  // namespace

void TWinControl::CreateParams(TCreateParams& params) {
    Display* display = X11Display();
    WindowRect(params.X, params.Y, params.Width, params.Height);
    params.Width = std::max(params.Width, 1);
    params.Height = std::max(params.Height, 1);
    if (mParent) {
        mParent->HandleNeeded();
        params.ParentWindow = mParent->Handle();
    } else {
        params.ParentWindow = RootWindow(display, DefaultScreen(display));
    }
    params.Screen = DefaultScreen(display);
    params.EventMask = kChildEventMask;
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
    if (mHandle) return;
    Display* display = X11Display();
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    XSetWindowAttributes attributes{};
    // No background: the server never clears the window. Erasing is WMEraseBkgnd's, so a
    // control that paints everything (OpenGL) is never flashed over.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.event_mask = params.EventMask;
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask;
    unsigned long ownColormap = 0;
    if (params.VisualID) {
        XVisualInfo wanted{};
        wanted.visualid = params.VisualID;
        wanted.screen = params.Screen;
        int count = 0;
        XVisualInfo* info =
            XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
        if (!info || count < 1)
            throw EOSError("No X visual " + Hex(params.VisualID) + " on screen " +
                           std::to_string(params.Screen));
        visual = info->visual;
        depth = params.Depth ? params.Depth : info->depth;
        XFree(info);
        attributes.colormap = params.Colormap;
        if (!attributes.colormap) {
            ownColormap = XCreateColormap(display, RootWindow(display, params.Screen), visual,
                                          AllocNone);
            attributes.colormap = ownColormap;
        }
        mask |= CWColormap;
    } else if (params.Colormap) {
        attributes.colormap = params.Colormap;
        mask |= CWColormap;
    }
    Window window = 0;
    {
        TX11ErrorTrap trap(display);
        window = XCreateWindow(display, params.ParentWindow, params.X, params.Y,
                               static_cast<unsigned>(std::max(params.Width, 1)),
                               static_cast<unsigned>(std::max(params.Height, 1)), 0, depth,
                               InputOutput, visual, mask, &attributes);
        if (trap.Failed()) {
            const std::string text = trap.ErrorText();
            if (window) XDestroyWindow(display, window);
            if (ownColormap) XFreeColormap(display, ownColormap);
            throw EOSError("Cannot create the window of " +
                           (Name().empty() ? ClassName() : Name()) + ": " + text);
        }
    }
    XWindowAttributes actual{};
    XGetWindowAttributes(display, window, &actual);
    mHandle = window;
    mOwnColormap = ownColormap;
    mVisual = actual.visual;
    mColormap = actual.colormap;
    mMapped = false;
    mWindowGone = false;
    TMessageQueue::Instance().AddWindow(window, this);
}

void TWinControl::ReleaseWindow() {
    if (!mHandle) return;
    TMessageQueue& queue = TMessageQueue::Instance();
    queue.RemoveWindow(mHandle);
    queue.CancelPaint(this);
    mPaintPending = false;
    if (X11DisplayIsOpen() && !X11ConnectionLost()) {
        Display* display = X11Display();
        // A window another client destroyed is gone already; asking again would be BadWindow.
        if (!mWindowGone) XDestroyWindow(display, mHandle);
        if (mOwnColormap) XFreeColormap(display, mOwnColormap);
        XFlush(display);
    }
    mHandle = 0;
    mOwnColormap = 0;
    mColormap = 0;
    mVisual = nullptr;
    mMapped = false;
    mWindowGone = false;
}

void TWinControl::WindowRect(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                             std::int32_t& height) const {
    x = Left();
    y = Top();
    width = Width();
    height = Height();
}

bool TWinControl::WantsMapped() const { return Visible() && Width() > 0 && Height() > 0; }

void TWinControl::UpdateMapping() {
    if (!mHandle) return;
    const bool want = WantsMapped();
    if (want == mMapped) return;
    Display* display = X11Display();
    if (want) XMapWindow(display, mHandle);
    // A top-level window is withdrawn, so a window manager forgets it too (ICCCM 4.1.4).
    else if (!mParent) XWithdrawWindow(display, mHandle, DefaultScreen(display));
    else XUnmapWindow(display, mHandle);
    mMapped = want;
}

void TWinControl::BoundsChanged() {
    if (!mHandle) return;
    std::int32_t x, y, width, height;
    WindowRect(x, y, width, height);
    Display* display = X11Display();
    mLastConfigureSerial = NextRequest(display);
    XMoveResizeWindow(display, mHandle, x, y, static_cast<unsigned>(std::max(width, 1)),
                      static_cast<unsigned>(std::max(height, 1)));
    UpdateMapping();
}

unsigned long TWinControl::ColorPixel(TColor colour) {
    Display* display = X11Display();
    const TColor rgb = ColorToRGB(colour);
    const unsigned r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    auto* visual = static_cast<Visual*>(mVisual);
    if (visual && (visual->c_class == TrueColor || visual->c_class == DirectColor))
        return Channel(visual->red_mask, r) | Channel(visual->green_mask, g) |
               Channel(visual->blue_mask, b);
    // A colormapped visual: the nearest cell the server can give (cells stay allocated for the
    // colormap's lifetime; a program uses a handful of colours).
    XColor cell{};
    cell.red = static_cast<unsigned short>(r * 257);
    cell.green = static_cast<unsigned short>(g * 257);
    cell.blue = static_cast<unsigned short>(b * 257);
    cell.flags = DoRed | DoGreen | DoBlue;
    if (mColormap && XAllocColor(display, mColormap, &cell)) return cell.pixel;
    return BlackPixel(display, DefaultScreen(display));
}

void TWinControl::FillBackground(TColor colour) {
    if (!mHandle) return;
    Display* display = X11Display();
    // The background is set only for the clear, so exposures stay the program's to paint.
    XSetWindowBackground(display, mHandle, ColorPixel(colour));
    XClearWindow(display, mHandle);
    XSetWindowBackgroundPixmap(display, mHandle, None);
}

void TWinControl::EndPaint() {
    if (mHandle && !X11ConnectionLost()) XFlush(X11Display());
}

}  // namespace tovaro
