// Black-boxing: placement dead zones, free placement locations whose output
// routing elements the chip's routing has nearly cut off. Reported only.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "h/vek_hash_lite.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profile_bins.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_location.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <utility>

namespace {

// Finds unoccupied locations whose output routing elements have few free fanouts left, and prints
// them. Three tables are built in order from the chip: occupied coordinates, used routing ids,
// and, per unused output element, the number of used elements it could have fed. The last table
// needs the first two complete, because they filter what enters it. Elements claimed often enough
// are then judged by the fanouts count_free_re_fanouts still finds. Apart from debug output the
// result goes nowhere, so placement is not changed.
constexpr int k_never_counted = 279;

bool is_output_re(int element) { return element == 282 || element == 283 || element == 284; }

} // namespace

// Counts the fanouts of one routing element that are neither in the used set nor of the element
// type left out of the counting. A result of 0 means that a signal reaching this element could go
// no further.
unsigned count_free_re_fanouts(std::uint32_t gid, const MOLP_ROUTE_INFO* route_info, const BBIC_ID_SET& used)
{
    unsigned free = 0;
    for (auto it = route_info->begin_fanout_gids(gid); it != route_info->end_fanout_gids(gid); ++it) {
        // Bit 31 is set whatever it was before, so 0x00000005 and 0x80000005 both become
        // 0x80000005 before the type query and the lookup in the used set.
        const std::uint32_t fanout = (std::uint32_t(*it) & 0x7FFFFFFFu) | 0x80000000u;
        if (int(route_info->get_dev_element_from_gid(fanout)) == k_never_counted) continue;
        if (used.find(fanout) == used.end()) ++free;
    }
    return free;
}

void detect_placement_dead_zones()
{
    const GEN_PROFILE_SCOPE bin("HOLMA", "detect_placement_dead_zones", nullptr);
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    // A missing design or chip entry is carried on as null, so the single check on crf covers all
    // three before chip is used below.
    KRB_CHIP_DB_ENTRY* chip = design != nullptr ? design->get_chip_db_entry() : nullptr;
    const FOM::FOREST<int, int>* crf = chip != nullptr ? chip->get_crf_re_network() : nullptr;
    if (crf == nullptr) HOLMA_INTERNAL_ERROR("crf", HOLMA_BBIC_SOURCE);
    const KRB_ATOM_NETLIST* netlist = chip->get_atom_netlist();
    if (netlist == nullptr) HOLMA_INTERNAL_ERROR("netlist", HOLMA_BBIC_SOURCE);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) HOLMA_INTERNAL_ERROR("dev_device", HOLMA_BBIC_SOURCE);
    const DEV_DIE_INFO* die = device->get_die_info();
    if (die == nullptr) HOLMA_INTERNAL_ERROR("di", HOLMA_BBIC_SOURCE);
    const MOLP_ROUTE_INFO* route_info = bbic_route_info();

    // Keyed by x and y without the sub-location: one placed atom anywhere at a coordinate marks
    // all of it as occupied.
    VEK_HASH_SET_LITE<std::pair<std::uint32_t, std::uint32_t>> occupied(60);
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom->get_location_index() == 0xFFFFFFFFu) continue;
        DEV_LOCATION location;
        die->get_location(atom->get_location_index(), location);
        occupied.insert({std::uint32_t(location.get_x()), std::uint32_t(location.get_y())});
    }
    // Filled completely before the next walk, which must know for each fanin whether some other
    // node of the network already uses it.
    BBIC_ID_SET used(60);
    for (int node : *crf) used.insert(route_info->get_global_id(0, crf->data(node)));

    // Maps an unused output element to the number of times it appears as a fanin of used elements.
    // If it could feed five elements that other signals now occupy, its count is 5.
    VEK_HASH_LITE<std::uint32_t, unsigned> claims(60);
    for (int node : *crf) {
        const std::uint32_t g = route_info->get_global_id(0, crf->data(node));
        if (int(route_info->get_dev_element_from_gid(g)) == k_never_counted) continue;
        for (auto it = route_info->begin_fanin_gids(g); it != route_info->end_fanin_gids(g); ++it) {
            const std::uint32_t f = *it;
            if (used.find(f) != used.end() || !is_output_re(int(route_info->get_dev_element_from_gid(f)))) continue;
            int x = -1, y = -1;
            route_info->get_driver_location(f, &x, &y);
            // A location that already holds an atom is no longer open to the placer, so its
            // outputs are left out.
            if (occupied.find({std::uint32_t(x), std::uint32_t(y)}) != occupied.end()) continue;
            auto found = claims.find(f);
            if (found == claims.end()) claims.insert(f, 1u);
            else ++found->second;
        }
    }

    unsigned blacklisted = 0;
    {
        const GEN_PROFILE_SCOPE check_bin("HOLMA", "check_output_re_usages", nullptr);
        const bool verbose = cfg_is_on("deadzone_verbose", false);
        const auto threshold = static_cast<unsigned>(cfg_get_int_value("deadzone_threshold", 1));
        const auto effort = static_cast<unsigned>(cfg_get_int_value("deadzone_effort", 5));
        for (const auto& [f, claimed] : claims) {
            // Few claims mean little competition around the element: with the default effort of 5,
            // one claimed 4 times is skipped before its fanouts are walked.
            if (claimed < effort) continue;
            const unsigned free = count_free_re_fanouts(f, route_info, used);
            int x = -1, y = -1;
            route_info->get_driver_location(f, &x, &y);
            const std::string name = route_info->get_name(f);
            if (verbose)
                holma_debug_printf("Output RE at %d, %d (%u:%s) has %u free fanouts (%u claimed)", x, y, f, name.c_str(),
                                   free, claimed);
            unsigned dead = 0;
            // A single free fanout may itself lead nowhere, so the search goes one step further in
            // this case alone. The filter matches the one in count_free_re_fanouts, so dead is at
            // most 1 and the subtraction below cannot wrap.
            if (free == 1)
                for (auto it = route_info->begin_fanout_gids(f); it != route_info->end_fanout_gids(f); ++it) {
                    const std::uint32_t h = (std::uint32_t(*it) & 0x7FFFFFFFu) | 0x80000000u;
                    if (int(route_info->get_dev_element_from_gid(h)) == k_never_counted || used.find(h) != used.end()) continue;
                    if (count_free_re_fanouts(h, route_info, used) == 0) ++dead;
                }
            // With the default threshold of 1, free=2 gives 2 - 0 and passes, while free=1 is
            // listed whether dead is 0 or 1. The look-ahead decides only at threshold 0, where
            // free=1 is listed if dead=1.
            if (free - dead <= threshold) {
                holma_debug_printf("BLACKLIST %d, %d due to RE %u:%s with used=%u disc=%u fanout=%u", x, y, f, name.c_str(),
                                   claimed, dead, free);
                ++blacklisted;
            }
        }
    }
    holma_debug_printf("Blacklisted %u locations for %u interesting REs", blacklisted, claims.size());
}
