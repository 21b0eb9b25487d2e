#pragma once
// The reference simulator for the parasitic-net tests: an RC net with a
// piecewise-linear source (directly at a node, or behind a resistance) as a
// SPICE deck, run with ngspice in batch mode, node voltages read back.
#include <string>
#include <vector>

class VUNE_CIRCUIT;
class VUNE_ENGINE;
class VUNE_WAVEFORM;

struct DSPF_SPICE_CIRCUIT {
    int num_nodes = 0; // ground included
    std::vector<std::pair<std::pair<int, int>, double>> resistors;
    std::vector<double> caps; // by node
    int source_node = 1;
    double source_ohms = 0.0; // 0: the source drives the node itself
    std::vector<double> source_time, source_volts;
    // Tight tolerances make ngspice a reference; off, it runs with its
    // defaults (for timing).
    bool reference = true;
};

struct DSPF_SPICE_TRACE {
    std::vector<double> time;
    std::vector<std::vector<double>> volts; // by probe
    double wall_seconds = 0.0;     // the whole run, process start included
    double analysis_seconds = 0.0; // ngspice's own transient time
};

// Path of ngspice, empty when it is not installed.
std::string dspf_find_ngspice();
// Runs the circuit to end_time and reads the probed nodes; false with the
// reason in `error`.
bool dspf_run_spice(const DSPF_SPICE_CIRCUIT& circuit, double end_time, const std::vector<int>& probes,
                    DSPF_SPICE_TRACE& trace, std::string& error);
// First time a trace passes `level` in the direction given.
double dspf_spice_crossing(const DSPF_SPICE_TRACE& trace, std::size_t probe, double level, bool rising);

// The built circuit's wire, loads and (when asked) driver for the input's
// transition: the source is the input after the driver's intrinsic delay
// (inverted for a negative-unate driver), 1 ps late, behind the drive
// resistance.
DSPF_SPICE_CIRCUIT dspf_spice_circuit_of(const VUNE_ENGINE& engine, const VUNE_CIRCUIT& circuit, const VUNE_WAVEFORM& input,
                                        bool with_driver);

struct DSPF_SPICE_MEASURE {
    double delay = -1.0; // from the input's half-swing time given
    double slew = -1.0;  // 20-80 %, as a full-swing ramp time
};
std::vector<DSPF_SPICE_MEASURE> dspf_spice_measures(const DSPF_SPICE_TRACE& trace, std::size_t probes,
                                                  double input_middle, double supply, bool rising);
