// Logical mapping, carry skip and internal registers of the physical timing
// graph, on small hand-made graphs over a port map of arbitrary keys.
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_port_type.h"
#include "kfm_msg/msg_sink.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_test_support.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_physical_timing_graph.h"
#include "vrl/dax/dax_port_map_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const DAX_MAPPING_DEVICE = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "type": "lab"}],
  "types": [{"name": "lab"}]})json";

BLIX dax_mapping_in(const char* name) { return BLIX::use(DB_INPUT_PORT_TYPE_NAMESPACE::value, name); }
BLIX dax_mapping_out(const char* name) { return BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, name); }

// A block of one family with a port map whose keys the test chooses.
class DaxPhysicalTimingMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg_reset_for_test();
        // The register-pipelining clock push-back needs a current device;
        // these blocks have none.
        cfg_set_value("dax_enable_carry_utpl_clock_push_back", "off");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
        m_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(DAX_MAPPING_DEVICE, "test.wapl.json"), *die);
        m_chip = std::make_unique<WAPL_CHIP>(m_device.get(), 0, true);
        m_modules.set_top_level_instance(m_modules.add_instance("lab"));
        m_map = std::make_unique<DAX_BLOCK_PORT_MAP_DATA>(&m_modules, &m_naming, m_device.get(),
                                                          m_chip->get_instance(m_device->get_top_level_instance_ids().at(0)),
                                                          m_caches);
    }
    void TearDown() override
    {
        cfg_reset_for_test();
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    }
    void make_graph(int family = 25)
    {
        m_family = family;
        m_netlist = std::make_unique<VIRSK_TIMING_NETLIST>("lab_1", "lab", &m_modules, 1);
        m_graph = std::make_unique<DAX_PHYSICAL_TIMING_GRAPH>(m_netlist.get(), &m_family, m_map.get(), nullptr, &m_atoms,
                                                              false, false, false);
    }

    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(type, false);
        a->set_instance_name(name);
        m_netlist_atoms.add_node(a);
        m_atoms[a->get_id()] = a;
        return a;
    }
    // Maps a logical port onto the physical port `key`.
    void map(std::uint64_t key, const KRB_ATOM_LOGICAL_PORT& port)
    {
        const VIRSK_PORT_ID id = m_modules.add_port("lab/p" + std::to_string(key));
        m_map->map_port(&m_dc, port, id, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, key);
    }
    static KRB_ATOM_LOGICAL_PORT record(const KRB_ATOM_NODE* a, BLIX symbol, std::uint16_t index = 0)
    {
        return {static_cast<std::uint32_t>(a->get_id()), symbol, index};
    }
    std::int32_t input(KRB_ATOM_NODE* a, DB_INPUT_PORT_TYPE type, std::int64_t key, const std::string& name,
                       bool top = false)
    {
        KRB_ATOM_ITERM* t = a->get_input_term_by_type(type);
        DAX_ATOM_TIMING_NODE n(KEVO_PORT_DIRECTION_INPUT);
        n.set_iterm(t != nullptr ? t : a->create_iterm_by_type(type));
        return add(n, key, name, top);
    }
    std::int32_t output(KRB_ATOM_NODE* a, DB_OUTPUT_PORT_TYPE type, std::int64_t key, const std::string& name,
                        bool top = false)
    {
        KRB_ATOM_OTERM* t = a->get_output_term_by_type(type);
        DAX_ATOM_TIMING_NODE n(KEVO_PORT_DIRECTION_OUTPUT);
        n.set_oterm(t != nullptr ? t : a->create_oterm_by_type(type));
        return add(n, key, name, top);
    }
    std::int32_t internal(KRB_ATOM_NODE* a, std::int64_t key, const std::string& name, bool top = false)
    {
        DAX_ATOM_TIMING_NODE n(KEVO_PORT_DIRECTION_INTERNAL);
        if (a != nullptr) n.set_atom(a);
        return add(n, key, name, top);
    }
    std::int32_t add(DAX_ATOM_TIMING_NODE& n, std::int64_t key, const std::string& name, bool top)
    {
        n.m_bcm_port_id = key;
        n.m_port_name = name;
        n.set_top_level(top);
        return m_graph->add_node(n);
    }
    static DAX_ATOM_TIMING_ARC arc(int type, float delay = 100e-12f)
    {
        return DAX_ATOM_TIMING_ARC({DAX_TRANSITION_DELAYS::all(delay)}, type);
    }
    // "src -> dst TYPE" for every live edge, sorted.
    std::vector<std::string> edges() const
    {
        std::vector<std::string> out;
        for (std::int32_t e : m_graph->edges())
            out.push_back(m_graph->port_name(m_graph->edge_src(e)) + " -> " + m_graph->port_name(m_graph->edge_dst(e)) +
                          " " + DAX_ATOM_TIMING_ARC::type_name(m_graph->arc(e).get_type()));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::int32_t edge(const std::string& src, const std::string& dst) const
    {
        for (std::int32_t e : m_graph->edges())
            if (m_graph->port_name(m_graph->edge_src(e)) == src && m_graph->port_name(m_graph->edge_dst(e)) == dst)
                return e;
        return -1;
    }

    std::unique_ptr<WAPL_DEVICE> m_device;
    std::unique_ptr<WAPL_CHIP> m_chip;
    VIRSK_TIMING_MODULES_INTERFACE m_modules{3};
    DAX_BLOCK_NAMING m_naming{25, "lab", false};
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP m_caches;
    std::unique_ptr<DAX_BLOCK_PORT_MAP_DATA> m_map;
    VIRSK_DC_NETLIST m_dc;
    KRB_ATOM_NETLIST m_netlist_atoms;
    DAX_PHYSICAL_TIMING_GRAPH::ATOM_LOOKUP m_atoms;
    int m_family = 25;
    std::unique_ptr<VIRSK_TIMING_NETLIST> m_netlist;
    std::unique_ptr<DAX_PHYSICAL_TIMING_GRAPH> m_graph;
};

TEST_F(DaxPhysicalTimingMapping, AClockPortOfThreeRegistersBecomesThreeNodes)
{
    KRB_ATOM_NODE* r1 = atom(463, "r1");
    KRB_ATOM_NODE* r2 = atom(463, "r2");
    KRB_ATOM_NODE* r3 = atom(463, "r3");
    for (KRB_ATOM_NODE* r : {r1, r2, r3}) r->create_iterm_by_type(DB_CLK);
    const BLIX clk = KIP_TRANSLATOR::get_iport_symbol_by_type(DB_CLK);
    map(10, record(r1, clk));
    map(10, record(r2, clk));
    map(10, record(r3, clk));
    map(11, record(r2, KIP_TRANSLATOR::get_iport_symbol_by_type(DB_DATA_IN)));
    make_graph();
    // The data input of r2 comes first, so the split rule takes its atom.
    const std::int32_t d2 = input(r2, DB_DATA_IN, 11, "d2");
    const std::int32_t c = input(r1, DB_CLK, 10, "clk", true);
    // A free slot after the clock: the first split node takes it and must
    // not be split again.
    m_graph->remove_node(internal(nullptr, -1, "gone"));
    m_graph->add_edge(c, d2, arc(KEVO_PHYSICAL_EDGE_TSU));
    m_graph->split_multiply_mapped_nodes();

    EXPECT_EQ(m_graph->num_nodes(), 4u);
    std::vector<KRB_ATOM_NODE*> clock_atoms;
    for (std::int32_t n : m_graph->nodes())
        if (m_graph->port_name(n) == "clk") {
            clock_atoms.push_back(m_graph->node(n).get_atom());
            EXPECT_TRUE(m_graph->node(n).is_top_level());
        }
    EXPECT_EQ(clock_atoms, (std::vector<KRB_ATOM_NODE*>{r1, r2, r3}));
    const std::int32_t tsu = edge("clk", "d2");
    ASSERT_NE(tsu, -1);
    EXPECT_EQ(m_graph->node(m_graph->edge_src(tsu)).get_atom(), r2) << "the TSU arc leaves from r2's clock";
    EXPECT_EQ(m_graph->num_edges(), 1u);
}

TEST_F(DaxPhysicalTimingMapping, OutputAndAnotherInputSplitWithAZeroSyncArc)
{
    const BLIX combout = KIP_TRANSLATOR::get_oport_symbol_by_type(DB_COMB_OUT);
    const BLIX data = KIP_TRANSLATOR::get_iport_symbol_by_type(DB_DATA_A);
    struct CASE {
        const char* what;
        bool feedback;
    };
    for (const CASE& c : {CASE{"other atom", false}, CASE{"feedback", true}}) {
        SetUp();
        KRB_ATOM_NODE* a = atom(462, "a");
        KRB_ATOM_NODE* b = c.feedback ? a : atom(462, "b");
        b->create_iterm_by_type(DB_DATA_A);
        map(20, record(a, combout));
        map(20, record(b, data));
        make_graph();
        const std::int32_t q = output(a, DB_COMB_OUT, 20, "q");
        m_graph->split_multiply_mapped_nodes();
        ASSERT_EQ(m_graph->num_nodes(), 2u) << c.what;
        const std::int32_t in = m_graph->nodes().back();
        EXPECT_EQ(m_graph->node(in).get_direction(), KEVO_PORT_DIRECTION_INPUT) << c.what;
        EXPECT_EQ(m_graph->node(in).get_atom(), b) << c.what;
        ASSERT_EQ(m_graph->num_edges(), 1u) << c.what;
        const std::int32_t e = m_graph->edges().front();
        EXPECT_EQ(m_graph->edge_src(e), c.feedback ? in : q) << c.what;
        EXPECT_EQ(m_graph->arc(e).get_type(), KEVO_PHYSICAL_EDGE_SYNC);
        const DAX_TRANSITION_DELAYS& d = m_graph->arc(e).corner(0);
        EXPECT_EQ(d[DAX_TRANSITION_DELAYS::MAX_RR], 0.0f);
        EXPECT_FALSE(DAX_TRANSITION_DELAYS::is_legal(d[DAX_TRANSITION_DELAYS::MAX_RF]));
        TearDown();
        m_graph.reset();
        m_map.reset();
    }
}

TEST_F(DaxPhysicalTimingMapping, RegisterRecordsMakeNoNodes)
{
    KRB_ATOM_NODE* r = atom(463, "r");
    const BLIX space = BLIX::use_namespace("REGISTER");
    map(30, record(r, BLIX::use(space, "reg_a")));
    map(30, record(r, BLIX::use(space, "reg_b")));
    make_graph();
    input(r, DB_DATA_IN, 30, "d");
    EXPECT_EQ(internal_error_of([&] { m_graph->split_multiply_mapped_nodes(); }), "");
    EXPECT_EQ(m_graph->num_nodes(), 1u);
}

TEST_F(DaxPhysicalTimingMapping, AClockInputFedByOneTopLevelPortBecomesTopLevel)
{
    KRB_ATOM_NODE* r = atom(463, "r");
    r->create_iterm_by_type(DB_CLK);
    r->create_oterm_by_type(DB_REG_OUT);
    map(50, record(r, KIP_TRANSLATOR::get_iport_symbol_by_type(DB_CLK)));
    make_graph();
    const std::int32_t port = internal(nullptr, 51, "lab_clk", true);
    const std::int32_t clk = input(r, DB_CLK, 50, "clk");
    const std::int32_t q = output(r, DB_REG_OUT, -1, "q");
    m_graph->add_edge(port, clk, arc(KEVO_PHYSICAL_EDGE_SYNC, 40e-12f));
    m_graph->add_edge(clk, q, arc(KEVO_PHYSICAL_EDGE_TCO, 200e-12f));
    m_graph->push_back_input_ports();

    EXPECT_TRUE(m_graph->node(clk).is_top_level());
    EXPECT_EQ(edges(), std::vector<std::string>{"clk -> q TCO"});
    EXPECT_FLOAT_EQ(m_graph->arc(edge("clk", "q")).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 240e-12f);
}

TEST_F(DaxPhysicalTimingMapping, TopLevelDataArcsOfOneOutputMergeUnlessTheirUnatenessDiffers)
{
    struct CASE {
        const char* what;
        bool same_unateness;
        bool strict;
        const char* error;
        std::size_t edges_left;
    };
    const CASE cases[] = {
        {"same unateness", true, true, "", 1},
        {"different, strict", false, true, "Could not merge output top-level nodes for an oterm on bcm lab_1", 2},
        {"different, tolerated", false, false, "", 2},
    };
    for (const CASE& c : cases) {
        SetUp();
        cfg_set_value("dax_perform_top_level_node_merging_for_all_oterms", "on");
        cfg_set_value("dax_perform_strict_checks_for_top_level_node_merging", c.strict ? "on" : "off");
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        KRB_ATOM_NODE* lut = atom(462, "lut");
        make_graph();
        const std::int32_t b = output(lut, DB_COMB_OUT, -1, "b");
        const std::int32_t t1 = internal(nullptr, 61, "t1", true);
        const std::int32_t t2 = internal(nullptr, 62, "t2", true);
        DAX_TRANSITION_DELAYS positive = DAX_TRANSITION_DELAYS::make(1e-11f, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, 1e-11f,
                                                                     2e-11f, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, 2e-11f);
        DAX_TRANSITION_DELAYS negative = DAX_TRANSITION_DELAYS::make(DAX_ILLEGAL_DELAY, 1e-11f, 1e-11f, DAX_ILLEGAL_DELAY,
                                                                     DAX_ILLEGAL_DELAY, 3e-11f, 3e-11f, DAX_ILLEGAL_DELAY);
        m_graph->add_edge(b, t1, DAX_ATOM_TIMING_ARC({positive}, KEVO_PHYSICAL_EDGE_SYNC));
        m_graph->add_edge(b, t2, DAX_ATOM_TIMING_ARC({c.same_unateness ? positive : negative}, KEVO_PHYSICAL_EDGE_SYNC));
        EXPECT_EQ(internal_error_of([&] { m_graph->merge_top_level_output_nodes(); }), c.error) << c.what;
        EXPECT_EQ(m_graph->num_edges(), c.edges_left) << c.what;
        TearDown();
        m_graph.reset();
        m_map.reset();
    }
}

TEST_F(DaxPhysicalTimingMapping, AnOutputMappedToBlockPortsButReachingNoneIsReported)
{
    cfg_set_value("dax_perform_top_level_node_merging_for_all_oterms", "on");
    DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    KRB_ATOM_NODE* lut = atom(462, "lut");
    J4H4_PORT_MAP_DB db;
    db.map({static_cast<std::uint32_t>(lut->get_id()),
            BLIX::use(DB_OUTPUT_PORT_TYPE_NAMESPACE::value, krb_output_port_symbol_name(DB_COMB_OUT)), 0},
           "lab/out3");
    m_netlist = std::make_unique<VIRSK_TIMING_NETLIST>("lab_1", "lab", &m_modules, 1);
    m_graph = std::make_unique<DAX_PHYSICAL_TIMING_GRAPH>(m_netlist.get(), &m_family, m_map.get(), &db, &m_atoms, false,
                                                          false, false);
    output(lut, DB_COMB_OUT, -1, "b");
    MSG_CAPTURE capture;
    m_graph->merge_top_level_output_nodes();
    EXPECT_TRUE(capture.has_debug("oterm lut|DB_COMB_OUT does not lead to top level port:"));
    EXPECT_TRUE(capture.has_debug("\tlab/out3"));
}

// A carry block: data -> m -> cout through an unmapped internal node, and the
// chain edge cin -> cout.
class DaxPhysicalTimingCarry : public DaxPhysicalTimingMapping {
protected:
    void build(bool with_data_record, bool with_chain_edge)
    {
        KRB_ATOM_NODE* lut = atom(462, "lut");
        m_lut = lut;
        map(1, record(lut, dax_mapping_in("DB_IPORT_CARRY_IN")));
        map(2, record(lut, dax_mapping_out("DB_OPORT_CARRY_OUT")));
        map(3, record(lut, with_data_record ? dax_mapping_in("DB_IPORT_DATA_A") : KIP_TRANSLATOR::get_iport_symbol_by_type(DB_DATA_B)));
        make_graph();
        cin = input(lut, DB_CARRY_IN, 1, "cin", true);
        cout = output(lut, DB_CARRY_OUT, 2, "cout", true);
        data = input(lut, DB_DATA_A, 3, "data", true);
        m = internal(nullptr, -1, "m");
        if (with_chain_edge) m_graph->add_edge(cin, cout, arc(KEVO_PHYSICAL_EDGE_SYNC, 10e-12f));
        m_graph->add_edge(data, m, arc(KEVO_PHYSICAL_EDGE_SYNC, 100e-12f));
        m_graph->add_edge(m, cout, arc(KEVO_PHYSICAL_EDGE_SYNC, 50e-12f));
    }
    std::int32_t cin = -1, cout = -1, data = -1, m = -1;
    KRB_ATOM_NODE* m_lut = nullptr;
};

TEST_F(DaxPhysicalTimingCarry, DataToCarryOutIsWalkedPastThePassThroughNode)
{
    build(true, true);
    m_graph->skip_carry_chain();
    EXPECT_EQ(edges(), (std::vector<std::string>{"cin -> cout SYNC", "data -> cout SYNC", "data -> m SYNC"}));
    EXPECT_FLOAT_EQ(m_graph->arc(edge("data", "cout")).corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 150e-12f);
}

TEST_F(DaxPhysicalTimingCarry, WithoutDataInputOrChainEdgeNothingChanges)
{
    const std::vector<std::string> before{"cin -> cout SYNC", "data -> m SYNC", "m -> cout SYNC"};
    build(false, true);
    m_graph->skip_carry_chain();
    EXPECT_EQ(edges(), before);
    TearDown();
    m_graph.reset();
    SetUp();
    build(true, false);
    m_graph->skip_carry_chain();
    EXPECT_EQ(edges(), (std::vector<std::string>{"data -> m SYNC", "m -> cout SYNC"}));
}

TEST_F(DaxPhysicalTimingCarry, TheLabHalfOfTheChainDecidesWhichChainEdgesGo)
{
    struct CASE {
        int z;
        std::vector<std::string> edges;
    };
    const CASE cases[] = {
        {29, {"data -> cout SYNC", "data -> m SYNC"}},
        {30, {"cin -> lab/xsecmux/xcw_la_lcb_adder/leacinb SYNC", "data -> cout SYNC", "data -> m SYNC"}},
    };
    for (const CASE& c : cases) {
        SetUp();
        m_modules.set_bcm_trait(0);
        build(true, true);
        // The cell's carry output feeds the next cell; its block sits in the
        // lower or upper half of the LAB.
        m_lut->create_oterm_by_type(DB_CARRY_OUT)->insert_fanout(atom(462, "next")->create_iterm_by_type(DB_CARRY_IN));
        J4H4_CFG_DB_MANAGER* manager = J4H4_CFG_DB_MANAGER::create();
        manager->set_atom_netlist_size(static_cast<std::uint32_t>(KRB_ATOM_NODE::get_next_id()) + 1);
        manager->set_location(static_cast<std::uint32_t>(m_lut->get_id()), WAPL_COORDINATE(1, 2, c.z, 0));
        DAX_ATOM_TIMING_NODE bottom(KEVO_PORT_DIRECTION_INTERNAL);
        bottom.m_port_name = m_graph->get_carry_in_path();
        const std::int32_t bot = m_graph->add_node(bottom);
        m_graph->add_edge(cin, bot, arc(KEVO_PHYSICAL_EDGE_SYNC, 5e-12f));
        m_graph->add_edge(bot, cout, arc(KEVO_PHYSICAL_EDGE_SYNC, 5e-12f));
        m_graph->skip_carry_chain();
        EXPECT_EQ(edges(), c.edges) << c.z;
        J4H4_CFG_DB_MANAGER::destroy();
        TearDown();
        m_graph.reset();
        m_map.reset();
    }
}

TEST_F(DaxPhysicalTimingCarry, ALoopOfPassThroughNodesEndsTheWalk)
{
    build(true, true);
    // m2 and m feed each other; the walk from cout must come back out.
    const std::int32_t m2 = internal(nullptr, -1, "m2");
    m_graph->add_edge(m2, m, arc(KEVO_PHYSICAL_EDGE_SYNC));
    m_graph->add_edge(m, m2, arc(KEVO_PHYSICAL_EDGE_SYNC));
    m_graph->skip_carry_chain();
    EXPECT_NE(edge("data", "cout"), -1);
    EXPECT_EQ(edge("m", "cout"), -1);
}

TEST_F(DaxPhysicalTimingMapping, InternalRegistersOfOneCleanedNameShareOneNode)
{
    KRB_ATOM_NODE* dsp = atom(341, "dsp");
    make_graph();
    const std::int32_t a = internal(dsp, 41, "a", true);
    const std::int32_t b = internal(dsp, 42, "b", true);
    const std::int32_t ma = internal(dsp, -1, "ma");
    const std::int32_t mb = internal(dsp, -1, "mb");
    const BLIX space = BLIX::use_namespace("REGISTER");
    for (const auto& [src, dst, name] : {std::tuple{a, ma, "acc~reg"}, std::tuple{b, mb, "acc!reg"}}) {
        DAX_ATOM_TIMING_ARC tsu = arc(KEVO_PHYSICAL_EDGE_TSU);
        tsu.set_register(nullptr, BLIX::use(space, name));
        tsu.set_flags(DAX_ATOM_TIMING_ARC::FLAG_REGISTER_MAP);
        m_graph->add_edge(src, dst, tsu);
    }
    m_graph->expand_internal_registers();
    int pseudo = 0;
    for (std::int32_t n : m_graph->nodes())
        if (m_graph->port_name(n) == "accreg-input") ++pseudo;
    EXPECT_EQ(pseudo, 1);
    EXPECT_EQ(m_graph->get_pseudo_register_nodes().size(), 1u);
    EXPECT_EQ(edges(), (std::vector<std::string>{"a -> accreg-input TSU", "b -> accreg-input TSU"}));
}

} // namespace
