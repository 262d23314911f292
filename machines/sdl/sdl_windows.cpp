// Desktop windows: the forms' windows (the intro, our boxes before the
// display opens) and the icon of every window.
#include <SDL.h>

#include <cmath>
#include <cstring>

#include "machines/sdl/sdl_helpers.h"
#include "machines/sdl/sdl_system.h"
#include "machines/sdl/sdl_system_parts.h"
#include "machines/sdl/x11_window.h"

namespace platform {

SdlSystem::DesktopWindow* SdlSystem::Desktop(WindowId window) {
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

WindowId SdlSystem::WindowOf(uint32_t sdlWindowId) {
    if (window_ && SDL_GetWindowID(window_.get()) == sdlWindowId) return displayHolder_;
    for (const auto& [id, w] : windows_)
        if (w->window && SDL_GetWindowID(w->window.get()) == sdlWindowId) return id;
    return 0;
}

WindowId SdlSystem::CreateWindow(const WindowSettings& settings) {
    auto w = std::make_unique<DesktopWindow>();
    w->caption = settings.caption;
    w->box = settings.box.has_value();
    const uint32_t flags =
        SDL_WINDOW_HIDDEN | (settings.border == WindowBorder::None ? SDL_WINDOW_BORDERLESS : 0);
    const double scale = settings.scaled ? desktopScale_ : 1;
    const int width = int(std::lround(settings.clientWidth * scale));
    const int height = int(std::lround(settings.clientHeight * scale));
    // Centred on the game's monitor, not on SDL's first display.
    const int x = monitor_.left + (monitor_.right - monitor_.left - width) / 2;
    const int y = monitor_.top + (monitor_.bottom - monitor_.top - height) / 2;
    w->window.reset(SDL_CreateWindow(settings.caption.c_str(), x, y, width, height, flags));
    if (!w->window) FailWithSdlError("Unable to create the window \"" + settings.caption + "\"");
    ApplyIcon(w->window.get());
    if (compositorPlaces_ && !shmTried_) {
        shmTried_ = true;
        shm_ = sdl::WaylandShm::Open(w->window.get());
    }
    if (shm_) w->shared = std::make_unique<sdl::ShmPicture>(*shm_, w->window.get());
    const WindowId id = nextWindow_++;
    windows_.emplace(id, std::move(w));
    return id;
}

void SdlSystem::SetWindowBorder(WindowId window, WindowBorder border) {
    DesktopWindow* w = Desktop(window);
    if (!w || !w->window) return;
    SDL_SetWindowBordered(w->window.get(), border == WindowBorder::Dialog ? SDL_TRUE : SDL_FALSE);
}

void SdlSystem::ShowWindow(WindowId window, bool visible) {
    DesktopWindow* w = Desktop(window);
    if (!w || !w->window) return;
    if (!visible) {
        SDL_HideWindow(w->window.get());
        return;
    }
    // As for the display: SDL's own showing could wait for ever for a map a
    // busy window manager dropped.
    sdl::MapWindow(w->window.get());
    SDL_ShowWindow(w->window.get());
    if (compositorPlaces_) {
        // A tiling compositor (sway) floats a window whose least and greatest
        // sizes are one; SDL says so only when asked, and before the first
        // picture maps the window.
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w->window.get(), &ww, &wh);
        SDL_SetWindowMinimumSize(w->window.get(), ww, wh);
        SDL_SetWindowMaximumSize(w->window.get(), ww, wh);
    }
    SDL_RaiseWindow(w->window.get());
    // Without a window manager nothing else gives it the keyboard (Alt+F4).
    SDL_SetWindowInputFocus(w->window.get());
    if (w->box) {
        if (shownLast_ != window) w->returnTo = shownLast_;
        // A Wayland client cannot place its window: a box shown over one of
        // ours is that window's child (xdg_toplevel's parent, set before its
        // first picture maps it), which a compositor such as mutter centres
        // on its parent.
        const DesktopWindow* over = Desktop(w->returnTo);
        if (compositorPlaces_ && over && over->window &&
            (SDL_GetWindowFlags(over->window.get()) & SDL_WINDOW_SHOWN))
            SDL_SetWindowModalFor(w->window.get(), over->window.get());
        // The box must be reachable: no confinement and the arrow while it is up.
        messageBoxUp_ = true;
        ApplyCursor();
    }
    shownLast_ = window;
    RenderDesktop(*w);
    if (w->shared) w->shared->AwaitPlacement();
}

void SdlSystem::DestroyWindow(WindowId window) {
    if (window && window == displayHolder_) CloseDisplay();
    const auto it = windows_.find(window);
    if (it == windows_.end()) return;
    if (compositorPlaces_ && it->second->window && shownLast_ == window) {
        // SDL learns it from the compositor's surface events while pumping.
        const int display = SDL_GetWindowDisplayIndex(it->second->window.get());
        if (display >= 0) placedDisplay_ = display;
    }
    const bool box = it->second->box;
    const WindowId returnTo = it->second->returnTo;
    windows_.erase(it);
    if (shownLast_ == window) shownLast_ = 0;
    if (!box) return;
    messageBoxUp_ = false;
    ApplyCursor();
    if (DesktopWindow* back = Desktop(returnTo); back && back->window) {
        // Also without a window manager the keyboard goes back to the window.
        SDL_SetWindowInputFocus(back->window.get());
        shownLast_ = returnTo;
    }
}

Point SdlSystem::WindowOrigin(WindowId window) {
    Point p;
    if (DesktopWindow* w = Desktop(window); w && w->window)
        SDL_GetWindowPosition(w->window.get(), &p.x, &p.y);
    return p;
}

void SdlSystem::PresentWindow(WindowId window, const uint32_t* xrgb, int width, int height) {
    DesktopWindow* w = Desktop(window);
    if (!w || !w->window || !xrgb || width <= 0 || height <= 0) return;
    if (!w->picture || w->picture->w != width || w->picture->h != height) {
        w->picture.reset(
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
        if (!w->picture) return;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(static_cast<uint8_t*>(w->picture->pixels) + ptrdiff_t(y) * w->picture->pitch,
                    xrgb + ptrdiff_t(y) * width, size_t(width) * sizeof(uint32_t));
    }
    RenderDesktop(*w);
    // A picture while a sound plays is the intro's: the synthesiser loads
    // once it is up.
    if (audio_) PrepareMidi();
}

namespace {

// The picture filling the window as the display fills the screen: nearest at
// a whole-number scale, else sharp-bilinear (nearest up to a whole multiple,
// then linear down), so that a scaled intro stays sharp.
void DrawScaled(SDL_Surface& picture, sdl::SurfacePtr& prescaled, SDL_Surface& screen) {
    const int k = sdl::ComputeLetterbox(screen.w, screen.h, picture.w, picture.h).prescale;
    if (k > 0) {
        if (!prescaled || prescaled->w != picture.w * k || prescaled->h != picture.h * k ||
            prescaled->format->format != screen.format->format)
            prescaled.reset(SDL_CreateRGBSurfaceWithFormat(0, picture.w * k, picture.h * k, 32,
                                                           screen.format->format));
        if (prescaled && SDL_BlitScaled(&picture, nullptr, prescaled.get(), nullptr) == 0 &&
            SDL_SoftStretchLinear(prescaled.get(), nullptr, &screen, nullptr) == 0)
            return;
    }
    SDL_BlitScaled(&picture, nullptr, &screen, nullptr);
}

}  // namespace

void SdlSystem::RenderDesktop(DesktopWindow& w) {
    if (w.shared && w.shared->Show(w.picture.get())) return;
    SDL_Surface* screen = w.window ? SDL_GetWindowSurface(w.window.get()) : nullptr;
    if (!screen) return;
    if (w.picture)
        DrawScaled(*w.picture, w.prescaled, *screen);
    else
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    SDL_UpdateWindowSurface(w.window.get());
}

void SdlSystem::SetIcon(int size, const std::vector<uint32_t>& argb) {
    const bool whole = size > 0 && argb.size() == size_t(size) * size_t(size);
    iconSize_ = whole ? size : 0;
    icon_ = whole ? argb : std::vector<uint32_t>{};
    if (window_) ApplyIcon(window_.get());
    for (const auto& [id, w] : windows_)
        if (w->window) ApplyIcon(w->window.get());
}

void SdlSystem::ApplyIcon(SDL_Window* window) {
    if (iconSize_ == 0) return;
    // SDL copies the pixels into the window's property; the surface only lends them.
    const sdl::SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        icon_.data(), iconSize_, iconSize_, 32, iconSize_ * 4, SDL_PIXELFORMAT_ARGB8888));
    if (surface) SDL_SetWindowIcon(window, surface.get());
}

}  // namespace platform
