// Example designs placed and routed by the fitter, then timed by delay
// annotation: the library's routing pass, the family's timing-netlist
// builder and a cell pass of the test's own (the LAB timing cache for the
// logic, one arc per I/O buffer) until the physical timing interface times
// blocks.
#include "fitter/holma/test/holma_fit_fixture.h"
#include "fitter/holma/test/holma_cell_pass_support.h"

#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "fitter/gande/gande_env.h"
#include "kfm_blix/blix.h"
#include "koj_lof/lof_interface.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_lab_timing_cache.h"
#include "vrl/dax/dax_parallel_dat.h"
#include "vrl/dax/dax_parasitic_info.h"
#include "vrl/dax/dax_roz_builder_korvel.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_terminal_map.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

namespace {

// Cell delays of the test's I/O buffers (ps): min, max per corner (slow,
// fast), the same on rise and fall.
constexpr int HOLMA_TN_BUFFER_PS[2][2] = {{200, 260}, {120, 160}};

DAX_TRANSITION_DELAYS holma_tn_buffer_delays(int corner)
{
    const float lo = HOLMA_TN_BUFFER_PS[corner][0] * 1e-12f;
    const float hi = HOLMA_TN_BUFFER_PS[corner][1] * 1e-12f;
    return DAX_TRANSITION_DELAYS::make(lo, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, lo, hi, DAX_ILLEGAL_DELAY,
                                       DAX_ILLEGAL_DELAY, hi);
}

// What the cell pass did with each logic atom: the LAB timing cache's
// status by atom name.
struct HOLMA_TN_CACHE_RESULTS {
    std::mutex mutex;
    std::map<std::string, int> status;
};

// One block of the cell pass: a logic cell or register through the LAB
// timing cache, an I/O buffer as one arc from its data input to its output.
class HOLMA_TN_CELL_WORK : public DAX_PARALLEL_WORK_OBJECT {
public:
    HOLMA_TN_CELL_WORK(DAX_ROZ_BUILDER_CONTEXT* sink, KRB_ATOM_NODE* atom, DAX_LAB_TIMING_CACHE* cache,
                       HOLMA_TN_CACHE_RESULTS* results)
        : m_sink(sink), m_atom(atom), m_cache(cache), m_results(results)
    {
    }
    void run() override
    {
        if (m_atom->is_lcell_comb() || m_atom->is_ff()) {
            // The cache's arcs; the block's ports are the atom's terminals
            // (the output 0, the inputs from 1), as the block's port map
            // would give them.
            DAX_ATOM_TIMING_GRAPH graph;
            const int status = m_cache->build_atom_arcs(m_atom, graph);
            {
                std::lock_guard<std::mutex> hold(m_results->mutex);
                m_results->status[m_atom->get_string_hpath()] = status;
            }
            if (status != DAX_LAB_TIMING_CACHE::STATUS_OK) return;
            std::int64_t next = 1;
            for (const std::int32_t n : graph.nodes()) {
                DAX_ATOM_TIMING_NODE& node = graph.node(n);
                node.m_bcm_port_id = node.get_direction() == KEVO_PORT_DIRECTION_OUTPUT ? 0 : next++;
            }
            dax_hand_over_atom_graph(*m_sink, graph, DAX_BLOCK_CONTEXT());
            return;
        }
        const bool input = m_atom->get_input_term_by_type(DB_DATA) != nullptr;
        KRB_ATOM_ITERM* in = m_atom->get_input_term_by_type(input ? DB_DATA : DB_BUFFER_IN);
        KRB_ATOM_OTERM* out = m_atom->get_output_term_by_type(DB_BUFFER_OUT);
        if (in == nullptr || out == nullptr) return;
        DAX_ATOM_TIMING_GRAPH graph;
        DAX_ATOM_TIMING_NODE from(KEVO_PORT_DIRECTION_INPUT);
        from.set_iterm(in);
        from.m_bcm_port_id = 1;
        DAX_ATOM_TIMING_NODE to(KEVO_PORT_DIRECTION_OUTPUT);
        to.set_oterm(out);
        to.m_bcm_port_id = 0;
        graph.add_edge(graph.add_node(from), graph.add_node(to),
                       DAX_ATOM_TIMING_ARC({holma_tn_buffer_delays(0), holma_tn_buffer_delays(1)},
                                           KEVO_PHYSICAL_EDGE_SYNC));
        dax_hand_over_atom_graph(*m_sink, graph, DAX_BLOCK_CONTEXT());
    }
    int get_bucket() const override { return 0; }
    std::string get_name() const override { return "cell:" + m_atom->get_string_hpath(); }

private:
    DAX_ROZ_BUILDER_CONTEXT* m_sink;
    KRB_ATOM_NODE* m_atom;
    DAX_LAB_TIMING_CACHE* m_cache;
    HOLMA_TN_CACHE_RESULTS* m_results;
};

// The cell pass: the LAB timing cache of the pass's corners, shared with
// the builder as the physical timing interface shares it.
class HOLMA_TN_CELLS : public DAX_PHYSICAL_TIMING_API {
public:
    HOLMA_TN_CELLS(const std::vector<ROZ_TIMING_MODEL>& models, KRB_CHIP_DB_ENTRY* chip, HOLMA_TN_CACHE_RESULTS* results)
        : m_cache(std::make_shared<DAX_LAB_TIMING_CACHE>(models, chip)), m_results(results)
    {
    }
    void build_bcm_work_objects(DAX_ROZ_BUILDER* builder, DAX_ROZ_BUILDER_CONTEXT* context,
                                const std::vector<KRB_ATOM_NODE*>& atoms, std::vector<DAX_PARALLEL_WORK_OBJECT*>& work,
                                bool) override
    {
        builder->set_lab_timing_cache(m_cache);
        for (KRB_ATOM_NODE* atom : atoms) {
            const bool logic = atom->is_lcell_comb() || atom->is_ff();
            const bool buffer = atom->get_output_term_by_type(DB_BUFFER_OUT) != nullptr;
            if (logic || buffer) work.push_back(new HOLMA_TN_CELL_WORK(context, atom, m_cache.get(), m_results));
        }
    }
    void end_annotate_timing() override {}
    std::shared_ptr<DAX_LAB_TIMING_CACHE> m_cache;
    HOLMA_TN_CACHE_RESULTS* m_results;
};

// Delay annotation of the fitted design with the library's routing pass,
// the family builder and the test's cell pass; the passes installed before
// come back when it goes, and so does the process-wide state it touched.
struct HOLMA_TN_ANNOTATION {
    HOLMA_TN_ANNOTATION(CMP_FACADE* cmp, int family_code, bool with_chip = false)
    {
        lof_was_set = lof_current_interface() != nullptr;
        lof_init_for(family_code);
        hand_over_routing();
        // The MZ families time their LAB outputs through the LAB's block
        // netlist: the compile's configuration-bit chip, as a compile has it.
        // The KORVEL family needs it for its liberty routing elements.
        WAPL_CHIP* chip = nullptr;
        if (family_code == 47 || with_chip) {
            chip = WAPL_DB_MANAGER::create_instance("timing netlist")->create_chip(
                WAPL_DEVICE::get_device(cmp->get_part_name()));
            made_chip = true;
        }
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(
            chip, chip != nullptr ? GANDE_ENV::get_env()->get_atom_netlist() : nullptr, &ports));
        models = {ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL),
                  ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_FAST_MODEL)};
        DAX_ANNOTATION_PASSES passes = dax_get_library_annotation_passes();
        passes.m_roz_builder = [](DAX_ROZ_BUILDER::FAMILY_KIND kind,
                                  const DAX_ROZ_BUILDER_RECORD* record) -> DAX_ROZ_BUILDER* {
            if (kind == DAX_ROZ_BUILDER::KORVEL) return dax_create_korvel_roz_builder(*record);
            return new DAX_ROZ_BUILDER_MIRADONTE(*record);
        };
        passes.m_physical_timing_api = [this](const std::vector<ROZ_TIMING_MODEL>& pass_models, CMP_FACADE*,
                                              KRB_CHIP_DB_ENTRY* chip, DAX_ROUTING_ANNOTATOR*,
                                              DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM) {
            auto* cells = new HOLMA_TN_CELLS(pass_models, chip, &results);
            cache = cells->m_cache;
            return cells;
        };
        // A pass that stops with an error skips the destructor: what the
        // annotation touched is put back here too.
        try {
            built = holma_test_annotate_post_fit(cmp, passes, routing, models);
        } catch (...) {
            restore();
            throw;
        }
    }
    ~HOLMA_TN_ANNOTATION() { restore(); }
    void restore()
    {
        cache.reset();
        ROZ_MANAGER::reset();
        ROZ_RE_TERMINAL_MAP::get().clear();
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        if (made_chip) WAPL_DB_MANAGER::destroy_instance();
        if (!lof_was_set) lof_reset_current();
    }
    HOLMA_TN_ANNOTATION(const HOLMA_TN_ANNOTATION&) = delete;
    HOLMA_TN_ANNOTATION& operator=(const HOLMA_TN_ANNOTATION&) = delete;

    void hand_over_routing() { holma_test_hand_over_routing(routing); }

    int corner(int index) const
    {
        return ROZ_MANAGER::get()->get_roz_netlist()->get_corner_manager()->get_internal_corner(
            models[static_cast<std::size_t>(index)]);
    }

    J4H4_PORT_MAP_DB ports;
    KRB_CHIP_DB_ENTRY::RE_NETWORK routing;
    std::vector<ROZ_TIMING_MODEL> models;
    HOLMA_TN_CACHE_RESULTS results;
    std::shared_ptr<DAX_LAB_TIMING_CACHE> cache;
    bool built = false;
    bool lof_was_set = false;
    bool made_chip = false;
};

HUB_SETUP holma_tn_setup(const std::string& design, const std::string& part)
{
    HUB_SETUP setup;
    setup.design = design;
    setup.part = part;
    return setup;
}

// An edge's four delays of a corner (maximum rise, maximum fall, minimum
// rise, minimum fall), in ps.
std::vector<int> holma_tn_four(const ROZ_EDGE* edge, int corner)
{
    int d[4];
    edge->get_4_delays_for_corner(corner, d);
    return std::vector<int>(d, d + 4);
}

// The delays of the routing from the tree's root down to the hop that
// reaches `iterm`, as the routing pass stored them on that hop (ps); the
// number of hops in `hops`.
std::vector<int> holma_tn_route_sum(ROZ_NETLIST& netlist, const KRB_ATOM_ITERM* iterm, int corner, int& hops)
{
    const ROZ_RE_HOP_MANAGER* manager = netlist.get_re_hop_manager();
    const ROZ_RE_HOP_DELAYS& delays = netlist.get_re_hop_delays(corner);
    std::vector<int> path;
    for (int hop = manager->get_re_hop_for_iterm(iterm); hop >= 0; hop = manager->get_parent(hop)) path.push_back(hop);
    hops = static_cast<int>(path.size());
    // A hop's partial sum already runs from the route's root.
    std::vector<int> ps;
    if (path.empty()) return {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        ps.push_back(static_cast<int>(std::lround(delays.get_partial_sum(path.front()).m_delays[i] * 1e12)));
    return ps;
}

// The interconnect edge into `iterm` holds, in both corners, the sum of
// the routing pass's hop delays down to the element that reaches it, over
// two hops at least (the driver's output element and the input line).
void holma_tn_expect_route_sums(ROZ_NETLIST& netlist, const HOLMA_TN_ANNOTATION& a, const ROZ_EDGE* ic,
                                const KRB_ATOM_ITERM* iterm)
{
    for (int c = 0; c < 2; ++c) {
        int hops = 0;
        const std::vector<int> summed = holma_tn_route_sum(netlist, iterm, a.corner(c), hops);
        EXPECT_GE(hops, 2);
        EXPECT_GT(summed[0], 0);
        EXPECT_EQ(holma_tn_four(ic, a.corner(c)), summed) << "corner " << c;
    }
}

// Every logic atom took its timing from the LAB timing cache.
void holma_tn_expect_cache_ok(const HOLMA_TN_ANNOTATION& a, std::size_t atoms)
{
    for (const auto& [name, status] : a.results.status)
        EXPECT_EQ(status, DAX_LAB_TIMING_CACHE::STATUS_OK) << name;
    EXPECT_EQ(a.results.status.size(), atoms);
}

} // namespace

TEST(HolmaTimingNetlist, CounterOnKvs10IsTimedByTheKorvelBuilder)
{
    FIT_FIXTURE f(holma_tn_setup("counter", "KVS10"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    HOLMA_TN_ANNOTATION a(f.cmp, 45);
    ASSERT_TRUE(a.built);
    ASSERT_NE(a.cache, nullptr);
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(netlist, nullptr);
    holma_tn_expect_cache_ok(a, 8u);
    // Nodes: a pad node for each of the 7 pads; an input and an output
    // node for each of the 7 buffers (14); per register its clock, data,
    // clear and enable inputs, its output and its keeper (4 x 6 = 24); per
    // logic cell its output and its used inputs (4 + 1 + 2 + 3 + 4 = 14);
    // the periphery's 5 reserved configuration pins, each a pad and the
    // input of an input buffer that drives nothing (10).
    EXPECT_EQ(netlist->get_num_live_nodes(), 7u + 14u + 24u + 14u + 10u);
    // Edges: 3 from input pads into their buffers and 4 from output buffers
    // to their pads; 7 buffer arcs; clock, clear and enable to 4 registers
    // (12); per register 4 inputs to its keeper and the keeper to its
    // output (20); 10 logic-cell arcs; 4 logic cells into their registers;
    // the registers into the logic cells (4 + 3 + 2 + 1) and the output
    // buffers (4); each reserved pad into its buffer (5).
    EXPECT_EQ(netlist->get_num_live_edges(), 3u + 4u + 7u + 12u + 20u + 10u + 4u + 10u + 4u + 5u);

    // cnt[0]'s clock to output is the register's cell 64 of the part's fast
    // delay data, on the rising clock (slow corner, scale 1): rise and fall
    // 212 and 208 ps at most, 140 and 138 ps at least.
    const GANDE_ENV& env = *GANDE_ENV::get_env();
    KRB_ATOM_NODE* reg = atom_named(env, "cnt[0]");
    ASSERT_NE(reg, nullptr);
    ROZ_NODE* q = netlist->get_node_for_oterm(reg->get_output_term_by_type(DB_REG_OUT));
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->get_fanin_edges().size(), 1u);
    const ROZ_EDGE* tco = q->get_fanin_edges().front();
    EXPECT_EQ(tco->get_src_node()->get_kind(), 1) << "from the register's keeper";
    EXPECT_EQ(holma_tn_four(tco, a.corner(0)), (std::vector<int>{212, 208, 140, 138}));

    // The logic cell into cnt[0]'s data input: the interconnect edge holds
    // the sum of the routing pass's hop delays from the cell's output down
    // to the element that reaches the input.
    KRB_ATOM_ITERM* data = reg->get_input_term_by_type(DB_DATA_IN);
    ROZ_NODE* data_node = netlist->get_node_for_iterm(data);
    ASSERT_NE(data_node, nullptr);
    ASSERT_EQ(data_node->get_fanin_edges().size(), 1u);
    const ROZ_EDGE* ic = data_node->get_fanin_edges().front();
    EXPECT_EQ(ic->get_src_node(), netlist->get_node_for_oterm(atom_named(env, "cnt[0]~comb")->get_preferred_oterm()));
    holma_tn_expect_route_sums(*netlist, a, ic, data);
}

TEST(HolmaTimingNetlist, PartitionedOnMds20IsTimedByTheMiradonteBuilder)
{
    // The counts below are of the design's own atoms: no wire-LUTs at the
    // reconfigurable partition's boundary.
    HUB_SETUP setup = holma_tn_setup("partitioned", "MDS20");
    setup.switch_on("gande_tov_disable_insert_wireluts");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    HOLMA_TN_ANNOTATION a(f.cmp, 47);
    ASSERT_TRUE(a.built);
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(netlist, nullptr);
    holma_tn_expect_cache_ok(a, 5u); // three registers and two logic cells
    // Nodes: the 4 pads; an input and an output node for each of the 4
    // buffers (8); per register its clock and data inputs, its keeper and
    // its output (3 x 4 = 12); per logic cell its input and output (4); one
    // node for each of the 6 input boundary ports and two for each of the 3
    // output boundary ports (6 + 6).
    EXPECT_EQ(netlist->get_num_live_nodes(), 4u + 8u + 12u + 4u + 12u);
    // Edges: 2 input pads into their buffers and 2 output buffers to their
    // pads; 4 buffer arcs; per register clock and data to its keeper and
    // the keeper to its output (9); 2 logic-cell arcs; the output boundary
    // ports' input to output (3); interconnect: the clock to 3 registers,
    // din to stage1, stage1 to inv, inv to r, r to the ports q and dout and
    // to r2, r2 to buf, buf to the port y and to dout's buffer (12).
    // status~obuf is driven by the empty blackbox u_stub: no edge into it.
    EXPECT_EQ(netlist->get_num_live_edges(), 2u + 2u + 4u + 9u + 2u + 3u + 12u);

    const GANDE_ENV& env = *GANDE_ENV::get_env();
    // An output boundary port: its input's node, joined to its output's.
    KRB_ATOM_NODE* dout_port = atom_named(env, "u_core|dout");
    ASSERT_NE(dout_port, nullptr);
    ROZ_NODE* port_in = netlist->get_node_for_iterm(dout_port->get_input_term_by_type(DB_DATA_IN));
    ROZ_NODE* port_out = netlist->get_node_for_oterm(dout_port->get_output_term_by_type(DB_PORT_OUT));
    ASSERT_NE(port_in, nullptr);
    ASSERT_NE(port_out, nullptr);
    EXPECT_NE(port_in->fanout_edges_find_edge_with_destination(port_out), nullptr);

    // u_core|inv~comb inverts its one input: the LAB cache's cell 0 of the
    // part's fast-delay data (MDS20.gou.json: minimum R->F 118 and F->R 121
    // ps, maximum 176 and 182) in series with the family's output cell 103
    // (F->F 44 / 66, R->R 41 / 61). The slow corner's scale is 1, the fast
    // corner's 0.52. The edge stores the two paths (242 / 162 and 243 /
    // 162 ps) as its rise and fall.
    KRB_ATOM_NODE* inv = atom_named(env, "u_core|inv~comb");
    ASSERT_NE(inv, nullptr);
    KRB_ATOM_ITERM* inv_in = inv->get_input_term_by_type(DB_DATA_A);
    ROZ_NODE* inv_in_node = netlist->get_node_for_iterm(inv_in);
    ROZ_NODE* inv_out_node = netlist->get_node_for_oterm(inv->get_preferred_oterm());
    ASSERT_NE(inv_in_node, nullptr);
    ASSERT_NE(inv_out_node, nullptr);
    const ROZ_EDGE* lut = inv_in_node->fanout_edges_find_edge_with_destination(inv_out_node);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->get_unateness(), ROZ_NEG_UNATE);
    const double scale[2] = {1.0, 0.52};
    for (int c = 0; c < 2; ++c) {
        const auto ps = [&](int sum) { return static_cast<int>(std::lround(sum * scale[c])); };
        std::vector<int> four = holma_tn_four(lut, a.corner(c));
        std::sort(four.begin(), four.begin() + 2);
        std::sort(four.begin() + 2, four.end());
        EXPECT_EQ(four, (std::vector<int>{ps(176 + 66), ps(182 + 61), ps(118 + 44), ps(121 + 41)})) << "corner " << c;
    }

    // The register u_core|stage1 into the logic cell: the interconnect
    // edge holds the sum of the routing pass's hop delays from the
    // register's output down to the element that reaches the cell's input.
    KRB_ATOM_NODE* stage1 = atom_named(env, "u_core|stage1");
    ASSERT_NE(stage1, nullptr);
    ASSERT_EQ(inv_in_node->get_fanin_edges().size(), 1u);
    const ROZ_EDGE* ic = inv_in_node->get_fanin_edges().front();
    EXPECT_EQ(ic->get_src_node(), netlist->get_node_for_oterm(stage1->get_output_term_by_type(DB_REG_OUT)));
    holma_tn_expect_route_sums(*netlist, a, ic, inv_in);
}

// The counter with its first two registers pinned one LAB west of their
// logic cells: the router takes the LAB-output buffers (liberty routing
// elements) into the next LAB's lines. The annotation completes either way;
// with the compile's configuration-bit chip each buffer adds the LAB's arc
// (38 ps fastest, 57 ps slowest, more with its load) to the lines it drives,
// without one the buffer has no liberty model and adds nothing.
TEST(HolmaTimingNetlist, LabOutputBuffersOnKvs10TakeTheLabsArcWhereTheCompileHasItsChip)
{
    for (bool with_chip : {false, true}) {
        SCOPED_TRACE(with_chip ? "with the chip" : "without a chip");
        FIT_FIXTURE f(holma_tn_setup("counter_pinned", "KVS10"));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        HOLMA_TN_ANNOTATION a(f.cmp, 45, with_chip);
        ASSERT_TRUE(a.built);
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
        ASSERT_NE(netlist, nullptr);
        const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
        const MOLP_ROUTE_INFO* route =
            YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
        ASSERT_NE(route, nullptr);
        const ROZ_RE_HOP_DELAYS& slow = netlist->get_re_hop_delays(a.corner(0));
        int driven = 0;
        for (int h = 0; h < static_cast<int>(hops->get_num_hops()); ++h) {
            const ROZ_RE_HOP_INFO& buffer = hops->get_hop(h);
            if (buffer.m_deleted || route->get_dev_element_from_gid(buffer.m_gid) != 267) continue;
            for (int c = buffer.m_first_child; c >= 0; c = hops->get_hop(c).m_next_sibling, ++driven)
                for (int i = 0; i < 4; ++i) {
                    const float added = slow.get_partial_sum(c).m_delays[i] - slow.get_partial_sum(h).m_delays[i];
                    if (with_chip) {
                        EXPECT_GE(added, (i < 2 ? 57e-12f : 38e-12f) * 0.999f) << "hop " << c << " value " << i;
                        EXPECT_LT(added, 200e-12f) << "hop " << c << " value " << i;
                    } else {
                        EXPECT_EQ(added, 0.0f) << "hop " << c << " value " << i;
                    }
                }
        }
        EXPECT_GE(driven, 1) << "the pinned registers reach their logic cells through the buffers";
    }
}

// Every net of a routed example design is timed by the library's routing
// pass: each hop of every tree holds a set unateness and delays in both
// corners, every routed sink's interconnect edge holds its route's summed
// hop delays, and the part's routing turns configuration bits on for its
// used connections (the wires' loads have configuration bits).
TEST(HolmaTimingNetlist, TheRoutingPassTimesEveryHopOfEveryRoutedNetInBothCorners)
{
    const struct {
        const char* design;
        const char* part;
        int family;
    } cases[] = {{"counter", "KVS10", 45}, {"partitioned", "MDS20", 47}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        FIT_FIXTURE f(holma_tn_setup(c.design, c.part));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        HOLMA_TN_ANNOTATION a(f.cmp, c.family);
        ASSERT_TRUE(a.built);
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
        ASSERT_NE(netlist, nullptr);
        const ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
        ASSERT_NE(hops, nullptr);

        int timed = 0;
        for (int h = 0; h < static_cast<int>(hops->get_num_hops()); ++h) {
            if (hops->get_hop(h).m_deleted) continue;
            ++timed;
            for (int corner = 0; corner < 2; ++corner) {
                const ROZ_RE_HOP hop = netlist->get_re_hop_delays(a.corner(corner)).get_partial_sum(h);
                EXPECT_NE(hop.m_value, ROZ_UNATENESS_UNSET) << "hop " << h << " corner " << corner;
                for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(hop.m_delays[i]) && hop.m_delays[i] >= 0.0f);
                EXPECT_LE(hop.m_delays[2], hop.m_delays[0]) << "hop " << h << ": min rise above max rise";
                EXPECT_LE(hop.m_delays[3], hop.m_delays[1]) << "hop " << h << ": min fall above max fall";
            }
        }
        EXPECT_GT(timed, 20);

        // A hop stores the running sum from its tree's root: it never falls
        // below its parent's (the larger transition, as an inverting hop
        // swaps them).
        for (int h = 0; h < static_cast<int>(hops->get_num_hops()); ++h) {
            const ROZ_RE_HOP_INFO& info = hops->get_hop(h);
            if (info.m_deleted || info.m_parent < 0) continue;
            for (int corner = 0; corner < 2; ++corner) {
                const ROZ_RE_HOP_DELAYS& delays = netlist->get_re_hop_delays(a.corner(corner));
                const ROZ_RE_HOP& own = delays.get_partial_sum(h);
                const ROZ_RE_HOP& parent = delays.get_partial_sum(info.m_parent);
                EXPECT_GE(std::max(own.m_delays[0], own.m_delays[1]) + 1e-15f,
                          std::max(parent.m_delays[0], parent.m_delays[1]))
                    << "hop " << h << " corner " << corner;
            }
        }

        // Every routed sink: its interconnect edge holds its hop's running
        // sum, rise and fall exchanged on an inverting edge.
        int sinks = 0, delayed = 0;
        for (KRB_ATOM_NODE* atom : GANDE_ENV::get_env()->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
            for (KRB_ATOM_ITERM* iterm : atom->iterms()) {
                const int hop = iterm == nullptr ? -1 : hops->get_re_hop_for_iterm(iterm);
                if (hop < 0) continue;
                ROZ_NODE* node = netlist->get_node_for_iterm(iterm);
                if (node == nullptr || node->get_fanin_edges().size() != 1) continue;
                const ROZ_EDGE* edge = node->get_fanin_edges().front();
                ++sinks;
                for (int corner = 0; corner < 2; ++corner) {
                    const ROZ_RE_HOP& sum = netlist->get_re_hop_delays(a.corner(corner)).get_partial_sum(hop);
                    std::vector<int> ps;
                    for (float d : sum.m_delays) ps.push_back(static_cast<int>(std::lround(d * 1e12)));
                    if (edge->get_unateness() == ROZ_NEG_UNATE) {
                        std::swap(ps[0], ps[1]);
                        std::swap(ps[2], ps[3]);
                    }
                    EXPECT_EQ(holma_tn_four(edge, a.corner(corner)), ps)
                        << iterm->get_node()->get_string_hpath() << " corner " << corner;
                    if (corner == 0 && ps[0] > 0) ++delayed;
                }
            }
        EXPECT_GT(sinks, 5);
        EXPECT_GT(delayed, sinks / 2);

        // The used connections' configuration bits are on.
        const auto* info = dynamic_cast<const DAX_PARASITIC_INFO*>(hops->get_transient());
        ASSERT_NE(info, nullptr);
        int bits_on = 0;
        for (int h = 0; h < static_cast<int>(hops->get_num_hops()); ++h) {
            const ROZ_RE_HOP_INFO& hop = hops->get_hop(h);
            if (hop.m_deleted || hop.m_parent < 0) continue;
            int first = 0, second = 0;
            info->get_sram_bits_for_connected_gids(hops->get_gid(hop.m_parent), hop.m_gid, first, second);
            if (second > 0 && info->test_sram_bit(hop.m_gid, second)) ++bits_on;
        }
        EXPECT_GT(bits_on, 0);
    }
}
