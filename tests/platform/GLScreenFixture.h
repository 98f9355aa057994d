// Display modes for the tests: a scripted display-mode layer (the modes offered, what a test of a
// mode answers, a switch that is refused), installed for one test and taken out again; and extra
// RandR modes on the virtual display, for the tests that really switch it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <tovaro/platform/GLScreen.h>

namespace tovaro::test {

inline std::string ModeName(const TDisplayMode& m) {
    return std::to_string(m.Width) + "x" + std::to_string(m.Height) + "x" + std::to_string(m.Bits);
}

// What the scripted layer offers and answers, and what was asked of it. Shared with the layer,
// which the display-mode module owns once installed.
struct TDisplayScript {
    TDisplayMode desktop{1280, 1024, 32};
    TDisplayMode current{1280, 1024, 32};
    std::vector<TDisplayMode> offered;
    // Accepted by a test of the mode besides the offered ones.
    std::vector<TDisplayMode> alsoAccepted;
    bool acceptsAnything = false;
    bool refuseSwitch = false;
    // "switch WxHxB", "restore", in order.
    std::vector<std::string> log;

    bool Accepts(const TDisplayMode& m) const {
        return acceptsAnything || std::find(offered.begin(), offered.end(), m) != offered.end() ||
               std::find(alsoAccepted.begin(), alsoAccepted.end(), m) != alsoAccepted.end();
    }
};

class TScriptedDisplayModes : public TDisplayModeLayer {
public:
    explicit TScriptedDisplayModes(std::shared_ptr<TDisplayScript> script) : mScript(std::move(script)) {}

    TDisplayMode CurrentMode() override { return mScript->current; }
    bool EnumMode(int index, TDisplayMode& mode) override {
        if (index < 0 || index >= static_cast<int>(mScript->offered.size())) return false;
        mode = mScript->offered[static_cast<std::size_t>(index)];
        return true;
    }
    bool TestMode(const TDisplayMode& mode) override { return mScript->Accepts(mode); }
    bool SwitchMode(const TDisplayMode& mode) override {
        mScript->log.push_back("switch " + ModeName(mode));
        if (mScript->refuseSwitch || !mScript->Accepts(mode)) return false;
        mScript->current = mode;
        return true;
    }
    void RestoreDesktop() override {
        mScript->log.push_back("restore");
        mScript->current = mScript->desktop;
    }

private:
    std::shared_ptr<TDisplayScript> mScript;
};

// Installs a scripted layer for the test and puts the previous one back afterwards.
class TScriptedDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { mPrevious = SetDisplayModeLayer(std::make_unique<TScriptedDisplayModes>(script)); }
    void TearDown() override {
        if (CurrentVideoMode() != 0) RestoreDesktopMode();
        SetDisplayModeLayer(std::move(mPrevious));
    }

    // The table's entries from 1 on as "WxHxB".
    static std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (int i = 1; i < VideoModeCount(); ++i) {
            const TVideoMode& m = VideoModes()[static_cast<std::size_t>(i)];
            names.push_back(ModeName({m.ModeWidth, m.ModeHeight, m.ModeBits}));
        }
        return names;
    }

    std::shared_ptr<TDisplayScript> script = std::make_shared<TDisplayScript>();

private:
    std::unique_ptr<TDisplayModeLayer> mPrevious;
};

}  // namespace tovaro::test
