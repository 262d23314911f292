/*
 * An input dialog kept as plain state plus a picture, and the modal loop that feeds it. InputQuery
 * polls text, keys and the mouse, passes them to TInputDialog, and shows a new overlay whenever
 * the dialog reports a change. Callers speak in screen pixels while the field and the drawing use
 * the dialog's own, with origin_ converting between them. Once the state leaves Open, further
 * input is ignored, so the first answer stands.
 */
#include "platform/dialogs/dialogs.h"

#include <utility>

#include "platform/dialogs/classic_look.h"
#include "platform/app/events.h"
#include "platform/display/surface.h"
#include "platform/gdi/canvas.h"

namespace platform {

namespace {

using namespace classic;

constexpr int kCaptionHeight = 18;
constexpr int kButtonWidth = 75, kButtonHeight = 25;
constexpr Rect kEditField{10, 50, TInputDialog::kWidth - 10, 72};

}  // namespace

TInputDialog::TInputDialog(std::string caption, std::string prompt, std::string_view initial,
                           Point screen)
    : caption_(std::move(caption)),
      prompt_(std::move(prompt)),
      origin_{(screen.x - kWidth) / 2, (screen.y - kHeight) / 2},
      surface_(std::make_unique<TDirectDrawSurface>(nullptr)),
      field_(kEditField, initial, kMaxLength) {
    surface_->Create(kWidth, kHeight, PixelFormat::Rgb32());
}

TInputDialog::~TInputDialog() = default;

Rect TInputDialog::Bounds() const {
    return Offset({0, 0, kWidth, kHeight}, origin_);
}
Rect TInputDialog::EditField() const {
    return Offset(kEditField, origin_);
}
Rect TInputDialog::OkButton() const {
    // The buttons sit five pixels either side of the middle: OK spans 90 to 165 and Cancel 175 to
    // 250, before the origin is added.
    const int x = kWidth / 2 - 5 - kButtonWidth, y = 86;
    return Offset({x, y, x + kButtonWidth, y + kButtonHeight}, origin_);
}
Rect TInputDialog::CancelButton() const {
    const int x = kWidth / 2 + 5, y = 86;
    return Offset({x, y, x + kButtonWidth, y + kButtonHeight}, origin_);
}

void TInputDialog::TypeText(std::string_view utf8) {
    if (state_ != State::Open || utf8.empty()) return;
    field_.Type(utf8);
    changed_ = true;
}

void TInputDialog::PressKey(int vk, bool shift, bool ctrl) {
    if (state_ != State::Open) return;
    if (vk == VK_RETURN)
        state_ = State::Ok;
    else if (vk == VK_ESCAPE)
        state_ = State::Cancelled;
    else if (field_.Key(vk, shift, ctrl))
        changed_ = true;
}

TInputDialog::Target TInputDialog::ButtonAt(Point p) const {
    if (Inside(OkButton(), p)) return Target::Ok;
    if (Inside(CancelButton(), p)) return Target::Cancel;
    return Target::None;
}

void TInputDialog::ButtonDown(Point p, bool shift) {
    if (state_ != State::Open) return;
    // A press away from both buttons sets None, so sliding onto a button and releasing there does
    // not activate it.
    held_ = ButtonAt(p);
    if (Inside(EditField(), p))
        field_.Click(surface_->Canvas(), {p.x - origin_.x, p.y - origin_.y}, shift);
    changed_ = true;
}

void TInputDialog::ButtonUp(Point p) {
    if (state_ != State::Open) return;
    const Target released = ButtonAt(p);
    // Only a release on the button that was pressed answers the dialog; sliding off it first is
    // the way to back out.
    if (held_ != Target::None && released == held_)
        state_ = held_ == Target::Ok ? State::Ok : State::Cancelled;
    held_ = Target::None;
    changed_ = true;
}

void TInputDialog::CloseRequest() {
    // A request that comes after OK or Cancel must not overturn that answer.
    if (state_ == State::Open) state_ = State::Cancelled;
}

// The returned reference is to overlay_, which the next Render overwrites.
const Overlay& TInputDialog::Render() {
    TCanvas& canvas = surface_->Canvas();
    canvas.Handle().clipRegion.reset();
    const Rect all{0, 0, kWidth, kHeight};
    // The button rectangles come in screen pixels; this offset takes the origin off again, so 320
    // becomes 90 when the origin is 230.
    const Point back{-origin_.x, -origin_.y};

    Fill(canvas, all, kFace);
    Edge(canvas, all, kFace, kDark);
    Edge(canvas, Shrunk(all, 1), kLight, kShadow);
    Fill(canvas, {3, 3, kWidth - 3, 3 + kCaptionHeight}, kCaption);
    Text(canvas, 7, 5, caption_, kLight);
    Text(canvas, 10, 30, prompt_, kDark);
    field_.Draw(canvas);
    Button(canvas, Offset(OkButton(), back), "OK", held_ == Target::Ok);
    Button(canvas, Offset(CancelButton(), back), "Cancel", held_ == Target::Cancel);

    overlay_.x = origin_.x;
    overlay_.y = origin_.y;
    overlay_.width = kWidth;
    overlay_.height = kHeight;
    overlay_.argb.resize(static_cast<size_t>(kWidth) * kHeight);
    // The top byte is forced to 0xFF to make each pixel opaque: 0x00C0C0C0 becomes 0xFFC0C0C0.
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px)
            overlay_.argb[static_cast<size_t>(py * kWidth + px)] =
                0xFF000000u | surface_->RawPixel(px, py);
    changed_ = false;
    return overlay_;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    EventHub& events = Events();
    System& machine = Machine();
    TInputDialog dialog(caption, prompt, value, machine.ScreenSize());

    // What was typed or clicked before the dialog opened is not meant for it.
    events.TakeText();
    events.TakeKeyPresses();
    events.QueryKey(VK_LBUTTON);
    // A button already held at opening counts as down; its release then finds held_ at None and
    // answers nothing.
    bool wasDown = events.IsDown(VK_LBUTTON);

    // A close request closes the dialog, not the window under it.
    struct RemoveOverlay {
        ~RemoveOverlay() { Machine().SetOverlay(nullptr); }
    } removeOverlay;
    const auto owner = events.CloseRequests.Subscribe([&dialog] { dialog.CloseRequest(); });

    machine.SetOverlay(&dialog.Render());
    while (dialog.GetState() == TInputDialog::State::Open) {
        machine.SleepMs(1);
        // Text goes in before the keys, so letters and a Return gathered in the same turn end up
        // in the value before the dialog closes.
        dialog.TypeText(events.TakeText());
        const bool shift = events.IsDown(VK_SHIFT), ctrl = events.IsDown(VK_CONTROL);
        for (int vk : events.TakeKeyPresses()) dialog.PressKey(vk, shift, ctrl);
        const uint16_t left = events.QueryKey(VK_LBUTTON);
        const bool down = (left & 0x8000) != 0, pressed = (left & 1) != 0;
        const Point at = machine.PointerPosition();
        // The low bit reports a press since the last query, even one already over. A quick click
        // reads as 1 with the button up, and gives ButtonDown and ButtonUp in one turn. If the
        // button was down before, a release was missed between the polls and is delivered first.
        if (pressed) {
            if (wasDown) dialog.ButtonUp(at);
            dialog.ButtonDown(at, shift);
            if (!down) dialog.ButtonUp(at);
        } else if (wasDown && !down) {
            dialog.ButtonUp(at);
        }
        wasDown = down;
        if (dialog.GetState() == TInputDialog::State::Open && dialog.Changed())
            machine.SetOverlay(&dialog.Render());
    }
    if (dialog.GetState() != TInputDialog::State::Ok) return false;
    value = dialog.Value();
    return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& initial) {
    std::string value = initial;
    InputQuery(caption, prompt, value);
    return value;
}

}  // namespace platform
