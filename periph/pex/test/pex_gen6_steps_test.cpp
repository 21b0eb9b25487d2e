// The generation-6 module's netlist and placement steps.
#include "db_krb_atom/test/krb_atom_test_fixture.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "kfm_msg/msg_test_support.h"
#include "periph/pex/pex_insert_util.h"
#include "periph_jov/jov_env.h"
#include "periph_zud/zud_placer.h"
#include "pex_io_test_world.h"
#include "pex_gen6_test_world.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

long pex_gen6_traced_count(const PEX_GEN6_TEST_WORLD& w, const std::string& text)
{
    return std::count_if(w.capture.debug_lines.begin(), w.capture.debug_lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// An output pad with its output buffer and no output enable.
KRB_ATOM_NODE* pex_gen6_output_pad(PEX_GEN6_TEST_WORLD& w, const std::string& name, int io_standard)
{
    KRB_ATOM_NODE* pad = w.add_pad(name, "out");
    w.ns->create_instance_name_from_path(name + "~obuf");
    KRB_ATOM_NODE* obuf = krb_test::add_atom(w.netlist, w.family == DEV_FAMILY_MIRADONTE ? KRB_ATOM_MIRADONTE_IO_OBUF_ENUM
                                                                                         : KRB_ATOM_KORVEL_IO_OBUF_ENUM,
                                             name + "~obuf");
    krb_test::wire(obuf, pad, DB_PAD_IN);
    if (io_standard > 0) lof_current_interface()->set_enum_data(pad, LOF_ENUM_IO_STANDARD, io_standard);
    return pad;
}

KRB_ATOM_NODE* pex_gen6_oe_driver(const KRB_ATOM_NODE* pad)
{
    const KRB_ATOM_ITERM* pad_in = pad->get_input_term_by_type(DB_PAD_IN, 0);
    const KRB_ATOM_NODE* obuf = pad_in != nullptr && pad_in->get_source() != nullptr ? pad_in->get_source()->get_node() : nullptr;
    const KRB_ATOM_ITERM* oe = obuf != nullptr ? obuf->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(22), 0)
                                               : nullptr;
    return oe != nullptr && oe->get_source() != nullptr ? oe->get_source()->get_node() : nullptr;
}

} // namespace

// The first call inserts atoms and reserves pins; later calls only apply
// the reserved locations again.
TEST(PexGen6Steps, LaterReadsOnlyReapplyReservedPins)
{
    PEX_GEN6_TEST_WORLD w;
    w.chip.set_setting("programming_mode", 1);
    cfg_set_off("pex_reserve_programming_pins");
    const_cast<DEV_PAD_INFO*>(w.data.pad_info)->set_bool_data(2, true);  // no shared VREF pins
    w.reserve("rp", PEX_RESERVE_PIN_OP::RESERVE_INPUT_TRI_STATED, "", "PIN_A1");
    PEX_GEN6& m = w.build();
    EXPECT_TRUE(m.netlist_read_assignments()) << ::testing::PrintToString(w.ids());
    KRB_ATOM_NODE* rp = w.atom("rp");
    ASSERT_NE(rp, nullptr);
    const unsigned gid = w.locked_gid(rp);
    EXPECT_NE(gid, DEV_ILLEGAL_GLOBAL_ID);
    auto count_atoms = [&] {
        size_t n = 0;
        for (KRB_ATOM_NODE* a : w.netlist.nodes(KRB_TRAVERSE::HIERARCHICAL)) n += a != nullptr;
        return n;
    };
    const size_t atoms = count_atoms();
    EXPECT_TRUE(m.netlist_read_assignments());
    EXPECT_TRUE(m.netlist_read_assignments());
    EXPECT_EQ(count_atoms(), atoms);
    EXPECT_EQ(pex_gen6_traced_count(w, "Initializing PEX_INSERT_OP"), 1);
    EXPECT_EQ(pex_gen6_traced_count(w, "RESERVE_USER_PINS: Done."), 1);
    EXPECT_EQ(w.locked_gid(rp), gid);
}

// A first read whose reservation failed fails every later read too, without
// reserving again: the pins it made are not met a second time as pins of
// the same name (warning 12540), and its error is not posted twice.
TEST(PexGen6Steps, ReadAfterAFailedReservationFailsWithoutReservingAgain)
{
    PEX_GEN6_TEST_WORLD w;
    w.add_pad("rp", "out");
    w.reserve("rp", PEX_RESERVE_PIN_OP::RESERVE_INPUT_TRI_STATED);  // clashes with the output pad
    w.reserve("made", PEX_RESERVE_PIN_OP::RESERVE_INPUT_TRI_STATED);
    PEX_GEN6& m = w.make();
    EXPECT_FALSE(m.netlist_read_assignments());
    EXPECT_EQ(w.count(12541), 1);
    EXPECT_NE(w.atom("made"), nullptr);
    EXPECT_FALSE(m.netlist_read_assignments());
    EXPECT_EQ(w.count(12541), 1);
    EXPECT_EQ(w.count(12540), 0);
    EXPECT_EQ(pex_gen6_traced_count(w, "RESERVE_USER_PINS: Starting..."), 1);
}

// Without a legal standard of their own pads get the default standard,
// unless the default is flexible: then they keep none.
TEST(PexGen6Steps, FlexibleDefaultStandardLeavesPadsWithout)
{
    for (bool flexible : {false, true}) {
        SCOPED_TRACE(flexible);
        PEX_GEN6_TEST_WORLD w;
        if (flexible) cfg_set_on("pex_flexible_default_io_standard");
        KRB_ATOM_NODE* pad = w.add_pad("p", "in");
        const DEV_IO_STANDARD_ENUM before = HEP_ATOM_IO::get_atom_io_std_using_lof(pad);
        PEX_GEN6& m = w.build();
        m.netlist_legalize_without_design();
        const DEV_IO_STANDARD_ENUM standard = HEP_ATOM_IO::get_atom_io_std_using_lof(pad);
        if (flexible) {
            EXPECT_EQ(standard, before);
        } else {
            EXPECT_EQ(standard, static_cast<DEV_IO_STANDARD_ENUM>(w.chip.get_default_io_standard()));
            EXPECT_NE(standard, before);
        }
    }
}

// Output-only 3V output buffers share one wire-LUT driving their output
// enables: all ones with the VCC switch, else all zeros; none on other
// families; the modification checker registers it. A user's 1104 assignment set on makes a pad output-only, set
// off does not.
TEST(PexGen6Steps, OutputOnly3vBuffersShareOneWireLut)
{
    for (bool vcc : {false, true}) {
        SCOPED_TRACE(vcc);
        PEX_GEN6_TEST_WORLD w;
        if (vcc) cfg_set_on("PEX_FORCE_INSERT_WIRELUT_TO_3VIO_OUTPUT_ONLY_OBUF_OE_PORT_WITH_VCC_LUT_MASK");
        std::vector<KRB_ATOM_NODE*> pads;
        for (const char* name : {"a", "b", "c"}) pads.push_back(pex_gen6_output_pad(w, name, 4));
        KRB_ATOM_NODE* other = pex_gen6_output_pad(w, "d", 0);
        KRB_ATOM_NODE* on = pex_gen6_output_pad(w, "e", 0);
        KRB_ATOM_NODE* off = pex_gen6_output_pad(w, "f", 0);
        for (auto [target, value] : {std::pair{"e", "ON"}, std::pair{"f", "OFF"}}) {
            ZAL_CREATE_ASGN_INFO info(38, 1104, value);  // the section of per-pin options
            info.section_name = "38";
            w.ns->create_assignment(info)->create_option(w.ns->get_instance_name(target), w.ns.get());
        }
        LUZ_ATOM_MOD_MANAGER checker;
        w.data.mod_checker = &checker;
        PEX_GEN6& m = w.make();
        EXPECT_TRUE(m.insert_3vio_obuf_oe_wireluts());
        KRB_ATOM_NODE* lut = m.get_3vio_oe_wirelut();
        ASSERT_NE(lut, nullptr);
        // The modification checker knows the new atom and its output.
        EXPECT_EQ(checker.get_registered_origin(lut), 4);
        EXPECT_NE(checker.get_oterm_info(lut->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(9), 0)), nullptr);
        EXPECT_TRUE(lut->test_bit(42));
        for (KRB_ATOM_NODE* pad : pads) EXPECT_EQ(pex_gen6_oe_driver(pad), lut);
        EXPECT_EQ(pex_gen6_oe_driver(on), lut);
        EXPECT_EQ(pex_gen6_oe_driver(other), nullptr);
        EXPECT_EQ(pex_gen6_oe_driver(off), nullptr);
        EXPECT_EQ(lut->get_lutmask().get_value(), (vcc ? KRB_LUTMASK::get_vcc_mask(6) : KRB_LUTMASK::get_gnd_mask(6)).get_value());
    }
    PEX_GEN6_TEST_WORLD w("MDS20");
    KRB_ATOM_NODE* pad = pex_gen6_output_pad(w, "a", 4);
    PEX_GEN6& m = w.make();
    EXPECT_TRUE(m.insert_3vio_obuf_oe_wireluts());
    EXPECT_EQ(m.get_3vio_oe_wirelut(), nullptr);
    EXPECT_EQ(pex_gen6_oe_driver(pad), nullptr);
}

// Candidate locations of an I/O cluster are grouped by bank in the order
// the banks first appear; grouped lists stay as they are.
TEST(PexGen6Steps, SortLocationsGroupsByBank)
{
    PEX_GEN6_TEST_WORLD w;
    PEX_GEN6& m = w.build();
    ZUD_LOCATION* a1 = w.location("IO_2A_0");
    ZUD_LOCATION* a2 = w.location("IO_2A_1");
    ZUD_LOCATION* b1 = w.location("IO_2B_0");
    ASSERT_TRUE(a1 && a2 && b1);
    ZUD_CELL* cluster = w.design.create_cell(m.IO_CLUSTER, "c");
    ZUD_CELL* pad = w.design.create_cell(m.IO_PAD, "p");
    using LIST = std::vector<ZUD_LOCATION*>;
    LIST list{a1, b1, a2};
    m.sort_locations(cluster, list);
    EXPECT_EQ(list, (LIST{a1, a2, b1}));
    m.sort_locations(cluster, list);
    EXPECT_EQ(list, (LIST{a1, a2, b1}));
    list = {b1, a1, a2};
    m.sort_locations(cluster, list);
    EXPECT_EQ(list, (LIST{b1, a1, a2}));
    list = {a1, b1, a2};
    m.sort_locations(pad, list);  // other cells keep the framework's order
    EXPECT_EQ(list, (LIST{a1, b1, a2}));
    ZUD_LOCATION* bankless = m.create_location(m.IO_CLUSTER, "x");
    list = {a1, bankless};
    EXPECT_EQ(internal_error_of([&] { m.sort_locations(cluster, list); }), "bank");
}

// With I/O moves allowed only a top-level single-ended cluster with nothing
// tying it down stays unlocked.
TEST(PexGen6Steps, LockPlacedCells)
{
    PEX_GEN6::reset_lock_statics_for_test();
    PEX_GEN6_TEST_WORLD w;
    PEX_GEN6& m = w.make();
    ZUD_CELL* se = w.design.create_cell(m.IO_CLUSTER, "se");
    se->add_requirement(ZUD_REQUIREMENT(m.SE_IO, ZUD_VAL(), 1, 0));
    ZUD_CELL* se_pad = w.design.create_cell(m.IO_PAD, "se_pad");
    se->add_child(se_pad);
    ZUD_CELL* diff = w.design.create_cell(m.IO_CLUSTER, "diff");
    diff->add_requirement(ZUD_REQUIREMENT(m.DIFF_IO_IN, ZUD_VAL(), 1, 0));
    ZUD_CELL* parent = w.design.create_cell(m.IO_CLUSTER, "parent");
    ZUD_CELL* child = w.design.create_cell(m.IO_CLUSTER, "child");
    child->add_requirement(ZUD_REQUIREMENT(m.SE_IO, ZUD_VAL(), 1, 0));
    parent->add_child(child);
    ZUD_CELL* with_oct = w.design.create_cell(m.IO_CLUSTER, "oct");
    with_oct->add_requirement(ZUD_REQUIREMENT(m.SE_IO, ZUD_VAL(), 1, 0));
    with_oct->add_child(w.design.create_cell(m.OCT_CAL_BLOCK, "cal"));
    ZUD_CELL* alone = w.design.create_cell(m.IO_PAD, "alone");

    m.set_allow_io_moves_in_vpr(true);
    EXPECT_FALSE(m.lock_placed_cells(se_pad));
    EXPECT_FALSE(m.lock_placed_cells(se));
    EXPECT_TRUE(m.lock_placed_cells(diff));
    EXPECT_TRUE(m.lock_placed_cells(child));
    EXPECT_TRUE(m.lock_placed_cells(with_oct));
    EXPECT_TRUE(m.lock_placed_cells(alone));
    m.set_allow_io_moves_in_vpr(false);
    EXPECT_TRUE(m.lock_placed_cells(se));
}

// On family 19 with the detailed-offsets switch on, a single-ended cluster
// placed where several I/O clock registers are stays locked until the
// framework's flag says the offsets are known; elsewhere it may move.
TEST(PexGen6Steps, LockPlacedCellsOnFamily19KeepsClustersAtSeveralClockRegisters)
{
    PEX_IO_TEST_WORLD w(static_cast<DEV_FAMILY_ENUM>(19));
    w.device.install();
    cfg_set_on("enable_detailed_io_tbioc_offsets_cv");
    JOV_ENV::create();
    std::unique_ptr<PEX_GEN6> m(static_cast<PEX_GEN6*>(PEX::create_gen6_module()));
    ZUD_DEVICE device;
    ZUD_DESIGN design;
    m->set_device(&device);
    m->set_design(&design);
    auto location = [&](const char* name, bool several) {
        ZUD_LOCATION* l = device.create_location(m->IO_CLUSTER, name);
        l->add_resource(ZUD_RESOURCE::create_simple(m->SE_IO, ZUD_VAL(), 1, 1), true);
        if (several)
            l->add_resource(ZUD_RESOURCE::create_simple(ZUD_SYMBOL::use("HAS_MULTIPLE_TBIOCLK_REGS"), ZUD_VAL(), 1, 0),
                            true);
        return l;
    };
    auto cluster = [&](const char* name) {
        ZUD_CELL* c = design.create_cell(m->IO_CLUSTER, name);
        c->add_requirement(ZUD_REQUIREMENT(m->SE_IO, ZUD_VAL(), 1, 0));
        return c;
    };
    ZUD_CELL* at_several = cluster("at_several");
    ZUD_CELL* at_one = cluster("at_one");
    {
        ZUD_PLACER placer(&device, &design);
        placer.set_fixed_location(at_several, location("several", true));
        placer.set_fixed_location(at_one, location("one", false));
        ASSERT_TRUE(placer.place());
    }
    m->set_allow_io_moves_in_vpr(true);
    for (bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        PEX_GEN6::reset_lock_statics_for_test();
        JOV_ENV::get()->set_io_tbioc_offsets_flag(flag);
        EXPECT_EQ(m->lock_placed_cells(at_several), !flag);
        EXPECT_FALSE(m->lock_placed_cells(at_one));
    }
    // The switch is read once per process: off from the start, nothing stays.
    PEX_GEN6::reset_lock_statics_for_test();
    cfg_set_off("enable_detailed_io_tbioc_offsets_cv");
    JOV_ENV::get()->set_io_tbioc_offsets_flag(false);
    EXPECT_FALSE(m->lock_placed_cells(at_several));
    m.reset();
    JOV_ENV::destroy();
    PEX_GEN6::reset_lock_statics_for_test();
}

// The module is needed for a design with I/O pads, on a device with I/O
// elements, or when the periphery environment asks for every module.
TEST(PexGen6Steps, IsRequired)
{
    PEX_GEN6_TEST_WORLD w;
    DEV_BASIC_INFO bare(w.family, DEV_DEVICE_INVALID, DEV_PART_INVALID);
    w.data.basic_info = &bare;
    PEX_GEN6& m = w.make();
    EXPECT_FALSE(m.is_required());
    JOV_ENV::create()->set_force_modules(true);
    EXPECT_TRUE(m.is_required());
    JOV_ENV::destroy();
    w.add_pad("p", "in");
    EXPECT_TRUE(m.is_required());

    PEX_GEN6_TEST_WORLD with_io;
    EXPECT_TRUE(with_io.make().is_required());
}

// After placement the chip voltages are updated, except on devices 308,
// 309 and 312, where the step answers true without them.
TEST(PexGen6Steps, PostPlacementChipVoltage)
{
    PEX_GEN6_TEST_WORLD w;
    PEX_GEN6& m = w.build();
    // The world's chip names no programming mode, for which KVS10 gives no
    // configuration voltages: the user's error, the step fails.
    bool ok = true;
    EXPECT_EQ(internal_error_of([&] { ok = m.post_process_legal_placement(); }), "");
    EXPECT_FALSE(ok);
    for (int device : {308, 309, 312}) {
        DEV_BASIC_INFO special(w.family, static_cast<DEV_DEVICE_ENUM>(device), DEV_PART_INVALID);
        w.data.basic_info = &special;
        m.set_framework_data(w.data);
        EXPECT_TRUE(m.post_process_legal_placement()) << device;
    }
    EXPECT_TRUE(m.post_core_clock_planning_op());
}

// A first read whose insertion failed reserves nothing; later reads insert
// again rather than succeed without the insertion and the reservation, and
// once the insertion goes through the pins are reserved.
TEST(PexGen6Steps, ReadAfterAFailedInsertionRedoesIt)
{
    PEX_GEN6_TEST_WORLD w;
    w.chip.set_setting("programming_mode", 1);
    cfg_set_off("pex_reserve_programming_pins");
    const_cast<DEV_PAD_INFO*>(w.data.pad_info)->set_bool_data(2, true);
    w.reserve("rp", PEX_RESERVE_PIN_OP::RESERVE_INPUT_TRI_STATED, "", "PIN_A1");
    w.ns->create_instance_name_from_path("o");
    auto* port = static_cast<KRB_ATOM_BOUNDARY_PORT*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false));
    port->set_instance_name("o");
    port->set_direction(false, true);
    KRB_ATOM_ITERM* into_port = port->create_iterm_by_type(DB_DATA_IN);
    w.netlist.add_node(port, true);
    KRB_ATOM_NODE* bad = KRB_ATOM_FACTORY::create_node(static_cast<KRB_ATOM_TYPE>(PEX_INSERT_UTIL::PAD_ATOM_TYPE), false);
    bad->set_instance_name("o_pad");
    bad->create_oterm_by_type(bad->get_type_info().outputs.front())->insert_fanout(into_port);
    w.netlist.add_node(bad, true);  // a pad the insertion does not support

    PEX_GEN6& m = w.build();
    EXPECT_FALSE(m.netlist_read_assignments());
    EXPECT_FALSE(m.netlist_read_assignments());
    EXPECT_EQ(pex_gen6_traced_count(w, "Initializing PEX_INSERT_OP"), 2);
    EXPECT_EQ(pex_gen6_traced_count(w, "RESERVE_USER_PINS: Done."), 0);
    EXPECT_EQ(w.atom("rp"), nullptr);

    w.amu.delete_atom(bad, 0);
    EXPECT_TRUE(m.netlist_read_assignments()) << ::testing::PrintToString(w.ids());
    ASSERT_NE(w.atom("rp"), nullptr);
    EXPECT_NE(w.locked_gid(w.atom("rp")), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(pex_gen6_traced_count(w, "Initializing PEX_INSERT_OP"), 3);
}
