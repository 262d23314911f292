// The display's picture through OpenGL in one pass: the game's frame is one
// small texture, and a fragment program does the whole scaling (nearest at
// whole-number scales, sharp-bilinear otherwise) straight into the window.
// SDL's renderer needs a second pass through an intermediate picture of the
// prescaled size for sharp-bilinear, which on a software rasteriser costs
// about as much as the pass to the screen itself.
#pragma once

#include <cstdint>
#include <memory>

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
    void Upload(const uint32_t* argb);
    // Black around the box, the frame scaled into it, then the swap.
    void Show(const Letterbox& box);

private:
    struct Gl;
    GlPresenter(SDL_Window* window, int width, int height);
    bool Init(bool vsync);

    SDL_Window* window_;
    int width_, height_;
    void* context_ = nullptr;
    std::unique_ptr<Gl> gl_;
    unsigned texture_ = 0, program_ = 0;
    int logicalAt_ = -1, prescaleAt_ = -1;
    bool vsync_ = false;
};

}  // namespace platform::sdl
