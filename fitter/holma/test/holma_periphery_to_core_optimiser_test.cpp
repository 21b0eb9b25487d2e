// The periphery-to-core transfer optimiser: transfer tests and option
// values on small register fixtures, the route search on a real die, and
// the optimiser's set-up inside a fit.
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/gande/gande_default_c2p_solver.h"
#include "fitter/holma/holma_periphery_to_core_placement.h"
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "vlg_wapl/wapl_bundle.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb/krb_lutmask.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_lcell.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "db_narv/narv_translator.h"
#include "periph_marku/marku_interfaces.h"
#include "periph_marku/marku_env.h"
#include "kfm_blix/blix.h"
#include "db_r9w/r9w_directives.h"
#include "kfm_msg/msg_internal_error.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_muv_utility.h"
#include "vrl_muv/muv_accessories.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_roz/roz_manager.h"

#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tbb/task_arena.h>

#include <functional>
#include <iterator>

#include <memory>
#include <climits>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int HP2C_REGISTER_MODE = 392;

// A hub whose netlist the tests extend with small transfer fixtures.
struct HP2C_HUB {
    HUB_FIXTURE fixture;
    std::unique_ptr<GANDE_ENV> env;

    HP2C_HUB() : fixture(HUB_SETUP().on_part("MDS20")) { env = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr); }

    KRB_ATOM_NODE* add(KRB_ATOM_NODE* atom, const std::string& atom_name, DB_OUTPUT_PORT_TYPE port)
    {
        env->get_atom_netlist()->add_node(atom, true);
        atom->set_instance_name(fixture.cmp->get_cap_inst()->create_instance_name_from_path(atom_name, nullptr, true));
        atom->create_oterm_by_type(port);
        return atom;
    }
    KRB_ATOM_NODE* reg(const std::string& name, KRB_ATOM_OTERM* data)
    {
        KRB_ATOM_NODE* ff = add(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false), name, DB_REG_OUT);
        ff->set_mode(HP2C_REGISTER_MODE);
        if (data != nullptr) drive(data, ff, DB_DATA_IN);
        return ff;
    }
    KRB_ATOM_NODE* lut(const std::string& name, KRB_ATOM_OTERM* input = nullptr)
    {
        KRB_ATOM_NODE* cell = add(new KRB_ATOM_KORVEL_LCELL_COMB(false), name, DB_COMB_OUT);
        cell->set_sum_lutmask(KRB_LUTMASK(1, 0x2), true);
        if (input != nullptr) drive(input, cell, DB_DATA_A);
        return cell;
    }
    static void drive(KRB_ATOM_OTERM* source, KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
    {
        source->insert_fanout(atom->create_iterm_by_type(port));
    }
    static KRB_ATOM_OTERM* q(const KRB_ATOM_NODE* atom) { return atom->get_output_term_by_type(DB_REG_OUT); }
    static KRB_ATOM_OTERM* out(const KRB_ATOM_NODE* atom) { return atom->get_output_term_by_type(DB_COMB_OUT); }
    void assign(const std::string& target, int variable, const char* value)
    {
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
        info.target_text = target;
        fixture.cmp->get_cap_inst()->create_assignment(info);
        fixture.cmp->get_cap_inst()->post_process_wildcard(true);
    }
};

// MDS20's design with four constrained transfers.
HUB_SETUP hp2c_transfer_design()
{
    HUB_SETUP setup;
    setup.design = "p2c_transfers";
    setup.part = "MDS20";
    return setup;
}

// The counter on KVS10 (family 45).
HUB_SETUP hp2c_counter_on_kvs10()
{
    HUB_SETUP setup;
    setup.design = "counter";
    setup.part = "KVS10";
    return setup;
}

// The fitter's stages through routing on FIXTURE's design.
void hp2c_fit_through_routing(FIT_FIXTURE& fixture)
{
    ASSERT_NE(fixture.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(fixture.cmp));
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
}

// With a partially sampled slow corner loaded (KVS10's corner 3, made a
// partially sampled slow corner in a copy of the part's delay data), the
// optimiser takes the part's default slow corner instead: two warnings and
// the line that says what it loaded.
void hp2c_expect_partially_sampled_slow_corner_replaced(FIT_FIXTURE& fixture, GANDE_ENV* env)
{
    nlohmann::json data = nlohmann::json::parse(std::ifstream(molp_description_path("KVS10", ".gou.json")));
    for (nlohmann::json& corner : data["corners"]) {
        if (corner["timing_model"] != 3) continue;
        corner["kind"] = 0;
        corner["fully_sampled"] = false;
    }
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("hp2c_partial_" + std::to_string(::getpid()) + ".gou.json");
    std::ofstream(file) << data.dump(1);
    bool is_real = false, fully_sampled = true;
    std::shared_ptr<const GOU_TIMING_MODEL> partial = GOU_TIMING_MODEL::load(
        file.string(), MOLP_DIE_INFO::get_instance("KVS10"), 0, 3, &is_real, &fully_sampled);
    std::filesystem::remove(file);
    ASSERT_NE(partial, nullptr);
    EXPECT_TRUE(is_real);
    EXPECT_FALSE(fully_sampled);
    GOU_TIMING_MODEL::share_for_test("KVS10", 0, 3, partial, is_real, fully_sampled);
    const DEV_TIMING_MODEL_ENUM loaded = YUST_UTILITY::get_loaded_timing_model_enum(0);
    ASSERT_TRUE(YUST_UTILITY::set_loaded_timing_model_enum(0, DEV_TIMING_MODEL_900MV_0C));
    const std::size_t warnings_before = fixture.debug_lines_with("GANDE P2C: WARNING").size();
    const std::size_t loaded_before = fixture.debug_lines_with("GANDE P2C: Loaded slow corner GOU vlg").size();
    {
        HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(env);
        ASSERT_NE(optimiser.get_default_timing_model(), nullptr);
        EXPECT_EQ(optimiser.get_default_timing_model()->get_corner().timing_model, int(DEV_TIMING_MODEL_900MV_100C));
        EXPECT_TRUE(optimiser.get_default_timing_model()->get_corner().fully_sampled);
    }
    const std::vector<std::string> warnings = fixture.debug_lines_with("GANDE P2C: WARNING");
    ASSERT_EQ(warnings.size() - warnings_before, 2u);
    EXPECT_NE(warnings[warnings_before].find("is not a default slow corner GOU vlg"), std::string::npos);
    EXPECT_NE(warnings[warnings_before + 1].find("The default slow timing corner of the device"), std::string::npos);
    const std::vector<std::string> lines = fixture.debug_lines_with("GANDE P2C: Loaded slow corner GOU vlg");
    ASSERT_EQ(lines.size() - loaded_before, 1u);
    EXPECT_NE(lines.back().find("IS_REAL_MODEL=TRUE; IS_FULLY_SAMPLED=TRUE"), std::string::npos) << lines.back();
    EXPECT_TRUE(YUST_UTILITY::set_loaded_timing_model_enum(0, loaded));
    GOU_TIMING_MODEL::reset_for_test();
}

// The internal error's condition text of F, "" when it returns.
template <typename F>
std::string hp2c_opt_internal_error(F f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.condition();
    }
    return "";
}

// Every LAB output of a LAB (indices 94 to 133 on family 45, 90 to 129
// elsewhere, the last four included) has a register of that LAB behind
// it, where a c2p route ending there places its register; a LAB input is
// no route end of a c2p transfer.
void hp2c_expect_register_behind_every_lab_output(const HOLMA_PERIPHERY_TO_CORE_PLACEMENT& optimiser, int family)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const MOLP_DIE_INFO* die = device->get_die_info()->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_PLACE_INFO* place = die->get_place_info();
    const MOLP_GID lab = place->get_global_id(226, 0);
    const MOLP_PLACE_BLOCK* block = place->get_place_block(lab);
    std::set<int> outputs;
    int input = -1;
    for (const MOLP_GID gid : route->get_late_port_gids(lab)) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        std::string name;
        ASSERT_TRUE(route->get_port_of_element(282, e->get_index(), nullptr, &name));
        if (name.rfind("LABOUT", 0) != 0) {
            input = int(molp_gid_index(gid));
            continue;
        }
        outputs.insert(e->get_index());
        const MOLP_GID site = optimiser.get_c2p_register_location(int(molp_gid_index(gid)));
        ASSERT_NE(site, MOLP_ILLEGAL_GID) << name;
        const MOLP_PLACE_BLOCK* reg = place->get_place_block(site);
        EXPECT_EQ(int(reg->get_element_enum()), 643) << name;
        EXPECT_EQ(std::make_pair(reg->get_x(), reg->get_y()), std::make_pair(block->get_x(), block->get_y())) << name;
    }
    ASSERT_EQ(outputs.size(), 40u);
    const bool korvel = family == 45;
    EXPECT_EQ(*outputs.begin(), korvel ? 94 : 90);
    EXPECT_EQ(*outputs.rbegin(), korvel ? 133 : 129);
    ASSERT_NE(input, -1);
    EXPECT_EQ(hp2c_opt_internal_error([&] { optimiser.get_c2p_register_location(input); }),
              korvel ? "index >= 94 && index <= 133" : "index >= 90 && index <= 129");
}

} // namespace

TEST(HolmaP2cLookups, TransferTestsAndOptionValues)
{
    HP2C_HUB hub;
    KRB_ATOM_NODE* io = hub.lut("p2c_io");
    io->set_location(1, 5);
    // Through an unplaced LUT from the placed I/O: p2c; from unplaced
    // atoms only: not.
    KRB_ATOM_NODE* through = hub.reg("p2c_through", HP2C_HUB::out(hub.lut("p2c_lut", HP2C_HUB::out(io))));
    KRB_ATOM_NODE* direct = hub.reg("p2c_direct", HP2C_HUB::out(io));
    KRB_ATOM_NODE* inner = hub.reg("p2c_inner", HP2C_HUB::out(hub.lut("p2c_lut2", HP2C_HUB::out(hub.lut("p2c_free")))));
    KRB_ATOM_NODE* undriven = hub.reg("p2c_undriven", nullptr);
    EXPECT_TRUE(holma_p2c_is_p2c_core_register(through));
    EXPECT_TRUE(holma_p2c_is_p2c_core_register(direct));
    EXPECT_FALSE(holma_p2c_is_p2c_core_register(inner));
    EXPECT_FALSE(holma_p2c_is_p2c_core_register(undriven));
    // One placed load among unplaced ones: c2p; unplaced loads only: not.
    KRB_ATOM_NODE* c2p = hub.reg("c2p_reg", nullptr);
    KRB_ATOM_NODE* placed_load = hub.lut("c2p_io", HP2C_HUB::q(c2p));
    hub.lut("c2p_a", HP2C_HUB::q(c2p));
    hub.lut("c2p_b", HP2C_HUB::q(c2p));
    placed_load->set_location(1, 9);
    EXPECT_TRUE(holma_p2c_is_c2p_core_register(c2p));
    EXPECT_FALSE(holma_p2c_is_c2p_core_register(inner));
    EXPECT_FALSE(holma_p2c_is_c2p_core_register(nullptr));

    // Option 787: the first atom's 2 or 52, else the second's, else 3.
    EXPECT_EQ(holma_p2c_transfer_option_value(through, direct), 3);
    hub.assign("p2c_direct", 787, "52");
    EXPECT_EQ(holma_p2c_transfer_option_value(through, direct), 52);
    hub.assign("p2c_through", 787, "2");
    EXPECT_EQ(holma_p2c_transfer_option_value(through, direct), 2);
    hub.assign("p2c_inner", 787, "7");
    EXPECT_EQ(holma_p2c_transfer_option_value(inner, undriven), 3);
}

// Breadth-first searches over the KVS10 die: a path follows real edges from
// the source to the destination; a blocked source, destination or passage
// keeps the search off it.
TEST(HolmaP2cRouteSearch, PathsFollowEdgesAndAvoidBlockedLocations)
{
    MOLP_DIE_INFO die("KVS10");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_TIMING, ""));
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    const MOLP_PLACE_INFO* place = die.get_place_info();
    const MOLP_GID lab = place->get_global_id(226, 4, 2, -1);
    const MOLP_GID out = route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_OUTPUT, "LABOUT[0]");
    ASSERT_NE(out, MOLP_ILLEGAL_GID);
    // Location ids: a block port's element is at its block, a wire at itself.
    EXPECT_EQ(route->get_location_id(out), lab);
    const MOLP_GID wire = *route->gids(271).begin();
    EXPECT_EQ(route->get_location_id(wire), wire);
    EXPECT_EQ(route->get_location_id(MOLP_ILLEGAL_GID), MOLP_ILLEGAL_GID);
    EXPECT_EQ(route->get_location_id(lab), MOLP_ILLEGAL_GID);

    const int source = route->get_node_id(out);
    // A destination four hops away: each hop to the last fan-out that
    // drives on.
    const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(0);
    HOLMA_P2C_ROUTE_SEARCH search(route, graph);
    std::vector<int> path;
    int destination = source;
    for (int hop = 0; hop < 4; ++hop) {
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(std::uint32_t(destination));
        int next = -1;
        for (int i = 0; i < e->get_fanout_size(); ++i) {
            const int candidate = int(molp_gid_index(e->get_fanout(i)));
            if (graph->get_molp_route_element(std::uint32_t(candidate))->get_fanout_size() > 0) next = candidate;
        }
        ASSERT_GE(next, 0) << hop;
        destination = next;
    }
    const std::unordered_set<MOLP_GID> none;
    ASSERT_TRUE(search.find(source, destination, none, path));
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.front(), source);
    EXPECT_EQ(path.back(), destination);
    EXPECT_LE(path.size(), 5u) << "breadth first: no longer than the known four hops";
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        EXPECT_GE(graph->get_molp_route_element(std::uint32_t(path[i]))->find_fanout_edge(molp_router_gid(std::uint32_t(path[i + 1]))), 0);
    // Source and destination to themselves: one node.
    ASSERT_TRUE(search.find(source, source, none, path));
    EXPECT_EQ(path, std::vector<int>{source});

    // The source's block blocked: nothing. The destination blocked: nothing.
    EXPECT_FALSE(search.find(source, destination, {lab}, path));
    EXPECT_TRUE(path.empty());
    EXPECT_FALSE(search.find(source, destination, {route->get_location_id(molp_router_gid(std::uint32_t(destination)))}, path));
    // Each inner element of the first path blocked in turn: the new path, if
    // any, keeps off it.
    ASSERT_TRUE(search.find(source, destination, none, path));
    const std::vector<int> first = path;
    for (std::size_t i = 1; i + 1 < first.size(); ++i) {
        const MOLP_GID at = route->get_location_id(molp_router_gid(std::uint32_t(first[i])));
        if (search.find(source, destination, {at}, path)) {
            for (int node : path) EXPECT_NE(route->get_location_id(molp_router_gid(std::uint32_t(node))), at);
        }
    }
    // The blocked nodes are exactly those whose location id is blocked: a
    // LAB's ports, and wires of the first path.
    std::unordered_set<MOLP_GID> some = {lab, place->get_global_id(226, 6, 3, -1)};
    for (int node : first) some.insert(route->get_location_id(molp_router_gid(std::uint32_t(node))));
    int blocked_count = 0;
    for (std::uint32_t node = 0; node < graph->get_num_nodes(); ++node) {
        const bool expected = some.count(route->get_location_id(molp_router_gid(node))) != 0;
        ASSERT_EQ(search.is_blocked(int(node), some), expected) << node;
        blocked_count += expected;
    }
    EXPECT_GT(blocked_count, 20);
    // Out-of-range nodes find nothing.
    EXPECT_FALSE(search.find(-1, destination, none, path));
    EXPECT_FALSE(search.find(source, int(graph->get_num_nodes()), none, path));
}

// The goal-directed search finds exactly the plain search's path (or
// nothing when it finds nothing) from LAB outputs to elements all over the
// die and to sinks on its edge (where the goal landmarks and the levels
// round the destination steer it), with and without blocked LABs and wires,
// and a routing gid in the set blocks that element alone. The landmark
// tables hold the plain search's distances from and to each landmark, and
// to each goal landmark: a sink on the die's edge.
TEST(HolmaP2cRouteSearch, GoalDirectedSearchFindsThePlainSearchsPath)
{
    MOLP_DIE_INFO die("KVS10");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_TIMING, ""));
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(0);
    HOLMA_P2C_ROUTE_SEARCH fast(route, graph);
    HOLMA_P2C_ROUTE_SEARCH plain(route, graph);
    std::vector<int> sources;
    for (const MOLP_ROUTE_ELEMENT* e : route->route_element_ptrs(282)) sources.push_back(int(e->get_node_id()));
    ASSERT_FALSE(sources.empty());
    // Sinks on the edge of the die: elements with fan-ins and no fan-outs
    // in its outermost rows and columns.
    int low_x = INT_MAX, low_y = INT_MAX, high_x = INT_MIN, high_y = INT_MIN;
    for (std::uint32_t node = 0; node < graph->get_num_nodes(); ++node) {
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(node);
        low_x = std::min(low_x, e->get_x());
        high_x = std::max(high_x, e->get_x());
        low_y = std::min(low_y, e->get_y());
        high_y = std::max(high_y, e->get_y());
    }
    const auto is_edge_sink = [&](std::uint32_t node) {
        const MOLP_ROUTE_ELEMENT* e = graph->get_molp_route_element(node);
        const MOLP_GID gid = molp_router_gid(node);
        const auto late_out = route->get_late_fanouts(gid);
        return (e->get_x() == low_x || e->get_x() == high_x || e->get_y() == low_y || e->get_y() == high_y) &&
               e->get_fanout_size_incl_purely_redundant_edges() == 0 && late_out.first == late_out.second &&
               (e->get_fanin_size() > 0 || route->get_late_fanins(gid).first != route->get_late_fanins(gid).second);
    };
    std::vector<int> edge_sinks;
    for (std::uint32_t node = 0; node < graph->get_num_nodes(); ++node)
        if (is_edge_sink(node)) edge_sinks.push_back(int(node));
    ASSERT_FALSE(edge_sinks.empty());
    std::mt19937 random(5);
    std::unordered_set<MOLP_GID> blocked;
    std::vector<int> fast_path, plain_path;
    int found = 0, longer = 0, missed = 0, found_at_edge = 0;
    std::uint64_t fast_visits = 0, plain_visits = 0;
    for (int round = 0; round < 600; ++round) {
        if (round % 100 == 0) {
            // A new blocked set: some LABs and some wires.
            blocked.clear();
            for (int i = 0; i < 3 * (round / 100); ++i) {
                const MOLP_GID gid = molp_router_gid(std::uint32_t(random() % graph->get_num_nodes()));
                blocked.insert(route->get_location_id(gid));
            }
        }
        const int source = sources[random() % sources.size()];
        const bool at_edge = round % 2 == 1;
        const int destination =
            at_edge ? edge_sinks[random() % edge_sinks.size()] : int(random() % graph->get_num_nodes());
        const bool fast_found = fast.find(source, destination, blocked, fast_path);
        const bool plain_found = plain.find_one_sided(source, destination, blocked, plain_path);
        ASSERT_EQ(fast_found, plain_found) << source << " -> " << destination;
        ASSERT_EQ(fast_path, plain_path) << source << " -> " << destination;
        found += fast_found;
        found_at_edge += fast_found && at_edge;
        missed += !fast_found;
        longer += fast_path.size() > 3;
        fast_visits += fast.last_visits();
        plain_visits += plain.last_visits();
    }
    EXPECT_GT(found, 100);
    EXPECT_GT(found_at_edge, 50);
    EXPECT_GT(missed, 10);
    EXPECT_GT(longer, 50);
    EXPECT_LT(fast_visits, plain_visits) << "the goal-directed search looks at fewer nodes";

    const auto& landmarks = fast.landmarks();
    ASSERT_NE(landmarks, nullptr);
    ASSERT_EQ(landmarks->count(), 4);
    const std::unordered_set<MOLP_GID> none;
    int unreachable = 0;
    for (int k = 0; k < landmarks->count(); ++k) {
        const int landmark = landmarks->landmarks()[std::size_t(k)];
        EXPECT_EQ(landmarks->of(std::uint32_t(landmark))[k], 0);
        for (int i = 0; i < 40; ++i) {
            const int node = int(random() % graph->get_num_nodes());
            const std::uint16_t* at = landmarks->of(std::uint32_t(node));
            const int count = landmarks->count();
            const auto distance = [&](int from, int to) {
                return plain.find_one_sided(from, to, none, plain_path) ? int(plain_path.size()) - 1
                                                                         : int(HOLMA_P2C_ROUTE_LANDMARKS::FAR);
            };
            ASSERT_EQ(at[k], distance(landmark, node)) << landmark << " -> " << node;
            ASSERT_EQ(at[count + k], distance(node, landmark)) << node << " -> " << landmark;
            unreachable += at[k] == HOLMA_P2C_ROUTE_LANDMARKS::FAR;
        }
    }
    EXPECT_GT(unreachable, 0) << "some elements are reached from no landmark";
    ASSERT_GT(landmarks->goal_count(), 4);
    int far_from_goal = 0;
    for (int k = 0; k < landmarks->goal_count(); ++k) {
        const int goal = landmarks->goals()[std::size_t(k)];
        EXPECT_TRUE(is_edge_sink(std::uint32_t(goal))) << goal;
        EXPECT_EQ(landmarks->goal_distances_of(std::uint32_t(goal))[k], 0);
        for (int i = 0; i < 10; ++i) {
            const int node = int(random() % graph->get_num_nodes());
            const int distance = plain.find_one_sided(node, goal, none, plain_path)
                                     ? std::min(int(plain_path.size()) - 1, int(HOLMA_P2C_ROUTE_LANDMARKS::GOAL_FAR))
                                     : int(HOLMA_P2C_ROUTE_LANDMARKS::GOAL_FAR);
            ASSERT_EQ(landmarks->goal_distances_of(std::uint32_t(node))[k], distance) << node << " -> " << goal;
            far_from_goal += distance == HOLMA_P2C_ROUTE_LANDMARKS::GOAL_FAR;
        }
    }
    EXPECT_GT(far_from_goal, 0) << "some elements reach no goal landmark";

    // A routing gid blocks its element only: a LAB output taken by a route
    // stops searches from it, its LAB's other outputs stay usable.
    const MOLP_GID lab = die.get_place_info()->get_global_id(226, 4, 2, -1);
    const MOLP_GID out0 = route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_OUTPUT, "LABOUT[0]");
    const MOLP_GID out1 = route->get_block_icd_port_gid(lab, MOLP_ICD_PORT_OUTPUT, "LABOUT[1]");
    const std::unordered_set<MOLP_GID> taken = {out0};
    EXPECT_TRUE(fast.is_blocked(int(molp_gid_index(out0)), taken));
    EXPECT_FALSE(fast.is_blocked(int(molp_gid_index(out1)), taken));
    EXPECT_FALSE(fast.find(int(molp_gid_index(out0)), int(molp_gid_index(out1)), taken, fast_path));
}

// On MDS20 a transfer's route from a periphery output ends at a register's
// LAB input: a late LEIM port of the LAB, entered from one of the LAB's
// input lines. The element's index names the register's sub-location and
// input port; blocking the LAB blocks its late ports too.
TEST(HolmaP2cRouteSearch, RouteEndsAtARegistersLabInputOnMds20)
{
    MOLP_DIE_INFO die("MDS20");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_TIMING, ""));
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(0);
    const MOLP_GID lab = die.get_place_info()->get_global_id(226, 4, 6, -1);
    ASSERT_NE(lab, MOLP_ILLEGAL_GID);
    MOLP_GID input = MOLP_ILLEGAL_GID;
    for (const MOLP_GID gid : route->get_late_port_gids(lab)) {
        std::string name;
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        if (route->get_port_of_element(282, e->get_index(), nullptr, &name) && name == "LEIME1[3]") input = gid;
    }
    ASSERT_NE(input, MOLP_ILLEGAL_GID);
    const int index = route->get_route_element(input)->get_index();
    EXPECT_EQ(index, HOLMA_P2C_FIRST_LEIM_INDEX + 3 * 8 + 1);
    bool disable = false;
    EXPECT_EQ(holma_p2c_register_sub_location(47, index, disable), 3 * 6 + 2);
    EXPECT_TRUE(disable);
    EXPECT_EQ(holma_p2c_leim_to_lab_input_port_name(47, "LEIME1[3]"), "leime1_");

    // Steered by landmark tables from its first search.
    HOLMA_P2C_ROUTE_SEARCH fast(route, graph, std::make_shared<const HOLMA_P2C_ROUTE_LANDMARKS>(route, graph));
    HOLMA_P2C_ROUTE_SEARCH plain(route, graph);
    const std::unordered_set<MOLP_GID> none;
    std::vector<int> fast_path, plain_path;
    int routed = 0;
    for (const MOLP_ROUTE_ELEMENT* io : route->route_element_ptrs(270)) {
        const int source = int(io->get_node_id());
        const int destination = int(molp_gid_index(input));
        const bool found = fast.find(source, destination, none, fast_path);
        ASSERT_EQ(found, plain.find_one_sided(source, destination, none, plain_path));
        ASSERT_EQ(fast_path, plain_path);
        if (!found) continue;
        ++routed;
        ASSERT_GE(fast_path.size(), 3u);
        EXPECT_EQ(fast_path.back(), destination);
        const MOLP_GID line = molp_router_gid(std::uint32_t(fast_path[fast_path.size() - 2]));
        EXPECT_EQ(route->get_dev_element_from_gid(line), 279);
        EXPECT_EQ(route->get_blc_place_block_gid(line), lab);
    }
    EXPECT_GT(routed, 10) << "the LAB input is reached from the periphery";

    const std::unordered_set<MOLP_GID> taken = {lab};
    EXPECT_TRUE(fast.is_blocked(int(molp_gid_index(input)), taken));
    const int source = int((*route->route_element_ptrs(270).begin())->get_node_id());
    EXPECT_FALSE(fast.find(source, int(molp_gid_index(input)), taken, fast_path));
}

// In a fit the stage runs the optimiser and says what it found; set up
// again after the fit, the optimiser marks the routing-constraint network's
// nodes used, loads the fully sampled slow-corner model silently and
// computes the clock averages.
TEST(HolmaP2cOptimiser, SetUpInAFit)
{
    // The verbose placement dumps its stitched network into the working folder.
    const SCOPED_WORK_FOLDER folder("hp2c_verbose");
    const struct {
        const char* design;
        const char* part;
    } cases[] = {{"counter", "KVS10"}, {"io_heavy", "MDS20"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        GOU_TIMING_MODEL::reset_for_test();
        HUB_SETUP setup;
        setup.design = c.design;
        setup.part = c.part;
        FIT_FIXTURE fixture(setup);
        ASSERT_NE(fixture.cmp, nullptr);
        ASSERT_TRUE(holma_initialize_fitter(fixture.cmp));
        int failed = -1;
        ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
        const std::string summary = holma_p2c_stage_summary();
        // Without transfer assignments nothing is targeted.
        EXPECT_NE(summary.find(" c2p core registers found; 0 p2c and 0 c2p transfers targeted, 0 registers placed"),
                  std::string::npos)
            << summary;

        GANDE_ENV* env = GANDE_ENV::get_env();
        ASSERT_NE(env, nullptr);
        const std::size_t loaded_before = fixture.debug_lines_with("GANDE P2C: Loaded slow corner GOU vlg").size();
        const std::size_t warnings_before = fixture.debug_lines_with("GANDE P2C: WARNING").size();
        cfg_set_on("holma_verbose_p2c_placement");
        HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(env);
        EXPECT_EQ(fixture.debug_lines_with("GANDE P2C: Loaded slow corner GOU vlg").size() - loaded_before,
                  0u);
        EXPECT_EQ(fixture.debug_lines_with("GANDE P2C: WARNING").size() - warnings_before, 0u);
        ASSERT_NE(optimiser.get_default_timing_model(), nullptr);
        EXPECT_EQ(fixture.debug_lines_with("p2c hold global scaling factor:").size(), 1u);
        if (std::string(c.part) == "KVS10") {
            SCOPED_TRACE("a partially sampled slow corner");
            hp2c_expect_partially_sampled_slow_corner_replaced(fixture, env);
        }
        // The parts' fast corners scale every value alike: 0.55 on KVS10,
        // 0.52 on MDS20.
        const float fast = std::string(c.part) == "KVS10" ? 0.55f : 0.52f;
        EXPECT_NEAR(optimiser.get_hold_factors().global_min, fast, 1e-5f);
        EXPECT_NEAR(optimiser.get_hold_factors().global_max, fast, 1e-5f);
        EXPECT_EQ(optimiser.get_slacks().m_p2c_general_max_slack, 2147483647);
        EXPECT_EQ(optimiser.get_slacks().m_c2p_general_min_delay, 0);
        // The registers next to the designs' pins are transfers.
        const HOLMA_P2C_STAGE_COUNTS counts = holma_p2c_count_core_registers(optimiser, env->get_atom_netlist());
        EXPECT_GT(counts.p2c_registers, 0);
        EXPECT_GT(counts.c2p_registers, 0);
        EXPECT_FALSE(optimiser.performs_slack_estimation());
        EXPECT_FALSE(optimiser.disallows_partial_placement());
        if (std::string(c.part) == "MDS20") {
            SCOPED_TRACE("c2p route ends");
            hp2c_expect_register_behind_every_lab_output(optimiser, int(env->get_base_family_code()));
        }
        // Every node of the routing-constraint network is in use.
        const auto* crf = env->get_chip_db_entry()->get_crf_re_network();
        std::size_t live = 0;
        for (std::size_t id = 0; id < crf->num_node_ids(); ++id)
            if (!crf->is_free(int(id))) {
                ++live;
                EXPECT_TRUE(optimiser.is_used_route_node(crf->data(int(id))));
            }
        EXPECT_GE(optimiser.get_used_route_node_count(), live > 0 ? 1u : 0u);

        // Clock averages: maximum not below minimum, for GCLK, RCLK, PCLK.
        optimiser.compute_clock_average_delays();
        for (int type : {5, 6, 11}) {
            SCOPED_TRACE(type);
            ASSERT_EQ(optimiser.get_clock_max_average_delays().count(type), 1u);
            const HOLMA_P2C_CLOCK_AVERAGE_DELAY max = optimiser.get_clock_max_average_delays().at(type);
            const HOLMA_P2C_CLOCK_AVERAGE_DELAY min = optimiser.get_clock_min_average_delays().at(type);
            EXPECT_GE(max.core, min.core);
            EXPECT_GE(max.periphery, min.periphery);
        }
        EXPECT_EQ(fixture.debug_lines_with("GCLK average delay for core is").size(), 1u);

        // The stitched network is built once and indexes its elements.
        optimiser.build_stitched_network();
        const KRB_RE_STITCHED_NETWORK* stitched = optimiser.get_stitched_network();
        ASSERT_NE(stitched, nullptr);
        optimiser.build_stitched_network();
        EXPECT_EQ(optimiser.get_stitched_network(), stitched);
        for (std::size_t id = 0; id < stitched->num_node_ids(); ++id)
            if (!stitched->is_free(int(id)) && stitched->data(int(id)).is_routing_element()) {
                EXPECT_GE(optimiser.get_stitched_network_node(int(stitched->data(int(id)).low())), 0);
                break;
            }
        cfg_set_off("holma_verbose_p2c_placement");
    }
}

// Slack estimation's steps after a fit on MDS20 (verbose), on the fit's
// timing netlist: clock inputs of the types the averages cover are
// annotated, a global clock of type 7 is not; a connection without a
// timing edge answers 2147483647, which is out of range; a register whose
// p2c slack is out of range gets no c2p record, though it has one placed
// load.
TEST(HolmaP2cOptimiser, SlackEstimationSteps)
{
    // The verbose placement dumps its stitched network into the working folder.
    const SCOPED_WORK_FOLDER folder("hp2c_verbose");
    GOU_TIMING_MODEL::reset_for_test();
    FIT_FIXTURE fixture(hp2c_transfer_design());
    ASSERT_NO_FATAL_FAILURE(hp2c_fit_through_routing(fixture));
    GANDE_ENV* env = GANDE_ENV::get_env();
    ASSERT_TRUE(env->muv_is_on());
    GANDE_MUV_UTILITY* muv = env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, static_cast<MUV_ACCESSORIES::INVOKE_MODE>(2), static_cast<dat_timing_models>(0),
        false, false, false, false, nullptr, false, false);
    ASSERT_NE(muv, nullptr);
    KRB_ATOM_NODE* both = atom_named(*env, "din_reg[3]");
    KRB_ATOM_NODE* parity = atom_named(*env, "parity_reg");
    ASSERT_TRUE(both != nullptr && parity != nullptr);
    // No timing edge: the largest slack, which the records take as out of
    // range.
    EXPECT_EQ(muv->get_slack_of_connection(both, DB_ENA, 0), 2147483647);
    HOLMA_P2C_TRANSFER_SLACKS slacks;
    EXPECT_FALSE(slacks.record(HOLMA_P2C_DIRECTION::P2C, HOLMA_P2C_ANALYSIS::SETUP, {1, 2}, 2147483647));

    cfg_set_on("holma_verbose_p2c_placement");
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(env);
    optimiser.set_muv_utility(muv);
    optimiser.compute_clock_average_delays();
    KRB_ATOM_ITERM* fclk = parity->get_input_term_by_type(DB_CLK);
    ASSERT_NE(fclk, nullptr);
    const KRB_ATOM_ITERM_GLOBAL_TYPE_ENUM was = fclk->get_global();
    fclk->set_global(KRB_ATOM_ITERM_GLOBAL_TYPE_FCLK);
    const std::size_t before = fixture.debug_lines_with("").size();
    optimiser.annotate_core_clock_delay_on_roz_netlist(HOLMA_P2C_ANALYSIS::SETUP);
    fclk->set_global(was);
    std::vector<std::string> clock_lines;
    const std::vector<std::string> all = fixture.debug_lines_with("");
    for (std::size_t i = before; i < all.size(); ++i)
        if (all[i].find("global type is ") != std::string::npos || all[i].find("annotating ") != std::string::npos)
            clock_lines.push_back(all[i]);
    int fclk_seen = 0, annotated = 0;
    for (std::size_t i = 0; i < clock_lines.size(); ++i) {
        if (clock_lines[i].find("global type is ") == std::string::npos) continue;
        const bool followed = i + 1 < clock_lines.size() && clock_lines[i + 1].find("annotating ") != std::string::npos;
        if (clock_lines[i].find("global type is 7") != std::string::npos) {
            ++fclk_seen;
            EXPECT_FALSE(followed) << "a global clock of type 7 is not annotated";
        } else if (clock_lines[i].find("global type is 5") != std::string::npos) {
            annotated += followed;
        }
    }
    EXPECT_EQ(fclk_seen, 1);
    EXPECT_EQ(annotated, 4) << "the input registers' GCLK inputs";

    // din_reg[2] and din_reg[3] unplaced again for the window, each with its
    // one placed load (the parity cell); din_reg[3]'s p2c connection made
    // far too slow, so its slack is out of range: it gets neither record,
    // din_reg[2] gets both.
    KRB_ATOM_NODE* other = atom_named(*env, "din_reg[2]");
    const KRB_ATOM_NODE* cell = atom_named(*env, "parity~comb");
    const KRB_ATOM_NODE* pin2 = atom_named(*env, "din[2]~ibuf");
    const KRB_ATOM_NODE* pin3 = atom_named(*env, "din[3]~ibuf");
    ASSERT_TRUE(other != nullptr && cell != nullptr && pin2 != nullptr && pin3 != nullptr);
    muv->annotate_delays_of_connection(both, DB_DATA_IN, 0, 5000000, 5000000);
    std::vector<std::pair<int, std::uint32_t>> places;
    for (KRB_ATOM_NODE* reg : {other, both}) {
        places.emplace_back(reg->get_location_element(), reg->get_location_index());
        reg->clear_location();
    }
    optimiser.compute_slack_window(HOLMA_P2C_ANALYSIS::SETUP);
    for (std::size_t i = 0; i < places.size(); ++i)
        (i == 0 ? other : both)->set_location(places[i].first, places[i].second);
    const HOLMA_P2C_TRANSFER_SLACKS& recorded = optimiser.get_slacks();
    const auto has = [](const HOLMA_P2C_TRANSFER_INT_MAP& map, const KRB_ATOM_NODE* a, const KRB_ATOM_NODE* b) {
        return map.find({a->get_id(), b->get_id()}) != map.end();
    };
    EXPECT_TRUE(has(recorded.m_nodes_p2c_setup_slack_map, pin2, other));
    EXPECT_TRUE(has(recorded.m_nodes_c2p_setup_slack_map, other, cell));
    EXPECT_FALSE(has(recorded.m_nodes_p2c_setup_slack_map, pin3, both));
    EXPECT_FALSE(has(recorded.m_nodes_c2p_setup_slack_map, both, cell)) << "skipped after the p2c slack";
    EXPECT_FALSE(HOLMA_P2C_TRANSFER_SLACKS::in_range(muv->get_slack_of_connection(both, DB_DATA_IN, 0)));
    EXPECT_TRUE(HOLMA_P2C_TRANSFER_SLACKS::in_range(muv->get_slack_of_connection(cell, DB_DATA_D, 0)));
    cfg_set_off("holma_verbose_p2c_placement");
}

// The LCELL periphery router after a fit: marked wire LUTs that are
// placed, drive two loads or drive a core register are left alone; one
// that alone drives a placed periphery input is searched for back from
// that input and placed at a LAB cell. Unplaced again, its LAB counts as
// taken and its lock refuses every other cell: no LAB on the way takes it
// and the run stops with the router's error.
TEST(HolmaP2cLcellRouter, MarkedWireLutsAfterAFit)
{
    // The verbose placement dumps its stitched network into the working folder.
    const SCOPED_WORK_FOLDER folder("hp2c_verbose");
    FIT_FIXTURE fixture(hp2c_transfer_design());
    ASSERT_NO_FATAL_FAILURE(hp2c_fit_through_routing(fixture));
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    // A placed periphery atom whose input a core atom drives.
    KRB_ATOM_ITERM* periphery_input = nullptr;
    KRB_ATOM_NODE* periphery_atom = nullptr;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_peripheral() || atom->get_location_element() == 0) continue;
        for (KRB_ATOM_ITERM* in : atom->iterms()) {
            const KRB_ATOM_OTERM* source = in->get_source(KRB_TRAVERSE::HIERARCHICAL);
            if (source != nullptr && !source->get_node()->is_peripheral() && !in->is_vcc_or_gnd()) {
                periphery_input = in;
                periphery_atom = atom;
                break;
            }
        }
        if (periphery_input != nullptr) break;
    }
    ASSERT_NE(periphery_input, nullptr);
    KRB_ATOM_OTERM* core_source = periphery_input->get_source(KRB_TRAVERSE::HIERARCHICAL);

    auto* top = fixture.cmp->get_cap_inst();
    const auto wire_lut = [&](const std::string& name) {
        KRB_ATOM_NODE* lut = new KRB_ATOM_KORVEL_LCELL_COMB(false);
        netlist->add_node(lut, true);
        env->get_design()->insert_atom(lut, false);
        lut->set_instance_name(top->create_instance_name_from_path(name, nullptr, true));
        lut->create_oterm_by_type(DB_COMB_OUT);
        lut->set_sum_lutmask(KRB_LUTMASK(1, 0x2), true);
        core_source->insert_fanout(lut->create_iterm_by_type(DB_DATA_A));
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, 795, "LCELL_PERIPHERY_ROUTER");
        info.target_text = name;
        top->create_assignment(info);
        top->post_process_wildcard(true);
        EXPECT_TRUE(HEP_LCELL_UTIL::atom_is_wire_lut(lut)) << name;
        return lut;
    };
    const auto core_register = [&](const std::string& name, KRB_ATOM_OTERM* data) {
        KRB_ATOM_NODE* ff = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false);
        netlist->add_node(ff, true);
        ff->set_instance_name(top->create_instance_name_from_path(name, nullptr, true));
        ff->create_oterm_by_type(DB_REG_OUT);
        ff->set_mode(HP2C_REGISTER_MODE);
        data->insert_fanout(ff->create_iterm_by_type(DB_DATA_IN));
        return ff;
    };
    // Placed, two loads, a core register's driver: nothing happens to them.
    KRB_ATOM_NODE* placed = wire_lut("lcr_placed");
    core_register("lcr_placed_load", HP2C_HUB::out(placed));
    placed->set_location(557, 12);
    KRB_ATOM_NODE* twice = wire_lut("lcr_twice");
    core_register("lcr_twice_a", HP2C_HUB::out(twice));
    core_register("lcr_twice_b", HP2C_HUB::out(twice));
    KRB_ATOM_NODE* to_core = wire_lut("lcr_to_core");
    core_register("lcr_core_load", HP2C_HUB::out(to_core));

    cfg_set_on("holma_verbose_p2c_placement");
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(env);
    const std::size_t network_nodes = env->get_chip_db_entry()->get_crf_re_network()->num_node_ids();
    optimiser.run_lcell_periphery_router();
    EXPECT_EQ(placed->get_location_index(), 12u);
    EXPECT_EQ(twice->get_location_element(), 0);
    EXPECT_EQ(to_core->get_location_element(), 0);
    EXPECT_TRUE(fixture.debug_lines_with("working on lcell periphery router candidate").empty());
    EXPECT_EQ(env->get_chip_db_entry()->get_crf_re_network()->num_node_ids(), network_nodes);

    // Only a LAB output element of index 94 to 133 takes a LUT; a LUT that
    // is no wire LUT is an internal error.
    const MOLP_ROUTE_INFO* route = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
    const MOLP_ROUTE_ELEMENT* lab_output = *route->route_element_ptrs(282).begin();
    ASSERT_LT(lab_output->get_index(), 94);
    EXPECT_FALSE(optimiser.place_and_route_wire_lut(to_core, int(lab_output->get_global_id()), int(lab_output->get_global_id())));
    KRB_ATOM_NODE* not_a_lut = core_register("lcr_not_a_lut", HP2C_HUB::out(placed));
    EXPECT_EQ(hp2c_opt_internal_error([&] { optimiser.place_and_route_wire_lut(not_a_lut, 0, 0); }),
              "HEP_LCELL_UTIL::atom_is_wire_lut(wirelut_atom)");

    // The periphery input's block port: one mapping gives its element,
    // asked for as an output it is found only as a port of either kind
    // (the same element); two mappings are ignored with the debug line.
    J4H4_PORT_MAP_DB* port_map = WAPL_BUNDLE_SINGLETON::get_bundle()->get_port_map_db();
    const KRB_ATOM_LOGICAL_PORT logical = J4H4_LOGICAL_PORT_FACTORY::create(periphery_input);
    const J4H4_PORT_MAP_DB::PHYSICAL_PORTS mappings = port_map->get_physical_ports(logical, J4H4_PORT_MAP_TOP_LEVEL);
    ASSERT_EQ(mappings.size(), 1u);
    const int port_gid = optimiser.get_iterm_port_re_gid(periphery_atom, periphery_input, false);
    ASSERT_NE(port_gid, -1);
    EXPECT_NE(route->get_route_element(MOLP_GID(port_gid)), nullptr);
    EXPECT_EQ(route->get_blc_place_block_gid(MOLP_GID(port_gid)) != MOLP_ILLEGAL_GID, true);
    EXPECT_EQ(optimiser.get_iterm_port_re_gid(periphery_atom, periphery_input, true), port_gid);
    port_map->map_physical(logical, mappings.front(), J4H4_PORT_MAP_TOP_LEVEL);
    EXPECT_EQ(optimiser.get_iterm_port_re_gid(periphery_atom, periphery_input, false), -1);
    EXPECT_EQ(fixture.debug_lines_with("it has 2 port mappings, but we only deal with TERM with exact 1 port mapping").size(),
              1u);
    port_map->unmap_physical(logical);
    port_map->map_physical(logical, mappings.front(), J4H4_PORT_MAP_TOP_LEVEL);

    // The periphery input driven by a marked wire LUT alone.
    KRB_ATOM_NODE* to_periphery = wire_lut("lcr_to_periphery");
    periphery_input->disconnect_from_source();
    HP2C_HUB::out(to_periphery)->insert_fanout(periphery_input);
    optimiser.run_lcell_periphery_router();
    EXPECT_EQ(optimiser.get_lcell_router_placed(), 1);
    ASSERT_EQ(to_periphery->get_location_element(), 557);
    EXPECT_EQ(fixture.debug_lines_with("LCELL_PERIPHERY_ROUTER: Placed and routed wire LUT lcr_to_periphery at GID " +
                                       std::to_string(to_periphery->get_location_index()))
                  .size(),
              1u);
    EXPECT_GT(env->get_chip_db_entry()->get_crf_re_network()->num_node_ids(), network_nodes);
    to_periphery->clear_location();
    const std::string error = hp2c_opt_internal_error([&] { optimiser.run_lcell_periphery_router(); });
    cfg_set_off("holma_verbose_p2c_placement");
    EXPECT_EQ(fixture.debug_lines_with("working on lcell periphery router candidate").size(), 2u);
    EXPECT_FALSE(fixture.debug_lines_with("is taken by some other ff or lut, try another one").empty());
    if (fixture.debug_lines_with("couldn't find j4h4 top level port id, skipping").empty()) {
        EXPECT_EQ(error, "Unable to place and/or route LCELL with LCELL_PERIPHERY_ROUTER wob");
        EXPECT_EQ(fixture.debug_lines_with("Error: Unable to place and/or route LCELL with LCELL_PERIPHERY_ROUTER wob on")
                      .size(),
                  1u);
    } else {
        ADD_FAILURE() << "the periphery input has no single port mapping";
    }
    EXPECT_EQ(to_periphery->get_location_element(), 0);
}

// The wire-LUT example: two marked wire LUTs each drive alone an output
// pin of one I/O tile. Back from each buffer's input over the LABs' late
// outputs, the first LUT takes the nearest LAB; the second finds that LAB
// taken and moves on. Each sits at the logic cell behind a LAB output
// (index 90 to 129 on MDS20), and its route, kept in the routing-constraint
// network, leads from that output to its buffer's input and shares no
// element with the other's. The core placer keeps both there and the fit
// routes.
TEST(HolmaP2cLcellRouter, PlacesTheExampleWireLuts)
{
    HUB_SETUP example = hp2c_transfer_design();
    example.design = "wirelut_periphery";
    FIT_FIXTURE fixture(example);
    ASSERT_NE(fixture.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(fixture.cmp));
    std::size_t next = 0;
    ASSERT_TRUE(holma_test_fit_through("early place", next));
    EXPECT_EQ(fixture.debug_lines_with("LCELL_PERIPHERY_ROUTER: Placed and routed wire LUT").size(), 2u);
    EXPECT_FALSE(fixture.debug_lines_with("is taken by some other ff or lut, try another one").empty());
    EXPECT_NE(holma_p2c_stage_summary().find("; 2 marked wire LUTs placed at LAB outputs that reach their periphery "
                                             "inputs"),
              std::string::npos)
        << holma_p2c_stage_summary();

    GANDE_ENV* env = GANDE_ENV::get_env();
    const MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_PLACE_INFO* place = die->get_place_info();
    std::vector<KRB_ATOM_NODE*> luts;
    for (KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (HEP_LCELL_UTIL::atom_is_wire_lut(atom)) luts.push_back(atom);
    ASSERT_EQ(luts.size(), 2u);
    std::set<std::pair<int, int>> labs;
    std::vector<unsigned> sites;
    for (const KRB_ATOM_NODE* lut : luts) {
        ASSERT_EQ(lut->get_location_element(), 557) << lut->get_string_hpath();
        const MOLP_PLACE_BLOCK* cell = place->get_place_block(MOLP_GID(lut->get_location_index()));
        ASSERT_NE(cell, nullptr);
        labs.insert({cell->get_x(), cell->get_y()});
        sites.push_back(lut->get_location_index());
    }
    EXPECT_EQ(labs.size(), 2u) << "one LAB each";

    // The kept routes: a chain each, from a LAB output of one LUT's LAB to
    // an output buffer's input, without a common element.
    const KRB_CHIP_DB_ENTRY::RE_NETWORK& crf = *env->get_chip_db_entry()->get_crf_re_network();
    std::vector<std::set<int>> routes;
    std::set<std::pair<int, int>> route_labs;
    for (int root = crf.first_root(); root != KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE; root = crf.next_sibling(root)) {
        std::set<int> nodes;
        int leaf = root;
        for (int at = root; at != KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE; at = crf.first_child(at)) {
            EXPECT_TRUE(at == root || crf.next_sibling(at) == KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE) << "a chain";
            nodes.insert(crf.data(at));
            leaf = at;
        }
        const MOLP_ROUTE_ELEMENT* out = route->get_route_element(route->get_global_id(0, crf.data(root)));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(static_cast<int>(out->get_element_enum()), 282);
        EXPECT_GE(out->get_index(), holma_p2c_first_lab_output_index(47)) << "MDS20's LAB outputs";
        EXPECT_LT(out->get_index(), holma_p2c_first_lab_output_index(47) + HOLMA_P2C_LAB_OUTPUTS);
        route_labs.insert({out->get_x(), out->get_y()});
        const MOLP_GID buffer = route->get_blc_place_block_gid(route->get_global_id(0, crf.data(leaf)));
        ASSERT_NE(buffer, MOLP_ILLEGAL_GID);
        EXPECT_EQ(static_cast<int>(place->get_place_block(buffer)->get_element_enum()), 647) << "an output buffer";
        routes.push_back(nodes);
    }
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(route_labs, labs);
    std::vector<int> shared;
    std::set_intersection(routes[0].begin(), routes[0].end(), routes[1].begin(), routes[1].end(),
                          std::back_inserter(shared));
    EXPECT_TRUE(shared.empty()) << shared.size() << " elements in both routes";

    ASSERT_TRUE(holma_test_fit_through("route", next));
    for (std::size_t i = 0; i < luts.size(); ++i) EXPECT_EQ(luts[i]->get_location_index(), sites[i]);
}

// Core registers fed by placed I/O count in the stage's summary; a fit on a
// family without transfers says why it skipped.
TEST(HolmaP2cOptimiser, StageSummarySaysWhatItDid)
{
    FIT_FIXTURE fixture(hp2c_counter_on_kvs10());
    ASSERT_NE(fixture.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(fixture.cmp));
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << failed;
    cfg_set_off("holma_perform_p2c_c2p_auto");
    EXPECT_TRUE(holma_perform_p2c());
    EXPECT_EQ(holma_p2c_stage_summary(), "skipped, holma_perform_p2c_c2p_auto is off");
    cfg_set_on("holma_perform_p2c_c2p_auto");
}

// The solver caches over a real die: a usable element is of class 1, 4, 5,
// 6, 7 or 11 and never of kind 287, weighs 1 only for classes 4 and 5; the
// parallel switch-delay cache holds exactly the usable elements, with one
// delay pair per real fan-out, and a second request does nothing.
TEST(HolmaP2cOptimiser, SolverCachesOverTheDie)
{
    FIT_FIXTURE fixture(hp2c_transfer_design());
    ASSERT_NO_FATAL_FAILURE(hp2c_fit_through_routing(fixture));
    GANDE_ENV* env = GANDE_ENV::get_env();
    ASSERT_EQ(static_cast<int>(env->get_base_family_code()), 47);
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(env);
    optimiser.build_usable_wire_weight_cache();
    optimiser.build_switch_delay_cache();
    optimiser.build_switch_delay_cache();
    EXPECT_EQ(optimiser.switch_delay_cache_builds(), 1);
    const auto& weights = optimiser.get_usable_wire_weights();
    const auto& cache = optimiser.get_switch_delay_cache();
    ASSERT_FALSE(weights.empty());
    ASSERT_TRUE(optimiser.get_pipelining_register_locations().empty());
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const MOLP_ROUTE_GRAPH* graph = device->get_die_info()->get_molp_die_info()->get_route_info()->get_route_graph(0);
    const DEV_BASIC_INFO* basic = device->get_basic_info();
    std::set<int> classes;
    std::size_t with_delays = 0;
    for (std::uint32_t node = 0; node < graph->get_num_nodes(); ++node) {
        const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(node);
        const int element_class = basic->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element->get_element_enum()))
                                      ->get_int_data(20);
        const auto weight = weights.find(int(node));
        const bool usable = weight != weights.end();
        const bool usable_class = std::set<int>{1, 4, 5, 6, 7, 11}.count(element_class) != 0;
        EXPECT_EQ(usable, element->get_element_enum() != 287 && usable_class)
            << node;
        const auto cached = cache.find(int(node));
        EXPECT_EQ(cached != cache.end(), usable && element->get_element_enum() != 0) << node;
        if (!usable) continue;
        classes.insert(element_class);
        EXPECT_EQ(weight->second, element_class == 4 || element_class == 5 ? 1 : 0);
        if (cached == cache.end()) continue;
        EXPECT_EQ(cached->second.weight, weight->second);
        const auto& pairs = cached->second.switch_delays;
        EXPECT_EQ(pairs.size(), std::size_t(element->get_fanout_size()));
        for (const auto& [min, max] : pairs) EXPECT_LE(min, max);
        // The model's switch delays of the element, as (fastest minimum,
        // slowest maximum).
        const std::vector<GOU_DELAY> switches =
            optimiser.get_default_timing_model()->get_switch_delays(molp_router_gid(node));
        ASSERT_EQ(switches.size(), pairs.size()) << node;
        for (std::size_t i = 0; i < switches.size(); ++i) {
            EXPECT_EQ(pairs[i].first, std::min(switches[i][2], switches[i][3])) << node;
            EXPECT_EQ(pairs[i].second, std::max(switches[i][0], switches[i][1])) << node;
        }
        if (!pairs.empty()) ++with_delays;
    }
    EXPECT_GT(classes.size(), 1u);
    EXPECT_GT(with_delays, 0u);

    // On one thread the same cache, record for record.
    HOLMA_P2C_USABLE_ELEMENTS usable;
    usable.graph = graph;
    usable.route_info = device->get_die_info()->get_molp_die_info()->get_route_info();
    const std::unordered_set<MOLP_GID> none;
    usable.blocked_locations = &none;
    usable.class_of_kind = holma_p2c_element_classes(basic);
    GANDE_C2P_METADATA_CACHE serial;
    tbb::task_arena one(1);
    one.execute([&] {
        holma_p2c_build_switch_delay_cache(usable, optimiser.get_default_timing_model(), true, serial);
    });
    ASSERT_EQ(serial.size(), cache.size());
    auto other = cache.begin();
    for (const auto& [element, record] : serial) {
        ASSERT_NE(other, cache.end());
        EXPECT_EQ(other->first, element);
        EXPECT_EQ(other->second, record);
        ++other;
    }
}

// Two timed fits in one process: the first fit's shutdown drops its timing
// netlist, so the second one, with the transfers' slacks estimated before
// the core is placed, builds a netlist of its own and completes with the
// estimation's totals.
TEST(HolmaP2cOptimiser, EstimatingFitAfterATimedFitInOneProcess)
{
    {
        FIT_FIXTURE first(hp2c_transfer_design());
        ASSERT_NO_FATAL_FAILURE(hp2c_fit_through_routing(first));
        ASSERT_NE(ROZ_MANAGER::get()->get_roz_netlist(), nullptr) << "the first fit is timed";
    }
    EXPECT_EQ(ROZ_MANAGER::get()->get_roz_netlist(), nullptr);
    HUB_SETUP setup = hp2c_transfer_design();
    setup.switches_on = {"holma_p2c_perform_slack_estimation"};
    FIT_FIXTURE second(setup);
    ASSERT_NO_FATAL_FAILURE(hp2c_fit_through_routing(second));
    std::vector<std::string> totals;
    std::function<void(const std::vector<MSG_RECORD>&)> collect = [&](const std::vector<MSG_RECORD>& records) {
        for (const MSG_RECORD& r : records) {
            if (r.id == 18268 || r.id == 18269) totals.push_back(r.text);
            collect(r.sub_messages);
        }
    };
    collect(second.capture.messages);
    EXPECT_EQ(totals, (std::vector<std::string>{"Placed (but not routed) 1 of 4 core register(s)",
                                                "Placed and routed 2 of 4 core register(s)"}));
}

// The automatic-transfer example (MDS20, transfer optimisation 52 on the
// top instance, no transfer assignments): the estimation is on without its
// switch; the unplaced input registers are timed as LAB registers, so each
// p2c transfer gets an in-range slack and the window (150, 750) and is
// targeted, placed and routed; the parity register, whose output buffer
// has no transfer assignment, is not.
TEST(HolmaP2cOptimiser, AutomaticTransfersAreEstimatedTargetedAndPlaced)
{
    // The verbose placement dumps its stitched network into the working folder.
    const SCOPED_WORK_FOLDER folder("hp2c_verbose");
    GOU_TIMING_MODEL::reset_for_test();
    HUB_SETUP setup;
    setup.design = "p2c_automatic";
    setup.part = "MDS20";
    setup.switches_on = {"holma_verbose_p2c_placement"};
    FIT_FIXTURE fixture(setup);
    ASSERT_NO_FATAL_FAILURE(hp2c_fit_through_routing(fixture));
    EXPECT_NE(holma_p2c_stage_summary().find("4 p2c and 0 c2p transfers targeted, 4 registers placed, 4 of them routed"),
              std::string::npos)
        << holma_p2c_stage_summary();
    GANDE_ENV* env = GANDE_ENV::get_env();
    for (int k = 0; k < 4; ++k) {
        const std::string reg = "din_reg[" + std::to_string(k) + "]";
        SCOPED_TRACE(reg);
        EXPECT_EQ(fixture.debug_lines_with("Atom " + reg + " is not placed: timed as a LAB cell").size(), 1u);
        EXPECT_EQ(fixture.debug_lines_with("the p2c max slack is 1000ps on core ff " + reg).size(), 1u);
        EXPECT_EQ(fixture.debug_lines_with("the p2c min slack is 0ps on core ff " + reg).size(), 1u);
        const std::vector<std::string> targeted = fixture.debug_lines_with("Core -> name: ");
        EXPECT_EQ(std::count_if(targeted.begin(), targeted.end(),
                                [&](const std::string& line) {
                                    return line.find(":" + reg + " ") != std::string::npos &&
                                           line.find("max_delay 750 ps, min_delay 150 ps") != std::string::npos;
                                }),
                  1);
        const KRB_ATOM_NODE* atom = atom_named(*env, reg);
        ASSERT_NE(atom, nullptr);
        EXPECT_NE(atom->get_location_element(), 0) << "placed";
    }
    EXPECT_TRUE(fixture.debug_lines_with("User set").empty());
}

// Core registers placed from a solved core-to-periphery forest on KVS10:
// each tree's register goes to the register site behind its root's LAB
// output, locked there, its output mapped to the cell's output port when
// the tree is routed; one locked elsewhere before loses its tree.
// Unrouted, the status is 1 and no mapping is made.
TEST(HolmaP2cOptimiser, CoreToPeripheryRegistersArePlacedFromASolvedForest)
{
    FIT_FIXTURE fixture(hp2c_counter_on_kvs10());
    ASSERT_NE(fixture.cmp, nullptr);
    ASSERT_TRUE(holma_initialize_fitter(fixture.cmp));
    std::size_t next = 0;
    ASSERT_TRUE(holma_test_fit_through("early place", next));
    GANDE_ENV* env = GANDE_ENV::get_env();
    ASSERT_EQ(static_cast<int>(env->get_base_family_code()), 45);
    const MOLP_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_PLACE_INFO* place = die->get_place_info();
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(env);
    MARKU_LOCATION_CONSTRAINTS* constraints = MARKU_ENV::get()->location_constraints();
    ASSERT_NE(constraints, nullptr);
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
    ASSERT_NE(r9w, nullptr);

    // Four LAB outputs of one LAB with register sites of their own.
    struct OUTPUT {
        int node;
        MOLP_GID site;
        std::string port;
    };
    std::vector<OUTPUT> outputs;
    std::set<MOLP_GID> sites;
    for (const MOLP_GID gid : route->get_late_port_gids(place->get_global_id(226, 0))) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        std::string name;
        if (!route->get_port_of_element(282, e->get_index(), nullptr, &name) || name.rfind("LABOUT", 0) != 0) continue;
        const int node = int(molp_gid_index(gid));
        const MOLP_GID site = optimiser.get_c2p_register_location(node);
        if (outputs.size() < 4 && sites.insert(site).second) outputs.push_back({node, site, name});
    }
    ASSERT_EQ(outputs.size(), 4u);
    std::vector<KRB_ATOM_NODE*> regs;
    for (const char* name : {"cnt[0]", "cnt[1]", "cnt[2]", "cnt[3]"}) {
        KRB_ATOM_NODE* reg = env->get_atom_netlist()->get_atom(name);
        ASSERT_NE(reg, nullptr) << name;
        ASSERT_FALSE(reg->is_placed()) << name;
        regs.push_back(reg);
    }
    const auto tree = [&](HOLMA_P2C_FOREST& forest, std::size_t i) {
        // The leaf stands for the register's periphery port.
        const int leaf = 1000000 + int(i);
        forest.append_child(forest.append_root(outputs[i].node), leaf);
        optimiser.route_node_to_atom()[leaf] = regs[i];
    };
    const auto locked_at = [&](KRB_ATOM_NODE* reg, MOLP_GID site) {
        return constraints->may_lock_atom_to_gid(reg, unsigned(site)) &&
               !constraints->may_lock_atom_to_gid(reg, unsigned(outputs[3].site == site ? outputs[0].site
                                                                                         : outputs[3].site));
    };
    const auto mapping = [&](const KRB_ATOM_NODE* reg) { return r9w->get_atom_mapping(reg->get_output_term_by_type(DB_REG_OUT)); };

    // cnt[2] was locked to cnt[3]'s site earlier.
    constraints->lock_atom_to_gid(regs[2], unsigned(outputs[3].site));
    ASSERT_FALSE(constraints->may_lock_atom_to_gid(regs[2], unsigned(outputs[2].site)));

    HOLMA_P2C_FOREST forest;
    for (std::size_t i = 0; i < 3; ++i) tree(forest, i);
    EXPECT_EQ(optimiser.place_c2p_core_registers(forest, true), 2);
    std::set<int> roots;
    for (int r = forest.first_root(); r != HOLMA_P2C_FOREST::NONE; r = forest.next_sibling(r)) roots.insert(forest.data(r));
    EXPECT_EQ(roots, (std::set<int>{outputs[0].node, outputs[1].node})) << "cnt[2]'s tree is gone";
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(regs[i]->get_string_hpath());
        EXPECT_EQ(MOLP_GID(regs[i]->get_location_index()), outputs[i].site);
        EXPECT_EQ(optimiser.c2p_register_status()[regs[i]->get_string_hpath()], 2);
        EXPECT_EQ(mapping(regs[i]),
                  R9W_INTERFACE::SYMBOLS{BLIX::use(1u, optimiser.labout_to_leout_port_name(outputs[i].port))});
        EXPECT_EQ(r9w->get_atom_metadata(regs[i]->get_id(), BLIX::use(4u, "LOCATION_LOCK")), BLIX::use(4u, "LOCKED"));
    }
    EXPECT_TRUE(locked_at(regs[0], outputs[0].site));
    EXPECT_TRUE(locked_at(regs[1], outputs[1].site));
    EXPECT_FALSE(regs[2]->is_placed());
    EXPECT_EQ(optimiser.c2p_register_status().count(regs[2]->get_string_hpath()), 0u);
    EXPECT_TRUE(mapping(regs[2]).empty());
    EXPECT_TRUE(optimiser.r9w_mapping_was_set());
    const GANDE_C2P_LAB_ATOMS& by_lab = optimiser.get_placed_registers_by_lab();
    const MOLP_PLACE_BLOCK* site = place->get_place_block(outputs[0].site);
    const auto lab = by_lab.find({site->get_x(), site->get_y()});
    ASSERT_NE(lab, by_lab.end());
    EXPECT_EQ(lab->second, (std::vector<KRB_ATOM_NODE*>{regs[0], regs[1]}));

    HOLMA_P2C_FOREST unrouted;
    tree(unrouted, 3);
    EXPECT_EQ(optimiser.place_c2p_core_registers(unrouted, false), 1);
    EXPECT_EQ(MOLP_GID(regs[3]->get_location_index()), outputs[3].site);
    EXPECT_EQ(optimiser.c2p_register_status()[regs[3]->get_string_hpath()], 1);
    EXPECT_TRUE(mapping(regs[3]).empty());
}

// A core register the user located (exactly, by its location assignment) at
// its root's register site is placed there, locked and reported, and its
// tree stays.
TEST(HolmaP2cOptimiser, CoreToPeripheryRegisterTheUserLocatedIsPlacedAtItsSite)
{
    FIT_FIXTURE fixture(hp2c_counter_on_kvs10());
    ASSERT_NE(fixture.cmp, nullptr);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    ASSERT_NE(device, nullptr);
    const MOLP_DIE_INFO* die = device->get_die_info()->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_PLACE_INFO* place = die->get_place_info();
    // The first LAB output of the first LAB and the register site behind it.
    int node = -1;
    MOLP_GID site = MOLP_ILLEGAL_GID;
    for (const MOLP_GID gid : route->get_late_port_gids(place->get_global_id(226, 0))) {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        const int sub_location = holma_c2p_register_sub_location(45, e->get_index());
        if (sub_location == -1) continue;
        node = int(molp_gid_index(gid));
        site = gande_c2p_register_site(place, e->get_x(), e->get_y(), sub_location);
        break;
    }
    ASSERT_NE(site, MOLP_ILLEGAL_GID);
    const MOLP_PLACE_BLOCK* block = place->get_place_block(site);
    ASSERT_NE(block, nullptr);
    const NARV_TRANSLATOR* translator = narv_get_translator(device->get_part_enum());
    ASSERT_NE(translator, nullptr);
    NARV_LOCATION point;
    point.type = NARV_LOCATION_POINT;
    point.element = static_cast<DEV_ELEMENT_ENUM>(block->get_element_enum());
    point.first = point.second =
        DEV_LOCATION(block->get_x(), block->get_y(), translator->get_third_coordinate_enum(), block->get_z());
    ZAL_CREATE_ASGN_INFO location(WOB_SECTION_TYPE_CHIP, 189, translator->get_location_string(point));
    location.target_text = "cnt[2]";
    fixture.cmp->get_cap_inst()->create_assignment(location);
    fixture.cmp->get_cap_inst()->post_process_wildcard(true);

    ASSERT_TRUE(holma_initialize_fitter(fixture.cmp));
    std::size_t next = 0;
    ASSERT_TRUE(holma_test_fit_through("early place", next));
    GANDE_ENV* env = GANDE_ENV::get_env();
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(env);
    ASSERT_EQ(optimiser.get_c2p_register_location(node), site);
    KRB_ATOM_NODE* reg = env->get_atom_netlist()->get_atom("cnt[2]");
    ASSERT_NE(reg, nullptr);
    MARKU_LOCATION_CONSTRAINTS* constraints = MARKU_ENV::get()->location_constraints();
    ASSERT_TRUE(constraints->has_user_hard_constraint(reg));
    ASSERT_TRUE(constraints->is_user_hard_constraint_exact(reg));

    HOLMA_P2C_FOREST forest;
    forest.append_child(forest.append_root(node), 1000000);
    optimiser.route_node_to_atom()[1000000] = reg;
    EXPECT_EQ(optimiser.place_c2p_core_registers(forest, true), 1);
    EXPECT_NE(forest.first_root(), HOLMA_P2C_FOREST::NONE) << "the tree stays";
    EXPECT_EQ(MOLP_GID(reg->get_location_index()), site);
    EXPECT_EQ(optimiser.c2p_register_status()[reg->get_string_hpath()], 2);
    EXPECT_EQ(R9W_INTERFACE::get_instance()->get_atom_metadata(reg->get_id(), BLIX::use(4u, "LOCATION_LOCK")),
              BLIX::use(4u, "LOCKED"));
}
