// What the real machine's files share: its inner parts and small helpers.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "machines/sdl/sdl_handles.h"
#include "machines/sdl/sdl_system.h"
#include "machines/sdl/wayland_window.h"

namespace platform {

int64_t NowUs();
void SleepUntilUs(int64_t deadlineUs);
[[noreturn]] void FailWithSdlError(const std::string& what);

// The audio device's rate, asked for by its first user.
constexpr int kAudioRate = 48000;

// Drawn through the window's own surface, not a renderer: it needs no render
// driver, so it still shows when the display cannot be had. Under Wayland,
// where SDL has no such surface, through shared memory of our own.
struct SdlSystem::DesktopWindow {
    sdl::WindowPtr window;                    // none while the display holds this window
    std::unique_ptr<sdl::ShmPicture> shared;  // goes before its window
    sdl::SurfacePtr picture;
    sdl::SurfacePtr prescaled;  // the picture at a whole multiple, for sharp-bilinear
    std::string caption;
    bool box = false;       // a message box of ours
    WindowId returnTo = 0;  // the window shown before it, which gets the keyboard back

    void Release() {
        picture.reset();
        shared.reset();
        window.reset();
    }
};

struct SdlSystem::OverlayState {
    sdl::TexturePtr texture;
    std::vector<uint32_t> argb;  // for the OpenGL presenter, which blends it into the frame
    Rect rect;                   // game pixels
};

}  // namespace platform
