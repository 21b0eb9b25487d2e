#pragma once
// The port-map check after a fit: the port-map database and the routing
// must agree.
// - Every connected input terminal of a placed atom of the chip entry's
//   netlist must have its block ports in the port-map database (the
//   top-level ports the router attaches routing to).
// - Every terminal the chip's routing attaches to a routing element must be
//   a terminal of a live, placed atom with top-level block ports: routing
//   that ends on a terminal the port maps do not know (an atom removed or
//   unplaced since, or a port the maps dropped) no longer reaches a block.
// Mismatches are counted and named on the debug output; work is false when
// there are any.
#include <cstdint>

class J4H4_PORT_MAP_INTERFACE;
class KRB_CHIP_DB_ENTRY;

class J4H4_CHECK_OP {
public:
    explicit J4H4_CHECK_OP(const J4H4_PORT_MAP_INTERFACE* port_map) : m_port_map(port_map) {}
    bool work(const KRB_CHIP_DB_ENTRY* chip);
    // Connected input terminals of placed atoms without block ports, of
    // those checked.
    int get_num_unmapped_terms() const { return m_num_unmapped; }
    int get_num_checked_terms() const { return m_num_checked; }
    // Terminals attached to the routing that the port maps cannot place, of
    // those checked.
    int get_num_unmapped_routed_terms() const { return m_num_unmapped_routed; }
    int get_num_checked_routed_terms() const { return m_num_checked_routed; }

private:
    void check_routing(const KRB_CHIP_DB_ENTRY* chip);

    const J4H4_PORT_MAP_INTERFACE* m_port_map;
    int m_num_unmapped = 0;
    int m_num_checked = 0;
    int m_num_unmapped_routed = 0;
    int m_num_checked_routed = 0;
};
