/*
 * Keeps the contents of one sub-circuit and answers lookups by name and by position. Nodes and
 * devices are made in the arena, then entered both in a vector, whose order gives their index, and
 * in a name index, so the two containers must change together. Ports are kept as node indices,
 * with a reverse table from node index to port place. Bad indices and unknown names give null, -1,
 * 0 or an empty string.
 */
#include "vrl_werbo/werbo_sub_circuit.h"

#include "vrl_werbo/werbo_device.h"
#include "vrl_werbo/werbo_node.h"

#include <algorithm>
#include <iterator>

namespace {
// Handed out by reference for an index out of range, so it has to outlive the call.
const std::string k_empty;
}

WERBO_WAVSIM_SUB_CIRCUIT::WERBO_WAVSIM_SUB_CIRCUIT(WERBO_WAVSIM_LIBRARY* library, std::string name)
    : m_library(library), m_name(std::move(name))
{
    // Entered before anything else so that it takes index 0; get_reference_node relies on the list
    // never being empty.
    m_nodes.push_back(m_arena.make<WERBO_NODE>(this, "0", 0));
    m_node_index.make_room();
    m_node_index.add(m_nodes.back());
}

WERBO_WAVSIM_SUB_CIRCUIT::~WERBO_WAVSIM_SUB_CIRCUIT()
{
    // The vectors hold plain pointers, so the objects are destroyed here, while the arena they
    // were made in still exists. Devices go before the nodes their terminals refer to.
    for (WERBO_WAVSIM_DEVICE* device : m_devices) WERBO_ARENA::destroy(device);
    for (WERBO_NODE* node : m_nodes) WERBO_ARENA::destroy(node);
}

WERBO_NODE* WERBO_WAVSIM_SUB_CIRCUIT::get_node(const std::string& name)
{
    if (name.empty()) return nullptr;
    if (WERBO_NODE* node = find_node(name)) return node;
    // Room is asked for before the node is made, so a failed allocation here leaves neither
    // container with a half-entered node.
    werbo_room_for_one(m_nodes);
    m_node_index.make_room();
    // The index is the list's size before the push: the first node made after "0" gets 1.
    WERBO_NODE* node = m_arena.make<WERBO_NODE>(this, name, static_cast<int>(m_nodes.size()));
    m_node_index.add(node);
    m_nodes.push_back(node);
    return node;
}

WERBO_NODE* WERBO_WAVSIM_SUB_CIRCUIT::find_node(const std::string& name) const
{
    return m_node_index.find(name);
}

WERBO_NODE* WERBO_WAVSIM_SUB_CIRCUIT::get_reference_node() const
{
    return m_nodes.front();
}

WERBO_NODE* WERBO_WAVSIM_SUB_CIRCUIT::get_node_by_index(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return nullptr;
    return m_nodes[static_cast<size_t>(index)];
}

bool WERBO_WAVSIM_SUB_CIRCUIT::add_port(WERBO_NODE* node)
{
    // A foreign node must be refused because its index would refer to a different node in this
    // sub-circuit's tables.
    if (node == nullptr || node->get_owner() != this || node->is_ground() || is_port(node)) return false;
    const auto index = static_cast<size_t>(node->get_index());
    // Grows at least twofold, and new places start as -1. With 4 places and index 4 the table gets
    // max(5, 8) = 8.
    if (m_port_of_node.size() <= index) m_port_of_node.resize(std::max(index + 1, 2 * m_port_of_node.size()), -1);
    m_port_of_node[index] = static_cast<int>(m_ports.size());
    m_ports.push_back(node->get_index());
    return true;
}

bool WERBO_WAVSIM_SUB_CIRCUIT::is_port(const WERBO_NODE* node) const
{
    return get_port_index(node) >= 0;
}

int WERBO_WAVSIM_SUB_CIRCUIT::get_port_index(const WERBO_NODE* node) const
{
    if (node == nullptr || node->get_owner() != this) return -1;
    const auto index = static_cast<size_t>(node->get_index());
    // The table grows only in add_port, so a later node can lie beyond its end; it is then no
    // port.
    return index < m_port_of_node.size() ? m_port_of_node[index] : -1;
}

const std::string& WERBO_WAVSIM_SUB_CIRCUIT::get_port_name_by_index(int index) const
{
    const WERBO_NODE* node = get_port_node(index);
    return node ? node->get_name() : k_empty;
}

WERBO_NODE* WERBO_WAVSIM_SUB_CIRCUIT::get_port_node(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_ports.size()) return nullptr;
    return m_nodes[static_cast<size_t>(m_ports[static_cast<size_t>(index)])];
}

WERBO_WAVSIM_DEVICE* WERBO_WAVSIM_SUB_CIRCUIT::create_new_device(const std::string& name)
{
    if (m_device_index.find(name) != nullptr) return nullptr;
    werbo_room_for_one(m_devices);
    m_device_index.make_room();
    WERBO_WAVSIM_DEVICE* device = m_arena.make<WERBO_WAVSIM_DEVICE>(this, name, m_arena.resource());
    m_device_index.add(device);
    m_devices.push_back(device);
    return device;
}

WERBO_WAVSIM_DEVICE* WERBO_WAVSIM_SUB_CIRCUIT::create_dc_resistor(WERBO_NODE* node, double ohms,
                                                                  const std::string& name)
{
    // Checked before the device is made, so a refused call leaves no device behind.
    if (node == nullptr || node->get_owner() != this) return nullptr;
    WERBO_WAVSIM_DEVICE* device = create_new_device(name);
    if (device == nullptr) return nullptr;
    device->set_device_type(WERBO_DEVICE_RESISTOR);
    device->set_terminal(0, node);
    device->set_terminal(1, get_reference_node());
    device->set_constant_parameter(0, ohms);
    return device;
}

bool WERBO_WAVSIM_SUB_CIRCUIT::destroy_device(WERBO_WAVSIM_DEVICE* device)
{
    // Comparing the pointer found by name also rejects a device of another sub-circuit that has
    // the same name. The name is read from the device, so it must still be alive.
    if (device == nullptr || find_device(device->get_name()) != device) return false;
    // Mostly the device made last: searched from the back.
    const auto it = std::find(m_devices.rbegin(), m_devices.rend(), device);
    m_device_index.remove(device);
    // The base of a reverse iterator is one place past its element, hence the step on. For A, B, C
    // and a match on B, it.base() is C and next(it).base() is B. Erasing lowers the index of each
    // later device by one.
    m_devices.erase(std::next(it).base());
    WERBO_ARENA::destroy(device);
    return true;
}

WERBO_WAVSIM_DEVICE* WERBO_WAVSIM_SUB_CIRCUIT::get_device_by_index(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_devices.size()) return nullptr;
    return m_devices[static_cast<size_t>(index)];
}

WERBO_WAVSIM_DEVICE* WERBO_WAVSIM_SUB_CIRCUIT::find_device(const std::string& name) const
{
    return m_device_index.find(name);
}

bool WERBO_WAVSIM_SUB_CIRCUIT::add_parameter(const std::string& name, double default_value)
{
    // One lookup both tests for a duplicate and stores the position, which is the size of the
    // lists before the pushes below.
    if (name.empty() || !m_parameter_index.try_emplace(name, static_cast<int>(m_parameter_names.size())).second)
        return false;
    m_parameter_names.push_back(name);
    m_parameter_defaults.push_back(default_value);
    return true;
}

const std::string& WERBO_WAVSIM_SUB_CIRCUIT::get_parameter_name(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_parameter_names.size()) return k_empty;
    return m_parameter_names[static_cast<size_t>(index)];
}

double WERBO_WAVSIM_SUB_CIRCUIT::get_parameter_default(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_parameter_defaults.size()) return 0.0;
    return m_parameter_defaults[static_cast<size_t>(index)];
}

int WERBO_WAVSIM_SUB_CIRCUIT::find_parameter(const std::string& name) const
{
    const auto it = m_parameter_index.find(name);
    return it == m_parameter_index.end() ? -1 : it->second;
}
