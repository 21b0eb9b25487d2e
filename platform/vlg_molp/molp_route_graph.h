#pragma once
// The routing graph of a die (graph 0): its elements indexed by node id and
// the edge arrays behind their fan-outs and fan-ins. Immutable once built;
// any number of threads may read it at once.
#include "vlg_molp/molp_route_element.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MOLP_ROUTE_INFO;

class MOLP_ROUTE_GRAPH {
public:
    // The routing graph of a part, loading the part's routing data when
    // needed; null when it cannot be loaded (the fault has been posted).
    static const MOLP_ROUTE_GRAPH* get_instance(const std::string& part_name);

    std::uint32_t get_num_nodes() const { return m_num_nodes; }
    // The element of a node id (bit 31 ignored); null when out of range.
    const MOLP_ROUTE_ELEMENT* get_molp_route_element(std::uint32_t node) const;
    // Whether some element has purely redundant fan-out edges.
    bool has_purely_redundant_edges() const { return m_has_redundant_edges; }
    std::size_t get_num_edges() const { return m_edges.size() / 2; }

    // The stored edge array, for the route information's gid ranges: each
    // element's fan-outs and then its fan-ins, from its first edge on (both
    // pointers are the same array).
    const MOLP_GID* fanout_data() const { return m_edges.data(); }
    const MOLP_GID* fanin_data() const { return m_edges.data(); }

private:
    friend class MOLP_ROUTE_ELEMENT;
    friend class MOLP_ROUTE_BUILDER;

    // Stores the graph's address in the first slot of the element array;
    // called once the array no longer moves.
    void bind_elements();

    // Slot 0 holds the graph's address, element n is slot n + 1; a last
    // slot past the elements marks where the last element's edges end.
    std::vector<MOLP_ROUTE_ELEMENT> m_elements;
    // Every edge twice: among its source's fan-outs and its target's fan-ins.
    std::vector<MOLP_GID> m_edges;
    std::uint32_t m_num_nodes = 0;
    const MOLP_ROUTE_INFO* m_info = nullptr; // for the tiles an element spans
    bool m_has_redundant_edges = false;
};
