// The "::veltrim::pak" package in an interpreter of this program (the
// package registered statically): option lookups, what the commands leave on
// the pins, pins of the atoms of a compilation, the temporary facade of a
// project, and the test chip driven from a script.
#include "pak_design_fixture.h"

#include "comp_zof_facade/zof_facade_util.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "kfm_btcl/btcl.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "sys_zut/zut_project.h"
#include "vlg_dev/dev_part_manager.h"
#include "db_j4h4_krb/j4h4_io48tile_buffer_api.h"
#include "vrl/pak/pak_tcl_args_auto.h"
#include "vrl/pak/pak_tcl_impl.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_wapl_util.h"

#include <tcl.h>

#include <string>

// An interpreter with the package loaded through its static registration.
class PAK_TCL_INTERP {
public:
    PAK_TCL_INTERP() : m_interp(Tcl_CreateInterp())
    {
        btcl_set_interpreter(m_interp);
        // An empty file name makes Tcl's load look for a statically registered package by its
        // name, so no shared library is involved. The commands used below depend on this step
        // having succeeded.
        EXPECT_EQ(run("load {} Oracle"), "");
        // "package present" answers with the version of a package that is already loaded and,
        // unlike "package require", does not try to load it. It therefore proves that the load
        // above provided the package.
        EXPECT_EQ(run("package present ::veltrim::pak"), "1.0");
        // The import lets the scripts call the commands without their namespace prefix.
        EXPECT_EQ(run("namespace import ::veltrim::pak::*"), "");
    }
    ~PAK_TCL_INTERP()
    {
        // "catch" turns a failure into an ordinary result, so this may run when the package was
        // never initialized or a test has already shut it down. It has to come while the
        // interpreter is still alive.
        run("catch uninitialize_pak");
        // The registration is withdrawn before the interpreter is deleted, so that it does not
        // keep pointing at a dead interpreter.
        btcl_set_interpreter(nullptr);
        Tcl_DeleteInterp(m_interp);
    }
    // The destructor deletes the raw interpreter pointer, so a copy would delete it a second time.
    PAK_TCL_INTERP(const PAK_TCL_INTERP&) = delete;
    PAK_TCL_INTERP& operator=(const PAK_TCL_INTERP&) = delete;

    // The result; an error comes back as "error: <message>".
    std::string run(const std::string& script)
    {
        // A length of -1 means the script runs up to its terminating NUL. Evaluation stops at the
        // first command that fails, and otherwise the result is that of the last command. For "a;
        // b" an empty result thus shows that a raised no error, but says nothing about what a
        // returned.
        int code = Tcl_EvalEx(m_interp, script.c_str(), -1, TCL_EVAL_GLOBAL);
        // Copied into a string because the next evaluation overwrites the interpreter's own
        // result.
        std::string result = Tcl_GetStringResult(m_interp);
        return code == TCL_OK ? result : "error: " + result;
    }

private:
    Tcl_Interp* m_interp;
};

namespace {

// The table pins three rules. An exact name wins over a longer one, so "h" is H although "help"
// also starts with it. A unique prefix is enough, so "pi" is PIN. An ambiguous prefix gives NONE,
// as "pull" does between pulldown and pullup. The lookup depends on the command: "pin" gives NONE
// for create_pin_object but PIN_NAME for the BCM_AIOT_SUPPORTED command.
TEST(PakTclArguments, OwnNamesThenUniqueAbbreviations)
{
    struct CASE {
        PAK_TCL_COMMAND command;
        const char* word;
        int id;
    } cases[] = {
        {PAK_TCL_CREATE_PIN_OBJECT, "h", PAK_AUTO_ARGUMENT_H},
        {PAK_TCL_CREATE_PIN_OBJECT, "he", PAK_AUTO_ARGUMENT_HELP},
        {PAK_TCL_CREATE_PIN_OBJECT, "a", PAK_AUTO_ARGUMENT_ATOM},
        {PAK_TCL_CREATE_PIN_OBJECT, "i", PAK_AUTO_ARGUMENT_INPUT},
        {PAK_TCL_CREATE_PIN_OBJECT, "pin", PAK_AUTO_ARGUMENT_NONE},
        {PAK_TCL_SET_PACKAGE, "l", PAK_AUTO_ARGUMENT_L},
        {PAK_TCL_SET_PACKAGE, "lo", PAK_AUTO_ARGUMENT_LONG_HELP},
        {PAK_TCL_SET_BIT_SETTINGS, "p", PAK_AUTO_ARGUMENT_NONE},
        {PAK_TCL_SET_BIT_SETTINGS, "pull", PAK_AUTO_ARGUMENT_NONE},
        {PAK_TCL_SET_BIT_SETTINGS, "pi", PAK_AUTO_ARGUMENT_PIN},
        {PAK_TCL_SET_BIT_SETTINGS, "pulld", PAK_AUTO_ARGUMENT_PULLDOWN},
        {PAK_TCL_SET_BIT_SETTINGS, "pullup", PAK_AUTO_ARGUMENT_PULLUP},
        {PAK_TCL_BCM_AIOT_SUPPORTED, "pin", PAK_AUTO_ARGUMENT_PIN_NAME},
        {PAK_TCL_GET_BOARD_MODEL_PARAMETER, "p", PAK_AUTO_ARGUMENT_PIN},
        {PAK_TCL_GET_BOARD_MODEL_PARAMETER, "parameter", PAK_AUTO_ARGUMENT_NONE},
        {PAK_TCL_SET_PIN_NAME, "variable", PAK_AUTO_ARGUMENT_NONE},
        {PAK_TCL_SET_PIN_NAME, "", PAK_AUTO_ARGUMENT_EMPTY_NAME},
        {PAK_TCL_SET_PIN_NAME, "pinx", PAK_AUTO_ARGUMENT_NONE},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(pak_auto_argument_id(c.command, c.word), c.id)
            << pak_tcl_command_definition(c.command).name << " -" << c.word;
    // A null word is treated like the empty word in the table: both give EMPTY_NAME.
    EXPECT_EQ(pak_auto_argument_id(PAK_TCL_SET_PIN_NAME, nullptr), PAK_AUTO_ARGUMENT_EMPTY_NAME);
    EXPECT_STREQ(pak_auto_argument_name(PAK_AUTO_ARGUMENT_PIN_NAME), "pin_name");
    // Asking for the name of an id that is not an argument raises an internal error instead of
    // returning some text.
    for (int id : {0, 27})
        EXPECT_EQ(pak_internal_error_of([&] { pak_auto_argument_name(id); }),
                  "The calling function has passed an illegal PAK_AUTO_ARGUMENT_ENUM");
}

} // namespace

class PakTcl : public PAK_DESIGN_TEST {
protected:
    // The interpreter is a member and outlives TearDown, so the package is shut down here, before
    // the base fixture takes the design away from under its pins. The interpreter's destructor
    // repeats the command, which "catch" makes harmless.
    void TearDown() override
    {
        m_tcl.run("catch uninitialize_pak");
        PAK_DESIGN_TEST::TearDown();
    }
    // Built with the fixture object, before SetUp runs, so the package is loaded before a test
    // body creates a device or loads a design.
    PAK_TCL_INTERP m_tcl;
};

namespace {

TEST_F(PakTcl, CommandsLeaveTheirValuesOnFreeStandingPins)
{
    // There is no design in this test: the pin is free-standing, and the part made current here is
    // what initialize_pak finds.
    ASSERT_TRUE(YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10")));
    ASSERT_EQ(m_tcl.run("initialize_pak"), "");
    // Pin ids are handed out from 0, and the script sees the id as the command's result.
    ASSERT_EQ(m_tcl.run("create_pin_object -output"), "0");
    PAK_PIN* pin = pak_tcl_get_pin_by_id(0);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(PAK_UTILS::get_tcl_pin_object(0), pin);

    // An empty drive strength is refused before it changes the pin.
    EXPECT_EQ(m_tcl.run("set_current_strength -pin 0 8MA; set_output_oct_impedance -pin 0 SERIES_50_OHM"), "");
    EXPECT_EQ(m_tcl.run("set_drive_strength -pin 0 {}"),
              "error: ERROR: Invalid current strength. Specify a valid current strength.");
    // Strength and termination were both set beforehand, so a refusal that had already cleared one
    // of them would show here.
    EXPECT_EQ(pin->get_current_strength(), DEV_CURRENT_STRENGTH_8MA);
    EXPECT_EQ(pin->get_output_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM);
    // Expected codes per text. An impedance goes to the termination and leaves strength code 1; a
    // current goes to the strength and leaves termination code 1. The rows run on the same pin, so
    // "12MA" must also replace the termination 28 left by "50_ohms", and "SERIES_25_OHM" must
    // replace strength 7. The lower-case row shows that case does not matter.
    struct DRIVE {
        const char* text;
        int strength;
        int oct;
    } drives[] = {{"25_OHMS", 1, 24}, {"50_ohms", 1, 28}, {"12MA", 7, 1}, {"SERIES_25_OHM", 1, 2}};
    for (const DRIVE& d : drives) {
        EXPECT_EQ(m_tcl.run(std::string("set_drive_strength -pin 0 ") + d.text), "") << d.text;
        PAK_DRIVE_STRENGTH drive = pin->get_drive_strength();
        EXPECT_EQ(drive.m_current_strength, d.strength) << d.text;
        EXPECT_EQ(drive.m_oct_impedance, d.oct) << d.text;
    }

    // Without -integer the texts are binary: 101 is 5 and 0011 is 3. With it the same 101 is read
    // as decimal, one hundred and one.
    EXPECT_EQ(m_tcl.run("set_bit_settings -pin 0 -pullup 101 -pulldown 0011"), "");
    EXPECT_EQ(pin->get_bit_settings(), PAK_INT_PAIR(5, 3));
    EXPECT_EQ(m_tcl.run("set_bit_settings -pin 0 -integer -pullup 101 -pulldown 7"), "");
    EXPECT_EQ(pin->get_bit_settings(), PAK_INT_PAIR(101, 7));

    // Without an edge option the time applies to both edges. With -fall it changes the value read
    // with false and leaves the other at 250.
    EXPECT_EQ(m_tcl.run("set_input_transition_time -pin 0 250"), "");
    EXPECT_EQ(pin->get_input_transition_time(true), 250);
    EXPECT_EQ(pin->get_input_transition_time(false), 250);
    EXPECT_EQ(m_tcl.run("set_input_transition_time -pin 0 -fall 80"), "");
    EXPECT_EQ(pin->get_input_transition_time(true), 250);
    EXPECT_EQ(pin->get_input_transition_time(false), 80);

    EXPECT_EQ(m_tcl.run("set_package -pin 0 -r 2 -l 3e-9 -c 4e-12"), "");
    // Options left out keep their earlier values: this call replaces the capacitance, while the
    // resistance stays 2 and the inductance 3e-9.
    EXPECT_EQ(m_tcl.run("set_package -pin 0 -c 5e-12"), "");
    EXPECT_DOUBLE_EQ(pin->get_package_r(), 2);
    EXPECT_DOUBLE_EQ(pin->get_package_l(), 3e-9);
    EXPECT_DOUBLE_EQ(pin->get_package_c(), 5e-12);
    // The first command succeeds and sets type lumped, code 1. The second is refused as a whole:
    // its -r 9 must not reach the pin even though that option is valid by itself, so the
    // resistance is still 2.
    EXPECT_EQ(m_tcl.run("set_package -pin 0 -type lumped; set_package -pin 0 -type rlc -r 9"),
              "error: ERROR: Invalid package model type 'rlc'. Specify none, short, lumped or 5seg.");
    EXPECT_EQ(pin->get_package_type(), 1);
    EXPECT_DOUBLE_EQ(pin->get_package_r(), 2);

    EXPECT_EQ(m_tcl.run("set_output_io_timing_parameter -pin 0 -value 0.9 OUTPUT_IO_TIMING_FAR_END_VMEAS"), "");
    // The parameter that the script names by text is read back here through its number. No edge
    // was given in the script, so both edges hold the value, as text.
    auto far_end = static_cast<WOB_VARIABLE_TYPE_ENUM>(1725);
    EXPECT_EQ(pin->get_output_io_timing_parameter(far_end, true), "0.9");
    EXPECT_EQ(pin->get_output_io_timing_parameter(far_end, false), "0.9");

    // The same VOD by its integer form and by its name.
    EXPECT_EQ(m_tcl.run("set_vod -pin 0 2"), "");
    PAK_VOD_SELECT_ENUM by_number = pin->get_vod();
    // Setting LOW in between moves the pin away from the value left by the integer form. Otherwise
    // a set by name that did nothing would pass the comparison.
    EXPECT_EQ(m_tcl.run("set_vod -pin 0 LOW; set_vod -pin 0 MEDHIGH"), "");
    EXPECT_EQ(pin->get_vod(), by_number);

    EXPECT_EQ(m_tcl.run("uninitialize_pak"), "");
    // After the shutdown this lookup answers null for a formerly valid id as well as for the
    // largest unsigned one, whereas pak_tcl_pin_object_at raises an internal error. The pin
    // pointer from above is not used again.
    for (unsigned id : {0u, 1u, 4294967295u}) EXPECT_EQ(pak_tcl_get_pin_by_id(id), nullptr);
    EXPECT_EQ(pak_internal_error_of([] { pak_tcl_pin_object_at(0); }),
              "Node ID greater than node vector size (next_id)");
}

TEST_F(PakTcl, SetPinLocationRefusesAPadWithoutLocationIndex)
{
    // A part whose pad of package pin B2 has no global id.
    nlohmann::json d = pak_test_description("PKTCLX", 9177, "KORVEL", {});
    d["pads"][1].erase("gid");
    DEV_PART_MANAGER parts;
    DEV_PART_ENUM part = parts.register_description(d, "pak tcl part without a pad location");
    ASSERT_NE(part, DEV_PART_INVALID);
    YUST_UTILITY::set_current_device(parts.load_device(part));
    ASSERT_EQ(m_tcl.run("initialize_pak"), "");
    ASSERT_EQ(m_tcl.run("create_pin_object -output"), "0");
    EXPECT_EQ(m_tcl.run("set_pin_location -pin 0 A1; get_pin_location -pin 0"), "A1");
    EXPECT_EQ(m_tcl.run("set_pin_location -pin 0 B2"), "error: ERROR: Invalid value.");
    // The refused location leaves the earlier one in place.
    EXPECT_EQ(m_tcl.run("get_pin_location -pin 0"), "A1");
}

TEST_F(PakTcl, PinsOfTheAtomsOfTheCompilation)
{
    load("io_split");
    ASSERT_EQ(m_tcl.run("initialize_pak"), "");
    // An id below the table's size that no atom of the netlist has.
    std::unique_ptr<KRB_ATOM_NODE> spare(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false));
    // The spare atom stays alive to the end of the test, so its id keeps belonging to an atom that
    // is outside the netlist.
    const std::string spare_id = std::to_string(spare->get_id());

    struct CASE {
        const char* atom;
        const char* direction;
    } cases[] = {{"se_in", "input"}, {"se_out", "output"}, {"bidir_io", "bidir"}, {"tx_pd~obuf", "output"}};
    for (const CASE& c : cases) {
        // The option -input is passed in all cases, yet the expected directions are those of the
        // atoms: the atom decides, not the option.
        std::string id = m_tcl.run("create_pin_object -atom " + std::to_string(atom(c.atom)->get_id()) + " -input");
        EXPECT_EQ(m_tcl.run("get_pin_direction -pin " + id), c.direction) << c.atom;
        // The pin's name is the atom's name up to a "~": "tx_pd~obuf" gives "tx_pd". Without a
        // "~", find returns npos and substr keeps the whole name.
        EXPECT_EQ(pak_tcl_get_pin_by_id(static_cast<unsigned>(std::stoul(id)))->get_pin_name(),
                  std::string(c.atom).substr(0, std::string(c.atom).find('~')))
            << c.atom;
    }
    // The DQ and DQS answers as the pins give them: texts "1" / "0" and an
    // integer.
    for (const char* name : {"dq", "dqs", "se_in"}) {
        std::string id = m_tcl.run("create_pin_object -atom " + std::to_string(atom(name)->get_id()));
        PAK_PIN* pin = pak_tcl_get_pin_by_id(static_cast<unsigned>(std::stoul(id)));
        EXPECT_EQ(m_tcl.run("is_dq_signal -pin " + id), pin->is_dq_signal() ? "1" : "0") << name;
        EXPECT_EQ(m_tcl.run("is_dqs_signal -pin " + id), pin->is_dqs_signal() ? "1" : "0") << name;
        if (std::string(name) != "dq") { // two width assignments: the pin refuses
            // The command get_dq_width answers with the pin's get_dqs_width, so that is the getter
            // to compare with.
            EXPECT_EQ(m_tcl.run("get_dq_width -pin " + id), std::to_string(pin->get_dqs_width())) << name;
        }
    }

    EXPECT_EQ(m_tcl.run("create_pin_object -atom " + spare_id),
              "error: ERROR: No atom has the ID " + spare_id +
                  ". Specify the ID of an atom of the current netlist.");
    // Not a number, or a number beyond 32 bits (never wrapped onto atom 0):
    // a free-standing pin.
    for (const char* text : {"abc", "12x", "-1", "4294967296", "4294967296000"}) {
        // 4294967296 is 2^32 and 4294967296000 is 1000 times that; cut to 32 bits both would
        // become 0, a possible atom id. "12x" shows that trailing text spoils the number instead
        // of being dropped.
        std::string id = m_tcl.run(std::string("create_pin_object -atom ") + text);
        PAK_PIN* pin = pak_tcl_get_pin_by_id(static_cast<unsigned>(std::stoul(id)));
        ASSERT_NE(pin, nullptr) << text;
        EXPECT_TRUE(pin->is_virtual_pin()) << text;
    }

    // The table is kept until reset_atom_netlist; a facade of the current
    // project stands in when no compile runs.
    CMP_FACADE* facade = ZOF_FACADE_UTIL::get_instance()->get_facade();
    ZOF_FACADE_UTIL::get_instance()->set_facade(nullptr);
    const std::string se_out = std::to_string(atom("se_out")->get_id());
    // No facade is set at this point, so a correct answer shows that the atom table built earlier
    // is still in use.
    EXPECT_EQ(m_tcl.run("get_pin_direction -pin [create_pin_object -atom " + se_out + "]"), "output");
    EXPECT_EQ(m_tcl.run("reset_atom_netlist"), "");
    // The table is gone and there is neither a facade nor a project to rebuild it from. rfind with
    // position 0 tests for a prefix, so text after the condition does not matter.
    EXPECT_EQ(m_tcl.run("create_pin_object -atom " + se_out).rfind("error: Internal Error: facade != nullptr", 0), 0u);
    auto project = std::make_shared<ZUT_PROJECT>("projects/io_split");
    project->set_active_revision("io_split");
    ZUT_PROJECT::set_current_project(project);
    EXPECT_EQ(m_tcl.run("get_pin_direction -pin [create_pin_object -atom " + se_out + "]"), "output");
    // The facade used for the lookup was temporary: it must not remain installed as the current
    // one.
    EXPECT_EQ(ZOF_FACADE_UTIL::get_instance()->get_facade(), nullptr);
    ZUT_PROJECT::set_current_project(nullptr);
    ZOF_FACADE_UTIL::get_instance()->set_facade(facade);
}

// A pad atom at a test-chip pin's place, to read back the drive-strength
// bits the test chip holds there, and the bits the pin's settings give.
struct TEST_CHIP_PAD {
    // The expected bits are computed once, at construction, from the pin's standard at 8 mA. The
    // pin therefore needs its standard and location before this object is made, and changing them
    // later is not followed.
    explicit TEST_CHIP_PAD(PAK_PIN* pin)
        : atom(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false)),
          expected(pin->get_bit_settings_from_dev(pin->get_io_standard_desc(), DEV_CURRENT_STRENGTH_8MA))
    {
        atom->set_location(KRB_ATOM_LOCATION_TYPE_IO_PAD, pin->get_location_index());
    }
    // Starts from an empty map at each call, so the answer reflects the configuration bits as they
    // are now. The pair is pull-up code first, then pull-down code.
    PAK_INT_PAIR drive_strength_bits() const
    {
        PAK_WAPL_BIT_MAP bits;
        J4H4_IO48TILE_BUFFER_API::get_rpcd_bit(atom.get(), bits);
        return PAK_WAPL_UTIL::get_drive_strength_bit_setting(bits, DEV_FAMILY_KORVEL);
    }

    // The atom belongs to no netlist, so this object owns it and frees it.
    std::unique_ptr<KRB_ATOM_NODE> atom;
    PAK_INT_PAIR expected;
};

// Starts the oracle with its test chip and makes pin 0: an 8 mA 1.8-V
// LVCMOS output at E1.
void pak_test_chip_start(PAK_TCL_INTERP& tcl)
{
    // The flag is set just before the oracle starts and reset right after, so it affects this
    // initialization and not later tests. Setting it after initialize_pak would be too late.
    cfg_set_on("enable_bcm_aiot");
    ASSERT_EQ(tcl.run("initialize_pak"), "");
    cfg_reset_for_test();
    ASSERT_EQ(tcl.run("init_wapl_test_util"), "");
    ASSERT_EQ(tcl.run("create_pin_object -output"), "0");
    ASSERT_EQ(tcl.run("set_io_standard -pin 0 LVCMOS_1_8V; set_current_strength -pin 0 8MA;"
                      "set_pin_location -pin 0 E1"),
              "");
}

// The test chip of the part (no compilation): a script builds a pin's test
// netlist into the configuration bits, which a pad atom at the pin's place
// reads back.
TEST(PakTclTestChip, UpdateWritesBitsThatReadBack)
{
    ASSERT_TRUE(YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10")));
    {
        PAK_TCL_INTERP tcl;
        pak_test_chip_start(tcl);
        // A fatal assertion in the helper returns from the helper alone, so the test has to stop
        // itself here.
        if (::testing::Test::HasFatalFailure()) return;
        const TEST_CHIP_PAD pad(pak_tcl_get_pin_by_id(0));
        EXPECT_EQ(tcl.run("update_test_wapl_chip -pin 0 -pin_name NOPE"), "error: Unknown pin_name");
        // A failed update must not have written anything.
        EXPECT_EQ(pad.drive_strength_bits(), PAK_INT_PAIR(0, 0));
        EXPECT_EQ(tcl.run("update_test_wapl_chip -pin 0 -pin_id 4"), "");
        // Without this check, an expected pair of zeros would match a chip that was never written.
        ASSERT_GT(pad.expected.first, 0);
        EXPECT_EQ(pad.drive_strength_bits(), pad.expected);
        EXPECT_EQ(tcl.run("uninitialize_pak"), "");
    }
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    YUST_UTILITY::reset_for_test();
}

// A script resets the test chip at a free-standing pin, and the oracle's
// switch to another part and back leaves the test chip working.
TEST(PakTclTestChip, ResetAndPartSwitchesKeepTheTestChipUsable)
{
    ASSERT_TRUE(YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10")));
    {
        PAK_TCL_INTERP tcl;
        pak_test_chip_start(tcl);
        if (::testing::Test::HasFatalFailure()) return;
        const TEST_CHIP_PAD pad(pak_tcl_get_pin_by_id(0));
        ASSERT_GT(pad.expected.first, 0);
        // A second pin serves the other part, so the settings of pin 0 are left alone for the next
        // round.
        ASSERT_EQ(tcl.run("create_pin_object -output"), "1");
        // The second round repeats the same steps after the part has been switched away and back,
        // which catches a test chip that survives only its first use.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first part" : "after switching parts and back");
            EXPECT_EQ(tcl.run("update_test_wapl_chip -pin 0 -pin_id 4"), "");
            EXPECT_EQ(pad.drive_strength_bits(), pad.expected);
            EXPECT_EQ(tcl.run("reset_test_wapl_chip -pin 0 -pin_id 4"), "");
            // The reset brings the pad back to zero, so the update in the next round has to write
            // the bits again to pass.
            EXPECT_EQ(pad.drive_strength_bits(), PAK_INT_PAIR(0, 0));
            // The other part's test chip works as well.
            EXPECT_EQ(tcl.run("set_device -part MDS20"), "");
            EXPECT_EQ(tcl.run("set_io_standard -pin 1 LVCMOS_1_8V; set_pin_location -pin 1 E1;"
                              "update_test_wapl_chip -pin 1 -pin_id 4; reset_test_wapl_chip -pin 1 -pin_id 4"),
                      "");
            // Back to the first part, where the pad atom's location index was taken and where pin
            // 0 belongs.
            EXPECT_EQ(tcl.run("set_device -part KVS10"), "");
        }
        EXPECT_EQ(tcl.run("uninitialize_pak"), "");
    }
    // Same order as in the test above: the bundle goes before the device.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    YUST_UTILITY::reset_for_test();
}

} // namespace
