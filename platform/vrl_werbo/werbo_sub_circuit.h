#pragma once
// A sub-circuit of a library: local nodes, an ordered list of ports, devices
// and the instance parameters it declares (positional, with defaults).
//
// Local node "0" is always the reference node; a local node "gnd" that is
// not a port is the reference too. Every other node is private to each
// instance unless it is a port.
//
// Nodes, devices and the devices' terminal and parameter lists live in the
// sub-circuit's arena and go with it.
#include "vrl_werbo/werbo_arena.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class WERBO_NODE;
class WERBO_WAVSIM_DEVICE;
class WERBO_WAVSIM_LIBRARY;

class WERBO_WAVSIM_SUB_CIRCUIT {
public:
    WERBO_WAVSIM_SUB_CIRCUIT(WERBO_WAVSIM_LIBRARY* library, std::string name);
    ~WERBO_WAVSIM_SUB_CIRCUIT();
    WERBO_WAVSIM_SUB_CIRCUIT(const WERBO_WAVSIM_SUB_CIRCUIT&) = delete;
    WERBO_WAVSIM_SUB_CIRCUIT& operator=(const WERBO_WAVSIM_SUB_CIRCUIT&) = delete;

    const std::string& get_name() const { return m_name; }
    WERBO_WAVSIM_LIBRARY* get_library() const { return m_library; }

    // The node of that name, made when missing (never null for a non-empty name).
    WERBO_NODE* get_node(const std::string& name);
    WERBO_NODE* find_node(const std::string& name) const;
    WERBO_NODE* get_reference_node() const;
    int get_number_of_nodes() const { return static_cast<int>(m_nodes.size()); }
    WERBO_NODE* get_node_by_index(int index) const;

    // Ports in order. A node is a port at most once; the reference node "0"
    // cannot be one.
    bool add_port(WERBO_NODE* node);
    bool is_port(const WERBO_NODE* node) const;
    int get_number_of_circuit_port() const { return static_cast<int>(m_ports.size()); }
    const std::string& get_port_name_by_index(int index) const;
    WERBO_NODE* get_port_node(int index) const;
    int get_port_index(const WERBO_NODE* node) const;

    // Devices, named uniquely within the sub-circuit (null for a name in use).
    WERBO_WAVSIM_DEVICE* create_new_device(const std::string& name);
    // A resistor from the node to the reference node.
    WERBO_WAVSIM_DEVICE* create_dc_resistor(WERBO_NODE* node, double ohms, const std::string& name);
    bool destroy_device(WERBO_WAVSIM_DEVICE* device);
    int get_number_of_devices() const { return static_cast<int>(m_devices.size()); }
    WERBO_WAVSIM_DEVICE* get_device_by_index(int index) const;
    WERBO_WAVSIM_DEVICE* find_device(const std::string& name) const;

    // Instance parameters, in the order instances pass their values.
    bool add_parameter(const std::string& name, double default_value);
    int get_number_of_parameters() const { return static_cast<int>(m_parameter_names.size()); }
    const std::string& get_parameter_name(int index) const;
    double get_parameter_default(int index) const;
    int find_parameter(const std::string& name) const;

private:
    WERBO_WAVSIM_LIBRARY* m_library;
    std::string m_name;
    // First, so that it outlives every object made in it.
    WERBO_ARENA m_arena;
    std::vector<WERBO_NODE*> m_nodes;
    WERBO_NAME_INDEX<WERBO_NODE> m_node_index;
    std::vector<int> m_ports;
    // Node index -> place in m_ports, -1 for a node that is no port.
    std::vector<int> m_port_of_node;
    std::vector<WERBO_WAVSIM_DEVICE*> m_devices;
    WERBO_NAME_INDEX<WERBO_WAVSIM_DEVICE> m_device_index;
    std::vector<std::string> m_parameter_names;
    std::vector<double> m_parameter_defaults;
    std::unordered_map<std::string, int> m_parameter_index;
};
