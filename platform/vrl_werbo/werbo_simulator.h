#pragma once
// The circuit simulator. One object serves one thread at a time; simulators
// share nothing, so each thread keeps its own. Every analysis returns a
// t_werbo_error_code and, on failure, leaves its text for
// get_werbo_error_message.
#include "vrl_werbo/werbo_types.h"

#include <string>

class WERBO_WAVSIM_NETLIST;
class WERBO_WAVSIM_WAVEFORM_SET;
class WERBO_MEASUREMENT_SET;

class WERBO_WAVSIM_SIMULATOR {
public:
    WERBO_WAVSIM_SIMULATOR();
    ~WERBO_WAVSIM_SIMULATOR();
    WERBO_WAVSIM_SIMULATOR(const WERBO_WAVSIM_SIMULATOR&) = delete;
    WERBO_WAVSIM_SIMULATOR& operator=(const WERBO_WAVSIM_SIMULATOR&) = delete;

    // The DC operating point (sources at their time-0 values), kept in the
    // netlist for get_node_voltage_by_name. voltage is the supply scale that
    // bounds node voltages (see werbo_voltage_limit); use_convergence_aids
    // allows gmin and source stepping when plain Newton iteration fails.
    t_werbo_error_code run_op_point_analysis(WERBO_WAVSIM_NETLIST* netlist, double voltage,
                                             bool use_convergence_aids);

    // A transient run from 0 to end_time. It starts from the netlist's kept
    // operating point unless there is none or compute_op_point is set.
    // Traced waveforms go to waveforms and measurements are evaluated
    // afterwards (either may be null; both are filled as far as the run got
    // when it fails). reltol is the relative accuracy of the step control;
    // method a WERBO_SIMULATION_METHOD_ENUM; verbose writes a debug summary.
    t_werbo_error_code simulate(WERBO_WAVSIM_NETLIST* netlist, WERBO_WAVSIM_WAVEFORM_SET* waveforms,
                                WERBO_MEASUREMENT_SET* measurements, double end_time, bool compute_op_point,
                                double reltol, double op_point_voltage, int method, bool verbose);

    // Operating points with the named independent source set to start,
    // start + step, ... up to stop; the waveforms' time points are the
    // source values.
    t_werbo_error_code run_dc_sweep_analysis(WERBO_WAVSIM_NETLIST* netlist, const std::string& source, double start,
                                             double stop, double step, WERBO_WAVSIM_WAVEFORM_SET* waveforms,
                                             WERBO_MEASUREMENT_SET* measurements);

    // Text of the last failure ("" before any).
    const char* get_werbo_error_message() const { return m_error.c_str(); }

    // Steps of the last transient run.
    int get_accepted_steps() const { return m_accepted; }
    int get_rejected_steps() const { return m_rejected; }

private:
    t_werbo_error_code fail(t_werbo_error_code code, const std::string& message);
    bool check_netlist(const WERBO_WAVSIM_NETLIST* netlist);

    std::string m_error;
    int m_accepted = 0;
    int m_rejected = 0;
};

// Text of an error code.
const char* werbo_error_code_name(int code);
