#pragma once
// Which input terminals of an atom netlist a routing-constraint set routes:
// a net's driving terminal (its atom's name and output port type) reaches
// the fan-out atoms the net names as destinations, or all of them when it
// names none. Netlist edits that replace a terminal hand its mark on.
#include <string>
#include <unordered_set>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KWF_INTERFACE_WRAPPER;

class JEX_KWF_UTIL {
public:
    // VERBOSE prints the nets whose driver the netlist lacks.
    JEX_KWF_UTIL(const KRB_ATOM_NETLIST* netlist, const KWF_INTERFACE_WRAPPER* constraints, bool verbose);
    JEX_KWF_UTIL(const JEX_KWF_UTIL&) = delete;
    JEX_KWF_UTIL& operator=(const JEX_KWF_UTIL&) = delete;

    // Families whose routing constraints carry per-connection destinations
    // (device-family traits 38 and 39).
    static bool family_supports_kwf_util(int family);

    bool has_routing_constraints(const KRB_ATOM_ITERM* iterm) const;
    // TO takes FROM's mark (FROM keeps its own until it is deleted); nothing
    // when FROM has none.
    void update_iterm_routing_preservation_info(const KRB_ATOM_ITERM* from, const KRB_ATOM_ITERM* to);
    int get_num_constrained_iterms() const { return static_cast<int>(m_constrained.size()); }
    int get_num_unmatched_nets() const { return m_unmatched_nets; }

private:
    std::unordered_set<const KRB_ATOM_ITERM*> m_constrained;
    int m_unmatched_nets = 0;
};
