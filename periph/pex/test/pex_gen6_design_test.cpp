// The generation-6 module's design step: the I/O clusters made from the
// netlist's pads and buffers, the requirements they carry, the AIB 3VIO
// cells and the check for I/O atoms left outside every cell.
#include "db_krb_atom/krb_atom_memory_interface_types.h"
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "kfm_msg/msg_internal_error.h"
#include "periph_jov/jov_env.h"
#include "periph_zud/zud_placer.h"
#include "pex_gen6_test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// A KVS10 compile with the module's device built and helpers that wire pads
// and buffers the way the periphery flow leaves them.
class PEX_GEN6_DESIGN_WORLD : public PEX_GEN6_TEST_WORLD {
public:
    // The netlist may be filled before or after build(), because pads and buffers are read in
    // create_design(). Switches that affect the device step have to be set before build().
    PEX_GEN6_DESIGN_WORLD() : PEX_GEN6_TEST_WORLD("KVS10") {}

    // A standard of 0 leaves the pad without any I/O standard, which the design step normally
    // refuses. Tests use it to reach that stop.
    KRB_ATOM_NODE* pad(const std::string& name, const char* direction = "in",
                       int standard = DEV_IO_STANDARD_LVCMOS_1_8V)
    {
        KRB_ATOM_NODE* p = add_pad(name, direction);
        if (standard > 0) lof_current_interface()->set_enum_data(p, LOF_ENUM_IO_STANDARD, standard);
        return p;
    }
    KRB_ATOM_NODE* atom_of(KRB_ATOM_TYPE type, const std::string& name)
    {
        ns->create_instance_name_from_path(name);
        return krb_test::add_atom(netlist, type, name);
    }
    // The buffer's name is derived from the positive pad's path, so this helper suits one input
    // buffer per pad. A negative pad makes the buffer differential through its second data input.
    KRB_ATOM_NODE* ibuf(KRB_ATOM_NODE* positive, KRB_ATOM_NODE* negative = nullptr)
    {
        KRB_ATOM_NODE* b = atom_of(KRB_ATOM_KORVEL_IO_IBUF_ENUM, positive->get_string_hpath() + "~ibuf");
        krb_test::wire(positive, b, DB_DATA);
        if (negative != nullptr) krb_test::wire(negative, b, DB_NDATA);
        return b;
    }
    // The direction is the reverse of ibuf(): here the buffer drives the pads, the negative one
    // from its complementary output.
    KRB_ATOM_NODE* obuf(KRB_ATOM_NODE* positive, KRB_ATOM_NODE* negative = nullptr)
    {
        KRB_ATOM_NODE* b = atom_of(KRB_ATOM_KORVEL_IO_OBUF_ENUM, positive->get_string_hpath() + "~obuf");
        connect(b, DB_BUFFER_OUT, positive, DB_PAD_IN);
        if (negative != nullptr) connect(b, DB_BUFFER_OUT_BAR, negative, DB_PAD_IN);
        return b;
    }
    // Names the output port as well as the input port, for sources such as PLLs and differential
    // buffers where the port used is what tells the connection's meaning.
    static void connect(KRB_ATOM_NODE* from, DB_OUTPUT_PORT_TYPE out, KRB_ATOM_NODE* to, DB_INPUT_PORT_TYPE in)
    {
        from->create_oterm_by_type(out)->insert_fanout(to->create_iterm_by_type(in));
    }

    // A failed design step is recorded with the message ids but does not end the test. Tests that
    // expect a failure call build() and create_design() themselves.
    PEX_GEN6& designed()
    {
        PEX_GEN6& m = build();
        EXPECT_TRUE(m.create_design()) << ::testing::PrintToString(ids());
        return m;
    }
    // The cluster of the pin (its path ends in the name).
    ZUD_CELL* cluster(const std::string& pin) const
    {
        // The leading "|" keeps a pin from matching the end of a longer name: for "d",
        // "top|d~CLUSTER" matches and "top|ad~CLUSTER" does not. The size test below keeps the
        // compare offset from going below zero.
        const std::string tail = "|" + pin + "~CLUSTER";
        for (ZUD_CELL* c : design.get_cells(ZUD_SYMBOL::use("IO_CLUSTER")))
            if (c->name() == pin + "~CLUSTER" ||
                (c->name().size() > tail.size() && c->name().compare(c->name().size() - tail.size(), tail.size(), tail) == 0))
                return c;
        return nullptr;
    }
    // Static, so that tests running on the base world with another family can use it too.
    static bool req(const ZUD_CELL* c, const char* name) { return c->has_requirement(ZUD_SYMBOL::use(name)); }
    static bool req(const ZUD_CELL* c, const char* name, ZUD_VAL v)
    {
        return c->has_requirement(ZUD_SYMBOL::use(name), v);
    }
    // Counts the entries of that name, not the amount an entry asks for. One "BONDED_IO_PAD" entry
    // whose count() is 2 gives 1 here.
    static int req_count(const ZUD_CELL* c, const char* name)
    {
        std::vector<const ZUD_REQUIREMENT*> out;
        c->get_requirements(out, ZUD_SYMBOL::use(name));
        return static_cast<int>(out.size());
    }
    static std::vector<std::string> req_names(const ZUD_CELL* c)
    {
        std::vector<std::string> out;
        for (const auto& r : c->get_requirements()) out.push_back(ZUD_VAL(r->name()).to_string());
        // Sorted, so that a comparison does not depend on the order in which the module added the
        // requirements.
        std::sort(out.begin(), out.end());
        return out;
    }
    ZUD_CELL* cell_of(const KRB_ATOM_NODE* atom) const { return design.get_cell_by_payload(atom->get_id()); }
    // Returns the text of the failed condition. An empty string means that nothing was thrown,
    // which covers success as well as a plain false from create_design().
    std::string internal_error(PEX_GEN6& m)
    {
        try {
            m.create_design();
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            return e.condition();
        }
        return "";
    }
    // The first standard that asks for an external VREF voltage.
    int vref_standard(PEX_GEN6& m) const
    {
        // Searched for in the built module, so that no test has to fix a number that depends on
        // the device data. A result of 0 means that none was found, hence the callers' check for
        // more than 1.
        for (int s = 2; s < 122; ++s)
            if (!m.get_required_vref(s).is_null()) return s;
        return 0;
    }
};

} // namespace

TEST(PexGen6Design, PadWithoutBuffersIsASingleEndedGeneralPurposeCluster)
{
    PEX_GEN6_DESIGN_WORLD w;
    KRB_ATOM_NODE* p = w.pad("lonely");
    PEX_GEN6& m = w.designed();
    ZUD_CELL* c = w.cluster("lonely");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->children().size(), 1u);
    EXPECT_EQ(c->children()[0], w.cell_of(p));
    EXPECT_EQ(c->children()[0]->name(), p->get_string_hpath());
    EXPECT_EQ(c->name(), p->get_string_hpath() + "~CLUSTER");
    EXPECT_EQ(c->children()[0]->type(), m.IO_PAD);
    EXPECT_TRUE(w.req(c, "SE_IO"));
    EXPECT_TRUE(w.req(c, "GPIO"));
    EXPECT_TRUE(w.req(c, "IO_FUNCTION", ZUD_VAL(ZUD_SYMBOL::use("GPIO"))));
    EXPECT_EQ(w.req_count(c, "BONDED_IO_PAD"), 1);
    // The count is the number of bonded pads the cluster will occupy: 1 for a single-ended pin, 2
    // for a differential one.
    EXPECT_EQ(c->requirement(ZUD_SYMBOL::use("BONDED_IO_PAD"))->count(), 1);
    EXPECT_TRUE(m.validate_design());
    EXPECT_EQ(m.get_positive_pad_cell(c), w.cell_of(p));
}

TEST(PexGen6Design, BidirectionalTrueDifferentialPadHasOneNegativePad)
{
    PEX_GEN6_DESIGN_WORLD w;
    KRB_ATOM_NODE* p = w.pad("d", "bidir");
    KRB_ATOM_NODE* n = w.pad("d(n)", "bidir");
    KRB_ATOM_NODE* ib = w.ibuf(p, n);
    // Both buffers name the same negative pad, so the module has to accept it twice while still
    // making just one cell for it.
    KRB_ATOM_NODE* ob = w.obuf(p, n);
    PEX_GEN6& m = w.designed();
    // Of the two pads in the netlist only the positive one is listed. The negative one is skipped
    // as an entry of its own, but it still gets a cell inside the positive pad's cluster.
    EXPECT_EQ(m.get_pad_cells().size(), 1u);
    EXPECT_EQ(m.get_skipped_pad_count(), 1u);
    ZUD_CELL* c = w.cluster("d");
    ASSERT_NE(c, nullptr);
    // Two pads, the input buffer and the output buffer.
    EXPECT_EQ(c->children().size(), 4u);
    EXPECT_TRUE(w.req(c, "DIFF_IO_IN"));
    EXPECT_TRUE(w.req(c, "DIFF_IO_OUT"));
    EXPECT_FALSE(w.req(c, "SE_IO"));
    EXPECT_TRUE(w.req(w.cell_of(n), "NEGATIVE_PAD"));
    EXPECT_TRUE(w.req(w.cell_of(ob), "POSITIVE_OBUF"));
    EXPECT_FALSE(w.req(w.cell_of(ib), "POSITIVE_OBUF"));
    EXPECT_EQ(c->requirement(ZUD_SYMBOL::use("BONDED_IO_PAD"))->count(), 2);
    ZUD_CELL* pos = nullptr;
    ZUD_CELL* neg = nullptr;
    m.get_cluster_pad_cells(c, &pos, &neg);
    EXPECT_EQ(pos, w.cell_of(p));
    EXPECT_EQ(neg, w.cell_of(n));
    EXPECT_TRUE(m.validate_design());
}

TEST(PexGen6Design, TwoDifferentNegativePadsStopTheBuild)
{
    PEX_GEN6_DESIGN_WORLD w;
    KRB_ATOM_NODE* p = w.pad("d", "bidir");
    // The input buffer pairs "d" with "n1" and the output buffer pairs it with "n2", so the
    // cluster would have two candidates for its one negative pad.
    w.ibuf(p, w.pad("n1", "bidir"));
    w.obuf(p, w.pad("n2", "bidir"));
    PEX_GEN6& m = w.build();
    EXPECT_EQ(w.internal_error(m), "Found more than one negative pad associated with an IO_CLUSTER");
}

TEST(PexGen6Design, PseudoDifferentialNegativePadIsPlacedOnceInThePositiveCluster)
{
    PEX_GEN6_DESIGN_WORLD w;
    // The negative half comes first in the netlist, so its own entry is met
    // before the positive pad's.
    KRB_ATOM_NODE* n = w.pad("q(n)", "out");
    KRB_ATOM_NODE* p = w.pad("q", "out");
    KRB_ATOM_NODE* ob = w.obuf(p);
    KRB_ATOM_NODE* nob = w.obuf(n);
    // Each output buffer drives just its own pad, so this atom is what ties the two halves
    // together in the netlist: one output feeds the positive buffer and the complementary one
    // feeds the negative buffer.
    KRB_ATOM_NODE* pdo = w.atom_of(KRB_ATOM_KORVEL_PSEUDO_DIFF_OUT_ENUM, "q~pdo");
    w.connect(pdo, DB_BUFFER_OUT, ob, DB_BUFFER_IN);
    w.connect(pdo, DB_BUFFER_OUT_BAR, nob, DB_BUFFER_IN);
    PEX_GEN6& m = w.designed();
    EXPECT_EQ(m.get_skipped_pad_count(), 1u);
    EXPECT_EQ(w.design.get_cells(ZUD_SYMBOL::use("IO_CLUSTER")).size(), 1u);
    ZUD_CELL* c = w.cluster("q");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(w.req(c, "PSEUDO_DIFF_IO_OUT"));
    EXPECT_FALSE(w.req(c, "DIFF_IO_OUT"));
    EXPECT_TRUE(w.req(w.cell_of(n), "NEGATIVE_PAD"));
    EXPECT_TRUE(w.req(w.cell_of(nob), "NEGATIVE_OBUF"));
    // Unlike in the true differential case, the positive buffer carries no mark here; the negative
    // buffer is the one marked.
    EXPECT_FALSE(w.req(w.cell_of(ob), "POSITIVE_OBUF"));
    for (const KRB_ATOM_NODE* a : {n, p, ob, nob, pdo}) {
        ASSERT_NE(w.cell_of(a), nullptr) << a->get_string_hpath();
        EXPECT_EQ(w.cell_of(a)->parent(), c) << a->get_string_hpath();
    }
    // All five atoms ended up in the cluster, including the pseudo-differential one, so validation
    // would have nothing to report.
    EXPECT_EQ(m.get_unclustered_io_atom_count(), 0u);
}

TEST(PexGen6Design, JtagInputGetsItsSignalsAndNoGeneralPurposeDefault)
{
    PEX_GEN6_DESIGN_WORLD w;
    KRB_ATOM_NODE* p = w.pad("tck");
    lof_current_interface()->set_bool_data(p, LOF_BOOL_IO_JTAG_PIN, true);
    KRB_ATOM_NODE* ib = w.ibuf(p);
    KRB_ATOM_NODE* tap = w.atom_of(KRB_ATOM_LCELL_COMB_ENUM, "tap");
    // The wires end on ordinary data inputs of a logic cell. The usage set on each terminal is
    // what identifies the JTAG signal, so one buffer with two such uses gives its cluster two
    // signal marks, whatever the pin is called.
    krb_test::wire(ib, tap, DB_DATA_A)->set_usage_as(static_cast<DB_INPUT_PORT_TYPE>(193));
    krb_test::wire(ib, tap, DB_DATA_B)->set_usage_as(static_cast<DB_INPUT_PORT_TYPE>(194));
    w.designed();
    ZUD_CELL* c = w.cluster("tck");
    ASSERT_NE(c, nullptr);
    for (const char* r : {"JTAG_PAD", "JTAG_TCK", "JTAG_TMS"}) EXPECT_TRUE(w.req(c, r)) << r;
    for (const char* r : {"JTAG_TDI", "JTAG_TDO", "GPIO", "IO_FUNCTION"}) EXPECT_FALSE(w.req(c, r)) << r;
}

TEST(PexGen6Design, JtagPadWithBothBuffersStops)
{
    PEX_GEN6_DESIGN_WORLD w;
    KRB_ATOM_NODE* p = w.pad("tdo", "bidir");
    lof_current_interface()->set_bool_data(p, LOF_BOOL_IO_JTAG_PIN, true);
    w.ibuf(p);
    w.obuf(p);
    PEX_GEN6& m = w.build();
    // The condition wants exactly one buffer on a JTAG pad. With both present it reads false ^
    // false, which is false, so the build stops.
    EXPECT_EQ(w.internal_error(m), "(ibuf == nullptr) ^ (obuf == nullptr)");
}

// Supply and VREF requirements by pad kind and by VREF type of the input
// buffer.
TEST(PexGen6Design, VrefRequirementsByPadAndVrefType)
{
    struct CASE {
        const char* direction;
        int vref_type;
        // Expected to matter for type 6 alone, where it becomes the integer in "VREF_MODE". The
        // rows with 50 and 51 pin down the largest value accepted.
        int setting;
        const char* mode;  // symbol, "#n" for an integer, "" for none
        bool vref;
        const char* error;
    };
    const CASE cases[] = {
        {"in", 3, 0, "VREF_EXTERNAL", true, ""},
        {"in", 4, 0, "VREF_CALIBRATED", false, ""},
        {"in", 5, 0, "VREF_CALIBRATED_SSTL", false, ""},
        {"in", 6, 0, "#0", false, ""},
        {"in", 6, 50, "#50", false, ""},
        {"in", 6, 51, "", false, "vref_setting <= MAX_INTERNAL_VREF_SETTING"},
        {"in", 7, 0, "", false, "Illegal Vref type"},
        {"out", 3, 0, "", false, ""},
        {"bidir", 3, 0, "", false, ""},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(std::string(k.direction) + " type " + std::to_string(k.vref_type) + " setting " +
                     std::to_string(k.setting));
        PEX_GEN6_DESIGN_WORLD w;
        // The device is built first because the standard is looked up in the module. The pad added
        // afterwards is still seen, as the netlist is read in create_design().
        PEX_GEN6& m = w.build();
        const int standard = w.vref_standard(m);
        ASSERT_GT(standard, 1);
        KRB_ATOM_NODE* p = w.pad("v", k.direction, standard);
        // Output pads get an input buffer as well, so that the missing VREF requirements in the
        // "out" and "bidir" rows can't be put down to a missing input buffer.
        KRB_ATOM_NODE* ib = w.ibuf(p);
        if (std::string(k.direction) != "in") w.obuf(p);
        lof_current_interface()->set_enum_data(ib, LOF_ENUM_IO_VREF_TYPE, k.vref_type);
        lof_current_interface()->set_int_data(ib, LOF_INT_IO_VREF_SETTING, k.setting);
        if (*k.error != '\0') {
            EXPECT_EQ(w.internal_error(m), k.error);
            // The design is left half made after the stop. That does no harm to the next row,
            // which starts with a world of its own.
            continue;
        }
        ASSERT_TRUE(m.create_design()) << ::testing::PrintToString(w.ids());
        ZUD_CELL* c = w.cluster("v");
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(w.req(c, "IOSTD", ZUD_VAL(m.get_io_standard_symbol(standard))));
        // The voltage is demanded for an external reference only. The calibrated and internal
        // types state their mode and ask for no VREF voltage.
        EXPECT_EQ(w.req(c, "VREF"), k.vref);
        if (k.vref) {
            EXPECT_TRUE(w.req(c, "VREF", ZUD_VAL(m.get_required_vref(standard))));
        }
        // "#50" is cut to "50" and compared as an integer, "VREF_EXTERNAL" is compared as a
        // symbol, and an empty string means that the requirement must be absent.
        const std::string mode = k.mode;
        if (mode.empty())
            EXPECT_FALSE(w.req(c, "VREF_MODE"));
        else if (mode[0] == '#')
            EXPECT_TRUE(w.req(c, "VREF_MODE", ZUD_VAL(std::stoi(mode.substr(1)))));
        else
            EXPECT_TRUE(w.req(c, "VREF_MODE", ZUD_VAL(ZUD_SYMBOL::use(mode))));
    }
}

TEST(PexGen6Design, AutoVoltagePinAsksForItsStandardOnly)
{
    PEX_GEN6_DESIGN_WORLD w;
    PEX_GEN6& m = w.build();
    // The standard is one that normally brings a VREF requirement, so its absence below is the
    // effect of the auto-voltage flag and not of the standard.
    KRB_ATOM_NODE* p = w.pad("auto", "in", w.vref_standard(m));
    w.ibuf(p);
    lof_current_interface()->set_bool_data(p, LOF_BOOL_IO_AUTO_VOLTAGE, true);
    ASSERT_TRUE(m.create_design());
    ZUD_CELL* c = w.cluster("auto");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(w.req(c, "IOSTD"));
    for (const char* r : {"VCCIO", "VREF", "VREF_MODE", "VCCPD", "NEED_DIFF_SSTL_BUF"}) EXPECT_FALSE(w.req(c, r)) << r;
}

TEST(PexGen6Design, PadWithoutStandardStopsUnlessTheDefaultIsFlexible)
{
    {
        PEX_GEN6_DESIGN_WORLD w;
        w.pad("nostd", "in", 0);
        PEX_GEN6& m = w.build();
        EXPECT_EQ(w.internal_error(m), "iostd > DEV_IO_STANDARD_NONE");
    }
    PEX_GEN6_DESIGN_WORLD w;
    cfg_set_on("pex_flexible_default_io_standard");
    w.pad("nostd", "in", 0);
    w.designed();
    ZUD_CELL* c = w.cluster("nostd");
    ASSERT_NE(c, nullptr);
    // With the flexible default the pad simply carries no demand that depends on a standard. It is
    // still sorted as general purpose.
    for (const char* r : {"IOSTD", "VCCIO", "VCCPD"}) EXPECT_FALSE(w.req(c, r)) << r;
    EXPECT_TRUE(w.req(c, "GPIO"));
}

// The 3V I/O mark: from a user assignment that is on, from the VCCIO list
// and from the standard (an auto-voltage pin has no VCCIO list, so the
// standard alone marks it); not from an assignment that is off. The
// framework keeps an identical requirement once, so the two marks of a
// standard-5 pad show as one.
TEST(PexGen6Design, ThreeVoltMark)
{
    struct CASE {
        int standard;
        const char* assignment;  // "", "ON", "OFF"
        bool auto_voltage;
        // The number of "PLOVA_3VIO" entries on the cluster, so a second entry would be caught as
        // well as a missing one.
        int expected;
    };
    const CASE cases[] = {
        {5, "", false, 1},
        {5, "", true, 1},
        {DEV_IO_STANDARD_LVCMOS_1_8V, "", false, 0},
        {DEV_IO_STANDARD_LVCMOS_1_8V, "ON", false, 1},
        {DEV_IO_STANDARD_LVCMOS_1_8V, "OFF", false, 0},
    };
    for (const CASE& k : cases) {
        SCOPED_TRACE(std::to_string(k.standard) + " " + k.assignment + (k.auto_voltage ? " auto" : ""));
        PEX_GEN6_DESIGN_WORLD w;
        KRB_ATOM_NODE* p = w.pad("p3", "out", k.standard);
        if (k.auto_voltage) lof_current_interface()->set_bool_data(p, LOF_BOOL_IO_AUTO_VOLTAGE, true);
        if (*k.assignment != '\0') {
            ZAL_CREATE_ASGN_INFO info(38, 1104, k.assignment);  // the section of per-pin options
            info.section_name = "38";
            // The assignment is tied to the pin by its instance name, and it has to exist before
            // create_design() looks for it.
            w.ns->create_assignment(info)->create_option(w.ns->get_instance_name("p3"), w.ns.get());
        }
        PEX_GEN6& m = w.build();
        if (k.standard == 5 && !k.auto_voltage) {
            std::vector<ZUD_SYMBOL> vccios;
            m.get_legal_vccio_values(w.atom("p3"), vccios);
            // Confirms the premise of the first row: the VCCIO list of standard 5 does hold the 3V
            // value. Without this check, a count of 1 could come from the standard alone and would
            // say nothing about merging.
            ASSERT_NE(std::find(vccios.begin(), vccios.end(), m.get_voltage_symbol(35)), vccios.end());
        }
        ASSERT_TRUE(m.create_design()) << ::testing::PrintToString(w.ids());
        EXPECT_EQ(w.req_count(w.cluster("p3"), "PLOVA_3VIO"), k.expected);
        EXPECT_EQ(w.req(w.cluster("p3"), "VCCIO"), !k.auto_voltage);
        // The 3V mark takes the place of the general-purpose default, so a pin has one or the
        // other.
        EXPECT_EQ(w.req(w.cluster("p3"), "GPIO"), k.expected == 0);
    }
}

TEST(PexGen6Design, NoThreeVoltMarkWhenSwitchedOffOrOnOtherFamilies)
{
    {
        PEX_GEN6_DESIGN_WORLD w;
        cfg_set_off("enable_korvel_3vio");
        // The same standard earns the mark in the test above, so the switch is the one thing that
        // can remove it here.
        w.pad("p3", "out", 5);
        w.designed();
        EXPECT_FALSE(w.req(w.cluster("p3"), "PLOVA_3VIO"));
    }
    // The base world is used because the design world is fixed to KVS10. Its pad() helper is
    // therefore not available, and the standard is set by hand.
    PEX_GEN6_TEST_WORLD w("MDS20");
    KRB_ATOM_NODE* p = w.add_pad("p3", "out");
    lof_current_interface()->set_enum_data(p, LOF_ENUM_IO_STANDARD, 5);
    PEX_GEN6& m = w.build();
    ASSERT_TRUE(m.create_design()) << ::testing::PrintToString(w.ids());
    ASSERT_EQ(w.design.get_cells(ZUD_SYMBOL::use("IO_CLUSTER")).size(), 1u);
    EXPECT_FALSE(PEX_GEN6_DESIGN_WORLD::req(w.design.get_cells(ZUD_SYMBOL::use("IO_CLUSTER"))[0], "PLOVA_3VIO"));
    EXPECT_TRUE(w.design.get_cells(ZUD_SYMBOL::use("AIB_3VIO")).empty());
}

// Three 3V outputs "a", "b" and "c" fed by one data atom; "oe_ctl" drives
// the output enables of "a" and "b", and of "c" too when `c_enabled`.
static KRB_ATOM_NODE* pex_gen6_three_volt_outputs(PEX_GEN6_DESIGN_WORLD& w, bool c_enabled)
{
    KRB_ATOM_NODE* oe = w.atom_of(KRB_ATOM_LCELL_COMB_ENUM, "oe_ctl");
    KRB_ATOM_NODE* data = w.atom_of(KRB_ATOM_LCELL_COMB_ENUM, "data");
    for (const char* name : {"a", "b", "c"}) {
        KRB_ATOM_NODE* ob = w.obuf(w.pad(name, "out", 5));
        krb_test::wire(data, ob, DB_BUFFER_IN);
        // Port type 22 is the buffer's output-enable input. Without `c_enabled`, "c" gets data but
        // no enable, so it must not be tied to the shared enable cell.
        if (c_enabled || std::string(name) != "c") krb_test::wire(oe, ob, static_cast<DB_INPUT_PORT_TYPE>(22));
    }
    return oe;
}

TEST(PexGen6Design, ThreeVoltClustersSharingAnOutputEnableShareOneAibCell)
{
    PEX_GEN6_DESIGN_WORLD w;
    KRB_ATOM_NODE* oe = pex_gen6_three_volt_outputs(w, false);
    // KVS10's device step finds its 3V clusters behind the AIB.
    PEX_GEN6& m = w.build();
    // Whether the AIB has 3V clusters is settled in the device step. The AIB cells expected below
    // depend on it, so the test ends here if it does not hold.
    ASSERT_TRUE(m.has_aib_3vio());
    ASSERT_TRUE(m.create_design()) << ::testing::PrintToString(w.ids());
    const auto& aibs = w.design.get_cells(ZUD_SYMBOL::use("AIB_3VIO"));
    ASSERT_EQ(aibs.size(), 1u);
    const auto& oes = w.design.get_cells(ZUD_SYMBOL::use("AIB_3VIO_OE"));
    ASSERT_EQ(oes.size(), 1u);
    // The enable cell is named after the atom that drives the enables. There is one for the driver
    // and not one per buffer, which is why "a" and "b" share it.
    EXPECT_EQ(oes[0]->name(), "AIB_3VIO_CELL~" + oe->get_string_hpath());
    EXPECT_EQ(oes[0]->parent(), aibs[0]);
    int data_links = 0;
    std::vector<std::string> oe_targets;
    for (const ZUD_LINK* l : w.design.get_links()) {
        // A link runs from the AIB's port to the cluster. All three outputs have a data link,
        // while just the two buffers with an enable have an enable link.
        if (l->first_port() == m.AIB_3VIO_OUT) ++data_links;
        if (l->first_port() == m.AIB_3VIO_OE_OUT) oe_targets.push_back(l->second_cell()->name());
    }
    EXPECT_EQ(data_links, 3);
    EXPECT_EQ(oe_targets, (std::vector<std::string>{w.cluster("a")->name(), w.cluster("b")->name()}));
}

// On KVS10 the periphery placer puts 3V outputs on the bonded 3V pads behind
// the AIB (bank 3C), the AIB cell on the AIB location and the shared
// output-enable cell on one of the AIB's output-enable locations.
TEST(PexGen6Design, ThreeVoltOutputsPlaceBehindKvs10sAib)
{
    PEX_GEN6_DESIGN_WORLD w;
    // "c" takes part in the shared enable here, so all three clusters depend on a single
    // output-enable cell.
    pex_gen6_three_volt_outputs(w, true);
    PEX_GEN6& m = w.designed();
    ZUD_PLACER placer(&w.device, &w.design);
    ASSERT_TRUE(placer.place()) << ::testing::PrintToString(w.ids());
    std::set<std::string> pads;
    for (const char* name : {"a", "b", "c"}) {
        const ZUD_CELL* c = w.cluster(name);
        ASSERT_NE(c, nullptr) << name;
        ASSERT_NE(c->location(), nullptr) << name;
        pads.insert(c->location()->name());
        EXPECT_EQ(c->location()->ancestor(m.IO_BANK)->name(), "3C") << name;
    }
    // Compared as a set because it does not matter which output lands on which pad. Three
    // different names also prove that no two clusters share a location.
    EXPECT_EQ(pads, (std::set<std::string>{"IO_3C_0", "IO_3C_1", "IO_3C_2"}));
    const auto& aibs = w.design.get_cells(m.AIB_3VIO);
    const auto& oes = w.design.get_cells(m.AIB_3VIO_OE);
    ASSERT_EQ(aibs.size(), 1u);
    ASSERT_EQ(oes.size(), 1u);
    ASSERT_NE(aibs[0]->location(), nullptr);
    EXPECT_EQ(aibs[0]->location()->name(), "AIB_3VIO");
    ASSERT_NE(oes[0]->location(), nullptr);
    // A prefix test: rfind() starting at 0 can match only at the beginning. Either of the AIB's
    // two enable locations is a valid result.
    EXPECT_EQ(oes[0]->location()->name().rfind("AIB_3VIO_OE~", 0), 0u) << oes[0]->location()->name();
}

// Once placed, the output enables of 3V output buffers lose their routing
// (the AIB drives them): every buffer with an enable input, unless it and
// its enable's driver are both frozen; nothing without the AIB.
TEST(PexGen6Design, AibOutputEnablesLoseTheirRoutingAfterPlacement)
{
    for (bool aib : {true, false}) {
        SCOPED_TRACE(aib);
        PEX_GEN6_DESIGN_WORLD w;
        // The debug lines are the only thing this test looks at to see which buffers were cleaned,
        // so debug output has to be on.
        cfg_set_on("pex_debug");
        KRB_ATOM_NODE* oe = w.atom_of(KRB_ATOM_LCELL_COMB_ENUM, "oe_ctl");
        KRB_ATOM_NODE* frozen_oe = w.atom_of(KRB_ATOM_LCELL_COMB_ENUM, "frozen_oe_ctl");
        std::map<std::string, KRB_ATOM_NODE*> obufs;
        for (const char* name : {"a", "b", "c", "d"}) obufs[name] = w.obuf(w.pad(name, "out", 5));
        // The four buffers cover the combinations: "a" is free with a free driver, "b" is frozen
        // with a free driver, "c" has no enable, and "d" is frozen together with its driver.
        krb_test::wire(oe, obufs["a"], static_cast<DB_INPUT_PORT_TYPE>(22));
        krb_test::wire(oe, obufs["b"], static_cast<DB_INPUT_PORT_TYPE>(22));
        krb_test::wire(frozen_oe, obufs["d"], static_cast<DB_INPUT_PORT_TYPE>(22));
        obufs["b"]->set_modifiable(false);
        obufs["d"]->set_modifiable(false);
        frozen_oe->set_modifiable(false);
        // Has to come before build(), because the device step is where the AIB's 3V side is found
        // or left out.
        if (!aib) cfg_set_off("enable_korvel_3vio");
        PEX_GEN6& m = w.build();
        ASSERT_EQ(m.has_aib_3vio(), aib);
        ASSERT_TRUE(m.create_design()) << ::testing::PrintToString(w.ids());
        EXPECT_TRUE(m.post_core_clock_planning_op());
        for (const auto& [name, obuf] : obufs) {
            // "b" is cleaned although it is frozen, since its driver is not. "d" is spared because
            // both ends are frozen, and "c" has nothing to clean.
            const bool cleaned = aib && (std::string(name) == "a" || std::string(name) == "b");
            EXPECT_EQ(w.capture.has_debug("clean up oe on atom " + obuf->get_string_hpath()), cleaned) << name;
        }
    }
}

// The netlist patterns of the scan, one pad each: HPS peripherals on an
// output buffer's data or enable input or behind an input buffer make an
// HPS pad; a PLL fed by the pad's input buffer makes a reference-clock pad
// of the embedded SRAM it clocks (the buffer is marked) or of a UIB PHY
// through a phase aligner; a pad of a UIB PHY becomes a cluster that only
// a memory stack takes.
TEST(PexGen6Design, MemoryInterfaceAndHpsPadPatterns)
{
    PEX_GEN6_DESIGN_WORLD w;
    KRB_ATOM_NODE* core = w.atom_of(KRB_ATOM_LCELL_COMB_ENUM, "core");
    const auto hps = [&](KRB_HPS_PERIPHERAL p, const std::string& name) {
        return w.atom_of(krb_hps_peripheral_type(p), name);
    };
    krb_test::wire(hps(KRB_HPS_PERIPHERAL_GPIO, "gpio"), w.obuf(w.pad("hps_data", "out")), DB_BUFFER_IN);
    KRB_ATOM_NODE* oe_obuf = w.obuf(w.pad("hps_oe", "out"));
    // The data comes from ordinary logic, so the peripheral on the enable input is the only reason
    // for this pad to become an HPS pad.
    krb_test::wire(core, oe_obuf, DB_BUFFER_IN);
    krb_test::wire(hps(KRB_HPS_INTERFACE_DDR, "ddr"), oe_obuf, static_cast<DB_INPUT_PORT_TYPE>(22));
    krb_test::wire(w.ibuf(w.pad("hps_in")), hps(KRB_HPS_PERIPHERAL_UART, "uart"), static_cast<DB_INPUT_PORT_TYPE>(9));
    // The counterexample: the same kind of buffer, driven by ordinary logic alone, must stay
    // general purpose.
    krb_test::wire(core, w.obuf(w.pad("plain", "out")), DB_BUFFER_IN);

    const auto pll_of = [&](const std::string& pad_name) {
        KRB_ATOM_NODE* ibuf = w.ibuf(w.pad(pad_name));
        KRB_ATOM_NODE* pll = w.atom_of(KRB_ATOM_KORVEL_IOPLL_ENUM, pad_name + "_pll");
        krb_test::wire(ibuf, pll, DB_PLL_REFCLK);
        return std::pair{ibuf, pll};
    };
    const auto [esram_ibuf, esram_pll] = pll_of("esram_clk");
    // The SRAM's clock is the PLL's fifth output.
    esram_pll->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(4541), 4)
        ->insert_fanout(w.atom_of(KRB_ATOM_ESRAM_ENUM, "esram")->create_iterm_by_type(DB_PLL_REFCLK));
    // This PLL drives nothing, so its pad must stay general purpose. Feeding a PLL is not enough
    // to become a reference-clock pad of a memory interface.
    KRB_ATOM_NODE* lone_ibuf = pll_of("pll_clk").first;
    KRB_ATOM_NODE* uib_pll = pll_of("uib_clk").second;
    KRB_ATOM_NODE* cpa = w.atom_of(KRB_ATOM_CPA_ENUM, "cpa");
    PEX_GEN6_DESIGN_WORLD::connect(uib_pll, static_cast<DB_OUTPUT_PORT_TYPE>(4541), cpa, DB_PLL_REFCLK);
    KRB_ATOM_NODE* phy = w.atom_of(KRB_ATOM_UIB_IO_PHY_ENUM, "phy");
    // The PLL reaches the PHY only through the phase aligner, so the scan has to follow two steps
    // beyond the PLL to recognise this pad.
    PEX_GEN6_DESIGN_WORLD::connect(cpa, static_cast<DB_OUTPUT_PORT_TYPE>(12696), phy, static_cast<DB_INPUT_PORT_TYPE>(11591));
    krb_test::wire(w.ibuf(w.pad("mem_dq")), phy, static_cast<DB_INPUT_PORT_TYPE>(9));

    PEX_GEN6& m = w.designed();
    struct CASE {
        const char* pin;
        const char* requirement;
    };
    for (const CASE& c : {CASE{"hps_data", "HPS_IO"}, CASE{"hps_oe", "HPS_IO"}, CASE{"hps_in", "HPS_IO"},
                          CASE{"plain", "GPIO"}, CASE{"esram_clk", "ESRAM_REFCLK"}, CASE{"pll_clk", "GPIO"},
                          CASE{"uib_clk", "UIB_REFCLK"}}) {
        SCOPED_TRACE(c.pin);
        const ZUD_CELL* cluster = w.cluster(c.pin);
        ASSERT_NE(cluster, nullptr);
        EXPECT_TRUE(PEX_GEN6_DESIGN_WORLD::req(cluster, c.requirement));
        // The kinds exclude each other: the general-purpose default appears just on the two pins
        // that match no pattern.
        EXPECT_EQ(PEX_GEN6_DESIGN_WORLD::req(cluster, "GPIO"), std::string(c.requirement) == "GPIO");
        EXPECT_EQ(PEX_GEN6_DESIGN_WORLD::req(cluster, "IO_FUNCTION", ZUD_VAL(m.HPS_IO)),
                  std::string(c.requirement) == "HPS_IO");
    }
    int mark = 0;
    EXPECT_TRUE(lof_current_interface()->get_int_data(esram_ibuf, static_cast<LOF_INT_DATA_ENUM>(256), &mark));
    EXPECT_EQ(mark, 2);
    // A false return means that the value was never set on this buffer, which is stronger than
    // finding some other number.
    EXPECT_FALSE(lof_current_interface()->get_int_data(lone_ibuf, static_cast<LOF_INT_DATA_ENUM>(256), &mark));

    EXPECT_EQ(m.get_uib_pad_count(), 1u);
    const ZUD_CELL* uib = w.cluster("mem_dq");
    ASSERT_NE(uib, nullptr);
    // The full list matters: no "SE_IO", no "BONDED_IO_PAD" and no standard or supply demand. The
    // pads of KVS10's memory stacks are not bonded, so a demand for a bonded pad would leave this
    // cluster without a location.
    EXPECT_EQ(PEX_GEN6_DESIGN_WORLD::req_names(uib), (std::vector<std::string>{"TYPE", "UIB_MSTACK"}));
    EXPECT_TRUE(m.validate_design());
}

TEST(PexGen6Design, UnclusteredAtomsAreReportedByValidation)
{
    PEX_GEN6_DESIGN_WORLD w;
    w.pad("ok");
    // This buffer has no pad. Clusters are made starting from pads, so nothing picks it up;
    // create_design() still succeeds and the leftover shows up in validate_design().
    KRB_ATOM_NODE* stray = w.atom_of(KRB_ATOM_KORVEL_IO_IBUF_ENUM, "stray_ibuf");
    PEX_GEN6& m = w.designed();
    EXPECT_FALSE(m.validate_design());
    ASSERT_EQ(w.count(184018), 1);
    const MSG_RECORD& e = *std::find_if(w.capture.messages.begin(), w.capture.messages.end(),
                                        [](const MSG_RECORD& r) { return r.id == 184018; });
    ASSERT_EQ(e.sub_messages.size(), 1u);
    EXPECT_EQ(e.sub_messages[0].id, 184019);
    EXPECT_NE(e.sub_messages[0].text.find("node  \"" + stray->get_string_hpath() + "\" has an illegal configuration."),
              std::string::npos)
        << e.sub_messages[0].text;
    // Two spaces in a row would mean that the atom's type name was empty when the message was put
    // together.
    EXPECT_EQ(e.sub_messages[0].text.find("The  node"), std::string::npos) << "type name missing";
    // A second design step without the clean-up stops at once.
    EXPECT_EQ(w.internal_error(m), "m_pad_atom_id_to_cell_hash.size() == 0");
    EXPECT_TRUE(m.cleanup_design());
}

TEST(PexGen6Design, BufferSharedByTwoPadsFailsWithAMessage)
{
    PEX_GEN6_DESIGN_WORLD w;
    KRB_ATOM_NODE* a = w.pad("a");
    KRB_ATOM_NODE* b = w.pad("b");
    KRB_ATOM_NODE* ib = w.ibuf(a);
    // The second pad enters the same buffer on another input, so the buffer would belong to the
    // clusters of both "a" and "b".
    krb_test::wire(b, ib, static_cast<DB_INPUT_PORT_TYPE>(12));
    PEX_GEN6& m = w.build();
    // This is reported as a message with a false return, not as an internal error, and it happens
    // in the design step itself, before any validation.
    EXPECT_FALSE(m.create_design());
    ASSERT_EQ(w.count(184018), 1);
    const MSG_RECORD& e = *std::find_if(w.capture.messages.begin(), w.capture.messages.end(),
                                        [](const MSG_RECORD& r) { return r.id == 184018; });
    ASSERT_EQ(e.sub_messages.size(), 1u);
    EXPECT_NE(e.sub_messages[0].text.find("\"" + ib->get_string_hpath() + "\""), std::string::npos);
}
