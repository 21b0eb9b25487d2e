// The I/O-atom queries and the board, load and assignment queries of the
// value utilities, on small designs of a family with split I/O atoms
// (KVS10) and one without (MDS20).
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "db_zal/zal.h"
#include "kfm_msg/msg_sink.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/test/dev_family_trait_scope.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_pad_info.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "zeb_design_test_support.h"
#include "zeb_test_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Split I/O atoms: a true differential output (one buffer, both pads), a
// pseudo-differential output (two buffers), an LVDS input, a single-ended
// input and output, and an output buffer without data input.
const char* const SPLIT_DESIGN = R"json({
  "design": "split", "part": "KVS10", "top": "split",
  "netlists": [{"name": "split", "atoms": [
    {"name": "se_in", "type": "KORVEL_IO_PAD", "direction": "input"},
    {"name": "se_in~ibuf", "type": "KORVEL_IO_IBUF", "inputs": [{"port": "DB_DATA", "from": "se_in"}]},
    {"name": "r", "type": "FF", "mode": 392, "inputs": [{"port": "DB_DATA_IN", "from": "se_in~ibuf"}]},
    {"name": "se_out~obuf", "type": "KORVEL_IO_OBUF", "inputs": [{"port": "DB_BUFFER_IN", "from": "r"}]},
    {"name": "se_out", "type": "KORVEL_IO_PAD", "direction": "output", "inputs": [{"port": "DB_PAD_IN", "from": "se_out~obuf"}]},
    {"name": "rx", "type": "KORVEL_IO_PAD", "direction": "input"},
    {"name": "rx(n)", "type": "KORVEL_IO_PAD", "direction": "input"},
    {"name": "rx~ibuf", "type": "KORVEL_IO_IBUF", "inputs": [{"port": "DB_DATA", "from": "rx"}, {"port": "DB_NDATA", "from": "rx(n)"}]},
    {"name": "tt~obuf", "type": "KORVEL_IO_OBUF", "inputs": [{"port": "DB_BUFFER_IN", "from": "r"}],
     "outputs": [{"port": "DB_BUFFER_OUT"}, {"port": "DB_BUFFER_OUT_BAR", "name": "tt~obuf(n)"}]},
    {"name": "tt", "type": "KORVEL_IO_PAD", "direction": "output", "inputs": [{"port": "DB_PAD_IN", "from": "tt~obuf", "from_port": "DB_BUFFER_OUT"}]},
    {"name": "tt(n)", "type": "KORVEL_IO_PAD", "direction": "output", "inputs": [{"port": "DB_PAD_IN", "from": "tt~obuf", "from_port": "DB_BUFFER_OUT_BAR"}]},
    {"name": "pd~pdiff", "type": "KORVEL_PSEUDO_DIFF_OUT", "outputs": [{"port": "DB_BUFFER_OUT"}, {"port": "DB_BUFFER_OUT_BAR", "name": "pd~pdiff(n)"}],
     "inputs": [{"port": "DB_DATA", "from": "r"}]},
    {"name": "pd~obuf", "type": "KORVEL_IO_OBUF", "inputs": [{"port": "DB_BUFFER_IN", "from": "pd~pdiff", "from_port": "DB_BUFFER_OUT"}]},
    {"name": "pd(n)~obuf", "type": "KORVEL_IO_OBUF", "inputs": [{"port": "DB_BUFFER_IN", "from": "pd~pdiff", "from_port": "DB_BUFFER_OUT_BAR"}]},
    {"name": "pd", "type": "KORVEL_IO_PAD", "direction": "output", "inputs": [{"port": "DB_PAD_IN", "from": "pd~obuf"}]},
    {"name": "pd(n)", "type": "KORVEL_IO_PAD", "direction": "output", "inputs": [{"port": "DB_PAD_IN", "from": "pd(n)~obuf"}]},
    {"name": "lone~obuf", "type": "KORVEL_IO_OBUF"},
    {"name": "lone", "type": "KORVEL_IO_PAD", "direction": "output", "inputs": [{"port": "DB_PAD_IN", "from": "lone~obuf"}]}
  ]}]})json";

// The board model's effective loads, as the test sets them.
int s_effective_load = 0;
// The fmax query gets one more than the plain one, so a test can tell which of the two was asked:
// 20000 gives 20000 and 20001. The pin is ignored, and a test that installs this function must set
// the load itself.
int test_effective_load(const PAK_PIN*, bool for_fmax_derating) { return s_effective_load + (for_fmax_derating ? 1 : 0); }

} // namespace

// Both helpers give write access to descriptors that the queries themselves read. A change made
// through them takes effect in place, so it has to come before the query it is meant to steer, and
// a later step of the same test still sees it.
class ZebIoAtomTest : public ZebDesignTest {
protected:
    // The descriptor an unplaced atom of the standard reads (the first side
    // class), to change for one test.
    static DEV_IO_STANDARD_DESC* first_class(DEV_IO_STANDARD_ENUM io_standard)
    {
        return const_cast<DEV_IO_STANDARD_DESC*>(ZEB_VALUE_UTILS::get_io_standard_desc(io_standard, false));
    }
    // A descriptor of the current device, to change for one test.
    static DEV_IO_STANDARD_DESC* desc(DEV_IO_STANDARD_ENUM io_standard)
    {
        // Works only while a device is current, so a test has to load its design first.
        return const_cast<DEV_IO_STANDARD_DESC*>(
            YUST_UTILITY::get_current_device()->get_pad_info()->get_default_desc_for_io_standard(io_standard));
    }
};

namespace {

// A pin of an atom through an oracle of the test's own.
class PIN {
public:
    // The initializer uses m_oracle, which is already built because it is declared before m_pin.
    explicit PIN(KRB_ATOM_NODE* atom) : m_pin(m_oracle.create_valid_pak_pin(atom)) {}
    // The pin goes back to the oracle that made it. The destructor body runs before the members
    // are destroyed, so the oracle still exists at this point.
    ~PIN() { m_oracle.destroy_pak_pin(m_pin); }
    const PAK_PIN* operator->() const { return m_pin; }
    const PAK_PIN* get() const { return m_pin; }

private:
    // Must stay above m_pin: members are built in the order of declaration, and the pin is created
    // from the oracle.
    PAK_ORACLE m_oracle;
    PAK_PIN* m_pin;
};

} // namespace

TEST_F(ZebIoAtomTest, NavigationWithSplitAtoms)
{
    load(SPLIT_DESIGN);
    // The table below holds only for split atoms. Without them the navigation queries answer the
    // atom they were given, so nearly every row would fail for the wrong reason.
    ASSERT_TRUE(ZEB_VALUE_UTILS::has_split_io_atom());
    using U = ZEB_VALUE_UTILS;
    // Each row starts at one atom and names the atom the query must reach. In the netlist, tt and
    // tt(n) hang on the two outputs of one buffer, while the way from pd to pd(n) leads back
    // through pd~obuf to pd~pdiff and out again through pd(n)~obuf. The lone output has no
    // partner, so both polarities answer its own pad.
    struct CASE {
        const char* what;
        // A plain function pointer, so each query must fit this one signature. The get_io_pad row
        // goes through a lambda without captures, which converts to the same pointer type.
        KRB_ATOM_NODE* (*run)(KRB_ATOM_NODE*);
        const char* from;
        const char* to;
    } cases[] = {
        {"true differential, 114", U::get_positive_pad, "tt~obuf", "tt"},
        {"true differential, 115", U::get_negative_pad, "tt~obuf", "tt(n)"},
        {"true differential pad", U::get_negative_pad, "tt", "tt(n)"},
        {"complement", U::get_complement, "tt~obuf", "tt(n)"},
        {"pseudo-differential pad", U::get_negative_pad, "pd", "pd(n)"},
        {"pseudo-differential other pad", U::get_positive_pad, "pd(n)", "pd"},
        {"pseudo-differential output", U::get_positive_pad, "pd~pdiff", "pd"},
        {"no data input: own positive pad", U::get_positive_pad, "lone", "lone"},
        {"no data input: own negative pad", U::get_negative_pad, "lone", "lone"},
        {"input pair", U::get_negative_pad, "rx", "rx(n)"},
        {"one-argument pad of a buffer", [](KRB_ATOM_NODE* a) { return U::get_io_pad(a); }, "se_out~obuf", "se_out"},
        {"pad from input buffer", U::get_pad_from_buffer, "se_in~ibuf", "se_in"},
        {"buffer of output pad", U::get_buffer_from_pad, "se_out", "se_out~obuf"},
        {"buffer of input pad", U::get_buffer_from_pad, "se_in", "se_in~ibuf"},
        {"io buffer", U::get_io_buffer, "se_out", "se_out~obuf"},
        {"ibuf", U::get_ibuf, "rx", "rx~ibuf"},
        {"obuf", U::get_obuf, "tt(n)", "tt~obuf"},
    };
    for (const CASE& c : cases) {
        KRB_ATOM_NODE* got = c.run(atom(c.from));
        // Comparing pointers would print only addresses, so the message adds the path of the atom
        // reached, or null when there was none.
        EXPECT_EQ(got, atom(c.to)) << c.what << ": " << (got != nullptr ? got->get_string_hpath() : "null");
    }
    EXPECT_TRUE(U::is_positive_pad(atom("tt")));
    EXPECT_TRUE(U::is_negative_pad(atom("tt(n)")));
    EXPECT_FALSE(U::is_negative_pad(atom("tt")));
    // The atom se_in is a pad and not a buffer. Asking for the pad behind it is an internal error
    // with this text, not a null answer.
    EXPECT_EQ(zeb_internal_error_of([&] { U::get_pad_from_buffer(atom("se_in")); }), "Invalid I/O buffer connectivity");
    // Unplaced: the first side.
    EXPECT_EQ(U::get_location(atom("se_out")), DEV_PAD_BOOL_TOP);
    EXPECT_EQ(U::get_pin_name(atom("se_out")), "se_out");
}

TEST_F(ZebIoAtomTest, NavigationWithoutSplitAtomsAnswersTheAtom)
{
    // In this family one atom serves as both pad and buffer, so each query returns its argument.
    // The endings ~obuf and ~ibuf are just parts of names here and do not lead to another atom.
    load_example("io_heavy");
    ASSERT_FALSE(ZEB_VALUE_UTILS::has_split_io_atom());
    for (const char* name : {"lvds_tx~obuf", "din[0]~ibuf", "lvds_tx"}) {
        KRB_ATOM_NODE* a = atom(name);
        EXPECT_EQ(ZEB_VALUE_UTILS::get_io_pad(a), a) << name;
        EXPECT_EQ(ZEB_VALUE_UTILS::get_positive_pad_from_buffer(a), a) << name;
        EXPECT_EQ(ZEB_VALUE_UTILS::get_io_buffer(a), a) << name;
    }
    EXPECT_EQ(ZEB_VALUE_UTILS::get_obuf(atom("lvds_tx")), atom("lvds_tx"));
    EXPECT_EQ(ZEB_VALUE_UTILS::get_ibuf(atom("din[0]")), atom("din[0]"));
    EXPECT_EQ(ZEB_VALUE_UTILS::get_buffer_from_pad(atom("din[0]")), atom("din[0]"));
}

// The steps build on each other: each fallback is checked before the attribute that overrides it
// is set, and descriptor changes stay in force for the steps that follow. Moving a step changes
// what the later ones read.
TEST_F(ZebIoAtomTest, ElectricalSettings)
{
    load_example("io_heavy"); // MDS20: its bottom pads hold the first side class
    using U = ZEB_VALUE_UTILS;
    KRB_ATOM_NODE* out = atom("lvds_tx");
    LOF_INTERFACE* lof = lof_current_interface();
    // A standard below 2 is the chip's default.
    m_chip->set_setting("default_io_standard", DEV_IO_STANDARD_LVCMOS_1_8V);
    // NONE lies below 2, so the atom counts as having no standard of its own and the chip setting
    // made just before decides.
    ASSERT_TRUE(lof->set_enum_data(out, LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_NONE));
    EXPECT_EQ(U::get_io_standard(out), DEV_IO_STANDARD_LVCMOS_1_8V);
    // A strength below 2 is the descriptor's default.
    first_class(DEV_IO_STANDARD_LVCMOS_1_8V)->set_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT, 6);
    EXPECT_EQ(U::get_current_strength(out), 6);
    // An explicit strength now beats the descriptor's default of 6.
    ASSERT_TRUE(lof->set_enum_data(out, LOF_ENUM_IO_CURRENT_STRENGTH, DEV_CURRENT_STRENGTH_4MA));
    EXPECT_EQ(U::get_current_strength(out), DEV_CURRENT_STRENGTH_4MA);

    // Slew: the attribute, else a table of one row, else -1; two rows fail.
    // The unplaced buffer reads the first side class: the bottom pads'
    // descriptor of LVCMOS 1.8 V, which has no slew table.
    KRB_ATOM_NODE* buffer = atom("lvds_tx~obuf");
    // The buffer is an atom of its own, so the standard given to the other atom does not reach it.
    ASSERT_TRUE(lof->set_enum_data(buffer, LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_LVCMOS_1_8V));
    EXPECT_EQ(U::get_slew_rate(buffer), -1);
    // With one row there is nothing to choose, and its first column, 1, is the slew rate.
    first_class(DEV_IO_STANDARD_LVCMOS_1_8V)->set_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES, {{1, 0}});
    EXPECT_EQ(U::get_slew_rate(buffer), 1);
    first_class(DEV_IO_STANDARD_LVCMOS_1_8V)->set_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES, {{1, 0}, {2, 0}});
    // The second row makes the choice ambiguous. The query then fails its own check, whose
    // condition is the text compared here.
    EXPECT_EQ(zeb_internal_error_of([&] { U::get_slew_rate(buffer); }), "slew_rates.size() == 1");
    // The table still has its two rows, so getting 2 without an error shows that the attribute is
    // looked at before the table.
    ASSERT_TRUE(lof->set_int_data(buffer, LOF_INT_IO_BUFFER_SLEW_RATE, 2));
    EXPECT_EQ(U::get_slew_rate(buffer), 2);

    // Bit settings: both drive tables, or (-1, -1).
    EXPECT_EQ(U::get_bit_settings(desc(DEV_IO_STANDARD_LVCMOS_1_8V), DEV_CURRENT_STRENGTH_12MA), std::make_pair(6, 12));
    EXPECT_EQ(U::get_bit_settings(desc(DEV_IO_STANDARD_SSTL_15), DEV_CURRENT_STRENGTH_12MA), std::make_pair(-1, -1));
    // The middle column of the row is 2, which is not the value for matching switched off, so the
    // check on row[1] fails.
    EXPECT_EQ(zeb_internal_error_of([] { U::get_bit_level_drive_strength(DEV_CURRENT_STRENGTH_8MA, {{5, 2, 3}}); }),
              "row[1] == DEV_OCT_IMPEDANCE_MATCHING_OFF");

    EXPECT_TRUE(U::is_true_differential(DEV_IO_STANDARD_LVDS));
    // DIFF_SSTL_15 is differential without being truly differential, so code that needs a true
    // differential buffer has to ask the narrower question.
    EXPECT_TRUE(U::is_differential(DEV_IO_STANDARD_DIFF_SSTL_15));
    EXPECT_FALSE(U::is_true_differential(DEV_IO_STANDARD_DIFF_SSTL_15));
    // The row is chosen by its first column and not by its place: index 1 is in the second row,
    // whose last column gives 1425.
    desc(DEV_IO_STANDARD_LVCMOS_1_5V)->set_2d_int_data(6, {{3, 0, 1500}, {1, 0, 1425}});
    EXPECT_EQ(U::get_io_voltage(DEV_IO_STANDARD_LVCMOS_1_5V), 1425);
    desc(DEV_IO_STANDARD_LVCMOS_1_8V)->set_2d_int_data(4, {{3, 0, 1890}}); // no row of index 1
    EXPECT_EQ(U::get_io_voltage(DEV_IO_STANDARD_LVCMOS_1_8V), -1);
    // The cast makes a side that does not exist, which is reported as an internal error.
    EXPECT_EQ(zeb_internal_error_of([] { U::get_io_standard_desc(DEV_IO_STANDARD_LVDS, DEV_PAD_BOOL_DATA_ENUM(5)); }),
              "Unknown pad location");
}

TEST_F(ZebIoAtomTest, OutputLoadHasACeiling)
{
    load(SPLIT_DESIGN);
    // From here on the loads come from the test's function instead of a board model, so the test
    // sets them freely.
    ZEB_VALUE_UTILS::set_effective_cap_load_source(test_effective_load);
    // The forced switch is what makes the load query use the effective load at all; with it off,
    // the last part of this test gets the pad's recorded load.
    cfg_set_value("ZEB_FORCE_ENABLE_AIOT", "on");
    s_effective_load = 20000;
    const PIN pin(atom("se_out"));
    {
        MSG_CAPTURE capture;
        EXPECT_EQ(ZEB_VALUE_UTILS::get_io_output_load(pin.get()), 10000);
        EXPECT_EQ(ZEB_VALUE_UTILS::get_io_output_load(atom("se_out")), 10000);
        // Two queries went over the limit, one by pin and one by atom, but only one message came
        // out: both answers are cut from 20000 to 10000, and the warning is not repeated.
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].id, 329004);
        EXPECT_NE(msg_render(capture.messages[0]).find("pin \"se_out\" is greater than the maximum allowable 10000 pF"),
                  std::string::npos);
    }
    s_effective_load = -5; // a negative load is no load either
    EXPECT_EQ(ZEB_VALUE_UTILS::get_io_output_load(pin.get()), 10000);

    // No ceiling; the fmax load has its own.
    ZEB_VALUE_UTILS::reset_for_test();
    // A maximum of 0 switches the ceiling off and does not cut the load to 0. The reset just
    // before leaves the installed load source in place, as the next two answers still come from
    // it.
    cfg_set_value("ZEB_MAX_EFFECTIVE_CAP_LOAD", "0");
    s_effective_load = 20000;
    EXPECT_EQ(ZEB_VALUE_UTILS::get_io_output_load(pin.get()), 20000);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_io_output_load_for_fmax_derating(pin.get()), 20001);

    // Without advanced analysis: the load recorded on the pad.
    ZEB_VALUE_UTILS::reset_for_test();
    // The switch is read once and then kept, so this change takes effect only because of the reset
    // before it.
    cfg_set_value("ZEB_FORCE_ENABLE_AIOT", "off");
    // The load is recorded on the pad atom, yet the query by pin finds it; the 20000 still held by
    // the test's function plays no part.
    ASSERT_TRUE(lof_current_interface()->set_int_data(atom("se_out"), LOF_INT_IO_OUTPUT_LOAD, 7));
    EXPECT_EQ(ZEB_VALUE_UTILS::get_io_output_load(pin.get()), 7);
}

TEST_F(ZebIoAtomTest, EffectiveLoadComesFromThePinsBoardModel)
{
    load(SPLIT_DESIGN);
    const PIN pin(atom("se_out"));
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
    // The test builds the same kind of board model itself to get the expected loads, so no number
    // has to be written down. The model belongs to the caller and goes back to the factory.
    ZEB_BOARD_MODEL* board = ZEB_FACTORY::allocate_board_model(pin.get(), &setup);
    const int load = board->get_effective_cap_load();
    const int fmax_load = board->get_effective_cap_load_for_fmax_derating();
    // Both loads are already copied into integers, so the board can go before the comparison.
    ZEB_FACTORY::destroy(board);
    EXPECT_GT(load, 0); // the default trace and far capacitance load every output
    EXPECT_EQ(ZEB_VALUE_UTILS::get_effective_cap_loading(pin.get()), load);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_effective_cap_loading_for_fmax_derating(pin.get()), fmax_load);
}

TEST_F(ZebIoAtomTest, AdvancedAnalysisSwitches)
{
    load(SPLIT_DESIGN); // Korvel has no trait 98
    // The disable switch beats everything else. Without it, either the enable switch or the force
    // argument is enough: off, off, true gives true, while off, on, true gives false.
    struct CASE {
        const char* enable;
        const char* disable;
        bool force;
        bool enabled;
    } cases[] = {{"off", "off", false, false}, {"off", "off", true, true},  {"on", "off", false, true},
                 {"on", "on", true, false},    {"off", "on", true, false}};
    for (const CASE& c : cases) {
        // Needed for each row, because the switches are kept after the first read and a row would
        // otherwise see those of the row before.
        ZEB_VALUE_UTILS::reset_for_test();
        cfg_set_value("ZEB_FORCE_ENABLE_AIOT", c.enable);
        cfg_set_value("ZEB_FORCE_DISABLE_AIOT", c.disable);
        EXPECT_EQ(ZEB_VALUE_UTILS::is_advanced_io_analysis_enabled(0, false, c.force, DEV_FAMILY_INVALID), c.enabled)
            << c.enable << c.disable << c.force;
        // Read once: a later change of the switch does not reach it.
        cfg_set_value("ZEB_FORCE_DISABLE_AIOT", "on");
        // The second and third rows carry this check: their answer is true, and reading the
        // disable switch again would turn it into false.
        EXPECT_EQ(ZEB_VALUE_UTILS::is_advanced_io_analysis_enabled(0, false, c.force, DEV_FAMILY_INVALID), c.enabled);
    }
}

TEST_F(ZebIoAtomTest, AssignmentsAndDefaults)
{
    load(SPLIT_DESIGN);
    KRB_ATOM_NODE* out = atom("se_out");
    m_chip->set_setting("default_io_standard", DEV_IO_STANDARD_LVCMOS_1_8V);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_output_io_timing_endpoint(out), 512);
    EXPECT_EQ(ZEB_VALUE_UTILS::get_user_wob_assignment_string(out, static_cast<WOB_VARIABLE_TYPE_ENUM>(1726)), "");
    // Has to run before the assignments below, which make the same query answer true.
    EXPECT_FALSE(ZEB_VALUE_UTILS::is_board_model_specified(out));

    // The atom's own name, then its output's, then the board sections of
    // its standard, where the last one wins.
    ZAL_NAMESPACE* ns = zof_get_fake_fitter_environment()->get_cap_inst();
    // Creates an assignment in a section and, if a target name is given, ties it to that name
    // through an option. Without a target it applies through its section alone, as the board
    // assignments for a standard do.
    const auto assign = [&](int kind, const std::string& section, int variable, const std::string& value,
                            ZAL_INSTANCE_NAME* target) {
        ZAL_CREATE_ASGN_INFO info(kind, variable, value);
        info.section_name = section;
        ZAL_ASSIGNMENT* assignment = ns->create_assignment(info);
        if (target != nullptr) assignment->create_option(target, ns);
    };
    const auto near_c = static_cast<WOB_VARIABLE_TYPE_ENUM>(PAK_UTILS::translate_to_wob_enum(ZEB_BOARD_MODEL_PARAMETER_NEAR_C));
    const auto far_c = static_cast<WOB_VARIABLE_TYPE_ENUM>(PAK_UTILS::translate_to_wob_enum(ZEB_BOARD_MODEL_PARAMETER_FAR_C));
    assign(WOB_SECTION_TYPE_BOARD, "LVCMOS_1_8V", far_c, "3p", nullptr);
    // The same variable again in the same section, so that the order counts: 4p replaces 3p.
    assign(WOB_SECTION_TYPE_BOARD, "LVCMOS_1_8V", far_c, "4p", nullptr);
    assign(WOB_SECTION_TYPE_BOARD, "LVCMOS_1_8V", near_c, "1p", nullptr);
    // Tied to the atom's own name, so it must win over the 1p of the board section for the same
    // variable.
    assign(WOB_SECTION_TYPE_CHIP, "", near_c, "2p", out->get_instance_name());
    EXPECT_EQ(ZEB_VALUE_UTILS::get_user_wob_assignment_string(out, near_c), "2p");
    EXPECT_EQ(ZEB_VALUE_UTILS::get_user_wob_assignment_string(out, far_c), "4p");
    EXPECT_TRUE(ZEB_VALUE_UTILS::is_board_model_specified(out));

    // Descriptor defaults of LVCMOS 1.8 V.
    desc(DEV_IO_STANDARD_LVCMOS_1_8V)
        ->set_string_data(PAK_UTILS::translate_to_dev_enum(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R), "50");
    // A standard without a near series capacitor default.
    desc(DEV_IO_STANDARD_LVCMOS_1_8V)
        ->remove_string_data(PAK_UTILS::translate_to_dev_enum(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_C));
    // The unit is added only to a number: "50" with "ohm" reads "50 ohm", while "open" and
    // "invalid" stay bare. A null unit gives the number in plain form, 1e-12 and not 1p, and the
    // 2p assigned to this atom does not show, since these are defaults.
    struct CASE {
        ZEB_BOARD_MODEL_PARAMETER_ENUM parameter;
        const char* unit;
        const char* text;
    } cases[] = {{ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R, "ohm", "50 ohm"},
                 {ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R, "ohm", "open"},
                 {ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_C, "F", "invalid"},
                 {ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_C, nullptr, "invalid"},
                 {ZEB_BOARD_MODEL_PARAMETER_NEAR_C, nullptr, "1e-12"}};
    for (const CASE& c : cases)
        EXPECT_EQ(ZEB_VALUE_UTILS::get_default_board_model_parameter_string(out, c.parameter, c.unit), c.text)
            << c.parameter;
}

TEST_F(ZebIoAtomTest, DefaultBoardModelItems)
{
    std::vector<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM> lvds;
    std::vector<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM> lvcmos;
    std::vector<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM> other;
    bool supported = false;
    // Starts as true so that the later check passes only if the block really found no current
    // device.
    bool device_left = true;
    {
        // A description folder whose Korvel family has trait 98.
        const DEV_FAMILY_TRAIT_SCOPE korvel("KORVEL", 98);
        ASSERT_TRUE(korvel.ok());
        // The results are kept in variables declared outside the block, because the changed family
        // description lasts only as long as the scope object. The checks follow once it is gone.
        lvds = ZEB_VALUE_UTILS::get_enums_for_default_board_model(DEV_FAMILY_KORVEL, DEV_IO_STANDARD_LVDS);
        lvcmos = ZEB_VALUE_UTILS::get_enums_for_default_board_model(DEV_FAMILY_KORVEL, DEV_IO_STANDARD_LVCMOS_1_8V);
        other = ZEB_VALUE_UTILS::get_enums_for_default_board_model(DEV_FAMILY_MIRADONTE, DEV_IO_STANDARD_LVDS);
        supported = ZEB_VALUE_UTILS::is_advanced_io_analysis_supported(DEV_FAMILY_KORVEL);
        device_left = YUST_UTILITY::get_current_device() != nullptr;
    }

    EXPECT_TRUE(supported);
    EXPECT_FALSE(device_left); // the typical device lived for the call only
    ASSERT_EQ(lvds.size(), 22u);
    EXPECT_EQ(lvds[14], 16);
    // Entry 14 is 16 and entry 15 is 18, so 17 is not in the list for LVDS. The indices pin the
    // place where the numbering jumps, which the size alone would not show.
    EXPECT_EQ(lvds[15], 18);
    EXPECT_EQ(lvds[21], 24);
    ASSERT_EQ(lvcmos.size(), 20u);
    EXPECT_EQ(lvcmos[15], 20);
    // A family that does not qualify gives an empty list and not an error.
    EXPECT_TRUE(other.empty());
}

TEST_F(ZebIoAtomTest, DifferenceAndHelperManager)
{
    ZEB_SIMULATION_RESULTS_BODY a;
    ZEB_SIMULATION_RESULTS_BODY b;
    const auto first = static_cast<ZEB_DOUBLE_DATA_ENUM>(0);
    const auto second = static_cast<ZEB_DOUBLE_DATA_ENUM>(1);
    const auto count = static_cast<ZEB_INTEGER_DATA_ENUM>(0);
    a.set_double_data(first, 1.5);
    b.set_double_data(first, 4.0);
    a.set_double_data(second, 2.0); // only in a: left out
    a.set_integer_data(count, 3);
    b.set_integer_data(count, 3);
    // The caller owns the result, so it goes straight into a unique_ptr. The second argument minus
    // the first is stored: 4.0 - 1.5 = 2.5.
    std::unique_ptr<ZEB_SIMULATION_RESULTS> difference(ZEB_VALUE_UTILS::get_difference(&a, &b));
    const auto* body = dynamic_cast<const ZEB_SIMULATION_RESULTS_BODY*>(difference.get());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->get_double_data(first), 2.5);
    EXPECT_FALSE(body->has_double_data(second));
    // Equal values still count as a difference of 0 and are stored, unlike a value that only one
    // side has.
    EXPECT_TRUE(body->has_integer_data(count));
    EXPECT_EQ(body->get_integer_data(count), 0);

    zeb_make_current("KVS10");
    ZEB_MANAGER_BODY* helper = ZEB_VALUE_UTILS::get_helper_manager();
    ASSERT_NE(helper, nullptr);
    // A second call gives the same object, so the helper manager is shared by its users and a
    // caller must not delete it.
    EXPECT_EQ(ZEB_VALUE_UTILS::get_helper_manager(), helper);
    // Ends the shared manager explicitly; the pointer held in helper is invalid afterwards.
    ZEB_VALUE_UTILS::destroy_helper_manager();
}
