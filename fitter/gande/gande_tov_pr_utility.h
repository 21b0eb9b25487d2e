#pragma once
// The fitter's authority on partial-reconfiguration (PR) partitions and the
// device regions they own: one process-wide object, made by the periphery
// flow and replaced when the partitions change. It answers which PR
// partition and which region a partition, atom or routing resource belongs
// to, and runs the PR steps after a fit.
#include "fitter/gande/gande_export.h"
#include "periph_marku/marku_tov_pr_utility.h"

#include <cstdint>

class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_TOV_PR_UTILITY : public MARKU_TOV_PR_UTILITY {
public:
    // Replaces any utility (and the PR bits utility) with a new one built
    // from the current design and its regions.
    static GANDE_TOV_PR_UTILITY* get_new_instance();
    // The current utility; null when none was made.
    static GANDE_TOV_PR_UTILITY* get_existing_instance();
    static void destroy_instance();

    ~GANDE_TOV_PR_UTILITY() override = default;

    // The region of a PR partition; -1 for any other id.
    virtual std::uint32_t get_pr_region_of_partition(std::uint32_t pid) const = 0;
    // The region that owns a routing resource's tile.
    virtual std::uint32_t get_gid_tile_region(std::uint64_t gid) const = 0;
    virtual bool is_pr_partition_input_wirelut(const KRB_ATOM_NODE* atom) const = 0;
    virtual bool get_pr_hslp_flag() const = 0;
    virtual void attribute_pr_bits() = 0;
    virtual void set_partition_hashes() = 0;
    virtual void finalize_pr_bits() = 0;
    virtual bool is_pr_partition_output_wirelut(const KRB_ATOM_NODE* atom) const = 0;
    // Records the power tiles each region uses (families with power tiles).
    virtual void compute_pr_power_tile_usage() = 0;
    // The region of an atom and its net kind: 2 for a clock buffer (region
    // -1), 1 for atoms and input wire-LUTs of a leaf PR partition, else 0.
    virtual std::uint32_t get_pr_region_of_atom(const KRB_ATOM_NODE* atom, std::uint32_t& region) const = 0;
    // Records the base-compile files a PR compile builds on.
    virtual void generate_pr_base_assignments() = 0;
    // Makes every PR partition its own region, where none is known yet.
    virtual void add_pr_partitions_as_regions() = 0;

protected:
    GANDE_TOV_PR_UTILITY() = default;
};
