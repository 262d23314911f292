// End-to-end harness: a private X server (Xvfb, optionally with openbox), the
// program under test started on it, real input through XTest, the screen read
// back, and every process cleaned up whatever happens.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

using std::chrono::milliseconds;

struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
// A colour as the game's facts state it (tests/game_facts.h).
template <class Colour>
constexpr Rgb8 AsRgb8(const Colour& c) {
    return {c.r, c.g, c.b};
}

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb8> pixels;  // width * height, rows top down
    int left = 0, top = 0;     // where on the screen it was read
    // By screen pixel.
    Rgb8 At(int x, int y) const { return pixels[size_t(y - top) * width + (x - left)]; }
    // Pixels different from c.
    size_t CountOther(Rgb8 c) const;
    // Written uncompressed, so any viewer opens it; throws on failure.
    void SavePng(const std::string& path) const;
};

// Where tests put screenshots and other files for people to look at.
std::string ArtifactPath(const std::string& name);

// The file's MD5 sum as md5sum prints it; empty when it cannot be read.
std::string Md5(const std::string& path);

// Copies a built program, with what sits beside it for it (the intro, the
// modules), into `folder` (made if missing, mode 0755), so that another user
// can run it whatever the build tree's own folders allow; the copy's path.
std::string CopyForAnyUser(const std::string& program, const std::string& folder);

// A child process in its own process group, killed with its group when this
// object goes or when the test process dies.
class Process {
public:
    struct Options {
        std::vector<std::string> argv;                         // argv[0] is looked up in PATH
        std::string workdir;                                   // empty: the current one
        std::vector<std::pair<std::string, std::string>> env;  // added to or replacing ours
        bool pipeStdio = false;  // stdin and stdout as pipes for WriteLine/ReadLine
    };
    // stderrFile, when given, takes the child's standard error.
    explicit Process(const Options& options,
                     const std::string& stderrFile = {});  // throws std::runtime_error
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    // The exit code (128 + signal number when killed by one), or nullopt when it
    // is still running after timeout.
    std::optional<int> Wait(milliseconds timeout);
    bool Running();
    // SIGTERM to the group, then SIGKILL when it does not go within grace.
    void Stop(milliseconds grace = milliseconds(2000));

    void WriteLine(const std::string& line);
    std::optional<std::string> ReadLine(milliseconds timeout);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

// A private X server of its own number.
class XServer {
public:
    struct Options {
        int width = 640, height = 480;
        bool windowManager = false;  // run a window manager on it: openbox unless told
        // Bits per pixel; at 8 the screen has a palette, which Capture cannot
        // read and which leaves SDL no renderer.
        int depth = 24;
        // The root window's colour, so that a screen covered by the program is
        // told apart from the bare server.
        Rgb8 background{0x30, 0x60, 0x90};
        // The window manager's command line, when windowManager is set.
        std::vector<std::string> windowManagerCommand{"openbox", "--sm-disable"};
    };
    explicit XServer(const Options& options);  // throws std::runtime_error
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& DisplayName() const { return name_; }
    int Width() const { return options_.width; }
    int Height() const { return options_.height; }

    // Starts a program on this server: DISPLAY set, WAYLAND_DISPLAY empty,
    // SDL_AUDIODRIVER=dummy unless given in options.env; its standard error
    // into stderrFile when given.
    std::unique_ptr<Process> Launch(Process::Options options, const std::string& stderrFile = {});
    // Ends the server at once, as a crash or the session's end does: every
    // client's connection breaks. Nothing else of this object may be used then.
    void Kill();

    // The mapped, viewable top-level window of that process, waited for; with
    // a title, the one of that name (pid 0: of any process).
    std::optional<unsigned long> WaitForWindow(pid_t pid, milliseconds timeout,
                                               const std::string& title = {});
    // Waits until the window has the keyboard focus; false on timeout.
    bool WaitForFocus(unsigned long window, milliseconds timeout);
    // The window's name, UTF-8.
    std::string WindowTitle(unsigned long window);
    // Whether a window manager's frame (or nothing) surrounds the window: its
    // top-level ancestor and that one's place and size.
    struct Geometry;
    Geometry FrameGeometry(unsigned long window);
    // What a window manager's close does: WM_DELETE_WINDOW to the window.
    void RequestClose(unsigned long window);
    // The window's place and size on the screen.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };
    Geometry WindowGeometry(unsigned long window);
    // The window's WM_CLASS: instance name and class name.
    std::pair<std::string, std::string> WindowClass(unsigned long window);
    // The first picture of the window's _NET_WM_ICON; empty when it has none.
    Image WindowIcon(unsigned long window);

    // Divides the screen into monitors, as a RandR set-up of two outputs does
    // (the screen's own whole-screen monitor stays listed too).
    void SetMonitors(const std::vector<Geometry>& monitors);
    // The X resources the screen carries, as xrdb loads them ("Xft.dpi: 192\n"),
    // which desktops set their scale with.
    void SetResources(const std::string& text);

    Image Capture();
    // A part of the screen, quicker to read than all of a large one.
    Image Capture(int left, int top, int width, int height);
    // What a window holds, in its own pixels (the screen's under it, where a
    // compositor keeps the window off screen).
    Image CaptureWindow(unsigned long window);
    // Polls the screen until pred holds or timeout passes; returns the last capture.
    template <class Pred>
    Image CaptureUntil(Pred pred, milliseconds timeout);
    template <class Pred>
    Image CaptureWindowUntil(unsigned long window, Pred pred, milliseconds timeout);

    // Shows a plain window of that colour (0xRRGGBB on the 24-bit screen) over
    // the rectangle, as another program would, and takes it away again.
    void Cover(int x, int y, int width, int height, uint32_t rgb);

    // Real input through XTest, in screen pixels.
    void MovePointer(int x, int y);
    // Relative motion, as a mouse makes it.
    void MovePointerBy(int dx, int dy);
    std::pair<int, int> PointerPosition();
    void Button(int button, bool down);
    // As long as a person holds a button or a key, short of the server's key
    // repeat: the game looks for what is down at its polls, which a loaded
    // machine may hold off for tens of milliseconds. A hold of 0 sends the
    // press and the release back to back, as a touchpad's tap or a tool does.
    static constexpr milliseconds kHold{100};
    void Click(int button = 1, milliseconds hold = kHold);
    // By keysym name, as XStringToKeysym knows it: "a", "Return", "Shift_L".
    void Key(const std::string& keysym, bool down);
    void TapKey(const std::string& keysym, milliseconds hold = kHold);
    // Puts the symbol `to` on the key that carries `from`, as an input tool
    // that uploads a keymap of its own does; that key is then the first that
    // carries `to`, so TapKey(to) presses it.
    void RemapKey(const std::string& from, const std::string& to);
    // Hold a key or a button down until the screen shows what it brings, as a
    // person does with a slow machine (the game looks for what is down at its
    // polls); returns the last capture.
    template <class Pred>
    Image HoldKeyUntil(const std::string& keysym, Pred pred, milliseconds timeout);
    template <class Pred>
    Image HoldButtonUntil(int button, Pred pred, milliseconds timeout);
    void Sync();

private:
    void WaitForWindowManager();
    Image CaptureOf(unsigned long drawable, int left, int top, int width, int height);

    Options options_;
    std::string name_;
    std::unique_ptr<Process> server_, windowManager_;
    void* display_ = nullptr;  // Display*
};

// Holds the X clipboard with a text while it lives, as another program that
// copied it would: answers requests for it as UTF8_STRING on its own connection.
class ClipboardOwner {
public:
    ClipboardOwner(const XServer& server, std::string utf8);  // throws std::runtime_error
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

private:
    void Serve();
    std::string text_;
    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The system's close command for the active window: Alt+F4.
void PressAltF4(XServer& server);

// The game's title and speed menu: white text on black, nothing else.
bool ShowsMenu(const Image& image);

// Waits for a message box of that caption, for its focus, then answers it
// with Return; false when it does not show within the timeout.
bool AnswerBox(XServer& server, const std::string& caption, milliseconds timeout);

// What is seen of a message box of ours in its window: the window, its frame,
// and the colours in the middle of its caption bar and left of its text.
struct BoxSeen {
    XServer::Geometry client, frame;
    Rgb8 caption, face;
};
// Looks once the caption bar is drawn (up to 3 s), saving the capture as shot.
BoxSeen LookAtBox(XServer& server, unsigned long box, const std::string& shot);

// The game's intro, whichever way it goes: a demo.avi that plays ends by
// itself; one that cannot gives its box "Can't play demo.avi!", answered with
// Return, and the intro window is then closed the window manager's way.
// False when neither the main window "Form1" follows within the timeout nor
// the intro window, once seen, goes (the display may fail with a box first).
bool PassTheIntro(XServer& server, pid_t game, milliseconds timeout);

template <class Pred>
Image XServer::CaptureUntil(Pred pred, milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Image image = Capture();
        if (pred(image) || std::chrono::steady_clock::now() >= end) return image;
        struct timespec ts = {0, 20 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

template <class Pred>
Image XServer::CaptureWindowUntil(unsigned long window, Pred pred, milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Image image = CaptureWindow(window);
        if (pred(image) || std::chrono::steady_clock::now() >= end) return image;
        struct timespec ts = {0, 20 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

template <class Pred>
Image XServer::HoldKeyUntil(const std::string& keysym, Pred pred, milliseconds timeout) {
    Key(keysym, true);
    Image image = CaptureUntil(pred, timeout);
    Key(keysym, false);
    return image;
}

template <class Pred>
Image XServer::HoldButtonUntil(int button, Pred pred, milliseconds timeout) {
    Button(button, true);
    Image image = CaptureUntil(pred, timeout);
    Button(button, false);
    return image;
}

}  // namespace e2e
