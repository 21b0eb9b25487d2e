// Clock period assignments over any bytes: a value is either refused or a
// period of 1 ps up to 10^6 ns.
#include "fuzz_support.h"

#include "vrl_muv/muv_accessories.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int ps = 0;
    if (muv_parse_clock_period(text, ps) && (ps < 1 || ps > 1000000000)) std::abort();
    return 0;
}
