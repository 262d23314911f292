/*
 * Gives owned SDL handles back through the matching SDL calls, and shuts an audio device down with
 * its subsystem.
 */
#include "machines/sdl/sdl_handles.h"

#include <SDL.h>

namespace platform::sdl {

void SdlFree::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}
void SdlFree::operator()(SDL_Renderer* renderer) const {
    SDL_DestroyRenderer(renderer);
}
void SdlFree::operator()(SDL_Texture* texture) const {
    SDL_DestroyTexture(texture);
}
void SdlFree::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}
void SdlFree::operator()(SDL_Cursor* cursor) const {
    SDL_FreeCursor(cursor);
}

void AudioDevice::Close() {
    if (!id_) return;
    SDL_CloseAudioDevice(id_);
    // The cleared id makes a second Close, or the destructor after it, do nothing.
    id_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::sdl
