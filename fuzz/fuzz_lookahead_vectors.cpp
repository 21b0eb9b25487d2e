// A stored-lookahead file over any bytes: its framing read, its vectors
// checked against KVS10's grid, and, when they pass, borrowed by a lookahead
// whose every delta lookup and local record is read; faults are the
// reader's errors or refusals, never crashes or reads outside the vectors.
#include "fuzz_support.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_gou_data/gou_lookahead_data.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_die_info.h"
#include "vrl/dax/dax_dem_lookahead.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static MOLP_DIE_INFO* die = [] {
        MOLP_DIE_INFO* d = MOLP_DIE_INFO::get_instance("KVS10");
        return d->load(MOLP_DIE_DATA_TIMING, "") ? d : nullptr;
    }();
    static const std::shared_ptr<const GOU_TIMING_MODEL> model =
        GOU_TIMING_MODEL::get_timing_model("KVS10", 0, 0, nullptr, nullptr, true, false);
    if (die == nullptr || model == nullptr) return 0;
    GOU_LOOKAHEAD_DATA stored;
    try {
        stored = gou_parse_lookahead_data("fuzz.lookahead.bin", data, size);
    } catch (const DEV_DESCRIPTION_ERROR&) {
        return 0;
    }
    const int nx = die->get_place_info()->get_nx();
    const int ny = die->get_place_info()->get_ny();
    const DAX_DEM_STORED_LOOKAHEAD check = dax_dem_check_stored_lookahead(stored.map_data, stored.delay_data, nx, ny, 10);
    // Stored data without delta maps makes the lookahead build them: slow,
    // and no reader's concern.
    if (!check.ok || check.ndelta == 0) return 0;
    const auto with_data = model->with_lookahead_data(std::move(stored.map_data), std::move(stored.delay_data));
    DAX_DEM_LOOKAHEAD_BODY body(false, die);
    body.initialize(with_data.get());
    float sum = 0.0f;
    for (const DAX_DEM_DELTA_KEY& k : body.get_delta_keys())
        for (int dy = 1 - ny; dy < ny; ++dy)
            for (int dx = 1 - nx; dx < nx; ++dx) {
                const int x1 = dx < 0 ? -dx : 0;
                const int y1 = dy < 0 ? -dy : 0;
                if (const DAX_DEM_DELAY* d = body.get_delta_delay(k.element, k.direction, k.long_wires, x1, y1, x1 + dx, y1 + dy))
                    sum += d->max_rise;
                if (const DAX_DEM_DELTA_COST* c = body.get_delta_cost(k.element, k.direction, k.long_wires, x1, y1, x1 + dx, y1 + dy))
                    sum += c->congestion;
            }
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            if (const DAX_DEM_DELAY* d = body.get_local_delay(x, y, x, y)) sum += d->min_rise;
    return sum == 12345.0f ? 1 : 0;
}
