// Port translation and the deletion of dangling clock routing, on the
// routed counter of KVS10 and on hand-made routing-element networks.
#include "fitter/holma/holma_dangling_clock_routing_deletion.h"
#include "fitter/holma/holma_port_translation_util.h"
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_hep/hep_clkbuf_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_env.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl_muv/muv_accessories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

namespace {

const MOLP_ROUTE_INFO* pt_route_info()
{
    return YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
}

// The gid of routing node N.
std::uint32_t pt_gid(int n)
{
    return pt_route_info()->get_global_id(0, n);
}

std::vector<int> pt_live_nodes(const KRB_CHIP_DB_ENTRY::RE_NETWORK& network)
{
    std::vector<int> nodes;
    for (std::size_t id = 0; id < network.num_node_ids(); ++id)
        if (!network.is_free(static_cast<int>(id))) nodes.push_back(network.data(static_cast<int>(id)));
    return nodes;
}

// Routing gid N of the walk tables, and back.
constexpr std::uint32_t pt_g(int n) { return 0x80000000u | static_cast<std::uint32_t>(n); }

// The utility over a routing graph of a few numbered nodes: each edge with
// the top-level graph it belongs to (1 BLC, 2 CRF, 3 FCD), in the order the
// walk meets them, and the element kinds of the nodes that have one.
class PT_TABLE_UTIL : public HOLMA_PORT_TRANSLATION_UTIL {
public:
    struct EDGE {
        int from, to, graph;
    };
    PT_TABLE_UTIL(GANDE_ENV* env, std::vector<EDGE> edges, std::map<int, int> kinds = {})
        : HOLMA_PORT_TRANSLATION_UTIL(env), m_edges(std::move(edges)), m_kinds(std::move(kinds))
    {
    }

protected:
    void fan_gids(std::uint32_t gid, bool fanin, std::vector<std::uint32_t>& out) const override
    {
        out.clear();
        for (const EDGE& e : m_edges)
            if (pt_g(fanin ? e.to : e.from) == gid) out.push_back(pt_g(fanin ? e.from : e.to));
    }
    int element_kind(std::uint32_t gid) const override
    {
        const auto found = m_kinds.find(node_id_of(gid));
        return found != m_kinds.end() ? found->second : 0;
    }
    int edge_graph(std::uint32_t a, std::uint32_t b) const override
    {
        for (const EDGE& e : m_edges)
            if ((pt_g(e.from) == a && pt_g(e.to) == b) || (pt_g(e.from) == b && pt_g(e.to) == a)) return e.graph;
        return 0;
    }
    int node_id_of(std::uint32_t gid) const override { return static_cast<int>(gid & 0x7FFFFFFFu); }

private:
    std::vector<EDGE> m_edges;
    std::map<int, int> m_kinds;
};

std::vector<std::uint32_t> pt_gids(std::initializer_list<int> nodes)
{
    std::vector<std::uint32_t> gids;
    for (int n : nodes) gids.push_back(pt_g(n));
    return gids;
}

// Each live node of NETWORK as (parent's node id or -1, node id), in slot
// order.
std::vector<std::pair<int, int>> pt_tree(const KRB_CHIP_DB_ENTRY::RE_NETWORK& network)
{
    std::vector<std::pair<int, int>> tree;
    for (std::size_t id = 0; id < network.num_node_ids(); ++id) {
        const int node = static_cast<int>(id);
        if (network.is_free(node)) continue;
        const int parent = network.parent(node);
        tree.emplace_back(parent == KRB_CHIP_DB_ENTRY::RE_NETWORK::NONE ? -1 : network.data(parent), network.data(node));
    }
    return tree;
}

// The counter's fitter on KVS10, with the chip's three routing-element
// networks emptied.
struct PT_EMPTY_NETWORKS {
    PT_EMPTY_NETWORKS() : fit(HUB_SETUP())
    {
        initialised = holma_initialize_fitter(fit.cmp);
        env = GANDE_ENV::get_env();
        chip = env != nullptr ? env->get_chip_db_entry() : nullptr;
        if (chip == nullptr) return;
        chip->get_blc_re_network()->clear();
        chip->get_fcd_re_network()->clear();
        chip->get_crf_re_network()->clear();
    }

    FIT_FIXTURE fit;
    bool initialised = false;
    GANDE_ENV* env = nullptr;
    KRB_CHIP_DB_ENTRY* chip = nullptr;
};

} // namespace

TEST(HolmaPortTranslation, CoreAtomsAreNotTranslated)
{
    KRB_ATOM_NODE* reg = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false);
    reg->set_mode(392);
    EXPECT_FALSE(HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(reg));
    reg->set_mode(7);
    EXPECT_TRUE(HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(reg));
    delete reg;
    for (int type : {KRB_ATOM_KORVEL_LCELL_COMB_ENUM, KRB_ATOM_RAM_ENUM, KRB_ATOM_LUTRAM_ENUM, KRB_ATOM_MAC_ENUM}) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        EXPECT_FALSE(HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(atom)) << type;
        delete atom;
    }
    KRB_ATOM_NODE* io = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_IBUF_ENUM, false);
    EXPECT_TRUE(HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(io));
    delete io;
}

TEST(HolmaPortTranslation, RoutedCounterWalksStayWithinTenHops)
{
    HUB_SETUP setup;
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    GANDE_ENV* env = GANDE_ENV::get_env();
    HOLMA_PORT_TRANSLATION_UTIL util(env);
    // Every walk from a routing node ends within 11 gids, far end first.
    for (int n = 0; n < 200; n += 7) {
        const std::vector<std::uint32_t> in = util.get_fanin_siso_path(pt_gid(n));
        const std::vector<std::uint32_t> out = util.get_fanout_siso_path(pt_gid(n));
        EXPECT_LE(in.size(), 11u);
        EXPECT_LE(out.size(), 11u);
        if (!in.empty()) {
            EXPECT_EQ(in.back(), pt_gid(n));
        }
        if (!out.empty()) {
            EXPECT_EQ(out.back(), pt_gid(n));
        }
    }
}

// The single-input single-output walk, on small routing graphs: where it
// stops and what it keeps (an output walk, far end first).
TEST(HolmaPortTranslation, SisoWalksStopWhereTheGraphSays)
{
    PT_EMPTY_NETWORKS hub;
    ASSERT_TRUE(hub.initialised && hub.chip != nullptr);
    constexpr int BLC = 1, CRF = 2, FCD = 3;
    std::vector<PT_TABLE_UTIL::EDGE> ten_hops;
    for (int n = 1; n < 20; ++n) ten_hops.push_back({n, n + 1, FCD});
    const struct {
        const char* what;
        std::vector<PT_TABLE_UTIL::EDGE> edges;
        std::map<int, int> kinds;
        std::vector<std::uint32_t> path;
    } cases[] = {
        {"a CRF edge at the first hop keeps only the start", {{1, 2, CRF}, {1, 3, FCD}}, {}, pt_gids({1})},
        {"two non-CRF neighbours clear the path", {{1, 2, FCD}, {1, 3, BLC}, {3, 9, CRF}}, {}, {}},
        {"a node without fan clears the path", {{1, 2, FCD}}, {}, {}},
        {"a CRF edge at a later hop ends the walk, the node met with it kept",
         {{1, 2, FCD}, {2, 3, FCD}, {2, 9, CRF}}, {}, pt_gids({3, 2, 1})},
        {"kinds 1339 and 1545 are stepped over", {{1, 2, FCD}, {1, 3, FCD}, {1, 4, FCD}, {4, 9, CRF}},
         {{2, 1339}, {3, 1545}}, pt_gids({4, 1})},
        {"a visited neighbour before any other is stepped over",
         {{1, 2, FCD}, {2, 1, FCD}, {2, 3, FCD}, {3, 9, CRF}}, {}, pt_gids({3, 2, 1})},
        {"a visited neighbour after another counts as a second one",
         {{1, 2, FCD}, {2, 3, FCD}, {2, 1, FCD}, {3, 9, CRF}}, {}, {}},
        {"only visited neighbours end the walk with the path kept", {{1, 2, FCD}, {2, 1, FCD}}, {}, pt_gids({2, 1})},
        {"a chain longer than ten hops is cut after ten", ten_hops, {},
         pt_gids({11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1})},
    };
    for (const auto& c : cases) {
        PT_TABLE_UTIL util(hub.env, c.edges, c.kinds);
        EXPECT_EQ(util.get_fanout_siso_path(pt_g(1)), c.path) << c.what;
    }
}

// Walked paths enter the BLC or FCD network by the graph of each edge: the
// part two chains share is added once, no edge goes into a node already
// there, and an input's path runs from its source to the port.
TEST(HolmaPortTranslation, WalkedPathsEnterTheirNetworksOnce)
{
    PT_EMPTY_NETWORKS hub;
    ASSERT_TRUE(hub.initialised && hub.chip != nullptr);
    KRB_CHIP_DB_ENTRY* chip = hub.chip;
    constexpr int BLC = 1, CRF = 2, FCD = 3;
    PT_TABLE_UTIL util(hub.env, {// Outputs 1 and 4 meet at 2; 2 -> 3 -> the clock fabric.
                             {1, 2, FCD},
                             {4, 2, FCD},
                             {2, 3, FCD},
                             {3, 9, CRF},
                             // Input 5 is fed by 6, fed by 7, fed from the clock fabric.
                             {6, 5, BLC},
                             {7, 6, BLC},
                             {8, 7, CRF},
                             // Input 10 is fed by the clock fabric right away.
                             {8, 10, CRF}});
    EXPECT_EQ(util.translate_port(pt_g(1), false), pt_gids({1, 2, 3}));
    EXPECT_EQ(util.translate_port(pt_g(4), false), pt_gids({4, 2, 3}));
    EXPECT_EQ(util.translate_port(pt_g(5), true), pt_gids({7, 6, 5}));
    EXPECT_EQ(util.translate_port(pt_g(10), true), pt_gids({10}));
    EXPECT_EQ(pt_tree(*chip->get_fcd_re_network()),
              (std::vector<std::pair<int, int>>{{-1, 1}, {1, 2}, {2, 3}, {-1, 4}}));
    EXPECT_EQ(pt_tree(*chip->get_blc_re_network()), (std::vector<std::pair<int, int>>{{-1, 7}, {7, 6}, {6, 5}}));
    EXPECT_EQ(util.get_counts().ports, 4);
    EXPECT_EQ(util.get_counts().nodes, 7);
    EXPECT_EQ(util.get_counts().edges, 4);
}

TEST(HolmaDanglingClockRouting, DanglingBranchesGoSharedPathsStay)
{
    PT_EMPTY_NETWORKS hub;
    ASSERT_TRUE(hub.initialised && hub.chip != nullptr);
    GANDE_ENV* env = hub.env;
    auto& blc = *hub.chip->get_blc_re_network();
    auto& fcd = *hub.chip->get_fcd_re_network();
    auto& crf = *hub.chip->get_crf_re_network();
    // BLC: 1 -> {2 -> 3 (shared with CRF), 4 (side branch)}; 5 alone.
    // FCD: 6 -> 7.
    const int n1 = blc.append_root(1);
    const int n2 = blc.append_child(n1, 2);
    blc.append_child(n2, 3);
    blc.append_child(n1, 4);
    blc.append_root(5);
    fcd.append_child(fcd.append_root(6), 7);
    crf.append_root(3);

    HOLMA_DANGLING_CLOCK_ROUTING_DELETION deletion(env);
    deletion.build_lookups();
    deletion.check_port_gid(pt_gid(1));
    deletion.check_port_gid(pt_gid(6));
    deletion.check_port_gid(pt_gid(6));  // recorded twice: erased once
    deletion.check_port_gid(pt_gid(99)); // in no network: dangling, deletes nothing
    EXPECT_EQ(deletion.get_dangling_list(), (std::vector<std::uint32_t>{pt_gid(4), pt_gid(7), pt_gid(6), pt_gid(7), pt_gid(6), pt_gid(99)}));
    muv_get_atom_netlist_taint_manager()->indicate_muv_reflects_atom_netlist_exactly();
    deletion.finish();
    EXPECT_FALSE(muv_get_atom_netlist_taint_manager()->muv_reflects_atom_netlist_exactly()) << "what was deleted taints";
    EXPECT_EQ(pt_live_nodes(blc), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_TRUE(pt_live_nodes(fcd).empty());
}

TEST(HolmaDanglingClockRouting, NothingDanglingLeavesTheNetworks)
{
    PT_EMPTY_NETWORKS hub;
    ASSERT_TRUE(hub.initialised && hub.chip != nullptr);
    GANDE_ENV* env = hub.env;
    KRB_CHIP_DB_ENTRY* chip = hub.chip;
    chip->get_blc_re_network()->append_root(8);
    chip->get_crf_re_network()->append_root(8);
    MUV_ATOM_NETLIST_TAINT_MANAGER* taint = muv_get_atom_netlist_taint_manager();
    taint->indicate_muv_reflects_atom_netlist_exactly();
    HOLMA_DANGLING_CLOCK_ROUTING_DELETION deletion(env);
    // No LPCLK clock buffer in the counter: nothing recorded, nothing erased,
    // the netlist untainted.
    deletion.run();
    EXPECT_TRUE(deletion.get_dangling_list().empty());
    EXPECT_EQ(pt_live_nodes(*chip->get_blc_re_network()), std::vector<int>{8});
    EXPECT_TRUE(taint->muv_reflects_atom_netlist_exactly());
    HOLMA_DANGLING_CLOCK_ROUTING_DELETION shared(env);
    shared.build_lookups();
    shared.check_port_gid(pt_gid(8));
    EXPECT_TRUE(shared.get_dangling_list().empty());
    shared.finish();
    EXPECT_TRUE(taint->muv_reflects_atom_netlist_exactly());
}

// The fit runs the pass on a part of family 47, as its own stage and in the
// placement pre-processing.
TEST(HolmaPortTranslation, TheFitRunsThePassesOnMds20)
{
    HUB_SETUP setup;
    setup.design = "io_heavy";
    setup.on_part("MDS20");
    setup.switch_on("holma_verbose_port_translation");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << "stage " << failed;
    EXPECT_FALSE(f.debug_lines_with("Port translation begins").empty());
    EXPECT_FALSE(f.debug_lines_with("Port translation ends").empty());
    EXPECT_FALSE(f.debug_lines_with("Processing atom").empty());
}

// On a placed and routed MDS20 design every port the port map gives a
// periphery atom is a port of the block the atom is placed on (or of a block
// that contains it), the pass runs through, and an LPCLK clock buffer's
// dangling routing is looked for at its own output.
TEST(HolmaPortTranslation, PlacedMds20PortsAreThePortsOfTheAtomsOwnBlocks)
{
    HUB_SETUP setup;
    setup.design = "io_heavy";
    setup.on_part("MDS20");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    GANDE_ENV* env = GANDE_ENV::get_env();
    const MOLP_PLACE_INFO* place = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_place_info();
    HOLMA_PORT_TRANSLATION_UTIL util(env);
    int ports = 0;
    KRB_ATOM_NODE* buffer = nullptr;
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (!HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(atom) || !atom->is_placed()) continue;
        if (atom->is_clkbuf()) buffer = atom;
        for (const bool inputs : {true, false})
            for (const std::uint32_t gid : util.get_port_gids(atom, inputs)) {
                ++ports;
                const MOLP_GID owner = pt_route_info()->get_blc_place_block_gid(gid);
                EXPECT_TRUE(owner == atom->get_location_index() ||
                            place->get_hierarchy_info()->find_parent(owner, place->get_place_block(atom->get_location_index())->get_element_enum()) ==
                                atom->get_location_index())
                    << atom->get_string_hpath() << " gid " << gid;
            }
    }
    EXPECT_GT(ports, 20);
    // The stage the fit calls after placement (routing's re-translation).
    const std::size_t before = env->get_chip_db_entry()->get_fcd_re_network()->num_node_ids() +
                               env->get_chip_db_entry()->get_blc_re_network()->num_node_ids();
    ASSERT_TRUE(holma_perform_port_translation());
    EXPECT_GE(env->get_chip_db_entry()->get_fcd_re_network()->num_node_ids() +
                  env->get_chip_db_entry()->get_blc_re_network()->num_node_ids(),
              before);

    // A clock buffer of another clock type is not looked at.
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(HEP_CLKBUF_UTIL::get_clock_type(buffer), HEP_CLKBUF_UTIL::CLOCK_TYPE_LPCLK);
    {
        HOLMA_DANGLING_CLOCK_ROUTING_DELETION other(env);
        other.run();
        EXPECT_TRUE(other.get_dangling_list().empty());
    }
    // The clock-control buffer made a large periphery clock: its OUTCLK is
    // the port looked at, and the pass runs through.
    ASSERT_TRUE(HEP_CLKBUF_UTIL::set_clock_type(buffer, HEP_CLKBUF_UTIL::CLOCK_TYPE_LPCLK));
    const std::vector<std::uint32_t> out = util.get_port_gids_of(buffer->get_preferred_oterm(), false);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front(), pt_route_info()->get_block_icd_port_gid(buffer->get_location_index(), 2, "OUTCLK"));
    HOLMA_DANGLING_CLOCK_ROUTING_DELETION deletion(env);
    deletion.run();
    const std::vector<std::uint32_t>& dangling = deletion.get_dangling_list();
    // Its output reaches no CRF node: recorded last, after what hangs below it.
    ASSERT_FALSE(dangling.empty());
    EXPECT_EQ(dangling.back(), out.front());
}
