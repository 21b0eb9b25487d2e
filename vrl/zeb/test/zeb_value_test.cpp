/*
 * Checks the circuit value, which is a number or one of several named kinds, the simulation set-up
 * and the factory's ready-made set-ups. No device or design is loaded here. The set-up's accessors
 * share one name for both directions: with an argument they store, without one they read. The
 * tests therefore set a type and some flags and then read what the set-up derives from them, such
 * as its waveform, while the factory test reads the finished presets and compares two of them
 * field by field.
 */
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value.h"
#include "zeb_test_support.h"

TEST(ZebValue, KindsAndEquality)
{
    // A value built without arguments is INVALID and answers no to the kind predicates, yet it
    // still converts to 0.0. The number alone cannot tell it from a real zero.
    const ZEB_VALUE none;
    EXPECT_EQ(none.get_type(), ZEB_VALUE::INVALID);
    EXPECT_EQ(double(none), 0.0);
    EXPECT_FALSE(none.is_open() || none.is_short() || none.is_double() || none.is_track_half_vccio() ||
                 none.is_track_full_vccio() || none.is_track_half_signal_swing() || none.is_drive_strength_matching());

    ZEB_VALUE open(ZEB_VALUE::OPEN);
    ZEB_VALUE other_open(ZEB_VALUE::OPEN);
    other_open = ZEB_VALUE(ZEB_VALUE_UTILS::translate("open"));
    EXPECT_TRUE(open == other_open);
    // Only DOUBLE compares its number: a malformed number keeps its product
    // but equals any other value of its kind.
    const ZEB_VALUE malformed = ZEB_VALUE_UTILS::translate("1.2.3");
    // Parsing stops being valid at the second point, but the 1.2 read so far stays in the value.
    // Code that uses the number has to check the kind first.
    EXPECT_EQ(double(malformed), 1.2);
    EXPECT_TRUE(malformed == none);
    EXPECT_FALSE(malformed == 0.0);
    EXPECT_FALSE(open == ZEB_VALUE(ZEB_VALUE::SHORT));
    EXPECT_TRUE(ZEB_VALUE(2.5) == ZEB_VALUE(2.5));
    EXPECT_FALSE(ZEB_VALUE(2.5) == ZEB_VALUE(2.6));
    // A comparison with a plain number can hold across kinds: OPEN carries no number, converts to
    // 0.0 and so equals 0.0.
    EXPECT_TRUE(open == 0.0);
    EXPECT_TRUE(open == ZEB_VALUE::OPEN);
    EXPECT_EQ(double(ZEB_VALUE(ZEB_VALUE::SHORT)), 0.0);
    EXPECT_TRUE(ZEB_VALUE(ZEB_VALUE::TRACK_HALF_VCCIO).is_track_half_vccio());
    // The text constructor ignores the blanks around the number and applies the suffix: 1.5 times
    // 1000 is 1500.
    EXPECT_EQ(ZEB_VALUE(std::string(" 1.5k ")), ZEB_VALUE(1500.0));
}

TEST(ZebSimulationSetup, UntypedSetupHasNoPredicateAndNoWaveform)
{
    const ZEB_SIMULATION_SETUP setup;
    EXPECT_EQ(setup.get_type(), ZEB_SIMULATION_TYPE_INVALID);
    EXPECT_FALSE(setup.is_aiot() || setup.is_aiop() || setup.is_ssn() || setup.is_oe() || setup.is_output_ibis() ||
                 setup.is_input_ibis() || setup.is_eye_diagram() || setup.is_parallel_oct() || setup.is_ibis());
    EXPECT_EQ(setup.get_waveform_enum(), -1);
    // A period of -1 means that none was given; the eye diagram preset is the one that fills it
    // in.
    EXPECT_EQ(setup.get_eye_diagram_period(), -1.0);
    EXPECT_EQ(setup.get_package_type(), ZEB_PACKAGE_MODEL_TYPE_5SEG);
    EXPECT_EQ(setup.get_corner(), ZEB_CORNER_NOMINAL);
    // The defaults describe a rising, enabled, switching output that is measured at the far end. A
    // set-up for a falling edge or a static sweep has to turn flags off itself.
    EXPECT_TRUE(setup.is_rise() && setup.is_enable() && setup.is_switching() && setup.eye_diagram_far_end() &&
                setup.track_measurements());
    EXPECT_FALSE(setup.save_waveforms() || setup.is_negative_terminal() || setup.is_for_netlist_key());
}

TEST(ZebSimulationSetup, WaveformOfEachTypeAndEdge)
{
    // The type picks the group of waveforms and the flags pick one within it. For the eye diagram,
    // eye_waveform comes first: when it is set, far_end chooses between the far end and the FPGA
    // pin, and when it is clear the edge decides, so a fall gives EYE_DIAGRAM_FALL. Types without
    // a waveform of their own expect INVALID.
    struct CASE {
        ZEB_SIMULATION_TYPE_ENUM type;
        bool rise, enable, eye_waveform, far_end;
        ZEB_WAVEFORM_DATA_ENUM expected;
    } cases[] = {
        {ZEB_SIMULATION_TYPE_AIOT, true, true, false, true, ZEB_WAVEFORM_DATA_RISE},
        {ZEB_SIMULATION_TYPE_AIOT, false, true, false, true, ZEB_WAVEFORM_DATA_FALL},
        {ZEB_SIMULATION_TYPE_OUTPUT_ENABLE, true, true, false, true, ZEB_WAVEFORM_DATA_ENABLE_RISE},
        {ZEB_SIMULATION_TYPE_OUTPUT_ENABLE, false, true, false, true, ZEB_WAVEFORM_DATA_ENABLE_FALL},
        // A disabled output pairs crossed.
        {ZEB_SIMULATION_TYPE_OUTPUT_ENABLE, true, false, false, true, ZEB_WAVEFORM_DATA_DISABLE_FALL},
        {ZEB_SIMULATION_TYPE_OUTPUT_ENABLE, false, false, false, true, ZEB_WAVEFORM_DATA_DISABLE_RISE},
        {ZEB_SIMULATION_TYPE_AIOP, false, true, false, true, ZEB_WAVEFORM_DATA_POWER_FALL},
        {ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, true, true, false, true, ZEB_WAVEFORM_DATA_IBIS_PULLDOWN},
        {ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP, false, true, false, true, ZEB_WAVEFORM_DATA_IBIS_PULLUP},
        {ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP, true, true, false, true, ZEB_WAVEFORM_DATA_IBIS_PWR_GND},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT, false, true, false, true, ZEB_WAVEFORM_DATA_IBIS_PWR_GND},
        {ZEB_SIMULATION_TYPE_EYE_DIAGRAM, true, true, true, true, ZEB_WAVEFORM_DATA_EYE_DIAGRAM_FAR_END},
        {ZEB_SIMULATION_TYPE_EYE_DIAGRAM, true, true, true, false, ZEB_WAVEFORM_DATA_EYE_DIAGRAM_FPGA_PIN},
        {ZEB_SIMULATION_TYPE_EYE_DIAGRAM, false, true, false, true, ZEB_WAVEFORM_DATA_EYE_DIAGRAM_FALL},
        {ZEB_SIMULATION_TYPE_SSN, true, true, false, true, ZEB_WAVEFORM_DATA_INVALID},
        {ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION, true, true, false, true, ZEB_WAVEFORM_DATA_INVALID},
    };
    for (const CASE& c : cases) {
        // A new set-up for each row keeps the flags of one case from reaching the next.
        ZEB_SIMULATION_SETUP setup(c.type);
        setup.is_rise(c.rise);
        // Enable and disable are two views of one flag, so the row's enable value goes in negated.
        setup.is_disable(!c.enable);
        setup.is_for_eye_diagram_waveform(c.eye_waveform);
        setup.eye_diagram_far_end(c.far_end);
        EXPECT_EQ(setup.get_waveform_enum(), c.expected) << c.type << " rise " << c.rise << " enable " << c.enable;
    }
}

TEST(ZebSimulationSetup, PredicatesAndBoardChoice)
{
    EXPECT_TRUE(ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_PARALLEL_OCT).is_ibis());
    // The calibration type counts as parallel OCT but not as IBIS, while the plain parallel OCT
    // type is IBIS. Neither predicate can stand in for the other.
    EXPECT_FALSE(ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION).is_ibis());
    EXPECT_FALSE(ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_EYE_DIAGRAM).is_ibis());
    EXPECT_TRUE(ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION).is_parallel_oct());
    EXPECT_TRUE(ZEB_SIMULATION_SETUP(ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP).is_ibis());

    ZEB_SIMULATION_SETUP setup(ZEB_SIMULATION_TYPE_AIOT);
    setup.use_default_board(false);
    // Refusing the default board is not only a flag: it moves the board type to USER.
    EXPECT_EQ(setup.get_board_type(), ZEB_BOARD_MODEL_TYPE_USER);
    setup.set_board_type(ZEB_BOARD_MODEL_TYPE_SSN);
    // Any choice other than the default board makes this false, here the SSN board, since the
    // answer follows from the board type.
    EXPECT_FALSE(setup.use_default_board());
    setup.set_board_type(ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT);
    // The ramp predicates also read the board type, so one call to set_board_type decides them,
    // and the fall board does not count as the rise one.
    EXPECT_TRUE(setup.is_fall_ramp_voltage_sweep_initialize());
    EXPECT_FALSE(setup.is_rise_ramp_voltage_sweep_initialize());
    // Rise and fall share one flag, so setting fall clears rise.
    setup.is_fall(true);
    EXPECT_FALSE(setup.is_rise());
}

namespace {

// Every field of a set-up, for comparing two whole.
std::vector<double> fields_of(const ZEB_SIMULATION_SETUP& s)
{
    // Enums and flags become doubles so that a single vector comparison covers them all. A field
    // added to the set-up must be added here too, or the preset comparison will not notice when it
    // differs.
    return {s.get_eye_diagram_period(), double(s.get_type()), double(s.get_board_type()), double(s.get_package_type()),
            double(s.get_corner()), double(s.is_rise()), double(s.is_enable()), double(s.is_for_slow_med_res_calc()),
            double(s.is_switching()), double(s.save_waveforms()), double(s.is_negative_terminal()),
            double(s.is_for_eye_diagram_waveform()), double(s.eye_diagram_far_end()),
            double(s.enable_netlist_serialization()), double(s.track_measurements()), double(s.is_for_netlist_key())};
}

} // namespace

TEST(ZebFactory, Presets)
{
    const ZEB_SIMULATION_SETUP enable = ZEB_FACTORY::get_output_enable_setup(true);
    ZEB_SIMULATION_SETUP disable = ZEB_FACTORY::get_output_disable_setup(true);
    EXPECT_TRUE(disable.is_disable());
    // The preset was asked for with true, as the enable preset was, yet its waveform is the fall
    // one, because a disabled output pairs crossed.
    EXPECT_EQ(disable.get_waveform_enum(), ZEB_WAVEFORM_DATA_DISABLE_FALL);
    // Only the enable flag differs.
    disable.is_enable(true);
    EXPECT_EQ(fields_of(disable), fields_of(enable));

    EXPECT_EQ(ZEB_FACTORY::get_aiot_setup(false).get_board_type(), ZEB_BOARD_MODEL_TYPE_USER);
    EXPECT_EQ(ZEB_FACTORY::get_aiop_setup(true).get_board_type(), ZEB_BOARD_MODEL_TYPE_DEFAULT);
    const ZEB_SIMULATION_SETUP eye = ZEB_FACTORY::get_eye_diagram_setup(2e-9);
    EXPECT_EQ(eye.get_eye_diagram_period(), 2e-9);
    EXPECT_EQ(eye.get_board_type(), ZEB_BOARD_MODEL_TYPE_USER);
    EXPECT_TRUE(eye.save_waveforms());
    // The IBIS presets differ from the constructor's defaults in several ways: no board, no
    // package, no switching and no measurements, but saved waveforms. The waveforms are then what
    // such a run leaves behind.
    for (const ZEB_SIMULATION_SETUP& ibis : {ZEB_FACTORY::get_output_ibis_setup(), ZEB_FACTORY::get_input_ibis_setup(),
                                             ZEB_FACTORY::get_parallel_oct_setup()}) {
        EXPECT_TRUE(ibis.is_ibis());
        EXPECT_EQ(ibis.get_board_type(), ZEB_BOARD_MODEL_TYPE_NONE);
        EXPECT_EQ(ibis.get_package_type(), ZEB_PACKAGE_MODEL_TYPE_NONE);
        EXPECT_FALSE(ibis.is_switching() || ibis.track_measurements());
        EXPECT_TRUE(ibis.save_waveforms());
    }
}
