// A Wayland desktop of its own for end-to-end tests: sway on headless outputs
// or KWin on a virtual one, with XWayland, run as an unprivileged user (sway
// refuses the superuser) with a runtime folder of its own, input through a
// virtual pointer and keyboard (e2e/wayland_input.cpp), screenshots through
// grim or KWin's screenshot interface (e2e/kwin_shot.cpp). Everything it
// starts is stopped when it goes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace e2e {

// What sway shows where no window is.
inline constexpr Rgb8 kEmpty{0x3F, 0x3F, 0x3F};

enum class Kind { Sway, KWin };

class Compositor {
public:
    struct Output {
        int x = 0, y = 0, width = 0, height = 0;
        int refreshHz = 0;  // 0: the compositor's own choice
    };
    struct Options {
        std::vector<Output> outputs{{0, 0, 1366, 768}};
        int focused = 0;   // the output the pointer starts on, which has the focus
        std::string name;  // the start of its log's name among the artifacts
        // How long sway waits for a window to answer a configure before it
        // applies a new layout anyway (0: its own 200 ms). A long one keeps a
        // window that never answers from being shown or told its output.
        int answerTimeoutMs = 0;
        // KWin: one output only, which the game's window may find black
        // around it, as KWin shows no desktop of its own.
        Kind kind = Kind::Sway;
    };
    explicit Compositor(const Options& options);  // throws std::runtime_error
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    const Output& OutputAt(int i) const { return options_.outputs.at(size_t(i)); }
    // The runtime folder (XDG_RUNTIME_DIR) of the desktop's user.
    const std::string& RuntimeFolder() const { return runtime_; }
    // A folder the desktop's user may write, for a program's current directory.
    const std::string& HomeFolder() const { return home_; }

    // Starts a program as the desktop's user with both WAYLAND_DISPLAY and
    // DISPLAY set: natively with nothing else (the game chooses Wayland
    // itself), or through XWayland with SDL_VIDEODRIVER=x11;
    // SDL_AUDIODRIVER=dummy unless given in options.env; its standard error
    // into stderrFile when given.
    std::unique_ptr<Process> Launch(Process::Options options, bool native,
                                    const std::string& stderrFile = {});

    // The compositor's process, to pause it as a busy machine does.
    pid_t CompositorPid() const { return compositor_->Pid(); }

    Kind Which() const { return options_.kind; }
    // What the desktop shows where no window is.
    Rgb8 Empty() const { return options_.kind == Kind::Sway ? kEmpty : Rgb8{0, 0, 0}; }

    // sway's command (swaymsg); its answer.
    std::string Command(const std::string& command);
    // The window tree as JSON (swaymsg -t get_tree).
    std::string Tree();

    // The layout's pixels in the rectangle, with the pointer drawn in.
    Image Capture(const Output& area);
    template <class Pred>
    Image CaptureUntil(const Output& area, Pred pred, std::chrono::milliseconds timeout);

    // Where the XWayland pointer is, as X clients (the game among them) see
    // it: the root window spans the layout.
    std::pair<int, int> XPointer();

    // Input, in the layout's pixels.
    void MovePointer(int x, int y);
    void MovePointerBy(int dx, int dy);
    void Button(int button, bool down);
    void Click(int button = 1);  // held 60 ms
    void Key(const std::string& keysym, bool down);
    void TapKey(const std::string& keysym);

private:
    void StartSway();
    void StartKWin();
    std::vector<std::string> AsUser(std::vector<std::string> argv) const;
    std::string Run(const std::vector<std::string>& argv);
    void Input(const std::string& line);

    Options options_;
    int width_ = 0, height_ = 0;  // of the whole layout
    std::string base_, runtime_, home_, waylandSocket_, ipcSocket_, xDisplay_, bus_, shot_;
    std::unique_ptr<Process> compositor_, input_;
};

template <class Pred>
Image Compositor::CaptureUntil(const Output& area, Pred pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Image image = Capture(area);
        if (pred(image) || std::chrono::steady_clock::now() >= end) return image;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace e2e
