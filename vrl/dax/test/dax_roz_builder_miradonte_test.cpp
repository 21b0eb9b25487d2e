#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "vlg_wapl/wapl_bundle.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "koj_lof/lof_interface.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_parallel_dat.h"
#include "vrl/dax/dax_physical_timing_delay_cache.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl/dax/test/dax_test_fixture.h"
#include "vrl/dax/test/dax_test_internal_error.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_dag.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_network_atom_manager.h"
#include "vrl_roz/test/roz_re_test_routes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Marks a transition that has no delay. In the eight-value arrays below it mostly fills positions
// 1, 2, 5 and 6, the crossed transitions, which leaves rise-rise and fall-fall.
constexpr int DAX_RBMT_X = ROZ_ILLEGAL_DELAY;

// Lets a test call mark_cell_supported itself. Post-processing passes over an atom whose cell was
// not marked, so a test that expects compensation through post_process_atoms has to mark the atom
// first.
class DAX_RBMT_BUILDER : public DAX_ROZ_BUILDER_MIRADONTE {
public:
    using DAX_ROZ_BUILDER_MIRADONTE::DAX_ROZ_BUILDER_MIRADONTE;
    using DAX_ROZ_BUILDER::mark_cell_supported;
};

// A MIRADONTE compile of MDS20 with two corners (slow, fast) and an atom
// netlist of our own.
struct DAX_RBMT_SETUP {
    explicit DAX_RBMT_SETUP(bool update = false) : netlist(47)
    {
        // The attribute interface is initialised here because the atoms made later get their
        // attributes through it. The warning state is reset with it, so that the message counts a
        // test checks do not depend on the tests that ran before.
        lof_init_for(47);
        gen_reset_hack_warnings_for_test();
        args.m_netlist = &netlist;
        args.m_facade = f.cmp;
        args.m_atom_netlist = &atoms;
        args.m_timing_models = {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)};
        args.m_update = update;
        args.m_routing_in_scope = true;
    }
    // The builder is made from the args as they stand at the call, and they point at this
    // fixture's netlists. Switches therefore go in before the call, and the fixture has to outlive
    // the builder.
    std::unique_ptr<DAX_RBMT_BUILDER> builder() { return std::make_unique<DAX_RBMT_BUILDER>(args); }
    KRB_ATOM_NODE* atom(int type, const std::string& name)
    {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(type, false);
        made->set_instance_name(name);
        atoms.add_node(made);
        return made;
    }
    // A node of the atom's cell (kind 0 buried, 1 keeper).
    ROZ_NODE* cell(const KRB_ATOM_NODE* atom, const std::string& name, int kind = 0, std::uint32_t flags = 0)
    {
        ROZ_NODE* node = netlist.create_node(kind, atom->get_id(), atom->get_string_hpath(), name);
        // The routines under test receive only the atom and have to find nodes such as "vctrl" by
        // name, so the node is also registered under the atom's path. Its name must match what the
        // routine looks for, down to the index in "vcoph[0]".
        netlist.register_node_with_atom(node, atom->get_string_hpath(), name);
        node->set_flags(flags);
        return node;
    }
    // An edge with min/max R->R and F->F (ps) in both corners.
    ROZ_EDGE* edge(ROZ_NODE* src, ROZ_NODE* dst, int min, int max, const DAX_ROZ_BUILDER& b, int group = 3)
    {
        ROZ_EDGE* e = netlist.create_edge_in_fanin_group(src, dst, group);
        const int d[8] = {min, DAX_RBMT_X, DAX_RBMT_X, min, max, DAX_RBMT_X, DAX_RBMT_X, max};
        // The same values go to both corners on purpose: after a routine has run for one corner,
        // the other still shows the starting values, which proves that it was left alone. The
        // final false replaces delays already there instead of adding to them.
        for (std::size_t c = 0; c < b.num_corners(); ++c) e->set_or_add_all_delays(d, b.get_internal_corner(c), false);
        return e;
    }
    // Joins the terminals in the atom netlist only. Timing nodes and the edge between them are
    // separate, and a test that needs them makes them itself.
    void connect(KRB_ATOM_OTERM* out, KRB_ATOM_ITERM* in) { out->insert_fanout(in); }

    DAX_FIXTURE f{"MDS20"};
    KRB_ATOM_NETLIST atoms;
    ROZ_NETLIST netlist;
    DAX_ROZ_BUILDER::ARGS args;
};

// Reads the eight delays back in the order they are written: minima at 0 to 3 and maxima at 4 to
// 7, with rise-rise first and fall-fall last in each four. Index 0 is thus the rise-rise minimum
// and index 4 the rise-rise maximum.
std::vector<int> dax_rbmt_all(const ROZ_EDGE* edge, int corner)
{
    int d[8];
    edge->get_all_delays(corner, d);
    return std::vector<int>(d, d + 8);
}

// The type is a plain port number cast to the enum, and the index tells apart several inputs of
// one type, as with inputs 0 and 1 of the reference-clock mux further down.
KRB_ATOM_ITERM* dax_rbmt_in(KRB_ATOM_NODE* atom, int type, unsigned index = 0)
{
    return atom->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(type), index);
}

KRB_ATOM_OTERM* dax_rbmt_out(KRB_ATOM_NODE* atom, int type, unsigned index = 0)
{
    return atom->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(type), index);
}

void dax_rbmt_bits(KRB_ATOM_NODE* atom, int attribute, unsigned value, unsigned width)
{
    std::string text;
    // The text is written with the highest bit first: value 4 at width 12 becomes "000000000100".
    // The loop tests i before it decrements, so it ends after bit 0 although i is unsigned. A
    // value wider than the width loses its upper bits.
    for (unsigned i = width; i-- > 0;) text += (value >> i & 1u) != 0 ? '1' : '0';
    VEK_BOOL_VECTOR bits;
    bits = text.c_str();
    lof_current_interface()->set_bitvec_data(atom, static_cast<LOF_BITVEC_DATA_ENUM>(attribute), bits);
}

// The clock-uncertainty value at "CLK|100|850MV|I1|<path>" in ps,
// truncated (as jitter records take it) or rounded (as delays do).
int dax_rbmt_cu(const std::vector<std::string>& path, bool rounded = false)
{
    std::unique_ptr<ZEB_MICRO_TNODES_DAG> dag(read_dag_from_yem("vlg_miradonte_clock_uncertainty", DEV_FAMILY_MIRADONTE));
    // The first three keys are fixed to the conditions of the slow corner in this fixture. A
    // different device or first corner would need other keys here, or the expected numbers would
    // come from the wrong branch.
    ZEB_DAG_NODE* node = dag->get_root()->move_to_node(3, zeb_get_zeb_micro_tnodes_enum_by_string("100"),
                                                       zeb_get_zeb_micro_tnodes_enum_by_string("850MV"),
                                                       zeb_get_zeb_micro_tnodes_enum_by_string("I1"));
    // Moves through all but the last key, since the last one names a value and not a node. For
    // {"PLL", "OFFSET8", "LFD", "LOW"} it steps to PLL, OFFSET8 and LFD and then reads LOW there.
    // The path must hold at least one key.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        node = node->move_to_node(1, zeb_get_zeb_micro_tnodes_enum_by_string(path[i].c_str()));
    const double ps =
        static_cast<double>(node->get_data(1, zeb_get_zeb_micro_tnodes_enum_by_string(path.back().c_str()))) * 1e12;
    // The two ways differ by up to one picosecond: 12.7 gives 12 when truncated and 13 when
    // rounded. Comparing a delay with the truncated value, or a jitter record with the rounded
    // one, could fail by that one.
    return rounded ? static_cast<int>(std::lround(ps)) : static_cast<int>(ps);
}

std::vector<ROZ_JITTER_INFO_MANAGER::RECORD> dax_rbmt_jitter(const ROZ_NETLIST& netlist, const ROZ_NODE* node)
{
    return netlist.get_jitter_info_manager().get_added_jitters_for_node(node->get_id());
}

} // namespace

// Ties atom types to their compensation routines and checks what post-processing does with an atom
// that has no routine, one that was not visited, and no list at all.
TEST(DaxRozBuilderMiradonte, CompensationDispatchAndPostProcessing)
{
    struct CASE {
        int type;
        DAX_ROZ_BUILDER_MIRADONTE::ROUTINE routine;
    };
    const CASE cases[] = {
        {914, &update_miradonte_pll_timing_for_atom},   {920, &update_miradonte_tile_ctrl_timing_for_atom},
        {911, &update_miradonte_io12lane_timing_for_atom}, {895, &update_miradonte_lc_pll_timing_for_atom},
        {831, &update_miradonte_fpll_timing_for_atom},  {892, &update_miradonte_cmu_pll_timing_for_atom},
        {428, nullptr},                                  {434, nullptr},
    };
    // A null routine is a valid answer and means that the type needs no compensation, as for 428
    // and 434.
    for (const CASE& c : cases) EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::compensation_routine_for(c.type), c.routine);

    DAX_RBMT_SETUP s;
    auto builder = s.builder();
    KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_MIRADONTE_IOPLL_ENUM, "pll");
    KRB_ATOM_NODE* obuf = s.atom(KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, "obuf");
    EXPECT_TRUE(builder->requires_compensation_update(pll));
    EXPECT_FALSE(builder->requires_compensation_update(obuf));
    const std::vector<KRB_ATOM_NODE*> with_obuf{obuf};
    // dax_test_internal_error gives back the text of the check that failed, or "(returned)" when
    // the call came back normally. Here the text shows that a list may hold only atoms that need
    // compensation: the output buffer is refused and not skipped.
    EXPECT_EQ(dax_test_internal_error([&] { builder->post_process_atoms(&with_obuf, 0); }),
              "requires_compensation_update(atom)");
    // An IOPLL no block visit covered is skipped in silence (its routine
    // would fail: the PLL has no cell).
    const std::vector<KRB_ATOM_NODE*> with_pll{pll};
    // The number of debug lines is taken before the calls, so that the comparison afterwards shows
    // that the skip also logs nothing.
    const std::size_t lines = s.f.capture.debug_lines.size();
    EXPECT_EQ(dax_test_internal_error([&] {
                  builder->post_process_atoms(nullptr, 0);
                  builder->post_process_atoms(&with_pll, 0);
                  builder->post_process_atoms(&with_pll, 1);
              }),
              "(returned)");
    EXPECT_EQ(s.f.capture.debug_lines.size(), lines);

    // The base build of an empty list breaks no edge.
    KRB_ATOM_NODE* cgb = s.atom(KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM, "cgb");
    ROZ_NODE* a = s.cell(cgb, "a");
    ROZ_EDGE* e = s.edge(a, s.cell(cgb, "b"), 1, 2, *builder);
    builder->build_or_update_roz_netlist({}, nullptr, false);
    // Bit 0 of an edge's flags marks it as broken. The tests below read the same bit whenever they
    // ask whether a loop or a stray clock path was cut.
    EXPECT_EQ(e->get_flags() & 1u, 0u);
}

// Two settings that keep clock uncertainty out, update mode and the general jitter switch turned
// off, must not keep compensation out. Each pass therefore checks a register edge that has to stay
// as it is and a lane edge that has to change.
TEST(DaxRozBuilderMiradonte, JitterOffOrUpdateModeStillCompensatesEveryCorner)
{
    for (const bool update : {false, true}) {
        DAX_RBMT_SETUP s(update);
        // The I/O switch is on in both passes, so it cannot be the reason that no uncertainty is
        // added. In the first pass the general switch turns it off, in the second the update mode
        // does.
        s.f.set("a2t_enable_miradonte_gpio_jitter", "on");
        if (!update) s.f.set("a2t_enable_miradonte_jitter", "off");
        auto builder = s.builder();
        // A register whose clock fan-out the uncertainty would widen.
        KRB_ATOM_NODE* reg = s.atom(KRB_ATOM_MIRADONTE_IO_REG_ENUM, "reg");
        KRB_ATOM_NODE* clk = roz_test::add_lcell(s.atoms, "clk");
        KRB_ATOM_ITERM* clk_in = dax_rbmt_in(reg, 3051);
        s.connect(clk->get_preferred_oterm(), clk_in);
        ROZ_NODE* clk_node = s.netlist.create_node(0, clk_in);
        ROZ_EDGE* clk_edge = s.edge(clk_node, s.cell(reg, "q"), 100, 150, *builder);
        builder->update_family_timing_for_atom(reg);
        // The rise-rise minimum is enough to tell: had the uncertainty been applied, it would be
        // above 100, as in the register test further down.
        EXPECT_EQ(dax_rbmt_all(clk_edge, builder->get_internal_corner(0))[0], 100) << update;

        // A lane's DQS delay lands in both corners.
        KRB_ATOM_NODE* lane = s.atom(911, "lane");
        lof_current_interface()->set_uint_data(lane, static_cast<LOF_UINT_DATA_ENUM>(2600), 800);
        dax_rbmt_bits(lane, 9150, 100, 10);
        ROZ_NODE* dqs = s.cell(lane, "xio_12_lane/xio_dqs_lgc_top/dqs_out_a");
        ROZ_EDGE* dqs_edge = s.edge(dqs, s.cell(lane, "dqs_reg", 1, 0x8000), 10, 20, *builder);
        // Without this mark post_process_atoms would pass over the lane, and the delays would stay
        // at 10 and 20 ps.
        builder->mark_cell_supported(lane->get_id());
        const std::vector<KRB_ATOM_NODE*> list{lane};
        // Each call handles a single corner, so both have to be asked for. The results are read in
        // a second loop, which would also show a call that touched the other corner: its delay
        // would have grown by 488 ps twice.
        for (int c = 0; c < 2; ++c) builder->post_process_atoms(&list, c);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(dax_rbmt_all(dqs_edge, builder->get_internal_corner(static_cast<std::size_t>(c))),
                      (std::vector<int>{498, DAX_RBMT_X, DAX_RBMT_X, 498, 508, DAX_RBMT_X, DAX_RBMT_X, 508}))
                << "period 1250 ps x 100 x 1/256 = 488 ps on every transition";
    }
}

// A lane's output register normally gets an edge straight to the buffer. When the buffer node has
// a single fan-in, the existing edge from the clock to the node before it serves instead, and the
// hop from there to the buffer is set to zero.
TEST(DaxRozBuilderMiradonte, LaneOutputSubstituteEdgeInUpdateMode)
{
    DAX_RBMT_SETUP s(true);
    auto builder = s.builder();
    KRB_ATOM_NODE* lane = s.atom(911, "lane");
    KRB_ATOM_NODE* obuf = s.atom(KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, "obuf");
    KRB_ATOM_NODE* other = s.atom(KRB_ATOM_MIRADONTE_IO_REG_ENUM, "reg");
    ROZ_NODE* clock = s.cell(lane, "clk", 1, 0x8000);
    ROZ_NODE* via = s.cell(lane, "via");
    ROZ_NODE* dst = s.cell(obuf, "in");
    ROZ_EDGE* substitute = s.edge(clock, via, 5, 6, *builder);
    ROZ_EDGE* fanin = s.edge(via, dst, 7, 8, *builder);

    // The output node is passed by reference and may be changed by the call, so it is set to the
    // buffer node here and set again before the last case.
    ROZ_NODE* out = dst;
    EXPECT_EQ(builder->create_register_output_edge(lane, other, clock, out, 1), nullptr) << "not an output buffer";
    EXPECT_EQ(builder->create_register_output_edge(obuf, obuf, clock, out, 1), nullptr) << "not a lane";
    // The path is clock to via to dst, with 5/6 ps and 7/8 ps. The call returns the first edge and
    // moves out back to via, where that edge ends.
    EXPECT_EQ(builder->create_register_output_edge(lane, obuf, clock, out, 1), substitute);
    EXPECT_EQ(out, via);
    // All eight values become 0, the crossed ones included, which had no delay before.
    EXPECT_EQ(dax_rbmt_all(fanin, builder->get_internal_corner(1)), std::vector<int>(8, 0));
    EXPECT_EQ(dax_rbmt_all(fanin, builder->get_internal_corner(0))[0], 7) << "only the corner asked";

    s.edge(s.cell(lane, "second"), dst, 1, 1, *builder);
    out = dst;
    EXPECT_EQ(builder->create_register_output_edge(lane, obuf, clock, out, 1), nullptr) << "two fan-in edges";
    // When no substitute is found the output node must stay as it was, because the caller still
    // needs it to make an edge of its own.
    EXPECT_EQ(out, dst);
}

// Checks the small translations from operating conditions to the key strings of the uncertainty
// data. A wrong string would lead to another branch of the data or to none, so each is compared
// literally.
TEST(DaxRozBuilderMiradonte, ClockUncertaintyKeys)
{
    // The data's keys spell a negative temperature with a word in place of the sign, while a
    // positive one is just its digits.
    EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::temperature_key(-40), "MINUS_40");
    EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::temperature_key(100), "100");
    EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::voltage_key(DEV_VOLTAGE_900MV, 900), "900MV");
    // These two grades give a key of their own and not one formed from the millivolts passed with
    // them: 800 yields "VID2" and not "800MV".
    EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::voltage_key(39, 800), "VID2");
    EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::voltage_key(41, 820), "VID3");
    struct SPEED {
        int grade;
        const char* key;
    };
    // Several grades share one key: DEV_SPEED_TT and DEV_SPEED_1 both read the I1 data, and
    // DEV_SPEED_2 and DEV_SPEED_IISCALED both read I2.
    for (const SPEED& c : {SPEED{DEV_SPEED_TT, "I1"}, SPEED{DEV_SPEED_1, "I1"}, SPEED{DEV_SPEED_2, "I2"},
                           SPEED{DEV_SPEED_IISCALED, "I2"}, SPEED{DEV_SPEED_6, "I3"}, SPEED{DEV_SPEED_SS, "FF"}})
        EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::speed_key(c.grade), c.key) << c.grade;
    // rfind with a start of 0 can match only at the beginning, so a result of 0 means that the
    // text starts with this condition. The rest of the condition is left open. DEV_SPEED_4 has no
    // key and has to raise the error.
    EXPECT_EQ(dax_test_internal_error([] { DAX_ROZ_BUILDER_MIRADONTE::speed_key(DEV_SPEED_4); }).rfind(
                  "speed_grade == DEV_SPEED_1 || ", 0),
              0u);

    // The halves are cut toward zero, so an odd value loses one picosecond: 3 becomes +1 and -1, a
    // spread of 2. A negative value swaps the signs of the pair.
    EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::jitter_halves(3), std::make_pair(1, -1));
    EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::jitter_halves(-3), std::make_pair(-1, 1));

    // The answer comes from the name alone. A name that is neither of the HSSI form nor starts
    // with the I/O prefix is an error and does not count as "not HSSI".
    EXPECT_TRUE(DAX_ROZ_BUILDER_MIRADONTE::clock_buffer_type_is_hssi("cc_dcm_h_top"));
    EXPECT_FALSE(DAX_ROZ_BUILDER_MIRADONTE::clock_buffer_type_is_hssi("cc_dcm_io_left"));
    EXPECT_EQ(dax_test_internal_error([] { DAX_ROZ_BUILDER_MIRADONTE::clock_buffer_type_is_hssi("lab"); }),
              "bcm_intent_name_str.compare(0, io_prefix.size(), io_prefix) == 0");
}

// Follows jitter from the counter settings through the family data to the records on the
// reference-clock node and the output nodes. The M counter picks the data for an IOPLL, each
// output's C counter that for an fPLL.
TEST(DaxRozBuilderMiradonte, PllJitterFromTheFamilyData)
{
    DAX_RBMT_SETUP s;
    s.f.set("a2t_debug_msgs", "on");
    auto builder = s.builder();
    LOF_INTERFACE* lof = lof_current_interface();
    // An IOPLL with M = 3 + 5, C counter 0 = 4 + 4 behind output 4541, its
    // reference clock from an input buffer (dedicated).
    const auto make_iopll = [&](const std::string& name, int m_high, bool dedicated) {
        KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_MIRADONTE_IOPLL_ENUM, name);
        for (const auto& [attr, value] : {std::pair{543, m_high}, {542, 5}, {549, 4}, {550, 4}})
            lof->set_int_data(pll, static_cast<LOF_INT_DATA_ENUM>(attr), value);
        lof->set_bool_data(pll, static_cast<LOF_BOOL_DATA_ENUM>(1162), false);
        lof->set_bool_data(pll, static_cast<LOF_BOOL_DATA_ENUM>(1182), false);
        lof->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(20167), 0);
        lof->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8907), 0);
        KRB_ATOM_NODE* driver = dedicated ? s.atom(KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, name + "_ibuf")
                                          : roz_test::add_lcell(s.atoms, name + "_logic");
        KRB_ATOM_OTERM* driver_out =
            dedicated ? driver->create_oterm_by_type(DB_BUFFER_OUT) : driver->get_preferred_oterm();
        KRB_ATOM_ITERM* ref = dax_rbmt_in(pll, 10605);
        s.connect(driver_out, ref);
        KRB_ATOM_OTERM* out = dax_rbmt_out(pll, 4541);
        s.connect(out, roz_test::add_lcell(s.atoms, name + "_load")->create_iterm_by_type(DB_DATA_A));
        return std::make_tuple(pll, s.netlist.create_node(0, ref), s.netlist.create_node(0, out));
    };
    // The expected figures come from the same family data as the builder's, so the test checks the
    // choice of key and the arithmetic but does not fix the data's values. They are truncated
    // because they end up in jitter records.
    const int lfd8 = dax_rbmt_cu({"PLL", "OFFSET8", "LFD", "LOW"});
    const int spe8 = dax_rbmt_cu({"PLL", "OFFSET8", "SPE", "LOW"});
    const int hfr8 = dax_rbmt_cu({"PLL", "OFFSET8", "HFR", "LOW"});
    // Builds the expected record from a full jitter value by splitting it the way the builder
    // does. For a value of 31 the record holds +15 and -15.
    const auto rec = [](int name, int type, int ps) {
        const auto [plus, minus] = DAX_ROZ_BUILDER_MIRADONTE::jitter_halves(ps);
        return ROZ_JITTER_INFO_MANAGER::RECORD{name, type, plus, minus};
    };

    auto [pll, ref, out] = make_iopll("pll", 3, true);
    builder->update_family_timing_for_atom(pll);
    EXPECT_EQ(s.f.count("Using micro-tnode CU data for 100|850MV|I1"), 1u) << "the first corner's conditions";
    // The reference node carries two records, one from LFD and one from SPE, and the output node a
    // single one from HFR. Their order matters to this comparison.
    EXPECT_EQ(dax_rbmt_jitter(s.netlist, ref), (std::vector{rec(2, 4, lfd8), rec(2, 4, spe8)}));
    EXPECT_EQ(dax_rbmt_jitter(s.netlist, out), (std::vector{rec(1, 3, hfr8)}));
    // Updating a second time must leave two records on the reference node; four would count the
    // same jitter twice.
    builder->update_family_timing_for_atom(pll);
    EXPECT_EQ(dax_rbmt_jitter(s.netlist, ref).size(), 2u) << "records are not duplicated";

    // M = 2 + 5 has no OFFSET7 data: OFFSET8 with a warning. A reference
    // clock from the core adds 200 ps to the static phase error and 100 ps
    // to the output jitter.
    auto [pll7, ref7, out7] = make_iopll("pll7", 2, false);
    builder->update_family_timing_for_atom(pll7);
    EXPECT_EQ(s.f.count("Warning: Invalid M-counter value.  Using M=8 for PLL jitter calculation"), 1u);
    EXPECT_EQ(s.f.count("PLL Atom pll7 is not using a dedicated reference clock"), 1u);
    // The extra 200 ps goes in before the value is split, so each half takes 100 ps of it: 31 +
    // 200 = 231 gives +115 and -115 in place of +15 and -15.
    EXPECT_EQ(dax_rbmt_jitter(s.netlist, ref7), (std::vector{rec(2, 4, lfd8), rec(2, 4, spe8 + 200)}));
    EXPECT_EQ(dax_rbmt_jitter(s.netlist, out7), (std::vector{rec(1, 3, hfr8 + 100)}));

    // An fPLL with M 0: output jitter only; C 0 reads as 1, C 5 as 8 (the
    // banner once); the bandwidth is always LOW.
    KRB_ATOM_NODE* fpll = s.atom(831, "fpll");
    dax_rbmt_bits(fpll, 4658, 0, 8);
    lof->set_enum_data(fpll, static_cast<LOF_ENUM_DATA_ENUM>(20293), 2);
    lof->set_enum_data(fpll, LOF_ENUM_CMU_FPLL_DSM_MODE, 0);
    // Attributes 605, 608 and 611 are the C counters of outputs 0, 1 and 2 in that order, so
    // output 0 has count 0 and the other two have 5.
    lof->set_int_data(fpll, static_cast<LOF_INT_DATA_ENUM>(605), 0);
    lof->set_int_data(fpll, static_cast<LOF_INT_DATA_ENUM>(608), 5);
    lof->set_int_data(fpll, static_cast<LOF_INT_DATA_ENUM>(611), 5);
    KRB_ATOM_ITERM* fref = dax_rbmt_in(fpll, 3156);
    s.connect(s.atom(KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, "fib")->create_oterm_by_type(DB_BUFFER_OUT), fref);
    ROZ_NODE* fref_node = s.netlist.create_node(0, fref);
    std::vector<ROZ_NODE*> fouts;
    for (unsigned i = 0; i < 3; ++i) {
        KRB_ATOM_OTERM* o = dax_rbmt_out(fpll, 4541, i);
        s.connect(o, roz_test::add_lcell(s.atoms, "fl" + std::to_string(i))->create_iterm_by_type(DB_DATA_A));
        fouts.push_back(s.netlist.create_node(0, o));
    }
    builder->update_family_timing_for_atom(fpll);
    // With M at 0 there is no offset to look up for the reference clock, so its node gets no
    // record, while the outputs still get theirs from their C counters.
    EXPECT_TRUE(dax_rbmt_jitter(s.netlist, fref_node).empty());
    EXPECT_EQ(dax_rbmt_jitter(s.netlist, fouts[0]), (std::vector{rec(1, 3, dax_rbmt_cu({"FPLL", "OFFSET1", "HFR", "LOW"}))}));
    const auto c8 = std::vector{rec(1, 3, dax_rbmt_cu({"FPLL", "OFFSET8", "HFR", "LOW"}))};
    EXPECT_EQ(dax_rbmt_jitter(s.netlist, fouts[1]), c8);
    EXPECT_EQ(dax_rbmt_jitter(s.netlist, fouts[2]), c8);
    // Two outputs are forced from 5 to 8, yet the message appears a single time.
    EXPECT_EQ(s.f.count("Forcing C-counter setting to 8 for FPLL clock uncertainty"), 1u);
}

// With both jitter switches allowing it, one update of a register has to reach the two corners and
// the crossed transitions of its clock edge. It runs twice to show that the uncertainty is not
// added again.
TEST(DaxRozBuilderMiradonte, RegisterUncertaintyReachesEveryCornerOnce)
{
    DAX_RBMT_SETUP s;
    s.f.set("a2t_enable_miradonte_gpio_jitter", "on");
    auto builder = s.builder();
    KRB_ATOM_NODE* reg = s.atom(KRB_ATOM_MIRADONTE_IO_REG_ENUM, "reg");
    KRB_ATOM_ITERM* clk_in = dax_rbmt_in(reg, 3051);
    s.connect(roz_test::add_lcell(s.atoms, "clk")->get_preferred_oterm(), clk_in);
    ROZ_EDGE* edge = s.edge(s.netlist.create_node(0, clk_in), s.cell(reg, "q"), 100, 150, *builder);
    // The delay takes the largest of the four I/O entries, setup and hold in both directions. The
    // figures are rounded here because this value goes into a delay and not into a jitter record.
    const int u = std::max({dax_rbmt_cu({"GPIO", "SETUP", "C2P"}, true), dax_rbmt_cu({"GPIO", "SETUP", "P2C"}, true),
                            dax_rbmt_cu({"GPIO", "HOLD", "C2P"}, true), dax_rbmt_cu({"GPIO", "HOLD", "P2C"}, true)});
    // From a rising clock both outputs take the rising bounds plus u; the
    // falling clock likewise.
    const std::vector<int> widened{100 + u, 100 + u, 100 + u, 100 + u, 150 + u, 150 + u, 150 + u, 150 + u};
    builder->update_family_timing_for_atom(reg);
    builder->update_family_timing_for_atom(reg);
    // A second addition would show as 100 + 2u and 150 + 2u.
    for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(dax_rbmt_all(edge, builder->get_internal_corner(c)), widened) << c;
}

// Checks the widening table by itself, then an input buffer with no block timing, and last one
// with block timing. In each case the minimum goes down and the maximum goes up by the amount that
// the pad's two settings select.
TEST(DaxRozBuilderMiradonteBuffers, InputBufferWideningByPadGroupAndSetting)
{
    struct CASE {
        int group;
        int setting;
        int ps;
    };
    // The amount depends on the pair and not on either number alone: setting 23 gives 100 ps in
    // group 29 but 65 ps in group 33. A pair without an entry, such as 34 with 40, gives 0, and so
    // does group 12.
    for (const CASE& c : {CASE{29, 23, 100}, CASE{29, 41, 0}, CASE{33, 23, 65}, CASE{84, 43, 15}, CASE{34, 41, 200},
                          CASE{91, 43, 50}, CASE{34, 40, 0}, CASE{12, 41, 0}})
        EXPECT_EQ(DAX_ROZ_BUILDER_MIRADONTE::input_buffer_widening_ps(c.group, c.setting), c.ps)
            << c.group << " " << c.setting;

    {
        // Update mode creates no buffer edge.
        DAX_RBMT_SETUP u(true);
        auto updater = u.builder();
        KRB_ATOM_NODE* ib = u.atom(KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, "ib");
        ib->create_iterm_by_type(DB_DATA);
        ib->create_oterm_by_type(DB_BUFFER_OUT);
        // The refusal comes before the empty graph matters: making an edge belongs to a full
        // build, while an update may only change edges that exist.
        EXPECT_EQ(dax_test_internal_error([&] { updater->annotate_input_buffer(ib, DAX_ATOM_TIMING_GRAPH()); }),
                  "!update_roz_only()");
    }

    DAX_RBMT_SETUP s;
    // The first buffer below is handed an empty graph and still has to get its edge, so the error
    // on a missing buffer edge is turned off before the builder is made.
    s.f.set("a2t_ie_on_missing_io48_buffer_edge", "off");
    auto builder = s.builder();
    KRB_ATOM_NODE* pad = s.atom(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "pad");
    KRB_ATOM_NODE* ibuf = s.atom(KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, "ibuf");
    KRB_ATOM_ITERM* in = ibuf->create_iterm_by_type(DB_DATA);
    KRB_ATOM_OTERM* out = ibuf->create_oterm_by_type(DB_BUFFER_OUT);
    s.connect(pad->create_oterm_by_type(DB_PAD_OUT), in);
    // The settings that select the widening are stored on the pad, not on the buffer. The builder
    // has to follow the connection from the buffer's input back to the pad, so without it there
    // would be no group to look up.
    lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_STANDARD, 34);
    lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, 41);
    const std::int32_t uncertainty[4] = {12, 12, -12, -12};
    // The uncertainty has to be in the cache of corner 0 before the annotation runs, because the
    // jitter record on the output node is made from it.
    builder->get_delay_cache(0)->set_uncertainty_by_oterm(out, uncertainty);

    // No block timing: the edge is made, the output's jitter stored and
    // group C with setting 41 widens R->R and F->F by 200 ps in every
    // corner.
    builder->annotate_input_buffer(ibuf, DAX_ATOM_TIMING_GRAPH());
    ROZ_NODE* out_node = s.netlist.get_node_for_oterm(out);
    ASSERT_NE(out_node, nullptr);
    ROZ_EDGE* edge = s.netlist.get_node_for_iterm(in)->fanout_edges_find_edge_with_destination(out_node);
    ASSERT_NE(edge, nullptr);
    ROZ_JITTER_INFO_MANAGER::RECORD jitter{};
    EXPECT_TRUE(s.netlist.get_jitter_info_manager().get_jitter_for_node(out_node->get_id(), jitter));
    // The eight values are all different, so a transition written to the wrong place would show.
    const int d[8] = {10, 11, 12, 13, 20, 21, 22, 23};
    for (std::size_t c = 0; c < 2; ++c) edge->set_or_add_all_delays(d, builder->get_internal_corner(c), false);
    // Group 34 with setting 41 gives 200 ps: 10 and 13 become -190 and -187, while 20 and 23
    // become 220 and 223. A negative minimum is kept and not cut off at 0. The crossed values 11,
    // 12, 21 and 22 stay.
    builder->widen_input_buffer_delays(ibuf, edge);
    for (std::size_t c = 0; c < 2; ++c)
        EXPECT_EQ(dax_rbmt_all(edge, builder->get_internal_corner(c)),
                  (std::vector<int>{-190, 11, 12, -187, 220, 21, 22, 223}));

    // Only the group changes, to 29, which has no entry for setting 41. The call then adds 0, and
    // the edge keeps the -190 from the step before.
    lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_STANDARD, 29);
    builder->widen_input_buffer_delays(ibuf, edge);
    EXPECT_EQ(dax_rbmt_all(edge, builder->get_internal_corner(0))[0], -190) << "group A has no setting 41";

    // With block timing the edge the block visit wrote keeps its delays
    // (no advanced I/O record adds to them) before the widening: group B,
    // setting 43, 15 ps.
    KRB_ATOM_NODE* pad2 = s.atom(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "pad2");
    KRB_ATOM_NODE* ibuf2 = s.atom(KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, "ibuf2");
    KRB_ATOM_ITERM* in2 = ibuf2->create_iterm_by_type(DB_DATA);
    KRB_ATOM_OTERM* out2 = ibuf2->create_oterm_by_type(DB_BUFFER_OUT);
    s.connect(pad2->create_oterm_by_type(DB_PAD_OUT), in2);
    lof_current_interface()->set_enum_data(pad2, LOF_ENUM_IO_STANDARD, 84);
    lof_current_interface()->set_enum_data(pad2, LOF_ENUM_IO_INPUT_OCT_IMPEDANCE, 43);
    DAX_ATOM_TIMING_GRAPH graph;
    DAX_ATOM_TIMING_NODE from(KEVO_PORT_DIRECTION_INPUT);
    // The graph nodes are tied to the same terminals as the timing nodes, which is how the builder
    // can tell that this arc is the buffer's own input-to-output path.
    from.set_iterm(in2);
    DAX_ATOM_TIMING_NODE to(KEVO_PORT_DIRECTION_OUTPUT);
    to.set_oterm(out2);
    const DAX_TRANSITION_DELAYS block = DAX_TRANSITION_DELAYS::make(
        30e-12f, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, 31e-12f, 40e-12f, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY, 41e-12f);
    // The arc holds one set of delays for each of the two corners, here the same set twice.
    graph.add_edge(graph.add_node(from), graph.add_node(to), DAX_ATOM_TIMING_ARC({block, block}, KEVO_PHYSICAL_EDGE_SYNC));
    ROZ_EDGE* visited = s.edge(s.netlist.create_node(0, in2), s.netlist.create_node(0, out2), 30, 40, *builder);
    // These stand for what the block visit has already written. The annotation must not add the
    // arc's 30 ps again: the result starts from 30 and gives 30 - 15 = 15, where a second addition
    // would give 45. The maximum goes from 40 to 55.
    const int written[8] = {30, 32, 33, 31, 40, 42, 43, 41};
    for (std::size_t c = 0; c < 2; ++c) visited->set_or_add_all_delays(written, builder->get_internal_corner(c), false);
    builder->annotate_input_buffer(ibuf2, graph);
    for (std::size_t c = 0; c < 2; ++c)
        EXPECT_EQ(dax_rbmt_all(visited, builder->get_internal_corner(c)),
                  (std::vector<int>{15, 32, 33, 16, 55, 42, 43, 56}))
            << c;

}

namespace {

// An output buffer with data in 9 and enable 22, its output 114 driving a
// pad; the data from `drivers` logic cells through routing edges.
struct DAX_RBMT_OBUF {
    KRB_ATOM_NODE* obuf;
    KRB_ATOM_NODE* pad;
    KRB_ATOM_ITERM* din;
    KRB_ATOM_ITERM* oe;
    KRB_ATOM_OTERM* o;
};

// The pad is driven either by the normal output or by the inverted one, never by both, which lets
// a test make a buffer whose normal output is unused. The data and enable inputs get a logic cell
// each, so both count as connected. Timing nodes are left to the caller.
DAX_RBMT_OBUF dax_rbmt_obuf(DAX_RBMT_SETUP& s, const std::string& name, int reserved = 0, bool o_connected = true)
{
    DAX_RBMT_OBUF b{};
    b.obuf = s.atom(KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, name);
    b.pad = s.atom(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, name + "_pad");
    b.din = b.obuf->create_iterm_by_type(DB_BUFFER_IN);
    b.oe = b.obuf->create_iterm_by_type(DB_OUTPUT_ENABLE);
    b.o = b.obuf->create_oterm_by_type(DB_BUFFER_OUT);
    KRB_ATOM_OTERM* obar = b.obuf->create_oterm_by_type(DB_BUFFER_OUT_BAR);
    b.pad->create_oterm_by_type(DB_PAD_OUT);
    KRB_ATOM_ITERM* pad_in = b.pad->create_iterm_by_type(DB_PAD_IN);
    if (o_connected) s.connect(b.o, pad_in);
    else s.connect(obar, pad_in);
    b.pad->set_bit(KRB_IO_TYPE_OUTPUT);
    // The reserved type goes on the pad, where the builder has to look it up through the buffer's
    // connection. 0 is an ordinary pad in these tests.
    lof_current_interface()->set_enum_data(b.pad, LOF_ENUM_IO_RESERVED_TYPE, reserved);
    s.connect(roz_test::add_lcell(s.atoms, name + "_d")->get_preferred_oterm(), b.din);
    s.connect(roz_test::add_lcell(s.atoms, name + "_e")->get_preferred_oterm(), b.oe);
    return b;
}

} // namespace

// Takes an output buffer through its special cases: a missing enable arc, several drivers of the
// data input, missing arcs that are not allowed, and buffers that must get no edges at all.
TEST(DaxRozBuilderMiradonteBuffers, OutputBufferRules)
{
    DAX_RBMT_SETUP s;
    s.f.set("a2t_ie_on_missing_io48_buffer_edge", "off");
    auto builder = s.builder();

    // Block timing with the data arc only, of zero delay: the enable input
    // takes a copy of the data input's driving edge and an edge to the
    // output; two drivers of the data input meet at "common_int".
    const DAX_RBMT_OBUF b = dax_rbmt_obuf(s, "ob");
    ROZ_NODE* din_node = s.netlist.create_node(0, b.din);
    s.edge(din_node, s.netlist.create_node(0, b.o), 0, 0, *builder); // the block visit's data edge
    ROZ_NODE* driver1 = s.netlist.create_node("d1");
    ROZ_NODE* driver2 = s.netlist.create_node("d2");
    // Only driver1 gets its edge before the annotation. driver2 stays loose until later, so the
    // first run sees a single driver and must not make the common node.
    s.edge(driver1, din_node, 40, 50, *builder);
    DAX_ATOM_TIMING_GRAPH graph;
    DAX_ATOM_TIMING_NODE gin(KEVO_PORT_DIRECTION_INPUT);
    gin.set_iterm(b.din);
    DAX_ATOM_TIMING_NODE gout(KEVO_PORT_DIRECTION_OUTPUT);
    gout.set_oterm(b.o);
    // The zeros are what makes the missing enable arc acceptable. Once this arc carries real
    // delays, further down, the same graph is refused.
    const DAX_TRANSITION_DELAYS zero = DAX_TRANSITION_DELAYS::make(0, 0, 0, 0, 0, 0, 0, 0);
    graph.add_edge(graph.add_node(gin), graph.add_node(gout), DAX_ATOM_TIMING_ARC({zero, zero}, KEVO_PHYSICAL_EDGE_SYNC));
    builder->annotate_output_buffer(b.obuf, graph);
    ROZ_NODE* oe_node = s.netlist.get_node_for_iterm(b.oe);
    ROZ_NODE* o_node = s.netlist.get_node_for_oterm(b.o);
    ASSERT_NE(oe_node, nullptr);
    ASSERT_NE(o_node, nullptr);
    ASSERT_EQ(oe_node->fanin_edges_size(), 1u);
    EXPECT_EQ(oe_node->get_fanin_edges()[0]->get_src_node(), driver1);
    // Index 4 is the rise-rise maximum, so 50 shows that the delays of the edge from driver1 to
    // the data input were copied along with its source. It is read in the second corner to show
    // that the copy covers more than the first.
    EXPECT_EQ(dax_rbmt_all(oe_node->get_fanin_edges()[0], builder->get_internal_corner(1))[4], 50);
    EXPECT_NE(oe_node->fanout_edges_find_edge_with_destination(o_node), nullptr);
    ROZ_NODE* pad_node = s.netlist.get_node_for_oterm(b.pad->get_output_term_by_type(DB_PAD_OUT));
    // The annotation also has to carry the path on from the buffer's output to the pad's node, or
    // the path would end at the buffer.
    EXPECT_NE(o_node->fanout_edges_find_edge_with_destination(pad_node), nullptr);
    EXPECT_EQ(s.netlist.find_cell_node(b.obuf->get_id(), "common_int", 0, "ob"), nullptr) << "one driver";

    s.edge(driver2, din_node, 1, 1, *builder);
    // With two drivers the edges are moved: both now end at the common node, and a single edge
    // leads from there to the data input. The path count through the buffer stays the same, with
    // one place where the drivers meet.
    builder->insert_common_int_node(b.obuf, b.din, true);
    ROZ_NODE* common = s.netlist.find_cell_node(b.obuf->get_id(), "common_int", 0, "ob");
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->fanin_edges_size(), 2u);
    ASSERT_EQ(din_node->fanin_edges_size(), 1u);
    EXPECT_EQ(din_node->get_fanin_edges()[0]->get_src_node(), common);

    // Any other lack of arcs is an error.
    graph.arc(0).corner(0) = DAX_TRANSITION_DELAYS::make(5, 5, 5, 5, 9, 9, 9, 9);
    EXPECT_EQ(dax_test_internal_error([&] { builder->annotate_output_buffer(b.obuf, graph); }), "Missing OBUF edge");

    // A reserved pad without an SPI driver, and an output used only as
    // obar: no edges.
    const DAX_RBMT_OBUF reserved = dax_rbmt_obuf(s, "rs", 2);
    builder->annotate_output_buffer(reserved.obuf, DAX_ATOM_TIMING_GRAPH());
    // No timing node exists for the terminal, so the builder turned away before it made one. A
    // check for edges alone would not show that.
    EXPECT_EQ(s.netlist.get_node_for_oterm(reserved.o), nullptr);
    const DAX_RBMT_OBUF obar_only = dax_rbmt_obuf(s, "ba", 0, false);
    builder->annotate_output_buffer(obar_only.obuf, DAX_ATOM_TIMING_GRAPH());
    EXPECT_EQ(s.netlist.get_node_for_iterm(obar_only.din), nullptr);
}

// Two delays of an I/O lane are checked here: the shift of each output against the earliest
// output, and the DQS delay. Both are fractions of the clock period, which for a frequency setting
// of 800 is 1,000,000 / 800 = 1250 ps.
TEST(DaxRozBuilderMiradonteCompensation, LanePhaseAndDqsDelays)
{
    DAX_RBMT_SETUP s;
    auto builder = s.builder();
    KRB_ATOM_NODE* lane = s.atom(911, "lane");
    LOF_INTERFACE* lof = lof_current_interface();
    lof->set_uint_data(lane, static_cast<LOF_UINT_DATA_ENUM>(2600), 800);
    s.cell(lane, "lane~out_phy_reg", 1, 0x8000);
    s.cell(lane, "lane~out_phy_reg__nff", 1, 0x8000);
    // Outputs 0, 1 and 2 with phases 4, 12 and 12: output 1 feeds obuf a,
    // output 2 feeds obuf a's enable (a buffer fed twice), output 0 obuf b.
    KRB_ATOM_NODE* a = s.atom(KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, "a");
    KRB_ATOM_NODE* b = s.atom(KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, "b");
    KRB_ATOM_ITERM* a_din = a->create_iterm_by_type(DB_BUFFER_IN);
    KRB_ATOM_ITERM* a_oe = a->create_iterm_by_type(DB_OUTPUT_ENABLE);
    KRB_ATOM_ITERM* b_din = b->create_iterm_by_type(DB_BUFFER_IN);
    const unsigned phases[3] = {4, 12, 12};
    // The order follows the lane's outputs, so target i is fed by output i and has phase
    // phases[i]. The smallest phase, 4 on buffer b, is the zero point for the others.
    KRB_ATOM_ITERM* targets[3] = {b_din, a_din, a_oe};
    std::vector<ROZ_EDGE*> edges;
    for (unsigned i = 0; i < 3; ++i) {
        KRB_ATOM_OTERM* out = dax_rbmt_out(lane, 3, i);
        s.connect(out, targets[i]);
        // Attribute 9130 + i belongs to output i. The loop relies on this step of one to keep
        // output, phase and target together.
        dax_rbmt_bits(lane, 9130 + static_cast<int>(i), phases[i], 12);
        edges.push_back(s.edge(s.netlist.create_node(0, out), s.netlist.create_node(0, targets[i]), 100, 200, *builder));
    }
    s.cell(a, "cell");
    s.cell(b, "cell");
    // The DQS setting of 100 gives 100/256 of the period, 488 ps. It starts from an edge of 0 ps,
    // so the result is the delay itself.
    dax_rbmt_bits(lane, 9150, 100, 10);
    ROZ_EDGE* dqs = s.edge(s.cell(lane, "xio_12_lane/xio_dqs_lgc_top/dqs_out_a"), s.cell(lane, "r", 1, 0x8000), 0, 0,
                           *builder);

    // The routine is run twice for one corner, since a driver may come back to an atom. The shift
    // has to be worked out from the delays before compensation and must not pile up to 256 ps on
    // the edge.
    for (int run = 0; run < 2; ++run) update_miradonte_io12lane_timing_for_atom(*builder, lane, 0);
    const int corner = builder->get_internal_corner(0);
    // 1250 ps x (12 - 4) / 128 = 78 ps on both inputs of a, 0 ps on b;
    // running again adds nothing.
    EXPECT_EQ(dax_rbmt_all(edges[1], corner),
              (std::vector<int>{178, DAX_RBMT_X, DAX_RBMT_X, 178, 278, DAX_RBMT_X, DAX_RBMT_X, 278}));
    EXPECT_EQ(dax_rbmt_all(edges[2], corner)[0], 178);
    EXPECT_EQ(dax_rbmt_all(edges[0], corner)[0], 100);
    EXPECT_EQ(dax_rbmt_all(dqs, corner),
              (std::vector<int>{488, DAX_RBMT_X, DAX_RBMT_X, 488, 488, DAX_RBMT_X, DAX_RBMT_X, 488}));
    EXPECT_EQ(dax_rbmt_all(edges[1], builder->get_internal_corner(1))[0], 100) << "one corner only";
    // Two inputs of buffer a, reported on each of two runs, make four messages. The second run
    // logs the delay again although the edge does not grow.
    EXPECT_EQ(s.f.count("Added lane output phase delay of_delay of 78"), 4u);

    // The frequency is the divisor for the period, so 0 has to raise an error before a delay is
    // computed from it.
    lof->set_uint_data(lane, static_cast<LOF_UINT_DATA_ENUM>(2600), 0);
    EXPECT_EQ(dax_test_internal_error([&] { update_miradonte_io12lane_timing_for_atom(*builder, lane, 0); }),
              "Phase-clock frequency of I/O lane lane is 0");
}

// Edges of the interconnect form (four values: max rise, max fall, min
// rise, min fall) count in compensation as the same delays for both
// transitions, never as no delay.
TEST(DaxRozBuilderMiradonteCompensation, EdgesWrittenWithFourValues)
{
    DAX_RBMT_SETUP s;
    auto builder = s.builder();
    LOF_INTERFACE* lof = lof_current_interface();
    const auto four = [&](ROZ_NODE* src, ROZ_NODE* dst, int min, int max) {
        ROZ_EDGE* e = s.netlist.create_edge_in_fanin_group(src, dst, 3);
        for (std::size_t c = 0; c < builder->num_corners(); ++c)
            e->set_4_delays(max, min, max, min, builder->get_internal_corner(c));
        return e;
    };
    // The IOPLL loop vcoph -> x -> vctrl with its second edge of four values.
    KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_MIRADONTE_IOPLL_ENUM, "pll");
    lof->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8908), 0);
    lof->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(20167), 0);
    ROZ_NODE* vcoph = s.cell(pll, "vcoph[0]");
    ROZ_NODE* vctrl = s.cell(pll, "vctrl");
    ROZ_NODE* x = s.cell(pll, "x");
    // The first edge has rise-rise and fall-fall only, the second has the four-value form. A
    // rising start can therefore leave x rising and end either way, which is how the crossed sums
    // come about: 100 + 50 = 150 and 120 + 60 = 180.
    s.edge(vcoph, x, 100, 120, *builder);
    four(x, vctrl, 50, 60);
    ROZ_EDGE* comp = s.edge(vctrl, vcoph, 0, 0, *builder);
    s.edge(s.cell(pll, "fb_clkout"), s.cell(pll, "vco_fbclk"), 1, 1, *builder);
    // The compensation is the negated loop delay, so the bounds change places: the maximum of 180
    // gives the minimum -180, and the minimum of 150 gives the maximum -150.
    update_miradonte_pll_timing_for_atom(*builder, pll, 1);
    // The four values stand for both transitions, so the crossed ones are
    // compensated too.
    EXPECT_EQ(dax_rbmt_all(comp, builder->get_internal_corner(1)),
              (std::vector<int>{-180, -180, -180, -180, -150, -150, -150, -150}));

    // A lane output of phase 12 against a minimum of 4 on an edge of four
    // values: 78 ps added to every transition.
    KRB_ATOM_NODE* lane = s.atom(911, "lane");
    lof->set_uint_data(lane, static_cast<LOF_UINT_DATA_ENUM>(2600), 800);
    s.cell(lane, "lane~out_phy_reg", 1, 0x8000);
    KRB_ATOM_NODE* a = s.atom(KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, "a");
    KRB_ATOM_NODE* b = s.atom(KRB_ATOM_MIRADONTE_IO_OBUF_ENUM, "b");
    // Buffer b comes first and gets phase 4, and buffer a gets phase 12. After the loop `late`
    // holds the edge of the last pass, the one into a that has to be shifted.
    KRB_ATOM_ITERM* targets[2] = {b->create_iterm_by_type(DB_BUFFER_IN), a->create_iterm_by_type(DB_BUFFER_IN)};
    const unsigned phases[2] = {4, 12};
    ROZ_EDGE* late = nullptr;
    for (unsigned i = 0; i < 2; ++i) {
        KRB_ATOM_OTERM* out = dax_rbmt_out(lane, 3, i);
        s.connect(out, targets[i]);
        dax_rbmt_bits(lane, 9130 + static_cast<int>(i), phases[i], 12);
        late = four(s.netlist.create_node(0, out), s.netlist.create_node(0, targets[i]), 100, 200);
    }
    s.cell(a, "cell");
    s.cell(b, "cell");
    // A DQS setting of 0 keeps that delay out of this case, so only the phase shift is seen.
    dax_rbmt_bits(lane, 9150, 0, 10);
    update_miradonte_io12lane_timing_for_atom(*builder, lane, 0);
    EXPECT_EQ(dax_rbmt_all(late, builder->get_internal_corner(0)),
              (std::vector<int>{178, 178, 178, 178, 278, 278, 278, 278}));
}

// Covers the IOPLL's internal loop, a PLL that is skipped, the loop through external pins with and
// without a board delay, and a tile control with no active lane.
TEST(DaxRozBuilderMiradonteCompensation, IopllFeedbackAndTileControl)
{
    DAX_RBMT_SETUP s;
    auto builder = s.builder();
    LOF_INTERFACE* lof = lof_current_interface();
    // vcoph -> x -> vctrl closes the loop inside the PLL (100 + 50 ps min,
    // 120 + 60 ps max); fb_clkout -> vco_fbclk is the loop edge to break.
    const auto make = [&](const std::string& name, int mode) {
        // Only the feedback mode differs between the PLLs made here: 0 closes the loop inside the
        // PLL and 7 goes out through pins. Attribute 20167 starts at 0, and the skipped PLL
        // changes it afterwards.
        KRB_ATOM_NODE* pll = s.atom(KRB_ATOM_MIRADONTE_IOPLL_ENUM, name);
        lof->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(8908), mode);
        lof->set_enum_data(pll, static_cast<LOF_ENUM_DATA_ENUM>(20167), 0);
        return pll;
    };
    KRB_ATOM_NODE* pll = make("pll", 0);
    ROZ_NODE* vcoph = s.cell(pll, "vcoph[0]");
    ROZ_NODE* vctrl = s.cell(pll, "vctrl");
    ROZ_NODE* x = s.cell(pll, "x");
    ROZ_NODE* fbout = s.cell(pll, "fb_clkout");
    ROZ_NODE* fbin = s.cell(pll, "vco_fbclk");
    s.edge(vcoph, x, 100, 120, *builder);
    s.edge(x, vctrl, 50, 60, *builder);
    // The edge from vctrl back to vcoph starts at 0 and is the one that receives the compensation,
    // so the loop's own edges keep their delays.
    ROZ_EDGE* comp = s.edge(vctrl, vcoph, 0, 0, *builder);
    ROZ_EDGE* loop = s.edge(fbout, fbin, 1, 1, *builder);
    update_miradonte_pll_timing_for_atom(*builder, pll, 1);
    // Negating the loop delay swaps its bounds: -(120 + 60) = -180 is the new minimum and -(100 +
    // 50) = -150 the new maximum. The crossed places stay empty, since no edge of this loop has a
    // crossed delay.
    EXPECT_EQ(dax_rbmt_all(comp, builder->get_internal_corner(1)),
              (std::vector<int>{-180, DAX_RBMT_X, DAX_RBMT_X, -180, -150, DAX_RBMT_X, DAX_RBMT_X, -150}));
    EXPECT_EQ(loop->get_flags() & 1u, 1u);
    // The start of the loop is flagged as well as its feedback edge being broken, so both have to
    // be kept when the routine is changed.
    EXPECT_EQ(vcoph->get_flags() & 0x40000u, 0x40000u);

    // M-counter input source 2: nothing.
    KRB_ATOM_NODE* skipped = make("skipped", 0);
    lof->set_enum_data(skipped, static_cast<LOF_ENUM_DATA_ENUM>(20167), 2);
    // This PLL has none of the loop's nodes, so coming back normally shows that the routine left
    // before it looked for them.
    EXPECT_EQ(dax_test_internal_error([&] { update_miradonte_pll_timing_for_atom(*builder, skipped, 0); }),
              "(returned)");

    // External feedback: input pin -> vco_fbclk -> vctrl (30 ps), vcoph ->
    // pllmout -> output pin (20 ps); the zero-delay buffer's pad has no
    // board-delay assignment, so the loop is 50 ps.
    KRB_ATOM_NODE* ext = make("ext", 7);
    ROZ_NODE* e_vcoph = s.cell(ext, "vcoph[0]");
    ROZ_NODE* e_vctrl = s.cell(ext, "vctrl");
    ROZ_NODE* e_fbin = s.cell(ext, "vco_fbclk");
    ROZ_NODE* e_fbout = s.cell(ext, "fb_clkout");
    ROZ_NODE* e_mout = s.cell(ext, "pllmout");
    ROZ_NODE* pin_in = s.netlist.create_node("pin_in");
    // Flag 1 marks the input pin and flag 2 the output pin. The search for the external path has
    // to know where it may start and end, and these nodes belong to no atom whose type could tell.
    pin_in->set_flags(1);
    ROZ_NODE* pin_out = s.netlist.create_node("pin_out");
    pin_out->set_flags(2);
    s.edge(pin_in, e_fbin, 20, 20, *builder);
    s.edge(e_fbin, e_vctrl, 10, 10, *builder);
    s.edge(e_vcoph, e_mout, 5, 5, *builder);
    s.edge(e_mout, pin_out, 15, 15, *builder);
    ROZ_EDGE* e_comp = s.edge(e_vctrl, e_vcoph, 0, 0, *builder);
    s.edge(e_fbout, e_fbin, 0, 0, *builder);
    KRB_ATOM_NODE* zdb_pad = s.atom(KRB_ATOM_MIRADONTE_IO_PAD_ENUM, "zdb_pad");
    KRB_ATOM_NODE* zdb_ibuf = s.atom(KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, "zdb_ibuf");
    KRB_ATOM_OTERM* zdb_pad_out = zdb_pad->create_oterm_by_type(DB_PAD_OUT);
    // The board delay is later assigned to this name inside the compile's namespace, so the pad's
    // output needs a name created there. Without it the assignment could not find the pad.
    zdb_pad_out->set_instance_name(s.f.cmp->get_cap_inst()->create_instance_name_from_path("zdb_pad"));
    s.connect(zdb_pad_out, zdb_ibuf->create_iterm_by_type(DB_DATA));
    s.connect(zdb_ibuf->create_oterm_by_type(DB_BUFFER_OUT), dax_rbmt_in(ext, 10614));
    // The external loop adds up four edges: 20 + 10 on the way in and 5 + 15 on the way out, 50 ps
    // in all. Minimum and maximum are equal on these edges, so both bounds come out as -50.
    update_miradonte_pll_timing_for_atom(*builder, ext, 0);
    EXPECT_EQ(dax_rbmt_all(e_comp, builder->get_internal_corner(0)),
              (std::vector<int>{-50, DAX_RBMT_X, DAX_RBMT_X, -50, -50, DAX_RBMT_X, DAX_RBMT_X, -50}));
    // A board trace delay of 150 ps on the pad joins the loop; the loop
    // edge stays broken and the compensation is replaced, not added to.
    ZAL_NAMESPACE* ns = s.f.cmp->get_cap_inst();
    ns->create_assignment(ZAL_CREATE_ASGN_INFO(WOB_SECTION_TYPE_CHIP, 242, "150 ps"))
        ->create_option(zdb_pad_out->get_instance_name(), ns);
    // The loop is now 50 + 150 = 200 ps. Adding to the earlier result would have given -250, so
    // -200 shows that the old compensation does not enter the new one.
    update_miradonte_pll_timing_for_atom(*builder, ext, 0);
    EXPECT_EQ(dax_rbmt_all(e_comp, builder->get_internal_corner(0)),
              (std::vector<int>{-200, DAX_RBMT_X, DAX_RBMT_X, -200, -200, DAX_RBMT_X, DAX_RBMT_X, -200}));

    // A tile control without an active lane reads its feedback-mux setting
    // and changes nothing.
    KRB_ATOM_NODE* tc = s.atom(920, "tc");
    EXPECT_EQ(dax_test_internal_error([&] { update_miradonte_tile_ctrl_timing_for_atom(*builder, tc, 0); }),
              "Could not retrieve LOF parameter for LANE_PHY_CLK_PHS_FREQ");
    lof->set_enum_data(tc, static_cast<LOF_ENUM_DATA_ENUM>(9120), 2);
    // The number of live edges is compared because a tile control has several ways to change the
    // netlist, and the count catches an edge that was made or removed anywhere.
    const std::size_t live = s.netlist.get_num_live_edges();
    EXPECT_EQ(dax_test_internal_error([&] { update_miradonte_tile_ctrl_timing_for_atom(*builder, tc, 0); }),
              "(returned)");
    EXPECT_EQ(s.netlist.get_num_live_edges(), live);
}

// Measures the compensation of a clock phase alignment as the PHY clock minus the core clock, with
// and without the spread of their common portion taken out. It needs a routed compile because part
// of that portion comes from routing hops and not from edges.
TEST(DaxRozBuilderMiradonteCompensation, CpaRemovesTheCommonClocksPessimism)
{
    // One active lane of a tile control on a routed MDS20 compile, slow
    // corner only:
    //   PHY clock  vcoph -> fbtile -> fbin          100 + 10 min, 160 + 10 max
    //   core clock vcoph -> vcoin -> out -> fnode -> bufout -> clkin
    //              20 + (compensation) + 5 + K + 15
    //   common     fnode -> bufout (K), plus the clock routing from the
    //              clock buffer's output down to clkin (two hops).
    DAX_FIXTURE f("MDS20", true);
    lof_init_for(47);
    KRB_ATOM_NETLIST& atoms = *f.chip->get_atom_netlist();
    const auto atom = [&](int type, const std::string& name) {
        KRB_ATOM_NODE* made = KRB_ATOM_FACTORY::create_node(type, false);
        made->set_instance_name(name);
        atoms.add_node(made);
        return made;
    };
    KRB_ATOM_NODE* pll = atom(KRB_ATOM_MIRADONTE_IOPLL_ENUM, "pll");
    KRB_ATOM_NODE* tc = atom(920, "tc");
    KRB_ATOM_NODE* clkbuf = atom(434, "clkbuf");
    KRB_ATOM_OTERM* pll_fb = dax_rbmt_out(pll, 4379);
    KRB_ATOM_ITERM* tc_fb = dax_rbmt_in(tc, 10672);
    KRB_ATOM_ITERM* tc_vco = dax_rbmt_in(tc, 10680);
    KRB_ATOM_OTERM* tc_out = dax_rbmt_out(tc, 12696);
    KRB_ATOM_ITERM* tc_clk = dax_rbmt_in(tc, 10664);
    KRB_ATOM_ITERM* buf_in = dax_rbmt_in(clkbuf, DB_DATA_IN);
    KRB_ATOM_OTERM* buf_out = dax_rbmt_out(clkbuf, 22);
    pll_fb->insert_fanout(tc_fb);
    tc_out->insert_fanout(buf_in);
    buf_out->insert_fanout(tc_clk);
    lof_current_interface()->set_enum_data(tc, static_cast<LOF_ENUM_DATA_ENUM>(9120), 2); // through the PLL's output
    // The clock buffer's route to clkin: the tree's root, then the hop that
    // reaches the input.
    roz_test::route(*f.chip->get_blc_re_network(), buf_out, 300, {{301, tc_clk}});

    // Runs one case from the start and gives back the delays of the compensation edge. The atoms
    // and the route are shared between cases, while the timing netlist, the builder and the hop
    // delays are made anew.
    const auto run = [&](bool remove_common, int k_min, int k_max, int hop_min, int hop_max,
                         bool second_detector = false, bool four_value_ic = false) {
        // The switch is set before the builder is made, so each case runs under its own setting
        // and not under the one left by the case before.
        cfg_set_value("a2t_remove_common_clock_min_max_for_cpa", remove_common ? "on" : "off");
        // The former netlist is deleted first, so that its broken edges and its compensation
        // cannot reach into this case.
        ROZ_MANAGER::get()->delete_roz_netlist();
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->create_roz_netlist(f.cmp);
        DAX_ROZ_BUILDER::ARGS args;
        args.m_netlist = netlist;
        args.m_facade = f.cmp;
        args.m_atom_netlist = &atoms;
        args.m_timing_models = {f.model(DAT_SLOW_MODEL)};
        DAX_ROZ_BUILDER_MIRADONTE builder(args);
        DAX_ROZ_NETLIST_WRITER& w = builder.get_writer();
        const auto edge = [&](ROZ_NODE* src, ROZ_NODE* dst, int min, int max, int group = 3) {
            ROZ_EDGE* e = netlist->create_edge_in_fanin_group(src, dst, group);
            const int d[8] = {min, DAX_RBMT_X, DAX_RBMT_X, min, max, DAX_RBMT_X, DAX_RBMT_X, max};
            e->set_or_add_all_delays(d, builder.get_internal_corner(0), false);
            return e;
        };
        ROZ_NODE* vcoph = w.get_buried_node(pll, "vcoph[0]");
        ROZ_NODE* fbtile = w.get_oterm_node(pll_fb);
        ROZ_NODE* fbin = w.get_iterm_node(tc_fb);
        ROZ_NODE* vcoin = w.get_iterm_node(tc_vco);
        ROZ_NODE* out = w.get_oterm_node(tc_out);
        ROZ_NODE* fnode = w.get_iterm_node(buf_in);
        ROZ_NODE* bufout = w.get_oterm_node(buf_out);
        ROZ_NODE* clkin = w.get_iterm_node(tc_clk);
        ROZ_NODE* pd = w.get_keeper_node(tc, "pa_pd", false, false);
        // The detector is a register node of the tile control. Both clocks end in it, and the
        // routine finds the two paths to compare from there.
        pd->set_flags(0x8000);
        edge(vcoph, fbtile, 100, 160);
        edge(fbtile, fbin, 10, 10);
        edge(vcoph, vcoin, 20, 20);
        ROZ_EDGE* comp = edge(vcoin, out, 999, 999); // cleared before the paths are measured
        edge(out, fnode, 5, 5);
        edge(fnode, bufout, k_min, k_max);
        if (four_value_ic) {
            // The interconnect form: max rise, min rise, max fall, min fall.
            netlist->create_edge_in_fanin_group(bufout, clkin, 3)->set_4_delays(15, 15, 15, 15,
                                                                               builder.get_internal_corner(0));
        } else {
            edge(bufout, clkin, 15, 15);
        }
        // The two edges into the detector go into fan-in group 1, apart from group 3 of the path
        // edges, which keeps the detector's clocks distinct from ordinary data edges.
        ROZ_EDGE* fb_detect = edge(fbin, pd, 0, 0, 1);
        ROZ_EDGE* clk_detect = edge(clkin, pd, 0, 0, 1);
        ROZ_EDGE* second_detect = nullptr;
        if (second_detector) {
            ROZ_NODE* pd2 = w.get_keeper_node(tc, "pa_pd2", false, false);
            pd2->set_flags(0x8000);
            second_detect = edge(clkin, pd2, 0, 0, 1);
            // The second detector comes with the second feedback-clock node, so the netlist looks
            // like one with two lanes in use.
            w.get_buried_node(tc, "io_48_lvds_tile/xio_center/xio_phase_alignment/fbclk_pa[1]");
        }
        const ROZ_RE_NETWORK_ATOM_MANAGER networks(&atoms, DAX_DELAY_ANNOTATOR(f.cmp).get_re_networks(), false, false);
        ROZ_RE_HOP_MANAGER* hops = netlist->get_re_hop_manager();
        hops->create_re_tree(buf_out, networks);
        ROZ_RE_HOP_DELAYS& table = netlist->get_re_hop_delays(builder.get_internal_corner(0));
        // The hop tree has to exist before this line, since the table gets one entry for each hop
        // and is then written by hop number.
        table.resize(hops->get_num_hops());
        const int leaf = hops->get_re_hop_for_iterm(tc_clk);
        EXPECT_GE(leaf, 0);
        // Max rise, max fall, min rise, min fall of each of the two hops.
        const float hop_max_s = static_cast<float>(hop_max) * 1e-12f;
        const float hop_min_s = static_cast<float>(hop_min) * 1e-12f;
        // The leaf and its parent get the same delays. With 3 ps minimum and 4 ps maximum each has
        // a spread of 1 ps, and the two together add 2 ps to the common portion.
        for (const int hop : {leaf, hops->get_parent(leaf)})
            table.set_partial_sum(hop, {1, {hop_max_s, hop_max_s, hop_min_s, hop_min_s}});
        update_miradonte_tile_ctrl_timing_for_atom(builder, tc, 0);
        // Once the compensation is known the detector's inputs have done their work, and both are
        // broken so that the two clocks are not analysed as meeting there.
        EXPECT_EQ(fb_detect->get_flags() & 1u, 1u);
        EXPECT_EQ(clk_detect->get_flags() & 1u, 1u);
        if (second_detect != nullptr) {
            EXPECT_EQ(second_detect->get_flags() & 1u, 1u);
        }
        return dax_rbmt_all(comp, builder.get_internal_corner(0));
    };
    // PHY clock 110 / 170 ps; core clock 20 + 5 + K + 15; COMP = PHY -
    // core, then, with the removal on, the common portion's spread (K's and
    // the two hops') added to its minimum and taken from its maximum.
    const struct {
        bool remove_common;
        int k_min, k_max, hop_min, hop_max;
        // Like bounds are subtracted: for a core clock of 85 to 95 ps the minimum is 110 - 85 = 25
        // and the maximum 170 - 95 = 75. With the removal on, the spread of 12 ps turns them into
        // 37 and 63.
        int comp_min, comp_max;
    } cases[] = {
        // Equal minimum and maximum of the common portion: COMP is 110 - 90
        // and 170 - 90, unchanged.
        {true, 50, 50, 4, 4, 20, 80},
        // Core clock 85 / 95: COMP 25 / 75; the spread is 10 + 2 x 1.
        {true, 45, 55, 3, 4, 25 + 12, 75 - 12},
        {false, 45, 55, 3, 4, 25, 75},
    };
    // The clock buffer's interconnect edge written with four values counts
    // like the eight-value one.
    EXPECT_EQ(run(true, 50, 50, 4, 4, false, true),
              (std::vector<int>{20, DAX_RBMT_X, DAX_RBMT_X, 20, 80, DAX_RBMT_X, DAX_RBMT_X, 80}));
    for (const auto& c : cases) {
        const std::vector<int> comp = run(c.remove_common, c.k_min, c.k_max, c.hop_min, c.hop_max);
        EXPECT_EQ(comp, (std::vector<int>{c.comp_min, DAX_RBMT_X, DAX_RBMT_X, c.comp_min, c.comp_max, DAX_RBMT_X,
                                          DAX_RBMT_X, c.comp_max}))
            << c.remove_common << " " << c.k_min << "/" << c.k_max;
    }
    // A second phase detector needs its switch; with it, lane 0 is
    // compensated as before and the fan-in of both detectors breaks.
    EXPECT_EQ(dax_test_internal_error([&] { run(true, 50, 50, 4, 4, true); }), "pa_pd2 node should not exist");
    // The call above had to run with this switch still off in order to reach the error. From here
    // on a second detector is accepted, and the result has to match the first case.
    cfg_set_on("j4h4_a2t_allow_cpa_pe_setting");
    EXPECT_EQ(run(true, 50, 50, 4, 4, true),
              (std::vector<int>{20, DAX_RBMT_X, DAX_RBMT_X, 20, 80, DAX_RBMT_X, DAX_RBMT_X, 80}));
}

// Covers the loops of the fPLL and the LC PLL, the path search they rest on, and the breaking of
// clock edges that lead to a register with no other use.
TEST(DaxRozBuilderMiradonteHssi, FeedbackLoopsAndEdgeBreaks)
{
    DAX_RBMT_SETUP s;
    s.f.set("a2t_debug_msgs", "on");
    auto builder = s.builder();
    LOF_INTERFACE* lof = lof_current_interface();
    // fPLL loop vcoph0 -> p -> q -> dnpfd: R->R 100, 50, 30 ps (minimum)
    // and 120, 60, 40 ps (maximum).
    KRB_ATOM_NODE* fpll = s.atom(831, "fpll");
    s.connect(s.atom(KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, "refbuf")->create_oterm_by_type(DB_BUFFER_OUT),
              dax_rbmt_in(fpll, 3156));
    ROZ_NODE* v = s.cell(fpll, "fpll_vco_vcoph0");
    ROZ_NODE* p = s.cell(fpll, "p");
    ROZ_NODE* q = s.cell(fpll, "q");
    ROZ_NODE* d = s.cell(fpll, "fpll_vco_dnpfd");
    ROZ_NODE* o = s.cell(fpll, "fpll_vcoph0");
    s.edge(v, p, 100, 120, *builder);
    s.edge(p, q, 50, 60, *builder);
    s.edge(q, d, 30, 40, *builder);
    // This edge closes the loop from the detector node back to the oscillator and has to be
    // broken. The compensation goes on the edge after it, from the oscillator to the PLL's output
    // node.
    ROZ_EDGE* loop = s.edge(d, v, 0, 0, *builder);
    ROZ_EDGE* comp = s.edge(v, o, 0, 0, *builder);
    update_miradonte_fpll_timing_for_atom(*builder, fpll, 0);
    // The path adds up to 100 + 50 + 30 = 180 and 120 + 60 + 40 = 220 ps, negated and with the
    // bounds swapped. Unlike the IOPLL's result, it fills the crossed places too, although the
    // path's edges have rise-rise and fall-fall only.
    EXPECT_EQ(dax_rbmt_all(comp, builder->get_internal_corner(0)),
              (std::vector<int>{-220, -220, -220, -220, -180, -180, -180, -180}));
    EXPECT_EQ(loop->get_flags() & 1u, 1u);

    // Of two paths of equal length the first one met is taken.
    ROZ_NODE* src = s.netlist.create_node("src");
    ROZ_NODE* sink = s.netlist.create_node("sink");
    ROZ_NODE* first = s.netlist.create_node("first");
    ROZ_NODE* second = s.netlist.create_node("second");
    // The edge to `second` is made before the one to `first`, while at the sink the order is the
    // other way round. The expected path goes through `first`, so the order of the edges into the
    // sink settles a tie, not the order out of the source.
    s.edge(src, second, 1, 1, *builder);
    s.edge(src, first, 1, 1, *builder);
    ROZ_EDGE* via_first = s.edge(first, sink, 1, 1, *builder);
    s.edge(second, sink, 1, 1, *builder);
    const std::vector<ROZ_EDGE*> path = dax_find_shortest_path(&s.netlist, sink, src);
    ASSERT_EQ(path.size(), 2u);
    // The path runs from source to sink, so its last entry is the edge that enters the sink.
    EXPECT_EQ(path[1], via_first);
    // Edges are followed in their own direction only; with source and sink exchanged there is no
    // path, and the result is empty and not an error.
    EXPECT_TRUE(dax_find_shortest_path(&s.netlist, src, sink).empty());

    // An LC PLL without loop nodes and without used clock outputs.
    KRB_ATOM_NODE* lc = s.atom(895, "lc");
    lof->set_enum_data(lc, LOF_ENUM_LC_CMU_FB_SELECT, 0);
    const std::size_t live = s.netlist.get_num_live_edges();
    update_miradonte_lc_pll_timing_for_atom(*builder, lc, 0);
    EXPECT_EQ(s.f.count("Found LC PLL atom " + std::to_string(lc->get_id()) + " with no clock outputs!"), 1u);
    // A PLL with no clock outputs in use is reported and left alone, so the netlist keeps its
    // edges.
    EXPECT_EQ(s.netlist.get_num_live_edges(), live);

    // Its output 17791 feeding two clock-generation blocks.
    s.cell(lc, "lc_pfd_fbclk");
    for (const char* name : {"lc_core_dnpfd", "lc_pfd_dn", "lc_core_uppfd", "lc_pfd_up"}) s.cell(lc, name);
    KRB_ATOM_OTERM* lc_out = dax_rbmt_out(lc, 17791);
    s.netlist.create_node(0, lc_out);
    for (const char* name : {"cgb0", "cgb1"}) {
        KRB_ATOM_NODE* cgb = s.atom(KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM, name);
        s.connect(lc_out, dax_rbmt_in(cgb, 3034));
        KRB_ATOM_OTERM* cgb_out = dax_rbmt_out(cgb, DB_OPORT_TX_IQTXRXCLK_OUT);
        s.connect(cgb_out, roz_test::add_lcell(s.atoms, std::string(name) + "_load")->create_iterm_by_type(DB_DATA_A));
        s.netlist.create_node(0, cgb_out);
    }
    // Both clock-generation blocks have this output in use, but the routine accepts a single one.
    // Finding the second has to raise an error, since there would be two candidates for the same
    // place in the loop.
    EXPECT_EQ(dax_test_internal_error([&] { update_miradonte_lc_pll_timing_for_atom(*builder, lc, 0); }),
              "tx_iqtxrxclk_out == NULL");

    // A clock-generation block's clock into a register with nothing else:
    // broken; the same register with a second clock edge keeps both.
    KRB_ATOM_NODE* cgb = s.atom(KRB_ATOM_MIRADONTE_HSSI_PMA_CGB_MASTER_ENUM, "cgb");
    builder->mark_cell_supported(cgb->get_id());
    KRB_ATOM_OTERM* cgb_out = dax_rbmt_out(cgb, DB_OPORT_TX_IQTXRXCLK_OUT);
    s.connect(cgb_out, roz_test::add_lcell(s.atoms, "cgb_load")->create_iterm_by_type(DB_DATA_A));
    ROZ_NODE* clk = s.netlist.create_node(0, cgb_out);
    // The register `dead` has this clock edge as its only fan-in, so nothing is ever captured
    // there and the edge can go.
    ROZ_EDGE* dead = s.edge(clk, s.cell(cgb, "dead", 1, 0x8000), 0, 0, *builder, 0);
    ROZ_NODE* live_reg = s.cell(cgb, "live", 1, 0x8000);
    ROZ_EDGE* kept = s.edge(clk, live_reg, 0, 0, *builder, 0);
    // A second edge into the same register is enough to keep both, although the clock edge itself
    // looks exactly like the one that gets broken.
    ROZ_EDGE* other = s.edge(s.netlist.create_node("other"), live_reg, 0, 0, *builder, 0);
    // The block is both marked as supported and named in the list of built atoms.
    builder->build_or_update_roz_netlist({cgb}, nullptr, false);
    EXPECT_EQ(dead->get_flags() & 1u, 1u);
    EXPECT_EQ(kept->get_flags() & 1u, 0u);
    EXPECT_EQ(other->get_flags() & 1u, 0u);
}

// Sets up one group of edges for each rule that breaks edges after a build, then builds twice. The
// first build has an empty list and must break nothing; the second names the atoms and must break
// exactly the marked cases.
TEST(DaxRozBuilderMiradonteHssi, BreakTableAfterTheBuild)
{
    DAX_RBMT_SETUP s;
    s.f.set("a2t_debug_msgs", "on");
    auto builder = s.builder();
    LOF_INTERFACE* lof = lof_current_interface();
    const auto broken = [](const ROZ_EDGE* e) { return (e->get_flags() & 1u) != 0; };
    std::vector<KRB_ATOM_NODE*> built;
    // Atoms made through this helper are marked as supported and put in the list for the second
    // build. Those made with s.atom, like the mux's driver, only serve as neighbours and are not
    // looked at themselves.
    const auto atom = [&](int type, const std::string& name) {
        KRB_ATOM_NODE* a = s.atom(type, name);
        builder->mark_cell_supported(a->get_id());
        built.push_back(a);
        return a;
    };

    // PCS-PMA interface with both settings 0: the half-rate clock's
    // fan-outs are broken; with one set they stay.
    ROZ_EDGE* hclk[2] = {};
    for (int asn : {0, 1}) {
        KRB_ATOM_NODE* pif = atom(879, "pif" + std::to_string(asn));
        // The first pass sets both attributes to 0 and the second sets one of them to 1. This
        // shows that the clock's fan-outs are broken only when neither setting is in use.
        lof->set_enum_data(pif, static_cast<LOF_ENUM_DATA_ENUM>(9986), asn);
        lof->set_enum_data(pif, static_cast<LOF_ENUM_DATA_ENUM>(9996), 0);
        hclk[asn] = s.edge(s.netlist.create_node(0, dax_rbmt_out(pif, 25992)), s.netlist.create_node("x"), 0, 0, *builder);
    }

    // A reference-clock mux: its output's fan-in from its own connected
    // input stays, from a block output that also reaches another of its
    // inputs is broken, from an unconnected input is broken.
    KRB_ATOM_NODE* mux = atom(893, "mux");
    KRB_ATOM_ITERM* own = dax_rbmt_in(mux, 3034, 0);
    KRB_ATOM_ITERM* spare = dax_rbmt_in(mux, 3034, 1);
    KRB_ATOM_NODE* driver = s.atom(831, "drv");
    KRB_ATOM_OTERM* driver_out = dax_rbmt_out(driver, 4541);
    // The driver is connected to one input of the mux and not to the spare one. The direct edge
    // from the driver to the mux output, made below, therefore runs beside the proper way through
    // `own`.
    s.connect(driver_out, own);
    KRB_ATOM_OTERM* mux_out = dax_rbmt_out(mux, 17798);
    s.connect(mux_out, roz_test::add_lcell(s.atoms, "mux_load")->create_iterm_by_type(DB_DATA_A));
    ROZ_NODE* t = s.netlist.create_node(0, mux_out);
    ROZ_NODE* own_node = s.netlist.create_node(0, own);
    ROZ_NODE* spare_node = s.netlist.create_node(0, spare);
    ROZ_NODE* driver_node = s.netlist.create_node(0, driver_out);
    ROZ_EDGE* kept = s.edge(own_node, t, 0, 0, *builder);
    ROZ_EDGE* stray = s.edge(driver_node, t, 0, 0, *builder);
    // This edge gives the driver its proper way into the mux. It makes the direct edge to the
    // output a duplicate, and the duplicate is the one to be broken.
    s.edge(driver_node, own_node, 0, 0, *builder);
    ROZ_EDGE* unconnected = s.edge(spare_node, t, 0, 0, *builder);

    // A channel PLL whose output 4260 drives nothing: its fan-ins broken.
    KRB_ATOM_NODE* cdr = atom(892, "cdr");
    ROZ_EDGE* cdr_in = s.edge(s.netlist.create_node("c"), s.netlist.create_node(0, dax_rbmt_out(cdr, 4260)), 0, 0, *builder);

    // An fPLL's reference node: a fan-in from another atom's input is
    // broken, from its own input kept.
    KRB_ATOM_NODE* fpll = atom(831, "fpll");
    ROZ_NODE* refclk = s.cell(fpll, "fpll_pfd_refclk");
    KRB_ATOM_ITERM* fpll_ref = dax_rbmt_in(fpll, 3156);
    s.connect(s.atom(KRB_ATOM_MIRADONTE_IO_IBUF_ENUM, "ref")->create_oterm_by_type(DB_BUFFER_OUT), fpll_ref);
    ROZ_EDGE* own_ref = s.edge(s.netlist.create_node(0, fpll_ref), refclk, 0, 0, *builder);
    // The source is the same kind of input as on the line before but belongs to the driver atom,
    // so only the owner of the terminal tells the two edges apart.
    ROZ_EDGE* foreign_ref = s.edge(s.netlist.create_node(0, dax_rbmt_in(driver, 3156)), refclk, 0, 0, *builder);

    // The empty build comes first, while no edge is broken yet. After the other build the check
    // that nothing was broken would have no meaning.
    builder->build_or_update_roz_netlist({}, nullptr, false);
    for (const ROZ_EDGE* e : {hclk[0], hclk[1], kept, stray, unconnected, cdr_in, own_ref, foreign_ref})
        EXPECT_FALSE(broken(e)) << "an empty list breaks nothing";

    builder->build_or_update_roz_netlist(built, nullptr, false);
    EXPECT_TRUE(broken(hclk[0]));
    EXPECT_FALSE(broken(hclk[1]));
    EXPECT_FALSE(broken(kept));
    EXPECT_TRUE(broken(stray));
    EXPECT_TRUE(broken(unconnected));
    EXPECT_TRUE(broken(cdr_in));
    EXPECT_FALSE(broken(own_ref));
    EXPECT_TRUE(broken(foreign_ref));
}

namespace {

// Cell work of the flow test: each logic cell's block hands one arc per
// connected input to its output, 100/150 ps in the slow corner and 60/90 ps
// in the fast one.
class DAX_RBMT_CELL_WORK : public DAX_PARALLEL_WORK_OBJECT {
public:
    DAX_RBMT_CELL_WORK(DAX_ROZ_BUILDER_CONTEXT* sink, KRB_ATOM_NODE* atom) : m_sink(sink), m_atom(atom) {}
    // Plays the part of a cell's timing block: it fills a graph with the output node and one arc
    // for each connected input, then hands it to the builder's context, which writes the edges.
    void run() override
    {
        DAX_ATOM_TIMING_GRAPH graph;
        DAX_ATOM_TIMING_NODE out(KEVO_PORT_DIRECTION_OUTPUT);
        out.set_oterm(m_atom->get_preferred_oterm());
        out.m_bcm_port_id = 0; // the block's one output port
        const std::int32_t out_index = graph.add_node(out);
        const DAX_TRANSITION_DELAYS slow = DAX_TRANSITION_DELAYS::make(100e-12f, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY,
                                                                       100e-12f, 150e-12f, DAX_ILLEGAL_DELAY,
                                                                       DAX_ILLEGAL_DELAY, 150e-12f);
        const DAX_TRANSITION_DELAYS fast = DAX_TRANSITION_DELAYS::make(60e-12f, DAX_ILLEGAL_DELAY, DAX_ILLEGAL_DELAY,
                                                                       60e-12f, 90e-12f, DAX_ILLEGAL_DELAY,
                                                                       DAX_ILLEGAL_DELAY, 90e-12f);
        for (KRB_ATOM_ITERM* iterm : m_atom->iterms()) {
            // An unconnected input gets no arc, so a cell has as many cell edges as connected
            // inputs: one for b, two for c and none for a.
            if (!iterm->is_connected()) continue;
            DAX_ATOM_TIMING_NODE in(KEVO_PORT_DIRECTION_INPUT);
            in.set_iterm(iterm);
            // Inputs are numbered from 1 up because the output already has port 0. Input 0 becomes
            // port 1, input 1 becomes port 2, and no two ports of the block share a number.
            in.m_bcm_port_id = 1 + static_cast<std::int64_t>(iterm->get_literal_index());
            // The two sets of delays follow the order of the timing models given to the driver,
            // slow first. Exchanging them here would exchange the results of the corners.
            graph.add_edge(graph.add_node(in), out_index, DAX_ATOM_TIMING_ARC({slow, fast}, KEVO_PHYSICAL_EDGE_SYNC));
        }
        dax_hand_over_atom_graph(*m_sink, graph, DAX_BLOCK_CONTEXT());
    }
    int get_bucket() const override { return 0; }
    std::string get_name() const override { return "cell:" + m_atom->get_string_hpath(); }

private:
    DAX_ROZ_BUILDER_CONTEXT* m_sink;
    KRB_ATOM_NODE* m_atom;
};

// Routing of the flow test: every hop takes 25 ps (min and max, rise and
// fall) in each corner.
class DAX_RBMT_ROUTING : public DAX_ROUTING_ANNOTATOR {
public:
    DAX_RBMT_ROUTING(ROZ_NETLIST* netlist, std::vector<int> corners) : m_netlist(netlist), m_corners(std::move(corners)) {}
    void set_power_info(DAX_POWER_INFO_MAP*) override {}
    void begin_annotate_timing(std::vector<DAX_PARALLEL_WORK_OBJECT*>&, const std::vector<KRB_ATOM_OTERM*>&,
                               bool) override
    {
        const ROZ_RE_HOP_MANAGER* hops = m_netlist->get_re_hop_manager();
        for (int corner : m_corners) {
            ROZ_RE_HOP_DELAYS& delays = m_netlist->get_re_hop_delays(corner);
            ROZ_RE_HOP hop;
            hop.m_value = 1;
            for (float& d : hop.m_delays) d = 25e-12f;
            // First each hop gets its own delay of 25 ps, and only then are the sums along the
            // tree formed. After that a root hop stands at 25 ps and its child at 25 + 25 = 50 ps.
            for (std::size_t h = 0; h < hops->get_num_hops(); ++h) delays.set_partial_sum(static_cast<int>(h), hop);
            hops->compute_partial_sums(delays);
        }
    }
    void end_annotate_timing() override {}

private:
    ROZ_NETLIST* m_netlist;
    std::vector<int> m_corners;
};

class DAX_RBMT_CELLS : public DAX_PHYSICAL_TIMING_API {
public:
    void build_bcm_work_objects(DAX_ROZ_BUILDER*, DAX_ROZ_BUILDER_CONTEXT* context,
                                const std::vector<KRB_ATOM_NODE*>& atoms, std::vector<DAX_PARALLEL_WORK_OBJECT*>& work,
                                bool) override
    {
        // Only makes the work objects and adds them to the caller's list, keeping no pointer to
        // them. The delays appear when the objects are run.
        for (KRB_ATOM_NODE* atom : atoms) work.push_back(new DAX_RBMT_CELL_WORK(context, atom));
    }
    void end_annotate_timing() override {}
};

} // namespace

// Runs the real driver from start to end with only the cell and routing delays replaced. It shows
// that an MDS20 compile leads to this builder and that cell arcs and hop delays end up on the
// right edges in both corners.
TEST(DaxRozBuilderMiradonte, MadeByTheDriverForARoutedDesign)
{
    // The routed design of the fixture (a drives b and c, b drives c) on
    // MDS20; the driver makes this builder through its seam.
    DAX_FIXTURE f("MDS20", true);
    ASSERT_NE(f.cmp, nullptr);
    lof_init_for(47);
    // An empty block bundle: the interconnect edges' port checks find no
    // clock multiplexers.
    struct BUNDLE {
        // The bundle is held in a singleton for as long as this local object lives. Its destructor
        // also runs when an ASSERT leaves the test early, so the next test does not meet an
        // instance that points at a dead port map.
        BUNDLE() { WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr, nullptr, &ports)); }
        ~BUNDLE() { WAPL_BUNDLE_SINGLETON::destroy_instance(); }
        J4H4_PORT_MAP_DB ports;
    } bundle;
    std::vector<DAX_ROZ_BUILDER*> made;
    DAX_ANNOTATION_PASSES passes;
    passes.m_roz_builder = [&made](DAX_ROZ_BUILDER::FAMILY_KIND kind, const DAX_ROZ_BUILDER_RECORD* record) {
        // A request for another family is answered with null and still recorded, so a wrong choice
        // by the driver shows in the checks below.
        DAX_ROZ_BUILDER* builder =
            kind == DAX_ROZ_BUILDER::MIRADONTE ? new DAX_ROZ_BUILDER_MIRADONTE(*record) : nullptr;
        made.push_back(builder);
        return builder;
    };
    passes.m_routing_annotator = [](DEV_FAMILY_ENUM, KRB_CHIP_DB_ENTRY*, const std::vector<ROZ_TIMING_MODEL>& models,
                                    CMP_FACADE*, const DAX_ROUTING_ANNOTATOR::FLAGS&) {
        // The netlist is fetched when the driver asks for the annotator and not when the passes
        // are set up, since the driver makes it in between.
        ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
        std::vector<int> corners;
        for (const ROZ_TIMING_MODEL& model : models)
            corners.push_back(netlist->get_corner_manager()->get_internal_corner(model));
        return new DAX_RBMT_ROUTING(netlist, corners);
    };
    passes.m_physical_timing_api = [](const std::vector<ROZ_TIMING_MODEL>&, CMP_FACADE*, KRB_CHIP_DB_ENTRY*,
                                      DAX_ROUTING_ANNOTATOR*, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_ENUM) {
        return new DAX_RBMT_CELLS();
    };
    // The passes are shared by the whole process. The old ones are saved here and put back
    // straight after the build, before any ASSERT that could leave the test and keep these in
    // place.
    const DAX_ANNOTATION_PASSES previous = dax_get_annotation_passes();
    dax_set_annotation_passes(passes);
    const std::vector<ROZ_TIMING_MODEL> models = {f.model(DAT_SLOW_MODEL), f.model(DAT_FAST_MODEL)};
    const bool built = DAX_DELAY_ANNOTATOR(f.cmp).build_multicorner(DAX_DELAY_ANNOTATOR::POST_FITTING, false, models,
                                                                    false);
    dax_set_annotation_passes(previous);
    EXPECT_TRUE(built);
    // Exactly one builder is expected, for both corners together. The pointers are only compared
    // with null and are not followed, because the driver may be done with the builders by now.
    ASSERT_EQ(made.size(), 1u);
    ASSERT_NE(made[0], nullptr) << "a MIRADONTE builder for MDS20";

    // Nodes: a's output; b's input and output; c's two inputs and output.
    // Edges: three cell edges (b: 1, c: 2) and three interconnect edges.
    ROZ_NETLIST* netlist = f.netlist();
    ASSERT_NE(netlist, nullptr);
    // The input side of a gets no node, because nothing drives it, so the count is 1 + 2 + 3 = 6.
    // An extra node would point to a cell or routing edge made for an unconnected terminal.
    EXPECT_EQ(netlist->get_num_live_nodes(), 6u);
    EXPECT_EQ(netlist->get_num_live_edges(), 6u);
    ROZ_NODE* b_in = netlist->get_node_for_iterm(f.a_to_b);
    ROZ_NODE* b_out = netlist->get_node_for_oterm(f.b->get_preferred_oterm());
    ROZ_NODE* a_out = netlist->get_node_for_oterm(f.a->get_preferred_oterm());
    ASSERT_NE(b_in, nullptr);
    ASSERT_NE(b_out, nullptr);
    ASSERT_NE(a_out, nullptr);
    ROZ_EDGE* lut = b_in->fanout_edges_find_edge_with_destination(b_out);
    ASSERT_NE(lut, nullptr);
    // The corner numbers are looked up from the models, in the same way as in the routing pass, so
    // the test does not assume that slow comes first inside the netlist.
    const int slow = netlist->get_corner_manager()->get_internal_corner(models[0]);
    const int fast = netlist->get_corner_manager()->get_internal_corner(models[1]);
    EXPECT_EQ(dax_rbmt_all(lut, slow), (std::vector<int>{100, DAX_RBMT_X, DAX_RBMT_X, 100, 150, DAX_RBMT_X, DAX_RBMT_X, 150}));
    EXPECT_EQ(dax_rbmt_all(lut, fast), (std::vector<int>{60, DAX_RBMT_X, DAX_RBMT_X, 60, 90, DAX_RBMT_X, DAX_RBMT_X, 90}));
    // a -> b runs through a's root hop and its child: 50 ps.
    ROZ_EDGE* ic = a_out->fanout_edges_find_edge_with_destination(b_in);
    ASSERT_NE(ic, nullptr);
    int four[4];
    // Interconnect edges carry the four-value form, so they are read with the matching call. The
    // four are equal here because the routing pass uses one delay for minimum and maximum, rise
    // and fall.
    ic->get_4_delays_for_corner(fast, four);
    EXPECT_EQ(std::vector<int>(four, four + 4), (std::vector<int>{50, 50, 50, 50}));
}
