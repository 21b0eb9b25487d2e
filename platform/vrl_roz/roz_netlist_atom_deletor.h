#pragma once
// Collects the atoms whose timing-netlist objects are to go, and deletes
// their nodes (with every edge of those nodes) when told to. A timing
// netlist build takes one and deletes what it collected before it adds the
// new objects.
#include <cstddef>
#include <vector>

class ROZ_NETLIST;

class ROZ_NETLIST_ATOM_DELETOR {
public:
    explicit ROZ_NETLIST_ATOM_DELETOR(ROZ_NETLIST* netlist) : m_netlist(netlist) {}

    void delete_roz_objects_of_atom(unsigned atom_id) { m_atom_ids.push_back(atom_id); }
    const std::vector<unsigned>& get_collected_atom_ids() const { return m_atom_ids; }
    // Deletes the nodes of the collected atoms and forgets them; answers the
    // number of nodes deleted.
    std::size_t delete_collected_objects();

private:
    ROZ_NETLIST* m_netlist;
    std::vector<unsigned> m_atom_ids;
};
