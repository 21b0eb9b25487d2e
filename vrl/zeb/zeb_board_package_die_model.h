#pragma once
// This is the board/package/die model and simulation class: a stand-alone
// power-delivery simulation for programs outside the compiler. The supply
// path from the board to the die is one series resistor and inductor with
// an on-die capacitor; a recorded transient die current loads the die
// through two sub-circuits of the device library "vccs_and_pwl_source". One
// transient run gives the minimum and the maximum die voltage.
//
// Use: construct, build_sub_circuits once, perform_transient_simulation,
// then the two getters. No failure reaches the caller: each is a debug
// message, and the getters answer 1e-30 until a run has succeeded.
#include "vrl/zeb/zeb_export.h"

#include <string>
#include <vector>

class WERBO_WAVSIM_NETLIST;
class WERBO_WAVSIM_LIBRARY;

class ZEB_EXPORT ZEB_BOARD_PACKAGE_DIE_MODEL {
public:
    // Values in ohms, henries, farads, volts and seconds; the waveform step
    // and the end time also frame the waveform file. Builds the board and
    // package part of the circuit.
    ZEB_BOARD_PACKAGE_DIE_MODEL(double resistor, double inductor, double capacitor, double vcc, double waveform_step,
                                double end_time, bool dump_netlist);
    ~ZEB_BOARD_PACKAGE_DIE_MODEL();
    // The object owns its netlist and libraries: it is not copied.
    ZEB_BOARD_PACKAGE_DIE_MODEL(const ZEB_BOARD_PACKAGE_DIE_MODEL&) = delete;
    ZEB_BOARD_PACKAGE_DIE_MODEL& operator=(const ZEB_BOARD_PACKAGE_DIE_MODEL&) = delete;

    // What the constructor already did: the lumped R, L, C supply path.
    void build_board_package_model();
    // Loads the device library, divides the caller's current samples by the
    // supply voltage in place, and adds the die's current load. The model
    // is ready to simulate when every step succeeded. Time points and
    // samples must be as many; a supply of 0 or less, or lengths that
    // differ, leave the model not ready and the samples untouched.
    void build_sub_circuits(std::vector<double>* time_points, std::vector<double>* current_samples);
    // One transient run; keeps the die voltages. With write_waveforms the
    // traces "die" and "raw_die_current" go to "my_pdn.tr0" in the working
    // folder.
    void perform_transient_simulation(bool write_waveforms);

    double get_max_on_die_voltage() const;
    double get_min_on_die_voltage() const;

private:
    void build_lumped_rlc_model();
    void instantiate_raw_transient_current();
    void instantiate_scaled_transient_current();
    void build_die_model();
    // One instance of SUB_CIRCUIT of the device library made with the entry
    // ENTRY_NAME of ENTRY_LIBRARY on the named nodes; false (and a debug
    // message) when either is missing.
    bool instantiate_current(const WERBO_WAVSIM_LIBRARY* entry_library, const char* sub_circuit,
                             const char* entry_name, const std::vector<std::string>& port_names,
                             const char* instance, bool save_waveforms);
    void write_waveforms(const class WERBO_WAVSIM_WAVEFORM_SET& waveforms) const;

    double m_resistor;
    double m_capacitor;
    double m_inductor;
    double m_vcc;
    bool m_dump_netlist;
    bool m_netlist_ready = false;
    bool m_sub_circuits_built = false;
    bool m_raw_current_instantiated = false;
    bool m_scaled_current_instantiated = false;
    bool m_simulation_done = false;
    double m_waveform_step;
    double m_end_time;
    double m_max_on_die_voltage = 0.0;
    double m_min_on_die_voltage = 0.0;
    WERBO_WAVSIM_NETLIST* m_model_netlist = nullptr;
    WERBO_WAVSIM_LIBRARY* m_device_library = nullptr;
    WERBO_WAVSIM_LIBRARY* m_pwl_library = nullptr;
};
