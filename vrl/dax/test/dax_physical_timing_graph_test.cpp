/*
 * Unit tests for DAX_PHYSICAL_TIMING_GRAPH, which loads the port-to-port arcs of a block netlist
 * and reduces them to arcs between ports that must be kept. A test puts a few nodes and arcs in by
 * hand, or loads them through add_virsk_arc, runs one step such as eliminate_node or
 * propagate_pulses, and checks which node and edge slots live on and with what delays. The fixture
 * owns the modules, port map, netlist, atom table and family number whose addresses the graphs
 * receive, so these must outlive every graph built on them. Conditions that must stop the build
 * are checked by comparing the text of the internal error.
 */
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "h/veltrim_temp_folder.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/dax_physical_timing_graph.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests give delays in picoseconds and multiply by this to get seconds: 10 * PS is 1e-11.
constexpr float PS = 1e-12f;
// Fills the slots of transitions an arc does not have. Which slots hold X also decides the trigger
// edge of an arc, so X is not the same as a delay of 0.
constexpr float X = DAX_ILLEGAL_DELAY;

// One delay record: min R->R, R->F, F->R, F->F, then max.
DAX_TRANSITION_DELAYS ptg_delays(float min_rr, float min_rf, float min_fr, float min_ff, float max_rr, float max_rf,
                                 float max_fr, float max_ff)
{
    return DAX_TRANSITION_DELAYS::make(min_rr, min_rf, min_fr, min_ff, max_rr, max_rf, max_fr, max_ff);
}

// A one-corner arc of the type with positive-unate delays min..max.
DAX_ATOM_TIMING_ARC ptg_arc(int type, float min_ps, float max_ps)
{
    // Only R->R and F->F are filled: ptg_arc(type, 10, 20) gives 10 ps in the two min slots, 20 ps
    // in the two max slots and X in the other four.
    const float lo = min_ps * PS, hi = max_ps * PS;
    return DAX_ATOM_TIMING_ARC({ptg_delays(lo, X, X, lo, hi, X, X, hi)}, type);
}

// A one-corner arc triggered on the rising (or falling) input only.
DAX_ATOM_TIMING_ARC ptg_triggered_arc(int type, bool rising, float ps)
{
    // The first letter of a transition is the input edge, so a rising trigger fills RR and RF and
    // a falling one FR and FF. Min and max get the same value, so a merge of 5 ps and 7 ps arcs
    // shows up as a changed max.
    const float d = ps * PS;
    return rising ? DAX_ATOM_TIMING_ARC({ptg_delays(d, d, X, X, d, d, X, X)}, type)
                  : DAX_ATOM_TIMING_ARC({ptg_delays(X, X, d, d, X, X, d, d)}, type);
}

// The symbol is made in the namespace of input port types. The namespace tells an input from an
// output or a register, so the same name used through ptg_output makes a different logical port.
KRB_ATOM_LOGICAL_PORT ptg_input(std::uint32_t atom, const char* type, std::uint16_t index = 0)
{
    return {atom, BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, type), index};
}

// Counterpart of ptg_input in the output namespace; a top-level entry made from it gives its port
// class 1 instead of 0.
KRB_ATOM_LOGICAL_PORT ptg_output(std::uint32_t atom, const char* type, std::uint16_t index = 0)
{
    return {atom, BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, type), index};
}

// Register records use a namespace found by its name, the same one the tests take for set_register
// and set_register_name. A top-level entry of this kind is neither input nor output and falls into
// port class 2.
KRB_ATOM_LOGICAL_PORT ptg_register(std::uint32_t atom, const char* name)
{
    return {atom, BLIX::use(BLIX::use_namespace("REGISTER"), name), 0};
}

// The smallest device text the fixture needs: one block type, bound to element 226. PTG_UTPL_SITE
// places its LAB registers on the same element.
const char* const PTG_DEVICE = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "type": "lab"}],
  "types": [{"name": "lab"}]})json";

} // namespace

// A block netlist with its timing modules and port map, for graphs built by
// hand in the tests.
class DaxPhysicalTimingGraph : public ::testing::Test {
protected:
    // The order matters: configuration, then die, then the device read against that die, and last
    // the port map, which takes pointers to the modules, the naming and the device. A failed
    // ASSERT leaves SetUp early, and the test body is then not run.
    void SetUp() override
    {
        // Start from the default configuration, so that settings left by an earlier test in the
        // same process have no influence.
        cfg_reset_for_test();
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        // The die object is obtained through get_instance and can already hold its placement data
        // from an earlier test; load is called only when it does not.
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
        m_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(PTG_DEVICE, "test.wapl.json"), *die);
        m_modules.set_top_level_instance(m_modules.add_instance("lab"));
        // Receives raw pointers to fixture members. They are declared before m_port_map, so they
        // are destroyed after it.
        m_port_map = std::make_unique<DAX_BLOCK_PORT_MAP_DATA>(&m_modules, &m_naming, m_device.get(), WAPL_INSTANCE(),
                                                               m_caches);
    }
    void TearDown() override
    {
        // The configuration is reset before the switches are reloaded; in the other order the
        // reload would still see what the test had set.
        cfg_reset_for_test();
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }

    // A netlist over the test's modules, made on first use.
    VIRSK_TIMING_NETLIST& netlist()
    {
        // All graphs of a test share this netlist, also when m_family changes between them. It
        // keeps a pointer to m_modules, which is declared earlier and so lives longer.
        if (!m_netlist) m_netlist = std::make_unique<VIRSK_TIMING_NETLIST>("lab_0", "lab", &m_modules, 1);
        return *m_netlist;
    }
    std::unique_ptr<DAX_PHYSICAL_TIMING_GRAPH> graph(bool routing_element_mode = false, bool retimer_mode = false)
    {
        // The graph gets the address of m_family, not its value, so a test sets the family before
        // it builds the graph. The null pointer stands in the place of the register database and
        // the last false turns off general port naming; tests that need either call the
        // constructor themselves.
        return std::make_unique<DAX_PHYSICAL_TIMING_GRAPH>(&netlist(), &m_family, m_port_map.get(), nullptr,
                                                           &m_atoms, routing_element_mode, retimer_mode, false);
    }
    // A node for a port of the modules (path added when new), with the BCM
    // port id when given.
    std::int32_t port(DAX_PHYSICAL_TIMING_GRAPH& g, const std::string& path, std::int64_t bcm = -1,
                      int direction = KEVO_PORT_DIRECTION_INTERNAL)
    {
        DAX_ATOM_TIMING_NODE n(direction);
        // A path that is known already gives back its existing id. Tests rely on this: they mark a
        // port in m_modules first, for example lab/keep as don't-touch, and the node made here for
        // the same path then carries that mark.
        n.m_virsk_port_id = m_modules.add_port(path);
        n.m_bcm_port_id = bcm;
        return g.add_node(n);
    }

    // Declared first, so it is constructed before the other fixture members and destroyed after
    // them.
    MSG_CAPTURE m_capture;
    std::unique_ptr<WAPL_DEVICE> m_device;
    VIRSK_TIMING_MODULES_INTERFACE m_modules{3};
    DAX_BLOCK_NAMING m_naming{15, "lab", false};
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP m_caches;
    // Destroyed before the modules, naming and device it points to, because members go in reverse
    // order of declaration.
    std::unique_ptr<DAX_BLOCK_PORT_MAP_DATA> m_port_map;
    // Empty until netlist() is first called.
    std::unique_ptr<VIRSK_TIMING_NETLIST> m_netlist;
    // Maps atom ids to atoms that it does not own. It stays empty except in the test that attaches
    // nodes to terminals, and every graph that is given it sees later additions.
    DAX_PHYSICAL_TIMING_GRAPH::ATOM_LOOKUP m_atoms;
    int m_family = 15;
};

// Families 15 and 47 share one carry-in path, which exists in the modules and so has an id.
// Families 25 and 45 have paths of their own that were not added here: the path is still reported,
// but the port id is illegal.
TEST_F(DaxPhysicalTimingGraph, CarryInPathFollowsTheFamilyOnlyForCarryChainBlocks)
{
    const VIRSK_PORT_ID miradonte = m_modules.add_port("lab/xbothalf/xale0/xlut/cin");
    // Together with the port itself this is what makes the block one with a carry chain; the
    // second half of the test leaves it out.
    m_modules.set_bcm_trait(0);
    struct CASE {
        int family;
        const char* path;
        VIRSK_PORT_ID id;
    } cases[] = {
        {15, "lab/xbothalf/xale0/xlut/cin", miradonte},
        {47, "lab/xbothalf/xale0/xlut/cin", miradonte},
        {25, "lab/xsecmux/xcw_la_lcb_adder/leacinb", VIRSK_ILLEGAL_PORT_ID},
        {45, "lab/xsecmux/xcarry_utpl/xcarry/leacinb", VIRSK_ILLEGAL_PORT_ID},
    };
    for (const CASE& c : cases) {
        m_family = c.family;
        const auto g = graph();
        EXPECT_EQ(g->get_carry_in_path(), c.path) << c.family;
        EXPECT_EQ(g->get_carry_in_port_id(), c.id) << c.family;
    }

    // These modules hold the very port that gave a path above but not the trait, so an existing
    // port alone must not be enough: the path is empty and the id illegal.
    VIRSK_TIMING_MODULES_INTERFACE plain(3);
    plain.add_port("lab/xbothalf/xale0/xlut/cin");
    const VIRSK_TIMING_NETLIST no_carry("lab_1", "lab", &plain, 1);
    m_family = 15;
    // The carry-in query works without port map, register database and atom table, so null is
    // passed for all three.
    const DAX_PHYSICAL_TIMING_GRAPH g(&no_carry, &m_family, nullptr, nullptr, nullptr, false, false, false);
    EXPECT_EQ(g.get_carry_in_path(), "");
    EXPECT_EQ(g.get_carry_in_port_id(), VIRSK_ILLEGAL_PORT_ID);
}

// The merge key is source, destination and edge type. Merging takes the smaller min and the larger
// max of each transition, so the range only ever grows: 10..20 with 5..15 gives 5..20.
TEST_F(DaxPhysicalTimingGraph, AddOrMergeWidensTheFirstEdgeOfTheSameDestinationAndType)
{
    const auto g = graph();
    const std::int32_t a = port(*g, "lab/a"), b = port(*g, "lab/b");
    g->add_or_merge_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20));
    g->add_or_merge_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 5, 15));
    g->add_or_merge_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_TDQ, 1, 2));
    g->add_or_merge_arc(a, a, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 2));  // a plain self-loop is dropped

    // The two SYNC arcs share an edge and the TDQ arc has its own; the a -> a arc left nothing.
    ASSERT_EQ(g->num_edges(), 2u);
    const std::int32_t sync = g->find_edge(a, b, KEVO_PHYSICAL_EDGE_SYNC);
    ASSERT_NE(sync, -1);
    EXPECT_FLOAT_EQ(g->arc(sync).corner(0)[DAX_TRANSITION_DELAYS::MIN_RR], 5 * PS);
    EXPECT_FLOAT_EQ(g->arc(sync).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 20 * PS);
    EXPECT_NE(g->find_edge(a, b, KEVO_PHYSICAL_EDGE_TDQ), -1);
    // Lookups are directed and by type: swapping the ends or asking for a type that was not added
    // gives -1.
    EXPECT_EQ(g->find_edge(b, a, KEVO_PHYSICAL_EDGE_SYNC), -1);
    EXPECT_EQ(g->find_edge(a, b, KEVO_PHYSICAL_EDGE_TCO), -1);
}

// Arcs triggered by one clock edge can only be merged slot by slot when they use the same edge.
// The existing edge decides: an incoming arc on the opposite edge has its transitions swapped
// first, while an arc on both edges merges as it is.
TEST_F(DaxPhysicalTimingGraph, TriggeredMergeSwapsTransitionsOrStops)
{
    const int T = KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH;
    // Has a delay for the rising input (RR) and for the falling input (FR), which makes the
    // trigger both edges although only the rising output is described.
    const auto both = DAX_ATOM_TIMING_ARC({ptg_delays(1 * PS, X, 2 * PS, X, 1 * PS, X, 2 * PS, X)}, T);
    // A default record has no usable input edge, so there is nothing to swap into agreement with
    // the existing arc.
    const auto none = DAX_ATOM_TIMING_ARC({DAX_TRANSITION_DELAYS{}}, T);
    struct CASE {
        const char* what;
        DAX_ATOM_TIMING_ARC existing, incoming;
        int trigger_after;  // of the merged arc; -1: internal error
    } cases[] = {
        {"same edge", ptg_triggered_arc(T, true, 5), ptg_triggered_arc(T, true, 7), DAX_TRANSITION_DELAYS::TRIGGER_RISING},
        {"opposite edge swaps", ptg_triggered_arc(T, true, 5), ptg_triggered_arc(T, false, 7),
         DAX_TRANSITION_DELAYS::TRIGGER_RISING},
        {"incoming on both edges", ptg_triggered_arc(T, false, 5), both, DAX_TRANSITION_DELAYS::TRIGGER_BOTH},
        {"existing on both edges", both, ptg_triggered_arc(T, true, 5), DAX_TRANSITION_DELAYS::TRIGGER_BOTH},
        {"no trigger cannot match", ptg_triggered_arc(T, true, 5), none, -1},
    };
    // Every case needs a new graph, since the first arc added fixes the edge that later ones must
    // match.
    for (const CASE& c : cases) {
        const auto g = graph();
        const std::int32_t a = port(*g, "lab/clk");
        // The first arc makes the edge. A self-loop of this type is stored, whereas
        // add_or_merge_arc drops a SYNC self-loop.
        g->add_or_merge_triggered_arc(a, a, c.existing);
        if (c.trigger_after < 0) {
            // The text names both ends in full, with -1 for the port id because the node was made
            // without one. After the stop the graph is not looked at again.
            EXPECT_EQ(dax_test_internal_error([&] { g->add_or_merge_triggered_arc(a, a, c.incoming); }),
                      "arc lab/clk [koj-1][port-1][index0][t0] -> lab/clk [koj-1][port-1][index0][t0] unable to match "
                      "trigger edge")
                << c.what;
            continue;
        }
        g->add_or_merge_triggered_arc(a, a, c.incoming);
        ASSERT_EQ(g->num_edges(), 1u) << c.what;
        EXPECT_EQ(g->arc(g->edges()[0]).get_trigger_edge(), c.trigger_after) << c.what;
    }
    // The opposite edge's delay lands on the existing edge's transition.
    const auto g = graph();
    const std::int32_t a = port(*g, "lab/clk");
    g->add_or_merge_triggered_arc(a, a, ptg_triggered_arc(T, true, 5));
    g->add_or_merge_triggered_arc(a, a, ptg_triggered_arc(T, false, 7));
    // The incoming 7 ps sat in the FR and FF slots. Swapped to RR and RF it meets the 5 ps there,
    // and max(5, 7) is 7; without the swap RR would still read 5 ps.
    EXPECT_FLOAT_EQ(g->arc(g->edges()[0]).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 7 * PS);
}

// A node is kept when its port id is known to the port map in any form (timing record, top-level
// entry or register key) or when its port is don't-touch or preserved. The port class comes from
// top-level entries alone: 0 for an input, 1 for an output and 2 for the rest.
TEST_F(DaxPhysicalTimingGraph, KeepTestAndPortClassReadThePortMapAndTheNetlist)
{
    // Key 1 has only a timing record. It keeps lab/mapped, but although the record names an input
    // the class stays 2, because the class is not read from timing records.
    m_port_map->add_timing_record(1, ptg_input(7, "DB_DATAA"));
    m_port_map->set_top_level_entry(2, ptg_output(7, "DB_COMBOUT"), nullptr);
    m_port_map->set_top_level_entry(3, ptg_input(7, "DB_CLK"), nullptr);
    m_port_map->set_top_level_entry(4, ptg_register(7, "reg"), nullptr);
    m_port_map->add_register_key(5);
    const VIRSK_PORT_ID dont_touch = m_modules.add_port("lab/keep");
    m_modules.set_dont_touch_port(dont_touch);
    // The second argument marks the port as preserved, which keeps its node without any port map
    // entry.
    m_modules.add_port("lab/preserved", true);
    const VIRSK_PORT_ID retimer = m_modules.add_port("lab/retimed");
    // This mark counts only for a graph built in retimer mode; it is the one row where the two
    // expected columns differ.
    m_modules.set_retimer_port(retimer);

    struct CASE {
        const char* path;
        std::int64_t bcm;
        bool kept;
        bool kept_as_retimer;
        int port_class;
    } cases[] = {
        {"lab/mapped", 1, true, true, 2},     {"lab/out", 2, true, true, 1},
        {"lab/clk", 3, true, true, 0},        {"lab/reg", 4, true, true, 2},
        {"lab/regmap", 5, true, true, 2},     {"lab/keep", -1, true, true, 2},
        {"lab/preserved", -1, true, true, 2}, {"lab/retimed", -1, false, true, 2},
        {"lab/internal", -1, false, false, 2},
    };
    // The same table runs in both modes, so a change to the retimer rule cannot quietly affect the
    // other reasons for keeping a node.
    for (const bool retimer_mode : {false, true}) {
        const auto g = graph(false, retimer_mode);
        for (const CASE& c : cases) {
            const std::int32_t n = port(*g, c.path, c.bcm);
            EXPECT_EQ(g->is_node_kept(n), retimer_mode ? c.kept_as_retimer : c.kept) << c.path;
            EXPECT_EQ(g->get_port_class(n), c.port_class) << c.path;
        }
        // A top-level input or output takes its own direction.
        DAX_ATOM_TIMING_NODE top(KEVO_PORT_DIRECTION_OUTPUT);
        // Key 3 has a top-level entry that is an input, class 0. The node itself says output and
        // top level, and the expected class 1 shows that the node's own direction wins.
        top.m_bcm_port_id = 3;
        top.set_top_level(true);
        EXPECT_EQ(g->get_port_class(g->add_node(top)), 1);
        // A free slot is no node to ask about.
        const std::int32_t gone = port(*g, "lab/gone");
        g->remove_node(gone);
        // The text of the error is the checked condition itself. An index kept after remove_node
        // must not be used for queries.
        EXPECT_EQ(dax_test_internal_error([&] { (void)g->is_node_kept(gone); }), "m_graph.is_valid_node_id(port_id)");
    }
    // In routing-element mode only the end points count as mapped.
    const auto re = graph(true);
    // Key 9 is not in the port map, so only the top-level flag set on the node can keep it.
    const std::int32_t end = port(*re, "lab/end", 9);
    re->node(end).set_top_level(true);
    EXPECT_TRUE(re->is_node_kept(end));
    // Key 2 has a top-level entry that keeps lab/out in the normal mode; in routing-element mode
    // this no longer counts.
    EXPECT_FALSE(re->is_node_kept(port(*re, "lab/top_entry_only", 2)));
}

namespace {

// A one-corner delay-calculation arc with positive-unate delays min..max.
VIRSK_TIMING_ARC ptg_virsk_arc(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, int timing_type, float min_ps, float max_ps)
{
    VIRSK_TIMING_ARC arc;
    arc.m_src = src;
    arc.m_dst = dst;
    arc.m_timing_type = timing_type;
    // The corner must exist before its delay array is filled.
    arc.m_corners.resize(1);
    const float lo = min_ps * PS, hi = max_ps * PS;
    // The same slot order as in ptg_delays: four min values, then four max values, each as RR, RF,
    // FR, FF.
    const float delays[8] = {lo, X, X, lo, hi, X, X, hi};
    std::copy(delays, delays + 8, arc.m_corners[0].m_delays);
    return arc;
}

// Loads arcs into a graph with fresh tables, as one block build does.
struct PTG_LOADER {
    // Holds the graph by reference, so the graph must be declared before the loader. A loader
    // belongs to one graph, since its tables hold that graph's node indices.
    explicit PTG_LOADER(DAX_PHYSICAL_TIMING_GRAPH& g) : graph(g) {}
    DAX_PHYSICAL_TIMING_GRAPH& graph;
    // Port path to node index. It is passed to every load, which is how two arcs that share a port
    // end up at one node.
    DAX_PHYSICAL_TIMING_GRAPH::NAME_TABLE names;
    // Node index by BCM port id, for ports that have such an id in the port map.
    DAX_PHYSICAL_TIMING_GRAPH::ID_TABLE ids;
    // Filled in by add_virsk_arc when it meets the ports given as re_src and re_dst; -1 means that
    // end has not been seen yet.
    std::int32_t src_end = -1, dst_end = -1;

    void load(const VIRSK_TIMING_ARC& arc, VIRSK_PORT_ID re_src = -1, VIRSK_PORT_ID re_dst = -1)
    {
        // The null netlist and the final false are the ordinary case. The pulse node test calls
        // add_virsk_arc itself with a netlist and true to mark the ends as pulse nodes.
        graph.add_virsk_arc(nullptr, arc, names, ids, re_src, re_dst, src_end, dst_end, false);
    }
};

} // namespace

// Arcs are merged by the edge type that their timing type maps to, not by the timing type itself:
// COMBINATIONAL and COMBINATIONAL_NET share an edge, with min(10, 5) = 5 and max(30, 20) = 30.
TEST_F(DaxPhysicalTimingGraph, LoadingMergesArcsOfOnePortPairAndType)
{
    const VIRSK_PORT_ID a = m_modules.add_port("lab/a"), b = m_modules.add_port("lab/b");
    // Rows are also used by position: row 4 gets its delays overwritten below, since 0 ps would
    // count as a legal delay, and row 1 is loaded again at the end. A new row must go after these
    // or the indices must follow.
    struct CASE {
        const char* what;
        std::vector<VIRSK_TIMING_ARC> arcs;
        std::size_t edges;
        float min_ps, max_ps;  // of the a -> b edge of the first arc's type
    } cases[] = {
        {"same type merges", {ptg_virsk_arc(a, b, VIRSK_TIMING_COMBINATIONAL, 10, 30),
                              ptg_virsk_arc(a, b, VIRSK_TIMING_COMBINATIONAL_NET, 5, 20)}, 1, 5, 30},
        {"two types stay apart", {ptg_virsk_arc(a, b, VIRSK_TIMING_COMBINATIONAL, 10, 30),
                                  ptg_virsk_arc(a, b, VIRSK_TIMING_CLOCK_TO_OUTPUT, 5, 20)}, 2, 10, 30},
        {"minimum period self-loop stays", {ptg_virsk_arc(a, a, VIRSK_TIMING_MINIMUM_PERIOD, 0, 500)}, 1, -1, -1},
        {"sync self-loop goes", {ptg_virsk_arc(a, a, VIRSK_TIMING_COMBINATIONAL, 1, 2)}, 0, -1, -1},
        {"no legal delay in corner 0 is ignored", {ptg_virsk_arc(a, b, VIRSK_TIMING_COMBINATIONAL, 0, 0)}, 0, -1, -1},
        {"pulse widths are stored, not drawn", {ptg_virsk_arc(a, b, VIRSK_TIMING_PULSE_WIDTH_HIGH, 100, 200)}, 0, -1, -1},
    };
    // No legal delay at all.
    std::fill(cases[4].arcs[0].m_corners[0].m_delays, cases[4].arcs[0].m_corners[0].m_delays + 8, X);
    for (const CASE& c : cases) {
        const auto g = graph();
        // New tables for the new graph; node indices of the previous case would point to the wrong
        // nodes.
        PTG_LOADER loader(*g);
        for (const VIRSK_TIMING_ARC& arc : c.arcs) loader.load(arc);
        EXPECT_EQ(g->num_edges(), c.edges) << c.what;
        // Negative delays mark rows that have no a -> b edge to look up, either because everything
        // was dropped or because the arc is a self-loop.
        if (c.min_ps < 0) continue;
        DAX_ATOM_TIMING_ARC expected_type;
        // Let the arc class do the mapping from timing type to edge type, so the table needs no
        // second column that could drift from it.
        expected_type.set_type_from_timing(DAX_TIMING_MODEL_ENTRY{c.arcs[0].m_timing_type, {}});
        const std::int32_t e = g->find_edge(loader.names.at("lab/a"), loader.names.at("lab/b"), expected_type.get_type());
        ASSERT_NE(e, -1) << c.what;
        EXPECT_FLOAT_EQ(g->arc(e).corner(0)[DAX_TRANSITION_DELAYS::MIN_RR], c.min_ps * PS) << c.what;
        EXPECT_FLOAT_EQ(g->arc(e).corner(0)[DAX_TRANSITION_DELAYS::MAX_FF], c.max_ps * PS) << c.what;
    }
    // One node per port, whatever the number of arcs.
    const auto g = graph();
    PTG_LOADER loader(*g);
    // Row 1 gives two edges between the same two ports, and they must still share their two nodes.
    for (const VIRSK_TIMING_ARC& arc : cases[1].arcs) loader.load(arc);
    EXPECT_EQ(g->num_nodes(), 2u);
    // Neither arc of this row is a pulse width, so the separate pulse table stays empty.
    EXPECT_EQ(g->get_pulses().size(), 0u);
}

// Pulse widths are stored by destination node, outside the edges, with room for one arc per node.
// A second arc into lab/clk stops the build even though it comes from another port and is LOW
// where the first is HIGH.
TEST_F(DaxPhysicalTimingGraph, SecondPulseWidthArcIntoOnePortStops)
{
    const VIRSK_PORT_ID clk = m_modules.add_port("lab/clk"), a = m_modules.add_port("lab/a"),
                        b = m_modules.add_port("lab/b");
    const auto g = graph();
    PTG_LOADER loader(*g);
    loader.load(ptg_virsk_arc(a, clk, VIRSK_TIMING_PULSE_WIDTH_HIGH, 100, 200));
    EXPECT_EQ(g->get_pulses().size(), 1u);
    // The message names the shared destination first and then the source of the arc that came too
    // late.
    EXPECT_EQ(dax_test_internal_error([&] { loader.load(ptg_virsk_arc(b, clk, VIRSK_TIMING_PULSE_WIDTH_LOW, 1, 2)); }),
              "Found multiple pulse width arcs associated with pin lab/clk. Currently looking at arc starting at lab/b");
}

// A path is stored on a node only if something needs it: general naming is on, the port is
// don't-touch, or it is a retimer port in retimer mode. A port with an id from the port map is
// identified by that id and gets no path even when naming is on.
TEST_F(DaxPhysicalTimingGraph, PortNamesAreKeptOnlyWhereTheyAreNeeded)
{
    const VIRSK_PORT_ID plain = m_modules.add_port("lab/plain"), keep = m_modules.add_port("lab/keep"),
                        retimed = m_modules.add_port("lab/retimed"), out = m_modules.add_port("lab/out"),
                        in = m_modules.add_port("lab/in");
    m_modules.set_dont_touch_port(keep);
    m_modules.set_retimer_port(retimed);
    // Gives lab/out the id 77 and, below, lab/in the id 78. The other ports have no id and can
    // only be told apart by name.
    m_port_map->set_key_of_id(out, 77);
    m_port_map->set_key_of_id(in, 78);
    struct CASE {
        bool naming, retimer;
        VIRSK_PORT_ID port;
        const char* name;
    } cases[] = {
        {false, false, plain, ""},     {true, false, plain, "lab/plain"},   {false, false, keep, "lab/keep"},
        {false, false, retimed, ""},   {false, true, retimed, "lab/retimed"}, {true, false, in, ""},
    };
    for (const CASE& c : cases) {
        // Built directly because the helper graph() has no parameter for the naming flag.
        DAX_PHYSICAL_TIMING_GRAPH g(&netlist(), &m_family, m_port_map.get(), nullptr, &m_atoms, false, c.retimer,
                                    c.naming);
        PTG_LOADER loader(g);
        // The port under test is the source; lab/out is the destination in every case, which lets
        // one check cover the id at the other end.
        loader.load(ptg_virsk_arc(c.port, out, VIRSK_TIMING_COMBINATIONAL, 1, 2));
        ASSERT_EQ(g.num_edges(), 1u);
        const std::int32_t n = g.edge_src(g.edges()[0]);
        EXPECT_EQ(g.node(n).m_port_name, c.name) << c.port << " naming " << c.naming << " retimer " << c.retimer;
        // A port with a BCM port id goes by its id.
        EXPECT_EQ(g.node(g.edge_dst(g.edges().at(0))).m_bcm_port_id, 77);
    }
}

// A routing element must be reduced to a single arc before its delays can be read. The test first
// asks too early, then removes the middle node and asks again.
TEST_F(DaxPhysicalTimingGraph, RoutingElementArcIsTheOnlyConnectionBetweenItsEnds)
{
    const VIRSK_PORT_ID in = m_modules.add_port("lab/in"), mid = m_modules.add_port("lab/mid"),
                        out = m_modules.add_port("lab/out");
    {
        const auto g = graph(true);
        PTG_LOADER loader(*g);
        // Both loads name the same two outer ports. The first arc meets only the source end and
        // the second supplies the destination end.
        loader.load(ptg_virsk_arc(in, mid, VIRSK_TIMING_COMBINATIONAL, 10, 20), in, out);
        loader.load(ptg_virsk_arc(mid, out, VIRSK_TIMING_COMBINATIONAL, 5, 7), in, out);
        ASSERT_NE(loader.src_end, -1);
        ASSERT_NE(loader.dst_end, -1);
        // Meeting an end port also makes its node top level, which is what keeps it in
        // routing-element mode, and the destination end becomes an output.
        EXPECT_TRUE(g->node(loader.src_end).is_top_level());
        EXPECT_EQ(g->node(loader.dst_end).get_direction(), KEVO_PORT_DIRECTION_OUTPUT);
        // Two live edges and no tolerance: the netlist is written out and the build stops.
        const VELTRIM_TEMP_WORKING_FOLDER folder("dax_ptg");
        // The ids in the message follow the order of loading: lab/in is 0, lab/mid 1 and lab/out
        // 2. The temporary folder has to exist before this call, because the netlist is written to
        // the working folder before the stop.
        EXPECT_EQ(dax_test_internal_error([&] {
                      DAX_ATOM_TIMING_ARC::SUMMARY s;
                      g->get_routing_element_arc(&netlist(), s, loader.src_end, loader.dst_end, false);
                  }),
                  "Found 2 arcs when trying to do RE annotation from Node ID (0) to Node ID (2) of netlist lab_0");
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.path() / "dax_failing_netlist_lab_0"));
        // Composes in -> mid -> out into one arc, min 10 + 5 = 15 ps and max 20 + 7 = 27 ps, so
        // that the next call finds exactly one edge.
        g->eliminate_node(loader.names.at("lab/mid"));
        DAX_ATOM_TIMING_ARC::SUMMARY s;
        g->get_routing_element_arc(&netlist(), s, loader.src_end, loader.dst_end, false);
        EXPECT_FLOAT_EQ(s.m_max_rise, 27 * PS);
        EXPECT_FLOAT_EQ(s.m_min_fall, 15 * PS);
    }
    // Tolerant, without any arc: zero delays.
    const auto empty = graph(true);
    DAX_ATOM_TIMING_ARC::SUMMARY s;
    // With the tolerant flag, end points that were never found are accepted too, and the summary
    // holds zeros and no detailed graph instead of stopping.
    empty->get_routing_element_arc(&netlist(), s, -1, -1, true);
    EXPECT_EQ(s.m_max_rise, 0.0f);
    EXPECT_EQ(s.m_min_fall, 0.0f);
    EXPECT_FALSE(s.m_detailed.exists());
}

// Each pair of an arc into the node and an arc out of it is replaced by one arc whose type follows
// from both. SYNC takes on the type of its partner, while TCO followed by TDQ has no series form,
// so both arcs vanish and nothing replaces them.
TEST_F(DaxPhysicalTimingGraph, EliminatingANodeComposesItsArcsInSeries)
{
    struct CASE {
        const char* what;
        int in, out;
        std::size_t edges;
        int type;  // of the s -> d edge
    } cases[] = {
        {"TCO then SYNC", KEVO_PHYSICAL_EDGE_TCO, KEVO_PHYSICAL_EDGE_SYNC, 1, KEVO_PHYSICAL_EDGE_TCO},
        {"SYNC then TDQ", KEVO_PHYSICAL_EDGE_SYNC, KEVO_PHYSICAL_EDGE_TDQ, 1, KEVO_PHYSICAL_EDGE_TDQ},
        {"SYNC then SYNC", KEVO_PHYSICAL_EDGE_SYNC, KEVO_PHYSICAL_EDGE_SYNC, 1, KEVO_PHYSICAL_EDGE_SYNC},
        {"TCO then TDQ", KEVO_PHYSICAL_EDGE_TCO, KEVO_PHYSICAL_EDGE_TDQ, 0, -1},
        {"SYNC then TSU moves the constraint", KEVO_PHYSICAL_EDGE_SYNC, KEVO_PHYSICAL_EDGE_TSU, 1,
         KEVO_PHYSICAL_EDGE_TSU},
    };
    for (const CASE& c : cases) {
        const auto g = graph();
        const std::int32_t s = port(*g, "lab/s"), n = port(*g, "lab/n"), d = port(*g, "lab/d");
        // Unlike add_or_merge_arc, add_arc stores the arc without looking for an existing edge.
        g->add_arc(s, n, ptg_arc(c.in, 10, 20));
        g->add_arc(n, d, ptg_arc(c.out, 1, 2));
        g->eliminate_node(n);
        EXPECT_FALSE(g->is_live_node(n)) << c.what;
        ASSERT_EQ(g->num_edges(), c.edges) << c.what;
        // Nothing was composed, so there is no s -> d edge to check.
        if (c.edges == 0) continue;
        const std::int32_t e = g->find_edge(s, d, c.type);
        ASSERT_NE(e, -1) << c.what;
        // For the moved constraint only the new place and type are checked. The plain sums 10 + 1
        // and 20 + 2 below hold for the data and clock arcs.
        if (c.type != KEVO_PHYSICAL_EDGE_TSU) {
            EXPECT_FLOAT_EQ(g->arc(e).corner(0)[DAX_TRANSITION_DELAYS::MIN_RR], 11 * PS) << c.what;
            EXPECT_FLOAT_EQ(g->arc(e).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 22 * PS) << c.what;
        }
    }
    // An asynchronous arc into the node cannot be composed.
    const auto g = graph();
    const std::int32_t s = port(*g, "lab/s"), n = port(*g, "lab/n");
    g->add_arc(s, n, ptg_arc(KEVO_PHYSICAL_EDGE_ASYNC, 1, 2));
    // The node has no outgoing arc at all, and still the type of the incoming one is enough to
    // stop.
    EXPECT_EQ(dax_test_internal_error([&] { g->eliminate_node(n); }), "Unexpected edge type: ASYNC");
}

// A minimum pulse width is a self-loop and would be lost with its node. It is copied to every
// source that feeds the node, whether through a SYNC or a TCO arc.
TEST_F(DaxPhysicalTimingGraph, MinPulseWidthLoopMovesToTheClockSources)
{
    const auto g = graph();
    const std::int32_t c1 = port(*g, "lab/c1"), c2 = port(*g, "lab/c2"), n = port(*g, "lab/n");
    g->add_arc(c1, n, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20));
    g->add_arc(c2, n, ptg_arc(KEVO_PHYSICAL_EDGE_TCO, 10, 20));
    g->add_arc(n, n, ptg_triggered_arc(KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH, true, 300));
    g->eliminate_node(n);
    EXPECT_NE(g->find_edge(c1, c1, KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH), -1);
    EXPECT_NE(g->find_edge(c2, c2, KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH), -1);
    // The arcs c1 -> n and c2 -> n went with the node, so only the two new loops are left.
    EXPECT_EQ(g->num_edges(), 2u);
}

// The cleanup for graphs filled with add_arc, which lets parallel edges of one type pile up. Edges
// of different types between the same nodes are not touched.
TEST_F(DaxPhysicalTimingGraph, MergingParallelArcsKeepsOneEdgePerType)
{
    const auto g = graph();
    const std::int32_t a = port(*g, "lab/a"), b = port(*g, "lab/b");
    g->add_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20));
    g->add_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_TSU, 3, 4));
    g->add_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 5, 30));
    g->merge_parallel_arcs();
    ASSERT_EQ(g->num_edges(), 2u);
    const std::int32_t sync = g->find_edge(a, b, KEVO_PHYSICAL_EDGE_SYNC);
    // The first edge of the type survives in its slot and takes in the later one, so an index held
    // for it stays valid; the slot of the third edge is freed.
    EXPECT_EQ(sync, 0);
    EXPECT_FLOAT_EQ(g->arc(sync).corner(0)[DAX_TRANSITION_DELAYS::MIN_RR], 5 * PS);
    EXPECT_FLOAT_EQ(g->arc(sync).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 30 * PS);
    EXPECT_NE(g->find_edge(a, b, KEVO_PHYSICAL_EDGE_TSU), -1);
}

// The order of elimination matters because freed edge slots are used again and decide the order of
// the result. The test fixes that order through slot numbers and the fan-out list.
TEST_F(DaxPhysicalTimingGraph, CompressionEliminatesTheCheapestNodesFirst)
{
    // n1 and n3 have fan-in x fan-out 4, n2 has 0 (one fan-in, no fan-out).
    // Kept ports: s1, s2 (sources) and d1..d4 (destinations).
    const auto g = graph();
    // One record for key 1 is enough to keep all six outer ports, since each of their nodes is
    // given that same key.
    m_port_map->add_timing_record(1, ptg_input(1, "DB_DATAA"));
    std::int32_t kept[6];
    const char* names[6] = {"lab/s1", "lab/s2", "lab/d1", "lab/d2", "lab/d3", "lab/d4"};
    for (int i = 0; i < 6; ++i) kept[i] = port(*g, names[i], 1);
    const std::int32_t n1 = port(*g, "lab/n1"), n2 = port(*g, "lab/n2"), n3 = port(*g, "lab/n3");
    const auto sync = [] { return ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 1); };
    for (const std::int32_t s : {kept[0], kept[1]}) {
        g->add_arc(s, n1, sync());
        g->add_arc(s, n3, sync());
    }
    g->add_arc(n1, kept[2], sync());
    g->add_arc(n1, kept[3], sync());
    g->add_arc(n3, kept[4], sync());
    g->add_arc(n3, kept[5], sync());
    // The ninth edge, added last. Its index is remembered because n2 is cheapest and its slot is
    // the first to become free.
    const std::int32_t dropped = g->add_arc(kept[0], n2, sync());

    g->compress_internal_nodes();
    EXPECT_EQ(g->num_nodes(), 6u);
    // n1 and n3 each turn 2 arcs in and 2 out into 2 x 2 = 4 composed arcs, and n2 adds none
    // because it has no fan-out.
    EXPECT_EQ(g->num_edges(), 8u);
    // n2 went first: the first composed arc (s1 -> d1, through n1) takes the
    // slot its edge left; n1's arcs come before n3's on s1's fan-out.
    EXPECT_EQ(g->find_edge(kept[0], kept[2], KEVO_PHYSICAL_EDGE_SYNC), dropped);
    std::vector<std::int32_t> order;
    for (std::int32_t e : g->fanout(kept[0])) order.push_back(g->edge_dst(e));
    EXPECT_EQ(order, (std::vector<std::int32_t>{kept[2], kept[3], kept[4], kept[5]}));
}

// An unkept node without fan-out is useless, and removing it can make its predecessor useless too,
// so the removal runs back from c to b to a. A constraint arriving at a node gives it a purpose
// and ends the chain there.
TEST_F(DaxPhysicalTimingGraph, DanglingChainsVanishUpToAConstraint)
{
    m_port_map->add_timing_record(1, ptg_input(1, "DB_DATAA"));
    for (const bool with_tsu : {false, true}) {
        const auto g = graph();
        const std::int32_t k = port(*g, "lab/k", 1), a = port(*g, "lab/a"), b = port(*g, "lab/b"),
                           c = port(*g, "lab/c"), r = port(*g, "lab/r", 1);
        g->add_arc(k, a, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 1));
        g->add_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 1));
        g->add_arc(b, c, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 1));
        // With this arc a is the end of a register check. It must stay although its only successor
        // b is gone.
        if (with_tsu) g->add_arc(r, a, ptg_arc(KEVO_PHYSICAL_EDGE_TSU, 1, 1));
        g->remove_dangling_nodes();
        EXPECT_FALSE(g->is_live_node(c));
        EXPECT_FALSE(g->is_live_node(b));
        EXPECT_EQ(g->is_live_node(a), with_tsu);
        // Both k and r carry the mapped key 1, so they stay even with no arc left: kept ports are
        // not subject to the removal.
        EXPECT_TRUE(g->is_live_node(k));
        EXPECT_TRUE(g->is_live_node(r));
    }
}

// The constraint a -> w describes only one output edge and is followed by another constraint w ->
// z. It is moved to a new node between the registers, a -> inter as TSU, with a TCO arc w -> inter
// standing for the clock of that register.
TEST_F(DaxPhysicalTimingGraph, SingleEdgeConstraintBeforeAnotherSplitsThroughARegisterNode)
{
    const BLIX reg = BLIX::use_namespace("REGISTER");
    // Names an arc without giving it an atom; the split uses the names to label the new node and
    // its TCO arc.
    const auto named = [&](DAX_ATOM_TIMING_ARC a, const char* name) {
        a.set_register(nullptr, BLIX::use(reg, name));
        return a;
    };
    // R: a -> w with only rising-output transfers (RR, FR); Q: w -> z.
    const DAX_ATOM_TIMING_ARC rising_only(
        {ptg_delays(5 * PS, X, 6 * PS, X, 7 * PS, X, 8 * PS, X)}, KEVO_PHYSICAL_EDGE_TSU);
    const auto g = graph();
    const std::int32_t a = port(*g, "lab/a"), w = port(*g, "lab/w"), z = port(*g, "lab/z");
    // The split candidate. Its index is kept so that the test can tell afterwards whether the old
    // edge is still there.
    const std::int32_t r = g->add_arc(a, w, named(rising_only, "r1"));
    g->add_arc(w, z, named(ptg_arc(KEVO_PHYSICAL_EDGE_TSU, 1, 2), "q1"));
    // Both transfers: nothing to split.
    const std::int32_t b = port(*g, "lab/b");
    // Ends at the same node w, but ptg_arc fills both RR and FF, so both output edges are covered
    // and the arc has to survive unchanged.
    g->add_arc(b, w, named(ptg_arc(KEVO_PHYSICAL_EDGE_RECOVERY, 1, 2), "b1"));

    g->restore_cascaded_registers();
    // Slots are reused, so a live edge with index r may be a new one. The check therefore asks
    // whether it is still the old TSU from a to w.
    EXPECT_FALSE(g->is_live_edge(r) && g->edge_src(r) == a && g->edge_dst(r) == w &&
                 g->arc(r).get_type() == KEVO_PHYSICAL_EDGE_TSU);
    std::int32_t inter = -1;
    // The new node has no port path of its own. It is found by its composed name, the register
    // name of the following constraint and then that of the split one.
    for (std::int32_t n : g->nodes())
        if (g->node(n).m_port_name == "inter_reg-q1-r1") inter = n;
    ASSERT_NE(inter, -1);
    const std::int32_t tco = g->find_edge(w, inter, KEVO_PHYSICAL_EDGE_TCO);
    ASSERT_NE(tco, -1);
    // The clock arc takes the name of the following register, q1, and not that of the constraint
    // that was split.
    EXPECT_EQ(g->arc(tco).get_name(), "q1");
    EXPECT_EQ(g->arc(tco).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 0.0f);  // rising clock edge
    // Here the moved setup constraint ends at the new node, while the recovery arc b -> w and the
    // second constraint w -> z keep their places.
    EXPECT_NE(g->find_edge(a, inter, KEVO_PHYSICAL_EDGE_TSU), -1);
    EXPECT_NE(g->find_edge(b, w, KEVO_PHYSICAL_EDGE_RECOVERY), -1);
    EXPECT_NE(g->find_edge(w, z, KEVO_PHYSICAL_EDGE_TSU), -1);
}

// Two TDQ arcs in opposite directions on one net form a loop. If a port is an input or output the
// edge against its direction goes; otherwise an edge goes only when a node gets its sole feed from
// the pair and has a second fan-out.
TEST_F(DaxPhysicalTimingGraph, OppositeArcsOfOneNetLoseAtMostOneEdge)
{
    // Classes through the top-level entries: 10 input, 11 output, none other.
    m_port_map->set_top_level_entry(10, ptg_input(1, "DB_DATAA"), nullptr);
    m_port_map->set_top_level_entry(11, ptg_output(1, "DB_COMBOUT"), nullptr);
    struct CASE {
        const char* what;
        std::int64_t c_bcm, d_bcm;
        bool same_net, same_type, c_fans_out;
        bool c_to_d_stays, d_to_c_stays;
    } cases[] = {
        {"input source: the edge into it goes", 10, -1, true, true, false, true, false},
        {"output destination: the edge out of it goes", -1, 11, true, true, false, true, false},
        {"two input ports keep one edge", 10, 10, true, true, false, true, false},
        {"other ports: the source fed by the pair alone with two fan-outs", -1, -1, true, true, true, false, true},
        {"other ports otherwise", -1, -1, true, true, false, true, true},
        {"different nets", 10, -1, false, true, false, true, true},
        {"different types", 10, -1, true, false, false, true, true},
    };
    for (const CASE& c : cases) {
        // The graph is new for each case, but the port ids in m_modules are the same ones, so both
        // nets are assigned again below to replace those of the case before.
        const auto g = graph();
        const std::int32_t cn = port(*g, "lab/c", c.c_bcm), dn = port(*g, "lab/d", c.d_bcm);
        m_modules.set_port_net(g->node(cn).m_virsk_port_id, 1);
        m_modules.set_port_net(g->node(dn).m_virsk_port_id, c.same_net ? 1 : 2);
        const std::int32_t c_to_d = g->add_arc(cn, dn, ptg_arc(KEVO_PHYSICAL_EDGE_TDQ, 1, 2));
        const std::int32_t d_to_c =
            g->add_arc(dn, cn, ptg_arc(c.same_type ? KEVO_PHYSICAL_EDGE_TDQ : KEVO_PHYSICAL_EDGE_SYNC, 1, 2));
        // Gives c a second fan-out while d remains its only feed. Then c -> d is the edge that
        // goes, since dropping d -> c would leave lab/other without a source.
        if (c.c_fans_out) g->add_arc(cn, port(*g, "lab/other"), ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 2));
        // Both directions are checked afterwards, so a case where both edges went would show up as
        // well.
        g->remove_antiparallel_net_arcs();
        EXPECT_EQ(g->is_live_edge(c_to_d), c.c_to_d_stays) << c.what;
        EXPECT_EQ(g->is_live_edge(d_to_c), c.d_to_c_stays) << c.what;
    }
}

// Propagation is a work list: a node whose pulse gets wider must go back into the list even if it
// was handled before. Here t first gets 100 ps from p and only later 300 ps by way of q1 and q2,
// and u has to end at 300 ps too.
TEST_F(DaxPhysicalTimingGraph, PulseWidthsSpreadAlongSyncArcsUntilNothingChanges)
{
    // p -> t directly, q0 -> q1 -> q2 -> t two steps longer, t -> u: in
    // either table order t has left the queue before q0's wider pulse
    // reaches it, and must pass it on all the same.
    const auto pulse = [](float ps) {
        // Filled for the rising input only, with equal min and max, so a merge of two pulses shows
        // in the max values.
        return DAX_ATOM_TIMING_ARC({ptg_delays(ps * PS, ps * PS, X, X, ps * PS, ps * PS, X, X)},
                                   KEVO_PHYSICAL_EDGE_PULSE_WIDTH);
    };
    for (const int family : {15, 25}) {
        m_family = family;
        const auto g = graph();
        const std::int32_t p = port(*g, "lab/p"), q0 = port(*g, "lab/q0"), q1 = port(*g, "lab/q1"),
                           q2 = port(*g, "lab/q2"), t = port(*g, "lab/t"), u = port(*g, "lab/u"),
                           r = port(*g, "lab/r");
        const auto sync = [] { return ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 1); };
        g->add_arc(p, t, sync());
        g->add_arc(q0, q1, sync());
        g->add_arc(q1, q2, sync());
        g->add_arc(q2, t, sync());
        g->add_arc(t, u, sync());
        // Makes u the source of a register constraint. This is what decides where the pulse
        // becomes an edge.
        g->add_arc(u, r, ptg_arc(KEVO_PHYSICAL_EDGE_TSU, 1, 1));
        // Pulses are put straight into the table by node index, as loading a pulse width arc would
        // have done.
        g->get_pulses().insert(p, pulse(100));
        g->get_pulses().insert(q0, pulse(300));
        // A node dropped since its pulse arc was loaded spreads nothing.
        const std::int32_t dropped = port(*g, "lab/dropped");
        // The entry stays in the table after its node has been removed, so propagation has to
        // check that a node is live before it follows its arcs.
        g->get_pulses().insert(dropped, pulse(900));
        g->remove_node(dropped);
        g->propagate_pulses();
        for (const std::int32_t n : {q2, t, u}) {
            const auto found = g->get_pulses().find(n);
            ASSERT_NE(found, g->get_pulses().end()) << n;
            EXPECT_FLOAT_EQ(found->second.corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 300 * PS) << n;
        }
        // Only the node that constrains a register gets its pulse as a
        // self-loop, and only in families 15/47 without UTPL registers.
        EXPECT_EQ(g->find_edge(u, u, KEVO_PHYSICAL_EDGE_PULSE_WIDTH) != -1, family == 15) << family;
        // The pulse reaches t as well, but t only feeds a SYNC arc and no constraint, so it gets
        // no loop in either family.
        EXPECT_EQ(g->find_edge(t, t, KEVO_PHYSICAL_EDGE_PULSE_WIDTH), -1);
    }
}

// The clock node k has no port id and will not be kept, so its constraints have to start at mapped
// inputs it connects to by SYNC arcs. Each such input gets its own copy; if none is mapped, the
// constraints stay at k rather than being lost.
TEST_F(DaxPhysicalTimingGraph, ConstraintsOfAnUnmappedClockMoveToTheMappedInputs)
{
    m_port_map->add_timing_record(1, ptg_input(1, "DB_CLK"));
    for (const bool with_inputs : {true, false}) {
        const auto g = graph();
        const std::int32_t k = port(*g, "lab/k"), o = port(*g, "lab/o", 1);
        // Both inputs exist in either run. Only the mapped key, 1 or none, tells whether they can
        // take over the constraints.
        const std::int32_t v1 = port(*g, "lab/v1", with_inputs ? 1 : -1, KEVO_PORT_DIRECTION_INPUT);
        const std::int32_t v2 = port(*g, "lab/v2", with_inputs ? 1 : -1, KEVO_PORT_DIRECTION_INPUT);
        g->add_arc(k, v1, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20));
        g->add_arc(k, v2, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20));
        g->add_arc(k, o, ptg_arc(KEVO_PHYSICAL_EDGE_TSU, 1, 2));
        g->add_arc(k, k, ptg_triggered_arc(KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH, true, 300));
        // Two constraints become four: the setup arc and the pulse width loop, each once at v1 and
        // once at v2, with nothing left on k.
        g->move_constraints_to_mapped_ports();
        EXPECT_EQ(g->find_edge(k, o, KEVO_PHYSICAL_EDGE_TSU) != -1, !with_inputs);
        EXPECT_EQ(g->find_edge(k, k, KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH) != -1, !with_inputs);
        for (const std::int32_t v : {v1, v2}) {
            EXPECT_EQ(g->find_edge(v, o, KEVO_PHYSICAL_EDGE_TSU) != -1, with_inputs) << v;
            EXPECT_EQ(g->find_edge(v, v, KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH) != -1, with_inputs) << v;
        }
    }
}

// A self-loop such as a minimum pulse width must use the same clock edge as the register
// constraint leaving its node. A loop on the opposite edge is swapped, one on both edges cannot be
// made to fit a one-edge constraint, and a constraint on both edges asks for nothing.
TEST_F(DaxPhysicalTimingGraph, SelfFeedingConstraintsFollowTheTriggerEdgeOfTheRegisterConstraint)
{
    const int MPW = KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH, TSU = KEVO_PHYSICAL_EDGE_TSU;
    // Delays for RR and FR, so both input edges trigger while only the rising output is described.
    const auto both = [](int type) {
        return DAX_ATOM_TIMING_ARC({ptg_delays(1 * PS, X, 2 * PS, X, 1 * PS, X, 2 * PS, X)}, type);
    };
    struct CASE {
        const char* what;
        DAX_ATOM_TIMING_ARC loop, constraint;
        int trigger_after;  // of the loop; -1: internal error
    } cases[] = {
        {"swapped to the falling edge", ptg_triggered_arc(MPW, true, 5), ptg_triggered_arc(TSU, false, 1),
         DAX_TRANSITION_DELAYS::TRIGGER_FALLING},
        {"already matching", ptg_triggered_arc(MPW, true, 5), ptg_triggered_arc(TSU, true, 1),
         DAX_TRANSITION_DELAYS::TRIGGER_RISING},
        {"constraint on both edges is no reference", both(MPW), both(TSU), DAX_TRANSITION_DELAYS::TRIGGER_BOTH},
        {"loop on both edges", both(MPW), ptg_triggered_arc(TSU, true, 1), -1},
    };
    for (const CASE& c : cases) {
        const auto g = graph();
        const std::int32_t x = port(*g, "lab/x"), y = port(*g, "lab/y");
        const std::int32_t loop = g->add_arc(x, x, c.loop);
        // The loop and the constraint share the source x, which is how the check knows that they
        // belong together.
        g->add_arc(x, y, c.constraint);
        if (c.trigger_after < 0) {
            // A loop on both edges cannot be swapped to one, so this stops the build instead of
            // dropping half of the delays.
            EXPECT_EQ(dax_test_internal_error([&] { g->check_trigger_edges(); }),
                      "arc lab/x [koj-1][port-1][index0][t0] -> lab/x [koj-1][port-1][index0][t0] is triggered on "
                      "both edges but constraint arc is not")
                << c.what;
            continue;
        }
        g->check_trigger_edges();
        EXPECT_EQ(g->arc(loop).get_trigger_edge(), c.trigger_after) << c.what;
    }
}

// A minimum period belongs on a self-loop, so the one running from a to b is removed. The loop
// that stays borrows a register name from a constraint leaving the same node, except in family 15.
TEST_F(DaxPhysicalTimingGraph, StraySelfFeedingArcsGoAndLoopsTakeTheRegisterName)
{
    const BLIX reg = BLIX::use_namespace("REGISTER");
    for (const int family : {15, 25}) {
        m_family = family;
        const auto g = graph();
        const std::int32_t a = port(*g, "lab/a"), b = port(*g, "lab/b");
        const std::int32_t stray = g->add_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD, 1, 2));
        const std::int32_t loop = g->add_arc(a, a, ptg_arc(KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD, 1, 2));
        g->add_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_TSU, 1, 2));  // unnamed: no source
        DAX_ATOM_TIMING_ARC named = ptg_arc(KEVO_PHYSICAL_EDGE_RECOVERY, 1, 2);
        named.set_register(nullptr, BLIX::use(reg, "ff_q"));
        // Added after the unnamed setup arc, so the search for a name has to pass over a
        // constraint that has none.
        g->add_arc(a, b, named);
        g->remove_stray_self_feeding_arcs();
        EXPECT_FALSE(g->is_live_edge(stray));
        ASSERT_TRUE(g->is_live_edge(loop));
        EXPECT_EQ(g->arc(loop).has_reg_name(), family == 25) << family;
        // The name is read only where one was assigned; in family 15 the loop has no register to
        // ask.
        if (family == 25) {
            EXPECT_EQ(g->arc(loop).get_name(), "ff_q");
        }
    }
}

TEST_F(DaxPhysicalTimingGraph, PulseNodesFoldIntoTheirNeighbours)
{
    // The pulse netlist's arcs src -> clk and m -> m (a dropped self-loop
    // that still makes m a pulse node). clk and m have fan-in and are
    // eliminated; src, the pulse source, then puts its composed SYNC arc in
    // front of ck's TCO and leaves the TDQ alone.
    const auto g = graph();
    const std::int32_t a = port(*g, "lab/a"), b = port(*g, "lab/b"), ck = port(*g, "lab/ck"), q = port(*g, "lab/q"),
                       d = port(*g, "lab/d");
    // The loader is used here for its tables only. The arcs go in through a direct call, because
    // load() always passes false for the pulse flag.
    PTG_LOADER loader(*g);
    const VIRSK_PORT_ID src = m_modules.add_port("lab/src"), clk = m_modules.add_port("lab/clk"),
                        m = m_modules.add_port("lab/m");
    for (const auto& [s, t] : {std::pair{src, clk}, std::pair{m, m}}) {
        VIRSK_TIMING_ARC arc = ptg_virsk_arc(s, t, VIRSK_TIMING_COMBINATIONAL, 10, 20);
        // The final true marks both ends as pulse nodes. For m -> m the arc itself is dropped as a
        // plain self-loop, but its node is still created and marked.
        g->add_virsk_arc(&netlist(), arc, loader.names, loader.ids, -1, -1, loader.src_end, loader.dst_end, true);
    }
    const std::int32_t src_node = loader.names.at("lab/src"), clk_node = loader.names.at("lab/clk"),
                       m_node = loader.names.at("lab/m");
    g->add_arc(clk_node, ck, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 2));
    const std::int32_t tco = g->add_arc(ck, q, ptg_arc(KEVO_PHYSICAL_EDGE_TCO, 1, 2));
    const std::int32_t tdq = g->add_arc(ck, d, ptg_arc(KEVO_PHYSICAL_EDGE_TDQ, 1, 2));
    g->add_arc(a, m_node, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 2));
    g->add_arc(m_node, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 3, 4));
    // m has neither a port id nor a mark in the modules, so being a pulse node is the only thing
    // that keeps it until the reduction below.
    EXPECT_TRUE(g->is_node_kept(m_node));

    g->reduce_pulse_nodes();
    for (const std::int32_t gone : {src_node, clk_node, m_node}) EXPECT_FALSE(g->is_live_node(gone)) << gone;
    ASSERT_TRUE(g->is_live_edge(tco));
    // Eliminating clk gives src -> ck with 20 + 2 = 22 ps; put in front of the TCO arc of 2 ps
    // this makes 24 ps.
    EXPECT_FLOAT_EQ(g->arc(tco).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 24 * PS);
    // The TDQ arc leaves the same node ck but keeps its own 2 ps: only the clock-to-output arc
    // takes the pulse delay.
    EXPECT_FLOAT_EQ(g->arc(tdq).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 2 * PS);
    const std::int32_t through = g->find_edge(a, b, KEVO_PHYSICAL_EDGE_SYNC);
    ASSERT_NE(through, -1);
    // m had fan-in and fan-out, so it is composed like any inner node: 2 + 4 = 6 ps.
    EXPECT_FLOAT_EQ(g->arc(through).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 6 * PS);
    // The TCO, the TDQ and the composed a -> b; no arc of a pulse node is left.
    EXPECT_EQ(g->num_edges(), 3u);
    // A node that takes a freed slot later is no pulse node.
    EXPECT_FALSE(g->is_node_kept(port(*g, "lab/new")));
}

// One file is written per corner, named after corner, netlist and stage. Characters that do not
// belong in a file name, such as the space and the slash, become underscores, so names taken from
// the design cannot lead to another folder.
TEST_F(DaxPhysicalTimingGraph, DotFilesPerCornerWithSafeNamesAndWrittenThroughALink)
{
    const auto g = graph();
    EXPECT_EQ(g->dot_text(0), "digraph G {\n}\n");
    const std::int32_t a = port(*g, "lab/a");
    DAX_ATOM_TIMING_NODE internal;
    // The node has no port and no name, so the graph text calls it by its index, node1.
    const std::int32_t n = g->add_node(internal);
    // The corners differ on purpose: corner 0 has RR and FF at 2.5 ps, corner 1 only RR at 0.05
    // ps, which is small enough to be printed in exponent form.
    g->add_arc(a, n, DAX_ATOM_TIMING_ARC({ptg_delays(X, X, X, X, 2.5f * PS, X, X, 2.5f * PS),
                                          ptg_delays(X, X, X, X, 0.05f * PS, X, X, X)},
                                         KEVO_PHYSICAL_EDGE_TDQ));
    // There are two corners, 0 and 1, so asking for corner 2 stops with the failed bounds check as
    // its text.
    EXPECT_EQ(dax_test_internal_error([&] { (void)g->dot_text(2); }), "i < m_corners.size()");

    const VELTRIM_TEMP_WORKING_FOLDER folder("dax_ptg_dot");
    const std::filesystem::path victim = folder.path() / "victim.txt";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the graph is written over it.
    std::ofstream(victim) << "keep me";
    const std::string linked = "dax_phys_graph_fast_0C_netlist_.._lab_0_initial.dot";
    // The link bears the very name expected for corner fast/0C, so writing that corner has to go
    // through it.
    std::filesystem::create_symlink(victim, folder.path() / linked);

    EXPECT_TRUE(dax_write_physical_timing_graph_dots(*g, {"slow 85C", "fast/0C"}, "../lab_0", "initial"));
    const auto read = [&](const std::string& name) {
        std::ifstream in(folder.path() / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The label gives picoseconds and lists only the transitions that have a delay, followed by
    // the edge type.
    EXPECT_EQ(read("dax_phys_graph_slow_85C_netlist_.._lab_0_initial.dot"),
              "digraph G {\n\"lab/a [koj-1][port-1][index0][t0]\" -> \"node1 [koj-1][port-1][index0][t0]\" "
              "[style=dotted,color=blue,label=\"RR:2.5,FF:2.5(TDQ)\"];\n}\n");
    // The link stays and the file it leads to gets the graph.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / linked));
    EXPECT_NE(read(linked).find("RR:5.000e-02(TDQ)"), std::string::npos) << read(linked);
    // Reading by either name gives the same text, so the file was rewritten in place and its old
    // contents are gone.
    EXPECT_EQ(read("victim.txt"), read(linked));
    // Only the files above and the victim: nothing went up a folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

TEST_F(DaxPhysicalTimingGraph, NetlistInfoFileIsNamedAfterTheNetlist)
{
    const VELTRIM_TEMP_WORKING_FOLDER folder("dax_ptg_info");
    m_modules.add_port("lab/a");
    // The arc refers to its port by number. lab/a is the only port added, so both ends are port 0,
    // and the file must report one port and one arc.
    netlist().add_arc(ptg_virsk_arc(0, 0, VIRSK_TIMING_MINIMUM_PERIOD, 0, 1));
    dax_dump_virsk_netlist_info(netlist());
    std::ifstream in(folder.path() / "virsk_netlist_lab_0.info");
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text, "netlist lab_0\nip_type lab\nports 1\narcs 1\ncorners 1\n");
}

// A port id can stand for several logical ports, so one of them has to be chosen for the node.
// Outputs come before inputs and, among outputs, the one that sorts last wins; an id with just a
// top-level entry gives the atom and no terminal.
TEST_F(DaxPhysicalTimingGraph, PortNodesAttachToTheTerminalTheirLogicalPortsName)
{
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* cell = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    atoms.add_node(cell);
    // Takes the first output type the cell offers, so the test does not depend on what that type
    // is.
    const DB_OUTPUT_PORT_TYPE out_type = cell->get_type_info().outputs.front();
    cell->create_iterm_by_type(DB_DATA_A, 0);
    cell->create_oterm_by_type(out_type, 0);
    cell->create_oterm_by_type(out_type, 1);
    // The graph finds atoms by id through this table alone, so a cell that is not entered here
    // does not exist for it. The pointer is not owned; the local netlist holds the cell.
    m_atoms[cell->get_id()] = cell;
    const auto id = static_cast<std::uint32_t>(cell->get_id());
    // Records hold port types as symbols. They are derived from the enum values used to create the
    // terminals, so the two are bound to agree.
    const BLIX out_symbol = KIP_TRANSLATOR::get_oport_symbol_by_type(out_type);
    const BLIX in_symbol = KIP_TRANSLATOR::get_iport_symbol_by_type(DB_DATA_A);
    // Key 5: one input and two outputs: the output that sorts last. Key 6:
    // the input alone. Key 7: only a top-level entry: the atom itself.
    m_port_map->add_timing_record(5, {id, out_symbol, 0});
    m_port_map->add_timing_record(5, {id, in_symbol, 0});
    m_port_map->add_timing_record(5, {id, out_symbol, 1});
    m_port_map->add_timing_record(6, {id, in_symbol, 0});
    m_port_map->set_top_level_entry(7, {id, in_symbol, 0}, cell);
    // Ports get their ids through set_key_of_id, which links a port of the modules to a key of the
    // records above.
    const VIRSK_PORT_ID p5 = m_modules.add_port("lab/p5"), p6 = m_modules.add_port("lab/p6"),
                        p7 = m_modules.add_port("lab/p7");
    m_port_map->set_key_of_id(p5, 5);
    m_port_map->set_key_of_id(p6, 6);
    m_port_map->set_key_of_id(p7, 7);

    const auto g = graph();
    PTG_LOADER loader(*g);
    loader.load(ptg_virsk_arc(p6, p5, VIRSK_TIMING_COMBINATIONAL, 1, 2));
    // p5 is used by both arcs and is found again by its id, so its terminal is chosen once.
    loader.load(ptg_virsk_arc(p5, p7, VIRSK_TIMING_COMBINATIONAL, 1, 2));
    // The references are last used before the failing load at the end, since adding a node to the
    // graph could move the stored nodes.
    const DAX_ATOM_TIMING_NODE& n5 = g->node(loader.ids.at(5));
    const DAX_ATOM_TIMING_NODE& n6 = g->node(loader.ids.at(6));
    const DAX_ATOM_TIMING_NODE& n7 = g->node(loader.ids.at(7));
    ASSERT_NE(n5.get_oterm(), nullptr);
    // Key 5 holds outputs 0 and 1 with the input listed between them, so index 1 shows that
    // neither the first record nor the input was taken.
    EXPECT_EQ(n5.get_oterm()->get_literal_index(), 1u);
    ASSERT_NE(n6.get_iterm(), nullptr);
    EXPECT_EQ(n6.get_iterm()->get_any_usage_as(), DB_DATA_A);
    // A top-level entry on its own does not lend its input direction to the node, although its
    // symbol is an input.
    EXPECT_EQ(n7.get_direction(), KEVO_PORT_DIRECTION_INTERNAL);
    EXPECT_EQ(n7.get_atom(), cell);
    EXPECT_TRUE(n7.is_top_level());
    EXPECT_FALSE(n5.is_top_level());

    // An atom the block does not hold is an internal error.
    m_port_map->add_timing_record(8, {id + 1000, in_symbol, 0});
    const VIRSK_PORT_ID p8 = m_modules.add_port("lab/p8");
    m_port_map->set_key_of_id(p8, 8);
    // The record names id + 1000, which is not in m_atoms. The text of the error is the failed
    // lookup condition.
    EXPECT_EQ(dax_test_internal_error([&] { loader.load(ptg_virsk_arc(p8, p5, VIRSK_TIMING_COMBINATIONAL, 1, 2)); }),
              "atom_it != m_atom_lookup.end()");
}

// The register map, filed by atom and the two port ids, is asked first. If it has nothing, the
// name comes from the register records of the source's port id: the first in sort order for family
// 25, the last in list order for family 15.
TEST_F(DaxPhysicalTimingGraph, RegisterNamesComeFromTheRegisterMapElseTheSourcesRegisterRecords)
{
    KRB_ATOM_NETLIST atoms;
    KRB_ATOM_NODE* cell = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
    atoms.add_node(cell);
    KRB_ATOM_ITERM* data = cell->create_iterm_by_type(DB_DATA_A, 0);
    KRB_ATOM_ITERM* data_b = cell->create_iterm_by_type(DB_DATA_B, 0);
    const BLIX reg = BLIX::use_namespace("REGISTER");
    J4H4_PORT_MAP_DB db;
    // Filed under the cell's id and the pair 30 -> 31. The other cases use source 40, so they miss
    // this entry and fall back to the port map.
    db.set_register_name(static_cast<std::uint32_t>(cell->get_id()), 30, 31, 0, BLIX::use(reg, "from_map"));
    // Source key 40: register records of atoms 3 ("y") and 9 ("x"), in that
    // list order after an input.
    m_port_map->add_timing_record(40, ptg_input(9, "DB_CLK"));
    // Atom 3 sorts before atom 9 and is also listed first, so the two rules give different names:
    // y for the first in sort order and x for the last in the list.
    m_port_map->add_timing_record(40, ptg_register(3, "y"));
    m_port_map->add_timing_record(40, ptg_register(9, "x"));
    struct CASE {
        const char* what;
        int family;
        std::int64_t src_bcm, dst_bcm;
        int type;
        const char* name;  // "" unnamed
        bool from_map;
    } cases[] = {
        {"register map", 25, 30, 31, KEVO_PHYSICAL_EDGE_TSU, "from_map", true},
        {"register map, families 15/47", 15, 30, 31, KEVO_PHYSICAL_EDGE_TCO, "from_map", true},
        {"first register record in sort order", 25, 40, 31, KEVO_PHYSICAL_EDGE_TSU, "y", false},
        {"last register record in list order", 15, 40, 31, KEVO_PHYSICAL_EDGE_TSU, "x", false},
        {"data arcs stay unnamed", 25, 40, 31, KEVO_PHYSICAL_EDGE_TDQ, "", false},
    };
    for (const CASE& c : cases) {
        m_family = c.family;
        DAX_PHYSICAL_TIMING_GRAPH g(&netlist(), &m_family, m_port_map.get(), &db, &m_atoms, false, false, false);
        DAX_ATOM_TIMING_NODE src(KEVO_PORT_DIRECTION_INPUT), dst(KEVO_PORT_DIRECTION_INPUT);
        src.m_bcm_port_id = c.src_bcm;
        dst.m_bcm_port_id = c.dst_bcm;
        // Both ends are terminals of the same cell, the one whose id the register map entry
        // carries.
        src.set_iterm(data);
        dst.set_iterm(data_b);
        // The two add_node calls may run in either order. This does no harm, because only the edge
        // index is used afterwards.
        const std::int32_t e = g.add_arc(g.add_node(src), g.add_node(dst), ptg_arc(c.type, 1, 2));
        g.assign_register_names();
        // An arc without a register name is compared as an empty string, so the name is not asked
        // for when there is none.
        EXPECT_EQ(g.arc(e).has_reg_name() ? g.arc(e).get_name() : std::string(), c.name) << c.what;
        // The flag records that the name came from the register map, which the name alone would
        // not show.
        EXPECT_EQ((g.arc(e).get_flags() & DAX_ATOM_TIMING_ARC::FLAG_REGISTER_MAP) != 0, c.from_map) << c.what;
    }
}

// The map lists a pair of port ids whose registers are bypassed, so a constraint between them no
// longer applies. The pair is directed and only constraints are affected: the SYNC arc a -> b and
// the setup arc b -> a both stay.
TEST_F(DaxPhysicalTimingGraph, UnregisteredRegisterPairsGoOnlyInFamilies15And47)
{
    J4H4_PORT_MAP_DB db;
    // The id ~0u stands for no atom, and the nodes made by port() have none, so the entry matches
    // them by their port ids 20 and 21.
    db.add_unregister_map(~0u, 20, 21);  // nodes without atom
    for (const int family : {15, 47, 25}) {
        m_family = family;
        DAX_PHYSICAL_TIMING_GRAPH g(&netlist(), &m_family, m_port_map.get(), &db, &m_atoms, false, false, false);
        const std::int32_t a = port(g, "lab/a", 20), b = port(g, "lab/b", 21);
        const std::int32_t tsu = g.add_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_TSU, 1, 2));
        const std::int32_t sync = g.add_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 2));
        const std::int32_t other = g.add_arc(b, a, ptg_arc(KEVO_PHYSICAL_EDGE_TSU, 1, 2));
        g.remove_unregistered_register_pairs();
        // Family 25 leaves the unregister map unused, so the setup arc survives there.
        EXPECT_EQ(g.is_live_edge(tsu), family == 25) << family;
        EXPECT_TRUE(g.is_live_edge(sync));
        EXPECT_TRUE(g.is_live_edge(other));
    }
}

// Finalizing keeps only the slowest path of each detailed graph and compares its delay with that
// of the arc. A difference is printed and does not stop the build.
TEST_F(DaxPhysicalTimingGraph, FinalizedArcsKeepTheCriticalPathAndReportDelaysTheirGraphDoesNotExplain)
{
    // Corner 0 says 30 ps R->R; its detailed graph holds a 30 ps and a 10 ps
    // path. Corner 1 says 50 ps but its only path gives 20 ps.
    const auto detailed_path = [](float ps) {
        KEVO_DETAILED_TIMING_GRAPH d;
        KEVO_DETAILED_TIMING_NODE src;
        src.m_name = "in";
        d.set_src(src);
        KEVO_DETAILED_TIMING_ARC step;
        // Min and max are equal, so the path explains either bound of the arc or neither.
        step.m_delays[KEVO_DETAILED_TIMING_ARC::MIN_RR] = step.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR] = ps * PS;
        d.append_arc(step);
        return d;
    };
    DAX_ATOM_TIMING_ARC a({ptg_delays(30 * PS, X, X, X, 30 * PS, X, X, X), ptg_delays(50 * PS, X, X, X, 50 * PS, X, X, X)},
                          KEVO_PHYSICAL_EDGE_SYNC);
    a.corner_detailed_graph(0) = detailed_path(30);
    // Two parallel paths in corner 0, 30 and 10 ps; the later check for one path shows that the 10
    // ps path was dropped.
    a.corner_detailed_graph(0).merge_paths(detailed_path(10));
    a.corner_detailed_graph(1) = detailed_path(20);
    const auto g = graph();
    // Which port gets the lower node index is left open by the order of evaluation; the test uses
    // only the edge index.
    const std::int32_t e = g->add_arc(port(*g, "lab/a"), port(*g, "lab/b"), a);
    ASSERT_EQ(g->arc(e).corner_detailed_graph(0).get_paths().size(), 2u);

    std::ostringstream printed;
    // Capture the report. The old buffer is put back right after finalize_arcs, with no check that
    // could return in between, so std::cout never points to a destroyed buffer.
    std::streambuf* const saved = std::cout.rdbuf(printed.rdbuf());
    g->finalize_arcs();
    std::cout.rdbuf(saved);
    EXPECT_EQ(g->arc(e).corner_detailed_graph(0).get_paths().size(), 1u);
    EXPECT_FLOAT_EQ(g->arc(e).corner_detailed_graph(0).get_path_max_delay(0), 30 * PS);
    // Only corner 1 disagrees; the report names the stage.
    EXPECT_NE(printed.str().find("dax_final:"), std::string::npos) << printed.str();
    // Corner 0 is the only place with 30 ps, so the absence of this number shows that the matching
    // corner was not reported.
    EXPECT_EQ(printed.str().find("30"), std::string::npos) << printed.str();
}

namespace {

// A register of the current device's fabric placed at the first element of
// a kind, its clock input, and the element kind's description made to carry
// a UTPL LAB type (the device data carry none).
struct PTG_UTPL_SITE {
    // A lab_type of 0 leaves the element's description alone, so a second site on the same element
    // does not overwrite the type set by the first.
    explicit PTG_UTPL_SITE(int element, bool utpl_marked, int lab_type = 0)
    {
        DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        die = device->get_die_info();
        gid = die->get_global_id(static_cast<DEV_ELEMENT_ENUM>(element), 0);
        // A routing element: the first of its kind in the routing graph.
        if (gid == DEV_ILLEGAL_GLOBAL_ID && die->load_data(2, ""))
            for (MOLP_GID g : die->get_molp_die_info()->get_route_info()->gids(static_cast<MOLP_ELEMENT>(element))) {
                gid = g;
                break;
            }
        // The description is handed out as const and is shared by the whole device, so what is
        // written here is seen by every site on that element and not just by this one.
        auto* basic = const_cast<DEV_BASIC_INFO*>(device->get_basic_info());
        if (lab_type != 0) basic->add_element(static_cast<DEV_ELEMENT_ENUM>(element))->set_int_data(12, lab_type);
        // The site owns its atom, and the atom owns the clock terminal created below. Graph nodes
        // hold bare pointers to them, so a site must outlive the graphs that use it.
        atom.reset(KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false));
        atom->set_location(static_cast<DEV_ELEMENT_ENUM>(element), gid);
        // The mark is one of two conditions for the push-back; the other is the LAB type of the
        // element.
        if (utpl_marked) atom->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        clock = atom->create_iterm_by_type(DB_CLK);
    }
    DEV_DIE_INFO* die = nullptr;
    unsigned gid = 0;
    std::unique_ptr<KRB_ATOM_NODE> atom;
    // Belongs to atom and is valid only as long as the site exists.
    KRB_ATOM_ITERM* clock = nullptr;
};

// The port id defaults to 3, a value the push-back test looks for on the new block port. Passing
// the illegal id gives a clock input without a block port.
std::int32_t ptg_input_node(DAX_PHYSICAL_TIMING_GRAPH& g, KRB_ATOM_ITERM* iterm, std::int64_t bcm = 3)
{
    DAX_ATOM_TIMING_NODE n(KEVO_PORT_DIRECTION_INPUT);
    n.set_iterm(iterm);
    n.m_bcm_port_id = bcm;
    return g.add_node(n);
}

} // namespace

// The clock input of a UTPL register in a LAB of UTPL type 3 that is fed
// from another clock input takes that feed from a block port of its own.
TEST_F(DaxPhysicalTimingGraph, UtplClockPushBackOnAUtplLab)
{
    // Comes before the sites, which read the current device in their constructor.
    DAX_FIXTURE f("KVS10");
    struct CASE {
        const char* what;
        bool utpl_marked;
        int lab_type;
        bool pushed;
    } const cases[] = {
        {"a marked register in a LAB of type 3", true, 3, true},
        {"a LAB of another type", true, 2, false},
        {"an unmarked register", false, 3, false},
    };
    for (const CASE& c : cases) {
        PTG_UTPL_SITE site(226, c.utpl_marked, c.lab_type);
        ASSERT_NE(site.gid, DEV_ILLEGAL_GLOBAL_ID);
        // On the same element as the marked register but with no LAB type given, so the type that
        // site has just set stays in force.
        PTG_UTPL_SITE feeder(226, false);
        auto g = graph();
        const std::int32_t i = ptg_input_node(*g, site.clock);
        const std::int32_t s = ptg_input_node(*g, feeder.clock);
        const std::int32_t data = ptg_input_node(*g, site.atom->create_iterm_by_type(DB_DATA_IN));
        g->add_edge(s, i, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20));
        // A data input feeding the same node, to show that only a feed from a clock input is
        // moved.
        g->add_edge(data, i, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 2));
        // Taken before the push-back, because the new port has to carry the name of the feeder it
        // replaces.
        const std::string feeder_name = g->port_name(s);
        const std::size_t nodes = g->num_nodes();
        g->push_back_carry_utpl_clocks();
        EXPECT_EQ(g->num_nodes(), nodes + (c.pushed ? 1 : 0)) << c.what;
        EXPECT_EQ(g->fanout(s).size(), c.pushed ? 0u : 1u) << c.what;
        ASSERT_EQ(g->fanin(i).size(), 2u) << c.what << ": the data input is never moved";
        if (!c.pushed) continue;
        // The new arc is appended, so it is the last fan-in of the clock input; the data arc comes
        // before it.
        const std::int32_t port = g->edge_src(g->fanin(i).back());
        EXPECT_EQ(g->node(port).get_direction(), KEVO_PORT_DIRECTION_INTERNAL);
        EXPECT_TRUE(g->node(port).is_top_level());
        // The id belongs to the register's clock input and not to the feeder: the new port stands
        // for the block port through which that input is driven.
        EXPECT_EQ(g->node(port).m_bcm_port_id, 3);
        EXPECT_EQ(g->node(port).m_port_name, feeder_name);
        EXPECT_EQ(g->node(port).get_atom(), site.atom.get());
        // The move changes only the source of the arc; its 10..20 ps stay as they were.
        EXPECT_EQ(g->arc(g->fanin(i).back()).get_delays(0), ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20).get_delays(0));
    }
    // A pushed clock needs the input's block port.
    PTG_UTPL_SITE site(226, true, 3);
    PTG_UTPL_SITE feeder(226, false);
    auto g = graph();
    const std::int32_t i = ptg_input_node(*g, site.clock, DAX_ATOM_TIMING_NODE::ILLEGAL_PORT_ID);
    g->add_edge(ptg_input_node(*g, feeder.clock), i, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20));
    // The new port would take over the input's id, so an input without one stops the build. The
    // text is the failed condition.
    EXPECT_EQ(dax_test_internal_error([&] { g->push_back_carry_utpl_clocks(); }),
              "m_bcm_port_id != IHC_ILLEGAL_PORT_ID");
}

// Clock arcs out of a flagged clock input at a LAB line swap their input
// transitions; other arcs, and clock inputs elsewhere, stay.
TEST_F(DaxPhysicalTimingGraph, UtplClockUnatenessSwapAtLabLines)
{
    DAX_FIXTURE f("KVS10");
    // No LAB type is passed, so the constructor adds no description for this element. The
    // statement below adds an empty one.
    PTG_UTPL_SITE line(282, false, 0);
    const_cast<DEV_BASIC_INFO*>(YUST_UTILITY::get_current_device()->get_basic_info())
        ->add_element(static_cast<DEV_ELEMENT_ENUM>(282));
    ASSERT_NE(line.gid, DEV_ILLEGAL_GLOBAL_ID);
    // The same flag is set on the LAB register further down, so the element is all that separates
    // the two clock inputs.
    line.clock->set_flag_bits(0x20);
    PTG_UTPL_SITE lab(226, false, 1);
    lab.clock->set_flag_bits(0x20);
    auto g = graph();
    const std::int32_t in = ptg_input_node(*g, line.clock);
    const std::int32_t other = ptg_input_node(*g, lab.clock);
    const std::int32_t out = port(*g, "q");
    // Filled for the rising input only, so a swap is visible: {50, 50, X, X} turns into {X, X, 50,
    // 50}.
    const DAX_ATOM_TIMING_ARC tco = ptg_triggered_arc(KEVO_PHYSICAL_EDGE_TCO, true, 50);
    const DAX_ATOM_TIMING_ARC sync = ptg_triggered_arc(KEVO_PHYSICAL_EDGE_SYNC, true, 5);
    const std::int32_t swapped = g->add_edge(in, out, tco);
    // Leaves the same flagged clock input as the TCO arc, which shows that the arc type is checked
    // for each edge.
    const std::int32_t kept = g->add_edge(in, out, sync);
    const std::int32_t elsewhere = g->add_edge(other, out, tco);
    g->swap_utpl_clock_unateness();
    // The expected delays come from the arc's own swap, so the test checks which arcs are swapped
    // and not how a swap is done.
    DAX_ATOM_TIMING_ARC expected = tco;
    expected.swap_transitions();
    EXPECT_EQ(g->arc(swapped).get_delays(0), expected.get_delays(0));
    EXPECT_EQ(g->arc(kept).get_delays(0), sync.get_delays(0));
    EXPECT_EQ(g->arc(elsewhere).get_delays(0), tco.get_delays(0));
}
