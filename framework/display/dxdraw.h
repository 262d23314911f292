// The full-screen display component: 640 x 480 with 8 bits per pixel shown
// through a palette, its back buffer, colour tables, palette update and flip.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/app/forms.h"
#include "framework/display/surface.h"

namespace platform {

struct RGBQUAD {
    uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
    friend bool operator==(const RGBQUAD&, const RGBQUAD&) = default;
};
using TColorTable = std::array<RGBQUAD, 256>;

enum TDXDrawOption : uint32_t {
    doFullScreen = 1 << 0,
    doAllowReboot = 1 << 1,
    doWaitVBlank = 1 << 2,
    doAllowPalette256 = 1 << 3,
    doSystemMemory = 1 << 4,
    doCenter = 1 << 5,
    doFlip = 1 << 6,
    doDirectX7Mode = 1 << 7,
    doHardware = 1 << 8,
    doSelectDriver = 1 << 9,
    do3D = 1 << 10,
};

class TDXDraw : public TComponent {
public:
    // Sits on a form: initialises on the form's first showing and finalises
    // when the form's window goes.
    explicit TDXDraw(TForm* owner);
    ~TDXDraw() override;

    // Stored settings.
    bool AutoInitialize = true;
    bool AutoSize = true;
    uint32_t Options = 0;
    struct {
        int Width = 640, Height = 480, BitCount = 8;
    } Display;
    int SurfaceWidth = 0, SurfaceHeight = 0;

    std::function<void(TObject*)> OnInitialize;
    std::function<void(TObject*)> OnFinalize;
    // Told once the surfaces exist, and before they go, newest listener first
    // (the image list).
    Signal<> OnInitializeSurface;
    Signal<> OnFinalizeSurface;
    // The control's background, covering the form's client area until the
    // display shows and after a display that could not be had.
    Rgb Color = clBlack;

    TColorTable ColorTable{};
    TColorTable DefaultColorTable{};

    bool Initialized() const { return initialized_; }
    bool CanDraw() const { return initialized_ && surface_ && surface_->HasPixels(); }
    TDirectDraw* DDraw() const { return ddraw_.get(); }
    TDirectDrawSurface& Surface() const { return *surface_; }
    HWND Handle() const { return form_->Handle(); }

    // Initialises once per run; a second call does nothing, also after a failure.
    void Initialize();
    void Finalize();
    // Loads the colour table into the hardware palette (static entries kept).
    void UpdatePalette();
    // Presents the back buffer; nothing while not initialised.
    void Flip();

private:
    uint32_t WorkingOptions() const;
    void Release();

    TForm* form_;
    Signal<>::Subscription formShown_, formWindowGoes_;
    bool initializedOnce_ = false;
    bool initialized_ = false;
    bool initializeCalled_ = false;
    bool displayOpen_ = false;
    std::unique_ptr<TDirectDraw> ddraw_;
    TDirectDrawSurface* surface_ = nullptr;  // owned by ddraw_
};

}  // namespace platform

namespace platform {

// The base of a window that carries a full-screen display.
class TDXForm : public TForm {
public:
    using TForm::TForm;
};

}  // namespace platform
