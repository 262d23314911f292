// Gives a message box the keyboard on an X server with no window manager, where
// nothing else would move the focus from the game's window to the box.
#pragma once

#include <atomic>
#include <string>
#include <thread>

struct SDL_Window;

namespace platform::sdl {

class DialogFocus {
public:
    // Watches, while this object lives, for the top-level window called title
    // (other than parent, which may be nullptr) and focuses it once it shows.
    // Does nothing off X11.
    DialogFocus(SDL_Window* parent, const std::string& title);
    ~DialogFocus();
    DialogFocus(const DialogFocus&) = delete;
    DialogFocus& operator=(const DialogFocus&) = delete;

private:
    void Run(unsigned long parent, std::string title);
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace platform::sdl
