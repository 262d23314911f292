#include "platform/sdl/sdl_system.h"

#include <cstdlib>

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/sdl/sdl_helpers.h"
#include "platform/sdl/x11_pointer_grab.h"
#include "platform/sdl/x11_window.h"

#include "platform/fluidsynth/fluidsynth_device.h"

namespace platform {
namespace {

int64_t NowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SleepUntilUs(int64_t deadlineUs) {
    timespec ts{};
    ts.tv_sec = deadlineUs / 1000000;
    ts.tv_nsec = (deadlineUs % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

[[noreturn]] void Fail(const std::string& what) {
    throw SystemError(what + " (" + SDL_GetError() + ")");
}

constexpr const char* kWindowClass = "morvane";

// The presents watched before deciding whether the renderer waits for the blank.
constexpr int kVsyncProbeFrames = 12;
// SDL's own blitter puts a frame on a screen of up to this many pixels in a
// few milliseconds (measured: about 6 ms at 1920 x 1080 and 7 ms at
// 2560 x 1440, sharp-bilinear included, against 41 ms at 3840 x 2160) and needs
// no OpenGL, whose loading costs 60-100 ms before the menu and, with a
// software rasteriser, some 60 MB. Larger screens are scaled by OpenGL.
constexpr int64_t kSoftwareScreenPixels = int64_t{2560} * 1600;

}  // namespace

// The audio device's rate, asked for by its first user.
constexpr int kAudioRate = 48000;

struct SdlSystem::MidiPreparation {
    SynthLoad load{ChosenSoundfont(), kAudioRate};
};

// Drawn through the window's own surface, not a renderer: it needs no render
// driver, so it still shows when the display cannot be had.
struct SdlSystem::DesktopWindow {
    SDL_Window* window = nullptr;  // none while the display holds this window
    SDL_Surface* picture = nullptr;
    std::string caption;
    bool box = false;       // a message box of ours
    WindowId returnTo = 0;  // the window shown before it, which gets the keyboard back

    void Release() {
        if (picture) SDL_FreeSurface(picture);
        if (window) SDL_DestroyWindow(window);
        picture = nullptr;
        window = nullptr;
    }
};

struct SdlSystem::OverlayState {
    SDL_Texture* texture = nullptr;
    Rect rect;  // game pixels
};

SdlSystem::SdlSystem(SdlSystemOptions options)
    : options_(options),
      drawBox_(std::make_unique<sdl::Letterbox>()),
      pointerBox_(std::make_unique<sdl::Letterbox>()),
      keys_(std::make_unique<sdl::KeyTranslator>()) {
    // First of all, so that the load overlaps the display's start-up.
    if (options_.prepareMidi) midi_ = std::make_unique<MidiPreparation>();
    // Closing the window is a request the game answers, not the end of SDL.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Another window (a message box) taking the focus must not minimise the game.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The click that focuses the window is a click of the game too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The desktop windows (the intro, early message boxes) draw straight into
    // X: through a renderer each would load OpenGL, which on a software
    // rasteriser costs some 60 MB and 70 ms before the intro can show.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Ctrl+C and SIGTERM end the process as they end any program; a close
    // request would only silence the game, which then waits for its player.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The windows' class (X11 WM_CLASS, Wayland app id) is the desktop entry's
    // StartupWMClass, so that docks show the game's name and icon for them.
    setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw SystemError(std::string("Unable to open the display: ") + SDL_GetError());
    }
    // Without a display SDL falls back to drivers that show nothing; a game
    // nobody can see would wait for ever. Only asking for them by name gets them.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
        !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        throw SystemError("Unable to open the display: no X11 or Wayland display is available");
    }
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
}

SdlSystem::~SdlSystem() {
    CloseDisplay();
    for (auto& [id, w] : windows_) w->Release();
    windows_.clear();
    sources_.clear();
    audioLockDepth_ = 0;
    CloseAudioDevice();
    if (arrow_) SDL_FreeCursor(arrow_);
    SDL_Quit();
}

uint32_t SdlSystem::TickMs() {
    return uint32_t(uint64_t(NowUs()) / 1000);
}

void SdlSystem::SleepMs(uint32_t ms) {
    // Relative: a wait's pass reads the clock once, in the game's own check.
    timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

// ---- desktop windows ----

SdlSystem::DesktopWindow* SdlSystem::Desktop(WindowId window) {
    const auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.get();
}

WindowId SdlSystem::WindowOf(uint32_t sdlWindowId) {
    if (window_ && SDL_GetWindowID(window_) == sdlWindowId) return displayHolder_;
    for (const auto& [id, w] : windows_)
        if (w->window && SDL_GetWindowID(w->window) == sdlWindowId) return id;
    return 0;
}

WindowId SdlSystem::CreateWindow(const WindowSpec& spec) {
    auto w = std::make_unique<DesktopWindow>();
    w->caption = spec.caption;
    w->box = spec.box.has_value();
    const uint32_t flags =
        SDL_WINDOW_HIDDEN | (spec.border == WindowBorder::None ? SDL_WINDOW_BORDERLESS : 0);
    w->window = SDL_CreateWindow(spec.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, spec.clientWidth, spec.clientHeight, flags);
    if (!w->window) Fail("Unable to create the window \"" + spec.caption + "\"");
    ApplyIcon(w->window);
    const WindowId id = nextWindow_++;
    windows_.emplace(id, std::move(w));
    return id;
}

void SdlSystem::SetWindowBorder(WindowId window, WindowBorder border) {
    DesktopWindow* w = Desktop(window);
    if (!w || !w->window) return;
    SDL_SetWindowBordered(w->window, border == WindowBorder::Dialog ? SDL_TRUE : SDL_FALSE);
}

void SdlSystem::ShowWindow(WindowId window, bool visible) {
    DesktopWindow* w = Desktop(window);
    if (!w || !w->window) return;
    if (!visible) {
        SDL_HideWindow(w->window);
        return;
    }
    SDL_ShowWindow(w->window);
    SDL_RaiseWindow(w->window);
    // Without a window manager nothing else gives it the keyboard (Alt+F4).
    SDL_SetWindowInputFocus(w->window);
    if (w->box) {
        if (shownLast_ != window) w->returnTo = shownLast_;
        // The box must be reachable: no confinement and the arrow while it is up.
        messageBoxUp_ = true;
        ApplyCursor();
    }
    shownLast_ = window;
    RenderDesktop(*w);
}

void SdlSystem::DestroyWindow(WindowId window) {
    if (window && window == displayHolder_) CloseDisplay();
    const auto it = windows_.find(window);
    if (it == windows_.end()) return;
    const bool box = it->second->box;
    const WindowId returnTo = it->second->returnTo;
    it->second->Release();
    windows_.erase(it);
    if (shownLast_ == window) shownLast_ = 0;
    if (!box) return;
    messageBoxUp_ = false;
    ApplyCursor();
    if (DesktopWindow* back = Desktop(returnTo); back && back->window) {
        // Also without a window manager the keyboard goes back to the window.
        SDL_SetWindowInputFocus(back->window);
        shownLast_ = returnTo;
    }
}

Point SdlSystem::WindowOrigin(WindowId window) {
    Point p;
    if (DesktopWindow* w = Desktop(window); w && w->window) SDL_GetWindowPosition(w->window, &p.x, &p.y);
    return p;
}

void SdlSystem::PresentWindow(WindowId window, const uint32_t* xrgb, int width, int height) {
    DesktopWindow* w = Desktop(window);
    if (!w || !w->window || !xrgb || width <= 0 || height <= 0) return;
    if (!w->picture || w->picture->w != width || w->picture->h != height) {
        if (w->picture) SDL_FreeSurface(w->picture);
        w->picture = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        if (!w->picture) return;
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(static_cast<uint8_t*>(w->picture->pixels) + ptrdiff_t(y) * w->picture->pitch,
                    xrgb + ptrdiff_t(y) * width, size_t(width) * sizeof(uint32_t));
    }
    RenderDesktop(*w);
}

void SdlSystem::RenderDesktop(DesktopWindow& w) {
    SDL_Surface* screen = w.window ? SDL_GetWindowSurface(w.window) : nullptr;
    if (!screen) return;
    if (w.picture)
        SDL_BlitScaled(w.picture, nullptr, screen, nullptr);
    else
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    SDL_UpdateWindowSurface(w.window);
}

// ---- display ----

void SdlSystem::MakeWindow(const SDL_Rect& bounds, const char* caption) {
    // Without a window manager a full-screen-desktop window keeps the size it was
    // made with, so it is made at the screen's bounds and kept there. A window
    // for OpenGL is made for it at once (the renderer would otherwise make it
    // again), and on X11 marked full screen for the window manager directly.
    const bool software = int64_t{bounds.w} * bounds.h <= kSoftwareScreenPixels;
    const uint32_t flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (!software)
        window_ = SDL_CreateWindow(caption, bounds.x, bounds.y, bounds.w, bounds.h,
                                   flags | SDL_WINDOW_OPENGL);
    if (!window_) window_ = SDL_CreateWindow(caption, bounds.x, bounds.y, bounds.w, bounds.h, flags);
    if (!window_) Fail("Unable to create the game's window");
    if (!sdl::MarkFullscreenBeforeMapping(window_))
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (ww != bounds.w || wh != bounds.h) SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);

    const uint32_t vsync = options_.waitForBlank ? SDL_RENDERER_PRESENTVSYNC : 0;
    // The other kind when the one chosen cannot be had.
    const uint32_t chosen = software ? SDL_RENDERER_SOFTWARE : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, chosen | vsync);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, (SDL_RENDERER_SOFTWARE ^ chosen) | vsync);
    if (!renderer_) {
        const std::string error = SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        throw SystemError("Unable to create a renderer for the display (" + error + ")");
    }
}

void SdlSystem::OpenDisplay(int width, int height, WindowId holder) {
    CloseDisplay();
    DesktopWindow* desktop = Desktop(holder);
    if (width <= 0 || height <= 0) throw SystemError("Display mode cannot be changed");
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) Fail("Unable to read the screen's size");
    const char* caption = desktop ? desktop->caption.c_str() : "Morvane";
    MakeWindow(bounds, caption);
    ApplyIcon(window_);

    // The window's own 32-bit format spares the software renderer a converting
    // blit; both take the 0xFFRRGGBB words the palette conversion writes.
    const uint32_t windowFormat = SDL_GetWindowPixelFormat(window_);
    const uint32_t format =
        windowFormat == SDL_PIXELFORMAT_RGB888 ? windowFormat : uint32_t(SDL_PIXELFORMAT_ARGB8888);
    frame_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!frame_) {
        const std::string error = SDL_GetError();
        CloseDisplay();
        throw SystemError("Surface cannot be made (" + error + ")");
    }
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
    width_ = width;
    height_ = height;
    indices_.assign(size_t(width) * height, 0);
    palette_ = {};

    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    const bool software = std::strcmp(info.name, "software") == 0;
    // The software renderer only imitates vsync with millisecond sleeps; our own
    // pacing keeps to the blank more closely.
    if (software && options_.waitForBlank) SDL_RenderSetVSync(renderer_, 0);
    const bool claimsVsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !software;
    selfPaced_ = true;
    vsyncSamples_ = claimsVsync ? 0 : kVsyncProbeFrames;
    vsyncBlocked_ = 0;
    SDL_DisplayMode mode{};
    const int refresh = SDL_GetCurrentDisplayMode(0, &mode) == 0 ? mode.refresh_rate : 0;
    blankPeriodUs_ = sdl::PeriodUsForRefresh(refresh);
    blankOriginUs_ = NowUs();

    // The display takes the place of the window it is shown in.
    if (desktop) {
        desktop->Release();
        displayHolder_ = holder;
        if (shownLast_ == holder) shownLast_ = 0;
    }
    sdl::MapWindow(window_);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    SDL_StartTextInput();
    grab_ = std::make_unique<sdl::PointerGrab>(window_);
    focused_ = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // for the grab's watch
    SDL_AddEventWatch(&SdlSystem::WatchEvent, this);
    UpdateGeometry();
    FreeCursors();  // their size follows the display's scale
    ApplyCursor();
    Render();
}

void SdlSystem::SetIcon(int size, const std::vector<uint32_t>& argb) {
    const bool whole = size > 0 && argb.size() == size_t(size) * size_t(size);
    iconSize_ = whole ? size : 0;
    icon_ = whole ? argb : std::vector<uint32_t>{};
    if (window_) ApplyIcon(window_);
    for (const auto& [id, w] : windows_)
        if (w->window) ApplyIcon(w->window);
}

void SdlSystem::ApplyIcon(SDL_Window* window) {
    if (iconSize_ == 0) return;
    // SDL copies the pixels into the window's property; the surface only lends them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon_.data(), iconSize_, iconSize_, 32, iconSize_ * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

void SdlSystem::CloseDisplay() {
    SDL_DelEventWatch(&SdlSystem::WatchEvent, this);
    grab_.reset();
    if (overlay_) {
        if (overlay_->texture) SDL_DestroyTexture(overlay_->texture);
        overlay_.reset();
    }
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaled_ = nullptr;
    if (frame_) SDL_DestroyTexture(frame_);
    frame_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    FreeCursors();
    if (window_) {
        SDL_SetCursor(arrow_);
        shown_ = arrow_;
        SDL_DestroyWindow(window_);
    }
    window_ = nullptr;
    displayHolder_ = 0;
    width_ = height_ = 0;
    *drawBox_ = {};
    *pointerBox_ = {};
    indices_.clear();
    keys_->Reset();
}

void SdlSystem::UpdateGeometry() {
    if (!window_) return;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) ow = ww, oh = wh;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    const int maxTexture =
        !SDL_RenderTargetSupported(renderer_) ? 0
        : info.max_texture_width > 0 ? std::min(info.max_texture_width, info.max_texture_height)
                                     : 8192;
    *pointerBox_ = sdl::ComputeLetterbox(ww, wh, width_, height_);
    SpanConfinement();
    *drawBox_ = sdl::ComputeLetterbox(ow, oh, width_, height_, maxTexture);
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaled_ = nullptr;
    if (const int k = drawBox_->prescale) {
        prescaled_ = SDL_CreateTexture(renderer_, SDL_GetWindowPixelFormat(window_),
                                       SDL_TEXTUREACCESS_TARGET, width_ * k, height_ * k);
        if (prescaled_) {
            SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
            SDL_SetTextureBlendMode(prescaled_, SDL_BLENDMODE_NONE);
        } else {
            drawBox_->prescale = 0;  // nearest, rather than nothing
        }
    }
    UpdateGrab();
}

void SdlSystem::Upload(const Palette& palette) {
    palette_ = palette;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) != 0) return;
    sdl::ConvertIndexed(indices_.data(), width_, width_, height_, sdl::ArgbTable(palette),
                        static_cast<uint32_t*>(pixels), pitch);
    SDL_UnlockTexture(frame_);
}

void SdlSystem::Render() {
    if (!renderer_) return;
    // Only the bars need black: the frame covers the rest.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const sdl::Letterbox& box = *drawBox_;
    const int right = box.x + box.w, bottom = box.y + box.h;
    const SDL_Rect bars[4] = {{0, 0, ow, box.y},
                              {0, bottom, ow, oh - bottom},
                              {0, box.y, box.x, box.h},
                              {right, box.y, ow - right, box.h}};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
    }
    const SDL_Rect dst{box.x, box.y, box.w, box.h};
    if (prescaled_) {
        // Sharp-bilinear: whole game pixels first, then one smooth step down.
        const int k = box.prescale;
        SDL_SetRenderTarget(renderer_, prescaled_);
        SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);
        if (overlay_ && overlay_->texture) {
            const Rect& r = overlay_->rect;
            const SDL_Rect odst{r.left * k, r.top * k, (r.right - r.left) * k, (r.bottom - r.top) * k};
            SDL_RenderCopy(renderer_, overlay_->texture, nullptr, &odst);
        }
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
    } else {
        SDL_RenderCopy(renderer_, frame_, nullptr, &dst);
        if (overlay_ && overlay_->texture) {
            const Rect o = sdl::WindowSpan(box, overlay_->rect);
            const SDL_Rect odst{o.left, o.top, o.right - o.left, o.bottom - o.top};
            SDL_RenderCopy(renderer_, overlay_->texture, nullptr, &odst);
        }
    }
    const int64_t before = NowUs();
    SDL_RenderPresent(renderer_);
    if (vsyncSamples_ < kVsyncProbeFrames) {
        // A renderer that really waits for the blank blocks here for part of a
        // frame on most presents; one that only says so returns at once.
        ++vsyncSamples_;
        if (NowUs() - before > blankPeriodUs_ / 4) ++vsyncBlocked_;
        if (vsyncBlocked_ >= 3) {
            selfPaced_ = false;
            vsyncSamples_ = kVsyncProbeFrames;
        }
    }
}

void SdlSystem::WaitForBlank() {
    if (!options_.waitForBlank || !selfPaced_) return;
    const sdl::BlankGrid grid{blankOriginUs_, blankPeriodUs_};
    SleepUntilUs(grid.NextAfter(NowUs()));
}

void SdlSystem::Present(const uint8_t* pixels, int pitch, const Palette& palette) {
    if (!renderer_ || !pixels) return;
    for (int y = 0; y < height_; ++y) {
        std::memcpy(&indices_[size_t(y) * width_], pixels + ptrdiff_t(y) * pitch, size_t(width_));
    }
    Upload(palette);
    Render();
    WaitForBlank();
}

void SdlSystem::UpdatePalette(const Palette& palette) {
    if (!renderer_) return;
    Upload(palette);
    Render();
    WaitForBlank();
}

std::string SdlSystem::RendererName() const {
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return {};
    return info.name;
}

// ---- pointer ----

Point SdlSystem::ScreenSize() {
    if (window_) return {width_, height_};
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) return {};
    return {bounds.w, bounds.h};
}

Point SdlSystem::Confined(Point p) const {
    // A box in a window of its own is wherever the window is.
    if (!confinement_ || messageBoxUp_) return p;
    return sdl::ClampIntoRect(p, *confinement_);
}

void SdlSystem::PutPointer(Point logical) {
    if (window_) {
        const Point w = sdl::LogicalToWindow(*pointerBox_, logical);
        SDL_WarpMouseInWindow(window_, w.x, w.y);
    } else {
        SDL_WarpMouseGlobal(logical.x, logical.y);
    }
}

void SdlSystem::SpanConfinement() {
    grabSpan_ = confinement_ ? std::optional(sdl::WindowSpan(*pointerBox_, *confinement_))
                             : std::nullopt;
}

void SdlSystem::UpdateGrab() {
    if (!grab_) return;
    const bool hold = grabSpan_ && !messageBoxUp_ && !overlay_ && focused_;
    grab_->Hold(hold ? grabSpan_ : std::nullopt);
}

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

Point SdlSystem::ReadPointer() {
    Point p;
    if (window_) {
        SDL_PumpEvents();
        UpdateGrab();  // one the server refused, or SDL dropped, while pumping
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        p = sdl::WindowToLogical(*pointerBox_, x, y);
    } else {
        SDL_GetGlobalMouseState(&p.x, &p.y);
    }
    const Point inside = Confined(p);
    if (inside != p && !overlay_) PutPointer(inside);
    return inside;
}

Point SdlSystem::PointerPosition() {
    return ReadPointer();
}

void SdlSystem::WarpPointer(Point p) {
    // As on Windows, a move cannot take the pointer out of its confinement.
    if (window_) p = sdl::ClampIntoRect(p, Rect{0, 0, width_, height_});
    PutPointer(Confined(p));
}

void SdlSystem::ConfinePointer(std::optional<Rect> r) {
    if (r) {
        const Point screen = ScreenSize();
        r->left = std::max(r->left, 0);
        r->top = std::max(r->top, 0);
        r->right = std::min(r->right, screen.x);
        r->bottom = std::min(r->bottom, screen.y);
    }
    confinement_ = r;
    SpanConfinement();
    UpdateGrab();
    if (r) ReadPointer();
}

// ---- cursors ----

SDL_Cursor* SdlSystem::CursorFor(const CursorImage& image) {
    const double scale = window_ ? drawBox_->scale : 1.0;
    std::string key(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
    key += std::to_string(image.hotX) + ',' + std::to_string(image.hotY);
    if (auto it = cursors_.find(key); it != cursors_.end()) return it->second;
    sdl::ScaledCursor scaled = sdl::ScaleCursor(image, scale);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(scaled.argb.data(), scaled.size, scaled.size, 32,
                                           scaled.size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, scaled.hotX, scaled.hotY);
    SDL_FreeSurface(surface);
    if (cursor) cursors_.emplace(std::move(key), cursor);
    return cursor;
}

void SdlSystem::FreeCursors() {
    if (shown_ && shown_ != arrow_) {
        SDL_SetCursor(arrow_);
        shown_ = arrow_;
    }
    for (auto& [key, cursor] : cursors_) SDL_FreeCursor(cursor);
    cursors_.clear();
}

void SdlSystem::ApplyCursor() {
    SDL_Cursor* want = arrow_;
    if (cursorImage_ && !pointerOverOverlay_ && !messageBoxUp_) {
        if (SDL_Cursor* c = CursorFor(*cursorImage_)) want = c;
    }
    if (want != shown_) {
        SDL_SetCursor(want);
        shown_ = want;
    }
    SDL_ShowCursor(SDL_ENABLE);
}

void SdlSystem::SetCursor(const CursorImage* image) {
    if (image) {
        cursorImage_ = *image;
    } else {
        cursorImage_.reset();
    }
    ApplyCursor();
}

// ---- events ----

void SdlSystem::PollEvents(std::vector<InputEvent>& out) {
    SDL_Event e;
    bool redraw = false;
    // One pump and a plain read of the queue: SDL_PollEvent would add and take
    // a marker event of its own on every call.
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        switch (e.type) {
            case SDL_QUIT:
                out.push_back({InputEvent::Kind::CloseRequest, 0, {}, {}});
                break;
            case SDL_WINDOWEVENT: {
                const uint32_t from = e.window.windowID;
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    out.push_back({InputEvent::Kind::CloseRequest, 0, {}, {}, WindowOf(from)});
                    break;
                }
                if (!window_ || from != SDL_GetWindowID(window_)) {
                    if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                        if (DesktopWindow* w = Desktop(WindowOf(from))) RenderDesktop(*w);
                    }
                    break;
                }
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        UpdateGeometry();
                        redraw = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        redraw = true;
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
}

// ---- overlays ----

bool SdlSystem::SetOverlay(const Overlay* overlay) {
    if (overlay && !renderer_) return false;
    if (overlay_) {
        if (overlay_->texture) SDL_DestroyTexture(overlay_->texture);
        overlay_.reset();
    }
    if (overlay && overlay->width > 0 && overlay->height > 0 &&
        overlay->argb.size() >= size_t(overlay->width) * overlay->height) {
        overlay_ = std::make_unique<OverlayState>();
        overlay_->rect = {overlay->x, overlay->y, overlay->x + overlay->width,
                          overlay->y + overlay->height};
        overlay_->texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                              overlay->width, overlay->height);
        if (overlay_->texture) {
            SDL_SetTextureBlendMode(overlay_->texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(overlay_->texture, SDL_ScaleModeNearest);
            SDL_UpdateTexture(overlay_->texture, nullptr, overlay->argb.data(), overlay->width * 4);
        }
    }
    UpdateGrab();
    // Without the overlay the confinement holds again at once.
    const Point pointer = window_ ? ReadPointer() : Point{};
    pointerOverOverlay_ = overlay_ && window_ && sdl::Contains(overlay_->rect, pointer);
    ApplyCursor();
    Render();
    return true;
}

std::string SdlSystem::ClipboardText() {
    char* text = SDL_GetClipboardText();  // never null: empty when there is none
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

// ---- audio ----

void SdlSystem::AudioCallback(void* user, uint8_t* stream, int len) {
    auto* self = static_cast<SdlSystem*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = len / int(2 * sizeof(float));
    std::fill(out, out + 2 * frames, 0.0f);
    // The first source renders straight into the silence, so that one source
    // alone (the game's synthesiser, mostly idle) costs no more than the fill.
    if (self->sources_.empty()) return;
    self->sources_.front()->Render(out, frames);
    if (self->scratch_.size() < size_t(2 * frames)) return;  // never: sized at open
    float* tmp = self->scratch_.data();
    for (size_t s = 1; s < self->sources_.size(); ++s) {
        std::fill(tmp, tmp + 2 * frames, 0.0f);
        self->sources_[s]->Render(tmp, frames);
        for (int i = 0; i < 2 * frames; ++i) out[i] += tmp[i];
    }
}

bool SdlSystem::AttachAudio(AudioSource* source, int& sampleRate) {
    if (!source) return false;
    if (!audioDevice_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{};
        want.freq = kAudioRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 256;
        want.callback = &SdlSystem::AudioCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        audioDevice_ =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (!audioDevice_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // The callback may be asked for more than it was promised; keep room.
        scratch_.assign(size_t(std::max<int>(have.samples, 256)) * 2 * 4, 0.0f);
        audioRate_ = have.freq;
        SDL_PauseAudioDevice(audioDevice_, 0);
    }
    SDL_LockAudioDevice(audioDevice_);
    if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
        sources_.push_back(source);
    }
    SDL_UnlockAudioDevice(audioDevice_);
    sampleRate = audioRate_;
    return true;
}

void SdlSystem::DetachAudio(AudioSource* source) {
    if (!audioDevice_) return;
    SDL_LockAudioDevice(audioDevice_);
    sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    SDL_UnlockAudioDevice(audioDevice_);
    CloseAudioIfUnused();
}

void SdlSystem::CloseAudioIfUnused() {
    // Closing waits for the audio thread, which needs the lock: not while it is
    // held. The prepared synthesiser takes the device over from the intro, so
    // it stays open for it rather than closing and opening again in between.
    if (sources_.empty() && audioLockDepth_ == 0 && !midi_) CloseAudioDevice();
}

void SdlSystem::CloseAudioDevice() {
    if (!audioDevice_) return;
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSystem::LockAudio() {
    if (!audioDevice_) return;
    SDL_LockAudioDevice(audioDevice_);
    ++audioLockDepth_;
}

void SdlSystem::UnlockAudio() {
    if (!audioDevice_ || audioLockDepth_ == 0) return;
    --audioLockDepth_;
    SDL_UnlockAudioDevice(audioDevice_);
    CloseAudioIfUnused();
}

// ---- MIDI ----

std::unique_ptr<MidiDevice> SdlSystem::OpenMidi() {
    // The load begun at start-up serves the first opening only.
    if (midi_) {
        const std::unique_ptr<MidiPreparation> prepared = std::move(midi_);
        try {
            return OpenFluidSynthDevice(*this, prepared->load);
        } catch (...) {
            CloseAudioIfUnused();  // kept open for the synthesiser, which failed
            throw;
        }
    }
    return OpenFluidSynthDevice(*this);
}

}  // namespace platform
