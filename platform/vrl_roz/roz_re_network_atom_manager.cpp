/*
 * Answers which network tree belongs to an output terminal and which input terminals a routing
 * element reaches. The constructor indexes the network roots by the source terminal bound to them,
 * and find_re_tree reads that index. Sink lookups take the bindings of a gid and keep those that
 * the output terminal feeds according to the netlist, so a binding that no longer matches the
 * connectivity is dropped.
 */
#include "vrl_roz/roz_re_network_atom_manager.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vrl_roz/roz_re_terminal_map.h"

#include <algorithm>

ROZ_RE_NETWORK_ATOM_MANAGER::ROZ_RE_NETWORK_ATOM_MANAGER(const KRB_ATOM_NETLIST* netlist,
                                                         const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks,
                                                         bool pre_route, bool dem)
    : m_netlist(netlist), m_pre_route(pre_route), m_dem(dem)
{
    // The order sets precedence: emplace keeps an existing entry, so a terminal bound in several
    // networks gets its BLC tree before a CRF one, and a CRF tree before an FCD one.
    for (const RE_NETWORK* network : {networks.m_blc_network, networks.m_crf_network, networks.m_fcd_network})
        if (network != nullptr) index_network(network);
    if (const RE_NETWORK* blc = networks.m_blc_network) {
        for (int root = blc->first_root(); root != FOM::INVALID_ID; root = blc->next_sibling(root))
            m_blc_roots.insert(static_cast<std::uint32_t>(blc->data(root)) & 0x7FFFFFFFu);
    }
}

// Binding pointers are only compared here, never followed: a binding may
// name a terminal whose atom is gone.
void ROZ_RE_NETWORK_ATOM_MANAGER::index_network(const RE_NETWORK* network)
{
    const ROZ_RE_TERMINAL_MAP& bindings = ROZ_RE_TERMINAL_MAP::get();
    for (int root = network->first_root(); root != FOM::INVALID_ID; root = network->next_sibling(root)) {
        const KRB_ATOM_OTERM* oterm = bindings.get_source(static_cast<std::uint32_t>(network->data(root)));
        if (oterm != nullptr) m_trees.emplace(oterm, TREE{network, root});
    }
}

ROZ_RE_NETWORK_ATOM_MANAGER::TREE ROZ_RE_NETWORK_ATOM_MANAGER::find_re_tree(const KRB_ATOM_OTERM* oterm) const
{
    const auto found = m_trees.find(oterm);
    // A terminal without an indexed root gets a default TREE.
    return found == m_trees.end() ? TREE{} : found->second;
}

ROZ_RE_NETWORK_ATOM_MANAGER::FANOUT::FANOUT(const KRB_ATOM_OTERM* oterm) : m_oterm(oterm)
{
    if (oterm == nullptr) return;
    for (KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL)) m_iterms.push_back(fanout);
    // Sorted by address because feeds uses a binary search, which needs the same order.
    std::sort(m_iterms.begin(), m_iterms.end());
}

bool ROZ_RE_NETWORK_ATOM_MANAGER::FANOUT::feeds(const KRB_ATOM_ITERM* iterm) const
{
    return std::binary_search(m_iterms.begin(), m_iterms.end(), iterm);
}

ROZ_RE_NETWORK_ATOM_MANAGER::FANOUT ROZ_RE_NETWORK_ATOM_MANAGER::fanout_of(const KRB_ATOM_OTERM* oterm) const
{
    FANOUT fanout(oterm);
    // A plain tally of terminals read, shared through an atomic; relaxed order is enough as no
    // other data depends on it.
    m_fanout_reads.fetch_add(fanout.size(), std::memory_order_relaxed);
    return fanout;
}

KRB_ATOM_ITERM* ROZ_RE_NETWORK_ATOM_MANAGER::get_iterm_at(std::uint32_t gid, const FANOUT& fanout) const
{
    KRB_ATOM_ITERM* bound = ROZ_RE_TERMINAL_MAP::get().get_sink(gid);
    if (bound == nullptr || fanout.get_oterm() == nullptr) return nullptr;
    // The bound pointer is only compared with the fanout, so a terminal that is gone is not
    // dereferenced here.
    return fanout.feeds(bound) ? bound : nullptr;
}

std::vector<KRB_ATOM_ITERM*> ROZ_RE_NETWORK_ATOM_MANAGER::get_iterms_at(std::uint32_t gid, const FANOUT& fanout) const
{
    std::vector<KRB_ATOM_ITERM*> reached;
    if (fanout.get_oterm() == nullptr) return reached;
    for (KRB_ATOM_ITERM* bound : ROZ_RE_TERMINAL_MAP::get().get_sinks(gid))
        if (fanout.feeds(bound)) reached.push_back(bound);
    return reached;
}

KRB_ATOM_ITERM* ROZ_RE_NETWORK_ATOM_MANAGER::get_iterm_at(std::uint32_t gid, const KRB_ATOM_OTERM* oterm) const
{
    // The binding is checked first because building a FANOUT walks and sorts the whole fanout. For
    // many gids of one terminal, take fanout_of once and use the other overload.
    if (oterm == nullptr || ROZ_RE_TERMINAL_MAP::get().get_sink(gid) == nullptr) return nullptr;
    return get_iterm_at(gid, FANOUT(oterm));
}

std::vector<KRB_ATOM_ITERM*> ROZ_RE_NETWORK_ATOM_MANAGER::get_iterms_at(std::uint32_t gid,
                                                                      const KRB_ATOM_OTERM* oterm) const
{
    if (oterm == nullptr) return {};
    return get_iterms_at(gid, FANOUT(oterm));
}
