// SDL's events as the machine's input events, and the watch that sees them
// as SDL queues them.
#include <SDL.h>

#include "machines/sdl/sdl_helpers.h"
#include "machines/sdl/sdl_system.h"
#include "machines/sdl/sdl_system_parts.h"
#include "machines/sdl/wayland_window.h"
#include "machines/sdl/x11_pointer_grab.h"
#include "machines/sdl/x11_window.h"
#include "os/end_signals.h"

namespace platform {

int SdlSystem::WatchEvent(void* user, SDL_Event* e) {
    auto* self = static_cast<SdlSystem*>(user);
    if (!self->grab_) return 0;
    if (e->type == SDL_WINDOWEVENT) {
        // Another window's turn: the pointer is the user's to take there.
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_LOST) self->focused_ = false;
        if (e->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) self->focused_ = true;
    }
    self->grab_->Notice(*e);
    return 0;
}

void SdlSystem::PollEvents(std::vector<InputEvent>& out) {
    // First: a program asked to end leaves before it acts on anything else.
    if (os::TakeEndSignal()) out.push_back({InputEvent::Kind::EndSession, 0, {}, {}});
    SDL_Event e;
    bool redraw = false;
    // One pump and a plain read of the queue: SDL_PollEvent would add and take
    // a marker event of its own on every call.
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
            case SDL_QUIT: {
                // SDL's Wayland driver sends it once the compositor's connection
                // has failed: the process ends as on a lost X server.
                SDL_Window* any = window_.get();
                for (const auto& [id, w] : windows_)
                    if (!any && w->window) any = w->window.get();
                if (sdl::WaylandConnectionBroken(any)) sdl::EndForLostConnection();
                out.push_back({InputEvent::Kind::CloseRequest, 0, {}, {}});
                break;
            }
            case SDL_WINDOWEVENT: {
                const uint32_t from = e.window.windowID;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    out.push_back({InputEvent::Kind::CloseRequest, 0, {}, {}, WindowOf(from)});
                    break;
                }
                if (!window_ || from != SDL_GetWindowID(window_.get())) {
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                        if (DesktopWindow* w = Desktop(WindowOf(from))) RenderDesktop(*w);
                    }
                    break;
                }
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        UpdateGeometry();
                        redraw = drawWhole_ = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        redraw = drawWhole_ = true;
                        break;
                    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                        // Put on another monitor (by the compositor, or moved).
                        PaceByDisplay(e.window.data1);
                        break;
                    default:
                        break;
                }
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                keys_->Key(sdl::VirtualKeyFromSdl(e.key.keysym.scancode, e.key.keysym.sym),
                           e.type == SDL_KEYDOWN, out);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (const int vk = sdl::VirtualKeyFromMouseButton(e.button.button)) {
                    out.push_back({e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::KeyDown
                                                                 : InputEvent::Kind::KeyUp,
                                   vk,
                                   {},
                                   {}});
                }
                break;
            case SDL_MOUSEMOTION: {
                if (!window_) break;
                const Point p = sdl::WindowToLogical(*pointerBox_, e.motion.x, e.motion.y);
                const Point inside = Confined(p);
                if (inside != p && !overlay_) PutPointer(inside);
                if (out.empty() || out.back().kind != InputEvent::Kind::PointerMove ||
                    out.back().pos != inside) {
                    out.push_back({InputEvent::Kind::PointerMove, 0, inside, {}});
                }
                const bool over = overlay_ && sdl::Contains(overlay_->rect, inside);
                if (over != pointerOverOverlay_) {
                    pointerOverOverlay_ = over;
                    ApplyCursor();
                }
                break;
            }
            case SDL_TEXTINPUT:
                out.push_back({InputEvent::Kind::Text, 0, {}, e.text.text});
                break;
            default:
                break;
        }
    }
    if (redraw) Render();
    UpdateGrab();
    FollowPointer();
}

}  // namespace platform
