// Free-standing pins: the settings they hold, the board-model and timing
// maps, the complement pin name from the package, and frozen copies.
#include "pak_design_fixture.h"

#include "db_wob/wob_variable.h"
#include "vrl/pak/pak_virtual_pin.h"

#include <limits>

namespace {

using PakVirtualPin = PAK_FREE_PIN_TEST;

// Variables 1728 and 1729 are the numbers of board-model parameters 0 and 1.
const auto PAK_VIRTUAL_PIN_NEAR_C = static_cast<WOB_VARIABLE_TYPE_ENUM>(1728);
const auto PAK_VIRTUAL_PIN_NEAR_SERIES_R = static_cast<WOB_VARIABLE_TYPE_ENUM>(1729);
// An output timing variable. It has no board-model parameter, which is why it goes through the
// separate timing map.
const auto NEAR_END = static_cast<WOB_VARIABLE_TYPE_ENUM>(1724);
// The marker for an unset package R, L or C. It is the largest double, so a caller must test for
// it before calculating.
const double NO_PACKAGE_VALUE = std::numeric_limits<double>::max();

// The unset state is not uniform: most settings are -1 or an INVALID enumerator, some bit pairs
// are 0, package values are the largest double, and the atoms are errors.
TEST_F(PakVirtualPin, AnEmptyPinHasEverySettingUnset)
{
    const PAK_PIN* p = empty_pin();
    EXPECT_TRUE(p->is_virtual_pin());
    EXPECT_EQ(p->get_io_direction(), PAK_IO_DIRECTION_INVALID);
    EXPECT_EQ(p->get_vod(), PAK_VOD_SELECT_INVALID);
    EXPECT_EQ(p->get_preemphasis(), PAK_PREEMPHASIS_SELECT_INVALID);
    EXPECT_EQ(p->get_preemphasis_strength(), PAK_PREEMPHASIS_STRENGTH_INVALID);
    EXPECT_EQ(p->get_preemphasis_duration(), PAK_PREEMPHASIS_DURATION_INVALID);
    // The casts bring enumerators and integers to one type, which the list in the loop needs.
    for (int value : {p->get_kicker_delay_bit(), p->get_termination(), p->get_differential_termination(),
                      p->get_lvrten_bit(), p->get_rbiasen_bit(), static_cast<int>(p->get_delay_chain()),
                      static_cast<int>(p->get_slew_rate()), static_cast<int>(p->get_package_type()),
                      p->get_output_enable_group_id(), p->get_input_transition_time(true),
                      p->get_input_transition_time(false), p->get_user_report_load()})
        EXPECT_EQ(value, -1);
    EXPECT_EQ(p->get_location_index(), DEV_ILLEGAL_GLOBAL_ID);
    EXPECT_EQ(p->get_pad_id(), DEV_ILLEGAL_PAD_ID);
    EXPECT_EQ(p->get_io_standard(), DEV_IO_STANDARD_INVALID);
    EXPECT_EQ(p->get_current_strength(), DEV_CURRENT_STRENGTH_INVALID);
    EXPECT_EQ(p->get_input_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    EXPECT_EQ(p->get_output_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    for (PAK_INT_PAIR pair : {p->get_bit_settings(), p->get_rt_bit_settings(), p->get_linearization_bit()})
        EXPECT_EQ(pair, PAK_INT_PAIR(-1, -1));
    // Unlike the pairs above these two start at zero, so an unset value cannot be told from one
    // set to (0, 0).
    EXPECT_EQ(p->get_vbias_bit_settings(), PAK_INT_PAIR(0, 0));
    EXPECT_EQ(p->get_slew_bit(), PAK_INT_PAIR(0, 0));
    for (double value : {p->get_package_r(), p->get_package_l(), p->get_package_c()})
        EXPECT_EQ(value, NO_PACKAGE_VALUE);
    EXPECT_EQ(p->get_pin_name(), "");
    EXPECT_EQ(p->get_complement(), nullptr);
    EXPECT_EQ(p->get_lvdsin_select(), PAK_INPUT_SELECT_INVALID);
    // A virtual pin stands alone with no atoms behind it, so asking for one raises an error. The
    // complement above is merely null.
    EXPECT_EQ(pak_internal_error_of([&] { p->get_buf_atom(); }), "Function is not implemented");
    EXPECT_EQ(pak_internal_error_of([&] { p->get_pad_atom(); }), "Function is not implemented");
}

// Also shows where setters affect each other: some share a value, one clears another, and some
// need the location first.
TEST_F(PakVirtualPin, SettersHoldWhatTheyAreGiven)
{
    PAK_PIN* p = empty_pin();
    // Both terminations are one stored value, so 3 written through one is read through the other,
    // and the later 1 replaces it for both.
    p->set_termination(3);
    EXPECT_EQ(p->get_differential_termination(), 3);
    p->set_differential_termination(1);
    EXPECT_EQ(p->get_termination(), 1);

    // Set first on purpose: the drive strength set next has to clear these bits back to (-1, -1).
    p->set_bit_settings({4, 8});
    p->set_drive_strength(PAK_DRIVE_STRENGTH(DEV_CURRENT_STRENGTH_8MA, DEV_OCT_IMPEDANCE_MATCHING_OFF));
    EXPECT_EQ(p->get_current_strength(), DEV_CURRENT_STRENGTH_8MA);
    EXPECT_EQ(p->get_output_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_OFF);
    EXPECT_EQ(p->get_bit_settings(), PAK_INT_PAIR(-1, -1));
    // The location must come before set_all_bits, which builds the masks from the bit counts of
    // the pad there.
    p->set_location_index(PAK_TEST_PAD_LEFT);
    p->set_all_bits();
    EXPECT_EQ(p->get_bit_settings(), PAK_INT_PAIR(15, 3)); // the left pad's bit counts 4 and 2
    // No bits is (0, 0), a setting of its own and not the same as the unset (-1, -1).
    p->set_no_bits();
    EXPECT_EQ(p->get_bit_settings(), PAK_INT_PAIR(0, 0));

    // PCI standards are enabled until disabled; other standards the other way round.
    struct CASE {
        int io_standard;
        bool initially;
    } cases[] = {{17, true}, {21, false}};
    // A new pin for each standard, because an explicit setting on a pin overrides the default of
    // its standard.
    for (const CASE& c : cases) {
        PAK_PIN* q = empty_pin();
        q->set_io_standard(static_cast<DEV_IO_STANDARD_ENUM>(c.io_standard));
        EXPECT_EQ(q->get_pci_io_enabled(), c.initially) << c.io_standard;
        q->set_pci_io_enabled(!c.initially);
        EXPECT_EQ(q->get_pci_io_enabled(), !c.initially) << c.io_standard;
    }

    // A tag that was never set reads as empty text, not as an error.
    EXPECT_EQ(p->get_tag_data("Never"), "");
    p->set_tag_data("Speed", "fast");
    EXPECT_EQ(p->get_tag_data("SPEED"), "fast");
}

// Values go in under the variable number and can be read back under the DEV item too. Empty text
// erases or restores a default, depending on whether a standard is set.
TEST_F(PakVirtualPin, BoardModelAndTimingMaps)
{
    PAK_PIN* p = empty_pin();
    p->set_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_C, "2P");
    // The flag chooses the form: true returns the text as it was written, false returns it in
    // lower case.
    EXPECT_EQ(p->get_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_C, false), "2p");
    EXPECT_EQ(p->get_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_C, true), "2P");
    EXPECT_TRUE(p->is_board_model_parameter_set_by_user(DEV_IO_STANDARD_DESC_STRING_NEAR_C));
    p->set_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_C, ""); // no standard: erases
    EXPECT_FALSE(p->is_board_model_parameter_set_by_user(DEV_IO_STANDARD_DESC_STRING_NEAR_C));
    // The standard has to be there before the empty text is written, as it supplies the default.
    p->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    p->set_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_C, ""); // with a standard: its default, with the unit
    EXPECT_EQ(p->get_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_C, true), "0.5F");
    EXPECT_EQ(pak_internal_error_of([&] { p->set_board_model_parameter(WOB_VARIABLE_TYPE_NONE, "x"); }),
              "param != WOB_VARIABLE_TYPE_NONE");

    // The drive-strength marker, in either case, becomes the termination.
    p->set_location_index(PAK_TEST_PAD_LEFT);
    // No output termination is set yet, so the marker turns into "open".
    p->set_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_SERIES_R, "drive strength");
    EXPECT_EQ(p->get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_NEAR_SERIES_R, false), "open");
    // Set before the marker is written again, which then reads as the 50 ohms of this setting.
    p->set_output_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM);
    p->set_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_SERIES_R, "DRIVE STRENGTH");
    EXPECT_EQ(p->get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_NEAR_SERIES_R, true), "50");

    // The flag is part of the key: what is stored under true is not found under false. Case is
    // kept.
    p->set_output_io_timing_parameter(NEAR_END, "Half VCCIO", true);
    EXPECT_EQ(p->get_output_io_timing_parameter(NEAR_END, true), "Half VCCIO");
    EXPECT_EQ(p->get_output_io_timing_parameter(NEAR_END, false), "");
    // Empty text clears a timing entry even though the pin has a standard; no default takes its
    // place.
    p->set_output_io_timing_parameter(NEAR_END, "", true);
    EXPECT_EQ(p->get_output_io_timing_parameter(NEAR_END, true), "");
}

// The name is found through the pad, so a location is needed, and the pin must be the positive
// side of a differential pair.
TEST_F(PakVirtualPin, ComplementPinNameFromThePackage)
{
    PAK_PIN* positive = empty_pin();
    positive->set_location_index(PAK_TEST_PAD_LEFT); // LVDS positive, complement pad 2 (pin C3)
    positive->set_io_standard(DEV_IO_STANDARD_LVDS);
    EXPECT_TRUE(positive->get_differential_positive());
    EXPECT_EQ(positive->get_complement_pin_name(), "C3");

    PAK_PIN* top = empty_pin();
    top->set_location_index(PAK_TEST_PAD_TOP);
    top->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    EXPECT_FALSE(top->get_differential_positive());
    // A pin that is not positive raises an error here instead of returning an empty name, so
    // callers should ask get_differential_positive first.
    EXPECT_EQ(pak_internal_error_of([&] { top->get_complement_pin_name(); }),
              "ERROR IN pak_virtual_pin; PAK PIN IS NOT A POSITIVE DIFFERENTIAL PIN.");
    // Even that question needs a pad: a pin without a location fails the assertion.
    EXPECT_EQ(pak_internal_error_of([&] { empty_pin()->get_differential_positive(); }), "dev_pad != nullptr");
}

// A copy stores the answers the source gave at that moment and no longer follows it.
TEST_F(PakVirtualPin, CopiesFreezeTheSourcesAnswers)
{
    PAK_PIN* source = empty_pin();
    source->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    source->set_io_direction(PAK_IO_DIRECTION_OUTPUT);
    source->set_location_index(PAK_TEST_PAD_TOP);
    source->set_pin_name("led");
    source->set_termination(2);
    source->set_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_C, "3p");
    source->set_tag_data("kept", "no");
    // Variables 1745 and 1746 lie outside the 18 board-model parameters, so they are set and
    // checked separately from the loop below.
    source->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1745), "Boards/Main.ebd");
    source->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), "DQ0");
    // The cast selects the overload for a const source pin, which makes the copy.
    PAK_PIN* copy = keep(m_oracle->create_pak_pin(static_cast<const PAK_PIN*>(source)));
    // Changed after copying, so the checks below would see "other" and 1 if the copy still
    // referred to the source.
    source->set_pin_name("other");
    source->set_termination(1);

    EXPECT_EQ(copy->get_pin_name(), "led");
    EXPECT_EQ(copy->get_termination(), 2);
    EXPECT_EQ(copy->get_io_direction(), PAK_IO_DIRECTION_OUTPUT);
    EXPECT_EQ(copy->get_location(), DEV_PAD_BOOL_TOP);
    EXPECT_EQ(copy->get_board_model_parameter(PAK_VIRTUAL_PIN_NEAR_C, false), "3p");
    EXPECT_TRUE(copy->get_tag_data("kept").empty()); // tags are not copied
    // The board description goes with the copy as written; an unset far end stays unset.
    EXPECT_EQ(copy->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1745), true), "Boards/Main.ebd");
    EXPECT_EQ(copy->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(1746), true), "DQ0");
    EXPECT_FALSE(static_cast<PAK_VIRTUAL_PIN*>(copy)->is_board_model_parameter_set_by_user(
        static_cast<WOB_VARIABLE_TYPE_ENUM>(1747)));
    auto* frozen = static_cast<PAK_VIRTUAL_PIN*>(copy);
    // The source had only one of the 18 parameters set, yet the copy reports all as set because it
    // stores every answer, defaults included. On a copy this query therefore no longer tells what
    // a user entered.
    for (int p = 0; p < 18; ++p)
        EXPECT_TRUE(frozen->is_board_model_parameter_set_by_user(static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(p))) << p;

    // The copy constructor copies the link to the IBIS complement too.
    copy->set_ibis_complement_pin(source);
    // Uses the copy constructor directly instead of the oracle. The complement is copied as a
    // pointer, so both pins refer to the same source pin, which has to outlive them.
    PAK_PIN* second = keep(new PAK_VIRTUAL_PIN(*frozen));
    EXPECT_EQ(second->get_ibis_complement_pin(), source);
    EXPECT_EQ(second->get_pin_name(), "led");
}

// Whether the slew rate survives depends on the direction and not on the family: outputs and
// bidirectional pins keep SLOW, an input's copy has INVALID.
TEST_F(PakVirtualPin, CopiesKeepAnOutputsSlewRateOnEveryFamily)
{
    struct CASE {
        const PAK_TEST_PART* part;
        PAK_IO_DIRECTION_ENUM direction;
        PAK_SLEW_CONTROL_ENUM kept;
    };
    const CASE cases[] = {
        {&FREE_KORVEL, PAK_IO_DIRECTION_OUTPUT, PAK_SLEW_CONTROL_SLOW},
        {&FREE_MIRADONTE, PAK_IO_DIRECTION_OUTPUT, PAK_SLEW_CONTROL_SLOW},
        {&FREE_MIRADONTE, PAK_IO_DIRECTION_BIDIR, PAK_SLEW_CONTROL_SLOW},
        {&FREE_MIRADONTEA, PAK_IO_DIRECTION_OUTPUT, PAK_SLEW_CONTROL_SLOW},
        // An input drives nothing: its copy has no slew rate.
        {&FREE_MIRADONTE, PAK_IO_DIRECTION_INPUT, PAK_SLEW_CONTROL_INVALID},
    };
    for (const CASE& c : cases) {
        // Chosen before the pin is made, so that source and copy both belong to the part of this
        // row.
        use_part(*c.part);
        PAK_PIN* source = empty_pin();
        source->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
        source->set_io_direction(c.direction);
        // The source gets a slew rate in every row, also as an input, so an INVALID result must
        // come from the copying.
        source->set_slew_rate(PAK_SLEW_CONTROL_SLOW);
        PAK_PIN* copy = keep(m_oracle->create_pak_pin(static_cast<const PAK_PIN*>(source)));
        EXPECT_EQ(copy->get_slew_rate(), c.kept) << c.part->name << " direction " << c.direction;
    }
}

} // namespace
