/*
 * Passes dialog requests from the engine to whichever hooks are installed, all kept in one static
 * set. An unset hook makes the request return at once.
 */
#include <tovaro/component/Dialogs.h>

#include <utility>

namespace tovaro {

namespace {

TDialogHooks& Hooks() {
    static TDialogHooks hooks;
    return hooks;
}

}  // namespace

TDialogHooks InstallDialogHooks(const TDialogHooks& hooks) {
    // The old set is moved out before the new one is copied in, so the caller receives it intact
    // for restoring.
    TDialogHooks previous = std::move(Hooks());
    Hooks() = hooks;
    return previous;
}

void ShowInformation(const std::string& text) {
    if (Hooks().showInformation) Hooks().showInformation(text);
}

std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                   const std::string& defaultText) {
    if (!Hooks().askText) return std::nullopt;
    return Hooks().askText(caption, prompt, defaultText);
}

bool PickPictureFile(std::string& fileName, const std::string& title) {
    if (!Hooks().pickPictureFile) return false;
    // The hook works on a copy, so the caller's name stays unchanged on a cancel even if the hook
    // altered its argument.
    std::string chosen = fileName;
    if (!Hooks().pickPictureFile(chosen, title)) return false;
    fileName = std::move(chosen);
    return true;
}

}  // namespace tovaro
