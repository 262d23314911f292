// The one loop that runs our modal dialogs: shown as the machine's overlay
// above the game (before the game's display exists, in a borderless desktop
// window of their own), they take the keyboard, the left button and close
// requests until they close.
#pragma once

#include <string_view>

#include "framework/gdi/pixels.h"
#include "machine_interface/system/system.h"

namespace platform {

// A dialog as the loop sees it. Positions are screen pixels.
class TModalDialog {
public:
    virtual ~TModalDialog() = default;

    virtual bool IsOpen() const = 0;
    // Typed text, UTF-8; only a dialog with a text field takes it.
    virtual void TypeText(std::string_view) {}
    // With the state of Shift and Ctrl as the key went down.
    virtual void PressKey(int vk, bool shift, bool ctrl) = 0;
    // The left button: a button activates when it is pressed and released on it.
    virtual void ButtonDown(Point p, bool shift) = 0;
    virtual void ButtonUp(Point p) = 0;
    virtual void CloseRequest() = 0;

    // The picture for the machine; Changed() tells whether it needs drawing again.
    virtual bool Changed() const = 0;
    virtual const Overlay& Render() = 0;
};

// A dialog's 32-bit picture as the overlay with its top left at origin.
void CopyToOverlay(const PixelBuffer& picture, Point origin, Overlay& overlay);

// The application is leaving (TApplication::Leaving): no dialog shows.
bool ProgramLeaving();

// Runs dialog until it closes; what was typed or clicked before it opened is
// not for it. Throws SystemError, with the dialog untouched, when there is no
// display to show it over and the machine refuses it a window. A program that
// is leaving closes it as a close request does, at once or when it starts to.
void RunModal(TModalDialog& dialog);

}  // namespace platform
