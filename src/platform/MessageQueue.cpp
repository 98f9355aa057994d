/*
 * Keeps the registries and waiting work that the message loop consults: controls by serial,
 * windows by handle, pending paints and the pointer capture. Everything is held as plain pointers
 * without locking, so entries must be removed before their control goes away.
 */
#include <tovaro/platform/MessageQueue.h>

#include <algorithm>

#include <tovaro/platform/Controls.h>

namespace tovaro {

TMessageQueue& TMessageQueue::Instance() {
    // Never destroyed: controls and timers that outlive static destruction may still unregister.
    static TMessageQueue* queue = new TMessageQueue();
    return *queue;
}

std::uint64_t TMessageQueue::AddControl(TControl* control) {
    // Serials are not reused, so an old one stays dead even when a new control gets the same
    // address.
    const std::uint64_t serial = mNextSerial++;
    mControls.emplace(serial, control);
    return serial;
}

void TMessageQueue::RemoveControl(std::uint64_t serial) {
    auto it = mControls.find(serial);
    if (it == mControls.end()) return;
    // The capture goes with the control; otherwise it would point at a destroyed object.
    if (mCapture == it->second) ReleaseCapture();
    mControls.erase(it);
}

void TMessageQueue::AddWindow(unsigned long window, TWinControl* control) {
    mWindows[window] = control;
}

void TMessageQueue::RemoveWindow(unsigned long window) {
    mWindows.erase(window);
    if (mCaptureWindow == window) ReleaseCapture();
}

TWinControl* TMessageQueue::FindWindow(unsigned long window) const {
    auto it = mWindows.find(window);
    return it == mWindows.end() ? nullptr : it->second;
}

void TMessageQueue::SchedulePaint(TWinControl* control) {
    if (std::find(mPaints.begin(), mPaints.end(), control) == mPaints.end())
        mPaints.push_back(control);
}

void TMessageQueue::CancelPaint(TWinControl* control) { std::erase(mPaints, control); }

TWinControl* TMessageQueue::TakePaint() {
    while (!mPaints.empty()) {
        TWinControl* control = mPaints.front();
        mPaints.erase(mPaints.begin());
        if (control->Showing()) return control;
        // A dropped paint clears the control's pending flag here; for a returned control the flag
        // is left untouched.
        control->mPaintPending = false;
    }
    return nullptr;
}

void TMessageQueue::SetCapture(TControl* control, unsigned long window) {
    mCapture = control;
    mCaptureWindow = control ? window : 0;
}

}  // namespace tovaro
