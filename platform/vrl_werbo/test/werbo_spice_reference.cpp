/*
 * Translates a netlist into an ngspice deck, runs it in a given folder and parses the result into
 * time and probe vectors. werbo_run_spice drives the sequence: it locates ngspice, has
 * werbo_spice_deck produce the text, starts the program through the shell, then reads the timing
 * from the log and the waveforms from the data file. Elements are named by their position in the
 * netlist and nodes by their index, so the probes can refer to both. The deck's output settings
 * and the order of its probes fix the column layout that the reader relies on, so the two must
 * change together.
 */
#include "werbo_spice_reference.h"

#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Seventeen significant digits let a double survive the trip through text unchanged; the longest
// such number takes 24 characters, well within the buffer.
std::string num(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Index 0 is the ground node, which SPICE calls "0"; the prefix keeps the other names from being
// bare numbers.
std::string node(int index)
{
    return index == 0 ? "0" : "n" + std::to_string(index);
}

// Leaves ground out of the expression and brackets a sign or difference, so the result can follow
// "*" or "-" directly: (2, 3) gives "(v(n2)-v(n3))" and (0, 3) gives "(-v(n3))".
std::string voltage(int a, int b)
{
    if (a == 0 && b == 0) return "0";
    if (b == 0) return "v(" + node(a) + ")";
    if (a == 0) return "(-v(" + node(b) + "))";
    return "(v(" + node(a) + ")-v(" + node(b) + "))";
}

// Pairs the vectors by index, so y needs at least as many values as x: {0, 0.5} and {1, 2} give
// "PWL(0 1 0.5 2)".
std::string pwl(const std::vector<double>& x, const std::vector<double>& y)
{
    std::string s = "PWL(";
    for (size_t i = 0; i < x.size(); ++i) s += (i ? " " : "") + num(x[i]) + " " + num(y[i]);
    return s + ")";
}

// "V=expr" for a behavioural source, or the independent source's value text.
std::string source_text(const WERBO_ELEMENT& e, const std::string& kind, bool& behavioural)
{
    const double* p = e.wave.p;
    behavioural = false;
    switch (e.wave.shape) {
    case WERBO_WAVE_TANH:
        // A tanh of time is written as an expression, which needs a B element instead of V or I;
        // the flag tells the caller to change the letter.
        behavioural = true;
        return kind + "=" + num(p[0]) + "+" + num(p[3]) + "*tanh(" + num(p[1]) + "*(time-" + num(p[2]) + "))";
    case WERBO_WAVE_RAMP:
        // With p = {0, 1, 0.2e-9, 50e-12} the source holds 0 until 0.2 ns and reaches 1 at 0.25
        // ns. Without a delay the first point is dropped, as two points would otherwise share time
        // 0.
        if (p[2] > 0.0) return pwl({0.0, p[2], p[2] + p[3]}, {p[0], p[0], p[1]});
        return pwl({0.0, p[3]}, {p[0], p[1]});
    case WERBO_WAVE_PWL:
        if (e.wave.table && !e.wave.table->x.empty()) return pwl(e.wave.table->x, e.wave.table->y);
        return "DC 0";
    default:
        return "DC " + num(p[0]);
    }
}

}  // namespace

std::string werbo_find_ngspice()
{
    for (const char* candidate : {"/usr/bin/ngspice", "/usr/local/bin/ngspice"})
        if (std::filesystem::exists(candidate)) return candidate;
    return std::string();
}

std::string werbo_spice_deck(const WERBO_WAVSIM_NETLIST& netlist, double step, double end_time,
                             const std::vector<std::string>& probes, const std::string& data_file,
                             WERBO_SPICE_OPTIONS options, double largest_step)
{
    std::ostringstream deck;
    deck << "* cross-check deck\n";
    for (int k = 0; k < netlist.get_number_of_elements(); ++k) {
        const WERBO_ELEMENT& e = netlist.get_element(k);
        const std::string id = std::to_string(k);
        const int* n = e.node;
        const double* v = e.value;
        switch (e.type) {
        case WERBO_DEVICE_RESISTOR:
            deck << "R" << id << " " << node(n[0]) << " " << node(n[1]) << " " << num(v[0]) << "\n";
            break;
        case WERBO_DEVICE_CAPACITOR:
            deck << "C" << id << " " << node(n[0]) << " " << node(n[1]) << " " << num(v[0]) << "\n";
            break;
        case WERBO_DEVICE_INDUCTOR:
            deck << "L" << id << " " << node(n[0]) << " " << node(n[1]) << " " << num(v[0]) << "\n";
            break;
        case WERBO_DEVICE_VOLTAGE_SOURCE:
        case WERBO_DEVICE_CURRENT_SOURCE: {
            const std::string kind = e.type == WERBO_DEVICE_VOLTAGE_SOURCE ? "V" : "I";
            bool behavioural = false;
            const std::string text = source_text(e, kind, behavioural);
            deck << (behavioural ? "B" : kind) << id << " " << node(n[0]) << " " << node(n[1]) << " " << text
                 << "\n";
            break;
        }
        case WERBO_DEVICE_VCVS:
        case WERBO_DEVICE_VCCS:
            deck << (e.type == WERBO_DEVICE_VCVS ? "E" : "G") << id << " " << node(n[0]) << " " << node(n[1])
                 << " " << node(n[2]) << " " << node(n[3]) << " " << num(v[0]) << "\n";
            break;
        // At a control voltage of v[2] the tanh is zero and the current is v[0]; far to either
        // side it levels off at v[0] plus or minus v[3].
        case WERBO_DEVICE_TANH_VCCS:
            deck << "B" << id << " " << node(n[0]) << " " << node(n[1]) << " I=" << num(v[0]) << "+" << num(v[3])
                 << "*tanh(" << num(v[1]) << "*(" << voltage(n[2], n[3]) << "-" << num(v[2]) << "))\n";
            break;
        case WERBO_DEVICE_PRODUCT_VCCS:
            deck << "B" << id << " " << node(n[0]) << " " << node(n[1]) << " I=" << num(v[0]) << "*"
                 << voltage(n[2], n[3]) << "*" << voltage(n[0], n[1]) << "\n";
            break;
        // A conductance times the switch's own voltage: it slides from v[1] when off to v[0] +
        // v[1] when on, and is v[0] / 2 + v[1] at the threshold v[2]. v[3] sets the width of the
        // transition and must not be zero.
        case WERBO_DEVICE_SWITCH:
            deck << "B" << id << " " << node(n[0]) << " " << node(n[1]) << " I=(" << num(v[0])
                 << "*0.5*(1+tanh((" << voltage(n[2], n[3]) << "-" << num(v[2]) << ")/" << num(v[3]) << "))+"
                 << num(v[1]) << ")*" << voltage(n[0], n[1]) << "\n";
            break;
        // The T element wants impedance and delay, so both are derived from the values per length
        // and the length v[2]. n[2] serves as the return of both ports.
        case WERBO_DEVICE_TRANSMISSION_LINE: {
            const double z0 = std::sqrt(v[1] / v[0]);
            const double td = v[2] * std::sqrt(v[0] * v[1]);
            deck << "T" << id << " " << node(n[0]) << " " << node(n[2]) << " " << node(n[1]) << " " << node(n[2])
                 << " Z0=" << num(z0) << " TD=" << num(td) << "\n";
            break;
        }
        default:
            break;
        }
    }
    // This form ignores largest_step and takes end_time / 4000 instead.
    if (options == WERBO_SPICE_OPTIONS::REFERENCE) {
        deck << ".options reltol=1e-5 abstol=1e-12 vntol=1e-8 chgtol=1e-18 method=trap\n";
        deck << ".tran " << num(step) << " " << num(end_time) << " 0 " << num(end_time / 4000.0) << "\n";
    } else if (largest_step > 0.0) {
        deck << ".tran " << num(step) << " " << num(end_time) << " 0 " << num(largest_step) << "\n";
    } else {
        deck << ".tran " << num(step) << " " << num(end_time) << "\n";
    }
    // wr_singlescale writes the time column once instead of before every vector, and wr_vecnames
    // adds one line of names; the reader counts on both. rusage prints the analysis time that is
    // later looked up in the log.
    deck << ".control\nset wr_singlescale\nset wr_vecnames\noption numdgt=12\nrun\nrusage time\nwrdata "
         << data_file;
    for (const std::string& p : probes) {
        const std::string source = werbo_probed_source(p);
        if (!source.empty()) {
            deck << " i(V" << netlist.find_element(source) << ")";
            continue;
        }
        const WERBO_NODE* nd = netlist.find_node(p);
        deck << " v(" << node(nd ? nd->get_index() : 0) << ")";
    }
    deck << "\nquit\n.endc\n.end\n";
    return deck.str();
}

bool werbo_run_spice(const WERBO_WAVSIM_NETLIST& netlist, double step, double end_time,
                     const std::vector<std::string>& probes, const std::string& folder, WERBO_SPICE_RUN& run,
                     std::string& error, WERBO_SPICE_OPTIONS options, double largest_step)
{
    const std::string ngspice = werbo_find_ngspice();
    if (ngspice.empty()) {
        error = "ngspice is not installed";
        return false;
    }
    const std::string deck_path = folder + "/deck.cir";
    const std::string data_path = folder + "/deck.dat";
    {
        // The inner block closes the file, so the whole deck is on disk before ngspice starts. The
        // data file has a bare name because the command changes into the folder first.
        std::ofstream out(deck_path);
        out << werbo_spice_deck(netlist, step, end_time, probes, "deck.dat", options, largest_step);
    }
    const std::string command = "cd '" + folder + "' && '" + ngspice + "' -b deck.cir > deck.log 2>&1";
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    // Wall time includes starting the shell and ngspice and writing the data, unlike the analysis
    // time from the log.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(data_path);
    if (rc != 0 || !in) {
        error = "ngspice failed (see " + folder + "/deck.log)";
        return false;
    }
    std::string line;
    std::ifstream log(folder + "/deck.log");
    const std::string marker = "Total analysis time (seconds) = ";
    while (std::getline(log, line))
        if (line.find(marker) != std::string::npos) run.analysis_seconds = std::atof(line.c_str() + line.find(marker) + marker.size());
    std::getline(in, line);  // vector names
    run.time.clear();
    run.voltages.clear();
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        double t = 0.0;
        if (!(fields >> t)) continue;
        run.time.push_back(t);
        for (const std::string& p : probes) {
            double value = 0.0;
            // A failed extraction leaves value at 0, so a short row still adds an entry for the
            // probe and its vector stays in step with time.
            fields >> value;
            run.voltages[p].push_back(value);
        }
    }
    // A zero exit code and an existing file do not prove that any rows were written, and callers
    // index the vectors without checking.
    if (run.time.empty()) {
        error = "ngspice wrote no data";
        return false;
    }
    return true;
}
