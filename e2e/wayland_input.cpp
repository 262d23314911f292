// A virtual pointer and keyboard on a Wayland compositor, driven by lines on
// standard input, so that a test's input takes the compositor's own path
// (focus, pointer constraints, XWayland) as a mouse's and a keyboard's do;
// wlroots' virtual pointer and keyboard where offered (sway), else KWin's
// fake input:
//   abs X Y W H     pointer to (X, Y) of a W x H layout of all outputs
//   rel DX DY       pointer moved by (DX, DY)
//   button N 1|0    button N (1 left, 2 middle, 3 right) down or up
//   key NAME 1|0    the key whose first symbol is NAME ("Escape", "1", "a")
// Each line is answered "ok" once the compositor has it, or "error ...".
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    org_kde_kwin_fake_input* fake = nullptr;
};

// Called once for each interface the compositor announces. Each is bound at a fixed version,
// whatever newer one is announced; fake input is taken only from version 4 on, which brought its
// keyboard request. A member of Globals still null after main's first roundtrip was not offered.
void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
        g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        g->fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
// Nothing is unbound when an interface goes, but libwayland aborts on an event whose listener
// entry is null, so the function has to exist.
void GlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {Global, GlobalRemove};

// Milliseconds for the time field of the wlr requests: 12 s and 345000000 ns give 12345. The cast
// wraps about every 49.7 days.
uint32_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// A standard US layout, as a plain keyboard has.
struct Keymap {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, xkb_keymap_unref};

    // Has to succeed before Code or Upload, which use keymap without checking it; main leaves when
    // it fails.
    bool Load() {
        if (!context) return false;
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        return keymap != nullptr;
    }
    // The evdev code of the key whose first symbol is the one named; -1 if none.
    int Code(const std::string& name) const {
        // The lookup minds case: "a" and "A" are different symbols.
        const xkb_keysym_t wanted = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (wanted == XKB_KEY_NoSymbol) return -1;
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap.get());
             k <= xkb_keymap_max_keycode(keymap.get()); ++k) {
            const xkb_keysym_t* syms = nullptr;
            // Only the first layout's unshifted level is compared, so "1" finds its key but
            // "exclam" on that same key gives -1. XKB keycodes are evdev codes plus 8: Escape is 9
            // here and is returned as 1.
            if (xkb_keymap_key_get_syms_by_level(keymap.get(), k, 0, 0, &syms) > 0 &&
                syms[0] == wanted)
                return int(k) - 8;
        }
        return -1;
    }
    // Handed to the compositor as a file, as the protocol asks.
    bool Upload(zwp_virtual_keyboard_v1* keyboard) const {
        std::unique_ptr<char, decltype(&std::free)> text(
            xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), std::free);
        if (!text) return false;
        // One more than the text's length, so that the size told to the compositor covers the
        // closing zero.
        const size_t size = std::strlen(text.get()) + 1;
        const int fd = memfd_create("morvane-keymap", MFD_CLOEXEC);
        if (fd < 0) return false;
        // A short write counts as a failure, and then no keymap is sent, as the compositor would
        // be given a truncated text.
        const bool written = write(fd, text.get(), size) == ssize_t(size);
        if (written)
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           uint32_t(size));
        // libwayland duplicates the descriptor when the request is queued, so this one can go
        // before anything is flushed.
        close(fd);
        return written;
    }
};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &g);
    // The compositor announces its interfaces before it answers the roundtrip, so g is filled once
    // this returns; the choice of input path below depends on that.
    wl_display_roundtrip(display);
    Keymap keymap;
    // All three are needed together; when one is missing, pointer and keyboard both go through
    // fake input.
    const bool wlr = g.seat && g.pointers && g.keyboards;
    if ((!wlr && !g.fake) || !keymap.Load()) {
        std::fprintf(stderr, "the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        wlr ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat) : nullptr;
    zwp_virtual_keyboard_v1* keyboard =
        wlr ? zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat)
            : nullptr;
    // The protocol refuses key requests before a keymap is set, so it goes up before the first
    // line is read.
    if (wlr && !keymap.Upload(keyboard)) return 1;
    if (!wlr) org_kde_kwin_fake_input_authenticate(g.fake, "morvane tests", "end-to-end input");
    wl_display_roundtrip(display);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        bool ok = true;
        if (verb == "abs") {
            unsigned x = 0, y = 0, w = 0, h = 0;
            // With wlr the position is a fraction of W x H: 683 384 1366 768 is the middle of the
            // layout. Fake input takes X and Y alone, but the line needs all four numbers on
            // either path.
            ok = bool(in >> x >> y >> w >> h);
            if (ok && wlr) {
                zwlr_virtual_pointer_v1_motion_absolute(pointer, NowMs(), x, y, w, h);
                // The frame ends a group of pointer events; the compositor may hold the motion
                // back until it comes.
                zwlr_virtual_pointer_v1_frame(pointer);
            } else if (ok) {
                // In the layout's own pixels.
                org_kde_kwin_fake_input_pointer_motion_absolute(g.fake, wl_fixed_from_int(int(x)),
                                                                wl_fixed_from_int(int(y)));
            }
        } else if (verb == "rel") {
            double dx = 0, dy = 0;
            ok = bool(in >> dx >> dy);
            if (ok && wlr) {
                zwlr_virtual_pointer_v1_motion(pointer, NowMs(), wl_fixed_from_double(dx),
                                               wl_fixed_from_double(dy));
                zwlr_virtual_pointer_v1_frame(pointer);
            } else if (ok) {
                org_kde_kwin_fake_input_pointer_motion(g.fake, wl_fixed_from_double(dx),
                                                       wl_fixed_from_double(dy));
            }
        } else if (verb == "button") {
            int n = 0, down = 0;
            // The range is checked before codes is indexed with n - 1: 3 reads codes[2], the right
            // button, and 4 is answered with an error.
            ok = bool(in >> n >> down) && n >= 1 && n <= 3;
            const uint32_t codes[] = {BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};
            const uint32_t state =
                down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
            if (ok && wlr) {
                zwlr_virtual_pointer_v1_button(pointer, NowMs(), codes[n - 1], state);
                zwlr_virtual_pointer_v1_frame(pointer);
            } else if (ok) {
                org_kde_kwin_fake_input_button(g.fake, codes[n - 1], state);
            }
        } else if (verb == "key") {
            std::string name;
            int down = 0;
            ok = bool(in >> name >> down);
            // An unreadable line and a name without a key both end as -1, so one test covers both.
            const int code = ok ? keymap.Code(name) : -1;
            ok = code >= 0;
            const uint32_t state =
                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
            if (ok && wlr)
                zwp_virtual_keyboard_v1_key(keyboard, NowMs(), uint32_t(code), state);
            else if (ok)
                org_kde_kwin_fake_input_keyboard_key(g.fake, uint32_t(code), state);
        } else {
            ok = false;
        }
        // Requests may only be buffered until now. The roundtrip sends them and waits until the
        // compositor has processed them, which is what lets "ok" mean that the input has arrived.
        // It fails when the connection is lost, a protocol error included.
        if (wl_display_roundtrip(display) < 0) {
            std::cout << "error: the compositor is gone" << std::endl;
            return 1;
        }
        // std::endl flushes, without which a test reading through a pipe could wait for an answer
        // still in the buffer. A rejected line does not end the loop.
        std::cout << (ok ? "ok" : "error: " + line) << std::endl;
    }
    if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
    if (keyboard) zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_disconnect(display);
    return 0;
}
