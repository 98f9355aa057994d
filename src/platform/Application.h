// TApplication: the program's application object and its message loop.
//
// One per process: constructing a second while one exists is an assertion failure. The program
// makes it, calls Initialize, creates its main form (the first form created) from the form's
// registered description, and calls Run, which shows the main form and dispatches messages until
// the application terminates: the main form closed, Terminate was called, or the X connection
// broke. The application owns the forms it created and frees them when it is destroyed, after
// which it restores the dialog hooks it replaced.
//
// One round of the loop handles, in this order: forms released by their handlers; one X event;
// one due timer tick; one paint; else one step of every real-time time driver that is due
// (TGLTimeDriver::LoopDrivers). A paint is thus delivered only when no X event and no timer
// tick is waiting, and any number of invalidations before it cost one paint; a driver's step
// and the paint it asked for alternate. When nothing is waiting the loop sleeps in poll() on
// the X connection until an event arrives or the next tick or driver step is due.
//
// An exception that escapes a handler (a paint, a tick, a mouse or key handler) is reported by
// HandleException and the loop goes on, as window procedures report their errors.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <tovaro/component/Component.h>
#include <tovaro/component/Dialogs.h>
#include <tovaro/platform/Forms.h>

union _XEvent;  // Xlib's XEvent; Xlib stays out of headers

namespace tovaro {

using TExceptionEvent = TEvent<TObject*, const std::exception&>;

class TApplication : public TComponent {
    TOVARO_CLASS(TApplication)
public:
    explicit TApplication(TComponent* owner = nullptr);
    ~TApplication() override;

    // Opens the display (EOSError when there is none) and installs the X11 dialogs as the
    // engine's message, text-input and picture-file dialogs.
    void Initialize();

    // Creates a form of the class, owned by the application, reads the description registered
    // for the class (or the one given) into it and fires its OnCreate. The first form created
    // becomes the main form. Errors of reading or of window creation free the form and pass on.
    TForm* CreateForm(const TClassInfo& formClass);
    TForm* CreateForm(const TClassInfo& formClass, std::string_view description,
                      const std::string& sourceName = {});
    template <class T>
    T* CreateForm() {
        return static_cast<T*>(CreateForm(T::StaticClass()));
    }

    TForm* MainForm() const { return mMainForm; }
    bool ShowMainForm() const { return mShowMainForm; }
    void SetShowMainForm(bool value) { mShowMainForm = value; }
    const std::string& Title() const { return mTitle; }
    void SetTitle(const std::string& value) { mTitle = value; }

    // Shows the main form and runs the loop until the application terminates. Raises EOSError
    // with the reason when the loop ended because the X connection broke. Without a main form
    // it returns at once.
    void Run();
    // Handles everything waiting now (events, paints, each timer and each time driver at most
    // once) and returns without sleeping.
    void ProcessMessages();
    // One round of the loop; sleeps when nothing is waiting.
    void HandleMessage();
    void Terminate() { mTerminated = true; }
    bool Terminated() const { return mTerminated; }
    // True when the loop stopped because the X connection broke.
    bool ConnectionLost() const { return mConnectionLost; }

    // The dispatch of one X event, as the loop does it. Public so that a test can feed events
    // of its own making and so that other top-level windows (full screen) share it.
    void DispatchXEvent(const _XEvent& event);

    // With OnException set, the handler gets every exception that escapes a message handler;
    // otherwise ShowException reports it.
    TExceptionEvent OnException() const { return mOnException; }
    void SetOnException(const TExceptionEvent& handler) { mOnException = handler; }
    void HandleException(const std::exception& error);
    // Writes the message to standard error and shows it in a message dialog (unless the
    // display is gone or a report is already up).
    void ShowException(const std::exception& error);

    // The top modal form, or null (input to other forms is ignored meanwhile).
    TForm* ModalForm() const { return mModalForms.empty() ? nullptr : mModalForms.back(); }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TForm;

    // Each returns true when it did something.
    bool ProcessXEvent();
    bool ProcessTimer(std::int64_t now);
    bool ProcessPaint();
    bool ProcessTimeDrivers();
    void FreeReleasedForms();
    // True when the window of a form of the application is gone from the server while the
    // form still holds it (destroyed by another client, its DestroyNotify not yet read).
    bool FormWindowDestroyedFromOutside() const;
    void WaitForMessage();
    void CheckConnection();
    // Runs fn, reporting what it raises.
    template <class F>
    void Guarded(F&& fn);

    void DispatchButton(const _XEvent& event, bool press);
    void DispatchMotion(const _XEvent& event);
    void DispatchKey(const _XEvent& event);
    bool InputAllowed(TWinControl* control) const;

    void ReleaseForm(TForm* form);
    void BeginModal(TForm* form) { mModalForms.push_back(form); }
    void EndModal(TForm* form);

    TForm* mMainForm = nullptr;
    bool mShowMainForm = true;
    bool mTerminated = false;
    bool mConnectionLost = false;
    bool mShowingException = false;
    bool mDialogsInstalled = false;
    TDialogHooks mPreviousDialogs;
    std::string mTitle;
    TExceptionEvent mOnException;
    std::vector<TForm*> mReleased;
    std::vector<TForm*> mModalForms;
};

// The live application object, or null.
TApplication* Application();

}  // namespace tovaro
