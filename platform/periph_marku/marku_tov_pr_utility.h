#pragma once
// What the periphery flow asks of the fitter's partial-reconfiguration
// utility: the reconfigurable partition of a blackbox or an atom, whether
// there are any, whether a partition lies in one, whether the static netlist
// may be changed, and the reconfigurable partition ids in ascending order.
#include <cstdint>
#include <set>

class KRB_ATOM_NETLIST;
class KRB_ATOM_NODE;

class MARKU_TOV_PR_UTILITY {
public:
    using PARTITION_ITERATOR = std::set<std::uint32_t>::const_iterator;

    virtual ~MARKU_TOV_PR_UTILITY() = default;
    virtual bool get_pr_pid_of_blackbox(const KRB_ATOM_NODE* blackbox, std::uint32_t& pid) const = 0;
    virtual bool get_pr_pid_of_node(const KRB_ATOM_NODE* atom, std::uint32_t& pid) const = 0;
    virtual bool any_pr_partitions() const = 0;
    virtual bool is_pid_in_pr_partition(std::uint32_t pid) const = 0;
    virtual bool is_static_netlist_read_only(const KRB_ATOM_NETLIST* netlist) const = 0;
    virtual PARTITION_ITERATOR pr_partitions_begin() const = 0;
    virtual PARTITION_ITERATOR pr_partitions_end() const = 0;
};
