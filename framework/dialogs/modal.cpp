#include "framework/dialogs/modal.h"

#include <vector>

#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "machine_interface/system/virtual_keys.h"

namespace platform {

void CopyToOverlay(const PixelBuffer& picture, Point origin, Overlay& overlay) {
    const int width = picture.Width(), height = picture.Height();
    overlay.x = origin.x;
    overlay.y = origin.y;
    overlay.width = width;
    overlay.height = height;
    overlay.argb.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            overlay.argb[size_t(y) * size_t(width) + size_t(x)] =
                0xFF000000u | picture.RawPixel(x, y);
}

namespace {

// Where the dialog shows: the overlay above the display, or, with no display
// open, a borderless window of the picture's size centred on the desktop.
class Stage {
public:
    explicit Stage(const Overlay& first) {
        System& machine = Machine();
        if (machine.SetOverlay(&first)) return;
        window_ = machine.CreateWindow({first.box ? first.box->caption : std::string(), first.width,
                                        first.height, WindowBorder::None, first.box});
        offset_ = {first.x, first.y};
        Show(first);
        machine.ShowWindow(window_, true);
    }
    ~Stage() {
        if (window_)
            Machine().DestroyWindow(window_);
        else
            Machine().SetOverlay(nullptr);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    void Show(const Overlay& picture) {
        if (!window_) {
            Machine().SetOverlay(&picture);
            return;
        }
        xrgb_.resize(picture.argb.size());
        for (size_t i = 0; i < xrgb_.size(); ++i) xrgb_[i] = picture.argb[i] & 0xFFFFFFu;
        Machine().PresentWindow(window_, xrgb_.data(), picture.width, picture.height);
    }
    // The pointer in the dialog's screen pixels; in a window of its own it is
    // taken relative to wherever the window ended up.
    Point Pointer() const {
        System& machine = Machine();
        Point p = machine.PointerPosition();
        if (!window_) return p;
        const Point origin = machine.WindowOrigin(window_);
        return {p.x - origin.x + offset_.x, p.y - origin.y + offset_.y};
    }

private:
    WindowId window_ = 0;
    Point offset_;  // the dialog's top left in its own positions
    std::vector<uint32_t> xrgb_;
};

}  // namespace

bool ProgramLeaving() {
    return Application && Application->Leaving();
}

void RunModal(TModalDialog& dialog) {
    // A program that is leaving shows no dialog: each ends as its close would.
    if (ProgramLeaving()) {
        dialog.CloseRequest();
        return;
    }
    EventHub& events = Events();
    events.TakeText();
    events.TakeKeyPresses();
    events.QueryKey(VK_LBUTTON);
    bool wasDown = events.IsDown(VK_LBUTTON);

    // The dialog is the active window as soon as it shows: a close request
    // closes it, not the window under it.
    auto owner = events.CloseRequests.Subscribe([&dialog] { dialog.CloseRequest(); });
    Stage stage(dialog.Render());

    while (dialog.IsOpen()) {
        Sleep(1);  // the game's sleep, after which the input gathered is stale
        dialog.TypeText(events.TakeText());
        const bool shift = events.IsDown(VK_SHIFT), ctrl = events.IsDown(VK_CONTROL);
        for (int vk : events.TakeKeyPresses()) dialog.PressKey(vk, shift, ctrl);
        const uint16_t left = events.QueryKey(VK_LBUTTON);
        const bool down = (left & 0x8000) != 0, pressed = (left & 1) != 0;
        const Point at = stage.Pointer();
        if (pressed) {
            if (wasDown) dialog.ButtonUp(at);
            dialog.ButtonDown(at, shift);
            if (!down) dialog.ButtonUp(at);
        } else if (wasDown && !down) {
            dialog.ButtonUp(at);
        }
        wasDown = down;
        if (Application && Application->Terminated) dialog.CloseRequest();
        if (dialog.IsOpen() && dialog.Changed()) stage.Show(dialog.Render());
    }
}

}  // namespace platform
