// The wire-LUT locations a compile saves for the next one, over any bytes:
// read, and when it reads, written again and read back to the same entries;
// faults are error texts.
#include "fuzz_support.h"

#include "db_r9w/r9w_saved_locations.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    std::istringstream in(fuzz_text(data, size));
    R9W_SAVED_WIRELUT_LOCATIONS read;
    std::string error;
    if (!read.read(in, &error)) {
        if (error.empty() || !read.entries.empty()) std::abort();
        return 0;
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("fuzz_wirelut_locations_" + std::to_string(::getpid()) + ".wirelut");
    if (!read.write(file.string(), &error)) std::abort();
    std::ifstream back(file);
    R9W_SAVED_WIRELUT_LOCATIONS again;
    const bool ok = again.read(back, &error);
    std::filesystem::remove(file);
    if (!ok || again.entries.size() != read.entries.size()) std::abort();
    for (std::size_t i = 0; i < read.entries.size(); ++i) {
        const auto& a = read.entries[i];
        const auto& b = again.entries[i];
        if (a.atom != b.atom || a.output != b.output || a.port_type != b.port_type || a.index != b.index ||
            a.location != b.location)
            std::abort();
    }
    return 0;
}
