#pragma once
// The error-detection region utility: region-based sensitivity detection
// divides the design into regions by partition (region 0 is non-critical
// and not counted). One process-wide object, made on first use from the
// current partitioned design; it keeps the partition-to-region map and
// answers the region queries of the error-detection bits.
#include "fitter/gande/gande_export.h"

#include <cstdint>
#include <set>

class KRB_ATOM_NODE;

class GANDE_EXPORT GANDE_ASD_UTILITY {
public:
    using REGION_ITERATOR = std::set<std::uint32_t>::const_iterator;

    virtual ~GANDE_ASD_UTILITY();

    // The utility; made from the current design on first use.
    static GANDE_ASD_UTILITY* get_instance();
    // Installs another utility (owned from here on) in place of any; for
    // tests.
    static void set_instance(GANDE_ASD_UTILITY* utility);
    // Deletes the utility.
    static void destroy();

    virtual bool is_enabled() const = 0;
    virtual void attribute_asd_bits() = 0;
    virtual void finalize_asd_bits() = 0;
    virtual void empty_hook() = 0;
    virtual std::uint32_t get_num_asd_regions() const = 0;
    virtual REGION_ITERATOR asd_regions_begin() const = 0;
    virtual REGION_ITERATOR asd_regions_end() const = 0;
    virtual std::uint32_t get_num_partitions() const = 0;
    // -1 for an id without a region.
    virtual std::uint32_t get_asd_region_of_partition(std::uint32_t pid) const = 0;
    virtual bool is_valid_asd_region(std::uint32_t region) const = 0;
    virtual std::uint32_t get_partition_of_atom(const KRB_ATOM_NODE* atom) const = 0;
    // The lowest partition holding both, computed once per pair.
    virtual std::uint32_t get_common_partition(std::uint32_t a, std::uint32_t b) = 0;
    // Adds the tiles of the partition's routing to the set.
    virtual void collect_partition_tiles(std::set<std::uint32_t>* tile_set, std::uint32_t pid) const = 0;

protected:
    GANDE_ASD_UTILITY() = default;
    GANDE_ASD_UTILITY(const GANDE_ASD_UTILITY&) = default;
    GANDE_ASD_UTILITY& operator=(const GANDE_ASD_UTILITY&) { return *this; }

private:
    static GANDE_ASD_UTILITY* s_instance;
};
