/*
 * Implements the font and form classes, the screen object that keeps track of forms, and a
 * registry of form descriptions keyed by class. Visibility is the hub of a form's life: Show,
 * Hide, Loaded and the modal loop lead to VisibleChanged, which creates and maps the X window,
 * keeps the screen's list of shown forms and fires the handlers. Bounds hold the outer size while
 * the X window has the client size, so the frame constants are added or taken off wherever the two
 * meet. The screen and the application hold plain pointers to forms, which the form's destructor
 * withdraws. Changes reported by the window update the bounds without being sent back to it.
 */
#include <tovaro/platform/Forms.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Methods.h>
#include <tovaro/platform/Application.h>
#include <tovaro/platform/X11Display.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tovaro {

namespace {

constexpr TIntegerIdent kCharsetIdents[] = {
    {"ANSI_CHARSET", 0},       {"DEFAULT_CHARSET", 1},     {"SYMBOL_CHARSET", 2},
    {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},   {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"OEM_CHARSET", 255},    {"JOHAB_CHARSET", 130},
    {"HEBREW_CHARSET", 177},   {"ARABIC_CHARSET", 178},    {"GREEK_CHARSET", 161},
    {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163}, {"THAI_CHARSET", 222},
    {"EASTEUROPE_CHARSET", 238}, {"RUSSIAN_CHARSET", 204}, {"MAC_CHARSET", 77},
    {"BALTIC_CHARSET", 186},
};
// Here and in the pitch names below, no values go with the names, so their order is the only link
// to the enumeration and must change together with it.
constexpr const char* kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr const char* kFontPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};

// The text is only a view, so the characters must stay alive as long as the registry does; the
// source name is an owned copy.
struct TFormDescription {
    std::string_view text;
    std::string sourceName;
};

// Keyed by the address of the class info, so a lookup compares pointers and never class names.
// Being a local static, the map exists by the time the first registration needs it.
std::map<const TClassInfo*, TFormDescription>& FormDescriptions() {
    // Never destroyed: registrations run from static initialisers of other files.
    static auto* descriptions = new std::map<const TClassInfo*, TFormDescription>();
    return *descriptions;
}

// False means the atom is created when the server does not know it yet, so callers need not handle
// a missing one.
Atom InternAtom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Falls back to a fixed name when the C library has none or an empty one, so the result is never
// empty.
std::string ProgramName() {
    const char* name = program_invocation_short_name;
    return name && *name ? name : "tovaro";
}

// _NET_WM_PID means something only together with WM_CLIENT_MACHINE: a process number names a
// process on one host.
void SetProcessProperties(Display* display, Window window) {
    // The buffer is zeroed and gethostname is told of one byte less, so the name stays terminated
    // even when a long one is cut at 255 bytes.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) {
        XTextProperty machine{};
        machine.value = reinterpret_cast<unsigned char*>(host);
        machine.encoding = XA_STRING;
        machine.format = 8;
        machine.nitems = std::strlen(host);
        XSetWMClientMachine(display, window, &machine);
    }
    // Format-32 properties travel as longs in Xlib, whatever the server's 32 bits.
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display, window, InternAtom(display, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

}  // namespace

// ---- TFont ----

TOVARO_REGISTER_CLASS(TFont, TPersistent)

TOVARO_PUBLISHED(TFont) {
    props.Integer("Charset", &TFont::Charset, &TFont::SetCharset).Idents(kCharsetIdents);
    props.Integer("Color", &TFont::Color, &TFont::SetColor).Idents(ColorIdents());
    props.Integer("Height", &TFont::Height, &TFont::SetHeight);
    props.String("Name", &TFont::Name, &TFont::SetName);
    props.Enum("Pitch", &TFont::Pitch, &TFont::SetPitch, kFontPitchNames).Default(fpDefault);
    props.Set("Style", &TFont::Style, &TFont::SetStyle, kFontStyleNames);
}

// Copies field by field, without going through the setters. A null source or one that is not a
// TFont fails the cast and is left to the base class.
void TFont::Assign(const TPersistent* source) {
    if (auto* font = dynamic_cast<const TFont*>(source)) {
        mCharset = font->mCharset;
        mColor = font->mColor;
        mHeight = font->mHeight;
        mName = font->mName;
        mPitch = font->mPitch;
        mStyle = font->mStyle;
        return;
    }
    TPersistent::Assign(source);
}

// ---- TForm ----

TOVARO_REGISTER_COMPONENT(TForm, TWinControl)

TOVARO_PUBLISHED(TForm) {
    // Both client sizes are computed from the outer bounds, so they are marked as not stored.
    props.Integer("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth).Stored(false);
    props.Integer("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight).Stored(false);
    props.String("Caption", &TForm::Caption, &TForm::SetCaption);
    props.Integer("Color", &TForm::Color, &TForm::SetColor).Idents(ColorIdents()).Default(clBtnFace);
    props.Object("Font", &TForm::Font);
    props.Boolean("KeyPreview", &TForm::KeyPreview, &TForm::SetKeyPreview).Default(false);
    props.Boolean("OldCreateOrder", &TForm::OldCreateOrder, &TForm::SetOldCreateOrder)
        .Default(false);
    props.Boolean("Visible", &TForm::Visible, &TForm::SetVisible).Default(false);
    props.Boolean("Enabled", &TForm::Enabled, &TForm::SetEnabled).Default(true);
    props.String("Hint", &TForm::Hint, &TForm::SetHint);
    props.Integer("HelpContext", &TForm::HelpContext, &TForm::SetHelpContext).Default(0);
    props.Event("OnClick", &TForm::OnClick, &TForm::SetOnClick);
    props.Event("OnClose", &TForm::OnClose, &TForm::SetOnClose);
    props.Event("OnCloseQuery", &TForm::OnCloseQuery, &TForm::SetOnCloseQuery);
    props.Event("OnCreate", &TForm::OnCreate, &TForm::SetOnCreate);
    props.Event("OnDblClick", &TForm::OnDblClick, &TForm::SetOnDblClick);
    props.Event("OnDestroy", &TForm::OnDestroy, &TForm::SetOnDestroy);
    props.Event("OnHide", &TForm::OnHide, &TForm::SetOnHide);
    props.Event("OnKeyPress", &TForm::OnKeyPress, &TForm::SetOnKeyPress);
    props.Event("OnMouseDown", &TForm::OnMouseDown, &TForm::SetOnMouseDown);
    props.Event("OnMouseMove", &TForm::OnMouseMove, &TForm::SetOnMouseMove);
    props.Event("OnMouseUp", &TForm::OnMouseUp, &TForm::SetOnMouseUp);
    props.Event("OnPaint", &TForm::OnPaint, &TForm::SetOnPaint);
    props.Event("OnResize", &TForm::OnResize, &TForm::SetOnResize);
    props.Event("OnShow", &TForm::OnShow, &TForm::SetOnShow);
    props.Integer("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch);
    props.Integer("TextHeight", &TForm::TextHeight, &TForm::SetTextHeight);
}

// The 320 by 240 are outer measures; the client area is smaller by the frame constants. The form
// joins the end of the screen's list, which therefore runs in creation order.
TForm::TForm(TComponent* owner) : TWinControl(owner), mFont(std::make_unique<TFont>()) {
    SetVisible(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    Screen().mForms.push_back(this);
    ListenToOwner();
}

// Each list that holds a bare pointer to the form must drop it here, or a later walk would reach
// freed memory. The application object may already be gone, hence the test.
TForm::~TForm() {
    std::erase(Screen().mForms, this);
    std::erase(Screen().mShown, this);
    if (TApplication* app = Application()) {
        std::erase(app->mReleased, this);
        std::erase(app->mModalForms, this);
        if (app->mMainForm == this) app->mMainForm = nullptr;
    }
}

// Fires OnDestroy before the destructor runs, while the form is still whole. The flag is set
// before the call, so a handler that leads back here does not get a second event.
void TForm::BeforeDestruction() {
    if (!mDestroyAnnounced && mOnDestroy) {
        mDestroyAnnounced = true;
        // Destruction goes on whatever the handler raises; it is reported like a handler's error.
        try {
            mOnDestroy(this);
        } catch (const std::exception& e) {
            if (TApplication* app = Application()) app->HandleException(e);
        }
    }
    TWinControl::BeforeDestruction();
}

void TForm::SetCaption(const std::string& value) {
    if (value == mCaption) return;
    mCaption = value;
    ApplyCaption();
}

std::int32_t TForm::ClientWidth() const { return std::max(Width() - kFrameWidth, 0); }
std::int32_t TForm::ClientHeight() const { return std::max(Height() - kFrameHeight, 0); }

// The inverse of ClientWidth: asking for 100 gives an outer width of 100 + kFrameWidth, from which
// ClientWidth reads 100 again. Negative values count as 0, and position and height stay as they
// are.
void TForm::SetClientWidth(std::int32_t value) {
    SetBounds(Left(), Top(), std::max(value, 0) + kFrameWidth, Height());
}

void TForm::SetClientHeight(std::int32_t value) {
    SetBounds(Left(), Top(), Width(), std::max(value, 0) + kFrameHeight);
}

// Null is accepted and clears the active control. A control on another form, or on none, is
// refused before anything changes.
void TForm::SetActiveControl(TWinControl* control) {
    if (control && control->ParentForm() != this)
        throw EComponentError("Cannot focus " + control->Name() + ": it is not on " + Name());
    mActiveControl = control;
}

// Climbs from the active control through its parents, so removing a panel also clears the active
// control when that is an edit somewhere inside the panel.
void TForm::ControlRemoved(TControl* control) {
    for (TControl* c = mActiveControl; c; c = c->Parent())
        if (c == control) {
            mActiveControl = nullptr;
            return;
        }
}

// Covers a component that is being removed, so that the form does not keep a pointer to it; the
// base class is told first.
void TForm::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == mActiveControl) mActiveControl = nullptr;
}

// A form that is already visible is only raised, so OnShow does not fire again.
void TForm::Show() {
    if (Visible()) {
        if (HandleAllocated()) XRaiseWindow(X11Display(), Handle());
        return;
    }
    SetVisible(true);
}

void TForm::Hide() { SetVisible(false); }

void TForm::VisibleChanged() {
    if (IsLoading()) return;  // Loaded shows a form stored visible
    // Erasing before the push keeps a form from being listed twice and puts the latest shown at
    // the back, where ActiveForm looks first.
    std::erase(Screen().mShown, this);
    if (Visible()) {
        // The window must exist before it can be mapped, and the form is listed before OnShow, so
        // the handler already finds it through ActiveForm.
        HandleNeeded();
        UpdateMapping();
        Screen().mShown.push_back(this);
        if (mOnShow) mOnShow(this);
    } else {
        UpdateMapping();
        if (mOnHide) mOnHide(this);
    }
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (mOnCloseQuery) mOnCloseQuery(this, canClose);
    return canClose;
}

// A modal form only gets its result set here; the loop in ShowModal sees that, ends and hides the
// form, and OnClose is not fired. For other forms OnClose may change the action, with caHide as
// the starting value.
void TForm::Close() {
    TApplication* app = Application();
    if (app && std::find(app->mModalForms.begin(), app->mModalForms.end(), this) !=
                   app->mModalForms.end()) {
        if (CloseQuery()) mModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    if (mOnClose) mOnClose(this, action);
    if (action == caNone) return;
    // Tested before the action is looked at: closing the main form ends the program whether the
    // handler left caHide or chose caFree. Only caNone, handled above, prevents it.
    if (app && app->MainForm() == this) app->Terminate();
    else if (action == caFree) Release();
    else Hide();
}

// With an application the form is handed to it; without one it is freed at once, so callers must
// not touch the form afterwards.
void TForm::Release() {
    if (TApplication* app = Application()) app->ReleaseForm(this);
    else Free();
}

// Runs a nested message loop until something sets mModalResult or the application terminates. In
// the latter case the result can still be mrNone, so callers must expect that value too.
int TForm::ShowModal() {
    TApplication* app = Application();
    if (!app) throw EComponentError("ShowModal needs the application object");
    if (std::find(app->mModalForms.begin(), app->mModalForms.end(), this) !=
        app->mModalForms.end())
        throw EComponentError("Cannot make a visible window modal");
    // Reset before Show, so a result left from an earlier run does not end the loop, while one set
    // by an OnShow handler counts and the loop body never runs.
    mModalResult = mrNone;
    Show();
    app->BeginModal(this);
    try {
        while (mModalResult == mrNone && !app->Terminated()) app->HandleMessage();
    } catch (...) {
        // The modal state must be undone on this path as well, or the application would go on
        // treating the form as modal after the exception has left.
        app->EndModal(this);
        Hide();
        throw;
    }
    app->EndModal(this);
    Hide();
    return mModalResult;
}

void TForm::Loaded() {
    TWinControl::Loaded();
    // VisibleChanged returns early during loading, so a form whose description says visible gets
    // its window, its place in the shown list and its OnShow here.
    if (Visible()) VisibleChanged();
}

void TForm::DoCreate() {
    if (mOnCreate) mOnCreate(this);
}

void TForm::Paint() {
    if (mOnPaint) mOnPaint(this);
}

// Position comes from the bounds unchanged, but the size is that of the client area: the X window
// does not include the frame allowance.
void TForm::WindowRect(std::int32_t& x, std::int32_t& y, std::int32_t& width,
                       std::int32_t& height) const {
    x = Left();
    y = Top();
    width = ClientWidth();
    height = ClientHeight();
}

bool TForm::WantsMapped() const { return Visible(); }

// While the bounds are being set from the window's own geometry, the base class is not told, so
// the change is not sent back to the window it came from.
void TForm::BoundsChanged() {
    if (!mApplyingWindowGeometry) TWinControl::BoundsChanged();
}

// Takes over a size the window already has. Without root coordinates x and y do not give a screen
// position, so the known one is kept. A window of 300 by 200 becomes bounds of 300 + kFrameWidth
// by 200 + kFrameHeight.
void TForm::WindowConfigured(std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, bool rootCoordinates) {
    const std::int32_t left = rootCoordinates ? x : Left();
    const std::int32_t top = rootCoordinates ? y : Top();
    mApplyingWindowGeometry = true;
    try {
        SetBounds(left, top, width + kFrameWidth, height + kFrameHeight);
    } catch (...) {
        // If the flag stayed set after an exception, later changes of the bounds by the program
        // would no longer reach the window.
        mApplyingWindowGeometry = false;
        throw;
    }
    mApplyingWindowGeometry = false;
}

void TForm::WindowDestroyedExternally() {
    // The handles go first, because hiding the form leads through VisibleChanged to UpdateMapping,
    // which must not work on a window that is already gone.
    ForgetWindowTree();
    SetVisible(false);
}

void TForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Caption = mCaption;
    // Added to the mask the base class has filled in, so the events chosen there are kept.
    params.EventMask |= KeyPressMask | FocusChangeMask;
}

// The base class must create the window first, as everything here is a property on it.
// VisibleChanged maps the window only afterwards, so a window manager finds the hints in place
// when it first handles the window.
void TForm::CreateWnd() {
    TWinControl::CreateWnd();
    Display* display = X11Display();
    const Window window = Handle();

    // _NET_WM_PING lets a window manager tell a busy program (it answers from its loop) from a
    // hung one, whose window it may then offer to kill through _NET_WM_PID.
    Atom protocols[] = {InternAtom(display, "WM_DELETE_WINDOW"), InternAtom(display, "_NET_WM_PING")};
    XSetWMProtocols(display, window, protocols, 2);
    SetProcessProperties(display, window);

    XSizeHints* size = XAllocSizeHints();
    if (size) {
        // The position and size are the program's own, as the description gives them.
        size->flags = USPosition | USSize | PMinSize;
        size->x = Left();
        size->y = Top();
        // X refuses windows of zero width or height, and ClientWidth can be 0, so at least 1 is
        // given.
        size->width = std::max(ClientWidth(), 1);
        size->height = std::max(ClientHeight(), 1);
        size->min_width = 1;
        size->min_height = 1;
        XSetWMNormalHints(display, window, size);
        XFree(size);
    }
    XWMHints* hints = XAllocWMHints();
    if (hints) {
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(display, window, hints);
        XFree(hints);
    }
    XClassHint* classHint = XAllocClassHint();
    if (classHint) {
        // The instance is the program's name, so resources and window rules can tell the tools
        // from the program; the class is the project's.
        std::string resName = ProgramName();
        std::string resClass = "Tovaro";
        // Xlib wants writable char pointers, so the strings are local copies that live until
        // XSetClassHint has read them. XFree releases only the structure, not the strings.
        classHint->res_name = resName.data();
        classHint->res_class = resClass.data();
        XSetClassHint(display, window, classHint);
        XFree(classHint);
    }
    // A caption set before the window existed was only stored, so it is applied now.
    ApplyCaption();
}

void TForm::ApplyCaption() {
    if (!HandleAllocated() || X11ConnectionLost()) return;
    Display* display = X11Display();
    // WM_NAME is Latin-1 by definition; the caption is UTF-8, which _NET_WM_NAME carries.
    std::string latin;
    for (char c : mCaption) latin += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    XStoreName(display, Handle(), latin.c_str());
    XChangeProperty(display, Handle(), InternAtom(display, "_NET_WM_NAME"),
                    InternAtom(display, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(mCaption.data()),
                    static_cast<int>(mCaption.size()));
}

// ---- TScreen ----

TScreen& Screen() {
    // Never destroyed: forms that outlive static destruction still sign off here.
    static TScreen* screen = new TScreen();
    return *screen;
}

std::int32_t TScreen::Width() const {
    Display* display = X11Display();
    return DisplayWidth(display, DefaultScreen(display));
}

std::int32_t TScreen::Height() const {
    Display* display = X11Display();
    return DisplayHeight(display, DefaultScreen(display));
}

std::int32_t TScreen::Depth() const {
    Display* display = X11Display();
    return DefaultDepth(display, DefaultScreen(display));
}

// Valid indices run from 0 to FormCount() - 1. The sign is checked before the cast, which would
// turn a negative index into a huge one.
TForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= FormCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return mForms[static_cast<std::size_t>(index)];
}

// Goes by the order in which forms became visible, latest first, not by the keyboard focus. Null
// when no form is visible.
TForm* TScreen::ActiveForm() const {
    for (auto it = mShown.rbegin(); it != mShown.rend(); ++it)
        if ((*it)->Visible()) return *it;
    return nullptr;
}

// ---- descriptions ----

void RegisterFormDescription(const TClassInfo& formClass, std::string_view text,
                             std::string sourceName) {
    Assert(formClass.InheritsFrom(TForm::StaticClass()),
           "RegisterFormDescription: a form class expected");
    // Registering a class again replaces its earlier description.
    FormDescriptions()[&formClass] = {text, std::move(sourceName)};
}

// Finds only a description registered for exactly this class, not one of an ancestor. On a miss
// sourceName is left untouched. The returned pointer leads into a map node, which stays in place
// when other classes are registered.
const std::string_view* FindFormDescription(const TClassInfo& formClass, std::string* sourceName) {
    auto& descriptions = FormDescriptions();
    auto it = descriptions.find(&formClass);
    if (it == descriptions.end()) return nullptr;
    if (sourceName) *sourceName = it->second.sourceName;
    return &it->second.text;
}

}  // namespace tovaro
