// A simulated machine for tests: a virtual clock that sleeps advance, a script
// of input at virtual times, and a record of everything the program asked of
// the machine, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine_interface/system/system.h"

namespace platform {

// One call of note the program made of the simulated machine: its kind, and
// the fields that kind has (the others keep their defaults).
struct SimCall {
    enum class Kind {
        TimerBegin,     // value: the period in ms
        TimerEnd,       // value
        WindowCreate,   // name: the caption; size: the client's; border
        WindowReframe,  // window, border
        WindowShow,     // window
        WindowHide,     // window
        WindowDestroy,  // window
        DisplayOpen,    // size
        DisplayClose,
        Present,
        PaletteUpdate,
        Warp,     // point: where the pointer went, after confinement
        Confine,  // area
        Unconfine,
        Cursor,
        MessageBox,     // name: the caption; text
        SystemMessage,  // name: the caption; text
        Overlay,
        OverlayNone,
        MidiOpen,
        Midi,  // value: the short message
        MidiReset,
        MidiClose,
    };
    Kind kind{};
    WindowId window = 0;
    std::string name{}, text{};
    Point size{};
    WindowBorder border = WindowBorder::None;
    uint32_t value = 0;
    Point point{};
    Rect area{};
    friend bool operator==(const SimCall&, const SimCall&) = default;
};
// One line, as "window create Form1 644x484 borderless".
std::ostream& operator<<(std::ostream& out, const SimCall& call);
std::string ToString(const SimCall& call);

class SimSystem : public System {
public:
    static constexpr uint64_t kVblankHz = 60;

    struct Frame {
        uint64_t askedUs = 0;      // when the program asked for it
        uint64_t us = 0;           // when it was shown, at the blank
        bool paletteOnly = false;  // a palette update showing the last frame again
        std::shared_ptr<const std::vector<uint8_t>> pixels;  // width * height indices
        Palette palette{};
        // The colour a pixel of this frame shows.
        Rgb At(int x, int y) const;
        uint8_t Index(int x, int y) const;
        int width = 0, height = 0;
    };
    struct MidiMessage {
        uint64_t us;
        uint32_t message;
    };
    struct SimWindow {
        WindowSettings settings;
        bool visible = false;
        bool destroyed = false;
        bool holdsDisplay = false;
        std::vector<uint32_t> picture;  // the last one presented, 0x00RRGGBB
        int pictureWidth = 0, pictureHeight = 0;
    };
    struct MessageBoxShown {
        uint64_t us;
        std::string text, caption;
        uint32_t flags;
        // The box as first drawn; in a window of its own at the window's place
        // on the desktop.
        Overlay picture;
    };

    SimSystem();
    ~SimSystem() override;

    // Settings of the simulated machine.
    Point desktopSize{1920, 1080};
    std::string displayFailure;  // non-empty: OpenDisplay fails with it
    std::string windowFailure;   // non-empty: CreateWindow fails with it
    // Where a window manager puts windows, from the centre of the desktop.
    Point windowPlacement;
    bool midiAvailable = true;
    bool audioAvailable = true;
    uint32_t tickBase = 0;  // TickMs at virtual time 0, to test wrapping
    std::string clipboard;  // UTF-8, what a paste gets
    // Virtual time a test may take: a sleep past it raises OutOfTime, and so
    // does every sleep and message box after it, so that no handler of the
    // program keeps the test waiting.
    uint64_t budgetMs = 30 * 60 * 1000;
    class OutOfTime : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Called after every sleep of the program: a test's player acts here.
    std::function<void()> onSleep;
    // Called as a message box comes up, over the display or in a window of its
    // own. The box then takes the scripted input until it is dismissed; with
    // nothing left in the script it throws, since nothing would ever dismiss it.
    std::function<void(const MessageBoxShown&)> onMessageBox;

    // The script: events delivered once the virtual clock reaches their time.
    void At(uint64_t ms, InputEvent e);
    void KeyDown(uint64_t ms, int vk) { At(ms, {InputEvent::Kind::KeyDown, vk, {}, {}}); }
    void KeyUp(uint64_t ms, int vk) { At(ms, {InputEvent::Kind::KeyUp, vk, {}, {}}); }
    // A key (or button) pressed at ms and released holdMs later.
    void Tap(uint64_t ms, int vk, uint64_t holdMs = 40);
    void MoveTo(uint64_t ms, Point p) { At(ms, {InputEvent::Kind::PointerMove, 0, p, {}}); }
    // Pointer to p, then a left click there.
    void Click(uint64_t ms, Point p, uint64_t holdMs = 40);
    // Text as a keyboard gives it: letters, digits and blanks each come with the
    // key's down and up (capitals inside Shift); other characters as text alone.
    void Type(uint64_t ms, const std::string& utf8);
    // The window manager's close of window (0: the full-screen display's own).
    void CloseRequest(uint64_t ms, WindowId window = 0) {
        At(ms, {InputEvent::Kind::CloseRequest, 0, {}, {}, window});
    }
    // The program asked to end from outside, as SIGTERM or a logout asks it.
    void EndSession(uint64_t ms) { At(ms, {InputEvent::Kind::EndSession, 0, {}, {}}); }

    // Records.
    uint64_t NowUs() const { return nowUs_; }
    uint64_t NowMsExact() const { return nowUs_ / 1000; }
    std::vector<SimCall> calls;    // every call of note, in order
    std::vector<uint64_t> callUs;  // the virtual time of each call
    void Record(SimCall call);
    std::vector<Frame> frames;
    std::vector<MidiMessage> midi;
    std::vector<MessageBoxShown> messageBoxes;
    // The window system's own boxes shown, and whether it has one.
    std::vector<MessageBoxText> systemMessages;
    bool hasSystemMessageBox = true;
    std::vector<uint32_t> timerPeriods;  // +ms begin, -ms end (as int32)
    const CursorImage* cursor = nullptr;
    int cursorChanges = 0;
    struct CursorShown {
        uint64_t us;
        const CursorImage* image;
    };
    std::vector<CursorShown> cursorsShown;  // each change of the pointer's picture
    std::optional<Rect> confinement;
    const Overlay* overlay = nullptr;
    bool displayOpen = false;
    std::map<WindowId, SimWindow> windows;  // by id, destroyed ones kept
    const Frame& LastFrame() const { return frames.back(); }
    // Advances the clock without the program asking (for tests of the clock).
    void Advance(uint64_t us) { nowUs_ += us; }

    // System
    uint32_t TickMs() override;
    // Work beside the game finishes within one pass of virtual time: the
    // wait is only a guard against a hang.
    uint32_t BackgroundWaitMs() const override { return 60'000; }
    void SleepMs(uint32_t ms) override;
    void BeginTimerPeriod(uint32_t ms) override;
    void EndTimerPeriod(uint32_t ms) override;
    WindowId CreateWindow(const WindowSettings& settings) override;
    void SetWindowBorder(WindowId window, WindowBorder border) override;
    void ShowWindow(WindowId window, bool visible) override;
    void DestroyWindow(WindowId window) override;
    Point WindowOrigin(WindowId window) override;
    void PresentWindow(WindowId window, const uint32_t* xrgb, int width, int height) override;
    void OpenDisplay(int width, int height, WindowId window = 0) override;
    void CloseDisplay() override;
    void Present(const uint8_t* pixels, int pitch, const Palette& palette) override;
    void UpdatePalette(const Palette& palette) override;
    Point ScreenSize() override;
    Point PointerPosition() override { return pointer_; }
    void WarpPointer(Point p) override;
    void ConfinePointer(std::optional<Rect> r) override;
    void SetCursor(const CursorImage* image) override;
    void PollEvents(std::vector<InputEvent>& out) override;
    bool SetOverlay(const Overlay* o) override;
    bool ShowSystemMessage(const MessageBoxText& what) override;
    std::string ClipboardText() override { return clipboard; }
    bool AttachAudio(AudioSource* source, int& sampleRate) override;
    void DetachAudio(AudioSource* source) override;
    void LockAudio() override {}
    void UnlockAudio() override {}
    std::unique_ptr<MidiDevice> OpenMidi() override;

private:
    void WaitForVblank();
    SimWindow& Live(WindowId window, const char* call);
    void BoxShown(MessageBoxShown box);
    void CheckBudget() const;
    Point Confined(Point p) const;

    uint64_t nowUs_ = 0;
    uint64_t sequence_ = 0;
    std::multimap<std::pair<uint64_t, uint64_t>, InputEvent> script_;
    Point pointer_;
    int width_ = 0, height_ = 0;
    WindowId displayWindow_ = 0;
    std::vector<AudioSource*> audio_;
};

}  // namespace platform
