#pragma once
// The reference simulator for the parasitic-net tests: an RC net with a
// piecewise-linear source (directly at a node, or behind a resistance) as a
// SPICE deck, run with ngspice in batch mode, node voltages read back.
#include <string>
#include <vector>

struct DSPF_SPICE_CIRCUIT {
    int num_nodes = 0; // ground included
    std::vector<std::pair<std::pair<int, int>, double>> resistors;
    std::vector<double> caps; // by node
    int source_node = 1;
    double source_ohms = 0.0; // 0: the source drives the node itself
    std::vector<double> source_time, source_volts;
};

struct DSPF_SPICE_TRACE {
    std::vector<double> time;
    std::vector<std::vector<double>> volts; // by probe
};

// Path of ngspice, empty when it is not installed.
std::string dspf_find_ngspice();
// Runs the circuit to end_time and reads the probed nodes; false with the
// reason in `error`.
bool dspf_run_spice(const DSPF_SPICE_CIRCUIT& circuit, double end_time, const std::vector<int>& probes,
                    DSPF_SPICE_TRACE& trace, std::string& error);
// First time a trace passes `level` in the direction given.
double dspf_spice_crossing(const DSPF_SPICE_TRACE& trace, std::size_t probe, double level, bool rising);
