// A module of the program's own (a shared library it loads while it needs
// what is inside), only ever from the program's folder by its full path: a
// module of that name anywhere else, the current folder included, is never
// run. Where the program's folder is unknown nothing is loaded.
#pragma once

#include <string>

namespace platform::os {

class ProgramModule {
public:
    // `file` is the module's name beside the program.
    explicit ProgramModule(const std::string& file);
    // Unloads it and hands the memory its libraries freed back to the system.
    ~ProgramModule();
    ProgramModule(const ProgramModule&) = delete;
    ProgramModule& operator=(const ProgramModule&) = delete;

    // The module's entry of that name; nullptr, with Error() saying why, when
    // it was not loaded or has none.
    void* Entry(const char* name);
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace platform::os
