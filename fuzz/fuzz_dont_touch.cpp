// The resynthesis don't-touch list over any bytes (through a file, as the
// fitter reads it): every name read is at most 1000 characters.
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
    const VEK_HASH_SET_LITE<std::string> names = holma_resyn_read_dont_touch_names(path);
    for (const std::string& name : names)
        if (name.empty() || name.size() > 1000) std::abort();
    std::filesystem::remove(path);
    return 0;
}
