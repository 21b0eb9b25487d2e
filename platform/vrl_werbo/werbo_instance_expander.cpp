/*
 * Turns a sub-circuit instance, with its nested instances, into a flat list of elements in two
 * phases. expand walks the devices, resolves parameter names to numbers and collects pending
 * elements without touching the netlist; commit then creates the nodes and appends the elements.
 * Between the phases a node is an integer ref: 0 or more is an existing netlist index, and -2 - k
 * stands for the k-th name in m_new_nodes. Elements gathered before an error stay pending, so
 * commit may follow only an expand that returned true.
 */
#include "vrl_werbo/werbo_instance_expander.h"

#include "vrl_werbo/werbo_device.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_node.h"
#include "vrl_werbo/werbo_sub_circuit.h"

#include <cmath>

namespace {
// Bounds the recursion when sub-circuits instantiate each other in a circle, which would otherwise
// not end. The outermost level has depth 0.
constexpr int k_max_depth = 32;
}

WERBO_INSTANCE_EXPANDER::WERBO_INSTANCE_EXPANDER(WERBO_WAVSIM_NETLIST& netlist, int instance_id, int power_group)
    : m_netlist(netlist), m_instance(instance_id), m_group(power_group)
{
}

// Gives the ref for a node named by its full path, the same ref each time for the same name. The
// lookup passes false so that a missing node is not created during the check.
int WERBO_INSTANCE_EXPANDER::internal_ref(const std::string& full_name)
{
    int ref;
    if (const WERBO_NODE* node = m_netlist.get_node_by_name(full_name, false)) {
        ref = node->get_index();
    } else {
        const auto it = m_new_node_refs.find(full_name);
        if (it != m_new_node_refs.end()) return it->second;
        // The size is read before the push, so the first new name gets -2 and the third gets -4,
        // which commit maps back to created[2].
        ref = -2 - static_cast<int>(m_new_nodes.size());
        m_new_nodes.push_back(full_name);
        m_new_node_refs[full_name] = ref;
    }
    // A repeated new name has returned above, so it is listed here once.
    m_internal_refs.push_back(ref);
    return ref;
}

// ports needs one item for each port of the sub-circuit, because expand_level indexes the refs by
// port number. A null item leaves that port open and gives it a node of its own, named after the
// instance and the port.
bool WERBO_INSTANCE_EXPANDER::expand(const WERBO_WAVSIM_SUB_CIRCUIT& sub_circuit,
                                     const WERBO_WAVSIM_LIBRARY_ENTRY* entry, const std::vector<WERBO_NODE*>& ports,
                                     const std::string& name, const std::vector<double>& values, std::string& error)
{
    if (entry != nullptr && entry->get_sub_circuit_name() != sub_circuit.get_name()) {
        error = "library entry " + entry->get_name() + " belongs to " + entry->get_sub_circuit_name();
        return false;
    }
    if (static_cast<int>(values.size()) > sub_circuit.get_number_of_parameters()) {
        error = std::to_string(values.size()) + " parameter values, the sub-circuit declares " +
                std::to_string(sub_circuit.get_number_of_parameters());
        return false;
    }
    m_entry = entry;
    SCOPE scope;
    // Values are matched to parameters by position and the rest take their defaults: with three
    // declared and one value given, the second and third are defaults.
    for (int i = 0; i < sub_circuit.get_number_of_parameters(); ++i)
        scope[sub_circuit.get_parameter_name(i)] =
            static_cast<size_t>(i) < values.size() ? values[static_cast<size_t>(i)]
                                                   : sub_circuit.get_parameter_default(i);
    std::vector<int> refs;
    for (size_t i = 0; i < ports.size(); ++i)
        refs.push_back(ports[i] ? ports[i]->get_index()
                                : internal_ref(name + "." + sub_circuit.get_port_name_by_index(static_cast<int>(i))));
    return expand_level(sub_circuit, refs, name, scope, 0, error);
}

// Looks a name up in the scope of the enclosing sub-circuit first and in the library entry second,
// so a declared parameter hides an entry parameter of the same name. m_entry is the same at each
// depth, so nested devices can use its values directly.
bool WERBO_INSTANCE_EXPANDER::resolve(const WERBO_WAVSIM_SUB_CIRCUIT& sub, const std::string& device,
                                      const SCOPE& scope, int index, const WERBO_DEVICE_PARAMETER* p,
                                      double& value, std::string& error) const
{
    if (p == nullptr) {
        error = "device " + device + " of " + sub.get_name() + " lacks value " + std::to_string(index);
        return false;
    }
    if (!p->is_reference) {
        value = p->value;
    } else {
        const auto it = scope.find(p->reference);
        if (it != scope.end()) {
            value = it->second;
        } else if (m_entry == nullptr || !m_entry->find_parameter(p->reference, value)) {
            error = "device " + device + " of " + sub.get_name() + " uses '" + p->reference +
                    "', which is neither a parameter nor in the library entry";
            return false;
        }
    }
    // Checked after the lookup, so that constants, defaults, caller values and entry values pass
    // the same test once a device uses them.
    if (!std::isfinite(value)) {
        error = "device " + device + " of " + sub.get_name() + " has a value that is not finite";
        return false;
    }
    return true;
}

bool WERBO_INSTANCE_EXPANDER::expand_level(const WERBO_WAVSIM_SUB_CIRCUIT& sub, const std::vector<int>& port_refs,
                                           const std::string& prefix, const SCOPE& scope, int depth,
                                           std::string& error)
{
    if (depth > k_max_depth) {
        error = "sub-circuits nest deeper than " + std::to_string(k_max_depth) + " (a cycle?)";
        return false;
    }
    // Maps the node indices of this sub-circuit to refs. Index 0 is ground on both sides, and port
    // nodes take the refs handed in by the level above.
    std::vector<int> local(static_cast<size_t>(sub.get_number_of_nodes()), 0);
    std::vector<bool> mapped(local.size(), false);
    local[0] = 0;
    mapped[0] = true;
    for (int p = 0; p < sub.get_number_of_circuit_port(); ++p) {
        const size_t at = static_cast<size_t>(sub.get_port_node(p)->get_index());
        local[at] = port_refs[static_cast<size_t>(p)];
        mapped[at] = true;
    }
    // Other nodes get their ref when a connected device first uses them, so a node touched only by
    // skipped devices adds nothing to the netlist. A node named gnd or GND joins the global ground
    // instead of getting a path name.
    auto ref_of = [&](const WERBO_NODE* node) {
        const size_t at = static_cast<size_t>(node->get_index());
        if (!mapped[at]) {
            const std::string& n = node->get_name();
            local[at] = (n == "gnd" || n == "GND") ? 0 : internal_ref(prefix + "." + n);
            mapped[at] = true;
        }
        return local[at];
    };

    for (int i = 0; i < sub.get_number_of_devices(); ++i) {
        const WERBO_WAVSIM_DEVICE& d = *sub.get_device_by_index(i);
        if (!d.is_connected()) continue;  // a device left unconnected takes no part
        const int type = d.get_device_type();
        const std::string full = prefix + "." + d.get_name();
        if (type == WERBO_DEVICE_SUBCIRCUIT) {
            // The name is looked up in the library that holds the enclosing sub-circuit, not in
            // the one that holds the entry.
            const WERBO_WAVSIM_SUB_CIRCUIT* inner =
                sub.get_library() ? sub.get_library()->get_sub_circuit(d.get_sub_circuit_name()) : nullptr;
            if (inner == nullptr) {
                error = "instance " + d.get_name() + " of " + sub.get_name() + " names unknown sub-circuit " +
                        d.get_sub_circuit_name();
                return false;
            }
            // Terminals must match the ports exactly, while parameters may be fewer, since missing
            // ones fall back to the inner defaults.
            if (inner->get_number_of_circuit_port() != d.get_number_of_terminals() ||
                d.get_number_of_parameters() > inner->get_number_of_parameters()) {
                error = "instance " + d.get_name() + " of " + sub.get_name() + " does not fit " + inner->get_name();
                return false;
            }
            std::vector<int> refs;
            for (int t = 0; t < d.get_number_of_terminals(); ++t) refs.push_back(ref_of(d.get_terminal(t)));
            SCOPE inner_scope;
            for (int p = 0; p < inner->get_number_of_parameters(); ++p) {
                double v = inner->get_parameter_default(p);
                // The instance's values are resolved in the outer scope, because its references
                // name parameters of the enclosing sub-circuit. The inner level then sees only
                // plain numbers under its own names.
                if (p < d.get_number_of_parameters() &&
                    !resolve(sub, d.get_name(), scope, p, d.get_parameter(p), v, error))
                    return false;
                inner_scope[inner->get_parameter_name(p)] = v;
            }
            if (!expand_level(*inner, refs, full, inner_scope, depth + 1, error)) return false;
            continue;
        }
        PENDING pending;
        WERBO_ELEMENT& e = pending.element;
        e.type = type;
        e.name = full;
        e.power_group = m_group;
        e.instance = m_instance;
        // The four slots of refs are enough, as only sub-circuit instances can grow their terminal
        // list and they were handled above.
        for (int t = 0; t < d.get_number_of_terminals(); ++t) pending.refs[t] = ref_of(d.get_terminal(t));
        if (type == WERBO_DEVICE_VOLTAGE_SOURCE || type == WERBO_DEVICE_CURRENT_SOURCE) {
            e.wave.shape = d.get_wave_shape();
            if (e.wave.shape == WERBO_WAVE_PWL) {
                // The element shares ownership of the table, so it remains usable after the entry
                // replaces it or is removed.
                e.wave.table = m_entry ? m_entry->get_table(d.get_table_name()) : nullptr;
                if (!e.wave.table) {
                    error = "source " + d.get_name() + " of " + sub.get_name() + " needs table '" +
                            d.get_table_name() + "' from a library entry";
                    return false;
                }
            }
            for (int p = 0; p < d.get_number_of_parameters(); ++p)
                if (!resolve(sub, d.get_name(), scope, p, d.get_parameter(p), e.wave.p[p], error)) return false;
        } else {
            for (int p = 0; p < werbo_element_value_count(type); ++p)
                if (!resolve(sub, d.get_name(), scope, p, d.get_parameter(p), e.value[p], error)) return false;
            // Only exactly 0 is refused; a negative resistance passes.
            if (type == WERBO_DEVICE_RESISTOR && e.value[0] == 0.0) {
                error = "resistor " + d.get_name() + " of " + sub.get_name() + " is 0 ohms";
                return false;
            }
            if (type == WERBO_DEVICE_TRANSMISSION_LINE &&
                (e.value[0] < 0.0 || e.value[1] < 0.0 || e.value[2] < 0.0 || e.value[3] < 1.0)) {
                error = "line " + d.get_name() + " of " + sub.get_name() + " has a negative value";
                return false;
            }
            if (type == WERBO_DEVICE_SWITCH && e.value[3] == 0.0) {
                error = "switch " + d.get_name() + " of " + sub.get_name() + " has a zero gate width";
                return false;
            }
        }
        m_pending.push_back(std::move(pending));
    }
    return true;
}

int WERBO_INSTANCE_EXPANDER::commit(std::vector<int>& internal_nodes)
{
    std::vector<int> created;
    // Nodes are created in the order of m_new_nodes, which keeps created[k] in step with ref -2 -
    // k.
    for (const std::string& name : m_new_nodes)
        created.push_back(m_netlist.get_node_by_name(name, true)->get_index());
    auto index_of = [&](int ref) { return ref >= 0 ? ref : created[static_cast<size_t>(-2 - ref)]; };
    for (PENDING& p : m_pending) {
        // Node indices must be filled in before the element is moved into the netlist on the line
        // after the loop.
        for (int t = 0; t < werbo_element_terminal_count(p.element.type); ++t)
            p.element.node[t] = index_of(p.refs[t]);
        m_netlist.append_element(std::move(p.element));
    }
    for (int ref : m_internal_refs) {
        const int index = index_of(ref);
        // Leaves out ground. The indices are appended, so whatever the caller already had in
        // internal_nodes stays.
        if (index != 0) internal_nodes.push_back(index);
    }
    const int count = static_cast<int>(m_pending.size());
    m_pending.clear();
    return count;
}
