#include <tovaro/platform/X11Display.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <tovaro/base/Exceptions.h>

namespace tovaro {

namespace {

std::mutex gDisplayLock;
Display* gDisplay = nullptr;

// The innermost trap of each thread. An X error is handled on the thread that reads it from the
// connection, which is the thread waiting in the trap's XSync.
thread_local TX11ErrorTrap* tInnermostTrap = nullptr;

std::mutex gPendingLock;
std::string gPendingError;

std::string X11ErrorText(Display* display, const XErrorEvent& error) {
    char name[256] = "";
    XGetErrorText(display, error.error_code, name, sizeof name);
    char request[64];
    std::snprintf(request, sizeof request, "%d", error.request_code);
    char requestName[256] = "";
    XGetErrorDatabaseText(display, "XRequest", request, "", requestName, sizeof requestName);
    char buf[640];
    if (requestName[0])
        std::snprintf(buf, sizeof buf, "X error %s in request %s (%d.%d), resource 0x%lx", name,
                      requestName, error.request_code, error.minor_code, error.resourceid);
    else
        std::snprintf(buf, sizeof buf, "X error %s in request %d.%d, resource 0x%lx", name,
                      error.request_code, error.minor_code, error.resourceid);
    return buf;
}

int X11ErrorHandler(Display* display, XErrorEvent* error) {
    TX11ErrorTrap::Report(display, error->serial, error->error_code, X11ErrorText(display, *error));
    return 0;
}

// Set by the I/O error handlers of the process's connection; read by the message loop.
std::atomic<bool> gConnectionLost{false};
std::atomic<Display*> gWatchedDisplay{nullptr};
std::mutex gLostLock;
std::string gLostMessage;

// Xlib calls this first for any connection of the process; the default prints and the exit
// handler below decides what follows. Connections other than ours keep Xlib's default ending.
int X11IOErrorHandler(Display* display) {
    const int error = errno;
    if (display != gWatchedDisplay.load()) {
        std::fprintf(stderr, "X I/O error on display \"%s\": %s\n", DisplayString(display),
                     error ? std::strerror(error) : "connection closed");
        return 0;
    }
    {
        std::lock_guard guard(gLostLock);
        if (gLostMessage.empty()) {
            const char* name = DisplayString(display);
            gLostMessage = std::string("Lost the connection to X display \"") + (name ? name : "") +
                           "\"" + (error ? std::string(": ") + std::strerror(error) : std::string());
        }
    }
    gConnectionLost = true;
    return 0;
}

// Returning (instead of exiting) leaves the connection marked broken: Xlib then turns every
// request on it into a no-op.
void X11IOErrorExit(Display*, void*) {}

}  // namespace

void TX11ErrorTrap::Report(Display* display, unsigned long serial, int errorCode, std::string text) {
    for (TX11ErrorTrap* trap = tInnermostTrap; trap; trap = trap->mOuter) {
        if (!trap->Owns(display, serial)) continue;
        if (trap->mErrorCode == 0) {
            trap->mErrorCode = errorCode;
            trap->mErrorText = std::move(text);
        }
        return;
    }
    std::lock_guard guard(gPendingLock);
    if (gPendingError.empty()) gPendingError = std::move(text);
}

Display* X11Display() {
    std::lock_guard guard(gDisplayLock);
    if (gDisplay) return gDisplay;
    // Contexts may be used from several threads, and GLX issues requests on the caller's thread.
    XInitThreads();
    XSetErrorHandler(X11ErrorHandler);
    gDisplay = XOpenDisplay(nullptr);
    if (!gDisplay) {
        const char* name = std::getenv("DISPLAY");
        throw EOSError(std::string("Cannot open X display \"") + (name ? name : "") + "\"");
    }
    gWatchedDisplay = gDisplay;
    XSetIOErrorHandler(X11IOErrorHandler);
    XSetIOErrorExitHandler(gDisplay, X11IOErrorExit, nullptr);
    return gDisplay;
}

bool X11DisplayIsOpen() {
    std::lock_guard guard(gDisplayLock);
    return gDisplay != nullptr;
}

void CloseX11Display() {
    std::lock_guard guard(gDisplayLock);
    if (!gDisplay) return;
    XCloseDisplay(gDisplay);
    gDisplay = nullptr;
    gWatchedDisplay = nullptr;
    gConnectionLost = false;
    std::lock_guard lostGuard(gLostLock);
    gLostMessage.clear();
}

bool X11ConnectionLost() { return gConnectionLost; }

std::string X11ConnectionLostMessage() {
    std::lock_guard guard(gLostLock);
    return gLostMessage;
}

TX11ErrorTrap::TX11ErrorTrap(Display* display) : mDisplay(display), mOuter(tInnermostTrap) {
    // Errors of requests sent before the trap belong to whoever sent them, not to the trap: they
    // are told apart by serial number. XNextRequest (the function, unlike the macro) also counts
    // requests that libraries sent through XCB directly.
    if (mDisplay) mFirstSerial = XNextRequest(mDisplay);
    tInnermostTrap = this;
}

TX11ErrorTrap::~TX11ErrorTrap() {
    // Errors of requests sent inside the trap must still arrive while it is in place.
    SyncIfOutstanding();
    tInnermostTrap = mOuter;
}

void TX11ErrorTrap::SyncIfOutstanding() {
    if (!mDisplay) return;
    if (XLastKnownRequestProcessed(mDisplay) == XNextRequest(mDisplay) - 1) return;
    XSync(mDisplay, False);
}

bool TX11ErrorTrap::Owns(Display* display, unsigned long serial) const {
    // A trap without a connection, or errors of another connection: the innermost trap takes
    // them, as it cannot tell when they were sent.
    if (!mDisplay || display != mDisplay) return true;
    return serial >= mFirstSerial;
}

bool TX11ErrorTrap::Failed() {
    SyncIfOutstanding();
    return mErrorCode != 0;
}

void TX11ErrorTrap::Check(const std::string& what) {
    if (Failed()) throw EOSError(what + ": " + mErrorText);
}

void TX11ErrorTrap::Clear() {
    SyncIfOutstanding();
    mErrorCode = 0;
    mErrorText.clear();
}

void X11RaisePendingError() {
    std::string text;
    {
        std::lock_guard guard(gPendingLock);
        text.swap(gPendingError);
    }
    if (!text.empty()) throw EOSError(text);
}

}  // namespace tovaro
