/*
 * Turns the machine's input events into key states, queued key presses, typed text and the close
 * and session signals. Gather does this work, and the Take functions call it first so that they
 * hand out the latest input. A key pressed and released within one gathering stays down for a
 * while, so that code polling key states can still see it.
 */
#include "framework/app/events.h"

#include <cstring>
#include <utility>

#include "machine_interface/system/system.h"

namespace platform {

void EventHub::Gather() {
    const bool slept = stale_;
    stale_ = false;
    gatheredSincePump_ = true;
    // A tap with kQueried set is released at once. One without it outlives the first gathering
    // after a sleep, which marks it kTapSlept, and is released by the second.
    if (tapsHeld_) {
        tapsHeld_ = false;
        for (uint8_t& key : keys_) {
            if (key & kTapped) {
                if ((key & kQueried) || (slept && (key & kTapSlept)))
                    key &= static_cast<uint8_t>(~(kDown | kTapped | kTapSlept));
                else if (slept)
                    key |= kTapSlept;
            }
            key &= static_cast<uint8_t>(~(kQueried | kFresh));
            if (key & kTapped) tapsHeld_ = true;
        }
    } else {
        // No tap to settle (nearly always): the marks of the last gathering go,
        // eight keys at a time.
        for (size_t i = 0; i < keys_.size(); i += 8) {
            // Copied with memcpy, as keys_ need not be aligned for 64 bits. Its length has to be a
            // multiple of 8, or the last copy would run past the end.
            uint64_t eight;
            std::memcpy(&eight, &keys_[i], 8);
            eight &= ~(kEachOfEight * (kQueried | kFresh));
            std::memcpy(&keys_[i], &eight, 8);
        }
    }
    events_.clear();
    Machine().PollEvents(events_);
    for (const InputEvent& e : events_) {
        switch (e.kind) {
            case InputEvent::Kind::KeyDown:
                // Alt+F4 is the system's close command for the active window.
                if (Index(e.vk) == VK_F4 && IsDown(VK_MENU)) CloseRequests.EmitNewest();
                // A new press drops the tap marks, so a tap still held becomes an ordinary press
                // with a release of its own.
                keys_[Index(e.vk)] = static_cast<uint8_t>(
                    (keys_[Index(e.vk)] & ~(kTapped | kTapSlept)) | kDown | kPressed | kFresh);
                // When full, the oldest press goes; text below instead refuses what is new.
                if (presses_.size() == kMaxQueued) presses_.erase(presses_.begin());
                presses_.push_back(e.vk);
                break;
            case InputEvent::Kind::KeyUp: {
                uint8_t& key = keys_[Index(e.vk)];
                if (key & kFresh) {
                    key |= kTapped;
                    tapsHeld_ = true;
                } else {
                    key &= static_cast<uint8_t>(~kDown);
                }
                break;
            }
            case InputEvent::Kind::Text:
                if (text_.size() < kMaxQueued * 4) text_ += e.text;
                break;
            case InputEvent::Kind::CloseRequest:
                CloseRequests.EmitNewest();
                break;
            case InputEvent::Kind::EndSession:
                SessionEnds.Emit();
                break;
            case InputEvent::Kind::PointerMove:
                break;
        }
    }
}

std::string EventHub::TakeText() {
    Gather();
    return std::exchange(text_, {});
}

std::vector<int> EventHub::TakeKeyPresses() {
    Gather();
    return std::exchange(presses_, {});
}

void EventHub::Reset() {
    keys_ = {};
    text_.clear();
    presses_.clear();
    events_.clear();
    // Makes the next Gather count as one after a sleep.
    stale_ = true;
    gatheredSincePump_ = false;
    tapsHeld_ = false;
    CloseRequests.Clear();
    SessionEnds.Clear();
}

}  // namespace platform
