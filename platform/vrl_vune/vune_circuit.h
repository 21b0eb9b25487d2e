#pragma once
// One simulation set-up of the circuit simulator: a driver (a switch model
// at a circuit node of the wire), the wire's RC network, the loads on it and
// the points where the run measures. A thread keeps one circuit and refills
// it for every wire; the engine builds its netlist and simulates it.
#include "vrl_vune/vune_parasitic_net.h"
#include "vrl_vune/vune_rc_tree.h"
#include "vrl_vune/vune_types.h"
#include "vrl_vune/vune_waveform.h"

#include <cstdint>
#include <vector>

class VUNE_ENGINE;

class VUNE_LOAD {
public:
    VUNE_LOAD() = default;
    VUNE_LOAD(std::uint32_t gid, int dspf_load_index, int circuit_node, short switch_model, VUNE_DRIVER_MODE mode)
        : m_gid(gid), m_dspf_load_index(dspf_load_index), m_circuit_node(circuit_node), m_switch_model(switch_model),
          m_mode(mode)
    {
    }

    // All ones for a load that is not a routing element.
    std::uint32_t get_gid() const { return m_gid; }
    // -1 for a load the routing graph does not match.
    int get_dspf_load_index() const { return m_dspf_load_index; }
    int get_circuit_node() const { return m_circuit_node; }
    short get_switch_model() const { return m_switch_model; }
    void set_switch_model(short model) { m_switch_model = model; }
    VUNE_DRIVER_MODE get_mode() const { return m_mode; }
    void set_mode(VUNE_DRIVER_MODE mode) { m_mode = mode; }
    double get_rise_delay() const { return m_rise_delay; }
    double get_fall_delay() const { return m_fall_delay; }
    void set_rise_delay(double delay) { m_rise_delay = delay; }
    void set_fall_delay(double delay) { m_fall_delay = delay; }

private:
    std::uint32_t m_gid = 0xFFFFFFFFu;
    int m_dspf_load_index = -1;
    int m_circuit_node = -1;
    short m_switch_model = -1;
    VUNE_DRIVER_MODE m_mode = VUNE_DRIVER_MODE_OFF;
    double m_rise_delay = 0.0;
    double m_fall_delay = 0.0;
};

class VUNE_CIRCUIT {
public:
    explicit VUNE_CIRCUIT(const VUNE_ENGINE* engine) : m_engine(engine) {}

    const VUNE_ENGINE* get_engine() const { return m_engine; }
    // Empties the circuit for the next wire (the engine stays).
    void reset();

    std::uint32_t get_driver_gid() const { return m_driver_gid; }
    void set_driver_gid(std::uint32_t gid) { m_driver_gid = gid; }
    int get_driver_circuit_node() const { return m_driver_node; }
    void set_driver_circuit_node(int node) { m_driver_node = node; }
    // The switch model simulated as the driver; -1: no driver stage (the
    // input waveform drives the wire directly).
    short get_driver_type() const { return m_driver_model; }
    void set_driver_type(short model) { m_driver_model = model; }
    short get_initial_driver_type() const { return m_initial_driver_model; }
    void set_initial_driver_type(short model) { m_initial_driver_model = model; }

    void set_dspf_net(const VUNE_PARASITIC_NET& net) { m_net = net; }
    const VUNE_PARASITIC_NET& get_dspf_net() const { return m_net; }
    double get_temperature() const { return m_temperature; }
    void set_temperature(double celsius) { m_temperature = celsius; }
    double get_supply() const { return m_supply; }
    void set_supply(double volts) { m_supply = volts; }
    int get_routing_corner_index() const { return m_routing_corner_index; }
    void set_routing_corner_index(int index) { m_routing_corner_index = index; }

    void add_load(const VUNE_LOAD& load) { m_loads.push_back(load); }
    int get_num_loads() const { return static_cast<int>(m_loads.size()); }
    VUNE_LOAD& get_load(int index);
    const VUNE_LOAD& get_load(int index) const;
    std::vector<VUNE_LOAD>& get_loads() { return m_loads; }
    const std::vector<VUNE_LOAD>& get_loads() const { return m_loads; }
    // The first load with the gid; null when there is none.
    VUNE_LOAD* find_load_with_gid(std::uint32_t gid);

    // A point at a circuit node; the run writes the node's waveform into
    // `record` when it is given. Returns the point's index.
    int add_measuring_point(int circuit_node, VUNE_WAVEFORM* record, bool is_load);
    void clear_measuring_points() { m_points.clear(); }
    int get_num_measuring_points() const { return static_cast<int>(m_points.size()); }
    int get_measuring_point_node(int index) const;
    // Of the last run: the time from the input's half-swing crossing to the
    // point's, and the point's slew (between the default limits); -1 when the
    // point never crossed.
    double get_measure_delay(int index) const;
    double get_measure_slew(int index) const;

    // Of the last netlist built: all capacitance the driver sees.
    double get_output_capacitance() const { return m_output_capacitance; }

private:
    friend class VUNE_ENGINE;

    struct MEASURING_POINT {
        int node = -1;
        VUNE_WAVEFORM* record = nullptr;
        bool is_load = false;
        double delay = -1.0;
        double slew = -1.0;
    };

    const VUNE_ENGINE* m_engine = nullptr;
    std::uint32_t m_driver_gid = 0xFFFFFFFFu;
    int m_driver_node = -1;
    short m_driver_model = -1;
    short m_initial_driver_model = -1;
    VUNE_PARASITIC_NET m_net;
    double m_temperature = 25.0;
    double m_supply = 0.0;
    int m_routing_corner_index = 0;
    std::vector<VUNE_LOAD> m_loads;
    std::vector<MEASURING_POINT> m_points;
    double m_output_capacitance = 0.0;
    // Built netlist.
    VUNE_RC_TREE m_tree;
    bool m_built = false;
    VUNE_TRANSITION m_input_transition = VUNE_TRANSITION_NONE;
    bool m_inverting = false;
    double m_source_ohms = 0.0;
    double m_intrinsic_delay = 0.0;
};
