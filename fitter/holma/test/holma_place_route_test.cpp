#include "fitter/holma/test/holma_fit_fixture.h"
#include "kfm_msg/msg_test_support.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_validate_re_netlist_op.h"
#include "h/veltrim_source_dir.h"
#include "fitter/holma/holma_postroute_ops.h"
#include "fitter_vosk/vosk_netlist_ops.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_vpr20k_facade.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

HUB_SETUP setup_for(const std::string& design, const std::string& part)
{
    HUB_SETUP setup;
    setup.design = design;
    setup.part = part;
    return setup;
}

bool is_device_atom(const KRB_ATOM_NODE* atom)
{
    return atom->get_atom_type() != KRB_ATOM_BLACKBOX_ENUM && atom->get_atom_type() != KRB_ATOM_BOUNDARY_PORT_ENUM;
}

// Walks the fit's results from the chip entry, the device view and the
// routing graph alone: every device atom on a legal site inside its
// constraint, no site twice; every route a tree of graph edges, no element
// in two trees; every sink terminal the routing names sits below the root
// that carries its driver; every connection from a block with routing
// elements out of it to a block with routing elements into it is routed
// (I/O pads and their buffers included).
void expect_legal_fit(const std::string& design)
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    const GANDE_DEVICE* device = env->get_device();
    const MOLP_PLACE_INFO* place = device->get_place_info();
    std::set<std::uint32_t> taken;
    for (KRB_ATOM_NODE* atom : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!is_device_atom(atom)) continue;
        // Only atoms of a type no block of the device accepts stay unplaced.
        bool has_site = false;
        for (std::size_t b = 0; b < place->get_num_blocks() && !has_site; ++b)
            has_site = device->can_atom_type_be_placed_at_gid(atom->get_wysiwyg_type(), static_cast<std::uint32_t>(b));
        if (!has_site) {
            EXPECT_FALSE(atom->is_placed()) << design << ": " << atom->get_string_hpath();
            continue;
        }
        ASSERT_TRUE(atom->is_placed()) << design << ": " << atom->get_string_hpath();
        const std::uint32_t gid = atom->get_location_index();
        EXPECT_TRUE(device->can_atom_type_be_placed_at_gid(atom->get_wysiwyg_type(), gid))
            << design << ": " << atom->get_string_hpath();
        EXPECT_TRUE(taken.insert(gid).second) << design << ": two atoms at one site";
        const BOXAL_LOCKED_CONSTRAINT locked =
            env->get_design()->get_atom_location_constraint(atom->get_id()).get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        const MOLP_PLACE_BLOCK* block = place->get_place_block(gid);
        if (!locked.is_empty()) {
            EXPECT_TRUE(locked.does_contain(block->get_x(), block->get_y()))
                << design << ": " << atom->get_string_hpath() << " outside " << locked.get_descriptive_location_string();
        }
    }

    const KRB_RE_ROUTING* routing = chip->get_routing();
    ASSERT_NE(routing, nullptr) << design;
    const MOLP_ROUTE_GRAPH* graph =
        YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info()->get_route_graph(0);
    std::set<int> used;
    std::map<const KRB_ATOM_ITERM*, int> sink_node; // routing node id
    for (const KRB_RE_ROUTING_NODE& node : routing->nodes()) {
        EXPECT_TRUE(used.insert(node.get_route_graph_id()).second) << design << ": element in two routes";
        const KRB_RE_ROUTING_NODE parent = routing->get_parent(node);
        if (parent.is_valid()) {
            EXPECT_GE(graph->get_molp_route_element(std::uint32_t(parent.get_route_graph_id()))
                          ->find_fanout_edge(node.get_global_id()),
                      0)
                << design << ": no edge";
        }
        const KRB_RE_NODE* re_node = chip->get_re_netlist()->find_node(node.get_global_id());
        ASSERT_NE(re_node, nullptr);
        for (const KRB_ATOM_ITERM* iterm : re_node->get_iterms()) sink_node[iterm] = node.get_id();
    }
    EXPECT_EQ(chip->get_crf_re_network()->num_nodes(), routing->size()) << design;
    for (auto& [iterm, id] : sink_node) {
        KRB_RE_ROUTING_NODE at(id, routing->get_forest().data(id));
        while (routing->get_parent(at).is_valid()) at = routing->get_parent(at);
        const KRB_ATOM_OTERM* root_oterm = chip->get_re_netlist()->find_node(at.get_global_id())->get_single_oterm();
        ASSERT_NE(root_oterm, nullptr) << design;
        bool drives = false;
        for (KRB_ATOM_ITERM* fanout : root_oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) drives = drives || fanout == iterm;
        EXPECT_TRUE(drives) << design << ": a sink under another net's root";
    }
    EXPECT_FALSE(sink_node.empty()) << design;

    // Blocks with elements out of them and into them, by the graph's edges.
    const MOLP_ROUTE_INFO* route = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
    std::set<MOLP_GID> leaves, entered;
    for (std::uint32_t n = 0; n < route->get_node_count(); ++n) {
        const MOLP_GID owner = route->get_blc_place_block_gid(molp_router_gid(n));
        if (owner == MOLP_ILLEGAL_GID) continue;
        if (graph->get_molp_route_element(n)->get_fanout_size() > 0) leaves.insert(owner);
        else entered.insert(owner);
    }
    // The block whose elements an atom's site uses: its own or its nearest
    // container's that has some.
    auto port_block = [&](const KRB_ATOM_NODE* atom, const std::set<MOLP_GID>& with) {
        for (const MOLP_PLACE_BLOCK* b = place->get_place_block(atom->get_location_index()); b != nullptr;
             b = b->get_container_block())
            if (with.count(b->get_global_id()) != 0) return true;
        return false;
    };
    int pad_connections = 0;
    for (KRB_ATOM_NODE* atom : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!is_device_atom(atom) || !atom->is_placed() || !port_block(atom, leaves)) continue;
        for (KRB_ATOM_OTERM* oterm : atom->oterms())
            for (KRB_ATOM_ITERM* iterm : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
                const KRB_ATOM_NODE* sink = iterm->get_node();
                if (!is_device_atom(sink) || !sink->is_placed() || !port_block(sink, entered)) continue;
                EXPECT_EQ(sink_node.count(iterm), 1u)
                    << design << ": " << atom->get_string_hpath() << " -> " << sink->get_string_hpath() << " is not routed";
                pad_connections += atom->is_io_pad() || sink->is_io_pad() ? 1 : 0;
            }
    }
    EXPECT_GT(pad_connections, 0) << design;
}

} // namespace

TEST(HolmaPlaceRoute, EveryExampleDesignIsPlacedAndRoutedLegally)
{
    const std::pair<const char*, const char*> designs[] = {
        {"counter", "KVS10"}, {"io_split", "KVS10"}, {"io_heavy", "MDS20"}, {"partitioned", "MDS20"}};
    for (auto [design, part] : designs) {
        FIT_FIXTURE f(setup_for(design, part));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp)) << design;
        int failed = -1;
        EXPECT_TRUE(holma_test_fit_through_routing(&failed)) << design << ": stage " << failed;
        for (const MSG_RECORD& r : f.capture.messages) {
            EXPECT_NE(r.severity, 'E') << design << ": " << r.text;
            // The parts have blocks for every atom of the examples (PLLs,
            // clock buffers, pseudo-differential outputs included).
            EXPECT_NE(r.id, int(BOXAL_PLACER::MSG_ID_NO_SITE_FOR_TYPE)) << design << ": " << r.text;
        }
        expect_legal_fit(design);
        const auto* vpr = dynamic_cast<const BOXAL_VPR20K_FACADE*>(BOXAL_ENV::get_vpr_facade());
        ASSERT_NE(vpr, nullptr);
        EXPECT_NE(vpr->get_summary().find("routing elements used: "), std::string::npos) << vpr->get_summary();
    }
}

TEST(HolmaPlaceRoute, TheDesignMadeToConflictStopsWithItsErrorsBeforePlacement)
{
    FIT_FIXTURE f(setup_for("regions", "KVS10"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    int failed = -1;
    EXPECT_FALSE(holma_test_fit_through_routing(&failed));
    EXPECT_EQ(failed, 2); // loading the user constraints
    std::string errors;
    for (const MSG_RECORD& r : f.capture.messages)
        if (r.severity == 'E') errors += r.text + "\n";
    EXPECT_NE(errors.find("multiple location assignments"), std::string::npos) << errors;
    EXPECT_EQ(GANDE_ENV::get_env()->get_chip_db_entry()->get_routing(), nullptr);
}

TEST(HolmaPlaceRoute, TheSameSeedGivesTheSameRoutingByteForByte)
{
    std::vector<std::string> dumps;
    for (int run = 0; run < 2; ++run) {
        FIT_FIXTURE f(setup_for("io_split", "KVS10"));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        std::ostringstream dump;
        GANDE_ENV::get_env()->get_chip_db_entry()->get_routing()->debug_dump(dump);
        dumps.push_back(dump.str());
    }
    EXPECT_FALSE(dumps[0].empty());
    EXPECT_EQ(dumps[0], dumps[1]);
}

// Runs in a process of its own (see CMakeLists.txt): placing this design
// after other fits in one process can stop in the delay annotator on an atom
// without a location element.
TEST(HolmaLutramAlone, LutramsGetLabsOfTheirOwn)
{
    FIT_FIXTURE f(setup_for("lutram_dup", "KVS10"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    const std::vector<std::function<bool()>> stages = {
        holma_process_design_without_device, holma_run_j4h4_prefit, [] { return holma_load_user_constraints(true); },
        holma_clear_and_reload_corral_constraints, holma_insert_wireluts, holma_convert_lutram,
        [] { return holma_post_plan_ops(false); }, holma_perform_port_translation,
        holma_perform_user_logic_duplication, holma_pex_translate_current_strengths, holma_early_place, holma_place};
    for (std::size_t i = 0; i < stages.size(); ++i) ASSERT_TRUE(stages[i]()) << "stage " << i;
    // A LAB holding a LUTRAM is memory as a whole: no other cell shares it.
    const MOLP_PLACE_INFO* place = GANDE_ENV::get_env()->get_device()->get_place_info();
    std::map<std::uint32_t, std::pair<int, int>> lab_cells; // top block: LUTRAMs, other cells
    for (KRB_ATOM_NODE* atom :
         GANDE_ENV::get_env()->get_chip_db_entry()->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_placed()) continue;
        const MOLP_PLACE_BLOCK* top = place->get_place_block(atom->get_location_index());
        while (top->get_container_block() != nullptr) top = top->get_container_block();
        if (atom->is_lutram()) {
            ++lab_cells[top->get_global_id()].first;
        } else if (atom->is_lcell_comb() || atom->is_ff()) {
            ++lab_cells[top->get_global_id()].second;
        }
    }
    int lutram_labs = 0;
    for (const auto& [lab, cells] : lab_cells) {
        if (cells.first == 0) continue;
        ++lutram_labs;
        EXPECT_EQ(cells.second, 0) << "cells beside a LUTRAM in block " << lab;
    }
    EXPECT_GT(lutram_labs, 0);

    // Routed and finalised, the fit passes the full final check: the
    // LUTRAM rules read the LUTRAM site as an ALM's first logic cell.
    for (const auto& stage : {holma_late_place, holma_post_place_operation, holma_perform_p2c, holma_global_route,
                              holma_route, holma_finalize})
        ASSERT_TRUE(stage());
    EXPECT_EQ(internal_error_of([] { holma_check_and_report(true, true); }), "");
    EXPECT_EQ(f.debug_lines_with("...Done - checked 1 MLABs.").size(), 1u);
}

// The route-stage operations: the first clock-skew key that is on picks the
// operation's mode (the optimisation needs the timing facade), the automatic
// delay chains run only when asked for, and the RAM-modes banner is printed
// once however often they run.
TEST(HolmaRouteStageOps, TheirKeysChooseWhatRuns)
{
    struct CASE {
        std::vector<std::string> on;
        int skew_mode; // -1: the clock-skew operation does not run
        bool delay_chains;
    } cases[] = {
        {{}, -1, false},
        {{"holma_post_fit_apply_clk_delay_chain_settings"}, 0, false},
        {{"holma_post_fit_apply_wxb_clk_delay_chain_settings"}, 1, false},
        {{"holma_post_fit_apply_wxb_clk_delay_chain_settings", "holma_post_fit_apply_clk_delay_chain_settings"}, 0,
         false},
        {{"holma_run_prog_clk_skew_optimization"}, 3, false}, // the hub's timing facade is on
        {{"gande_run_auto_delay_chain"}, -1, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.on.empty() ? std::string("no key") : c.on.front());
        HUB_SETUP setup;
        for (const std::string& key : c.on) setup.switch_on(key);
        FIT_FIXTURE f(setup);
        holma_reset_process_state_for_test();
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        vosk_fail_operation_for_test("");
        EXPECT_TRUE(HOLMA_POSTROUTE_OPS::run_route_stage_ops());
        EXPECT_TRUE(HOLMA_POSTROUTE_OPS::run_route_stage_ops());
        EXPECT_EQ(VOSK_PROGRAMMABLE_CLOCK_SKEW_OP::get_run_count_for_test(), c.skew_mode < 0 ? 0 : 2);
        EXPECT_EQ(VOSK_PROGRAMMABLE_CLOCK_SKEW_OP::get_last_mode_for_test(), c.skew_mode);
        EXPECT_EQ(f.debug_lines_with("* END Auto Delay Chain : ").size(), c.delay_chains ? 2u : 0u);
        EXPECT_EQ(f.debug_lines_with("Process RAM physical modes for MZ").size(), 1u);
        holma_shutdown_fitter();
        holma_reset_process_state_for_test();
    }
}

// The routing of every example design that routes is legal by the device's
// own rules: on a family that asks for the device graph's edges, every hop
// of the routing-element netlist is one, no element drives more than it may,
// and every route has one driver.
TEST(HolmaPlaceRoute, EveryRoutedExampleDesignPassesTheRoutingElementValidation)
{
    // The designs made to fail before routing, each with the stage it stops in.
    const std::map<std::string, std::string> unrouted = {
        {"io_bad_standards", "early place"}, {"io_bank_clash", "early place"},          {"io_too_many", "early place"},
        {"regions", "load user constraints"}, {"wirelut_bidir", "post-plan operations"},
    };
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(veltrim_source_dir() + "/platform/data/designs"))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int routed = 0;
    for (const std::filesystem::path& file : files) {
        const std::string design = file.stem().string();
        std::ifstream in(file);
        const std::string part = nlohmann::json::parse(in).value("part", "KVS10");
        HUB_SETUP setup = setup_for(design, part);
        setup.with_traits({135, 157});
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp)) << design;
        int failed = -1;
        const bool fitted = holma_test_fit_through_routing(&failed);
        const auto expected = unrouted.find(design);
        if (expected != unrouted.end()) {
            EXPECT_FALSE(fitted) << design;
            if (failed >= 0) {
                EXPECT_EQ(holma_test_fit_stages()[failed]->name, expected->second) << design;
            }
            continue;
        }
        ASSERT_TRUE(fitted) << design << ": stage " << failed;
        GANDE_ENV* env = GANDE_ENV::get_env();
        const KRB_RE_NETLIST* netlist = env->get_chip_db_entry()->get_re_netlist();
        ASSERT_NE(netlist, nullptr) << design;
        EXPECT_FALSE(netlist->nodes().empty()) << design;
        EXPECT_TRUE(GANDE_RE_NETLIST_VALIDATOR_INTERFACE(env).check_device_edges()) << design;
        EXPECT_EQ(internal_error_of([env] { gande_validate_re_netlist(env); }), "") << design;
        ++routed;
    }
    EXPECT_EQ(routed + static_cast<int>(unrouted.size()), static_cast<int>(files.size()));
}
