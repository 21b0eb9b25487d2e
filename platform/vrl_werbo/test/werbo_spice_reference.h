#pragma once
// The reference simulator for cross-checks: a netlist written as a SPICE
// deck, run with ngspice in batch mode, node voltages read back.
#include <map>
#include <string>
#include <vector>

class WERBO_WAVSIM_NETLIST;

struct WERBO_SPICE_RUN {
    std::vector<double> time;
    std::map<std::string, std::vector<double>> voltages;  // by probe: node name or "i(source)"
    double seconds = 0.0;                                  // wall time of the run
    double analysis_seconds = 0.0;                         // ngspice's own analysis time
};

// Tight tolerances and a small largest step make ngspice a reference; the
// plain form keeps its defaults (for timing), but for the largest step when
// one is given.
enum class WERBO_SPICE_OPTIONS { REFERENCE, DEFAULTS };

// The source whose current a probe "i(NAME)" names, empty for a node probe.
inline std::string werbo_probed_source(const std::string& probe)
{
    if (probe.size() > 3 && probe.compare(0, 2, "i(") == 0 && probe.back() == ')') return probe.substr(2, probe.size() - 3);
    return std::string();
}

// Path of ngspice, empty when it is not installed.
std::string werbo_find_ngspice();

// The netlist's elements as a deck with a transient to end_time (step is the
// print step), writing the probes to data_file: a node's voltage, or for
// "i(NAME)" the current of the independent source NAME from plus through the
// source to minus.
std::string werbo_spice_deck(const WERBO_WAVSIM_NETLIST& netlist, double step, double end_time,
                             const std::vector<std::string>& probes, const std::string& data_file,
                             WERBO_SPICE_OPTIONS options = WERBO_SPICE_OPTIONS::REFERENCE, double largest_step = 0.0);

// Writes the deck into folder, runs ngspice there, reads the probes.
bool werbo_run_spice(const WERBO_WAVSIM_NETLIST& netlist, double step, double end_time,
                     const std::vector<std::string>& probes, const std::string& folder, WERBO_SPICE_RUN& run,
                     std::string& error, WERBO_SPICE_OPTIONS options = WERBO_SPICE_OPTIONS::REFERENCE,
                     double largest_step = 0.0);
