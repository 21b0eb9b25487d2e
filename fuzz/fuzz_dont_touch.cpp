// The resynthesis don't-touch list over any bytes (through a file, as the
// fitter reads it): every name read is at most 1000 bytes and holds no NUL;
// a refused list gives no names.
#include "fuzz_support.h"

#include "fitter/holma/holma_resyn.h"
#include "h/veltrim_temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static const VELTRIM_TEMP_FOLDER folder("fuzz_dont_touch");
    static const std::string path = (folder.path() / "dont_touch.txt").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    VEK_HASH_SET_LITE<std::string> names;
    const bool read = holma_resyn_read_dont_touch_names(path, names);
    if (!read && !names.empty()) std::abort();
    for (const std::string& name : names)
        if (name.empty() || name.size() > HOLMA_RESYN_MAX_DONT_TOUCH_NAME || name.find('\0') != std::string::npos)
            std::abort();
    std::filesystem::remove(path);
    return 0;
}
