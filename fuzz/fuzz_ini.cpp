// The ini reader over any bytes (through a file, as the program reads it),
// then a few queries of every kind.
#include "fuzz_support.h"

#include "h/veltrim_temp_folder.h"
#include "kfm_cfg_ini/cfg_ini.h"

#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static const VELTRIM_TEMP_FOLDER folder("fuzz_ini");
    static const std::string path = (folder.path() / "input.ini").string();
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
