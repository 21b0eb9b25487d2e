// Netlist assembly, transient runs, measurement harvest and wire-delay
// adders shared by the device-family simulation interfaces.
#include "vrl/zeb/zeb_family_simulation_interface.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_flexible_board_model.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_package_model.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_measure_power.h"
#include "vrl_werbo/werbo_measurement.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

// These identifiers are casts from plain numbers, so the compiler cannot tell when they drift from
// the device enums. A renumbering there would silently read another supply, termination setting or
// pad property here.
const auto ZEB_FAMILY_SIMULATION_INTERFACE_SUPPLY_VCCIO = static_cast<DEV_POWER_SUPPLY_ENUM>(1);
const auto SUPPLY_VCCPD = static_cast<DEV_POWER_SUPPLY_ENUM>(2);
constexpr int SLEW_SLOW = 3;
const auto OCT_OFF = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(1);
const auto PAD_INT_CODE1_BITS = static_cast<DEV_PAD_INT_DATA_ENUM>(30);
const auto PAD_INT_CODE2_BITS = static_cast<DEV_PAD_INT_DATA_ENUM>(31);
// Wider codes in the device data are searched in their low bits only, so
// that the codes and their shifts stay far from the integer's range.
constexpr int MAX_CODE_BITS = 16;

// Works on a copy, so the caller's set-up keeps its own edge. simulate_differential derives both
// its rising and its falling set-up from one input this way, and finalize_results uses it to name
// a dump for each edge.
ZEB_SIMULATION_SETUP zeb_family_simulation_interface_with_rise(const ZEB_SIMULATION_SETUP* setup, bool rise)
{
    ZEB_SIMULATION_SETUP copy = *setup;
    copy.is_rise(rise);
    return copy;
}

// Decides by the pin's cell name, not by its voltage. Three places depend on it: the fixed 3.3 V
// operating point, the longer simulation time on 50 ohm boards, and the refusal of such pins in
// the configuration-bit calibration.
bool is_3v_cell(const PAK_PIN* pin)
{
    const ZEB_MICRO_TNODES_ENUM cell = zeb_get_micro_tnode_enum_for_io_cell_name(pin->get_family_based_cell_name());
    return cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER;
}

// Closes a dump file on every way out of the block that opened it. A unique_ptr skips its deleter
// for a null pointer, so the null test matters only when the functor is called directly.
struct FILE_CLOSER {
    void operator()(FILE* file) const
    {
        if (file != nullptr) std::fclose(file);
    }
};
using FILE_PTR = std::unique_ptr<FILE, FILE_CLOSER>;

// Package models come from the factory and go back to it, as plain delete would bypass whatever
// the factory's destroy does for them.
struct PACKAGE_DELETER {
    void operator()(ZEB_PACKAGE_MODEL* package) const { ZEB_FACTORY::destroy(package); }
};
struct BOARD_DELETER {
    void operator()(ZEB_BOARD_MODEL* board) const { ZEB_FACTORY::destroy(board); }
};

// The measurement's value when it has one.
bool value_of(const WERBO_MEASUREMENT_SET* set, const char* name, double& value)
{
    // VALUE is left untouched when the measurement is absent or incomplete. Callers reuse one
    // variable for many measurements, so they must look at the returned flag before they read it,
    // or they would store the previous measurement's number.
    const WERBO_MEASUREMENT* m = set->get_measurement(name);
    if (m == nullptr || !m->is_complete()) return false;
    value = m->get_measurement();
    return true;
}

// Unlike value_of this does not ask whether the measurement completed, and an absent one reads as
// 0.0. A caller therefore cannot tell a missing delay from a zero one and has to judge
// completeness elsewhere, as run_transient does.
double raw_value_of(const WERBO_MEASUREMENT_SET* set, const char* name)
{
    const WERBO_MEASUREMENT* m = set->get_measurement(name);
    return m != nullptr ? m->get_measurement() : 0.0;
}

// Fills the keys of one edge from a finished run: rising and falling runs write to different keys
// of the same results, so the two calls complement each other. A key whose measurement has no
// value is not written.
void harvest_aiot(const WERBO_MEASUREMENT_SET* set, bool rise, bool differential, ZEB_SIMULATION_RESULTS* results)
{
    // A generic lambda because it has to choose between double-data keys in most calls and
    // integer-data keys in the monotonic ones.
    auto pick = [rise](auto r, auto f) { return rise ? r : f; };
    // These steady-state levels are inputs, not outputs, so they have to be in the results before
    // the transient is harvested. simulate_differential stores them from its operating points
    // first.
    const double voh_pin = results->get_double_data(ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN);
    const double voh_far = results->get_double_data(ZEB_DOUBLE_DATA_VOH_AT_FAR_END);
    const double vol_pin = results->get_double_data(ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN);
    const double vol_far = results->get_double_data(ZEB_DOUBLE_DATA_VOL_AT_FAR_END);
    double v = 0.0;
    // Stored only with a value: a missing near-end delay leaves the key
    // absent (and the run incomplete) instead of a zero delay.
    if (value_of(set, "near_end_delay", v))
        results->set_double_data(
            pick(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN, ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN), v);
    if (value_of(set, "far_end_delay", v))
        results->set_double_data(
            pick(ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FAR_END, ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FAR_END), v);
    // Kept as a lambda because the two kinds of run call it at different points: single-ended
    // before the transition times, differential after the voltage extremes. Any non-zero
    // measurement is stored as 1.
    auto monotonic = [&] {
        if (value_of(set, "far_end_monotonic", v))
            results->set_integer_data(pick(ZEB_INTEGER_DATA_MONOTONIC_RISE_TRANSITION_AT_FAR_END,
                                           ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FAR_END),
                                      v != 0.0 ? 1 : 0);
        if (value_of(set, "near_end_monotonic", v))
            results->set_integer_data(pick(ZEB_INTEGER_DATA_MONOTONIC_RISE_TRANSITION_AT_FPGA_PIN,
                                           ZEB_INTEGER_DATA_MONOTONIC_FALL_TRANSITION_AT_FPGA_PIN),
                                      v != 0.0 ? 1 : 0);
    };
    if (!differential) monotonic();
    if (value_of(set, "near_end_transition_time", v))
        results->set_double_data(pick(ZEB_DOUBLE_DATA_RISE_TIME_AT_FPGA_PIN, ZEB_DOUBLE_DATA_FALL_TIME_AT_FPGA_PIN), v);
    if (value_of(set, "far_end_transition_time", v))
        results->set_double_data(pick(ZEB_DOUBLE_DATA_RISE_TIME_AT_FAR_END, ZEB_DOUBLE_DATA_FALL_TIME_AT_FAR_END), v);
    // The extreme is widened to include the steady level, so the stored maximum is at least VOH
    // and the stored minimum at most VOL. With a measured peak of 1.45 V and a VOH of 1.50 V, 1.50
    // is stored; a peak of 1.62 V is stored as it is.
    if (rise) {
        if (value_of(set, "near_end_max_voltage", v))
            results->set_double_data(ZEB_DOUBLE_DATA_RISING_MAX_OUTPUT_VOLTAGE_AT_FPGA_PIN, std::max(v, voh_pin));
        if (value_of(set, "far_end_max_voltage", v))
            results->set_double_data(ZEB_DOUBLE_DATA_RISING_MAX_OUTPUT_VOLTAGE_AT_FAR_END, std::max(v, voh_far));
    } else {
        if (value_of(set, "near_end_min_voltage", v))
            results->set_double_data(ZEB_DOUBLE_DATA_FALLING_MIN_OUTPUT_VOLTAGE_AT_FPGA_PIN, std::min(v, vol_pin));
        if (value_of(set, "far_end_min_voltage", v))
            results->set_double_data(ZEB_DOUBLE_DATA_FALLING_MIN_OUTPUT_VOLTAGE_AT_FAR_END, std::min(v, vol_far));
    }
    // Differential runs end here, so they leave the ringback keys unwritten.
    if (differential) {
        monotonic();
        return;
    }
    if (value_of(set, "near_end_ringback_voltage", v))
        results->set_double_data(pick(ZEB_DOUBLE_DATA_RISING_RINGBACK_VOLTAGE_AT_FPGA_PIN,
                                      ZEB_DOUBLE_DATA_FALLING_RINGBACK_VOLTAGE_AT_FPGA_PIN),
                                 v);
    if (value_of(set, "far_end_ringback_voltage", v))
        results->set_double_data(pick(ZEB_DOUBLE_DATA_RISING_RINGBACK_VOLTAGE_AT_FAR_END,
                                      ZEB_DOUBLE_DATA_FALLING_RINGBACK_VOLTAGE_AT_FAR_END),
                                 v);
}

// One run yields half of the power figures: a rising run fills the ZERO static keys and the RISE
// energy keys, a falling run the ONE and FALL keys. Both edges must be run for a full set. Nothing
// is written when the measurement named "power" is absent or of another class, since the cast then
// gives null.
void harvest_aiop(const WERBO_MEASUREMENT_SET* set, bool rise, WERBO_WAVSIM_NETLIST* netlist,
                  ZEB_SIMULATION_RESULTS* results)
{
    const auto* power = dynamic_cast<const WERBO_MEASURE_POWER*>(set->get_measurement("power"));
    if (power == nullptr) return;
    auto pick = [rise](auto r, auto f) { return rise ? r : f; };
    const WERBO_NODE* vccn = netlist->find_node("vccn");
    results->set_double_data(pick(ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ZERO, ZEB_DOUBLE_DATA_VCCN_STATIC_POWER_ONE),
                             power->get_supply_static_power(vccn));
    results->set_double_data(pick(ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ZERO, ZEB_DOUBLE_DATA_THERMAL_STATIC_POWER_ONE),
                             power->get_group_static_power(0));
    results->set_double_data(pick(ZEB_DOUBLE_DATA_VCCN_TOTAL_ENERGY_RISE, ZEB_DOUBLE_DATA_VCCN_TOTAL_ENERGY_FALL),
                             power->get_supply_dynamic_power(vccn));
    results->set_double_data(pick(ZEB_DOUBLE_DATA_THERMAL_TOTAL_ENERGY_RISE, ZEB_DOUBLE_DATA_THERMAL_TOTAL_ENERGY_FALL),
                             power->get_group_dynamic_power(0));
    // The netlist builders create the "vccpd" node under this same condition, so the lookup below
    // has to stay behind the test.
    if (!ZEB_BUFFER_NETLIST_BUILDER::has_vccpd()) return;
    const WERBO_NODE* vccpd = netlist->find_node("vccpd");
    results->set_double_data(pick(ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ZERO, ZEB_DOUBLE_DATA_VCCPD_STATIC_POWER_ONE),
                             power->get_supply_static_power(vccpd));
    results->set_double_data(pick(ZEB_DOUBLE_DATA_VCCPD_TOTAL_ENERGY_RISE, ZEB_DOUBLE_DATA_VCCPD_TOTAL_ENERGY_FALL),
                             power->get_supply_dynamic_power(vccpd));
}

// One simulated edge serves two timing arcs. A rising pin is both the turn-on to high (TZH) and
// the release from low (TLZ); a falling pin is TZL and THZ. A near-end delay of 2 ns on a rising
// run is therefore stored under both TZH and TLZ to the FPGA pin. Delays come from raw_value_of,
// so the keys are written even when a measurement is missing.
void harvest_output_enable(const WERBO_MEASUREMENT_SET* set, bool rise, ZEB_SIMULATION_RESULTS* results)
{
    const double n = raw_value_of(set, "near_end_delay");
    const double f = raw_value_of(set, "far_end_delay");
    if (rise) {
        results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZH_TO_FPGA_PIN, n);
        results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TLZ_TO_FPGA_PIN, n);
        results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZH_TO_FAR_END, f);
        results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TLZ_TO_FAR_END, f);
    } else {
        results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZL_TO_FPGA_PIN, n);
        results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_THZ_TO_FPGA_PIN, n);
        results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZL_TO_FAR_END, f);
        results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_THZ_TO_FAR_END, f);
    }
}

} // namespace

// Does not make the netlist builder. That waits for the first get_netlist_builder call, because it
// needs the process model reached through the cache.
ZEB_FAMILY_SIMULATION_INTERFACE::ZEB_FAMILY_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache, const FAMILY& family)
    : ZEB_SIMULATION_INTERFACE(cache), m_family(family)
{
}

ZEB_FAMILY_SIMULATION_INTERFACE::~ZEB_FAMILY_SIMULATION_INTERFACE()
{
    delete m_netlist_builder;
    m_netlist_builder = nullptr;
}

void ZEB_FAMILY_SIMULATION_INTERFACE::hack_banner(std::atomic<bool>& flag, const char* reason) const
{
    // Verbosity is tested before the flag is touched, so a quiet call does not use up the single
    // printing. The atomic exchange returns the old value, which lets just one of several racing
    // threads print.
    if (!is_verbose() || flag.exchange(true)) return;
    zeb_debug_printf("****** HACK WARNING ******\n");
    zeb_debug_printf("\t%s contains a hack by %s.\n", m_family.source, "the I/O simulation team");
    zeb_debug_printf("\tIt should be fixed by %s.\n", reason);
    zeb_debug_printf("**** END HACK WARNING ****\n");
}

// ---- builder ----------------------------------------------------------------------------

ZEB_BUFFER_NETLIST_BUILDER* ZEB_FAMILY_SIMULATION_INTERFACE::get_netlist_builder()
{
    // Created and loaded once, whichever thread asks first.
    std::call_once(m_builder_once, [this] {
        // Walks from cache to manager body to process model, carrying a null from any step to the
        // end, so that one check covers all three.
        const ZEB_SIMULATION_CACHE* cache = get_simulation_cache();
        const ZEB_MANAGER_BODY* body = cache != nullptr ? cache->get_manager_body() : nullptr;
        const ZEB_PROCESS_MODEL* model = body != nullptr ? body->get_process_model() : nullptr;
        if (model == nullptr) ZEB_INTERNAL_ERROR("process_model != NULL", m_family.source);
        ZEB_BUFFER_NETLIST_BUILDER* builder =
            ZEB_FACTORY::allocate_buffer_netlist_builder_interface(model, m_family.builder_device);
        if (builder == nullptr) ZEB_INTERNAL_ERROR("m_netlist_builder != NULL", m_family.source);
        builder->load_simulation_models();
        if (m_family.builder_follows_ibis_flow) builder->set_ibis_flow(is_ibis_flow());
        // Published last, after the models are loaded and the flow is set, so an exception on the
        // way leaves the member unset. call_once does not count a call that ends in an exception
        // as done, and the next caller would try again.
        m_netlist_builder = builder;
    });
    // Still reachable after a completed call_once: set_netlist_builder_for_test uses up the same
    // flag and may have been given null.
    if (m_netlist_builder == nullptr) ZEB_INTERNAL_ERROR("m_netlist_builder != NULL", m_family.source);
    return m_netlist_builder;
}

// Must be called before anything asks for the builder, as it competes for the same once-flag as
// get_netlist_builder. Ownership of BUILDER passes in either way: it is deleted here when it comes
// too late. The builder is installed as given, without loading models or setting the IBIS flow, so
// a test has to prepare it itself.
void ZEB_FAMILY_SIMULATION_INTERFACE::set_netlist_builder_for_test(ZEB_BUFFER_NETLIST_BUILDER* builder)
{
    bool taken = false;
    // call_once does not report whether it ran the function, hence the separate flag.
    std::call_once(m_builder_once, [&] {
        m_netlist_builder = builder;
        taken = true;
    });
    if (!taken) {
        delete builder;
        ZEB_INTERNAL_ERROR("m_netlist_builder == NULL", m_family.source);
    }
}

// Reads the member directly and does not create a builder, so one must already exist.
// get_netlist_builder has loaded the models once by then; this call loads them again on the same
// builder.
void ZEB_FAMILY_SIMULATION_INTERFACE::load_simulation_models()
{
    if (m_netlist_builder == nullptr) ZEB_INTERNAL_ERROR("m_netlist_builder != NULL", m_family.source);
    m_netlist_builder->load_simulation_models();
}

ZEB_SIMULATION_RESULTS* ZEB_FAMILY_SIMULATION_INTERFACE::get_output_enable_results(const PAK_PIN* pin)
{
    return get_netlist_builder()->get_output_enable_results(pin);
}

ZEB_SIMULATION_RESULTS* ZEB_FAMILY_SIMULATION_INTERFACE::get_input_timing_results(const PAK_PIN* pin,
                                                                                  ZEB_PORT_ENUM port)
{
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", m_family.source);
    return builder->get_input_timing_results(pin, port);
}

ZEB_SIMULATION_RESULTS* ZEB_FAMILY_SIMULATION_INTERFACE::get_input_timing_results(const PAK_PIN* pin)
{
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", m_family.source);
    return builder->get_input_timing_results(pin);
}

float ZEB_FAMILY_SIMULATION_INTERFACE::get_input_cap(const PAK_PIN* pin)
{
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", m_family.source);
    return builder->get_input_cap(pin);
}

// ---- voltages ---------------------------------------------------------------------------

double ZEB_FAMILY_SIMULATION_INTERFACE::get_vccio_voltage(const PAK_PIN* pin, bool flag)
{
    // FLAG selects the supply, whatever the method's name suggests: true reads VCCIO, false reads
    // VCCPD. add_supplies depends on the false case for its vccpd source, and the calibration
    // search on the true case for its thresholds.
    return get_netlist_builder()->get_supply_voltage(pin, flag ? ZEB_FAMILY_SIMULATION_INTERFACE_SUPPLY_VCCIO : SUPPLY_VCCPD);
}

// The voltage that the calibration search hands to its operating-point analyses.
// simulate_differential does not use it and passes a fixed 3.3 instead.
double ZEB_FAMILY_SIMULATION_INTERFACE::get_op_point_voltage(const PAK_PIN* pin)
{
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    const double vccio = builder->get_supply_voltage(pin, ZEB_FAMILY_SIMULATION_INTERFACE_SUPPLY_VCCIO);
    // On parts without VCCPD both terms below use VCCIO, so the weights add up to plain VCCIO.
    // With VCCPD at 2.5 V and VCCIO at 1.5 V the result is 0.8 * 2.5 + 0.2 * 1.5 = 2.3 V.
    const double x = ZEB_BUFFER_NETLIST_BUILDER::has_vccpd() ? builder->get_supply_voltage(pin, SUPPLY_VCCPD) : vccio;
    // The comparison is strict: a 3 V cell at exactly 2.0 V still takes the weighted mix.
    if (is_3v_cell(pin) && vccio > 2.0) return 3.3;
    return 0.8 * x + 0.2 * vccio;
}

// The supply as the netlist sees it. Families with ibis_drop subtract the builder's drop for
// single-ended and pseudo-differential buffers, while a true differential buffer keeps the full
// supply. A 1.5 V supply with a 0.05 V drop gives 1.45 V, and that reduced value then also sets
// the IBIS sources and reaches the board, so the parts of one netlist agree.
double ZEB_FAMILY_SIMULATION_INTERFACE::netlist_vccio(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                      bool differential_buffer)
{
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    double vccio = builder->get_supply_voltage(pin, ZEB_FAMILY_SIMULATION_INTERFACE_SUPPLY_VCCIO);
    if (m_family.ibis_drop && !differential_buffer) vccio -= builder->get_ibis_voltage_drop(setup, pin, ZEB_FAMILY_SIMULATION_INTERFACE_SUPPLY_VCCIO);
    return vccio;
}

// ---- netlists ---------------------------------------------------------------------------

WERBO_WAVSIM_NETLIST* ZEB_FAMILY_SIMULATION_INTERFACE::new_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                  const PAK_PIN* pin)
{
    // The caller owns the returned netlist. Dumping is switched on before any element is added, so
    // that it is in force for the whole construction.
    auto* netlist = new WERBO_WAVSIM_NETLIST(setup->enable_netlist_serialization());
    if (dump_netlists()) netlist->enable_debugging_dump(get_dump_file_base_name(setup, pin));
    return netlist;
}

// VCCPD is null on parts without that supply. The two sources get their values differently: VCCIO
// is passed in because netlist_vccio may have lowered it, while VCCPD is read afresh from the
// builder.
void ZEB_FAMILY_SIMULATION_INTERFACE::add_supplies(WERBO_WAVSIM_NETLIST* netlist, const PAK_PIN* pin, double vccio,
                                                   WERBO_NODE* gnd, WERBO_NODE* vccn, WERBO_NODE* vccpd)
{
    netlist->create_dc_source(vccn, gnd, vccio, "", 0);
    if (vccpd != nullptr) netlist->create_dc_source(vccpd, gnd, get_vccio_voltage(pin, false), "", 0);
}

// One package model is placed once for each pad and pin pair, so the two legs of a differential
// pin get the same electrical model. The model is freed on return and serves only to add its
// elements.
void ZEB_FAMILY_SIMULATION_INTERFACE::add_package(WERBO_WAVSIM_NETLIST* netlist, const ZEB_SIMULATION_SETUP* setup,
                                                  const PAK_PIN* pin,
                                                  std::initializer_list<std::pair<WERBO_NODE*, WERBO_NODE*>> pads,
                                                  WERBO_NODE* gnd)
{
    std::unique_ptr<ZEB_PACKAGE_MODEL, PACKAGE_DELETER> package(ZEB_FACTORY::allocate_package_model(pin, setup));
    if (package == nullptr) ZEB_INTERNAL_ERROR("pkg_model != NULL", m_family.source);
    for (const auto& [pad, pin_node] : pads) package->instantiate(netlist, pad, pin_node, gnd);
}

// Connects the pins to the far end by one of three routes: a board-description file, a custom
// trace subcircuit, or the board model's own elements. The order of NODES is a contract with the
// board: pin, far end, ground for single-ended; pin, pinb, far end, far endb, ground for
// differential. A changed order would still build but wire the board wrongly.
void ZEB_FAMILY_SIMULATION_INTERFACE::add_board(WERBO_WAVSIM_NETLIST* netlist, const ZEB_SIMULATION_SETUP* setup,
                                                const PAK_PIN* pin, std::vector<WERBO_NODE*> nodes, double vccio)
{
    std::unique_ptr<ZEB_BOARD_MODEL, BOARD_DELETER> board(ZEB_FACTORY::allocate_board_model(pin, setup));
    if (board == nullptr) ZEB_INTERNAL_ERROR("board_model != NULL", m_family.source);
    const unsigned count = static_cast<unsigned>(nodes.size());
    // Three nodes mean a single-ended netlist. A differential call brings five and so passes by
    // the board-description route even if its board could be cast.
    if (count == 3 && board->can_cast_to_flexible()) {
        const ZEB_FLEXIBLE_BOARD_MODEL* flexible = board->cast_to_flexible();
        WERBO_WAVSIM_LIBRARY* library = get_netlist_builder()->get_board_model_library(flexible->get_ebd_file_name());
        if (library == nullptr ||
            werbo_wavsim_get_sub_circuit(library, flexible->get_ebd_signal_name()) == nullptr) {
            // An unreadable board file or one without the signal fails this
            // pin's simulation (the caller then takes the default board):
            // a rejected element marks the netlist as faulty, so every
            // analysis of it fails.
            zeb_debug_printf("Board description '%s' has no signal '%s' for pin '%s'",
                             flexible->get_ebd_file_name().c_str(), flexible->get_ebd_signal_name().c_str(),
                             pin->get_pin_name().c_str());
            netlist->create_resistor(nodes[0], nodes[1], 0.0, "missing_board", 1);
            return;
        }
        board->instantiate(netlist, 3, nodes.data(), library);
        return;
    }
    // Both the switch and a non-empty model name are needed; otherwise the board builds its own
    // elements. A subcircuit missing from the custom library is an internal error, in contrast to
    // the board-description route, where just the one pin's simulation fails.
    const std::string custom = board->get_custom_board_trace_model();
    if (use_custom_board_trace_model() && !custom.empty()) {
        WERBO_WAVSIM_LIBRARY* library = get_netlist_builder()->get_custom_board_model_library();
        WERBO_WAVSIM_SUB_CIRCUIT* subckt = library != nullptr ? werbo_wavsim_get_sub_circuit(library, custom) : nullptr;
        if (subckt == nullptr) ZEB_INTERNAL_ERROR("custom_board_subckt != NULL", m_family.source);
        netlist->create_subcircuit_instance(subckt, nullptr, nodes, "custom_board", false, false, nullptr, 1);
        return;
    }
    board->instantiate(netlist, count, nodes.data(), vccio);
}

// Builds supplies, buffer, package, optional IBIS sources and board around one pad. The caller
// owns the result; until the release at the end the smart pointer frees a partly built netlist if
// a step throws.
WERBO_WAVSIM_NETLIST* ZEB_FAMILY_SIMULATION_INTERFACE::build_single_ended_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                                 const PAK_PIN* pin)
{
    std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(new_netlist(setup, pin));
    const bool vccpd_exists = ZEB_BUFFER_NETLIST_BUILDER::has_vccpd();
    // The node names are shared knowledge. harvest_aiop looks up "vccn" and "vccpd", and the
    // calibration search attaches its load to "pin", "gnd" and "vccn" by name, so renaming one
    // here breaks code that the compiler does not connect with it.
    WERBO_NODE* pad = netlist->get_node_by_name("pad", true);
    WERBO_NODE* gnd = netlist->get_node_by_name("gnd", true);
    WERBO_NODE* vccn = netlist->get_node_by_name("vccn", true);
    WERBO_NODE* vccpd = vccpd_exists ? netlist->get_node_by_name("vccpd", true) : nullptr;
    WERBO_NODE* pin_node = netlist->get_node_by_name("pin", true);
    WERBO_NODE* far_end = netlist->get_node_by_name("far_end", true);
    const double vccio = netlist_vccio(setup, pin, false);

    add_supplies(netlist.get(), pin, vccio, gnd, vccn, vccpd);
    get_netlist_builder()->build_buffer_netlist(setup, pin, netlist.get(), pad, gnd, vccn, vccpd, "mbuf", 0.0);
    add_package(netlist.get(), setup, pin, {{pad, pin_node}}, gnd);
    if (setup->is_ibis()) {
        netlist->print_debug("\n// IBIS DC Source");
        netlist->create_dc_source_require_current(pin_node, gnd, -vccio, "Vpin", 0);
    }
    const ZEB_BOARD_MODEL_TYPE_ENUM board = setup->get_board_type();
    // The two ramps swap start and end voltage: with VCCIO at 1.5 V the rising board goes from 0
    // to 1.5 V, the falling one from 1.5 V to 0. Here the source drives the pin, which is why
    // run_transient harvests no delays or levels for these boards.
    if (board == ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT) {
        netlist->print_debug("\n// IBIS Ramp Source");
        netlist->create_ramp_source_require_current(pin_node, gnd, 0.0, vccio, 0.0, 4e-9, "Vpin", 0);
    } else if (board == ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT) {
        netlist->print_debug("\n// IBIS Ramp Source");
        netlist->create_ramp_source_require_current(pin_node, gnd, vccio, 0.0, 0.0, 4e-9, "Vpin", 0);
    }
    add_board(netlist.get(), setup, pin, {pin_node, far_end, gnd}, vccio);
    return netlist.release();
}

// Builds both legs in one netlist. A true differential pin has one buffer driving both pads; a
// pseudo-differential pin has two single-ended buffers switching in opposite directions. Package
// and board are added in the same way for both kinds.
WERBO_WAVSIM_NETLIST* ZEB_FAMILY_SIMULATION_INTERFACE::build_differential_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                                 const PAK_PIN* pin,
                                                                                 bool true_differential)
{
    std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(new_netlist(setup, pin));
    const bool vccpd_exists = ZEB_BUFFER_NETLIST_BUILDER::has_vccpd();
    WERBO_NODE* pad = netlist->get_node_by_name("pad", true);
    WERBO_NODE* padb = netlist->get_node_by_name("padb", true);
    WERBO_NODE* gnd = netlist->get_node_by_name("gnd", true);
    WERBO_NODE* vccn = netlist->get_node_by_name("vccn", true);
    WERBO_NODE* vccpd = vccpd_exists ? netlist->get_node_by_name("vccpd", true) : nullptr;
    WERBO_NODE* pin_node = netlist->get_node_by_name("pin", true);
    WERBO_NODE* pinb = netlist->get_node_by_name("pinb", true);
    WERBO_NODE* far_end = netlist->get_node_by_name("far_end", true);
    WERBO_NODE* far_endb = netlist->get_node_by_name("far_endb", true);
    const double vccio = netlist_vccio(setup, pin, true_differential);

    netlist->print_debug("\n// DC Power Supplies");
    add_supplies(netlist.get(), pin, vccio, gnd, vccn, vccpd);
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    if (true_differential) {
        builder->build_true_differential_buffer_netlist(setup, pin, netlist.get(), pad, padb, gnd, vccn, vccpd,
                                                        "mbuf", 0.0);
    } else {
        // The negative leg gets its own copy of the set-up with the edge inverted: for a rising
        // set-up mbuf_p rises while mbuf_n falls. PIN and SETUP stay unchanged, and the package
        // and board below still see the original edge.
        ZEB_SIMULATION_SETUP negative = *setup;
        negative.is_rise(!setup->is_rise());
        negative.is_negative_terminal(true);
        builder->build_buffer_netlist(setup, pin, netlist.get(), pad, gnd, vccn, vccpd, "mbuf_p", 0.0);
        builder->build_buffer_netlist(&negative, pin, netlist.get(), padb, gnd, vccn, vccpd, "mbuf_n", 0.0);
    }
    add_package(netlist.get(), setup, pin, {{pad, pin_node}, {padb, pinb}}, gnd);
    if (setup->is_ibis()) {
        netlist->print_debug("\n// IBIS DC Source");
        netlist->create_dc_source_require_current(pin_node, gnd, -vccio, "Vpin", 0);
        // In the IBIS set-up the second leg is held at half the supply, 0.75 V for a VCCIO of 1.5
        // V, while the first leg carries the source whose current is wanted.
        netlist->create_dc_source(pinb, gnd, 0.5 * vccio, "Vpinb", 0);
    }
    add_board(netlist.get(), setup, pin, {pin_node, pinb, far_end, far_endb, gnd}, vccio);
    return netlist.release();
}

WERBO_WAVSIM_NETLIST* ZEB_FAMILY_SIMULATION_INTERFACE::build_true_differential_netlist(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin)
{
    return build_differential_netlist(setup, pin, true);
}

WERBO_WAVSIM_NETLIST* ZEB_FAMILY_SIMULATION_INTERFACE::build_pseudo_differential_netlist(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin)
{
    return build_differential_netlist(setup, pin, false);
}

double ZEB_FAMILY_SIMULATION_INTERFACE::get_simulation_end_time(const ZEB_SIMULATION_SETUP* setup,
                                                                const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist)
{
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    // Predriver delay plus a fixed 2 ns. A predriver delay of 1 ns makes the start value 3 ns, to
    // which the time the board expects for the given resistance and capacitance is added.
    const double t0 = builder->get_delay_through_predriver(setup, pin) + 5e-10 + 1.5e-9;
    double r = estimate_output_impedance(netlist, setup, pin, !setup->is_rise());
    // Starting load in farads: 33.5 pF for a VREF pad, 3 pF otherwise, and 2 pF more for an LVDS
    // output, which makes 5 pF for an ordinary LVDS pad.
    double c = pin->get_vref_pad() ? 3.35e-11 : 3e-12;
    if (pin->get_lvds_output()) c += 2e-12;
    {
        std::unique_ptr<ZEB_PACKAGE_MODEL, PACKAGE_DELETER> package(ZEB_FACTORY::allocate_package_model(pin, setup));
        if (package == nullptr) ZEB_INTERNAL_ERROR("pkg_model != NULL", m_family.source);
        // Only a package of resistor, inductor and capacitor segments adds to the estimate, with
        // its per-segment values multiplied by the segment count: five segments of 0.1 ohm add 0.5
        // ohm. With no segments it adds nothing.
        if (const auto* rlc = dynamic_cast<const ZEB_RLC_PACKAGE_MODEL*>(package.get())) {
            r += rlc->get_num_segments() * rlc->get_r();
            c += rlc->get_num_segments() * rlc->get_c();
        }
    }
    std::unique_ptr<ZEB_BOARD_MODEL> board(ZEB_FACTORY::allocate_board_model(pin, setup));
    if (board == nullptr) ZEB_INTERNAL_ERROR("board_model != NULL", m_family.source);
    // The 1 us cap covers the estimate only. The configured extra and the two additions below come
    // on top, so the returned time can exceed it.
    double t = std::min(t0 + board->get_expected_simulation_end_time(r, c, 3.0), 1e-6);
    // The setting counts nanoseconds: a value of 5 lengthens each run by 5 ns, and the default of
    // 0 leaves the time as estimated.
    t += cfg_get_int_value("zeb_add_extra_simulation_time", 0) * 1e-9;
    const ZEB_BOARD_MODEL_TYPE_ENUM type = setup->get_board_type();
    const bool term = type == ZEB_BOARD_MODEL_TYPE_50OHM_GND || type == ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO;
    // The two additions for the 50 ohm boards are independent: a 3 V cell with the slow slew rate
    // gets both, 8 ns in all.
    if (term && is_3v_cell(pin)) t += 2e-9;
    if (term && static_cast<int>(pin->get_slew_rate()) == SLEW_SLOW) {
        t += 6e-9;
        // Static, so the banner appears at most once per process, not once per interface object.
        static std::atomic<bool> s_banner{false};
        hack_banner(s_banner, "appropriate standard simulation time identified");
    }
    return t;
}

// ---- runs -------------------------------------------------------------------------------

ZEB_SIMULATION_RESULTS* ZEB_FAMILY_SIMULATION_INTERFACE::simulate_differential(const ZEB_SIMULATION_SETUP* setup,
                                                                             const PAK_PIN* pin)
{
    // The differential flow: build a netlist for each edge, estimate the end times, solve both
    // operating points, derive the output levels, then run the transients. The caller owns the
    // returned results, also when the simulation failed.
    std::unique_ptr<ZEB_SIMULATION_RESULTS> results(ZEB_FACTORY::allocate_simulation_results(is_ibis_flow()));
    if (results == nullptr) ZEB_INTERNAL_ERROR("retval != NULL", m_family.source);
    const ZEB_SIMULATION_SETUP rise = zeb_family_simulation_interface_with_rise(setup, true), fall = zeb_family_simulation_interface_with_rise(setup, false);
    std::unique_ptr<WERBO_WAVSIM_NETLIST> net_r(build_netlist(&rise, pin));
    std::unique_ptr<WERBO_WAVSIM_NETLIST> net_f(build_netlist(&fall, pin));
    // Has to be stored before the transients, since run_transient takes its end time from these
    // keys and not from a parameter.
    results->set_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE, get_simulation_end_time(&rise, pin, net_r.get()));
    results->set_double_data(ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL, get_simulation_end_time(&fall, pin, net_f.get()));
    get_netlist_builder();
    WERBO_WAVSIM_SIMULATOR* simulator = get_thread_simulator();
    if (simulator == nullptr) ZEB_INTERNAL_ERROR("simulator != NULL", m_family.source);
    // Both operating points must be solved before the levels are read, because each level compares
    // the two netlists. A failure at either one returns results with the engine's error code and
    // no transient data.
    for (WERBO_WAVSIM_NETLIST* netlist : {net_r.get(), net_f.get()}) {
        const int code = simulator->run_op_point_analysis(netlist, 3.3, true);
        if (code != WERBO_OK) {
            zeb_debug_printf("WERBO error message: %s", simulator->get_werbo_error_message());
            set_error_code_from_engine(results.get(), code);
            results->set_success(false);
            return results.release();
        }
    }
    // Before a rising edge the negative leg is the high one, before a falling edge the positive
    // leg is. The state with the wider swing supplies both levels, so VOH and VOL belong to the
    // same solution. With 1.40 and 1.00 V in the rising netlist and 1.35 and 1.05 V in the falling
    // one, the swings are 0.40 and 0.30 V, and 1.40 and 1.00 are stored. A tie takes the falling
    // netlist.
    auto levels = [&](const char* p, const char* n, ZEB_DOUBLE_DATA_ENUM voh, ZEB_DOUBLE_DATA_ENUM vol) {
        const double d_r = net_r->get_node_voltage_by_name(n) - net_r->get_node_voltage_by_name(p);
        const double d_f = net_f->get_node_voltage_by_name(p) - net_f->get_node_voltage_by_name(n);
        if (d_r > d_f) {
            results->set_double_data(voh, net_r->get_node_voltage_by_name(n));
            results->set_double_data(vol, net_r->get_node_voltage_by_name(p));
        } else {
            results->set_double_data(voh, net_f->get_node_voltage_by_name(p));
            results->set_double_data(vol, net_f->get_node_voltage_by_name(n));
        }
    };
    // Comes before the transients because harvest_aiot reads these levels to bound the measured
    // extremes.
    levels("pin", "pinb", ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN, ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN);
    levels("far_end", "far_endb", ZEB_DOUBLE_DATA_VOH_AT_FAR_END, ZEB_DOUBLE_DATA_VOL_AT_FAR_END);
    // The falling transient is skipped when the rising one fails, so failed results may hold the
    // data of one edge only.
    const bool ok = run_differential_transient(&rise, pin, net_r.get(), results.get()) &&
                    run_differential_transient(&fall, pin, net_f.get(), results.get());
    results->set_success(ok);
    return results.release();
}

bool ZEB_FAMILY_SIMULATION_INTERFACE::run_single_ended_transient(const ZEB_SIMULATION_SETUP* setup,
                                                                 const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                                                                 ZEB_SIMULATION_RESULTS* results)
{
    return run_transient(setup, pin, netlist, results, false);
}

bool ZEB_FAMILY_SIMULATION_INTERFACE::run_differential_transient(const ZEB_SIMULATION_SETUP* setup,
                                                                 const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                                                                 ZEB_SIMULATION_RESULTS* results)
{
    return run_transient(setup, pin, netlist, results, true);
}

// Runs one edge and adds its measurements to RESULTS, which must already hold the end time of that
// edge. Traces and measurements are set up before the engine starts, as it fills them while it
// runs. Harvesting takes place even after an engine error, so the keys present do not prove
// success; the returned flag does, being true only with an engine result of WERBO_OK and complete
// measurements.
bool ZEB_FAMILY_SIMULATION_INTERFACE::run_transient(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                    WERBO_WAVSIM_NETLIST* netlist, ZEB_SIMULATION_RESULTS* results,
                                                    bool differential)
{
    GEN_PROFILER profiler("ZEB", differential ? m_family.differential_region : m_family.single_ended_region);
    std::shared_ptr<WERBO_WAVSIM_WAVEFORM_SET> waveforms;
    // Stays null when nobody wants the waveforms, and the null is handed on to the trace set-up
    // and the engine. It is shared because the results may keep the set after this method has
    // returned.
    if (dump_waveforms() || setup->save_waveforms()) waveforms = std::make_shared<WERBO_WAVSIM_WAVEFORM_SET>();
    std::unique_ptr<WERBO_MEASUREMENT_SET> measurements;
    if (differential) {
        add_differential_traces(setup, netlist, waveforms.get());
        measurements.reset(generate_differential_measurements(setup, pin, netlist, results));
    } else {
        add_single_ended_traces(setup, netlist, waveforms.get());
        measurements.reset(generate_single_ended_measurements(setup, pin, netlist, results));
    }
    if (measurements == nullptr) ZEB_INTERNAL_ERROR("measurement_set != NULL", m_family.source);
    const bool rise = setup->is_rise();
    const double end =
        results->get_double_data(rise ? ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE : ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL);
    zeb_debug_printf(differential ? "Simulating %s transition of differential pin '%s'"
                                  : "Simulating %s transition of single-ended pin '%s'",
                     rise ? "rising" : "falling", pin->get_pin_name().c_str());
    WERBO_WAVSIM_SIMULATOR* simulator = get_thread_simulator();
    if (simulator == nullptr) ZEB_INTERNAL_ERROR("simulator != NULL", m_family.source);
    int code = WERBO_OK;
    {
        GEN_PROFILER engine("ZEB", "simulator->simulate");
        code = simulator->simulate(netlist, waveforms.get(), measurements.get(), end, false, 0.001, 3.3, 0, false);
    }
    count_simulation();
    set_error_code_from_engine(results, code);

    // The two delay values are not used further; what counts is whether they exist. The far-end
    // delay is demanded only when the set-up tracks measurements.
    double near = 0.0, far = 0.0;
    const bool has_near = value_of(measurements.get(), "near_end_delay", near);
    const bool has_far = value_of(measurements.get(), "far_end_delay", far);
    // A missing near-end delay always makes the run incomplete: the delay is
    // what the run is for.
    bool complete = has_near && (!setup->track_measurements() || has_far);
    const int type = setup->get_type();
    if (type == ZEB_SIMULATION_TYPE_AIOT) {
        const ZEB_BOARD_MODEL_TYPE_ENUM board = setup->get_board_type();
        const bool ramp = !differential && (board == ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT ||
                                            board == ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT);
        if (!ramp) harvest_aiot(measurements.get(), rise, differential, results);
        // Regression mode is stricter: both transition times must have completed too, so a run
        // that passes normally can be reported as incomplete here.
        if (is_regtest_mode()) {
            double t = 0.0;
            complete = complete && value_of(measurements.get(), "near_end_transition_time", t) &&
                       value_of(measurements.get(), "far_end_transition_time", t);
        }
    } else if (type == ZEB_SIMULATION_TYPE_AIOP) {
        harvest_aiop(measurements.get(), rise, netlist, results);
    } else if (type == ZEB_SIMULATION_TYPE_OUTPUT_ENABLE) {
        harvest_output_enable(measurements.get(), rise, results);
    }
    // Limited to runs the engine finished, so that the more telling engine error set above is not
    // overwritten by its consequence, the missing measurement.
    if (code == WERBO_OK && !complete) results->set_error_code(ZEB_ERROR_CODE_MEASUREMENT_NOT_COMPLETE);

    if (dump_waveforms() && waveforms != nullptr) {
        FILE_PTR file(open_waveform_dump_file(setup, pin));
        if (file != nullptr)
            waveforms->write_waveform_to_csdf(file.get(), differential ? 1e-12f : 1e-11f,
                                              static_cast<float>(waveforms->get_end_time()));
    }
    if (setup->save_waveforms()) results->set_waveform_data(setup->get_waveform_enum(), waveforms);
    if (dump_waveforms()) {
        // The false marks the raw measurements of this run; finalize_results passes true for its
        // dump of the results with the wire delays added.
        FILE_PTR file(open_measurement_dump_file(setup, pin, false));
        if (file != nullptr) measurements->write_results(file.get());
    }
    return complete && code == WERBO_OK;
}

// ---- wire-delay adders ------------------------------------------------------------------

void ZEB_FAMILY_SIMULATION_INTERFACE::finalize_results(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                       ZEB_SIMULATION_RESULTS* results)
{
    // Adds the wire delay from the buffer graph to the stored absolute delays. Results of other
    // simulation types are left alone. The delays are changed in place, so this must run once per
    // result set: a second call would add the wire delay again.
    const int type = setup->get_type();
    if (type != ZEB_SIMULATION_TYPE_AIOT && type != ZEB_SIMULATION_TYPE_OUTPUT_ENABLE) return;
    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    const ZEB_BUFFER_DAG* dag = builder->get_buffer_dag();
    if (dag == nullptr) ZEB_INTERNAL_ERROR("micro_tnodes_dag != NULL", m_family.source);
    const ZEB_BUFFER_DAG::NODE root = dag->root();
    if (root == nullptr) ZEB_INTERNAL_ERROR("root != NULL", m_family.source);
    if (pin->get_family() == DEV_FAMILY_INVALID) ZEB_INTERNAL_ERROR("family != DEV_FAMILY_INVALID", m_family.source);

    const ZEB_MICRO_TNODES_ENUM cell = zeb_get_micro_tnode_enum_for_io_cell_name(pin->get_family_based_cell_name());
    const ZEB_MICRO_TNODES_ENUM decoder = builder->get_io_decoder_type(pin);
    // Without a text for the voltage the key becomes INVALID instead of a null pointer being
    // passed to the string lookup.
    const char* voltage_text = zeb_get_user_string(builder->get_process_model()->get_voltage(ZEB_MICRO_TNODES_INVALID));
    const ZEB_MICRO_TNODES_ENUM voltage =
        voltage_text != nullptr ? zeb_get_zeb_micro_tnodes_enum_by_string(voltage_text) : ZEB_MICRO_TNODES_INVALID;

    // The order of the keys is the route through the graph, from cell down to data input; the rise
    // and fall values hang below its end. A reordered key leads to another node or to none, which
    // is an internal error.
    std::vector<ZEB_MICRO_TNODES_ENUM> path{cell, ZEB_MICRO_TNODES_OUTPUT, voltage, ZEB_MICRO_TNODES_WIRE, decoder,
                                            ZEB_MICRO_TNODES_DIN};
    // Stays zero except for true differential pins in the AIOT type, whose path and correction
    // come from differential_wire_path. An output-enable run of such a pin keeps the general path.
    double correction = 0.0;
    if (type == ZEB_SIMULATION_TYPE_AIOT && pin->is_true_differential())
        path = differential_wire_path(pin, cell, voltage, correction);
    const ZEB_BUFFER_DAG::NODE node = dag->along(root, path);
    if (node == nullptr) ZEB_INTERNAL_ERROR("root != NULL", m_family.source);
    // The correction is added before the conversion to seconds below, so it has to be in the
    // table's unit, picoseconds.
    double r = dag->get_data(node, {ZEB_MICRO_TNODES_RISE}, m_family.source) + correction;
    double f = dag->get_data(node, {ZEB_MICRO_TNODES_FALL}, m_family.source) + correction;
    if (correction != 0.0) {
        static std::atomic<bool> s_banner{false};
        hack_banner(s_banner, "the time LVDS is better correlated");
    }
    // The extra wire is a second addend with its own branch. Here the voltage comes last, after
    // EXTRAWIRE, unlike in the path above.
    const ZEB_BUFFER_DAG::NODE extra =
        dag->along(root, {cell, ZEB_MICRO_TNODES_OUTPUT, ZEB_MICRO_TNODES_EXTRAWIRE, voltage});
    if (extra == nullptr) ZEB_INTERNAL_ERROR("extra_wire_root != nullptr", m_family.source);
    // Table values are picoseconds, stored delays seconds. A wire value of 120, a correction of
    // -10 and an extra wire of 30 give 140, that is 1.4e-10 s.
    r = (r + dag->get_data(extra, {ZEB_MICRO_TNODES_RISE}, m_family.source)) * 1e-12;
    f = (f + dag->get_data(extra, {ZEB_MICRO_TNODES_FALL}, m_family.source)) * 1e-12;

    // The grouping has to match the harvest functions: for output enable, TZH and TLZ come from
    // the rising run and get the rising adder, TZL and THZ the falling one. Near-end and far-end
    // delays get the same adder, as the wire lies ahead of the pad.
    std::vector<ZEB_DOUBLE_DATA_ENUM> rise_keys, fall_keys;
    if (type == ZEB_SIMULATION_TYPE_AIOT) {
        rise_keys = {ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN, ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FAR_END};
        fall_keys = {ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN, ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FAR_END};
    } else {
        rise_keys = {ZEB_DOUBLE_DATA_ABSOLUTE_TZH_TO_FPGA_PIN, ZEB_DOUBLE_DATA_ABSOLUTE_TLZ_TO_FPGA_PIN,
                     ZEB_DOUBLE_DATA_ABSOLUTE_TZH_TO_FAR_END, ZEB_DOUBLE_DATA_ABSOLUTE_TLZ_TO_FAR_END};
        fall_keys = {ZEB_DOUBLE_DATA_ABSOLUTE_TZL_TO_FPGA_PIN, ZEB_DOUBLE_DATA_ABSOLUTE_THZ_TO_FPGA_PIN,
                     ZEB_DOUBLE_DATA_ABSOLUTE_TZL_TO_FAR_END, ZEB_DOUBLE_DATA_ABSOLUTE_THZ_TO_FAR_END};
    }
    for (ZEB_DOUBLE_DATA_ENUM key : rise_keys) results->add_double_data(key, r);
    for (ZEB_DOUBLE_DATA_ENUM key : fall_keys) results->add_double_data(key, f);
    // The scaling must follow the addition, because it applies to simulated and wire delay
    // together. A delay of 1.00 ns with a 0.14 ns adder and a factor of 1.05 becomes 1.197 ns, and
    // the adder becomes 0.147 ns, so subtracting the stored adder still leaves the scaled
    // simulated part, 1.05 ns.
    if (m_family.eol_scaling && cell == ZEB_MICRO_TNODES_IO_48_LVDS_TILE) {
        const ZEB_BUFFER_DAG::NODE eol_root = dag->along(root, {cell, ZEB_MICRO_TNODES_OUTPUT});
        if (eol_root == nullptr) ZEB_INTERNAL_ERROR("eol_root != nullptr", m_family.source);
        const double e = dag->get_data(eol_root, {ZEB_MICRO_TNODES_EOL}, m_family.source);
        r *= e;
        f *= e;
        for (const auto* keys : {&rise_keys, &fall_keys})
            for (ZEB_DOUBLE_DATA_ENUM key : *keys) results->set_double_data(key, results->get_double_data(key) * e);
    }
    results->set_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE, r);
    results->set_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_FALL, f);
    if (dump_waveforms()) {
        // The same results are written for both edges; the set-up copy only selects which dump
        // file is opened.
        for (bool edge : {true, false}) {
            const ZEB_SIMULATION_SETUP copy = zeb_family_simulation_interface_with_rise(setup, edge);
            FILE_PTR file(open_measurement_dump_file(&copy, pin, true));
            if (file != nullptr) results->write_csv(file.get());
        }
    }
}

// ---- on-chip termination calibration ----------------------------------------------------

ZEB_FAMILY_SIMULATION_INTERFACE::CALIBRATION_SEARCH
ZEB_FAMILY_SIMULATION_INTERFACE::calibration_levels(bool pseudo_open_drain, double high_pseudo_open_drain)
{
    // Value-initialised, so fields not set here are zero or false. Loads, widths and target are
    // for the caller to fill in: the search depends on the loads, and with widths of zero it tries
    // no bits. The levels are fractions of VCCIO, with LOW and HIGH a little to either side of
    // MIDDLE.
    CALIBRATION_SEARCH search{};
    search.type = ZEB_SIMULATION_TYPE_AIOT;
    search.second_code = true;
    search.middle = pseudo_open_drain ? 0.8 : 0.5;
    search.high = pseudo_open_drain ? high_pseudo_open_drain : 0.52;
    search.low = pseudo_open_drain ? 0.78 : 0.48;
    search.simulator_message = "simulator != nullptr";
    search.pseudo_open_drain = pseudo_open_drain;
    return search;
}

// Returns an empty string when there is no objection to simulating the pin, otherwise the rest of
// a sentence for the user. Only family 25 and the Korvel family are restricted; within them the
// BCM pins and the two 3 V cells pass.
std::string ZEB_FAMILY_SIMULATION_INTERFACE::why_buffer_is_not_simulated(const PAK_PIN* pin) const
{
    const DEV_FAMILY_ENUM family = pin->get_family();
    if ((family != 25 && family != DEV_FAMILY_KORVEL) || pin->is_veltrim_bcm_pin()) return std::string();
    const ZEB_MICRO_TNODES_ENUM cell = zeb_buffer::tnode(pin->get_family_based_cell_name());
    if (cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER) return std::string();
    return "its I/O cell " + pin->get_ic_io_cell_name() +
           " has no circuit model to simulate on this part; only the pins of configuration-bit I/O cells are "
           "simulated";
}

// Prepares a calibration: returns a private copy of the pin for the trials and fills SEARCH with
// type, levels, target and code widths. The loads are left at zero, so the caller has to set them
// before search_calibration_codes.
ZEB_FAMILY_SIMULATION_INTERFACE::PIN_COPY ZEB_FAMILY_SIMULATION_INTERFACE::start_configuration_bit_calibration(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, CALIBRATION_SEARCH& search)
{
    zeb_buffer::require_configuration_bit_model(pin, m_family.source);
    PIN_COPY copy = copy_pin(pin, "oracle != nullptr", "copy != nullptr");
    // Termination is switched off on the copy only. The target resistance on the next line is read
    // from the original pin, which still carries its termination setting.
    copy->set_output_oct_impedance(OCT_OFF);
    const double target = get_calibrated_oct_resistance(setup, pin);
    // The copy differs from the pin only in its termination and bits.
    search = calibration_levels(pin->is_pseudo_open_drain_io_std(), 0.8200000000000001);
    // The assignment above replaced the whole structure. Whatever the caller had put into SEARCH
    // earlier is gone, so its own settings belong after this method.
    search.parallel = setup->is_parallel_oct();
    search.target = target;
    search.type = search.parallel ? ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION : ZEB_SIMULATION_TYPE_AIOT;
    search.first_width = pin->get_pad_property(PAD_INT_CODE1_BITS);
    search.second_width = pin->get_pad_property(PAD_INT_CODE2_BITS);
    // Parallel termination of a pseudo-open-drain standard needs the first code only; the second
    // then stays 0.
    search.second_code = !(search.parallel && search.pseudo_open_drain);
    if (is_3v_cell(pin)) ZEB_INTERNAL_ERROR("3VIO should not use this calibration flow.", m_family.source);
    return copy;
}

// Finds the two codes by successive approximation, from the highest bit down, solving one
// operating point per bit instead of one per code: an 8-bit code takes 8 solutions, not 256. This
// relies on the pin voltage moving in one direction as the code grows. COPY is altered and is left
// with the bits of the last trial, so it must not be the caller's real pin.
PAK_INT_PAIR ZEB_FAMILY_SIMULATION_INTERFACE::search_calibration_codes(PAK_PIN* copy,
                                                                      const CALIBRATION_SEARCH& search)
{
    // Describes an enabled but not switching buffer without a board, so that the pin voltage is
    // set by the buffer against the load resistor which each trial adds. The edge is chosen
    // separately before each of the two searches.
    ZEB_SIMULATION_SETUP reference(search.type);
    reference.set_eye_diagram_period(-1.0);
    reference.set_board_type(ZEB_BOARD_MODEL_TYPE_NONE);
    reference.set_package_type(static_cast<ZEB_PACKAGE_MODEL_TYPE_ENUM>(2));
    reference.set_corner(ZEB_CORNER_NOMINAL);
    reference.is_enable(true);
    reference.track_measurements(true);
    reference.eye_diagram_far_end(true);
    reference.is_switching(false);
    reference.save_waveforms(false);
    reference.is_negative_terminal(false);
    reference.is_for_eye_diagram_waveform(false);
    reference.enable_netlist_serialization(false);
    reference.is_for_netlist_key(false);

    ZEB_BUFFER_NETLIST_BUILDER* builder = get_netlist_builder();
    // Taken before the builder's stored bits are touched. The scoped object on the next line lives
    // until the method returns and so spans all the trials.
    take_calibration_lock();
    const ZEB_BUFFER_NETLIST_BUILDER::SCOPED_STORED_BITS stored_bits(builder, copy);
    WERBO_WAVSIM_SIMULATOR* simulator = get_thread_simulator();
    if (simulator == nullptr) ZEB_INTERNAL_ERROR(search.simulator_message, m_family.source);
    const double vccio = get_vccio_voltage(copy, true);

    // V(pin) of the copy with BITS against LOAD ohms from "pin" to TO.
    auto pin_voltage = [&](PAK_INT_PAIR bits, double load, const char* to) {
        // Bias-voltage calibrations keep their codes in a separate setting of the pin, but the
        // search over them is the same.
        if (search.vbias_setter)
            copy->set_vbias_bit_settings(bits);
        else
            copy->set_bit_settings(bits);
        // Every trial needs a new netlist, because the bits are read from the copy while the
        // buffer is being built.
        std::unique_ptr<WERBO_WAVSIM_NETLIST> netlist(build_netlist(&reference, copy));
        netlist->create_resistor(netlist->get_node_by_name("pin", true), netlist->get_node_by_name(to, true), load,
                                 "", 0);
        if (simulator->run_op_point_analysis(netlist.get(), get_op_point_voltage(copy), true) != WERBO_OK)
            ZEB_INTERNAL_ERROR("op_point_error == WERBO_OK", m_family.source);
        return netlist->get_node_voltage_by_name("pin");
    };
    int first = 0;
    int second = 0;
    reference.is_rise(false);
    // The load pulls to ground, so a larger code raises the pin, and a bit that lifts it too far
    // is cleared. The last bit is judged against HIGH, which lets it overshoot slightly. With 3
    // bits, VCCIO 1.5 V, MIDDLE 0.5 and HIGH 0.52 the limits are 0.75 and 0.78 V: code 4 at 0.90 V
    // is dropped, code 2 at 0.70 V kept, code 3 at 0.77 V kept, and the result is 3.
    for (int b = std::min(search.first_width, MAX_CODE_BITS) - 1; b >= 0; --b) {
        first |= 1 << b;
        // The side that is not being searched is held at code 1, here and in the second search, so
        // neither result depends on the other.
        const double v = pin_voltage({first, 1}, search.first_load, "gnd");
        if (v > (b > 0 ? search.middle : search.high) * vccio) first &= ~(1 << b);
    }
    if (search.second_code) {
        // The mirror image: the load pulls to VCCN, a larger code lowers the pin, and a bit that
        // takes it too low is cleared. With VCCIO 1.5 V and LOW 0.48 the last bit may go down to
        // 0.72 V, while the earlier bits must stay at or above 0.75 V.
        reference.is_rise(true);
        for (int b = std::min(search.second_width, MAX_CODE_BITS) - 1; b >= 0; --b) {
            second |= 1 << b;
            const double v = pin_voltage({1, second}, search.second_load, "vccn");
            if (v < (b > 0 ? search.middle : search.low) * vccio) second &= ~(1 << b);
        }
    }
    return {first, second};
}

// The whole power of two contained in FACTOR, as a right shift: 8 and 10 both give 3, and factors
// below 1 give 0 instead of a negative shift. ENTRY names the table entry for the error text.
int ZEB_FAMILY_SIMULATION_INTERFACE::calibration_shift(double factor, const char* entry) const
{
    // Written as a negation so that a NaN, for which every comparison is false, is rejected
    // together with zero and negative factors.
    if (!(factor > 0.0)) {
        char text[256];
        std::snprintf(text, sizeof text, "Calibration factor %s is %g; it must be positive", entry, factor);
        ZEB_INTERNAL_ERROR(text, m_family.source);
    }
    if (factor < 1.0) return 0;
    // Shifting a 32-bit integer by 32 or more is undefined in C++, hence the limit of 31.
    return std::min(static_cast<int>(std::log2(factor)), 31);
}

// Turns searched codes into the codes to use: multiply by a ratio, truncate, then shift right. The
// shift always comes from the general factor, while the multiplier is either that factor or the
// ratio of the pin's I/O standard and termination. With a factor of 10 the shift is 3, so code 12
// becomes 120 and then 15; with a standard's ratio of 9.5 it becomes 114 and then 14.
PAK_INT_PAIR ZEB_FAMILY_SIMULATION_INTERFACE::scale_codes(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                         PAK_INT_PAIR codes, bool ratio_of_standard, int limit)
{
    // Read from PIN, so this needs the pin with its real termination, not the calibration copy on
    // which it is switched off.
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = pin->get_output_oct_impedance();
    const ZEB_BUFFER_DAG* dag = get_netlist_builder()->get_buffer_dag();
    if (dag == nullptr) ZEB_INTERNAL_ERROR("micro_tnodes_dag != NULL", m_family.source);
    const ZEB_BUFFER_DAG::NODE root = dag->root();
    if (root == nullptr) ZEB_INTERNAL_ERROR("root != NULL", m_family.source);
    const bool parallel = setup->is_parallel_oct();
    const ZEB_MICRO_TNODES_ENUM selector = parallel ? ZEB_MICRO_TNODES_RTADJUST : ZEB_MICRO_TNODES_RSADJUST;
    const ZEB_MICRO_TNODES_ENUM factor_key = parallel ? ZEB_MICRO_TNODES_RTADJUST_FACTOR_0 : ZEB_MICRO_TNODES_RSADJUST_FACTOR_0;
    const double factor = dag->get_data(root, {selector, factor_key, ZEB_MICRO_TNODES_RATIO}, m_family.source);
    const int shift = calibration_shift(factor, parallel ? "RTADJUST|RTADJUST_FACTOR_0|RATIO"
                                                         : "RSADJUST|RSADJUST_FACTOR_0|RATIO");
    const double ratio =
        ratio_of_standard
            ? dag->get_data(root,
                            {selector, zeb_get_micro_tnode_enum_for_io_standard(pin->get_io_standard()),
                             zeb_get_micro_tnode_enum_for_oct_impedance(oct), ZEB_MICRO_TNODES_RATIO},
                            m_family.source)
            : factor;
    // A NaN would pass through the clamp below unchanged, and converting it to an integer is
    // undefined.
    if (std::isnan(ratio)) ZEB_INTERNAL_ERROR("The calibration ratio of the pin's standard is not a number", m_family.source);
    auto scale = [&](int code) {
        // Within the range of the code before the truncation.
        const double scaled = std::clamp(std::trunc(code * ratio), static_cast<double>(INT32_MIN),
                                         static_cast<double>(INT32_MAX));
        // A negative LIMIT means no upper limit; otherwise the shifted code is cut to it. With a
        // limit of 14 the code 15 becomes 14.
        int c = static_cast<int>(scaled) >> shift;
        return limit >= 0 ? std::min(c, limit) : c;
    };
    return {scale(codes.first), scale(codes.second)};
}

// The deleter carries the oracle that made the copy, since the same oracle has to take it back.
// The oracle must therefore outlive the copy.
void ZEB_FAMILY_SIMULATION_INTERFACE::PIN_COPY_DELETER::operator()(PAK_PIN* pin) const
{
    oracle->destroy_pak_pin(pin);
}

// The caller owns the copy and may change it freely while PIN stays as it is. The two texts are
// what the internal error reports, so each calibration flow can name its own failed condition. If
// the creation gives null, the deleter is not run.
ZEB_FAMILY_SIMULATION_INTERFACE::PIN_COPY ZEB_FAMILY_SIMULATION_INTERFACE::copy_pin(const PAK_PIN* pin,
                                                                                   const char* oracle_text,
                                                                                   const char* copy_text) const
{
    PAK_ORACLE* oracle = pin->get_oracle_object();
    if (oracle == nullptr) ZEB_INTERNAL_ERROR(oracle_text, m_family.source);
    PIN_COPY copy(oracle->create_pak_pin(pin), PIN_COPY_DELETER{oracle});
    if (copy == nullptr) ZEB_INTERNAL_ERROR(copy_text, m_family.source);
    return copy;
}
