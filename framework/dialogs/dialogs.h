// The standard input dialog: caption, prompt, one edit field, OK and Cancel,
// modal and drawn over the full-screen game as the machine's overlay.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/dialogs/edit_field.h"
#include "framework/dialogs/modal.h"
#include "machine_interface/system/system.h"
#include "machine_interface/system/virtual_keys.h"

namespace platform {

class TDirectDrawSurface;

// Shows the dialog until OK, Cancel or a close request. OK: true, and value is
// the text as typed (possibly empty). Otherwise false and value is unchanged.
// value is Windows-1252 both ways.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The text as typed on OK; the initial text on Cancel or close.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& initial);

// The dialog's state and looks without its loop, so that what each input does
// can be tested directly. Positions are screen pixels.
class TInputDialog : public TModalDialog {
public:
    static constexpr int kMaxLength = 255;  // bytes of Windows-1252 in the edit field
    static constexpr int kWidth = 340, kHeight = 124;
    enum class State { Open, Ok, Cancelled };

    TInputDialog(std::string caption, std::string prompt, std::string_view initial, Point screen);
    ~TInputDialog() override;
    TInputDialog(const TInputDialog&) = delete;
    TInputDialog& operator=(const TInputDialog&) = delete;

    void TypeText(std::string_view utf8) override;
    void PressKey(int vk, bool shift = false, bool ctrl = false) override;
    // A press in the edit field places its caret.
    void ButtonDown(Point p, bool shift = false) override;
    void ButtonUp(Point p) override;
    void CloseRequest() override;

    bool IsOpen() const override { return state_ == State::Open; }
    State GetState() const { return state_; }
    const TEditField& Field() const { return field_; }
    // The edit field's text, Windows-1252.
    const std::string& Value() const { return field_.Text(); }
    size_t Length() const { return field_.Text().size(); }

    Rect Bounds() const;
    Rect EditField() const;
    Rect OkButton() const;
    Rect CancelButton() const;

    bool Changed() const override { return changed_; }
    const Overlay& Render() override;

private:
    enum class Target { None, Ok, Cancel };
    Target ButtonAt(Point p) const;

    std::string caption_, prompt_;
    State state_ = State::Open;
    Point origin_;
    Target held_ = Target::None;
    bool changed_ = true;
    std::unique_ptr<TDirectDrawSurface> surface_;
    TEditField field_;  // in the dialog's own pixels
    Overlay overlay_;
};

}  // namespace platform
