// The standard input dialog: caption, prompt, one edit field, OK and Cancel,
// modal and drawn over the full-screen game as the machine's overlay.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/system/system.h"

namespace platform {

class TDirectDrawSurface;

// Virtual keys the dialog answers to.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_DELETE = 0x2E;

// Windows-1252 text of UTF-8 text: a character that code page cannot hold,
// or a byte that starts no valid sequence, becomes '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// Shows the dialog until OK, Cancel or a close request. OK: true, and value is
// the text as typed (possibly empty). Otherwise false and value is unchanged.
// value is Windows-1252 both ways.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The text as typed on OK; the initial text on Cancel or close.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& initial);

// The dialog's state and looks without its loop, so that what each input does
// can be tested directly. Positions are screen pixels.
class TInputDialog {
public:
    static constexpr int kMaxLength = 255;  // characters in the edit field
    static constexpr int kWidth = 340, kHeight = 124;
    enum class State { Open, Ok, Cancelled };

    TInputDialog(std::string caption, std::string prompt, std::string_view initial, Point screen);
    ~TInputDialog();
    TInputDialog(const TInputDialog&) = delete;
    TInputDialog& operator=(const TInputDialog&) = delete;

    void TypeText(std::string_view utf8);
    void PressKey(int vk);
    // The left button: a button activates when it is pressed and released on it.
    void ButtonDown(Point p);
    void ButtonUp(Point p);
    void CloseRequest();

    State GetState() const { return state_; }
    // The edit field's text, Windows-1252.
    std::string Value() const;
    size_t Length() const { return text_.size(); }
    bool TextSelected() const { return selected_; }

    Rect Bounds() const;
    Rect EditField() const;
    Rect OkButton() const;
    Rect CancelButton() const;

    // The picture for the machine; Changed() tells whether it needs drawing again.
    bool Changed() const { return changed_; }
    const Overlay& Render();

private:
    enum class Target { None, Ok, Cancel };
    Target ButtonAt(Point p) const;
    void Insert(char32_t c);

    std::string caption_, prompt_;
    std::u32string text_;
    bool selected_ = true;
    State state_ = State::Open;
    Point origin_;
    Target held_ = Target::None;
    bool changed_ = true;
    std::unique_ptr<TDirectDrawSurface> surface_;
    Overlay overlay_;
};

}  // namespace platform
