// SDL's Wayland driver keeps each cursor's picture in a file it makes in
// XDG_RUNTIME_DIR ("sdl-shared-XXXXXX") and never removes. The compositor and
// SDL hold the file mapped from the moment the cursor is made, so its name can
// go at once, leaving nothing behind however the program ends.
#pragma once

namespace platform::sdl {

// Removes the names of those files that this process has mapped, and no
// other file; nothing where there are none (X11).
void RemoveCursorFileNames();

}  // namespace platform::sdl
