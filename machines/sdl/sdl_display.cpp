// The full-screen display: its window and renderer, the frame through the
// palette, the vertical blank, and the overlays of our dialogs over it.
#include <SDL.h>

#include <string>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "machines/sdl/gl_presenter.h"
#include "machines/sdl/sdl_helpers.h"
#include "machines/sdl/sdl_system.h"
#include "machines/sdl/sdl_system_parts.h"
#include "machines/sdl/x11_pointer_grab.h"
#include "machines/sdl/x11_window.h"

namespace platform {
namespace {

// The presents watched before deciding whether the renderer waits for the blank.
constexpr int kVsyncProbeFrames = 12;
// SDL's own blitter puts a frame on a screen of up to this many pixels well
// within a frame, sharp-bilinear included, and needs no OpenGL, whose loading
// costs start-up time and, with a software rasteriser, much memory (bench_display
// and bench_vs_floor print both). Larger screens are scaled by OpenGL.
constexpr int64_t kSoftwareScreenPixels = int64_t{2560} * 1600;

}  // namespace

void SdlSystem::MakeWindow(const SDL_Rect& bounds, const char* caption, int width, int height) {
    // Without a window manager a full-screen-desktop window keeps the size it was
    // made with, so it is made at the screen's bounds and kept there. A window
    // for OpenGL is made for it at once (the renderer would otherwise make it
    // again), and on X11 marked full screen for the window manager directly.
    // SDL's blitter needs a surface the driver draws itself; without one it
    // would go through OpenGL all the same, a copy later.
    const bool software = directSurfaces_ && int64_t{bounds.w} * bounds.h <= kSoftwareScreenPixels;
    const uint32_t flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (!software)
        window_.reset(SDL_CreateWindow(caption, bounds.x, bounds.y, bounds.w, bounds.h,
                                       flags | SDL_WINDOW_OPENGL));
    if (!window_)
        window_.reset(SDL_CreateWindow(caption, bounds.x, bounds.y, bounds.w, bounds.h, flags));
    if (!window_) FailWithSdlError("Unable to create the game's window");
    SDL_Window* window = window_.get();
    if (!sdl::MarkFullscreenBeforeMapping(window))
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (ww != bounds.w || wh != bounds.h) SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);

    // OpenGL of our own where it can be had, SDL's renderer otherwise. Only
    // under X11 for now: natively under Wayland the display then never showed;
    // and not where the cursor is ours to draw (XWayland), which only SDL's
    // renderer does.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!software && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) && driver &&
        std::strcmp(driver, "x11") == 0 && !sdl::HidesCursorWhileHeld(window)) {
        gl_ = sdl::GlPresenter::Create(window, width, height, options_.waitForBlank);
        glShown_.clear();  // its texture holds nothing yet
        if (gl_) return;
    }
    const uint32_t vsync = options_.waitForBlank ? SDL_RENDERER_PRESENTVSYNC : 0;
    // The other kind when the one chosen cannot be had.
    const uint32_t chosen = software ? SDL_RENDERER_SOFTWARE : 0;
    renderer_.reset(SDL_CreateRenderer(window, -1, chosen | vsync));
    if (!renderer_)
        renderer_.reset(SDL_CreateRenderer(window, -1, (SDL_RENDERER_SOFTWARE ^ chosen) | vsync));
    if (!renderer_) {
        const std::string error = SDL_GetError();
        window_.reset();
        throw SystemError("No renderer can draw into the game's window: " + error);
    }
}

void SdlSystem::MakeFrameTexture() {
    // The window's own 32-bit format spares the software renderer a converting
    // blit; both take the 0xFFRRGGBB words the palette conversion writes.
    const uint32_t windowFormat = SDL_GetWindowPixelFormat(window_.get());
    const uint32_t format =
        windowFormat == SDL_PIXELFORMAT_RGB888 ? windowFormat : uint32_t(SDL_PIXELFORMAT_ARGB8888);
    frame_.reset(
        SDL_CreateTexture(renderer_.get(), format, SDL_TEXTUREACCESS_STREAMING, width_, height_));
    if (!frame_) {
        const std::string error = SDL_GetError();
        const int width = width_, height = height_;
        CloseDisplay();
        throw SystemError("The renderer cannot hold a picture of " + std::to_string(width) + "x" +
                          std::to_string(height) + ": " + error);
    }
    SDL_SetTextureScaleMode(frame_.get(), SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
}

void SdlSystem::OpenDisplay(int width, int height, WindowId holder) {
    CloseDisplay();
    DesktopWindow* desktop = Desktop(holder);
    if (width <= 0 || height <= 0) throw SystemError("Display mode cannot be changed");
    SDL_Rect bounds{monitor_.left, monitor_.top, monitor_.right - monitor_.left,
                    monitor_.bottom - monitor_.top};
    // Where the compositor places every window: the display it put the intro on.
    if (compositorPlaces_ && SDL_GetDisplayBounds(placedDisplay_, &bounds) != 0)
        FailWithSdlError("Unable to read the screen's size");
    if (bounds.w <= 0 || bounds.h <= 0) FailWithSdlError("Unable to read the screen's size");
    const char* caption = desktop ? desktop->caption.c_str() : "Morvane";
    MakeWindow(bounds, caption, width, height);
    SDL_Window* window = window_.get();
    ApplyIcon(window);
    width_ = width;
    height_ = height;
    indices_.assign(size_t(width) * height, 0);
    palette_ = {};
    if (gl_) {
        argb_.assign(indices_.size(), 0xFF000000u);
        argbChanged_ = true;
    } else {
        MakeFrameTexture();
    }

    SDL_RendererInfo info{};
    if (renderer_) SDL_GetRendererInfo(renderer_.get(), &info);
    const bool software = renderer_ && std::strcmp(info.name, "software") == 0;
    // The software renderer only imitates vsync with millisecond sleeps; our own
    // pacing keeps to the blank more closely.
    if (software && options_.waitForBlank) SDL_RenderSetVSync(renderer_.get(), 0);
    const bool claimsVsync =
        gl_ ? gl_->ClaimsVsync() : (info.flags & SDL_RENDERER_PRESENTVSYNC) && !software;
    selfPaced_ = true;
    vsyncSamples_ = claimsVsync ? 0 : kVsyncProbeFrames;
    vsyncBlocked_ = 0;
    // Paced by the monitor the game shows on, not by SDL's first display;
    // where the compositor places it, SDL tells again once it has.
    PaceByDisplay(compositorPlaces_ ? placedDisplay_ : DisplayShowing(bounds));
    blankOriginUs_ = NowUs();

    // The display takes the place of the window it is shown in.
    if (desktop) {
        desktop->Release();
        displayHolder_ = holder;
        if (shownLast_ == holder) shownLast_ = 0;
    }
    if (sdl::MapWindow(window)) sdl::RequestFullscreen(window);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_StartTextInput();
    grab_ = std::make_unique<sdl::PointerGrab>(window);
    focused_ = true;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // for the grab's watch
    SDL_AddEventWatch(&SdlSystem::WatchEvent, this);
    UpdateGeometry();
    FreeCursors();  // their size follows the display's scale
    ApplyCursor();
    Render();
}

void SdlSystem::CloseDisplay() {
    SDL_DelEventWatch(&SdlSystem::WatchEvent, this);
    grab_.reset();
    cursorDrawn_ = false;
    drawnCursor_.reset();
    overlay_.reset();
    prescaled_.reset();
    frame_.reset();
    renderer_.reset();
    gl_.reset();
    argb_.clear();
    FreeCursors();
    if (window_) {
        SDL_SetCursor(Arrow());
        shown_ = Arrow();
        window_.reset();
    }
    displayHolder_ = 0;
    width_ = height_ = 0;
    *drawBox_ = {};
    *pointerBox_ = {};
    indices_.clear();
    keys_->Reset();
}

void SdlSystem::UpdateGeometry() {
    if (!window_) return;
    SDL_Renderer* renderer = renderer_.get();
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    if (gl_) {
        gl_->OutputSize(ow, oh);
    } else if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) {
        ow = ww, oh = wh;
    }
    SDL_RendererInfo info{};
    if (renderer) SDL_GetRendererInfo(renderer, &info);
    // The presenter prescales in its program, with no picture of that size.
    const int maxTexture = gl_                                    ? 8192
                           : !SDL_RenderTargetSupported(renderer) ? 0
                           : info.max_texture_width > 0
                               ? std::min(info.max_texture_width, info.max_texture_height)
                               : 8192;
    *pointerBox_ = sdl::ComputeLetterbox(ww, wh, width_, height_);
    SpanConfinement();
    *drawBox_ = sdl::ComputeLetterbox(ow, oh, width_, height_, maxTexture);
    prescaled_.reset();
    if (const int k = gl_ ? 0 : drawBox_->prescale) {
        prescaled_.reset(SDL_CreateTexture(renderer, SDL_GetWindowPixelFormat(window_.get()),
                                           SDL_TEXTUREACCESS_TARGET, width_ * k, height_ * k));
        if (prescaled_) {
            SDL_SetTextureScaleMode(prescaled_.get(), SDL_ScaleModeLinear);
            SDL_SetTextureBlendMode(prescaled_.get(), SDL_BLENDMODE_NONE);
        } else {
            drawBox_->prescale = 0;  // nearest, rather than nothing
        }
    }
    UpdateGrab();
}

void SdlSystem::Upload(const Palette& palette) {
    palette_ = palette;
    if (gl_) {
        sdl::ConvertIndexed(indices_.data(), width_, width_, height_, sdl::ArgbTable(palette),
                            argb_.data(), width_ * 4);
        argbChanged_ = true;
        return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_.get(), nullptr, &pixels, &pitch) != 0) return;
    sdl::ConvertIndexed(indices_.data(), width_, width_, height_, sdl::ArgbTable(palette),
                        static_cast<uint32_t*>(pixels), pitch);
    SDL_UnlockTexture(frame_.get());
}

void SdlSystem::ShowThroughGl() {
    const bool whole = std::exchange(drawWhole_, false);
    if (argbChanged_ || overlay_) {
        argbChanged_ = false;
        if (!overlay_) {
            ShowThroughGl(argb_, whole);
        } else {
            // The overlay blended into a copy of the frame at the game's size,
            // as SDL's blend would into the prescaled picture.
            std::vector<uint32_t> shown = argb_;
            const Rect& r = overlay_->rect;
            const int ow = r.right - r.left;
            for (int y = std::max(r.top, 0); y < std::min(r.bottom, height_); ++y) {
                for (int x = std::max(r.left, 0); x < std::min(r.right, width_); ++x) {
                    const uint32_t s = overlay_->argb[size_t(y - r.top) * ow + (x - r.left)];
                    uint32_t& d = shown[size_t(y) * width_ + x];
                    d = sdl::BlendOver(s, d);
                }
            }
            ShowThroughGl(shown, whole);
            argbChanged_ = true;  // the frame without it when the overlay goes
        }
        return;
    }
    gl_->Show(*drawBox_);
}

void SdlSystem::ShowThroughGl(const std::vector<uint32_t>& picture, bool whole) {
    // Only what differs from the picture on the screen is drawn again.
    Rect changed{0, 0, width_, height_};
    if (!whole && glShown_.size() == picture.size())
        changed = sdl::ChangedRect(glShown_.data(), picture.data(), width_, height_);
    glShown_ = picture;
    gl_->Upload(picture.data(), &changed);
    gl_->Show(*drawBox_, whole ? nullptr : &changed);
}

void SdlSystem::Render() {
    if (!renderer_ && !gl_) return;
    if (gl_) {
        const int64_t before = NowUs();
        ShowThroughGl();
        ProbeVsync(before);
        return;
    }
    SDL_Renderer* renderer = renderer_.get();
    // Only the bars need black: the frame covers the rest.
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    const sdl::Letterbox& box = *drawBox_;
    const int right = box.x + box.w, bottom = box.y + box.h;
    const SDL_Rect bars[4] = {{0, 0, ow, box.y},
                              {0, bottom, ow, oh - bottom},
                              {0, box.y, box.x, box.h},
                              {right, box.y, ow - right, box.h}};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer, &bar);
    }
    const SDL_Rect dst{box.x, box.y, box.w, box.h};
    SDL_Texture* overlay = overlay_ ? overlay_->texture.get() : nullptr;
    if (prescaled_) {
        // Sharp-bilinear: whole game pixels first, then one smooth step down.
        const int k = box.prescale;
        SDL_SetRenderTarget(renderer, prescaled_.get());
        SDL_RenderCopy(renderer, frame_.get(), nullptr, nullptr);
        if (overlay) {
            const Rect& r = overlay_->rect;
            const SDL_Rect odst{r.left * k, r.top * k, (r.right - r.left) * k,
                                (r.bottom - r.top) * k};
            SDL_RenderCopy(renderer, overlay, nullptr, &odst);
        }
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, prescaled_.get(), nullptr, &dst);
    } else {
        SDL_RenderCopy(renderer, frame_.get(), nullptr, &dst);
        if (overlay) {
            const Rect o = sdl::WindowSpan(box, overlay_->rect);
            const SDL_Rect odst{o.left, o.top, o.right - o.left, o.bottom - o.top};
            SDL_RenderCopy(renderer, overlay, nullptr, &odst);
        }
    }
    DrawCursor();
    const int64_t before = NowUs();
    SDL_RenderPresent(renderer);
    ProbeVsync(before);
}

void SdlSystem::ProbeVsync(int64_t before) {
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

int SdlSystem::DisplayShowing(const SDL_Rect& r) const {
    std::vector<Rect> displays;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect b{};
        SDL_GetDisplayBounds(i, &b);
        displays.push_back({b.x, b.y, b.x + b.w, b.y + b.h});
    }
    return sdl::DisplayShowing(displays, {r.x, r.y, r.x + r.w, r.y + r.h});
}

void SdlSystem::PaceByDisplay(int display) {
    if (display < 0 && window_) display = SDL_GetWindowDisplayIndex(window_.get());
    SDL_DisplayMode mode{};
    refreshHz_ =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    blankPeriodUs_ = sdl::PeriodUsForRefresh(refreshHz_);
}

void SdlSystem::WaitForBlank(int64_t sinceUs) {
    if (!options_.waitForBlank || !selfPaced_) return;
    // The blank after the present began: a picture that took long to draw
    // waits the less, so that the time between two pictures on the screen
    // does not grow by what drawing the second one costs.
    const sdl::BlankGrid grid{blankOriginUs_, blankPeriodUs_};
    SleepUntilUs(grid.NextAfter(sinceUs));
}

void SdlSystem::Present(const uint8_t* pixels, int pitch, const Palette& palette) {
    if ((!renderer_ && !gl_) || !pixels) return;
    const int64_t start = NowUs();
    bool changed = palette != palette_;
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = &indices_[size_t(y) * width_];
        const uint8_t* in = pixels + ptrdiff_t(y) * pitch;
        if (changed || std::memcmp(row, in, size_t(width_)) != 0) {
            std::memcpy(row, in, size_t(width_));
            changed = true;
        }
    }
    // What is on the screen already is not drawn again (a palette change
    // followed by a flip of the same picture); the wait for the blank stays.
    if (changed) {
        Upload(palette);
        Render();
    }
    PrepareMidi();
    WaitForBlank(start);
}

void SdlSystem::UpdatePalette(const Palette& palette) {
    if (!renderer_ && !gl_) return;
    const int64_t start = NowUs();
    if (palette != palette_) {
        Upload(palette);
        Render();
    }
    WaitForBlank(start);
}

std::string SdlSystem::RendererName() const {
    if (gl_) return "opengl, one pass";
    SDL_RendererInfo info{};
    if (!renderer_ || SDL_GetRendererInfo(renderer_.get(), &info) != 0) return {};
    return info.name;
}

bool SdlSystem::SetOverlay(const Overlay* overlay) {
    if (overlay && !renderer_ && !gl_) return false;
    overlay_.reset();
    if (overlay && overlay->width > 0 && overlay->height > 0 &&
        overlay->argb.size() >= size_t(overlay->width) * overlay->height) {
        overlay_ = std::make_unique<OverlayState>();
        overlay_->rect = {overlay->x, overlay->y, overlay->x + overlay->width,
                          overlay->y + overlay->height};
        if (gl_) overlay_->argb = overlay->argb;
        if (renderer_)
            overlay_->texture.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STATIC, overlay->width,
                                                      overlay->height));
        if (SDL_Texture* texture = overlay_->texture.get()) {
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
            SDL_UpdateTexture(texture, nullptr, overlay->argb.data(), overlay->width * 4);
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

}  // namespace platform
