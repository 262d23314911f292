#include "os/end_signals.h"

#include <signal.h>

#include <atomic>

namespace platform::os {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Lock-free, so that the handler may set it on whichever thread it runs.
std::atomic<int> caught{0};
std::atomic<bool> taken{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void OnEndSignal(int number) {
    int none = 0;
    if (caught.compare_exchange_strong(none, number)) return;
    // Asked again while leaving: the one who asks twice means now.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

}  // namespace

void CatchEndSignals() {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // A read or write under way (a save among them) goes on rather than fail.
    action.sa_flags = SA_RESTART;
    for (const int number : kEndSignals) sigaction(number, &action, nullptr);
}

int TakeEndSignal() {
    const int number = caught.load();
    if (number == 0 || taken.exchange(true)) return 0;
    return number;
}

int EndSignal() {
    return caught.load();
}

}  // namespace platform::os
