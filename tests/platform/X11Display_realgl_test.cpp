// The display connection and X errors as exceptions, on the virtual X display.
#include <gtest/gtest.h>

#include <string>

#include "base/Exceptions.h"
#include "platform/X11Display.h"

#include <X11/Xlib.h>

namespace tovaro {
namespace {

// An id the server never handed out.
constexpr Window cNoSuchWindow = 0x7ffffff0;

TEST(X11Display, OneConnectionForTheProcess) {
    Display* display = X11Display();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(X11Display(), display);
    EXPECT_TRUE(X11DisplayIsOpen());
}

TEST(X11Display, ATrapCollectsTheErrorOfItsRequests) {
    Display* display = X11Display();
    TX11ErrorTrap trap(display);
    EXPECT_FALSE(trap.Failed());
    XMapWindow(display, cNoSuchWindow);
    EXPECT_TRUE(trap.Failed());
    EXPECT_EQ(trap.ErrorCode(), BadWindow);
    EXPECT_NE(trap.ErrorText().find("BadWindow"), std::string::npos) << trap.ErrorText();
    EXPECT_NE(trap.ErrorText().find("X_MapWindow"), std::string::npos) << trap.ErrorText();
    try {
        trap.Check("Mapping the window");
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Mapping the window: X error BadWindow", 0), 0u)
            << e.what();
    }
    trap.Clear();
    EXPECT_FALSE(trap.Failed());
}

TEST(X11Display, TheInnermostTrapGetsTheErrorAndTheOuterOneKeepsItsOwn) {
    Display* display = X11Display();
    TX11ErrorTrap outer(display);
    {
        TX11ErrorTrap inner(display);
        XUnmapWindow(display, cNoSuchWindow);
        EXPECT_TRUE(inner.Failed());
    }
    EXPECT_FALSE(outer.Failed());
}

TEST(X11Display, AnErrorOutsideATrapWaitsToBeRaised) {
    Display* display = X11Display();
    EXPECT_NO_THROW(X11RaisePendingError());
    XMapWindow(display, cNoSuchWindow);
    XSync(display, False);  // the default handler would have ended the process here
    try {
        X11RaisePendingError();
        FAIL() << "no exception";
    } catch (const EOSError& e) {
        EXPECT_NE(std::string(e.what()).find("BadWindow"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(X11RaisePendingError()) << "raised once";
}

}  // namespace
}  // namespace tovaro
