// A device description over any bytes: parsed, then read as a part record
// and as a whole device; faults are messages.
#include "fuzz_support.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_description_reader.h"
#include "vlg_dev/dev_json_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    DEV_JSON_DOCUMENT document;
    try {
        document = DEV_JSON_DOCUMENT::parse_text(fuzz_text(data, size), "fuzz.json");
    } catch (const DEV_DESCRIPTION_ERROR&) {
        return 0;
    }
    DEV_PART_RECORD record;
    DEV_DESCRIPTION_READER::read_part_record(document, record);
    DEV_DESCRIPTION_READER::read_device(document);
    return 0;
}
