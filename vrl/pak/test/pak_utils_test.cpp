// Static services of the pin oracle: the board-model parameter numbering,
// value text, switches and flow tests, the legal-default family rules, the
// setting conversions of the pins and the decoding of configuration bits.
#include "pak_test_support.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_variable.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_sink.h"
#include "koj_lof/lof_interface.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/pak/pak_valid_bcm_pin.h"
#include "vrl/pak/pak_valid_pin.h"
#include "vrl/pak/pak_wapl_util.h"

#include <cmath>
#include <functional>

namespace {

using ZEB = ZEB_BOARD_MODEL_PARAMETER_ENUM;
using DEV_ITEM = DEV_IO_STANDARD_DESC_STRING_DATA_ENUM;
using WOB = WOB_VARIABLE_TYPE_ENUM;

// Each row is run through all six conversions, so the three numberings must agree with one another
// in both directions for the 18 parameters. Items outside the table and illegal numbers follow.
TEST(PakUtils, BoardModelParameterNumberingBothWays)
{
    // One board-model parameter under its three numbers: ZEB parameter, WOB variable and DEV item.
    struct ROW {
        int parameter, variable, item;
    };
    // No fixed offset links the columns: parameter 0 is variable 1728, but parameter 2 is 1726.
    // Together the rows use variables 1726 to 1743 and items 2 to 19 once each, so a changed row
    // must not reuse a number of another row.
    const ROW rows[] = {{0, 1728, 4},   {1, 1729, 5},   {2, 1726, 2},   {3, 1727, 3},   {4, 1732, 8},
                        {5, 1731, 6},   {6, 1730, 7},   {7, 1735, 11},  {8, 1734, 9},   {9, 1733, 10},
                        {10, 1736, 15}, {11, 1738, 12}, {12, 1739, 13}, {13, 1737, 14}, {14, 1740, 16},
                        {15, 1741, 17}, {16, 1742, 18}, {17, 1743, 19}};
    for (const ROW& r : rows) {
        // Names the parameter in a failure message, since the six checks below look the same for
        // each row.
        SCOPED_TRACE(r.parameter);
        EXPECT_EQ(PAK_UTILS::translate_to_wob_enum(ZEB(r.parameter)), r.variable);
        EXPECT_EQ(PAK_UTILS::translate_to_dev_enum(ZEB(r.parameter)), r.item);
        EXPECT_EQ(PAK_UTILS::translate_to_zeb_enum(WOB(r.variable)), r.parameter);
        EXPECT_EQ(PAK_UTILS::translate_to_dev_enum(WOB(r.variable)), r.item);
        EXPECT_EQ(PAK_UTILS::translate_to_zeb_enum(DEV_ITEM(r.item)), r.parameter);
        EXPECT_EQ(PAK_UTILS::translate_to_wob_enum(DEV_ITEM(r.item)), r.variable);
        EXPECT_TRUE(PAK_UTILS::is_board_trace_enum(DEV_ITEM(r.item)));
    }
    // The output I/O timing items have a variable but no parameter.
    for (int item : {20, 21}) EXPECT_EQ(PAK_UTILS::translate_to_wob_enum(DEV_ITEM(item)), 1724);
    // Items 22 and 23 share a variable, as 20 and 21 do, so the step from item to variable cannot
    // be undone for them.
    for (int item : {22, 23}) EXPECT_EQ(PAK_UTILS::translate_to_wob_enum(DEV_ITEM(item)), 1725);
    EXPECT_EQ(PAK_UTILS::translate_to_wob_enum(DEV_ITEM(24)), 1723);
    EXPECT_FALSE(PAK_UTILS::is_board_trace_enum(DEV_ITEM(1)));
    // Item 20 translates to a variable and is still no board trace, so having a variable is not
    // the test. Items 1 and 20 lie directly outside the range 2 to 19 of the table.
    EXPECT_FALSE(PAK_UTILS::is_board_trace_enum(DEV_ITEM(20)));

    // The call is stored rather than made, because it has to run inside pak_internal_error_of,
    // which catches the error and hands back its text.
    struct ERROR {
        std::function<void()> call;
        const char* text;
    };
    // The bad values sit next to the legal ones: 18 and -1 enclose parameters 0 to 17. Variable
    // 1724 is reachable from items 20 and 21 but has no parameter to go back to, so that direction
    // is an error.
    const ERROR errors[] = {
        {[] { PAK_UTILS::translate_to_wob_enum(DEV_ITEM(1)); }, "Unknown DEV enum 'STRING_1'"},
        {[] { PAK_UTILS::translate_to_zeb_enum(WOB(1724)); }, "Unknown WOB enum '1724'"},
        {[] { PAK_UTILS::translate_to_dev_enum(WOB(1723)); }, "Unknown WOB enum '1723'"},
        {[] { PAK_UTILS::translate_to_dev_enum(ZEB(18)); }, "Unknown ZEB enum '18'"},
        {[] { PAK_UTILS::translate_to_wob_enum(ZEB(-1)); }, "Unknown ZEB enum '-1'"},
        {[] { PAK_UTILS::translate_to_zeb_enum(DEV_ITEM(20)); }, "Unknown DEV enum '20'"},
    };
    for (const ERROR& e : errors) EXPECT_EQ(pak_internal_error_of(e.call), e.text);
}

// Covers three conversions: user text to a number, a number to SPICE notation with a scale suffix,
// and a number through a caller's printf format.
TEST(PakUtils, ValueText)
{
    struct NUMBER {
        const char* text;
        double value;
    };
    // Text that is no number yields 0.0 without an error, so a caller cannot tell "abc" from a
    // real zero. Blanks around a number are accepted, inside it they are not. The suffix ignores
    // case, and both "3MEG" and "3x" mean 3e6. "1e308t" fails because the factor 1e12 takes it
    // past the largest double.
    const NUMBER numbers[] = {
        {"open", 0.0},  {"Short", 0.0}, {"half VCCIO", 0.0}, {"vccio", 0.0},  {"abc", 0.0},    {"1q", 0.0},
        {"10mil", 0.0}, {"1.2.3", 0.0}, {"1e", 0.0},         {"5 ohm", 0.0},  {"1.5k", 1500.0}, {"2n", 2e-9},
        {" -3 ", -3.0}, {"3MEG", 3e6},  {"3x", 3e6},         {"1e-3", 0.001}, {"+2.5E2", 250.0}, {".5p", 0.5e-12},
        // Out of the range of a double: no number.
        {"1e400", 0.0}, {"-1e400", 0.0}, {"1e308t", 0.0}, {"1e-400", 0.0},
    };
    // Compares with a tolerance of a few units in the last place, as a scaled value such as 2e-9
    // need not match the literal bit for bit.
    for (const NUMBER& n : numbers) EXPECT_DOUBLE_EQ(PAK_UTILS::translate_to_double(n.text), n.value) << n.text;

    struct SPICE {
        double value;
        const char* text;
    };
    // The suffix keeps the printed number short: 1500 becomes "1.5k" while 999 stays plain. Mega
    // has to be "meg", since "m" is milli, as in "-20m". Below the atto range there is no suffix
    // left, so 5e-20 keeps its exponent. Infinities and NaN come out as words.
    const SPICE spices[] = {{1.0, "1"},        {999.0, "999"}, {1500.0, "1.5k"}, {2.5e-12, "2.5p"}, {3e6, "3meg"},
                            {-0.02, "-20m"},   {0.0, "0"},     {5e-20, "5e-20"}, {2e-18, "2a"},     {4.7e12, "4.7t"},
                            {HUGE_VAL, "inf"}, {-HUGE_VAL, "-inf"}, {std::nan(""), "nan"}};
    for (const SPICE& s : spices) EXPECT_EQ(PAK_UTILS::number_to_spice(s.value), s.text) << s.value;

    EXPECT_EQ(PAK_UTILS::get_double_value_as_string(0.75, "%.3f%s", "", false), "0.750");
    // With the last argument true the value reaches the format as an integer, which %d needs. 2.9
    // is cut to 2, not rounded to 3.
    EXPECT_EQ(PAK_UTILS::get_double_value_as_string(2.9, "%d %s", "pF", true), "2 pF");
    // A null unit is accepted when the format has no %s to consume it.
    EXPECT_EQ(PAK_UTILS::get_double_value_as_string(1.25, "%g", nullptr, false), "1.25");
    // The result is limited to 127 characters: a format of 200 plain characters loses the last 73.
    EXPECT_EQ(PAK_UTILS::get_double_value_as_string(1.0, std::string(200, 'x'), nullptr, false).size(), 127u);
}

// The analysis switch is read from the configuration once and then remembered, so the order of
// setting, resetting and asking decides what each call sees.
TEST(PakUtils, SwitchesAndFamilies)
{
    // Both resets are needed for a known start: the first clears the configuration, the second
    // drops the answer remembered from it.
    cfg_reset_for_test();
    PAK_UTILS::reset_for_test();
    // This first call also fixes the remembered reading, here with the switch unset.
    EXPECT_TRUE(PAK_UTILS::is_advanced_io_analysis_enabled(0, false, false, DEV_FAMILY_INVALID));
    cfg_set_on("ZEB_FORCE_DISABLE_AIOT");
    EXPECT_TRUE(PAK_UTILS::is_advanced_io_analysis_enabled(2, true, true, DEV_FAMILY_KORVEL)); // read once
    // Only after this does the next call look at the configuration again and find the switch on.
    PAK_UTILS::reset_for_test();
    EXPECT_FALSE(PAK_UTILS::is_advanced_io_analysis_enabled(2, true, true, DEV_FAMILY_KORVEL));
    // Puts the shared state back, otherwise later tests in this process would still find the
    // analysis disabled.
    cfg_reset_for_test();
    PAK_UTILS::reset_for_test();

    // The numbers probe the edges of the terminated groups: 25 and 32 are in while 24 and 33 are
    // out, and 76 is out although 75 and 77 are in.
    for (int s : {25, 32, 44, 52, 69, 75, 77, 83}) EXPECT_TRUE(PAK_UTILS::is_terminated_standard(DEV_IO_STANDARD_ENUM(s)));
    for (int s : {0, 24, 33, 43, 53, 76, 84}) EXPECT_FALSE(PAK_UTILS::is_terminated_standard(DEV_IO_STANDARD_ENUM(s)));
    // Membership does not follow from the size of the family number: 25 is out between 19 and 45,
    // and 57 is out although 56 is in.
    for (int f : {8, 9, 12, 15, 19, 45, 47, 56}) EXPECT_TRUE(PAK_UTILS::pak_is_28nm_or_newer_family(DEV_FAMILY_ENUM(f)));
    for (int f : {0, 25, 57, 60}) EXPECT_FALSE(PAK_UTILS::pak_is_28nm_or_newer_family(DEV_FAMILY_ENUM(f)));

    // These three getters answer null instead of raising an error, so callers must check the
    // result. get_family below has no such quiet answer.
    EXPECT_EQ(PAK_UTILS::get_facade(), nullptr);
    EXPECT_EQ(PAK_UTILS::get_cap_inst(), nullptr);
    EXPECT_EQ(PAK_UTILS::get_zal_root_name(), nullptr);
    // Removes the current device, so the expected assertion does not depend on which tests ran
    // earlier.
    YUST_UTILITY::reset_for_test();
    EXPECT_EQ(pak_internal_error_of([] { PAK_UTILS::get_family(); }), "current_device != nullptr");
}

} // namespace

// Flow tests that read the current device.
class PakUtilsOnCurrentDevice : public ::testing::Test {
protected:
    // Replaces the one current device that PAK_UTILS reads, so a test can switch family midway by
    // calling this again.
    void make_current(const PAK_TEST_PART& part)
    {
        YUST_UTILITY::set_current_device(pak_test_device(part.name, part.number, part.family, part.device_traits));
    }
    // Looks the pad up in whatever device is current at the moment of the call. make_current must
    // have run before, as the device pointer is used without a check.
    const DEV_PAD* pad(unsigned int pad_id)
    {
        return YUST_UTILITY::get_current_device()->get_pad_info()->get_pad(pad_id);
    }
    // Clears the device, the configuration and the remembered switches after each test, also when
    // one fails. LOF data is not covered, so a test that sets it has to clear it itself.
    void TearDown() override
    {
        YUST_UTILITY::reset_for_test();
        cfg_reset_for_test();
        PAK_UTILS::reset_for_test();
    }
};

namespace {

// On KORVEL the pad decides, on MIRADONTE the same pad 0 is refused, and KORVELA raises an error
// because the rule does not know that family.
TEST_F(PakUtilsOnCurrentDevice, ConfigurationBitFlowOfAPad)
{
    make_current(PAK_TEST_KORVEL);
    EXPECT_EQ(PAK_UTILS::get_family(), DEV_FAMILY_KORVEL);
    EXPECT_TRUE(PAK_UTILS::supports_bcm_flow(pad(0)));
    EXPECT_FALSE(PAK_UTILS::supports_bcm_flow(pad(1))); // pad boolean 158, and category 3V
    EXPECT_TRUE(PAK_UTILS::supports_bcm_flow(pad(2)));
    EXPECT_EQ(pak_internal_error_of([] { PAK_UTILS::supports_bcm_flow(nullptr); }), "pad != nullptr");
    make_current(PAK_TEST_MIRADONTE);
    EXPECT_FALSE(PAK_UTILS::supports_bcm_flow(pad(0)));
    make_current(PAK_TEST_KORVELA);
    // The pad is looked up inside the lambda, so it comes from the KORVELA device made current
    // just before.
    EXPECT_EQ(pak_internal_error_of([&] { PAK_UTILS::supports_bcm_flow(pad(0)); }), "Unknown family");
}

// An atom can lose its regular status through the microbump items of its pad, through a missing
// pad or through its buffer usage. The test takes these in turn and then lifts them with
// configuration switches.
TEST_F(PakUtilsOnCurrentDevice, RegularIoBuffers)
{
    make_current(PAK_TEST_KORVEL);
    lof_init_for(DEV_FAMILY_KORVEL);
    std::unique_ptr<KRB_ATOM_NODE> atoms[4];
    // One location for each outcome of the microbump check. The last, 7, has no pad behind it.
    const unsigned int locations[] = {PAK_TEST_PAD_LEFT, PAK_TEST_PAD_NO_SIDE, PAK_TEST_PAD_RIGHT, 7};
    for (int i = 0; i < 4; ++i) {
        atoms[i].reset(KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_PAD_ENUM, false));
        atoms[i]->set_location(DEV_ELEMENT_IO, locations[i]);
    }
    const int BUFFER_USAGE = 256;

    // Has to exist before the first check, because the debug lines counted below are written
    // during those calls.
    MSG_CAPTURE capture;
    EXPECT_TRUE(PAK_UTILS::is_regular_io_buffer(atoms[0].get()));  // no microbump items
    EXPECT_TRUE(PAK_UTILS::is_regular_io_buffer(atoms[1].get()));  // item 164 false
    EXPECT_FALSE(PAK_UTILS::is_regular_io_buffer(atoms[2].get())); // item 161 true
    EXPECT_FALSE(PAK_UTILS::is_regular_io_buffer(atoms[3].get())); // no pad
    EXPECT_EQ(std::count(capture.debug_lines.begin(), capture.debug_lines.end(), "PAK: ****** HACK WARNING ******"),
              1);
    EXPECT_TRUE(capture.has_debug("It should be fixed by Hack to avoid UIB microbumps without obufs."));

    // The first atom passed above, so its refusal now can only come from this usage value.
    lof_current_interface()->set_enum_data(atoms[0].get(), static_cast<LOF_ENUM_DATA_ENUM>(BUFFER_USAGE), 1);
    EXPECT_FALSE(PAK_UTILS::is_regular_io_buffer(atoms[0].get()));
    // With both switches changed all four atoms pass, even the one with no pad. No PAK_UTILS reset
    // is needed here, so these switches are not remembered like the analysis switch.
    cfg_set_on("bypass_buffer_usage_check");
    cfg_set_off("force_skip_microbumps");
    for (const auto& atom : atoms) EXPECT_TRUE(PAK_UTILS::is_regular_io_buffer(atom.get()));

    // The last argument chooses what happens when the atom has no such data: false raises an
    // internal error, true writes a debug line and answers false. atoms[1] never had the value
    // set, so it shows both.
    EXPECT_TRUE(hep_lof_enum_data_equals(atoms[0].get(), BUFFER_USAGE, 1, false));
    EXPECT_FALSE(hep_lof_enum_data_equals(atoms[0].get(), BUFFER_USAGE, 0, false));
    EXPECT_EQ(pak_internal_error_of([&] { hep_lof_enum_data_equals(atoms[1].get(), BUFFER_USAGE, 0, false); }),
              "Failed getting LOF enum data for KORVEL_IO_PAD atom");
    EXPECT_FALSE(hep_lof_enum_data_equals(atoms[1].get(), BUFFER_USAGE, 0, true));
    EXPECT_TRUE(capture.has_debug("PAK: Failed getting LOF enum data for KORVEL_IO_PAD atom"));
    // Done by hand because TearDown leaves LOF data alone.
    lof_current_interface()->clear_data(atoms[0].get());
}

using PakFamilyRules = PAK_TEST;

// Compares the defaults of the plain and the BCM pin rules on three families, then checks the
// fixed bit masks on a fourth part.
TEST_F(PakFamilyRules, LegalDefaultsByFamily)
{
    const std::string UNKNOWN = "Unknown family";
    struct CASE {
        const PAK_TEST_PART* part;
        // INT32_MIN marks an expected error because -1 is taken: it is the real answer for
        // MIRADONTE.
        int kicker;           // INT32_MIN: "Unknown family"
        int bcm_kicker;
        PAK_INT_PAIR linearization; // also the termination presets
        bool known;
    };
    // The two rule classes do not agree: KORVEL has a kicker bit of 2 in one and 0 in the other,
    // and MIRADONTE has an answer in the first but is unknown to the second.
    const CASE cases[] = {
        {&PAK_TEST_KORVEL, 2, 0, {0, 0}, true},
        {&PAK_TEST_MIRADONTE, -1, INT32_MIN, {-1, -1}, true},
        {&PAK_TEST_KORVELA, INT32_MIN, INT32_MIN, {0, 0}, false},
    };
    for (const CASE& c : cases) {
        // The part has to be chosen before the pin is fetched, as the rules answer for the pin's
        // family.
        use_part(*c.part);
        SCOPED_TRACE(c.part->name);
        const PAK_PIN* p = &pin(PAK_TEST_PAD_LEFT);
        if (c.kicker == INT32_MIN)
            EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_PIN::get_kicker_delay_bit(p); }), UNKNOWN);
        else
            EXPECT_EQ(PAK_VALID_PIN::get_kicker_delay_bit(p), c.kicker);
        if (c.bcm_kicker == INT32_MIN)
            EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_BCM_PIN::get_kicker_delay_bit(p); }), UNKNOWN);
        else
            EXPECT_EQ(PAK_VALID_BCM_PIN::get_kicker_delay_bit(p), c.bcm_kicker);
        if (c.known) {
            EXPECT_EQ(PAK_VALID_PIN::get_linearization_bit(p), c.linearization);
            EXPECT_EQ(PAK_VALID_BCM_PIN::get_rt_bit_settings(p), c.linearization);
            EXPECT_EQ(PAK_VALID_PIN::get_slew_bit(p), PAK_INT_PAIR(0, 0));
            EXPECT_EQ(PAK_VALID_PIN::get_termination(p), 2);
            EXPECT_EQ(PAK_VALID_BCM_PIN::get_termination(p), 2);
        } else {
            EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_PIN::get_termination(p); }), UNKNOWN);
            EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_BCM_PIN::get_rt_bit_settings(p); }), UNKNOWN);
            // Written out instead of using pak_internal_error_of, since the point here is the
            // source that raised the error, not its text. ADD_FAILURE records a missing error and
            // lets the loop go on.
            try {
                PAK_VALID_BCM_PIN::get_termination(p);
                ADD_FAILURE() << "no internal error";
            } catch (const MSG_INTERNAL_ERROR_EXCEPTION& error) {
                EXPECT_EQ(error.source(), "pak_valid_bcm_pin");
            }
        }
        // All bits from the pad's bit counts 4 and 2, in every family but
        // the four of the fixed masks.
        EXPECT_EQ(PAK_VALID_PIN::get_all_bits(p), PAK_INT_PAIR(15, 3));
        // A count of n becomes n low ones: 4 gives 15 and 2 gives 3. The top pad's masks hold 31
        // ones, the largest positive 32-bit int.
        EXPECT_EQ(PAK_VALID_BCM_PIN::get_all_bits(&pin(PAK_TEST_PAD_TOP)), PAK_INT_PAIR(0x7FFFFFFF, 0x7FFFFFFF));
    }

    // With fixed masks the pad and the I/O standard choose the bits: 768 is bits 8 and 9, 255 is
    // bits 0 to 7, so the two masks do not overlap.
    use_part(PAK_TEST_FAMILY_8);
    EXPECT_EQ(PAK_VALID_PIN::get_all_bits(&pin(PAK_TEST_PAD_RIGHT, DEV_IO_STANDARD_LVCMOS_3_3V)),
              PAK_INT_PAIR(768, 768));
    EXPECT_EQ(PAK_VALID_PIN::get_all_bits(&pin(PAK_TEST_PAD_LEFT)), PAK_INT_PAIR(255, 255));
    // A family can be known to one rule and unknown to another: the masks above work for this
    // part, the slew bits do not.
    EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_PIN::get_slew_bit(&pin(PAK_TEST_PAD_LEFT)); }), UNKNOWN);
    EXPECT_TRUE(PAK_VALID_PIN::is_hps_pin(&pin(PAK_TEST_PAD_TOP)));
    EXPECT_FALSE(PAK_VALID_BCM_PIN::is_hps_pin(&pin(PAK_TEST_PAD_LEFT)));
}

using PakConversions = PAK_TEST;

// Converts pin settings between enumerators, configuration-bit integers and names. A value with no
// counterpart mostly gives -1, while malformed names and unknown families raise internal errors.
TEST_F(PakConversions, SettingEnumsAndConfigurationBitIntegers)
{
    PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT);
    struct CASE {
        const char* what;
        int got;
        int expected;
    };
    // The pin is called while this array is being built, so every row reflects the state before
    // bcm is set and before the part changes. The directions are not symmetric: MEDIUM exists as
    // slew and as vod enumerator but has no integer. A slew index too large for an int gives -1
    // like any other unknown index.
    const CASE cases[] = {
        {"duration of 0", p.get_preemphasis_duration_enum(0), PAK_PREEMPHASIS_DURATION_DUR_0},
        {"duration of 2", p.get_preemphasis_duration_enum(2), PAK_PREEMPHASIS_DURATION_DUR_2},
        {"duration of 3", p.get_preemphasis_duration_enum(3), -1},
        {"duration OFF", p.get_preemphasis_duration_int(PAK_PREEMPHASIS_DURATION_DUR_OFF), 0},
        {"duration DUR_1", p.get_preemphasis_duration_int(PAK_PREEMPHASIS_DURATION_DUR_1), 1},
        {"strength of 3", p.get_preemphasis_strength_enum(3), PAK_PREEMPHASIS_STRENGTH_PRE_3},
        {"strength of 4", p.get_preemphasis_strength_enum(4), -1},
        {"strength PRE_OFF", p.get_preemphasis_strength_int(PAK_PREEMPHASIS_STRENGTH_PRE_OFF), 0},
        {"strength PRE_2", p.get_preemphasis_strength_int(PAK_PREEMPHASIS_STRENGTH_PRE_2), 2},
        {"select of 0", p.get_preemphasis_select_enum(0), PAK_PREEMPHASIS_SELECT_OFF},
        {"select of 1", p.get_preemphasis_select_enum(1), PAK_PREEMPHASIS_SELECT_ON},
        {"select of 11 without bit-model flow", p.get_preemphasis_select_enum(11), -1},
        {"select ON", p.get_preemphasis_select_int(PAK_PREEMPHASIS_SELECT_ON), 1},
        {"select bit-model ON without the flow", p.get_preemphasis_select_int(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_ON), -1},
        {"slew of 0", p.get_slew_control_enum(0), PAK_SLEW_CONTROL_SLOW},
        {"slew of 1", p.get_slew_control_enum(1), PAK_SLEW_CONTROL_FAST},
        {"slew of 2", p.get_slew_control_enum(2), -1},
        {"slew MEDIUM", p.get_slew_control_int(PAK_SLEW_CONTROL_MEDIUM), -1},
        {"slew FAST", p.get_slew_control_int(PAK_SLEW_CONTROL_FAST), 1},
        {"slew SR_1", p.get_slew_control_enum(std::string("SR_1")), PAK_SLEW_CONTROL_FAST},
        {"slew SR_0", p.get_slew_control_enum(std::string("SR_0")), PAK_SLEW_CONTROL_SLOW},
        {"slew SR_7", p.get_slew_control_enum(std::string("SR_7")), -1},
        {"slew SR_99999999999", p.get_slew_control_enum(std::string("SR_99999999999")), -1},
        {"vod of 0", p.get_vod_select_enum(0), PAK_VOD_SELECT_LOW},
        {"vod of 3", p.get_vod_select_enum(3), PAK_VOD_SELECT_HIGH},
        {"vod of 4", p.get_vod_select_enum(4), -1},
        {"vod MEDIUM", p.get_vod_select_int(PAK_VOD_SELECT_MEDIUM), -1},
        {"vod bit-model MEDHIGH", p.get_vod_select_int(PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDHIGH), 2},
        {"duration name", p.get_preemphasis_duration_enum(std::string("long")), PAK_PREEMPHASIS_DURATION_DUR_2},
        {"duration unknown name", p.get_preemphasis_duration_enum(std::string("longer")), -1},
        {"select name", p.get_preemphasis_select_enum(std::string("PRE_2")), PAK_PREEMPHASIS_SELECT_MEDIUM},
        {"strength name", p.get_preemphasis_strength_enum(std::string("pre_1")), PAK_PREEMPHASIS_STRENGTH_PRE_1},
        {"vod name", p.get_vod_select_enum(std::string("medium_high")), PAK_VOD_SELECT_MEDHIGH},
    };
    for (const CASE& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    // The flag changes the enumerators: integer 0 now gives the bit-model LOW instead of
    // PAK_VOD_SELECT_LOW as in the table.
    p.bcm = true;
    EXPECT_EQ(p.get_vod_select_enum(0), PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW);
    EXPECT_EQ(p.get_vod_select_enum(2), PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDHIGH);
    // A slew name must be upper-case SR_ followed by digits. Breaking that form is an error,
    // whereas the well-formed but unknown SR_7 above only gave -1.
    EXPECT_EQ(pak_internal_error_of([&] { p.get_slew_control_enum(std::string("SR_")); }), "Unknown slew rate: SR_");
    EXPECT_EQ(pak_internal_error_of([&] { p.get_slew_control_enum(std::string("sr_1")); }), "Unknown slew rate: sr_1");
    EXPECT_EQ(pak_internal_error_of([&] { p.get_preemphasis_duration_int(PAK_PREEMPHASIS_DURATION_INVALID); }),
              "Invalid preemphasis enum (-1)");

    use_part(PAK_TEST_MIRADONTE); // configuration-bit flow: the bit model's ON and OFF
    PAK_TEST_PIN& m = pin(PAK_TEST_PAD_LEFT);
    // 11 and 12 mean OFF and ON here, while 11 gave -1 on the first part. Going back yields 0 and
    // 1, so the trip does not return the original integers.
    EXPECT_EQ(m.get_preemphasis_select_enum(11), PAK_PREEMPHASIS_SELECT_OFF);
    EXPECT_EQ(m.get_preemphasis_select_enum(12), PAK_PREEMPHASIS_SELECT_ON);
    EXPECT_EQ(m.get_preemphasis_select_int(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_ON), 1);
    EXPECT_EQ(m.get_preemphasis_select_int(PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF), 0);
    EXPECT_EQ(m.get_slew_control_enum(1), PAK_SLEW_CONTROL_FAST);
    // On this part the slew rate can be converted from an integer, as the line above shows, but
    // not from a name.
    EXPECT_EQ(pak_internal_error_of([&] { m.get_slew_control_enum(std::string("SR_1")); }), "Unknown family");

    // An unknown family stops the conversions that depend on it. The texts differ, some naming the
    // family and some not, so each is compared in full.
    use_part(PAK_TEST_KORVELA);
    PAK_TEST_PIN& k = pin(PAK_TEST_PAD_LEFT);
    EXPECT_EQ(pak_internal_error_of([&] { k.get_slew_control_int(PAK_SLEW_CONTROL_SLOW); }), "Unknown family");
    EXPECT_EQ(pak_internal_error_of([&] { k.get_vod_select_enum(1); }), "Unknown family: KORVELA.");
    EXPECT_EQ(pak_internal_error_of([&] { k.get_preemphasis_select_int(PAK_PREEMPHASIS_SELECT_ON); }),
              "Unknown family: KORVELA.");
    EXPECT_EQ(k.get_preemphasis_strength_enum(1), PAK_PREEMPHASIS_STRENGTH_PRE_1); // no family rule
}

// Bit maps go from signal name to on or off. The test covers counting by pattern, packing by
// prefix and index, packing a whole map, and the pair of drive strengths.
TEST(PakWaplUtil, ConfigurationBitDecoding)
{
    struct CASE {
        const char* what;
        PAK_WAPL_BIT_MAP bits;
        // Counts the matching names that are on; -1 means that no name matched, which differs from
        // a match with all bits off.
        int count_x;      // get_bits with pattern "x"
        // Sets the bit given by the last digit of each matching name and drops indices at or above
        // the width. It is -1 when nothing usable matches.
        int prefixed_x4;  // get_bits with prefix "x", width 4
        // Packs every name that is on, whatever its prefix, using the whole index.
        int as_int;
    };
    // For x0 and x2 on and x1 off, two bits count and the mask is 1 + 4 = 5. For x[12] the
    // prefixed form sees only the digit 2 and gives 4, while the whole index gives 2 to the 12th,
    // 4096. A name without digits counts as index 0 in the last column. Index 33 wraps to 1 and
    // gives 2.
    const CASE cases[] = {
        {"empty map", {}, -1, -1, 0},
        {"names that never match", {{"a0", true}, {"b1", true}}, -1, -1, 1 + 2},
        {"x0, x1, x2", {{"x0", true}, {"x1", false}, {"x2", true}}, 2, 5, 5},
        {"a name without digits", {{"x", true}, {"y3", true}}, 1, -1, 1 + 8},
        {"bracketed indices", {{"x[0]", true}, {"x[3]", true}, {"x[5]", true}}, 3, 9, 1 + 8 + 32},
        {"the last digit is the prefixed index", {{"x[12]", true}}, 1, 4, 4096},
        {"index beyond the width", {{"x9", true}, {"x1", true}}, 2, 2, 512 + 2},
        {"indices modulo 32", {{"z33", true}}, -1, -1, 2},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(PAK_WAPL_UTIL::get_bits(c.bits, "x"), c.count_x) << c.what;
        EXPECT_EQ(PAK_WAPL_UTIL::get_bits(c.bits, "x", 4), c.prefixed_x4) << c.what;
        EXPECT_EQ(PAK_WAPL_UTIL::get_bits_as_int(c.bits), c.as_int) << c.what;
    }
    // Two names match, but rslewp0 is off and rslewn0 has another prefix, so the count is 1.
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits({{"rslewp2", true}, {"rslewn0", true}, {"rslewp0", false}}, "rslewp"), 1);
    // The 0 inside the prefix is not taken as the index: 7 sets bit 7, which is 128. rlinp1[0] is
    // on but does not match.
    EXPECT_EQ(PAK_WAPL_UTIL::get_bits({{"rlinp0_wire[7]", true}, {"rlinp1[0]", true}}, "rlinp0_wire", 8), 128);

    // The first half of the pair is packed from the rpcdp names, the second from the rpcdn names.
    struct DRIVE {
        PAK_WAPL_BIT_MAP bits;
        PAK_INT_PAIR pair;
    };
    // Four rpcdp bits give 1 + 2 + 4 + 8 = 15, and with no rpcdn name the other half is -1.
    // xrpcdp[0] does not count because the prefix has to start the name. In the third row rpcdp[0]
    // is present but off, which gives 0 rather than -1, and rpcdn[9] is beyond the width.
    const DRIVE drives[] = {
        {{{"rpcdp[0]", true}, {"rpcdp[1]", true}, {"rpcdp[2]", true}, {"rpcdp[3]", true}}, {15, -1}},
        {{{"rpcdn[1]", true}, {"rpcdn[0]", false}, {"xrpcdp[0]", true}}, {-1, 2}},
        {{{"rpcdp[0]", false}, {"rpcdn[7]", true}, {"rpcdn[9]", true}}, {0, 128}},
        {{}, {-1, -1}},
    };
    for (const DRIVE& d : drives)
        EXPECT_EQ(PAK_WAPL_UTIL::get_drive_strength_bit_setting(d.bits, DEV_FAMILY_KORVEL), d.pair);
    EXPECT_EQ(pak_internal_error_of([] { PAK_WAPL_UTIL::get_drive_strength_bit_setting({}, DEV_FAMILY_MIRADONTE); }),
              "Unknown family");
    // The pattern is read as a regular expression, so an unclosed parenthesis throws instead of
    // matching as text.
    EXPECT_ANY_THROW(PAK_WAPL_UTIL::get_bits({{"x1", true}}, "x("));
}

} // namespace
