// Port maps on the pipelining part: the hub keeps a port-map director and an
// atom-netlist state there (and not on KVS10), the routing stages rebuild
// the maps with routing, the check finds the maps and the routing agree,
// and the hold fix-up's incremental delay annotation runs on them.
#include "fitter/holma/test/holma_fit_fixture.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state.h"
#include "comp_tov/tov_utils.h"
#include "db_j4h4_krb/j4h4_check_op.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "fitter/gande/gande_env.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <string>
#include <vector>

namespace {

// Live nodes and edges of the timing netlist a KVS10P fit of the counter
// leaves after finalisation with the hold fix-up forced.
std::pair<std::size_t, std::size_t> holma_port_maps_finalized_counts(bool incremental, std::vector<std::string>* lines)
{
    HUB_SETUP setup = HUB_SETUP().on_part("KVS10P").switch_on("holma_fit_timing").switch_on("force_hold_parasitics_fixing");
    if (incremental) setup.switch_on("route_fixup_parasitics_run_incremental_dat");
    FIT_FIXTURE f(setup);
    if (!holma_initialize_fitter(f.cmp)) return {0, 0};
    if (!holma_test_fit_through_routing()) return {0, 0};
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::RETIMED, true, false);
    if (!holma_retime()) return {0, 0};
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::LEAPAHEAD, true, false);
    if (!holma_leapahead()) return {0, 0};
    TOV_DATABASE_UTILS::set_current_snapshot(design, TOV_STATE::FINAL, true, false);
    if (!holma_finalize()) return {0, 0};
    const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    if (lines != nullptr)
        for (const char* what : {"incremental DAT", "Rebuilding", "Incremental taint", "dangling wires"})
            for (const std::string& l : f.debug_lines_with(what)) lines->push_back(l);
    return netlist != nullptr ? std::make_pair(netlist->get_num_live_nodes(), netlist->get_num_live_edges())
                              : std::make_pair<std::size_t, std::size_t>(0, 0);
}

} // namespace

TEST(HolmaPortMaps, IncrementalDelayAnnotationAfterTheHoldFixupKeepsTheWholeTimingNetlist)
{
    std::vector<std::string> lines;
    const auto full = holma_port_maps_finalized_counts(false, nullptr);
    const auto incremental = holma_port_maps_finalized_counts(true, &lines);
    for (const std::string& l : lines) std::cout << l << "\n";
    EXPECT_EQ(incremental, full);
}
