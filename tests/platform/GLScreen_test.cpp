// The display-mode table over a scripted display: what is listed and in which order, the
// duplicate rule, the cap, the low resolutions asked of a display that validates modes, the choice
// of the smallest large-enough mode, and switching and restoring.
#include "GLScreenFixture.h"

#include <tovaro/base/Exceptions.h>

namespace tovaro {
namespace {

using test::TScriptedDisplayTest;

using DisplayModeTable = TScriptedDisplayTest;

TEST_F(DisplayModeTable, EntryZeroIsTheDesktopAndTheOfferedModesFollowOnceEach) {
    script->current = script->desktop = {1024, 768, 32};
    script->offered = {{640, 480, 16}, {1024, 768, 32}, {640, 480, 16}, {800, 600, 32}, {320, 200, 8}};
    EnumerateVideoModes();

    const TVideoMode& desktop = VideoModes()[0];
    EXPECT_EQ(desktop.ModeWidth, 1024);
    EXPECT_EQ(desktop.ModeHeight, 768);
    EXPECT_EQ(desktop.ModeBits, 32);
    EXPECT_EQ(desktop.ModeText, "default");
    // The desktop mode is listed again as an ordinary entry; the repeated 640 x 480 is not.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"640x480x16", "1024x768x32", "800x600x32", "320x200x8"}));
    EXPECT_EQ(VideoModes()[1].ModeText, "640 x 480, 16 bpp");
    EXPECT_EQ(VideoModes()[4].ModeText, "320 x 200, 8 bpp");
}

TEST_F(DisplayModeTable, ModesTheDisplayRefusesAreLeftOut) {
    // Offered, but a test of the mode says no.
    struct TRefusing : test::TScriptedDisplayModes {
        using TScriptedDisplayModes::TScriptedDisplayModes;
        bool TestMode(const TDisplayMode& m) override { return m.Width != 1600 && TScriptedDisplayModes::TestMode(m); }
    };
    SetDisplayModeLayer(std::make_unique<TRefusing>(script));
    script->offered = {{800, 600, 32}, {1600, 1200, 32}, {1024, 768, 32}};
    EnumerateVideoModes();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"800x600x32", "1024x768x32"}));
}

TEST_F(DisplayModeTable, LowResolutionsAreAskedOnlyOfADisplayThatValidatesModes) {
    script->offered = {{800, 600, 32}};
    // A display that refuses the probe validates modes: it is asked the low resolutions in the
    // table's order, and takes two of them (one it also offers, which stays single).
    script->alsoAccepted = {{512, 384, 16}, {320, 240, 32}, {800, 600, 32}};
    EnumerateVideoModes();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"800x600x32", "320x240x32", "512x384x16"}));

    // One that accepts anything, the 42 x 37 probe included, gets none of them.
    script->acceptsAnything = true;
    EnumerateVideoModes();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"800x600x32"}));
}

TEST_F(DisplayModeTable, TheTableHoldsAtMostTwoHundredModes) {
    for (int i = 0; i < 300; ++i) script->offered.push_back({640 + i, 480, 32});
    script->alsoAccepted = {{320, 200, 8}};
    EnumerateVideoModes();
    ASSERT_EQ(VideoModeCount(), kMaxVideoModes);
    EXPECT_EQ(VideoModes()[kMaxVideoModes - 1].ModeWidth, 640 + kMaxVideoModes - 2);
    // Full: nothing more goes in, low resolutions included.
    AddVideoModeIfUsable({320, 200, 8});
    EXPECT_EQ(VideoModeCount(), kMaxVideoModes);
    EXPECT_EQ(FindVideoMode(320, 200, 8), 1) << "the smallest listed mode is large enough";
}

TEST_F(DisplayModeTable, ValuesTheTableCannotHoldAreNoModes) {
    script->acceptsAnything = true;
    EnumerateVideoModes();
    const int before = VideoModeCount();
    for (const TDisplayMode& m : {TDisplayMode{70000, 480, 32}, TDisplayMode{640, -1, 32}, TDisplayMode{640, 480, 300}})
        AddVideoModeIfUsable(m);
    EXPECT_EQ(VideoModeCount(), before);
}

TEST(LowResModesTable, FiftyNineRowsInTheirOrder) {
    ASSERT_EQ(LowResModes.size(), 59u);
    struct Row {
        std::size_t index;
        int width, height, bits;
    };
    // Eleven sizes with five depths each, then 512 x 384 with four.
    for (const Row& r : {Row{0, 320, 200, 8}, Row{4, 320, 200, 32}, Row{5, 320, 240, 8}, Row{27, 360, 200, 16},
                         Row{38, 360, 350, 24}, Row{54, 400, 300, 32}, Row{55, 512, 384, 8},
                         Row{58, 512, 384, 24}}) {
        EXPECT_EQ(LowResModes[r.index].Width, r.width) << r.index;
        EXPECT_EQ(LowResModes[r.index].Height, r.height) << r.index;
        EXPECT_EQ(LowResModes[r.index].Bits, r.bits) << r.index;
    }
}

TEST_F(DisplayModeTable, FindPicksTheSmallestLargeEnoughModeAndTheLaterOfEquals) {
    struct Case {
        const char* what;
        std::vector<TDisplayMode> offered;
        TDisplayMode wanted;
        int expected;  // index in the table, 0 for none
    };
    const Case cases[] = {
        {"exact", {{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}}, {800, 600, 32}, 2},
        {"smallest above 1000 x 700", {{1280, 1024, 32}, {1024, 768, 32}, {1152, 864, 32}}, {1000, 700, 32}, 2},
        {"deeper than asked", {{1024, 768, 16}, {1024, 768, 32}}, {1000, 700, 24}, 2},
        {"shallowest deep enough", {{1024, 768, 32}, {1024, 768, 16}}, {1000, 700, 8}, 2},
        // Equal width and depth, smaller height: the later entry wins the tie on width.
        {"later of equal widths", {{1024, 800, 32}, {1024, 768, 32}}, {1000, 700, 32}, 2},
        // Each difference counts on its own: of two modes each nearer in one dimension, the one
        // listed first stays, whichever it is.
        {"narrower one first", {{1024, 768, 32}, {1280, 720, 32}}, {1000, 700, 32}, 1},
        {"lower one first", {{1280, 720, 32}, {1024, 768, 32}}, {1000, 700, 32}, 1},
        {"none large enough", {{640, 480, 32}, {800, 600, 16}}, {800, 600, 32}, 0},
        {"the desktop entry is no candidate", {}, {1280, 1024, 32}, 0},
    };
    for (const Case& c : cases) {
        script->offered = c.offered;
        EnumerateVideoModes();
        EXPECT_EQ(FindVideoMode(c.wanted.Width, c.wanted.Height, c.wanted.Bits), c.expected) << c.what;
    }
}

TEST_F(DisplayModeTable, SwitchingRemembersTheModeAndRestoringForgetsIt) {
    script->offered = {{640, 480, 32}, {800, 600, 32}};
    EnumerateVideoModes();
    ASSERT_TRUE(SwitchToVideoMode(2));
    EXPECT_EQ(CurrentVideoMode(), 2);
    EXPECT_EQ(test::ModeName(script->current), "800x600x32");
    // Built again while switched: entry 0 stays the desktop to go back to.
    EnumerateVideoModes();
    EXPECT_EQ(VideoModes()[0].ModeWidth, 1280);
    EXPECT_THROW(SetDisplayModeLayer(nullptr), EAssertionFailed) << "a layer is not swapped under a switch";

    RestoreDesktopMode();
    EXPECT_EQ(CurrentVideoMode(), 0);
    EXPECT_EQ(test::ModeName(script->current), "1280x1024x32");
    EXPECT_EQ(script->log, (std::vector<std::string>{"switch 800x600x32", "restore"}));
}

TEST_F(DisplayModeTable, ARefusedSwitchOrAnIndexOutsideTheTableChangesNothing) {
    script->offered = {{800, 600, 32}};
    EnumerateVideoModes();
    script->refuseSwitch = true;
    EXPECT_FALSE(SwitchToVideoMode(1));
    EXPECT_EQ(CurrentVideoMode(), 0);
    script->refuseSwitch = false;
    for (int index : {0, 2, -1, 255}) EXPECT_FALSE(SwitchToVideoMode(index)) << index;
    EXPECT_EQ(script->log, (std::vector<std::string>{"switch 800x600x32"}));
}

}  // namespace
}  // namespace tovaro
