#pragma once
// Attribution of configuration bits to error-detection regions: maskable
// top-level blocks and register-pipelining registers by their atom's
// partition, used routing by the partitions of the atoms its nets connect,
// and power tiles per region; written into the error-detection mask store.
// One process-wide utility, made on demand.
#include "fitter/gande/gande_bits_utility.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class GANDE_ASD_UTILITY;

class GANDE_EXPORT GANDE_ASD_BITS_UTILITY : public GANDE_BITS_UTILITY {
public:
    // The process's utility, made with a fresh scribe on first request.
    static GANDE_ASD_BITS_UTILITY* get_instance();
    // Null when none exists.
    static GANDE_ASD_BITS_UTILITY* get_existing_instance();
    // Deletes the utility; there must be one.
    static void destroy_instance();

    ~GANDE_ASD_BITS_UTILITY() override;

    void commit_masks() override;
    void work() override;
    // Hands every scribe region the power tiles of its partitions (families
    // with power tiles only).
    void attribute_power_tiles_for_all_regions();
    int get_zij_region_id_for_atom(const KRB_ATOM_NODE* atom) const;

    GANDE_ASD_UTILITY* get_asd_utility() const { return m_asd_utility; }
    // Scribe region of a partition id; -1 when its region is not registered
    // (or the id is unknown).
    int get_partition_zij_id(std::uint32_t pid) const;
    const std::map<std::int32_t, std::int32_t>& get_region_id_to_zij_id() const { return m_region_id_to_zij_id; }

private:
    explicit GANDE_ASD_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe);
    void init_scribe_regions();
    void build_partition_map();
    void attribute_block_gids_to_asd_regions();

    GANDE_ASD_UTILITY* m_asd_utility = nullptr;
    std::map<std::int32_t, std::int32_t> m_region_id_to_zij_id;
    std::vector<std::int32_t> m_partition_to_zij_id;
    std::vector<std::set<int>> m_region_tiles;
};
