/*
 * Drives the program's main loop: Run pumps and sleeps in turn until Terminated is set. A pump
 * emits OnPump and then empties the message queue, and a standard exception from either is shown
 * in an error box while the loop goes on. Initialize has to come first, as its subscriptions turn
 * session ends and close requests into Terminated and a queued close.
 */
#include "framework/app/application.h"

#include <cctype>

#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "framework/rtl/exceptions.h"
#include "machine_interface/system/system.h"
#include "os/program_file.h"

namespace platform {

TApplication* Application = nullptr;

namespace {

constexpr uint32_t kIdleSleepMs = 10;

// The title still comes from the program's usual name where its file is unknown.
std::string ExeNameOf(const std::string& file) {
    return file.empty() ? "morvane" : file;
}

std::string Sentence(std::string text) {
    if (text.empty() || text.back() != '.') text += '.';
    return text;
}

}  // namespace

std::string ErrorBoxText(const std::string& message, const std::string& reason) {
    return reason.empty() ? Sentence(message) : Sentence(message) + "\n" + Sentence(reason);
}

std::string ErrorBoxText(const std::exception& e) {
    const auto* withReason = dynamic_cast<const Exception*>(&e);
    return ErrorBoxText(e.what(), withReason ? withReason->Reason() : std::string());
}

std::string ApplicationTitle(const std::string& exeName) {
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so /opt/MORVANE.bin and
    // MORVANE.bin both give Morvane.
    std::string name = exeName.substr(exeName.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

TApplication::TApplication() : TComponent(nullptr), ExeName(ExeNameOf(os::ProgramFile())) {}

void TApplication::Initialize() {
    sessionEnds_ = Events().SessionEnds.Subscribe([this] { Terminated = true; });
    mainWindowCloses_ = Events().CloseRequests.Subscribe([this] {
        // Posted, not called, as the request arrives while input is being gathered; the form may
        // be gone when the message runs, hence the second test.
        if (MainForm)
            Post([this] {
                if (MainForm) MainForm->Close();
            });
    });
}

void TApplication::Run() {
    if (MainForm && !Terminated) MainForm->Show();
    while (!Terminated) {
        ProcessMessages();
        if (!Terminated) {
            Machine().SleepMs(kIdleSleepMs);
            Events().Slept();
        }
    }
}

void TApplication::ProcessMessages() {
    Events().GatherForPump();
    try {
        OnPump.Emit();
    } catch (...) {
        HandleException();
    }
    while (!queue_.empty()) {
        // Taken off the queue before it runs, since a message may pump again itself; those it
        // posts still run in this call.
        auto message = std::move(queue_.front());
        queue_.pop_front();
        try {
            message();
        } catch (...) {
            HandleException();
        }
    }
}

bool TApplication::Leaving() {
    Events().Gather();
    return Terminated;
}

std::string TApplication::Title() const {
    return ApplicationTitle(ExeName);
}

void TApplication::ShowException(const std::exception& e) {
    MessageBox(nullptr, ErrorBoxText(e), Title(), kMbIconError | kMbOk);
}

// For use inside a catch block only, as the bare throw needs an exception in flight. One not
// derived from std::exception passes on to the caller.
void TApplication::HandleException() {
    try {
        throw;
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

}  // namespace platform
