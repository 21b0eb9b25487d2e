// A design file over any bytes, fitted up to placement: loading, the compile
// of its part and every stage before "early place". Any answer a user can
// get is fine (a refusal, a stage that fails); an internal error or any
// exception the host would show as one is a crash.
#include "fuzz_support.h"

#include "h/veltrim_temp_folder.h"
#include "host/host_app.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

namespace {

// libFuzzer reads the coverage counters of every library it saw load after
// each input; a module the fit unloads at its end would leave it reading
// memory that is gone. Each module in the build's module folder is opened
// once more, never to be unloaded, so that the fit's own loads and unloads
// only count references.
void keep_modules_loaded()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&cfg_reset_for_test), &info) == 0 || info.dli_fname == nullptr) return;
    std::error_code error;
    const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
    if (error) return;
    for (const auto& entry : std::filesystem::directory_iterator(library.parent_path() / "modules", error))
        if (entry.path().extension() == ".so") dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static const bool kept = (keep_modules_loaded(), true);
    static_cast<void>(kept);
    // The fit writes its database files in the working folder.
    static const VELTRIM_TEMP_FOLDER folder("fuzz_fit_prefix");
    static const bool moved = (std::filesystem::current_path(folder.path()), true);
    static_cast<void>(moved);
    const std::string path = (folder.path() / "design.json").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::ostringstream out;
    try {
        host_fit_design(path, std::string(), out, "early place");
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        std::fprintf(stderr, "internal error: %s\n", e.what());
        std::abort();
    } catch (const std::bad_alloc&) {
        // Out of memory is the user's to mend (the host says so); the
        // fuzzer's memory limit finds inputs that need too much.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exception: %s\n", e.what());
        std::abort();
    }
    cfg_reset_for_test();
    std::error_code ignored;
    std::filesystem::remove_all(folder.path() / "db", ignored);
    return 0;
}
