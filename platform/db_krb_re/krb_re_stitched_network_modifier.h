#pragma once
// An editor of the chip's three routing-element networks (BLC, FCD, CRF)
// through their stitched network: removals are gathered on the stitched
// network and written back to the networks by commit(). Removing the
// connectivity of an atom input terminal takes its leaf out of the stitched
// network and then every routing element above it that no longer leads to
// another sink, up to the first one the keep predicate holds for.
#include "db_krb_re/krb_re_stitched_network.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;

class KRB_RE_STITCHED_NETWORK_MODIFIER {
public:
    using RE_NETWORK = FOM::FOREST<int, int>;
    using KEEP = std::function<bool(unsigned)>;

    // Over the networks of a compile (any may be null): the stitched
    // network joins them to the netlist's terminals; without a netlist,
    // port map or route info nothing can be removed.
    KRB_RE_STITCHED_NETWORK_MODIFIER(const KRB_ATOM_NETLIST* netlist, RE_NETWORK* blc, RE_NETWORK* fcd,
                                     RE_NETWORK* crf, const MOLP_ROUTE_INFO* route_info,
                                     const J4H4_PORT_MAP_INTERFACE* port_map);
    // Over a stitched network made by the caller (taken over).
    KRB_RE_STITCHED_NETWORK_MODIFIER(std::unique_ptr<KRB_RE_STITCHED_NETWORK> stitched, RE_NETWORK* blc,
                                     RE_NETWORK* fcd, RE_NETWORK* crf);
    ~KRB_RE_STITCHED_NETWORK_MODIFIER();
    KRB_RE_STITCHED_NETWORK_MODIFIER(const KRB_RE_STITCHED_NETWORK_MODIFIER&) = delete;
    KRB_RE_STITCHED_NETWORK_MODIFIER& operator=(const KRB_RE_STITCHED_NETWORK_MODIFIER&) = delete;

    // Removes the routing that reaches the terminal; answers how many
    // routing elements go. A terminal the stitched network does not reach
    // removes nothing.
    int remove_connectivity_for_iterm(const KRB_ATOM_ITERM* iterm, const KEEP& keep);
    // Removes the routing of the net the terminal drives, to every sink
    // (across blackbox boundaries) except those in KEEP_LOADS; elements that
    // still lead to a kept load stay. Answers how many routing elements go.
    int remove_connectivity_for_oterm(const KRB_ATOM_OTERM* oterm,
                                      const std::vector<const KRB_ATOM_ITERM*>& keep_loads = {});
    // Writes the removals to the networks (each removed element leaves the
    // network that holds it); later removals need another commit.
    void commit();

    const KRB_RE_STITCHED_NETWORK* get_stitched_network() const { return m_stitched.get(); }
    // Route-graph ids removed and not yet committed, in removal order.
    const std::vector<int>& get_pending_removals() const { return m_removed; }

private:
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> m_stitched;
    std::vector<RE_NETWORK*> m_networks;
    // Leaf of each atom input port (key and literal index) in the stitched network.
    std::unordered_map<std::uint64_t, std::vector<int>> m_input_leaves;
    std::vector<int> m_removed;
};
