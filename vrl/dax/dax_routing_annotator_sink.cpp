/*
 * Stores the results of a tree annotation and builds the trees that are annotated. DAX_RE_HOP_SINK
 * writes sums, slews, spreads and graphs into one corner's hop delays and, with a netlist
 * attached, re-times the interconnect edge of each input terminal reached. DAX_RE_TREE_BUILDER
 * turns hops into nodes below a root that stands for the driving terminal. Each node below the
 * root carries its hop index, which is also the key of the delay tables. Sinks on several threads
 * can share one table, so the detailed graphs are stored under a lock.
 */
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_routing_annotator_re.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_hier.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_family_info_manager.h"
#include "vrl/dax/dax_re_tree_node.h"
#include "vrl/dax/dax_roz_builder_checks.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_hop_manager.h"

#include <cstdio>
#include <mutex>

#define DAX_ROUTING_ANNOTATOR_SINK_SOURCE "vrl/dax/dax_routing_annotator"

namespace {

// Any value other than positive or negative, including the unset one, reads as "non".
const char* dax_ras_unateness_name(unsigned unateness)
{
    if (unateness == ROZ_UNATENESS_POSITIVE) return "pos";
    if (unateness == ROZ_UNATENESS_NEGATIVE) return "neg";
    return "non";
}

// One mutex serves all sinks of the process, whatever their corner or table.
std::mutex& dax_ras_graph_mutex()
{
    static std::mutex m;
    return m;
}

// Read once on the first call; the reload hook for the annotator's switches does not reach this
// value.
bool dax_ras_check_determinism()
{
    static const bool on = cfg_is_on("dax_check_re_delay_determinism", false);
    return on;
}

} // namespace

bool dax_routing_stops_on_bad_delay()
{
    DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) return false;
    const int family = device->get_family_enum();
    return family == 15 || family == 47 || dax_korvel_device_has_parasitics(device->get_device_enum());
}

// Keeps references to the hop manager and the delays, so both must outlive the sink. A null
// netlist with corner -1 is valid and stands for results kept in private delays.
DAX_RE_HOP_SINK::DAX_RE_HOP_SINK(const ROZ_RE_HOP_MANAGER& manager, ROZ_RE_HOP_DELAYS& delays, ROZ_NETLIST* netlist,
                                 int corner, DAX_PARASITIC_INFO* parasitic_info, bool write_ic_delays,
                                 bool stop_on_bad_delay)
    : m_manager(manager), m_delays(delays), m_netlist(netlist), m_corner(corner), m_parasitic_info(parasitic_info),
      m_write_ic_delays(write_ic_delays), m_stop_on_bad_delay(stop_on_bad_delay)
{
}

void DAX_RE_HOP_SINK::store_hop_delays(int hop, const ROZ_RE_HOP& value, KRB_UNATENESS_ENUM /*unateness*/,
                                       const KEVO_DETAILED_TIMING_GRAPH& graph)
{
    // The first store fixes a hop's unateness and later stores must agree with it. If hop 12 holds
    // positive and negative arrives, the run stops with "Unateness mismatch when updating RE hop
    // 12: pos neg".
    const unsigned stored = m_delays.get_partial_sum_unateness(hop);
    const unsigned fresh = static_cast<unsigned>(value.m_value);
    if (stored != ROZ_UNATENESS_UNSET && stored != fresh) {
        char text[128];
        std::snprintf(text, sizeof text, "Unateness mismatch when updating RE hop %d: %s %s", hop,
                      dax_ras_unateness_name(stored), dax_ras_unateness_name(fresh));
        DAX_INTERNAL_ERROR(text, DAX_ROUTING_ANNOTATOR_SINK_SOURCE);
    }
    if (stored == ROZ_UNATENESS_UNSET) m_delays.set_partial_sum_unateness(hop, static_cast<std::uint8_t>(fresh));
    // Must run before the new sum overwrites the old one. An old value of zero counts as not yet
    // stored: going from 0 to 2e-10 is silent, while 2e-10 to 3e-10 is printed.
    if (dax_ras_check_determinism()) {
        const ROZ_RE_HOP& old = m_delays.get_partial_sum(hop);
        for (int i = 0; i < 4; ++i)
            if (old.m_delays[i] != 0.0f && old.m_delays[i] != value.m_delays[i])
                dax_debug_printf("Delay changed from %g to %g", static_cast<double>(old.m_delays[i]),
                                 static_cast<double>(value.m_delays[i]));
    }
    m_delays.set_partial_sum(hop, value);
    // The running sum is the path from the root: interconnect edges read it there.
    m_delays.set_path_sum(hop, value, static_cast<std::uint8_t>(fresh));
    // An empty graph leaves a graph stored earlier for this hop in place.
    if (graph.exists()) {
        std::lock_guard<std::mutex> lock(dax_ras_graph_mutex());
        m_delays.set_re_hop_detailed_graph(hop, graph);
    }
}

void DAX_RE_HOP_SINK::set_slew(int hop, const ROZ_SLEW& slew)
{
    // The input terminal test comes first, so a root hop that also ends at an input terminal keeps
    // its slew as an input slew. get_slew must test in the same order, or it would read the wrong
    // slot.
    if (m_manager.get_iterm_for_re_hop(hop) != nullptr)
        m_delays.set_iterm_slew(hop, slew);
    else if (m_manager.get_parent(hop) == -1)
        m_delays.set_oterm_slew(hop, slew);
    else
        DAX_INTERNAL_ERROR("RE hop is neither an iterm or oterm", DAX_ROUTING_ANNOTATOR_SINK_SOURCE);
}

ROZ_SLEW DAX_RE_HOP_SINK::get_slew(int hop)
{
    if (m_manager.get_iterm_for_re_hop(hop) != nullptr) return m_delays.get_iterm_slew(hop);
    if (m_manager.get_parent(hop) == -1) return m_delays.get_oterm_slew(hop);
    DAX_INTERNAL_ERROR("RE hop is neither an iterm or oterm", DAX_ROUTING_ANNOTATOR_SINK_SOURCE);
}

void DAX_RE_HOP_SINK::set_min_max_spread(int hop, int kind, const ROZ_RE_MIN_MAX_SPREAD& spread)
{
    m_delays.set_min_max_spread_for_type(hop, kind, spread);
}

// The passed value is ignored: the edge delay is recomputed from the stored hop delays, so the
// hop's path sum must be stored before this call.
void DAX_RE_HOP_SINK::reached_iterm(const ROZ_RE_HOP& /*value*/, KRB_ATOM_ITERM* iterm)
{
    // A private tree has no edges in a timing netlist, and the caller of the pass may have asked
    // for hop delays only.
    if (m_netlist == nullptr || !m_write_ic_delays) return;
    ROZ_EDGE* edge = m_netlist->get_ic_edge_to_iterm(iterm);
    if (edge == nullptr) return;
    int hop = -1;
    m_netlist->set_ic_delay_from_re_hops(edge, iterm, edge->get_unateness(), hop, m_corner);
    const KRB_ATOM_OTERM* source = krb_hier_get_source_oterm_including_bp(iterm);
    dax_check_ic_edge_delay(hop, iterm, source, edge, m_netlist, m_corner, m_stop_on_bad_delay);
}

// ---- tree building ------------------------------------------------------------------

DAX_RE_TREE_NODE* DAX_RE_TREE_BUILDER::build_root(KRB_ATOM_OTERM* oterm) const
{
    const KRB_ATOM_NODE* atom = oterm->get_node();
    // A pipelining register put back on a routing element drives that
    // element from the register in it (the register-site element 643).
    const DEV_ELEMENT_ENUM element = dax_is_pipelining_register_in_routing(atom)
                                         ? static_cast<DEV_ELEMENT_ENUM>(643)
                                         : m_family_info.get_dev_elem_for_atom(atom);
    auto* root = new DAX_RE_TREE_NODE(atom->get_location_index(), element);
    root->set_source(oterm);
    return root;
}

// The caller owns the returned tree. Children end up in reverse order: for hops 4 and 9 the first
// child is the node of hop 9.
DAX_RE_TREE_NODE* DAX_RE_TREE_BUILDER::build_from_oterm(KRB_ATOM_OTERM* oterm) const
{
    DAX_RE_TREE_NODE* root = build_root(oterm);
    for (int hop : m_manager.get_re_hops_for_oterm(oterm)) root->push_child(build_node(hop));
    return root;
}

// Gives the same kind of root as build_from_oterm but with one branch, so other roots of the
// terminal are absent from the tree.
DAX_RE_TREE_NODE* DAX_RE_TREE_BUILDER::build_from_re_hop(int hop) const
{
    KRB_ATOM_OTERM* oterm = m_manager.get_oterm_for_re_hop(hop);
    if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm", DAX_ROUTING_ANNOTATOR_SINK_SOURCE);
    DAX_RE_TREE_NODE* root = build_root(oterm);
    root->push_child(build_node(hop));
    return root;
}

DAX_RE_TREE_NODE* DAX_RE_TREE_BUILDER::build_node(int hop) const
{
    const ROZ_RE_HOP_INFO& info = m_manager.get_hop(hop);
    const std::uint32_t gid = info.m_gid;
    // The top bit marks a routing gid, and ~0u means no gid although it has that bit set too. So
    // 0x80000012 is routing, while 0x00000012 and 0xFFFFFFFF are not.
    const bool routing_gid = gid != ~0u && (gid & 0x80000000u) != 0;
    DAX_RE_TREE_NODE* node = nullptr;
    // A leaf outside routing takes its element from the atom of its input terminal, so the
    // terminal is required there. A routing leaf may lack one and then simply ends.
    if (info.m_first_child == -1) {
        KRB_ATOM_ITERM* iterm = info.m_iterm;
        DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
        if (routing_gid) {
            element = m_family_info.get_dev_elem_for_gid(gid);
            if (element == DEV_ELEMENT_INVALID) DAX_INTERNAL_ERROR("elem_desc", DAX_ROUTING_ANNOTATOR_SINK_SOURCE);
        } else {
            if (iterm == nullptr)
                DAX_INTERNAL_ERROR("Expected iterm for dangling non-router GID", DAX_ROUTING_ANNOTATOR_SINK_SOURCE);
            element = m_family_info.get_dev_elem_for_atom(iterm->get_node());
        }
        node = new DAX_RE_TREE_NODE(gid, element);
        if (iterm != nullptr) node->set_destination(iterm);
    } else {
        node = new DAX_RE_TREE_NODE(gid, gid == ~0u ? DEV_ELEMENT_INVALID : m_family_info.get_dev_elem_for_gid(gid));
        // A deleted hop is left out with everything below it, but the walk still goes through its
        // sibling link to reach the rest.
        for (int child = info.m_first_child; child != -1; child = m_manager.get_hop(child).m_next_sibling)
            if (!m_manager.get_hop(child).m_deleted) node->push_child(build_node(child));
    }
    // Tested after the children are attached, so a hop whose children are all deleted counts as
    // dangling too.
    if (m_mark_dangling_ends && !node->is_destination() && node->get_first_child() == nullptr)
        node->set_dangling(true);
    node->set_re_hop_index(hop);
    return node;
}
