// Measurement sets of a pin's transient simulation, the eye diagram's
// history reductions and the eye analysis, on hand-made waveforms.
#include "vrl/zeb/zeb_simulation_measurements.h"

#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl_werbo/werbo_measure_kinds.h"
#include "vrl_werbo/werbo_measure_power.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_text.h"
#include "vrl_werbo/werbo_waveform_set.h"
#include "zeb_buffer_test_support.h"

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using NAMES = std::vector<std::string>;

// Keys of the two timing parameters from which the generators take the delay thresholds: the near
// one applies to the "pin" node, the far one to "far_end".
const auto NEAR_TARGET = static_cast<WOB_VARIABLE_TYPE_ENUM>(1724);
const auto FAR_TARGET = static_cast<WOB_VARIABLE_TYPE_ENUM>(1725);

} // namespace

// A builder whose only measurement is a marker, so a test sees when and
// where the generators ask for the builder's own.
class MARKING_BUILDER : public ZEB_BUFFER_NETLIST_BUILDER {
public:
    using ZEB_BUFFER_NETLIST_BUILDER::ZEB_BUFFER_NETLIST_BUILDER;
    // The tests only ask which measurements are generated, so no buffer is ever built and both
    // netlist methods stay empty.
    void build_buffer_netlist(const ZEB_SIMULATION_SETUP*, const PAK_PIN*, WERBO_WAVSIM_NETLIST*, WERBO_NODE*,
                              WERBO_NODE*, WERBO_NODE*, WERBO_NODE*, std::string, double) override
    {
    }
    void build_true_differential_buffer_netlist(const ZEB_SIMULATION_SETUP*, const PAK_PIN*, WERBO_WAVSIM_NETLIST*,
                                                WERBO_NODE*, WERBO_NODE*, WERBO_NODE*, WERBO_NODE*, WERBO_NODE*,
                                                std::string, double) override
    {
    }
    double get_true_differential_predriver_delay(const ZEB_SIMULATION_SETUP*, const PAK_PIN*) override { return 0; }
    double get_single_ended_predriver_delay(const ZEB_SIMULATION_SETUP*, const PAK_PIN*) override { return 0; }
    // Returning 0 V does not disturb the expected thresholds: the single-ended generator is handed
    // its 1.2 V supply as an argument, and the differential "half vccio" threshold is a difference
    // of 0 V.
    double get_supply_voltage(const PAK_PIN*, int, DEV_POWER_SUPPLY_ENUM) override { return 0; }
    double get_supply_voltage(const PAK_PIN*, DEV_POWER_SUPPLY_ENUM) override { return 0; }
    double get_termination_voltage(const PAK_PIN*) override { return 0; }
    void load_models_once() override {}
    ZEB_MICRO_TNODES_DAG* get_micro_tnodes_dag() override { return nullptr; }
    void generate_measurements(const ZEB_SIMULATION_SETUP*, const PAK_PIN*, WERBO_WAVSIM_NETLIST*,
                               WERBO_MEASUREMENT_SET* measurements) override
    {
        // The kind is the same as that of the generators' own "forever" measurement; the name
        // "builder" tells the two apart in the lists. The set receives the raw pointer and nothing
        // here deletes it.
        measurements->add_measurement(new WERBO_MEASURE_FOREVER, "builder");
    }
};

// Holds what one generator call needs: a pin with thresholds, an empty netlist and the marking
// builder. Tests change the pin or a switch, call single_ended() or differential() and compare the
// names or the serialized configuration of the returned set.
class ZebMeasurementsTest : public ZebBufferTest {
protected:
    void SetUp() override
    {
        // The base must be set up first, because the pin and the model used below come from it.
        ZebBufferTest::SetUp();
        m_pin = pin();
        // Gives every test valid thresholds at both ends. With the 1.2 V supply they resolve to
        // 0.6 V in single-ended sets.
        targets("half vccio", "half vccio");
        m_marking = std::make_unique<MARKING_BUILDER>(m_model.get());
    }
    void TearDown() override
    {
        // The builder was constructed on a plain pointer to the fixture's model, so it goes before
        // the base tears down.
        m_marking.reset();
        ZebBufferTest::TearDown();
    }

    void targets(const std::string& near_end, const std::string& far_end)
    {
        // Both edges get the same thresholds, so a test can switch between rising and falling
        // set-ups without setting them again.
        for (bool rise : {true, false}) {
            m_pin->set_output_io_timing_parameter(NEAR_TARGET, near_end, rise);
            m_pin->set_output_io_timing_parameter(FAR_TARGET, far_end, rise);
        }
    }

    std::unique_ptr<WERBO_MEASUREMENT_SET> single_ended(const ZEB_SIMULATION_SETUP& setup,
                                                        const ZEB_SIMULATION_RESULTS_BODY* reference = nullptr)
    {
        // The generator returns a plain pointer that the caller owns. The 1.2 is the supply in
        // volts from which half-VCCIO thresholds and bump delays are worked out; a null reference
        // leaves the levels to be named instead of computed.
        return std::unique_ptr<WERBO_MEASUREMENT_SET>(
            zeb_generate_single_ended_measurements(&setup, m_pin, &m_netlist, m_marking.get(), 1.2, reference));
    }
    std::unique_ptr<WERBO_MEASUREMENT_SET> differential(const ZEB_SIMULATION_SETUP& setup,
                                                        const ZEB_SIMULATION_RESULTS_BODY* reference = nullptr)
    {
        // There is no supply argument here, since differential thresholds are voltages between the
        // two legs of the pair.
        return std::unique_ptr<WERBO_MEASUREMENT_SET>(
            zeb_generate_differential_measurements(&setup, m_pin, &m_netlist, m_marking.get(), reference));
    }

    ZEB_TEST_PIN* m_pin = nullptr;
    // A member rather than a local of the helpers, because measurements keep pointers to its
    // nodes: the power measurement hands out its supply nodes after the generator has returned.
    WERBO_WAVSIM_NETLIST m_netlist;
    std::unique_ptr<MARKING_BUILDER> m_marking;
};

namespace {

ZEB_SIMULATION_SETUP
zeb_simulation_measurements_setup_of(ZEB_SIMULATION_TYPE_ENUM type, bool rise, ZEB_BOARD_MODEL_TYPE_ENUM board = ZEB_BOARD_MODEL_TYPE_DEFAULT)
{
    // The board type matters as much as the edge: the ramp boards cut a single-ended set down to
    // the delays.
    ZEB_SIMULATION_SETUP setup(type);
    setup.is_rise(rise);
    setup.set_board_type(board);
    return setup;
}

NAMES names_of(const WERBO_MEASUREMENT_SET& set)
{
    NAMES names;
    // Names are kept in the order of the set, so the comparisons fix the order of generation and
    // not just the contents.
    for (int i = 0; i < set.get_number_of_measurements(); ++i) names.push_back(set.get_name_by_index(i));
    return names;
}

// "kind configuration" of a named measurement, as the netlist key holds it.
std::string config_of(const WERBO_MEASUREMENT_SET& set, const std::string& name)
{
    const WERBO_MEASUREMENT* m = set.get_measurement(name);
    // A missing measurement turns into readable text, so the comparison fails with a clear message
    // instead of following a null pointer.
    if (m == nullptr) return "(none)";
    std::string tokens = m->get_kind();
    // Appends to the kind already in the string, which gives one line of tokens such as "min pin".
    m->serialize(tokens);
    return tokens;
}

// Expected numbers go through the engine's own formatter because the configurations are compared
// as text, where a differing last digit would fail.
std::string v(double value) { return werbo_format_value(value); }

// One measurement's expected configuration for a set-up, with or without
// reference results.
struct CONFIG_CASE {
    // Both pointers refer to locals of the test, which must outlive the table. A null reference
    // stands for a set-up without reference results.
    const ZEB_SIMULATION_SETUP* setup;
    const ZEB_SIMULATION_RESULTS_BODY* reference;
    const char* name;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const CONFIG_CASE& c)
{
    // Lets a failed expectation name the measurement, the edge and whether a reference was used,
    // since many rows share one loop.
    return out << c.name << (c.setup->is_rise() ? " rise" : " fall") << (c.reference ? " with reference" : "");
}

TEST_F(ZebMeasurementsTest, SingleEndedSetsFollowTypeBoardEdgeAndSwitches)
{
    const NAMES DELAYS = {"near_end_delay", "far_end_delay"};
    const NAMES FALLING_AIOT = {"near_end_delay",
                                "far_end_delay",
                                "far_end_monotonic",
                                "near_end_monotonic",
                                "near_end_transition_time",
                                "far_end_transition_time",
                                "near_end_min_voltage",
                                "far_end_min_voltage",
                                "near_end_ringback_voltage",
                                "far_end_ringback_voltage"};
    NAMES rising_aiot = FALLING_AIOT;
    // Slots 6 and 7 are the two extreme voltages, and they are the sole difference between the
    // edges. If the falling list is reordered, these indexes must move with it.
    rising_aiot[6] = "near_end_max_voltage";
    rising_aiot[7] = "far_end_max_voltage";
    auto with = [](NAMES head, const NAMES& tail) {
        // The head is taken by value, so the shared lists stay unchanged for the other rows.
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The rows vary type, edge, board and the two switches. A ramp board used with its own edge
    // leaves the delays alone; AIOP adds power to them; output enable adds nothing. Dumping all
    // nodes appends the builder's own measurement first and the two bump delays after it.
    struct CASE {
        ZEB_SIMULATION_TYPE_ENUM type;
        bool rise;
        ZEB_BOARD_MODEL_TYPE_ENUM board;
        bool forever;
        bool dump_all_nodes;
        NAMES expected;
    } cases[] = {
        {ZEB_SIMULATION_TYPE_AIOT, false, ZEB_BOARD_MODEL_TYPE_DEFAULT, true, false, with({"forever"}, FALLING_AIOT)},
        {ZEB_SIMULATION_TYPE_AIOT, true, ZEB_BOARD_MODEL_TYPE_USER, true, false, with({"forever"}, rising_aiot)},
        {ZEB_SIMULATION_TYPE_AIOT, false, ZEB_BOARD_MODEL_TYPE_DEFAULT, false, false, FALLING_AIOT},
        {ZEB_SIMULATION_TYPE_AIOT, true, ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT, true, false,
         with({"forever"}, DELAYS)},
        {ZEB_SIMULATION_TYPE_AIOT, false, ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT, true, false,
         with({"forever"}, DELAYS)},
        {ZEB_SIMULATION_TYPE_AIOP, true, ZEB_BOARD_MODEL_TYPE_DEFAULT, true, false,
         with(with({"forever"}, DELAYS), {"power"})},
        {ZEB_SIMULATION_TYPE_OUTPUT_ENABLE, true, ZEB_BOARD_MODEL_TYPE_DEFAULT, false, false, DELAYS},
        {ZEB_SIMULATION_TYPE_AIOP, false, ZEB_BOARD_MODEL_TYPE_DEFAULT, false, true,
         with(DELAYS, {"power", "builder", "delay_bump", "delay_pin"})},
    };
    for (const CASE& c : cases) {
        // Both switches are written for each row, on or off, because the previous row's values
        // would otherwise carry over.
        cfg_set_value("zeb_enable_forever_measurement", c.forever ? "on" : "off");
        cfg_set_value("zeb_dump_all_nodes", c.dump_all_nodes ? "on" : "off");
        EXPECT_EQ(names_of(*single_ended(zeb_simulation_measurements_setup_of(c.type, c.rise, c.board))), c.expected)
            << c.type << (c.rise ? " rise" : " fall") << " board " << c.board;
    }
}

TEST_F(ZebMeasurementsTest, SingleEndedLevelsAreNumbersWithReferenceResultsAndNamesWithout)
{
    // Both ends swing by 1 V, but the far end sits 0.2 V higher. A generator that took the levels
    // of the wrong end would thus give different numbers.
    ZEB_SIMULATION_RESULTS_BODY reference;
    reference.set_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN, 0.0);
    reference.set_double_data(ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN, 1.0);
    reference.set_double_data(ZEB_DOUBLE_DATA_VOL_AT_FAR_END, 0.2);
    reference.set_double_data(ZEB_DOUBLE_DATA_VOH_AT_FAR_END, 1.2);
    const ZEB_SIMULATION_SETUP fall = zeb_simulation_measurements_setup_of(ZEB_SIMULATION_TYPE_AIOT, false);
    const ZEB_SIMULATION_SETUP rise = zeb_simulation_measurements_setup_of(ZEB_SIMULATION_TYPE_AIOT, true);

    // Every time measurement: edge 0, first crossing, no delay.
    const std::string at = " 1 0 " + v(0.0);
    // A caret marks a level left to the engine by name; with reference results a number takes its
    // place. For the far end, 10 % is 0.9 x 0.2 + 0.1 x 1.2 = 0.3 V and 90 % is 1.1 V. Transition
    // times swap the two levels with the edge, while the monotonic check lists the low one first
    // on both. Ringback uses the level the edge settles towards: 10 % when falling, 90 % when
    // rising.
    const CONFIG_CASE cases[] = {
        // Half-VCCIO targets at 0.5 x 1.2 V.
        {&fall, nullptr, "near_end_delay", "time trig - - targ pin - " + v(0.6) + at},
        {&fall, nullptr, "far_end_delay", "time trig - - targ far_end - " + v(0.6) + at},
        // Falling transitions run from 90 % to 10 %; rising ones the other way.
        {&fall, nullptr, "near_end_transition_time", "time trig pin - ^ne90" + at + " targ pin - ^ne10" + at},
        {&rise, nullptr, "far_end_transition_time", "time trig far_end - ^fe10" + at + " targ far_end - ^fe90" + at},
        {&fall, &reference, "far_end_transition_time",
         "time trig far_end - " + v(0.1 * 0.2 + 0.9 * 1.2) + at + " targ far_end - " + v(0.9 * 0.2 + 0.1 * 1.2) + at},
        {&fall, nullptr, "far_end_monotonic", "monotonic far_end - ^fe10 ^fe90"},
        {&rise, &reference, "near_end_monotonic", "monotonic pin - " + v(0.1) + " " + v(0.9)},
        {&fall, nullptr, "near_end_min_voltage", "min pin"},
        {&rise, nullptr, "far_end_max_voltage", "max far_end"},
        {&fall, nullptr, "near_end_ringback_voltage", "ringback pin ^ne10"},
        {&rise, &reference, "far_end_ringback_voltage", "ringback far_end " + v(0.1 * 0.2 + 0.9 * 1.2)},
    };
    for (const CONFIG_CASE& c : cases)
        EXPECT_EQ(config_of(*single_ended(*c.setup, c.reference), c.name), c.expected) << c;

    // Half-signal-swing targets: the engine's "hss" without a reference, the
    // reference's mid level with one; numeric targets as they are.
    targets("half signal swing", "0.75");
    EXPECT_EQ(config_of(*single_ended(fall), "near_end_delay"), "time trig - - targ pin - ^hss" + at);
    // The reference levels at the pin are 0 V and 1 V, so the middle of the swing is 0.5 V.
    EXPECT_EQ(config_of(*single_ended(fall, &reference), "near_end_delay"), "time trig - - targ pin - " + v(0.5) + at);
    // The reference must not touch a numeric threshold: the far end's middle would be (0.2 + 1.2)
    // / 2 = 0.7 V, yet 0.75 V is kept.
    EXPECT_EQ(config_of(*single_ended(fall, &reference), "far_end_delay"),
              "time trig - - targ far_end - " + v(0.75) + at);

    // The bump delays: half VCCIO, or VCCIO / 1.333 for pseudo-open-drain.
    cfg_set_on("zeb_dump_all_nodes");
    // The bump delay is taken at "pad", the die side of the package, and ignores the thresholds
    // set above: half of 1.2 V is 0.6 V.
    EXPECT_EQ(config_of(*single_ended(fall), "delay_bump"), "time trig - - targ pad - " + v(0.6) + at);
    // Set after the previous check because it moves the threshold from 0.6 V to 1.2 / 1.333, about
    // 0.9 V.
    m_pin->pseudo_open_drain = true;
    EXPECT_EQ(config_of(*single_ended(fall), "delay_pin"), "time trig - - targ pin - " + v(1.2 / 1.333) + at);
}

TEST_F(ZebMeasurementsTest, DifferentialSetsUseThePairsAndTheEdge)
{
    // Only the levels at the pin are given, so the rows that use this reference look at near-end
    // measurements alone.
    ZEB_SIMULATION_RESULTS_BODY reference;
    reference.set_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN, 0.2);
    reference.set_double_data(ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN, 1.0);
    // With this board a single-ended set would shrink to the delays. The differential set has to
    // stay complete, which the first list shows.
    const ZEB_SIMULATION_SETUP rise =
        zeb_simulation_measurements_setup_of(ZEB_SIMULATION_TYPE_AIOT, true, ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT);
    const ZEB_SIMULATION_SETUP fall = zeb_simulation_measurements_setup_of(ZEB_SIMULATION_TYPE_AIOT, false);

    cfg_set_on("zeb_dump_all_nodes");
    // Unlike the single-ended sets, one edge measures both maximum and minimum at each end, and a
    // single "bump_delay" follows the builder's measurement.
    EXPECT_EQ(names_of(*differential(rise)),
              (NAMES{"forever", "near_end_delay", "far_end_delay", "near_end_transition_time",
                     "far_end_transition_time", "near_end_max_voltage", "near_end_min_voltage", "far_end_max_voltage",
                     "far_end_min_voltage", "near_end_monotonic", "far_end_monotonic", "builder", "bump_delay"}))
        << "any board, no ringback";
    // Has to be off again before the AIOP list, which would otherwise gain the builder's
    // measurement and the bump delay.
    cfg_set_off("zeb_dump_all_nodes");
    EXPECT_EQ(names_of(*differential(zeb_simulation_measurements_setup_of(ZEB_SIMULATION_TYPE_AIOP, false))),
              (NAMES{"forever", "near_end_delay", "far_end_delay", "power"}));

    // Gives the two ends different thresholds: "half vccio" becomes 0 V, the point where the two
    // legs cross, and 0.1 is used as the differential voltage itself.
    targets("half vccio", "0.1");
    // The middle number tells the edge: 0 for rising and 1 for falling. Single-ended measurements
    // write 0 for either edge, so these two strings can't be shared with them.
    const std::string rising = " 1 0 " + v(0.0);
    const std::string falling = " 1 1 " + v(0.0);
    // Differential 10 % and 90 % of a 0.8 V swing: -0.64 V and 0.64 V.
    const std::string low = v(0.9 * -0.8 + 0.1 * 0.8);
    const std::string high = v(0.1 * -0.8 + 0.9 * 0.8);
    // The maximum is read on the leg that goes up: "pin" on a rising edge and "pinb" on a falling
    // one. The minimum takes the other leg, hence "far_end" when falling. A falling transition
    // starts at the high level, whereas the monotonic check names the low level first.
    const CONFIG_CASE cases[] = {
        {&rise, nullptr, "near_end_delay", "difftime trig - - targ pin pinb " + v(0.0) + rising},
        {&fall, nullptr, "far_end_delay", "difftime trig - - targ far_end far_endb " + v(0.1) + falling},
        {&fall, &reference, "near_end_transition_time",
         "difftime trig pin pinb " + high + falling + " targ pin pinb " + low + falling},
        {&rise, nullptr, "far_end_transition_time",
         "difftime trig far_end far_endb ^fe10" + rising + " targ far_end far_endb ^fe90" + rising},
        {&rise, nullptr, "near_end_max_voltage", "max pin"},
        {&fall, nullptr, "near_end_max_voltage", "max pinb"},
        {&fall, nullptr, "far_end_min_voltage", "min far_end"},
        {&rise, &reference, "near_end_monotonic", "diffmonotonic pin pinb " + low + " " + high},
    };
    for (const CONFIG_CASE& c : cases)
        EXPECT_EQ(config_of(*differential(*c.setup, c.reference), c.name), c.expected) << c;
}

TEST_F(ZebMeasurementsTest, PowerTracksTheSuppliesAndBadArgumentsAreInternalErrors)
{
    std::unique_ptr<WERBO_MEASUREMENT_SET> set = single_ended(zeb_simulation_measurements_setup_of(ZEB_SIMULATION_TYPE_AIOP, true));
    // The cast gives null both when there is no "power" measurement and when it is of another
    // kind, and the assertion stops the test before the pointer is used.
    const auto* power = dynamic_cast<const WERBO_MEASURE_POWER*>(set->get_measurement("power"));
    ASSERT_NE(power, nullptr);
    NAMES supplies;
    for (const WERBO_NODE* node : power->get_supply_nodes()) supplies.push_back(node->get_name());
    // Whether a pre-driver supply is tracked depends on the device built for, so the expected list
    // is chosen at run time.
    EXPECT_EQ(supplies, ZEB_BUFFER_NETLIST_BUILDER::has_vccpd() ? (NAMES{"vccn", "vccpd"}) : (NAMES{"vccn"}));

    // Valid in itself, so that the error in the calls using it comes from the argument under test.
    // The builder is null there too, yet the error must name the pin or the netlist.
    const ZEB_SIMULATION_SETUP setup = zeb_simulation_measurements_setup_of(ZEB_SIMULATION_TYPE_AIOT, true);
    EXPECT_EQ(zeb_internal_error_of(
                  [&] { zeb_generate_single_ended_measurements(nullptr, m_pin, &m_netlist, nullptr, 1.2, nullptr); }),
              "setup != NULL");
    EXPECT_EQ(zeb_internal_error_of(
                  [&] { zeb_generate_differential_measurements(&setup, nullptr, &m_netlist, nullptr, nullptr); }),
              "pin_config != NULL");
    EXPECT_EQ(zeb_internal_error_of(
                  [&] { zeb_generate_single_ended_measurements(&setup, m_pin, nullptr, nullptr, 1.2, nullptr); }),
              "netlist != NULL");
    // "open" is neither one of the tracking words nor a number, and the far threshold stays valid,
    // so the message has to name the near one.
    targets("open", "half vccio");
    EXPECT_EQ(zeb_internal_error_of([&] { single_ended(setup); }),
              "near_target_voltage.is_track_half_vccio() || "
              "near_target_voltage.is_track_half_signal_swing() || "
              "near_target_voltage.is_double()");
    // Now the near threshold is good and the far one isn't. The differential generator applies the
    // same rule, and the message changes to the far name.
    targets("half vccio", "no number");
    EXPECT_EQ(zeb_internal_error_of([&] { differential(setup); }), "far_target_voltage.is_track_half_vccio() || "
                                                                   "far_target_voltage.is_track_half_signal_swing() || "
                                                                   "far_target_voltage.is_double()");
}

TEST(ZebEyeHistory, ReductionsFoldTheBitHistories)
{
    using SEQ = std::vector<float>;
    // One row holds the two sampled histories and the four expected results, minimum and maximum
    // after a 0 and after a 1.
    struct CASE {
        SEQ a;
        SEQ b;
        float bit0_min, bit0_max, bit1_min, bit1_max;
    } cases[] = {
        // Two values: the start values a1 - b0, a1 - b0, min(a0, a1), max(a0,
        // a1).
        {{2, 5}, {3, 7}, 2, 2, 2, 5},
        {{0, 1, 0, 1}, {0, 0, 1, 0}, 0, 1, 0, 1},
        // A settled step: bit 0 histories come back to 0, bit 1 ones stay 1.
        {{0, 1, 1, 1}, {0, 1, 1, 1}, 0, 1, 0, 1},
        {{1, 1, 1}, {1, 1, 1}, 0, 0, 1, 1},
        // Ringing. Bit 0 minimum: M = 1 - 0.5, S = -0.5; then M = min(0.5,
        // -0.5 + 0.75), S = min(-0.5, -1, 0.25 - 1); then M = min(0.25, -1 + 1).
        {{0.25f, 1, 0.75f, 1}, {0.5f, 0.5f, 1, 1}, 0, 0.5f, 0.25f, 1},
    };
    // The four reductions run on the same pair. In the ringing row the minimum after a 0 ends at
    // 0, and the same steps with max in place of min keep it at 0.5: first max(0.5, -0.5 + 0.75),
    // then max(0.5, -0.5 + 1).
    for (const CASE& c : cases) {
        EXPECT_FLOAT_EQ(zeb_get_bit0_history_min(c.a, c.b), c.bit0_min) << ::testing::PrintToString(c.a);
        EXPECT_FLOAT_EQ(zeb_get_bit0_history_max(c.a, c.b), c.bit0_max) << ::testing::PrintToString(c.a);
        EXPECT_FLOAT_EQ(zeb_get_bit1_history_min(c.a, c.b), c.bit1_min) << ::testing::PrintToString(c.a);
        EXPECT_FLOAT_EQ(zeb_get_bit1_history_max(c.a, c.b), c.bit1_max) << ::testing::PrintToString(c.a);
    }
    // One value each: the lengths agree but there is no second value to start from, so the first
    // half of the condition fails.
    EXPECT_EQ(zeb_internal_error_of([] { zeb_get_bit0_history_max({1}, {1}); }),
              "a.size() >= 2 && a.size() == b.size()");
    // Here both are long enough but differ in length, which fails the second half of the same
    // condition.
    EXPECT_EQ(zeb_internal_error_of([] {
                  zeb_get_bit1_history_min({1, 2, 3}, {1, 2});
              }),
              "a.size() >= 2 && a.size() == b.size()");
}

// Unit responses sampled every 5 ps: the rise from VOL = 0 to VOH = 1 and
// the fall from 1 to 0, on "pin" (and "far_end" when given).
std::unique_ptr<WERBO_WAVSIM_WAVEFORM_SET> response(const std::vector<float>& pin,
                                                    const std::vector<float>& far_end = {})
{
    auto set = std::make_unique<WERBO_WAVSIM_WAVEFORM_SET>();
    // Builds a time axis for each waveform from its own length, so two nodes line up when they are
    // given the same number of samples.
    auto add = [&](const std::vector<float>& values, const char* name) {
        std::vector<float> times;
        // Sample i lies at i x 5 ps, the same step as the phases of the eye; sample 4 is at 20 ps.
        for (size_t i = 0; i < values.size(); ++i) times.push_back(static_cast<float>(5e-12 * i));
        set->add_waveform_to_set(times, values, name);
    };
    add(pin, "pin");
    // Leaving the far end out gives a set without that node, which the test of missing waveforms
    // relies on.
    if (!far_end.empty()) add(far_end, "far_end");
    return set;
}

std::vector<float> inverted(std::vector<float> values)
{
    // Mirrors the rise around 0.5 V, so both edges cross the middle of the swing at the same
    // sample and the eye is symmetric.
    for (float& x : values) x = 1.0f - x;
    return values;
}

TEST(ZebEyeDiagram, HeightAndWidthOfSyntheticResponses)
{
    // Seven samples are two periods of three plus one, so each phase finds at least two bits, the
    // least that the history reductions accept. The dips keep the same rule with 11 samples for a
    // period of 5 and 17 for a period of 8.
    const std::vector<float> STEP = {0, 1, 1, 1, 1, 1, 1};
    // A rise that dips back to 0.25 V one period and a phase later.
    const std::vector<float> DIP = {0, 1, 1, 1, 0.25f, 1, 1, 1, 1, 1, 1};
    // The dip at sample 6 falls on phase 6 of an 8 phase period, after the best phase, and the
    // response is back at 1 V on the next sample.
    const std::vector<float> LATE_DIP = {0, 1, 1, 1, 1, 1, 0.25f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Times are in seconds and heights in volts. The number of phases is the length of the series'
    // axis, normally the period divided by 5 ps, so 15 ps gives 3.
    struct CASE {
        const char* what;
        std::vector<float> rise;
        double period;
        double height, best_time, width;
        size_t phases;
    } cases[] = {
        // Phase 0 mixes the start of the edge with settled bits; from phase
        // 1 on every 1 is at 1 V and every 0 at 0 V: the full swing opens
        // at 5 ps. The four series that switch cross 0.5 V between phases 0
        // and 1 (time 0), before the best phase: width 15 - 0 ps.
        {"step", STEP, 15e-12, 1.0, 5e-12, 15e-12, 3},
        {"delayed step", {0, 0, 0, 1, 1, 1, 1, 1, 1}, 15e-12, 1.0, 5e-12, 15e-12, 3},
        // At phase 4 the dip brings the rising and held ones to 0.25 V:
        // three series cross at 15 ps, after the best phase; the eye is open
        // from 0 to 15 ps.
        {"dip", DIP, 25e-12, 1.0, 5e-12, 15e-12, 5},
        // Crossings on both sides of the best phase (5 ps): the switching
        // series cross at 0 ps, and the dip at phase 6 pulls three of them
        // across between phases 5 and 6 (25 ps) and back (30 ps). The eye
        // is open from the last crossing before to the first after:
        // 25 - 0 = 25 ps of the 40 ps period, not the 40 - 25 = 15 ps the
        // crossings leave outside it.
        {"late dip", LATE_DIP, 40e-12, 1.0, 5e-12, 25e-12, 8},
        // Period 20 ps but 5 samples: phase 0 has two bits, phase 1 only
        // one, so the analysis ends after phase 0, which never opens.
        {"short", {0, 1, 1, 1, 1}, 20e-12, 0.0, 0.0, 0.0, 1},
        // Under 5 ps there is no phase at all.
        {"period under a step", STEP, 4.9e-12, 0.0, 0.0, 0.0, 0},
    };
    for (const CASE& c : cases) {
        const auto rise = response(c.rise);
        // The fall is derived from the rise, so a row needs just one response.
        const auto fall = response(inverted(c.rise));
        // The arguments after the two sets pick the pin rather than the far end, then give VOH,
        // VOL and the period.
        std::optional<ZEB_EYE_DIAGRAM> eye = zeb_analyse_eye_diagram(rise.get(), fall.get(), false, 1.0, 0.0, c.period);
        // A closed eye still counts as a result: the last two rows return zero height and width
        // rather than an empty optional.
        ASSERT_TRUE(eye.has_value()) << c.what;
        EXPECT_NEAR(eye->height, c.height, 1e-6) << c.what;
        // A tolerance of 0.001 ps is far below the 5 ps step, so being one phase off can't pass.
        EXPECT_NEAR(eye->best_time, c.best_time, 1e-15) << c.what;
        EXPECT_NEAR(eye->width, c.width, 1e-15) << c.what;
        ASSERT_NE(eye->series, nullptr);
        // The eight series must exist even when there is no phase, as with the 4.9 ps period,
        // where their common axis is empty.
        ASSERT_EQ(eye->series->get_number_of_traced_waveforms(), 8) << c.what;
        EXPECT_EQ(eye->series->get_time_array().size(), c.phases) << c.what;
    }
}

TEST(ZebEyeDiagram, SeriesNodeChoiceAndMissingWaveforms)
{
    // The far end is a clean step, the pin never moves.
    const std::vector<float> flat(7, 0.0f);
    const std::vector<float> step = {0, 1, 1, 1, 1, 1, 1};
    // The pin is stuck at 0 V in the rise set and at 1 V in the fall set, while the far end
    // switches. Reading the wrong node would turn the open eye into a closed one or the other way
    // round.
    const auto rise = response(flat, step);
    const auto fall = response(inverted(flat), inverted(step));
    std::optional<ZEB_EYE_DIAGRAM> far = zeb_analyse_eye_diagram(rise.get(), fall.get(), true, 1.0, 0.0, 15e-12);
    ASSERT_TRUE(far.has_value());
    EXPECT_FLOAT_EQ(far->height, 1.0);
    std::optional<ZEB_EYE_DIAGRAM> near = zeb_analyse_eye_diagram(rise.get(), fall.get(), false, 1.0, 0.0, 15e-12);
    ASSERT_TRUE(near.has_value());
    // A node that never moves gives a height of 0 but is still analysed, unlike a missing node.
    EXPECT_EQ(near->height, 0.0);

    // The series by name, on the phase axis: the held ones of the step.
    const WERBO_WAVSIM_WAVEFORM_SET& series = *far->series;
    // The order is checked by trace id, so code that reads the series by position depends on it as
    // well as on the names.
    const char* const NAMES_IN_ORDER[] = {"prev_bit0_rise_min", "prev_bit0_rise_max", "prev_bit0_hold_min",
                                          "prev_bit0_hold_max", "prev_bit1_fall_min", "prev_bit1_fall_max",
                                          "prev_bit1_hold_min", "prev_bit1_hold_max"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(series.get_name_by_trace_id(i), NAMES_IN_ORDER[i]);
    // Phase 0 includes the first sample, still at 0 V, so the lowest held one starts at 0. Phases
    // 1 and 2 see settled bits at 1 V.
    EXPECT_EQ(series.get_waveform_by_id(series.get_trace_id_by_name("prev_bit1_hold_min")),
              (std::vector<float>{0, 1, 1}));
    // Three phases lie at 0, 5 and 10 ps, so the axis ends one step short of the 15 ps period.
    EXPECT_NEAR(series.get_end_time(), 10e-12, 1e-18);

    // Without either set, or without the node, nothing is analysed.
    EXPECT_FALSE(zeb_analyse_eye_diagram(nullptr, fall.get(), true, 1.0, 0.0, 15e-12).has_value());
    EXPECT_FALSE(zeb_analyse_eye_diagram(rise.get(), nullptr, true, 1.0, 0.0, 15e-12).has_value());
    // The fall set does have the far end; one set without the chosen node is enough to give no
    // result.
    const auto pin_only = response(step);
    EXPECT_FALSE(zeb_analyse_eye_diagram(pin_only.get(), fall.get(), true, 1.0, 0.0, 15e-12).has_value());

    // The dump: CSDF every 10 ps to the end of the series.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    zeb_write_eye_diagram_dump(file, series);
    // A stream that was written has to be repositioned before it is read, and the text starts at
    // the beginning.
    std::rewind(file);
    std::string text;
    // The character is held as an int so that EOF stays distinct from any byte, and converted only
    // once it is known to be one.
    for (int ch = std::fgetc(file); ch != EOF; ch = std::fgetc(file)) text += static_cast<char>(ch);
    // Closing also removes the temporary file, so nothing is left behind.
    std::fclose(file);
    EXPECT_NE(text.find("prev_bit1_hold_max"), std::string::npos);
    size_t records = 0;
    for (size_t at = text.find("#C"); at != std::string::npos; at = text.find("#C", at + 1)) ++records;
    // The series end at 10 ps, so steps of 10 ps give records at 0 and 10 ps. The phase at 5 ps is
    // skipped, which makes two records for three phases.
    EXPECT_EQ(records, 2u) << text;
}

} // namespace
