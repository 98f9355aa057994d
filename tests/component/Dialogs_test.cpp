// The dialog hooks: "cancelled" without installed dialogs, scripted answers while installed, and
// the previous hooks back afterwards.
#include <tovaro/component/Dialogs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovaro {
namespace {

TEST(Dialogs, WithoutHooksEveryDialogIsCancelledAtOnce) {
    ShowInformation("nobody sees this");
    EXPECT_EQ(AskText("Caption", "Prompt", "default"), std::nullopt);
    std::string name = "keep.png";
    EXPECT_FALSE(PickPictureFile(name, "Title"));
    EXPECT_EQ(name, "keep.png");
}

TEST(Dialogs, ScopedHooksAnswerAndAreRemovedAfterwards) {
    std::vector<std::string> log;
    {
        TDialogHooks hooks;
        hooks.showInformation = [&](const std::string& text) { log.push_back(text); };
        hooks.askText = [&](const std::string& caption, const std::string& prompt, const std::string& def) {
            log.push_back(caption + "|" + prompt + "|" + def);
            return std::optional<std::string>("typed");
        };
        hooks.pickPictureFile = [&](std::string& name, const std::string& title) {
            log.push_back("pick " + name + " " + title);
            name = "scratch";  // a refusing dialog may have touched the name: it must not leak out
            return false;
        };
        TScopedDialogHooks scoped(hooks);
        ShowInformation("hello");
        EXPECT_EQ(AskText("C", "P", "D"), std::optional<std::string>("typed"));
        std::string name = "a.png";
        EXPECT_FALSE(PickPictureFile(name, "T"));
        EXPECT_EQ(name, "a.png");
    }
    EXPECT_EQ(log, (std::vector<std::string>{"hello", "C|P|D", "pick a.png T"}));
    EXPECT_EQ(AskText("C", "P", "D"), std::nullopt) << "the defaults are back";
}

}  // namespace
}  // namespace tovaro
