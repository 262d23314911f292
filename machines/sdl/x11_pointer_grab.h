// Holds the pointer inside a rectangle of the game's window at all times, not
// only when the game looks: an active X pointer grab confined to an input-only
// child window laid over the rectangle. It is made on SDL's own connection,
// with owner events, so that SDL still receives every event. SDL ends any
// grab on its connection when it handles a crossing into its window or a
// change of focus; the grab is made on the child, so that taking it moves
// the pointer into no window of SDL's, and it is taken again after any event
// SDL may have answered by letting go.
//
// XWayland makes such a grab a compositor confinement to the whole window
// (the bars beside the picture included) and has no way to confine to part
// of it, so there the compositor's cursor would stray from the X pointer the
// game reads. While it holds there, the X cursor is hidden: XWayland then
// locks the compositor's pointer in place and moves the X pointer by the
// relative motion, inside the grab's confinement, and the machine draws the
// cursor itself where the X pointer is.
#pragma once

#include <optional>

#include "machine_interface/system/system.h"

struct SDL_Window;
union SDL_Event;

namespace platform::sdl {

// Whether a grab on this window hides the cursor while it holds (XWayland):
// the picture shown in it must then draw the cursor.
bool HidesCursorWhileHeld(SDL_Window* window);

class PointerGrab {
public:
    // On Wayland the compositor's confinement through SDL's mouse rectangle;
    // does nothing elsewhere but on X11.
    explicit PointerGrab(SDL_Window* window);
    ~PointerGrab();
    PointerGrab(const PointerGrab&) = delete;
    PointerGrab& operator=(const PointerGrab&) = delete;

    // Confines the pointer to r, in window pixels (right and bottom exclusive),
    // or lets it go. A grab the server refuses (a window not yet viewable,
    // another client's grab) is asked for again at the next call.
    void Hold(std::optional<Rect> r);
    // Sees each event as SDL queues it: after one that SDL may have answered
    // by letting go of the pointer, Hold grabs again.
    void Notice(const SDL_Event& e);
    // The cursor is hidden while held (under XWayland): the machine draws it.
    bool CursorHidden() const { return hidden_; }

private:
    SDL_Window* sdlWindow_ = nullptr;  // on Wayland
    void* display_ = nullptr;          // Display*, SDL's
    unsigned long window_ = 0, area_ = 0;
    std::optional<Rect> rect_;
    bool mapped_ = false, held_ = false;
    bool xwayland_ = false, hidden_ = false;
};

}  // namespace platform::sdl
