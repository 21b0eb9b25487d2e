/*
 * Checks how a timing-netlist builder turns atoms, block timing graphs and I/O buffers into nodes,
 * edges, delays and marks in a ROZ_NETLIST. A test fills a DAX_RBT_SETUP with atoms and terminals,
 * adjusts settings or args, and asks it for a builder that works on the setup's own netlists
 * through plain pointers. Timing gets in by two main paths: a visit of a block's timing graph
 * writes a cell's nodes and edges, and a build over a list of atoms adds interconnect edges and
 * converts latches. Results are read back by terminal or keeper name under the builder's internal
 * corner numbers. Errors that stop the run are caught as text, where "(returned)" means that the
 * call came back normally.
 */
#include "db_krb_atom/krb_atom_config_block_types.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_hep/hep_util.h"
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "db_zal/zal_instance_name.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_physical_timing_delay_cache.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vlg_dev/test/dev_family_trait_scope.h"
#include "kfm_gen/gen_process.h"
#include "kfm_msg/msg_sink.h"
#include "kfm_thr/thr_mutex.h"
#include "vrl/dax/dax_aiot_delays.h"
#include "vrl/dax/dax_atom_id_bits.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_edge_corners.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/test/dax_snapshot_fixture.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_network_atom_manager.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Arc delays are floats in seconds while the tests write them in picoseconds; this factor joins
// the two. Edges answer in integer picoseconds, so a 100 written here is read back as 100.
constexpr float DAX_RBT_PS = 1e-12f;
// Marks a transition that an arc does not have. The helpers recognise it by equality, so it has to
// travel through them unchanged.
constexpr float DAX_RBT_X = DAX_ILLEGAL_DELAY;

// The base builder with the family hooks recorded.
class DAX_RBT_BUILDER : public DAX_ROZ_BUILDER {
public:
    using DAX_ROZ_BUILDER::DAX_ROZ_BUILDER;
    using DAX_ROZ_BUILDER::build_atom_timing;
    using DAX_ROZ_BUILDER::mark_cell_supported;
    using DAX_ROZ_BUILDER::build_output_buffer_timing;
    using DAX_ROZ_BUILDER::build_input_buffer_timing;
    using DAX_ROZ_BUILDER::get_pad_node;
    using DAX_ROZ_BUILDER::annotate_io_edge_from_aiot;
    using DAX_ROZ_BUILDER::annotate_io_edge_from_block;
    using DAX_ROZ_BUILDER::read_edge_corners;
    using DAX_ROZ_BUILDER::write_edge_corners;
    using DAX_ROZ_BUILDER::set_edge_delays;
    using DAX_ROZ_BUILDER::get_virtual_pin_node;
    using DAX_ROZ_BUILDER::create_boundary_oterm_node;
    // Records the id instead of doing family work, so a test sees which atoms reached the hook and
    // how often: two entries for one atom would show a check that ran twice.
    void update_family_timing_for_atom(KRB_ATOM_NODE* atom) override { family.push_back(atom->get_id()); }
    void annotate_input_buffer(KRB_ATOM_NODE* atom, const DAX_ATOM_TIMING_GRAPH&) override
    {
        input_buffers.push_back(atom->get_id());
    }
    std::vector<int> family;
    std::vector<int> input_buffers;
};

// A KORVEL compile with two corners and an atom netlist of our own.
struct DAX_RBT_SETUP {
    // Members are initialised in the order of their declaration, so the compile exists before args
    // takes its facade and timing models. The args keep bare addresses of this object's own
    // netlists: the setup must outlive its builders and must not be copied or moved. The slow
    // model becomes corner 0 and the fast one corner 1. The family code goes to the timing netlist
    // alone and the part name to the compile, so the two can be chosen apart.
    explicit DAX_RBT_SETUP(bool update = false, bool connectivity = true, int family_code = 25,
                           const std::string& part = "KVS10")
        : f(part), netlist(family_code)
    {
        args.m_netlist = &netlist;
        args.m_facade = f.cmp;
        args.m_atom_netlist = &atoms;
        args.m_timing_models = {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)};
        args.m_update = update;
        args.m_routing_in_scope = connectivity;
    }
    // Builds from args as they stand at the call, so a test that changes them, m_update for
    // example, must do so before asking. A new builder starts without atom marks but works on the
    // same netlists as the one before.
    std::unique_ptr<DAX_RBT_BUILDER> builder() { return std::make_unique<DAX_RBT_BUILDER>(args); }
    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(type, false);
        made->set_instance_name(name);
        atoms.add_node(made);
        return made;
    }

    DAX_FIXTURE f;
    KRB_ATOM_NETLIST atoms;
    ROZ_NETLIST netlist;
    DAX_ROZ_BUILDER::ARGS args;
};

// Eight delays in ps; X for none.
DAX_TRANSITION_DELAYS dax_rbt_ps(std::initializer_list<float> ps)
{
    // Slots 0 to 3 hold the minimums and 4 to 7 the maximums, both in the order RR, RF, FR, FF,
    // with the clock or input transition named first. The list must hold no more than eight
    // values, because the index runs with the list.
    DAX_TRANSITION_DELAYS d;
    int i = 0;
    // The marker is passed on unscaled: multiplied by 1e-12 it could no longer be told from a real
    // delay. An ordinary 100 becomes 1e-10 s.
    for (float v : ps) d[i++] = v == DAX_RBT_X ? DAX_RBT_X : v * DAX_RBT_PS;
    return d;
}

// c0 and c1 are the delays of corners 0 and 1, in the order of the setup's timing models. A test
// that passes the same set twice can read its result in either corner.
DAX_ATOM_TIMING_ARC dax_rbt_arc(int type, const DAX_TRANSITION_DELAYS& c0, const DAX_TRANSITION_DELAYS& c1)
{
    DAX_ATOM_TIMING_ARC arc({c0, c1}, type);
    arc.set_flags(0); // registers are named after the clock port
    return arc;
}

// Adds an input pin and returns its index, which the tests hand to add_edge. The port name matters
// for a clock pin, because the keepers are named after it: "X" leads to "X.reg" for the rising
// edge and "X.reg__nff" for the falling one.
std::int32_t dax_rbt_in(DAX_ATOM_TIMING_GRAPH& g, KRB_ATOM_ITERM* iterm, const std::string& port = "")
{
    DAX_ATOM_TIMING_NODE node(KEVO_PORT_DIRECTION_INPUT);
    node.set_iterm(iterm);
    node.m_port_name = port;
    return g.add_node(node);
}

std::int32_t dax_rbt_out(DAX_ATOM_TIMING_GRAPH& g, KRB_ATOM_OTERM* oterm)
{
    DAX_ATOM_TIMING_NODE node(KEVO_PORT_DIRECTION_OUTPUT);
    node.set_oterm(oterm);
    return g.add_node(node);
}

// Gives max rise, max fall, min rise, min fall, so the maximums come first, unlike in the slots of
// an arc. A clock-to-output arc with minimums 100 and 110 and maximums 200 and 210 reads {200,
// 210, 100, 110}.
std::vector<int> dax_rbt_four(const ROZ_EDGE* edge, int corner)
{
    int d[4];
    edge->get_4_delays_for_corner(corner, d);
    return {d[0], d[1], d[2], d[3]};
}

} // namespace

// Checks the static table from type to action first and then the actions on real atoms. The steps
// depend on their order: the register is unplaced, then placed, then placed with its check
// switched off, and the message counts add up over the whole test.
TEST(DaxRozBuilder, DispatchTable)
{
    struct CASE {
        int type;
        DAX_ROZ_BUILDER::ATOM_ACTION action;
    };
    const CASE cases[] = {
        {309, DAX_ROZ_BUILDER::ACTION_NOTHING},        {661, DAX_ROZ_BUILDER::ACTION_NOTHING},
        {873, DAX_ROZ_BUILDER::ACTION_NOTHING},        {420, DAX_ROZ_BUILDER::ACTION_BOUNDARY_PORT},
        {427, DAX_ROZ_BUILDER::ACTION_INPUT_BUFFER},   {460, DAX_ROZ_BUILDER::ACTION_INPUT_BUFFER},
        {428, DAX_ROZ_BUILDER::ACTION_OUTPUT_BUFFER},  {461, DAX_ROZ_BUILDER::ACTION_OUTPUT_BUFFER},
        {426, DAX_ROZ_BUILDER::ACTION_PAD},            {483, DAX_ROZ_BUILDER::ACTION_PAD},
        {438, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},     {656, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},
        {917, DAX_ROZ_BUILDER::ACTION_BLOCK_ONLY},     {657, DAX_ROZ_BUILDER::ACTION_UNSUPPORTED},
        {59, DAX_ROZ_BUILDER::ACTION_UNSUPPORTED},     {918, DAX_ROZ_BUILDER::ACTION_UNSUPPORTED},
    };
    for (const CASE& c : cases) EXPECT_EQ(DAX_ROZ_BUILDER::get_atom_action(c.type), c.action) << c.type;

    DAX_RBT_SETUP s;
    auto builder = s.builder();
    KRB_ATOM_NODE* ff = s.atom(KRB_ATOM_FF_ENUM, "top|ff");
    KRB_ATOM_NODE* fpll = s.atom(KRB_ATOM_KORVEL_CMU_FPLL_ENUM, "top|fpll");
    KRB_ATOM_NODE* port = s.atom(KRB_ATOM_BOUNDARY_PORT_ENUM, "top|bp");
    port->create_oterm_by_type(DB_PORT_OUT);

    // Timing asked for before placement: an unplaced atom, which no block
    // timed, gets no cell nodes; a placed one without block timing is an
    // error.
    EXPECT_EQ(dax_test_internal_error([&] { builder->build_atom_timing(ff); }), "(returned)");
    EXPECT_EQ(s.f.count("Atom top|ff is not placed: no cell timing"), 1u);
    ff->set_location(643, 1);
    EXPECT_EQ(dax_test_internal_error([&] { builder->build_atom_timing(ff); }),
              "Unsupported ATOM Type: FF Name: top|ff ID: " + std::to_string(ff->get_id()) + "\n");
    // The setting reaches the builder that already exists and turns the stop into a message that
    // starts with the same text.
    s.f.set("A2T_DISABLE_CHECK_FOR_ATOM_FF", "on");
    EXPECT_EQ(dax_test_internal_error([&] { builder->build_atom_timing(ff); }), "(returned)");
    EXPECT_EQ(s.f.count("Unsupported ATOM Type: FF Name: top|ff"), 1u);

    // Block-only types print and continue unless strict checks are on.
    EXPECT_EQ(dax_test_internal_error([&] { builder->build_atom_timing(fpll); }), "(returned)");
    EXPECT_EQ(s.f.count("TIMING CHECK FAILED: Unsupported ATOM Type: KORVEL_CMU_FPLL"), 1u);
    s.f.set("enable_strict_timing_checks", "on");
    // The strict setting is tried with a builder made after it was switched on. The text that was
    // a counted message a moment ago is now the error that ends the call.
    EXPECT_EQ(dax_test_internal_error([&] { s.builder()->build_atom_timing(fpll); }),
              "TIMING CHECK FAILED: Unsupported ATOM Type: KORVEL_CMU_FPLL");

    builder->build_atom_timing(port);
    EXPECT_NE(s.netlist.get_node_for_oterm(port->get_output_term(0)), nullptr) << "boundary port nodes";
}

TEST(DaxRozBuilder, BuildRoadByMode)
{
    struct CASE {
        bool update;
        bool connectivity;
        bool edge;        // the IC edge a -> b is made
        int conversions;  // latch conversions
    };
    // Of the three modes only a build pass with routing in scope makes the edge and converts
    // latches. Without routing both are left out, and an update pass does neither although routing
    // is in scope.
    const CASE cases[] = {{false, true, true, 1}, {false, false, false, 0}, {true, true, false, 0}};
    for (const CASE& c : cases) {
        DAX_RBT_SETUP s(c.update, c.connectivity);
        KRB_ATOM_NODE* a = s.atom(KRB_ATOM_BLACKBOX_ENUM, "a");
        KRB_ATOM_NODE* b = s.atom(KRB_ATOM_BLACKBOX_ENUM, "b");
        KRB_ATOM_OTERM* out = a->create_oterm_by_type(DB_REG_OUT);
        KRB_ATOM_ITERM* in = b->create_iterm_by_type(DB_DATA_C);
        out->insert_fanout(in);
        // No block visit runs here, so the nodes of the terminals are made by hand. The
        // interconnect step then has two existing nodes to join.
        ROZ_NODE* out_node = s.netlist.create_node(0, out);
        out_node->set_bcm_port_id(0); // a's block leaves by one port
        ROZ_NODE* in_node = s.netlist.create_node(0, in);
        s.netlist.create_node(0, b->create_oterm_by_type(DB_REG_OUT));
        auto builder = s.builder();
        // Null entries are skipped; an atom a visit covered is left alone.
        builder->check_atom_timing_arcs(a);
        builder->build_or_update_roz_netlist({nullptr, a, nullptr, b}, nullptr, true);
        EXPECT_EQ(out_node->fanout_edges_find_edge_with_destination(in_node) != nullptr, c.edge) << c.update;
        const ROZ_NETLIST::LATCH_RECORD& latches = s.netlist.get_latch_record();
        EXPECT_EQ(latches.m_conversions, c.conversions);
        EXPECT_EQ(latches.m_updated_corners, (std::vector<int>{builder->get_internal_corner(0),
                                                               builder->get_internal_corner(1)}))
            << "latches are refreshed per corner in every mode";
        // The cell order follows the list handed in, and the two null entries leave no gap in it.
        EXPECT_EQ(s.netlist.get_cell_order(), (std::vector<int>{a->get_id(), b->get_id()}));
    }

    DAX_RBT_SETUP s;
    auto builder = s.builder();
    builder->build_or_update_roz_netlist({}, nullptr, false);
    EXPECT_EQ(s.netlist.get_latch_record().m_conversions, 1) << "an empty list still converts latches";
    std::vector<KRB_ATOM_NODE*> one{s.atom(KRB_ATOM_FF_ENUM, "p")};
    // The error text is the condition that must hold: the list is null or empty. One atom in the
    // list breaks it, while the null pointer in the next check meets it.
    EXPECT_EQ(dax_test_internal_error([&] { builder->post_process_atoms(&one, 0); }),
              "atom_vec == NULL || atom_vec->empty()");
    EXPECT_EQ(dax_test_internal_error([&] { builder->post_process_atoms(nullptr, 0); }), "(returned)");

    // A copy is spoiled here, so the setup's own args stay usable. The constructor makes the check
    // itself, and a builder without a netlist does not come into being.
    DAX_ROZ_BUILDER::ARGS missing = s.args;
    missing.m_netlist = nullptr;
    EXPECT_EQ(dax_test_internal_error([&] { DAX_RBT_BUILDER b(missing); }), "m_netlist != 0");
}

TEST(DaxRozBuilder, AtomArcCheckOncePerAtom)
{
    DAX_RBT_SETUP s;
    auto builder = s.builder();
    // An atom with no driven input may lack arcs: the family hook runs once.
    KRB_ATOM_NODE* ibuf = s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "ib");
    builder->check_atom_timing_arcs(ibuf);
    builder->check_atom_timing_arcs(ibuf);
    EXPECT_EQ(builder->family, std::vector<int>{ibuf->get_id()});
    EXPECT_EQ(builder->input_buffers, std::vector<int>{ibuf->get_id()});

    // A driven register without arcs stops the run, once.
    KRB_ATOM_NODE* src = s.atom(KRB_ATOM_BOUNDARY_PORT_ENUM, "src");
    KRB_ATOM_NODE* ff = s.atom(KRB_ATOM_FF_ENUM, "ff");
    ff->create_oterm_by_type(DB_REG_OUT);
    KRB_ATOM_ITERM* d = ff->create_iterm_by_type(DB_DATA_C);
    src->create_oterm_by_type(DB_REG_OUT)->insert_fanout(d);
    // The register has an output, an input with a source, and the used mark before it is checked.
    // Its lack of arcs is therefore not excused as that of the undriven input buffer was.
    d->set_used(true);
    // A search with rfind from position 0 can match at the very start alone, so this tests for a
    // prefix and leaves the rest of the message open.
    EXPECT_EQ(dax_test_internal_error([&] { builder->check_atom_timing_arcs(ff); }).rfind("FOUND ATOM WITH ZERO TIMING ARCS", 0),
              0u);
    // The atom counts as checked even though its first check ended in an error, so the repeated
    // call returns without stopping again.
    EXPECT_EQ(dax_test_internal_error([&] { builder->check_atom_timing_arcs(ff); }), "(returned)");
    EXPECT_TRUE(dax_zero_arcs_allowed(builder.get(), ibuf));
    EXPECT_FALSE(dax_zero_arcs_allowed(builder.get(), ff));
}

// The cell marks of many threads at once: every id is taken by exactly one
// of them, in the first chunk as in ones far apart (made by whichever thread
// comes first), and a clear takes one back.
TEST(DaxRozBuilder, EachCellMarkIsTakenByOneOfManyThreads)
{
    std::vector<std::uint32_t> ids;
    // 7 and 3001 share no factor and id stays below 3001, so the 3000 products are distinct, only
    // out of order: 1 gives 7, and 429 gives 3003 % 3001 = 2. A duplicate would spoil the count of
    // one win per index.
    for (std::uint32_t id = 0; id < 3000; ++id) ids.push_back(id * 7 % 3001);
    // These ids lie on both sides of 2^18, at the top bit and at the largest 32-bit value, where
    // an index that is rounded wrongly or overflows would show. The neighbours 262145 and
    // 0xFFFFFFFE stay unset for the checks further down.
    for (const std::uint32_t far : {262143u, 262144u, 1u << 31, 0xFFFFFFFFu}) ids.push_back(far);
    DAX_ATOM_ID_BITS bits;
    // The vector gets its full size at once because atomics can be neither copied nor moved. Slot
    // i counts how many threads won ids[i].
    std::vector<std::atomic<int>> wins(ids.size());
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // The threads wait for one another until all eight are running. Without this the first
            // could be finished before the last has started, and there would be hardly any
            // contention to test.
            ready.fetch_add(1);
            while (ready.load() < 8) std::this_thread::yield();
            for (std::size_t k = 0; k < ids.size(); ++k) {
                // 13 shares no factor with the 3004 ids, so a thread's walk meets every index
                // exactly once. The term with t gives the threads different starting points, 0,
                // 101, 202 and so on, and they run into each other in the middle of their walks.
                const std::size_t i = (k * 13 + static_cast<std::size_t>(t) * 101) % ids.size();
                // set answers true to the call that turned the mark on and false to the later
                // ones, so the wins of an id must add up to 1 however the threads interleave.
                if (bits.set(ids[i])) wins[i].fetch_add(1);
            }
        });
    // The counters and marks are read only after the joins, when no thread can change them.
    for (std::thread& thread : threads) thread.join();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(wins[i].load(), 1) << ids[i];
        EXPECT_TRUE(bits.test(ids[i])) << ids[i];
    }
    EXPECT_FALSE(bits.test(3001));
    EXPECT_FALSE(bits.test(262145));
    EXPECT_FALSE(bits.test(0xFFFFFFFEu));
    // reset also reports whether the mark was there: the second one finds nothing to clear, and
    // afterwards the id can be taken afresh.
    EXPECT_TRUE(bits.reset(1u << 31));
    EXPECT_FALSE(bits.reset(1u << 31));
    EXPECT_FALSE(bits.test(1u << 31));
    EXPECT_TRUE(bits.set(1u << 31));
}

// ---- the block visit ---------------------------------------------------------

namespace {

// A RAM register: clock pin, data pin and output, in one block graph.
struct DAX_RBT_REGISTER {
    // Creates the terminals first and then the graph nodes that point at them. The clock node
    // carries the port name "X", from which the keepers take their names. No arcs are added here:
    // a test puts in the ones it needs between n_clk, n_d and n_q.
    explicit DAX_RBT_REGISTER(DAX_RBT_SETUP& s, int type = KRB_ATOM_RAM_ENUM)
    {
        atom = s.atom(type, "blk|r");
        clk = atom->create_iterm_by_type(DB_CLK);
        d = atom->create_iterm_by_type(DB_DATA_A);
        q = atom->create_oterm_by_type(DB_REG_OUT);
        n_clk = dax_rbt_in(g, clk, "X");
        n_d = dax_rbt_in(g, d);
        n_q = dax_rbt_out(g, q);
    }
    KRB_ATOM_NODE* atom = nullptr;
    KRB_ATOM_ITERM* clk = nullptr;
    KRB_ATOM_ITERM* d = nullptr;
    KRB_ATOM_OTERM* q = nullptr;
    DAX_ATOM_TIMING_GRAPH g;
    std::int32_t n_clk = 0, n_d = 0, n_q = 0;
};

} // namespace

TEST(DaxRozBuilderVisit, RegisterOnBothEdgesWithSetupAndClockToOutput)
{
    DAX_RBT_SETUP s;
    s.f.set("roz_global_hold_reduction", "10");
    DAX_RBT_REGISTER r(s);
    // Setup on both edges: min 20/30 (RR/RF), 25/35 (FR/FF); max 50/60, 55/65.
    const auto setup = dax_rbt_ps({20, 30, 25, 35, 50, 60, 55, 65});
    r.g.add_edge(r.n_clk, r.n_d, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TSU, setup, setup));
    // The two falling-clock pairs are absent, so only the rising edge launches data. That is why
    // the falling keeper has no edge to the output below.
    const auto tco = dax_rbt_ps({100, 110, DAX_RBT_X, DAX_RBT_X, 200, 210, DAX_RBT_X, DAX_RBT_X});
    DAX_ATOM_TIMING_ARC rising_tco = dax_rbt_arc(KEVO_PHYSICAL_EDGE_TCO, tco, tco);
    r.g.add_edge(r.n_clk, r.n_q, rising_tco);
    r.g.add_edge(r.n_d, r.n_q, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TDQ, tco, tco));
    auto builder = s.builder();
    builder->visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{});

    // A keeper belongs to no terminal, so it is looked up by atom, name and kind. There are two of
    // them because the setup arc has delays on both clock edges.
    ROZ_NODE* rise = DAX_ROZ_NETLIST_WRITER(&s.netlist).find_cell_node(r.atom, "X.reg", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr);
    ROZ_NODE* fall = DAX_ROZ_NETLIST_WRITER(&s.netlist).find_cell_node(r.atom, "X.reg__nff", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr);
    ASSERT_NE(rise, nullptr);
    ASSERT_NE(fall, nullptr);
    ROZ_NODE* clk = s.netlist.get_node_for_iterm(r.clk);
    ROZ_NODE* d = s.netlist.get_node_for_iterm(r.d);
    ROZ_NODE* q = s.netlist.get_node_for_oterm(r.q);
    // The rising keeper's edge is the first fanout of the clock. The falling keeper hangs on the
    // same clock by an inverting edge.
    EXPECT_EQ(clk->get_fanout_edges()[0]->get_unateness(), ROZ_POS_UNATE);
    EXPECT_EQ(clk->fanout_edges_find_edge_with_destination(fall)->get_unateness(), ROZ_NEG_UNATE);
    // Negated, min and max swapped, hold reduction on the minimums:
    // (max rise, max fall, min rise, min fall).
    const int c0 = builder->get_internal_corner(0);
    const int c1 = builder->get_internal_corner(1);
    // The setup minimum 20 becomes the maximum -20, and the setup maximum 50 becomes the minimum
    // -50 + 10 = -40. The fall values 30 and 60 give -30 and -50 in the same way. On the falling
    // keeper 25, 35, 55 and 65 turn into -25, -35, -45 and -55.
    EXPECT_EQ(dax_rbt_four(d->fanout_edges_find_edge_with_destination(rise), c0), (std::vector<int>{-20, -30, -40, -50}));
    EXPECT_EQ(dax_rbt_four(d->fanout_edges_find_edge_with_destination(fall), c1), (std::vector<int>{-25, -35, -45, -55}));
    // The clock-to-output edge of the rising keeper only; the data-to-output
    // arc alone makes no edge.
    EXPECT_EQ(dax_rbt_four(rise->fanout_edges_find_edge_with_destination(q), c1), (std::vector<int>{200, 210, 100, 110}));
    EXPECT_EQ(fall->fanout_edges_find_edge_with_destination(q), nullptr);
    EXPECT_EQ(d->fanout_edges_find_edge_with_destination(q), nullptr);
    EXPECT_TRUE(builder->is_cell_supported(r.atom->get_id()));
    EXPECT_EQ(builder->family, std::vector<int>{r.atom->get_id()});

    // The same atom visited again is an internal error.
    EXPECT_EQ(dax_test_internal_error([&] { builder->visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{}); }),
              "!m_cell_supported.test(krb_node->get_id())");
}

TEST(DaxRozBuilderVisit, UpdateModeFindsAndCornerOneNeverCreates)
{
    DAX_RBT_SETUP s;
    DAX_RBT_REGISTER r(s);
    const auto setup = dax_rbt_ps({20, 30, DAX_RBT_X, DAX_RBT_X, 50, 60, DAX_RBT_X, DAX_RBT_X});
    r.g.add_edge(r.n_clk, r.n_d, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TSU, setup, setup));
    s.builder()->visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{});
    // The counts are taken between the two passes. The update pass has to find the nodes and edges
    // of the build, and a lookup that failed and created something would show as growth.
    const std::size_t nodes = s.netlist.get_num_nodes();
    const std::size_t edges = s.netlist.get_num_edges();

    s.args.m_update = true;
    auto update = s.builder();
    update->visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{});
    EXPECT_EQ(s.netlist.get_num_nodes(), nodes);
    EXPECT_EQ(s.netlist.get_num_edges(), edges);
    EXPECT_TRUE(update->update_roz_only()) << "the pass flag is restored";

    // Corner 1 triggers as corner 0 does; a minimum pulse width missing there
    // with the other rising maximum legal is written as 0.
    DAX_RBT_SETUP t;
    DAX_RBT_REGISTER q(t);
    // Corner 1 holds delays only in the falling-clock slots and corner 0 only in the rising ones,
    // so the two corners disagree about the edge that triggers.
    const auto falling = dax_rbt_ps({DAX_RBT_X, DAX_RBT_X, 20, 30, DAX_RBT_X, DAX_RBT_X, 50, 60});
    DAX_ATOM_TIMING_ARC mixed({setup, falling}, KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH);
    mixed.set_flags(0);
    // A pulse width or period check is an arc from the clock pin to itself. Its values are read
    // back as micro delays of the keeper.
    q.g.add_edge(q.n_clk, q.n_clk, mixed);
    auto builder = t.builder();
    builder->visit_timing_for_bcm(q.g, DAX_BLOCK_CONTEXT{});
    ROZ_NODE* keeper = DAX_ROZ_NETLIST_WRITER(&t.netlist).find_cell_node(q.atom, "X.reg", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr);
    ASSERT_NE(keeper, nullptr);
    // Index 0 takes the RR maximum and index 1 the RF maximum, 50 and 60 in corner 0. In corner 1
    // both slots are absent: index 0 is written as 0 while index 1 stays illegal.
    EXPECT_EQ(keeper->get_micro_delay(0, builder->get_internal_corner(0)), 50);
    EXPECT_EQ(keeper->get_micro_delay(1, builder->get_internal_corner(0)), 60);
    EXPECT_EQ(keeper->get_micro_delay(0, builder->get_internal_corner(1)), 0);
    EXPECT_EQ(keeper->get_micro_delay(1, builder->get_internal_corner(1)), ROZ_ILLEGAL_DELAY);
    EXPECT_EQ(builder->update_roz_only(), false);
}

TEST(DaxRozBuilderVisit, PulseWidthAndPeriodChecks)
{
    struct CASE {
        int type;
        DAX_TRANSITION_DELAYS delays;
        const char* error; // null: none
        int micro;         // micro delay index read
        int value;
    };
    // The results come from the maximum slots. A period takes the larger of RR and RF, max(70, 90)
    // = 90 at index 2, and a pulse width that has only RF gives 40 at index 1. The legal minimums
    // of 1 do not help the second row: it has no maximum, and the visit stops.
    const CASE cases[] = {
        {KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD, dax_rbt_ps({1, 1, DAX_RBT_X, DAX_RBT_X, 70, 90, DAX_RBT_X, DAX_RBT_X}),
         nullptr, 2, 90},
        {KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD, dax_rbt_ps({1, 1, DAX_RBT_X, DAX_RBT_X, DAX_RBT_X, DAX_RBT_X, DAX_RBT_X,
                                                        DAX_RBT_X}),
         "minimum_period has no valid transition", 2, 0},
        {KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH, dax_rbt_ps({1, 1, DAX_RBT_X, DAX_RBT_X, DAX_RBT_X, 40, DAX_RBT_X, DAX_RBT_X}),
         nullptr, 1, 40},
    };
    for (const CASE& c : cases) {
        DAX_RBT_SETUP s;
        DAX_RBT_REGISTER r(s);
        r.g.add_edge(r.n_clk, r.n_clk, dax_rbt_arc(c.type, c.delays, c.delays));
        auto builder = s.builder();
        const std::string error =
            dax_test_internal_error([&] { builder->visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{}); });
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(error, "(returned)");
        ROZ_NODE* keeper = DAX_ROZ_NETLIST_WRITER(&s.netlist).find_cell_node(r.atom, "X.reg", DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr);
        ASSERT_NE(keeper, nullptr);
        EXPECT_EQ(keeper->get_micro_delay(c.micro, builder->get_internal_corner(1)), c.value);
    }

    // A register-like atom must not trigger on both edges.
    DAX_RBT_SETUP s;
    // The RAM type may trigger on both clock edges and then gets two keepers. The FF type may not,
    // so legal delays in the rising and in the falling slots together are an error that names the
    // atom.
    DAX_RBT_REGISTER ff(s, KRB_ATOM_FF_ENUM);
    const auto both = dax_rbt_ps({1, 1, 1, 1, 70, 90, 70, 90});
    ff.g.add_edge(ff.n_clk, ff.n_clk, dax_rbt_arc(KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD, both, both));
    EXPECT_EQ(dax_test_internal_error([&] { s.builder()->visit_timing_for_bcm(ff.g, DAX_BLOCK_CONTEXT{}); }),
              "Found an atom (blk|r) triggering on both clock edges unexpectedly");
}

TEST(DaxRozBuilderVisit, CombinationalEdgeSpreadAndDetailedGraph)
{
    struct CASE {
        DAX_TRANSITION_DELAYS delays;
        bool spread;
        std::vector<int> rr_rf_fr_ff; // spread set 0
    };
    // L = 1.25, Er = 0.8, Ef = 0.5: (max - max/L) - (min - min/E).
    const CASE cases[] = {
        {dax_rbt_ps({100, 100, DAX_RBT_X, 100, 100, 100, DAX_RBT_X, 100}), true, {45, 120, 0, 120}},
        // A spread of its own (max beyond min by more than 1e-7 s) is kept.
        {dax_rbt_ps({100, 100, 100, 100, 200000, 100, 100, 100}), false, {0, 0, 0, 0}},
    };
    for (const CASE& c : cases) {
        DAX_RBT_SETUP s;
        s.f.set("virsk_enable_detailed_timing_flow", "on");
        KRB_ATOM_NODE* lut = s.atom(KRB_ATOM_LCELL_COMB_ENUM, "blk|lut");
        DAX_ATOM_TIMING_GRAPH g;
        const std::int32_t in = dax_rbt_in(g, lut->create_iterm_by_type(DB_DATA_A));
        const std::int32_t out = dax_rbt_out(g, lut->create_oterm_by_type(DB_REG_OUT));
        DAX_ATOM_TIMING_ARC arc = dax_rbt_arc(KEVO_PHYSICAL_EDGE_SYNC, c.delays, c.delays);
        KEVO_DETAILED_TIMING_ARC piece;
        piece.m_label = "CELL";
        // Only corner 0 gets a detailed piece, so the two corners can be told apart in their
        // managers afterwards.
        arc.corner_detailed_graph(0).append_arc(piece);
        g.add_edge(in, out, arc);
        DAX_BLOCK_CONTEXT context;
        context.m_corners.resize(2);
        context.m_corners[0].m_has_spread = true;
        // L is entry 0, Er entry 2 and Ef entry 3. With 100 ps as minimum and maximum the late
        // part is 100 - 100/1.25 = 20. A rising output adds 100/0.8 - 100 = 25, which makes 45,
        // and a falling one adds 100/0.5 - 100 = 100, which makes 120. The absent FR slot gives 0.
        // In the second row the RR maximum exceeds the minimum by 199900 ps, about 2e-7 s, so
        // these factors are not applied.
        const float factors[4] = {1.25f, 0.0f, 0.8f, 0.5f};
        std::copy(factors, factors + 4, context.m_corners[0].m_spread[0]);
        auto builder = s.builder();
        builder->visit_timing_for_bcm(g, context);
        const ROZ_EDGE* edge = s.netlist.get_node_for_iterm(g.node(in).get_iterm())->get_fanout_edges().at(0);
        const int c0 = builder->get_internal_corner(0);
        int spread[4];
        // The return value tells whether a spread of this type is stored. The four numbers are 0
        // when there is none, so the answer and the numbers are compared separately.
        EXPECT_EQ(edge->get_min_max_spread_for_type(0, c0, spread), c.spread);
        EXPECT_EQ(std::vector<int>(spread, spread + 4), c.rr_rf_fr_ff);
        int all[8];
        ASSERT_TRUE(edge->get_all_delays(builder->get_internal_corner(1), all));
        EXPECT_EQ(all[0], 100);
        EXPECT_NE(s.netlist.get_detailed_timing_manager(c0).find(edge->get_id()), nullptr);
        EXPECT_EQ(s.netlist.get_detailed_timing_manager(builder->get_internal_corner(1)).find(edge->get_id()), nullptr)
            << "a corner without a detailed graph erases the entry";
    }
}

TEST(DaxRozBuilderVisit, SnapshotInsertedAfterTheVisit)
{
    DAX_RBT_SETUP s;
    KRB_ATOM_NODE* lut = s.atom(KRB_ATOM_LCELL_COMB_ENUM, "blk|lut");
    DAX_ATOM_TIMING_GRAPH g;
    dax_rbt_in(g, lut->create_iterm_by_type(DB_DATA_A));
    DAX_BLOCK_CONTEXT context;
    // The snapshot travels in the context as a name and a text, and it is stored although the
    // graph has no arc at all. The 2 bytes in the message are the length of "{}".
    context.m_snapshot_name = "blk";
    context.m_snapshot = "{}";
    s.builder()->visit_timing_for_bcm(g, context);
    const std::string* stored = s.netlist.get_design_snapshot_manager().get_snapshot("blk");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, "{}");
    EXPECT_EQ(s.f.count("Design snapshot blk inserted (2 bytes)"), 1u);
}

TEST(DaxRozBuilderVisit, HandOverHoldsTheMutexAndRefusesClockBufferWithoutPeriod)
{
    DAX_RBT_SETUP s;
    auto builder = s.builder();
    THR_MUTEX mutex;
    // The struct holds bare pointers, so the builder and the mutex must both outlive it.
    DAX_ROZ_BUILDER_CONTEXT sink{builder.get(), &mutex};
    KRB_ATOM_NODE* buffer = s.atom(KRB_ATOM_MIRADONTE_CLKBUF_ENUM, "blk|cb");
    DAX_ATOM_TIMING_GRAPH g;
    const std::int32_t in = dax_rbt_in(g, buffer->create_iterm_by_type(DB_CLK));
    const std::int32_t out = dax_rbt_out(g, buffer->create_oterm_by_type(DB_REG_OUT));
    const auto d = dax_rbt_ps({1, DAX_RBT_X, DAX_RBT_X, 1, 2, DAX_RBT_X, DAX_RBT_X, 2});
    g.add_edge(in, out, dax_rbt_arc(KEVO_PHYSICAL_EDGE_SYNC, d, d));
    EXPECT_EQ(dax_test_internal_error([&] { dax_hand_over_atom_graph(sink, g, DAX_BLOCK_CONTEXT{}); }),
              "Found CLKBUF atom with NO min period arc. Atom id=" + std::to_string(buffer->get_id()));
    // The lock has to be let go on the way out of an error too, or other threads that hand over
    // their graphs would wait for it without end. The plain graph that follows goes through the
    // same sink, which must still work after the refusal.
    EXPECT_FALSE(mutex.is_held_by_calling_thread());

    KRB_ATOM_NODE* lut = s.atom(KRB_ATOM_LCELL_COMB_ENUM, "blk|lut");
    DAX_ATOM_TIMING_GRAPH plain;
    const std::int32_t a = dax_rbt_in(plain, lut->create_iterm_by_type(DB_DATA_A));
    const std::int32_t b = dax_rbt_out(plain, lut->create_oterm_by_type(DB_REG_OUT));
    plain.add_edge(a, b, dax_rbt_arc(KEVO_PHYSICAL_EDGE_SYNC, d, d));
    dax_hand_over_atom_graph(sink, plain, DAX_BLOCK_CONTEXT{});
    EXPECT_TRUE(builder->is_cell_supported(lut->get_id()));
}

TEST(DaxRozBuilderVisit, APlainBuildVisitWritesItsCellsWhileAnotherBlockHoldsTheLock)
{
    // Which visits may write beside other blocks: a plain one in a build
    // pass; never an update pass, a snapshot, an I/O buffer or a netlist
    // whose creations are observed.
    struct CASE {
        const char* what;
        bool update;
        bool snapshot;
        bool io_buffer;
        bool observed;
        bool unlocked;
    };
    // Each row after the first differs from the plain build in one condition, so a wrong answer
    // points at the condition that was overlooked.
    const CASE cases[] = {
        {"plain build", false, false, false, false, true},
        {"update pass", true, false, false, false, false},
        {"snapshot", false, true, false, false, false},
        {"input buffer", false, false, true, false, false},
        {"observed creations", false, false, false, true, false},
    };
    const auto d = dax_rbt_ps({1, DAX_RBT_X, DAX_RBT_X, 1, 2, DAX_RBT_X, DAX_RBT_X, 2});
    for (const CASE& c : cases) {
        DAX_RBT_SETUP s(c.update);
        ROZ_CALLBACK_OBSERVER observer;
        // The observer has nothing to do but be registered: its presence alone sends the creations
        // back under the lock.
        if (c.observed) s.netlist.create_callback_mgr()->add_observer(&observer);
        auto builder = s.builder();
        KRB_ATOM_NODE* atom = s.atom(c.io_buffer ? KRB_ATOM_KORVEL_IO_IBUF_ENUM : KRB_ATOM_LCELL_COMB_ENUM, "blk|a");
        DAX_ATOM_TIMING_GRAPH g;
        const std::int32_t a = dax_rbt_in(g, atom->create_iterm_by_type(DB_DATA_A));
        const std::int32_t b = dax_rbt_out(g, atom->create_oterm_by_type(DB_COMB_OUT));
        g.add_edge(a, b, dax_rbt_arc(KEVO_PHYSICAL_EDGE_SYNC, d, d));
        DAX_BLOCK_CONTEXT context;
        if (c.snapshot) {
            context.m_snapshot_name = "blk";
            context.m_snapshot = "{}";
        }
        // The plan is a temporary that lives until the end of the whole expression, which is long
        // enough for the question. It is not committed, so this loop tests the decision and not
        // the writing.
        EXPECT_EQ(builder->writes_cells_unlocked(*builder->plan_visit(g, context)), c.unlocked) << c.what;
    }

    // The plain visit's nodes and edge appear while another thread holds
    // the builder's lock; the atom's own steps wait for it.
    DAX_RBT_SETUP s;
    auto builder = s.builder();
    THR_MUTEX mutex;
    KRB_ATOM_NODE* lut = s.atom(KRB_ATOM_LCELL_COMB_ENUM, "blk|lut");
    DAX_ATOM_TIMING_GRAPH g;
    const std::int32_t a = dax_rbt_in(g, lut->create_iterm_by_type(DB_DATA_A));
    const std::int32_t b = dax_rbt_out(g, lut->create_oterm_by_type(DB_COMB_OUT));
    g.add_edge(a, b, dax_rbt_arc(KEVO_PHYSICAL_EDGE_SYNC, d, d));
    const DAX_BLOCK_CONTEXT context{}; // the plan refers to it until the visit is committed
    const DAX_ROZ_BUILDER::VISIT_PLAN_PTR plan = builder->plan_visit(g, context);
    // Two flags order the threads: held tells that the lock has been taken, and release lets the
    // holder give it back. The holder spins with the lock in its hands for as long as release is
    // false.
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        thr_mutex_lock(&mutex);
        held = true;
        while (!release) std::this_thread::yield();
        thr_mutex_unlock(&mutex);
    });
    while (!held) std::this_thread::yield();
    // The writer starts only after held has been seen. Started earlier, it might take the lock
    // itself, and the edge would then prove nothing.
    std::thread writer([&] { builder->commit_visit_with_others(*plan, &mutex); });
    // A writer that waited for the lock would never get here: CTest's
    // timeout ends that hang.
    while (s.netlist.get_num_live_edges() == 0) std::this_thread::yield();
    // EXPECT is used here because an ASSERT would leave the function before release is set, with
    // both threads still joinable, and their destructors would end the program.
    EXPECT_EQ(s.netlist.get_num_live_edges(), 1u) << "written while the lock is held";
    // The hook fills this vector under the mutex, which the holder still has, so nothing changes
    // it while it is read here.
    EXPECT_TRUE(builder->family.empty()) << "the atom's own steps wait for the lock";
    // release must come before the joins: the holder ends only after seeing it, and the writer
    // needs the lock that the holder then gives back. The checks that follow run after both
    // threads have ended.
    release = true;
    holder.join();
    writer.join();
    EXPECT_TRUE(builder->is_cell_supported(lut->get_id()));
    EXPECT_EQ(builder->family, std::vector<int>{lut->get_id()});
    ROZ_NODE* in = s.netlist.get_node_for_iterm(lut->get_input_term_by_type(DB_DATA_A));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->get_fanout_edges().size(), 1u);
    EXPECT_EQ(in->get_fanout_edges().front()->get_dst_node(), s.netlist.get_node_for_oterm(lut->get_output_term_by_type(DB_COMB_OUT)));
}

TEST(DaxRozBuilderVisit, TimeBorrowingFlipFlopWorkedByHand)
{
    DAX_RBT_SETUP s;
    s.f.set("virsk_enable_detailed_timing_flow", "on");
    DAX_RBT_REGISTER r(s, KRB_ATOM_MIRADONTE_LUTRAM_ENUM); // borrows 0 ps
    const float X = DAX_RBT_X;
    DAX_ATOM_TIMING_ARC tsu = dax_rbt_arc(KEVO_PHYSICAL_EDGE_TSU, dax_rbt_ps({20, 30, X, X, 50, 60, X, X}),
                                          dax_rbt_ps({20, 30, X, X, 50, 60, X, X}));
    KEVO_DETAILED_TIMING_ARC cell;
    // The detailed piece goes to corner 0 only, which is the corner whose detailed graph is
    // examined at the end.
    tsu.corner_detailed_graph(0).append_arc(cell);
    r.g.add_edge(r.n_clk, r.n_d, tsu);
    const auto tco = dax_rbt_ps({100, 110, X, X, 200, 210, X, X});
    r.g.add_edge(r.n_clk, r.n_q, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TCO, tco, tco));
    // Slot 0 supplies P = 300 and slot 4 supplies Pmax = 400; the other transitions are absent.
    const auto pulse = dax_rbt_ps({300, X, X, X, 400, X, X, X});
    r.g.add_edge(r.n_clk, r.n_clk, dax_rbt_arc(KEVO_PHYSICAL_EDGE_PULSE_WIDTH, pulse, pulse));
    const auto tdq = dax_rbt_ps({80, 90, X, X, 150, 160, X, X});
    r.g.add_edge(r.n_d, r.n_q, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TDQ, tdq, tdq));
    auto builder = s.builder();
    builder->visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{});

    // S = (-50, -60, -20, -30), T = (100, 110, 200, 210), D = (80, 90, 150,
    // 160), P = 300, Pmax = 400: windows 320 and 330 shrink to T - D = 50;
    // the adjusted setup is (-450, -460, -50, -50), the clock-to-output
    // record stays T.
    ROZ_NODE* keeper = DAX_ROZ_NETLIST_WRITER(&s.netlist).find_cell_node(r.atom, "X.reg",
                                                                         DAX_ROZ_NETLIST_WRITER::NODE_KEEPER, nullptr);
    ASSERT_NE(keeper, nullptr);
    ROZ_NODE* d = s.netlist.get_node_for_iterm(r.d);
    ROZ_NODE* q = s.netlist.get_node_for_oterm(r.q);
    const int c0 = builder->get_internal_corner(0);
    const ROZ_EDGE* setup = d->fanout_edges_find_edge_with_destination(keeper);
    ASSERT_NE(setup, nullptr);
    // The window is P less the setup maximum: 300 + 20 = 320 for rise and 300 + 30 = 330 for fall.
    // At the maximums T - D is 200 - 150 = 50 and 210 - 160 = 50, which is smaller, so the setup
    // maximums become -50. The minimums lose Pmax: -50 - 400 = -450 and -60 - 400 = -460.
    EXPECT_EQ(dax_rbt_four(setup, c0), (std::vector<int>{-50, -50, -450, -460}));
    EXPECT_EQ(dax_rbt_four(keeper->fanout_edges_find_edge_with_destination(q), c0),
              (std::vector<int>{200, 210, 100, 110}));
    EXPECT_EQ(d->fanout_edges_find_edge_with_destination(q), nullptr) << "a borrowing flip-flop has no latch edge";

    // The setup edge's detailed graph ends with the TBFF step: unadjusted
    // minus adjusted, on R->R and F->F only.
    const KEVO_DETAILED_TIMING_GRAPH* detailed = s.netlist.get_detailed_timing_manager(c0).find(setup->get_id());
    ASSERT_NE(detailed, nullptr);
    ASSERT_EQ(detailed->get_paths().size(), 1u);
    const KEVO_DETAILED_TIMING_ARC& tbff = detailed->get_paths()[0].m_steps.back().m_arc;
    EXPECT_EQ(tbff.m_label, "TBFF");
    // The minimums are -50 + 450 = 400 and -60 + 460 = 400, the maximums -20 + 50 = 30 for rise
    // and -30 + 50 = 20 for fall. The RF and FR slots hold the marker.
    const float expected[8] = {400, X, X, 400, 30, X, X, 20};
    for (int k = 0; k < 8; ++k) {
        // An absent slot must hold exactly the marker. The others went through float arithmetic
        // and may be off by 1e-15 s, a thousandth of a picosecond.
        if (expected[k] == X) {
            EXPECT_EQ(tbff.m_delays[k], X) << k;
        } else {
            EXPECT_NEAR(tbff.m_delays[k], expected[k] * DAX_RBT_PS, 1e-15) << k;
        }
    }
}

TEST(DaxRozBuilderVisit, TrueLatchWithoutPulseWidthIsConvertedByTheBuild)
{
    DAX_RBT_SETUP s;
    // This is the atom type of the borrowing test, now with latch support forced on and no pulse
    // width arc. The data-to-output arc then gets an edge of its own, which the borrowing
    // flip-flop did not have.
    s.f.set("dax_force_true_latch_support", "on");
    DAX_RBT_REGISTER r(s, KRB_ATOM_MIRADONTE_LUTRAM_ENUM);
    const float X = DAX_RBT_X;
    const auto setup = dax_rbt_ps({20, 30, X, X, 50, 60, X, X});
    r.g.add_edge(r.n_clk, r.n_d, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TSU, setup, setup));
    const auto tco = dax_rbt_ps({100, 110, X, X, 200, 210, X, X});
    r.g.add_edge(r.n_clk, r.n_q, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TCO, tco, tco));
    r.g.add_edge(r.n_d, r.n_q, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TDQ, tco, tco));
    auto builder = s.builder();
    builder->visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{});
    ROZ_NODE* d = s.netlist.get_node_for_iterm(r.d);
    const ROZ_EDGE* dq = d->fanout_edges_find_edge_with_destination(s.netlist.get_node_for_oterm(r.q));
    ASSERT_NE(dq, nullptr);
    // Comparing the masked flags with the whole constant demands every bit of it, while the check
    // on the other edges is content with any bit of FLAG_LATCH.
    EXPECT_EQ(dq->get_flags() & ROZ_EDGE::FLAG_TRUE_LATCH_DQ, ROZ_EDGE::FLAG_TRUE_LATCH_DQ);
    for (const ROZ_EDGE* edge : d->get_fanout_edges()) {
        if (edge == dq) continue;
        EXPECT_NE(edge->get_flags() & ROZ_EDGE::FLAG_LATCH, 0u) << "the setup edge is a latch edge";
    }
    // The visit shrinks the atom's cell; the build converts the latch.
    for (const ROZ_NODE* node : s.netlist.get_atom_nodes(r.atom->get_id())) {
        // Capacity equal to size shows that the edge lists carry no spare room once the visit is
        // over. This is looked at before the build runs, as a list that grows later may take spare
        // room again.
        EXPECT_EQ(node->get_fanin_edges().capacity(), node->get_fanin_edges().size()) << node->get_string_name();
        EXPECT_EQ(node->get_fanout_edges().capacity(), node->get_fanout_edges().size()) << node->get_string_name();
    }
    builder->build_or_update_roz_netlist({r.atom}, nullptr, true);
    const auto& converted = s.netlist.get_converted_latches();
    ASSERT_EQ(converted.count(r.atom->get_id()), 1u);
    const ROZ_NETLIST::CONVERTED_LATCH& latch = converted.at(r.atom->get_id()).at(0);
    const ROZ_NODE* keeper = s.netlist.get_node(latch.m_node);
    ASSERT_NE(keeper, nullptr);
    // Of the two bits in 0x18000 the keeper must have 0x10000 set and 0x8000 clear, so a node that
    // carried both would fail.
    EXPECT_EQ(keeper->get_flags() & 0x18000u, 0x10000u) << "a latch node now";
    EXPECT_EQ(latch.m_dq_edges, (std::vector<std::size_t>{dq->get_id()}));
    // Refreshed per corner: the largest data-to-output delay, 210 ps.
    for (int c = 0; c < 2; ++c) EXPECT_EQ(latch.m_dq_max.at(builder->get_internal_corner(c)), 210) << c;
    EXPECT_EQ(s.netlist.get_nodes_in_layout_order().front()->get_atom_id(), r.atom->get_id()) << "laid out by cell";
}

TEST(DaxRozBuilderVisit, UpdateModeAsksTheFamilyForAMissingClockToOutputEdge)
{
    DAX_RBT_SETUP s;
    DAX_RBT_REGISTER r(s);
    const float X = DAX_RBT_X;
    const auto setup = dax_rbt_ps({20, 30, X, X, 50, 60, X, X});
    r.g.add_edge(r.n_clk, r.n_d, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TSU, setup, setup));
    s.builder()->visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{});

    // The stored netlist lacks the clock-to-output edge the design now has.
    r.g.add_edge(r.n_clk, r.n_q, dax_rbt_arc(KEVO_PHYSICAL_EDGE_TCO, setup, setup));
    class SUBSTITUTE : public DAX_RBT_BUILDER {
    public:
        using DAX_RBT_BUILDER::DAX_RBT_BUILDER;
        // Plays a family that may or may not make up the edge. It notes the corner it is asked for
        // and then either declines with null or creates the edge from the clock node to the output
        // node handed in.
        ROZ_EDGE* create_register_output_edge(KRB_ATOM_NODE*, KRB_ATOM_NODE*, ROZ_NODE* clock, ROZ_NODE*& output,
                                              int corner) override
        {
            corners.push_back(corner);
            return substitute ? get_netlist()->create_edge(clock, output, nullptr) : nullptr;
        }
        bool substitute = false;
        std::vector<int> corners;
    };
    s.args.m_update = true;
    SUBSTITUTE refusing(s.args);
    EXPECT_NE(dax_test_internal_error([&] { refusing.visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{}); }), "(returned)")
        << "a missing edge the family does not make is a mismatch";
    // There is one request, for corner 0, because the refusal ends the visit before corner 1 is
    // reached. The update flag checked next has to survive that error.
    EXPECT_EQ(refusing.corners, std::vector<int>{0});
    EXPECT_TRUE(refusing.update_roz_only());

    // The refusing builder kept its marks to itself and left no edge behind, so this builder can
    // visit the same atom and meets the same gap.
    SUBSTITUTE making(s.args);
    making.substitute = true;
    making.visit_timing_for_bcm(r.g, DAX_BLOCK_CONTEXT{});
    EXPECT_EQ(making.corners, std::vector<int>{0}) << "corner 1 finds the substitute";
}

TEST(DaxRozBuilder, MissingSourceNodeExemptions)
{
    struct CASE {
        int type;
        int family_code;
        bool strict;
        bool fanout;  // the output drives something
        bool allowed;
    };
    // Strict checks turn the answer for the register from allowed to refused. For the logic cell
    // the family decides first, and within family 15 it comes down to whether the output is in
    // use.
    const CASE cases[] = {
        {KRB_ATOM_FF_ENUM, 25, false, true, true},
        {KRB_ATOM_FF_ENUM, 25, true, true, false},
        {KRB_ATOM_LCELL_COMB_ENUM, 25, true, true, true},   // outside MIRADONTE: always
        {KRB_ATOM_LCELL_COMB_ENUM, 15, true, false, true},  // not connected
        {KRB_ATOM_LCELL_COMB_ENUM, 15, true, true, false},  // connected, no carry chain
    };
    for (const CASE& c : cases) {
        DAX_RBT_SETUP s(false, true, c.family_code);
        if (c.strict) s.f.set("enable_strict_timing_checks", "on");
        auto builder = s.builder();
        KRB_ATOM_NODE* atom = s.atom(c.type, "src");
        KRB_ATOM_ITERM* in = atom->create_iterm_by_type(DB_DATA_A);
        KRB_ATOM_OTERM* out = atom->create_oterm_by_type(DB_REG_OUT);
        KRB_ATOM_NODE* feeder = s.atom(KRB_ATOM_BLACKBOX_ENUM, "feed");
        feeder->create_oterm_by_type(DB_REG_OUT)->insert_fanout(in);
        KRB_ATOM_NODE* sink = s.atom(KRB_ATOM_BLACKBOX_ENUM, "sink");
        KRB_ATOM_ITERM* dst = sink->create_iterm_by_type(DB_DATA_A);
        if (c.fanout) out->insert_fanout(dst);
        // dst is handed over in every row, even where the output does not drive it, so the fanout
        // alone separates the connected case from the unconnected one.
        EXPECT_EQ(dax_missing_source_node_allowed(builder.get(), atom, out, dst), c.allowed)
            << c.type << " family " << c.family_code << " strict " << c.strict;
    }
}

TEST(DaxRozBuilder, InterconnectEdgesOncePerTerminalAndPreRouteSense)
{
    DAX_RBT_SETUP s;
    KRB_ATOM_NODE* a = s.atom(KRB_ATOM_BLACKBOX_ENUM, "a");
    KRB_ATOM_NODE* b = s.atom(KRB_ATOM_BLACKBOX_ENUM, "b");
    KRB_ATOM_OTERM* out = a->create_oterm_by_type(DB_REG_OUT);
    KRB_ATOM_ITERM* in = b->create_iterm_by_type(DB_DATA_C);
    out->insert_fanout(in);
    s.netlist.create_node(0, out);
    ROZ_NODE* in_node = s.netlist.create_node(0, in);
    // Two builders run one after the other on the same netlist. The second knows nothing of the
    // first, so it has to see from the netlist that the input already has its edge.
    s.builder()->build_or_update_roz_netlist({a, b}, nullptr, false);
    s.builder()->build_or_update_roz_netlist({a, b}, nullptr, false);
    EXPECT_EQ(in_node->fanin_edges_size(), 1u) << "a second build connects nothing twice";
    EXPECT_EQ(s.netlist.get_ic_edge_to_iterm(in), in_node->get_fanin_edges()[0]);

    // A source without a node: allowed for a non-strict run, reported when
    // strict; the output of a black box that holds nothing has no source to
    // time, strict or not.
    KRB_ATOM_NODE* c = s.atom(KRB_ATOM_FF_ENUM, "c");
    KRB_ATOM_ITERM* c_in = c->create_iterm_by_type(DB_DATA_C);
    // The register "d" gets no timing node, so the input of c has a node while its source has
    // none.
    s.atom(KRB_ATOM_FF_ENUM, "d")->create_oterm_by_type(DB_REG_OUT)->insert_fanout(c_in);
    s.netlist.create_node(0, c_in);
    KRB_ATOM_NODE* e = s.atom(KRB_ATOM_FF_ENUM, "e");
    KRB_ATOM_ITERM* e_in = e->create_iterm_by_type(DB_DATA_C);
    b->create_oterm_by_type(DB_REG_OUT)->insert_fanout(e_in);
    s.netlist.create_node(0, e_in);
    // Both builds below run strict, so the kind of source makes the difference: a register without
    // a node stops the run, the output of the black box b does not.
    s.f.set("enable_strict_timing_checks", "on");
    EXPECT_NE(dax_test_internal_error([&] { s.builder()->build_or_update_roz_netlist({c}, nullptr, false); }),
              "(returned)");
    EXPECT_EQ(dax_test_internal_error([&] { s.builder()->build_or_update_roz_netlist({e}, nullptr, false); }),
              "(returned)");

    struct CASE {
        int dst_type;
        int port;
        bool inverted;
        int family_code;
        ROZ_UNATENESS_TYPE sense;
    };
    // A negative sense needs three things together: the I/O register as destination, flag bits
    // 0x20 on the input, and family code 25. Each of the other rows lacks one of them and stays
    // positive.
    const CASE cases[] = {
        {KRB_ATOM_BLACKBOX_ENUM, DB_DATA_C, true, 25, ROZ_UNATENESS_POSITIVE},
        {KRB_ATOM_MIRADONTE_IO_REG_ENUM, DB_DATA_C, true, 25, ROZ_UNATENESS_NEGATIVE},
        {KRB_ATOM_MIRADONTE_IO_REG_ENUM, DB_DATA_C, false, 25, ROZ_UNATENESS_POSITIVE},
        {KRB_ATOM_MIRADONTE_IO_REG_ENUM, DB_DATA_C, true, 15, ROZ_UNATENESS_POSITIVE}, // not a clock input
    };
    for (const CASE& k : cases) {
        KRB_ATOM_NODE* dst = s.atom(k.dst_type, "d");
        KRB_ATOM_ITERM* iterm = dst->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(k.port));
        if (k.inverted) iterm->set_flag_bits(0x20);
        EXPECT_EQ(dax_ic_edge_unateness(iterm, out, k.family_code), k.sense) << k.dst_type << " " << k.family_code;
    }
}

TEST(DaxRozBuilder, Io48BuffersAreTimedOnlyByABlockVisit)
{
    snapshot_test::ROUTED_DESIGN design("counter.json", "KVS10");
    ASSERT_NE(design.cmp, nullptr);
    const WAPL_DEVICE* device = design.wapl_chip->get_device();
    // If several tiles match, the last one is taken. If none does, tile stays -1 and the test ends
    // at the assertion, before the value is used as an instance id.
    int tile = -1;
    for (int id : device->get_top_level_instance_ids()) {
        const char* type = WAPL_INSTANCE(design.wapl_chip, id).get_type().cname();
        if (type != nullptr && std::string(type).find("io48tilelvds") != std::string::npos) tile = id;
    }
    ASSERT_GE(tile, 0);
    KRB_ATOM_NETLIST* atoms = design.chip->get_atom_netlist();
    // The atoms are the design's own but the timing netlist is new. Its family code, 45 here and
    // 25 further down, is what separates the two halves of the test.
    ROZ_NETLIST netlist(45);
    DAX_ROZ_BUILDER::ARGS args;
    args.m_netlist = &netlist;
    args.m_facade = design.cmp;
    args.m_atom_netlist = atoms;
    args.m_timing_models = design.models;
    DAX_RBT_BUILDER builder(args);
    std::vector<KRB_ATOM_NODE*> buffers;
    struct CASE {
        int type;
        const char* kind;
    };
    for (const CASE& c : {CASE{KRB_ATOM_KORVEL_IO_IBUF_ENUM, "IBUF"}, CASE{KRB_ATOM_KORVEL_IO_OBUF_ENUM, "OBUF"}}) {
        KRB_ATOM_NODE* buffer = KRB_ATOM_FACTORY::create_node(c.type, false);
        buffer->set_instance_name(std::string("io|") + c.kind);
        atoms->add_node(buffer);
        // Before placement the buffer is in no tile, so in no IO48 tile.
        EXPECT_FALSE(builder.is_io48_related(buffer));
        WAPL_COORDINATE at = device->get_coordinate(tile);
        at.layer = 0;
        J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get();
        // The location table goes by atom id, so it is sized to id + 1 entries before the location
        // of this id is set.
        cfg->set_atom_netlist_size(static_cast<std::uint32_t>(buffer->get_id()) + 1);
        ASSERT_TRUE(cfg->set_location(static_cast<std::uint32_t>(buffer->get_id()), at));
        EXPECT_TRUE(builder.is_io48_related(buffer));
        // The buffer now sits in an IO48 tile and no block visit has timed it. Asking for its
        // timing alone is therefore refused, with its kind, name and id in the text.
        EXPECT_EQ(dax_test_internal_error([&] { builder.build_atom_timing(buffer); }),
                  std::string("IO48 ") + c.kind + " with no Liberty: io|" + c.kind + " ID: " +
                      std::to_string(buffer->get_id()) + "\n");
        buffers.push_back(buffer);
    }

    // Family code 25 on this part lets its logical I/O buffers through, with
    // a banner the first time.
    gen_reset_hack_warnings_for_test();
    MSG_CAPTURE capture;
    ROZ_NETLIST other(25);
    args.m_netlist = &other;
    DAX_RBT_BUILDER rw(args);
    // Both buffers are still placed in the tile, yet the answer is now no, because the netlist's
    // family code has changed. Two questions are asked and a single banner is expected.
    for (KRB_ATOM_NODE* buffer : buffers) EXPECT_FALSE(rw.is_io48_related(buffer));
    EXPECT_EQ(std::count_if(capture.debug_lines.begin(), capture.debug_lines.end(),
                            [](const std::string& line) {
                                return line.find("Hack to allow annotation for RW  logical IO buffs") != std::string::npos;
                            }),
              1);
}

TEST(DaxRozBuilder, InterconnectEdgeLeavesByTheBlockOutputTheRouteTakes)
{
    // The terminal map is reached through a global accessor, so entries that an earlier test left
    // there are removed before a route is added.
    ROZ_RE_TERMINAL_MAP::get().clear();
    DAX_RBT_SETUP s;
    KRB_ATOM_NODE* a = roz_test::add_lcell(s.atoms, "a");
    KRB_ATOM_NODE* b = roz_test::add_lcell(s.atoms, "b");
    KRB_ATOM_NODE* c = roz_test::add_lcell(s.atoms, "c");
    KRB_ATOM_ITERM* to_b = roz_test::connect(a, b);
    KRB_ATOM_ITERM* to_c = roz_test::connect(a, c);
    KRB_ATOM_OTERM* out = a->get_preferred_oterm();
    // a's output leaves its block by ports 9 and 7; b and c take it in by a
    // block port each.
    ROZ_NODE* out_node = s.netlist.create_node(0, out);
    ROZ_NODE* port9 = s.netlist.create_node(2, a->get_id(), "a", "port9");
    ROZ_NODE* port7 = s.netlist.create_node(2, a->get_id(), "a", "port7");
    port9->set_bcm_port_id(9);
    port7->set_bcm_port_id(7);
    // The ports go in as 9 and then 7. The route below leads to 9 while the estimate without a
    // route takes 7, so neither choice can pass for the other.
    s.netlist.add_output_bcm_node(out_node, port9);
    s.netlist.add_output_bcm_node(out_node, port7);
    ROZ_NODE* b_node = s.netlist.create_node(0, to_b);
    ROZ_NODE* c_node = s.netlist.create_node(0, to_c);
    b_node->set_bcm_port_id(1);
    c_node->set_bcm_port_id(1);

    // Only b is routed: its routing element enters through port 9.
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK blc;
    // The net starts at element 100, and 101 is the element that leads to the input of b. Mapping
    // 101 to port 9 below is what ties the route to one of the block's outputs.
    roz_test::route(blc, out, 100, {{101, to_b}});
    KRB_ROUTING_MODEL_TRANSFER_PACKAGE package;
    package.m_blc_network = &blc;
    ROZ_RE_NETWORK_ATOM_MANAGER networks(&s.atoms, package, false, false);
    ROZ_RE_HOP_MANAGER* hops = s.netlist.get_re_hop_manager();
    ASSERT_EQ(hops->create_re_tree(out, networks), 0);
    auto util = std::make_shared<HEP_DEV_MOLP_WAPL_UTIL>(nullptr, nullptr);
    util->set_top_level_ihc_port_id(101, 9);

    auto builder = s.builder();
    builder->set_molp_wapl_util(util);
    // All three atoms are marked as timed by a block visit, although none took place, because the
    // rules on block ports apply to such atoms.
    for (KRB_ATOM_NODE* atom : {a, b, c}) builder->mark_cell_supported(atom->get_id());
    builder->build_or_update_roz_netlist({b}, nullptr, false);
    ASSERT_EQ(b_node->fanin_edges_size(), 1u);
    const ROZ_EDGE* to_b_edge = b_node->get_fanin_edges()[0];
    EXPECT_EQ(s.netlist.get_ic_edge_to_iterm(to_b), to_b_edge);
    EXPECT_EQ(port9->get_fanout_edges().size(), 1u) << "the port the route's gid maps to";
    // The hop found through the edge must be the one found through the terminal, so both ways lead
    // to the same piece of route.
    EXPECT_EQ(hops->get_re_hop_for_edge(to_b_edge), hops->get_hop_for_iterm(to_b));

    // c has no route: two ports and nothing to choose by stops the run.
    const std::string error = dax_test_internal_error([&] { builder->build_or_update_roz_netlist({c}, nullptr, false); });
    EXPECT_NE(error.find("has multiple top-level ports and couldn't determine which one leads to ITERM"),
              std::string::npos)
        << error;
    // The stopped build leaves no edge at the input, so the same atom can be built again with the
    // same builder once pre-route is on.
    EXPECT_EQ(c_node->fanin_edges_size(), 0u);
    // Pre-route the estimate is accepted: the heuristic's port, no hop entry.
    hops->set_pre_route(true);
    builder->build_or_update_roz_netlist({c}, nullptr, false);
    ASSERT_EQ(c_node->fanin_edges_size(), 1u);
    EXPECT_EQ(port7->get_fanout_edges().size(), 1u);
    // An estimated edge has no routed hop behind it, and -1 says so.
    EXPECT_EQ(hops->get_re_hop_for_edge(c_node->get_fanin_edges()[0]), -1);
    EXPECT_FALSE(hops->uses_pre_route_re_hops());
}

TEST(DaxRozBuilder, InterconnectSinkAndSourceRulesOfBlockAtoms)
{
    DAX_RBT_SETUP s;
    // A block-timed sink input without a block port has no timing inside
    // the block: no edge. The same input with a port gets one.
    for (const bool with_port : {false, true}) {
        KRB_ATOM_NODE* a = roz_test::add_lcell(s.atoms, "src");
        KRB_ATOM_NODE* b = roz_test::add_lcell(s.atoms, "dst");
        KRB_ATOM_ITERM* in = roz_test::connect(a, b);
        s.netlist.create_node(0, a->get_preferred_oterm());
        ROZ_NODE* in_node = s.netlist.create_node(0, in);
        if (with_port) in_node->set_bcm_port_id(4);
        auto builder = s.builder();
        // Only the sink is marked. The source has no block port either, but as an unmarked atom it
        // does not need one. In the second half of the test the marks are the other way round.
        builder->mark_cell_supported(b->get_id());
        builder->build_or_update_roz_netlist({b}, nullptr, false);
        EXPECT_EQ(in_node->fanin_edges_size(), with_port ? 1u : 0u) << with_port;
    }
    // A block-timed source leaving its block by no port stops the run.
    KRB_ATOM_NODE* a = roz_test::add_lcell(s.atoms, "lonely");
    KRB_ATOM_NODE* b = roz_test::add_lcell(s.atoms, "reader");
    KRB_ATOM_ITERM* in = roz_test::connect(a, b);
    s.netlist.create_node(0, a->get_preferred_oterm());
    s.netlist.create_node(0, in);
    auto builder = s.builder();
    builder->mark_cell_supported(a->get_id());
    EXPECT_NE(dax_test_internal_error([&] { builder->build_or_update_roz_netlist({b}, nullptr, false); }),
              "(returned)");
    // A null source terminal is an error and not just a "no", while two ordinary logic cells
    // simply give false.
    EXPECT_THROW(dax_is_intra_bcm_buffer_connection(builder.get(), nullptr, in), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_FALSE(dax_is_intra_bcm_buffer_connection(builder.get(), a->get_preferred_oterm(), in))
        << "no buffer at either end";
    EXPECT_THROW(dax_get_atom_bcm_instance_index(nullptr), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(DaxRozBuilderPeriphery, OutputBufferToPadWithJitterAndReservedPads)
{
    DAX_RBT_SETUP s;
    // The LOF interface is reached as a current object from anywhere, so it is set up for this
    // test and reset at the end to keep later tests from seeing its data.
    lof_init_for(25);
    // obuf (data in 9, enable 22) -> pad; the data comes from a logic cell.
    struct DESIGN {
        KRB_ATOM_NODE* obuf;
        KRB_ATOM_NODE* pad;
        KRB_ATOM_OTERM* out;
    };
    // Makes one buffer with its pad. connected decides whether the output drives the pad, reserved
    // is the pad's reserved type, and from_spi feeds the buffer from the SPI block in place of a
    // logic cell. The names repeat between calls, so the designs are told apart by the returned
    // pointers.
    const auto make = [&](bool connected, int reserved, bool from_spi = false) {
        KRB_ATOM_NODE* obuf = s.atom(KRB_ATOM_KORVEL_IO_OBUF_ENUM, "obuf");
        KRB_ATOM_NODE* pad = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, "pad");
        // The SPI block is the active-serial memory interface (chip select out 4824).
        KRB_ATOM_NODE* logic = from_spi ? s.atom(KRB_ATOM_ASMI_BLOCK_ENUM, "asmi") : roz_test::add_lcell(s.atoms, "logic");
        if (from_spi) logic->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4824));
        logic->get_preferred_oterm()->insert_fanout(obuf->create_iterm_by_type(DB_BUFFER_IN));
        obuf->create_iterm_by_type(DB_OUTPUT_ENABLE);
        KRB_ATOM_OTERM* out = obuf->create_oterm_by_type(DB_BUFFER_OUT);
        pad->create_oterm_by_type(DB_PAD_OUT);
        KRB_ATOM_ITERM* pad_in = pad->create_iterm_by_type(DB_PAD_IN);
        if (connected) out->insert_fanout(pad_in);
        // The pad needs a direction bit and a readable reserved type; get_pad_node stops the run
        // when either is lacking, as the last checks of this test show.
        pad->set_bit(KRB_IO_TYPE_OUTPUT);
        lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_RESERVED_TYPE, reserved);
        return DESIGN{obuf, pad, out};
    };

    auto builder = s.builder();
    const DESIGN d = make(true, 0);
    const std::int32_t uncertainty[4] = {15, 15, -15, -15};
    // The uncertainty has to be in the cache before the buffer is built, because building is the
    // step that brings it into the netlist's jitter records.
    builder->get_delay_cache(0)->set_uncertainty_by_oterm(d.out, uncertainty);
    builder->build_output_buffer_timing(d.obuf);
    ROZ_NODE* out_node = s.netlist.get_node_for_oterm(d.out);
    ROZ_NODE* pad_node = s.netlist.get_node_for_oterm(d.pad->get_output_term_by_type(DB_PAD_OUT));
    ASSERT_NE(out_node, nullptr);
    ASSERT_NE(pad_node, nullptr);
    // The two low flag bits give the direction of a pin: 1 for input, 2 for output, and both for a
    // bidirectional one.
    EXPECT_EQ(pad_node->get_flags() & 3u, 2u) << "an output pad";
    EXPECT_EQ(out_node->fanin_edges_size(), 2u) << "data in and output enable";
    ASSERT_EQ(out_node->get_fanout_edges().size(), 1u);
    EXPECT_EQ(out_node->get_fanout_edges()[0]->get_dst_node(), pad_node);
    ROZ_JITTER_INFO_MANAGER::RECORD jitter{};
    ASSERT_TRUE(s.netlist.get_jitter_info_manager().get_jitter_for_node(out_node->get_id(), jitter));
    // The uncertainties 15, 15, -15, -15 shrink to the pair 15 and -15. The second field is the
    // jitter code, 2 for an output buffer and 1 for the input buffer further down.
    EXPECT_EQ(jitter, (ROZ_JITTER_INFO_MANAGER::RECORD{0, 2, 15, -15}));

    // A differential buffer: its second output to a pad of its own shares
    // the data and enable nodes with the first.
    const DESIGN diff = make(true, 0);
    // The second output is added after make has returned but before the build, which must see both
    // outputs in one call.
    KRB_ATOM_OTERM* bar = diff.obuf->create_oterm_by_type(DB_BUFFER_OUT_BAR);
    KRB_ATOM_NODE* bar_pad = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, "pad(n)");
    bar_pad->create_oterm_by_type(DB_PAD_OUT);
    bar->insert_fanout(bar_pad->create_iterm_by_type(DB_PAD_IN));
    bar_pad->set_bit(KRB_IO_TYPE_OUTPUT);
    lof_current_interface()->set_enum_data(bar_pad, LOF_ENUM_IO_RESERVED_TYPE, 0);
    EXPECT_EQ(dax_test_internal_error([&] { builder->build_output_buffer_timing(diff.obuf); }), "(returned)");
    ROZ_NODE* true_node = s.netlist.get_node_for_oterm(diff.out);
    ROZ_NODE* bar_node = s.netlist.get_node_for_oterm(bar);
    ASSERT_NE(true_node, nullptr);
    ASSERT_NE(bar_node, nullptr);
    EXPECT_EQ(true_node->fanin_edges_size(), 2u);
    EXPECT_EQ(bar_node->fanin_edges_size(), 2u);
    // The fanin edges are compared by position, so the two outputs must be wired from the same
    // source nodes and also in the same order.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(true_node->get_fanin_edges()[i]->get_src_node(), bar_node->get_fanin_edges()[i]->get_src_node());

    // Unconnected outputs, and a reserved pad without an SPI block: no edges.
    const DESIGN unconnected = make(false, 0);
    builder->build_output_buffer_timing(unconnected.obuf);
    // An output that drives nothing gets no node at all, not just no edge. The reserved pad below
    // leads to the same result.
    EXPECT_EQ(s.netlist.get_node_for_oterm(unconnected.out), nullptr);
    const DESIGN reserved = make(true, 2);
    builder->build_output_buffer_timing(reserved.obuf);
    EXPECT_EQ(s.netlist.get_node_for_oterm(reserved.out), nullptr);
    EXPECT_EQ(builder->get_pad_node(reserved.pad), nullptr);
    // The same reserved pad fed by the SPI block is timed.
    const DESIGN spi = make(true, 2, true);
    // Makes sure first that the source counts as an SPI block, because the exemption of the
    // reserved pad hangs on that.
    ASSERT_TRUE(krb_is_spiblock(spi.obuf->get_input_term_by_type(DB_BUFFER_IN)->get_source()->get_node()));
    builder->build_output_buffer_timing(spi.obuf);
    ROZ_NODE* spi_out = s.netlist.get_node_for_oterm(spi.out);
    ASSERT_NE(spi_out, nullptr);
    EXPECT_EQ(spi_out->get_fanout_edges().size(), 1u);
    EXPECT_EQ(builder->get_pad_node(spi.pad), s.netlist.get_node_for_oterm(spi.pad->get_output_term_by_type(DB_PAD_OUT)));

    // An input buffer: data in -> buffer out, jitter code 1.
    KRB_ATOM_NODE* ibuf = s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "ibuf");
    KRB_ATOM_ITERM* ibuf_in = ibuf->create_iterm_by_type(DB_DATA);
    KRB_ATOM_OTERM* ibuf_out = ibuf->create_oterm_by_type(DB_BUFFER_OUT);
    builder->get_delay_cache(0)->set_uncertainty_by_oterm(ibuf_out, uncertainty);
    builder->build_input_buffer_timing(ibuf);
    ROZ_NODE* ibuf_node = s.netlist.get_node_for_oterm(ibuf_out);
    ASSERT_NE(ibuf_node, nullptr);
    EXPECT_NE(s.netlist.get_node_for_iterm(ibuf_in)->fanout_edges_find_edge_with_destination(ibuf_node), nullptr);
    ASSERT_TRUE(s.netlist.get_jitter_info_manager().get_jitter_for_node(ibuf_node->get_id(), jitter));
    EXPECT_EQ(jitter, (ROZ_JITTER_INFO_MANAGER::RECORD{0, 1, 15, -15}));

    // A pad without direction bits; an unreadable reserved type.
    KRB_ATOM_NODE* bare = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, "bare");
    bare->create_oterm_by_type(DB_PAD_OUT);
    // The reserved type is read before the direction is looked at: this pad lacks both, and the
    // error speaks of the reserved type. Once that is set to 0, the same call gets as far as the
    // direction.
    EXPECT_NE(dax_test_internal_error([&] { builder->get_pad_node(bare); }).find("LOF_ENUM_IO_RESERVED_TYPE"),
              std::string::npos);
    lof_current_interface()->set_enum_data(bare, LOF_ENUM_IO_RESERVED_TYPE, 0);
    EXPECT_NE(dax_test_internal_error([&] { builder->get_pad_node(bare); }).find("Unsupported IO mode"),
              std::string::npos);
    lof_reset_current();
}

TEST(DaxRozBuilderPeriphery, TerminalKnownToTheBoundaryPortManagerCountsAsConnected)
{
    DAX_RBT_SETUP s;
    KSH_BOUNDARY_PORT_MANAGER* manager = HEP_UTIL::get_boundary_port_manager(true);
    ASSERT_NE(manager, nullptr);
    KRB_ATOM_NODE* a = roz_test::add_lcell(s.atoms, "a");
    KRB_ATOM_OTERM* out = a->get_preferred_oterm();
    // The terminal drives nothing, so a connected answer can only come from the index that the
    // manager is given next.
    ASSERT_FALSE(out->has_fanout(KRB_TRAVERSE::HIERARCHICAL));
    manager->set_bp_index(out, 3);
    struct CASE {
        const char* bp_aware;
        const char* debug;
        bool connected;
        std::size_t lines;
    };
    // With awareness off the answer is false even when debug is on. The message appears only when
    // the manager tipped the answer and debug is on.
    const CASE cases[] = {{"on", "off", true, 0}, {"on", "on", true, 1}, {"off", "on", false, 0}};
    for (const CASE& c : cases) {
        cfg_set_value("a2t_bp_aware", c.bp_aware);
        cfg_set_value("a2t_debug_msgs", c.debug);
        // The capture belongs to the setup and lives through the whole loop. Clearing it makes the
        // count below that of this row alone.
        s.f.capture.debug_lines.clear();
        // The query takes no builder, yet one is made after each change of the settings and kept
        // until the query is done. Keep this order when adding rows.
        const auto builder = s.builder();
        EXPECT_EQ(dax_oterm_is_connected(out), c.connected) << c.bp_aware << c.debug;
        EXPECT_EQ(s.f.count("WUD: treating oterm DB_COMB_OUT on atom " + std::to_string(a->get_id()) +
                            " as connected due to BP fanout (a)"),
                  c.lines)
            << c.bp_aware << c.debug;
    }
    // The last row left awareness off. It is switched on again so that the false answers below are
    // due to the open index and the null pointer and not to the setting.
    cfg_set_value("a2t_bp_aware", "on");
    const auto builder = s.builder();
    manager->set_bp_index(out, KSH_OPEN);
    EXPECT_FALSE(dax_oterm_is_connected(out)) << "a terminal the manager does not know";
    EXPECT_FALSE(dax_oterm_is_connected(nullptr));
}

TEST(DaxRozBuilderPeriphery, FixedAdvancedIoDelaysOnRiseRiseAndFallFallOnly)
{
    DAX_RBT_SETUP s(false, true, DEV_FAMILY_KORVEL);
    auto builder = s.builder();
    KRB_ATOM_NODE* a = roz_test::add_lcell(s.atoms, "a");
    KRB_ATOM_NODE* b = roz_test::add_lcell(s.atoms, "b");
    KRB_ATOM_ITERM* in = roz_test::connect(a, b);
    ROZ_EDGE* edge = s.netlist.create_edge(s.netlist.create_node(0, a->get_preferred_oterm()),
                                           s.netlist.create_node(0, in), in);
    constexpr int X = ROZ_ILLEGAL_DELAY;
    // No family of the shipped descriptions has advanced I/O analysis:
    // nothing is written.
    builder->annotate_io_edge_from_aiot(edge, DB_DATA, a, true);
    int none[8];
    // The edge was created without delays, so a false return shows that the call above wrote
    // nothing.
    EXPECT_FALSE(edge->get_all_delays(builder->get_internal_corner(0), none));

    bool supported = false;
    {
        // The trait scope lives only inside these braces, and so the family is asked, and the edge
        // annotated, before they close.
        const DEV_FAMILY_TRAIT_SCOPE korvel("KORVEL", 98);
        ASSERT_TRUE(korvel.ok());
        supported = ZEB_VALUE_UTILS::is_advanced_io_analysis_supported(DEV_FAMILY_KORVEL);
        builder->annotate_io_edge_from_aiot(edge, DB_DATA, a, true);
    }
    ASSERT_TRUE(supported);
    for (std::size_t c = 0; c < builder->num_corners(); ++c) {
        int all[8];
        ASSERT_TRUE(edge->get_all_delays(builder->get_internal_corner(c), all)) << c;
        // The minimum 0 and the maximum 3000 ps go to RR and FF in both corners. RF and FR must
        // stay illegal and not become 0, because 0 is a real delay.
        EXPECT_EQ(std::vector<int>(all, all + 8), (std::vector<int>{0, X, X, 0, 3000, X, X, 3000})) << c;
    }
}

TEST(DaxRozBuilderPeriphery, BoundaryPortNodes)
{
    DAX_RBT_SETUP s;
    auto builder = s.builder();
    KRB_ATOM_NODE* port = s.atom(KRB_ATOM_BOUNDARY_PORT_ENUM, "bp");
    port->set_bit(KRB_IO_TYPE_INPUT);
    KRB_ATOM_ITERM* in = port->create_iterm_by_type(DB_DATA_IN);
    KRB_ATOM_OTERM* out = port->create_oterm_by_type(DB_PORT_OUT);
    // The call returns the node of the port's input. The node of its output is made as well but
    // has to be looked up by terminal.
    ROZ_NODE* node = builder->create_boundary_port_nodes(port);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node, s.netlist.get_node_for_iterm(in));
    ROZ_NODE* out_node = s.netlist.get_node_for_oterm(out);
    ASSERT_NE(out_node, nullptr);
    EXPECT_NE(node->get_flags() & 0x200000u, 0u);
    EXPECT_NE(out_node->get_flags() & 0x200000u, 0u);
    ROZ_EDGE* edge = node->fanout_edges_find_edge_with_destination(out_node);
    ASSERT_NE(edge, nullptr);
    // The port itself takes no time, so the edge between its two nodes has the delay 0 in all four
    // values, which is different from having no delay.
    EXPECT_EQ(dax_rbt_four(edge, builder->get_internal_corner(0)), (std::vector<int>{0, 0, 0, 0}));

    // An input port feeding a pad's boundary input is the pad's to time.
    KRB_ATOM_NODE* beside = s.atom(KRB_ATOM_BOUNDARY_PORT_ENUM, "bp2");
    beside->set_bit(KRB_IO_TYPE_INPUT);
    KRB_ATOM_NODE* pad = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, "pad");
    beside->create_oterm_by_type(DB_PORT_OUT)->insert_fanout(pad->create_iterm_by_type(DB_PAD_BOUNDARY_IN));
    EXPECT_EQ(builder->create_boundary_port_nodes(beside), nullptr);
    EXPECT_EQ(dax_test_internal_error([&] { builder->create_boundary_port_nodes(pad); }), "krb_node->is_port()");
}

TEST(DaxRozBuilderPeriphery, EdgeCornersAndAdvancedIoDelaysFromBlock)
{
    DAX_RBT_SETUP s(false, true, DEV_FAMILY_KORVEL);
    cfg_set_on("virsk_enable_detailed_timing_flow");
    auto builder = s.builder();
    KRB_ATOM_NODE* ibuf = s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "ibuf");
    KRB_ATOM_ITERM* in = ibuf->create_iterm_by_type(DB_DATA);
    KRB_ATOM_OTERM* out = ibuf->create_oterm_by_type(DB_BUFFER_OUT);
    ROZ_EDGE* edge = s.netlist.create_edge(s.netlist.create_node(0, in), s.netlist.create_node(0, out), nullptr);
    constexpr float X = DAX_RBT_X;

    // Written then read back: delays per corner, sense and detailed graph.
    DAX_EDGE_CORNERS written;
    written.m_unateness = ROZ_UNATENESS_POSITIVE;
    written.m_corners.resize(2);
    written.m_corners[0].m_delays = dax_rbt_ps({10, X, X, 12, 20, X, X, 22});
    written.m_corners[1].m_delays = dax_rbt_ps({5, X, X, 6, 7, X, X, 8});
    KEVO_DETAILED_TIMING_ARC block_arc;
    block_arc.m_label = "BLOCK";
    // With a piece in corner 0 alone, the read below can show that a detailed graph does not spill
    // over into the other corner.
    written.m_corners[0].m_detailed.append_arc(block_arc);
    builder->write_edge_corners(edge, written);
    DAX_EDGE_CORNERS read;
    builder->read_edge_corners(edge, read);
    ASSERT_EQ(read.m_corners.size(), 2u);
    EXPECT_EQ(read.m_unateness, ROZ_UNATENESS_POSITIVE);
    // Only the four transitions that exist are compared with a tolerance, as their values are
    // converted on the way to the edge and back. An absent one, checked after the loop, must
    // return as the exact marker.
    for (int slot : {0, 3, 4, 7}) {
        EXPECT_NEAR(read.m_corners[0].m_delays[slot], written.m_corners[0].m_delays[slot], 1e-15f) << slot;
        EXPECT_NEAR(read.m_corners[1].m_delays[slot], written.m_corners[1].m_delays[slot], 1e-15f) << slot;
    }
    EXPECT_EQ(read.m_corners[0].m_delays[1], X);
    EXPECT_TRUE(read.m_corners[0].m_detailed.exists());
    EXPECT_FALSE(read.m_corners[1].m_detailed.exists());

    // The simulation's record of the buffer in both corners: pin 50 ps,
    // rise 200 ps, fall -10 ps (adds nothing).
    for (std::size_t c = 0; c < builder->num_corners(); ++c) {
        // The cache gets a separate record for each corner, and the test does not delete them
        // after handing them over. The false says that the simulation was not skipped, and 50 is
        // the pin delay.
        auto* record = new DAX_IO_IBUF_AIOT_DELAYS(false, 50);
        record->set_input_delays(200, -10);
        builder->get_delay_cache(c)->set_delays_by_atom(ibuf, record);
    }
    const DEV_FAMILY_TRAIT_SCOPE korvel("KORVEL", 98);
    ASSERT_TRUE(korvel.ok());
    builder->annotate_io_edge_from_block(edge, DB_DATA, DB_BUFFER_OUT, ibuf);
    int ps[8];
    ASSERT_TRUE(edge->get_all_delays(builder->get_internal_corner(0), ps));
    // RR 10 + 250, FF 12 + 50, RF and FR stay absent.
    constexpr int XI = ROZ_ILLEGAL_DELAY;
    // The same amount goes on minimum and maximum. RR gets 50 + 200 = 250, so 10 and 20 become 260
    // and 270. On FF the fall delay of -10 counts as 0, so only the pin's 50 is added, and 12 and
    // 22 become 62 and 72.
    EXPECT_EQ(std::vector<int>(ps, ps + 8), (std::vector<int>{260, XI, XI, 62, 270, XI, XI, 72}));
    const KEVO_DETAILED_TIMING_GRAPH* graph =
        s.netlist.get_detailed_timing_manager(builder->get_internal_corner(0)).find(edge->get_id());
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->get_paths().size(), 1u);
    const auto& steps = graph->get_paths()[0].m_steps;
    // The simulation's part is appended behind the block's piece in the same path and does not
    // open a path of its own.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].m_arc.m_label, "AIOT");
    EXPECT_NEAR(steps[1].m_arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RR], 250e-12f, 1e-15f);
    EXPECT_EQ(steps[1].m_arc.m_delays[KEVO_DETAILED_TIMING_ARC::MAX_RF], KEVO_DETAILED_TIMING_ARC::UNSET)
        << "a positive edge keeps no inverting transfer of the simulation";

    // An atom without a record keeps its block timing.
    KRB_ATOM_NODE* other = s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "other");
    builder->annotate_io_edge_from_block(edge, DB_DATA, DB_BUFFER_OUT, other);
    ASSERT_TRUE(edge->get_all_delays(builder->get_internal_corner(0), ps));
    // 260 is the value from before the call: without a record nothing is added to the edge and
    // nothing is taken from it.
    EXPECT_EQ(ps[0], 260);

    // The arc form copies every corner and takes the first corner's sense.
    DAX_EDGE_CORNERS from_arc;
    // Both corners have delays on RF and FR alone: a rising input gives a falling output and the
    // reverse, which makes the sense negative.
    dax_arc_corners(dax_rbt_arc(0, dax_rbt_ps({X, 1, 2, X, X, 3, 4, X}), dax_rbt_ps({X, 1, 1, X, X, 1, 1, X})),
                    from_arc);
    EXPECT_EQ(from_arc.m_corners.size(), 2u);
    EXPECT_EQ(from_arc.m_unateness, ROZ_UNATENESS_NEGATIVE);
}

TEST(DaxRozBuilderPeriphery, SetEdgeDelaysReplacesOneCorner)
{
    DAX_RBT_SETUP s;
    auto builder = s.builder();
    ROZ_NODE* a = s.netlist.create_node("a");
    ROZ_NODE* b = s.netlist.create_node("b");
    ROZ_EDGE* edge = s.netlist.create_edge(a, b, nullptr);
    // The edge starts out negative, so the positive sense found at the end can only come from
    // set_edge_delays.
    edge->set_unateness(ROZ_UNATENESS_NEGATIVE);
    const int before[8] = {1, 1, 1, 1, 2, 2, 2, 2};
    edge->set_or_add_all_delays(before, builder->get_internal_corner(0), false);
    edge->set_or_add_all_delays(before, builder->get_internal_corner(1), false);
    // The last argument is the position of the corner in the builder, while the reads below use
    // its internal number. The -40e-12 s come back as -40 in all eight slots, so the old values
    // are replaced: adding would have left 1 - 40 = -39.
    builder->set_edge_delays(a, b, DAX_TRANSITION_DELAYS::all(-40e-12f), 1);
    int ps[8];
    ASSERT_TRUE(edge->get_all_delays(builder->get_internal_corner(1), ps));
    EXPECT_EQ(std::vector<int>(ps, ps + 8), std::vector<int>(8, -40));
    ASSERT_TRUE(edge->get_all_delays(builder->get_internal_corner(0), ps));
    EXPECT_EQ(ps[0], 1) << "the other corner stays";
    EXPECT_EQ(edge->get_unateness(), ROZ_POS_UNATE);
    EXPECT_EQ(s.f.count("feedback_comp_delay-> max=-40.000 ps, min=-40.000 ps"), 1u);
    // The edge is looked up by direction. There is one from a to b and none from b to a, so the
    // swapped call stops.
    EXPECT_EQ(dax_test_internal_error([&] { builder->set_edge_delays(b, a, DAX_TRANSITION_DELAYS::all(0), 0); }),
              "edge != NULL");
}

TEST(DaxRozBuilderPeriphery, MiradonteIoEdgesTakeTheAtomsSense)
{
    DAX_RBT_SETUP s(false, true, DEV_FAMILY_MIRADONTE, "MDS20");
    auto builder = s.builder();
    const DEV_FAMILY_TRAIT_SCOPE miradonte("MIRADONTE", 98);
    ASSERT_TRUE(miradonte.ok());
    KRB_ATOM_NODE* ibuf = s.atom(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "ibuf");
    KRB_ATOM_ITERM* in = ibuf->create_iterm_by_type(DB_DATA);
    KRB_ATOM_OTERM* out = ibuf->create_oterm_by_type(DB_BUFFER_OUT);
    ROZ_EDGE* edge = s.netlist.create_edge(s.netlist.create_node(0, in), s.netlist.create_node(0, out), nullptr);
    builder->annotate_io_edge_from_aiot(edge, DB_DATA, DB_BUFFER_OUT, ibuf, true);
    EXPECT_EQ(edge->get_unateness(), ROZ_POS_UNATE);
    // The sense follows the inversion of the atom's input at the time of the call, so annotating
    // the same edge again changes it from positive to negative.
    in->set_invert();
    builder->annotate_io_edge_from_aiot(edge, DB_DATA, DB_BUFFER_OUT, ibuf, true);
    EXPECT_EQ(edge->get_unateness(), ROZ_NEG_UNATE);

    // An input buffer whose simulation was skipped answers its pin delay
    // alone on this family.
    auto* skipped = new DAX_IO_IBUF_AIOT_DELAYS(true, 70);
    builder->get_delay_cache(0)->set_delays_by_atom(ibuf, skipped);
    // Slot 4 is the RR maximum. No input delays were set on this record, so the 70 is the pin
    // delay and nothing else.
    EXPECT_EQ(builder->get_delay_cache(0)->get_delays_by_atom(ibuf, DB_DATA)[4], 70);
}

TEST(DaxRozBuilderPeriphery, TopLevelBoundaryPortsAndPads)
{
    DAX_RBT_SETUP s;
    lof_init_for(25);
    // Switched on before the builder is made. With it, a port in front of a pad gets a node; in
    // the BoundaryPortNodes test, which leaves the setting alone, the call answers null for such a
    // port.
    cfg_set_on("dax_create_top_level_boundary_ports");
    auto builder = s.builder();
    // bp_in -> pad (boundary in); pad (boundary out) -> bp_out.
    KRB_ATOM_NODE* bp_in = s.atom(KRB_ATOM_BOUNDARY_PORT_ENUM, "bp_in");
    bp_in->set_bit(KRB_IO_TYPE_INPUT);
    KRB_ATOM_ITERM* bp_in_in = bp_in->create_iterm_by_type(DB_DATA_IN);
    KRB_ATOM_OTERM* bp_in_out = bp_in->create_oterm_by_type(DB_PORT_OUT);
    KRB_ATOM_NODE* pad = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, "pad");
    pad->set_bit(KRB_IO_TYPE_BIDIR);
    KRB_ATOM_OTERM* pad_out = pad->create_oterm_by_type(DB_PAD_OUT);
    KRB_ATOM_ITERM* pad_in = pad->create_iterm_by_type(DB_PAD_IN);
    KRB_ATOM_ITERM* boundary_in = pad->create_iterm_by_type(DB_PAD_BOUNDARY_IN);
    KRB_ATOM_OTERM* boundary_out = pad->create_oterm_by_type(DB_PAD_BOUNDARY_OUT);
    bp_in_out->insert_fanout(boundary_in);
    lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_RESERVED_TYPE, 0);

    // The top input port: an input-only boundary node and no input-side edge.
    ROZ_NODE* port_node = builder->create_boundary_port_nodes(bp_in);
    ASSERT_NE(port_node, nullptr);
    EXPECT_EQ(port_node, s.netlist.get_node_for_oterm(bp_in_out));
    EXPECT_EQ(port_node->get_kind(), 2);
    // The flags are compared as a whole and not by mask: the boundary bit and the input bit must
    // be there and no other bit.
    EXPECT_EQ(port_node->get_flags(), 0x200000u | 1u);
    EXPECT_EQ(port_node->get_instance_name(), "bp_in");
    EXPECT_EQ(s.netlist.get_node_for_iterm(bp_in_in), nullptr);

    // The pad's boundary pair: boundary in -> pad out, pad in -> boundary out.
    ROZ_NODE* pad_node = builder->get_pad_node(pad);
    ASSERT_NE(pad_node, nullptr);
    // For this bidirectional pad the answer is the node of the pad's input terminal, whereas the
    // output pads in the other tests are known by the node of their output terminal.
    EXPECT_EQ(pad_node, s.netlist.get_node_for_iterm(pad_in));
    ASSERT_NE(s.netlist.get_node_for_iterm(boundary_in), nullptr);
    EXPECT_NE(s.netlist.get_node_for_iterm(boundary_in)->fanout_edges_find_edge_with_destination(
                  s.netlist.get_node_for_oterm(pad_out)),
              nullptr);
    EXPECT_NE(pad_node->fanout_edges_find_edge_with_destination(s.netlist.get_node_for_oterm(boundary_out)), nullptr);
    lof_reset_current();
}

TEST(DaxRozBuilderPeriphery, PadBesideABoundaryPortTakesItsName)
{
    DAX_RBT_SETUP s;
    lof_init_for(25);
    auto builder = s.builder();
    // beyond is the atom that the pad's boundary output drives. It decides whether the pad takes
    // the name of a port or counts as an illegal connection.
    const auto make_pad = [&](const std::string& name, KRB_ATOM_NODE* beyond) {
        KRB_ATOM_NODE* pad = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, name);
        pad->set_bit(KRB_IO_TYPE_OUTPUT);
        KRB_ATOM_OTERM* out = pad->create_oterm_by_type(DB_PAD_OUT);
        out->set_instance_name(name + "~pad_out");
        pad->create_oterm_by_type(DB_PAD_BOUNDARY_OUT)->insert_fanout(beyond->create_iterm_by_type(DB_DATA_IN));
        lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_RESERVED_TYPE, 0);
        return pad;
    };
    KRB_ATOM_NODE* port = s.atom(KRB_ATOM_BOUNDARY_PORT_ENUM, "top|bp");
    KRB_ATOM_NODE* pad = make_pad("pad", port);
    ROZ_NODE* node = builder->get_pad_node(pad);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->get_kind(), 2);
    // The name comes from the boundary port beyond the pad; neither the atom's own name "pad" nor
    // the terminal's name "pad~pad_out" is used.
    EXPECT_EQ(node->get_instance_name(), "top|bp");
    EXPECT_EQ(node->get_flags() & 3u, 2u);
    // get_pad_node has already made the boundary node of this terminal, so asking for another must
    // stop the run instead of replacing the first.
    EXPECT_NE(dax_test_internal_error([&] { builder->create_boundary_oterm_node(pad->get_output_term_by_type(DB_PAD_OUT)); }),
              "(returned)")
        << "a second boundary node for the terminal";

    KRB_ATOM_NODE* logic = roz_test::add_lcell(s.atoms, "logic");
    KRB_ATOM_NODE* wrong = make_pad("wrong", logic);
    const std::string error = dax_test_internal_error([&] { builder->get_pad_node(wrong); });
    // Only the beginning of the text and the destination line are compared, so the details between
    // and after them may change without breaking the test.
    EXPECT_EQ(error.rfind("Found an ILLEGAL connection in the ATOM NETLIST:\n\tSource ATOM:wrong\n", 0), 0u) << error;
    EXPECT_NE(error.find("Destination ATOM:logic\n"), std::string::npos) << error;
    lof_reset_current();
}

TEST(DaxRozBuilderPeriphery, VirtualPinNodes)
{
    DAX_RBT_SETUP s;
    s.atoms.set_namespace(s.f.cmp->get_cap_inst()); // pins' names carry their direction
    auto builder = s.builder();
    // A pin with a data output, driven from a logic cell.
    const auto make_pin = [&](const std::string& name, unsigned name_flag) {
        KRB_ATOM_NODE* pin = s.atom(KRB_ATOM_KORVEL_IO_PAD_ENUM, name);
        KRB_ATOM_OTERM* out = pin->create_oterm_by_type(DB_COMB_OUT);
        out->set_instance_name(name + "~out");
        KRB_ATOM_ITERM* in = pin->create_iterm_by_type(DB_DATA_IN);
        roz_test::add_lcell(s.atoms, name + "_src")->get_preferred_oterm()->insert_fanout(in);
        KRB_ATOM_OTERM* preferred = pin->get_preferred_oterm();
        preferred->set_instance_name(name + "~preferred");
        // The direction is a flag on the name of the preferred terminal, so the name has to be set
        // before the flag. With 0 the pin stays without a direction, which the "vnone" pin uses to
        // bring on the error.
        if (name_flag != 0) preferred->get_instance_name()->get_flags().set_flag(name_flag);
        return pin;
    };
    KRB_ATOM_NODE* input = make_pin("vin", ZAL_INSTANCE_NAME_FLAG::INPUT_PIN);
    ROZ_NODE* in_node = builder->get_virtual_pin_node(input);
    ASSERT_NE(in_node, nullptr);
    EXPECT_EQ(in_node, s.netlist.get_node_for_oterm(input->get_output_term_by_type(DB_COMB_OUT)));
    EXPECT_EQ(in_node->get_flags() & 3u, 1u);
    // The pin's input terminal is driven by a logic cell, and still no edge leads into the node:
    // for an input pin the direction flag counts and not the wiring.
    EXPECT_EQ(in_node->fanin_edges_size(), 0u);

    KRB_ATOM_NODE* bidir = make_pin("vbi", ZAL_INSTANCE_NAME_FLAG::BIDIR_PIN);
    ROZ_NODE* driven = builder->get_virtual_pin_node(bidir);
    ROZ_NODE* out_node = s.netlist.get_node_for_oterm(bidir->get_output_term_by_type(DB_COMB_OUT));
    ASSERT_NE(out_node, nullptr);
    EXPECT_EQ(out_node->get_flags() & 3u, 3u);
    EXPECT_EQ(driven, s.netlist.get_node_for_iterm(bidir->get_input_term_by_type(DB_DATA_IN)))
        << "the input's node, made here, is the answer";
    EXPECT_NE(driven->fanout_edges_find_edge_with_destination(out_node), nullptr);

    EXPECT_EQ(dax_test_internal_error([&] { builder->get_virtual_pin_node(make_pin("vnone", 0)); }),
              "Found a virtual pin without input/output flags on the preferred iname!!!");
    EXPECT_EQ(dax_test_internal_error([&] { builder->get_virtual_pin_node(roz_test::add_lcell(s.atoms, "l")); }),
              "!krb_node->is_pin()");
}
