#include "vrl_roz/roz_re_network_atom_manager.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vrl_roz/roz_re_terminal_map.h"

ROZ_RE_NETWORK_ATOM_MANAGER::ROZ_RE_NETWORK_ATOM_MANAGER(const KRB_ATOM_NETLIST* netlist,
                                                         const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks,
                                                         bool pre_route, bool dem)
    : m_netlist(netlist), m_pre_route(pre_route), m_dem(dem)
{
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
    return found == m_trees.end() ? TREE{} : found->second;
}

KRB_ATOM_ITERM* ROZ_RE_NETWORK_ATOM_MANAGER::get_iterm_at(std::uint32_t gid, const KRB_ATOM_OTERM* oterm) const
{
    KRB_ATOM_ITERM* bound = ROZ_RE_TERMINAL_MAP::get().get_sink(gid);
    if (bound == nullptr || oterm == nullptr) return nullptr;
    for (KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
        if (fanout == bound) return bound;
    return nullptr;
}

std::vector<KRB_ATOM_ITERM*> ROZ_RE_NETWORK_ATOM_MANAGER::get_iterms_at(std::uint32_t gid,
                                                                      const KRB_ATOM_OTERM* oterm) const
{
    std::vector<KRB_ATOM_ITERM*> reached;
    if (oterm == nullptr) return reached;
    const std::vector<KRB_ATOM_ITERM*> bound = ROZ_RE_TERMINAL_MAP::get().get_sinks(gid);
    if (bound.size() <= 1) {
        if (KRB_ATOM_ITERM* only = get_iterm_at(gid, oterm)) reached.push_back(only);
        return reached;
    }
    // The fan-outs, in one pass, tell which bound terminals the output feeds.
    std::vector<bool> fed(bound.size(), false);
    for (KRB_ATOM_ITERM* fanout : oterm->fanout(KRB_TRAVERSE::HIERARCHICAL))
        for (std::size_t i = 0; i < bound.size(); ++i)
            if (bound[i] == fanout) fed[i] = true;
    for (std::size_t i = 0; i < bound.size(); ++i)
        if (fed[i]) reached.push_back(bound[i]);
    return reached;
}
