/*
 * Reads the millisecond timer and runs waits that a quit request ends early by exception.
 */
#include "unit1/clock.h"

#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "unit1/Unit1.h"

namespace Unit1 {

int32_t NowMs() {
    return static_cast<int32_t>(platform::timeGetTime());
}

int32_t Elapsed(int32_t since) {
    // Unsigned subtraction survives the wrap: since 2147483647 and now -2147483648 give 1, where
    // signed subtraction would overflow.
    return static_cast<int32_t>(static_cast<uint32_t>(NowMs()) - static_cast<uint32_t>(since));
}

void WaitMs(int32_t ms) {
    unit.WaitStart = NowMs();
    do {
        platform::Sleep(1);
        CheckQuit();
    } while (Elapsed(unit.WaitStart) < ms);
}

void CheckQuit() {
    platform::Events().GatherIfStale();
    // A null Application counts as no quit request.
    if (platform::Application &&
        (platform::Application->CloseRequested || platform::Application->Terminated))
        throw EQuitGame{};
}

}  // namespace Unit1
