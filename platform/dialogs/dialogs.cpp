#include "platform/dialogs/dialogs.h"

#include <functional>
#include <utility>

#include "platform/app/events.h"
#include "platform/display/surface.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/font.h"
#include "platform/gdi/raster.h"

namespace platform {

namespace {

// The classic window colours.
constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kDark = RGB(0, 0, 0);
constexpr COLORREF kCaption = RGB(0, 0, 128);
constexpr COLORREF kHighlight = RGB(0, 0, 128);
constexpr COLORREF kWindow = RGB(255, 255, 255);

constexpr int kCaptionHeight = 18;
constexpr int kButtonWidth = 75, kButtonHeight = 25;

bool Inside(const Rect& r, Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

Rect Offset(Rect r, Point by) {
    return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

char32_t Cp1252Char(uint8_t byte) {
    const char32_t c = Cp1252ToUnicode(byte);
    return c ? c : byte;
}

// The Windows-1252 byte of a character, or '?'.
char ToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int b = 0x80; b < 0xA0; ++b)
        if (Cp1252ToUnicode(static_cast<uint8_t>(b)) == c) return static_cast<char>(b);
    return '?';
}

// Decodes one UTF-8 sequence at `at`; a broken one yields U+FFFD and one byte.
char32_t NextChar(std::string_view s, size_t& at) {
    const auto lead = static_cast<uint8_t>(s[at++]);
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t c = 0, least = 0;
    if ((lead & 0xE0) == 0xC0)
        more = 1, c = lead & 0x1F, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        more = 2, c = lead & 0x0F, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        more = 3, c = lead & 0x07, least = 0x10000;
    else
        return 0xFFFD;
    const size_t start = at;
    for (int k = 0; k < more; ++k) {
        if (at >= s.size() || (static_cast<uint8_t>(s[at]) & 0xC0) != 0x80) {
            at = start;
            return 0xFFFD;
        }
        c = c << 6 | (static_cast<uint8_t>(s[at++]) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        at = start;
        return 0xFFFD;
    }
    return c;
}

void Fill(TCanvas& canvas, Rect r, COLORREF colour) {
    TCanvas::TBrush brush;
    brush.Color = colour;
    FillRect(canvas, r, brush);
}

// A one-pixel line from a to b, both ends included.
void Line(TCanvas& canvas, Point a, Point b, COLORREF colour) {
    canvas.Pen.Color = colour;
    const Point end{b.x + (b.x > a.x) - (b.x < a.x), b.y + (b.y > a.y) - (b.y < a.y)};
    const Point points[2] = {a, end};
    Polyline(canvas, points, 2);
}

// A 3-D edge just inside r: raised (light at the top left) or sunken.
void Edge(TCanvas& canvas, Rect r, COLORREF topLeft, COLORREF bottomRight) {
    const Point tl{r.left, r.top}, tr{r.right - 1, r.top};
    const Point bl{r.left, r.bottom - 1}, br{r.right - 1, r.bottom - 1};
    Line(canvas, bl, tl, topLeft);
    Line(canvas, tl, tr, topLeft);
    Line(canvas, tr, br, bottomRight);
    Line(canvas, bl, br, bottomRight);
}

Rect Shrunk(Rect r, int by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

void Text(TCanvas& canvas, int x, int y, std::string_view text, COLORREF colour,
          std::optional<COLORREF> background = std::nullopt) {
    canvas.Font.Color = colour;
    canvas.Brush.Style = background ? bsSolid : bsClear;
    canvas.Brush.Color = background.value_or(0);
    ExtTextOut(canvas, x, y, text);
    canvas.Brush.Style = bsSolid;
}

void Button(TCanvas& canvas, Rect r, std::string_view label, bool held) {
    Fill(canvas, r, kFace);
    Edge(canvas, r, held ? kDark : kLight, kDark);
    if (!held) Edge(canvas, Shrunk(r, 1), kFace, kShadow);
    const Point size = TextExtent(canvas, label);
    const int shift = held ? 1 : 0;
    Text(canvas, (r.left + r.right - size.x) / 2 + shift, (r.top + r.bottom - size.y) / 2 + shift,
         label, kDark);
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) out += ToCp1252(NextChar(utf8, at));
    return out;
}

TInputDialog::TInputDialog(std::string caption, std::string prompt, std::string_view initial,
                           Point screen)
    : caption_(std::move(caption)),
      prompt_(std::move(prompt)),
      origin_{(screen.x - kWidth) / 2, (screen.y - kHeight) / 2},
      surface_(std::make_unique<TDirectDrawSurface>(nullptr)) {
    for (char c : initial.substr(0, kMaxLength)) text_ += Cp1252Char(static_cast<uint8_t>(c));
    surface_->Create(kWidth, kHeight, PixelFormat::Rgb32());
}

TInputDialog::~TInputDialog() = default;

Rect TInputDialog::Bounds() const {
    return Offset({0, 0, kWidth, kHeight}, origin_);
}
Rect TInputDialog::EditField() const {
    return Offset({10, 50, kWidth - 10, 72}, origin_);
}
Rect TInputDialog::OkButton() const {
    const int x = kWidth / 2 - 5 - kButtonWidth, y = 86;
    return Offset({x, y, x + kButtonWidth, y + kButtonHeight}, origin_);
}
Rect TInputDialog::CancelButton() const {
    const int x = kWidth / 2 + 5, y = 86;
    return Offset({x, y, x + kButtonWidth, y + kButtonHeight}, origin_);
}

void TInputDialog::Insert(char32_t c) {
    if (selected_) text_.clear();
    selected_ = false;
    if (text_.size() < kMaxLength) text_ += c;
    changed_ = true;
}

void TInputDialog::TypeText(std::string_view utf8) {
    if (state_ != State::Open) return;
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = NextChar(utf8, at);
        // Control characters are keys, not text.
        if (c >= 0x20 && c != 0x7F) Insert(c);
    }
}

void TInputDialog::PressKey(int vk) {
    if (state_ != State::Open) return;
    switch (vk) {
        case VK_RETURN:
            state_ = State::Ok;
            break;
        case VK_ESCAPE:
            state_ = State::Cancelled;
            break;
        case VK_BACK:
        case VK_DELETE:
            if (selected_)
                text_.clear();
            else if (vk == VK_BACK && !text_.empty())
                text_.pop_back();
            selected_ = false;
            changed_ = true;
            break;
        default:
            break;
    }
}

TInputDialog::Target TInputDialog::ButtonAt(Point p) const {
    if (Inside(OkButton(), p)) return Target::Ok;
    if (Inside(CancelButton(), p)) return Target::Cancel;
    return Target::None;
}

void TInputDialog::ButtonDown(Point p) {
    if (state_ != State::Open) return;
    held_ = ButtonAt(p);
    // A click in the field puts the caret at the end of its text.
    if (Inside(EditField(), p) && selected_) selected_ = false;
    changed_ = true;
}

void TInputDialog::ButtonUp(Point p) {
    if (state_ != State::Open) return;
    const Target released = ButtonAt(p);
    if (held_ != Target::None && released == held_)
        state_ = held_ == Target::Ok ? State::Ok : State::Cancelled;
    held_ = Target::None;
    changed_ = true;
}

void TInputDialog::CloseRequest() {
    if (state_ == State::Open) state_ = State::Cancelled;
}

std::string TInputDialog::Value() const {
    std::string out;
    for (char32_t c : text_) out += ToCp1252(c);
    return out;
}

const Overlay& TInputDialog::Render() {
    TCanvas& canvas = surface_->Canvas();
    canvas.Handle().clipRegion.reset();
    const Rect all{0, 0, kWidth, kHeight};
    const Point back{-origin_.x, -origin_.y};

    Fill(canvas, all, kFace);
    Edge(canvas, all, kFace, kDark);
    Edge(canvas, Shrunk(all, 1), kLight, kShadow);
    Fill(canvas, {3, 3, kWidth - 3, 3 + kCaptionHeight}, kCaption);
    Text(canvas, 7, 5, caption_, kLight);
    Text(canvas, 10, 30, prompt_, kDark);

    const Rect field = Offset(EditField(), back);
    Fill(canvas, field, kWindow);
    Edge(canvas, field, kShadow, kLight);
    Edge(canvas, Shrunk(field, 1), kDark, kFace);
    const Rect inner = Shrunk(field, 2);
    const std::string shown = Value();
    const Point size = TextExtent(canvas, shown);
    // A text wider than the field shows its end, where the caret is.
    const int room = inner.right - inner.left - 4;
    const int x = inner.left + 2 - std::max(0, size.x - room);
    const int y = (inner.top + inner.bottom - size.y) / 2;
    canvas.Handle().clipRegion = inner;
    if (selected_ && !shown.empty()) {
        Text(canvas, x, y, shown, kWindow, kHighlight);
    } else {
        Text(canvas, x, y, shown, kDark);
        const int caret = x + size.x;
        Line(canvas, {caret, inner.top + 2}, {caret, inner.bottom - 3}, kDark);
    }
    canvas.Handle().clipRegion.reset();

    Button(canvas, Offset(OkButton(), back), "OK", held_ == Target::Ok);
    Button(canvas, Offset(CancelButton(), back), "Cancel", held_ == Target::Cancel);

    overlay_.x = origin_.x;
    overlay_.y = origin_.y;
    overlay_.width = kWidth;
    overlay_.height = kHeight;
    overlay_.argb.resize(static_cast<size_t>(kWidth) * kHeight);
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
    bool wasDown = events.IsDown(VK_LBUTTON);

    // A close request closes the dialog, not the window under it.
    struct Restore {
        EventHub& events;
        std::function<void()> onClose;
        ~Restore() {
            events.onCloseRequest = std::move(onClose);
            Machine().SetOverlay(nullptr);
        }
    } restore{events, std::exchange(events.onCloseRequest, [&dialog] { dialog.CloseRequest(); })};

    machine.SetOverlay(&dialog.Render());
    while (dialog.GetState() == TInputDialog::State::Open) {
        machine.SleepMs(1);
        dialog.TypeText(events.TakeText());
        for (int vk : events.TakeKeyPresses()) dialog.PressKey(vk);
        const uint16_t left = events.QueryKey(VK_LBUTTON);
        const bool down = (left & 0x8000) != 0, pressed = (left & 1) != 0;
        const Point at = machine.PointerPosition();
        if (pressed) {
            if (wasDown) dialog.ButtonUp(at);
            dialog.ButtonDown(at);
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
