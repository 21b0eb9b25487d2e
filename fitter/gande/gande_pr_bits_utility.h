#pragma once
// Attribution of configuration bits to partial-reconfiguration regions:
// the region table of every routing node, the per-tile ownership of PR
// regions and the scribe region id of every region the manager knows.
#include "fitter/gande/gande_bits_utility.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GANDE_PR_ROUTING_ANALYZER;
class TOV_DESIGN;
class TOV_PARTITION;
class TOV_RE_NETWORK_SPLITTER;
class TUSKARN_PR_BITS_UTILITY;

class GANDE_EXPORT GANDE_PR_BITS_UTILITY : public GANDE_BITS_UTILITY {
public:
    // The process's utility, made with a fresh scribe on first request
    // (once, under a lock: hold-fix workers may ask at the same time).
    static GANDE_PR_BITS_UTILITY* get_instance();
    // Null when none exists.
    static GANDE_PR_BITS_UTILITY* get_existing_instance();
    static void destroy_instance();

    ~GANDE_PR_BITS_UTILITY() override;

    // Attributes blocks and routing to the regions.
    void work() override;
    // Writes the records (and, when kept, the secure connections) into the
    // PR mask store and releases the scribe; verifies the routing masks
    // first unless "tov_verify_pr_masks" is off.
    void commit_masks() override;
    // Every attributed routing node of the final routing must lie in the
    // mask of the partition whose routing holds it; otherwise an internal
    // error naming the node and both partitions.
    void verify_pr_masks() const;
    // A reconfigurable partition is secured when neither it nor its parent
    // carries the design library's unsecured flag.
    static bool is_secured_partition(const TOV_PARTITION* partition);
    // Driver gid -> fan-out gids of routing in another region; null unless
    // secure masks were requested.
    using SECURE_MASKS = std::unordered_map<std::uint32_t, std::unordered_set<std::uint32_t>>;
    const SECURE_MASKS* get_secure_masks() const { return m_secure_masks; }
    SECURE_MASKS* get_secure_masks() { return m_secure_masks; }
    // One 32-byte SHA-256 digest per region over the node indices of its
    // routing and the coordinates of its grid cells.
    std::unordered_map<int, std::string> generate_sha256_hash_for_pr_regions() const;
    // Folds the clock routing entering the partition into DIGEST (32 bytes);
    // the top partition's digest stays.
    void update_hash_with_clock_routing(const TOV_PARTITION* partition, std::string& digest) const;
    void set_mask_mode(std::uint8_t mode);
    bool get_hslp_flag() const;
    // The region of the tile driving a routing gid; -1 for none.
    std::int32_t get_gid_tile_region(std::uint32_t gid) const;
    GANDE_PR_ROUTING_ANALYZER* get_routing_analyzer() const { return m_routing_analyzer; }

    // Scribe region id of a region id of the manager; -1 when the region is
    // not registered.
    int get_zij_region_id(int region) const;
    // Registers a region with the scribe under its next id (1, 2, ...).
    int register_zij_region(int region);

    // Region of every routing node index; -1 unattributed.
    std::vector<int>& get_node_region() { return m_node_region; }
    const std::vector<int>& get_node_region() const { return m_node_region; }
    const TUSKARN_PR_BITS_UTILITY* get_pr_bits() const { return m_pr_bits; }
    TUSKARN_PR_BITS_UTILITY* get_pr_bits() { return m_pr_bits; }
    KRB_RE_PR_NODE_QUERIES* get_node_queries() const { return m_node_queries; }
    int get_root_region_id() const { return m_root_region_id; }

protected:
    // Sets up the tile tables, the region table (one entry per routing
    // node), the scribe ids (none registered) and the family's node
    // queries.
    explicit GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe);
    // The whole utility: the family's routing analyser and the PR regions
    // registered with the scribe.
    GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe, bool register_regions);

    void init_scribe_regions();
    std::string get_region_block_name(const TOV_PARTITION* partition) const;
    void attribute_all_block_gids_to_owned_ll_regions();
    void create_initialized_block_ram_mask();
    // The power tiles the registry recorded for each registered region.
    // Secure masks on Korvel parts when the project asks for them and a
    // partition is secured (or "debug_pr_security" is on).
    void create_secure_masks_if_requested();
    void compute_secure_masks();
    void write_secure_masks();
    void verify_partition_mask(const TOV_DESIGN* design, const TOV_PARTITION* mask_partition,
                               const TOV_PARTITION* partition, const TOV_RE_NETWORK_SPLITTER* splitter) const;

    TUSKARN_PR_BITS_UTILITY* m_pr_bits = nullptr;
    SECURE_MASKS* m_secure_masks = nullptr;
    std::vector<int> m_node_region;
    std::vector<int> m_region_to_zij_id;
    int m_root_region_id = 0;
    GANDE_PR_ROUTING_ANALYZER* m_routing_analyzer = nullptr;
    bool m_check_globals = true;
};
