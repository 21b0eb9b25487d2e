#pragma once
// The electrical conditions a block's timing netlist is evaluated under, per
// timing corner and port: the load the routing hangs on an output port, the
// transition time (slew) the routing delivers to an input port, and the
// slew the cell drives out of an output port. Four floats each, in the
// order R, F, r, f (max rise, max fall, min rise, min fall); -3e38 marks a
// value nobody set. One object per block netlist, on the thread that
// annotates the block.
#include "vlg_virsk/virsk_ids.h"

#include <array>
#include <cstddef>
#include <map>
#include <utility>

class VIRSK_PORT_CONDITIONS {
public:
    using VALUES = std::array<float, 4>;
    static constexpr float UNSET = -3.0e38f;
    static constexpr VALUES unset() { return {UNSET, UNSET, UNSET, UNSET}; }

    void set_output_load(VIRSK_PORT_ID port, std::size_t corner, const VALUES& values) { m_loads[{port, corner}] = values; }
    void set_input_slew(VIRSK_PORT_ID port, std::size_t corner, const VALUES& values) { m_in_slews[{port, corner}] = values; }
    void set_output_slew(VIRSK_PORT_ID port, std::size_t corner, const VALUES& values) { m_out_slews[{port, corner}] = values; }
    // All unset for a port and corner nobody set.
    VALUES get_output_load(VIRSK_PORT_ID port, std::size_t corner) const { return find(m_loads, port, corner); }
    VALUES get_input_slew(VIRSK_PORT_ID port, std::size_t corner) const { return find(m_in_slews, port, corner); }
    VALUES get_output_slew(VIRSK_PORT_ID port, std::size_t corner) const { return find(m_out_slews, port, corner); }
    bool has_output_load(VIRSK_PORT_ID port, std::size_t corner) const { return m_loads.count({port, corner}) != 0; }
    bool has_input_slew(VIRSK_PORT_ID port, std::size_t corner) const { return m_in_slews.count({port, corner}) != 0; }
    bool has_output_slew(VIRSK_PORT_ID port, std::size_t corner) const { return m_out_slews.count({port, corner}) != 0; }
    // The capacitance an input port presents to the routing (the library's
    // characterisation; set by whoever builds the netlist).
    void set_input_capacitance(VIRSK_PORT_ID port, std::size_t corner, const VALUES& values) { m_in_caps[{port, corner}] = values; }
    VALUES get_input_capacitance(VIRSK_PORT_ID port, std::size_t corner) const { return find(m_in_caps, port, corner); }

    // A reduced load on an output port, one pi model per output transition
    // (farads, ohms, farads). Evaluation counts a pi load as its whole
    // capacitance where no lumped load was set.
    struct PI_LOAD {
        float c_near = 0.0f;
        float r = 0.0f;
        float c_far = 0.0f;
    };
    void set_output_pi_load(VIRSK_PORT_ID port, std::size_t corner, const PI_LOAD& rise, const PI_LOAD& fall)
    {
        m_pi_loads[{port, corner}] = {rise, fall};
    }
    bool has_output_pi_load(VIRSK_PORT_ID port, std::size_t corner) const { return m_pi_loads.count({port, corner}) != 0; }
    // The rise and fall pi models; zero models for a port without one.
    std::pair<PI_LOAD, PI_LOAD> get_output_pi_load(VIRSK_PORT_ID port, std::size_t corner) const
    {
        const auto it = m_pi_loads.find({port, corner});
        return it != m_pi_loads.end() ? it->second : std::pair<PI_LOAD, PI_LOAD>{};
    }

private:
    using TABLE = std::map<std::pair<VIRSK_PORT_ID, std::size_t>, VALUES>;
    static VALUES find(const TABLE& table, VIRSK_PORT_ID port, std::size_t corner)
    {
        const auto it = table.find({port, corner});
        return it != table.end() ? it->second : unset();
    }
    TABLE m_loads;
    TABLE m_in_slews;
    TABLE m_out_slews;
    TABLE m_in_caps;
    std::map<std::pair<VIRSK_PORT_ID, std::size_t>, std::pair<PI_LOAD, PI_LOAD>> m_pi_loads;
};
