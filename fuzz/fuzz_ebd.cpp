// Board descriptions (EBD) over any bytes. The reader opens files by path,
// so each input is written to a file in a temporary folder of this process
// first (removed when the process ends). A read either
// succeeds or names a line of the file and a fault, and a failed read leaves
// the library exactly as it was.
#include "fuzz_support.h"

#include "h/veltrim_temp_folder.h"
#include "vrl/zeb/zeb_ibis_parser.h"
#include "vrl_werbo/werbo_library.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static const VELTRIM_TEMP_FOLDER folder("fuzz_ebd");
    static const std::string path = (folder.path() / "input.ebd").string();
    const std::string text = fuzz_text(data, size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    WERBO_WAVSIM_LIBRARY library;
    werbo_wavsim_create_sub_circuit(&library, "OLD");
    ZEB_IBIS_PARSER parser(&library);
    std::ostringstream out;
    parser.set_output_stream(&out);
    const bool read = parser.parse(path);
    if (library.get_sub_circuit("OLD") == nullptr) {
        std::fprintf(stderr, "the reader dropped a sub-circuit it did not make\n");
        std::abort();
    }
    if (read) return 0;
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (parser.get_error_text().empty() || parser.get_error_file() != path || parser.get_error_line() < 1 ||
        parser.get_error_line() > lines) {
        std::fprintf(stderr, "a failed read names no fault or a line outside the file: %d '%s'\n",
                     parser.get_error_line(), parser.get_error_text().c_str());
        std::abort();
    }
    if (library.get_number_of_sub_circuits() != 1) {
        std::fprintf(stderr, "a failed read left sub-circuits behind\n");
        std::abort();
    }
    return 0;
}
