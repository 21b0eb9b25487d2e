// A timing-model file over any bytes: parsed, then read as models; faults
// are the reader's errors, never crashes.
#include "fuzz_support.h"

#include "vlg_biq/biq_model_file.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    try {
        biq_read_model_file(DEV_JSON_DOCUMENT::parse_text(fuzz_text(data, size), "fuzz.biq.json"));
    } catch (const DEV_DESCRIPTION_ERROR&) {
    }
    return 0;
}
