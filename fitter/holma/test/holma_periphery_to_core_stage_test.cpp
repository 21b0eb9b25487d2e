// The periphery-to-core stage inside a fit: it targets the transfers once
// the periphery is placed and before the core placer runs; the main
// operation's messages, case by case.
#include "fitter/gande/gande_default_c2p_solver.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_periphery_to_core_placement.h"
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "db_r9w/r9w_directives.h"
#include "kfm_blix/blix.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_msg.h"
#include "kfm_msg/msg_sink.h"
#include "vlg_wapl/wapl_bundle.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// The fit's stages, run on from where the last call stopped through the
// named one; false when one fails.
struct HP2CS_STAGES {
    std::size_t next = 0;

    bool through(const std::string& last) { return holma_test_fit_through(last, next); }
};

// A fit of the example design with the transfer assignments and switches of
// a case.
struct HP2CS_FIT {
    struct ASSIGNMENT {
        std::string target;
        int variable;
        std::string value;
    };

    explicit HP2CS_FIT(const std::vector<std::string>& switches_on = {},
                       const std::vector<std::string>& switches_off = {}, const std::vector<ASSIGNMENT>& extra = {})
        : fixture(setup(switches_on, switches_off))
    {
        if (fixture.cmp == nullptr) return;
        ZAL_NAMESPACE* ns = fixture.cmp->get_cap_inst();
        for (const ASSIGNMENT& a : extra) {
            ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, a.variable, a.value);
            info.target_text = a.target;
            ns->create_assignment(info);
        }
        ns->post_process_wildcard(true);
        initialised = holma_initialize_fitter(fixture.cmp);
    }

    static HUB_SETUP setup(const std::vector<std::string>& on, const std::vector<std::string>& off)
    {
        HUB_SETUP s;
        s.design = "p2c_transfers";
        s.part = "MDS20";
        s.switches_on = on;
        s.switches_off = off;
        return s;
    }

    // The messages posted with ID, in order.
    std::vector<const MSG_RECORD*> records_of(int id) const
    {
        std::vector<const MSG_RECORD*> records;
        for (const MSG_RECORD& r : fixture.capture.messages)
            if (r.id == id) records.push_back(&r);
        return records;
    }

    FIT_FIXTURE fixture;
    bool initialised = false;
    HP2CS_STAGES stages;
};

KRB_ATOM_NODE* hp2cs_atom(const std::string& name)
{
    GANDE_ENV* env = GANDE_ENV::get_env();
    return env != nullptr ? atom_named(*env, name) : nullptr;
}

// The stage runs where the periphery is placed and the core is not: the
// post-plan call finds the periphery unplaced and says so (no false warning
// on the constrained registers), the early placement places the periphery
// atoms at their locks and gives them port maps for as long as the
// optimiser runs, which targets the four constrained transfers; the core
// placer runs after it.
TEST(HolmaP2cStage, TargetsTransfersOnceThePeripheryIsPlaced)
{
    GOU_TIMING_MODEL::reset_for_test();
    HP2CS_FIT fit;
    ASSERT_NE(fit.fixture.cmp, nullptr);
    ASSERT_TRUE(fit.initialised);
    ASSERT_TRUE(fit.stages.through("post-plan operations"));
    EXPECT_EQ(holma_p2c_stage_summary(), "skipped, the periphery is not placed yet");
    const WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    ASSERT_NE(bundle, nullptr);
    const J4H4_PORT_MAP_DB* before = bundle->get_port_map_db();
    EXPECT_EQ(fit.fixture.count_message(16245), 0);
    const KRB_ATOM_NODE* ibuf = hp2cs_atom("din[0]~ibuf");
    ASSERT_NE(ibuf, nullptr);
    EXPECT_FALSE(ibuf->is_placed());

    ASSERT_TRUE(fit.stages.through("early place"));
    const std::string summary = holma_p2c_stage_summary();
    EXPECT_NE(summary.find("4 p2c and 1 c2p core registers found; 4 p2c and 0 c2p transfers targeted"),
              std::string::npos)
        << summary;
    EXPECT_EQ(fit.fixture.count_message(16245), 0);
    EXPECT_EQ(fit.fixture.count_message(16237), 1);
    const std::vector<const MSG_RECORD*> finished = fit.records_of(16239);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished.front()->sub_messages.size(), 4u);
    // The stage made port maps for the placed periphery (MDS20 has no
    // port-map director) and took them out again: the bundle has the
    // database it had before, and no map of the input buffer's outputs.
    EXPECT_FALSE(fit.fixture.debug_lines_with("running j4h4: port maps of ").empty());
    // Before the stage the bundle had none, so none is left to hold a map.
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(bundle->get_port_map_db(), nullptr);
    ASSERT_TRUE(fit.stages.through("place"));
    EXPECT_TRUE(ibuf->is_placed());
}

// The main operation's messages in a fit, case by case: an inconsistent
// wire or delay window stops the stage with its error; a group that cannot
// be solved with partial placement disallowed is named with an example
// register.
TEST(HolmaP2cStage, MainOperationMessages)
{
    const struct {
        const char* name;
        std::vector<std::string> switches_on;
        std::vector<HP2CS_FIT::ASSIGNMENT> extra;
        bool ok;
        int id;
        const char* text;
        int sub_id;
        const char* sub_text;
    } cases[] = {
        {"maximum wires below the minimum", {}, {{"din_reg[0]", 789, "1"}}, false, 16199,
         "You specified a maximum of 1 wires and a minimum of 2 wires for periphery-core transfer on an atom.", 0, ""},
        {"maximum delay below the minimum", {}, {{"din_reg[2]", 792, "100 ps"}}, false, 16293,
         "You specified maximum delay of 100 ps and minimum delay of 300 ps for periphery-core transfer on an atom.", 0,
         ""},
        {"partial placement disallowed", {"holma_disallow_partial_p2c_placement"}, {}, true, 16656,
         "Could not find solution for 1 of 1 core registers(s) constrained ", 16658, "Example Register Name: din_reg[3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GOU_TIMING_MODEL::reset_for_test();
        HP2CS_FIT fit(c.switches_on, {}, c.extra);
        ASSERT_NE(fit.fixture.cmp, nullptr);
        ASSERT_TRUE(fit.initialised);
        EXPECT_EQ(fit.stages.through("early place"), c.ok);
        const std::vector<const MSG_RECORD*> posted = fit.records_of(c.id);
        // One message: the other transfers are solved, and only the
        // unsolved register is named.
        ASSERT_EQ(posted.size(), 1u);
        bool text_found = false, sub_found = c.sub_id == 0;
        for (const MSG_RECORD* r : posted) {
            text_found = text_found || r->text.find(c.text) != std::string::npos;
            for (const MSG_RECORD& sub : r->sub_messages)
                sub_found = sub_found || (sub.id == c.sub_id && sub.text.find(c.sub_text) != std::string::npos);
        }
        EXPECT_TRUE(text_found) << posted.front()->text;
        EXPECT_TRUE(sub_found);
    }
}

// A UIB/ESRAM transfer marked on the output register (option 788, value
// 2): the UIB pass collects it by its clock domain, solves, places and
// routes it before the constrained transfers, and marks the register for
// the retimer's repopulation; an unmarked register or periphery atom is
// no UIB/ESRAM transfer atom.
TEST(HolmaP2cStage, UibEsramTransfersAreCollectedAndPlaced)
{
    // The verbose placement dumps its stitched network into the working folder.
    const SCOPED_WORK_FOLDER folder("hp2c_verbose");
    GOU_TIMING_MODEL::reset_for_test();
    HP2CS_FIT fit({"holma_verbose_p2c_placement"}, {}, {{"parity_reg", 788, "2"}});
    ASSERT_NE(fit.fixture.cmp, nullptr);
    ASSERT_TRUE(fit.initialised);
    ASSERT_TRUE(fit.stages.through("early place"));
    EXPECT_EQ(fit.fixture.debug_lines_with("UIB ESRAM Periphery -> name: dout~obuf").size(), 1u);
    EXPECT_EQ(fit.fixture.debug_lines_with("UIB ESRAM C2P placed and route 1 connections for this clock domain").size(),
              1u);
    // The verbose lines name terminal usages and location elements.
    EXPECT_EQ(fit.fixture.debug_lines_with("Placing atom parity_reg with type MIRADONTE_FF to location with type FF:FF")
                  .size(),
              1u);
    EXPECT_FALSE(fit.fixture.debug_lines_with("TERM DB_BUFFER_OUT of atom ").empty());
    KRB_ATOM_NODE* reg = hp2cs_atom("parity_reg");
    ASSERT_NE(reg, nullptr);
    EXPECT_TRUE(reg->is_placed());
    R9W_INTERFACE* r9w = R9W_INTERFACE::get_instance();
    ASSERT_NE(r9w, nullptr);
    EXPECT_EQ(r9w->get_atom_metadata(reg->get_id(), BLIX::use(4u, "P2C_UTPL")), BLIX::use(4u, "UIB_ESRAM_C2P_ORIG"));
    EXPECT_EQ(r9w->get_atom_metadata(reg->get_id(), BLIX::use(4u, "LOCATION_LOCK")), BLIX::use(4u, "LOCKED"));
    const std::string summary = holma_p2c_stage_summary();
    EXPECT_NE(summary.find("4 p2c and 1 c2p transfers targeted"), std::string::npos) << summary;
    HOLMA_PERIPHERY_TO_CORE_PLACEMENT optimiser(GANDE_ENV::get_env());
    EXPECT_TRUE(optimiser.is_uib_esram_transfer_atom(reg));
    EXPECT_FALSE(optimiser.is_uib_esram_transfer_atom(hp2cs_atom("din_reg[0]")));
    EXPECT_FALSE(optimiser.is_uib_esram_transfer_atom(hp2cs_atom("dout~obuf")));
    EXPECT_FALSE(optimiser.is_uib_esram_transfer_atom(nullptr));
}

// Transfer values the search cannot take stop the stage before any solve,
// each named with its register and value: a negative wire count, a lone
// minimum whose window (minimum + 2) would overflow, a delay beyond 32-bit
// picoseconds.
TEST(HolmaP2cStage, OutOfRangeTransferValuesAreRefused)
{
    GOU_TIMING_MODEL::reset_for_test();
    HP2CS_FIT fit({}, {},
                  {{"din_reg[0]", 789, "-7"}, {"din_reg[1]", 792, "1 s"}, {"parity_reg", 797, "2147483647"}});
    ASSERT_NE(fit.fixture.cmp, nullptr);
    ASSERT_TRUE(fit.initialised);
    EXPECT_FALSE(fit.stages.through("early place"));
    const std::vector<const MSG_RECORD*> refused = fit.records_of(20296);
    const char* expected[] = {
        "PERIPHERY_TO_CORE_MAX_WIRES assignment of -7 on register din_reg[0]",
        "PERIPHERY_TO_CORE_MAX_DELAY assignment of 1000000000000 ps on register din_reg[1]",
        "CORE_TO_PERIPHERY_MIN_WIRES assignment of 2147483647 on register parity_reg",
    };
    ASSERT_EQ(refused.size(), std::size(expected));
    for (const char* text : expected) {
        EXPECT_TRUE(std::any_of(refused.begin(), refused.end(),
                                [&](const MSG_RECORD* r) { return r->text.find(text) != std::string::npos; }))
            << text;
    }
    EXPECT_EQ(fit.fixture.count_message(16199), 0);
    EXPECT_EQ(fit.fixture.count_message(16237), 0) << "no solve started";
}

// The routes the stage publishes for the satisfiable transfers: each is a
// chain of the routing-constraint network from the register's input buffer
// to a register input of the LAB the register was placed in (from a LAB
// output of that LAB to the output buffer for a c2p transfer), with a wire
// count (wires of classes 4 and 5) or a delay (slow corner: cells and
// switches, as the search counts them) inside the transfer's window. The
// core router keeps to the p2c ones: the final routing of the transfer's
// net holds every element of the chain in its graph (all but the LAB's late
// register input, which it reaches from the chain's last wire by the LAB's
// ordinary inputs).
TEST(HolmaP2cStage, PublishedRoutesKeepToTheirWindows)
{
    GOU_TIMING_MODEL::reset_for_test();
    // With a c2p delay window on the output register besides (option 799,
    // minimum delay): its route runs from a LAB output of the register's
    // LAB to the output buffer.
    HP2CS_FIT fit({}, {}, {{"parity_reg", 799, "300 ps"}});
    ASSERT_NE(fit.fixture.cmp, nullptr);
    ASSERT_TRUE(fit.initialised);
    // Through the core placement, which places the input buffers at their
    // locks and keeps the transfers' registers where the stage put them.
    ASSERT_TRUE(fit.stages.through("place"));
    GANDE_ENV* env = GANDE_ENV::get_env();
    ASSERT_NE(env, nullptr);
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const MOLP_DIE_INFO* die = device->get_die_info()->get_molp_die_info();
    const MOLP_ROUTE_INFO* route = die->get_route_info();
    const MOLP_ROUTE_GRAPH* graph = route->get_route_graph(0);
    const MOLP_PLACE_INFO* place = die->get_place_info();
    const std::shared_ptr<const GOU_TIMING_MODEL> model =
        GOU_TIMING_MODEL::load(molp_description_path("MDS20", ".gou.json"), die, 0, 7, nullptr, nullptr);
    ASSERT_NE(model, nullptr);
    HOLMA_P2C_USABLE_ELEMENTS usable;
    usable.graph = graph;
    usable.route_info = route;
    const std::unordered_set<MOLP_GID> none;
    usable.blocked_locations = &none;
    usable.class_of_kind = holma_p2c_element_classes(device->get_basic_info());
    auto* network = env->get_chip_db_entry()->get_crf_re_network();

    const struct {
        const char* reg;
        int min_wires, max_wires;
        double min_ps, max_ps;
        bool c2p;
    } cases[] = {
        {"din_reg[1]", 1, 3, -1, -1, false},
        {"din_reg[2]", -1, -1, 300, 800, false},
        {"parity_reg", -1, -1, 300, 800, true},
    };
    std::vector<std::vector<int>> published;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reg);
        const KRB_ATOM_NODE* reg = hp2cs_atom(c.reg);
        ASSERT_NE(reg, nullptr);
        ASSERT_TRUE(reg->is_placed());
        const MOLP_PLACE_BLOCK* site = place->get_place_block(reg->get_location_index() & 0x7FFFFFFFu);
        ASSERT_NE(site, nullptr);
        // The chain that ends at a register input of the register's LAB
        // (p2c), or starts at one of its LAB outputs (c2p).
        std::vector<int> path;
        for (int root = network->first_root(); root != HOLMA_P2C_FOREST::NONE; root = network->next_sibling(root)) {
            const int leaf = holma_p2c_chain_leaf(*network, root);
            const MOLP_ROUTE_ELEMENT* end = graph->get_molp_route_element(std::uint32_t(network->data(c.c2p ? root : leaf)));
            if (end == nullptr || end->get_element_enum() != 282 || end->get_x() != site->get_x() ||
                end->get_y() != site->get_y())
                continue;
            if (c.c2p ? !GANDE_DEFAULT_C2P_SOLVER::is_lab_output_index(47, end->get_index())
                      : end->get_index() < GANDE_DEFAULT_C2P_SOLVER::FIRST_REGISTER_INPUT_INDEX)
                continue;
            for (int n = root;; n = network->first_child(n)) {
                path.push_back(network->data(n));
                if (network->is_leaf(n)) break;
            }
        }
        ASSERT_GE(path.size(), 2u);
        // The chain's periphery end is at the register's input buffer (p2c)
        // or output buffer (c2p).
        const KRB_ATOM_NODE* buffer = nullptr;
        if (c.c2p) {
            const KRB_ATOM_OTERM* out = reg->get_output_term_by_type(DB_REG_OUT);
            ASSERT_NE(out, nullptr);
            for (const KRB_ATOM_ITERM* load : out->fanout(KRB_TRAVERSE::HIERARCHICAL)) buffer = load->get_node();
        } else {
            const KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
            ASSERT_NE(data, nullptr);
            buffer = data->get_source(KRB_TRAVERSE::HIERARCHICAL)->get_node();
        }
        ASSERT_NE(buffer, nullptr);
        const MOLP_PLACE_BLOCK* buffer_site = place->get_place_block(buffer->get_location_index() & 0x7FFFFFFFu);
        ASSERT_NE(buffer_site, nullptr);
        const MOLP_ROUTE_ELEMENT* start = graph->get_molp_route_element(std::uint32_t(c.c2p ? path.back() : path.front()));
        EXPECT_EQ(std::make_pair(start->get_x(), start->get_y()),
                  std::make_pair(buffer_site->get_x(), buffer_site->get_y()));
        int wires = 0;
        double max_ps = 0, min_ps = 0;
        for (std::size_t i = 0; i < path.size(); ++i) {
            int weight = 0;
            MOLP_GID location = MOLP_ILLEGAL_GID;
            if (holma_p2c_is_usable_route_element(usable, path[i], weight, location)) wires += weight;
            const GOU_DELAY cell =
                model->get_element_delay(graph->get_molp_route_element(std::uint32_t(path[i]))->get_element_enum());
            // As the search counts: the periphery port it starts from adds
            // no cell delay of its own.
            const bool periphery_port = i == (c.c2p ? path.size() - 1 : 0);
            if (cell.is_legal() && !periphery_port) {
                max_ps += 1e12 * std::max(cell[0], cell[1]);
                min_ps += 1e12 * std::min(cell[2], cell[3]);
            }
            if (i == 0) continue;
            const GOU_DELAY hop = model->get_switch_delay(molp_router_gid(std::uint32_t(path[i - 1])),
                                                          molp_router_gid(std::uint32_t(path[i])));
            if (hop.is_legal()) {
                max_ps += 1e12 * std::max(hop[0], hop[1]);
                min_ps += 1e12 * std::min(hop[2], hop[3]);
            }
        }
        if (c.min_wires >= 0) {
            EXPECT_GE(wires, c.min_wires);
            EXPECT_LE(wires, c.max_wires);
        }
        if (c.min_ps >= 0) {
            EXPECT_GE(min_ps, c.min_ps) << max_ps;
            EXPECT_LE(max_ps, c.max_ps) << min_ps;
        }
        published.push_back(path);
    }

    ASSERT_TRUE(fit.stages.through("route"));
    const KRB_RE_ROUTING* routing = env->get_chip_db_entry()->get_routing();
    ASSERT_NE(routing, nullptr);
    const KRB_RE_ROUTING::FOREST& routed = routing->get_forest();
    const int late = static_cast<int>(route->get_first_late_port_node());
    for (std::size_t p = 0; p < published.size(); ++p) {
        SCOPED_TRACE(cases[p].reg);
        // A c2p chain starts at a late LAB output, which the core router
        // does not see: it leaves the register by the LAB's ordinary
        // outputs, and its net is not compared with the chain.
        if (cases[p].c2p) continue;
        // The routed net driven from the chain's first element.
        std::unordered_set<int> tree;
        for (int root = routed.first_root(); root != KRB_RE_ROUTING::FOREST::NONE && tree.empty();
             root = routed.next_sibling(root)) {
            if (routed.data(root) != published[p].front()) continue;
            std::vector<int> stack{root};
            while (!stack.empty()) {
                const int id = stack.back();
                stack.pop_back();
                tree.insert(routed.data(id));
                for (int child = routed.first_child(id); child != KRB_RE_ROUTING::FOREST::NONE;
                     child = routed.next_sibling(child))
                    stack.push_back(child);
            }
        }
        ASSERT_FALSE(tree.empty());
        int kept = 0;
        for (const int node : published[p]) {
            if (node >= late) continue;
            EXPECT_TRUE(tree.count(node) != 0) << route->get_name(molp_router_gid(std::uint32_t(node)));
            ++kept;
        }
        EXPECT_GE(kept, 2);
    }
}

// The finishing message's totals with slack estimation (placed only, placed
// and routed, nothing), and one line per group without it.
TEST(HolmaP2cStage, ResultSummaryTotals)
{
    MSG_CAPTURE capture;
    HOLMA_P2C_MATRIX wires;
    wires.min_wire = 2;
    wires.max_wire = 4;
    const std::vector<HOLMA_P2C_MATRIX> matrices = {wires, wires, wires};
    const struct {
        const char* name;
        std::unordered_map<int, HOLMA_P2C_GROUP_RESULT> results;
        bool estimation;
        std::vector<std::pair<int, std::string>> subs;
    } cases[] = {
        {"routed", {{0, {0, 2, 3, 3}}, {1, {1, 2, 1, 0}}}, true, {{18269, "Placed and routed 3 of 4 core register(s)"}}},
        {"placed only and routed",
         {{0, {0, 1, 2, 2}}, {1, {1, 2, 1, 1}}},
         true,
         {{18268, "Placed (but not routed) 2 of 3 core register(s)"}, {18269, "Placed and routed 1 of 3 core register(s)"}}},
        {"nothing", {{0, {0, 1, 2, 0}}}, true, {{18270, "No core registers were placed or routed"}}},
        {"per group", {{2, {2, 2, 5, 4}}}, false, {{16240, "Placed and routed 4 of 5 core register(s) "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MSG_POST> finish(holma_msg_p2c_finish_info("and routing ", "00:00:00"));
        holma_p2c_attach_result_summary(finish.get(), c.results, matrices, c.estimation);
        const std::size_t before = capture.messages.size();
        finish->post();
        ASSERT_EQ(capture.messages.size(), before + 1);
        const MSG_RECORD& posted = capture.messages.back();
        EXPECT_EQ(posted.id, 16239);
        ASSERT_EQ(posted.sub_messages.size(), c.subs.size());
        for (std::size_t i = 0; i < c.subs.size(); ++i) {
            EXPECT_EQ(posted.sub_messages[i].id, c.subs[i].first);
            EXPECT_NE(posted.sub_messages[i].text.find(c.subs[i].second), std::string::npos) << posted.sub_messages[i].text;
        }
    }
}

} // namespace
