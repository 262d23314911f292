/*
 * Plays the machine for a program under test, on a clock that moves only by sleeps, waits for the
 * blank and Advance. Scripted input waits in a queue ordered by time, and PollEvents hands out
 * what has come due, confining pointer moves on the way. Calls of note go through Record, which
 * stamps them with the virtual time, while frames, MIDI messages and boxes are also kept in lists
 * of their own. Message boxes come either as an overlay or as a window, and both ways end in
 * BoxShown. Waits that could never end are turned into exceptions by SleepMs and CheckBudget.
 */
#include "machines/sim/sim_system.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace platform {

namespace {

// At least six digits, padded with zeros: 0x3C90 gives "003C90". A value above 24 bits takes up to
// eight, which the buffer holds.
std::string Hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06X", v);
    return buf;
}

// Holds a reference to the SimSystem that opened it and records its own closing when destroyed, so
// the system must outlive the device.
class SimMidi : public MidiDevice {
public:
    explicit SimMidi(SimSystem& sim) : sim_(sim) {}
    void ShortMsg(uint32_t message) override {
        sim_.midi.push_back({sim_.NowUs(), message});
        sim_.Record({.kind = SimCall::Kind::Midi, .value = message});
    }
    void Reset() override { sim_.Record({.kind = SimCall::Kind::MidiReset}); }
    ~SimMidi() override { sim_.Record({.kind = SimCall::Kind::MidiClose}); }

private:
    SimSystem& sim_;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const SimCall& c) {
    using Kind = SimCall::Kind;
    const auto frame = [](WindowBorder b) {
        return b == WindowBorder::None ? "borderless" : "dialog";
    };
    switch (c.kind) {
        case Kind::TimerBegin:
            return out << "timer begin " << c.value;
        case Kind::TimerEnd:
            return out << "timer end " << c.value;
        case Kind::WindowCreate:
            return out << "window create " << c.name << " " << c.size.x << "x" << c.size.y << " "
                       << frame(c.border);
        case Kind::WindowReframe:
            return out << "window " << c.window << " " << frame(c.border);
        case Kind::WindowShow:
            return out << "window " << c.window << " show";
        case Kind::WindowHide:
            return out << "window " << c.window << " hide";
        case Kind::WindowDestroy:
            return out << "window " << c.window << " destroy";
        case Kind::DisplayOpen:
            return out << "display open " << c.size.x << "x" << c.size.y;
        case Kind::DisplayClose:
            return out << "display close";
        case Kind::Present:
            return out << "present";
        case Kind::PaletteUpdate:
            return out << "palette";
        case Kind::Warp:
            return out << "warp " << c.point.x << "," << c.point.y;
        case Kind::Confine:
            return out << "confine " << c.area.left << "," << c.area.top << "," << c.area.right
                       << "," << c.area.bottom;
        case Kind::Unconfine:
            return out << "confine none";
        case Kind::Cursor:
            return out << "cursor";
        case Kind::MessageBox:
            return out << "messagebox " << c.name << ": " << c.text;
        case Kind::SystemMessage:
            return out << "system message " << c.name << ": " << c.text;
        case Kind::Overlay:
            return out << "overlay";
        case Kind::OverlayNone:
            return out << "overlay none";
        case Kind::MidiOpen:
            return out << "midi open";
        case Kind::Midi:
            return out << "midi " << Hex(c.value);
        case Kind::MidiReset:
            return out << "midi reset";
        case Kind::MidiClose:
            return out << "midi close";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return out << "call of kind " << static_cast<int>(c.kind);
}

std::string ToString(const SimCall& call) {
    std::ostringstream out;
    out << call;
    return out.str();
}

Rgb SimSystem::Frame::At(int x, int y) const {
    return palette[Index(x, y)];
}

// Rows lie one after another with no padding: in a frame 640 wide, x 5 and y 2 is index 1285.
// Nothing is checked, so x and y must lie inside the frame.
uint8_t SimSystem::Frame::Index(int x, int y) const {
    return (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

SimSystem::SimSystem() = default;
SimSystem::~SimSystem() = default;

void SimSystem::At(uint64_t ms, InputEvent e) {
    // The running number breaks ties, so events scripted for the same millisecond come out in the
    // order they were added; Type and Click depend on it.
    script_.emplace(std::pair{ms * 1000, sequence_++}, std::move(e));
}

void SimSystem::Record(SimCall call) {
    // Both lists grow together here, so callUs[i] is the time of calls[i].
    calls.push_back(std::move(call));
    callUs.push_back(nowUs_);
}

void SimSystem::Type(uint64_t ms, const std::string& utf8) {
    for (size_t i = 0; i < utf8.size();) {
        size_t length = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a two-byte letter such as é
        // goes out as one text event and not as two broken halves.
        while (i + length < utf8.size() && (static_cast<uint8_t>(utf8[i + length]) & 0xC0) == 0x80)
            ++length;
        const std::string character = utf8.substr(i, length);
        i += length;
        const char c = character[0];
        const bool capital = c >= 'A' && c <= 'Z';
        int vk = 0;
        // The key codes of capitals, digits and the blank equal their ASCII codes; small letters
        // use the capital's, so 'a' gives 65. Zero means text with no key.
        if (capital || (c >= '0' && c <= '9') || c == ' ') vk = c;
        if (c >= 'a' && c <= 'z') vk = c - 'a' + 'A';
        // Shift goes down as both the general and the left key, and comes up in reverse order
        // after the letter, all at the same millisecond.
        if (capital) KeyDown(ms, VK_SHIFT), KeyDown(ms, VK_LSHIFT);
        if (vk) KeyDown(ms, vk);
        At(ms, {InputEvent::Kind::Text, 0, {}, character});
        if (vk) KeyUp(ms, vk);
        if (capital) KeyUp(ms, VK_LSHIFT), KeyUp(ms, VK_SHIFT);
    }
}

void SimSystem::Tap(uint64_t ms, int vk, uint64_t holdMs) {
    KeyDown(ms, vk);
    KeyUp(ms + holdMs, vk);
}

void SimSystem::Click(uint64_t ms, Point p, uint64_t holdMs) {
    MoveTo(ms, p);
    // Code 1 is the left button. The press shares the move's millisecond but was added after it,
    // so the pointer is in place first.
    Tap(ms, 1, holdMs);
}

uint32_t SimSystem::TickMs() {
    // The sum wraps at 32 bits: a tickBase of 0xFFFFFF00 reads 44 after 300 ms.
    return tickBase + static_cast<uint32_t>(nowUs_ / 1000);
}

void SimSystem::CheckBudget() const {
    // Whole milliseconds are compared, so time exactly at the budget still passes.
    if (nowUs_ / 1000 <= budgetMs) return;
    throw OutOfTime(
        "the program was still waiting after " + std::to_string(budgetMs) +
        " ms of virtual time; its last call: " + (calls.empty() ? "none" : ToString(calls.back())));
}

void SimSystem::SleepMs(uint32_t ms) {
    // Checked before the clock moves: the sleep that crosses the budget returns, and the next one
    // throws.
    CheckBudget();
    nowUs_ += static_cast<uint64_t>(ms) * 1000;
    // Runs before the script is looked at, so a handler that adds input here keeps a waiting box
    // from being taken for a hang.
    if (onSleep) onSleep();
    // Events not yet due count too, since a later sleep will reach them.
    if (!script_.empty()) return;
    // A box may wait in the overlay or in a visible window; with several, the window with the
    // highest id is the one named.
    const MessageBoxText* waiting = overlay && overlay->box ? &*overlay->box : nullptr;
    for (const auto& [id, w] : windows)
        if (w.visible && w.settings.box) waiting = &*w.settings.box;
    if (waiting)
        throw std::logic_error("the message box \"" + waiting->text +
                               "\" waits for input that nothing will give");
}

void SimSystem::BeginTimerPeriod(uint32_t ms) {
    timerPeriods.push_back(ms);
    Record({.kind = SimCall::Kind::TimerBegin, .value = ms});
}

void SimSystem::EndTimerPeriod(uint32_t ms) {
    // Stored as the two's complement, so ending a period of 1 ms adds 0xFFFFFFFF, which reads as
    // -1 when taken as int32.
    timerPeriods.push_back(static_cast<uint32_t>(-static_cast<int32_t>(ms)));
    Record({.kind = SimCall::Kind::TimerEnd, .value = ms});
}

// The reference stays good while other windows are made, since a map does not move its entries and
// DestroyWindow only marks them.
SimSystem::SimWindow& SimSystem::Live(WindowId window, const char* call) {
    const auto it = windows.find(window);
    // A program asking for a window it never had, or has destroyed, is a fault
    // the tests must see.
    if (it == windows.end() || it->second.destroyed)
        throw std::logic_error(std::string(call) + " of no window " + std::to_string(window));
    return it->second;
}

WindowId SimSystem::CreateWindow(const WindowSettings& settings) {
    // Recorded before the failure is raised, so a refused attempt shows in the calls as well.
    Record({.kind = SimCall::Kind::WindowCreate,
            .name = settings.caption,
            .size = {settings.clientWidth, settings.clientHeight},
            .border = settings.border});
    if (!windowFailure.empty()) throw SystemError(windowFailure);
    // Ids start at 1, leaving 0 to mean no window. As destroyed windows stay in the map, its size
    // never falls and no id comes twice.
    const WindowId id = static_cast<WindowId>(windows.size() + 1);
    windows[id].settings = settings;
    return id;
}

void SimSystem::SetWindowBorder(WindowId window, WindowBorder border) {
    Live(window, "SetWindowBorder").settings.border = border;
    Record({.kind = SimCall::Kind::WindowReframe, .window = window, .border = border});
}

void SimSystem::ShowWindow(WindowId window, bool visible) {
    SimWindow& w = Live(window, "ShowWindow");
    // Only a change from hidden to visible announces the box; showing it again while visible adds
    // just the WindowShow record.
    const bool newBox = visible && !w.visible && w.settings.box;
    w.visible = visible;
    Record({.kind = visible ? SimCall::Kind::WindowShow : SimCall::Kind::WindowHide,
            .window = window});
    if (!newBox) return;
    Overlay picture;
    const Point origin = WindowOrigin(window);
    picture.x = origin.x;
    picture.y = origin.y;
    picture.width = w.pictureWidth;
    picture.height = w.pictureHeight;
    // The window's pixels carry no alpha, so each is made opaque: 0x00123456 becomes 0xFF123456. A
    // window shown before its first PresentWindow gives an empty picture.
    for (uint32_t xrgb : w.picture) picture.argb.push_back(0xFF000000u | xrgb);
    picture.box = w.settings.box;
    BoxShown({nowUs_, w.settings.box->text, w.settings.box->caption, w.settings.box->flags,
              std::move(picture)});
}

Point SimSystem::WindowOrigin(WindowId window) {
    const WindowSettings& settings = Live(window, "WindowOrigin").settings;
    // Centred, then shifted by windowPlacement: a 644x484 client on a 1920x1080 desktop starts at
    // 638,298 when the shift is zero.
    return {(desktopSize.x - settings.clientWidth) / 2 + windowPlacement.x,
            (desktopSize.y - settings.clientHeight) / 2 + windowPlacement.y};
}

void SimSystem::DestroyWindow(WindowId window) {
    SimWindow& w = Live(window, "DestroyWindow");
    w.destroyed = true;
    w.visible = false;
    Record({.kind = SimCall::Kind::WindowDestroy, .window = window});
}

void SimSystem::PresentWindow(WindowId window, const uint32_t* xrgb, int width, int height) {
    SimWindow& w = Live(window, "PresentWindow");
    // The rows are taken as packed, width pixels each, and copied, so the caller may reuse its
    // buffer at once.
    w.picture.assign(xrgb, xrgb + static_cast<ptrdiff_t>(width) * height);
    w.pictureWidth = width;
    w.pictureHeight = height;
}

void SimSystem::OpenDisplay(int width, int height, WindowId window) {
    Record({.kind = SimCall::Kind::DisplayOpen, .size = {width, height}});
    // Called for its check alone: a window that is not live throws here, before any state changes.
    // Zero skips it.
    if (window) Live(window, "OpenDisplay");
    if (!displayFailure.empty()) throw SystemError(displayFailure);
    width_ = width;
    height_ = height;
    displayOpen = true;
    displayWindow_ = window;
    if (window) windows[window].holdsDisplay = true;
}

void SimSystem::CloseDisplay() {
    Record({.kind = SimCall::Kind::DisplayClose});
    displayOpen = false;
    // Indexing cannot add an entry here: OpenDisplay checked the id, and the entry outlives the
    // window's destruction.
    if (displayWindow_) windows[displayWindow_].holdsDisplay = false;
    displayWindow_ = 0;
}

void SimSystem::WaitForVblank() {
    // The number of the first blank strictly after now, so a call made right at a blank waits for
    // the next.
    const uint64_t k = nowUs_ * kVblankHz / 1000000 + 1;
    // Rounded up to the microsecond: blank 1 falls at 16667 and blank 2 at 33334. Rounded down,
    // 16666 would still count as before blank 1, and the clock would stick there.
    nowUs_ = (k * 1000000 + kVblankHz - 1) / kVblankHz;
}

void SimSystem::Present(const uint8_t* pixels, int pitch, const Palette& palette) {
    Frame f;
    // Taken before the wait, so that us less askedUs is how long the program was held up.
    f.askedUs = nowUs_;
    WaitForVblank();
    // Most presents repeat the previous picture: share its pixels.
    const auto same = [&](const std::vector<uint8_t>& last) {
        // Row by row, because the source's rows are pitch bytes apart and the kept ones width_;
        // bytes past the width are not compared.
        for (int y = 0; y < height_; ++y)
            if (!std::equal(pixels + static_cast<ptrdiff_t>(y) * pitch,
                            pixels + static_cast<ptrdiff_t>(y) * pitch + width_,
                            last.begin() + static_cast<ptrdiff_t>(y) * width_))
                return false;
        return true;
    };
    // The sizes must match before the pixels are compared, or same could read past the end of a
    // smaller last frame.
    if (!frames.empty() && frames.back().width == width_ && frames.back().height == height_ &&
        same(*frames.back().pixels)) {
        f.pixels = frames.back().pixels;
    } else {
        auto copy = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width_ * height_));
        for (int y = 0; y < height_; ++y)
            std::copy_n(pixels + static_cast<ptrdiff_t>(y) * pitch, width_,
                        copy->begin() + static_cast<ptrdiff_t>(y) * width_);
        f.pixels = std::move(copy);
    }
    f.us = nowUs_;
    // Each frame has a palette of its own, so frames that share pixels can still differ in colour.
    f.palette = palette;
    f.width = width_;
    f.height = height_;
    frames.push_back(std::move(f));
    Record({.kind = SimCall::Kind::Present});
}

void SimSystem::UpdatePalette(const Palette& palette) {
    const uint64_t asked = nowUs_;
    WaitForVblank();
    Record({.kind = SimCall::Kind::PaletteUpdate});
    // With nothing presented yet there is no picture to show again: the wait and the record stand,
    // but no frame is added.
    if (frames.empty()) return;
    // The copy shares the last frame's pixels and takes only new times and the new palette.
    Frame f = frames.back();
    f.askedUs = asked;
    f.us = nowUs_;
    f.paletteOnly = true;
    f.palette = palette;
    frames.push_back(std::move(f));
}

Point SimSystem::ScreenSize() {
    return displayOpen ? Point{width_, height_} : desktopSize;
}

Point SimSystem::Confined(Point p) const {
    // ScreenSize is not const in the System interface, though here it only reads.
    const Point screen = const_cast<SimSystem*>(this)->ScreenSize();
    p.x = std::clamp(p.x, 0, screen.x - 1);
    p.y = std::clamp(p.y, 0, screen.y - 1);
    if (confinement) {
        // The right edge is exclusive, hence the 1 taken off. For an empty rectangle, say left and
        // right both 100, max lifts the upper bound from 99 to 100, as clamp needs its bounds in
        // order. Coming after the screen's limits, the rectangle has the last word.
        p.x =
            std::clamp(p.x, confinement->left, std::max(confinement->left, confinement->right - 1));
        p.y =
            std::clamp(p.y, confinement->top, std::max(confinement->top, confinement->bottom - 1));
    }
    return p;
}

void SimSystem::WarpPointer(Point p) {
    // The record holds where the pointer ended up: a warp to x 700 on a display 640 wide is logged
    // as 639.
    pointer_ = Confined(p);
    Record({.kind = SimCall::Kind::Warp, .point = pointer_});
}

void SimSystem::ConfinePointer(std::optional<Rect> r) {
    confinement = r;
    if (r)
        Record({.kind = SimCall::Kind::Confine, .area = *r});
    else
        Record({.kind = SimCall::Kind::Unconfine});
    // A pointer outside the new rectangle moves to its nearest edge at once, with no Warp
    // recorded.
    pointer_ = Confined(pointer_);
}

void SimSystem::SetCursor(const CursorImage* image) {
    cursor = image;
    ++cursorChanges;
    cursorsShown.push_back({nowUs_, image});
    Record({.kind = SimCall::Kind::Cursor});
}

void SimSystem::PollEvents(std::vector<InputEvent>& out) {
    while (!script_.empty() && script_.begin()->first.first <= nowUs_) {
        InputEvent e = script_.begin()->second;
        script_.erase(script_.begin());
        if (e.kind == InputEvent::Kind::PointerMove) {
            // Confined on delivery and not when scripted, so the rectangle in force at the poll
            // decides, and the program reads the same place in the event as from PointerPosition.
            pointer_ = Confined(e.pos);
            e.pos = pointer_;
        }
        out.push_back(std::move(e));
    }
}

void SimSystem::BoxShown(MessageBoxShown box) {
    // Tested here as well as in SleepMs, so a program that keeps raising boxes past its budget is
    // stopped too.
    CheckBudget();
    Record({.kind = SimCall::Kind::MessageBox, .name = box.caption, .text = box.text});
    messageBoxes.push_back(std::move(box));
    // Called last, so the handler finds the box already in calls and messageBoxes and can script
    // the input that dismisses it.
    if (onMessageBox) onMessageBox(messageBoxes.back());
}

bool SimSystem::ShowSystemMessage(const MessageBoxText& what) {
    if (!hasSystemMessageBox) return false;
    Record({.kind = SimCall::Kind::SystemMessage, .name = what.caption, .text = what.text});
    systemMessages.push_back(what);
    return true;
}

bool SimSystem::SetOverlay(const Overlay* o) {
    // Taking the overlay away with null works even when the display is closed.
    if (o && !displayOpen) return false;
    // A box drawn again over one already up is no new box: it is recorded as a plain overlay and
    // onMessageBox is not called.
    const bool newBox = o && o->box && !(overlay && overlay->box);
    // Set before BoxShown, so the handler sees the new overlay. Only the pointer is kept, so the
    // overlay must live until it is replaced.
    overlay = o;
    if (newBox)
        BoxShown({nowUs_, o->box->text, o->box->caption, o->box->flags, *o});
    else
        Record({.kind = o ? SimCall::Kind::Overlay : SimCall::Kind::OverlayNone});
    return true;
}

bool SimSystem::AttachAudio(AudioSource* source, int& sampleRate) {
    // On failure sampleRate is left as the caller had it.
    if (!audioAvailable) return false;
    audio_.push_back(source);
    sampleRate = 48000;
    return true;
}

void SimSystem::DetachAudio(AudioSource* source) {
    // Removes every entry of this source, and does nothing for one that was not attached.
    audio_.erase(std::remove(audio_.begin(), audio_.end(), source), audio_.end());
}

std::unique_ptr<MidiDevice> SimSystem::OpenMidi() {
    // Recorded even when the open then fails, as for windows and the display.
    Record({.kind = SimCall::Kind::MidiOpen});
    if (!midiAvailable) throw SystemError("No MIDI synthesiser");
    return std::make_unique<SimMidi>(*this);
}

}  // namespace platform
