// A timing-routing-delay file over any bytes: read, laid over KVS10's
// routing graph, and every corner looked up on the first edges of every
// kind pair it names; faults are the reader's errors, never crashes.
#include "fuzz_support.h"

#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dspf/dspf_delay_corner.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

// Turns the input into delay data, builds tables from it and the routing graph, then runs lookups
// for each corner and discards the results. The routing graph is shared by all inputs, while the
// delay data and tables are rebuilt for each.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    // Initialised on the first input only; a null result is kept too, and each later input then
    // returns at once.
    static const MOLP_ROUTE_INFO* route = [] {
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        if (die != nullptr && !die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) die->load(MOLP_DIE_DATA_ROUTE, "");
        return die != nullptr ? die->get_route_info() : nullptr;
    }();
    if (route == nullptr) return 0;
    // Only DEV_DESCRIPTION_ERROR counts as a refusal; another exception type would leave the
    // function and end the run as a crash.
    try {
        auto trd = std::make_shared<const DSPF_TRD_DATA>(
            DSPF_TRD_DATA::read(DEV_JSON_DOCUMENT::parse_text(fuzz_text(data, size), "fuzz.trd.json")));
        auto tables = std::make_shared<const DSPF_TRD_TABLES>(trd, route);
        for (const DSPF_TRD_CORNER& c : trd->corners) {
            const DSPF_DELAY_CORNER corner(tables, c);
            for (const DSPF_TRD_TABLE& table : trd->tables) {
                int n = 0;
                for (std::uint32_t gid : route->gids(table.from)) {
                    // Caps the work at eight elements per table: the ninth makes n 9 and leaves
                    // before its lookups.
                    if (++n > 8) break;
                    for (int i = 0; i <= route->get_route_element(gid)->get_fanout_size(); ++i) {
                        DSPF_DELAY d = corner.get_routing_delay_by_molp_index(gid, i, true, table.mode);
                        d.scale_delays_by_scale_factor(DSPF_DELAY_SCALE_FACTOR::for_delays(1.1f));
                        corner.get_data_mode_by_molp_index(gid, i);
                    }
                }
                corner.get_scaling_factor_by_data_mode_and_class(table.mode, 0);
            }
        }
    } catch (const DEV_DESCRIPTION_ERROR&) {
    }
    return 0;
}
