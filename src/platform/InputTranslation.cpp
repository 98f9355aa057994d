/*
 * Turns the raw fields of X events into shift states, mouse buttons, double clicks and characters.
 * The free functions depend on their arguments alone; TClickTracker carries the previous press
 * from one call to the next.
 */
#include <tovaro/platform/InputTranslation.h>

#include <X11/X.h>

#include <cstdlib>

namespace tovaro {

TShiftState ShiftStateFromX(unsigned int state) {
    TShiftState shift;
    if (state & ShiftMask) shift += ssShift;
    if (state & ControlMask) shift += ssCtrl;
    if (state & Mod1Mask) shift += ssAlt;
    if (state & Button1Mask) shift += ssLeft;
    if (state & Button2Mask) shift += ssMiddle;
    if (state & Button3Mask) shift += ssRight;
    return shift;
}

TShiftState ShiftStateForButtonEvent(bool press, unsigned int button, unsigned int state) {
    unsigned int mask = 0;
    switch (button) {
        case Button1: mask = Button1Mask; break;
        case Button2: mask = Button2Mask; break;
        case Button3: mask = Button3Mask; break;
        default: break;
    }
    // Buttons without a mask here leave the state unchanged. Pressing button 1 with Shift held
    // adds Button1Mask and gives ssShift and ssLeft; releasing it gives ssShift alone.
    return ShiftStateFromX(press ? (state | mask) : (state & ~mask));
}

bool MouseButtonFromX(unsigned int button, TMouseButton& result) {
    switch (button) {
        case Button1: result = mbLeft; return true;
        case Button2: result = mbMiddle; return true;
        case Button3: result = mbRight; return true;
        default: return false;
    }
}

// Both limits are inclusive. Across a wrap, 0xFFFFFF00 followed by 0x40 differs by 0x140, or 320
// ms, and still counts.
bool TClickTracker::Press(unsigned long window, TMouseButton button, int rootX, int rootY,
                          unsigned long time) {
    // Server time is 32-bit milliseconds and wraps; the unsigned difference stays right.
    const bool isDouble = mHavePrevious && window == mWindow && button == mButton &&
                          static_cast<std::uint32_t>(time - mTime) <= kDoubleClickTime &&
                          std::abs(rootX - mX) <= kDoubleClickDistance &&
                          std::abs(rootY - mY) <= kDoubleClickDistance;
    if (isDouble) {
        // Forgetting the pair makes three quick presses return false, true, false.
        mHavePrevious = false;
        return true;
    }
    mHavePrevious = true;
    mWindow = window;
    mButton = button;
    mX = rootX;
    mY = rootY;
    mTime = time;
    return false;
}

char KeyCharFromLookup(const char* text, int length) {
    if (length != 1) return 0;
    // Unsigned, so that a byte such as 0xE9 compares as 233 and not as a negative value.
    const auto c = static_cast<unsigned char>(text[0]);
    return c < 0x80 ? static_cast<char>(c) : 0;
}

}  // namespace tovaro
