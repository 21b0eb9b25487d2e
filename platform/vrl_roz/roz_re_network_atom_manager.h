#pragma once
// Finds the routing tree of each output terminal in the routing-element
// networks handed to delay annotation. Built over an atom netlist and the
// networks (BLC, CRF, FCD, searched in that order): every forest root whose
// routing element the terminal map binds to an output terminal of the
// netlist is that terminal's tree; a node whose routing element is bound
// to an input terminal fed by that output is where the tree reaches the
// input. The pre-route and DEM marks say which flow built the routing.
// The roots of the BLC network's trees are the roots of blocks' local
// routing, wherever a terminal's tree passes them.
#include "db_krb_mgr/krb_routing_model_transfer_package.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NETLIST;
class KRB_ATOM_OTERM;

class ROZ_RE_NETWORK_ATOM_MANAGER {
public:
    using RE_NETWORK = KRB_ROUTING_MODEL_TRANSFER_PACKAGE::RE_NETWORK;
    struct TREE {
        const RE_NETWORK* m_network = nullptr;
        int m_root = -1;
    };

    // The input terminals one output feeds, read once: a tree asks about
    // each node it binds to an input, and a net of many loads would walk its
    // whole fan-out for each.
    class FANOUT {
    public:
        explicit FANOUT(const KRB_ATOM_OTERM* oterm);
        const KRB_ATOM_OTERM* get_oterm() const { return m_oterm; }
        bool feeds(const KRB_ATOM_ITERM* iterm) const;
        std::size_t size() const { return m_iterms.size(); }

    private:
        const KRB_ATOM_OTERM* m_oterm;
        std::vector<const KRB_ATOM_ITERM*> m_iterms; // sorted
    };

    ROZ_RE_NETWORK_ATOM_MANAGER(const KRB_ATOM_NETLIST* netlist, const KRB_ROUTING_MODEL_TRANSFER_PACKAGE& networks,
                                bool pre_route, bool dem);

    bool is_pre_route() const { return m_pre_route; }
    bool is_dem() const { return m_dem; }
    // The terminal's tree; a null network when it has none.
    TREE find_re_tree(const KRB_ATOM_OTERM* oterm) const;
    // The input terminal fed by `oterm` that the routing element reaches;
    // null when it reaches none.
    KRB_ATOM_ITERM* get_iterm_at(std::uint32_t gid, const KRB_ATOM_OTERM* oterm) const;
    // Every input terminal fed by `oterm` that the element reaches, the
    // one get_iterm_at answers first.
    std::vector<KRB_ATOM_ITERM*> get_iterms_at(std::uint32_t gid, const KRB_ATOM_OTERM* oterm) const;
    // The same for the output whose fan-out `fanout` holds.
    FANOUT fanout_of(const KRB_ATOM_OTERM* oterm) const;
    KRB_ATOM_ITERM* get_iterm_at(std::uint32_t gid, const FANOUT& fanout) const;
    std::vector<KRB_ATOM_ITERM*> get_iterms_at(std::uint32_t gid, const FANOUT& fanout) const;
    // Fan-out terminals read by fanout_of so far.
    std::size_t get_fanout_reads() const { return m_fanout_reads.load(std::memory_order_relaxed); }
    // Whether the routing element is the root of a tree of the BLC network.
    // The network may hold the element's gid or its route-graph node id
    // (the gid without bit 31); either matches.
    bool is_blc_root(std::uint32_t gid) const { return m_blc_roots.count(gid & 0x7FFFFFFFu) != 0; }

private:
    void index_network(const RE_NETWORK* network);

    const KRB_ATOM_NETLIST* m_netlist;
    std::unordered_map<const KRB_ATOM_OTERM*, TREE> m_trees;
    std::unordered_set<std::uint32_t> m_blc_roots; // without bit 31
    bool m_pre_route;
    bool m_dem;
    mutable std::atomic<std::size_t> m_fanout_reads{0};
};
