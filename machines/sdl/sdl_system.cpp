// The machine's making and end, its clock and sleeps, the clipboard and the
// synthesiser; windows, display, pointer, events and audio have files of
// their own.
#include "machines/sdl/sdl_system.h"

#include <SDL.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "machines/fluidsynth/synth_loader.h"
#include "machines/sdl/gl_presenter.h"
#include "machines/sdl/sdl_helpers.h"
#include "machines/sdl/sdl_system_parts.h"
#include "machines/sdl/wayland_window.h"
#include "machines/sdl/x11_pointer_grab.h"
#include "machines/sdl/x11_window.h"

namespace platform {

int64_t NowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void SleepUntilUs(int64_t deadlineUs) {
    timespec ts{};
    ts.tv_sec = deadlineUs / 1000000;
    ts.tv_nsec = (deadlineUs % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void FailWithSdlError(const std::string& what) {
    throw SystemError(what + " (" + SDL_GetError() + ")");
}

namespace {
constexpr const char* kWindowClass = "morvane";

// Whether the session has a bus to talk to: one named, or the user's own at
// $XDG_RUNTIME_DIR/bus, where libdbus looks when none is named.
bool SessionBusKnown() {
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named && *named) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime && *runtime && stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
           S_ISSOCK(st.st_mode);
}
}  // namespace

SdlSystem::SdlSystem(SdlSystemOptions options)
    : options_(options),
      drawBox_(std::make_unique<sdl::Letterbox>()),
      pointerBox_(std::make_unique<sdl::Letterbox>()),
      keys_(std::make_unique<sdl::KeyTranslator>()) {
    // Closing the window is a request the game answers, not the end of SDL.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Another window (a message box) taking the focus must not minimise the game.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // SDL's capture of the mouse while a button is down would end the
    // confinement's grab at every release.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // The click that focuses the window is a click of the game too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // SDL would make Ctrl+C and SIGTERM a quit event, which reads as a close;
    // the program catches them itself (os::CatchEndSignals) and leaves
    // from every state, dialogs and the intro included.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The windows' class (X11 WM_CLASS, Wayland app id) is the desktop entry's
    // StartupWMClass, so that docks show the game's name and icon for them.
    setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
    // SDL asks the session bus for the screen saver and input methods. Where
    // there is none, libdbus would start one (dbus-launch --autolaunch): its
    // daemon outlives the game, and as another user it costs seconds before
    // the intro. An address of no known kind makes it give up at once.
    if (!SessionBusKnown()) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // On a Wayland desktop SDL would take XWayland, where the pointer can be
    // held only in the whole window, or, with the X cursor hidden, only by
    // following relative motion, which leaves a tablet's or a remote
    // desktop's pointer still. On Wayland itself the compositor holds every
    // pointer in the area; the game's own pointer moves do nothing there.
    const bool native = !std::getenv("SDL_VIDEODRIVER") && sdl::WaylandConfinesPointers();
    if (native) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!started && native) {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
    }
    if (!started) {
        throw SystemError(std::string("Unable to open the display: ") + SDL_GetError());
    }
    sdl::EndOnLostConnection();
    // Without a display SDL falls back to drivers that show nothing; a game
    // nobody can see would wait for ever. Only asking for them by name gets them.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
        !std::getenv("SDL_VIDEODRIVER")) {
        SDL_Quit();
        throw SystemError("Unable to open the display: no X11 or Wayland display is available");
    }
    // Under X11 the desktop windows (the intro, early message boxes) draw
    // straight into X: through a renderer each would load OpenGL, which on a
    // software rasteriser costs much memory and time before the intro can show.
    // Wayland's driver has no framebuffer of its own: there they go through
    // shared memory of ours (sdl::ShmPicture), or where that cannot be had
    // through the renderer SDL makes for a window surface.
    directSurfaces_ = driver == "x11";
    sdl::TolerateWindowManagerErrors();
    compositorPlaces_ = driver == "wayland";
    if (directSurfaces_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int x = 0, y = 0, w = 0, h = 0;
    if (!sdl::PointerMonitor(x, y, w, h)) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(0, &bounds) == 0)
            x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    }
    monitor_ = {x, y, x + w, y + h};
    desktopScale_ = sdl::DesktopScale();
}

SdlSystem::~SdlSystem() {
    // Everything SDL made goes before SDL itself.
    CloseDisplay();
    windows_.clear();
    shm_.reset();
    sources_.clear();
    audioLockDepth_ = 0;
    audio_.Close();
    arrow_.reset();
    SDL_Quit();
}

uint32_t SdlSystem::TickMs() {
    return uint32_t(uint64_t(NowUs()) / 1000);
}

void SdlSystem::SleepMs(uint32_t ms) {
    // Relative: a wait's pass reads the clock once, in the game's own check.
    timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

bool SdlSystem::ShowSystemMessage(const MessageBoxText& what) {
    // SDL draws its X11 box with the X server's own fonts; its Wayland one
    // runs zenity, which the game does not depend on.
    if (std::string_view(SDL_GetCurrentVideoDriver()) != "x11") return false;
    const Uint32 kind = (what.flags & 0xF0) == kMbIconError     ? SDL_MESSAGEBOX_ERROR
                        : (what.flags & 0xF0) == kMbIconWarning ? SDL_MESSAGEBOX_WARNING
                                                                : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(kind, what.caption.c_str(), what.text.c_str(), nullptr) == 0;
}

std::string SdlSystem::ClipboardText() {
    char* text = SDL_GetClipboardText();  // never null: empty when there is none
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

void SdlSystem::PrepareMidi() {
    if (!options_.prepareMidi || midiPrepared_) return;
    midiPrepared_ = true;
    midi_ = std::make_unique<SynthPreparation>(kAudioRate);
}

std::unique_ptr<MidiDevice> SdlSystem::OpenMidi() {
    // The one preparation serves the first opening only.
    PrepareMidi();
    std::unique_ptr<SynthPreparation> prepared = std::move(midi_);
    if (!prepared) prepared = std::make_unique<SynthPreparation>(kAudioRate);
    try {
        return prepared->Open(*this);
    } catch (...) {
        CloseAudioIfUnused();  // kept open for the synthesiser, which failed
        throw;
    }
}

}  // namespace platform
