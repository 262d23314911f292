// A single-line edit field of Windows-1252 text, as the classic edit control
// behaves: a caret, a selection, the editing keys, paste from the clipboard
// and a limit counted in bytes, drawn sunken with the text scrolled to the caret.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/gdi/canvas.h"

namespace platform {

// Windows-1252 text of UTF-8 text: a character that code page cannot hold,
// or a byte that starts no valid sequence, becomes '?'.
std::string Utf8ToCp1252(std::string_view utf8);

class TEditField {
public:
    // The whole text starts selected, the caret at its end, as when a dialog
    // gives the field the focus. bounds is in the canvas's pixels.
    TEditField(Rect bounds, std::string_view cp1252, size_t maxBytes);

    const std::string& Text() const { return text_; }
    size_t Caret() const { return caret_; }
    size_t SelStart() const { return std::min(anchor_, caret_); }
    size_t SelEnd() const { return std::max(anchor_, caret_); }
    bool HasSelection() const { return anchor_ != caret_; }
    Rect Bounds() const { return bounds_; }

    // Typed UTF-8 replaces the selection; control characters are keys, not
    // text; what does not fit under the limit is dropped.
    void Type(std::string_view utf8);
    // Pasted UTF-8 is typed up to its first line break.
    void Paste(std::string_view utf8);
    // Caret keys (Shift extends the selection), Home, End, Delete, Backspace,
    // Ctrl+A, and Ctrl+V or Shift+Insert pasting the machine's clipboard.
    // False for a key the field does not take.
    bool Key(int vk, bool shift, bool ctrl);
    // The left button at p: the caret to the nearest character boundary,
    // extending the selection with Shift.
    void Click(TCanvas& canvas, Point p, bool shift);

    void Draw(TCanvas& canvas);

private:
    void Replace(std::string_view cp1252);
    void MoveCaret(size_t to, bool extend);
    Rect TextArea() const;

    Rect bounds_;
    std::string text_;
    size_t maxBytes_;
    size_t anchor_ = 0, caret_ = 0;
    int scroll_ = 0;  // pixels of text left of the visible area
};

}  // namespace platform
