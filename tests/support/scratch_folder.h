// A fresh folder under /tmp for one test, removed with everything in it when
// the test ends; with Enter::Yes also the current directory meanwhile, since
// the game keeps hiscores.dat in the current directory.
#pragma once

#include <filesystem>
#include <string>

class ScratchFolder {
public:
    enum class Enter { No, Yes };
    explicit ScratchFolder(const std::string& tag, Enter enter = Enter::No);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};
