/*
 * Construction fixes what has to be sampled, from the traces of the waveform set and from the
 * needs of the measurements. After that, record appends one value per trace binding and per probed
 * node at each analysis point, and finish lets the measurements read the samples back through the
 * context interface. The axis vector is shared with the waveform set, so axis and values grow
 * together. Points must be recorded in order, because the power integration works from the
 * previous point.
 */
#include "vrl_werbo/werbo_recorder.h"

#include "vrl_werbo/werbo_measure_power.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_waveform_set.h"
#include "kfm_msg/msg_debug.h"

#include <set>

WERBO_RECORDER::WERBO_RECORDER(const WERBO_CIRCUIT& circuit, WERBO_WAVSIM_WAVEFORM_SET* waveforms,
                               WERBO_MEASUREMENT_SET* measurements, bool dc_sweep)
    : m_circuit(circuit),
      m_waveforms(waveforms),
      m_measurements(measurements),
      m_dc_sweep(dc_sweep),
      m_axis(std::make_shared<std::vector<double>>())
{
    const WERBO_WAVSIM_NETLIST& netlist = circuit.netlist();
    if (m_waveforms != nullptr) bind_traces();
    if (m_measurements == nullptr) return;
    m_measurements->reset();
    std::vector<const WERBO_NODE*> nodes;
    m_measurements->collect_nodes(nodes);
    // A node index has a meaning only within its owner's list, so nodes of another container are
    // dropped here; index 3 of a sub-circuit would otherwise sample node 3 of this netlist.
    for (const WERBO_NODE* node : nodes)
        if (node->get_owner() == &netlist) add_probe(node->get_index());
    // samples_by_name finds only nodes that were probed from the start, so these names are probed
    // whenever the netlist has them.
    for (const char* name : {"pin", "pinb", "far_end", "far_endb"})
        if (const WERBO_NODE* node = netlist.find_node(name))
            add_probe(node->get_index());

    for (int i = 0; i < m_measurements->get_number_of_measurements(); ++i) {
        const auto* power = dynamic_cast<const WERBO_MEASURE_POWER*>(m_measurements->get_measurement_by_index(i));
        if (power == nullptr) continue;
        m_power_wanted = true;
        for (const WERBO_NODE* node : power->get_supply_nodes())
            if (node->get_owner() == &netlist) m_supply_sources[node->get_index()];
    }
    if (!m_power_wanted) return;
    for (int k = 0; k < netlist.get_number_of_elements(); ++k) {
        const WERBO_ELEMENT& e = netlist.get_element(k);
        // The bare subscript creates the entry. record_power updates only entries that already
        // exist in m_power, so a group not created here would not be reported.
        m_power.groups[e.power_group];
        if (e.type != WERBO_DEVICE_VOLTAGE_SOURCE && e.type != WERBO_DEVICE_CURRENT_SOURCE) continue;
        // With both terminals on one supply node, the loop below would list the source twice under
        // it.
        if (e.node[0] == e.node[1]) continue;
        // A source between two supply nodes is listed under both of them, and its power counts
        // towards each.
        for (int t = 0; t < 2; ++t) {
            auto it = m_supply_sources.find(e.node[t]);
            if (it != m_supply_sources.end()) it->second.push_back(k);
        }
    }
    for (const auto& s : m_supply_sources) m_power.supplies[s.first];
}

void WERBO_RECORDER::add_probe(int node)
{
    if (node >= 0) m_probes[node];
}

void WERBO_RECORDER::bind_traces()
{
    const WERBO_WAVSIM_NETLIST& netlist = m_circuit.netlist();
    // Names of nodes that already have a trace. An insert that reports a new name is what allows
    // trace_node to add one, so a node reached by both loops below gets a single trace.
    std::set<std::string> traced;
    for (int i = 0; i < m_waveforms->get_number_of_traces(); ++i)
        if (m_waveforms->trace(i).kind == WERBO_WAVSIM_WAVEFORM_SET::NODE_TRACE)
            traced.insert(m_waveforms->trace(i).node_name);
    auto trace_node = [&](int index) {
        const std::string name = netlist.node_token(index);
        if (traced.insert(netlist.get_node_by_index(index)->get_name()).second)
            m_waveforms->add_node_trace_by_name(netlist.get_node_by_index(index)->get_name(), name);
    };
    if (m_waveforms->traces_all_nodes())
        for (int n = 1; n < netlist.get_number_of_nodes(); ++n) trace_node(n);
    for (const WERBO_NETLIST_INSTANCE& instance : netlist.get_instances())
        if (instance.save_waveforms)
            for (int n : instance.internal_nodes) trace_node(n);

    m_waveforms->begin_analysis(m_dc_sweep, m_axis);
    // Binding comes after the automatic traces are added, so that they are bound as well.
    for (int i = 0; i < m_waveforms->get_number_of_traces(); ++i) {
        const WERBO_WAVSIM_WAVEFORM_SET::TRACE& t = m_waveforms->trace(i);
        BINDING b{i};
        if (t.kind == WERBO_WAVSIM_WAVEFORM_SET::NODE_TRACE) {
            // The stored pointer counts only if it belongs to this netlist; otherwise the name
            // decides, which lets a trace made for another netlist bind here.
            const WERBO_NODE* node = t.node;
            if (node == nullptr || node->get_owner() != &netlist)
                node = netlist.find_node(t.node_name);
            if (node == nullptr) {
                msg_local_debug("WERBO", 2, "Trace %s: no node %s in the netlist", t.name.c_str(), t.node_name.c_str());
                // A trace without a binding gets no values from record, and the analysis goes on
                // without it.
                continue;
            }
            b.node = node->get_index();
        } else if (t.kind == WERBO_WAVSIM_WAVEFORM_SET::CURRENT_TRACE) {
            b.element = netlist.find_element(t.device);
            b.terminal = t.terminal;
            if (b.element < 0) {
                msg_local_debug("WERBO", 2, "Trace %s: no element %s in the netlist", t.name.c_str(),
                                t.device.c_str());
                continue;
            }
        } else {
            continue;
        }
        m_bindings.push_back(b);
    }
}

void WERBO_RECORDER::record(double t, const Eigen::VectorXd& x, const WERBO_LOAD& load)
{
    m_axis->push_back(t);
    for (const BINDING& b : m_bindings) {
        // A binding with node at -1 is a current trace; ground has index 0 and still counts as a
        // node.
        const double value = b.node >= 0 ? m_circuit.node_voltage(x, b.node)
                                         : m_circuit.element_current(b.element, b.terminal, x, load);
        m_waveforms->trace(b.trace).values.push_back(value);
    }
    for (auto& p : m_probes) p.second.push_back(m_circuit.node_voltage(x, p.first));
    if (m_power_wanted) record_power(t, x, load);
}

void WERBO_RECORDER::record_power(double t, const Eigen::VectorXd& x, const WERBO_LOAD& load)
{
    const WERBO_WAVSIM_NETLIST& netlist = m_circuit.netlist();
    std::map<int, double> supply, group;
    for (const auto& s : m_supply_sources) {
        double p = 0.0;
        for (int k : s.second) p += m_circuit.source_delivered_power(k, x, load);
        supply[s.first] = p;
    }
    for (int k = 0; k < netlist.get_number_of_elements(); ++k)
        group[netlist.get_element(k).power_group] += m_circuit.element_dissipation(k, x);
    auto integrate = [&](std::map<int, WERBO_POWER_RESULTS::VALUE>& results, std::map<int, double>& now,
                         std::map<int, double>& last) {
        for (auto& r : results) {
            const double p = now[r.first];
            // The first point gives the static power and no energy. Later points add a trapezoid:
            // going from 2 W to 4 W in 1 ns adds 0.5 * (4 + 2) * 1e-9 = 3e-9 J. In a DC sweep t is
            // a source value, not a time, so no energy is summed.
            if (m_first) r.second.static_power = p;
            else if (!m_dc_sweep) r.second.energy += 0.5 * (p + last[r.first]) * (t - m_last_time);
        }
        last = now;
    };
    integrate(m_power.supplies, supply, m_last_supply);
    integrate(m_power.groups, group, m_last_group);
    // Updated only after both integrate calls, since each of them needs the previous time and the
    // first-point flag.
    m_last_time = t;
    m_first = false;
}

const std::vector<double>* WERBO_RECORDER::samples(const WERBO_NODE* node) const
{
    // The owner test keeps a foreign node from returning the samples of whichever node here shares
    // its index. Null tells the caller that nothing was recorded for the node.
    if (node == nullptr || node->get_owner() != &m_circuit.netlist()) return nullptr;
    const auto it = m_probes.find(node->get_index());
    return it == m_probes.end() ? nullptr : &it->second;
}

const std::vector<double>* WERBO_RECORDER::samples_by_name(const std::string& name) const
{
    const WERBO_NODE* node = m_circuit.netlist().find_node(name);
    return samples(node);
}

void WERBO_RECORDER::finish()
{
    if (m_measurements != nullptr) m_measurements->evaluate(*this);
}
