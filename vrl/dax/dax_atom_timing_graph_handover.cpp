/*
 * Two passes over the live edges of an atom timing graph, each behind its own switch. One rewrites
 * arcs in place where the terminal at an edge's source or destination inverts; the other changes
 * no arc and raises an internal error for a CLKBUF atom that has edges but no minimum period arc.
 * Both go by edge index and must skip freed slots themselves, because the node and arc accessors
 * raise an internal error on them.
 */
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_device.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"

#include <cstdio>
#include <set>

namespace {

constexpr const char* DAX_ATG_HANDOVER_SOURCE = "vrl/dax/dax_atom_timing_graph";

// A node without an atom inverts nothing. An input terminal is asked about as a destination and an
// output terminal as a source, whichever end of the edge the node is on; a node that is neither
// inverts when its atom is a core block.
bool dax_atg_handover_node_inverts(const DAX_ATOM_TIMING_NODE& node)
{
    if (node.get_atom() == nullptr) return false;
    if (const KRB_ATOM_ITERM* iterm = node.get_iterm()) return DAX_DELAY_ANNOTATOR::re_edge_should_inv_dst_iterm(iterm);
    if (const KRB_ATOM_OTERM* oterm = node.get_oterm()) return DAX_DELAY_ANNOTATOR::re_edge_should_inv_src_oterm(oterm);
    return DAX_DELAY_ANNOTATOR::is_core_block(node.get_atom());
}

} // namespace

void DAX_ATOM_TIMING_GRAPH::apply_terminal_inversions(int family_code)
{
    if (family_code != 15 && family_code != 47) return;
    if (!DAX_DELAY_ANNOTATOR::is_hack_core_transfers_enabled()) return;
    for (std::int32_t e = 0; e < static_cast<std::int32_t>(m_edges.size()); ++e) {
        if (m_edges[static_cast<std::size_t>(e)].m_free) continue;
        // Both ends are asked before the arc changes, and an edge whose two ends invert gets both
        // swaps. The swaps are made in place, so a second call would apply them again.
        const bool src = dax_atg_handover_node_inverts(node(edge_src(e)));
        const bool dst = dax_atg_handover_node_inverts(node(edge_dst(e)));
        if (src) arc(e).swap_transitions();
        if (dst) arc(e).swap_rise_fall();
    }
}

void DAX_ATOM_TIMING_GRAPH::check_clkbuf_min_period_arcs() const
{
    // Read at the first call and kept for the life of the process.
    static const bool enabled = cfg_is_on("j4h4_mz_dcm_support_min_period_arc", true);
    if (!enabled) return;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    const DEV_DEVICE_ENUM device_enum = device != nullptr ? device->get_device_enum() : DEV_DEVICE_INVALID;
    if (device_enum == DEV_DEVICE_INVALID) DAX_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", DAX_ATG_HANDOVER_SOURCE);
    std::set<const KRB_ATOM_NODE*> with_period;
    // Collected in full first: an atom's period arc, an edge from a node to itself, may have a
    // higher index than the atom's other edges.
    for (std::int32_t e = 0; e < static_cast<std::int32_t>(m_edges.size()); ++e) {
        if (m_edges[static_cast<std::size_t>(e)].m_free) continue;
        if (arc(e).get_type() != KEVO_PHYSICAL_EDGE_MINIMUM_PERIOD || edge_src(e) != edge_dst(e)) continue;
        if (const KRB_ATOM_NODE* atom = node(edge_src(e)).get_atom()) with_period.insert(atom);
    }
    for (std::int32_t e = 0; e < static_cast<std::int32_t>(m_edges.size()); ++e) {
        if (m_edges[static_cast<std::size_t>(e)].m_free) continue;
        const KRB_ATOM_NODE* atom = node(edge_dst(e)).get_atom();
        if (atom == nullptr || atom->get_atom_type() != KRB_ATOM_MIRADONTE_CLKBUF_ENUM) continue;
        if (with_period.count(atom) != 0) continue;
        char buffer[4096];
        std::snprintf(buffer, sizeof buffer, "Found CLKBUF atom with NO min period arc. Atom id=%u",
                      static_cast<unsigned>(atom->get_id()));
        DAX_INTERNAL_ERROR(buffer, DAX_ATG_HANDOVER_SOURCE);
    }
}
