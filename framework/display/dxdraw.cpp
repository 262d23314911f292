/*
 * Runs the life of a full-screen display for one form: it opens the display, builds the device and
 * back buffer, and presents that buffer through the loaded palette. The form's first showing
 * starts Initialize() when AutoInitialize is set; the loss of the form's window, or the
 * component's own end, runs Finalize(). Release() is the shared teardown, used after a failed
 * start as well. UpdatePalette() and Flip() do nothing outside that span.
 */
#include "framework/display/dxdraw.h"

#include "framework/gdi/canvas.h"
#include "framework/gdi/color.h"
#include "framework/rtl/exceptions.h"
#include "machine_interface/system/system.h"

namespace platform {

namespace {

Palette ToPalette(const TColorTable& table) {
    Palette p{};
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
    return p;
}

}  // namespace

TDXDraw::TDXDraw(TForm* owner) : TComponent(owner), form_(owner) {
    const Palette& statics = StaticPalette();
    for (size_t i = 0; i < ColorTable.size(); ++i)
        ColorTable[i] = {statics[i].b, statics[i].g, statics[i].r, 0};
    DefaultColorTable = ColorTable;
    formShown_ = form_->OnFirstShow.Subscribe([this] {
        if (const WindowId window = form_->Handle()->id) {
            const uint32_t background = Xrgb(Color);
            Machine().PresentWindow(window, &background, 1, 1);
        }
        if (AutoInitialize) Initialize();
    });
    formWindowGoes_ = form_->OnWindowDestroy.Subscribe([this] { Finalize(); });
}

TDXDraw::~TDXDraw() {
    Finalize();
}

uint32_t TDXDraw::WorkingOptions() const {
    // Without 3D the driver-selection options mean nothing.
    if (Options & do3D) return Options;
    return Options & ~(doDirectX7Mode | doHardware | doSelectDriver);
}

void TDXDraw::Initialize() {
    if (initializedOnce_) return;
    initializedOnce_ = true;
    Release();
    try {
        try {
            Machine().OpenDisplay(Display.Width, Display.Height, form_->Handle()->id);
        } catch (const SystemError& e) {
            throw Exception("Display mode cannot be changed (" + std::to_string(Display.Width) +
                                "x" + std::to_string(Display.Height) + " " +
                                std::to_string(Display.BitCount) + "bit)",
                            e.what());
        }
        // Set only once OpenDisplay() has succeeded, so Release() never closes a display that did
        // not open.
        displayOpen_ = true;
        // The display mode change gives the full-screen window the screen's size.
        const Point screen = Machine().ScreenSize();
        form_->ClientWidth = screen.x;
        form_->ClientHeight = screen.y;
        form_->SetClientOrigin({0, 0});
        // Both sizes start at 0, so with AutoSize off they must be set beforehand; a 0 x 0 surface
        // has no pixels and ends in the exception below.
        if (AutoSize) {
            SurfaceWidth = form_->ClientWidth;
            SurfaceHeight = form_->ClientHeight;
        }
        ddraw_ = std::make_unique<TDirectDraw>();
        // The surface registers with ddraw_, which deletes it.
        surface_ = new TDirectDrawSurface(ddraw_.get());
        surface_->SystemMemory = (WorkingOptions() & doSystemMemory) != 0;
        surface_->Create(SurfaceWidth, SurfaceHeight, PixelFormat::Indexed(Display.BitCount));
        if (!surface_->HasPixels()) throw Exception("Surface cannot be made");
        // Loaded before the signal below, because listeners match picture colours against this
        // palette.
        ddraw_->LoadedPalette = WithStaticColours(ToPalette(ColorTable));
        initialized_ = true;
        OnInitializeSurface.Emit();
    } catch (...) {
        Release();
        throw;
    }
    // Set before the handler runs and outside the try block: if OnInitialize throws, the display
    // stays up and Finalize() still calls OnFinalize.
    initializeCalled_ = true;
    if (OnInitialize) OnInitialize(this);
}

void TDXDraw::Finalize() {
    if (!initialized_) return;
    // Handlers and listeners run first, while the device and surfaces still exist.
    if (initializeCalled_ && OnFinalize) OnFinalize(this);
    initializeCalled_ = false;
    OnFinalizeSurface.EmitReversed();
    Release();
}

void TDXDraw::Release() {
    initialized_ = false;
    // Cleared first, since resetting ddraw_ deletes the surface it points to.
    surface_ = nullptr;
    ddraw_.reset();
    if (displayOpen_) {
        displayOpen_ = false;
        Machine().CloseDisplay();
    }
}

void TDXDraw::UpdatePalette() {
    if (!initialized_) return;
    const uint32_t options = WorkingOptions();
    // With doAllowPalette256 the table supplies all 256 entries; otherwise the static colours are
    // put back over it.
    const Palette loaded = (options & doAllowPalette256) ? ToPalette(ColorTable)
                                                         : WithStaticColours(ToPalette(ColorTable));
    ddraw_->LoadedPalette = loaded;
    Machine().UpdatePalette(loaded);
}

void TDXDraw::Flip() {
    if (!CanDraw()) return;
    Machine().Present(surface_->Bits(), surface_->Pitch(), ddraw_->LoadedPalette);
}

}  // namespace platform
