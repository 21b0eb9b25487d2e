#pragma once
// Collects what an analysis produces at each of its points: the traces of a
// waveform set, the node samples that measurements need, and the powers of
// the power measurements; then evaluates the measurements on them.
#include "vrl_werbo/werbo_circuit.h"
#include "vrl_werbo/werbo_measurement.h"

#include <Eigen/Dense>

#include <map>
#include <memory>
#include <string>
#include <vector>

class WERBO_WAVSIM_WAVEFORM_SET;

class WERBO_RECORDER : public WERBO_MEASUREMENT_CONTEXT {
public:
    WERBO_RECORDER(const WERBO_CIRCUIT& circuit, WERBO_WAVSIM_WAVEFORM_SET* waveforms,
                   WERBO_MEASUREMENT_SET* measurements, bool dc_sweep);

    void record(double t, const Eigen::VectorXd& x, const WERBO_LOAD& load);
    void finish();

    const std::vector<double>& times() const override { return *m_axis; }
    const std::vector<double>* samples(const WERBO_NODE* node) const override;
    const std::vector<double>* samples_by_name(const std::string& name) const override;
    const WERBO_POWER_RESULTS* power() const override { return m_power_wanted ? &m_power : nullptr; }

private:
    struct BINDING {
        int trace;
        int node = -1;     // node trace
        int element = -1;  // current trace
        int terminal = 0;
    };
    void bind_traces();
    void add_probe(int node);
    void record_power(double t, const Eigen::VectorXd& x, const WERBO_LOAD& load);

    const WERBO_CIRCUIT& m_circuit;
    WERBO_WAVSIM_WAVEFORM_SET* m_waveforms;
    WERBO_MEASUREMENT_SET* m_measurements;
    bool m_dc_sweep;
    std::shared_ptr<std::vector<double>> m_axis;
    std::vector<BINDING> m_bindings;
    std::map<int, std::vector<double>> m_probes;

    bool m_power_wanted = false;
    WERBO_POWER_RESULTS m_power;
    std::map<int, std::vector<int>> m_supply_sources;  // supply node -> sources on it
    std::map<int, double> m_last_supply, m_last_group;
    double m_last_time = 0.0;
    bool m_first = true;
};
