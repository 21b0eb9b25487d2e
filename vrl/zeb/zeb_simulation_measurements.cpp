/*
 * Builds the list of quantities a transient run has to measure, and reduces a pin's rise and fall
 * responses to a worst-case eye. The two generators share a start (argument checks, target
 * voltages, the optional "forever" entry), then add delays, then either waveform-quality or power
 * measurements by the kind of set-up, and last the builder's debug entries. Thresholds are volts
 * when reference results exist and engine level names otherwise. The eye analysis samples both
 * responses on one time grid, folds the bit history at each phase of the period with the sequence
 * reductions, and takes height and width from the resulting bounds. The sets, the eye and its
 * series go to the caller.
 */
#include "vrl/zeb/zeb_simulation_measurements.h"

#include "kfm_cfg_ini/cfg_ini_switch.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_werbo/werbo_measure_kinds.h"
#include "vrl_werbo/werbo_measure_power.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_types.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// These are operations of the simulation interface: its internal errors
// name its source.
constexpr const char* ZEB_SIMULATION_MEASUREMENTS_SOURCE = "vrl/zeb/zeb_simulation_interface";

// Board-trace assignments holding the output timing target voltages.
const WOB_VARIABLE_TYPE_ENUM NEAR_END_TARGET_VOLTAGE = static_cast<WOB_VARIABLE_TYPE_ENUM>(1724);
const WOB_VARIABLE_TYPE_ENUM FAR_END_TARGET_VOLTAGE = static_cast<WOB_VARIABLE_TYPE_ENUM>(1725);

// The delay and transition measurements look at the first crossing of their level, so later
// ringing through the same threshold doesn't move the result.
const int FIRST_CROSSING = 1;

// A threshold: volts, or a level name the engine resolves from the run.
using LEVEL = WERBO_LEVEL;

// The engine has separate overloads for a level name and for volts. This helper and the four like
// it make that choice in one place, so the generators can pass a LEVEL without knowing which kind
// it is.
void set_target(WERBO_MEASURE_TIME* m, WERBO_NODE* node, const LEVEL& level, int edge)
{
    if (level.named)
        m->set_target(node, level.name, FIRST_CROSSING, edge, 0.0);
    else
        m->set_target(node, level.value, FIRST_CROSSING, edge, 0.0);
}

void set_trigger(WERBO_MEASURE_TIME* m, WERBO_NODE* node, const LEVEL& level, int edge)
{
    if (level.named)
        m->set_trigger(node, level.name, FIRST_CROSSING, edge, 0.0);
    else
        m->set_trigger(node, level.value, FIRST_CROSSING, edge, 0.0);
}

// Same choice for a pair of nodes: the level is compared with the voltage between them, which is
// why differential levels may be negative.
void set_target(WERBO_MEASURE_DIFFERENTIAL_TIME* m, WERBO_NODE* p, WERBO_NODE* n, const LEVEL& level, int edge)
{
    if (level.named)
        m->set_target(p, n, level.name, FIRST_CROSSING, edge, 0.0);
    else
        m->set_target(p, n, level.value, FIRST_CROSSING, edge, 0.0);
}

void set_trigger(WERBO_MEASURE_DIFFERENTIAL_TIME* m, WERBO_NODE* p, WERBO_NODE* n, const LEVEL& level, int edge)
{
    if (level.named)
        m->set_trigger(p, n, level.name, FIRST_CROSSING, edge, 0.0);
    else
        m->set_trigger(p, n, level.value, FIRST_CROSSING, edge, 0.0);
}

// The kind is decided by the low level alone. That holds because levels_of gives either two names
// or two numbers; a mixed pair would pass an unset name or value.
void set_range(WERBO_MEASURE_MONOTONIC* m, const LEVEL& low, const LEVEL& high)
{
    if (low.named)
        m->set_voltage_range(low.name, high.name);
    else
        m->set_voltage_range(low.value, high.value);
}

void set_threshold(WERBO_MEASURE_RINGBACK_VOLTAGE* m, const LEVEL& level)
{
    if (level.named)
        m->set_threshold(level.name);
    else
        m->set_threshold(level.value);
}

// The 10 % and 90 % levels of one end of the pin: numbers from the
// reference's VOL and VOH there, else the engine's names ("ne10", "fe90").
struct END {
    const char* node;
    const char* complement;
    const char* prefix; // "near" or "far"
    const char* level_prefix;
    // Keys under which reference results keep this end's low and high levels. They must belong to
    // the same end as the node names, or the thresholds would be taken from the other end's swing.
    ZEB_DOUBLE_DATA_ENUM vol;
    ZEB_DOUBLE_DATA_ENUM voh;
    // Selects which output timing parameter of the pin gives the delay threshold at this end.
    WOB_VARIABLE_TYPE_ENUM target;
};

const END NEAR_END = {"pin",
                      "pinb",
                      "near",
                      "ne",
                      ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN,
                      ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN,
                      NEAR_END_TARGET_VOLTAGE};
const END FAR_END = {"far_end",
                     "far_endb",
                     "far",
                     "fe",
                     ZEB_DOUBLE_DATA_VOL_AT_FAR_END,
                     ZEB_DOUBLE_DATA_VOH_AT_FAR_END,
                     FAR_END_TARGET_VOLTAGE};
// Near end at index 0, far end at index 1. The targets and levels arrays use the same order and
// are indexed together with this one.
const END ENDS[] = {NEAR_END, FAR_END};

struct LEVELS {
    LEVEL low;  // 10 %
    LEVEL high; // 90 %
};

// Gives the thresholds for transition time, ringback and monotonic checks. Single-ended example:
// VOL 0.2 V and VOH 1.2 V give 0.9 * 0.2 + 0.1 * 1.2 = 0.3 V and 0.1 * 0.2 + 0.9 * 1.2 = 1.1 V.
LEVELS levels_of(const END& end, const ZEB_SIMULATION_RESULTS_BODY* reference, bool differential)
{
    const std::string prefix = end.level_prefix;
    if (reference == nullptr) return {LEVEL::called(prefix + "10"), LEVEL::called(prefix + "90")};
    double vol = reference->get_double_data(end.vol);
    double voh = reference->get_double_data(end.voh);
    // Across a pair the voltage runs from minus the swing to plus the swing. With VOL 0.2 V and
    // VOH 1.2 V the swing is 1.0 V, so the levels become -0.8 V and 0.8 V.
    if (differential) {
        const double swing = voh - vol;
        vol = -swing;
        voh = swing;
    }
    return {LEVEL::number(0.9 * vol + 0.1 * voh), LEVEL::number(0.1 * vol + 0.9 * voh)};
}

// "<near|far>_end_<what>", made without the heap: the set keeps a copy.
struct MEASUREMENT_NAME {
    // Not treated as a terminated string: the length field tells where the name ends, so the text
    // may fill the whole array.
    char text[48];
    size_t length;
    // The view points into this object. Passing a temporary straight to add_measurement is fine,
    // since it lives until that call has finished; storing the view for later would leave it
    // dangling.
    operator std::string_view() const { return {text, length}; }
};

MEASUREMENT_NAME measurement_name(const END& end, const char* what)
{
    MEASUREMENT_NAME name{};
    const size_t prefix = std::strlen(end.prefix);
    // Cuts the last part to the room left after the prefix and the 5 characters of "_end_". For
    // "near" that is 48 - 4 - 5 = 39 characters, while "near_end_ringback_voltage" needs 25 in
    // total, so the names used below are not shortened.
    const size_t rest = std::min(std::strlen(what), sizeof name.text - prefix - 5);
    std::memcpy(name.text, end.prefix, prefix);
    std::memcpy(name.text + prefix, "_end_", 5);
    std::memcpy(name.text + prefix + 5, what, rest);
    name.length = prefix + 5 + rest;
    return name;
}

WERBO_NODE* node(WERBO_WAVSIM_NETLIST* netlist, const char* name) { return netlist->get_node_by_name(name, true); }

// The pin's timing target voltage at one end for the set-up's edge.
ZEB_VALUE target_voltage(const PAK_PIN* pin, const END& end, bool rise)
{
    // Three kinds of target are accepted: half of VCCIO, half of the signal swing, or plain volts.
    // Another kind raises an internal error that names the end, before a threshold is made from
    // it.
    const ZEB_VALUE value = ZEB_VALUE_UTILS::translate(pin->get_output_io_timing_parameter(end.target, rise));
    if (!(value.is_track_half_vccio() || value.is_track_half_signal_swing() || value.is_double())) {
        const std::string name = std::string(end.prefix) + "_target_voltage";
        ZEB_INTERNAL_ERROR(
            (name + ".is_track_half_vccio() || " + name + ".is_track_half_signal_swing() || " + name + ".is_double()")
                .c_str(),
            ZEB_SIMULATION_MEASUREMENTS_SOURCE);
    }
    return value;
}

// Has to run before the target voltages are read, because that step uses both the set-up and the
// pin.
void check_arguments(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, const WERBO_WAVSIM_NETLIST* netlist)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", ZEB_SIMULATION_MEASUREMENTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_SIMULATION_MEASUREMENTS_SOURCE);
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_SIMULATION_MEASUREMENTS_SOURCE);
}

// Checks the arguments, reads the near-end and far-end target voltages for
// the set-up's edge and starts the set with "forever" when it is wanted.
std::unique_ptr<WERBO_MEASUREMENT_SET> start_set(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                 const WERBO_WAVSIM_NETLIST* netlist, std::array<ZEB_VALUE, 2>& targets)
{
    check_arguments(setup, pin, netlist);
    // Filled in the order of ENDS, near end first, so that targets[i] belongs to ENDS[i] in both
    // generators.
    targets = {target_voltage(pin, NEAR_END, setup->is_rise()), target_voltage(pin, FAR_END, setup->is_rise())};
    // Held by a unique_ptr while it is being filled, so an error that unwinds frees the set; the
    // generators release it in their last statement.
    auto set = std::make_unique<WERBO_MEASUREMENT_SET>();
    // A function-local static, so the switch object is built once, on the first call, and shared
    // by later calls from other threads.
    static const CFG_INI_BOOL forever("zeb_enable_forever_measurement", true);
    if (forever.is_on()) set->add_measurement(new WERBO_MEASURE_FOREVER, "forever");
    return set;
}

// The power entry sums up supplies by node: "vccn" goes in for every netlist, "vccpd" when the
// builder class reports that such a supply exists. The measurement is tied to the netlist before
// its nodes are added.
void add_power(WERBO_MEASUREMENT_SET* set, WERBO_WAVSIM_NETLIST* netlist)
{
    auto* power = new WERBO_MEASURE_POWER;
    power->initialize(netlist);
    power->add_supply_node(node(netlist, "vccn"));
    if (ZEB_BUFFER_NETLIST_BUILDER::has_vccpd()) power->add_supply_node(node(netlist, "vccpd"));
    set->add_measurement(power, "power");
}

// Whether the builder's debug measurements and the bump delays are wanted;
// the builder adds its own first.
bool add_builder_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                              ZEB_BUFFER_NETLIST_BUILDER* netlist_builder, WERBO_MEASUREMENT_SET* set)
{
    static const CFG_INI_BOOL dump_all_nodes("zeb_dump_all_nodes", false);
    // With the switch off nothing is added and the builder isn't looked at, so a null builder
    // matters only when the debug measurements are wanted.
    if (!dump_all_nodes.is_on()) return false;
    if (netlist_builder == nullptr) ZEB_INTERNAL_ERROR("netlist_builder != NULL", ZEB_SIMULATION_MEASUREMENTS_SOURCE);
    netlist_builder->generate_measurements(setup, pin, netlist, set);
    return true;
}

} // namespace

// VCCIO is needed for targets that track half of it and for the debug delays; the reference may be
// null. The set returned belongs to the caller.
WERBO_MEASUREMENT_SET* zeb_generate_single_ended_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                              WERBO_WAVSIM_NETLIST* netlist,
                                                              ZEB_BUFFER_NETLIST_BUILDER* netlist_builder, double vccio,
                                                              const ZEB_SIMULATION_RESULTS_BODY* reference_results)
{
    std::array<ZEB_VALUE, 2> targets;
    std::unique_ptr<WERBO_MEASUREMENT_SET> owned = start_set(setup, pin, netlist, targets);
    WERBO_MEASUREMENT_SET* set = owned.get();
    const bool rise = setup->is_rise();

    for (int i = 0; i < 2; ++i) {
        const END& end = ENDS[i];
        // Starts from the target's own number, which stands when the target is plain volts; the
        // two tracking kinds replace it below.
        LEVEL level = LEVEL::number(targets[i]);
        // The threshold follows the supply given by the caller: a VCCIO of 1.8 V gives 0.9 V at
        // both ends.
        if (targets[i].is_track_half_vccio()) {
            level = LEVEL::number(0.5 * vccio);
        } else if (targets[i].is_track_half_signal_swing()) {
            // The midpoint of this end's swing: VOH 1.2 V and VOL 0.2 V give 0.7 V. Without a
            // reference the engine's name "hss" is used for either end.
            level = reference_results == nullptr ? LEVEL::called("hss")
                                                 : LEVEL::number(0.5 * (reference_results->get_double_data(end.voh) +
                                                                        reference_results->get_double_data(end.vol)));
        }
        // The delay has a target but no trigger here, and it accepts a crossing in either
        // direction, so the same entry serves rising and falling set-ups.
        auto* delay = new WERBO_MEASURE_TIME;
        set_target(delay, node(netlist, end.node), level, WERBO_EDGE_EITHER);
        set->add_measurement(delay, measurement_name(end, "delay"));
    }

    const ZEB_BOARD_MODEL_TYPE_ENUM board = setup->get_board_type();
    // Boards that drive a voltage ramp with a current get the delays but none of the quality
    // measurements below.
    const bool ramp_board = board == ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT ||
                            board == ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT;
    if (setup->is_aiot() && !ramp_board) {
        const LEVELS levels[] = {levels_of(NEAR_END, reference_results, false),
                                 levels_of(FAR_END, reference_results, false)};
        // The far end goes in before the near end, the reverse of the loops that follow. The index
        // still picks the matching entries of ENDS and levels.
        for (int i : {1, 0}) {
            auto* monotonic = new WERBO_MEASURE_MONOTONIC;
            monotonic->link_to_node(node(netlist, ENDS[i].node));
            set_range(monotonic, levels[i].low, levels[i].high);
            set->add_measurement(monotonic, measurement_name(ENDS[i], "monotonic"));
        }
        for (int i = 0; i < 2; ++i) {
            auto* transition = new WERBO_MEASURE_TIME;
            // The trigger is the level the edge leaves and the target the level it reaches: 10 %
            // to 90 % on a rise, 90 % to 10 % on a fall. The time therefore comes out positive for
            // both edges.
            set_trigger(transition, node(netlist, ENDS[i].node), rise ? levels[i].low : levels[i].high,
                        WERBO_EDGE_EITHER);
            set_target(transition, node(netlist, ENDS[i].node), rise ? levels[i].high : levels[i].low,
                       WERBO_EDGE_EITHER);
            set->add_measurement(transition, measurement_name(ENDS[i], "transition_time"));
        }
        for (const END& end : ENDS) {
            // Records how far the edge goes in its own direction: the highest voltage after a
            // rise, the lowest after a fall. The name changes with the edge as well, so readers
            // must look up the one that fits.
            WERBO_MEASURE_EXTREME_VOLTAGE* extreme = nullptr;
            if (rise)
                extreme = new WERBO_MEASURE_MAXIMUM_VOLTAGE;
            else
                extreme = new WERBO_MEASURE_MINIMUM_VOLTAGE;
            extreme->link_to_node(node(netlist, end.node));
            set->add_measurement(extreme, measurement_name(end, rise ? "max_voltage" : "min_voltage"));
        }
        for (int i = 0; i < 2; ++i) {
            auto* ringback = new WERBO_MEASURE_RINGBACK_VOLTAGE;
            ringback->link_to_node(node(netlist, ENDS[i].node));
            // Ringback is judged against the level the edge has just passed, 90 % after a rise and
            // 10 % after a fall.
            set_threshold(ringback, rise ? levels[i].high : levels[i].low);
            set->add_measurement(ringback, measurement_name(ENDS[i], "ringback_voltage"));
        }
    } else if (setup->is_aiop()) {
        add_power(set, netlist);
    }

    if (add_builder_measurements(setup, pin, netlist, netlist_builder, set)) {
        // Debug delays use a level of their own and not the pin's timing target. A pseudo open
        // drain standard at a VCCIO of 1.2 V gives 1.2 / 1.333, about 0.9 V; other standards use
        // half of VCCIO, 0.6 V.
        const double level = pin->is_pseudo_open_drain_io_std() ? vccio / 1.333 : 0.5 * vccio;
        // The same threshold at the pad and at the pin, so the difference of the two delays is the
        // part of the path between them.
        for (const auto& [name, node_name] : {std::pair{"delay_bump", "pad"}, std::pair{"delay_pin", "pin"}}) {
            auto* delay = new WERBO_MEASURE_TIME;
            delay->set_target(node(netlist, node_name), level, FIRST_CROSSING, WERBO_EDGE_EITHER, 0.0);
            set->add_measurement(delay, name);
        }
    }
    return owned.release();
}

// Follows the single-ended order of steps, but thresholds apply to the voltage between a node and
// its complement. There is no VCCIO argument and no exception for ramp boards. The caller owns the
// set.
WERBO_MEASUREMENT_SET* zeb_generate_differential_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                              WERBO_WAVSIM_NETLIST* netlist,
                                                              ZEB_BUFFER_NETLIST_BUILDER* netlist_builder,
                                                              const ZEB_SIMULATION_RESULTS_BODY* reference_results)
{
    std::array<ZEB_VALUE, 2> targets;
    std::unique_ptr<WERBO_MEASUREMENT_SET> owned = start_set(setup, pin, netlist, targets);
    WERBO_MEASUREMENT_SET* set = owned.get();
    const bool rise = setup->is_rise();
    // A rising set-up accepts a crossing in either direction, a falling one asks for a falling
    // crossing. The same choice is used for the delay, transition and bump entries.
    const int edge = rise ? WERBO_EDGE_EITHER : WERBO_EDGE_FALL;

    for (int i = 0; i < 2; ++i) {
        const END& end = ENDS[i];
        auto* delay = new WERBO_MEASURE_DIFFERENTIAL_TIME;
        // Tracking targets become 0 V, the point where the two nodes cross: half of VCCIO or of
        // the swing is a level of one node and has no counterpart in their difference.
        const double level = targets[i].is_double() ? static_cast<double>(targets[i]) : 0.0;
        set_target(delay, node(netlist, end.node), node(netlist, end.complement), LEVEL::number(level), edge);
        set->add_measurement(delay, measurement_name(end, "delay"));
    }

    if (setup->is_aiot()) {
        const LEVELS levels[] = {levels_of(NEAR_END, reference_results, true),
                                 levels_of(FAR_END, reference_results, true)};
        for (int i = 0; i < 2; ++i) {
            const END& end = ENDS[i];
            auto* transition = new WERBO_MEASURE_DIFFERENTIAL_TIME;
            WERBO_NODE* p = node(netlist, end.node);
            WERBO_NODE* n = node(netlist, end.complement);
            set_trigger(transition, p, n, rise ? levels[i].low : levels[i].high, edge);
            set_target(transition, p, n, rise ? levels[i].high : levels[i].low, edge);
            set->add_measurement(transition, measurement_name(end, "transition_time"));
        }
        for (const END& end : ENDS) {
            auto* maximum = new WERBO_MEASURE_MAXIMUM_VOLTAGE;
            // Takes the maximum on the node of the pair that goes high, which is the true node on
            // a rise and the complement on a fall. The minimum is taken on the other one, so the
            // two entries cover both nodes.
            maximum->link_to_node(node(netlist, rise ? end.node : end.complement));
            set->add_measurement(maximum, measurement_name(end, "max_voltage"));
            auto* minimum = new WERBO_MEASURE_MINIMUM_VOLTAGE;
            minimum->link_to_node(node(netlist, rise ? end.complement : end.node));
            set->add_measurement(minimum, measurement_name(end, "min_voltage"));
        }
        for (int i = 0; i < 2; ++i) {
            const END& end = ENDS[i];
            auto* monotonic = new WERBO_MEASURE_DIFF_MONOTONIC;
            monotonic->link_to_nodes(node(netlist, end.node), node(netlist, end.complement));
            // The range is that of the differential voltage, for instance -0.8 V to 0.8 V for a
            // swing of 1.0 V, matching the pair of nodes linked above.
            set_range(monotonic, levels[i].low, levels[i].high);
            set->add_measurement(monotonic, measurement_name(end, "monotonic"));
        }
    } else if (setup->is_aiop()) {
        add_power(set, netlist);
    }

    if (add_builder_measurements(setup, pin, netlist, netlist_builder, set)) {
        auto* bump = new WERBO_MEASURE_DIFFERENTIAL_TIME;
        // The bump delay is taken where "pad" and "padb" cross, at 0 V of difference, whatever
        // target voltage the pin itself has.
        set_target(bump, node(netlist, "pad"), node(netlist, "padb"), LEVEL::number(0.0), edge);
        set->add_measurement(bump, "bump_delay");
    }
    return owned.release();
}

// ---- sequence reductions
// -----------------------------------------------------

namespace {

void check_sequences(const std::vector<float>& a, const std::vector<float>& b)
{
    // The folds read index 1 before their loops and index b by the length of a, so shorter or
    // unequal sequences would be read past their end.
    if (a.size() < 2 || a.size() != b.size()) ZEB_INTERNAL_ERROR("a.size() >= 2 && a.size() == b.size()", ZEB_SIMULATION_MEASUREMENTS_SOURCE);
}

// Plain functions with one fixed signature, so that a fold can take either through a function
// pointer; std::max and std::min are overloaded templates and would need a cast.
float larger(float x, float y) { return std::max(x, y); }
float smaller(float x, float y) { return std::min(x, y); }

// The bit-0 and bit-1 folds; PICK keeps the larger or the smaller value.
float bit0_history(const std::vector<float>& a, const std::vector<float>& b, float (*pick)(float, float))
{
    check_sequences(a, b);
    // Two running bests over sums that alternate between +a and -b: m holds those whose last term
    // is +a, s those whose last term is -b. Chains here begin with -b. Example with the larger
    // pick, a = {0.1, 0.6, 1.0} and b = {0.2, 0.7, 1.0}: m starts at 0.6 - 0.2 = 0.4 and s at
    // -0.2, then i = 2 gives m = max(0.4, -0.2 + 1.0) = 0.8.
    float m = a[1] - b[0];
    float s = pick(-b[1], -b[0]);
    for (size_t i = 2; i < a.size(); ++i) {
        m = pick(m, s + a[i]);
        // Uses the m updated on the line before, so swapping the two lines would change the
        // result. The -b[i] term lets a new chain start at this index.
        s = pick(pick(s, -b[i]), m - b[i]);
    }
    return m;
}

float bit1_history(const std::vector<float>& a, const std::vector<float>& b, float (*pick)(float, float))
{
    check_sequences(a, b);
    // Same bookkeeping as the bit-0 fold, but chains begin with +a. For a = {0.1, 0.6, 1.0} and b
    // = {0.2, 0.7, 1.0} with the larger pick, m starts at 0.6 and s at 0.1 - 0.7 = -0.6; i = 2
    // gives m = max(0.6, 1.0, -0.6 + 1.0) = 1.0.
    float m = pick(a[0], a[1]);
    float s = a[0] - b[1];
    for (size_t i = 2; i < a.size(); ++i) {
        // The a[i] term alone starts a chain at this index, s + a[i] extends an earlier one. s is
        // updated afterwards from the new m.
        m = pick(pick(m, a[i]), s + a[i]);
        s = pick(s, m - b[i]);
    }
    return m;
}

} // namespace

// The four public reductions differ in the fold and in the pick; the length check sits in the
// folds, so direct callers get it too.
float zeb_get_bit0_history_max(std::vector<float> a, std::vector<float> b) { return bit0_history(a, b, larger); }
float zeb_get_bit0_history_min(std::vector<float> a, std::vector<float> b) { return bit0_history(a, b, smaller); }
float zeb_get_bit1_history_max(std::vector<float> a, std::vector<float> b) { return bit1_history(a, b, larger); }
float zeb_get_bit1_history_min(std::vector<float> a, std::vector<float> b) { return bit1_history(a, b, smaller); }

// ---- eye diagram ------------------------------------------------------------

namespace {

// Spacing in seconds of both the samples of the responses and the phases of the eye, so a phase
// index times this step is a time within the period.
const double EYE_STEP = 5e-12;
const float DUMP_STEP = 10e-12f;
// Smallest departure in volts, 1 microvolt, that counts as a response having started to move;
// smaller numerical noise is ignored.
const float SETTLED = 1e-6f;

// The order is shared by SERIES_NAMES and by the initialiser of values in the analysis. A new
// entry has to go into all three at the same place, before SERIES_COUNT.
enum SERIES {
    PREV_BIT0_RISE_MIN,
    PREV_BIT0_RISE_MAX,
    PREV_BIT0_HOLD_MIN,
    PREV_BIT0_HOLD_MAX,
    PREV_BIT1_FALL_MIN,
    PREV_BIT1_FALL_MAX,
    PREV_BIT1_HOLD_MIN,
    PREV_BIT1_HOLD_MAX,
    SERIES_COUNT
};

const char* const SERIES_NAMES[SERIES_COUNT] = {"prev_bit0_rise_min", "prev_bit0_rise_max", "prev_bit0_hold_min",
                                                "prev_bit0_hold_max", "prev_bit1_fall_min", "prev_bit1_fall_max",
                                                "prev_bit1_hold_min", "prev_bit1_hold_max"};

std::vector<float> sample(const WERBO_WAVSIM_WAVEFORM_SET& set, int id, size_t count)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(set.get_waveform_value_by_id(id, static_cast<double>(i) * EYE_STEP));
    return values;
}

// The result 0 means either that the first sample is already above the offset or that none is. The
// caller treats both alike and trims nothing.
size_t first_above(const std::vector<float>& values, float offset)
{
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] - offset > SETTLED) return i;
    return 0;
}

// Every N-th value from PHASE on.
std::vector<float> every(const std::vector<float>& values, size_t phase, size_t n)
{
    // Phase 1 with n = 4 over 10 values gives those at 1, 5 and 9. n must not be 0, or the loop
    // would not advance; the caller runs it only when there is at least one phase.
    std::vector<float> out;
    for (size_t i = phase; i < values.size(); i += n) out.push_back(values[i]);
    return out;
}

// The crossing-free stretch of the period around the best phase. With
// crossings on one side only, the eye is the period less their spread (the
// stretch wraps around the period's end). With crossings on both sides it is
// the stretch from the last crossing before the best phase to the first one
// after it, e2 - l1: the period less that stretch would be the closed part
// of the eye, never wider than the crossings' own spread.
double eye_width(const std::vector<double>& crossings, double best_time, double period)
{
    bool before = false;
    bool after = false;
    double e1 = 0.0, l1 = 0.0, e2 = 0.0, l2 = 0.0;
    for (double t : crossings) {
        // A crossing exactly at the best time counts as before it. e1 and l1 are the earliest and
        // latest on that side, e2 and l2 on the other.
        if (t <= best_time) {
            e1 = before ? std::min(e1, t) : t;
            l1 = before ? std::max(l1, t) : t;
            before = true;
        } else {
            e2 = after ? std::min(e2, t) : t;
            l2 = after ? std::max(l2, t) : t;
            after = true;
        }
    }
    // Example with a period of 1000 ps and the best phase at 500 ps: crossings at 0 and 50 ps
    // alone give 1000 - 50 = 950 ps, while crossings at 100, 150, 900 and 950 ps give 900 - 150 =
    // 750 ps.
    if (!before && after) return period - (l2 - e2);
    if (before && !after) return period - (l1 - e1);
    if (before && after) return e2 - l1;
    // No crossing at all gives 0, not the whole period.
    return 0.0;
}

} // namespace

// Gives no eye when a response or its trace at the chosen end is absent. Otherwise an eye comes
// back even if it is closed, with height 0. The levels are in volts, the period in seconds.
std::optional<ZEB_EYE_DIAGRAM> zeb_analyse_eye_diagram(const WERBO_WAVSIM_WAVEFORM_SET* rise,
                                                       const WERBO_WAVSIM_WAVEFORM_SET* fall, bool far_end, double voh,
                                                       double vol, double period)
{
    if (rise == nullptr || fall == nullptr) return std::nullopt;
    const std::string node_name = far_end ? "far_end" : "pin";
    const int rise_id = rise->get_trace_id_by_name(node_name);
    const int fall_id = fall->get_trace_id_by_name(node_name);
    if (rise_id < 0 || fall_id < 0) return std::nullopt;

    // The shorter response sets the sample count for both, since the folds need sequences of one
    // length. An end time of 1 ns gives 1000 / 5 + 1 = 201 samples.
    const double end_time = std::min(rise->get_end_time(), fall->get_end_time());
    // Samples at 0, 5 ps, ... up to the end time (a last sample within a
    // thousandth of a step of it counts: set times may be single precision).
    const size_t count = end_time >= 0.0 ? static_cast<size_t>(std::floor(end_time / EYE_STEP + 1e-3)) + 1 : 0;
    std::vector<float> r = sample(*rise, rise_id, count);
    std::vector<float> f = sample(*fall, fall_id, count);
    // Turns the falling response into its drop from VOH: with VOH at 1.2 V a sample of 1.2 V
    // becomes 0 and one of 0.2 V becomes 1.0. The folds subtract these drops, while the rising
    // response keeps its absolute level.
    for (float& v : f) v = static_cast<float>(voh) - v;
    // Align both responses on the first sample that has left its start.
    const size_t k = std::min(first_above(f, 0.0f), first_above(r, static_cast<float>(vol)));
    // Keeps one sample before the first movement as the starting point: k = 41 drops 40 samples.
    // Both responses lose the same number, so their timing relative to each other and their equal
    // length are kept.
    if (k > 0) {
        r.erase(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(k - 1));
        f.erase(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(k - 1));
    }

    // A period of 1 ns gives 200 phases. The small addend keeps a quotient that lands just under a
    // whole number from losing a phase. A period of 0 or less gives none, and the eye then has
    // empty series and zero height and width.
    const size_t phases = period > 0.0 ? static_cast<size_t>(std::floor(period / EYE_STEP + 1e-9)) : 0;
    const float decision = static_cast<float>((voh + vol) / 2.0);
    std::array<std::vector<float>, SERIES_COUNT> series;
    std::vector<double> crossings;
    // Starting from 0 means that a phase counts only with a positive opening; otherwise height and
    // best time both stay 0.
    float best = 0.0f;
    double best_time = 0.0;
    for (size_t p = 0; p < phases; ++p) {
        // One sample per bit period at this phase, index 0 being the bit in progress and higher
        // indices later points of the response, which stand for older transitions.
        std::vector<float> a = every(r, p, phases);
        std::vector<float> b = every(f, p, phases);
        // A phase needs two bits of history; later phases have no more.
        if (a.size() < 2) break;
        // Bounds of the level left by the earlier bits, for a previous bit of 0 and of 1, over the
        // sequences the folds consider.
        const float h0min = zeb_get_bit0_history_min(a, b);
        const float h0max = zeb_get_bit0_history_max(a, b);
        const float h1min = zeb_get_bit1_history_min(a, b);
        const float h1max = zeb_get_bit1_history_max(a, b);
        const float rp = a[0];
        const float fp = b[0];
        // Listed in the order of SERIES. A held bit keeps the history bound; a new rise adds the
        // rising response at this phase, a new fall subtracts the drop.
        const float values[SERIES_COUNT] = {h0min + rp, h0max + rp, h0min, h0max, h1min - fp, h1max - fp, h1min, h1max};
        for (int s = 0; s < SERIES_COUNT; ++s) series[s].push_back(values[s]);

        // The lowest one less the highest zero: a bit is 1 after a rise from
        // 0 or a held 1, and 0 after a fall from 1 or a held 0. An eye of
        // inverted sense is measured the other way round.
        float opening = std::min(values[PREV_BIT1_HOLD_MIN], values[PREV_BIT0_RISE_MIN]) -
                        std::max(values[PREV_BIT0_HOLD_MAX], values[PREV_BIT1_FALL_MAX]);
        // Example of the normal sense: ones no lower than 0.9 V and 0.8 V and zeros no higher than
        // 0.3 V and 0.4 V open by 0.8 - 0.4 = 0.4 V. If the inverted reading is negative as well,
        // the phase is closed and can't become the best.
        if (opening < 0.0f)
            opening = std::min(values[PREV_BIT0_HOLD_MIN], values[PREV_BIT1_FALL_MIN]) -
                      std::max(values[PREV_BIT1_HOLD_MAX], values[PREV_BIT0_RISE_MAX]);
        // The strict comparison keeps the earliest of several phases with the same opening.
        if (opening > best) {
            best = opening;
            best_time = static_cast<double>(p) * EYE_STEP;
        }
        // A crossing needs the sample of the phase before. The last phase is not compared with the
        // first one of the next period.
        if (p == 0) continue;
        for (const std::vector<float>& s : series) {
            const float previous = s[p - 1];
            const float current = s[p];
            // The uneven comparisons count a pass through the level once even if a sample lies
            // exactly on it: with a level of 0.7, the values 0.6, 0.7, 0.8 match only on the
            // second step. The time noted is that of the earlier sample.
            if ((previous <= decision && decision < current) || (current < decision && decision <= previous))
                crossings.push_back(static_cast<double>(p - 1) * EYE_STEP);
        }
    }

    ZEB_EYE_DIAGRAM eye;
    eye.height = best;
    eye.best_time = best_time;
    eye.width = eye_width(crossings, best_time, period);
    eye.series = std::make_unique<WERBO_WAVSIM_WAVEFORM_SET>();
    // The eight series grow together, one value per phase, so the length of the first gives the
    // time axis for them all.
    std::vector<float> times(series[0].size());
    for (size_t i = 0; i < times.size(); ++i) times[i] = static_cast<float>(static_cast<double>(i) * EYE_STEP);
    for (int s = 0; s < SERIES_COUNT; ++s) eye.series->add_waveform_to_set(times, series[s], SERIES_NAMES[s]);
    return eye;
}

// The file stays open and belongs to the caller; a null one is an internal error. The step handed
// to the writer is 10 ps, twice that of the analysis.
void zeb_write_eye_diagram_dump(FILE* file, const WERBO_WAVSIM_WAVEFORM_SET& series)
{
    if (file == nullptr) ZEB_INTERNAL_ERROR("file_ptr != NULL", ZEB_SIMULATION_MEASUREMENTS_SOURCE);
    series.write_waveform_to_csdf(file, DUMP_STEP, static_cast<float>(series.get_end_time()));
}
