// The application object: initialisation, the main window, the message loop
// with its pump, and the standard error box.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/forms.h"

namespace platform {

// What every error box says: the message with a full stop appended when it
// lacks one and, when a reason is given, the reason the same way on a line
// of its own.
std::string ErrorBoxText(const std::string& message, const std::string& reason = {});
// An exception's: its reason is an Exception's (framework/rtl/exceptions.h).
std::string ErrorBoxText(const std::exception& e);

class TApplication : public TComponent {
public:
    TApplication();
    // The forms go while the application object is still whole.
    ~TApplication() override { DestroyComponents(); }

    void Initialize();

    // Creates a form: constructs it (its stored settings and components),
    // assigns the caller's reference, then runs its creation event. The first
    // form created becomes the main window.
    template <class F>
    void CreateForm(F*& ref) {
        auto* form = new F(this);
        ref = form;
        form->DoCreate();
        if (!MainForm) MainForm = form;
    }

    // Shows the main window, then handles messages until the application is
    // told to end.
    void Run();
    // Handles every pending message, then returns.
    void ProcessMessages();
    void Terminate() { Terminated = true; }

    // The standard error box: ErrorBoxText, the title as caption, an error
    // icon and OK.
    void ShowException(const std::exception& e);
    // Reports the exception in flight in the standard error box.
    void HandleException();

    // The program file's name up to its first full stop, every character
    // after the first in lower case.
    std::string Title() const;
    std::string ExeName;

    TForm* MainForm = nullptr;
    // The program is leaving: its main window closed, or it was asked to end
    // from outside (SIGINT, SIGTERM, SIGHUP: Events().SessionEnds), which sets
    // it before anything else. Every modal loop and wait of the game then ends
    // as its close would, and no box shows: what one would say goes to the
    // standard error.
    bool Terminated = false;
    // Terminated, with the machine's input gathered first: a signal that came
    // with the cause of a failure (a decoder ended by the same Ctrl+C) is seen
    // before the failure would be reported.
    bool Leaving();
    // A close request reached a main window whose handler is running the
    // program (the game subscribes for it while it plays): its waits look here
    // and leave.
    bool CloseRequested = false;

    // A message for the pump: run at the next point where messages are handled.
    void Post(std::function<void()> message) { queue_.push_back(std::move(message)); }

    // Told at every pump before the messages, for a component that lives in
    // the loop's time (the media player decodes and presents there).
    Signal<> OnPump;

private:
    std::deque<std::function<void()>> queue_;
    // The main window is the active one when no modal owner is above it.
    Signal<>::Subscription mainWindowCloses_;
    Signal<>::Subscription sessionEnds_;
};

extern TApplication* Application;

// The title rule applied to a program file's name.
std::string ApplicationTitle(const std::string& exeName);

}  // namespace platform
