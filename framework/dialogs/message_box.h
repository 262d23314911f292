// The message box of our own, in the look of the name dialog: caption bar,
// the icon its flags ask for, the text wrapped, and an OK button that has the
// focus. Modal, drawn over the full-screen game as the machine's overlay, or
// before the game's display exists in a desktop window of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/dialogs/modal.h"
#include "machine_interface/system/system.h"

namespace platform {

class TDirectDrawSurface;

// Shows the box until it is dismissed. Where no desktop window can be had
// either, the text and caption go to the standard error.
void RunMessageBox(const std::string& text, const std::string& caption, uint32_t flags);

// The box's state and looks without its loop. Positions are screen pixels.
class TMessageBox : public TModalDialog {
public:
    // Lines are wrapped within this many pixels, or the screen's width less
    // the box's frame, margins and icon where that is narrower; a paragraph
    // past six lines, and the whole text past the screen's height, keeps its
    // first and last lines with an ellipsis line between.
    static constexpr int kTextWidth = 320;
    static constexpr int kIconSize = 32;

    TMessageBox(MessageBoxText what, Point screen);
    ~TMessageBox() override;
    TMessageBox(const TMessageBox&) = delete;
    TMessageBox& operator=(const TMessageBox&) = delete;

    // Return, Space and Escape dismiss the box, as does a close request.
    void PressKey(int vk, bool shift, bool ctrl) override;
    void ButtonDown(Point p, bool shift = false) override;
    void ButtonUp(Point p) override;
    void CloseRequest() override;
    bool IsOpen() const override { return open_; }

    const std::vector<std::string>& Lines() const { return lines_; }
    Rect Bounds() const;
    // Empty when the flags ask for no icon.
    Rect Icon() const;
    // The wrapped text's lines, top to bottom.
    Rect Text() const;
    Rect OkButton() const;

    bool Changed() const override { return changed_; }
    const Overlay& Render() override;

private:
    MessageBoxText what_;
    std::unique_ptr<TDirectDrawSurface> surface_;
    std::vector<std::string> lines_;
    int width_ = 0, height_ = 0, lineHeight_ = 0;
    Rect icon_, text_, ok_;  // the box's own pixels
    Point origin_;
    bool open_ = true, held_ = false, changed_ = true;
    Overlay overlay_;
};

}  // namespace platform
