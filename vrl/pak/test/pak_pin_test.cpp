// Base services of the pin against the fixture device: place, names,
// descriptors, electrical classes, voltages, slew, OCT and bits, board-model
// parameters and the debug dump.
#include "pak_test_support.h"

#include "kfm_msg/msg_sink.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/pak/pak_utils.h"

#include <stdexcept>

namespace {

// Used in two roles: as a location that leaves the pin unplaced, and as the pad id such a pin
// reports.
const unsigned int NO_PAD = DEV_ILLEGAL_PAD_ID;
// Not one of the named sides; it matches the -1 that get_location gives for a pin without a side.
const DEV_PAD_BOOL_DATA_ENUM NO_SIDE = static_cast<DEV_PAD_BOOL_DATA_ENUM>(-1);

using PakPin = PAK_TEST;

// Walks one row per location through the place and name queries, then checks which queries
// tolerate a missing pad or property and which raise an internal error.
TEST_F(PakPin, PadPlaceAndNames)
{
    struct CASE {
        unsigned int location;
        unsigned int pad_id;
        int side;
        const char* user_pin_name;
        unsigned int pin_id;
        const char* cell;
        const char* decoder;
        int decoder_number;
        const char* category; // null: none
        const char* family_cell;
        const char* ibis_cell;
    };
    // The last two rows expect the same answers: a location that matches no pad, such as 999, is
    // treated just like an unplaced pin. The names then become fixed words such as INVALID instead
    // of raising errors.
    const CASE cases[] = {
        {PAK_TEST_PAD_LEFT, 0, 3, "A1", 0, "io_48_lvds_tile", "IOD_B0", 3, nullptr, "io_48_lvds_tile", "_lv"},
        {PAK_TEST_PAD_TOP, 1, 1, "B2", 1, "C17", "IOD_B1", -1, "3V", "io_3vio_buffer", "_hv"},
        {PAK_TEST_PAD_NO_SIDE, 2, -1, "C3", 2, "x_IO_CONFIG_y", "IOD_X", -1, "SDM", "x_IO_CONFIG_y", "_lv"},
        {NO_PAD, NO_PAD, -1, "Unplaced", DEV_ILLEGAL_PIN_ID, "INVALID", "INVALID", -1, nullptr, "INVALID", "_lv"},
        {999, NO_PAD, -1, "Unplaced", DEV_ILLEGAL_PIN_ID, "INVALID", "INVALID", -1, nullptr, "INVALID", "_lv"},
    };
    for (const CASE& c : cases) {
        PAK_TEST_PIN& p = pin(c.location);
        SCOPED_TRACE(c.user_pin_name);
        EXPECT_EQ(p.get_pad_id(), c.pad_id);
        EXPECT_EQ(p.get_pad() != nullptr, c.pad_id != NO_PAD);
        EXPECT_EQ(p.get_location(), c.side);
        EXPECT_EQ(p.is_left(), c.side == 3);
        EXPECT_EQ(p.is_top(), c.side == 1);
        EXPECT_FALSE(p.is_right() || p.is_bottom());
        EXPECT_EQ(p.get_user_pin_name(), c.user_pin_name);
        EXPECT_EQ(p.get_pin_id(), c.pin_id);
        EXPECT_EQ(p.get_cell_name(), c.cell);
        EXPECT_EQ(p.get_ic_io_cell_name(), c.cell);
        EXPECT_EQ(p.get_decoder_name(), c.decoder);
        EXPECT_EQ(p.get_io_decoder_number(), c.decoder_number);
        // The marker text shows that a query returning false leaves its output argument unchanged.
        std::string category = "untouched";
        EXPECT_EQ(p.get_io_category(category), c.category != nullptr);
        EXPECT_EQ(category, c.category ? c.category : "untouched");
        // The family name departs from the cell name only for the pad in category 3V, which
        // reports io_3vio_buffer instead of C17. The SDM pad keeps its own cell name.
        EXPECT_EQ(p.get_family_based_cell_name(), c.family_cell);
        EXPECT_EQ(p.get_ibis_io_cell_name(), c.ibis_cell);
    }

    EXPECT_EQ(pin(PAK_TEST_PAD_LEFT).get_bank_id(), 0);
    EXPECT_EQ(pin(PAK_TEST_PAD_LEFT).get_io_bank(), "B0");
    EXPECT_EQ(pin(PAK_TEST_PAD_NO_SIDE).get_io_bank(), "B1");
    EXPECT_EQ(pin(PAK_TEST_PAD_TOP).get_io_type(), "Row I/O");
    // A placed pin whose pad has no bank id gets -1 here, yet asking the same pin for its bank
    // name is an internal error. With no pad at all, even get_bank_id raises one.
    EXPECT_EQ(pin(PAK_TEST_PAD_RIGHT).get_bank_id(), -1);
    EXPECT_EQ(pin(PAK_TEST_PAD_TOP).get_cblock_number(), 17);
    EXPECT_EQ(pin(PAK_TEST_PAD_NO_SIDE).get_cblock_number(), 4);
    EXPECT_EQ(pin(PAK_TEST_PAD_RIGHT).get_ibis_io_cell_name(), "_hv"); // block cell "blk_3v"

    // The texts compared from here on are the failed condition or message itself, spacing
    // included, so rewording a check in the pin code breaks these lines.
    EXPECT_EQ(pak_internal_error_of([&] { pin(PAK_TEST_PAD_RIGHT).get_io_bank(); }),
              "pad->is_valid_int_enum ( DEV_PAD_INT_IO_BANK_ID )");
    EXPECT_EQ(pak_internal_error_of([&] { pin(NO_PAD).get_bank_id(); }), "pad_id != DEV_ILLEGAL_PAD_ID");
    EXPECT_EQ(pak_internal_error_of([&] { pin(PAK_TEST_PAD_RIGHT).get_family_based_cell_name(); }),
              "Unknown IO category");
    EXPECT_EQ(pak_internal_error_of([&] { pin(NO_PAD).get_cblock_number(); }), "cblock_number");
}

// Pad flags read through the pin. A pin without a pad answers false or -1 instead of raising an
// error.
TEST_F(PakPin, PadBooleans)
{
    PAK_TEST_PIN& left = pin(PAK_TEST_PAD_LEFT);
    EXPECT_TRUE(left.get_vref_pad());
    EXPECT_TRUE(left.get_lvds_positive());
    EXPECT_TRUE(left.get_lvds_input()); // the split-atom item in this family
    EXPECT_FALSE(left.get_lvds_output());
    // Two separate pad properties lead to the same answer: being a DQS pad, or being marked as
    // related to one. The top pad has neither.
    EXPECT_TRUE(left.get_dqs_related()); // DQS pad
    EXPECT_TRUE(pin(PAK_TEST_PAD_NO_SIDE).get_dqs_related()); // DQS-related pad
    EXPECT_FALSE(pin(PAK_TEST_PAD_TOP).get_dqs_related());
    EXPECT_TRUE(pin(PAK_TEST_PAD_TOP).is_hps_pin());
    EXPECT_FALSE(left.is_hps_pin());
    EXPECT_FALSE(pin(NO_PAD).get_vref_pad());
    // The type of the property argument selects the overload, so an int item returns a number and
    // a string item returns text. A string the pad lacks comes back empty.
    EXPECT_EQ(left.get_pad_property(DEV_PAD_INT_IO_DECODER_NUMBER), 3);
    EXPECT_EQ(left.get_pad_property(DEV_PAD_STRING_IO_CATEGORY), "");
    EXPECT_EQ(pin(NO_PAD).get_pad_property(DEV_PAD_INT_IO_BANK_ID), -1);

    // The pin is fetched again after the part changes, since left was made for the previous
    // device.
    use_part(PAK_TEST_MIRADONTE); // no split I/O atom: the other LVDS item
    EXPECT_FALSE(pin(PAK_TEST_PAD_LEFT).get_lvds_input());
}

// The new_mod_ prefix needs both conditions at once, a bit-model pin and the device trait; the
// rows with only one of them keep the plain name. Miradonte has a different tile name and takes no
// prefix either.
TEST_F(PakPin, LvdsTileCellNameFollowsPinKindAndDeviceTrait)
{
    // The part is held by address so that the loop can compare it with PAK_TEST_MIRADONTE.
    struct CASE {
        const PAK_TEST_PART* part;
        bool bit_model_pin;
        const char* cell;
    };
    const CASE cases[] = {
        {&PAK_TEST_KORVEL, false, "io_48_lvds_tile"},
        {&PAK_TEST_KORVEL, true, "io_48_lvds_tile"},
        {&PAK_TEST_KORVEL_TRAIT_34, false, "io_48_lvds_tile"},
        {&PAK_TEST_KORVEL_TRAIT_34, true, "new_mod_io_48_lvds_tile"},
        {&PAK_TEST_MIRADONTE, true, "io48tilelvds"},
    };
    for (const CASE& c : cases) {
        // The part has to be switched before the pin is made, because the pin reads its names from
        // the device in use.
        use_part(*c.part);
        PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT);
        p.bcm = c.bit_model_pin;
        EXPECT_EQ(p.get_cell_name(), c.cell) << c.part->name << " bit model " << c.bit_model_pin;
        // This name ignores the kind of pin: the trait part with a bit-model pin still gives
        // io_48_lvds_tile here, although get_cell_name adds the prefix.
        EXPECT_EQ(p.get_ic_io_cell_name(), c.part == &PAK_TEST_MIRADONTE ? "io48tilelvds" : "io_48_lvds_tile");
    }
}

// The same standard can have different descriptors on different pads. A placed pin uses its own
// pad's, and an unplaced one has to search by side.
TEST_F(PakPin, DescriptorsOfThePadOrOfThePinsSide)
{
    EXPECT_EQ(pin(PAK_TEST_PAD_LEFT).get_io_standard_desc()->get_name(), "LVCMOS_1_8V");
    EXPECT_EQ(pin(PAK_TEST_PAD_TOP).get_io_standard_desc()->get_name(), "LVCMOS_1_8V_TOP");
    // A placed pin whose pad does not offer the standard is an internal error, whereas an unplaced
    // pin with no side simply gets null below.
    EXPECT_EQ(pak_internal_error_of([&] { pin(PAK_TEST_PAD_TOP, DEV_IO_STANDARD_LVDS).get_io_standard_desc(); }),
              "retval != nullptr");

    // Without a pad: the first pad of the pin's side with the standard.
    PAK_TEST_PIN& free = pin(NO_PAD);
    EXPECT_EQ(free.get_io_standard_desc(), nullptr);
    // Gives the unplaced pin a side, which is all the search needs.
    free.own_location = DEV_PAD_BOOL_TOP;
    EXPECT_EQ(free.get_io_standard_desc()->get_name(), "LVCMOS_1_8V_TOP");
    free.own_location = DEV_PAD_BOOL_RIGHT;
    EXPECT_EQ(free.get_io_standard_desc()->get_name(), "LVCMOS_1_8V");
    // Asking by location directly requires a real side; having none is an error here and not a
    // null result.
    EXPECT_EQ(pak_internal_error_of([&] { free.get_io_standard_desc_by_location(DEV_IO_STANDARD_LVDS, NO_SIDE); }),
              "Unknown pad location");
    // This form accepts a pad flag that is not a side. The HPS flag is set on the top pad, hence
    // the top descriptor, and a standard not found that way gives null.
    EXPECT_EQ(free.get_io_standard_desc(DEV_IO_STANDARD_LVCMOS_1_8V, DEV_PAD_BOOL_HPS_SHARED, true)->get_name(),
              "LVCMOS_1_8V_TOP");
    EXPECT_EQ(free.get_io_standard_desc(DEV_IO_STANDARD_LVDS, DEV_PAD_BOOL_HPS_SHARED, true), nullptr);

    EXPECT_TRUE(free.is_io_standard_legal(DEV_IO_STANDARD_LVDS));
    EXPECT_FALSE(free.is_io_standard_legal(DEV_IO_STANDARD_LVTTL_3_3V));
    // DEV_IO_STANDARD_MAX is not a usable standard and must be turned down without an error.
    EXPECT_FALSE(free.is_io_standard_legal(DEV_IO_STANDARD_MAX));
    // Of the three standards tried, only LVTTL 3.0 V is converted; the others come back unchanged.
    EXPECT_EQ(free.auto_convert_io_standard(DEV_IO_STANDARD_LVTTL_3_0V), DEV_IO_STANDARD_LVCMOS_3_0V);
    EXPECT_EQ(free.auto_convert_io_standard(DEV_IO_STANDARD_LVTTL_2_5V), DEV_IO_STANDARD_LVTTL_2_5V);
    EXPECT_EQ(free.auto_convert_io_standard(DEV_IO_STANDARD_LVDS), DEV_IO_STANDARD_LVDS);

    using STDS = std::vector<DEV_IO_STANDARD_ENUM>;
    // Vectors compare element by element, so the order matters as well as the content. The
    // device-wide list below holds these four standards plus LVCMOS 3.0 V and standard number 3,
    // each once.
    EXPECT_EQ(pin(PAK_TEST_PAD_LEFT).get_io_stds_from_dev_pad(),
              (STDS{DEV_IO_STANDARD_LVCMOS_1_8V, DEV_IO_STANDARD_LVDS, DEV_IO_STANDARD_DIFF_SSTL_15,
                    DEV_IO_STANDARD_SSTL_15}));
    EXPECT_EQ(free.get_io_stds_from_dev_pad_info(),
              (STDS{DEV_IO_STANDARD_LVCMOS_1_8V, DEV_IO_STANDARD_LVDS, DEV_IO_STANDARD_DIFF_SSTL_15,
                    DEV_IO_STANDARD_LVCMOS_3_0V, DEV_IO_STANDARD_SSTL_15, static_cast<DEV_IO_STANDARD_ENUM>(3)}));
    EXPECT_EQ(free.get_current_strength_by_io_std(DEV_IO_STANDARD_LVCMOS_1_8V),
              (std::vector<DEV_CURRENT_STRENGTH_ENUM>{DEV_CURRENT_STRENGTH_2MA, DEV_CURRENT_STRENGTH_4MA,
                                                      DEV_CURRENT_STRENGTH_8MA}));
    // Defaults belong to the descriptor, not to the standard's name: LVCMOS 1.8 V defaults to 8 mA
    // with OCT off on the left pad, but to 4 mA with no valid OCT default on the top pad.
    EXPECT_EQ(pin(PAK_TEST_PAD_LEFT).get_default_current_strength_enum(), DEV_CURRENT_STRENGTH_8MA);
    EXPECT_EQ(pin(PAK_TEST_PAD_LEFT).get_default_oct_enum(), DEV_OCT_IMPEDANCE_MATCHING_OFF);
    EXPECT_EQ(pin(PAK_TEST_PAD_TOP).get_default_current_strength_enum(), DEV_CURRENT_STRENGTH_4MA);
    EXPECT_EQ(pin(PAK_TEST_PAD_TOP).get_default_oct_enum(), DEV_OCT_IMPEDANCE_MATCHING_INVALID);
    // A standard without a default load raises an error instead of returning a made-up number.
    EXPECT_EQ(free.get_io_std_reporting_default_output_load(DEV_IO_STANDARD_LVCMOS_1_8V), 5);
    EXPECT_EQ(pak_internal_error_of([&] { free.get_io_std_reporting_default_output_load(DEV_IO_STANDARD_LVDS); }),
              "Can't determine default io load");
}

// Checks that each class is answered independently for a single-ended, a true differential and a
// pseudo-differential standard.
TEST_F(PakPin, ElectricalClassesOfTheStandard)
{
    struct CASE {
        DEV_IO_STANDARD_ENUM standard;
        bool differential, true_differential, pseudo_differential, pseudo_open_drain, preemphasis, vod, terminated;
    };
    // Both LVDS and differential SSTL count as differential, so code that needs pre-emphasis or
    // VOD cannot rely on is_differential alone; in these rows only the true differential standard
    // has them.
    const CASE cases[] = {
        {DEV_IO_STANDARD_LVCMOS_1_8V, false, false, false, false, false, false, false},
        {DEV_IO_STANDARD_LVDS, true, true, false, false, true, true, false},
        {DEV_IO_STANDARD_DIFF_SSTL_15, true, false, true, true, false, false, true},
    };
    for (const CASE& c : cases) {
        PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT, c.standard);
        SCOPED_TRACE(c.standard);
        EXPECT_EQ(p.is_differential(), c.differential);
        EXPECT_EQ(p.is_true_differential(), c.true_differential);
        EXPECT_EQ(p.is_pseudo_differential(), c.pseudo_differential);
        EXPECT_EQ(p.is_pseudo_open_drain_io_std(), c.pseudo_open_drain);
        EXPECT_EQ(p.has_preemphasis_support(), c.preemphasis);
        EXPECT_EQ(p.has_vod_support(), c.vod);
        EXPECT_EQ(p.is_terminated_standard(), c.terminated);
    }
    // An invalid standard is a broken precondition, not a plain no. Likewise, a pin with neither
    // pad nor side has no descriptor to answer the VOD question from.
    EXPECT_EQ(pak_internal_error_of([&] { pin(PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_INVALID).is_differential(); }),
              "io_standard != DEV_IO_STANDARD_INVALID");
    EXPECT_EQ(pak_internal_error_of([&] { pin(NO_PAD).has_vod_support(); }), "iostd_desc != nullptr");
}

// Input and output OCT are stored separately, and the direction decides which of them the common
// getter and setter use.
TEST_F(PakPin, DirectionTestsAndOct)
{
    struct CASE {
        PAK_IO_DIRECTION_ENUM direction;
        bool input, output, bidir;
        DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    };
    // A bidirectional pin counts as input and as output too, so is_input alone does not mean
    // input-only.
    const CASE cases[] = {
        {PAK_IO_DIRECTION_INPUT, true, false, false, DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM},
        {PAK_IO_DIRECTION_OUTPUT, false, true, false, DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM},
        {PAK_IO_DIRECTION_BIDIR, true, true, true, DEV_OCT_IMPEDANCE_MATCHING_INVALID},
        {PAK_IO_DIRECTION_INVALID, false, false, false, DEV_OCT_IMPEDANCE_MATCHING_INVALID},
    };
    for (const CASE& c : cases) {
        PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_LVCMOS_1_8V, c.direction);
        // The two values differ on purpose, so that the result shows which one was read.
        p.input_oct = DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM;
        p.output_oct = DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM;
        EXPECT_EQ(p.is_input(), c.input) << c.direction;
        EXPECT_EQ(p.is_output(), c.output) << c.direction;
        EXPECT_EQ(p.is_bidir(), c.bidir) << c.direction;
        if (c.direction == PAK_IO_DIRECTION_INVALID) {
            EXPECT_EQ(pak_internal_error_of([&] { p.get_oct_impedance(); }), "Unknown I/O direction");
            EXPECT_EQ(pak_internal_error_of([&] { p.set_oct_impedance(c.oct); }), "Unknown I/O direction");
        } else if (c.direction == PAK_IO_DIRECTION_BIDIR) {
            // With two OCT values in play there is no single answer, so reading gives INVALID.
            // Writing is refused with an error, since it would not be clear which side to change.
            EXPECT_EQ(p.get_oct_impedance(), c.oct);
            EXPECT_EQ(pak_internal_error_of([&] { p.set_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_OFF); }),
                      "Cannot set OCT impedance on a bidirectional pin");
        } else {
            EXPECT_EQ(p.get_oct_impedance(), c.oct);
            // Writing and reading back must go to the same side, the one the direction selects.
            p.set_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_OFF);
            EXPECT_EQ(p.get_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_OFF);
        }
    }
}

// Bit pairs are looked up by current strength or by OCT value. A missing row gives -1,-1, while an
// invalid strength or a null descriptor is an internal error.
TEST_F(PakPin, BitSettingsFromTheDescriptorTables)
{
    PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT);
    const DEV_IO_STANDARD_DESC* lvcmos = p.get_io_standard_desc();
    struct CASE {
        DEV_CURRENT_STRENGTH_ENUM strength;
        PAK_INT_PAIR bits;
    };
    // 6 mA has no row in the table and therefore gives -1,-1. The default strength finds its pair
    // through OCT, the same 7,9 that a series 50 ohm lookup returns.
    const CASE cases[] = {
        {DEV_CURRENT_STRENGTH_4MA, {2, 4}},
        {DEV_CURRENT_STRENGTH_8MA, {4, 8}},
        {DEV_CURRENT_STRENGTH_6MA, {-1, -1}},
        {DEV_CURRENT_STRENGTH_DEFAULT, {7, 9}}, // the OCT row of the default strength
    };
    for (const CASE& c : cases) EXPECT_EQ(p.get_bit_settings_from_dev(lvcmos, c.strength), c.bits) << c.strength;
    EXPECT_EQ(p.get_bit_settings_from_dev(lvcmos, DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM), PAK_INT_PAIR(7, 9));
    EXPECT_EQ(p.get_bit_settings_from_dev(lvcmos, DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM), PAK_INT_PAIR(-1, -1));
    // The lookup is still made through p, whose own standard is LVCMOS: the table comes from the
    // descriptor passed in, not from the pin's standard.
    const DEV_IO_STANDARD_DESC* lvds = pin(PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_LVDS).get_io_standard_desc();
    EXPECT_EQ(p.get_bit_settings_from_dev(lvds, DEV_CURRENT_STRENGTH_4MA), PAK_INT_PAIR(-1, -1));

    EXPECT_EQ(pak_internal_error_of([&] { p.get_bit_settings_from_dev(lvcmos, DEV_CURRENT_STRENGTH_INVALID); }),
              "current_strength != DEV_CURRENT_STRENGTH_INVALID");
    EXPECT_EQ(pak_internal_error_of([&] { p.get_bit_settings_from_dev(lvcmos, DEV_OCT_IMPEDANCE_MATCHING_OFF); }),
              "cs == DEV_CURRENT_STRENGTH_DEFAULT"); // the OFF rows belong to strengths
    EXPECT_EQ(pak_internal_error_of([&] { p.get_bit_settings_from_dev(nullptr, DEV_CURRENT_STRENGTH_4MA); }),
              "iostd_desc != nullptr");

    // The base pin has no settings of its own for these and answers with zeros; note that this
    // differs from the -1 used for a missing table row.
    EXPECT_EQ(p.get_vbias_bit_settings(), PAK_INT_PAIR(0, 0));
    EXPECT_EQ(p.get_lvrten_bit(), 0);
    EXPECT_EQ(p.get_rbiasen_bit(), 0);
}

// Mind the units: get_io_voltage returns whole millivolts, so 1.8 V is 1800, while get_voltage_of
// returns volts.
TEST_F(PakPin, VoltagesAndInputSlew)
{
    struct VOLTAGE {
        DEV_IO_STANDARD_ENUM standard;
        int millivolts;
    };
    for (const VOLTAGE& v : {VOLTAGE{DEV_IO_STANDARD_LVCMOS_1_8V, 1800}, VOLTAGE{DEV_IO_STANDARD_LVDS, 2500},
                             VOLTAGE{DEV_IO_STANDARD_DIFF_SSTL_15, 1500}})
        EXPECT_EQ(pin(PAK_TEST_PAD_LEFT, v.standard).get_io_voltage(), v.millivolts) << v.standard;
    EXPECT_EQ(pin(PAK_TEST_PAD_RIGHT, DEV_IO_STANDARD_LVCMOS_3_3V).get_io_voltage(), 3300);
    // Without a pad there is no voltage and the result is -1; a supply name that cannot be read as
    // a voltage, as for SSTL_15 below, is an internal error.
    EXPECT_EQ(pin(NO_PAD).get_io_voltage(), -1);
    EXPECT_EQ(pak_internal_error_of([&] { pin(PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_SSTL_15).get_io_voltage(); }),
              "Invalid voltage enum: 'VID2'");

    struct SLEW {
        DEV_IO_STANDARD_ENUM standard;
        PAK_IO_DIRECTION_ENUM direction;
        int transition_time;
        double rate;
    };
    // The rate is 80 percent of the I/O voltage over the transition time: 0.8 * 1800 / 200 = 7.2.
    // A rate of 10.0 is still kept (1440 / 144), but 1440 / 143, about 10.07, is replaced by 1.0.
    // Outputs, invalid directions and a time of -1 give -1.0.
    const SLEW slews[] = {
        {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_IO_DIRECTION_INPUT, 200, 7.2},
        {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_IO_DIRECTION_BIDIR, 144, 10.0},
        {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_IO_DIRECTION_INPUT, 143, 1.0},
        {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_IO_DIRECTION_OUTPUT, 200, -1.0},
        {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_IO_DIRECTION_INVALID, 200, -1.0},
        {DEV_IO_STANDARD_LVCMOS_1_8V, PAK_IO_DIRECTION_INPUT, -1, -1.0},
        {DEV_IO_STANDARD_DIFF_SSTL_15, PAK_IO_DIRECTION_INPUT, 200, 12.0}, // differential: doubled
        {DEV_IO_STANDARD_LVDS, PAK_IO_DIRECTION_INPUT, 199, 2.0},
    };
    for (const SLEW& s : slews) {
        PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT, s.standard, s.direction);
        // Only the entry for true is filled in, so the query for false must still report that
        // there is no rate.
        p.transition_time[1] = s.transition_time;
        EXPECT_DOUBLE_EQ(p.get_input_slew_rate(true), s.rate) << s.standard << " " << s.transition_time;
        EXPECT_DOUBLE_EQ(p.get_input_slew_rate(false), -1.0);
    }

    PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT);
    EXPECT_DOUBLE_EQ(p.get_voltage_of(DEV_POWER_SUPPLY_VCCIO, 1), 1.8);
    EXPECT_DOUBLE_EQ(p.get_voltage_of(DEV_POWER_SUPPLY_VCC, 3), 0.95);
    EXPECT_EQ(pak_internal_error_of([&] { p.get_voltage_of(DEV_POWER_SUPPLY_VCCPD, 1); }),
              "Could not find timing voltage");
    // An index past the end surfaces as the standard library's exception, not as an internal error
    // like the unknown supply above.
    EXPECT_THROW(p.get_voltage_of(DEV_POWER_SUPPLY_VCCIO, 4), std::out_of_range);

    // Low and high threshold in millivolts, with a separate pair for each index. The first pair
    // lies at 35 and 65 percent of 1800; a standard without thresholds gives -1 for both.
    EXPECT_EQ(p.get_input_thresholds(0), PAK_DOUBLE_PAIR(630.0, 1170.0));
    EXPECT_EQ(p.get_input_thresholds(1), PAK_DOUBLE_PAIR(700.0, 1100.0));
    EXPECT_EQ(pin(PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_LVDS).get_input_thresholds(0), PAK_DOUBLE_PAIR(-1.0, -1.0));

    // The slew rate depends on the side as well as the standard: the same LVCMOS is fast on the
    // left and slow at the top. A side whose pads lack the standard, as with LVDS at the top, is
    // an error.
    EXPECT_EQ(p.get_slew_rate_from_dev(DEV_IO_STANDARD_LVCMOS_1_8V, DEV_PAD_BOOL_LEFT), PAK_SLEW_CONTROL_FAST);
    EXPECT_EQ(p.get_slew_rate_from_dev(DEV_IO_STANDARD_LVCMOS_1_8V, DEV_PAD_BOOL_TOP), PAK_SLEW_CONTROL_SLOW);
    EXPECT_EQ(pak_internal_error_of([&] { p.get_slew_rate_from_dev(DEV_IO_STANDARD_LVDS, DEV_PAD_BOOL_TOP); }),
              "iostd_desc != nullptr");
    EXPECT_EQ(p.get_slew_rate_from_dev(DEV_IO_STANDARD_LVCMOS_1_8V, DEV_PAD_BOOL_BOTTOM), PAK_SLEW_CONTROL_SLOW);

    // Two things are needed for a slew rate, an output direction and a slew setting. Each is taken
    // away in turn, so neither can be dropped from the check unnoticed.
    PAK_TEST_PIN& out = pin(PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_LVCMOS_1_8V, PAK_IO_DIRECTION_OUTPUT);
    EXPECT_FALSE(out.has_slew_rate());
    out.slew = PAK_SLEW_CONTROL_FAST;
    EXPECT_TRUE(out.has_slew_rate());
    out.direction = PAK_IO_DIRECTION_INPUT;
    EXPECT_FALSE(out.has_slew_rate());
}

// Board model values can be read by simulation parameter or by descriptor item, and either as the
// default or as the pin's own value.
TEST_F(PakPin, BoardModelParameters)
{
    const auto NEAR_C = ZEB_BOARD_MODEL_PARAMETER_NEAR_C;
    const auto NEAR_SERIES_R = ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R;
    const auto TERMINATION_V = ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V;
    PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT);
    struct CASE {
        ZEB_BOARD_MODEL_PARAMETER_ENUM parameter;
        const char* by_parameter;  // default, by simulation parameter
        const char* by_descriptor; // the pin's value, by descriptor item
    };
    // The two forms differ in spacing: by parameter the unit follows a blank, by descriptor item
    // it is joined on. Words such as short and vccio are passed through without a unit.
    const CASE cases[] = {
        {NEAR_C, "0.5 F", "0.5F"},
        {NEAR_SERIES_R, "short", "short"},
        {TERMINATION_V, "vccio", "vccio"},
        {ZEB_BOARD_MODEL_PARAMETER_FAR_C, "1e-12 F", "1e-12F"},
    };
    for (const CASE& c : cases) {
        // Translates the parameter to its descriptor item, so that all three calls ask for the
        // same quantity.
        DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item = PAK_UTILS::translate_to_dev_enum(c.parameter);
        EXPECT_EQ(p.get_board_model_parameter_string(c.parameter, true), c.by_parameter);
        EXPECT_EQ(p.get_board_model_parameter_string(item), c.by_descriptor);
        EXPECT_EQ(p.get_default_board_model_parameter_string(item), c.by_descriptor);
    }
    // The plain getter returns the bare value without a unit. An item with no usable default reads
    // invalid, but a pin with neither pad nor standard gives an empty string, so callers must
    // expect both.
    EXPECT_EQ(p.get_board_model_parameter(NEAR_C, true), "0.5");
    EXPECT_EQ(p.get_default_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_NEAR_PULLUP_R), "invalid");
    EXPECT_EQ(pin(NO_PAD, DEV_IO_STANDARD_INVALID).get_default_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_NEAR_C),
              "");

    // The pin's own values and what makes its board model non-default.
    EXPECT_FALSE(p.is_board_model_non_default());
    p.board[DEV_IO_STANDARD_DESC_STRING_NEAR_DIFFERENTIAL_R] = "50"; // counts for differential pins only
    EXPECT_FALSE(p.is_board_model_non_default());
    // Overrides one value on the pin. The flag false now reads 2p, while true still reads the
    // default 0.5, which shows that the override does not alter the default.
    p.board[DEV_IO_STANDARD_DESC_STRING_NEAR_C] = "2p";
    EXPECT_EQ(p.get_board_model_parameter_string(NEAR_C, false), "2p F");
    EXPECT_EQ(p.get_board_model_parameter_string(NEAR_C, true), "0.5 F");
    EXPECT_TRUE(p.is_board_model_parameter_set_by_user(NEAR_C));
    EXPECT_FALSE(p.is_board_model_parameter_set_by_user(NEAR_SERIES_R));
    EXPECT_TRUE(p.is_board_model_non_default());

    PAK_TEST_PIN& lvds = pin(PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_LVDS);
    EXPECT_FALSE(lvds.is_board_model_non_default());
    // The same kind of value that was ignored on the single-ended pin is enough on its own to make
    // a differential pin's model non-default.
    lvds.board[DEV_IO_STANDARD_DESC_STRING_FAR_DIFFERENTIAL_R] = "50";
    EXPECT_TRUE(lvds.is_board_model_non_default());
    PAK_TEST_PIN& custom = pin(PAK_TEST_PAD_LEFT);
    // Naming a custom trace model also counts as non-default, with no parameter value set here.
    custom.custom_board_trace_model = "trace_a";
    EXPECT_TRUE(custom.is_board_model_non_default());
}

// The unplaced pin's dump is compared in full, the longer dump of a placed pin only by selected
// lines.
TEST_F(PakPin, DebugDumpLines)
{
    PAK_TEST_PIN& unplaced = pin(NO_PAD, DEV_IO_STANDARD_LVCMOS_1_8V, PAK_IO_DIRECTION_INPUT);
    unplaced.name = "data_in";
    unplaced.current_strength = DEV_CURRENT_STRENGTH_8MA;
    unplaced.output_oct = DEV_OCT_IMPEDANCE_MATCHING_OFF;
    const std::string rule = "PAK: " + std::string(80, '=');
    {
        // Each dump gets its own capture in its own scope, so the line lists do not mix.
        MSG_CAPTURE capture;
        unplaced.debug_dump();
        // Order, tabs and number of lines all have to match, so a field added to the dump must be
        // added here. An unplaced pin has no pad section, and unset values are printed as INVALID
        // or -1,-1.
        const std::vector<std::string> expected = {
            rule,
            "PAK: = Debug dump of pin 'data_in'",
            rule,
            "PAK: \tPin Info:",
            "PAK: \t\tDirection\tINPUT",
            "PAK: \t\tPad Location\tIllegal!",
            "PAK: \t\tI/O Standard\tLVCMOS_1_8V",
            "PAK: \t\tCurrent Strength\t8MA",
            "PAK: \t\tInput OCT Impedance\tINVALID",
            "PAK: \t\tOutput OCT Impedance\tOFF",
            "PAK: \t\tSlew Rate\tINVALID",
            "PAK: \t\tBit Setting\t-1,-1",
            "PAK: =",
            rule,
        };
        EXPECT_EQ(capture.debug_lines, expected);
    }
    {
        MSG_CAPTURE capture;
        PAK_TEST_PIN& placed = pin(PAK_TEST_PAD_LEFT, DEV_IO_STANDARD_LVDS, PAK_IO_DIRECTION_OUTPUT);
        placed.debug_dump();
        const std::vector<std::string>& lines = capture.debug_lines;
        // Matches whole lines, not parts of them, so prefix and tabs have to be exact.
        auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
        EXPECT_TRUE(has("PAK: \tPad Info:"));
        EXPECT_TRUE(has("PAK: \t\tLEFT\ttrue"));
        // The dump prints the raw pad item. It is false here although get_lvds_input is true for
        // this pad, because that query reads a different item in this family.
        EXPECT_TRUE(has("PAK: \t\tLVDS_INPUT\tfalse"));
        EXPECT_TRUE(has("PAK: \t\tIO_DECODER_NUMBER\t3"));
        // Text values are printed in quotes, numbers and booleans without.
        EXPECT_TRUE(has("PAK: \t\tIO_DECODER_NAME\t\"IOD_B0\""));
        EXPECT_TRUE(has("PAK: \t\tUSER_PIN_NAME\t\"A1\""));
        EXPECT_TRUE(has("PAK: \t\tSUPPLY_TYPE\t3"));
        EXPECT_TRUE(has("PAK: \t\tPad Location\tLEFT"));
        EXPECT_FALSE(has("PAK: \t\tSlew Rate\tINVALID")); // true differential: no strength lines
        // A placed pin's dump contains this heading twice, whereas the unplaced one above has it
        // once.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "PAK: \tPin Info:"), 2);
        EXPECT_EQ(lines.back(), rule);
    }
}

// A copy belongs to the same oracle and reports the same place as its source.
TEST_F(PakPin, CopyKeepsTheOracle)
{
    PAK_TEST_PIN& source = pin(PAK_TEST_PAD_TOP);
    auto copy = std::make_unique<PAK_TEST_PIN>(source);
    EXPECT_EQ(copy->get_oracle_object(), m_oracle.get());
    EXPECT_EQ(copy->get_user_pin_name(), "B2");
    // Destroying the copy must not take away anything the source still uses, so the source is
    // queried again afterwards.
    copy.reset();
    EXPECT_EQ(source.get_user_pin_name(), "B2");
    // The test pin is none of the special kinds; pin kinds have to override these queries to
    // answer true.
    EXPECT_FALSE(source.is_virtual_pin() || source.is_veltrim_pin() || source.is_veltrim_hep_pin() ||
                 source.is_valid_pin());
    EXPECT_EQ(source.get_ibis_complement_pin(), nullptr);
}

// The base class raises an error for operations that a pin kind has to provide itself, so a
// missing override shows up at once instead of being ignored. Two of the calls are queries, not
// setters.
TEST_F(PakPin, SettersAPinKindDoesNotSupportAreInternalErrors)
{
    PAK_TEST_PIN& p = pin(PAK_TEST_PAD_LEFT);
    // Wrapped in std::function because every lambda has its own type and they could not share an
    // array otherwise. They are run one at a time, since each is expected to throw.
    const std::function<void()> calls[] = {
        [&] { p.set_io_standard(DEV_IO_STANDARD_LVDS); },
        [&] { p.set_current_strength(DEV_CURRENT_STRENGTH_4MA); },
        [&] { p.set_drive_strength(PAK_DRIVE_STRENGTH()); },
        [&] { p.set_all_bits(); },
        [&] { p.set_package_r(1.0); },
        [&] { p.is_dqs_signal(); },
        [&] { p.get_wapl_attribute(PAK_WAPL_KEYWORD_VOD); },
    };
    for (const auto& call : calls) EXPECT_EQ(pak_internal_error_of(call), "Function is not implemented");
}

} // namespace
