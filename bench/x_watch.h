// X clients of the benchmark's own: one that reads small parts of the screen
// quickly (a whole capture takes milliseconds at 640 x 480 and far longer at
// 3840 x 2160), and one that keeps the server busy reading the whole screen
// back, as a screen recorder or a slow compositor does.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "e2e/harness.h"

namespace bench {

class ScreenWatch {
public:
    explicit ScreenWatch(const std::string& display);  // throws std::runtime_error
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    // The rectangle's pixels now, in screen pixels.
    e2e::Image Read(int x, int y, int width, int height);
    // Reads the rectangle about every millisecond until pred holds: when it
    // first did, in ms since t0, or -1 after timeoutMs.
    double WaitFor(std::chrono::steady_clock::time_point t0, int x, int y, int width, int height,
                   const std::function<bool(const e2e::Image&)>& pred, int timeoutMs);

private:
    void* display_ = nullptr;  // Display*
};

class BusyReader {
public:
    explicit BusyReader(const std::string& display);  // throws std::runtime_error
    ~BusyReader();
    BusyReader(const BusyReader&) = delete;
    BusyReader& operator=(const BusyReader&) = delete;

    // Whole-screen reads done so far.
    long Reads() const { return reads_.load(); }

private:
    void* display_ = nullptr;  // Display*
    std::atomic<bool> stop_{false};
    std::atomic<long> reads_{0};
    std::thread thread_;
};

}  // namespace bench
