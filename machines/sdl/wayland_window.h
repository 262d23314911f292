// Desktop windows' pictures on a Wayland surface through shared memory.
// SDL 2.26's Wayland driver has no window framebuffer: its window surface
// is a renderer's texture, so the intro's first picture would wait for
// OpenGL's set-up and, with a software rasteriser, the compiling of its
// shaders. A wl_shm buffer of the window's size shows it at once.
#pragma once

#include <memory>
#include <vector>

struct SDL_Window;
struct SDL_Surface;
struct wl_display;
struct wl_event_queue;
struct wl_shm;
struct wl_surface;

namespace platform::sdl {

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
    wl_display* display_ = nullptr;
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

private:
    struct Buffer;
    Buffer* FreeBuffer(int width, int height);

    WaylandShm& shm_;
    SDL_Window* window_;
    wl_surface* surface_ = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace platform::sdl
