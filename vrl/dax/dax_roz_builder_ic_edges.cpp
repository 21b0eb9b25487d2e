// Interconnect edges of the builder: one edge from the source output
// terminal's node to each input terminal's node, timed per corner from the
// routing-element hops that reach the terminal, then checked.
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_gen/gen_process.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl/dax/dax_roz_builder_checks.h"
#include "vrl_roz/roz_delay_types.h"
#include "vrl_roz/roz_netlist.h"

namespace {

constexpr const char* DAX_RBE_SOURCE = "vrl/dax/dax_roz_builder";

bool dax_rbe_stopping_device(int family_code)
{
    if (family_code == 15 || family_code == 47) return true;
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    return device != nullptr &&
           DEV_PART_MANAGER().test_device_trait_of(device->get_device_enum(), static_cast<DEV_DEVICE_TRAIT_ENUM>(27));
}

} // namespace

ROZ_UNATENESS_TYPE dax_ic_edge_unateness(const KRB_ATOM_ITERM* iterm, const KRB_ATOM_OTERM* oterm, int family_code)
{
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
    if (!DAX_DELAY_ANNOTATOR::is_hack_core_transfers_enabled() &&
        DAX_DELAY_ANNOTATOR::re_edge_should_inv_src_oterm(oterm) != DAX_DELAY_ANNOTATOR::re_edge_should_inv_dst_iterm(iterm))
        negative = !negative;
    return negative ? ROZ_UNATENESS_NEGATIVE : ROZ_UNATENESS_POSITIVE;
}

void DAX_ROZ_BUILDER::connect_iterm(KRB_ATOM_ITERM* iterm)
{
    if (iterm == nullptr) DAX_INTERNAL_ERROR("iterm != 0", DAX_RBE_SOURCE);
    KRB_ATOM_OTERM* source = iterm->get_source_including_boundary_ports();
    if (source == nullptr) return;
    ROZ_NODE* dst = m_netlist->get_node_for_iterm(iterm);
    if (dst == nullptr) return;
    // Connected already (a rebuild meets such terminals again).
    if (dst->fanin_group_size(dst->is_register_like() ? 2 : 3) != 0) return;
    ROZ_NODE* src = m_netlist->get_node_for_oterm(source);
    if (src == nullptr) {
        if (!dax_missing_source_node_allowed(this, source->get_node(), source, iterm))
            dax_report_missing_source_node(source->get_node(), source, iterm);
        return;
    }
    ROZ_EDGE* edge = m_netlist->create_edge(src, dst, iterm);
    if (edge == nullptr) DAX_INTERNAL_ERROR("new_edge", DAX_RBE_SOURCE);
    ROZ_RE_HOP_MANAGER* hops = m_netlist->get_re_hop_manager();
    ROZ_UNATENESS_TYPE unateness = ROZ_UNATENESS_POSITIVE;
    if (hops->is_pre_route() && iterm->is_used()) unateness = dax_ic_edge_unateness(iterm, source, m_family_code);
    const unsigned sense = unateness == ROZ_UNATENESS_NEGATIVE ? unsigned(ROZ_NEG_UNATE) : unsigned(ROZ_POS_UNATE);
    int hop = -1;
    for (const auto& corner : m_corners) m_netlist->set_ic_delay_from_re_hops(edge, iterm, sense, hop, corner->m_internal);
    if (!m_corners.empty())
        dax_check_ic_edge_delay(hop, iterm, source, edge, m_netlist, m_corners[0]->m_internal,
                                dax_rbe_stopping_device(m_family_code));
    if (hop >= 0 && hops->is_pre_route() && !m_switches.m_crpr_pre_route) {
        gen_hack_warning(DAX_RBE_SOURCE, __LINE__, "timing team", 312738, "Use RE hops pre-route");
    }
}
