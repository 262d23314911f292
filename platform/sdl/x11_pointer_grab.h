// Holds the pointer inside a rectangle of the game's window at all times, not
// only when the game looks: an active X pointer grab confined to an input-only
// child window laid over the rectangle. It is made on SDL's own connection and
// window, with owner events, so that SDL still receives every event.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/system/system.h"

struct SDL_Window;
union SDL_Event;

namespace platform::sdl {

class PointerGrab {
public:
    // Does nothing when window is not on X11.
    explicit PointerGrab(SDL_Window* window);
    ~PointerGrab();
    PointerGrab(const PointerGrab&) = delete;
    PointerGrab& operator=(const PointerGrab&) = delete;

    // Confines the pointer to r, in window pixels (right and bottom exclusive),
    // or lets it go. A grab the server refuses (a window not yet viewable,
    // another client's grab) is asked for again at the next call.
    void Hold(std::optional<Rect> r);
    // SDL lets go of every pointer grab when it handles a change of focus,
    // which it may do some time after the X events that announce it: from
    // such an event on for a while, Hold grabs again every time.
    void Notice(const SDL_Event& e);

private:
    void* display_ = nullptr;  // Display*, SDL's
    unsigned long window_ = 0, area_ = 0;
    std::optional<Rect> rect_;
    bool mapped_ = false, held_ = false;
    uint64_t doubtfulUntilMs_ = 0;  // 0: no doubt
};

}  // namespace platform::sdl
