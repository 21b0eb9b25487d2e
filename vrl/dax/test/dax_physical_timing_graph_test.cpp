#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_physical_timing_graph.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/test/dax_test_internal_error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float PS = 1e-12f;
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
    const float lo = min_ps * PS, hi = max_ps * PS;
    return DAX_ATOM_TIMING_ARC({ptg_delays(lo, X, X, lo, hi, X, X, hi)}, type);
}

// A one-corner arc triggered on the rising (or falling) input only.
DAX_ATOM_TIMING_ARC ptg_triggered_arc(int type, bool rising, float ps)
{
    const float d = ps * PS;
    return rising ? DAX_ATOM_TIMING_ARC({ptg_delays(d, d, X, X, d, d, X, X)}, type)
                  : DAX_ATOM_TIMING_ARC({ptg_delays(X, X, d, d, X, X, d, d)}, type);
}

KRB_ATOM_LOGICAL_PORT ptg_input(std::uint32_t atom, const char* type, std::uint16_t index = 0)
{
    return {atom, BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, type), index};
}

KRB_ATOM_LOGICAL_PORT ptg_output(std::uint32_t atom, const char* type, std::uint16_t index = 0)
{
    return {atom, BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, type), index};
}

KRB_ATOM_LOGICAL_PORT ptg_register(std::uint32_t atom, const char* name)
{
    return {atom, BLIX::use(BLIX::use_namespace("REGISTER"), name), 0};
}

const char* const PTG_DEVICE = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "type": "lab"}],
  "types": [{"name": "lab"}]})json";

} // namespace

// A block netlist with its timing modules and port map, for graphs built by
// hand in the tests.
class DaxPhysicalTimingGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg_reset_for_test();
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
        m_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(PTG_DEVICE, "test.wapl.json"), *die);
        m_modules.set_top_level_instance(m_modules.add_instance("lab"));
        m_port_map = std::make_unique<DAX_BLOCK_PORT_MAP_DATA>(&m_modules, &m_naming, m_device.get(), WAPL_INSTANCE(),
                                                               m_caches);
    }
    void TearDown() override
    {
        cfg_reset_for_test();
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }

    // A netlist over the test's modules, made on first use.
    VIRSK_TIMING_NETLIST& netlist()
    {
        if (!m_netlist) m_netlist = std::make_unique<VIRSK_TIMING_NETLIST>("lab_0", "lab", &m_modules, 1);
        return *m_netlist;
    }
    std::unique_ptr<DAX_PHYSICAL_TIMING_GRAPH> graph(bool routing_element_mode = false, bool retimer_mode = false)
    {
        return std::make_unique<DAX_PHYSICAL_TIMING_GRAPH>(&netlist(), &m_family, m_port_map.get(), nullptr,
                                                           &m_atoms, routing_element_mode, retimer_mode, false);
    }
    // A node for a port of the modules (path added when new), with the BCM
    // port id when given.
    std::int32_t port(DAX_PHYSICAL_TIMING_GRAPH& g, const std::string& path, std::int64_t bcm = -1,
                      int direction = KEVO_PORT_DIRECTION_INTERNAL)
    {
        DAX_ATOM_TIMING_NODE n(direction);
        n.m_virsk_port_id = m_modules.add_port(path);
        n.m_bcm_port_id = bcm;
        return g.add_node(n);
    }

    MSG_CAPTURE m_capture;
    std::unique_ptr<WAPL_DEVICE> m_device;
    VIRSK_TIMING_MODULES_INTERFACE m_modules{3};
    DAX_BLOCK_NAMING m_naming{15, "lab", false};
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP m_caches;
    std::unique_ptr<DAX_BLOCK_PORT_MAP_DATA> m_port_map;
    std::unique_ptr<VIRSK_TIMING_NETLIST> m_netlist;
    DAX_PHYSICAL_TIMING_GRAPH::ATOM_LOOKUP m_atoms;
    int m_family = 15;
};

TEST_F(DaxPhysicalTimingGraph, CarryInPathFollowsTheFamilyOnlyForCarryChainBlocks)
{
    const VIRSK_PORT_ID miradonte = m_modules.add_port("lab/xbothalf/xale0/xlut/cin");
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

    VIRSK_TIMING_MODULES_INTERFACE plain(3);
    plain.add_port("lab/xbothalf/xale0/xlut/cin");
    const VIRSK_TIMING_NETLIST no_carry("lab_1", "lab", &plain, 1);
    m_family = 15;
    const DAX_PHYSICAL_TIMING_GRAPH g(&no_carry, &m_family, nullptr, nullptr, nullptr, false, false, false);
    EXPECT_EQ(g.get_carry_in_path(), "");
    EXPECT_EQ(g.get_carry_in_port_id(), VIRSK_ILLEGAL_PORT_ID);
}

TEST_F(DaxPhysicalTimingGraph, AddOrMergeWidensTheFirstEdgeOfTheSameDestinationAndType)
{
    const auto g = graph();
    const std::int32_t a = port(*g, "lab/a"), b = port(*g, "lab/b");
    g->add_or_merge_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 10, 20));
    g->add_or_merge_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 5, 15));
    g->add_or_merge_arc(a, b, ptg_arc(KEVO_PHYSICAL_EDGE_TDQ, 1, 2));
    g->add_or_merge_arc(a, a, ptg_arc(KEVO_PHYSICAL_EDGE_SYNC, 1, 2));  // a plain self-loop is dropped

    ASSERT_EQ(g->num_edges(), 2u);
    const std::int32_t sync = g->find_edge(a, b, KEVO_PHYSICAL_EDGE_SYNC);
    ASSERT_NE(sync, -1);
    EXPECT_FLOAT_EQ(g->arc(sync).corner(0)[DAX_TRANSITION_DELAYS::MIN_RR], 5 * PS);
    EXPECT_FLOAT_EQ(g->arc(sync).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 20 * PS);
    EXPECT_NE(g->find_edge(a, b, KEVO_PHYSICAL_EDGE_TDQ), -1);
    EXPECT_EQ(g->find_edge(b, a, KEVO_PHYSICAL_EDGE_SYNC), -1);
    EXPECT_EQ(g->find_edge(a, b, KEVO_PHYSICAL_EDGE_TCO), -1);
}

TEST_F(DaxPhysicalTimingGraph, TriggeredMergeSwapsTransitionsOrStops)
{
    const int T = KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH;
    const auto both = DAX_ATOM_TIMING_ARC({ptg_delays(1 * PS, X, 2 * PS, X, 1 * PS, X, 2 * PS, X)}, T);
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
    for (const CASE& c : cases) {
        const auto g = graph();
        const std::int32_t a = port(*g, "lab/clk");
        g->add_or_merge_triggered_arc(a, a, c.existing);
        if (c.trigger_after < 0) {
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
    EXPECT_FLOAT_EQ(g->arc(g->edges()[0]).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 7 * PS);
}

TEST_F(DaxPhysicalTimingGraph, KeepTestAndPortClassReadThePortMapAndTheNetlist)
{
    m_port_map->add_timing_record(1, ptg_input(7, "DB_DATAA"));
    m_port_map->set_top_level_entry(2, ptg_output(7, "DB_COMBOUT"), nullptr);
    m_port_map->set_top_level_entry(3, ptg_input(7, "DB_CLK"), nullptr);
    m_port_map->set_top_level_entry(4, ptg_register(7, "reg"), nullptr);
    m_port_map->add_register_key(5);
    const VIRSK_PORT_ID dont_touch = m_modules.add_port("lab/keep");
    m_modules.set_dont_touch_port(dont_touch);
    m_modules.add_port("lab/preserved", true);
    const VIRSK_PORT_ID retimer = m_modules.add_port("lab/retimed");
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
    for (const bool retimer_mode : {false, true}) {
        const auto g = graph(false, retimer_mode);
        for (const CASE& c : cases) {
            const std::int32_t n = port(*g, c.path, c.bcm);
            EXPECT_EQ(g->is_node_kept(n), retimer_mode ? c.kept_as_retimer : c.kept) << c.path;
            EXPECT_EQ(g->get_port_class(n), c.port_class) << c.path;
        }
        // A top-level input or output takes its own direction.
        DAX_ATOM_TIMING_NODE top(KEVO_PORT_DIRECTION_OUTPUT);
        top.m_bcm_port_id = 3;
        top.set_top_level(true);
        EXPECT_EQ(g->get_port_class(g->add_node(top)), 1);
        // A free slot is no node to ask about.
        const std::int32_t gone = port(*g, "lab/gone");
        g->remove_node(gone);
        EXPECT_EQ(dax_test_internal_error([&] { (void)g->is_node_kept(gone); }), "m_graph.is_valid_node_id(port_id)");
    }
    // In routing-element mode only the end points count as mapped.
    const auto re = graph(true);
    const std::int32_t end = port(*re, "lab/end", 9);
    re->node(end).set_top_level(true);
    EXPECT_TRUE(re->is_node_kept(end));
    EXPECT_FALSE(re->is_node_kept(port(*re, "lab/top_entry_only", 2)));
}
