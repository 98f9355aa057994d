/*
 * Builds the dialogs out of plain Xlib text and rectangles on top of the form classes. Each Show
 * function checks that a dialog can run, creates its form, blocks in ShowModal and reads the modal
 * result; the buttons and the keys end the dialog the same way, by setting that result. The form
 * constructors measure the text and fix the window size once, and Paint walks the same margins and
 * line heights again, so a layout change has to be made in both places. Text passes through
 * Printable before it is measured or drawn, while the input form keeps the user's text in its
 * original bytes.
 */
#include <tovaro/platform/MessageWindow.h>

#include <algorithm>
#include <cstdio>

#include <tovaro/platform/Application.h>
#include <tovaro/platform/X11Display.h>

#include <X11/Xlib.h>

// X's event-type macro would rename the forms' KeyPress handlers.
#undef KeyPress

namespace tovaro {

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kMinTextWidth = 240;
// Counts the closing "..." line too, so a cut message shows 39 lines of its text.
constexpr int kMaxLines = 40;

// The server's "fixed" font for the dialogs' text; every X server has it built in. Without it
// text is measured with its usual cell and drawn in the GC's default font.
class TDialogFont {
public:
    // The load uses mDisplay, so that member must stay declared before mFont. XLoadQueryFont gives
    // null when the font is missing, and the methods below then use fixed numbers.
    TDialogFont() : mDisplay(X11Display()), mFont(XLoadQueryFont(mDisplay, "fixed")) {}
    ~TDialogFont() {
        if (mFont) XFreeFont(mDisplay, mFont);
    }
    // A copy would free the same XFontStruct a second time.
    TDialogFont(const TDialogFont&) = delete;
    TDialogFont& operator=(const TDialogFont&) = delete;

    // Measures bytes, which equals characters only for text that went through Printable. Without
    // the font each byte counts as 6 pixels, so "OK" is 12 wide.
    int TextWidth(const std::string& text) const {
        return mFont ? XTextWidth(mFont, text.data(), static_cast<int>(text.size()))
                     : static_cast<int>(text.size()) * 6;
    }
    int Ascent() const { return mFont ? mFont->ascent : 10; }
    int LineHeight() const { return mFont ? mFont->ascent + mFont->descent + 2 : 15; }
    const XFontStruct* Font() const { return mFont; }

private:
    Display* mDisplay;
    XFontStruct* mFont;
};

// The font is Latin-1; the engine's text is UTF-8. Anything outside ASCII shows as '?'.
std::string Printable(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Each character comes out as one byte: the lead byte of a UTF-8 sequence gives the '?'
        // and its continuation bytes (10xxxxxx) give nothing. "é", the bytes C3 A9, becomes a
        // single '?'. A tab becomes one space.
        if (c < 0x80) {
            out += c == '\t' ? ' ' : static_cast<char>(c);
        } else if ((c & 0xC0) != 0x80) {
            out += '?';
        }
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // Dropping '\r' makes "\r\n" count as one line break.
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(Printable(line));
            line.clear();
        } else {
            line += c;
        }
    }
    // The last piece is added even when it is empty, so the result always has at least one line:
    // "" gives one empty line and "a\n" gives two.
    lines.push_back(Printable(line));
    // Exactly 40 lines are left alone; with 41, the first 39 stay and the fortieth becomes "...".
    if (lines.size() > kMaxLines) {
        lines.resize(kMaxLines);
        lines.back() = "...";
    }
    return lines;
}

// Draws on a window for the length of a paint.
class TWindowPainter {
public:
    explicit TWindowPainter(unsigned long window)
        : mDisplay(X11Display()), mWindow(window), mGC(XCreateGC(mDisplay, window, 0, nullptr)) {
        // Without the font the GC keeps its default one, and the measurements are then estimates.
        if (mFont.Font()) XSetFont(mDisplay, mGC, mFont.Font()->fid);
    }
    ~TWindowPainter() { XFreeGC(mDisplay, mGC); }
    TWindowPainter(const TWindowPainter&) = delete;
    TWindowPainter& operator=(const TWindowPainter&) = delete;

    void SetColor(unsigned long pixel) { XSetForeground(mDisplay, mGC, pixel); }
    // Takes y as the top of the line; XDrawString wants the baseline, hence the added ascent.
    void Text(int x, int y, const std::string& text) {
        XDrawString(mDisplay, mWindow, mGC, x, y + mFont.Ascent(), text.data(),
                    static_cast<int>(text.size()));
    }
    // X draws an outline one pixel wider and higher than the size given, so a caller that wants to
    // stay inside a window passes its size less 1. The lower bound of 1 keeps a negative size from
    // turning into a huge unsigned one.
    void Rectangle(int x, int y, int width, int height) {
        XDrawRectangle(mDisplay, mWindow, mGC, x, y, static_cast<unsigned>(std::max(width, 1)),
                       static_cast<unsigned>(std::max(height, 1)));
    }
    void FillRectangle(int x, int y, int width, int height) {
        XFillRectangle(mDisplay, mWindow, mGC, x, y, static_cast<unsigned>(std::max(width, 1)),
                       static_cast<unsigned>(std::max(height, 1)));
    }
    const TDialogFont& Font() const { return mFont; }

private:
    Display* mDisplay;
    unsigned long mWindow;
    GC mGC;
    TDialogFont mFont;
};

class TDialogButton : public TWinControl {
public:
    TDialogButton(TWinControl* parent, const std::string& caption, const TNotifyEvent& onClick)
        : TWinControl(parent), mCaption(caption) {
        SetColor(clBtnFace);
        SetOnClick(onClick);
        SetParent(parent);
    }

protected:
    void Paint() override {
        TWindowPainter painter(Handle());
        painter.SetColor(ColorPixel(clBtnShadow));
        painter.Rectangle(0, 0, Width() - 1, Height() - 1);
        painter.SetColor(ColorPixel(clBtnText));
        // Centres the caption. On a 75 by 25 button with the fallback metrics, "OK" starts at x =
        // (75 - 12) / 2 = 31 and y = (25 - 15) / 2 + 1 = 6.
        const int x = (Width() - painter.Font().TextWidth(mCaption)) / 2;
        const int y = (Height() - painter.Font().LineHeight()) / 2 + 1;
        painter.Text(x, y, mCaption);
    }

private:
    std::string mCaption;
};

std::string DialogCaption(const std::string& caption) {
    if (!caption.empty()) return caption;
    TApplication* app = Application();
    return app && !app->Title().empty() ? app->Title() : std::string("Tovaro");
}

// Dialogs need the loop of a live application on a live connection.
bool DialogsPossible() { return Application() && !X11ConnectionLost(); }

// Call it after the size is set, as it works from the form's current width and height. A form
// larger than the screen is placed at 0, which keeps its top left corner in view.
void CenterOnScreen(TForm& form) {
    const int x = std::max((Screen().Width() - form.Width()) / 2, 0);
    const int y = std::max((Screen().Height() - form.Height()) / 2, 0);
    form.SetBounds(x, y, form.Width(), form.Height());
}

}  // namespace

// ---- TMessageForm ----

TMessageForm::TMessageForm(const std::string& text, const std::string& caption)
    : TForm(nullptr), mLines(SplitLines(text)) {
    SetCaption(DialogCaption(caption));
    TDialogFont font;
    int textWidth = kMinTextWidth;
    for (const std::string& line : mLines) textWidth = std::max(textWidth, font.TextWidth(line));
    const int textHeight = static_cast<int>(mLines.size()) * font.LineHeight();
    SetClientWidth(textWidth + 2 * kMargin);
    // The three margins lie above the text, between text and button, and below the button. One
    // short line in the fallback metrics gives a client area of 272 by 88, with the button at x
    // 98, y 47.
    SetClientHeight(textHeight + 3 * kMargin + kButtonHeight);
    CenterOnScreen(*this);
    mOK = new TDialogButton(this, "OK", TNotifyEvent::Bind<&TMessageForm::OKClick>(this));
    mOK->SetBounds((ClientWidth() - kButtonWidth) / 2, ClientHeight() - kMargin - kButtonHeight,
                   kButtonWidth, kButtonHeight);
}

void TMessageForm::OKClick(TObject*) { SetModalResult(mrOk); }

void TMessageForm::KeyPress(char& key) {
    // The key is passed by reference, so the tests below see whatever the base handler leaves in
    // it.
    TForm::KeyPress(key);
    if (key == '\r' || key == '\n' || key == ' ') SetModalResult(mrOk);
    else if (key == 27) SetModalResult(mrCancel);
}

void TMessageForm::Paint() {
    TWindowPainter painter(Handle());
    painter.SetColor(ColorPixel(clWindowText));
    int y = kMargin;
    for (const std::string& line : mLines) {
        painter.Text(kMargin, y, line);
        y += painter.Font().LineHeight();
    }
}

// ---- TInputForm ----

TInputForm::TInputForm(const std::string& caption, const std::string& prompt,
                       const std::string& text)
    : TForm(nullptr), mPrompt(Printable(prompt)), mText(text) {
    // Only the prompt was made printable above; mText keeps its UTF-8 bytes, so unedited text is
    // returned unchanged.
    SetCaption(DialogCaption(caption));
    TDialogFont font;
    const int width = std::max(kMinTextWidth + 120, font.TextWidth(mPrompt)) + 2 * kMargin;
    SetClientWidth(width);
    // In the fallback metrics this is 16 + 30 + 8 + 32 + 25 = 111. The input box that Paint draws
    // then spans 35 to 54, and the buttons start at 70, one margin below it.
    SetClientHeight(kMargin + 2 * font.LineHeight() + 8 + 2 * kMargin + kButtonHeight);
    CenterOnScreen(*this);
    mOK = new TDialogButton(this, "OK", TNotifyEvent::Bind<&TInputForm::OKClick>(this));
    mCancel = new TDialogButton(this, "Cancel", TNotifyEvent::Bind<&TInputForm::CancelClick>(this));
    const int buttonTop = ClientHeight() - kMargin - kButtonHeight;
    // Leaves 8 pixels between the buttons: in a 392 wide client area OK covers 218 to 293 and
    // Cancel starts at 301.
    mOK->SetBounds(ClientWidth() - 2 * (kButtonWidth + 8) - kMargin + 8, buttonTop, kButtonWidth,
                   kButtonHeight);
    mCancel->SetBounds(ClientWidth() - kButtonWidth - kMargin, buttonTop, kButtonWidth,
                       kButtonHeight);
}

void TInputForm::OKClick(TObject*) { SetModalResult(mrOk); }
void TInputForm::CancelClick(TObject*) { SetModalResult(mrCancel); }

void TInputForm::KeyPress(char& key) {
    TForm::KeyPress(key);
    // Bytes from 128 up match no branch below, so only printable ASCII can be typed.
    const auto c = static_cast<unsigned char>(key);
    if (key == '\r' || key == '\n') {
        SetModalResult(mrOk);
    } else if (c == 27) {
        SetModalResult(mrCancel);
    } else if (c == 8 || c == 127) {
        // Removes the last character, with all the bytes of a UTF-8 sequence.
        while (!mText.empty() && (static_cast<unsigned char>(mText.back()) & 0xC0) == 0x80)
            mText.pop_back();
        // The loop has removed the continuation bytes; this takes the lead byte or a plain ASCII
        // character. The text may be empty by now, and pop_back on an empty string is undefined.
        if (!mText.empty()) mText.pop_back();
        Invalidate();
    } else if (c >= 32 && c < 127) {
        mText += key;
        Invalidate();
    }
}

void TInputForm::Paint() {
    TWindowPainter painter(Handle());
    const int lineHeight = painter.Font().LineHeight();
    painter.SetColor(ColorPixel(clWindowText));
    painter.Text(kMargin, kMargin, mPrompt);
    const int boxTop = kMargin + lineHeight + 4;
    const int boxWidth = ClientWidth() - 2 * kMargin;
    painter.SetColor(ColorPixel(clWindow));
    // The fill comes before the outline, which would otherwise be painted over.
    painter.FillRectangle(kMargin, boxTop, boxWidth, lineHeight + 4);
    painter.SetColor(ColorPixel(clBtnShadow));
    painter.Rectangle(kMargin, boxTop, boxWidth, lineHeight + 4);
    // The end of a long text stays in view, where typing happens.
    std::string shown = Printable(mText) + "_";
    while (shown.size() > 1 && painter.Font().TextWidth(shown) > boxWidth - 8) shown.erase(0, 1);
    painter.SetColor(ColorPixel(clWindowText));
    // The trailing "_" marks the typing position and survives the trimming. The limit of boxWidth
    // - 8 matches the 4 pixel inset on both sides: a 360 wide box holds 58 characters of 6 pixels,
    // the mark included.
    painter.Text(kMargin + 4, boxTop + 2, shown);
}

// ---- the hooks ----

void ShowMessageWindow(const std::string& text) {
    if (!DialogsPossible()) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    TComponentPtr<TMessageForm> form(new TMessageForm(text, {}));
    form->ShowModal();
}

std::optional<std::string> ShowInputWindow(const std::string& caption, const std::string& prompt,
                                           const std::string& defaultText) {
    if (!DialogsPossible()) return std::nullopt;
    TComponentPtr<TInputForm> form(new TInputForm(caption, prompt, defaultText));
    // An accepted empty text is still a value, so callers can tell it from a cancelled dialog.
    if (form->ShowModal() != mrOk) return std::nullopt;
    return form->Text();
}

bool ShowPictureFileWindow(std::string& fileName, const std::string& title) {
    std::optional<std::string> chosen =
        ShowInputWindow(title.empty() ? std::string("Open picture") : title, "File name:", fileName);
    // An empty name counts as cancelled. In both cases fileName, which also supplied the initial
    // text, stays as it was.
    if (!chosen || chosen->empty()) return false;
    fileName = *chosen;
    return true;
}

TDialogHooks InstallX11Dialogs() {
    TDialogHooks hooks;
    hooks.showInformation = ShowMessageWindow;
    hooks.askText = ShowInputWindow;
    hooks.pickPictureFile = ShowPictureFileWindow;
    return InstallDialogHooks(hooks);
}

}  // namespace tovaro
