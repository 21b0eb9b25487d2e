// The interface's measurement sets and eye diagrams: the shared generators
// and the eye analysis, fed with this interface's builder, VCCIO and
// results.
#include "vrl/zeb/zeb_simulation_interface.h"

#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_measurement.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include "vrl/zeb/zeb_simulation_measurements.h"

namespace {
// Internal errors raised below carry the interface's source name, so a failed check reads as one
// of the interface class and not of the measurement code.
const char* const ZEB_SIMULATION_INTERFACE_MEASUREMENTS_SOURCE = "vrl/zeb/zeb_simulation_interface";

// Runs before the generators ask the family for its builder and its VCCIO, because the VCCIO call
// is already handed the pin. The texts keep the names "setup", "pin_config" and "netlist".
void check_measurement_arguments(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                 const WERBO_WAVSIM_NETLIST* netlist)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", ZEB_SIMULATION_INTERFACE_MEASUREMENTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_SIMULATION_INTERFACE_MEASUREMENTS_SOURCE);
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_SIMULATION_INTERFACE_MEASUREMENTS_SOURCE);
}
} // namespace

WERBO_MEASUREMENT_SET* ZEB_SIMULATION_INTERFACE::generate_single_ended_measurements(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
    const ZEB_SIMULATION_RESULTS* reference)
{
    check_measurement_arguments(setup, pin, netlist);
    // The cast gives null both for a null reference and for results that are not a
    // ZEB_SIMULATION_RESULTS_BODY. The generator then falls back to level names that the engine
    // resolves, instead of volts worked out from VOL and VOH.
    WERBO_MEASUREMENT_SET* measurement_set = zeb_generate_single_ended_measurements(
        setup, pin, netlist, get_netlist_builder(), get_vccio_voltage(pin, true),
        dynamic_cast<const ZEB_SIMULATION_RESULTS_BODY*>(reference));
    if (measurement_set == nullptr) ZEB_INTERNAL_ERROR("measurement_set != NULL", ZEB_SIMULATION_INTERFACE_MEASUREMENTS_SOURCE);
    return measurement_set;
}

WERBO_MEASUREMENT_SET* ZEB_SIMULATION_INTERFACE::generate_differential_measurements(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
    const ZEB_SIMULATION_RESULTS* reference)
{
    check_measurement_arguments(setup, pin, netlist);
    // No VCCIO is passed here, unlike the single-ended case: a target that tracks half of VCCIO or
    // half of the swing becomes 0 V across the pair.
    WERBO_MEASUREMENT_SET* measurement_set = zeb_generate_differential_measurements(
        setup, pin, netlist, get_netlist_builder(), dynamic_cast<const ZEB_SIMULATION_RESULTS_BODY*>(reference));
    if (measurement_set == nullptr) ZEB_INTERNAL_ERROR("measurement_set != NULL", ZEB_SIMULATION_INTERFACE_MEASUREMENTS_SOURCE);
    return measurement_set;
}

// Without both unit responses the eye adds nothing.
void ZEB_SIMULATION_INTERFACE::compute_eye_diagram(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                   ZEB_SIMULATION_RESULTS* results)
{
    // One flag picks the end for the levels read, the trace analysed and the result slots written,
    // so the three can't refer to different ends.
    const bool far_end = setup->eye_diagram_far_end();
    const double voh = results->get_double_data(far_end ? ZEB_DOUBLE_DATA_VOH_AT_FAR_END : ZEB_DOUBLE_DATA_VOH_AT_FPGA_PIN);
    const double vol = results->get_double_data(far_end ? ZEB_DOUBLE_DATA_VOL_AT_FAR_END : ZEB_DOUBLE_DATA_VOL_AT_FPGA_PIN);
    std::optional<ZEB_EYE_DIAGRAM> eye = zeb_analyse_eye_diagram(
        results->get_waveform_data(ZEB_WAVEFORM_DATA_EYE_DIAGRAM_RISE),
        results->get_waveform_data(ZEB_WAVEFORM_DATA_EYE_DIAGRAM_FALL), far_end, voh, vol,
        setup->get_eye_diagram_period());
    if (!eye) return;
    // Ownership leaves the eye here and eye->series is null from now on; the code below has to use
    // this pointer.
    const ZEB_WAVEFORM_SET_PTR series(eye->series.release());
    results->set_waveform_data(setup->get_waveform_enum(), series);
    // The height is in volts and the width in seconds. Both are 0 when no phase had a positive
    // opening and no series crossed the decision level.
    results->add_double_data(far_end ? ZEB_DOUBLE_DATA_EYE_HEIGHT_AT_FAR_END : ZEB_DOUBLE_DATA_EYE_HEIGHT_AT_FPGA_PIN,
                             eye->height);
    results->add_double_data(far_end ? ZEB_DOUBLE_DATA_EYE_WIDTH_AT_FAR_END : ZEB_DOUBLE_DATA_EYE_WIDTH_AT_FPGA_PIN,
                             eye->width);
    // The dump comes after the results are stored, so it adds a file without changing them. The
    // writer checks the file for null, and closing it is left to this method.
    if (dump_waveforms() && series != nullptr) {
        FILE* file = open_waveform_dump_file(setup, pin);
        zeb_write_eye_diagram_dump(file, *series);
        std::fclose(file);
    }
}

// The four history methods hand their copies on by move. The length rule (equal, at least 2) is
// checked in the shared folds, not here.
float ZEB_SIMULATION_INTERFACE::get_bit0_history_min(std::vector<float> a, std::vector<float> b)
{
    return zeb_get_bit0_history_min(std::move(a), std::move(b));
}
float ZEB_SIMULATION_INTERFACE::get_bit0_history_max(std::vector<float> a, std::vector<float> b)
{
    return zeb_get_bit0_history_max(std::move(a), std::move(b));
}
float ZEB_SIMULATION_INTERFACE::get_bit1_history_min(std::vector<float> a, std::vector<float> b)
{
    return zeb_get_bit1_history_min(std::move(a), std::move(b));
}
float ZEB_SIMULATION_INTERFACE::get_bit1_history_max(std::vector<float> a, std::vector<float> b)
{
    return zeb_get_bit1_history_max(std::move(a), std::move(b));
}
