// The I/O standard tables built from a device's pad table.
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_io_standard_util.h"
#include "pex_test_support.h"
#include "vlg_kolv/kolv.h"
#include "vlg_dev/dev_part_manager.h"

#include "h/veltrim_source_dir.h"

#include <fstream>
#include <sstream>

namespace {

// 5 and 7 share voltage 12 and differ in having a default descriptor, which decides whether
// lookups by standard find anything.
constexpr int PEX_T_STD = 5;      // a standard with a default descriptor
constexpr int PEX_T_OTHER = 7;    // one with a descriptor but no default
constexpr int PEX_T_VOLTAGE = 12;
constexpr int PEX_T_SERIES_OCT = 2;    // series 25 ohm, descriptor boolean 20
constexpr int PEX_T_PARALLEL_OCT = 5;  // parallel 50 ohm, descriptor boolean 22

// A file that cannot be opened gives an empty string, not an error, so a caller has to check for
// empty text where a missing file matters.
std::string pex_read_file(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Fills the device's pad table with a few rows and checks how each kind ends up in a table indexed
// by code. What has no row stays recognisable: 0 for a cost, -1 for a delay, and an absent table
// for a standard or a kind without rows.
TEST(PexIoStandardUtil, PadTableTablesAreReadIntoFixedTables)
{
    PEX_TEST_DEVICE device;
    DEV_IO_STANDARD_DESC* std5 = device.add_standard(PEX_T_STD, PEX_T_VOLTAGE);
    // The last argument, false, leaves this standard without a default descriptor.
    DEV_IO_STANDARD_DESC* other = device.add_standard(PEX_T_OTHER, PEX_T_VOLTAGE, false);
    device.add_pad({std5});
    device.add_pad({std5, other});
    // Each row is standard, strength, cost. The table stores 100000 divided by the cost, rounded
    // down: 1000 becomes 100 and 300 becomes 333.
    device.pads().set_2d_int_data(DEV_PAD_INFO_2D_INT_CURRENT_STRENGTH_COST, {{PEX_T_STD, 3, 1000}, {PEX_T_STD, 4, 300}});
    // Standard 5, position 2, delay 7: the value lands in the third of four slots and the others
    // stay at -1.
    device.pads().set_2d_int_data(DEV_PAD_INFO_2D_INT_DUTY_CYCLE_DELAY, {{PEX_T_STD, 2, 7}});
    device.pads().set_2d_int_data(DEV_PAD_INFO_2D_INT_SLEW_RATE_CONTROL_CURRENT_STRENGTHS, {{6}});
    device.pads().set_2d_int_data(DEV_PAD_INFO_2D_INT_DEFAULT_IOSTD_FOR_VOLTAGE, {{PEX_T_VOLTAGE, PEX_T_STD}});
    device.install();

    // The constructor reads the installed device, so the rows above have to be set first.
    PEX_IO_STANDARD_UTIL util;
    const auto& costs = util.get_current_strength_costs();
    ASSERT_TRUE(costs && (*costs)[PEX_T_STD]);
    EXPECT_EQ((*(*costs)[PEX_T_STD])[3], 100);
    EXPECT_EQ((*(*costs)[PEX_T_STD])[4], 333);
    EXPECT_EQ((*(*costs)[PEX_T_STD])[5], 0);
    EXPECT_FALSE((*costs)[PEX_T_OTHER]);
    const auto& delays = util.get_forced_duty_cycle_delays();
    ASSERT_TRUE(delays && (*delays)[PEX_T_STD]);
    EXPECT_EQ(*(*delays)[PEX_T_STD], (std::array<int, 4>{-1, -1, 7, -1}));
    // No control rows were given, so the whole table is absent, not just the entry for one
    // standard.
    EXPECT_FALSE(util.get_forced_duty_cycle_controls());
    ASSERT_TRUE(util.get_slew_rate_control_per_current_strength());
    EXPECT_TRUE((*util.get_slew_rate_control_per_current_strength())[6]);

    EXPECT_EQ(util.get_single_ended_io_standard(static_cast<DEV_VOLTAGE_ENUM>(PEX_T_VOLTAGE)), PEX_T_STD);
    // A voltage without a row in the default table yields NONE, not an error.
    EXPECT_EQ(util.get_single_ended_io_standard(static_cast<DEV_VOLTAGE_ENUM>(PEX_T_VOLTAGE + 1)), DEV_IO_STANDARD_NONE);
    EXPECT_TRUE(util.is_io_voltage_supported(static_cast<DEV_VOLTAGE_ENUM>(PEX_T_VOLTAGE)));
    EXPECT_FALSE(util.is_io_voltage_supported(DEV_VOLTAGE_INVALID));
    EXPECT_EQ(util.get_vccio_voltage(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_STD)), PEX_T_VOLTAGE);

    // Records follow the descriptor list; the pads offer both.
    ASSERT_EQ(util.get_all_features().size(), 2u);
    // Looks up by standard what the pads offer, so a standard without a default descriptor is
    // still found here. Standard 9, which no pad offers, gives null.
    const PEX_IO_STANDARD_FEATURES_SET* used = util.get_pad_features(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_OTHER));
    ASSERT_NE(used, nullptr);
    EXPECT_EQ((*used->begin())->get_io_std_desc(), other);
    EXPECT_EQ(util.get_pad_features(static_cast<DEV_IO_STANDARD_ENUM>(9)), nullptr);

    // A standard without default descriptor.
    EXPECT_FALSE(util.is_differential(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_OTHER)));
    EXPECT_EQ(util.get_vccio_voltage(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_OTHER)), DEV_VOLTAGE_INVALID);
    // A code inside the tables without a default descriptor gets a plain answer, as above. Codes
    // outside them, such as 123 or -1, would index past the tables and raise an internal error.
    EXPECT_EQ(internal_error_of([&] { util.is_differential(static_cast<DEV_IO_STANDARD_ENUM>(123)); }),
              "Illegal I/O standard found");
    EXPECT_EQ(internal_error_of([&] { util.is_true_differential(static_cast<DEV_IO_STANDARD_ENUM>(-1)); }),
              "Illegal I/O standard found");
}

// Rows whose codes fall outside the fixed tables, or a cost of 0 (a
// division by zero), are refused naming the row.
TEST(PexIoStandardUtil, RowsOutsideTheTablesAreRefused)
{
    struct CASE {
        int item;
        std::vector<int> row;
        const char* error;
    };
    // Each row has just one value out of place, so the error can be traced to it. Strength 19 is
    // too large, position 4 is one past the four slots 0 to 3, and a standard is refused both
    // above the range and below zero.
    const CASE cases[] = {
        {DEV_PAD_INFO_2D_INT_CURRENT_STRENGTH_COST, {PEX_T_STD, 3, 0}, "current-strength cost row {5 3 0} lies outside the fixed tables"},
        {DEV_PAD_INFO_2D_INT_CURRENT_STRENGTH_COST, {PEX_T_STD, 19, 10}, "current-strength cost row {5 19 10} lies outside the fixed tables"},
        {DEV_PAD_INFO_2D_INT_CURRENT_STRENGTH_COST, {123, 3, 10}, "current-strength cost row {123 3 10} lies outside the fixed tables"},
        {DEV_PAD_INFO_2D_INT_DUTY_CYCLE_DELAY, {PEX_T_STD, 4, 1}, "duty-cycle delay row {5 4 1} lies outside the fixed tables"},
        {DEV_PAD_INFO_2D_INT_DUTY_CYCLE_CONTROL, {-1, 0, 1}, "duty-cycle control row {-1 0 1} lies outside the fixed tables"},
        {DEV_PAD_INFO_2D_INT_SLEW_RATE_CONTROL_CURRENT_STRENGTHS, {19}, "slew-rate control row {19} lies outside the fixed tables"},
    };
    for (const CASE& c : cases) {
        PEX_TEST_DEVICE device;
        device.add_standard(PEX_T_STD, PEX_T_VOLTAGE);
        device.pads().set_2d_int_data(c.item, {c.row});
        device.install();
        // The rows are checked while the object is being constructed, so building it is enough to
        // raise the error.
        EXPECT_EQ(internal_error_of([] { PEX_IO_STANDARD_UTIL util; }), c.error);
    }
}

// Termination flags in the descriptor are sorted by direction: parallel 50 ohm goes to the input
// table, series 25 ohm to the output table. Both runs use the same flags and differ only in
// whether the device describes its I/O features.
TEST(PexIoStandardUtil, TerminationTables)
{
    for (bool describes : {false, true}) {
        PEX_TEST_DEVICE device;
        device.io_element().set_bool_data(DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE, describes);
        device.pads().set_bool_data(DEV_PAD_INFO_BOOL_HAS_INPUT_TERMINATION_TABLES, true);
        device.pads().set_bool_data(DEV_PAD_INFO_BOOL_HAS_OUTPUT_TERMINATION_TABLES, true);
        DEV_IO_STANDARD_DESC* desc = device.add_standard(PEX_T_STD, PEX_T_VOLTAGE);
        desc->set_bool_data(20, true); // series 25 ohm
        desc->set_bool_data(22, true); // parallel 50 ohm
        device.install();
        PEX_IO_STANDARD_UTIL util;
        const PEX_IO_STANDARD_FEATURES* r = util.get_default_features(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_STD));
        ASSERT_NE(r, nullptr);
        // ASSERT, because both optional tables are dereferenced next.
        ASSERT_TRUE(r->m_supports_input_termination && r->m_supports_output_termination);
        const auto& in = *r->m_supports_input_termination;
        const auto& out = *r->m_supports_output_termination;
        // Off is offered on input in both runs, unlike on output.
        EXPECT_TRUE(in[DEV_OCT_IMPEDANCE_MATCHING_OFF]) << describes;
        EXPECT_TRUE(in[PEX_T_PARALLEL_OCT]);
        EXPECT_FALSE(in[PEX_T_SERIES_OCT]);
        EXPECT_TRUE(out[PEX_T_SERIES_OCT]);
        EXPECT_FALSE(out[PEX_T_PARALLEL_OCT]);
        // Off is offered on output only when the device leaves the I/O
        // features undescribed (or nothing else was offered).
        EXPECT_EQ(out[DEV_OCT_IMPEDANCE_MATCHING_OFF], !describes);
    }
    // A described device without termination tables: absent tables.
    PEX_TEST_DEVICE device;
    device.io_element().set_bool_data(DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE, true);
    device.add_standard(PEX_T_STD, PEX_T_VOLTAGE);
    device.install();
    PEX_IO_STANDARD_UTIL util;
    EXPECT_FALSE(util.has_input_termination_tables());
    // Absent means that there is no table at all, which callers have to tell apart from a table
    // that offers nothing.
    EXPECT_FALSE(util.get_default_features(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_STD))->m_supports_input_termination);
}

// Two default descriptors for one standard are tolerated: both keep their record, lookups return
// the first, and a debug block lists the index of each, 0 and 1.
TEST(PexIoStandardUtil, SecondDefaultDescriptorKeepsTheFirst)
{
    PEX_TEST_DEVICE device;
    device.add_standard(PEX_T_STD, PEX_T_VOLTAGE);
    device.add_standard(PEX_T_STD, PEX_T_VOLTAGE);
    device.install();
    // Has to exist before the util, because the lines are written during its construction.
    MSG_CAPTURE capture;
    PEX_IO_STANDARD_UTIL util;
    ASSERT_EQ(util.get_all_features().size(), 2u);
    EXPECT_EQ(util.get_default_features(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_STD)), util.get_all_features()[0].get());
    const std::string text = kolv_get_user_string(static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_STD));
    const std::vector<std::string> expected = {
        "PEX: *****multiple descriptor of the same I/O std label as default ********", "PEX: " + text + " 0",
        "PEX: " + text + " 1", "PEX: " + std::string(70, '*')};
    EXPECT_EQ(capture.debug_lines, expected);
}

// A termination forces the fastest slew rate of the standard's default descriptor, unless a
// configuration switch turns this off. -1 means that no rate is forced.
TEST(PexIoStandardUtil, SlewRateForcedByTermination)
{
    auto build = [](PEX_TEST_DEVICE& device) {
        device.basic().set_bool_data(109, true);
        DEV_IO_STANDARD_DESC* desc = device.add_standard(PEX_T_STD, PEX_T_VOLTAGE);
        // The default is the first entry, 0. The fastest is the largest, 2, not the last, so the
        // unsorted order catches code that just takes the end of the row.
        desc->set_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES, {{0, 2, 1}});
        device.add_standard(PEX_T_OTHER, PEX_T_VOLTAGE, false);
        device.install();
    };
    const auto std5 = static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_STD);
    const auto series = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(PEX_T_SERIES_OCT);
    {
        PEX_TEST_DEVICE device;
        build(device);
        PEX_IO_STANDARD_UTIL util;
        const PEX_IO_STANDARD_FEATURES* r = util.get_default_features(std5);
        EXPECT_EQ(r->m_default_slew_rate_setting, 0);
        EXPECT_EQ(r->m_fastest_slew_rate_setting, 2);
        EXPECT_EQ(util.get_slew_rate_forced_by_oct(DEV_OCT_IMPEDANCE_MATCHING_OFF, std5), -1);
        EXPECT_EQ(util.get_slew_rate_forced_by_oct(series, std5), 2);
        // PEX_T_OTHER has no default descriptor to take a fastest rate from, and this is an
        // internal error, not -1.
        EXPECT_EQ(internal_error_of([&] {
                      util.get_slew_rate_forced_by_oct(series, static_cast<DEV_IO_STANDARD_ENUM>(PEX_T_OTHER));
                  }),
                  "NULL != desc");
    }
    {
        PEX_TEST_DEVICE device;
        // Switched on before the util is built. The same query that gave 2 above then gives -1.
        cfg_set_on("PEX_DO_NOT_FORCE_SLEW_RATE_FOR_OCT");
        build(device);
        PEX_IO_STANDARD_UTIL util;
        EXPECT_EQ(util.get_slew_rate_forced_by_oct(series, std5), -1);
    }
}

TEST(PexIoStandardUtil, SettingListsMustHaveOneShortRow)
{
    struct CASE {
        int item;
        DEV_INT_ROWS rows;
        const char* error;
    };
    // A setting list needs exactly one row, with at least one value and no more than the table
    // holds; five pre-emphasis values are too many. A value also has to fit its table, so slew
    // rate 4 is refused and the error names the descriptor, the list and the row.
    const CASE cases[] = {
        {DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES, {{0}, {1}}, "dev_2d_array.size() == 1"},
        {DEV_IO_STANDARD_DESC_2D_INT_VOD, {{}}, "num_values > 0"},
        {DEV_IO_STANDARD_DESC_2D_INT_PRE_EMPHASIS, {{0, 1, 2, 3, 0}}, "num_values <= HEP_ATOM_IO::HEP_NUM_PRE_EMPHASIS_SETTINGS"},
        {DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES, {{4}}, "descriptor \"desc0\" setting list 11 row {4} lies outside the fixed tables"},
    };
    for (const CASE& c : cases) {
        PEX_TEST_DEVICE device;
        device.add_standard(PEX_T_STD, PEX_T_VOLTAGE)->set_2d_int_data(c.item, c.rows);
        device.install();
        EXPECT_EQ(internal_error_of([] { PEX_IO_STANDARD_UTIL util; }), c.error);
    }
}

// Compares the complete dump for a real part with a saved file, so a change in the tables or in
// the dump's format shows up here and needs a new saved file if it is intended.
TEST(PexIoStandardUtil, DumpOfKvs10MatchesTheSavedFile)
{
    PEX_TEST_FOLDER folder;
    ASSERT_TRUE(YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10")));
    // The dump is written while the util lives, so the switch has to be on before it is built.
    cfg_set_on("pex_io_standard_util_dump");
    { PEX_IO_STANDARD_UTIL util; }
    // Configuration and device are reset before the checks, since a failing ASSERT leaves the test
    // early and would otherwise skip the reset.
    cfg_reset_for_test();
    YUST_UTILITY::reset_for_test();
    const std::string golden =
        pex_read_file(veltrim_source_dir() + "/periph/pex/test/data/kvs10_io_standard_util_dump.txt");
    // Without this check, a missing saved file and a missing dump would both read as empty and
    // compare equal.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(pex_read_file("pex_io_standard_util_dump.txt"), golden);
}
