// The program's main window in a test: a fresh application per test that creates TForm1 from the
// description embedded in the program, on the virtual display, with real OpenGL.
#pragma once

#include <tovaro/app/Utovaro.h>
#include "platform/PlatformFixture.h"

namespace tovaro::test {

class TMainFormTest : public TPlatformTest {
protected:
    void SetUp() override {
        TPlatformTest::SetUp();
        form = app->CreateForm<TForm1>();
        ASSERT_NE(form, nullptr);
    }
    void TearDown() override {
        form = nullptr;
        TPlatformTest::TearDown();
    }

    // Shows the window (as Run does) and waits until its first frames are done.
    void ShowAndSettle() {
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(*form); }));
        Settle();
    }

    TForm1* form = nullptr;
};

}  // namespace tovaro::test
