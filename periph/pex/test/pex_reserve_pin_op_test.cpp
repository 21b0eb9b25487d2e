// The reserve-pin operation: the user's RESERVE_PIN assignments, the
// reserved atoms it builds, and the pin locations it applies.
#include "periph/pex/pex_reserve_pin_op.h"

#include "pex_reserve_pin_test_world.h"

#include "db_hep/hep_msgr.h"
#include "db_hep/hep_util.h"
#include "kfm_msg/msg_test_support.h"
#include "periph_zud/zud_region.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A signal-probe facade that supports the family and accepts the standards
// it is told to.
class PEX_RPT_NETSOUNDER : public MARKU_NETSOUNDER {
public:
    explicit PEX_RPT_NETSOUNDER(bool standards_ok) : m_ok(standards_ok) {}
    bool is_device_family_supported() const override { return true; }
    bool io_standard_ok_for_incremental_debug_pin(DEV_IO_STANDARD_ENUM) const override { return m_ok; }

private:
    bool m_ok;
};

// The ids of the user-pin messages among those posted.
std::vector<int> pex_rpt_user_ids(const PEX_RESERVE_PIN_TEST_WORLD& w)
{
    std::vector<int> out;
    for (int id : w.ids())
        if (id >= 12536 && id <= 12544) out.push_back(id);
    return out;
}

KRB_ATOM_NODE* pex_rpt_source_atom(const KRB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port)
{
    const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port, 0);
    const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source() : nullptr;
    return source != nullptr ? source->get_node() : nullptr;
}

} // namespace

// Each RESERVE_PIN code and the problems a reservation can have: the
// messages it posts, whether work() succeeds, and the atom it makes.
TEST(PexReservePin, UserPinCodesAndTheirMessages)
{
    struct ROW {
        const char* what;
        int code;
        const char* io_standard;
        const char* location;
        int netsounder; // 0 none, 1 accepts standards, 2 refuses them
        const char* existing; // direction of a pad that already bears the name
        std::vector<int> ids;
        bool ok;
        const char* made; // direction of the atom made, "" for none
    };
    const ROW rows[] = {
        {"input", 12, "", "", 0, "", {}, true, "in"},
        {"output to ground", 13, "", "", 0, "", {}, true, "out"},
        {"output to VCC", 14, "", "", 0, "", {}, true, "out"},
        {"output", 15, "", "", 0, "", {}, true, "out"},
        {"AS_VREF", 16, "", "", 0, "", {12537}, true, ""},
        {"Netsounder unsupported", 17, "", "", 0, "", {12539}, true, ""},
        {"bidirectional", 18, "", "", 0, "", {}, true, "bidir"},
        {"illegal code", 19, "", "", 0, "", {12538}, false, ""},
        {"same direction", 13, "", "", 0, "out", {12540}, true, ""},
        {"other direction", 12, "", "", 0, "out", {12541}, false, ""},
        {"unknown standard", 13, "NO_SUCH_STANDARD", "", 0, "", {12542}, false, ""},
        {"unknown standard on a probe pin: one error", 17, "NO_SUCH_STANDARD", "", 1, "", {12542}, false, ""},
        {"standard refused for a probe pin", 17, "LVCMOS_1_8V", "", 2, "", {12543}, false, ""},
        {"untranslatable location", 13, "", "PIN_ZZ99", 0, "", {12544}, false, ""},
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.what);
        PEX_RESERVE_PIN_TEST_WORLD w;
        PEX_RPT_NETSOUNDER netsounder(row.netsounder == 1);
        if (row.netsounder != 0) w.env->set_netsounder(&netsounder);
        KRB_ATOM_NODE* existing = *row.existing ? w.add_pad("rp", row.existing) : nullptr;
        w.reserve("rp", row.code, row.io_standard, row.location);
        EXPECT_EQ(w.run(), row.ok);
        EXPECT_EQ(pex_rpt_user_ids(w), row.ids);
        KRB_ATOM_NODE* atom = w.atom("rp");
        if (!*row.made) {
            EXPECT_TRUE(atom == nullptr || atom == existing);
            continue;
        }
        ASSERT_NE(atom, nullptr);
        ASSERT_NE(atom, existing);
        EXPECT_EQ(atom->is_input(), std::string(row.made) != "out");
        EXPECT_EQ(atom->is_output(), std::string(row.made) != "in");
        EXPECT_EQ(w.reserved_names(1), std::vector<std::string>{"rp"});
        if (atom->is_output()) {
            std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, w.family, false));
            const KRB_ATOM_ITERM* data = io->get_output_buffer(atom)->get_input_term_by_type(DB_BUFFER_IN, 0);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->is_vcc(), row.code == 14);
            EXPECT_EQ(data->is_gnd(), row.code != 14);
        }
    }
}

// A RESERVE_PIN assignment that names no pin (a project-wide one) is
// reported with 12536 and skipped; the step still succeeds and the named
// reservations are made.
TEST(PexReservePin, AssignmentWithoutPinNameIsReportedAndSkipped)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    w.assign(PEX_RESERVE_PIN_OP::VARIABLE_RESERVE_PIN, "12")->create_option(nullptr, w.ns.get());
    w.reserve("rp", 12);
    EXPECT_TRUE(w.run());
    EXPECT_EQ(pex_rpt_user_ids(w), std::vector<int>{12536});
    const auto posted = std::find_if(w.capture.messages.begin(), w.capture.messages.end(),
                                     [](const MSG_RECORD& r) { return r.id == 12536; });
    ASSERT_NE(posted, w.capture.messages.end());
    EXPECT_NE(posted->text.find("pin name is an illegal or unsupported format"), std::string::npos) << posted->text;
    EXPECT_EQ(w.reserved_names(1), std::vector<std::string>{"rp"});
}

TEST(PexReservePin, NoAssignmentsReservesNothing)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    EXPECT_TRUE(w.run());
    EXPECT_TRUE(w.traced("RESERVE_USER_PINS: No pins have been reserved."));
    EXPECT_TRUE(w.traced("RESERVE_USER_PINS: Done."));
    EXPECT_TRUE(w.op->get_user_pin_locations().empty());
}

TEST(PexReservePin, AssignmentSeenThroughTwoPartitionsIsReservedOnce)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    design->create_partition("second", w.ns->get_rooted_at(), design->get_partitions().front());
    w.reserve("rp", 12);
    EXPECT_TRUE(w.run());
    EXPECT_EQ(w.reserved_names(1), std::vector<std::string>{"rp"});
    EXPECT_TRUE(w.traced("Created 1 new reserved IO atoms."));
}

// An error on one assignment fails the step, but the later assignments are
// still reserved.
TEST(PexReservePin, ClashWithAnOutputFailsButLaterAssignmentsGoOn)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    w.add_pad("busy", "out");
    w.reserve("busy", 12);
    w.reserve("later", 13);
    EXPECT_FALSE(w.run());
    EXPECT_EQ(pex_rpt_user_ids(w), std::vector<int>{12541});
    EXPECT_NE(w.atom("later"), nullptr);
    EXPECT_TRUE(w.traced("RESERVE_USER_PINS: Process failed."));
}

// A name that is taken (in use) but borne by no atom is free: the pin is
// made and nothing is posted.
TEST(PexReservePin, NameInUseWithoutBearerIsFree)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    KRB_ATOM_NODE* other = w.add_pad("other", "in");
    w.ns->create_instance_name_from_path("ghost")->set_flag(0x10000000u);
    w.reserve("ghost", 12);
    EXPECT_TRUE(w.run());
    EXPECT_TRUE(pex_rpt_user_ids(w).empty());
    ASSERT_NE(w.atom("ghost"), nullptr);
    EXPECT_NE(w.atom("ghost"), other);
}

// A probe pin takes over a user-reserved output with constant fan-in: no
// new atom; the standard and the output-pin mark are applied to it.
TEST(PexReservePin, ProbePinTakesOverAReservedConstantOutput)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    PEX_RPT_NETSOUNDER netsounder(true);
    w.env->set_netsounder(&netsounder);
    // The pad's output bears the name.
    KRB_ATOM_NODE* probe = w.add_pad("probe_pad", "out", "probe");
    std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, w.family, false));
    io->set_reserved_as(probe, 1);
    // A standard without a probe default, so no output buffer is needed.
    w.reserve("probe", 17, "LVCMOS_1_2V");
    EXPECT_TRUE(w.run());
    EXPECT_TRUE(pex_rpt_user_ids(w).empty());
    EXPECT_EQ(w.atom("probe"), nullptr);
    EXPECT_EQ(w.reserved_names(1), std::vector<std::string>{"probe_pad"});
    EXPECT_EQ(HEP_ATOM_IO::get_atom_io_std_using_lof(probe), DEV_IO_STANDARD_LVCMOS_1_2V);
    EXPECT_TRUE(w.ns->get_instance_name("probe")->check_flag(ZAL_INSTANCE_NAME_FLAG::OUTPUT_PIN));
    EXPECT_TRUE(w.traced("Created 1 new reserved IO atoms."));
    EXPECT_FALSE(PEX_RESERVE_PIN_OP::is_netsounder_sink(probe));
}

// A probe pin made anew is the Netsounder sink.
TEST(PexReservePin, ProbePinMadeAnewIsTheNetsounderSink)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    PEX_RPT_NETSOUNDER netsounder(true);
    w.env->set_netsounder(&netsounder);
    w.reserve("probe", 17, "LVCMOS_1_2V");
    KRB_ATOM_NODE* user = w.add_pad("user_pin", "out");
    EXPECT_TRUE(w.run());
    ASSERT_NE(w.atom("probe"), nullptr);
    EXPECT_TRUE(PEX_RESERVE_PIN_OP::is_netsounder_sink(w.atom("probe")));
    EXPECT_FALSE(PEX_RESERVE_PIN_OP::is_netsounder_sink(user));
}

// A bank location keeps the pin in a region; a pad location becomes a
// record that is applied after all assignments.
TEST(PexReservePin, BankLocationGivesARegionPadLocationARecord)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    w.reserve("banked", 12, "", "IOBANK_1A");
    w.reserve("placed", 12, "", "PIN_A1");
    EXPECT_TRUE(w.run());
    std::vector<ZUD_BBOX> boxes;
    w.env->location_constraints()->get_allowed_bboxes(boxes, w.atom("banked"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes.front() == ZUD_BBOX::huge_box());
    EXPECT_EQ(w.locked_gid(w.atom("banked")), MARKU_LOCATION_CONSTRAINTS::NONE);

    ASSERT_EQ(w.op->get_user_pin_locations().size(), 1u);
    const PEX_PIN_LOCATION& record = w.op->get_user_pin_locations().front();
    EXPECT_EQ(record.atom, w.atom("placed"));
    EXPECT_EQ(std::make_tuple(record.x, record.y, record.sub_location), std::make_tuple(0, 0, 0));
    EXPECT_NE(w.locked_gid(w.atom("placed")), MARKU_LOCATION_CONSTRAINTS::NONE);
}

// ---- the shared helpers ---------------------------------------------------------------

TEST(PexReservePin, BidirectionalPadGetsBothBuffers)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    PEX_RESERVE_PIN_OP op(w.env);
    op.initialize();
    std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, w.family, false));
    KRB_ATOM_NODE* pad = op.create_io_atom(w.ns->create_instance_name_from_path("bd"), "bd", 2, io.get(), 1, false, false);
    ASSERT_TRUE(pad->is_io_pad());
    KRB_ATOM_NODE* obuf = io->get_output_buffer(pad);
    KRB_ATOM_NODE* ibuf = io->get_input_buffer(pad);
    ASSERT_NE(obuf, nullptr);
    ASSERT_NE(ibuf, nullptr);
    EXPECT_NE(obuf->get_string_hpath().find("obuf"), std::string::npos) << obuf->get_string_hpath();
    EXPECT_NE(ibuf->get_string_hpath().find("ibuf"), std::string::npos) << ibuf->get_string_hpath();
    EXPECT_EQ(pex_rpt_source_atom(ibuf, DB_DATA), pad);
    EXPECT_EQ(pex_rpt_source_atom(pad, DB_PAD_IN), obuf);
    const KRB_ATOM_ITERM* oe = obuf->get_input_term_by_type(DB_OUTPUT_ENABLE, 0);
    ASSERT_NE(oe, nullptr);
    EXPECT_TRUE(oe->is_gnd());
    EXPECT_TRUE(op.is_name_in_use(pad->get_instance_name()));
    EXPECT_TRUE(op.is_name_in_use(obuf->get_instance_name()));
}

// An open-drain output's data input is tied to VCC unless the ground flag
// asks for ground.
TEST(PexReservePin, OpenDrainTie)
{
    for (bool ground : {false, true}) {
        PEX_RESERVE_PIN_TEST_WORLD w;
        PEX_RESERVE_PIN_OP op(w.env);
        op.initialize();
        std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, w.family, false));
        KRB_ATOM_NODE* pad =
            op.create_io_atom(w.ns->create_instance_name_from_path("od"), "od", 3, io.get(), 2, false, ground);
        EXPECT_TRUE(HEP_ATOM_IO::get_open_drain(pad));
        const KRB_ATOM_ITERM* data = io->get_output_buffer(pad)->get_input_term_by_type(DB_BUFFER_IN, 0);
        EXPECT_EQ(data->is_vcc(), !ground);
        EXPECT_EQ(data->is_gnd(), ground);
    }
}

TEST(PexReservePin, OutputSearchDoesNotFindABidirectionalPin)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    KRB_ATOM_NODE* pad = w.add_pad("both", "bidir");
    std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, w.family, false));
    io->set_reserved_as(pad, 1);
    PEX_RESERVE_PIN_OP op(w.env);
    op.initialize();
    const ZAL_INSTANCE_NAME* name = pad->get_instance_name();
    EXPECT_EQ(op.find_reserved_pin(name, 1, io.get(), 1), nullptr);
    EXPECT_EQ(op.find_reserved_pin(name, 2, io.get(), 1), pad);
    EXPECT_EQ(op.find_reserved_pin(name, 2, io.get(), 2), nullptr);
}

// A record without a placement id fails the call with 12544; the other
// records are still constrained.
TEST(PexReservePin, ApplyingLocationsReportsBadRecordsAndKeepsGoing)
{
    PEX_RESERVE_PIN_TEST_WORLD w;
    PEX_RESERVE_PIN_OP op(w.env);
    op.initialize();
    EXPECT_TRUE(op.apply_pin_locations({}));
    KRB_ATOM_NODE* bad = w.add_pad("bad", "in");
    KRB_ATOM_NODE* good = w.add_pad("good", "in");
    std::vector<PEX_PIN_LOCATION> records(2);
    records[0].atom = bad;
    records[0].x = 999;
    records[1].atom = good;
    EXPECT_FALSE(op.apply_pin_locations(records));
    op.messenger().post();
    EXPECT_EQ(w.ids(), std::vector<int>{12544});
    EXPECT_EQ(w.locked_gid(bad), MARKU_LOCATION_CONSTRAINTS::NONE);
    EXPECT_NE(w.locked_gid(good), MARKU_LOCATION_CONSTRAINTS::NONE);
}

TEST(PexReservePin, JtagPadsAreMarkedUnlessSwitchedOff)
{
    for (bool off : {false, true}) {
        PEX_RESERVE_PIN_TEST_WORLD w;
        if (off) cfg_set_on("pex_disable_special_pin_identification");
        KRB_ATOM_NODE* tck = w.add_pad("tck", "in");
        KRB_ATOM_NODE* plain = w.add_pad("plain", "in");
        lof_current_interface()->set_bool_data(tck, LOF_BOOL_IO_JTAG_PIN, true);
        std::unique_ptr<HEP_ATOM_IO> io(HEP_ATOM_IO::create_util(nullptr, w.family, false));
        PEX_RESERVE_PIN_OP op(w.env);
        op.initialize();
        EXPECT_TRUE(op.identify_special_pins());
        EXPECT_EQ(io->is_reserved_as(tck, 4), !off);
        EXPECT_FALSE(io->is_reserved_as(plain, 4));
    }
}

// The steps' switches: without user pins the programming and special pins
// still run; an SDM family that lends its SDM pins skips its programming
// pins with a trace and still marks the JTAG pins.
TEST(PexReservePin, StepSwitches)
{
    {
        PEX_RESERVE_PIN_TEST_WORLD w;
        cfg_set_off("pex_reserve_user_pins");
        w.reserve("rp", 12);
        w.chip.set_setting("dev_clr", 1);
        EXPECT_TRUE(w.run());
        EXPECT_EQ(w.atom("rp"), nullptr);
        EXPECT_NE(w.atom("~BRONEK_DEV_CLRn~"), nullptr);
    }
    {
        PEX_RESERVE_PIN_TEST_WORLD w("KVS10");
        cfg_set_on("use_sdm_io_as_loanio");
        KRB_ATOM_NODE* tck = w.add_pad("tck", "in");
        lof_current_interface()->set_bool_data(tck, LOF_BOOL_IO_JTAG_PIN, true);
        w.chip.set_setting("programming_mode", 99);
        EXPECT_TRUE(w.run());
        EXPECT_TRUE(w.traced("======== skip pex_reserve_programming_pins_gen2 f========"));
        EXPECT_EQ(w.count(18994), 0);
        EXPECT_EQ(w.reserved_names(4), std::vector<std::string>{"tck"});
    }
}
