// The display's picture through OpenGL in one pass: the game's frame is one
// small texture, and a fragment program does the whole scaling (nearest at
// whole-number scales, sharp-bilinear otherwise) straight into the window.
// SDL's renderer needs a second pass through an intermediate picture of the
// prescaled size for sharp-bilinear, which on a software rasteriser costs
// about as much as the pass to the screen itself.
#pragma once

#include <cstdint>
#include <memory>

#include "machine_interface/system/system.h"

struct SDL_Window;

namespace platform::sdl {

struct Letterbox;

class GlPresenter {
public:
    // Nothing when the window's OpenGL cannot run the program (it then goes
    // through SDL's renderer). Leaves its context current on this thread.
    static std::unique_ptr<GlPresenter> Create(SDL_Window* window, int width, int height,
                                               bool vsync);
    ~GlPresenter();
    GlPresenter(const GlPresenter&) = delete;
    GlPresenter& operator=(const GlPresenter&) = delete;

    // Whether the swap waits for the blank, as far as OpenGL says.
    bool ClaimsVsync() const { return vsync_; }
    void OutputSize(int& w, int& h) const;
    // width x height 0xAARRGGBB words, rows tight; kept for every later Show.
    // Only the rows of `changed` are taken when it is given.
    void Upload(const uint32_t* argb, const Rect* changed = nullptr);
    // Black around the box, the frame scaled into it, then the swap. Where
    // the rasteriser is software and the window keeps what was drawn, only
    // the window pixels that `changed` (game pixels) can reach are drawn
    // and put on the screen, the rest staying as the last Show left them.
    void Show(const Letterbox& box, const Rect* changed = nullptr);

private:
    struct Gl;
    GlPresenter(SDL_Window* window, int width, int height);
    bool Init(bool vsync);
    void FindPartialCopy();
    // The bars and the frame, or the frame alone (within any scissor set).
    void Draw(const Letterbox& box, int ow, int oh);
    void DrawFrame(const Letterbox& box, int oh);

    SDL_Window* window_;
    int width_, height_;
    void* context_ = nullptr;
    std::unique_ptr<Gl> gl_;
    unsigned texture_ = 0, program_ = 0;
    int logicalAt_ = -1, prescaleAt_ = -1;
    bool vsync_ = false;
    // GLX_MESA_copy_sub_buffer on the window, where it is worth using.
    using CopySubBuffer = void (*)(void* display, unsigned long window, int x, int y, int w, int h);
    CopySubBuffer copySubBuffer_ = nullptr;
    void* xDisplay_ = nullptr;
    unsigned long xWindow_ = 0;
    bool drawnWhole_ = false;
    int drawnBox_[4] = {};
};

}  // namespace platform::sdl
