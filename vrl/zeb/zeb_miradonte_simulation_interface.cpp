/*
 * Simulates one I/O buffer and, when its output termination is a calibrated one and
 * auto-calibration is on, first searches for the calibration codes. The search runs on a private
 * copy of the pin with the termination switched off, against a load derived from the termination's
 * resistance. The raw codes are then scaled and put on a second copy, which is simulated in place
 * of the caller's pin. The caller's pin is const throughout and still supplies the original
 * settings.
 */
#include "vrl/zeb/zeb_miradonte_simulation_interface.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_stopwatch.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/h/zeb_buffer_netlist_builder_export.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_simulation_setup.h"

#include <optional>

namespace {
const char* const ZEB_MIRADONTE_SIMULATION_INTERFACE_SOURCE = "vrl/zeb/zeb_miradonte_simulation_interface";
const auto ZEB_MIRADONTE_SIMULATION_INTERFACE_OCT_OFF = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(1);
// The one parallel termination that auto_calibrate_oct gives a base load of 100; the others get
// 240.
const auto OCT_PARALLEL_50_OHM_CAL = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(23);
const auto ZEB_MIRADONTE_SIMULATION_INTERFACE_PAD_INT_CODE1_BITS = static_cast<DEV_PAD_INT_DATA_ENUM>(30);
const auto ZEB_MIRADONTE_SIMULATION_INTERFACE_PAD_INT_CODE2_BITS = static_cast<DEV_PAD_INT_DATA_ENUM>(31);
// The 3-V buffer's codes have five bits whatever its pad says.
constexpr int THREE_VOLT_CODE_BITS = 5;
} // namespace

ZEB_MIRADONTE_SIMULATION_INTERFACE::ZEB_MIRADONTE_SIMULATION_INTERFACE(ZEB_SIMULATION_CACHE* cache)
    : ZEB_FAMILY_SIMULATION_INTERFACE(cache, {ZEB_MIRADONTE_SIMULATION_INTERFACE_SOURCE, static_cast<DEV_DEVICE_ENUM>(0),
                                              "Simulating E10 single-ended buffer",
                                              "Simulating E10 differential buffer", true, false, true})
{
}

// The pin is ignored: the delay and the shape of the path are fixed, and only the cell and voltage
// nodes vary.
std::vector<ZEB_MICRO_TNODES_ENUM> ZEB_MIRADONTE_SIMULATION_INTERFACE::differential_wire_path(
    const PAK_PIN*, ZEB_MICRO_TNODES_ENUM cell, ZEB_MICRO_TNODES_ENUM voltage, double& picoseconds) const
{
    picoseconds = 25.0;
    return {cell, ZEB_MICRO_TNODES_LVDS, voltage, ZEB_MICRO_TNODES_WIRE};
}

ZEB_SIMULATION_RESULTS* ZEB_MIRADONTE_SIMULATION_INTERFACE::simulate(const ZEB_SIMULATION_SETUP* setup,
                                                                     const PAK_PIN* pin)
{
    GEN_PROFILER profiler("ZEB", "Simulate I/O buffer");
    GEN_STOPWATCH stopwatch;
    // Started before the calibration, so the seconds added at the end cover the code search as
    // well as the simulation.
    stopwatch.start();
    if (pin->get_oracle_object() == nullptr) ZEB_INTERNAL_ERROR("oracle != NULL", ZEB_MIRADONTE_SIMULATION_INTERFACE_SOURCE);
    // Closes after the copy is gone: releases what the calibration locked.
    CALIBRATION_WINDOW window(this);
    // The deleter needs the pin's oracle, which is why the null check comes first. The copy is
    // empty until calibration needs it, and lives at function scope because dispatch may still
    // read it.
    PIN_COPY copy(nullptr, PIN_COPY_DELETER{pin->get_oracle_object()});
    // Declared after the copy, so it is destroyed before it.
    std::optional<ZEB_BUFFER_NETLIST_BUILDER::SCOPED_STORED_BITS> stored_bits;
    // Without calibration dispatch gets the same pin twice.
    const PAK_PIN* simulated = pin;
    if (use_oct_auto_calibration() && HEP_ATOM_IO::is_calibrated_oct(pin->get_output_oct_impedance())) {
        copy = copy_pin(pin, "oracle != NULL", "copy != NULL");
        PAK_INT_PAIR codes{0, 0};
        auto_calibrate_oct(codes, setup, pin);
        // A pseudo open drain pin with parallel termination keeps only the first code: 12 and 28
        // become 12 and 0.
        if (setup->is_parallel_oct() && pin->is_pseudo_open_drain_io_std()) codes.second = 0;
        simulated = adopt_calibrated_codes(copy.get(), codes, false, stored_bits);
    }
    ZEB_SIMULATION_RESULTS* results = dispatch(setup, pin, simulated);
    stopwatch.stop();
    add_simulation_seconds(stopwatch.lap_time(6));
    return results;
}

void ZEB_MIRADONTE_SIMULATION_INTERFACE::auto_calibrate_oct(PAK_INT_PAIR& codes, const ZEB_SIMULATION_SETUP* setup,
                                                           const PAK_PIN* pin)
{
    PIN_COPY copy = copy_pin(pin, "oracle != NULL", "copy != NULL");
    // Must be read before the next line overwrites it. The resistance multiplier is looked up with
    // the original pin, which still has this termination.
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = copy->get_output_oct_impedance();
    copy->set_output_oct_impedance(ZEB_MIRADONTE_SIMULATION_INTERFACE_OCT_OFF);
    // The copy differs from the pin only in its termination and bits.
    const bool pseudo_open_drain = pin->is_pseudo_open_drain_io_std();
    double load = 0.0;
    if (setup->is_parallel_oct()) {
        // With a multiplier of 1.25 the load is 80 for the 50 ohm setting and 192 for the others;
        // with 1.0 it stays 100 or 240.
        load = (oct == OCT_PARALLEL_50_OHM_CAL ? 100.0 : 240.0) / get_oct_resistance_multiplier(setup, pin);
    } else {
        load = HEP_ATOM_IO::get_oct_value(oct);
        // A termination without a positive resistance gives the search no load to aim at, so it is
        // an internal error.
        if (load <= 0.0) {
            const std::string text = "Auto-calibration not supported for OCT setting " + std::to_string(oct);
            ZEB_INTERNAL_ERROR(text.c_str(), ZEB_MIRADONTE_SIMULATION_INTERFACE_SOURCE);
        }
    }
    CALIBRATION_SEARCH search = calibration_levels(pseudo_open_drain, 0.82);
    search.first_load = search.second_load = load;
    // The code widths come from the pin's pad, except for the two 3-V cells below, which replace
    // both.
    search.first_width = pin->get_pad_property(ZEB_MIRADONTE_SIMULATION_INTERFACE_PAD_INT_CODE1_BITS);
    search.second_width = pin->get_pad_property(ZEB_MIRADONTE_SIMULATION_INTERFACE_PAD_INT_CODE2_BITS);
    const ZEB_MICRO_TNODES_ENUM cell = zeb_get_micro_tnode_enum_for_io_cell_name(pin->get_family_based_cell_name());
    if (cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER)
        search.first_width = search.second_width = THREE_VOLT_CODE_BITS;
    search.simulator_message = "simulator != NULL";
    PAK_INT_PAIR raw = search_calibration_codes(copy.get(), search);
    // For pseudo open drain the first code is divided by four, rounding down, and the second
    // multiplied by four, so 22 and 5 become 5 and 20. This comes before scaling, which works on
    // the shifted codes.
    const int shift = pseudo_open_drain ? 2 : 0;
    raw.first >>= shift;
    raw.second <<= shift;
    scale_calibration_codes(codes, setup, pin, raw);
}

// The result is written to scaled and also returned as a reference to it. auto_calibrate_oct
// ignores the return value, so an override has to fill scaled.
PAK_INT_PAIR& ZEB_MIRADONTE_SIMULATION_INTERFACE::scale_calibration_codes(PAK_INT_PAIR& scaled,
                                                                          const ZEB_SIMULATION_SETUP* setup,
                                                                          const PAK_PIN* pin, PAK_INT_PAIR codes)
{
    scaled = scale_codes(setup, pin, codes, is_ibis_flow(), -1);
    return scaled;
}

double ZEB_MIRADONTE_SIMULATION_INTERFACE::get_oct_resistance_multiplier(const ZEB_SIMULATION_SETUP* setup,
                                                                         const PAK_PIN* pin)
{
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = pin->get_output_oct_impedance();
    // The DAG and its root are checked before the early return, so a missing DAG is an error even
    // where the answer would be 1.
    const ZEB_BUFFER_DAG* dag = get_netlist_builder()->get_buffer_dag();
    if (dag == nullptr) ZEB_INTERNAL_ERROR("micro_tnodes_dag != NULL", ZEB_MIRADONTE_SIMULATION_INTERFACE_SOURCE);
    if (dag->root() == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", ZEB_MIRADONTE_SIMULATION_INTERFACE_SOURCE);
    if (!setup->is_parallel_oct() || !is_ibis_flow()) return 1.0;
    // The check after this lookup is written as not greater than zero, so it refuses a NaN ratio
    // along with zero and negative ones.
    const double multiplier =
        dag->get_data(dag->root(),
                      {ZEB_MICRO_TNODES_RMULT, zeb_get_micro_tnode_enum_for_io_standard(pin->get_io_standard()),
                       zeb_get_micro_tnode_enum_for_oct_impedance(oct), ZEB_MICRO_TNODES_RATIO},
                      ZEB_MIRADONTE_SIMULATION_INTERFACE_SOURCE);
    // The load is divided by it.
    if (!(multiplier > 0.0)) ZEB_INTERNAL_ERROR("The RMULT ratio of the pin's standard must be positive", ZEB_MIRADONTE_SIMULATION_INTERFACE_SOURCE);
    return multiplier;
}
