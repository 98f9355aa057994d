// The engine's dialogs on X11: a message window (the text and an OK button; Return, Escape, the
// button or the window manager's close box dismiss it) and a one-line input window (OK accepts
// what was typed, Cancel or Escape does not), which also serves the picture-file choice as a
// typed file name.
//
// Each dialog is a modal form run by the application's message loop, so timers and paints of
// the other windows go on while it is up, and a test can answer it from a timer handler. Without
// an application object, or once the X connection is gone, a dialog answers "cancelled" at once
// (the message goes to standard error), so nothing ever waits for a user who cannot be there.
#pragma once

#include <optional>
#include <string>

#include <tovaro/component/Dialogs.h>
#include <tovaro/platform/Forms.h>

namespace tovaro {

// Installs the three dialogs below as the engine's dialog hooks; returns the hooks it replaced.
TDialogHooks InstallX11Dialogs();

void ShowMessageWindow(const std::string& text);
std::optional<std::string> ShowInputWindow(const std::string& caption, const std::string& prompt,
                                           const std::string& defaultText);
bool ShowPictureFileWindow(std::string& fileName, const std::string& title);

// The forms behind them, for tests that drive them through their keys and buttons.
class TMessageForm : public TForm {
public:
    TMessageForm(const std::string& text, const std::string& caption);
    TWinControl* OKButton() const { return mOK; }

protected:
    void KeyPress(char& key) override;
    void Paint() override;

private:
    void OKClick(TObject* sender);

    std::vector<std::string> mLines;
    TWinControl* mOK = nullptr;
};

// The one-line input window; Text() holds what was typed (the text it was opened with, edited).
class TInputForm : public TForm {
public:
    TInputForm(const std::string& caption, const std::string& prompt, const std::string& text);
    const std::string& Text() const { return mText; }
    TWinControl* OKButton() const { return mOK; }
    TWinControl* CancelButton() const { return mCancel; }

protected:
    void KeyPress(char& key) override;
    void Paint() override;

private:
    void OKClick(TObject* sender);
    void CancelClick(TObject* sender);

    std::string mPrompt;
    std::string mText;
    TWinControl* mOK = nullptr;
    TWinControl* mCancel = nullptr;
};

}  // namespace tovaro
