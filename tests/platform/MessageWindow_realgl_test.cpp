// The X11 dialogs behind the engine's dialog hooks. A timer of the test plays the user: it waits
// for the dialog to be up and sends it keys or a click, the way the window system would.
#include "PlatformFixture.h"

#include <functional>

#include <X11/keysym.h>

#include <tovaro/component/Dialogs.h>
#include <tovaro/platform/MessageWindow.h>

namespace tovaro {
namespace {

using test::TPlatformTest;
using test::TProbeControl;

// Sends a synthetic key press to a window; keysym is typed with Shift when shifted.
void SendKey(Display* display, unsigned long window, KeySym keysym, bool shifted = false) {
    XEvent event{};
    // A literal, because PlatformFixture.h undefines the KeyPress macro of the X headers.
    event.xkey.type = 2;  // KeyPress
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, keysym);
    // A keycode names the key, not the letter: a and B differ here only by their key and by this
    // Shift bit, so XK_B needs shifted to be true.
    event.xkey.state = shifted ? ShiftMask : 0;
    event.xkey.same_screen = True;
    // The event goes to the named window whatever has the focus. With propagation on, it passes to
    // the parent windows if no client has selected key presses there.
    XSendEvent(display, window, True, KeyPressMask, &event);
    XFlush(display);
}

void SendClick(Display* display, unsigned long window) {
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.button = Button1;
        event.xbutton.x = 5;
        event.xbutton.y = 5;
        // X reports the buttons as they were before the event, so the release still shows the left
        // button held and the press does not.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;
        XSendEvent(display, window, True, ButtonPressMask | ButtonReleaseMask, &event);
    }
    XFlush(display);
}

// Acts on the modal dialog once it is viewable, one step per tick.
class TUser : public TComponent {
public:
    TUser() : TComponent(nullptr) {}
    void Tick(TObject*) {
        ++ticks;
        // The count covers all dialogs of a test. At 5 ms per tick the limit is reached after
        // about ten seconds, and Terminate then ends the modal loop, which would otherwise keep
        // the test waiting.
        if (ticks > 2000) {
            Application()->Terminate();  // the dialog never came up
            return;
        }
        TForm* dialog = Application()->ModalForm();
        if (!dialog || !dialog->HandleAllocated()) return;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(X11Display(), dialog->Handle(), &a) || a.map_state != IsViewable)
            return;
        // Adds the caption on every tick that finds a visible dialog, so one dialog usually leaves
        // several equal entries; tests look at the first or the last.
        seen.push_back(dialog->Caption());
        // The step advances before the action runs, so an action is not repeated. When none is
        // left the ticks only record, and a dialog that still waits stays up until the tick limit.
        if (step < static_cast<int>(actions.size())) actions[static_cast<std::size_t>(step++)](dialog);
    }
    std::vector<std::function<void(TForm*)>> actions;
    std::vector<std::string> seen;
    int ticks = 0;
    int step = 0;
};

class DialogsReal : public TPlatformTest {
protected:
    void SetUp() override {
        TPlatformTest::SetUp();
        app->Initialize();
        app->SetTitle("Dialog test");
        host = ShowForm();
        // The host owns the timer, so the test does not delete it.
        auto* timer = new TTimer(host);
        timer->SetInterval(5);
        timer->SetOnTimer(TNotifyEvent::Bind<&TUser::Tick>(&user));
    }
    TUser user;
    TForm* host = nullptr;
};

TEST_F(DialogsReal, TheMessageWindowShowsUntilReturnOrItsButton) {
    // Must be queued before the dialog is opened, since ShowInformation returns only when the
    // dialog has closed.
    user.actions.push_back([&](TForm* d) { SendKey(display, d->Handle(), XK_Return); });
    ShowInformation("Could not open file: x.png");
    EXPECT_EQ(user.step, 1);
    EXPECT_EQ(user.seen.front(), "Dialog test");
    EXPECT_EQ(app->ModalForm(), nullptr);

    // Rewinding the step and replacing the list go together: with only one of them the next dialog
    // would get an old action or none.
    user.step = 0;
    user.actions.assign(1, [&](TForm* d) {
        // The cast is unchecked and relies on ShowInformation opening a TMessageForm as the modal
        // form.
        SendClick(display, static_cast<TMessageForm*>(d)->OKButton()->Handle());
    });
    ShowInformation("second\nmessage");
    EXPECT_EQ(user.step, 1);
    EXPECT_LT(user.ticks, 2000);
}

TEST_F(DialogsReal, TheInputWindowReturnsWhatWasTypedOrNothingWhenCancelled) {
    // All four keys are sent in one tick and handled in order: xy becomes x, then xa, then xaB,
    // and Return accepts it.
    user.actions.push_back([&](TForm* d) {
        SendKey(display, d->Handle(), XK_BackSpace);
        SendKey(display, d->Handle(), XK_a);
        SendKey(display, d->Handle(), XK_B, true);
        SendKey(display, d->Handle(), XK_Return);
    });
    EXPECT_EQ(AskText("Name", "Material name:", "xy"), std::optional<std::string>("xaB"));

    user.step = 0;
    // A letter is typed first, so the edited text exists when Escape discards it; the answer must
    // be no value rather than xya.
    user.actions.assign(1, [&](TForm* d) {
        SendKey(display, d->Handle(), XK_a);
        SendKey(display, d->Handle(), XK_Escape);
    });
    EXPECT_EQ(AskText("Name", "Material name:", "xy"), std::nullopt);

    user.step = 0;
    user.actions.assign(1, [&](TForm* d) {
        SendClick(display, static_cast<TInputForm*>(d)->CancelButton()->Handle());
    });
    std::string file = "old.png";
    EXPECT_FALSE(PickPictureFile(file, "Open picture"));
    // Cancelling must leave the caller's file name as it was.
    EXPECT_EQ(file, "old.png");
    EXPECT_EQ(user.seen.back(), "Open picture");
}

TEST_F(DialogsReal, InputToOtherFormsWaitsWhileADialogIsUp) {
    auto* probe = new TProbeControl(host);
    probe->SetBounds(0, 0, 50, 50);
    probe->SetParent(host);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*probe); }));
    struct TClicks : TComponent {
        TClicks() : TComponent(nullptr) {}
        void Click(TObject*) { ++count; }
        int count = 0;
    } clicks;
    probe->SetOnClick(TNotifyEvent::Bind<&TClicks::Click>(&clicks));
    // The click and the Escape are separate steps, so the loop runs between them and can handle
    // the click while the dialog is still up.
    user.actions.push_back([&](TForm*) { SendClick(display, probe->Handle()); });
    user.actions.push_back([&](TForm* d) { SendKey(display, d->Handle(), XK_Escape); });
    ShowInformation("modal");
    EXPECT_EQ(user.step, 2);
    EXPECT_EQ(clicks.count, 0);
    // The same click now has to arrive. Without this check a SendClick that never reached the
    // probe would also give the count of zero above.
    SendClick(display, probe->Handle());
    ASSERT_TRUE(PumpUntil([&] { return clicks.count == 1; })) << "after the dialog, clicks arrive";
}

TEST_F(DialogsReal, AnErrorEscapingAHandlerIsShownInTheMessageWindow) {
    auto* probe = new TProbeControl(host);
    probe->SetBounds(0, 0, 50, 50);
    probe->SetParent(host);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(*probe); }));
    // The probe's ordinary first paint must be over before failPaint is set, so that the failure
    // comes from the Invalidate below.
    Settle();
    user.actions.push_back([&](TForm* d) {
        // The failing paint behind the dialog is reported once, not again inside the report.
        probe->Invalidate();
        SendKey(display, d->Handle(), XK_Return);
    });
    probe->failPaint = true;
    probe->Invalidate();
    // Dispatches the failing paint and stays inside the report's modal loop, where the timer runs
    // the action above. A second report would find no action left and hold the test until the tick
    // limit.
    app->ProcessMessages();
    probe->failPaint = false;
    EXPECT_EQ(user.step, 1) << "the report came up and was dismissed";
    // WMPaint counts before it throws, so failed paints are included.
    EXPECT_GE(probe->paints, 2);
}

TEST(Dialogs, WithoutTheApplicationTheDialogsAnswerAtOnce) {
    {
        // The inner scope destroys the application before the calls below, so they run without
        // one. This is also why the test does not use the fixture, which keeps an application
        // alive.
        TApplication app;
        app.Initialize();
    }
    // The application put back the hooks it replaced: the ones that answer "cancelled".
    EXPECT_EQ(AskText("c", "p", "d"), std::nullopt);
    std::string file = "f";
    EXPECT_FALSE(PickPictureFile(file));
    EXPECT_FALSE(ShowInputWindow("c", "p", "d").has_value());
    EXPECT_NO_THROW(ShowMessageWindow("to standard error"));
}

}  // namespace
}  // namespace tovaro
