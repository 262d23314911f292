// The game's window as X sees it before SDL shows it: full screen the way a
// window manager reads it when the window first maps (SDL's own switch waits
// for a manager's answer on every start, with or without a manager), and
// mapped by us.
#pragma once

struct SDL_Window;

namespace platform::sdl {

// Marks the unmapped window as full screen (_NET_WM_STATE_FULLSCREEN). False
// when the window is not on X11.
bool MarkFullscreenBeforeMapping(SDL_Window* window);

// The monitor that holds the pointer, as X lists its monitors (a compositor's
// outputs under XWayland, a RandR set-up's monitors): the smallest of those
// that hold it, since a screen's own whole-screen entry holds it too. False
// when SDL is not on X11 or X lists none that holds the pointer.
bool PointerMonitor(int& x, int& y, int& width, int& height);

// The desktop's scale as X11 desktops set it: GDK_SCALE (a whole factor),
// else the Xft.dpi resource over 96 (192 is 2, 144 is 1.5). 1 where neither
// is set or SDL is not on X11; under Wayland the compositor scales our windows.
double DesktopScale();

// Maps the window and waits until it is viewable, asking again every 200 ms
// for at most a second: a window manager still busy with a window just made
// can drop the request, and SDL's own showing would then wait for ever for
// the map. SDL finds the window mapped and waits for nothing. Viewable, not
// only mapped: a reparenting manager (fluxbox) maps its frame later, and the
// server refuses the keyboard focus to a window inside an unmapped frame.
// False when the window is not on X11 or did not become viewable.
bool MapWindow(SDL_Window* window);

// Asks the window manager to make the mapped window full screen
// (_NET_WM_STATE's add message), as well as the mark made before mapping:
// under XWayland a busy sway (paused, as a loaded machine pauses it) now and
// then misses the mark and manages the window as a plain floating one of the
// size it was made at. Adding a state the window has is nothing to a manager.
// False when the window is not on X11.
bool RequestFullscreen(SDL_Window* window);

// Under X11, makes the X errors a window manager's timing can cause (the
// focus refused to a window not yet viewable, a window gone before the
// server read a request on it) a line on standard error instead of the end
// of the process; every other error ends it as before, through the handler
// SDL installed. Installed after SDL's video start, which sets its own.
void TolerateWindowManagerErrors();

// From now on a connection to the X server that breaks (the server gone, the
// session over) ends the process, saying so on the standard error. Xlib's own
// answer is exit(), which would run the program's destructors while its
// other threads go on; the high scores are on the disk as last saved, since
// every entry saves them, so nothing is left to do but go.
void EndOnLostConnection();
// The same end, for a connection of another kind found broken.
[[noreturn]] void EndForLostConnection();

}  // namespace platform::sdl
