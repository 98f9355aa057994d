// Shared pieces of the platform tests that run on the virtual display: an application per test,
// a loop pump with a deadline, and a windowed control that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include <tovaro/platform/Application.h>
#include <tovaro/platform/Controls.h>
#include <tovaro/platform/Forms.h>
#include <tovaro/platform/Timer.h>
#include <tovaro/platform/X11Display.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#undef KeyPress

namespace tovaro::test {

// Records what reaches the controls and handlers of a test, in order.
class TRecorder : public TComponent {
public:
    TRecorder() : TComponent(nullptr) {}

    struct TMouse {
        std::string kind;  // "down", "move", "up"
        TObject* sender;
        TMouseButton button;
        TShiftState shift;
        int x, y;
    };

    void MouseDown(TObject* sender, TMouseButton button, TShiftState shift, std::int32_t x,
                   std::int32_t y) {
        mouse.push_back({"down", sender, button, shift, x, y});
        log.push_back("down");
    }
    void MouseMove(TObject* sender, TShiftState shift, std::int32_t x, std::int32_t y) {
        mouse.push_back({"move", sender, mbLeft, shift, x, y});
        log.push_back("move");
    }
    void MouseUp(TObject* sender, TMouseButton button, TShiftState shift, std::int32_t x,
                 std::int32_t y) {
        mouse.push_back({"up", sender, button, shift, x, y});
        log.push_back("up");
    }
    void Click(TObject*) { log.push_back("click"); }
    void DblClick(TObject*) { log.push_back("dblclick"); }
    void FormKey(TObject*, char& key) {
        keys.push_back("form:" + std::string(1, key));
        if (key == '#') key = 0;  // the preview swallows it
    }
    void ControlKey(TObject*, char& key) { keys.push_back("control:" + std::string(1, key)); }
    void Tick(TObject*) {
        ++ticks;
        log.push_back("tick");
    }

    std::vector<TMouse> mouse;
    std::vector<std::string> keys;
    std::vector<std::string> log;
    int ticks = 0;
};

// A windowed control that counts its messages and logs its paints.
class TProbeControl : public TWinControl {
public:
    TProbeControl(TComponent* owner, std::vector<std::string>* log = nullptr)
        : TWinControl(owner), mLog(log) {}

    int paints = 0;
    int erases = 0;
    int destroys = 0;
    int creates = 0;
    bool skipErase = false;
    bool failPaint = false;
    std::vector<std::pair<int, int>> sizes;

protected:
    void CreateWnd() override {
        TWinControl::CreateWnd();
        ++creates;
    }
    void WMPaint(TWMPaint& message) override {
        TPaintScope paint(*this);
        ++paints;
        if (mLog) mLog->push_back("paint " + Name());
        if (failPaint) throw EOpenGLError("paint failed on purpose");
        message.Result = 0;
    }
    void WMEraseBkgnd(TWMEraseBkgnd& message) override {
        ++erases;
        if (skipErase) message.Result = 1;
        else TWinControl::WMEraseBkgnd(message);
    }
    void WMSize(TWMSize& message) override {
        TWinControl::WMSize(message);
        sizes.emplace_back(message.Width, message.Height);
    }
    void WMDestroy(TWMDestroy& message) override {
        ++destroys;
        TWinControl::WMDestroy(message);
    }

private:
    std::vector<std::string>* mLog;
};

class TPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = X11Display();
        app = std::make_unique<TApplication>();
    }
    void TearDown() override {
        app.reset();
        XSync(display, False);
    }

    // Runs the loop without sleeping in it until pred holds; false after the deadline, so a
    // broken event path fails instead of hanging.
    template <class P>
    bool PumpUntil(P pred, int milliseconds = 5000) {
        const std::int64_t deadline = MonotonicNow() + std::int64_t{milliseconds} * 1000000;
        for (;;) {
            app->ProcessMessages();
            if (pred()) return true;
            if (MonotonicNow() > deadline || X11ConnectionLost()) return false;
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 5);
        }
    }

    // Handles everything waiting, including what the server still has to send.
    void Settle() {
        XSync(display, False);
        app->ProcessMessages();
    }

    bool Viewable(const TWinControl& control) {
        if (!control.HandleAllocated()) return false;
        XWindowAttributes a{};
        return XGetWindowAttributes(display, control.Handle(), &a) && a.map_state == IsViewable;
    }

    // A shown form at a place no other test's window covers, with its paints done.
    TForm* ShowForm(int clientWidth = 200, int clientHeight = 150) {
        TForm* form = app->CreateForm(TForm::StaticClass(), "object TestForm: TForm\nend\n");
        form->SetBounds(kFormLeft, kFormTop, clientWidth + TForm::kFrameWidth,
                        clientHeight + TForm::kFrameHeight);
        form->Show();
        EXPECT_TRUE(PumpUntil([&] { return Viewable(*form); }));
        Settle();
        return form;
    }

    static constexpr int kFormLeft = 400;
    static constexpr int kFormTop = 300;

    Display* display = nullptr;
    std::unique_ptr<TApplication> app;
};

}  // namespace tovaro::test
