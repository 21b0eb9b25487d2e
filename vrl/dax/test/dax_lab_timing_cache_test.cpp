// The LAB timing cache: arcs of single logic cells and registers from the
// fast delay data, its refusals and counts.
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_thr/thr_mutex.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_intent_instance.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_parallel_for.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_lab_timing_cache.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl_roz/roz_netlist.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Marks a transfer that has no delay. The tests compare it exactly, while real delays are compared
// with a tolerance.
constexpr float DAX_LTCT_X = DAX_ILLEGAL_DELAY;

// A builder without family timing of its own: both overrides are stubs, so no atom counts as
// already timed by the family.
class DAX_LTCT_BUILDER : public DAX_ROZ_BUILDER {
public:
    using DAX_ROZ_BUILDER::DAX_ROZ_BUILDER;
    void update_family_timing_for_atom(KRB_ATOM_NODE*) override {}
    bool has_family_timing(const KRB_ATOM_NODE*) const override { return false; }
};

// A compile of a part with two corners, a timing netlist, a builder and the
// cache over the same corners.
struct DAX_LTCT_SETUP {
    // The order matters: the family's interface is set up and the switches are reloaded before the
    // builder and the cache are made. args holds pointers to members of this object, so they must
    // stay where they are for as long as the builder is used.
    explicit DAX_LTCT_SETUP(const std::string& part = "KVS10", int family = 25) : f(part), netlist(family)
    {
        lof_init_for(family);
        DAX_LAB_TIMING_CACHE::reload_switches_for_test();
        args.m_netlist = &netlist;
        args.m_facade = f.cmp;
        args.m_atom_netlist = &atoms;
        // The slow model comes first, which makes corner(0) the slow corner in the tests below.
        args.m_timing_models = {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)};
        args.m_routing_in_scope = true;
        builder = std::make_unique<DAX_LTCT_BUILDER>(args);
        // The cache reaches the builder through this pair, and the mutex is the lock that blocks
        // share. A test that replaces the builder has to update the pointer.
        sink = DAX_ROZ_BUILDER_CONTEXT{builder.get(), &mutex};
        cache = std::make_unique<DAX_LAB_TIMING_CACHE>(args.m_timing_models, f.chip);
    }
    ~DAX_LTCT_SETUP() { lof_reset_current(); }

    // The name appears in error messages and in the sorted netlist text, so tests that check those
    // choose it with care.
    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(type, false);
        made->set_instance_name(name);
        atoms.add_node(made);
        return made;
    }
    // A used input of the atom driven by a new logic cell.
    KRB_ATOM_ITERM* drive(KRB_ATOM_NODE* atom, int port_type)
    {
        // The counter gives every driver a new name, so several inputs of one atom never share a
        // source by accident.
        KRB_ATOM_NODE* source = atom_with_output("src" + std::to_string(++m_sources));
        KRB_ATOM_ITERM* iterm = atom->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(port_type));
        source->get_preferred_oterm()->insert_fanout(iterm);
        // An input needs both a driver and this mark to count as used here; tests that want an
        // unconnected clock create the terminal directly and skip this helper.
        iterm->set_used(true);
        return iterm;
    }
    KRB_ATOM_NODE* atom_with_output(const std::string& name)
    {
        // The generic cell type serves only as a source or sink around the atom under test. The
        // refusal test shows that the cache does not take this type itself.
        KRB_ATOM_NODE* a = atom(KRB_ATOM_LCELL_COMB_ENUM, name);
        a->create_oterm_by_type(DB_COMB_OUT);
        return a;
    }
    // An output of the atom that feeds a new sink.
    KRB_ATOM_OTERM* load(KRB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE type)
    {
        KRB_ATOM_OTERM* out = atom->create_oterm_by_type(type);
        // The sink's input is created but not marked as used, which is enough to give the output a
        // fanout.
        out->insert_fanout(atom_with_output("sink" + std::to_string(++m_sources))->create_iterm_by_type(DB_DATA_A));
        return out;
    }
    // A LUT of the type: inputs A and B driven, the output loaded; mask
    // "A and not B" over six inputs.
    KRB_ATOM_NODE* lut(int type, const std::string& name)
    {
        KRB_ATOM_NODE* l = atom(type, name);
        drive(l, DB_DATA_A);
        drive(l, DB_DATA_B);
        load(l, DB_COMB_OUT);
        // Bit i of the mask is the output for input pattern i, with A as bit 0 and B as bit 1.
        // Patterns 1 and 5 are set while 0, 2 and 3 are clear, so inputs C to F have no influence.
        std::uint64_t mask = 0;
        for (unsigned i = 0; i < 64; ++i)
            if ((i & 1) && !(i & 2)) mask |= std::uint64_t(1) << i;
        l->set_sum_lutmask(KRB_LUTMASK(6, mask), false);
        return l;
    }
    // A register with a driven clock and data input and a loaded output.
    KRB_ATOM_NODE* reg(int type, const std::string& name, bool pipelining = false)
    {
        // With pipelining set, the atom carries the mark that makes the cache choose other cells;
        // everything else about it stays the same.
        KRB_ATOM_NODE* r = atom(type, name);
        drive(r, DB_CLK);
        drive(r, DB_DATA_IN);
        load(r, DB_REG_OUT);
        if (pipelining) r->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
        return r;
    }
    static BLIX block(const std::string& type) { return BLIX::use(BLIX::use_namespace("dax_ltct"), type); }

    // Declared first and so destroyed last. The cache is declared after it, which lets the cache's
    // closing report still reach the fixture's capture.
    DAX_FIXTURE f;
    KRB_ATOM_NETLIST atoms;
    ROZ_NETLIST netlist;
    DAX_ROZ_BUILDER::ARGS args;
    THR_MUTEX mutex;
    std::unique_ptr<DAX_LTCT_BUILDER> builder;
    DAX_ROZ_BUILDER_CONTEXT sink;
    std::unique_ptr<DAX_LAB_TIMING_CACHE> cache;

private:
    // Shared by drivers and sinks, so the numbers run on across both, as in src1, src2, sink3.
    int m_sources = 0;
};

// The arcs of a graph by type, with their ends' terminals.
struct DAX_LTCT_ARC {
    // Compared with the KEVO_PHYSICAL_EDGE_ constants. The arc is held by value, so an entry keeps
    // its delays independently of the graph.
    int type;
    const KRB_ATOM_ITERM* from;
    const KRB_ATOM_OTERM* to;
    DAX_ATOM_TIMING_ARC arc;
};
// Keeps the order of the graph's edges. Tests that use arcs[0] and arcs[1] rely on the arc of
// input A coming before that of B.
std::vector<DAX_LTCT_ARC> dax_ltct_arcs(const DAX_ATOM_TIMING_GRAPH& g)
{
    std::vector<DAX_LTCT_ARC> arcs;
    for (std::int32_t e : g.edges())
        arcs.push_back({g.arc(e).get_type(), g.node(g.edge_src(e)).get_iterm(), g.node(g.edge_dst(e)).get_oterm(),
                        g.arc(e)});
    return arcs;
}

} // namespace

TEST(DaxLabTimingCache, LutArcsFromTheCellDelaysOfEachInput)
{
    // The default part and family give the Korvel LUT type used here; the Miradonte tests pass
    // their own.
    DAX_LTCT_SETUP s;
    ASSERT_EQ(s.cache->num_models(), 2u);
    KRB_ATOM_NODE* lut = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut");
    s.drive(lut, DB_DATA_C); // the mask ignores C
    DAX_ATOM_TIMING_GRAPH g;
    ASSERT_EQ(s.cache->build_atom_arcs(lut, g), DAX_LAB_TIMING_CACHE::STATUS_OK);
    const auto arcs = dax_ltct_arcs(g);
    // Fatal, because the lines below index both arcs.
    ASSERT_EQ(arcs.size(), 2u) << "no arc for the ignored input";
    // Input A (cell 0 at the slow corner's scale 1): positive, RR and FF.
    EXPECT_EQ(arcs[0].type, KEVO_PHYSICAL_EDGE_SYNC);
    EXPECT_EQ(arcs[0].from, lut->get_input_term_by_type(DB_DATA_A));
    EXPECT_EQ(arcs[0].to, lut->get_output_term_by_type(DB_COMB_OUT));
    const DAX_TRANSITION_DELAYS& a = arcs[0].arc.corner(0);
    // The first four entries are minimum delays and the last four maximum ones; in each half RR
    // comes first and FF last. The two middle entries stay illegal because a positive input has no
    // inverting transfer.
    const float expect_a[8] = {120, DAX_LTCT_X, DAX_LTCT_X, 119, 180, DAX_LTCT_X, DAX_LTCT_X, 178};
    for (int i = 0; i < 8; ++i) {
        if (expect_a[i] == DAX_LTCT_X) EXPECT_EQ(a[i], DAX_LTCT_X) << i;
        else EXPECT_NEAR(a[i], expect_a[i] * 1e-12f, 1e-16f) << i;
    }
    // Input B (cell 1): negative, the inverting transfers only.
    const DAX_TRANSITION_DELAYS& b = arcs[1].arc.corner(0);
    // The mask output falls when B rises, so the non-inverting transfer has no delay.
    EXPECT_EQ(b[DAX_TRANSITION_DELAYS::MIN_RR], DAX_LTCT_X);
    EXPECT_NEAR(b[DAX_TRANSITION_DELAYS::MAX_RF], 73e-12f, 1e-16f);
    EXPECT_EQ(arcs[1].arc.size(), 2u) << "a record per corner";

    // Handed to the builder: the timing netlist gets the cell edges.
    ASSERT_TRUE(s.cache->get_cell_timing_for_bcm(s.sink, {lut}, DAX_LTCT_SETUP::block("la_lab"), false));
    ROZ_NODE* in_a = s.netlist.get_node_for_iterm(lut->get_input_term_by_type(DB_DATA_A));
    ASSERT_NE(in_a, nullptr);
    EXPECT_EQ(in_a->fanout_edges_size(), 1u);
    // An input that the mask ignores gets no node at all, not merely a node without edges.
    EXPECT_EQ(s.netlist.get_node_for_iterm(lut->get_input_term_by_type(DB_DATA_C)), nullptr);
    // Only one success although arcs were built twice: build_atom_arcs leaves the counters alone.
    EXPECT_EQ(s.cache->get_count(DAX_LAB_TIMING_CACHE::STATUS_OK), 1u);
}

TEST(DaxLabTimingCache, LutDelaysOfThePhysicalInputWhenAsked)
{
    // Input A routed to the LUT's physical input D (cell 3, max RR 91 ps);
    // the mask still makes A positive.
    struct CASE {
        // Value of the switch that decides whether the usage of an input selects its cell.
        const char* map_inputs;
        int usage;
        // Expected maximum rise-to-rise delay of input A in picoseconds: 180 is its own cell's, 91
        // that of physical input D.
        float max_rr_ps;
    };
    const CASE cases[] = {
        {"off", DB_DATA_D, 180},
        {"on", DB_DATA_D, 91},
        {"on", DB_CLK, 180}, // a usage that names no LUT input: the logical one
    };
    for (const CASE& c : cases) {
        DAX_LTCT_SETUP s;
        cfg_set_value("dax_use_j4h4_to_map_inputs", c.map_inputs);
        // The setup has already loaded the switches, so a value set afterwards takes effect only
        // through another reload.
        DAX_LAB_TIMING_CACHE::reload_switches_for_test();
        KRB_ATOM_NODE* lut = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut");
        // Only the physical usage changes. The terminal stays input A, and its logical place in
        // the mask is what decides the polarity.
        lut->get_input_term_by_type(DB_DATA_A)->set_usage_as(static_cast<DB_INPUT_PORT_TYPE>(c.usage));
        DAX_ATOM_TIMING_GRAPH g;
        ASSERT_EQ(s.cache->build_atom_arcs(lut, g), DAX_LAB_TIMING_CACHE::STATUS_OK);
        const auto arcs = dax_ltct_arcs(g);
        ASSERT_EQ(arcs.size(), 2u);
        EXPECT_NEAR(arcs[0].arc.corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], c.max_rr_ps * 1e-12f, 1e-16f)
            << c.map_inputs << " " << c.usage;
        // Still no inverting transfer, whichever cell the delay came from.
        EXPECT_EQ(arcs[0].arc.corner(0)[DAX_TRANSITION_DELAYS::MAX_RF], DAX_LTCT_X);
    }
    // The cache keeps the switch values outside any single setup, so they are loaded afresh once
    // the last one is gone.
    DAX_LAB_TIMING_CACHE::reload_switches_for_test();
}

// On this family a second cell follows the LUT's own. Its delay is added transfer by transfer, so
// the polarity of each input is kept.
TEST(DaxLabTimingCache, MiradonteLutOutputsTakeCell103InSeries)
{
    DAX_LTCT_SETUP s("MDS20", 15);
    KRB_ATOM_NODE* lut = s.lut(KRB_ATOM_MIRADONTE_LCELL_COMB_ENUM, "lut");
    DAX_ATOM_TIMING_GRAPH g;
    ASSERT_EQ(s.cache->build_atom_arcs(lut, g), DAX_LAB_TIMING_CACHE::STATUS_OK);
    const auto arcs = dax_ltct_arcs(g);
    ASSERT_EQ(arcs.size(), 2u);
    // Cell 0 max RR 180 ps, then cell 103 (positive) max RR 61 ps.
    EXPECT_NEAR(arcs[0].arc.corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 241e-12f, 1e-15f);
    EXPECT_EQ(arcs[0].arc.corner(0)[DAX_TRANSITION_DELAYS::MAX_RF], DAX_LTCT_X);
    // The mask's negative input B: cell 1 max RF 73 ps, then 103's FF 66 ps.
    EXPECT_NEAR(arcs[1].arc.corner(0)[DAX_TRANSITION_DELAYS::MAX_RF], 139e-12f, 1e-15f);
    EXPECT_EQ(arcs[1].arc.corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], DAX_LTCT_X);
}

TEST(DaxLabTimingCache, TheLabBlocksOfBothPartsAreCacheBlocks)
{
    // The LAB and MLAB blocks of the parts' configuration-bit models carry
    // the block types the cache takes.
    const struct {
        const char* part;
        int family;
        int lut_type;
    } parts[] = {{"KVS10", 25, KRB_ATOM_KORVEL_LCELL_COMB_ENUM}, {"MDS20", 47, KRB_ATOM_MIRADONTE_LCELL_COMB_ENUM}};
    // An empty block bundle: the hand-over's port checks find no clock
    // multiplexers.
    struct BUNDLE {
        // Passes the address of its own member to the singleton. The singleton is destroyed in the
        // destructor's body, before that member goes, and the object outlives every setup made in
        // the loop.
        BUNDLE() { WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr, nullptr, &ports)); }
        ~BUNDLE() { WAPL_BUNDLE_SINGLETON::destroy_instance(); }
        J4H4_PORT_MAP_DB ports;
    } bundle;
    for (const auto& p : parts) {
        DAX_LTCT_SETUP s(p.part, p.family);
        const WAPL_DEVICE* device = WAPL_DEVICE::get_device(p.part);
        ASSERT_NE(device, nullptr) << p.part;
        // A set, since a device has many instances of the same type and only the distinct names
        // matter.
        std::set<std::string> labs;
        for (const int id : device->get_top_level_instance_ids()) {
            const std::string type = device->get_intent_instance(id).get_type().cname();
            if (type.find("lab") != std::string::npos) labs.insert(type);
        }
        // An exact comparison: a missing block type fails, and so does another one whose name
        // contains "lab".
        EXPECT_EQ(labs, (std::set<std::string>{"la_lab", "la_mlab"})) << p.part;
        for (const std::string& type : labs)
            EXPECT_TRUE(s.cache->get_cell_timing_for_bcm(s.sink, {s.lut(p.lut_type, "lut_" + type)},
                                                         DAX_LTCT_SETUP::block(type), false))
                << p.part << " " << type;
    }
}

TEST(DaxLabTimingCache, RefusalsCountedByStatusAndBlockType)
{
    DAX_LTCT_SETUP s;
    using C = DAX_LAB_TIMING_CACHE;
    KRB_ATOM_NODE* lut = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut");
    // A LUT that would be accepted, were it not for the carry output added next.
    KRB_ATOM_NODE* adder = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "adder");
    s.load(adder, DB_CARRY_OUT);
    KRB_ATOM_NODE* unclocked = s.atom(KRB_ATOM_KORVEL_FF_ENUM, "unclocked");
    // The clock terminal exists but has no driver and is not marked as used, which sets this
    // register apart from those made by reg().
    unclocked->create_iterm_by_type(DB_CLK);
    s.load(unclocked, DB_REG_OUT);
    KRB_ATOM_NODE* generic = s.lut(KRB_ATOM_LCELL_COMB_ENUM, "generic");
    struct CASE {
        std::vector<KRB_ATOM_NODE*> atoms;
        const char* block;
        int status;
    };
    // The cases also fix which check wins. The first list contains the generic atom but is refused
    // for its length, and the last shows that "cw_la_lab" passes the block check, since the atom's
    // type is what is refused.
    const CASE cases[] = {
        {{lut, generic}, "la_lab", C::STATUS_TOO_MANY_ATOMS},
        {{lut}, "m20k", C::STATUS_UNSUPPORTED_BCM},
        {{adder}, "la_lab", C::STATUS_UNSUPPORTED_LUT_MODE},
        {{unclocked}, "la_mlab", C::STATUS_UNSUPPORTED_FF_MODE},
        {{generic}, "cw_la_lab", C::STATUS_UNSUPPORTED_ATOM_TYPE},
    };
    for (const CASE& c : cases) {
        const std::uint32_t before = s.cache->get_count(c.status);
        // Comparing with the count from before the call ties the increase to this case alone.
        EXPECT_FALSE(s.cache->get_cell_timing_for_bcm(s.sink, c.atoms, DAX_LTCT_SETUP::block(c.block), false))
            << C::status_text(c.status);
        EXPECT_EQ(s.cache->get_count(c.status), before + 1) << C::status_text(c.status);
    }
    // An empty list returns false without being counted. Five refusals and the success below make
    // the six calls in the report, although seven calls were made.
    EXPECT_FALSE(s.cache->get_cell_timing_for_bcm(s.sink, {}, DAX_LTCT_SETUP::block("la_lab"), false));
    EXPECT_EQ(s.netlist.get_num_nodes(), 0u) << "nothing written";
    EXPECT_TRUE(s.cache->get_cell_timing_for_bcm(s.sink, {lut}, DAX_LTCT_SETUP::block("la_lab"), false));

    // Destroying the cache writes the closing report that the lines below search.
    s.cache.reset();
    const auto& lines = s.f.capture.debug_lines;
    // Gives the index of the first line that contains the text, or the number of lines when there
    // is none, so that two results can be compared for order.
    const auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
               lines.begin();
    };
    EXPECT_EQ(s.f.count("Closing LAB timing cache: 6 calls, 1 successful"), 1u);
    EXPECT_EQ(s.f.count("                Too many atoms\t1"), 1u);
    // Once there is a failure, the report lists a status with a count of zero too.
    EXPECT_EQ(s.f.count("                  Missing Data\t0"), 1u);
    // The two for "la_lab" are the list of two atoms and the adder. Lines by block type must come
    // after their heading.
    EXPECT_LT(at("Failures by block type:"), at("                        la_lab\t2"));
    EXPECT_EQ(s.f.count("                          m20k\t1"), 1u);
}

TEST(DaxLabTimingCache, ClosingReportWithoutFailuresHasNoStatusLines)
{
    DAX_LTCT_SETUP s;
    // The builder shares the cache: the report comes when the last holder lets go.
    s.builder->set_lab_timing_cache(std::shared_ptr<DAX_LAB_TIMING_CACHE>(s.cache.release()));
    // Handing the cache over must not close it. Without this check, a report written too early
    // would still satisfy the count below.
    EXPECT_EQ(s.f.count("Closing LAB timing cache"), 0u);
    s.builder->set_lab_timing_cache(nullptr);
    EXPECT_EQ(s.f.count("Closing LAB timing cache: 0 calls, 0 successful"), 1u);
    EXPECT_EQ(s.f.count("Too many atoms"), 0u);
    EXPECT_EQ(s.f.count("Failures by block type:"), 0u);
}

// A clocked register yields one arc each for setup, clock to output and pulse width, counted by
// type because their order is not part of the check.
TEST(DaxLabTimingCache, RegisterArcsOnTheTriggerEdge)
{
    DAX_LTCT_SETUP s;
    KRB_ATOM_NODE* ff = s.reg(KRB_ATOM_KORVEL_FF_ENUM, "ff");
    DAX_ATOM_TIMING_GRAPH g;
    ASSERT_EQ(s.cache->build_atom_arcs(ff, g), DAX_LAB_TIMING_CACHE::STATUS_OK);
    int tsu = 0, tco = 0, pulse = 0;
    for (const DAX_LTCT_ARC& a : dax_ltct_arcs(g)) {
        const DAX_TRANSITION_DELAYS& d = a.arc.corner(0);
        EXPECT_EQ(d[DAX_TRANSITION_DELAYS::MAX_FR], DAX_LTCT_X) << "a rising clock keeps rise transfers only";
        if (a.type == KEVO_PHYSICAL_EDGE_TSU) {
            ++tsu;
            // Cell 66 negated with min and max exchanged: min RR = -max RR.
            const float cell_max_rr = (40 + 66 * 7 % 90) * 1.5f;
            EXPECT_NEAR(d[DAX_TRANSITION_DELAYS::MIN_RR], -cell_max_rr * 1e-12f, 1e-15f);
        }
        if (a.type == KEVO_PHYSICAL_EDGE_TCO) {
            ++tco;
            EXPECT_NEAR(d[DAX_TRANSITION_DELAYS::MAX_RR], 212e-12f, 1e-16f) << "cell 64";
        }
        if (a.type == KEVO_PHYSICAL_EDGE_PULSE_WIDTH) {
            ++pulse;
            // Compared exactly, unlike the cell delays: a fixed 100 ps, not a scaled or summed
            // value.
            EXPECT_EQ(d[DAX_TRANSITION_DELAYS::MIN_RF], 1e-10f);
        }
    }
    // Comparing the three counts as one vector shows them all in a failure message.
    EXPECT_EQ(std::vector<int>({tsu, tco, pulse}), (std::vector<int>{1, 1, 1}));
}

TEST(DaxLabTimingCache, LatchDataToOutputFormula)
{
    DAX_LTCT_SETUP s;
    KRB_ATOM_NODE* latch = s.reg(KRB_ATOM_KORVEL_FF_ENUM, "latch");
    // The atom type is the same as for a register; this flag alone makes the cache treat it as a
    // latch and add an arc from data to output.
    lof_current_interface()->set_bool_data(latch, LOF_BOOL_LATCH, true);
    DAX_ATOM_TIMING_GRAPH g;
    ASSERT_EQ(s.cache->build_atom_arcs(latch, g), DAX_LAB_TIMING_CACHE::STATUS_OK);
    const DAX_TRANSITION_DELAYS* dq = nullptr;
    for (std::int32_t e : g.edges())
        if (g.arc(e).get_type() == KEVO_PHYSICAL_EDGE_SYNC) dq = &g.arc(e).corner(0);
    ASSERT_NE(dq, nullptr);
    // min = tco.max + setup'.min + tdq.min, setup' = -(setup) with min and
    // max exchanged; cell 66's RR is 52 ps min, 78 ps max: min RR 212 - 78
    // + 95 ps, max RR 140 - 52 + 143 ps.
    const float setup_min_rr = 40 + 66 * 7 % 90;
    // 212 - 78 + 95 = 229 ps. The maximum setup is subtracted here because negating swaps minimum
    // and maximum.
    EXPECT_NEAR((*dq)[DAX_TRANSITION_DELAYS::MIN_RR], (212 - 1.5f * setup_min_rr + 95) * 1e-12f, 1e-15f);
    // 140 - 52 + 143 = 231 ps, this time with the minimum setup.
    EXPECT_NEAR((*dq)[DAX_TRANSITION_DELAYS::MAX_RR], (140 - setup_min_rr + 143) * 1e-12f, 1e-15f);
}

TEST(DaxLabTimingCache, PipeliningRegistersOneByOneAsLabBlocks)
{
    DAX_LTCT_SETUP s;
    KRB_ATOM_NODE* r1 = s.reg(KRB_ATOM_KORVEL_FF_ENUM, "r1", true);
    KRB_ATOM_NODE* r2 = s.reg(KRB_ATOM_KORVEL_FF_ENUM, "r2", true);
    // The last argument marks a pipelining call. With it, two atoms in one call and a block type
    // other than a LAB are both accepted.
    ASSERT_TRUE(s.cache->get_cell_timing_for_bcm(s.sink, {r1, r2}, DAX_LTCT_SETUP::block("hyper"), true));
    // One call but two successes, as each atom is counted on its own.
    EXPECT_EQ(s.cache->get_count(DAX_LAB_TIMING_CACHE::STATUS_OK), 2u);
    ASSERT_NE(s.netlist.get_node_for_iterm(r2->get_input_term_by_type(DB_DATA_IN)), nullptr);
    // Unplaced: cells 133 (clock to output) and 134 (setup), no pulse width.
    DAX_ATOM_TIMING_GRAPH g;
    ASSERT_EQ(s.cache->build_atom_arcs(r1, g), DAX_LAB_TIMING_CACHE::STATUS_OK);
    for (const DAX_LTCT_ARC& a : dax_ltct_arcs(g)) {
        EXPECT_NE(a.type, KEVO_PHYSICAL_EDGE_PULSE_WIDTH);
        if (a.type == KEVO_PHYSICAL_EDGE_TCO) {
            EXPECT_NEAR(a.arc.corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], 106e-12f, 1e-15f);
        }
    }

    // A second atom that fails: false, and the first is not written either.
    KRB_ATOM_NODE* r3 = s.reg(KRB_ATOM_KORVEL_FF_ENUM, "r3", true);
    KRB_ATOM_NODE* r4 = s.reg(KRB_ATOM_KORVEL_FF_ENUM, "r4", true);
    s.drive(r4, DB_DATA_A); // no input a register's arcs know
    // r3 alone would succeed. That its terminal has no node afterwards shows that nothing is
    // written until every atom of the call has its arcs.
    EXPECT_FALSE(s.cache->get_cell_timing_for_bcm(s.sink, {r3, r4}, DAX_LTCT_SETUP::block("hyper"), true));
    EXPECT_EQ(s.netlist.get_node_for_iterm(r3->get_input_term_by_type(DB_DATA_IN)), nullptr);
    // A pipelining register without a clock has only its terminals: paths
    // end at its input and start at its output.
    KRB_ATOM_NODE* r5 = s.atom(KRB_ATOM_KORVEL_FF_ENUM, "r5");
    // Created without a driver. For an ordinary register this leads to a refusal; with the
    // pipelining mark set below it is accepted.
    r5->create_iterm_by_type(DB_CLK);
    s.drive(r5, DB_DATA_IN);
    s.load(r5, DB_REG_OUT);
    r5->set_bit(KRB_ATOM_BITS_UTPL_MARKED);
    DAX_ATOM_TIMING_GRAPH unclocked;
    ASSERT_EQ(s.cache->build_atom_arcs(r5, unclocked), DAX_LAB_TIMING_CACHE::STATUS_OK);
    EXPECT_TRUE(dax_ltct_arcs(unclocked).empty());
    // The nodes are the data input and the register output; the unused clock has none.
    EXPECT_EQ(unclocked.num_nodes(), 2u);
    // A graph without edges still counts as a success, and its two nodes are written so that paths
    // can end and start there.
    ASSERT_TRUE(s.cache->get_cell_timing_for_bcm(s.sink, {r5}, DAX_LTCT_SETUP::block("hyper"), true));
    EXPECT_NE(s.netlist.get_node_for_iterm(r5->get_input_term_by_type(DB_DATA_IN)), nullptr);
    EXPECT_NE(s.netlist.get_node_for_oterm(r5->get_output_term_by_type(DB_REG_OUT)), nullptr);
    // Several atoms that are no pipelining registers are a fault of the caller.
    cfg_set_on("dax_allow_multiple_atoms_in_cache");
    DAX_LAB_TIMING_CACHE::reload_switches_for_test();
    KRB_ATOM_NODE* lut = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut");
    // With the switch on, a LUT and a register pass together in an ordinary call, which the
    // refusal test sees rejected for its number of atoms.
    EXPECT_TRUE(s.cache->get_cell_timing_for_bcm(s.sink, {lut, r3}, DAX_LTCT_SETUP::block("la_lab"), false));
    cfg_set_off("dax_allow_multiple_atoms_in_cache");
    // The reload makes the cleared switch take effect, so the setting does not carry over to later
    // calls.
    DAX_LAB_TIMING_CACHE::reload_switches_for_test();
    EXPECT_EQ(s.cache->get_count(DAX_LAB_TIMING_CACHE::STATUS_TOO_MANY_ATOMS), 0u);
}

TEST(DaxLabTimingCache, PipeliningRegisterOnARegisterSiteTakesItsLabTypesCells)
{
    // KVS10's LABs are pipelining LABs of type 1 (cells 172 and 173);
    // MDS20's have no type.
    struct CASE {
        const char* part;
        int family;
        int status;
        // The two delays are read only for a case that expects success; the zeros of the other are
        // placeholders.
        float tco_max_rr_ps;
        float setup_min_rr_ps;
    };
    const CASE cases[] = {
        {"KVS10", 25, DAX_LAB_TIMING_CACHE::STATUS_OK, 111, -121},
        {"MDS20", 15, DAX_LAB_TIMING_CACHE::STATUS_UNSUPPORTED_FF_MODE, 0, 0},
    };
    for (const CASE& c : cases) {
        DAX_LTCT_SETUP s(c.part, c.family);
        const DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
        ASSERT_NE(die, nullptr);
        const unsigned int site = die->get_global_id(static_cast<DEV_ELEMENT_ENUM>(643), 0);
        // Stops before an illegal id could be used as a location.
        ASSERT_NE(site, DEV_ILLEGAL_GLOBAL_ID) << c.part;
        KRB_ATOM_NODE* r = s.reg(c.family == 25 ? KRB_ATOM_KORVEL_FF_ENUM : KRB_ATOM_MIRADONTE_FF_ENUM, "r", true);
        // The location is what separates this test from the unplaced one: the clock-to-output
        // maximum becomes 111 ps where it was 106 ps.
        r->set_location(643, site);
        DAX_ATOM_TIMING_GRAPH g;
        ASSERT_EQ(s.cache->build_atom_arcs(r, g), c.status) << c.part;
        // A refused register leaves no delays to compare.
        if (c.status != DAX_LAB_TIMING_CACHE::STATUS_OK) continue;
        for (const DAX_LTCT_ARC& a : dax_ltct_arcs(g)) {
            if (a.type == KEVO_PHYSICAL_EDGE_TCO) {
                EXPECT_NEAR(a.arc.corner(0)[DAX_TRANSITION_DELAYS::MAX_RR], c.tco_max_rr_ps * 1e-12f, 1e-15f);
            }
            if (a.type == KEVO_PHYSICAL_EDGE_TSU) {
                // Negative because a setup arc holds the cell's delay negated, with its maximum as
                // the new minimum.
                EXPECT_NEAR(a.arc.corner(0)[DAX_TRANSITION_DELAYS::MIN_RR], c.setup_min_rr_ps * 1e-12f, 1e-15f);
            }
        }
    }
}

TEST(DaxLabTimingCache, VerifyLutUnateness)
{
    DAX_LTCT_SETUP s;
    KRB_ATOM_NODE* lut = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "blk|lut");
    // A is positive in the mask, so this call has to return without an error.
    s.cache->verify_lut_unateness(lut->get_input_term_by_type(DB_DATA_A), KRB_POS_UNATE);
    // B is negative in the mask. The message gives 0 for the polarity passed in and 1 for the one
    // the cache finds, and it numbers the inputs from 0, so B is input 1.
    EXPECT_EQ(dax_test_internal_error(
                  [&] { s.cache->verify_lut_unateness(lut->get_input_term_by_type(DB_DATA_B), KRB_POS_UNATE); }),
              "Lab timing cache unateness does not match signoff unateness for input 1 on atom blk|lut (signoff "
              "unateness: 0, cache unateness: 1)");
    EXPECT_EQ(dax_test_internal_error([&] { s.cache->verify_lut_unateness(nullptr, KRB_POS_UNATE); }),
              "Null ITERM pointer passed into verify_lut_unateness()!");
}

TEST(DaxLabTimingCache, BuilderChecksLutArcsAgainstTheCacheWhenAsked)
{
    DAX_LTCT_SETUP s;
    cfg_set_on("dax_verify_cache_unateness");
    // The switch is set before the builder is made, so the new one sees it. The assignment
    // destroys the old builder, which is why the sink is pointed at the new one next.
    s.builder = std::make_unique<DAX_LTCT_BUILDER>(s.args);
    s.sink.m_builder = s.builder.get();
    using D = DAX_TRANSITION_DELAYS;
    // One arc of two corners from `in` to `out`, positive or negative.
    const auto one_arc = [](KRB_ATOM_ITERM* in, KRB_ATOM_OTERM* out, int type, bool positive) {
        DAX_ATOM_TIMING_GRAPH g;
        DAX_ATOM_TIMING_NODE from(KEVO_PORT_DIRECTION_INPUT);
        from.set_iterm(in);
        DAX_ATOM_TIMING_NODE to(KEVO_PORT_DIRECTION_OUTPUT);
        to.set_oterm(out);
        const float x = DAX_LTCT_X;
        // A positive arc fills RR and FF, a negative one the two inverting transfers; the rest
        // stays illegal. The check has to derive the polarity from this pattern, as the arc
        // carries no other sign of it.
        const D d = positive ? D::make(1e-10f, x, x, 1e-10f, 2e-10f, x, x, 2e-10f)
                             : D::make(x, 1e-10f, 1e-10f, x, x, 2e-10f, 2e-10f, x);
        // Both corners get the same delays, since only the pattern matters here.
        g.add_edge(g.add_node(from), g.add_node(to), DAX_ATOM_TIMING_ARC({d, d}, type));
        return g;
    };
    KRB_ATOM_NODE* first = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "blk|first");
    EXPECT_EQ(dax_test_internal_error([&] {
                  s.builder->visit_timing_for_bcm(one_arc(first->get_input_term_by_type(DB_DATA_A),
                                                          first->get_output_term_by_type(DB_COMB_OUT),
                                                          KEVO_PHYSICAL_EDGE_SYNC, true),
                                                  DAX_BLOCK_CONTEXT{});
              }),
              "m_lab_timing_cache")
        << "the check needs the cache";
    // From here on the builder holds the cache, and s.cache is empty.
    s.builder->set_lab_timing_cache(std::shared_ptr<DAX_LAB_TIMING_CACHE>(s.cache.release()));

    // The mask is "A and not B": A positive, B negative.
    struct CASE {
        int input;
        bool own_output; // else the arc ends on another atom
        int type;
        bool positive;
        const char* error;
    };
    // "(returned)" stands for an action that raised no error. The third case gives B the wrong
    // polarity on the LUT's own output and is reported. The last gives B the same wrong polarity
    // but ends on another atom's output, where no check applies.
    const CASE cases[] = {
        {DB_DATA_A, true, KEVO_PHYSICAL_EDGE_SYNC, true, "(returned)"},
        {DB_DATA_B, true, KEVO_PHYSICAL_EDGE_SYNC, false, "(returned)"},
        {DB_DATA_B, true, KEVO_PHYSICAL_EDGE_SYNC, true,
         "Lab timing cache unateness does not match signoff unateness for input 1 on atom blk|lut (signoff "
         "unateness: 0, cache unateness: 1)"},
        {DB_DATA_A, true, 9, true, "Found non-combinational arc through a LUT (arc type: 9, atom: blk|lut)"},
        {DB_DATA_B, false, KEVO_PHYSICAL_EDGE_SYNC, true, "(returned)"},
    };
    for (const CASE& c : cases) {
        // A fresh LUT for each case, with the same name each time because the expected messages
        // contain it.
        KRB_ATOM_NODE* lut = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "blk|lut");
        KRB_ATOM_OTERM* out = c.own_output ? lut->get_output_term_by_type(DB_COMB_OUT)
                                           : s.atom_with_output("other")->get_output_term_by_type(DB_COMB_OUT);
        const DAX_ATOM_TIMING_GRAPH g =
            one_arc(lut->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(c.input)), out, c.type, c.positive);
        EXPECT_EQ(dax_test_internal_error([&] { s.builder->visit_timing_for_bcm(g, DAX_BLOCK_CONTEXT{}); }), c.error)
            << c.input << " " << c.type << " " << c.positive;
    }
}

TEST(DaxLabTimingCache, ExactCountsOnEightThreads)
{
    DAX_LTCT_SETUP s;
    std::vector<KRB_ATOM_NODE*> luts;
    for (int i = 0; i < 320; ++i) luts.push_back(s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "lut" + std::to_string(i)));
    const BLIX lab = DAX_LTCT_SETUP::block("la_lab");
    const BLIX ram = DAX_LTCT_SETUP::block("m20k");
    {
        tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
        // Indexes 6 and 7 both pick LUT 3: the even one sends it to the LAB block, where it
        // succeeds, and the odd one to the other block, where it is refused. The two may run at
        // the same time.
        dax_parallel_for(0, 640, [&](int i) {
            // Each LUT once into the timing netlist, once refused.
            KRB_ATOM_NODE* atom = luts[static_cast<std::size_t>(i / 2)];
            s.cache->get_cell_timing_for_bcm(s.sink, {atom}, i % 2 == 0 ? lab : ram, false);
        });
    }
    // Read only after the loop has finished. A lost update in a counter would show as a number
    // below 320.
    EXPECT_EQ(s.cache->get_count(DAX_LAB_TIMING_CACHE::STATUS_OK), 320u);
    EXPECT_EQ(s.cache->get_count(DAX_LAB_TIMING_CACHE::STATUS_UNSUPPORTED_BCM), 320u);
    s.cache.reset();
    // The count by block type is kept apart from the one by status, so it gets its own check under
    // threads.
    EXPECT_EQ(s.f.count("                          m20k\t320"), 1u);
}

TEST(DaxLabTimingCache, SameTimingNetlistOnOneAndEightThreads)
{
    // LUT blocks write their nodes and edges beside each other; register
    // blocks, mixed in, write their constraints under the builder's lock
    // (switching its writer to update mode for the second corner) meanwhile.
    DAX_LTCT_SETUP s;
    std::vector<KRB_ATOM_NODE*> luts;
    for (int i = 0; i < 240; ++i) {
        const std::string block = "b" + std::to_string(i);
        // Every fourth block is a register, 60 of the 240, spread evenly so that both kinds are
        // likely to run beside each other.
        luts.push_back(i % 4 == 3 ? s.reg(KRB_ATOM_KORVEL_FF_ENUM, block + "|ff")
                                  : s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, block + "|lut"));
    }
    const BLIX lab = DAX_LTCT_SETUP::block("la_lab");
    // Each run gets its own netlist, builder, lock and cache and shares only the atoms, so the
    // second run starts from nothing and differs in the number of threads alone.
    const auto build = [&](int threads) {
        ROZ_NETLIST netlist(25);
        DAX_ROZ_BUILDER::ARGS args = s.args;
        // The copied arguments still point at the setup's netlist, so this must be replaced before
        // the builder is made.
        args.m_netlist = &netlist;
        DAX_LTCT_BUILDER builder(args);
        THR_MUTEX mutex;
        DAX_ROZ_BUILDER_CONTEXT sink{&builder, &mutex};
        DAX_LAB_TIMING_CACHE cache(args.m_timing_models, s.f.chip);
        {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
            dax_parallel_for(0, static_cast<int>(luts.size()), [&](int i) {
                cache.get_cell_timing_for_bcm(sink, {luts[static_cast<std::size_t>(i)]}, lab, false);
            });
        }
        EXPECT_EQ(cache.get_count(DAX_LAB_TIMING_CACHE::STATUS_OK), luts.size()) << threads;
        // Sorted text does not depend on the order in which threads added nodes and edges, so
        // equal text means equal content.
        return netlist.get_sorted_text();
    };
    const std::string one = build(1);
    // Blocks 238 and 239 are a LUT and a register, as 238 % 4 = 2 and 239 % 4 = 3. Finding both
    // rules out that two empty texts are compared below.
    EXPECT_NE(one.find("edge b238|lut"), std::string::npos);
    EXPECT_NE(one.find("node b239|ff"), std::string::npos);
    EXPECT_EQ(build(8), one);
}


TEST(DaxLabTimingCache, LutBlocksCommitWhileTheBuilderLockIsHeld)
{
    // A lone LUT has nothing that other blocks share left to write: it
    // goes through while another thread holds the builder's lock. A
    // register's clocked timing waits for the lock.
    DAX_LTCT_SETUP s;
    KRB_ATOM_NODE* lut = s.lut(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, "b0|lut");
    KRB_ATOM_NODE* ff = s.reg(KRB_ATOM_KORVEL_FF_ENUM, "b1|ff");
    const BLIX lab = DAX_LTCT_SETUP::block("la_lab");
    // The LUT adds 1 and the register adds 10, so the sum tells which of them have finished: 1 is
    // the LUT alone, 11 both.
    std::atomic<int> done{0};
    // Held by this thread until the explicit unlock below, so a block that needs the lock cannot
    // finish before that.
    thr_mutex_lock(&s.mutex);
    std::thread lut_block([&] {
        s.cache->get_cell_timing_for_bcm(s.sink, {lut}, lab, false);
        done.fetch_add(1);
    });
    // If the LUT block needed the lock, this join would not return, since the lock is released
    // only further down.
    lut_block.join();
    EXPECT_EQ(done.load(), 1) << "the LUT block waited for the lock";
    std::thread ff_block([&] {
        s.cache->get_cell_timing_for_bcm(s.sink, {ff}, lab, false);
        done.fetch_add(10);
    });
    // The register block cannot finish before the lock is given back.
    for (int i = 0; i < 1000 && done.load() == 1; ++i) std::this_thread::yield();
    EXPECT_EQ(done.load(), 1);
    // Must come before the join, because the register's thread is waiting for this lock.
    thr_mutex_unlock(&s.mutex);
    ff_block.join();
    EXPECT_EQ(done.load(), 11);
    EXPECT_EQ(s.cache->get_count(DAX_LAB_TIMING_CACHE::STATUS_OK), 2u);
    // Counts commits made under the lock, which shows that the LUT did not take it at all and was
    // not merely lucky with the timing.
    EXPECT_EQ(s.builder->get_locked_commits(), 1u) << "the register block only";
    ASSERT_NE(s.netlist.get_node_for_iterm(lut->get_input_term_by_type(DB_DATA_A)), nullptr);
    EXPECT_NE(s.netlist.get_node_for_iterm(ff->get_input_term_by_type(DB_DATA_IN)), nullptr);
}
