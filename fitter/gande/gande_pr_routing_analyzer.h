#pragma once
// The walkers that attribute used routing to partial-reconfiguration
// regions for the PR bits utility: the abstract analyser, the rules a gid
// is offered to a region under, and the shared attribution functions.
#include "fitter/gande/gande_export.h"
#include "db_krb_re/krb_re_stitched_network.h"
#include "fitter/gande/gande_routing_networks.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class GANDE_PR_BITS_UTILITY;
class JEX_MOLP_INTERFACE;
class JEX_STITCHED_RE_NETWORK_ANALYZER;
class KRB_ATOM_NODE;
class KRB_CHIP_DB_ENTRY;
class KRB_RE_PR_NODE_QUERIES;
class MOLP_ROUTE_INFO;
class TOV_PARTITION;
class ZIJ_SCRIBE_INTERFACE;

// How a gid already in a region takes an offer of another.
struct GANDE_PR_ATTRIBUTION_RULES {
    // On one ancestor line: 0 conflict; 1 conflict, except a gid in the
    // root stays there; 2 the ancestor wins; 3 the descendant wins, never
    // below the gid's lower bound.
    std::int32_t related_rule;
    // Unrelated: 0 conflict; 1 the lowest common PR ancestor, recorded as
    // the gid's lower bound.
    std::int32_t unrelated_rule;
    // Korvel only: 0 the UTPL pmux tree follows; 1 the UTPL partner and
    // its pmux follow (and trees skip global gids); 2 nothing more.
    std::int32_t utpl_rule;
};

using GANDE_PR_LOWER_BOUND_MAP = std::unordered_map<std::uint32_t, std::int32_t>;

class GANDE_EXPORT GANDE_PR_ROUTING_ANALYZER {
public:
    GANDE_PR_ROUTING_ANALYZER(GANDE_PR_BITS_UTILITY* owner, KRB_RE_PR_NODE_QUERIES* node_queries,
                              ZIJ_SCRIBE_INTERFACE* scribe, std::vector<int>* node_region);
    virtual ~GANDE_PR_ROUTING_ANALYZER();
    GANDE_PR_ROUTING_ANALYZER(const GANDE_PR_ROUTING_ANALYZER&) = delete;
    GANDE_PR_ROUTING_ANALYZER& operator=(const GANDE_PR_ROUTING_ANALYZER&) = delete;

    // Clock routing that PR requires, into the static region.
    virtual void create_signal_rowclk_usages_from_global_routing() = 0;
    // The chip routing network's trees; pass 1 PR, 2 GLOBAL.
    virtual void attribute_bits_for_all_used_dims(int pass) = 0;
    virtual void check_global_routing() = 0;
    // Region of the tile that drives the gid; -1 here.
    virtual std::int32_t get_gid_tile_region(std::uint32_t gid);
    virtual void add_node_gid_to_region(std::uint32_t gid, std::int32_t region,
                                        const GANDE_PR_ATTRIBUTION_RULES* rules) = 0;
    virtual void attribute_routing_bits_for_all_regions() = 0;
    virtual void set_zij_region_access() = 0;
    virtual void finish_attribution() = 0;
    virtual std::int32_t get_num_pr_regions() = 0;
    virtual void set_analysis_flag(std::uint8_t mode) = 0;
    virtual KRB_RE_STITCHED_NETWORK* get_stitched_network() = 0;
    virtual std::int32_t get_root_region_id() = 0;

    GANDE_PR_LOWER_BOUND_MAP* get_cant_be_lower_than() { return m_cant_be_lower_than; }
    GANDE_PR_BITS_UTILITY* get_owner() const { return m_owner; }

protected:
    // What both network analysers build first: the route info, the stitched
    // network with its adapters, the atom map, the PR partition count and
    // the root region (none with PR partitions is an internal error of
    // SOURCE).
    void set_up_networks(const char* source);

    GANDE_PR_BITS_UTILITY* m_owner;
    KRB_RE_PR_NODE_QUERIES* m_node_queries;
    ZIJ_SCRIBE_INTERFACE* m_scribe;
    std::vector<int>* m_node_region;
    GANDE_PR_LOWER_BOUND_MAP* m_cant_be_lower_than;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry;

    std::unique_ptr<JEX_MOLP_INTERFACE> m_adapter;
    // The chip's routing networks, or those made from converted routing.
    std::unique_ptr<GANDE_ROUTING_NETWORKS> m_networks;
    FOM::FOREST<int, int>* m_crf = nullptr;
    std::unique_ptr<JEX_STITCHED_RE_NETWORK_ANALYZER> m_stitched_analyzer;
    std::unique_ptr<std::map<std::uint32_t, KRB_ATOM_NODE*>> m_atom_map;
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> m_stitched_network;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    std::int32_t m_num_pr_regions = 0;
    std::int32_t m_root_region = -1;
};

// The mask the all-kinds walk consults: true with a region (or -1: use the
// tile tables) for a gid it knows, false to skip the gid.
class GANDE_EXPORT GANDE_PR_ROUTE_MASK {
public:
    virtual ~GANDE_PR_ROUTE_MASK() = default;
    virtual bool lookup(std::uint32_t gid, std::int32_t* region) const = 0;
};

// ---- the shared attribution functions ---------------------------------------

// Offers GID to REGION under RULES: updates the region table entry (and the
// lower-bound map), counts one on the owner; a conflict is an internal
// error naming both regions.
GANDE_EXPORT void add_node_gid_to_region(GANDE_PR_LOWER_BOUND_MAP* cant_be_lower_than_map_or_null,
                                         GANDE_PR_BITS_UTILITY* owner, const MOLP_ROUTE_INFO* route_info,
                                         std::vector<int>* node_region, std::int32_t root_region, std::uint32_t gid,
                                         std::int32_t region, const GANDE_PR_ATTRIBUTION_RULES* rules);
[[noreturn]] GANDE_EXPORT void report_gid_region_conflict(std::uint32_t gid, std::int32_t region,
                                                          std::int32_t used_region);
GANDE_EXPORT std::string get_gid_name(std::uint32_t gid);
// Every used routing gid of every element kind, by route mask or tile.
GANDE_EXPORT void attribute_routing_gids_for_all_regions_common(KRB_RE_PR_NODE_QUERIES* node_queries,
                                                                GANDE_PR_BITS_UTILITY* owner,
                                                                GANDE_PR_ROUTING_ANALYZER* analyzer,
                                                                const GANDE_PR_ROUTE_MASK* mask,
                                                                const GANDE_PR_ATTRIBUTION_RULES* rules);
// A node of the chip routing network and all below it, to REGION.
GANDE_EXPORT void attribute_routing_tree(KRB_RE_PR_NODE_QUERIES* node_queries, const FOM::FOREST<int, int>* network,
                                         const JEX_MOLP_INTERFACE* adapter, GANDE_PR_ROUTING_ANALYZER* analyzer,
                                         int node, std::uint32_t net_kind, std::int32_t region,
                                         const GANDE_PR_ATTRIBUTION_RULES* rules);
GANDE_EXPORT KRB_ATOM_NODE* get_driver_atom_of_root(std::uint32_t gid,
                                                    const JEX_STITCHED_RE_NETWORK_ANALYZER* stitched,
                                                    const std::map<std::uint32_t, KRB_ATOM_NODE*>& atom_map);
GANDE_EXPORT std::int32_t get_atom_port_region(std::int32_t root_region, const KRB_RE_STITCHED_NETWORK_NODE& port);
GANDE_EXPORT std::int32_t combine_atom_port_regions(std::int32_t root_region,
                                                    const std::vector<KRB_RE_STITCHED_NETWORK_NODE>& ports,
                                                    bool flag);
GANDE_EXPORT std::int32_t get_region_zij_id(const GANDE_PR_BITS_UTILITY* owner, std::int32_t root_region,
                                            std::int32_t region);
GANDE_EXPORT std::int32_t get_partition_zij_id(const GANDE_PR_BITS_UTILITY* owner, const TOV_PARTITION* partition);
// Tells the scribe, for the top partition and each PR partition, whether
// its scribe region is locked.
GANDE_EXPORT void set_zij_region_access(const GANDE_PR_BITS_UTILITY* owner, ZIJ_SCRIBE_INTERFACE* scribe);
