// How X input becomes the control events: the modifier and button state of an X event as a
// TShiftState, X button numbers as TMouseButton, double-click detection, and key presses as
// characters. Plain functions of the event's fields, so they can be checked without a server.
#pragma once

#include <cstdint>

#include <tovaro/platform/Controls.h>

namespace tovaro {

// Shift, Control and Mod1 (Alt) and the state of buttons 1 (left), 2 (middle) and 3 (right).
TShiftState ShiftStateFromX(unsigned int state);

// X reports a button event with the state from before it; the control events carry the state
// after it: a press includes its own button, a release no longer does.
TShiftState ShiftStateForButtonEvent(bool press, unsigned int button, unsigned int state);

// Buttons 1, 2 and 3; false for the wheel and other buttons, which make no mouse event.
bool MouseButtonFromX(unsigned int button, TMouseButton& result);

// Tells a second press of the same button on the same window, soon after and near the first,
// from a new single press. The press after a double click starts over.
class TClickTracker {
public:
    static constexpr unsigned long kDoubleClickTime = 500;  // milliseconds, X server time
    static constexpr int kDoubleClickDistance = 4;          // pixels in either direction

    // True when this press completes a double click. Coordinates are root-window ones, so a
    // press that moved the window under the pointer still compares fairly.
    bool Press(unsigned long window, TMouseButton button, int rootX, int rootY, unsigned long time);
    void Reset() { mHavePrevious = false; }

private:
    bool mHavePrevious = false;
    unsigned long mWindow = 0;
    TMouseButton mButton = mbLeft;
    int mX = 0;
    int mY = 0;
    unsigned long mTime = 0;
};

// The character a key press types, from what XLookupString produced: one ASCII character
// (control characters included: Return is 13, Ctrl+A is 1); 0 for keys that type nothing here
// (function and cursor keys, modifiers, non-ASCII text). XLookupString already applies Shift,
// Lock and NumLock and gives the keypad's '+', '-', '*', '/' and, with NumLock, its digits.
char KeyCharFromLookup(const char* text, int length);

}  // namespace tovaro
