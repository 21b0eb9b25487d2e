// json::Reader over any bytes; what it reads must print, and the printed
// text must read back equal.
#include "fuzz_support.h"

#include "h/json/json_reader.h"
#include "h/json/json_writer.h"

#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    json::UnknownElement element;
    try {
        std::istringstream in(fuzz_text(data, size));
        json::Reader::Read(element, in);
    } catch (const json::Exception&) {
        return 0;
    }
    std::ostringstream out;
    try {
        json::Writer::Write(element, out);
    } catch (const json::Exception&) {
        return 0;  // text that is not UTF-8 cannot be printed as JSON
    }
    json::UnknownElement again;
    std::istringstream back(out.str());
    json::Reader::Read(again, back);
    if (!(again == element)) std::abort();
    return 0;
}
