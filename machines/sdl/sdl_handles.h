// Owners of SDL's handles: each is freed once, by the SDL call that frees it,
// when its owner goes.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Cursor;

namespace platform::sdl {

struct SdlFree {
    void operator()(SDL_Window* window) const;
    void operator()(SDL_Renderer* renderer) const;
    void operator()(SDL_Texture* texture) const;
    void operator()(SDL_Surface* surface) const;
    void operator()(SDL_Cursor* cursor) const;
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlFree>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlFree>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlFree>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlFree>;
using CursorPtr = std::unique_ptr<SDL_Cursor, SdlFree>;

// An open audio device, with the audio subsystem it was opened in.
class AudioDevice {
public:
    AudioDevice() = default;
    explicit AudioDevice(uint32_t id) : id_(id) {}
    ~AudioDevice() { Close(); }
    AudioDevice(AudioDevice&& other) noexcept : id_(other.id_) { other.id_ = 0; }
    AudioDevice& operator=(AudioDevice&& other) noexcept {
        if (this != &other) {
            Close();
            id_ = other.id_;
            other.id_ = 0;
        }
        return *this;
    }
    uint32_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    // Waits for the device's callback to return.
    void Close();

private:
    uint32_t id_ = 0;
};

}  // namespace platform::sdl
