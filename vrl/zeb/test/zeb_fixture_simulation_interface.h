#pragma once
// A small family for tests and benchmarks of the simulation flow: its buffer
// is an edge source behind a drive resistor (25 ohms plus the pin's current
// strength), the package a half-ohm resistor, the board a 50-ohm line of
// 0.5 ns into 1 kohm and 2 pF; differential pins are simulated as their
// positive side. It counts its transient runs (two per simulation) and adds
// a marker wire-delay adder to the copies it finalizes. Extra text may be appended to a pin's netlist key
// by pin name (to force hash collisions).
#include "kfm_msg/msg_internal_error.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_cache.h"
#include "vrl/zeb/zeb_simulation_interface.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_measurement.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

// The micro-tnode DAG the family's builders hand out (not owned); null
// unless a test sets one.
inline ZEB_MICRO_TNODES_DAG* zeb_fixture_micro_tnodes_dag = nullptr;

class ZEB_FIXTURE_BUFFER_BUILDER : public ZEB_BUFFER_NETLIST_BUILDER {
public:
    static constexpr double VCCIO = 1.8;
    using ZEB_BUFFER_NETLIST_BUILDER::ZEB_BUFFER_NETLIST_BUILDER;

    void build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                              WERBO_NODE* pad, WERBO_NODE* reference, WERBO_NODE*, WERBO_NODE*,
                              std::string instance_name, double t0) override
    {
        WERBO_NODE* drive = netlist->get_node_by_name(instance_name + ".drive", true);
        const double steepness = setup->is_rise() ? 2e10 : -2e10;
        netlist->create_tanh_source(drive, reference, VCCIO / 2, steepness, t0 + 2e-10, VCCIO / 2,
                                    instance_name + ".edge", 0);
        netlist->create_resistor(drive, pad, 25.0 + static_cast<int>(pin->get_current_strength()),
                                 instance_name + ".r", 0);
    }
    void build_true_differential_buffer_netlist(const ZEB_SIMULATION_SETUP*, const PAK_PIN*, WERBO_WAVSIM_NETLIST*,
                                                WERBO_NODE*, WERBO_NODE*, WERBO_NODE*, WERBO_NODE*, WERBO_NODE*,
                                                std::string, double) override
    {
        MSG_INTERNAL_ERROR::report("Unsupported", "ZEB", "vrl/zeb/test/fixture", __LINE__);
    }
    double get_true_differential_predriver_delay(const ZEB_SIMULATION_SETUP*, const PAK_PIN*) override { return 0; }
    double get_single_ended_predriver_delay(const ZEB_SIMULATION_SETUP*, const PAK_PIN*) override { return 0; }
    double get_supply_voltage(const PAK_PIN*, int, DEV_POWER_SUPPLY_ENUM) override { return VCCIO; }
    double get_supply_voltage(const PAK_PIN*, DEV_POWER_SUPPLY_ENUM) override { return VCCIO; }
    double get_termination_voltage(const PAK_PIN*) override { return VCCIO / 2; }
    void load_models_once() override {}
    ZEB_MICRO_TNODES_DAG* get_micro_tnodes_dag() override { return zeb_fixture_micro_tnodes_dag; }
    void overwrite_bit_settings(bool overwrite) override { overwriting = overwrite; }

    bool overwriting = false;
};

class ZEB_FIXTURE_SIMULATION_INTERFACE : public ZEB_SIMULATION_INTERFACE {
public:
    using ZEB_SIMULATION_INTERFACE::ZEB_SIMULATION_INTERFACE;
    ~ZEB_FIXTURE_SIMULATION_INTERFACE() override { delete m_netlist_builder; }

    // Seconds of each transient run.
    double end_time = 3e-9;
    // Text appended to the netlist key of the pin of that name.
    std::map<std::string, std::string> key_suffix;
    static constexpr double WIRE_DELAY_MARK = 1e-12;
    // Pins of these names fail with the given error code: on the user's
    // board only, or on every board when listed in failing_everywhere.
    std::map<std::string, int> failing_pins;
    std::set<std::string> failing_everywhere;
    // Pins of these names the models can't simulate at all: an internal
    // error, as a buffer the models lack gives.
    std::set<std::string> unsimulatable;
    // What a power run reports (it runs no engine), on the user's board
    // (false) and on the default board (true).
    std::map<bool, std::map<ZEB_DOUBLE_DATA_ENUM, double>> power_draw;

    ZEB_SIMULATION_RESULTS* simulate(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override
    {
        auto failing = failing_pins.find(pin->get_pin_name());
        if (unsimulatable.count(pin->get_pin_name()) != 0)
            MSG_INTERNAL_ERROR::report("no buffer model for this pin", "ZEB", "vrl/zeb/test/fixture", __LINE__);
        if (setup->get_type() == ZEB_SIMULATION_TYPE_AIOP) {
            // Power runs report the set draw without running the engine.
            count_simulation();
            ZEB_SIMULATION_RESULTS* results = ZEB_FACTORY::allocate_simulation_results(false);
            results->set_success(true);
            for (const auto& [key, value] : power_draw[setup->use_default_board()]) results->set_double_data(key, value);
            return results;
        }
        if (failing == failing_pins.end() ||
            (setup->use_default_board() && failing_everywhere.count(failing->first) == 0))
            return ZEB_SIMULATION_INTERFACE::simulate(setup, pin);
        count_simulation();
        ZEB_SIMULATION_RESULTS* results = ZEB_FACTORY::allocate_simulation_results(false);
        results->set_error_code(failing->second);
        results->set_success(false);
        return results;
    }

    void finalize_results(const ZEB_SIMULATION_SETUP*, const PAK_PIN*, ZEB_SIMULATION_RESULTS* results) override
    {
        results->add_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE, WIRE_DELAY_MARK);
    }
    ZEB_BUFFER_NETLIST_BUILDER* get_netlist_builder() override
    {
        // Made once, whichever thread asks first, as the families do.
        std::call_once(m_builder_once, [this] {
            const ZEB_MANAGER_BODY* body = get_simulation_cache() != nullptr ? get_simulation_cache()->get_manager_body()
                                                                              : nullptr;
            if (body != nullptr && body->get_process_model() != nullptr) {
                m_netlist_builder = new ZEB_FIXTURE_BUFFER_BUILDER(body->get_process_model());
            } else {
                ZEB_PROCESS_MODEL* model = ZEB_FACTORY::allocate_process_model(
                    ZEB_PROCESS_TT, ZEB_VOLTAGE_INVALID, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
                m_netlist_builder = new ZEB_FIXTURE_BUFFER_BUILDER(model);
                ZEB_FACTORY::destroy(model);
            }
        });
        return m_netlist_builder;
    }
    void load_simulation_models() override { get_netlist_builder()->load_simulation_models(); }
    WERBO_WAVSIM_NETLIST* build_netlist_key(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override
    {
        WERBO_WAVSIM_NETLIST* netlist = ZEB_SIMULATION_INTERFACE::build_netlist_key(setup, pin);
        auto found = key_suffix.find(pin->get_pin_name());
        if (found != key_suffix.end()) netlist->get_serialized_netlist().add(found->second);
        return netlist;
    }
    // A differential pin is simulated as its positive side alone.
    ZEB_SIMULATION_RESULTS* simulate_differential(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override
    {
        return simulate_single_ended(setup, pin);
    }
    bool run_single_ended_transient(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                    WERBO_WAVSIM_NETLIST* netlist, ZEB_SIMULATION_RESULTS* results) override
    {
        count_simulation();
        std::unique_ptr<WERBO_MEASUREMENT_SET> measurements(
            generate_single_ended_measurements(setup, pin, netlist, results));
        auto waveforms = std::make_shared<WERBO_WAVSIM_WAVEFORM_SET>();
        add_single_ended_traces(setup, netlist, waveforms.get());
        const double end = results->get_double_data(setup->is_rise() ? ZEB_DOUBLE_DATA_SIMULATION_TIME_RISE
                                                                     : ZEB_DOUBLE_DATA_SIMULATION_TIME_FALL);
        const int code = get_thread_simulator()->simulate(netlist, waveforms.get(), measurements.get(), end, false,
                                                          1e-3, get_op_point_voltage(pin), 0, false);
        if (code != 0) {
            set_error_code_from_engine(results, code);
            return false;
        }
        const WERBO_MEASUREMENT* delay = measurements->get_measurement("near_end_delay");
        if (delay != nullptr && delay->is_complete())
            results->set_double_data(setup->is_rise() ? ZEB_DOUBLE_DATA_ABSOLUTE_RISE_DELAY_TO_FPGA_PIN
                                                      : ZEB_DOUBLE_DATA_ABSOLUTE_FALL_DELAY_TO_FPGA_PIN,
                                     delay->get_measurement());
        if (setup->save_waveforms() || setup->is_eye_diagram())
            results->set_waveform_data(setup->get_waveform_enum(), waveforms);
        return true;
    }
    bool run_differential_transient(const ZEB_SIMULATION_SETUP*, const PAK_PIN*, WERBO_WAVSIM_NETLIST*,
                                    ZEB_SIMULATION_RESULTS*) override
    {
        unsupported();
    }
    WERBO_WAVSIM_NETLIST* build_single_ended_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin) override
    {
        auto* netlist = new WERBO_WAVSIM_NETLIST(setup->enable_netlist_serialization());
        WERBO_NODE* gnd = netlist->get_node_by_name("gnd", true);
        WERBO_NODE* vccn = netlist->get_node_by_name("vccn", true);
        WERBO_NODE* pad = netlist->get_node_by_name("pad", true);
        WERBO_NODE* pin_node = netlist->get_node_by_name("pin", true);
        WERBO_NODE* far_end = netlist->get_node_by_name("far_end", true);
        netlist->create_dc_source(vccn, gnd, ZEB_FIXTURE_BUFFER_BUILDER::VCCIO, "vccn", 0);
        get_netlist_builder()->build_buffer_netlist(setup, pin, netlist, pad, gnd, vccn, nullptr, "buffer", 0.0);
        netlist->create_resistor(pad, pin_node, 0.5, "package", 0);
        netlist->create_nonlumped_tline(pin_node, far_end, gnd, 100e-12, 250e-9, 0.1, "line", 1);
        // The default board loads with 1 kohm, the user's with 2 kohm.
        netlist->create_resistor(far_end, gnd, setup->use_default_board() ? 1000 : 2000, "load_r", 1);
        netlist->create_capacitor(far_end, gnd, 2e-12, "load_c", 1);
        if (is_sweep(setup)) netlist->create_dc_source(pin_node, gnd, 0.0, "Vpin", 1);
        return netlist;
    }
    WERBO_WAVSIM_NETLIST* build_true_differential_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                          const PAK_PIN* pin) override
    {
        return build_single_ended_netlist(setup, pin);
    }
    WERBO_WAVSIM_NETLIST* build_pseudo_differential_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                            const PAK_PIN* pin) override
    {
        return build_single_ended_netlist(setup, pin);
    }
    double get_simulation_end_time(const ZEB_SIMULATION_SETUP*, const PAK_PIN*, WERBO_WAVSIM_NETLIST*) override
    {
        return end_time;
    }
    double get_vccio_voltage(const PAK_PIN*, bool) override { return ZEB_FIXTURE_BUFFER_BUILDER::VCCIO; }

    // Exposed for tests.
    using ZEB_SIMULATION_INTERFACE::enable_measurement_serialization;

private:
    [[noreturn]] static void unsupported()
    {
        MSG_INTERNAL_ERROR::report("Unsupported", "ZEB", "vrl/zeb/test/fixture", __LINE__);
        std::abort();
    }
    static bool is_sweep(const ZEB_SIMULATION_SETUP* setup)
    {
        return setup->get_type() == ZEB_SIMULATION_TYPE_IBIS_DC_SWEEP ||
               setup->get_type() == ZEB_SIMULATION_TYPE_INPUT_IBIS_DC_SWEEP ||
               setup->get_type() == ZEB_SIMULATION_TYPE_PARALLEL_OCT;
    }

    std::once_flag m_builder_once;
};

// What every pin of the family needs set: an output with the 1.8 V
// standard, no termination, and its delay targets at half VCCIO.
inline void zeb_fixture_pin_settings(PAK_PIN& pin, const std::string& name, int strength)
{
    pin.set_pin_name(name);
    pin.set_io_direction(PAK_IO_DIRECTION_OUTPUT);
    pin.set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    pin.set_current_strength(static_cast<DEV_CURRENT_STRENGTH_ENUM>(strength));
    pin.set_output_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(1));
    pin.set_input_oct_impedance(static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(1));
    for (int target : {1724, 1725})
        for (bool rise : {true, false})
            pin.set_output_io_timing_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(target), "half vccio", rise);
}

// Makes every cache's interface the fixture family's while it lives.
class ZEB_FIXTURE_FAMILY {
public:
    ZEB_FIXTURE_FAMILY()
    {
        ZEB_FACTORY::set_simulation_interface_maker(
            [](ZEB_SIMULATION_CACHE* cache, DEV_DEVICE_ENUM) { return new ZEB_FIXTURE_SIMULATION_INTERFACE(cache); });
    }
    ~ZEB_FIXTURE_FAMILY() { ZEB_FACTORY::set_simulation_interface_maker(nullptr); }
    ZEB_FIXTURE_FAMILY(const ZEB_FIXTURE_FAMILY&) = delete;
    ZEB_FIXTURE_FAMILY& operator=(const ZEB_FIXTURE_FAMILY&) = delete;
};
