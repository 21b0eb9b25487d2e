// Interconnect edges of the builder: one edge from the source output
// terminal's node to each input terminal's node, timed per corner from the
// routing-element hops that reach the terminal, then checked.
#include "db_hep/hep_atom_util.h"
#include "db_hep_dev/hep_dev_molp_wapl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/dax_roz_builder_checks.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_netlist.h"
#include "vlg_wapl/wapl_instance.h"

#include <optional>

namespace {

constexpr const char* DAX_RBE_SOURCE = "vrl/dax/dax_roz_builder";

bool dax_rbe_stopping_device(int family_code)
{
    // Families 15 and 47 answer without looking at a device; for others the current device's trait
    // decides, and no current device means not stopping.
    if (family_code == 15 || family_code == 47) return true;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr &&
           DEV_PART_MANAGER().test_device_trait_of(device->get_device_enum(), static_cast<DEV_DEVICE_TRAIT_ENUM>(27));
}

} // namespace

ROZ_UNATENESS_TYPE dax_ic_edge_unateness(const KRB_ATOM_ITERM* iterm, const KRB_ATOM_OTERM* oterm, int family_code)
{
    // Returns ahead of every inversion test, so in these families only port type 7 can yield a
    // negative edge.
    if ((family_code == 15 || family_code == 47) && static_cast<int>(iterm->get_port_type()) != 7)
        return ROZ_UNATENESS_POSITIVE;
    bool negative = false;
    const KRB_ATOM_NODE* dst = iterm->get_node();
    const int type = static_cast<int>(dst->get_atom_type());
    if (iterm->is_inverted()) {
        const bool modal_register = (type == 431 || type == 463) && dst->get_mode() >= 396 &&
                                    dst->get_mode() <= 398;
        negative = type == 435 || type == 470 || type == 465 || modal_register;
    }
    // Two inversions cancel. An inverted input on type 435 with an inverting source terminal, but
    // no inverting destination, goes from negative back to positive; if both ends invert, nothing
    // changes here.
    if (!DAX_DELAY_ANNOTATOR::is_hack_core_transfers_enabled() &&
        DAX_DELAY_ANNOTATOR::re_edge_should_inv_src_oterm(oterm) != DAX_DELAY_ANNOTATOR::re_edge_should_inv_dst_iterm(iterm))
        negative = !negative;
    return negative ? ROZ_UNATENESS_NEGATIVE : ROZ_UNATENESS_POSITIVE;
}

int dax_get_atom_bcm_instance_index(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) DAX_INTERNAL_ERROR("atom != NULL", DAX_RBE_SOURCE);
    int chip = 0;
    const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, chip);
    return instance && instance->is_valid() ? instance->get_id() : -1;
}

bool dax_is_intra_bcm_buffer_connection(const DAX_ROZ_BUILDER* builder, const KRB_ATOM_OTERM* oterm,
                                        const KRB_ATOM_ITERM* iterm)
{
    if (oterm == nullptr || iterm == nullptr) DAX_INTERNAL_ERROR("src_oterm && dst_iterm", DAX_RBE_SOURCE);
    const KRB_ATOM_NODE* src = oterm->get_node();
    const KRB_ATOM_NODE* dst = iterm->get_node();
    if (!src->is_io_ibuf() && !dst->is_io_obuf()) return false;
    const int index = dax_get_atom_bcm_instance_index(src);
    // Two atoms without a valid instance would both give -1 and look alike, hence the test before
    // the comparison.
    if (index == -1 || index != dax_get_atom_bcm_instance_index(dst)) return false;
    // A source that is no I/O buffer passes here, its destination being an output buffer by the
    // first test; a buffer source passes only if the builder doesn't count it as io48 related.
    return !(src->is_io_ibuf() || src->is_io_obuf()) || !builder->is_io48_related(src);
}

ROZ_NODE* DAX_ROZ_BUILDER::get_iterm_sink_node(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm)
{
    ROZ_NODE* node = m_netlist->get_node_for_iterm(iterm);
    if (node == nullptr) return nullptr;
    const KRB_ATOM_NODE* atom = iterm->get_node();
    // An atom timed on its own (a pipelining register in the routing, a
    // core register or LUT not placed yet) has no block port: its inputs
    // are its own, as its output is.
    if (atom->is_port() || dax_is_pipelining_register_in_routing(atom) || is_timed_alone(atom->get_id()))
        return node;
    // Each pair holds a node and a port number, with -1 for no port. One input terminal must map
    // to exactly one cell node, since the code below reads only the first pair.
    const ROZ_NETLIST::BCM_NODE_PAIRS cells = m_netlist->get_input_cell_nodes(node);
    if (cells.size() != 1) DAX_INTERNAL_ERROR("cell_nodes.size() == 1", DAX_RBE_SOURCE);
    // A block input without a port of the block has no timing inside it.
    if (cells[0].second == -1 && is_cell_supported(atom->get_id()) && !is_virtual_io(atom) &&
        !dax_is_intra_bcm_buffer_connection(this, oterm, iterm) && !atom->is_io_obuf() && !atom->is_io_ibuf())
        return nullptr;
    return cells[0].first;
}

ROZ_NODE* DAX_ROZ_BUILDER::get_oterm_source_node(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm)
{
    if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm", DAX_RBE_SOURCE);
    KRB_ATOM_NODE* atom = oterm->get_node();
    ROZ_NODE* node = m_netlist->get_node_for_oterm(oterm);
    if (node == nullptr) {
        // The report may stop the run or just print; if it returns, null makes connect_iterm skip
        // the edge.
        if (!dax_missing_source_node_allowed(this, atom, oterm, iterm))
            dax_report_missing_source_node(atom, oterm, iterm);
        return nullptr;
    }
    // A pipelining register out of its site or in the routing, or a core
    // register or LUT not placed yet, has no block port: its output is its
    // own.
    if (atom->is_port() || dax_is_pipelining_register_in_routing(atom) || is_timed_alone(atom->get_id()) || (m_switches.m_utpl_ff_delay_hack && HEP_ATOM_UTIL::is_utpl_marked_reg(atom)))
        return node;
    // The number of block outputs selects the case: one is used directly, several need the routing
    // to choose between them, and none falls back to the terminal's own node.
    const ROZ_NETLIST::BCM_NODE_PAIRS outputs = m_netlist->get_output_bcm_nodes(node);
    if (outputs.size() == 1) {
        if (outputs[0].first == nullptr) DAX_INTERNAL_ERROR("output_node", DAX_RBE_SOURCE);
        return outputs[0].first;
    }
    const KRB_ATOM_NODE* dst_atom = iterm->get_node();
    if (outputs.size() >= 2) {
        ROZ_RE_HOP_MANAGER* hops = m_netlist->get_re_hop_manager();
        const int hop = hops->get_re_hop_for_iterm(iterm);
        // The destination's hop gives a routing element id, and that gives a port number to match
        // with the pairs. No hop, no utility, a negative port or no match all lead on to the
        // heuristic.
        if (hop >= 0 && m_molp_wapl_util != nullptr) {
            const long long port = m_molp_wapl_util->get_top_level_ihc_port_id(hops->get_gid(hop));
            if (port >= 0) {
                for (const auto& pair : outputs)
                    if (pair.second == port) return pair.first;
            }
        }
        // The ambiguity is reported only when routing should have settled it: after routing, for a
        // destination that isn't a marked register and whose terminal isn't one known to lack a
        // routing element. If the report returns, the heuristic still picks a node.
        if (!hops->is_pre_route() && !HEP_ATOM_UTIL::is_utpl_marked_reg(dst_atom) &&
            !dax_iterm_lacks_re_gid(iterm, hops))
            dax_report_ambiguous_top_level_port(atom, oterm, iterm);
        ROZ_NODE* chosen = m_netlist->use_heuristic_to_determine_top_level_port(atom, iterm, outputs);
        if (chosen == nullptr) DAX_INTERNAL_ERROR("output_node", DAX_RBE_SOURCE);
        return chosen;
    }
    // The listed exceptions use the terminal's own node without a report; for the rest the same
    // node is returned if the report doesn't stop the run.
    if (!dax_is_intra_bcm_buffer_connection(this, oterm, iterm) && !atom->is_io_obuf() && !atom->is_io_ibuf() &&
        !atom->is_io_pad() && !dst_atom->is_port() && !is_virtual_io(atom) && is_cell_supported(atom->get_id()))
        dax_report_oterm_without_top_level_port(atom, oterm, iterm);
    return node;
}

ROZ_EDGE* DAX_ROZ_BUILDER::create_ic_edge(KRB_ATOM_ITERM* iterm, KRB_ATOM_OTERM* oterm, ROZ_NODE* src, ROZ_NODE* dst)
{
    ROZ_EDGE* edge = m_netlist->create_edge(src, dst, iterm);
    if (edge == nullptr) return nullptr;
    ROZ_RE_HOP_MANAGER* hops = m_netlist->get_re_hop_manager();
    ROZ_UNATENESS_TYPE unateness = ROZ_UNATENESS_POSITIVE;
    // Inversion is worked out only before routing and for used terminals; otherwise the edge stays
    // positive.
    if (hops->is_pre_route() && iterm->is_used()) unateness = dax_ic_edge_unateness(iterm, oterm, m_family_code);
    const unsigned sense = unateness == ROZ_UNATENESS_NEGATIVE ? unsigned(ROZ_NEG_UNATE) : unsigned(ROZ_POS_UNATE);
    // One hop variable is carried through all corners; if it is still negative after the loop, the
    // edge is treated as having no hop.
    int hop = -1;
    for (const auto& corner : m_corners) m_netlist->set_ic_delay_from_re_hops(edge, iterm, sense, hop, corner->m_internal);
    // Only the first corner is checked, with the hop left by the loop, so the delays have to be
    // written before this call.
    if (!m_corners.empty())
        dax_check_ic_edge_delay(hop, iterm, oterm, edge, m_netlist, m_corners[0]->m_internal,
                                dax_rbe_stopping_device(m_family_code));
    if (hop < 0) {
        // Keeps the edge-to-hop map in step with the edge: no entry may remain for one without a
        // hop.
        hops->erase_re_hop_for_edge(edge);
        return edge;
    }
    hops->insert_re_hop_for_edge(edge, hop);
    if (!m_switches.m_crpr_pre_route && hops->is_pre_route()) {
        gen_hack_warning(DAX_RBE_SOURCE, __LINE__, "timing team", 312738, "Use RE hops pre-route");
        hops->set_uses_pre_route_re_hops(true);
    }
    return edge;
}

void DAX_ROZ_BUILDER::connect_iterm(KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm != 0", DAX_RBE_SOURCE);
    KRB_ATOM_OTERM* source = iterm->get_source_including_boundary_ports();
    if (source == nullptr) return;
    // The sink is settled first, because resolving the source can report an error and stop the
    // run, which mustn't happen for a terminal that has no sink or is connected already.
    ROZ_NODE* dst = get_iterm_sink_node(iterm, source);
    if (dst == nullptr) return;
    // Connected already (a rebuild meets such terminals again).
    if (dst->fanin_group_size(dst->is_register_like() ? 2 : 3) != 0) return;
    ROZ_NODE* src = get_oterm_source_node(iterm, source);
    if (src == nullptr) return;
    if (create_ic_edge(iterm, source, src, dst) == nullptr) DAX_INTERNAL_ERROR("new_edge", DAX_RBE_SOURCE);
}
