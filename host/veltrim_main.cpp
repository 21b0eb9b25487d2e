#include "h/vek_heap_keep.h"
#include "host/host_app.h"
#include "kfm_msg/msg_internal_error.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

namespace {

// The command library sits in the lib folder beside the program's bin folder.
// It is loaded only after the options are read, as the compiler loads the
// fitter libraries, so that their load-time switches come from --ini.
void load_command_library(HOST_APP& app)
{
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path library = exe.parent_path().parent_path() / "lib" / "libveltrim_commands.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        MSG_INTERNAL_ERROR::report(std::string("command library not loaded: ") + (error ? error : library.string()),
                                   "HOST", "host/veltrim_main", __LINE__);
    }
    auto reg = reinterpret_cast<void (*)(HOST_APP&)>(dlsym(handle, "veltrim_register_commands"));
    if (reg == nullptr)
        MSG_INTERNAL_ERROR::report("veltrim_register_commands not found in " + library.string(), "HOST",
                                   "host/veltrim_main", __LINE__);
    reg(app);
}

} // namespace

int main(int argc, char** argv)
{
    // The fitter's passes reuse the memory the last one freed.
    vek_keep_freed_heap();
    HOST_APP app(load_command_library);
    std::vector<std::string> args(argv + 1, argv + argc);
    return app.run(args, std::cout);
}
