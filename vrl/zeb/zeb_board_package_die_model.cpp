/*
 * Estimates how far the supply voltage at a die swings while the die draws a given current over
 * time. The constructor builds the supply path; build_sub_circuits loads the libraries and adds
 * the current; perform_transient_simulation runs the netlist and keeps the highest and lowest die
 * voltage. The steps need that order: the simulation refuses to run until m_netlist_ready is set,
 * and the getters return a fixed tiny value until a run has succeeded. Failures are printed as
 * debug messages and not returned to the caller.
 */
#include "vrl/zeb/zeb_board_package_die_model.h"
#include "kfm_fio/fio_atomic_file.h"

#include "kfm_gen/gen_profiler.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_measure_kinds.h"
#include "vrl_werbo/werbo_measurement.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <cstdio>
#include <memory>

namespace {

const char* const DEVICE_LIBRARY = "vccs_and_pwl_source";
const char* const WAVEFORM_FILE = "my_pdn.tr0";
// Draws only 0.1 uA at 1 V, so it gives a node a resistive path to ground while hardly loading the
// supply.
const double ZEB_BOARD_PACKAGE_DIE_MODEL_BLEEDER_OHMS = 1e7;
// Returned by both getters before a successful run. It is above 0, so a caller's test against zero
// does not detect it.
const double NOT_SIMULATED = 1e-30;

} // namespace

ZEB_BOARD_PACKAGE_DIE_MODEL::ZEB_BOARD_PACKAGE_DIE_MODEL(double resistor, double inductor, double capacitor, double vcc,
                                                         double waveform_step, double end_time, bool dump_netlist)
    : m_resistor(resistor), m_capacitor(capacitor), m_inductor(inductor), m_vcc(vcc), m_dump_netlist(dump_netlist),
      m_waveform_step(waveform_step), m_end_time(end_time)
{
    zeb_debug_printf("This is the board/package/die model and simulation class");
    m_model_netlist = new WERBO_WAVSIM_NETLIST(true);
    if (m_dump_netlist) m_model_netlist->enable_debugging_dump("board_package_die_netlist");
    zeb_debug_printf("Creating the netlist for the board and package simulation");
    build_lumped_rlc_model();
}

ZEB_BOARD_PACKAGE_DIE_MODEL::~ZEB_BOARD_PACKAGE_DIE_MODEL()
{
    if (m_device_library != nullptr) werbo_wavsim_delete_library(m_device_library);
    if (m_pwl_library != nullptr) werbo_wavsim_delete_library(m_pwl_library);
    delete m_model_netlist;
    m_model_netlist = nullptr;
}

void ZEB_BOARD_PACKAGE_DIE_MODEL::build_board_package_model()
{
    zeb_debug_printf("Creating the netlist for the board and package simulation");
    build_lumped_rlc_model();
}

void ZEB_BOARD_PACKAGE_DIE_MODEL::build_lumped_rlc_model()
{
    WERBO_WAVSIM_NETLIST* netlist = m_model_netlist;
    WERBO_NODE* n1 = netlist->get_node_by_name("n1", true);
    WERBO_NODE* n2 = netlist->get_node_by_name("n2", true);
    WERBO_NODE* die = netlist->get_node_by_name("die", true);
    WERBO_NODE* gnd = netlist->get_node_by_name("gnd", true);
    // The source feeds the die through R and L in series, with C from the die to ground. Under a
    // steady current only R drops voltage: 10 A through 1 milliohm lowers the die by 10 mV. L and
    // C shape the response when the current changes.
    netlist->create_dc_source(n1, gnd, m_vcc, "vcc", 0);
    netlist->create_resistor(n1, n2, m_resistor, "R", 1);
    netlist->create_inductor(n2, die, m_inductor, "L", 0);
    netlist->create_capacitor(die, gnd, m_capacitor, "C", 1);
    netlist->create_resistor(n1, gnd, ZEB_BOARD_PACKAGE_DIE_MODEL_BLEEDER_OHMS, "", 1);
    netlist->create_resistor(die, gnd, ZEB_BOARD_PACKAGE_DIE_MODEL_BLEEDER_OHMS, "", 1);
}

void ZEB_BOARD_PACKAGE_DIE_MODEL::build_sub_circuits(std::vector<double>* time_points,
                                                     std::vector<double>* current_samples)
{
    // Once the libraries are in place a further call changes nothing, so the current waveform of
    // an object cannot be replaced.
    if (m_sub_circuits_built) {
        zeb_debug_printf("The die model is already built");
        return;
    }
    // Libraries of an earlier call that did not get this far.
    werbo_wavsim_delete_library(m_device_library);
    werbo_wavsim_delete_library(m_pwl_library);
    // Cleared at once because the early returns below leave the object alive, and its destructor
    // would otherwise delete the old library a second time.
    m_pwl_library = nullptr;
    m_device_library = werbo_wavsim_load_library_from_yem(DEVICE_LIBRARY);
    if (m_device_library == nullptr) {
        zeb_debug_printf("Missing device libraries");
        return;
    }
    // The negated test stops NaN as well as 0 and negative values before the samples are divided
    // by the voltage.
    if (!(m_vcc > 0)) {
        zeb_debug_printf("The supply voltage %g V is not above 0: the die current cannot be scaled", m_vcc);
        return;
    }
    if (time_points == nullptr || current_samples == nullptr || time_points->size() != current_samples->size()) {
        zeb_debug_printf("The die current needs as many samples as time points");
        return;
    }
    // Scales the caller's own vector: at a supply of 0.8 V a sample of 2.0 becomes 2.5. The checks
    // above come first so that input they refuse stays as it was.
    for (double& sample : *current_samples) sample /= m_vcc;
    m_pwl_library = werbo_wavsim_create_pwl_lib_entry(time_points, current_samples, m_device_library,
                                                      "pwl_voltage_time", "pwl_raw_source", "input_pwl_data");
    if (m_device_library != nullptr && m_pwl_library != nullptr) m_sub_circuits_built = true;
    if (!m_sub_circuits_built) return;
    instantiate_raw_transient_current();
    instantiate_scaled_transient_current();
    // m_sub_circuits_built speaks for the libraries alone. The netlist is ready only if both
    // instances were created too; if either failed, the simulation stays refused.
    m_netlist_ready = m_sub_circuits_built && m_raw_current_instantiated && m_scaled_current_instantiated;
}

void ZEB_BOARD_PACKAGE_DIE_MODEL::build_die_model()
{
    instantiate_raw_transient_current();
    instantiate_scaled_transient_current();
}

// The node raw_die_current joins the two instances: the source made from the samples sits on it,
// and the vccs instance connects it with the die.
void ZEB_BOARD_PACKAGE_DIE_MODEL::instantiate_raw_transient_current()
{
    m_raw_current_instantiated =
        instantiate_current(m_pwl_library, "pwl_raw_source", "pwl_voltage_time", {"raw_die_current", "gnd"},
                            "raw_pwl_source", true);
}

void ZEB_BOARD_PACKAGE_DIE_MODEL::instantiate_scaled_transient_current()
{
    m_scaled_current_instantiated = instantiate_current(
        m_device_library, "vccs", "my_product_table", {"raw_die_current", "gnd", "die", "gnd"}, "vccs", false);
}

// Both sub-circuits are looked up in the device library; the entry library supplies only the
// entry, which for the raw current comes from the caller's samples. Both lookups precede the first
// node or instance, so a false result leaves the netlist unchanged.
bool ZEB_BOARD_PACKAGE_DIE_MODEL::instantiate_current(const WERBO_WAVSIM_LIBRARY* entry_library,
                                                      const char* sub_circuit, const char* entry_name,
                                                      const std::vector<std::string>& port_names,
                                                      const char* instance, bool save_waveforms)
{
    const WERBO_WAVSIM_SUB_CIRCUIT* sub = werbo_wavsim_get_sub_circuit(m_device_library, sub_circuit);
    if (sub == nullptr) {
        zeb_debug_printf("Error: instantiating an undefined sub-circuit");
        return false;
    }
    const WERBO_WAVSIM_LIBRARY_ENTRY* entry = werbo_wavsim_get_library_entry(entry_library, entry_name);
    if (entry == nullptr) {
        zeb_debug_printf("Error: required library entry not found");
        return false;
    }
    std::vector<WERBO_NODE*> ports;
    for (const std::string& name : port_names) ports.push_back(m_model_netlist->get_node_by_name(name, true));
    m_model_netlist->create_subcircuit_instance(sub, entry, ports, instance, save_waveforms, false, nullptr, 0);
    return true;
}

void ZEB_BOARD_PACKAGE_DIE_MODEL::perform_transient_simulation(bool write_waveforms)
{
    GEN_PROFILER profiler("ZEB", "ZEB_BOARD_PACKAGE_DIE_MODEL::perform_transient_simulation()");
    if (!m_netlist_ready) {
        zeb_debug_printf("Simulation not performed due to errors building the netlist");
        return;
    }
    zeb_debug_printf("Performing transient simulation of the board/package/die netlist");
    WERBO_WAVSIM_SIMULATOR simulator;
    auto waveforms = std::make_unique<WERBO_WAVSIM_WAVEFORM_SET>();
    auto measurements = std::make_unique<WERBO_MEASUREMENT_SET>();
    // Handed to the measurement set below and not deleted here. The pointers are kept because the
    // results are read through them after the run, while the set still exists.
    auto* minimum = new WERBO_MEASURE_MINIMUM_VOLTAGE();
    auto* maximum = new WERBO_MEASURE_MAXIMUM_VOLTAGE();
    auto* forever = new WERBO_MEASURE_FOREVER();

    WERBO_NODE* die = m_model_netlist->get_node_by_name("die", false);
    waveforms->add_node_to_trace(die, "die");
    waveforms->add_node_to_trace(m_model_netlist->get_node_by_name("raw_die_current", false), "raw_die_current");
    minimum->link_to_node(die);
    maximum->link_to_node(die);
    measurements->add_measurement(maximum, "max");
    measurements->add_measurement(minimum, "min");
    measurements->add_measurement(forever, "forever");

    const t_werbo_error_code code = simulator.simulate(m_model_netlist, waveforms.get(), measurements.get(), m_end_time,
                                                       true, 0.001, m_vcc, 0, true);
    // A failed run returns before a result is stored, so the voltages and the done flag of an
    // earlier successful run stay as they were.
    if (code != 0) {
        zeb_debug_printf("Simulation failed");
        return;
    }
    // A failure to write the file is only printed; the voltages are stored all the same.
    if (write_waveforms) this->write_waveforms(*waveforms);
    m_max_on_die_voltage = maximum->get_measurement();
    m_min_on_die_voltage = minimum->get_measurement();
    m_simulation_done = true;
}

void ZEB_BOARD_PACKAGE_DIE_MODEL::write_waveforms(const WERBO_WAVSIM_WAVEFORM_SET& waveforms) const
{
    // The name is fixed, so models that run in the same directory write to the same file.
    FILE* file = fio_fopen_atomically(WAVEFORM_FILE, false);
    if (file == nullptr) {
        zeb_debug_printf("Cannot open %s: the die waveforms are not written", WAVEFORM_FILE);
        return;
    }
    const bool written = waveforms.write_waveform_to_csdf(file, static_cast<float>(m_waveform_step),
                                                          static_cast<float>(m_end_time));
    // fclose stands first so that it runs even when writing failed; with the operands swapped, the
    // short circuit would leave the file open. Its result counts because buffered data may fail
    // only on closing.
    if (std::fclose(file) != 0 || !written) zeb_debug_printf("Cannot write %s", WAVEFORM_FILE);
}

double ZEB_BOARD_PACKAGE_DIE_MODEL::get_max_on_die_voltage() const
{
    return m_simulation_done ? m_max_on_die_voltage : NOT_SIMULATED;
}

// Stored together with the maximum after a run, so both values come from the same simulation.
double ZEB_BOARD_PACKAGE_DIE_MODEL::get_min_on_die_voltage() const
{
    return m_simulation_done ? m_min_on_die_voltage : NOT_SIMULATED;
}
