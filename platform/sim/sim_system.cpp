/*
 * Plays the platform in memory, on a clock that SleepMs and the wait for a vertical blank move
 * instead of real time. Scripted input waits in script_, in time order, until PollEvents hands out
 * what is due. Presented pictures and message boxes are kept with their simulated times, and log
 * holds the order of calls for a test to compare. Calls that name a window look it up through
 * Live, which throws on a wrong id.
 */
#include "platform/sim/sim_system.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace platform {

namespace {

// Pads to six digits and lets longer values through whole: 0x90 gives "000090".
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

// Writes to the simulator even from its destructor, so the device must be gone before the
// SimSystem is.
class SimMidi : public MidiDevice {
public:
    explicit SimMidi(SimSystem& sim) : sim_(sim) {}
    void ShortMsg(uint32_t message) override {
        sim_.midi.push_back({sim_.NowUs(), message});
        sim_.log.push_back("midi " + Hex(message));
    }
    void Reset() override { sim_.log.push_back("midi reset"); }
    ~SimMidi() override { sim_.log.push_back("midi close"); }

private:
    SimSystem& sim_;
};

}  // namespace

Rgb SimSystem::Frame::At(int x, int y) const { return palette[Index(x, y)]; }

// Rows lie end to end without padding: at width 640, the point (3, 2) is entry 2 * 640 + 3 = 1283.
// The point must lie inside the frame.
uint8_t SimSystem::Frame::Index(int x, int y) const {
    return (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

SimSystem::SimSystem() = default;
SimSystem::~SimSystem() = default;

// The sequence number breaks ties, so events scripted for the same millisecond come out in the
// order they were added, and none replaces another.
void SimSystem::At(uint64_t ms, InputEvent e) { script_.emplace(std::pair{ms * 1000, sequence_++}, std::move(e)); }

void SimSystem::Tap(uint64_t ms, int vk, uint64_t holdMs) {
    KeyDown(ms, vk);
    KeyUp(ms + holdMs, vk);
}

// The move goes in first and so reaches the program before the press of the same millisecond.
void SimSystem::Click(uint64_t ms, Point p, uint64_t holdMs) {
    MoveTo(ms, p);
    Tap(ms, 1, holdMs);
}

// The sum is cut to 32 bits, so the tick count wraps to 0 after 0xFFFFFFFF.
uint32_t SimSystem::TickMs() { return tickBase + static_cast<uint32_t>(nowUs_ / 1000); }

void SimSystem::SleepMs(uint32_t ms) {
    nowUs_ += static_cast<uint64_t>(ms) * 1000;
    // Runs after the clock has moved but before the check below, so the hook can still script an
    // answer or take the box down.
    if (onSleep) onSleep();
    if (overlay && overlay->box && script_.empty())
        throw std::logic_error("the message box \"" + overlay->box->text +
                               "\" waits for input that nothing will give");
}

void SimSystem::BeginTimerPeriod(uint32_t ms) {
    timerPeriods.push_back(ms);
    log.push_back("timer begin " + std::to_string(ms));
}

void SimSystem::EndTimerPeriod(uint32_t ms) {
    // Stores the period negated modulo 2^32, so that a begin and its matching end add up to zero:
    // 1 and 0xFFFFFFFF.
    timerPeriods.push_back(static_cast<uint32_t>(-static_cast<int32_t>(ms)));
    log.push_back("timer end " + std::to_string(ms));
}

SimSystem::SimWindow& SimSystem::Live(WindowId window, const char* call) {
    const auto it = windows.find(window);
    // A program asking for a window it never had, or has destroyed, is a fault
    // the tests must see.
    if (it == windows.end() || it->second.destroyed)
        throw std::logic_error(std::string(call) + " of no window " + std::to_string(window));
    return it->second;
}

WindowId SimSystem::CreateWindow(const WindowSpec& spec) {
    log.push_back("window create " + spec.caption + " " + std::to_string(spec.clientWidth) + "x" +
                  std::to_string(spec.clientHeight) +
                  (spec.border == WindowBorder::None ? " borderless" : " dialog"));
    if (!windowFailure.empty()) throw SystemError(windowFailure);
    // Ids start at 1, which leaves 0 to mean no window. DestroyWindow keeps its entry in the map,
    // so the size goes on growing and an old id is not given out again.
    const WindowId id = static_cast<WindowId>(windows.size() + 1);
    windows[id].spec = spec;
    return id;
}

void SimSystem::SetWindowBorder(WindowId window, WindowBorder border) {
    Live(window, "SetWindowBorder").spec.border = border;
    log.push_back("window " + std::to_string(window) +
                  (border == WindowBorder::None ? " borderless" : " dialog"));
}

void SimSystem::ShowWindow(WindowId window, bool visible) {
    Live(window, "ShowWindow").visible = visible;
    log.push_back("window " + std::to_string(window) + (visible ? " show" : " hide"));
}

void SimSystem::DestroyWindow(WindowId window) {
    SimWindow& w = Live(window, "DestroyWindow");
    w.destroyed = true;
    w.visible = false;
    log.push_back("window " + std::to_string(window) + " destroy");
}

void SimSystem::PresentWindow(WindowId window, const uint32_t* xrgb, int width, int height) {
    SimWindow& w = Live(window, "PresentWindow");
    w.picture.assign(xrgb, xrgb + static_cast<ptrdiff_t>(width) * height);
    w.pictureWidth = width;
    w.pictureHeight = height;
}

void SimSystem::OpenDisplay(int width, int height, WindowId window) {
    log.push_back("display open " + std::to_string(width) + "x" + std::to_string(height));
    if (window) Live(window, "OpenDisplay");
    // Thrown before any state changes: a failed open leaves the previous size, window and
    // displayOpen as they were.
    if (!displayFailure.empty()) throw SystemError(displayFailure);
    width_ = width;
    height_ = height;
    displayOpen = true;
    displayWindow_ = window;
    if (window) windows[window].holdsDisplay = true;
}

void SimSystem::CloseDisplay() {
    log.push_back("display close");
    displayOpen = false;
    if (displayWindow_) windows[displayWindow_].holdsDisplay = false;
    displayWindow_ = 0;
}

// Moves the clock to the next blank, strictly later than now. The division rounds up so that the
// result counts as inside period k. Were kVblankHz 70, time 0 would lead to 14286 and then 28572;
// rounded down, 14285 would give k = 1 again and the clock would stick.
void SimSystem::WaitForVblank() {
    const uint64_t k = nowUs_ * kVblankHz / 1000000 + 1;
    nowUs_ = (k * 1000000 + kVblankHz - 1) / kVblankHz;
}

void SimSystem::Present(const uint8_t* pixels, int pitch, const Palette& palette) {
    WaitForVblank();
    auto copy = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width_ * height_));
    for (int y = 0; y < height_; ++y)
        std::copy_n(pixels + static_cast<ptrdiff_t>(y) * pitch, width_,
                    copy->begin() + static_cast<ptrdiff_t>(y) * width_);
    // Most presents repeat the previous picture: share its pixels.
    if (!frames.empty() && *frames.back().pixels == *copy) copy.reset();
    Frame f;
    f.us = nowUs_;
    // copy is null only when it matched the last frame, so frames.back() exists here.
    f.pixels = copy ? std::shared_ptr<const std::vector<uint8_t>>(copy) : frames.back().pixels;
    f.palette = palette;
    f.width = width_;
    f.height = height_;
    frames.push_back(std::move(f));
    log.push_back("present");
}

void SimSystem::UpdatePalette(const Palette& palette) {
    WaitForVblank();
    log.push_back("palette");
    // Without an earlier picture there is nothing to recolour, but the wait and the log entry
    // still count.
    if (frames.empty()) return;
    Frame f = frames.back();
    f.us = nowUs_;
    f.paletteOnly = true;
    f.palette = palette;
    frames.push_back(std::move(f));
}

Point SimSystem::ScreenSize() { return displayOpen ? Point{width_, height_} : desktopSize; }

// Clamps to the screen first, then to the confinement, whose right and bottom are exclusive. The
// std::max keeps the upper bound from falling below the lower one, which std::clamp forbids: left
// 10 and right 10 pin x to 10.
Point SimSystem::Confined(Point p) const {
    const Point screen = const_cast<SimSystem*>(this)->ScreenSize();
    p.x = std::clamp(p.x, 0, screen.x - 1);
    p.y = std::clamp(p.y, 0, screen.y - 1);
    if (confinement) {
        p.x = std::clamp(p.x, confinement->left, std::max(confinement->left, confinement->right - 1));
        p.y = std::clamp(p.y, confinement->top, std::max(confinement->top, confinement->bottom - 1));
    }
    return p;
}

void SimSystem::WarpPointer(Point p) {
    pointer_ = Confined(p);
    log.push_back("warp " + std::to_string(pointer_.x) + "," + std::to_string(pointer_.y));
}

void SimSystem::ConfinePointer(std::optional<Rect> r) {
    confinement = r;
    if (r)
        log.push_back("confine " + std::to_string(r->left) + "," + std::to_string(r->top) + "," +
                      std::to_string(r->right) + "," + std::to_string(r->bottom));
    else
        log.push_back("confine none");
    // A pointer outside the new rectangle is pulled in at once, without an input event.
    pointer_ = Confined(pointer_);
}

void SimSystem::SetCursor(const CursorImage* image) {
    cursor = image;
    ++cursorChanges;
    log.push_back("cursor");
}

void SimSystem::PollEvents(std::vector<InputEvent>& out) {
    while (!script_.empty() && script_.begin()->first.first <= nowUs_) {
        InputEvent e = script_.begin()->second;
        script_.erase(script_.begin());
        if (e.kind == InputEvent::Kind::PointerMove) {
            // Clamped at delivery, so the confinement in force now decides, not the one at
            // scripting time. The program sees the clamped position.
            pointer_ = Confined(e.pos);
            e.pos = pointer_;
        }
        out.push_back(std::move(e));
    }
}

void SimSystem::BoxShown(MessageBoxShown box) {
    log.push_back("messagebox " + box.caption + ": " + box.text);
    messageBoxes.push_back(std::move(box));
    // The box is stored before the hook runs, so the hook finds it in messageBoxes too.
    if (onMessageBox) onMessageBox(messageBoxes.back());
}

void SimSystem::ShowMessageBox(const std::string& text, const std::string& caption, uint32_t flags) {
    BoxShown({nowUs_, text, caption, flags, {}});
}

bool SimSystem::SetOverlay(const Overlay* o) {
    if (o && !displayOpen && !overlaysWithoutDisplay) return false;
    // Must be worked out before overlay is overwritten. Only going from no box to a box reports
    // one; setting another overlay while a box is up logs just "overlay". The pointer is kept, so
    // *o must live until it is replaced.
    const bool newBox = o && o->box && !(overlay && overlay->box);
    overlay = o;
    if (newBox)
        BoxShown({nowUs_, o->box->text, o->box->caption, o->box->flags, *o});
    else
        log.push_back(o ? "overlay" : "overlay none");
    return true;
}

bool SimSystem::AttachAudio(AudioSource* source, int& sampleRate) {
    if (!audioAvailable) return false;
    audio_.push_back(source);
    sampleRate = 48000;
    return true;
}

void SimSystem::DetachAudio(AudioSource* source) {
    audio_.erase(std::remove(audio_.begin(), audio_.end(), source), audio_.end());
}

std::unique_ptr<MidiDevice> SimSystem::OpenMidi() {
    log.push_back("midi open");
    // The attempt is already in the log when this throws.
    if (!midiAvailable) throw SystemError("no MIDI synthesiser");
    return std::make_unique<SimMidi>(*this);
}

}  // namespace platform
