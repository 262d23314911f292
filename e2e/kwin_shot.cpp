// A screenshot of part of KWin's layout, with the pointer drawn in, written
// to standard output as a binary PPM, as grim writes it for sway: through
// KWin's ScreenShot2 interface on the session bus, which hands the raw
// picture over a pipe.
//   morvane_kwin_shot X Y W H
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// QImage's formats that KWin hands out: 32-bit words 0xAARRGGBB.
constexpr uint32_t kRgb32 = 4, kArgb32 = 5, kArgb32Premultiplied = 6;

int Fail(const std::string& why) {
    std::fprintf(stderr, "morvane_kwin_shot: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Fail("usage: morvane_kwin_shot X Y W H");
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const unsigned w = unsigned(std::atoi(argv[3])), h = unsigned(std::atoi(argv[4]));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return Fail(error->message);
    int fds[2];
    if (pipe(fds) != 0) return Fail("pipe");
    GUnixFDList* passed = g_unix_fd_list_new_from_array(&fds[1], 1);  // takes the write end
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        g_variant_new("(iiuua{sv}h)", x, y, w, h, &options, 0), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, 10000, passed, nullptr, nullptr, &error);
    g_object_unref(passed);
    if (!reply) return Fail(error->message);
    GVariant* results = g_variant_get_child_value(reply, 0);
    uint32_t width = 0, height = 0, stride = 0, format = 0;
    g_variant_lookup(results, "width", "u", &width);
    g_variant_lookup(results, "height", "u", &height);
    g_variant_lookup(results, "stride", "u", &stride);
    g_variant_lookup(results, "format", "u", &format);
    if (format != kRgb32 && format != kArgb32 && format != kArgb32Premultiplied)
        return Fail("a picture of QImage format " + std::to_string(format));
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) data.insert(data.end(), buf, buf + n);
    close(fds[0]);
    if (data.size() < size_t(stride) * height) return Fail("a short picture");
    std::printf("P6\n%u %u\n255\n", width, height);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* in = data.data() + size_t(r) * stride;
        for (uint32_t c = 0; c < width; ++c) {
            // Little-endian words: blue, green, red, alpha.
            row[3 * c] = in[4 * c + 2];
            row[3 * c + 1] = in[4 * c + 1];
            row[3 * c + 2] = in[4 * c];
        }
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    return 0;
}
