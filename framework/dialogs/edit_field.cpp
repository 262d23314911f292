/*
 * Edits one line of text held as Windows-1252, one byte to a character, so caret, anchor and limit
 * are plain byte offsets. Typed and pasted UTF-8 is decoded and converted first, and insertions
 * and deletions alike end in Replace, which works on the span between anchor_ and caret_. Caret
 * keys and clicks go through MoveCaret. Draw settles scroll_ from the caret, and Click reads that
 * same scroll_ to turn a pixel into an offset, so a click is matched to the text as last drawn.
 */
#include "framework/dialogs/edit_field.h"

#include <algorithm>

#include "framework/dialogs/classic_look.h"
#include "framework/gdi/font.h"
#include "framework/gdi/raster.h"
#include "machine_interface/system/system.h"
#include "machine_interface/system/virtual_keys.h"

namespace platform {

namespace {

using namespace classic;

// The Windows-1252 byte of a character, or '?'.
char ToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    // Only 0x80 to 0x9F differ from Unicode's numbering, so these are searched; U+20AC is found at
    // 0x80.
    for (int b = 0x80; b < 0xA0; ++b)
        if (Cp1252ToUnicode(static_cast<uint8_t>(b)) == c) return static_cast<char>(b);
    return '?';
}

// Decodes one UTF-8 sequence at `at`; a broken one yields U+FFFD and one byte.
char32_t NextChar(std::string_view s, size_t& at) {
    // The caller keeps at below s.size(); the lead byte is consumed even on failure, so decoding
    // moves on.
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
            // Bytes after a broken lead are read again on their own: E2 41 gives U+FFFD, then A.
            at = start;
            return 0xFFFD;
        }
        c = c << 6 | (static_cast<uint8_t>(s[at++]) & 0x3F);
    }
    // The least value refuses overlong forms: C0 80 decodes to 0, below 0x80.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        at = start;
        return 0xFFFD;
    }
    return c;
}

int Width(TCanvas& canvas, std::string_view text) {
    return text.empty() ? 0 : TextExtent(canvas, text).x;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) out += ToCp1252(NextChar(utf8, at));
    return out;
}

TEditField::TEditField(Rect bounds, std::string_view cp1252, size_t maxBytes)
    : bounds_(bounds), text_(cp1252.substr(0, maxBytes)), maxBytes_(maxBytes) {
    caret_ = text_.size();
}

Rect TEditField::TextArea() const {
    return Shrunk(bounds_, 2);
}

void TEditField::Replace(std::string_view cp1252) {
    const size_t start = SelStart();
    text_.erase(start, SelEnd() - start);
    // Room is counted after the erase: with 255 bytes at a limit of 255 and 5 selected, 5 new ones
    // fit. The text never exceeds the limit, so the subtraction cannot wrap.
    const std::string_view fits = cp1252.substr(0, maxBytes_ - text_.size());
    text_.insert(start, fits);
    anchor_ = caret_ = start + fits.size();
}

void TEditField::MoveCaret(size_t to, bool extend) {
    // The Right key at the end asks for one past the text; the clamp holds it.
    caret_ = std::min(to, text_.size());
    if (!extend) anchor_ = caret_;
}

void TEditField::Type(std::string_view utf8) {
    std::string typed;
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = NextChar(utf8, at);
        if (c >= 0x20 && c != 0x7F) typed += ToCp1252(c);
    }
    // Input of control characters alone must not delete the selection, as an empty Replace would.
    if (!typed.empty()) Replace(typed);
}

void TEditField::Paste(std::string_view utf8) {
    Type(utf8.substr(0, utf8.find_first_of("\r\n")));
}

bool TEditField::Key(int vk, bool shift, bool ctrl) {
    switch (vk) {
        case VK_LEFT:
            if (HasSelection() && !shift)
                MoveCaret(SelStart(), false);
            else
                MoveCaret(caret_ > 0 ? caret_ - 1 : 0, shift);
            return true;
        case VK_RIGHT:
            if (HasSelection() && !shift)
                MoveCaret(SelEnd(), false);
            else
                MoveCaret(caret_ + 1, shift);
            return true;
        case VK_HOME:
            MoveCaret(0, shift);
            return true;
        case VK_END:
            MoveCaret(text_.size(), shift);
            return true;
        case VK_BACK:
        case VK_DELETE:
            // Without a selection the key selects one neighbour for Replace to erase: in abc with
            // the caret at 1, Backspace takes a and Delete takes b. At the text's edge nothing is
            // selected and nothing goes.
            if (!HasSelection()) {
                if (vk == VK_BACK && caret_ > 0) anchor_ = caret_ - 1;
                if (vk == VK_DELETE && caret_ < text_.size()) anchor_ = caret_ + 1;
            }
            Replace({});
            return true;
        case VK_INSERT:
            if (shift) Paste(Machine().ClipboardText());
            return shift;
        case 'A':
            if (ctrl) anchor_ = 0, caret_ = text_.size();
            return ctrl;
        case 'V':
            if (ctrl) Paste(Machine().ClipboardText());
            return ctrl;
        default:
            return false;
    }
}

void TEditField::Click(TCanvas& canvas, Point p, bool shift) {
    const int x = p.x - (TextArea().left + 2) + scroll_;
    // The boundary nearest to x: past a character once x passes its middle.
    size_t at = 0;
    while (at < text_.size()) {
        const int before = Width(canvas, std::string_view(text_).substr(0, at));
        const int after = Width(canvas, std::string_view(text_).substr(0, at + 1));
        // For a character from 10 to 16 the middle is 13: x 12 stays before it, 13 goes past.
        if (x < (before + after + 1) / 2) break;
        ++at;
    }
    MoveCaret(at, shift);
}

void TEditField::Draw(TCanvas& canvas) {
    Fill(canvas, bounds_, kWindow);
    Edge(canvas, bounds_, kShadow, kLight);
    Edge(canvas, Shrunk(bounds_, 1), kDark, kFace);
    const Rect inner = TextArea();
    const std::string_view text = text_;
    const int room = inner.right - inner.left - 4;
    // Keep the caret in view, and no more scrolled than the text needs.
    const int caretX = Width(canvas, text.substr(0, caret_));
    // With room 312 and the caret at 400, scroll_ rises from 0 to 88; the next clamp takes back
    // scrolling left over after text was deleted.
    scroll_ = std::clamp(scroll_, caretX - room, caretX);
    scroll_ = std::clamp(scroll_, 0, std::max(0, Width(canvas, text) - room));
    const int x = inner.left + 2 - scroll_;
    const int y = (inner.top + inner.bottom - TextExtent(canvas, "X").y) / 2;

    const std::optional<Rect> clip = canvas.Handle().clipRegion;
    // Scrolled text would otherwise run over the sunken edge.
    canvas.Handle().clipRegion = inner;
    classic::Text(canvas, x, y, text, kDark);
    if (HasSelection()) {
        const std::string_view selected = text.substr(SelStart(), SelEnd() - SelStart());
        classic::Text(canvas, x + Width(canvas, text.substr(0, SelStart())), y, selected, kWindow,
                      kHighlight);
    } else {
        Line(canvas, {x + caretX, inner.top + 2}, {x + caretX, inner.bottom - 3}, kDark);
    }
    canvas.Handle().clipRegion = clip;
}

}  // namespace platform
