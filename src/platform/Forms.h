// TForm, a top-level window read from a stored description, and TScreen, what the program knows
// of the display and its forms.
//
// A form is a TWinControl whose window is a child of the screen's root, with a title, the
// window manager's close box (WM_DELETE_WINDOW) and key preview. Forms are created by the
// application from the description registered for their class (TApplication::CreateForm) or in
// code, and owned like any component; a form owns every component of its description and
// destroys their windows before its own.
//
// Outer and client size. Width and Height are the outer size, frame included, as the stored
// descriptions give it; the X window is the client area. A window manager draws its own frame
// around it, whatever its size, so the frame here is a fixed allowance: kFrameWidth pixels in
// width and kFrameHeight in height (outer 521 x 478 is a client of 513 x 451). Left and Top
// place the window; a window manager may put its frame there instead (ICCCM NorthWest gravity).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tovaro/component/Properties.h>
#include <tovaro/platform/Controls.h>

namespace tovaro {

class TForm;

// Modal results: a form's ShowModal ends when one other than mrNone is set.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = TEvent<TObject*, TCloseAction&>;
using TCloseQueryEvent = TEvent<TObject*, bool&>;

enum TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, std::uint8_t>;
enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };

// The font settings a stored form carries. Kept and stored; nothing is drawn with them.
class TFont : public TPersistent {
    TOVARO_CLASS(TFont)
public:
    TFont() = default;

    std::int32_t Charset() const { return mCharset; }
    void SetCharset(std::int32_t value) { mCharset = value; }
    TColor Color() const { return mColor; }
    void SetColor(TColor value) { mColor = value; }
    std::int32_t Height() const { return mHeight; }
    void SetHeight(std::int32_t value) { mHeight = value; }
    const std::string& Name() const { return mName; }
    void SetName(const std::string& value) { mName = value; }
    TFontPitch Pitch() const { return mPitch; }
    void SetPitch(TFontPitch value) { mPitch = value; }
    TFontStyles Style() const { return mStyle; }
    void SetStyle(TFontStyles value) { mStyle = value; }

    void Assign(const TPersistent* source) override;

private:
    std::int32_t mCharset = 1;  // DEFAULT_CHARSET
    TColor mColor = clWindowText;
    std::int32_t mHeight = -11;
    std::string mName = "MS Sans Serif";
    TFontPitch mPitch = fpDefault;
    TFontStyles mStyle;
};

class TForm : public TWinControl {
    TOVARO_CLASS(TForm)
public:
    static constexpr std::int32_t kFrameWidth = 8;
    static constexpr std::int32_t kFrameHeight = 27;

    explicit TForm(TComponent* owner);
    ~TForm() override;
    void BeforeDestruction() override;

    const std::string& Caption() const { return mCaption; }
    void SetCaption(const std::string& value);
    // Outer size minus the frame, never below 0.
    std::int32_t ClientWidth() const override;
    std::int32_t ClientHeight() const override;
    void SetClientWidth(std::int32_t value);
    void SetClientHeight(std::int32_t value);
    TFont* Font() const { return mFont.get(); }
    bool KeyPreview() const { return mKeyPreview; }
    void SetKeyPreview(bool value) { mKeyPreview = value; }
    // Stored only: the form is not scaled to the screen's resolution.
    std::int32_t PixelsPerInch() const { return mPixelsPerInch; }
    void SetPixelsPerInch(std::int32_t value) { mPixelsPerInch = value; }
    std::int32_t TextHeight() const { return mTextHeight; }
    void SetTextHeight(std::int32_t value) { mTextHeight = value; }
    bool OldCreateOrder() const { return mOldCreateOrder; }
    void SetOldCreateOrder(bool value) { mOldCreateOrder = value; }

    // The control key presses go to after the preview; null: the form itself.
    TWinControl* ActiveControl() const { return mActiveControl; }
    // Raises EComponentError when control is not inside this form.
    void SetActiveControl(TWinControl* control);

    // Makes the window and maps it.
    void Show();
    void Hide();
    // Asks OnCloseQuery, then OnClose for the action: caNone keeps the form; the main form ends
    // the application otherwise; another form hides (caHide, caMinimize) or is freed later from
    // the message loop (caFree). A modal form only sets its ModalResult to mrCancel.
    void Close();
    // True when the form may close (OnCloseQuery's answer; true without a handler).
    virtual bool CloseQuery();
    // Frees the form from the message loop, after the handler that asked returns.
    void Release();

    // Runs the message loop until ModalResult is set (or the application ends), with input to
    // other forms ignored meanwhile; hides the form and returns the result.
    int ShowModal();
    int ModalResult() const { return mModalResult; }
    void SetModalResult(int value) { mModalResult = value; }

    TNotifyEvent OnCreate() const { return mOnCreate; }
    void SetOnCreate(const TNotifyEvent& e) { mOnCreate = e; }
    TNotifyEvent OnDestroy() const { return mOnDestroy; }
    void SetOnDestroy(const TNotifyEvent& e) { mOnDestroy = e; }
    TNotifyEvent OnShow() const { return mOnShow; }
    void SetOnShow(const TNotifyEvent& e) { mOnShow = e; }
    TNotifyEvent OnHide() const { return mOnHide; }
    void SetOnHide(const TNotifyEvent& e) { mOnHide = e; }
    TNotifyEvent OnPaint() const { return mOnPaint; }
    void SetOnPaint(const TNotifyEvent& e) { mOnPaint = e; }
    TCloseEvent OnClose() const { return mOnClose; }
    void SetOnClose(const TCloseEvent& e) { mOnClose = e; }
    TCloseQueryEvent OnCloseQuery() const { return mOnCloseQuery; }
    void SetOnCloseQuery(const TCloseQueryEvent& e) { mOnCloseQuery = e; }

    // Forms stand alone in stored descriptions.
    bool HasParent() const override { return false; }
    TComponent* GetParentComponent() const override { return nullptr; }
    void SetParentComponent(TComponent*) override {}
    void Loaded() override;

    // Called by the application once the description has been read (OnCreate).
    void DoCreate();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Paint() override;
    void WindowRect(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                    std::int32_t& height) const override;
    bool WantsMapped() const override;
    void VisibleChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    void BoundsChanged() override;

private:
    friend class TApplication;
    friend class TControl;
    friend class TWinControl;

    // Window-manager messages, from the message loop.
    void WindowConfigured(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                          bool rootCoordinates);
    void WindowDestroyedExternally();
    void SetReparented(bool value) { mReparented = value; }
    bool Reparented() const { return mReparented; }
    void ControlRemoved(TControl* control);
    void ApplyCaption();

    std::string mCaption;
    std::unique_ptr<TFont> mFont;
    bool mKeyPreview = false;
    std::int32_t mPixelsPerInch = 96;
    std::int32_t mTextHeight = 13;
    bool mOldCreateOrder = false;
    TWinControl* mActiveControl = nullptr;
    int mModalResult = 0;
    bool mReparented = false;
    bool mApplyingWindowGeometry = false;
    bool mDestroyAnnounced = false;
    TNotifyEvent mOnCreate, mOnDestroy, mOnShow, mOnHide, mOnPaint;
    TCloseEvent mOnClose;
    TCloseQueryEvent mOnCloseQuery;
};

// The display as the program sees it: the default screen's size and depth, and the forms.
// One per process (Screen()); the forms add and remove themselves.
class TScreen {
public:
    // Open the display on first use; raise EOSError when there is none.
    std::int32_t Width() const;
    std::int32_t Height() const;
    std::int32_t Depth() const;
    std::int32_t PixelsPerInch() const { return 96; }

    int FormCount() const { return static_cast<int>(mForms.size()); }
    TForm* Forms(int index) const;
    // The most recently shown form that is still visible, or null.
    TForm* ActiveForm() const;

private:
    friend class TForm;
    std::vector<TForm*> mForms;
    std::vector<TForm*> mShown;  // in the order they were shown
};

TScreen& Screen();

// Stored descriptions of form classes, as the application reads them when it creates a form of
// the class. text must outlive the program's use of it (an embedded string).
void RegisterFormDescription(const TClassInfo& formClass, std::string_view text,
                             std::string sourceName = {});
// Null when the class has none.
const std::string_view* FindFormDescription(const TClassInfo& formClass, std::string* sourceName = nullptr);

}  // namespace tovaro
