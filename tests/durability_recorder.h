// Sees the calls that make a file durable (fsync, fdatasync) and put it in
// place (rename), whoever in this process makes them, while a recording lives.
#pragma once

#include <functional>
#include <string>

class DurabilityRecording {
public:
    // Each call as "fsync NAME" or "rename FROM TO", file names without folders.
    explicit DurabilityRecording(std::function<void(const std::string&)> record);
    ~DurabilityRecording();
    DurabilityRecording(const DurabilityRecording&) = delete;
    DurabilityRecording& operator=(const DurabilityRecording&) = delete;
};
