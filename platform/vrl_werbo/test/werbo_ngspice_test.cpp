// Cross-checks of transient waveforms against ngspice on the same circuits.
#include "werbo_spice_reference.h"
#include "werbo_test_fixture.h"

#include "vrl_werbo/werbo_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Our waveform at ngspice's time points stays within 1 % of the node's swing.
void cross_check(WERBO_WAVSIM_NETLIST& netlist, double end_time, const std::vector<std::string>& nodes,
                 double reltol = 1e-3)
{
    // GTEST_SKIP and a failed ASSERT return from this helper only, not from the calling test, so
    // each test calls it as its last statement.
    if (werbo_find_ngspice().empty()) GTEST_SKIP() << "ngspice is not installed; cross-check skipped";
    const WERBO_RUN ours = werbo_transient(netlist, end_time, nodes, 0, reltol);
    ASSERT_EQ(ours.code, WERBO_OK) << ours.message;
    WERBO_TEMP_DIR dir;
    WERBO_SPICE_RUN reference;
    std::string error;
    // The print step is a thousandth of the run, while the default REFERENCE options cap ngspice's
    // internal step at end_time / 4000: for 6 ns, 6 ps and 1.5 ps. reltol goes only to our own run
    // and leaves the reference as it is.
    ASSERT_TRUE(werbo_run_spice(netlist, end_time / 1000.0, end_time, nodes, dir.path(), reference, error)) << error;
    for (const std::string& node : nodes) {
        const std::vector<double>& v = reference.voltages.at(node);
        // v holds at least one value here, because werbo_run_spice returns false when it reads no
        // rows; on an empty range these iterators could not be dereferenced.
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        const double swing = *hi - *lo;
        // The limit below scales with the swing, so on a node that hardly moves it would shrink
        // towards zero and compare mere noise.
        ASSERT_GT(swing, 1e-3) << node;
        double worst = 0.0, when = 0.0;
        for (size_t i = 0; i < reference.time.size(); ++i) {
            const double e = std::fabs(ours.at(node, reference.time[i]) - v[i]);
            if (e > worst) worst = e, when = reference.time[i];
        }
        // As an EXPECT, a miss on one node still lets the others be compared. A node that swings
        // 1.2 V may differ by 12 mV at its worst point.
        EXPECT_LE(worst, 0.01 * swing) << node << ": worst difference " << worst << " V at " << when
                                       << " s, swing " << swing << " V";
    }
}

TEST(WerboAgainstNgspice, RcStep)
{
    WERBO_WAVSIM_NETLIST n;
    n.create_ramp_source(N(n, "in"), N(n, "gnd"), 0.0, 1.0, 0.2e-9, 50e-12, "V1", 0);
    n.create_resistor(N(n, "in"), N(n, "out"), 1000.0, "", 0);
    n.create_capacitor(N(n, "out"), N(n, "gnd"), 1e-12, "", 0);
    // The time constant is 1000 ohm times 1 pF = 1 ns, so 6 ns covers the edge and nearly all of
    // the settling.
    cross_check(n, 6e-9, {"out"});
}

TEST(WerboAgainstNgspice, RlcRing)
{
    WERBO_WAVSIM_NETLIST n;
    n.create_ramp_source(N(n, "in"), N(n, "gnd"), 0.0, 1.0, 0.1e-9, 20e-12, "V1", 0);
    // sqrt(L / C) is 100 ohm against 20 ohm in series, a damping ratio of 20 / (2 * 100) = 0.1.
    // The output rings with a period of about 0.63 ns, so 5 ns shows some eight periods.
    n.create_resistor(N(n, "in"), N(n, "a"), 20.0, "", 0);
    n.create_inductor(N(n, "a"), N(n, "out"), 10e-9, "", 0);
    n.create_capacitor(N(n, "out"), N(n, "gnd"), 1e-12, "", 0);
    cross_check(n, 5e-9, {"a", "out"});
}

// A piecewise-linear pulse from the device library drives a line into a
// mismatched, capacitive load.
TEST(WerboAgainstNgspice, LineDrivenByPiecewiseLinearSource)
{
    WERBO_LIBRARY_PTR device(werbo_wavsim_load_library_from_yem("vccs_and_pwl_source"));
    ASSERT_TRUE(device);
    const std::vector<double> times = {0.0, 0.5e-9, 0.6e-9, 2.0e-9, 2.15e-9};
    const std::vector<double> values = {0.0, 0.0, 1.2, 1.2, 0.0};
    WERBO_LIBRARY_PTR pwl(werbo_wavsim_create_pwl_lib_entry(&times, &values, device.get(), "pulse",
                                                            "pwl_raw_source", "input_pwl_data"));
    ASSERT_TRUE(pwl);
    // Declared after both libraries, the netlist is destroyed before them, so the sub-circuit and
    // entry passed to it outlive it.
    WERBO_WAVSIM_NETLIST n;
    ASSERT_TRUE(n.create_subcircuit_instance(device->get_sub_circuit("pwl_raw_source"), pwl->get_entry("pulse"),
                                             std::vector<WERBO_NODE*>{N(n, "src"), N(n, "gnd")}, "drv", false,
                                             false, nullptr, 0));
    n.create_resistor(N(n, "src"), N(n, "near"), 30.0, "", 0);
    // sqrt(2.5e-7 / 1e-10) gives 50 ohm and 0.2 * sqrt(2.5e-7 * 1e-10) a delay of 1 ns. The 30 ohm
    // source end reflects -1/4 of a wave and the 100 ohm load, once its capacitor has charged,
    // +1/3, so 6 ns holds several reflections.
    n.create_nonlumped_tline(N(n, "near"), N(n, "far"), N(n, "gnd"), 1e-10, 2.5e-7, 0.2, "", 1);
    n.create_resistor(N(n, "far"), N(n, "gnd"), 100.0, "", 1);
    n.create_capacitor(N(n, "far"), N(n, "gnd"), 1e-12, "", 1);
    cross_check(n, 6e-9, {"near", "far"});
}

// A buffer whose legs switch on tanh gate edges drives a five-section
// package and a board line into a capacitive receiver.
TEST(WerboAgainstNgspice, TanhDrivenBufferIntoPackageAndLine)
{
    WERBO_LIBRARY_PTR library(werbo_wavsim_load_library_from_ascii(werbo_data_file("werbo_buffers.wlb"), nullptr,
                                                                   false, false));
    ASSERT_TRUE(library);
    WERBO_WAVSIM_NETLIST n;
    n.create_dc_source(N(n, "vccn"), N(n, "gnd"), 1.8, "", 0);
    // The gate follows 0.9 + 0.9 * tanh(1.5e10 * (t - 1 ns)): practically 0 V at the start, 0.9 V
    // at 1 ns, then 1.8 V, with a 10 to 90 % rise of about 0.15 ns. The other gate follows 50 ps
    // later.
    n.create_tanh_source(N(n, "gate_p"), N(n, "gnd"), 0.9, 1.5e10, 1e-9, 0.9, "", 0);
    n.create_tanh_source(N(n, "gate_n"), N(n, "gnd"), 0.9, 1.5e10, 1.05e-9, 0.9, "", 0);
    ASSERT_TRUE(n.create_subcircuit_instance(
        library->get_sub_circuit("io_buffer"), library->get_entry("io_buffer_data"),
        std::vector<WERBO_NODE*>{N(n, "gate_p"), N(n, "gate_n"), N(n, "vccn"), N(n, "gnd"), N(n, "pad")}, "mbuf",
        false, false, nullptr, 0));
    WERBO_NODE* at = N(n, "pad");
    for (int k = 0; k < 5; ++k) {
        WERBO_NODE* mid = n.create_anonymous_node();
        // Only the last section ends on a named node, which the board line and the probe list then
        // find as "pin".
        WERBO_NODE* next = k == 4 ? N(n, "pin") : n.create_anonymous_node();
        n.create_resistor(at, mid, 0.06, "", 0);
        n.create_inductor(mid, next, 0.27e-9, "", 0);
        n.create_capacitor(next, N(n, "gnd"), 0.13e-12, "", 0);
        at = next;
    }
    n.create_nonlumped_tline(N(n, "pin"), N(n, "far_end"), N(n, "gnd"), 1.2e-10, 3e-7, 0.08, "", 1);
    n.create_capacitor(N(n, "far_end"), N(n, "gnd"), 2e-12, "", 1);
    n.create_resistor(N(n, "far_end"), N(n, "gnd"), 1e6, "", 1);
    cross_check(n, 6e-9, {"pad", "pin", "far_end"});
}

// The supply path of a die that draws a recorded current: the current comes
// from a piecewise-linear source, divided by the supply, through the
// product source of the device library. The droop is a fifth of the supply,
// so 1 % of it asks for a relative accuracy of 1e-4 of the node voltage.
TEST(WerboAgainstNgspice, DieSupplyWithRecordedCurrent)
{
    WERBO_LIBRARY_PTR device(werbo_wavsim_load_library_from_yem("vccs_and_pwl_source"));
    ASSERT_TRUE(device);
    const double vcc = 1.0;
    const std::vector<double> times = {0.0, 2e-9, 3e-9, 8e-9, 10e-9};
    std::vector<double> current = {0.1, 0.1, 1.0, 1.0, 0.3};
    // The product source multiplies by the die voltage again, so the division makes the drawn
    // current match the record at full supply. With vcc at 1.0 it changes no number, but it is
    // needed for another supply value.
    for (double& i : current) i /= vcc;
    WERBO_LIBRARY_PTR pwl(werbo_wavsim_create_pwl_lib_entry(&times, &current, device.get(), "pwl_voltage_time",
                                                            "pwl_raw_source", "input_pwl_data"));
    ASSERT_TRUE(pwl);
    WERBO_WAVSIM_NETLIST n;
    n.create_dc_source(N(n, "n1"), N(n, "gnd"), vcc, "vcc", 0);
    n.create_resistor(N(n, "n1"), N(n, "n2"), 0.02, "R", 1);
    n.create_inductor(N(n, "n2"), N(n, "die"), 0.2e-9, "L", 0);
    n.create_capacitor(N(n, "die"), N(n, "gnd"), 20e-9, "C", 1);
    n.create_resistor(N(n, "n1"), N(n, "gnd"), 1e7, "", 1);
    n.create_resistor(N(n, "die"), N(n, "gnd"), 1e7, "", 1);
    ASSERT_TRUE(n.create_subcircuit_instance(device->get_sub_circuit("pwl_raw_source"),
                                             pwl->get_entry("pwl_voltage_time"),
                                             std::vector<WERBO_NODE*>{N(n, "raw_die_current"), N(n, "gnd")},
                                             "raw_pwl_source", true, false, nullptr, 0));
    ASSERT_TRUE(n.create_subcircuit_instance(
        device->get_sub_circuit("vccs"), device->get_entry("my_product_table"),
        std::vector<WERBO_NODE*>{N(n, "raw_die_current"), N(n, "gnd"), N(n, "die"), N(n, "gnd")}, "vccs", true,
        false, nullptr, 0));
    // L and C ring with a period of 2 * pi * sqrt(0.2e-9 * 20e-9), about 12.6 ns, so 40 ns spans
    // roughly three periods, most of them after the last change of the current.
    cross_check(n, 40e-9, {"die"}, 1e-4);
}

}  // namespace
