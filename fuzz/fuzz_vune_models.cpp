// A switch-model library over any bytes: parsed, read, loaded for its first
// corner and one driver evaluated; faults are the reader's errors, never
// crashes.
#include "fuzz_support.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vrl_vune/vune_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    try {
        const DEV_JSON_DOCUMENT document = DEV_JSON_DOCUMENT::parse_text(fuzz_text(data, size), "fuzz.vune.json");
        const VUNE_MODEL_DATA models = VUNE_MODEL_DATA::read(document);
        VUNE_ENGINE engine;
        engine.load_document(document, 0, models.corners.front().timing_model, models.corners.front().model_type);
        if (engine.get_num_switch_models() > 0) {
            VUNE_PI_MODEL pi;
            pi.c_near = 5e-15;
            VUNE_DELAY_SLEW result;
            engine.evaluate_driver_delay(0, engine.get_vdd_from_model(), pi, VUNE_TRANSITION_RISING, 20e-12, result, nullptr);
        }
    } catch (const DEV_DESCRIPTION_ERROR&) {
    }
    return 0;
}
