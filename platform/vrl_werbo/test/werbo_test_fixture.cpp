/*
 * Supplies simulator tests with scratch folders, libraries parsed from text and finished transient
 * runs. A test fills a netlist, passes it to werbo_transient() with the node names to trace, and
 * reads the copied samples back through WERBO_RUN::at(). Problems in the helpers show up as
 * non-fatal test failures, so a test carries on after them.
 */
#include "werbo_test_fixture.h"

#include "werbo_spice_reference.h"

#include "vrl_werbo/werbo_library_text.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_simulator.h"
#include "vrl_werbo/werbo_waveform_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include "h/veltrim_source_dir.h"

WERBO_TEMP_DIR::WERBO_TEMP_DIR()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "werbo_test_XXXXXX").string();
    // mkdtemp() overwrites the XXXXXX in place, which is why the pattern is a mutable string.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
    m_path = pattern;
}

WERBO_TEMP_DIR::~WERBO_TEMP_DIR()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string werbo_data_file(const std::string& name)
{
    return veltrim_source_dir() + "/platform/data/werbo/" + name;
}

WERBO_LIBRARY_PTR werbo_library_from_text(const std::string& text)
{
    WERBO_LIBRARY_PTR library(werbo_create_wavsim_library());
    std::string error;
    EXPECT_TRUE(werbo_read_library_text(text, "test", *library, false, false, error)) << error;
    return library;
}

double WERBO_RUN::at(const std::string& node, double t) const
{
    // An unknown node name throws std::out_of_range here, even when the run has no samples.
    const std::vector<double>& values = v.at(node);
    if (time.empty()) return 0.0;
    if (t <= time.front()) return values.front();
    if (t >= time.back()) return values.back();
    // hi is the first sample strictly after t, so the divisor below is above zero even where times
    // repeat. With times 0, 1, 3 and values 0, 2, 6, t = 2 gives hi = 2, f = 0.5 and the result 4.
    const size_t hi = static_cast<size_t>(std::upper_bound(time.begin(), time.end(), t) - time.begin());
    const double f = (t - time[hi - 1]) / (time[hi] - time[hi - 1]);
    return values[hi - 1] + f * (values[hi] - values[hi - 1]);
}

WERBO_RUN werbo_transient(WERBO_WAVSIM_NETLIST& netlist, double end_time, const std::vector<std::string>& nodes,
                          int method, double reltol)
{
    WERBO_WAVSIM_WAVEFORM_SET waveforms;
    // Traces are added in the order of nodes, because the loop after the run reads them back by
    // the same index.
    for (const std::string& n : nodes) {
        const std::string source = werbo_probed_source(n);
        if (source.empty())
            waveforms.add_node_to_trace(netlist.get_node_by_name(n, true), n);
        else
            waveforms.add_current_to_trace(source, 0, n);
    }
    WERBO_WAVSIM_SIMULATOR simulator;
    WERBO_RUN run;
    run.code = simulator.simulate(&netlist, &waveforms, nullptr, end_time, true, reltol, 3.3, method, false);
    run.message = simulator.get_werbo_error_message();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto& trace = waveforms.trace(static_cast<int>(i));
        if (run.time.empty() && trace.times) run.time = *trace.times;
        run.v[nodes[i]] = trace.values;
    }
    return run;
}
