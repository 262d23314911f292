// The real machine: SDL2 window and renderer, input, cursors, overlays, the
// message box where no display is open, and the shared audio device. The only code of the project
// that talks to SDL.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine_interface/system/system.h"
#include "machines/sdl/sdl_handles.h"

union SDL_Event;
struct SDL_Rect;

namespace platform {

class SynthPreparation;

namespace sdl {
struct Letterbox;
class GlPresenter;
class KeyTranslator;
class PointerGrab;
class WaylandShm;
}  // namespace sdl

struct SdlSystemOptions {
    // Present and UpdatePalette wait for the vertical blank. Off only to measure
    // their own cost.
    bool waitForBlank = true;
    // The synthesiser (its module and soundfont) starts loading on a thread of
    // its own once the audio device is first opened (for the intro's sound,
    // which starts after its first picture) or the display shows its first
    // frame: it does not compete with what brings the first picture to the
    // screen, and opening the MIDI port later waits little or not at all.
    bool prepareMidi = true;
};

class SdlSystem : public System {
public:
    // Throws SystemError when there is no display to talk to at all.
    explicit SdlSystem(SdlSystemOptions options = {});
    ~SdlSystem() override;
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    uint32_t TickMs() override;
    void SleepMs(uint32_t ms) override;
    void BeginTimerPeriod(uint32_t) override {}
    void EndTimerPeriod(uint32_t) override {}

    WindowId CreateWindow(const WindowSettings& settings) override;
    void SetWindowBorder(WindowId window, WindowBorder border) override;
    void ShowWindow(WindowId window, bool visible) override;
    void DestroyWindow(WindowId window) override;
    Point WindowOrigin(WindowId window) override;
    void PresentWindow(WindowId window, const uint32_t* xrgb, int width, int height) override;

    void OpenDisplay(int width, int height, WindowId window = 0) override;
    void CloseDisplay() override;
    void Present(const uint8_t* pixels, int pitch, const Palette& palette) override;
    void UpdatePalette(const Palette& palette) override;

    Point ScreenSize() override;
    Point PointerPosition() override;
    void WarpPointer(Point p) override;
    void ConfinePointer(std::optional<Rect> r) override;
    void SetCursor(const CursorImage* image) override;

    void PollEvents(std::vector<InputEvent>& out) override;

    bool SetOverlay(const Overlay* overlay) override;
    bool ShowSystemMessage(const MessageBoxText& what) override;
    std::string ClipboardText() override;

    bool AttachAudio(AudioSource* source, int& sampleRate) override;
    std::string AudioFailure() const override { return audioFailure_; }
    void DetachAudio(AudioSource* source) override;
    void LockAudio() override;
    void UnlockAudio() override;

    std::unique_ptr<MidiDevice> OpenMidi() override;

    // The icon of every window this machine makes from now on: size x size
    // pixels, 0xAARRGGBB, rows top down.
    void SetIcon(int size, const std::vector<uint32_t>& argb);

    // What the display ended up with, for tests and diagnostics.
    std::string RendererName() const;
    bool SelfPaced() const { return selfPaced_; }
    // The refresh of the monitor the display shows on, which paces its
    // frames; 0 when that monitor tells none (then 60 Hz).
    int RefreshRate() const { return refreshHz_; }

private:
    struct OverlayState;
    struct DesktopWindow;
    DesktopWindow* Desktop(WindowId window);
    // Ours for an SDL window id: the display's holder for the display's window.
    WindowId WindowOf(uint32_t sdlWindowId);
    void RenderDesktop(DesktopWindow& w);
    // Begins the synthesiser's preparation, once.
    void PrepareMidi();
    static void AudioCallback(void* self, uint8_t* stream, int len);
    // Sees each event as SDL queues it, inside SDL's own pumping.
    static int WatchEvent(void* self, SDL_Event* event);

    void ApplyIcon(SDL_Window* window);
    void MakeWindow(const SDL_Rect& bounds, const char* caption, int width, int height);
    void UpdateGeometry();
    void Upload(const Palette& palette);
    void MakeFrameTexture();
    void Render();
    void ShowThroughGl();
    void ShowThroughGl(const std::vector<uint32_t>& picture, bool whole);
    // Watches the first presents for a renderer that waits for the blank itself.
    void ProbeVsync(int64_t before);
    void WaitForBlank(int64_t sinceUs);
    // SDL's display that the rectangle (desktop pixels) shows on, -1 for none.
    int DisplayShowing(const SDL_Rect& r) const;
    // The blank's period follows that display's refresh.
    void PaceByDisplay(int display);
    // The logical pixel under the pointer with the confinement enforced: the
    // pointer is put back inside, except while a dialog of ours is up, which
    // has it to itself (the program still reads it confined).
    Point ReadPointer();
    Point Confined(Point p) const;
    void PutPointer(Point logical);
    // The X grab holds the confinement while no dialog needs the pointer.
    void UpdateGrab();
    void SpanConfinement();
    void ApplyCursor();
    // While the X cursor is hidden for the grab (XWayland), the cursor's
    // picture is drawn into the display where the pointer is, and drawn again
    // when the pointer has moved.
    void DrawCursor();
    void FollowPointer();
    SDL_Cursor* CursorFor(const CursorImage& image);
    SDL_Cursor* Arrow();
    void FreeCursors();
    void CloseAudioIfUnused();

    SdlSystemOptions options_;
    // The video driver draws a window's surface itself (X11), with no renderer.
    bool directSurfaces_ = false;
    // The compositor places every window (Wayland), and nothing tells a
    // client which output has the focus: the game goes full screen on the
    // display where it put the last desktop window shown (the intro).
    bool compositorPlaces_ = false;
    int placedDisplay_ = 0;
    // The monitor the game started on (on X11 the one that held the pointer):
    // the display's and the desktop windows' home.
    Rect monitor_;
    double desktopScale_ = 1;  // what the desktop windows that ask for it take
    sdl::WindowPtr window_;
    sdl::RendererPtr renderer_;
    sdl::TexturePtr frame_;
    sdl::TexturePtr prescaled_;  // the frame at a whole multiple, for sharp-bilinear
    // Instead of the renderer on large screens: the scaling in one pass.
    std::unique_ptr<sdl::GlPresenter> gl_;
    std::vector<uint32_t> argb_;  // the frame through the palette, for gl_
    bool argbChanged_ = false;
    std::vector<uint32_t> glShown_;  // what gl_ last showed, at the game's size
    bool drawWhole_ = false;         // the window lost what was drawn in it
    int width_ = 0, height_ = 0;
    std::unique_ptr<sdl::Letterbox> drawBox_;     // renderer output pixels
    std::unique_ptr<sdl::Letterbox> pointerBox_;  // window pixels
    std::vector<uint8_t> indices_;
    Palette palette_{};

    // Pacing when the renderer does not wait for the blank itself.
    bool selfPaced_ = true;
    int vsyncSamples_ = 0, vsyncBlocked_ = 0;
    int64_t blankOriginUs_ = 0, blankPeriodUs_ = 16667;
    int refreshHz_ = 0;

    std::optional<Rect> confinement_;
    // The confinement in window pixels, worked out when it or the window's
    // geometry changes rather than on every poll.
    std::optional<Rect> grabSpan_;
    std::unique_ptr<sdl::PointerGrab> grab_;
    bool focused_ = true;
    bool messageBoxUp_ = false;
    std::optional<CursorImage> cursorImage_;
    bool pointerOverOverlay_ = false;
    // Made at its first use rather than before the intro's window: finding
    // it in the cursor theme reads several files.
    sdl::CursorPtr arrow_;
    bool arrowTried_ = false;
    SDL_Cursor* shown_ = nullptr;  // arrow_ or one of cursors_
    std::map<std::string, sdl::CursorPtr> cursors_;
    bool cursorDrawn_ = false;
    sdl::TexturePtr drawnCursor_;
    double drawnScale_ = 0;
    int drawnSize_ = 0, drawnHotX_ = 0, drawnHotY_ = 0;
    Point drawnAt_{-1, -1};  // window pixels
    std::unique_ptr<OverlayState> overlay_;
    std::unique_ptr<sdl::KeyTranslator> keys_;
    int iconSize_ = 0;
    std::vector<uint32_t> icon_;

    std::unique_ptr<sdl::WaylandShm> shm_;  // for the desktop windows under Wayland
    bool shmTried_ = false;
    std::map<WindowId, std::unique_ptr<DesktopWindow>> windows_;
    WindowId nextWindow_ = 1;
    WindowId displayHolder_ = 0;
    WindowId shownLast_ = 0;

    sdl::AudioDevice audio_;
    int audioRate_ = 0;
    std::string audioFailure_;
    std::vector<AudioSource*> sources_;
    std::vector<float> scratch_;
    int audioLockDepth_ = 0;
    bool sourcesAsleep_ = false;              // audio thread and audio lock only
    std::unique_ptr<SynthPreparation> midi_;  // while it serves no port yet
    bool midiPrepared_ = false;
};

}  // namespace platform
