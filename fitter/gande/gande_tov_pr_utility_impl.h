#pragma once
// The partial-reconfiguration utility over the current partitioned design
// and the region manager: the PR partitions (ascending ids) and the region
// each owns, both read at construction; every other answer is computed
// from the design when asked.
#include "fitter/gande/gande_tov_pr_utility.h"
#include "h/vek_flat_hash_map.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

class KRB_ATOM_NETLIST;
class TOV_DESIGN;
class TOV_PARTITION;

class GANDE_EXPORT GANDE_TOV_PR_UTILITY_IMPL : public GANDE_TOV_PR_UTILITY {
public:
    GANDE_TOV_PR_UTILITY_IMPL();
    ~GANDE_TOV_PR_UTILITY_IMPL() override = default;

    bool get_pr_pid_of_blackbox(const KRB_ATOM_NODE* blackbox, std::uint32_t& pid) const override;
    bool get_pr_pid_of_node(const KRB_ATOM_NODE* atom, std::uint32_t& pid) const override;
    bool any_pr_partitions() const override;
    bool is_pid_in_pr_partition(std::uint32_t pid) const override;
    bool is_static_netlist_read_only(const KRB_ATOM_NETLIST* netlist) const override;
    PARTITION_ITERATOR pr_partitions_begin() const override { return m_pr_partitions.begin(); }
    PARTITION_ITERATOR pr_partitions_end() const override { return m_pr_partitions.end(); }
    std::uint32_t get_pr_region_of_partition(std::uint32_t pid) const override;
    std::uint32_t get_gid_tile_region(std::uint64_t gid) const override;
    bool is_pr_partition_input_wirelut(const KRB_ATOM_NODE* atom) const override;
    bool get_pr_hslp_flag() const override;
    void attribute_pr_bits() override;
    void set_partition_hashes() override;
    void finalize_pr_bits() override;
    bool is_pr_partition_output_wirelut(const KRB_ATOM_NODE* atom) const override;
    void compute_pr_power_tile_usage() override;
    std::uint32_t get_pr_region_of_atom(const KRB_ATOM_NODE* atom, std::uint32_t& region) const override;
    void generate_pr_base_assignments() override;
    void add_pr_partitions_as_regions() override;

    // The partition's block name prefixed by those of its PR ancestors,
    // outermost first, joined with ".".
    static std::string get_full_block_name(const TOV_PARTITION* partition);
    // SHA-256 over INITIAL_HASH (32 bytes) and the sorted "<port><place>"
    // items of the wire-LUTs on the boundaries of the PR partitions that P
    // (the top partition or one with PR sub-partitions) encloses.
    static std::string generate_wirelut_location_hash(const TOV_PARTITION* p, const std::string& initial_hash);

private:
    // The climb from a partition id to the closest one in the PR set.
    bool climb_to_pr_partition(const TOV_PARTITION* start, std::uint32_t& pid) const;
    // Whether the atom lies in a PR partition below which no other lies.
    bool is_in_leaf_pr_partition(const KRB_ATOM_NODE* atom) const;
    // The region of an atom for power tiles: its PR partition's region or
    // the root.
    std::uint32_t get_atom_pr_region(const KRB_ATOM_NODE* atom) const;
    // Power tiles of the routing (compute_pr_power_tile_usage).
    void record_routing_power_tiles() const;

    std::set<std::uint32_t> m_pr_partitions;
    VEK_FLAT_HASH_MAP<std::uint32_t> m_region_map;
};

// Every atom of a netlist's hierarchy by its id; an id met again keeps its
// first atom.
GANDE_EXPORT std::map<std::uint32_t, KRB_ATOM_NODE*> gande_pr_atom_id_map(const KRB_ATOM_NETLIST* netlist);
