/*
 * Puts a window's picture on screen by writing pixels into memory shared with the Wayland
 * compositor, and probes what a compositor offers. WaylandShm borrows SDL's connection but
 * receives its own events on a separate queue, so they run only when code here dispatches that
 * queue. ShmPicture draws through it: Show takes a free buffer, scales the picture into it,
 * commits it to SDL's surface and counts it as held until the compositor's release event is
 * dispatched. The WaylandShm must therefore outlive each ShmPicture made from it. Waits are
 * bounded by a tick deadline, except the roundtrips in Open and in WaylandConfinesPointers.
 */
#include "machines/sdl/wayland_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>

#include "machines/sdl/sdl_handles.h"

namespace platform::sdl {
namespace {

// Enough for a picture on screen, one on its way and one being drawn; a
// compositor holding more is stalled.
constexpr size_t kMaxBuffers = 4;
// How long a picture waits for a stalled compositor to give a buffer back,
// and a new window for the configure that places it.
constexpr int kReleaseWaitMs = 100;
constexpr int kPlacementWaitMs = 100;

bool WaylandInfo(SDL_Window* window, SDL_SysWMinfo& info) {
    // SDL reads the version the caller fills in before it writes the rest of info, so this must
    // come first.
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND;
}

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* shm = static_cast<wl_shm**>(data);
    if (!*shm && std::strcmp(interface, wl_shm_interface.name) == 0)
        *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
// Does nothing, but must exist: libwayland aborts when an event arrives for a null listener entry.
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

struct Offered {
    bool constraints = false, shell = false;
};
void OnOffered(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    auto* offered = static_cast<Offered*>(data);
    // Called once for each global, so the flags accumulate; plain assignment would let the next
    // interface clear a match.
    offered->constraints |= std::strcmp(interface, "zwp_pointer_constraints_v1") == 0;
    offered->shell |= std::strcmp(interface, "xdg_wm_base") == 0;
}
const wl_registry_listener kOfferedListener{OnOffered, OnGlobalRemove};

}  // namespace

bool WaylandConnectionBroken(SDL_Window* window) {
    SDL_SysWMinfo info;
    return WaylandInfo(window, info) && info.info.wl.display &&
           wl_display_get_error(info.info.wl.display) != 0;
}

bool WaylandConfinesPointers() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Given a null name with the variable unset, wl_display_connect would try wayland-0 by
    // default.
    if (!name || !*name) return false;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    Offered offered;
    wl_registry* registry = wl_display_get_registry(display);
    if (registry) {
        wl_registry_add_listener(registry, &kOfferedListener, &offered);
        // The compositor announces its globals in answer to get_registry, so one roundtrip has run
        // OnOffered for them all.
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    return offered.constraints && offered.shell;
}

std::unique_ptr<WaylandShm> WaylandShm::Open(SDL_Window* anyWindow) {
    SDL_SysWMinfo info;
    if (!WaylandInfo(anyWindow, info) || !info.info.wl.display) return nullptr;
    std::unique_ptr<WaylandShm> shm(new WaylandShm);
    shm->display_ = info.info.wl.display;
    shm->queue_ = wl_display_create_queue(shm->display_);
    if (!shm->queue_) return nullptr;
    // Objects made through the wrapper start on our queue. Setting the queue on SDL's own display
    // object instead would redirect what SDL creates from it.
    shm->wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(shm->display_));
    if (!shm->wrapper_) return nullptr;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shm->wrapper_), shm->queue_);
    wl_registry* registry = wl_display_get_registry(shm->wrapper_);
    if (!registry) return nullptr;
    wl_registry_add_listener(registry, &kRegistryListener, &shm->shm_);
    const bool answered = wl_display_roundtrip_queue(shm->display_, shm->queue_) >= 0;
    wl_registry_destroy(registry);
    if (!answered || !shm->shm_) return nullptr;
    return shm;
}

// Also runs when Open gives up halfway, hence the null checks. The queue goes after the objects
// attached to it; the connection stays open, as it is SDL's.
WaylandShm::~WaylandShm() {
    if (shm_) wl_shm_destroy(shm_);
    if (wrapper_) wl_proxy_wrapper_destroy(wrapper_);
    if (queue_) wl_event_queue_destroy(queue_);
}

bool WaylandShm::Dispatch(uint64_t end) {
    const int64_t left = int64_t(end) - int64_t(SDL_GetTicks64());
    if (left <= 0) return false;
    // Reading may be announced only while our queue is empty, so waiting events are run first.
    // Once announced, it must end in either a read or a cancel, or other readers of the connection
    // would block.
    while (wl_display_prepare_read_queue(display_, queue_) != 0)
        wl_display_dispatch_queue_pending(display_, queue_);
    wl_display_flush(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    const bool ready = poll(&fd, 1, int(left)) > 0;
    // The read sorts events into their queues: those for SDL stay there until SDL pumps.
    if (ready)
        wl_display_read_events(display_);
    else
        wl_display_cancel_read(display_);
    wl_display_dispatch_queue_pending(display_, queue_);
    return ready;
}

namespace {

void OnDone(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener kDoneListener{OnDone};

}  // namespace

bool WaylandShm::Roundtrip(uint64_t end) {
    wl_callback* callback = wl_display_sync(wrapper_);
    if (!callback) return false;
    bool done = false;
    wl_callback_add_listener(callback, &kDoneListener, &done);
    while (!done && Dispatch(end)) {
    }
    // After a timeout the answer may still come; destroying the callback keeps it from writing to
    // done, which is gone by then.
    wl_callback_destroy(callback);
    return done;
}

struct ShmPicture::Buffer {
    wl_buffer* buffer = nullptr;
    void* pixels = MAP_FAILED;
    size_t size = 0;
    int width = 0, height = 0;
    bool held = false;  // by the compositor, until it lets go

    ~Buffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (pixels != MAP_FAILED) munmap(pixels, size);
    }
};

namespace {

void OnRelease(void* data, wl_buffer*) {
    *static_cast<bool*>(data) = false;
}
const wl_buffer_listener kBufferListener{OnRelease};

}  // namespace

ShmPicture::ShmPicture(WaylandShm& shm, SDL_Window* window) : shm_(shm), window_(window) {
    SDL_SysWMinfo info;
    if (WaylandInfo(window, info)) surface_ = info.info.wl.surface;
}

ShmPicture::~ShmPicture() = default;

// Reuses a released buffer of this size, dropping released ones of other sizes on the way. Held
// buffers of an old size stay and count towards kMaxBuffers, since the compositor may still be
// reading them. Null means the limit is reached or an allocation failed.
ShmPicture::Buffer* ShmPicture::FreeBuffer(int width, int height) {
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        Buffer& b = **it;
        if (b.held) {
            ++it;
        } else if (b.width == width && b.height == height) {
            return &b;
        } else {
            it = buffers_.erase(it);  // of an old size
        }
    }
    if (buffers_.size() >= kMaxBuffers) return nullptr;
    auto b = std::make_unique<Buffer>();
    const int stride = width * 4;
    // Four bytes a pixel without padding: 640 x 480 gives a stride of 2560 and 1228800 bytes.
    b->size = size_t(stride) * size_t(height);
    b->width = width;
    b->height = height;
    // Memory of its own, named nowhere: nothing is left behind in any folder.
    const int fd = memfd_create("morvane-window", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, off_t(b->size)) == 0)
        b->pixels = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b->pixels != MAP_FAILED) {
        if (wl_shm_pool* pool = wl_shm_create_pool(shm_.shm_, fd, int32_t(b->size))) {
            b->buffer =
                wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
            wl_shm_pool_destroy(pool);
        }
    }
    // The mapping and the descriptor passed to the compositor keep the memory alive without this
    // one.
    close(fd);
    if (!b->buffer) return nullptr;
    // The listener keeps the address of held, which stays valid when the vector grows because it
    // stores pointers to the buffers.
    wl_buffer_add_listener(b->buffer, &kBufferListener, &b->held);
    buffers_.push_back(std::move(b));
    return buffers_.back().get();
}

bool ShmPicture::Show(SDL_Surface* picture) {
    if (!surface_) return false;
    // True although nothing is drawn: the caller takes false as the sign to draw by SDL's window
    // surface instead.
    if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN)) return true;
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width <= 0 || height <= 0) return true;
    wl_display* display = shm_.display_;
    // Releases SDL's pumping has read since.
    wl_display_dispatch_queue_pending(display, shm_.queue_);
    Buffer* buffer = FreeBuffer(width, height);
    // The deadline is fixed once, so several wake-ups together still wait at most about
    // kReleaseWaitMs. FreeBuffer is tried again even after the last Dispatch, whose events may
    // have released one.
    for (const uint64_t end = SDL_GetTicks64() + kReleaseWaitMs; !buffer;) {
        const bool more = shm_.Dispatch(end);
        buffer = FreeBuffer(width, height);
        if (!more && !buffer) return true;
    }
    // Wraps the shared memory without copying, so the blit writes straight into what the
    // compositor reads. Both format names mean 32-bit pixels with an unused top byte.
    const SurfacePtr target(SDL_CreateRGBSurfaceWithFormatFrom(buffer->pixels, width, height, 32,
                                                               width * 4, SDL_PIXELFORMAT_RGB888));
    if (!target) return true;
    if (picture)
        SDL_BlitScaled(picture, nullptr, target.get(), nullptr);
    else
        SDL_FillRect(target.get(), nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    wl_surface_damage(surface_, 0, 0, width, height);
    wl_surface_commit(surface_);
    // Set before our queue is dispatched again, so a quick release cannot be overwritten by it.
    buffer->held = true;
    wl_display_flush(display);
    return true;
}

void ShmPicture::AwaitPlacement() {
    if (!surface_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN)) return;
    // sway sends configures from its idle handler, after the requests it read
    // together with the mapping's: the second roundtrip's answer follows it.
    const uint64_t end = SDL_GetTicks64() + kPlacementWaitMs;
    // Both roundtrips share one deadline. Their reads also bring in the configure, which waits on
    // SDL's queue for the pump below.
    if (!shm_.Roundtrip(end) || !shm_.Roundtrip(end)) return;
    SDL_PumpEvents();  // SDL's handlers acknowledge the configure
    // Attaches no new buffer, so the picture stays as it is.
    wl_surface_commit(surface_);
    wl_display_flush(shm_.display_);
}

}  // namespace platform::sdl
