#pragma once
// The delay-calculation netlist of one block as port mapping fills it: the
// ports in use with their usage flags (or-ed over every report), the ports
// unregistered and the unregister maps (pairs of ports), in call order.
#include "vlg_virsk/virsk_ids.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class VIRSK_TIMING_NETLIST;

class VIRSK_DC_NETLIST {
public:
    VIRSK_DC_NETLIST() = default;
    VIRSK_DC_NETLIST(const VIRSK_DC_NETLIST&) = default;
    VIRSK_DC_NETLIST& operator=(const VIRSK_DC_NETLIST&) = default;
    virtual ~VIRSK_DC_NETLIST() = default;
    // The timing netlist this is, when it is one (null otherwise).
    virtual VIRSK_TIMING_NETLIST* as_timing_netlist() { return nullptr; }

    void set_port_used(VIRSK_PORT_ID port, std::uint32_t flags) { m_used[port] |= flags; }
    void unregister_port(VIRSK_PORT_ID port) { m_unregistered.push_back(port); }
    void unregister_map(VIRSK_PORT_ID from, VIRSK_PORT_ID to) { m_unregister_maps.emplace_back(from, to); }

    bool is_port_used(VIRSK_PORT_ID port) const { return m_used.count(port) != 0; }
    // 0 for a port never used.
    std::uint32_t get_port_flags(VIRSK_PORT_ID port) const
    {
        const auto found = m_used.find(port);
        return found != m_used.end() ? found->second : 0;
    }
    const std::map<VIRSK_PORT_ID, std::uint32_t>& get_used_ports() const { return m_used; }
    const std::vector<VIRSK_PORT_ID>& get_unregistered_ports() const { return m_unregistered; }
    const std::vector<std::pair<VIRSK_PORT_ID, VIRSK_PORT_ID>>& get_unregister_maps() const { return m_unregister_maps; }

private:
    std::map<VIRSK_PORT_ID, std::uint32_t> m_used;
    std::vector<VIRSK_PORT_ID> m_unregistered;
    std::vector<std::pair<VIRSK_PORT_ID, VIRSK_PORT_ID>> m_unregister_maps;
};
