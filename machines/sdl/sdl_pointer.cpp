// The pointer in the game's pixels, its confinement, and the cursors.
#include <SDL.h>

#include <algorithm>
#include <utility>

#include "machines/sdl/cursor_files.h"
#include "machines/sdl/sdl_helpers.h"
#include "machines/sdl/sdl_system.h"
#include "machines/sdl/sdl_system_parts.h"
#include "machines/sdl/x11_pointer_grab.h"

namespace platform {

// The unit changes with the state: logical game pixels while the display window exists, desktop
// pixels of the starting monitor before that. ConfinePointer clips against whichever applies when
// it is called.
Point SdlSystem::ScreenSize() {
    if (window_) return {width_, height_};
    return {monitor_.right - monitor_.left, monitor_.bottom - monitor_.top};
}

Point SdlSystem::Confined(Point p) const {
    // A box in a window of its own is wherever the window is.
    if (!confinement_ || messageBoxUp_) return p;
    return sdl::ClampIntoRect(p, *confinement_);
}

// Takes logical pixels while the window exists, which pointerBox_ turns into window pixels;
// without a window the point is used as a desktop position unchanged.
void SdlSystem::PutPointer(Point logical) {
    if (window_) {
        const Point w = sdl::LogicalToWindow(*pointerBox_, logical);
        SDL_WarpMouseInWindow(window_.get(), w.x, w.y);
    } else {
        SDL_WarpMouseGlobal(logical.x, logical.y);
    }
}

void SdlSystem::SpanConfinement() {
    grabSpan_ =
        confinement_ ? std::optional(sdl::WindowSpan(*pointerBox_, *confinement_)) : std::nullopt;
}

void SdlSystem::UpdateGrab() {
    if (!grab_) return;
    // Any one of these conditions failing releases the grab, so this has to run again whenever one
    // of them changes.
    const bool hold = grabSpan_ && !messageBoxUp_ && !overlay_ && focused_;
    grab_->Hold(hold ? grabSpan_ : std::nullopt);
    // Redraws on a change either way: to draw the picture once the system's cursor is hidden, or
    // to remove it from the frame once that is back.
    if (grab_->CursorHidden() != cursorDrawn_) {
        cursorDrawn_ = grab_->CursorHidden();
        Render();
    }
}

void SdlSystem::DrawCursor() {
    if (!cursorDrawn_ || !cursorImage_ || !window_) return;
    // The texture is kept between frames and rebuilt only after SetCursor dropped it or the
    // display's scale changed.
    if (!drawnCursor_ || drawnScale_ != drawBox_->scale) {
        // The same picture as the cursor's, at the display's scale.
        const sdl::ScaledCursor scaled = sdl::ScaleCursor(*cursorImage_, drawBox_->scale);
        drawnCursor_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, scaled.size, scaled.size));
        if (!drawnCursor_) return;
        SDL_SetTextureBlendMode(drawnCursor_.get(), SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(drawnCursor_.get(), nullptr, scaled.argb.data(), scaled.size * 4);
        drawnScale_ = drawBox_->scale;
        drawnSize_ = scaled.size;
        drawnHotX_ = scaled.hotX;
        drawnHotY_ = scaled.hotY;
    }
    SDL_GetMouseState(&drawnAt_.x, &drawnAt_.y);
    // Window pixels to the renderer's.
    const sdl::Letterbox &w = *pointerBox_, &o = *drawBox_;
    if (w.w <= 0 || w.h <= 0) return;
    // With pointerBox_ at x 100 and 800 wide, drawBox_ at x 200 and 1600 wide, a mouse at 300
    // gives 200 + 200 * 1600 / 800 = 600.
    const int x = o.x + int((drawnAt_.x - w.x) * double(o.w) / w.w);
    const int y = o.y + int((drawnAt_.y - w.y) * double(o.h) / w.h);
    const SDL_Rect dst{x - drawnHotX_, y - drawnHotY_, drawnSize_, drawnSize_};
    SDL_RenderCopy(renderer_.get(), drawnCursor_.get(), nullptr, &dst);
}

void SdlSystem::FollowPointer() {
    if (!cursorDrawn_) return;
    Point at;
    SDL_GetMouseState(&at.x, &at.y);
    // drawnAt_ holds the position DrawCursor last used, so a pointer at rest costs no redraw.
    if (at != drawnAt_) Render();
}

Point SdlSystem::ReadPointer() {
    Point p;
    if (window_) {
        // SDL_GetMouseState reports what the last pumped events said, so pumping comes first.
        SDL_PumpEvents();
        UpdateGrab();  // one the server refused, or SDL dropped, while pumping
        FollowPointer();
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        p = sdl::WindowToLogical(*pointerBox_, x, y);
    } else {
        SDL_GetGlobalMouseState(&p.x, &p.y);
    }
    const Point inside = Confined(p);
    // A point outside is both corrected on screen and returned corrected: with right = 320, x =
    // 400 becomes 319. While an overlay is up only the returned value is clamped.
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
    // Must precede UpdateGrab, which reads the span worked out here; an empty confinement clears
    // it and so lets the grab go.
    SpanConfinement();
    UpdateGrab();
    // Pulls a pointer that is already outside in at once, without waiting for the next poll.
    if (r) ReadPointer();
}

SDL_Cursor* SdlSystem::CursorFor(const CursorImage& image) {
    const double scale = window_ ? drawBox_->scale : 1.0;
    // The key holds the picture and hot spot but not the scale, so cursors made at one scale must
    // be dropped with FreeCursors before another is used.
    std::string key(reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size());
    key += std::to_string(image.hotX) + ',' + std::to_string(image.hotY);
    if (auto it = cursors_.find(key); it != cursors_.end()) return it->second.get();
    sdl::ScaledCursor scaled = sdl::ScaleCursor(image, scale);
    // The surface borrows the pixels of scaled without copying them, so scaled has to outlive it.
    const sdl::SurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormatFrom(scaled.argb.data(), scaled.size, scaled.size, 32,
                                           scaled.size * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) return nullptr;
    sdl::CursorPtr cursor(SDL_CreateColorCursor(surface.get(), scaled.hotX, scaled.hotY));
    sdl::RemoveCursorFileNames();
    // A failure is not cached: the next call tries again, and ApplyCursor shows the arrow
    // meanwhile.
    if (!cursor) return nullptr;
    return cursors_.emplace(std::move(key), std::move(cursor)).first->second.get();
}

SDL_Cursor* SdlSystem::Arrow() {
    // The flag is set before the attempt, so a failed creation is not repeated and later calls
    // return null.
    if (!std::exchange(arrowTried_, true))
        arrow_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
    return arrow_.get();
}

void SdlSystem::FreeCursors() {
    // Clearing the map destroys the cursor shown_ may point to, so the arrow takes its place
    // first.
    if (shown_ && shown_ != Arrow()) {
        SDL_SetCursor(Arrow());
        shown_ = Arrow();
    }
    cursors_.clear();
}

void SdlSystem::ApplyCursor() {
    SDL_Cursor* want = Arrow();
    if (cursorImage_ && !pointerOverOverlay_ && !messageBoxUp_) {
        if (SDL_Cursor* c = CursorFor(*cursorImage_)) want = c;
    }
    if (want != shown_) {
        SDL_SetCursor(want);
        shown_ = want;
    }
    SDL_ShowCursor(SDL_ENABLE);
    if (cursorDrawn_) Render();
}

void SdlSystem::SetCursor(const CursorImage* image) {
    if (image) {
        cursorImage_ = *image;
    } else {
        cursorImage_.reset();
    }
    drawnCursor_.reset();  // drawn anew from the new picture
    // Comes last because it may redraw, which needs the new picture in place and the old texture
    // gone.
    ApplyCursor();
}

}  // namespace platform
