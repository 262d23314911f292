// The signals that ask the program to end: the first is kept for the program
// to take once, the second ends the process at once. Each case runs in a
// child process, where the handlers can be set without touching this one.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "os/end_signals.h"
#include "tests/case_name.h"

namespace {

using platform::os::CatchEndSignals;
using platform::os::EndSignal;
using platform::os::TakeEndSignal;

struct SignalCase {
    const char* what;
    int number;
};

class EndSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EndSignalTest, TheFirstIsTakenOnceAndTheSecondEndsTheProcess) {
    const int number = GetParam().number;
    EXPECT_EXIT(
        {
            CatchEndSignals();
            ::raise(number);
            // Caught and kept: the process goes on, and the program takes it once.
            if (EndSignal() != number) _exit(2);
            if (TakeEndSignal() != number) _exit(3);
            if (TakeEndSignal() != 0 || EndSignal() != number) _exit(4);
            ::raise(number);
            _exit(5);
        },
        ::testing::KilledBySignal(number), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest,
                         ::testing::Values(SignalCase{"interrupt", SIGINT},
                                           SignalCase{"terminate", SIGTERM},
                                           SignalCase{"hang up", SIGHUP}),
                         ByWhat{});

TEST(EndSignalNone, NoneCaughtIsZero) {
    EXPECT_EXIT(
        {
            CatchEndSignals();
            _exit(TakeEndSignal() == 0 && EndSignal() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
