// The modal dialogs the engine may show: an information message, a one-line text input and a
// picture-file open dialog. Engine code calls the three functions below; the platform layer
// installs its X11 dialogs through InstallDialogHooks at start-up, and tests install scripted
// answers.
//
// The hooks are process-wide and owned by this module. Until something is installed every dialog
// answers "cancelled" at once without blocking, so code that runs without a user (tests, tools,
// a program without a display) never waits. Nothing in the engine opens a dialog unless a user
// asked for interactive editing.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tovaro {

// What the platform (or a test) installs to answer the dialogs; an empty hook answers "cancelled".
struct TDialogHooks {
    // Shows text until dismissed.
    std::function<void(const std::string& text)> showInformation;
    // The entered text, or nullopt when the user cancelled.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt,
                                             const std::string& defaultText)>
        askText;
    // fileName holds the proposed name on entry and the chosen one on acceptance; false when the
    // user cancelled (fileName unchanged).
    std::function<bool(std::string& fileName, const std::string& title)> pickPictureFile;
};

// Installs hooks (an empty member restores that dialog's "cancelled" default) and returns the
// ones installed before, so a caller can put them back.
TDialogHooks InstallDialogHooks(const TDialogHooks& hooks);

void ShowInformation(const std::string& text);
std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText);
bool PickPictureFile(std::string& fileName, const std::string& title = {});

// Installs hooks for the lifetime of the object and restores the previous ones afterwards.
class TScopedDialogHooks {
public:
    explicit TScopedDialogHooks(const TDialogHooks& hooks) : mPrevious(InstallDialogHooks(hooks)) {}
    ~TScopedDialogHooks() { InstallDialogHooks(mPrevious); }
    TScopedDialogHooks(const TScopedDialogHooks&) = delete;
    TScopedDialogHooks& operator=(const TScopedDialogHooks&) = delete;

private:
    TDialogHooks mPrevious;
};

}  // namespace tovaro
