/*
 * Groups DSP output atoms with the multipliers feeding them by following each input back to its
 * driver. Every call of work rebuilds the map; a group over the limit makes the answer false but
 * stays in the map, and the scan goes on.
 */
#include "fitter_ziq/ziq_mac_merge_op.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "fitter/gande/gande_env.h"

#include <algorithm>

ZIQ_MAC_MERGE_OP::ZIQ_MAC_MERGE_OP(GANDE_ENV* env, int mode) : m_env(env), m_mode(mode) {}

bool ZIQ_MAC_MERGE_OP::work()
{
    m_groups.clear();
    KRB_ATOM_NETLIST* netlist = m_env != nullptr ? m_env->get_atom_netlist() : nullptr;
    // Nothing to merge counts as success, with an empty map.
    if (netlist == nullptr) return true;
    bool ok = true;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_mac_out()) continue;
        // Makes the entry at once, so an output atom without multiplier drivers still appears,
        // with an empty list.
        std::vector<int>& group = m_groups[atom->get_id()];
        for (const KRB_ATOM_ITERM* iterm : atom->iterms()) {
            const KRB_ATOM_OTERM* source = iterm->get_source();
            const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
            if (driver == nullptr || !driver->is_mac_mult()) continue;
            // A multiplier that drives several inputs of the atom counts once towards the limit.
            if (std::find(group.begin(), group.end(), driver->get_id()) == group.end()) group.push_back(driver->get_id());
        }
        if (static_cast<int>(group.size()) > MAX_MULTIPLIERS_PER_BLOCK) ok = false;
    }
    return ok;
}
