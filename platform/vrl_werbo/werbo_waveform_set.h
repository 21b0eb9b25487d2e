#pragma once
// Traced waveforms: node voltages and element currents that an analysis
// samples at its time points (or sweep values), and whole waveforms added by
// callers. Every trace has an id (its position) and a name. A set is a
// persistent object: its traces' names and samples are stored, the rest is
// the running analysis's own.
#include "db_yem/yem_segment.h"

#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class WERBO_NODE;

class WERBO_WAVSIM_WAVEFORM_SET : public YEM_VIRTUAL_OBJECT {
public:
    enum TRACE_KIND { NODE_TRACE, CURRENT_TRACE, ADDED_TRACE };
    struct TRACE {
        std::string name;
        TRACE_KIND kind = ADDED_TRACE;
        const WERBO_NODE* node = nullptr;  // node traces
        std::string node_name;
        std::string device;                // current traces
        int terminal = 0;
        std::shared_ptr<std::vector<double>> times;
        std::vector<double> values;
    };

    WERBO_WAVSIM_WAVEFORM_SET();
    ~WERBO_WAVSIM_WAVEFORM_SET() override;
    WERBO_WAVSIM_WAVEFORM_SET(const WERBO_WAVSIM_WAVEFORM_SET& other);
    WERBO_WAVSIM_WAVEFORM_SET& operator=(const WERBO_WAVSIM_WAVEFORM_SET& other);

    // Traces that analyses fill; each returns the trace id (-1 for bad
    // arguments). The current is the one into the device's terminal (for a
    // source's terminal 0: from plus through the source to minus).
    int add_node_to_trace(const WERBO_NODE* node, const std::string& name);
    int add_current_to_trace(const std::string& device_name, int terminal, const std::string& name);
    // Traces every named node of the netlist that the next analysis runs on.
    void add_all_nodes_to_trace() { m_all_nodes = true; }
    bool traces_all_nodes() const { return m_all_nodes; }

    // A whole waveform: its own time points and values (as many of each).
    int add_waveform_to_set(const std::vector<float>& times, const std::vector<float>& values,
                            const std::string& name);

    int get_number_of_traced_waveforms() const { return static_cast<int>(m_traces.size()); }
    const std::string& get_name_by_trace_id(int id) const;
    int get_trace_id_by_name(const std::string& name) const;
    // Time points of the set: those of the analysis, or of the first added
    // waveform when no analysis ran. A DC sweep's points are its sweep values.
    std::vector<float> get_time_array() const;
    std::vector<float> get_waveform_by_id(int id) const;
    double get_waveform_by_id(int id, double time) const { return get_waveform_value_by_id(id, time); }
    // Linear interpolation at time, held constant outside the samples; 0 for
    // an unknown id or a trace without samples.
    double get_waveform_value_by_id(int id, double time) const;
    // The last time point of the set (0 without samples).
    double get_end_time() const;
    bool is_dc_sweep() const { return m_dc_sweep; }

    // CSDF text: one "#C" record per time point 0, step, 2 step ... up to
    // end_time (the set's own time points when step is not above 0).
    bool write_waveform_to_csdf(FILE* file, float step, float end_time) const;

    // Persistent form (traces with their samples); read replaces the set.
    void write(std::ostream& out) const;
    bool read(std::istream& in);
    // The same in a segment of the persistent-object database (a set read
    // there starts empty).
    void serialize(YEM_SEGMENT& segment) override;
    const YEM_THUNK_INFO* yem_thunk_info() const override;

    // Engine side: the traces, and the start of an analysis that fills them.
    int get_number_of_traces() const { return static_cast<int>(m_traces.size()); }
    TRACE& trace(int id) { return m_traces[static_cast<size_t>(id)]; }
    const TRACE& trace(int id) const { return m_traces[static_cast<size_t>(id)]; }
    int add_node_trace_by_name(const std::string& node_name, const std::string& name);
    void begin_analysis(bool dc_sweep, const std::shared_ptr<std::vector<double>>& axis);

private:
    const std::vector<double>* axis() const;

    std::vector<TRACE> m_traces;
    bool m_all_nodes = false;
    bool m_dc_sweep = false;
    std::shared_ptr<std::vector<double>> m_axis;
};
