// Gathers the machine's input whenever the layer above looks at it, keeping
// the key-state words that the game polls and queueing what belongs to the
// message pump (close requests) or to a dialog (typed text).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/app/signal.h"
#include "machine_interface/system/system.h"

namespace platform {

class EventHub {
public:
    // Polls the machine and dispatches everything it reported.
    void Gather();
    // Gather once per pass of a wait: all waiting is sleeping, and a scan of
    // all keys asks 251 times between two sleeps. A sleep makes what was
    // gathered stale, and so does a key asked for again (a caller polling
    // without sleeping), so that no clock is read per query.
    void GatherIfStale() {
        if (stale_) Gather();
    }
    void Slept() { stale_ = true; }
    // For the message pump: gathers unless a scan has gathered since the last
    // pump, in this pass, so that a loop that pumps without the game's sleep
    // (a modal loop) still sees its messages.
    void GatherForPump() {
        if (stale_ || !gatheredSincePump_) Gather();
        gatheredSincePump_ = false;
    }
    bool WouldGather(int vk) const { return stale_ || (keys_[Index(vk)] & kQueried); }

    // The key-state word of a virtual key: bit 15 while down, bit 0 when it
    // was pressed since the previous query of that key (the query clears it).
    // Inline and one byte a key: a key scan asks 251 times per pass.
    uint16_t QueryKey(int vk) {
        if (WouldGather(vk)) Gather();
        uint8_t& key = keys_[Index(vk)];
        const uint8_t was = key;
        key = static_cast<uint8_t>((was & ~kPressed) | kQueried);
        return static_cast<uint16_t>((was & kDown) << 8 | (was & kPressed));
    }
    bool IsDown(int vk) const { return keys_[Index(vk)] & kDown; }
    // QueryKey of the eight keys from vk on (vk + 8 <= 256) at once, when none
    // of them is down and none would gather: a key scan's usual run. False,
    // and nothing queried, otherwise.
    bool QueryEightUp(int vk) {
        if (stale_) return false;
        uint64_t eight;
        std::memcpy(&eight, &keys_[Index(vk)], 8);
        if (eight & kEachOfEight * (kDown | kQueried)) return false;
        eight = (eight & ~(kEachOfEight * kPressed)) | kEachOfEight * kQueried;
        std::memcpy(&keys_[Index(vk)], &eight, 8);
        return true;
    }

    // Text typed since the last call, UTF-8.
    std::string TakeText();
    // Keys pressed since the last call, in order (for dialogs of our own).
    std::vector<int> TakeKeyPresses();

    // A close request (the window manager's, or Alt+F4) goes to the active
    // window, as on Windows: the newest subscriber, the top of the modal owners
    // (the main window at the bottom, then the intro, a dialog, a message box).
    Signal<> CloseRequests;
    // The program is asked to end from outside (a signal, a logout): told to
    // every listener, whatever window is active.
    Signal<> SessionEnds;

    void Reset();

private:
    static size_t Index(int vk) { return static_cast<size_t>(vk) & 0xFF; }
    static constexpr size_t kMaxQueued = 256;
    bool stale_ = true;
    bool gatheredSincePump_ = false;
    std::vector<InputEvent> events_;  // kept, so that gathering does not allocate
    // Each key's state: down, pressed since its last query, queried since the
    // last gathering, pressed in this gathering, tapped (released in the
    // gathering that pressed it) and a tap a sleep old. A polling game sees a
    // physical press down at some poll; a tap (a touchpad's, or a tool's
    // press and release sent together) arrives whole, so it reads as down
    // until a poll has asked for it: up at the gathering after its first
    // query, or at the second sleep's when nothing asks (so a tap while the
    // game does not look is gone when it looks again, as a click would be).
    static constexpr uint8_t kDown = 0x80, kPressed = 0x01, kQueried = 0x02, kFresh = 0x04,
                             kTapped = 0x08, kTapSlept = 0x10;
    static constexpr uint64_t kEachOfEight = 0x0101010101010101;
    bool tapsHeld_ = false;  // some key may be marked tapped
    alignas(8) std::array<uint8_t, 256> keys_{};
    std::string text_;
    std::vector<int> presses_;
};

inline EventHub& Events() {
    static EventHub hub;
    return hub;
}

}  // namespace platform
