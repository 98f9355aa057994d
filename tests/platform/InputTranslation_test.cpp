// X input state into control events: shift states, button events, double clicks, typed keys.
#include <gtest/gtest.h>

#include <tovaro/platform/InputTranslation.h>

#include <X11/X.h>

namespace tovaro {
namespace {

TEST(InputTranslation, ModifierAndButtonMasksBecomeTheShiftState) {
    struct Case {
        unsigned state;
        TShiftState expected;
    };
    const Case cases[] = {
        {0, {}},
        {ShiftMask, {ssShift}},
        {ControlMask, {ssCtrl}},
        {Mod1Mask, {ssAlt}},
        {Button1Mask, {ssLeft}},
        {Button2Mask, {ssMiddle}},
        {Button3Mask, {ssRight}},
        {Button1Mask | Button3Mask | ShiftMask, {ssLeft, ssRight, ssShift}},
        // NumLock (Mod2), CapsLock and the wheel buttons are no part of the shift state.
        {Mod2Mask | LockMask | Button4Mask | Button5Mask, {}},
        {Button1Mask | Mod2Mask, {ssLeft}},
    };
    // The state is printed on failure because the rows have no name; it appears in decimal, not as
    // the mask names.
    for (const Case& c : cases)
        EXPECT_EQ(ShiftStateFromX(c.state).Bits(), c.expected.Bits()) << "state " << c.state;
}

TEST(InputTranslation, ButtonEventsCarryTheStateAfterTheEvent) {
    // X reports the state before the event: a press does not hold its own button yet, a release
    // still does.
    EXPECT_EQ(ShiftStateForButtonEvent(true, Button1, 0), (TShiftState{ssLeft}));
    // The reported state still holds Button1Mask, so the translation has to take the released
    // button out, which leaves the empty set.
    EXPECT_EQ(ShiftStateForButtonEvent(false, Button1, Button1Mask), TShiftState{});
    // The pressed button is added to what was already held: left and control from the state, right
    // from the event itself.
    EXPECT_EQ(ShiftStateForButtonEvent(true, Button3, Button1Mask | ControlMask),
              (TShiftState{ssLeft, ssRight, ssCtrl}));
    EXPECT_EQ(ShiftStateForButtonEvent(false, Button3, Button1Mask | Button3Mask),
              (TShiftState{ssLeft}));
    EXPECT_EQ(ShiftStateForButtonEvent(true, Button2, ShiftMask), (TShiftState{ssMiddle, ssShift}));
    // The wheel changes nothing.
    EXPECT_EQ(ShiftStateForButtonEvent(true, Button4, Button1Mask), (TShiftState{ssLeft}));
}

TEST(InputTranslation, OnlyTheThreeMouseButtonsMakeMouseEvents) {
    // Left uninitialized, so it may be read only after MouseButtonFromX returned true; hence the
    // ASSERTs before each comparison.
    TMouseButton button;
    ASSERT_TRUE(MouseButtonFromX(Button1, button));
    EXPECT_EQ(button, mbLeft);
    ASSERT_TRUE(MouseButtonFromX(Button2, button));
    EXPECT_EQ(button, mbMiddle);
    ASSERT_TRUE(MouseButtonFromX(Button3, button));
    EXPECT_EQ(button, mbRight);
    for (unsigned wheel : {4u, 5u, 6u, 7u, 8u}) EXPECT_FALSE(MouseButtonFromX(wheel, button));
}

// Both limits are inclusive. A delay of 1500 - 1000 = 500 ms still counts and 501 does not; a move
// of 4 pixels on each axis, as to (104, 96), still counts and 5 pixels on one axis do not.
TEST(InputTranslation, DoubleClicksNeedTheSameButtonWindowPlaceAndShortDelay) {
    struct Case {
        const char* what;
        unsigned long window;
        TMouseButton button;
        int x, y;
        unsigned long time;
        bool isDouble;
    };
    // Each case is a second press after a first left press on window 1 at (100, 100), time 1000.
    const Case cases[] = {
        {"same place soon", 1, mbLeft, 100, 100, 1200, true},
        {"at the time limit", 1, mbLeft, 100, 100, 1500, true},
        {"too late", 1, mbLeft, 100, 100, 1501, false},
        {"moved within the limit", 1, mbLeft, 104, 96, 1100, true},
        {"moved too far", 1, mbLeft, 105, 100, 1100, false},
        {"another window", 2, mbLeft, 100, 100, 1100, false},
        {"another button", 1, mbRight, 100, 100, 1100, false},
    };
    for (const Case& c : cases) {
        TClickTracker clicks;
        // A new tracker has no earlier press to pair with, so the first press must come out
        // single. It also sets the reference that the second press is measured against.
        EXPECT_FALSE(clicks.Press(1, mbLeft, 100, 100, 1000)) << c.what;
        EXPECT_EQ(clicks.Press(c.window, c.button, c.x, c.y, c.time), c.isDouble) << c.what;
    }
}

// A recognized double click must clear the remembered press. The presses are 100 ms apart, well
// within the limit, so without the clearing the one at 300 would pair with the one at 200 and
// report a second double click.
TEST(InputTranslation, TheThirdPressStartsOverAndServerTimeMayWrap) {
    TClickTracker clicks;
    EXPECT_FALSE(clicks.Press(1, mbLeft, 0, 0, 100));
    EXPECT_TRUE(clicks.Press(1, mbLeft, 0, 0, 200));
    EXPECT_FALSE(clicks.Press(1, mbLeft, 0, 0, 300)) << "a triple click is a double and a single";
    EXPECT_TRUE(clicks.Press(1, mbLeft, 0, 0, 400));

    TClickTracker wrapping;
    // X server time is a 32-bit millisecond count, while unsigned long may have 64 bits. The
    // difference has to be taken modulo 2^32: 0x10 - 0xFFFFFF00 gives 0x110, which is 272. A plain
    // 64-bit subtraction would give a huge delay and miss the double click.
    EXPECT_FALSE(wrapping.Press(1, mbLeft, 0, 0, 0xFFFFFF00ul));
    EXPECT_TRUE(wrapping.Press(1, mbLeft, 0, 0, 0x00000010ul)) << "272 ms across the wrap";
}

// The arguments are the looked-up text and its length; a result of 0 means that the key types
// nothing.
TEST(InputTranslation, KeysTypeOneAsciiCharacterOrNothing) {
    EXPECT_EQ(KeyCharFromLookup("+", 1), '+');
    EXPECT_EQ(KeyCharFromLookup("-", 1), '-');
    EXPECT_EQ(KeyCharFromLookup("\r", 1), '\r');
    EXPECT_EQ(KeyCharFromLookup("\x01", 1), '\x01') << "Ctrl+A";
    EXPECT_EQ(KeyCharFromLookup("", 0), 0) << "a modifier or a cursor key";
    EXPECT_EQ(KeyCharFromLookup("\xE9", 1), 0) << "Latin-1 text is not ASCII";
    // Text of more than one character gives nothing at all, not its first character.
    EXPECT_EQ(KeyCharFromLookup("ab", 2), 0);
}

}  // namespace
}  // namespace tovaro
