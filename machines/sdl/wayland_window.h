// Desktop windows' pictures on a Wayland surface through shared memory.
// SDL 2.26's Wayland driver has no window framebuffer: its window surface
// is a renderer's texture, so the intro's first picture would wait for
// OpenGL's set-up and, with a software rasteriser, the compiling of its
// shaders. A wl_shm buffer of the window's size shows it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct wl_display;
struct wl_event_queue;
struct wl_shm;
struct wl_surface;

namespace platform::sdl {

// Whether window is on Wayland and its connection to the compositor has
// failed (the compositor gone), after which nothing it shows can be seen.
bool WaylandConnectionBroken(SDL_Window* window);

// Whether a Wayland compositor is reachable (WAYLAND_DISPLAY) and offers
// what the game needs there to hold the pointer in part of its window:
// pointer constraints, and the desktop shell's windows. Asked on a
// connection of its own, before SDL chooses its driver.
bool WaylandConfinesPointers();

// The compositor's shared memory, reached on SDL's connection through an
// event queue of its own, so that SDL's pumping never runs its handlers.
class WaylandShm {
public:
    // Null when SDL is not on Wayland or the compositor offers no shared memory.
    static std::unique_ptr<WaylandShm> Open(SDL_Window* anyWindow);
    ~WaylandShm();
    WaylandShm(const WaylandShm&) = delete;
    WaylandShm& operator=(const WaylandShm&) = delete;

private:
    friend class ShmPicture;
    WaylandShm() = default;
    // Reads what the compositor has sent, waiting until the tick `end` at the
    // latest, and runs our queue's handlers; false once the time is up.
    bool Dispatch(uint64_t end);
    // The compositor has handled every request sent before; false when it
    // did not say so by the tick `end`.
    bool Roundtrip(uint64_t end);

    wl_display* display_ = nullptr;
    wl_display* wrapper_ = nullptr;  // the connection, on our queue
    wl_event_queue* queue_ = nullptr;
    wl_shm* shm_ = nullptr;
};

// One window's buffers. The picture is scaled to the window's size; null
// shows black. Nothing is attached while SDL has the window hidden: a
// surface without its role must hold no buffer when SDL gives it one.
class ShmPicture {
public:
    ShmPicture(WaylandShm& shm, SDL_Window* window);
    ~ShmPicture();
    ShmPicture(const ShmPicture&) = delete;
    ShmPicture& operator=(const ShmPicture&) = delete;

    // False when the window's surface cannot be reached. A compositor that
    // still holds every buffer is waited for a little, then the picture is
    // left out: the next one shows.
    bool Show(SDL_Surface* picture);
    // After the picture that maps a window SDL has just shown. sway places a
    // new window (draws it, tells it its output) on the commit that follows
    // the client's acknowledging the configure it answers the mapping with,
    // else only after a timeout of 200 ms; nothing of SDL commits a window
    // whose picture does not change. Waits a little for that configure, lets
    // SDL acknowledge it and commits.
    void AwaitPlacement();

private:
    struct Buffer;
    Buffer* FreeBuffer(int width, int height);

    WaylandShm& shm_;
    SDL_Window* window_;
    wl_surface* surface_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace platform::sdl
