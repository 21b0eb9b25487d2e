// The last pass of a block build: final node names, the edge filter, the
// legality of detailed graphs, and the hand-over to the timing-netlist
// builder.
#include "vrl/dax/dax_physical_timing_graph.h"

#include "vlg_virsk/virsk_timing_modules.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_edge_skip.h"

namespace {

constexpr const char* DAX_PTG_FINALIZE_SOURCE = "vrl/dax/dax_physical_timing_api";

} // namespace

void DAX_PHYSICAL_TIMING_GRAPH::finalize(DAX_ROZ_BUILDER_CONTEXT* sink, const DAX_PHYSICAL_TIMING_API*,
                                         const DAX_PHYSICAL_BLOCK_CONTEXT& context)
{
    const VIRSK_TIMING_MODULES_INTERFACE* modules = get_modules();
    const auto remove_bare_internal_nodes = [this] {
        for (std::int32_t n : nodes())
            if (node(n).get_direction() == KEVO_PORT_DIRECTION_INTERNAL && fanin(n).empty() && fanout(n).empty())
                remove_node(n);
    };

    // 1. Names.
    for (std::int32_t n : nodes()) {
        DAX_ATOM_TIMING_NODE& p = node(n);
        if (p.get_direction() == KEVO_PORT_DIRECTION_INTERNAL && fanin(n).empty() && fanout(n).empty()) {
            remove_node(n);
            continue;
        }
        const VIRSK_PORT_ID id = p.m_virsk_port_id;
        if (modules != nullptr && id != VIRSK_ILLEGAL_PORT_ID && modules->is_preserve_node(id))
            p.m_port_name = modules->get_user_visible_port_name_for_preserve_port(id);
        else if (modules != nullptr && id != VIRSK_ILLEGAL_PORT_ID && modules->is_dont_touch_node(id))
            p.m_port_name = modules->get_user_visible_port_name(id);
        else if (m_retimer_mode && modules != nullptr && id != VIRSK_ILLEGAL_PORT_ID && modules->is_retimer_node(id))
            p.m_port_name = modules->get_user_visible_retimer_port_name(id);
        else if (p.m_port_name.empty() && modules != nullptr && id != VIRSK_ILLEGAL_PORT_ID)
            p.m_port_name = modules->get_virsk_port_name(id);
    }

    // 2. Edge filter and detailed-graph checks.
    for (std::int32_t e : edges()) {
        const DAX_ATOM_TIMING_ARC& a = arc(e);
        const KRB_ATOM_NODE* atom = node(edge_dst(e)).get_atom();
        const int type = a.get_type();
        const bool keep = atom != nullptr && type != KEVO_PHYSICAL_EDGE_ASYNC &&
                          !dax_skip_atom_timing_arc(atom, *this, edge_src(e), edge_dst(e), a,
                                                    m_carry_in_port_id, kevo_edge_type_is_clock_related(type));
        if (!keep) {
            remove_edge(e);
            continue;
        }
        for (std::size_t c = 0; c < a.size(); ++c)
            if (a.corner_detailed_graph(c).exists() && !a.corner_detailed_graph(c).is_legal())
                DAX_INTERNAL_ERROR("phys_arc.get_detailed_graph(i).is_legal()", DAX_PTG_FINALIZE_SOURCE);
    }

    // 3. Internal nodes the filter left bare.
    remove_bare_internal_nodes();

    // 4. No node or edge changes from here on; the hand-over runs the
    // terminal inversions and the clock-buffer check first.
    DAX_ATOM_TIMING_GRAPH::finalize();
    if (sink != nullptr) dax_hand_over_atom_graph(*sink, *this, context);
}
