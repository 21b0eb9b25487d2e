// The ini reader over any bytes (through a file, as the program reads it),
// then a few queries of every kind.
#include "fuzz_support.h"

#include "kfm_cfg_ini/cfg_ini.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("veltrim_fuzz_" + std::to_string(::getpid()) + ".ini")).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (cfg_load_ini(path)) {
        cfg_is_on("fit_effort");
        cfg_get_value("a", "default");
        cfg_get_int_value("n", 3);
        cfg_get_float_value("d", 0.5);
    }
    cfg_reset_for_test();
    std::filesystem::remove(path);
    return 0;
}
