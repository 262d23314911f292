/*
 * Asks for one line of text in a modal dialog: TInputDialog keeps the state and the picture, while
 * InputQuery hands it to RunModal and reads the result once the loop ends. Input arrives in screen
 * pixels, whereas the edit field and the drawing use the dialog's own pixels, with origin_ as the
 * difference. Handlers that alter the look set changed_ and Render clears it, so the loop redraws
 * only after a change. Once state_ leaves Open, later input is ignored and the text stands.
 */
#include "framework/dialogs/dialogs.h"

#include <utility>

#include "framework/dialogs/classic_look.h"
#include "framework/display/surface.h"
#include "framework/gdi/canvas.h"

namespace platform {

namespace {

using namespace classic;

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
// With the width of 340 this spans x 90 to 165 and Cancel 175 to 250, leaving ten pixels about the
// middle.
Rect TInputDialog::OkButton() const {
    const int x = kWidth / 2 - 5 - kButtonWidth, y = 86;
    return Offset({x, y, x + kButtonWidth, y + kButtonHeight}, origin_);
}
Rect TInputDialog::CancelButton() const {
    const int x = kWidth / 2 + 5, y = 86;
    return Offset({x, y, x + kButtonWidth, y + kButtonHeight}, origin_);
}

void TInputDialog::TypeText(std::string_view utf8) {
    // RunModal calls this on each turn, even with no text; returning early then avoids a needless
    // redraw.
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
    held_ = ButtonAt(p);
    if (Inside(EditField(), p))
        field_.Click(surface_->Canvas(), {p.x - origin_.x, p.y - origin_.y}, shift);
    changed_ = true;
}

void TInputDialog::ButtonUp(Point p) {
    if (state_ != State::Open) return;
    const Target released = ButtonAt(p);
    // A button acts only when press and release fall on the same one, so dragging off it before
    // letting go cancels the press.
    if (held_ != Target::None && released == held_)
        state_ = held_ == Target::Ok ? State::Ok : State::Cancelled;
    held_ = Target::None;
    changed_ = true;
}

void TInputDialog::CloseRequest() {
    if (state_ == State::Open) state_ = State::Cancelled;
}

const Overlay& TInputDialog::Render() {
    TCanvas& canvas = surface_->Canvas();
    canvas.Handle().clipRegion.reset();
    // Button rectangles carry the screen origin; back takes it off for the surface.
    const Point back{-origin_.x, -origin_.y};

    Window(canvas, kWidth, kHeight, caption_);
    Text(canvas, 10, 30, prompt_, kDark);
    field_.Draw(canvas);
    Button(canvas, Offset(OkButton(), back), "OK", held_ == Target::Ok);
    Button(canvas, Offset(CancelButton(), back), "Cancel", held_ == Target::Cancel);

    CopyToOverlay(*surface_, origin_, overlay_);
    changed_ = false;
    return overlay_;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    TInputDialog dialog(caption, prompt, value, Machine().ScreenSize());
    RunModal(dialog);
    if (dialog.GetState() != TInputDialog::State::Ok) return false;
    value = dialog.Value();
    return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& initial) {
    std::string value = initial;
    // The result can go unread: without OK, value still holds the initial text.
    InputQuery(caption, prompt, value);
    return value;
}

}  // namespace platform
