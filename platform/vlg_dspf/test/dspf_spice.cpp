/*
 * Runs a circuit through ngspice as a separate process and reads delays and slews from its output.
 * An engine circuit is first flattened into resistors, one capacitance per node and a piecewise
 * linear source; the run writes that as a deck in a temporary folder, starts ngspice and parses
 * the data file into a trace; the measures then search the trace for threshold crossings. Node
 * numbers are kept from the circuit to the deck, where node 0 is ground.
 */
#include "dspf_spice.h"

#include "vrl_vune/vune_engine.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string dspf_spice_number(double v)
{
    // Fifteen significant digits in plain or exponent form, such as 1.2e-12, with no unit suffix;
    // the longest such text fits well within the buffer.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

} // namespace

std::string dspf_find_ngspice()
{
    for (const char* path : {"/usr/bin/ngspice", "/usr/local/bin/ngspice"}) {
        if (std::filesystem::exists(path)) return path;
    }
    return std::string();
}

bool dspf_run_spice(const DSPF_SPICE_CIRCUIT& circuit, double end_time, const std::vector<int>& probes,
                    DSPF_SPICE_TRACE& trace, std::string& error)
{
    const std::string ngspice = dspf_find_ngspice();
    if (ngspice.empty()) {
        error = "ngspice is not installed";
        return false;
    }
    static int s_run = 0;
    // Process id and a run counter keep the folders of parallel test processes and of successive
    // runs apart.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("dspf_spice_" + std::to_string(::getpid()) + "_" + std::to_string(s_run++));
    std::filesystem::create_directories(folder);
    std::ostringstream deck;
    deck << "* parasitic net\n";
    // With a source resistance the voltage source sits on its own node and feeds the net through
    // Rdrv. Otherwise it drives the net's node directly, and no zero-ohm resistor is written.
    const std::string driven = circuit.source_ohms > 0.0 ? "src" : "n" + std::to_string(circuit.source_node);
    deck << "Vin " << driven << " 0 PWL(";
    for (std::size_t i = 0; i < circuit.source_time.size(); ++i) {
        deck << (i ? " " : "") << dspf_spice_number(circuit.source_time[i]) << " " << dspf_spice_number(circuit.source_volts[i]);
    }
    deck << ")\n";
    if (circuit.source_ohms > 0.0) {
        deck << "Rdrv src n" << circuit.source_node << " " << dspf_spice_number(circuit.source_ohms) << "\n";
    }
    for (std::size_t i = 0; i < circuit.resistors.size(); ++i) {
        const auto& r = circuit.resistors[i];
        deck << "R" << i << " n" << r.first.first << " n" << r.first.second << " " << dspf_spice_number(r.second) << "\n";
    }
    for (std::size_t node = 1; node < circuit.caps.size(); ++node) {
        if (circuit.caps[node] > 0.0) deck << "C" << node << " n" << node << " 0 " << dspf_spice_number(circuit.caps[node]) << "\n";
    }
    // A reference run tightens the tolerances and limits the step to 1/20000 of the end time,
    // which is 0.15 ps for 3 ns. The ordinary run asks for steps of 1/1000, or 3 ps.
    if (circuit.reference) {
        deck << ".options reltol=1e-6 abstol=1e-15 vntol=1e-9 chgtol=1e-20 method=gear\n";
        deck << ".tran " << dspf_spice_number(end_time / 20000) << " " << dspf_spice_number(end_time) << " 0 "
             << dspf_spice_number(end_time / 20000) << "\n";
    } else {
        deck << ".tran " << dspf_spice_number(end_time / 1000) << " " << dspf_spice_number(end_time) << "\n";
    }
    // wr_singlescale writes the time column once instead of before every vector, and wr_vecnames
    // adds a header line; the parser below depends on both. rusage time prints the analysis time
    // that is later picked out of the log.
    deck << ".control\nset wr_singlescale\nset wr_vecnames\noption numdgt=12\nrun\nrusage time\nwrdata deck.dat";
    for (int node : probes) deck << " v(n" << node << ")";
    deck << "\nquit\n.endc\n.end\n";
    std::ofstream((folder / "deck.cir").string()) << deck.str();
    const std::string command = "cd '" + folder.string() + "' && '" + ngspice + "' -b deck.cir > deck.log 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in((folder / "deck.dat").string());
    // On this path the folder is kept, because the error text points to the log inside it.
    if (rc != 0 || !in) {
        error = "ngspice failed: " + (folder / "deck.log").string();
        return false;
    }
    std::string line;
    // Drops the header line with the vector names.
    std::getline(in, line);
    trace = DSPF_SPICE_TRACE();
    trace.wall_seconds = wall;
    trace.volts.assign(probes.size(), {});
    std::ifstream log((folder / "deck.log").string());
    const std::string marker = "Total analysis time (seconds) = ";
    for (std::string text; std::getline(log, text);) {
        const std::size_t at = text.find(marker);
        if (at != std::string::npos) trace.analysis_seconds = std::atof(text.c_str() + at + marker.size());
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double t = 0.0;
        if (!(fields >> t)) continue;
        trace.time.push_back(t);
        // Every probe gets a value for each time kept, so the columns stay as long as the time
        // vector and share its index.
        for (auto& column : trace.volts) {
            double v = 0.0;
            fields >> v;
            column.push_back(v);
        }
    }
    in.close();
    std::filesystem::remove_all(folder);
    if (trace.time.empty()) {
        error = "ngspice wrote no data";
        return false;
    }
    return true;
}

double dspf_spice_crossing(const DSPF_SPICE_TRACE& trace, std::size_t probe, double level, bool rising)
{
    const std::vector<double>& v = trace.volts[probe];
    for (std::size_t i = 1; i < v.size(); ++i) {
        const bool passed = rising ? v[i] >= level : v[i] <= level;
        // Linear interpolation between the samples on either side. For a level of 0.5 with 0.4 V
        // at 10 ps and 0.6 V at 12 ps the crossing is at 11 ps. A level that is not reached gives
        // -1.0.
        if (passed) return trace.time[i - 1] + (level - v[i - 1]) / (v[i] - v[i - 1]) * (trace.time[i] - trace.time[i - 1]);
    }
    return -1.0;
}

// The circuit's wire, loads and driver as a SPICE circuit for a transition.
DSPF_SPICE_CIRCUIT dspf_spice_circuit_of(const VUNE_ENGINE& engine, const VUNE_CIRCUIT& circuit, const VUNE_WAVEFORM& input,
                                        bool with_driver)
{
    const VUNE_PARASITIC_NET& net = circuit.get_dspf_net();
    DSPF_SPICE_CIRCUIT s;
    s.num_nodes = net.get_num_nodes();
    s.caps.assign(static_cast<std::size_t>(s.num_nodes), 0.0);
    for (const VUNE_RC_RECORD& r : net.get_resistors()) {
        s.resistors.push_back({{r.node1, r.node2}, net.get_resistance(r, circuit.get_temperature())});
    }
    // Summed per node, as the loads and the driver add their own capacitance to the same entries
    // below.
    for (const VUNE_RC_RECORD& c : net.get_capacitors()) s.caps[c.node1] += c.value;
    const short driver = with_driver ? circuit.get_driver_type() : short(-1);
    const bool inverting = engine.get_driver_unateness(driver) == 1;
    // The driver's output direction picks the column of the model data, 0 for rising and 1 for
    // falling. A rising input into an inverting driver makes the output fall and so selects 1.
    const bool output_rising = (input.get_transition() == VUNE_TRANSITION_RISING) != inverting;
    const int side = output_rising ? 0 : 1;
    for (const VUNE_LOAD& load : circuit.get_loads()) {
        if (load.get_switch_model() >= 0) s.caps[load.get_circuit_node()] += engine.get_switch_model(load.get_switch_model()).input_cap[load.get_mode()][side];
    }
    s.source_node = circuit.get_driver_circuit_node();
    double shift = 0.0;
    if (driver >= 0) {
        const VUNE_SWITCH_MODEL& model = engine.get_switch_model(driver);
        s.caps[s.source_node] += model.input_cap[VUNE_DRIVER_MODE_DRIVER][side];
        s.source_ohms = model.drive_ohms[side];
        shift = model.intrinsic_delay[side];
    }
    const double supply = circuit.get_supply();
    s.source_time.push_back(0.0);
    // An inverting driver is modelled by mirroring the source about half the supply: at a supply
    // of 0.8 V an input of 0.2 V becomes 0.6 V.
    s.source_volts.push_back(inverting ? supply - input.get_point(0).second : input.get_point(0).second);
    for (const auto& [t, v] : input.points()) {
        // The intrinsic delay moves the whole waveform later. The extra 1 ps keeps a waveform that
        // starts at 0 from sharing its time with the holding point pushed above, since PWL times
        // must increase.
        s.source_time.push_back(t + shift + 1e-12);
        s.source_volts.push_back(inverting ? supply - v : v);
    }
    return s;
}

// Delay from the input's half swing and 20-80 % slew of each probe.
std::vector<DSPF_SPICE_MEASURE> dspf_spice_measures(const DSPF_SPICE_TRACE& trace, std::size_t probes,
                                                  double input_middle, double supply, bool rising)
{
    std::vector<DSPF_SPICE_MEASURE> result(probes);
    for (std::size_t k = 0; k < probes; ++k) {
        // For a falling probe the 80 % level is passed first, so the thresholds swap and the time
        // difference stays positive.
        const double t20 = dspf_spice_crossing(trace, k, (rising ? 0.2 : 0.8) * supply, rising);
        const double t50 = dspf_spice_crossing(trace, k, 0.5 * supply, rising);
        const double t80 = dspf_spice_crossing(trace, k, (rising ? 0.8 : 0.2) * supply, rising);
        result[k].delay = t50 - input_middle;
        // The 20 to 80 % time covers 0.6 of the swing and is scaled to the full swing: 30 ps
        // becomes 50 ps.
        result[k].slew = (t80 - t20) / 0.6;
    }
    return result;
}
