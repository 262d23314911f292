// Forms and components: the small window framework the game's two windows
// are written against.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/signal.h"
#include "machine_interface/system/system.h"

namespace platform {

class TObject {
public:
    virtual ~TObject() = default;
    // Runs while the whole object still exists, before its destructors.
    virtual void BeforeDestruction() {}
    // Destroys the object the framework's way: BeforeDestruction, then delete.
    void Free() {
        BeforeDestruction();
        delete this;
    }
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    std::string Name;

protected:
    // Frees the owned components, last made first.
    void DestroyComponents();

private:
    TComponent* owner_;
    // Owned components, destroyed in reverse order of creation.
    std::vector<TComponent*> components_;
};

// A window: its client area's origin in screen pixels, and the machine's
// desktop window (0 while there is none).
struct Window {
    Point clientOrigin;
    WindowId id = 0;
};
using HWND = const Window*;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsDialog };

// Modal results.
inline constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

// Colours a form is painted in.
inline constexpr Rgb clBtnFace{192, 192, 192};
inline constexpr Rgb clBlack{0, 0, 0};
// A colour as the machine's windows take it: 0x00RRGGBB.
constexpr uint32_t Xrgb(Rgb c) {
    return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
}

class TForm : public TComponent {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    // The window goes before the form's parts: the display finalises here,
    // while the handlers it calls still have their whole form.
    void BeforeDestruction() override;

    // Stored settings, read when the window is made at the first showing.
    // Windows are centred on the desktop.
    std::string Caption;
    int ClientWidth = 0;
    int ClientHeight = 0;
    Rgb Color = clBtnFace;
    bool Visible = false;
    // The window takes the desktop's scale (a HiDPI desktop's), its pictures
    // drawn to fill it; the client area keeps its size in the form's pixels.
    bool Scaled = false;

    // Changes the frame of a window already shown too.
    void SetBorderStyle(TFormBorderStyle style);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }

    // Setting it while the form is shown modally ends the modal showing.
    int ModalResult = mrNone;

    std::function<void(TObject*)> OnCreate;
    std::function<void(TObject*)> OnShow;
    std::function<void(TObject*, TCloseAction&)> OnClose;

    HWND Handle() const { return &window_; }
    // Shows a width x height picture of 0x00RRGGBB words at `at` in the client
    // area, the rest of it in the form's colour.
    void PresentClient(Point at, const uint32_t* xrgb, int width, int height);
    void SetClientOrigin(Point p) { window_.clientOrigin = p; }

    // Runs OnCreate; an exception is reported in the standard error box and
    // creation goes on.
    void DoCreate();
    // Makes the window visible: made at the first showing (a window the
    // machine refuses leaves the form without one), OnShow, OnFirstShow at the
    // first showing, shown.
    void Show();
    void Hide();
    // Shows the form and handles messages until ModalResult is set or the
    // window is closed; close requests are the form's meanwhile. Returns the
    // modal result (mrCancel at once for a form without a window, which
    // nothing could close). The window is hidden again.
    int ShowModal();
    // The close request: OnClose decides; closing a modal form ends its
    // showing, closing the main window ends the application.
    void Close();

    // For components that act on the window's first showing and on its
    // destruction (the display initialises and finalises there); destruction
    // tells the newest subscriber first.
    Signal<> OnFirstShow;
    Signal<> OnWindowDestroy;

private:
    void MakeWindow();

    Window window_;
    std::vector<uint32_t> client_;  // what PresentClient last showed
    TFormBorderStyle borderStyle_ = bsNone;
    bool shownOnce_ = false;
    bool windowDestroyed_ = false;
    bool modal_ = false;
    bool closeRequested_ = false;
};

}  // namespace platform
