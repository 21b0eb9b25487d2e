/*
 * Holds the traces in one vector, where a trace's id is its index, and carries their samples from
 * analyses and callers to readers and files. begin_analysis puts the node and current traces on
 * one shared time axis and clears their values, while added waveforms keep time points of their
 * own. Reading a value at a given time goes through interpolate, also for each value of the CSDF
 * output. write/read and serialize carry only the sweep flag, names and samples, so a set that is
 * read back holds plain added waveforms, which a later begin_analysis leaves alone.
 */
#include "vrl_werbo/werbo_waveform_set.h"

#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_text.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

namespace {
const std::string k_werbo_waveform_set_empty;

// Needs t in ascending order. Only samples present in both vectors count, so a trace with fewer
// values than time points holds its last value from there on.
double interpolate(const std::vector<double>& t, const std::vector<double>& v, double at)
{
    const size_t n = std::min(t.size(), v.size());
    if (n == 0) return 0.0;
    if (at <= t[0]) return v[0];
    if (at >= t[n - 1]) return v[n - 1];
    // upper_bound finds the first time beyond at, and the two range checks above keep hi between 1
    // and n - 1. With t = {0, 1, 3}, v = {0, 10, 30} and at = 2, hi is 2, f is (2 - 1) / 2 = 0.5
    // and the result is 20. Where an inner time occurs twice, a lookup at exactly that time gives
    // the later sample.
    const auto it = std::upper_bound(t.begin(), t.begin() + static_cast<long>(n), at);
    const size_t hi = static_cast<size_t>(it - t.begin());
    const size_t lo = hi - 1;
    const double span = t[hi] - t[lo];
    const double f = span > 0.0 ? (at - t[lo]) / span : 1.0;
    return v[lo] + f * (v[hi] - v[lo]);
}
}  // namespace

WERBO_WAVSIM_WAVEFORM_SET::WERBO_WAVSIM_WAVEFORM_SET() = default;
WERBO_WAVSIM_WAVEFORM_SET::~WERBO_WAVSIM_WAVEFORM_SET() = default;

// The base object starts afresh instead of being copied; the assignment below then copies this
// class's members.
WERBO_WAVSIM_WAVEFORM_SET::WERBO_WAVSIM_WAVEFORM_SET(const WERBO_WAVSIM_WAVEFORM_SET& other)
    : YEM_VIRTUAL_OBJECT()
{
    *this = other;
}

// Gives the copy time vectors of its own, so that points appended to one set's axis do not show up
// in the other. Node pointers are copied as they are, so both sets refer to the same nodes.
WERBO_WAVSIM_WAVEFORM_SET& WERBO_WAVSIM_WAVEFORM_SET::operator=(const WERBO_WAVSIM_WAVEFORM_SET& other)
{
    if (this == &other) return *this;
    m_all_nodes = other.m_all_nodes;
    m_dc_sweep = other.m_dc_sweep;
    m_axis = other.m_axis ? std::make_shared<std::vector<double>>(*other.m_axis) : nullptr;
    m_traces = other.m_traces;
    // The copied traces still point to the other set's vectors here, which is how those on its
    // analysis axis are recognised. They move together to the one new axis and so keep sharing it;
    // other time vectors are duplicated one by one, and a trace without times stays without.
    for (TRACE& t : m_traces) {
        if (t.times && t.times == other.m_axis) t.times = m_axis;
        else if (t.times) t.times = std::make_shared<std::vector<double>>(*t.times);
    }
    return *this;
}

// Keeps the node's pointer without owning it, and its name beside it. The trace has no time points
// until begin_analysis hands it an axis.
int WERBO_WAVSIM_WAVEFORM_SET::add_node_to_trace(const WERBO_NODE* node, const std::string& name)
{
    if (node == nullptr) return -1;
    TRACE t;
    t.name = name;
    t.kind = NODE_TRACE;
    t.node = node;
    t.node_name = node->get_name();
    m_traces.push_back(std::move(t));
    return static_cast<int>(m_traces.size()) - 1;
}

// Leaves the node pointer null, so the trace knows its node by name only. The name is not checked,
// and the call always returns a valid id.
int WERBO_WAVSIM_WAVEFORM_SET::add_node_trace_by_name(const std::string& node_name, const std::string& name)
{
    TRACE t;
    t.name = name;
    t.kind = NODE_TRACE;
    t.node_name = node_name;
    m_traces.push_back(std::move(t));
    return static_cast<int>(m_traces.size()) - 1;
}

int WERBO_WAVSIM_WAVEFORM_SET::add_current_to_trace(const std::string& device_name, int terminal,
                                                    const std::string& name)
{
    // Terminals run from 0 to 3, whatever the device; its name is not looked up here.
    if (device_name.empty() || terminal < 0 || terminal > 3) return -1;
    TRACE t;
    t.name = name;
    t.kind = CURRENT_TRACE;
    t.device = device_name;
    t.terminal = terminal;
    m_traces.push_back(std::move(t));
    return static_cast<int>(m_traces.size()) - 1;
}

int WERBO_WAVSIM_WAVEFORM_SET::add_waveform_to_set(const std::vector<float>& times, const std::vector<float>& values,
                                                   const std::string& name)
{
    // Two empty vectors pass this check and give a trace without samples, which axis() skips.
    if (times.size() != values.size()) return -1;
    TRACE t;
    t.name = name;
    t.kind = ADDED_TRACE;
    t.times = std::make_shared<std::vector<double>>(times.begin(), times.end());
    t.values.assign(values.begin(), values.end());
    m_traces.push_back(std::move(t));
    return static_cast<int>(m_traces.size()) - 1;
}

// The reference points into the trace vector, so adding traces or reading the set can invalidate
// it. An unknown id gives a reference to a constant empty string that stays valid.
const std::string& WERBO_WAVSIM_WAVEFORM_SET::get_name_by_trace_id(int id) const
{
    if (id < 0 || id >= get_number_of_traces()) return k_werbo_waveform_set_empty;
    return m_traces[static_cast<size_t>(id)].name;
}

// Names need not be unique: the trace with the lowest id wins.
int WERBO_WAVSIM_WAVEFORM_SET::get_trace_id_by_name(const std::string& name) const
{
    for (size_t i = 0; i < m_traces.size(); ++i)
        if (m_traces[i].name == name) return static_cast<int>(i);
    return -1;
}

// The analysis axis takes precedence even while it is still empty; only without one does the first
// trace with time points stand in. The pointer is null when there is neither, and the set keeps
// ownership.
const std::vector<double>* WERBO_WAVSIM_WAVEFORM_SET::axis() const
{
    if (m_axis) return m_axis.get();
    for (const TRACE& t : m_traces)
        if (t.times && !t.times->empty()) return t.times.get();
    return nullptr;
}

std::vector<float> WERBO_WAVSIM_WAVEFORM_SET::get_time_array() const
{
    const std::vector<double>* a = axis();
    return a ? std::vector<float>(a->begin(), a->end()) : std::vector<float>();
}

std::vector<float> WERBO_WAVSIM_WAVEFORM_SET::get_waveform_by_id(int id) const
{
    if (id < 0 || id >= get_number_of_traces()) return {};
    const std::vector<double>& v = m_traces[static_cast<size_t>(id)].values;
    return std::vector<float>(v.begin(), v.end());
}

double WERBO_WAVSIM_WAVEFORM_SET::get_waveform_value_by_id(int id, double time) const
{
    if (id < 0 || id >= get_number_of_traces()) return 0.0;
    const TRACE& t = m_traces[static_cast<size_t>(id)];
    // A node or current trace that has not been through begin_analysis has no time vector yet.
    if (!t.times) return 0.0;
    return interpolate(*t.times, t.values, time);
}

double WERBO_WAVSIM_WAVEFORM_SET::get_end_time() const
{
    const std::vector<double>* a = axis();
    return a && !a->empty() ? a->back() : 0.0;
}

// Stores the shared pointer, not a copy, so a time point appended to the vector is at once visible
// to all node and current traces. Their values must be appended in step with it, since interpolate
// pairs the two by index. Traces added after this call get no axis until the next one.
void WERBO_WAVSIM_WAVEFORM_SET::begin_analysis(bool dc_sweep, const std::shared_ptr<std::vector<double>>& axis)
{
    m_dc_sweep = dc_sweep;
    m_axis = axis;
    for (TRACE& t : m_traces) {
        if (t.kind == ADDED_TRACE) continue;
        t.times = axis;
        t.values.clear();
    }
}

bool WERBO_WAVSIM_WAVEFORM_SET::write_waveform_to_csdf(FILE* file, float step, float end_time) const
{
    if (file == nullptr) return false;
    std::fprintf(file, "#H\n");
    std::fprintf(file, "SOURCE='WERBO' VERSION='1.0'\n");
    std::fprintf(file, "TITLE='waveforms'\n");
    std::fprintf(file, "SUBTITLE=''\n");
    std::fprintf(file, "ANALYSIS='%s' SERIALNO='1'\n", m_dc_sweep ? "DC transfer characteristic" : "Transient Analysis");
    std::fprintf(file, "ICWARNING='None' INTERPOLATION='Linear'\n");
    std::fprintf(file, "NODES='%d'\n", get_number_of_traces());
    std::fprintf(file, "#N");
    for (size_t i = 0; i < m_traces.size(); ++i) {
        // The line breaks before every eighth name, so the first line holds seven names and later
        // ones eight.
        std::fprintf(file, "%s'%s'", i % 8 == 7 ? "\n" : " ", m_traces[i].name.c_str());
    }
    std::fprintf(file, "\n");
    std::vector<double> points;
    if (step > 0.0f) {
        const double s = step;
        // The factor 1 + 1e-6 keeps the end point when rounding leaves the quotient just below a
        // whole number. A float step of 0.1 is slightly above 0.1 as a double, so an end time of 1
        // gives about 9.99999985, which becomes about 10.00001 and floors to 10: eleven points,
        // from k = 0. Multiplying k by the step avoids summing up rounding errors.
        const long count = static_cast<long>(std::floor(static_cast<double>(end_time) / s * (1.0 + 1e-6)));
        for (long k = 0; k <= count; ++k) points.push_back(static_cast<double>(k) * s);
    } else if (const std::vector<double>* a = axis()) {
        for (double t : *a)
            if (t <= end_time) points.push_back(t);
    }
    for (double t : points) {
        std::fprintf(file, "#C %.6e %d", t, get_number_of_traces());
        for (size_t i = 0; i < m_traces.size(); ++i)
            std::fprintf(file, "%s%.6e", i % 6 == 5 ? "\n" : " ", get_waveform_value_by_id(static_cast<int>(i), t));
        std::fprintf(file, "\n");
    }
    std::fprintf(file, "#;\n");
    return std::ferror(file) == 0;
}

// One header line, then one line per trace. The name is escaped because read takes it with >>,
// which stops at white space. The sample count is the shorter of times and values, and 0 for a
// trace that has no time vector.
void WERBO_WAVSIM_WAVEFORM_SET::write(std::ostream& out) const
{
    out << "werbo_waveform_set 1 " << (m_dc_sweep ? 1 : 0) << ' ' << m_traces.size() << '\n';
    for (const TRACE& t : m_traces) {
        const size_t n = t.times ? std::min(t.times->size(), t.values.size()) : 0;
        out << werbo_escape_name(t.name) << ' ' << n;
        for (size_t i = 0; i < n; ++i)
            out << ' ' << werbo_format_value((*t.times)[i]) << ' ' << werbo_format_value(t.values[i]);
        out << '\n';
    }
}

bool WERBO_WAVSIM_WAVEFORM_SET::read(std::istream& in)
{
    std::string magic;
    int version = 0, dc = 0;
    size_t count = 0;
    if (!(in >> magic >> version >> dc >> count) || magic != "werbo_waveform_set" || version != 1) return false;
    // Traces gather in a local vector and replace the members only after the last sample has
    // parsed, so a failed read leaves the set as it was, though the stream has moved on.
    std::vector<TRACE> traces;
    for (size_t k = 0; k < count; ++k) {
        std::string name;
        size_t n = 0;
        if (!(in >> name >> n)) return false;
        // The kind stays ADDED_TRACE and each trace owns its times, even where the written set
        // shared one axis.
        TRACE t;
        t.name = werbo_unescape_name(name);
        t.times = std::make_shared<std::vector<double>>();
        for (size_t i = 0; i < n; ++i) {
            double time = 0.0, value = 0.0;
            if (!(in >> time >> value)) return false;
            t.times->push_back(time);
            t.values.push_back(value);
        }
        traces.push_back(std::move(t));
    }
    m_traces = std::move(traces);
    m_axis.reset();
    m_all_nodes = false;
    m_dc_sweep = dc != 0;
    return true;
}

namespace {
const YEM_THUNK_INFO WERBO_WAVSIM_WAVEFORM_SET_THUNK("WERBO_WAVSIM_WAVEFORM_SET", "WERBO", [] {
    return static_cast<YEM_VIRTUAL_OBJECT*>(new WERBO_WAVSIM_WAVEFORM_SET());
}, yem_class_probe<WERBO_WAVSIM_WAVEFORM_SET>);
}  // namespace

const YEM_THUNK_INFO* WERBO_WAVSIM_WAVEFORM_SET::yem_thunk_info() const { return &WERBO_WAVSIM_WAVEFORM_SET_THUNK; }

// The sweep flag, then per trace its name and its (time, value) samples.
void WERBO_WAVSIM_WAVEFORM_SET::serialize(YEM_SEGMENT& segment)
{
    segment.stream(m_dc_sweep);
    const std::uint32_t count = segment.open_collection(static_cast<std::uint32_t>(m_traces.size()));
    if (segment.is_reading()) {
        // Unlike read, this fills the set in place, so the old traces are gone before the first
        // new one arrives.
        m_traces.clear();
        m_axis.reset();
        m_all_nodes = false;
        for (std::uint32_t k = 0; k < count; ++k) {
            TRACE t;
            segment.stream_chars(t.name);
            const std::uint32_t n = segment.open_collection(0);
            t.times = std::make_shared<std::vector<double>>();
            for (std::uint32_t i = 0; i < n; ++i) {
                double time = 0.0, value = 0.0;
                segment.stream(time);
                segment.stream(value);
                t.times->push_back(time);
                t.values.push_back(value);
            }
            segment.close_collection();
            m_traces.push_back(std::move(t));
        }
    } else {
        for (TRACE& t : m_traces) {
            segment.stream_chars(t.name);
            const std::uint32_t n =
                t.times ? static_cast<std::uint32_t>(std::min(t.times->size(), t.values.size())) : 0;
            segment.open_collection(n);
            for (std::uint32_t i = 0; i < n; ++i) {
                double time = (*t.times)[i], value = t.values[i];
                segment.stream(time);
                segment.stream(value);
            }
            segment.close_collection();
        }
    }
    segment.close_collection();
}
