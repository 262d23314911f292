/*
 * Runs a TModalDialog over the screen until it closes, polling input about once a millisecond and
 * replacing the overlay when the dialog changes. RunModal returns true for any closed dialog,
 * whatever the answer, and false when the overlay could not be set. CopyToOverlay turns a pixel
 * buffer into such an overlay.
 */
#include "platform/dialogs/modal.h"

#include "platform/app/events.h"
#include "platform/dialogs/virtual_keys.h"

namespace platform {

void CopyToOverlay(const PixelBuffer& picture, Point origin, Overlay& overlay) {
    const int width = picture.Width(), height = picture.Height();
    overlay.x = origin.x;
    overlay.y = origin.y;
    overlay.width = width;
    overlay.height = height;
    // Rows follow each other without padding: at width 340, pixel (5,2) is entry 685.
    overlay.argb.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            overlay.argb[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | picture.RawPixel(x, y);
}

bool RunModal(TModalDialog& dialog) {
    EventHub& events = Events();
    System& machine = Machine();
    events.TakeText();
    events.TakeKeyPresses();
    events.QueryKey(VK_LBUTTON);
    bool wasDown = events.IsDown(VK_LBUTTON);

    // The dialog is the active window as soon as it shows: a close request
    // closes it, not the window under it.
    auto owner = events.CloseRequests.Subscribe([&dialog] { dialog.CloseRequest(); });
    // Leaves before removeOverlay exists, so a refused overlay is not cleared; the dialog itself
    // is still open then.
    if (!machine.SetOverlay(&dialog.Render())) return false;
    struct RemoveOverlay {
        ~RemoveOverlay() { Machine().SetOverlay(nullptr); }
    } removeOverlay;

    while (dialog.IsOpen()) {
        machine.SleepMs(1);
        dialog.TypeText(events.TakeText());
        const bool shift = events.IsDown(VK_SHIFT), ctrl = events.IsDown(VK_CONTROL);
        for (int vk : events.TakeKeyPresses()) dialog.PressKey(vk, shift, ctrl);
        const uint16_t left = events.QueryKey(VK_LBUTTON);
        const bool down = (left & 0x8000) != 0, pressed = (left & 1) != 0;
        const Point at = machine.PointerPosition();
        // A reading of 0x8001 with wasDown set means the button was released and pressed again
        // between two polls, so the old press is ended before the new one starts.
        if (pressed) {
            if (wasDown) dialog.ButtonUp(at);
            dialog.ButtonDown(at, shift);
            if (!down) dialog.ButtonUp(at);
        } else if (wasDown && !down) {
            dialog.ButtonUp(at);
        }
        wasDown = down;
        if (dialog.IsOpen() && dialog.Changed()) machine.SetOverlay(&dialog.Render());
    }
    return true;
}

}  // namespace platform
