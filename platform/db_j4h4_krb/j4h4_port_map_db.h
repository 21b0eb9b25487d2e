#pragma once
// The atom-to-block port maps: for each logical port of an atom, the ports of
// the device's blocks it is implemented on, by name, in the order they were
// mapped. There are two maps: the timing ports of the block netlists (0) and
// the ports of the top-level blocks (1).
#include "db_krb_atom/krb_atom_logical_port.h"

#include <string>
#include <unordered_map>
#include <vector>

enum J4H4_PORT_MAP_TYPE_ENUM : int {
    J4H4_PORT_MAP_TIMING = 0,
    J4H4_PORT_MAP_TOP_LEVEL = 1,
    J4H4_PORT_MAP_NUM_TYPES = 2,
};

class J4H4_PORT_MAP_DB {
public:
    using BLOCK_PORTS = std::vector<std::string>;

    // Appends a block port to the ports of a logical port. False (nothing
    // changed) for an empty name or an unknown map type.
    bool map(const KRB_ATOM_LOGICAL_PORT& port, const std::string& block_port,
             int map_type = J4H4_PORT_MAP_TOP_LEVEL);
    // The block ports of a logical port; empty when it has none or the map
    // type is unknown.
    const BLOCK_PORTS& get(const KRB_ATOM_LOGICAL_PORT& port, int map_type = J4H4_PORT_MAP_TOP_LEVEL) const;
    // Whether no logical port has a block port in any map.
    bool empty() const;

private:
    std::unordered_map<KRB_ATOM_LOGICAL_PORT, BLOCK_PORTS> m_maps[J4H4_PORT_MAP_NUM_TYPES];
};
