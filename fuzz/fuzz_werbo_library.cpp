// The circuit-library text over any bytes. A library that reads must write
// out as text that reads back into the same text.
#include "fuzz_support.h"

#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_library_text.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Reads the input into a library, writes it out, reads that text into a second library and writes
// again, comparing the two written texts. The input itself is not compared, so its layout may
// differ from the writer's. Both libraries are freed through the deleter on a normal return.
struct LIBRARY_DELETER {
    void operator()(WERBO_WAVSIM_LIBRARY* library) const { werbo_wavsim_delete_library(library); }
};
using LIBRARY = std::unique_ptr<WERBO_WAVSIM_LIBRARY, LIBRARY_DELETER>;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    LIBRARY library(werbo_create_wavsim_library());
    std::string error;
    if (!werbo_read_library_text(fuzz_text(data, size), "fuzz.wlb", *library, false, false, error)) return 0;
    const std::string written = werbo_write_library_text(*library);
    LIBRARY again(werbo_create_wavsim_library());
    // Once the input was accepted, a refusal here is a failure, and abort makes libFuzzer record
    // the input.
    if (!werbo_read_library_text(written, "written.wlb", *again, false, false, error)) {
        std::fprintf(stderr, "the written library does not read back: %s\n", error.c_str());
        std::abort();
    }
    if (werbo_write_library_text(*again) != written) {
        std::fprintf(stderr, "the library read back writes another text\n");
        std::abort();
    }
    return 0;
}
