// Cursors: loading them from the program's resources, and the screen's table
// of cursors with the one that is current.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "machine_interface/system/system.h"

namespace platform {

// A loaded cursor. Resource cursors are shared: loading one again gives the
// same handle, valid for the rest of the run.
using HCURSOR = const CursorImage*;

// The program's own module, whose resources LoadCursor reads.
struct Module {};
using HINSTANCE = const Module*;
extern const HINSTANCE HInstance;

// Cursor resource id of module; nullptr when the module has no such cursor.
HCURSOR LoadCursor(HINSTANCE module, uint32_t id);

// A cursor picture from its text source: optional comment lines starting with
// ';', a line "hotspot X Y", then 32 rows of 32 pixels, '.' transparent, '#'
// black, 'o' white. nullopt when the text is not such a picture.
std::optional<CursorImage> ParseCursor(std::string_view text);

// The screen's cursors by number, and the current one. Number 0 is the
// system's arrow and is always there.
class TScreen {
public:
    static constexpr int32_t crDefault = 0;

    // Entering a handle replaces the one kept under that number; it does not
    // change the pointer even when that number is current.
    std::map<int32_t, HCURSOR> Cursors;

    int32_t Cursor() const { return cursor_; }
    // Shows cursor n (the arrow when the table has no such entry); nothing
    // happens when n is already the current cursor.
    void SetCursor(int32_t n);

    // Back to the table and cursor of a fresh run.
    void Reset();

private:
    int32_t cursor_ = crDefault;
};

extern TScreen* Screen;

}  // namespace platform
