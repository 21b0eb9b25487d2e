#pragma once
// The RC network of one wire as the circuit simulator reads it: circuit
// nodes 0 (ground) .. n - 1, resistors between nodes and capacitors to
// ground, each record two 16-bit node numbers and a value (ohms, farads).
// Resistances are given at a reference temperature and change with the
// circuit's temperature by a linear coefficient. Networks are shared: nets
// of one shape point to one network.
#include "h/json/json_elements.h"

#include <cstdint>
#include <memory>
#include <vector>

struct VUNE_RC_RECORD {
    std::uint16_t node1 = 0;
    std::uint16_t node2 = 0;
    float value = 0.0f;
};

struct VUNE_RC_NETWORK {
    int num_nodes = 0;
    std::vector<VUNE_RC_RECORD> resistors;
    std::vector<VUNE_RC_RECORD> capacitors;
    double temperature_coefficient = 0.0; // per degree Celsius
    double reference_temperature = 25.0;  // degrees Celsius
    int rc_data_index = -1;               // the network's number among its owner's shapes
};

class VUNE_PARASITIC_NET {
public:
    VUNE_PARASITIC_NET() = default;
    explicit VUNE_PARASITIC_NET(std::shared_ptr<const VUNE_RC_NETWORK> network) : m_network(std::move(network)) {}
    virtual ~VUNE_PARASITIC_NET() = default;
    VUNE_PARASITIC_NET(const VUNE_PARASITIC_NET&) = default;
    VUNE_PARASITIC_NET& operator=(const VUNE_PARASITIC_NET&) = default;

    // A net without a network has no data.
    bool has_data() const { return m_network != nullptr; }
    int get_num_nodes() const { return m_network ? m_network->num_nodes : 0; }
    const std::vector<VUNE_RC_RECORD>& get_resistors() const;
    const std::vector<VUNE_RC_RECORD>& get_capacitors() const;
    // The resistance of a resistor record at a temperature in Celsius.
    double get_resistance(const VUNE_RC_RECORD& resistor, double temperature) const;
    const std::shared_ptr<const VUNE_RC_NETWORK>& get_network() const { return m_network; }
    // Writes "num_nodes", "resistors" and "capacitors" ([node1, node2,
    // value] each) into `object`.
    void dump_json(json::Object& object) const;

protected:
    std::shared_ptr<const VUNE_RC_NETWORK> m_network;
};
