/*
 * Holds the port-map database against the placed netlist and then against the routing, and reports
 * mismatches through counters and debug messages. work resets the counters, walks the atoms' input
 * terminals and hands over to check_routing, which finds the atoms of routed terminals by id.
 * Neither pass stops at a mismatch, so the counters are complete when work answers.
 */
#include "db_j4h4_krb/j4h4_check_op.h"

#include "db_j4h4_krb/j4h4_port_map_interface.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_routing.h"
#include "kfm_msg/msg_debug.h"

#include <unordered_map>

bool J4H4_CHECK_OP::work(const KRB_CHIP_DB_ENTRY* chip)
{
    m_num_unmapped = 0;
    m_num_checked = 0;
    m_num_unmapped_routed = 0;
    m_num_checked_routed = 0;
    const KRB_ATOM_NETLIST* netlist = chip != nullptr ? chip->get_atom_netlist() : nullptr;
    // With nothing to compare the answer is true and the counts stay 0, so a caller who needs to
    // know that something was checked must look at the counts.
    if (netlist == nullptr || m_port_map == nullptr) return true;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_placed()) continue;
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            if (!iterm->is_connected()) continue;
            ++m_num_checked;
            if (!m_port_map->get_block_ports(iterm, true).empty()) continue;
            ++m_num_unmapped;
            msg_local_debug("J4H4", 2, "J4H4_CHECK_OP: %s input port type %d has no block port in the port map",
                             atom->get_string_hpath().c_str(), static_cast<int>(iterm->get_port_type()));
        }
    }
    check_routing(chip);
    return m_num_unmapped == 0 && m_num_unmapped_routed == 0;
}

// Relies on work having ruled out a null chip, netlist and port map. Output terminals are checked
// here only, as the first pass looks at inputs.
void J4H4_CHECK_OP::check_routing(const KRB_CHIP_DB_ENTRY* chip)
{
    const KRB_RE_ROUTING* routing = chip->get_routing();
    if (routing == nullptr || routing->empty()) return;
    // Routing terminals name their atom by id, not by pointer, so an atom removed since shows up
    // as a failed lookup.
    std::unordered_map<int, const KRB_ATOM_NODE*> atoms;
    for (const KRB_ATOM_NODE* atom : chip->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        atoms.emplace(atom->get_id(), atom);
    for (const KRB_RE_ROUTING_NODE& node : routing->nodes()) {
        for (const KRB_RE_TERM_REF& term : routing->get_terms(node)) {
            ++m_num_checked_routed;
            const auto found = atoms.find(term.atom_id);
            const KRB_ATOM_NODE* atom = found != atoms.end() ? found->second : nullptr;
            // Stays null for a good terminal. The order of the tests matters: the port map is
            // asked only about an atom that exists and is placed.
            const char* reason = nullptr;
            if (atom == nullptr) {
                reason = "its atom is gone";
            } else if (!atom->is_placed()) {
                reason = "its atom is not placed";
            } else {
                const auto id = static_cast<std::uint32_t>(term.atom_id);
                const std::vector<std::string> ports =
                    term.is_output ? m_port_map->get_output_block_ports(id, static_cast<DB_OUTPUT_PORT_TYPE>(term.port_type),
                                                                        term.index, true)
                                   : m_port_map->get_input_block_ports(id, static_cast<DB_INPUT_PORT_TYPE>(term.port_type),
                                                                       term.index, true);
                if (ports.empty()) reason = "the port map has no block port for it";
            }
            if (reason == nullptr) continue;
            ++m_num_unmapped_routed;
            msg_local_debug("J4H4", 2, "J4H4_CHECK_OP: routing element %d ends on %s port type %d of atom %d: %s",
                             node.get_route_graph_id(), term.is_output ? "output" : "input", term.port_type,
                             term.atom_id, reason);
        }
    }
}
