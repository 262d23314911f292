/*
 * Reads pixels back from an X server's root window: either a chosen rectangle, turned into an RGB
 * image and polled until a predicate accepts it, or the whole screen over and over on a thread.
 * Each object opens a display connection of its own, so the busy thread shares none with the
 * watcher.
 */
#include "bench/x_watch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace bench {

namespace {

Display* Open(const std::string& name) {
    Display* d = XOpenDisplay(name.c_str());
    if (!d) throw std::runtime_error("cannot open X display " + name);
    return d;
}

double MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

ScreenWatch::ScreenWatch(const std::string& display) : display_(Open(display)) {}

ScreenWatch::~ScreenWatch() {
    XCloseDisplay(static_cast<Display*>(display_));
}

e2e::Image ScreenWatch::Read(int x, int y, int width, int height) {
    auto* d = static_cast<Display*>(display_);
    e2e::Image out;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    // The image stays empty when the read fails; WaitFor takes that as no match and tries again.
    if (!image) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            // Red is in bits 16 to 23, green in 8 to 15, blue in the lowest eight: 0x123456 gives
            // 0x12, 0x34, 0x56.
            out.pixels[size_t(row) * width + col] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        }
    XDestroyImage(image);
    return out;
}

double ScreenWatch::WaitFor(std::chrono::steady_clock::time_point t0, int x, int y, int width,
                            int height, const std::function<bool(const e2e::Image&)>& pred,
                            int timeoutMs) {
    while (MsSince(t0) < timeoutMs) {
        const e2e::Image image = Read(x, y, width, height);
        // Taken before pred runs, so the time pred needs is not in the result.
        const double at = MsSince(t0);
        if (!image.pixels.empty() && pred(image)) return at;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

BusyReader::BusyReader(const std::string& display) : display_(Open(display)) {
    thread_ = std::thread([this] {
        auto* d = static_cast<Display*>(display_);
        const Window root = DefaultRootWindow(d);
        const unsigned w = unsigned(DisplayWidth(d, DefaultScreen(d)));
        const unsigned h = unsigned(DisplayHeight(d, DefaultScreen(d)));
        while (!stop_.load()) {
            if (XImage* image = XGetImage(d, root, 0, 0, w, h, AllPlanes, ZPixmap))
                XDestroyImage(image);
            ++reads_;
        }
    });
}

BusyReader::~BusyReader() {
    // The thread may still be inside a read on this connection, so the display is closed only
    // after the join.
    stop_ = true;
    thread_.join();
    XCloseDisplay(static_cast<Display*>(display_));
}

}  // namespace bench
