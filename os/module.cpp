#include "os/module.h"

#include <dlfcn.h>
#include <malloc.h>

#include "os/program_file.h"

namespace platform::os {

ProgramModule::ProgramModule(const std::string& file) {
    const std::string folder = ExtractFilePath(ProgramFile());
    if (folder.empty()) {
        error_ = "The program's folder is unknown: " + file + " is not loaded";
        return;
    }
    // Its libraries stay out of the program's own symbol scope.
    handle_ = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = dlerror();
}

ProgramModule::~ProgramModule() {
    if (!handle_) return;
    dlclose(handle_);
    // What the module's libraries freed goes back before the program takes its own.
    malloc_trim(0);
}

void* ProgramModule::Entry(const char* name) {
    if (!handle_) return nullptr;
    void* entry = dlsym(handle_, name);
    if (!entry) error_ = dlerror();
    return entry;
}

}  // namespace platform::os
