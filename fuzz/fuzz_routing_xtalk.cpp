// A routing crosstalk file over any bytes: read, loaded on KVS10's die and
// queried for the first elements of every victim kind; faults are the
// reader's errors, never crashes.
#include "fuzz_support.h"

#include "h/veltrim_temp_folder.h"
#include "vlg_dev/dev_description_error.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_crosstalk_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"

#include <cstdio>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_quiet_messages();
    static MOLP_DIE_INFO* die = [] {
        auto* d = new MOLP_DIE_INFO("KVS10");
        d->load(MOLP_DIE_DATA_ROUTE, "");
        return d;
    }();
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    if (route == nullptr) return 0;
    std::vector<MOLP_XTALK_VICTIM_RULE> rules;
    try {
        rules = MOLP_CROSSTALK_INFO::read_rules(DEV_JSON_DOCUMENT::parse_text(fuzz_text(data, size), "fuzz.xtalk.json"));
    } catch (const DEV_DESCRIPTION_ERROR&) {
        return 0;
    }
    // A fresh model per input, loaded from the bytes through a file.
    static const VELTRIM_TEMP_FOLDER folder("fuzz_routing_xtalk");
    const std::string file = (folder.path() / "input.xtalk.json").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    MOLP_CROSSTALK_INFO xtalk(die);
    xtalk.load_data_from_yem(die, file);
    std::remove(file.c_str());
    for (const MOLP_XTALK_VICTIM_RULE& rule : rules) {
        int n = 0;
        for (std::uint32_t gid : route->gids(rule.element)) {
            if (++n > 8) break;
            for (const MOLP_AGGRESSOR_INFO& a : xtalk.get_aggressor_info_vector(gid)) xtalk.get_scale_factor_for_aggressor(die, a);
            const MOLP_VICTIM_INFO info = xtalk.get_victim_cap_info(gid);
            for (const MOLP_AGGRESSOR_CAP_INFO& c : info.get_aggressors()) {
                xtalk.get_scale_factor_for_aggressor(die, gid, info, c, MOLP_XTALK_MAX);
                xtalk.get_scale_factor_for_aggressor(die, gid, info, c, MOLP_XTALK_MIN);
            }
        }
    }
    return 0;
}
