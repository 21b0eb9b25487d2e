// The I/O module base applying the user's assignments: standards on pads,
// direction and open-drain rules, complement pins, OCT-control wiring and
// the banks' VCCIO requirements.
#include "comp_zof_facade/cmp_facade.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_base.h"
#include "periph/pex/pex_io_standard_util.h"
#include "periph_marku/marku_defaults.h"
#include "periph_zud/zud_design.h"
#include "periph_zud/zud_device.h"
#include "periph_zud/zud_location.h"
#include "pex_io_test_world.h"
#include "vlg_kolv/kolv.h"

namespace {

// These are raw enum numbers, cast where the typed value is needed. The four cover the cases an
// assignment can meet: on the device and offered by a pad, single-ended or differential, on the
// device but with no pad for it, and not installed at all.
constexpr int PEX_TA_SE = 5;       // single-ended, offered by a pad
constexpr int PEX_TA_DIFF = 8;     // true differential, offered by a pad
constexpr int PEX_TA_NO_PAD = 9;   // described, offered by no pad
constexpr int PEX_TA_ABSENT = 7;   // not on the device

// Expected texts and assignment values are built through the same lookup that maps an enum to its
// user string, so the tests do not hard-code spellings of standards and voltages.
std::string pex_ta_name(int s) { return kolv_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(s)); }
std::string pex_ta_voltage(int v) { return kolv_get_user_string(static_cast<DEV_VOLTAGE_ENUM>(v)); }

// A minimal concrete PEX_BASE that gives the base what it would otherwise receive from its
// surroundings: standard helpers, a default standard, framework data, a device and a design. It
// keeps pointers into the world passed in, so a test has to declare the world, and any facade,
// before the module; destruction in reverse order then removes the module first.
class PEX_TA_MODULE : public PEX_BASE {
public:
    explicit PEX_TA_MODULE(PEX_IO_TEST_WORLD& w, DEV_FAMILY_ENUM family = DEV_FAMILY_KORVEL, CMP_FACADE* cmp = nullptr)
    {
        // Both helpers are raw pointers inherited from the base and allocated here, so this class
        // also frees them in its destructor.
        m_io_standard_util = new PEX_IO_STANDARD_UTIL();
        m_io_standard_changer = new PEX_IO_STANDARD_CHANGER();
        // The standard that apply_default_io_standards gives to a pad without an assignment.
        m_default_io_standard = static_cast<DEV_IO_STANDARD_ENUM>(PEX_TA_SE);
        // The module owns this utility through m_io, while the framework data below receives just
        // the raw pointer. The family passed here must match data.family, hence the single
        // parameter that feeds both.
        m_io.reset(HEP_ATOM_IO::create_util(nullptr, family, false));
        FRAMEWORK_DATA data;
        data.atom_netlist = &w.netlist;
        data.hep_atom_io = m_io.get();
        data.amu = &w.amu;
        data.family = family;
        // Null unless the test needs assignments read through the facade, as the bank VCCIO tests
        // do.
        data.cmp = cmp;
        set_framework_data(data);
        set_device(&device);
        set_design(&design);
    }
    ~PEX_TA_MODULE() override
    {
        delete m_io_standard_changer;
        delete m_io_standard_util;
    }
    const std::string& module_name() const override { return m_name; }
    // Creates the bank in the device and also enters it in the base's own bank list, so the two
    // agree. A bank that a test has not added this way, such as "9Z" below, is unknown to
    // add_bank_requirement.
    ZUD_LOCATION* add_bank(const std::string& name)
    {
        ZUD_LOCATION* bank = device.create_location(ZUD_SYMBOL::use("IO_BANK"), name);
        m_io_bank_locations.push_back(bank);
        return bank;
    }
    ZUD_SYMBOL voltage(int v) const { return get_voltage_symbol(v); }

    ZUD_DEVICE device;
    ZUD_DESIGN design;

private:
    std::string m_name = "PEX_TA_MODULE";
    std::unique_ptr<HEP_ATOM_IO> m_io;
};

// The device of these tests: the standards above, each VCCIO 12 (the
// absent one aside); the differential one allows no open drain.
struct PEX_TA_WORLD : PEX_IO_TEST_WORLD {
    // Builds the device completely and installs it, so tests that need other standards or device
    // banks start from PEX_IO_TEST_WORLD and call install themselves once their additions are
    // done.
    PEX_TA_WORLD()
    {
        DEV_IO_STANDARD_DESC* se = device.add_standard(PEX_TA_SE, 12);
        DEV_IO_STANDARD_DESC* diff = device.add_standard(PEX_TA_DIFF, 12);
        diff->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL, true);
        diff->set_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL, true);
        device.add_standard(PEX_TA_NO_PAD, 12);
        // Leaving the third standard out of this list is what makes it known to the device yet
        // offered by no pad. The bidirectional check below depends on that difference.
        device.add_pad({se, diff})->set_int_data(30, 4);
        device.install();
    }
};

} // namespace

TEST(PexBaseAssignments, UnsupportedStandards)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    KRB_ATOM_NODE* pad = w.add_pad("p", "out");
    // Assignment 839 carries the name of an I/O standard as its value, and the last argument is
    // the pad it applies to.
    w.assign(839, pex_ta_name(PEX_TA_ABSENT), "p");
    EXPECT_FALSE(module.apply_user_io_standards(&w.msgr));
    // An ASSERT rather than an EXPECT, because the next check reads front() of the queue, which
    // must not be empty.
    ASSERT_EQ(w.ids(w.msgr), std::vector<int>{11989});
    EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
              "I/O standard assignment '" + pex_ta_name(PEX_TA_ABSENT) + "' to pin p is not supported by the device");
    // Silent without a messenger.
    MSG_CAPTURE capture;
    // Without a messenger the result is still false, and the failure must not reach the global
    // message stream either, which the capture would show.
    EXPECT_FALSE(module.apply_user_io_standard_to_pad(pad, nullptr));
    EXPECT_TRUE(capture.messages.empty());
    // A refused standard is not written to the pad, so it still counts as having none.
    EXPECT_EQ(HEP_ATOM_IO::get_atom_io_std_using_lof(pad), DEV_IO_STANDARD_INVALID);
}

TEST(PexBaseAssignments, GivesUpAfterTwentyFailingPads)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    // One pad more than the limit: pads p0 to p19 give the twenty messages and the last failing
    // pad gives none. With exactly twenty pads the test could not tell a limit from plain
    // reporting.
    for (int i = 0; i < 21; ++i) {
        w.add_pad("p" + std::to_string(i), "in");
        w.assign(839, pex_ta_name(PEX_TA_ABSENT), "p" + std::to_string(i));
    }
    EXPECT_FALSE(module.apply_user_io_standards(&w.msgr));
    EXPECT_EQ(w.ids(w.msgr), std::vector<int>(20, 11989));
}

TEST(PexBaseAssignments, StandardsDirectionAndOpenDrain)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    KRB_ATOM_NODE* se = w.add_pad("se", "out");
    KRB_ATOM_NODE* unassigned = w.add_pad("free", "in");
    KRB_ATOM_NODE* bidir = w.add_pad("bidir", "bidir");
    KRB_ATOM_NODE* od = w.add_pad("od", "out");
    w.assign(839, pex_ta_name(PEX_TA_SE), "se");
    w.assign(839, pex_ta_name(PEX_TA_NO_PAD), "bidir");
    w.assign(839, pex_ta_name(PEX_TA_DIFF), "od");
    // Open drain is set on the atom itself before the pass, so the conflict appears when the
    // differential standard from the assignment meets it.
    HEP_ATOM_IO::set_open_drain(od, true);
    // One pass is expected to go on after a failure: bidir yields 12341 and od still yields 12342,
    // in that order, while se receives its standard although the call as a whole returns false.
    EXPECT_FALSE(module.update_netlist_with_atom_level_user_assignments(&w.msgr));
    EXPECT_EQ(HEP_ATOM_IO::get_atom_io_std_using_lof(se), PEX_TA_SE);
    EXPECT_EQ(w.ids(w.msgr), (std::vector<int>{12341, 12342}));
    EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
              "The bi-directional pin bidir has a " + pex_ta_name(PEX_TA_NO_PAD) +
                  " I/O standard, but the selected device does not support input pin operation with a " +
                  pex_ta_name(PEX_TA_NO_PAD) + " I/O standard.");
    EXPECT_EQ(w.msgr.get_queue().back()->get_text(), "Can't turn on open-drain option for differential I/O pin od");
    (void)bidir;

    // The pad without an assignment takes the default standard.
    EXPECT_TRUE(module.apply_default_io_standards(&w.msgr));
    EXPECT_EQ(HEP_ATOM_IO::get_atom_io_std_using_lof(unassigned), PEX_TA_SE);
}

TEST(PexBaseAssignments, ComplementPinsAreCreatedAndReported)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    for (const char* name : {"rx_a", "rx_b"}) {
        w.add_pad(name, "in");
        w.assign(839, pex_ta_name(PEX_TA_DIFF), name);
    }
    // The standards must be on the pads before complements are created, because the differential
    // standard is what makes a pad need a second pin.
    ASSERT_TRUE(module.apply_user_io_standards(&w.msgr));
    // create_complement_pins takes no messenger, so its report is picked up from the global
    // message stream instead of w.msgr.
    MSG_CAPTURE capture;
    EXPECT_TRUE(module.create_complement_pins());
    ASSERT_EQ(capture.messages.size(), 1u);
    const MSG_RECORD& group = capture.messages.front();
    EXPECT_EQ(group.id, 11685);
    EXPECT_EQ(group.text, "2 differential I/O pins do not have complementary pins. As a result, the Fitter "
                          "automatically creates the complementary pins");
    // One parent message counts the pins and one sub-message per pin names it with its new
    // partner. The partner's name is the pin's name followed by "(n)".
    ASSERT_EQ(group.sub_messages.size(), 2u);
    EXPECT_EQ(group.sub_messages[0].id, 11684);
    EXPECT_EQ(group.sub_messages[0].text, "Differential I/O pin \"rx_a\" does not have a complementary pin. As a result, "
                                          "the Fitter automatically creates the complementary pin \"rx_a(n)\"");
    KRB_ATOM_NODE* complement = w.atom("rx_a(n)");
    ASSERT_NE(complement, nullptr);
    // The complements were made by the module and not through add_pad, so the test enters them in
    // the world's atom list itself.
    w.atoms.push_back(complement);
    w.atoms.push_back(w.atom("rx_b(n)"));
    EXPECT_EQ(HEP_ATOM_IO::get_atom_io_std_using_lof(complement), PEX_TA_DIFF);
    // Starts as true so that the check for false proves the lookup wrote the flag.
    bool reversed = true;
    EXPECT_EQ(HEP_ATOM_IO::get_complement_pad_atom_if_exists(w.atom("rx_a"), &reversed), complement);
    EXPECT_FALSE(reversed);
    // A second run finds the complements and reports nothing.
    MSG_CAPTURE again;
    EXPECT_TRUE(module.create_complement_pins());
    EXPECT_TRUE(again.messages.empty());
}

TEST(PexBaseAssignments, PairWithDifferentUserStandardsIsAUserError)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    KRB_ATOM_NODE* p = w.add_pad("p", "in");
    KRB_ATOM_NODE* n = w.add_pad("n", "in");
    // Standards are set straight on the pads here, without assignments, to get a differential pin
    // whose partner already carries a different standard. The copy must refuse to overwrite it.
    PEX_IO_STANDARD_CHANGER changer;
    changer.change_io_standard_and_legalize(p, PEX_IO_STANDARD_CHANGER::FITTER_CREATED_IO, nullptr,
                                            static_cast<DEV_IO_STANDARD_ENUM>(PEX_TA_DIFF));
    changer.change_io_standard_and_legalize(n, PEX_IO_STANDARD_CHANGER::FITTER_CREATED_IO, nullptr,
                                            static_cast<DEV_IO_STANDARD_ENUM>(PEX_TA_SE));
    EXPECT_FALSE(module.copy_io_settings_to_complement(p, n, false, &w.msgr));
    ASSERT_EQ(w.ids(w.msgr), std::vector<int>{12972});
    EXPECT_EQ(w.msgr.get_queue().front()->get_text(),
              "Differential I/O pin p has I/O standard " + pex_ta_name(PEX_TA_DIFF) + ", but its complementary pin n has "
              "I/O standard " + pex_ta_name(PEX_TA_SE) + ". Both pins of a differential pair must use the same I/O standard.");
    // A complement without a standard takes the pair's, and its settings.
    KRB_ATOM_NODE* m = w.add_pad("m", "in");
    // Owned by the test and deleted at its end. The checks in between are EXPECTs, which do not
    // leave the test on failure, so the delete is reached.
    HEP_ATOM_IO* io = HEP_ATOM_IO::create_util(nullptr, DEV_FAMILY_KORVEL, false);
    io->set_bus_hold(p, true);
    // With the flag true the call compares without copying: false now, because m has no standard
    // yet, and true in the last check, after the call with false has copied the standard and bus
    // hold.
    EXPECT_FALSE(module.copy_io_settings_to_complement(p, m, true, nullptr));
    EXPECT_TRUE(module.copy_io_settings_to_complement(p, m, false, &w.msgr));
    EXPECT_EQ(HEP_ATOM_IO::get_atom_io_std_using_lof(m), PEX_TA_DIFF);
    EXPECT_TRUE(io->get_bus_hold(m));
    EXPECT_TRUE(module.copy_io_settings_to_complement(p, m, true, nullptr));
    delete io;
}

TEST(PexBaseAssignments, OctControlConnections)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    KRB_ATOM_NODE* pin = w.add_pad("p", "bidir");
    // The output buffer that belongs to pad "p". It is connected separately from the pin, since
    // the two take a different number of control bits.
    KRB_ATOM_NODE* obuf = w.atom("p~obuf");
    KRB_ATOM_NODE* block = w.add(KRB_ATOM_FF_ENUM, "oct");
    EXPECT_TRUE(module.connect_oct_control(pin, block));
    EXPECT_TRUE(module.connect_oct_control(obuf, block));
    // Returns null both when the atom has no such input and when the input has no source, so an
    // unused bit reads the same either way.
    auto source = [](KRB_ATOM_NODE* atom, unsigned i) {
        const KRB_ATOM_ITERM* iterm = atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(392), i);
        return iterm != nullptr ? iterm->get_source() : nullptr;
    };
    for (unsigned i = 0; i < 16; ++i) {
        const KRB_ATOM_OTERM* out = block->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(357), i);
        ASSERT_NE(out, nullptr) << i;
        EXPECT_EQ(source(obuf, i), out) << i;
        // The buffer takes all 16 control bits but the pin just bits 0 to 13. Outputs 0 to 13
        // therefore drive two inputs, and outputs 14 and 15 drive the buffer alone, giving a
        // fanout of 1.
        EXPECT_EQ(source(pin, i), i < 14 ? out : nullptr) << i;
        EXPECT_EQ(out->get_number_of_fanout(), i < 14 ? 2 : 1) << i;
    }
    EXPECT_EQ(source(pin, 14), nullptr);
    // The block is neither a pin nor an output buffer, so passing it as the first argument breaks
    // the precondition and raises an internal error carrying the condition's text.
    EXPECT_EQ(internal_error_of([&] { module.connect_oct_control(block, block); }),
              "pin_atom->is_pin() || pin_atom->is_io_obuf()");
}

TEST(PexBaseBanks, RequirementsNarrowAndConflict)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    module.add_bank("3A");
    const ZUD_SYMBOL vccio = ZUD_SYMBOL::use("VCCIO");
    // Enum values, not volts; module.voltage turns them into the symbols that requirements hold.
    constexpr int V18 = 12, V25 = 14, V33 = 16;
    KRB_ATOM_NODE* a = w.add_pad("a", "in");
    KRB_ATOM_NODE* b = w.add_pad("b", "in");
    KRB_ATOM_NODE* c = w.add_pad("c", "in");
    // The conflict text quotes each pad's standard, so the pads need one before the requirements
    // are added.
    for (KRB_ATOM_NODE* pad : {a, b, c}) w.set_standard(pad, PEX_TA_SE);
    MSG_CAPTURE capture;
    // Requirements on one bank intersect. Pad a allows {12, 14}, b allows {14}, which leaves {14},
    // and c wants {16}, which leaves nothing, so the third call fails.
    EXPECT_TRUE(module.add_bank_requirement("3A", a, vccio, {module.voltage(V18), module.voltage(V25)}, "a", false));
    EXPECT_TRUE(module.add_bank_requirement("3A", b, vccio, {module.voltage(V25)}, "b", false));
    EXPECT_FALSE(module.add_bank_requirement("3A", c, vccio, {module.voltage(V33)}, "c", false));
    // The three calls share a single record for the bank. The failed one leaves it as it was: the
    // value stays 14 and the source stays "b", the last pad that narrowed it.
    ASSERT_EQ(module.get_bank_cells().size(), 1u);
    const PEX_BANK_RECORD& record = module.get_bank_cells().begin()->second;
    EXPECT_EQ(record.cell->name(), "3A~VCCIO_REQ");
    EXPECT_EQ(record.source_text, "b");
    EXPECT_EQ(record.cell->requirement(vccio)->values(), std::vector<ZUD_VAL>{module.voltage(V25)});

    ASSERT_EQ(capture.messages.size(), 1u);
    const MSG_RECORD& conflict = capture.messages.front();
    EXPECT_EQ(conflict.id, 11924);
    EXPECT_EQ(conflict.text, "Bank '3A' has conflicting VCCIO settings");
    ASSERT_EQ(conflict.sub_messages.size(), 2u);
    const std::string se = pex_ta_name(PEX_TA_SE);
    // The first sub-message describes the requirement already held by the bank, the second the one
    // that was refused. The values each side would accept are nested below it.
    EXPECT_EQ(conflict.sub_messages[0].text, "'b' with I/O standard " + se + ", was constrained to be within bank '3A'");
    ASSERT_EQ(conflict.sub_messages[0].sub_messages.size(), 1u);
    EXPECT_EQ(conflict.sub_messages[0].sub_messages[0].id, 11929);
    EXPECT_EQ(conflict.sub_messages[0].sub_messages[0].text, "'" + pex_ta_voltage(V25) + "' is a valid VCCIO value");
    EXPECT_EQ(conflict.sub_messages[1].text, "'c' with I/O standard " + se + ", was constrained to be within bank '3A'");
    EXPECT_EQ(conflict.sub_messages[1].sub_messages[0].text, "'" + pex_ta_voltage(V33) + "' is a valid VCCIO value");

    // A bank assignment in conflict names the bank; an unknown bank fails.
    MSG_CAPTURE more;
    // The null pad and the final true mark a requirement that comes from the bank's own
    // assignment. The bank still holds {14} from pad b, so 16 conflicts again, this time worded as
    // a bank setting.
    EXPECT_FALSE(module.add_bank_requirement("3A", nullptr, vccio, {module.voltage(V33)}, "3A", true));
    ASSERT_EQ(more.messages.size(), 1u);
    EXPECT_EQ(more.messages[0].sub_messages[1].id, 11927);
    EXPECT_EQ(more.messages[0].sub_messages[1].text,
              "'VCCIO' setting of " + pex_ta_voltage(V33) + " specified by assignment to bank '3A'");
    EXPECT_FALSE(module.add_bank_requirement("9Z", a, vccio, {module.voltage(V18)}, "a", false));
    // The capture still holds the conflict from the call before, so the unknown bank's message is
    // the last one.
    EXPECT_EQ(more.messages.back().id, 17943);
}

TEST(PexBaseBanks, LegalVccioValuesOfPads)
{
    constexpr int V18 = 12, V25 = 14;
    // The same device and pads are checked under two families, because they differ in how they
    // treat value 35 in an input's list.
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_KORVEL, static_cast<DEV_FAMILY_ENUM>(47)}) {
        PEX_IO_TEST_WORLD w(family);
        w.device.add_standard(PEX_TA_SE, V18);
        DEV_IO_STANDARD_DESC* in = w.device.add_standard(PEX_TA_DIFF, V18);
        // Table 15 lists the VCCIO values an input accepts. For these inputs the list replaces the
        // standard's own value, so 12 does not appear in their results, while the output pad uses
        // 12 directly.
        in->set_2d_int_data(15, {{35, V25}});
        DEV_IO_STANDARD_DESC* only35 = w.device.add_standard(PEX_TA_NO_PAD, V18);
        only35->set_2d_int_data(15, {{35}});
        w.device.install();
        PEX_TA_MODULE module(w, family);
        KRB_ATOM_NODE* out = w.add_pad("out", "out");
        KRB_ATOM_NODE* input = w.add_pad("in", "in");
        KRB_ATOM_NODE* single = w.add_pad("single", "in");
        w.set_standard(out, PEX_TA_SE);
        w.set_standard(input, PEX_TA_DIFF);
        w.set_standard(single, PEX_TA_NO_PAD);
        std::vector<ZUD_SYMBOL> values;
        module.get_legal_vccio_values(out, values);
        EXPECT_EQ(values, std::vector<ZUD_SYMBOL>{module.voltage(V18)});
        values.clear();
        module.get_legal_vccio_values(input, values);
        const std::vector<ZUD_SYMBOL> both{ZUD_SYMBOL::use(pex_ta_voltage(35)), module.voltage(V25)};
        // From {35, 14} the KORVEL family keeps just 14, while the other family returns both in
        // list order.
        EXPECT_EQ(values, family == DEV_FAMILY_KORVEL ? std::vector<ZUD_SYMBOL>{module.voltage(V25)} : both) << family;
        values.clear();
        module.get_legal_vccio_values(single, values);
        // When 35 is the sole entry, KORVEL keeps it too, so dropping it cannot leave the pad
        // without a legal value.
        EXPECT_EQ(values, std::vector<ZUD_SYMBOL>{ZUD_SYMBOL::use(pex_ta_voltage(35))}) << family;
    }
}

TEST(PexBaseBanks, PadsConstrainedIntoABank)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    ZUD_LOCATION* bank = module.add_bank("2B");
    ZUD_LOCATION* site = module.device.create_location(ZUD_SYMBOL::use("IO_PAD"), "PIN_1");
    // The link from site to bank is what lets a constraint on the site be traced to "2B".
    bank->add_child(site);
    KRB_ATOM_NODE* placed = w.add_pad("placed", "out");
    KRB_ATOM_NODE* loose = w.add_pad("loose", "out");
    w.set_standard(placed, PEX_TA_SE);
    w.set_standard(loose, PEX_TA_SE);
    // Just this pad is locked to a site. The loose pad has the same standard but no known bank, so
    // it must add no requirement and must not make the pass fail.
    MARKU_ENV::get()->location_constraints()->lock_atom_to_region_constraint(
        placed, ZUD_REGION_CONSTRAINT(site, ZUD_SYMBOL::NULL_VALUE, "test"));
    EXPECT_TRUE(module.create_pad_bank_requirements());
    ASSERT_EQ(module.get_bank_cells().size(), 1u);
    EXPECT_EQ(module.get_bank_cells().begin()->second.pad, placed);
    EXPECT_TRUE(module.get_bank_cells().begin()->second.cell->has_requirement(ZUD_SYMBOL::use("VCCIO"), module.voltage(12)));
}

TEST(PexBaseBanks, BankAssignmentsMeetPads)
{
    PEX_TA_WORLD w;
    CMP_FACADE facade("project", ".", "revision");
    // The facade needs its assignments before the module is asked to read them, and it is handed
    // over in the module's constructor.
    facade.set_cap_inst(w.ns.get());
    PEX_TA_MODULE module(w, DEV_FAMILY_KORVEL, &facade);
    module.add_bank("4C");
    constexpr int SECTION_IO_BANK = 23;
    ZAL_CREATE_ASGN_INFO info(SECTION_IO_BANK, 658, pex_ta_voltage(14));
    // A bank's VCCIO assignment is addressed by section: the section name is the bank and the
    // value is the voltage's user string.
    info.section_name = "4C";
    w.ns->create_assignment(info);
    EXPECT_TRUE(module.read_bank_vccio_assignments());
    ASSERT_EQ(module.get_bank_cells().size(), 1u);
    EXPECT_TRUE(module.get_bank_cells().begin()->second.from_bank_assignment);

    KRB_ATOM_NODE* pad = w.add_pad("q", "out");
    w.set_standard(pad, PEX_TA_SE);
    MSG_CAPTURE capture;
    // The assignment has already fixed the bank to 14, and the pad needs 12, so nothing is left in
    // common. The assignment is reported first because it was there first, under 11927, and the
    // pad follows under 11928.
    EXPECT_FALSE(module.add_bank_requirement("4C", pad, ZUD_SYMBOL::use("VCCIO"), {module.voltage(12)}, "q", false));
    ASSERT_EQ(capture.messages.size(), 1u);
    ASSERT_EQ(capture.messages[0].sub_messages.size(), 2u);
    EXPECT_EQ(capture.messages[0].sub_messages[0].id, 11927);
    EXPECT_EQ(capture.messages[0].sub_messages[0].text,
              "'VCCIO' setting of " + pex_ta_voltage(14) + " specified by assignment to bank '4C'");
    EXPECT_EQ(capture.messages[0].sub_messages[1].id, 11928);
}

// A bank VCCIO value that names no voltage is the user's to mend: an error
// naming the bank and the text, and the pass fails without a requirement.
TEST(PexBaseBanks, BankVccioThatIsNoVoltageIsAUserError)
{
    // Each value gets a new world, facade and module, so the count of one message and the empty
    // bank list refer to that value alone. "1.5V" looks like a voltage but is refused like "abc".
    for (const char* value : {"1.5V", "", "abc", "-1"}) {
        // Names the value in a failure report, which the loop would otherwise hide.
        SCOPED_TRACE(std::string("value \"") + value + "\"");
        PEX_TA_WORLD w;
        CMP_FACADE facade("project", ".", "revision");
        facade.set_cap_inst(w.ns.get());
        PEX_TA_MODULE module(w, DEV_FAMILY_KORVEL, &facade);
        module.add_bank("4C");
        ZAL_CREATE_ASGN_INFO info(23, 658, value);
        info.section_name = "4C";
        w.ns->create_assignment(info);
        MSG_CAPTURE capture;
        EXPECT_FALSE(module.read_bank_vccio_assignments());
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].id, 11930);
        EXPECT_EQ(capture.messages[0].severity, 'E');
        EXPECT_EQ(capture.messages[0].text,
                  std::string("I/O bank '4C' has the VCCIO setting '") + value + "', which is not a voltage of the device");
        // The bad text must leave no record behind, or a later pad requirement would be narrowed
        // by a value that does not exist.
        EXPECT_TRUE(module.get_bank_cells().empty());
    }
}

TEST(PexBaseBanks, VccpdOfPads)
{
    PEX_TA_WORLD w;
    PEX_TA_MODULE module(w);
    EXPECT_EQ(module.get_legal_vccpd_values(), std::vector<ZUD_SYMBOL>{module.voltage(30)});
    KRB_ATOM_NODE* out = w.add_pad("o", "out");
    KRB_ATOM_NODE* in = w.add_pad("i", "in");
    w.set_standard(out, PEX_TA_SE);
    w.set_standard(in, PEX_TA_SE);
    // The output's standard has VCCIO 12, for which the required VCCPD is 30, the one legal value
    // listed above.
    EXPECT_EQ(module.get_required_vccpd(out), module.voltage(30));
    EXPECT_TRUE(module.get_required_vccpd(in).is_null()); // its input does not use VCCPD

    PEX_TA_WORLD other;
    // Building the module for this family works; the internal error comes when the VCCPD values
    // are asked for.
    PEX_TA_MODULE unsupported(other, static_cast<DEV_FAMILY_ENUM>(17));
    EXPECT_EQ(internal_error_of([&] { unsupported.get_legal_vccpd_values(); }), "Unsupported family");
}

TEST(PexBaseBanks, BankOfALocationAssignment)
{
    PEX_IO_TEST_WORLD w;
    w.device.add_standard(PEX_TA_SE, 12);
    // The banks are entered twice: here in the device data, and below through add_bank in the
    // module's own location device.
    w.device.pads().add_io_bank("3A", {});
    w.device.pads().add_io_bank("3B", {});
    w.device.install();
    PEX_TA_MODULE module(w);
    module.add_bank("3A");
    module.add_bank("3B");
    KRB_ATOM_NODE* pad = w.add_pad("p", "out");
    KRB_ATOM_NODE* free_pad = w.add_pad("f", "out");
    // The bank is assigned as a location with the prefix "IOBANK_", which get_user_io_bank_name
    // removes, so "IOBANK_3B" becomes "3B". The pad without an assignment yields false.
    w.assign(189, "IOBANK_3B", "p");
    std::string name;
    EXPECT_TRUE(module.get_user_io_bank_name(pad, name));
    EXPECT_EQ(name, "3B");
    EXPECT_FALSE(module.get_user_io_bank_name(free_pad, name));
    // A pad whose region spans two banks takes its bank from its assignment.
    ZUD_LOCATION* a = module.device.create_location(ZUD_SYMBOL::use("IO_PAD"), "A1");
    ZUD_LOCATION* b = module.device.create_location(ZUD_SYMBOL::use("IO_PAD"), "B1");
    a->set_exact_coordinate(1, 1, 0);
    b->set_exact_coordinate(2, 1, 0);
    // Relies on the locations coming back in creation order, so that A1 goes to 3A and B1 to 3B.
    module.device.get_locations(ZUD_SYMBOL::use("IO_BANK"))[0]->add_child(a);
    module.device.get_locations(ZUD_SYMBOL::use("IO_BANK"))[1]->add_child(b);
    // This box covers A1 at (1, 1) and B1 at (2, 1), which lie in different banks, so no single
    // bank can be named. The next box ends at (1, 1), and since its corner counts as inside, it
    // holds A1 alone and gives 3A.
    EXPECT_EQ(module.get_io_bank_of_bbox(ZUD_BBOX(0, 0, 3, 3)), nullptr);
    EXPECT_EQ(module.get_io_bank_of_bbox(ZUD_BBOX(0, 0, 1, 1))->name(), "3A");
    w.set_standard(pad, PEX_TA_SE);
    w.set_standard(free_pad, PEX_TA_SE);
    // Both pads get the same ambiguous region. The assigned pad is settled to 3B by its
    // assignment, while the other has nothing to decide by and is passed over without an error,
    // which leaves one record.
    MARKU_ENV::get()->location_constraints()->lock_atom_to_region_constraint(
        pad, ZUD_REGION_CONSTRAINT(std::vector<ZUD_BBOX>{ZUD_BBOX(0, 0, 3, 3)}, "test"));
    MARKU_ENV::get()->location_constraints()->lock_atom_to_region_constraint(
        free_pad, ZUD_REGION_CONSTRAINT(std::vector<ZUD_BBOX>{ZUD_BBOX(0, 0, 3, 3)}, "test"));
    EXPECT_TRUE(module.create_pad_bank_requirements());
    ASSERT_EQ(module.get_bank_cells().size(), 1u);
    EXPECT_EQ(module.get_bank_cells().begin()->second.cell->name(), "3B~VCCIO_REQ");
}
