/*
 * Keeps a tree of visual controls: who sits in whom, where each one lies, when its window exists
 * and when it is repainted. A bounds, alignment or visibility change on a child makes the parent
 * lay out its aligned children again, and that layout sets their bounds through the same path,
 * with mAligning stopping the recursion. Windows are made from the parent down and torn down from
 * the children up. A repaint request climbs to the nearest control with a window, which queues
 * itself once and later paints in one piece. Input handlers may free the control they run on, so
 * the dispatch code checks the control's serial in the message queue before touching it again.
 */
#include <tovaro/platform/Controls.h>

#include <algorithm>

#include <tovaro/base/Assert.h>
#include <tovaro/component/Properties.h>
#include <tovaro/platform/Forms.h>
#include <tovaro/platform/MessageQueue.h>

namespace tovaro {

namespace {

// Aligned controls of one kind in the order they take their edge: the one nearest the edge
// first, ties in list order.
std::vector<TControl*> AlignedControls(const std::vector<TControl*>& controls, TAlign align) {
    // The result is a separate list, sorted before any bounds change, so the caller can move
    // controls while walking it. Hidden controls are left out and take no room.
    std::vector<TControl*> result;
    for (TControl* c : controls)
        if (c->Align() == align && c->Visible()) result.push_back(c);
    auto nearer = [align](const TControl* a, const TControl* b) {
        switch (align) {
            case alTop: return a->Top() < b->Top();
            // The lower bottom edge comes first: of two controls ending at 100 and 80, the one
            // ending at 100 gets the parent's edge.
            case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft: return a->Left() < b->Left();
            case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
            // For alClient everything compares equal, so the stable sort keeps list order.
            default: return false;
        }
    };
    std::stable_sort(result.begin(), result.end(), nearer);
    return result;
}

}  // namespace

// ---- TControl ----

TOVARO_REGISTER_ABSTRACT(TControl, TComponent)

TOVARO_PUBLISHED(TControl) {
    props.Integer("Left", &TControl::Left, &TControl::SetLeft);
    props.Integer("Top", &TControl::Top, &TControl::SetTop);
    props.Integer("Width", &TControl::Width, &TControl::SetWidth);
    props.Integer("Height", &TControl::Height, &TControl::SetHeight);
}

TControl::TControl(TComponent* owner)
    : TComponent(owner), mSerial(TMessageQueue::Instance().AddControl(this)) {}

TControl::~TControl() {
    // Normally BeforeDestruction has taken the control out already; a control deleted directly
    // (not freed by its owner) leaves here.
    if (mParent) mParent->RemoveControl(this);
    // From here on IsLive answers false for this serial, which is how a dispatch still on the
    // stack learns that the control is gone.
    TMessageQueue::Instance().RemoveControl(mSerial);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == mParent) return;
    // The walk starts at the new parent itself, so it catches both a control put into itself and
    // one put into its own descendant. Such a loop would make ParentForm run forever. The check
    // comes before any change, so a refused move leaves the control where it was.
    for (TControl* p = parent; p; p = p->mParent)
        if (p == this) throw EComponentError("A control cannot be its own parent");
    // The window goes while the old parent is still linked; InsertControl makes a new one if the
    // new parent has a window.
    if (auto* self = dynamic_cast<TWinControl*>(this)) self->DestroyHandle();
    if (mParent) mParent->RemoveControl(this);
    if (parent) parent->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return mParent; }

void TControl::SetParentComponent(TComponent* parent) {
    SetParent(CheckedCast<TWinControl>(parent));
}

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                         std::int32_t height) {
    // Clamping comes before the comparison, so asking for width -5 on a control of width 0 counts
    // as no change.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (left == mLeft && top == mTop && width == mWidth && height == mHeight) return;
    const bool sized = width != mWidth || height != mHeight;
    // A control without a window shows on its parent's, so the parent must repaint both the place
    // it leaves and, by the call at the end, the place it takes.
    if (!dynamic_cast<TWinControl*>(this) && mParent) mParent->Invalidate();
    mLeft = left;
    mTop = top;
    mWidth = width;
    mHeight = height;
    // The window is moved before SizeChanged, so resize handlers find it at the new bounds.
    BoundsChanged();
    if (sized) SizeChanged();
    // An aligned control does not keep bounds that contradict its alignment: SetWidth(100) on a
    // visible alTop child of a parent 300 wide stores 100, then the realign sets 300, and
    // SizeChanged runs for each. Calls coming from the parent's own layout arrive with mAligning
    // set and must not start another.
    if (mParent && mAlign != alNone && !mParent->mAligning) mParent->Realign();
    if (!dynamic_cast<TWinControl*>(this) && mParent) mParent->Invalidate();
}

void TControl::SetAlign(TAlign value) {
    if (value == mAlign) return;
    mAlign = value;
    // Needed for a change to alNone too, since the siblings then take over the freed space.
    if (mParent) mParent->Realign();
}

void TControl::SetVisible(bool value) {
    if (value == mVisible) return;
    mVisible = value;
    VisibleChanged();
    if (mParent && mAlign != alNone) mParent->Realign();
}

void TControl::VisibleChanged() {
    if (mParent) mParent->Invalidate();
}

void TControl::SetEnabled(bool value) {
    if (value == mEnabled) return;
    mEnabled = value;
    Invalidate();
}

void TControl::SetColor(TColor value) {
    if (value == mColor) return;
    mColor = value;
    Invalidate();
}

// The recursion ends at a window control without a parent; a plain control without a parent is
// never showing.
bool TControl::Showing() const { return mVisible && mParent && mParent->Showing(); }

void TControl::Invalidate() {
    if (mParent) mParent->Invalidate();
}

void TControl::ClientToParent(std::int32_t& x, std::int32_t& y) const {
    x += mLeft;
    y += mTop;
}

TForm* TControl::ParentForm() const {
    const TControl* c = this;
    while (c->mParent) c = c->mParent;
    // Only the root of the parent chain is tested, so a tree whose root is not a form gives null.
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
    if (mOnMouseDown) mOnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, std::int32_t x, std::int32_t y) {
    if (mOnMouseMove) mOnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x, std::int32_t y) {
    if (mOnMouseUp) mOnMouseUp(this, button, shift, x, y);
}

void TControl::Click() {
    if (mOnClick) mOnClick(this);
}

void TControl::DblClick() {
    if (mOnDblClick) mOnDblClick(this);
}

void TControl::Resize() {
    if (mOnResize) mOnResize(this);
}

void TControl::SizeChanged() { Resize(); }

void TControl::DispatchMouseDown(TMouseButton button, TShiftState shift, std::int32_t x,
                                 std::int32_t y, bool doubleClick) {
    const TMessageQueue& queue = TMessageQueue::Instance();
    // Copied to a local because the member cannot be read once a handler has freed the control.
    const std::uint64_t serial = mSerial;
    if (doubleClick && mControlStyle.Contains(csDoubleClicks)) {
        shift += ssDouble;
        // The second release must not make another click. With the default style a left double
        // click gives MouseDown, MouseUp, Click, then DblClick, MouseDown with ssDouble, MouseUp.
        // Other buttons get ssDouble but no DblClick.
        mClicked = false;
        if (button == mbLeft) {
            DblClick();
            if (!queue.IsLive(serial)) return;
        }
    } else if (button == mbLeft && mControlStyle.Contains(csClickEvents)) {
        mClicked = true;
    }
    MouseDown(button, shift, x, y);
}

void TControl::DispatchMouseUp(TMouseButton button, TShiftState shift, std::int32_t x,
                               std::int32_t y) {
    const TMessageQueue& queue = TMessageQueue::Instance();
    const std::uint64_t serial = mSerial;
    const bool clicked = button == mbLeft && mClicked;
    // Cleared before MouseUp runs, because the handler may free the control; the local copy
    // decides about the click.
    if (button == mbLeft) mClicked = false;
    MouseUp(button, shift, x, y);
    if (!queue.IsLive(serial)) return;
    // A release outside the control cancels the click, as dragging off a button does.
    if (clicked && x >= 0 && y >= 0 && x < mWidth && y < mHeight) Click();
}

// ---- TWinControl ----

TOVARO_REGISTER_COMPONENT(TWinControl, TControl)

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
    // Only for a control deleted directly; freeing runs BeforeDestruction first.
    DestroyHandle();
    // Children belong to their owners, which free them later (usually this control's owner,
    // right after this destructor); they must not point back here meanwhile.
    for (TControl* c : mControls) c->mParent = nullptr;
    mControls.clear();
}

void TWinControl::BeforeDestruction() {
    // Virtual calls made here still reach the subclass overrides; from the destructor they would
    // stop at this class.
    DestroyHandle();
    TControl::BeforeDestruction();
    // A parent that is itself being destroyed clears the links of its remaining children in its
    // destructor, so the removal and its realign are spared.
    if (mParent && !mParent->IsDestroying()) mParent->RemoveControl(this);
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return mControls[static_cast<std::size_t>(index)];
}

TControl* TWinControl::ControlAtPos(std::int32_t x, std::int32_t y) const {
    // Walks backwards because the last control in the list is on top. A control with Left 10 and
    // Width 50 is hit from x 10 to 59; one of zero size is never hit. Disabled controls are
    // returned too.
    for (auto it = mControls.rbegin(); it != mControls.rend(); ++it) {
        TControl* c = *it;
        if (c->Visible() && x >= c->Left() && y >= c->Top() && x < c->Left() + c->Width() &&
            y < c->Top() + c->Height())
            return c;
    }
    return nullptr;
}

void TWinControl::InsertControl(TControl* control) {
    mControls.push_back(control);
    control->mParent = this;
    if (auto* w = dynamic_cast<TWinControl*>(control); w && mHandle && !mCreatingHandle)
        w->CreateHandle();
    if (control->Align() != alNone) Realign();
    control->Invalidate();
}

void TWinControl::RemoveControl(TControl* control) {
    auto it = std::find(mControls.begin(), mControls.end(), control);
    if (it == mControls.end()) return;
    // Must come before the unlinking, since a plain control passes the request on through mParent.
    control->Invalidate();
    mControls.erase(it);
    control->mParent = nullptr;
    // The form is looked up from this parent, as the removed control no longer has a way up to it.
    if (TForm* form = ParentForm()) form->ControlRemoved(control);
    if (control->Align() != alNone) Realign();
}

void TWinControl::HandleNeeded() {
    if (mHandle) return;
    if (mParent) mParent->HandleNeeded();  // makes the children's windows, this one among them
    // Still needed when the parent already had its window: its HandleNeeded then returned at once
    // without making this one.
    if (!mHandle) CreateHandle();
}

void TWinControl::CreateHandle() {
    if (mHandle) return;
    CreateWnd();
    mCreatingHandle = true;
    try {
        // Walks a copy, since creating a window runs overridable code that may change the list; a
        // child that has moved to another parent meanwhile is skipped.
        for (TControl* c : std::vector<TControl*>(mControls))
            if (auto* w = dynamic_cast<TWinControl*>(c); w && w->mParent == this) w->CreateHandle();
    } catch (...) {
        mCreatingHandle = false;
        throw;
    }
    mCreatingHandle = false;
    // Mapping waits until the child windows have been made.
    UpdateMapping();
}

void TWinControl::DestroyHandle() {
    if (!mHandle) return;
    for (TControl* c : std::vector<TControl*>(mControls))
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
    DestroyWnd();
}

void TWinControl::RecreateWnd() {
    if (!mHandle) return;
    DestroyHandle();
    // A control whose parent has no window stays without one; the parent's CreateHandle makes it
    // later.
    if (!mParent || mParent->HandleAllocated()) CreateHandle();
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    CreateWindowHandle(params);
}

void TWinControl::DestroyWnd() {
    TWMDestroy message;
    try {
        WMDestroy(message);
    } catch (...) {
        // The X window is released even when a WMDestroy override raises, and the exception then
        // passes on.
        ReleaseWindow();
        throw;
    }
    ReleaseWindow();
}

void TWinControl::WMDestroy(TWMDestroy&) {}

void TWinControl::ForgetWindowTree() {
    for (TControl* c : std::vector<TControl*>(mControls))
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->mHandle) w->ForgetWindowTree();
    if (!mHandle) return;
    // Set before DestroyWnd so that overrides see WindowGone and make no use of the lost window.
    // The children have gone through the same steps already, each with its own flag.
    mWindowGone = true;
    DestroyWnd();
}

bool TWinControl::Showing() const {
    if (!mHandle || !mMapped) return false;
    return !mParent || mParent->Showing();
}

void TWinControl::Invalidate() {
    // The flag keeps the control in the paint queue at most once: three calls in a row schedule
    // one paint. Without a window the request is dropped.
    if (!mHandle || mPaintPending) return;
    mPaintPending = true;
    TMessageQueue::Instance().SchedulePaint(this);
}

void TWinControl::DeliverPaint() {
    // Cleared before the handler, so that a handler that raises does not leave it set; Invalidate
    // would then ignore every later request.
    mPaintPending = false;
    TWMPaint message;
    WMPaint(message);
}

void TWinControl::BeginPaint() {
    // Whatever was invalidated before the paint began is covered by it.
    TMessageQueue::Instance().CancelPaint(this);
    // Flag and queue entry are dropped together. An Invalidate made later, while painting,
    // therefore queues a fresh paint.
    mPaintPending = false;
    TWMEraseBkgnd erase;
    WMEraseBkgnd(erase);
}

void TWinControl::WMPaint(TWMPaint& message) {
    TPaintScope paint(*this);
    Paint();
    message.Result = 0;
}

void TWinControl::WMEraseBkgnd(TWMEraseBkgnd& message) {
    FillBackground(Color());
    message.Result = 1;
}

void TWinControl::WMSize(TWMSize&) {
    // Layout comes first, so an OnResize handler sees the children at their new places.
    Realign();
    Resize();
}

void TWinControl::SizeChanged() {
    TWMSize message;
    message.Width = ClientWidth();
    message.Height = ClientHeight();
    WMSize(message);
}

void TWinControl::VisibleChanged() {
    UpdateMapping();
    TControl::VisibleChanged();
}

void TWinControl::SetFocus() {
    if (TForm* form = ParentForm()) {
        // A form that has the focus itself is recorded as having no active control, which is the
        // case Focused tests for.
        if (form == this) form->SetActiveControl(nullptr);
        else form->SetActiveControl(this);
    }
}

bool TWinControl::Focused() const {
    const TForm* form = ParentForm();
    if (!form) return false;
    return form->ActiveControl() == this || (form == this && !form->ActiveControl());
}

void TWinControl::KeyPress(char& key) {
    if (mOnKeyPress) mOnKeyPress(this, key);
}

void TWinControl::Realign() {
    // While loading, bounds arrive one property at a time, so layout waits for Loaded. The
    // mAligning flag belongs to one control only, so nested containers still lay out their own
    // children.
    if (mAligning || IsLoading() || IsDestroying()) return;
    mAligning = true;
    try {
        AlignControls(0, 0, ClientWidth(), ClientHeight());
    } catch (...) {
        // Left set, the flag would switch off layout for this control for good.
        mAligning = false;
        throw;
    }
    mAligning = false;
}

void TWinControl::AlignControls(std::int32_t left, std::int32_t top, std::int32_t width,
                                std::int32_t height) {
    // Each group cuts its strip from what the groups before it left. In a 200 x 100 area with top
    // 20, bottom 10, left 50 and right 30, the top control gets (0, 0, 200, 20), the bottom one
    // (0, 90, 200, 10), the left one (0, 20, 50, 70), the right one (170, 20, 30, 70) and the
    // client one (50, 20, 120, 70).
    std::int32_t right = left + width;
    std::int32_t bottom = top + height;
    // Never negative, even when the strips need more than there is: tops of 80 and 40 in a height
    // of 100 leave 0 for the rest.
    auto remainingWidth = [&] { return std::max(right - left, 0); };
    auto remainingHeight = [&] { return std::max(bottom - top, 0); };
    for (TControl* c : AlignedControls(mControls, alTop)) {
        c->SetBounds(left, top, remainingWidth(), c->Height());
        // The height is read again after SetBounds, which is virtual and may have settled on
        // another value.
        top += c->Height();
    }
    for (TControl* c : AlignedControls(mControls, alBottom)) {
        c->SetBounds(left, bottom - c->Height(), remainingWidth(), c->Height());
        bottom -= c->Height();
    }
    for (TControl* c : AlignedControls(mControls, alLeft)) {
        c->SetBounds(left, top, c->Width(), remainingHeight());
        left += c->Width();
    }
    for (TControl* c : AlignedControls(mControls, alRight)) {
        c->SetBounds(right - c->Width(), top, c->Width(), remainingHeight());
        right -= c->Width();
    }
    // Every alClient control gets the same rectangle, so they lie on top of each other in z-order.
    for (TControl* c : AlignedControls(mControls, alClient))
        c->SetBounds(left, top, remainingWidth(), remainingHeight());
}

void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (TControl* c : mControls)
        if (c->Owner() == root) proc(c);
    if (this == root) TComponent::GetChildren(proc, root);
}

void TWinControl::SetChildOrder(TComponent* child, int order) {
    auto it = std::find(mControls.begin(), mControls.end(), child);
    if (it == mControls.end()) {
        TComponent::SetChildOrder(child, order);
        return;
    }
    TControl* control = *it;
    mControls.erase(it);
    // Counted after the erase: with four controls, order 9 becomes 3, the top place, and a
    // negative order becomes 0, the bottom.
    const auto index = static_cast<std::size_t>(std::clamp(order, 0, ControlCount()));
    mControls.insert(mControls.begin() + static_cast<std::ptrdiff_t>(index), control);
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // Makes up for the layouts that Realign skipped during loading.
    Realign();
}

// ---- TPaintScope ----

TPaintScope::TPaintScope(TWinControl& control) : mControl(control) { mControl.BeginPaint(); }

// Does not run when BeginPaint raises, because the scope object was then never fully constructed.
TPaintScope::~TPaintScope() { mControl.EndPaint(); }

}  // namespace tovaro
