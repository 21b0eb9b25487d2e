#include "dspf_spice.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string dspf_spice_number(double v)
{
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
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("dspf_spice_" + std::to_string(::getpid()) + "_" + std::to_string(s_run++));
    std::filesystem::create_directories(folder);
    std::ostringstream deck;
    deck << "* parasitic net\n";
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
    deck << ".options reltol=1e-6 abstol=1e-15 vntol=1e-9 chgtol=1e-20 method=gear\n";
    deck << ".tran " << dspf_spice_number(end_time / 20000) << " " << dspf_spice_number(end_time) << " 0 "
         << dspf_spice_number(end_time / 20000) << "\n";
    deck << ".control\nset wr_singlescale\nset wr_vecnames\noption numdgt=12\nrun\nwrdata deck.dat";
    for (int node : probes) deck << " v(n" << node << ")";
    deck << "\nquit\n.endc\n.end\n";
    std::ofstream((folder / "deck.cir").string()) << deck.str();
    const std::string command = "cd '" + folder.string() + "' && '" + ngspice + "' -b deck.cir > deck.log 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in((folder / "deck.dat").string());
    if (rc != 0 || !in) {
        error = "ngspice failed: " + (folder / "deck.log").string();
        return false;
    }
    std::string line;
    std::getline(in, line);
    trace = DSPF_SPICE_TRACE();
    trace.volts.assign(probes.size(), {});
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double t = 0.0;
        if (!(fields >> t)) continue;
        trace.time.push_back(t);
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
        if (passed) return trace.time[i - 1] + (level - v[i - 1]) / (v[i] - v[i - 1]) * (trace.time[i] - trace.time[i - 1]);
    }
    return -1.0;
}
