// A ".kwf" routing-constraint file over any bytes: read, and when it reads,
// written again and read back to the same content; faults are messages.
#include "fuzz_support.h"

#include "modules/db_kwf/kwf_text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    std::optional<KWF_TEXT_CONTENT> read = kwf_parse_text(fuzz_text(data, size), "fuzz.kwf");
    if (!read) return 0;
    std::optional<KWF_TEXT_CONTENT> again = kwf_parse_text(kwf_format_text(*read, nullptr), "again.kwf");
    if (!again || again->nets != read->nets || again->kind != read->kind || again->level != read->level) std::abort();
    return 0;
}
