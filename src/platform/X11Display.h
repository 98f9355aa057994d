// The process's connection to the X server, and X errors turned into exceptions.
//
// One connection serves the whole process: windows, GLX contexts and their drawables all live on
// it. It is opened on first use (from DISPLAY) and owned by this module until CloseX11Display.
//
// Xlib reports protocol errors asynchronously through a process-wide handler whose default
// prints and exits. Ours records the error instead: inside a TX11ErrorTrap the error belongs to
// the trap, which the code that issued the requests checks; an error outside any trap is kept
// until X11RaisePendingError raises it. Nothing here ever exits the process.
//
// A broken connection (the server went away, or another client killed ours) is not an error
// Xlib lets a program survive by default: it prints and exits. Here the loss is recorded instead;
// from then on every Xlib call on the connection returns at once and does nothing, except the
// calls that wait for an event, which must not be made (X11ConnectionLost tells). The message
// loop ends on it with X11ConnectionLostMessage.
#pragma once

#include <string>

struct _XDisplay;  // Xlib's Display; Xlib itself stays out of headers (its macros clash)

namespace tovaro {

using Display = ::_XDisplay;

// The connection, opened on first call. Raises EOSError "Cannot open X display "<name>"" when
// there is no server to talk to.
Display* X11Display();
// Whether the connection is open, without opening it.
bool X11DisplayIsOpen();
// Closes the connection; the next X11Display() opens a new one. Everything created on the old
// one must be gone.
void CloseX11Display();
// True once the open connection has broken; false again after CloseX11Display.
bool X11ConnectionLost();
// What broke it ("Lost the connection to X display ":1": Broken pipe"); empty while it holds.
std::string X11ConnectionLostMessage();

// Collects the X errors caused by requests issued on this thread while it exists. Traps nest;
// an error goes to the innermost trap that was in place when its request was sent (told by the
// request's serial number), or is kept as pending when no trap was.
class TX11ErrorTrap {
public:
    explicit TX11ErrorTrap(Display* display);
    ~TX11ErrorTrap();
    TX11ErrorTrap(const TX11ErrorTrap&) = delete;
    TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;

    // Waits for the server to process every request sent so far, then tells whether one of
    // them failed.
    bool Failed();
    // The first error's code (BadMatch, BadWindow, ...), 0 when none; call after Failed().
    int ErrorCode() const { return mErrorCode; }
    // The first error's text, empty when none; call after Failed().
    const std::string& ErrorText() const { return mErrorText; }
    // Raises EOSError "<what>: <error text>" when a request failed.
    void Check(const std::string& what);
    // Forgets the errors collected so far.
    void Clear();

    // Called by the process's X error handler: the error of request `serial` on `display`.
    static void Report(Display* display, unsigned long serial, int errorCode, std::string text);

private:
    // Waits for the server only when a request sent on the connection has not been answered
    // yet: when every one has, every error there is to come has been handled already. Frames
    // activate their context through a trap, and a round trip each time costs more than a
    // small frame.
    void SyncIfOutstanding();
    bool Owns(Display* display, unsigned long serial) const;

    Display* mDisplay;
    TX11ErrorTrap* mOuter;
    unsigned long mFirstSerial = 0;
    int mErrorCode = 0;
    std::string mErrorText;
};

// Raises EOSError with the first X error that arrived outside any trap since the last call,
// and forgets it.
void X11RaisePendingError();

}  // namespace tovaro
