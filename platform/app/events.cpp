/*
 * Turns the machine's polled input events into key states, a queue of key presses, typed text and
 * close requests. Gather replaces the event list but adds to the rest, so what one caller does not
 * take waits for the next. QueryKey polls only when the state is stale, while TakeText and
 * TakeKeyPresses poll every time.
 */
#include "platform/app/events.h"

#include <utility>

#include "platform/system/system.h"

namespace platform {

namespace {
constexpr int kVkAlt = 0x12;
constexpr int kVkF4 = 0x73;
}  // namespace

EventHub& Events() {
    static EventHub hub;
    return hub;
}

void EventHub::GatherIfStale() {
    if (stale_) Gather();
}

void EventHub::Gather() {
    stale_ = false;
    events_.clear();
    Machine().PollEvents(events_);
    for (const InputEvent& e : events_) {
        switch (e.kind) {
            // Events are handled in order, so Alt must have gone down earlier and still be held.
            // F4 is recorded as a press all the same.
            case InputEvent::Kind::KeyDown:
                // Alt+F4 is the system's close command for the active window.
                if (Index(e.vk) == kVkF4 && down_[kVkAlt]) CloseRequests.EmitNewest();
                down_[Index(e.vk)] = true;
                pressed_[Index(e.vk)] = true;
                // A full queue loses its oldest press, whereas full text ignores what is newly
                // typed.
                if (presses_.size() == kMaxQueued) presses_.erase(presses_.begin());
                presses_.push_back(e.vk);
                break;
            case InputEvent::Kind::KeyUp:
                down_[Index(e.vk)] = false;
                break;
            case InputEvent::Kind::Text:
                if (text_.size() < kMaxQueued * 4) text_ += e.text;
                break;
            case InputEvent::Kind::CloseRequest:
                CloseRequests.EmitNewest();
                break;
            case InputEvent::Kind::PointerMove:
                break;
        }
    }
}

// The top bit tells that the key is down, the lowest that it went down since the last query, which
// reading clears. A held key gives 0x8001, then 0x8000; one tapped between two queries gives
// 0x0001, so short taps are not lost.
uint16_t EventHub::QueryKey(int vk) {
    GatherIfStale();
    const size_t i = Index(vk);
    uint16_t word = down_[i] ? 0x8000 : 0;
    if (pressed_[i]) word |= 1;
    pressed_[i] = false;
    return word;
}

std::string EventHub::TakeText() {
    Gather();
    return std::exchange(text_, {});
}

std::vector<int> EventHub::TakeKeyPresses() {
    Gather();
    return std::exchange(presses_, {});
}

// A key still held reads as up until its next KeyDown. Marking the state stale makes the next
// QueryKey poll.
void EventHub::Reset() {
    down_ = {};
    pressed_ = {};
    text_.clear();
    presses_.clear();
    events_.clear();
    stale_ = true;
    CloseRequests.Clear();
}

}  // namespace platform
