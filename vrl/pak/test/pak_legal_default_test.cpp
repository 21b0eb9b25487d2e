// Legal defaults: what a legal-default pin answers where its own setting is
// missing, per family, and the rules behind the answers.
#include "pak_design_fixture.h"

#include "db_wob/wob_variable.h"
#include "kfm_msg/msg_sink.h"
#include "vrl/pak/pak_valid_bcm_pin.h"
#include "vrl/pak/pak_valid_pin.h"

#include <algorithm>

namespace {

using PakLegalDefault = PAK_FREE_PIN_TEST;

// Given by raw number and used in two roles here: as a board-model variable that has a default and
// can be overridden, and as a variable that the output timing lookup refuses.
const auto PAK_LEGAL_DEFAULT_NEAR_C = static_cast<WOB_VARIABLE_TYPE_ENUM>(1728);

// Each part is selected before its pin is created, and nothing is set on the pin, so every answer
// in the loop is a fallback. With true, empty_pin returns a pin whose own getters fill the gaps;
// other tests here pass a plain empty_pin() to the static PAK_VALID_PIN functions instead.
TEST_F(PakLegalDefault, AnEmptyPinAnswersWithTheFamilysDefaults)
{
    struct CASE {
        const PAK_TEST_PART* part;
        int kicker;
        PAK_INT_PAIR preset_bits; // linearization and termination preset
    };
    // Only the kicker and the two preset pairs vary by family. Where Korvel answers 2 and (0, 0),
    // both Miradonte parts answer -1 and (-1, -1); the slew pair below is (0, 0) for all three.
    const CASE cases[] = {
        {&FREE_KORVEL, 2, {0, 0}},
        {&FREE_MIRADONTE, -1, {-1, -1}},
        {&FREE_MIRADONTEA, -1, {-1, -1}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.part->family);
        use_part(*c.part);
        const PAK_PIN* p = empty_pin(true);
        EXPECT_EQ(p->get_io_standard(), DEV_IO_STANDARD_LVCMOS_1_8V); // the device's default
        EXPECT_EQ(p->get_io_direction(), PAK_IO_DIRECTION_BIDIR);
        EXPECT_EQ(p->get_delay_chain(), PAK_DELAY_CHAIN_0PS);
        EXPECT_EQ(p->get_termination(), 2);
        EXPECT_EQ(p->get_kicker_delay_bit(), c.kicker);
        EXPECT_EQ(p->get_linearization_bit(), c.preset_bits);
        EXPECT_EQ(p->get_rt_bit_settings(), c.preset_bits);
        EXPECT_EQ(p->get_slew_bit(), PAK_INT_PAIR(0, 0));
        // The first pad that can host a bidirectional LVCMOS 1.8 V pin.
        EXPECT_EQ(p->get_location_index(), PAK_TEST_PAD_LEFT);
        EXPECT_EQ(p->get_current_strength(), DEV_CURRENT_STRENGTH_8MA);
        EXPECT_EQ(p->get_output_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_OFF);
        EXPECT_EQ(p->get_drive_strength().m_current_strength, DEV_CURRENT_STRENGTH_8MA);
        // This pair goes with the 8 mA drive resolved above. A calibrated 50 ohm series
        // termination on the same standard and pad gives (7, 9) instead.
        EXPECT_EQ(p->get_bit_settings(), PAK_INT_PAIR(4, 8));
        EXPECT_EQ(p->get_input_transition_time(true), 1440); // four fifths of 1800 mV
        EXPECT_EQ(p->get_output_io_timing_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1725), false),
                  "half signal swing");
        EXPECT_EQ(p->get_board_model_parameter(PAK_LEGAL_DEFAULT_NEAR_C, false), "0.5");
    }
    // This family has no default termination: asking for one ends in an internal error instead of
    // falling back to another family's value.
    use_part(FREE_KORVELA);
    EXPECT_EQ(pak_internal_error_of([&] { empty_pin(true)->get_termination(); }), "Unknown family");
}

// The values chosen differ from the empty pin's answers, so a getter that ignored the pin's own
// setting would fail: for example 300 against 1440 for the transition time, and the top pad
// against the left one.
TEST_F(PakLegalDefault, OwnSettingsAreKept)
{
    PAK_PIN* p = empty_pin(true);
    p->set_io_direction(PAK_IO_DIRECTION_INPUT);
    // Zero is a real setting here. It has to come back as 0 and must not be taken for missing,
    // which would give 2.
    p->set_termination(0);
    p->set_delay_chain(PAK_DELAY_CHAIN_R25PS);
    p->set_input_transition_time(300, true);
    p->set_location_index(PAK_TEST_PAD_TOP);
    p->set_board_model_parameter(PAK_LEGAL_DEFAULT_NEAR_C, "7p");
    EXPECT_EQ(p->get_io_direction(), PAK_IO_DIRECTION_INPUT);
    EXPECT_EQ(p->get_termination(), 0);
    EXPECT_EQ(p->get_delay_chain(), PAK_DELAY_CHAIN_R25PS);
    EXPECT_EQ(p->get_input_transition_time(true), 300);
    EXPECT_EQ(p->get_location_index(), PAK_TEST_PAD_TOP);
    EXPECT_EQ(p->get_board_model_parameter(PAK_LEGAL_DEFAULT_NEAR_C, false), "7p");
    // No cell name was set on this pin, so unlike the values above this one is worked out for it.
    EXPECT_EQ(p->get_cell_name(), "C17");

    // Bit pairs count as set when both bits are; "no bits" is not a setting.
    PAK_PIN* bits = empty_pin(true);
    bits->set_no_bits();
    EXPECT_EQ(bits->get_bit_settings(), PAK_INT_PAIR(4, 8));
    // One zero makes the whole pair count as unset. The answer is the default (4, 8), not a
    // mixture such as (2, 8).
    bits->set_bit_settings({2, 0});
    EXPECT_EQ(bits->get_bit_settings(), PAK_INT_PAIR(4, 8));
    bits->set_bit_settings({2, 3});
    EXPECT_EQ(bits->get_bit_settings(), PAK_INT_PAIR(2, 3));
}

// Only the standard is set, so the location has to be searched for and the search finds nothing.
// The getters that depend on a location then answer with their illegal, null or INVALID values and
// raise no error.
TEST_F(PakLegalDefault, APinNoPadCanHostKeepsNoPad)
{
    PAK_PIN* p = empty_pin(true);
    p->set_io_standard(DEV_IO_STANDARD_SSTL_135); // no pad offers it
    EXPECT_EQ(p->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(p->get_pad_id(), DEV_ILLEGAL_PAD_ID); // not pad 0
    EXPECT_EQ(p->get_pad(), nullptr);
    EXPECT_EQ(p->get_cell_name(), "INVALID");
    EXPECT_EQ(p->get_decoder_name(), "INVALID");
}

// The static functions get a plain pin with an explicit location, so no pad search decides the
// result. Left and right share one cell name, the top has its own, and a pad without a side gets
// INVALID.
TEST_F(PakLegalDefault, CellNameBySide)
{
    struct CASE {
        unsigned int location;
        const char* cell;
    } cases[] = {{PAK_TEST_PAD_TOP, "C6750"}, {PAK_TEST_PAD_LEFT, "C6650"}, {PAK_TEST_PAD_RIGHT, "C6650"},
                 {PAK_TEST_PAD_NO_SIDE, "INVALID"}};
    for (const CASE& c : cases) {
        PAK_PIN* p = empty_pin();
        p->set_location_index(c.location);
        EXPECT_EQ(PAK_VALID_PIN::get_cell_name(p), c.cell) << c.location;
        // The decoder name is A0 for all four locations, including the pad whose cell name is
        // INVALID.
        EXPECT_EQ(PAK_VALID_BCM_PIN::get_decoder_name(p), "A0");
    }
}

// A pin drives either by current strength or by termination. Once one of them is set, the other
// must not be filled with its usual default, or the pin would seem to have both.
TEST_F(PakLegalDefault, StrengthAndTerminationLeaveEachOtherAlone)
{
    const auto OCT_40 = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(40);
    PAK_PIN* terminated = empty_pin(true);
    terminated->set_location_index(PAK_TEST_PAD_LEFT);
    terminated->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    terminated->set_output_oct_impedance(OCT_40);
    // An empty pin answers 8 mA here; with a termination set the answer is the DEFAULT value
    // instead.
    EXPECT_EQ(terminated->get_current_strength(), DEV_CURRENT_STRENGTH_DEFAULT);
    EXPECT_EQ(terminated->get_output_oct_impedance(), OCT_40);

    PAK_PIN* driven = empty_pin(true);
    driven->set_location_index(PAK_TEST_PAD_LEFT);
    driven->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    driven->set_current_strength(DEV_CURRENT_STRENGTH_16MA);
    // INVALID, not the OFF an empty pin gives, because the strength was chosen by the pin itself.
    EXPECT_EQ(driven->get_output_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    driven->set_output_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM);
    // Setting both is accepted by the setters; the conflict only surfaces when the drive strength
    // is resolved.
    EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_PIN::get_drive_strength(driven); }),
              "! ( is_cs_set && is_oct_set )");

    // A calibrated termination reads the bits of the uncalibrated one.
    PAK_PIN* calibrated = empty_pin(true);
    calibrated->set_location_index(PAK_TEST_PAD_LEFT);
    calibrated->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    calibrated->set_output_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM_CAL);
    EXPECT_EQ(calibrated->get_bit_settings(), PAK_INT_PAIR(7, 9));
    // The static lookup needs a standard on the pin it is given and does not supply the device's
    // default.
    EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_PIN::get_bit_settings(empty_pin()); }),
              "io_standard != DEV_IO_STANDARD_INVALID");
}

// Each case goes through both PAK_VALID_PIN and PAK_VALID_BCM_PIN, with opposite flags, and
// expects the same text. The pad matters as well as the standard: standard 108 gives "0.750" on
// the right pad but "vref" on the top one.
TEST_F(PakLegalDefault, OutputTimingAndTransitionTimeRules)
{
    const auto NEAR_END = static_cast<WOB_VARIABLE_TYPE_ENUM>(1724);
    const auto FAR_END = static_cast<WOB_VARIABLE_TYPE_ENUM>(1725);
    const auto STD_108 = static_cast<DEV_IO_STANDARD_ENUM>(108);
    struct CASE {
        DEV_IO_STANDARD_ENUM io_standard;
        unsigned int location;
        WOB_VARIABLE_TYPE_ENUM variable;
        const char* expected;
    };
    const CASE cases[] = {
        {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_TEST_PAD_LEFT, NEAR_END, "half vccio"},
        {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_TEST_PAD_LEFT, FAR_END, "half signal swing"},
        {STD_108, PAK_TEST_PAD_RIGHT, NEAR_END, "0.750"}, // a 750 mV reference
        {STD_108, PAK_TEST_PAD_RIGHT, FAR_END, "0.750"},
        {STD_108, PAK_TEST_PAD_TOP, NEAR_END, "vref"}, // no reference voltage
    };
    for (const CASE& c : cases) {
        PAK_PIN* p = empty_pin();
        p->set_io_standard(c.io_standard);
        p->set_location_index(c.location);
        EXPECT_EQ(PAK_VALID_PIN::get_output_io_timing_parameter(p, c.variable, true), c.expected);
        EXPECT_EQ(PAK_VALID_BCM_PIN::get_output_io_timing_parameter(p, c.variable, false), c.expected);
    }
    std::string unknown =
        pak_internal_error_of([&] { PAK_VALID_PIN::get_output_io_timing_parameter(empty_pin(), PAK_LEGAL_DEFAULT_NEAR_C, true); });
    // rfind with position 0 can only match at the start, so this compares the prefix and leaves
    // the rest of the message open.
    EXPECT_EQ(unknown.rfind("Unknown output I/O timing paramter ", 0), 0u) << unknown;
    EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_PIN::get_output_io_timing_parameter(nullptr, NEAR_END, true); }),
              "pin != nullptr");
    // Without a standard there is no I/O voltage to take four fifths of, so the check fails before
    // a time is computed.
    EXPECT_EQ(pak_internal_error_of([&] { PAK_VALID_PIN::get_input_transition_time(empty_pin(), true); }),
              "io_voltage > 0");
}

// A termination restricts the search only when the pin drives. With termination 17, an output or
// bidirectional pin moves on to PAK_FREE_PAD_25, while an input, or an output with no termination
// set, stops at PAK_FREE_PAD_NO_25.
TEST_F(PakLegalDefault, FirstPadThatCanHostThePin)
{
    struct CASE {
        PAK_IO_DIRECTION_ENUM direction;
        DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
        unsigned int expected;
    };
    const auto OCT_17 = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(17);
    const CASE cases[] = {
        // The reserved pad is never taken; an input takes the first pad
        // that offers the standard, whatever its terminations.
        {PAK_IO_DIRECTION_INPUT, OCT_17, PAK_FREE_PAD_NO_25},
        {PAK_IO_DIRECTION_OUTPUT, DEV_OCT_IMPEDANCE_MATCHING_INVALID, PAK_FREE_PAD_NO_25},
        {PAK_IO_DIRECTION_OUTPUT, OCT_17, PAK_FREE_PAD_25},
        {PAK_IO_DIRECTION_BIDIR, OCT_17, PAK_FREE_PAD_25},
    };
    for (const CASE& c : cases) {
        PAK_PIN* p = empty_pin();
        p->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_5V);
        p->set_io_direction(c.direction);
        p->set_output_oct_impedance(c.oct);
        EXPECT_EQ(PAK_VALID_PIN::get_location_index(p), c.expected) << c.direction << " " << c.oct;
        EXPECT_EQ(PAK_VALID_BCM_PIN::get_location_index(p), c.expected);
    }
}

TEST_F(PakLegalDefault, DelayChainBannerIsWrittenOnce)
{
    // The written-once state outlives a single pin, so it is cleared first; otherwise an earlier
    // delay chain query in the same process could have used up the banner.
    PAK_VALID_PIN::reset_for_test();
    PAK_PIN* p = empty_pin();
    MSG_CAPTURE first;
    EXPECT_EQ(PAK_VALID_BCM_PIN::get_delay_chain(p), PAK_DELAY_CHAIN_0PS);
    EXPECT_TRUE(first.has_debug("****** HACK WARNING ******"));
    EXPECT_TRUE(first.has_debug("pak_valid_bcm_pin("));
    EXPECT_TRUE(
        first.has_debug("It should be fixed by the time I figure out how to get the default delay chain setting."));
    EXPECT_TRUE(first.has_debug("**** END HACK WARNING ****"));
    // The second query uses the same pin and must give the same value; only the banner is left
    // out.
    MSG_CAPTURE second;
    EXPECT_EQ(PAK_VALID_BCM_PIN::get_delay_chain(p), PAK_DELAY_CHAIN_0PS);
    EXPECT_FALSE(second.has_debug("HACK WARNING"));
}

} // namespace
