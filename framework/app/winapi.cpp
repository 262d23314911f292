/*
 * Forwards timing calls to the machine, message boxes to whichever function is installed, and
 * control word calls to the x87 unit.
 */
#include "framework/app/winapi.h"

#include <cstdio>
#include <utility>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

#include "framework/app/events.h"
#include "machine_interface/system/system.h"

namespace platform {

void Sleep(uint32_t ms) {
    Machine().SleepMs(ms);
    // Marks the gathered input stale, so the next key query polls the machine again instead of
    // answering from before the sleep.
    Events().Slept();
}
uint32_t timeGetTime() {
    return Machine().TickMs();
}
void timeBeginPeriod(uint32_t ms) {
    Machine().BeginTimerPeriod(ms);
}
void timeEndPeriod(uint32_t ms) {
    Machine().EndTimerPeriod(ms);
}

namespace {
MessageBoxFunction& BoxInUse() {
    static MessageBoxFunction show;
    return show;
}
}  // namespace

void SetMessageBox(MessageBoxFunction show) {
    BoxInUse() = std::move(show);
}

int MessageBox(HWND, const std::string& text, const std::string& caption, uint32_t flags) {
    // An empty function, as SetMessageBox(nullptr) leaves behind, tests false and sends the text
    // to stderr.
    if (BoxInUse())
        BoxInUse()(text, caption, flags);
    else
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDOK;
}

#if defined(__i386__) || defined(__x86_64__)
void Set8087CW(uint16_t controlWord) {
    // Pending exception flags go first: a control word that unmasks one of them would make a
    // following x87 instruction trap.
    __asm__ volatile("fnclex");
    fpu_control_t cw = controlWord;
    _FPU_SETCW(cw);
}

uint16_t Get8087CW() {
    fpu_control_t cw = 0;
    _FPU_GETCW(cw);
    return static_cast<uint16_t>(cw);
}
#else
void Set8087CW(uint16_t) {}
uint16_t Get8087CW() {
    return 0;
}
#endif

}  // namespace platform
