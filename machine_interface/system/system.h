// The one narrow interface between our stand-ins and the machine underneath.
// Two implementations exist: machines/sdl (the real machine) and machines/sim
// (a simulated machine for tests). Nothing above this file knows which one runs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine_interface/system/virtual_keys.h"

namespace platform {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
using Palette = std::array<Rgb, 256>;

struct Point {
    int32_t x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom are exclusive, as the pointer confinement expects.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// A 32 x 32 pointer picture in the game's screen pixels. Each pixel is
// 0 transparent, 1 black or 2 white. The real machine scales it with the display.
struct CursorImage {
    static constexpr int kSize = 32;
    int hotX = 0, hotY = 0;
    std::array<uint8_t, kSize * kSize> pixels{};
};

// A desktop window of the program's own; 0 is none.
using WindowId = uint32_t;

// Borderless, or the dialog frame: a caption bar with a close button where a
// window manager draws one (without one it looks the same as borderless).
enum class WindowBorder { None, Dialog };

// What a message box says, with the flags it was asked for.
struct MessageBoxText {
    std::string text, caption;
    uint32_t flags = 0;
};

struct WindowSettings {
    std::string caption;
    int clientWidth = 0, clientHeight = 0;
    WindowBorder border = WindowBorder::None;
    // Set when the window shows a message box of ours: what it says, for the
    // machine to know it by (the simulated one records it for tests).
    std::optional<MessageBoxText> box;
    // The window, and the pictures shown in it, take the desktop's scale (its
    // size is then the client size times that scale); else exactly its size.
    bool scaled = false;
};

// What the machine reports of the user's input. Keys and buttons arrive as
// Windows virtual-key codes (virtual_keys.h): the mapping is the
// machine's job, so that the key-state words above it are the same everywhere.
struct InputEvent {
    // EndSession: the program is asked to end from outside (a signal, the
    // session's logout), whatever window is active.
    enum class Kind { KeyDown, KeyUp, PointerMove, Text, CloseRequest, EndSession };
    Kind kind = Kind::KeyDown;
    int vk = 0;           // KeyDown, KeyUp
    Point pos;            // PointerMove: screen pixels
    std::string text;     // Text: UTF-8, as typed
    WindowId window = 0;  // CloseRequest: the window asked, 0 when not one of ours
};

// An RGBA picture drawn above the game's frame in screen pixels, for modal
// dialogs of our own. The machine shows the system's arrow pointer over it and
// leaves the pointer free while it is up (what is read of it stays confined).
struct Overlay {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> argb;  // width * height, 0xAARRGGBB
    // Set when the picture is a message box: what it says, for the machine to
    // know it by (the simulated one records it for tests).
    std::optional<MessageBoxText> box;
};

// Flags of a message box, with the values the game was written against.
enum MessageBoxFlags : uint32_t {
    kMbOk = 0x0,
    kMbIconError = 0x10,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbSystemModal = 0x1000,
};

// Renders one stream of sound into the shared output device. Called on the
// audio thread with the device lock held; frames of interleaved stereo floats,
// silence when handed over (a source with nothing to play may leave them).
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual void Render(float* stereo, int frames) = 0;
    // After a Render, whether it will render nothing but silence until its
    // state next changes, which is done under the machine's audio lock. Once
    // every source is asleep the machine asks none until the lock is taken.
    virtual bool Asleep() const { return false; }
};

// A MIDI synthesiser taking packed short messages (status in bits 0-7, data
// bytes in 8-15 and 16-23).
class MidiDevice {
public:
    virtual ~MidiDevice() = default;
    virtual void ShortMsg(uint32_t message) = 0;
    virtual void Reset() = 0;
};

// Raised by the machine when something it must provide cannot be had; the
// message is meant for the user.
class SystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class System {
public:
    virtual ~System() = default;

    // Clock: a monotonic millisecond count that wraps at 2^32, and sleeps.
    virtual uint32_t TickMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
    virtual void BeginTimerPeriod(uint32_t ms) = 0;
    virtual void EndTimerPeriod(uint32_t ms) = 0;
    // How long one pass of a message loop waits, in real time, for work done
    // beside the game (opening the intro) before it goes on without it. A
    // machine whose clock is not real waits far longer, so that what the game
    // does never depends on how fast that work ran.
    virtual uint32_t BackgroundWaitMs() const { return 10; }

    // Desktop windows: made hidden, centred on the desktop. CreateWindow throws
    // SystemError when the window system refuses one.
    virtual WindowId CreateWindow(const WindowSettings& settings) = 0;
    virtual void SetWindowBorder(WindowId window, WindowBorder border) = 0;
    virtual void ShowWindow(WindowId window, bool visible) = 0;
    virtual void DestroyWindow(WindowId window) = 0;
    // Where the window's client area is on the desktop, in desktop pixels.
    virtual Point WindowOrigin(WindowId window) = 0;
    // Shows a width x height picture of 0x00RRGGBB words scaled to fill the
    // window's client area, until the next one.
    virtual void PresentWindow(WindowId window, const uint32_t* xrgb, int width, int height) = 0;

    // The full-screen display of width x height 8-bit pixels shown through a
    // palette, in window (it takes the window's place and caption; after
    // CloseDisplay the window stays hidden until destroyed), or in a window
    // of its own when window is 0. OpenDisplay throws SystemError when it
    // cannot be had; window is then left as it was.
    virtual void OpenDisplay(int width, int height, WindowId window = 0) = 0;
    virtual void CloseDisplay() = 0;
    // Both wait for the vertical blank that follows their call (at once when
    // drawing took past it). UpdatePalette shows the last presented
    // frame again in the new colours.
    virtual void Present(const uint8_t* pixels, int pitch, const Palette& palette) = 0;
    virtual void UpdatePalette(const Palette& palette) = 0;

    // The screen as the game sees it: the display's pixels once it is open.
    virtual Point ScreenSize() = 0;
    virtual Point PointerPosition() = 0;
    virtual void WarpPointer(Point p) = 0;
    // Keep the pointer inside r (nullopt releases). Holds for every device.
    virtual void ConfinePointer(std::optional<Rect> r) = 0;
    // nullptr shows the system's arrow.
    virtual void SetCursor(const CursorImage* image) = 0;

    // Everything that happened since the last call, in order.
    virtual void PollEvents(std::vector<InputEvent>& out) = 0;

    // Shows overlay above the display (nullptr takes it away). False, and
    // nothing shown, when no display is open.
    virtual bool SetOverlay(const Overlay* overlay) = 0;
    // Shows what.text (UTF-8) in the window system's own message box, which
    // needs no font of ours, until it is dismissed. False, and nothing shown,
    // where the window system has no box that works without another program.
    virtual bool ShowSystemMessage(const MessageBoxText& what) = 0;
    // The text on the system's clipboard, UTF-8; empty when there is none.
    virtual std::string ClipboardText() = 0;

    // The one audio output device, opened by its first user and shared.
    // Returns false (and attaches nothing) when no device can be had.
    virtual bool AttachAudio(AudioSource* source, int& sampleRate) = 0;
    // Why the last AttachAudio that failed had no device, in plain words.
    virtual std::string AudioFailure() const { return "No sound device is available"; }
    virtual void DetachAudio(AudioSource* source) = 0;
    virtual void LockAudio() = 0;
    virtual void UnlockAudio() = 0;

    // The MIDI synthesiser; throws SystemError when none can be had.
    virtual std::unique_ptr<MidiDevice> OpenMidi() = 0;
};

// The machine the process runs on; set once by main or by a test.
System& Machine();
void SetMachine(System* system);

}  // namespace platform
