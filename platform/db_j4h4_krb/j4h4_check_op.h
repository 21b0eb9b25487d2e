#pragma once
// The port-map check after a fit: every connected input terminal of a
// placed atom of the chip entry's netlist that the routing can reach must
// have its block ports in the port-map database (the top-level ports the
// router attaches routing to). Terminals without any are counted and named
// on the debug output; work is false when there are any.
#include <cstdint>

class J4H4_PORT_MAP_INTERFACE;
class KRB_CHIP_DB_ENTRY;

class J4H4_CHECK_OP {
public:
    explicit J4H4_CHECK_OP(const J4H4_PORT_MAP_INTERFACE* port_map) : m_port_map(port_map) {}
    bool work(const KRB_CHIP_DB_ENTRY* chip);
    int get_num_unmapped_terms() const { return m_num_unmapped; }
    int get_num_checked_terms() const { return m_num_checked; }

private:
    const J4H4_PORT_MAP_INTERFACE* m_port_map;
    int m_num_unmapped = 0;
    int m_num_checked = 0;
};
