/*
 * Looks up timing nodes and edges in the netlist and decides what a miss means: build mode creates
 * the object, update mode goes to raise_update_error. Buried and keeper nodes are looked up
 * through find_cell_node by atom id, name, kind and instance path, while terminal nodes go through
 * get_term_node. Edges are searched in the fan-in groups of their destination, and a new edge is
 * filed by the same grouping. Update mode also accepts some edges and output nodes that are
 * reached through a register's inverted copy. The methods are const, yet they change the netlist
 * behind the pointer.
 */
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_instance_name.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_roz_netlist_writer.h"
#include "vrl_roz/roz_netlist.h"

#include <string>

namespace {

constexpr const char* DAX_RNWN_SOURCE = "vrl/dax/dax_roz_builder";

std::string dax_rnwn_type(const KRB_ATOM_NODE* atom)
{
    return KIP_TRANSLATOR::get_debug_string_name(atom->get_atom_type());
}

// The fan-in group an edge of this input type is filed under at `dst`.
int dax_rnwn_fanin_group(const ROZ_NODE* dst, int edge_input_type)
{
    // Nodes that are not register-like keep their fan-in in group 3 whatever the input type.
    // find_edge relies on this, so the two must change together.
    if (!dst->is_register_like()) return 3;
    return ROZ_EDGE::deprecated_get_edge_fanin_type_for_input_type(edge_input_type);
}

// The register's inverted copy: a register-like node marked in bit 0 of its
// flag byte.
bool dax_rnwn_is_inverted_register(const ROZ_NODE* node)
{
    return node != nullptr && node->is_register_like() && (node->get_flag_byte() & 1u) != 0;
}

} // namespace

std::string DAX_ROZ_NETLIST_WRITER::atom_type_name(int atom_id) const
{
    // An empty std::function throws when called, so it is tested first. An unset lookup and an
    // unknown id both end as "UNKNOWN", which keeps the report from failing while it is being
    // built.
    const KRB_ATOM_NODE* atom = m_atom_lookup ? m_atom_lookup(atom_id) : nullptr;
    return atom == nullptr ? std::string("UNKNOWN") : dax_rnwn_type(atom);
}

ROZ_EDGE* DAX_ROZ_NETLIST_WRITER::find_edge(ROZ_NODE* src, ROZ_NODE* dst, int edge_input_type) const
{
    // A null end counts as "no edge" here, whereas find_or_create_edge treats it as an internal
    // error.
    if (src == nullptr || dst == nullptr) return nullptr;
    // This search starts from the source's fan-out, so the fan-in group at the destination plays
    // no part.
    if (edge_input_type == ANY_EDGE_INPUT_TYPE) return src->fanout_edges_find_edge_with_destination(dst);
    // For a register-like destination, type 6 is searched in group 2 alone. Other types try group
    // 0 and then group 1, so an edge filed under 1 is found even if the caller's type would map to
    // 0.
    if (dst->is_register_like() && edge_input_type != 6) {
        if (ROZ_EDGE* edge = dst->find_fanin_edge_with_source(0, src)) return edge;
        return dst->find_fanin_edge_with_source(1, src);
    }
    return dst->find_fanin_edge_with_source(dst->is_register_like() ? 2 : 3, src);
}

ROZ_EDGE* DAX_ROZ_NETLIST_WRITER::find_or_create_edge(ROZ_NODE* src, ROZ_NODE* dst, int edge_input_type) const
{
    if (src == nullptr) DAX_INTERNAL_ERROR("src_roz_node != NULL", DAX_RNWN_SOURCE);
    if (dst == nullptr) DAX_INTERNAL_ERROR("dst_roz_node != NULL", DAX_RNWN_SOURCE);
    // Searching before creating means a repeated request gets the existing edge instead of a
    // duplicate, in build mode as well.
    if (ROZ_EDGE* edge = find_edge(src, dst, edge_input_type)) return edge;
    if (!m_update) {
        ROZ_EDGE* made = m_netlist->create_edge_in_fanin_group(src, dst, dax_rnwn_fanin_group(dst, edge_input_type));
        if (made == nullptr) DAX_INTERNAL_ERROR("edge", DAX_RNWN_SOURCE);
        return made;
    }
    // A stored netlist may route a register's inverted copy through the node
    // it drives.
    if (dax_rnwn_is_inverted_register(src) && dst->fanin_group_size(dax_rnwn_fanin_group(dst, edge_input_type)) == 1 &&
        !src->get_fanout_edges().empty()) {
        // With an inverted copy R that drives N, and N driving dst, a request for R to dst is
        // answered by the edge N to dst. Only R's first fan-out edge is followed, which is why the
        // condition checks that there is one, and dst must have exactly one edge in the group
        // concerned.
        if (ROZ_EDGE* edge = find_edge(src->get_fanout_edges().front()->get_dst_node(), dst, edge_input_type))
            return edge;
    }
    // The last attempt ignores the fan-in group, so an edge stored under a different group than
    // the input type suggests is still accepted.
    if (ROZ_EDGE* edge = src->fanout_edges_find_edge_with_destination(dst)) return edge;
    raise_update_error(" ATOM Type: " + atom_type_name(dst->get_atom_id()) + " (atom id " +
                       std::to_string(dst->get_atom_id()) +
                       ") does not have the same edge in update_timing_netlist (edge from src " +
                       std::to_string(src->get_id()) + " " + src->get_string_name() + " to dst " +
                       std::to_string(dst->get_id()) + " " + dst->get_string_name() + ")");
}

ROZ_EDGE* DAX_ROZ_NETLIST_WRITER::get_edge(ROZ_NODE* src, ROZ_NODE* dst, int edge_input_type) const
{
    // A null end gives null here and is then reported by find_or_create_edge, so callers need no
    // check of their own.
    ROZ_EDGE* edge = find_edge(src, dst, edge_input_type);
    if (edge == nullptr) edge = find_or_create_edge(src, dst, edge_input_type);
    if (edge == nullptr) DAX_INTERNAL_ERROR("edge", DAX_RNWN_SOURCE);
    return edge;
}

ROZ_NODE* DAX_ROZ_NETLIST_WRITER::find_cell_node(const KRB_ATOM_NODE* atom, const std::string& name, int kind,
                                                 const std::string* instance_name) const
{
    if (atom == nullptr || !m_netlist->has_cell_for_atom(atom->get_id())) return nullptr;
    return m_netlist->find_cell_node(atom->get_id(), name, kind,
                                     instance_name != nullptr ? *instance_name : atom->get_string_hpath());
}

ROZ_NODE* DAX_ROZ_NETLIST_WRITER::find_pll_cell_node(const KRB_ATOM_NODE* atom, const std::string& name) const
{
    return find_cell_node(atom, name, NODE_BURIED, nullptr);
}

ROZ_NODE* DAX_ROZ_NETLIST_WRITER::get_buried_node(const KRB_ATOM_NODE* atom, const std::string& name) const
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("atom != 0", DAX_RNWN_SOURCE);
    // An existing buried node is reused in both modes, unlike a terminal node, which must not
    // exist yet in build mode.
    if (ROZ_NODE* node = find_cell_node(atom, name, NODE_BURIED, nullptr)) return node;
    if (m_update)
        raise_update_error("Expected ROZ_NODE for buried node " + atom->get_string_hpath() + "~" + name + " (atom " +
                           std::to_string(atom->get_id()) + " of type " + dax_rnwn_type(atom) + ") in update mode");
    // The path becomes the instance name of the new node, so an empty one is refused before
    // anything is created.
    if (atom->get_string_hpath().empty()) DAX_INTERNAL_ERROR("src != nullptr", DAX_RNWN_SOURCE);
    ROZ_NODE* made = m_netlist->create_node(NODE_BURIED, atom->get_id(), atom->get_string_hpath(), name);
    // Registered with the same path and name that the lookup above uses; keep the two in step.
    m_netlist->register_node_with_atom(made, atom->get_string_hpath(), name);
    return made;
}

ROZ_NODE* DAX_ROZ_NETLIST_WRITER::get_keeper_node(const KRB_ATOM_NODE* atom, const std::string& name, bool absolute,
                                                  bool inverted) const
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("atom != 0", DAX_RNWN_SOURCE);
    std::string instance = atom->get_string_hpath();
    std::string node_name = name;
    if (absolute) {
        // Climbs to the root because the absolute name is searched from there. If the atom has no
        // instance name or the climb ends in null, the search is skipped and counts as not found.
        const ZAL_INSTANCE_NAME* root = atom->get_instance_name();
        while (root != nullptr && !root->is_root()) root = root->get_parent();
        const ZAL_INSTANCE_NAME* found = root == nullptr ? nullptr : root->find_in_descendants(name, true);
        if (found != nullptr) {
            instance = found->get_hierarchy_path();
            // The full path now identifies the instance, so no separate node name remains.
            node_name.clear();
        } else {
            // Not fatal: the search goes on with the atom's own path and the name as given.
            dax_debug_printf("Could not find ZAL name for absolute register name '%s'", name.c_str());
        }
    }
    // Must follow the absolute branch, which may clear the name. A name "q" becomes "q__nff", and
    // a resolved absolute name becomes just "__nff".
    if (inverted) node_name += "__nff";
    // The instance is passed explicitly because an absolute name may have replaced the atom's own
    // path.
    if (ROZ_NODE* node = find_cell_node(atom, node_name, NODE_KEEPER, &instance)) return node;
    if (m_update)
        raise_update_error("PHYSICAL NODE " + node_name +
                           " DOES NOT EXIST IN ALL THE OPERATING CONDITIONS WHICH BELONGS TO ATOM NAME: " +
                           atom->get_string_hpath() + " AND ATOM TYPE: " + dax_rnwn_type(atom) + " \n");
    ROZ_NODE* made = m_netlist->create_node(NODE_KEEPER, atom->get_id(), instance, node_name);
    if (made == nullptr)
        DAX_INTERNAL_ERROR("CANNOT CREATE KEEPER node\nATOM_TYPE = " + dax_rnwn_type(atom) +
                               "\nATOM_NAME: " + atom->get_string_hpath() + "\n",
                           DAX_RNWN_SOURCE);
    m_netlist->register_node_with_atom(made, instance, node_name);
    return made;
}

// The node of an atom terminal: found in update mode (an output terminal fed
// only by a register's inverted copy answers with that copy), made in build
// mode; `label` is "node " for output terminals, as their messages say.
template <typename TERM>
ROZ_NODE* DAX_ROZ_NETLIST_WRITER::get_term_node(const TERM* term, ROZ_NODE* node, const char* kind,
                                                const char* label, std::string* name) const
{
    // The terminal's description, made only for a message (the builder
    // writes under its lock).
    const auto what = [&] {
        const KRB_ATOM_NODE* atom = term->get_node();
        return std::string(kind) + " " + KIP_TRANSLATOR::get_debug_string_name(term->get_port_type()) + " (atom " +
               std::to_string(atom->get_id()) + " of type " + dax_rnwn_type(atom) + ")";
    };
    if (node == nullptr) {
        if (m_update) raise_update_error("Expected ROZ_NODE for " + what() + " in update mode");
        return name != nullptr ? m_netlist->create_node(NODE_BURIED, term, std::move(*name))
                               : m_netlist->create_node(NODE_BURIED, term);
    }
    // In build mode the node for a terminal can be requested only while the netlist has none, so a
    // caller that needs it again must keep the pointer.
    if (!m_update)
        DAX_INTERNAL_ERROR(std::string("Found pre-existing ROZ_NODE ") + label + node->get_string_name() + " for " +
                               what() + " in build mode",
                           DAX_RNWN_SOURCE);
    return node;
}

ROZ_NODE* DAX_ROZ_NETLIST_WRITER::get_oterm_node(const KRB_ATOM_OTERM* oterm, std::string* name) const
{
    if (oterm == nullptr) DAX_INTERNAL_ERROR("oterm != 0", DAX_RNWN_SOURCE);
    ROZ_NODE* node = get_term_node(oterm, m_netlist->get_node_for_oterm(oterm), "oterm", "node ", name);
    // Skipped in build mode, where the node was only just created. In update mode, if the sole
    // fan-in edge comes from an inverted copy R, the caller receives R and not the terminal's own
    // node; with two fan-in edges the node itself is returned.
    if (m_update && node->fanin_edges_size() == 1) {
        ROZ_NODE* feeder = node->get_fanin_edges().front()->get_src_node();
        if (dax_rnwn_is_inverted_register(feeder)) node = feeder;
    }
    if (node == nullptr) DAX_INTERNAL_ERROR("node != 0", DAX_RNWN_SOURCE);
    return node;
}

ROZ_NODE* DAX_ROZ_NETLIST_WRITER::get_iterm_node(const KRB_ATOM_ITERM* iterm, std::string* name) const
{
    if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm != NULL", DAX_RNWN_SOURCE);
    // Input terminals get no such substitution: the result is the terminal's own node.
    return get_term_node(iterm, m_netlist->get_node_for_iterm(iterm), "iterm", "", name);
}
