#pragma once
// The parasitic net of one routing element (or of the far half of a long
// wire behind its internal buffer): the RC ladder of the wire, shared by all
// nets of one shape, with the net's own drivers and loads. Circuit node 1 is
// where the drivers sit.
//
// Matched loads stand for the routing element's fan-outs in fan-out order,
// purely redundant edges included; a fan-out that lies beyond this net (on
// the other side of an internal buffer) is matched with circuit node -1 and
// switch model -1. Unmatched loads are loads the routing graph does not
// know: the internal buffer that drives the far half.
#include "vrl_vune/vune_parasitic_net.h"

#include <cstdint>
#include <utility>
#include <vector>

class DSPF_NET : public VUNE_PARASITIC_NET {
public:
    struct LOAD {
        std::uint32_t gid = 0xFFFFFFFFu;
        int circuit_node = -1;
        short switch_model = -1;
        // The load's configuration bits of this connection (local to the
        // load); 0 for none, -1 not known (a net assembled by hand).
        int sram_first = -1;
        int sram_second = -1;
    };

    DSPF_NET() = default;
    DSPF_NET(std::shared_ptr<const VUNE_RC_NETWORK> network, std::uint32_t gid)
        : VUNE_PARASITIC_NET(std::move(network)), m_gid(gid)
    {
    }

    bool empty() const { return !has_data(); }
    std::uint32_t get_gid() const { return m_gid; }

    int get_num_drivers() const { return static_cast<int>(m_drivers.size()); }
    // (circuit node, switch model); an index outside is an internal error.
    std::pair<int, short> get_driver_circuit_node_and_switch_model(int index) const;

    int get_num_matched_loads() const { return static_cast<int>(m_matched.size()); }
    std::pair<int, short> get_load_circuit_node_and_switch_model(int index) const;
    std::uint32_t get_load_gid(int index) const;
    // The two configuration bits of matched load `index` (1-based, local to
    // the load: DSPF_WRAPPER::get_connection_sram_indices); a net assembled
    // by hand numbers them 2 index + 1 and 2 index + 2.
    std::pair<int, int> get_load_sram_indices(int index) const;

    int get_num_unmatched_loads() const { return static_cast<int>(m_unmatched.size()); }
    const LOAD& get_unmatched_load(int index) const;
    // Unmatched loads that are internal buffers (every unmatched load here).
    int get_num_internal_loads() const { return get_num_unmatched_loads(); }

    // Sum of the net's capacitors (loads not included), farads.
    float get_total_cap() const;
    // The number of the net's shape among the wrapper's shapes.
    int get_rc_data_index() const { return m_network ? m_network->rc_data_index : -1; }

    // Assembling a net by hand (stand-in data and tests).
    void add_driver(int circuit_node, short switch_model) { m_drivers.emplace_back(circuit_node, switch_model); }
    void add_matched_load(std::uint32_t gid, int circuit_node, short switch_model)
    {
        m_matched.push_back({gid, circuit_node, switch_model});
    }
    void add_unmatched_load(std::uint32_t gid, int circuit_node, short switch_model)
    {
        m_unmatched.push_back({gid, circuit_node, switch_model});
    }

private:
    friend class DSPF_WRAPPER;
    std::uint32_t m_gid = 0xFFFFFFFFu;
    std::vector<std::pair<int, short>> m_drivers;
    std::vector<LOAD> m_matched;
    std::vector<LOAD> m_unmatched;
};
