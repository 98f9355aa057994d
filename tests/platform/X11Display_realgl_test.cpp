// The display connection and X errors as exceptions, on the virtual X display.
#include <gtest/gtest.h>

#include <string>

#include <tovaro/base/Exceptions.h>
#include <tovaro/platform/X11Display.h>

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

// A trap no longer waits for the server when it starts, so an error of an earlier request can
// arrive while it is in place: it must still go to whoever sent that request.
TEST(X11Display, AnEarlierRequestsErrorArrivingInsideATrapIsNotTheTraps) {
    Display* display = X11Display();
    EXPECT_NO_THROW(X11RaisePendingError());
    XMapWindow(display, cNoSuchWindow);  // unanswered when the trap starts
    {
        TX11ErrorTrap trap(display);
        EXPECT_FALSE(trap.Failed()) << trap.ErrorText();
    }
    EXPECT_THROW(X11RaisePendingError(), EOSError);

    TX11ErrorTrap outer(display);
    XUnmapWindow(display, cNoSuchWindow);
    {
        TX11ErrorTrap inner(display);
        XMapWindow(display, cNoSuchWindow);
        EXPECT_TRUE(inner.Failed());
        EXPECT_NE(inner.ErrorText().find("X_MapWindow"), std::string::npos) << inner.ErrorText();
    }
    EXPECT_TRUE(outer.Failed());
    EXPECT_NE(outer.ErrorText().find("X_UnmapWindow"), std::string::npos) << outer.ErrorText();
    EXPECT_NO_THROW(X11RaisePendingError());
}

// With nothing left unanswered a check costs no round trip, but it must still see an error of
// a request that was answered on the way (its error was handled then).
TEST(X11Display, ACheckAfterAnsweredRequestsStillSeesTheirErrors) {
    Display* display = X11Display();
    TX11ErrorTrap trap(display);
    XWindowAttributes attributes;
    EXPECT_EQ(XGetWindowAttributes(display, cNoSuchWindow, &attributes), 0);  // waits for its reply
    EXPECT_EQ(XLastKnownRequestProcessed(display), XNextRequest(display) - 1);
    EXPECT_TRUE(trap.Failed());
    EXPECT_EQ(trap.ErrorCode(), BadWindow);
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
