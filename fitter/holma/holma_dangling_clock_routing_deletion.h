#pragma once
// Deletes the routing under large periphery clock buffers (clock type 7)
// that never reaches the clock fabric: BLC and FCD tree nodes below the
// buffers' output ports whose subtrees hold no node shared with the CRF
// network. Either from the chip's routing model or, when that is not used,
// as subtrees of the BLC and FCD networks.
#include "fitter/holma/holma_export.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class GANDE_ENV;
class J4H4_PORT_MAP_DB;
class KRB_CHIP_DB_ENTRY;
class MOLP_PLACE_INFO;
class MOLP_ROUTE_INFO;
class WAPL_DEVICE;

class HOLMA_EXPORT HOLMA_DANGLING_CLOCK_ROUTING_DELETION {
public:
    // Needs the configuration-bit bundle and the chip entry (internal
    // errors otherwise).
    explicit HOLMA_DANGLING_CLOCK_ROUTING_DELETION(GANDE_ENV* env);
    ~HOLMA_DANGLING_CLOCK_ROUTING_DELETION();
    HOLMA_DANGLING_CLOCK_ROUTING_DELETION(const HOLMA_DANGLING_CLOCK_ROUTING_DELETION&) = delete;
    HOLMA_DANGLING_CLOCK_ROUTING_DELETION& operator=(const HOLMA_DANGLING_CLOCK_ROUTING_DELETION&) = delete;

    // build_lookups, then every LPCLK buffer's port gids through
    // check_port_gid, then finish.
    void run();
    // The three steps of run, for callers that know the port gids.
    void build_lookups();
    void check_port_gid(std::uint32_t gid) { is_dangling(gid, 0); }
    // Deletes what was found dangling; taints the netlist when anything was.
    void finish();
    std::uint32_t get_place_block_gid(std::uint32_t instance_id) const;
    const std::vector<std::uint32_t>& get_dangling_list() const { return m_dangling; }

private:
    bool is_dangling(std::uint32_t gid, int depth);
    bool children_are_dangling(std::uint32_t gid, int graph, int depth);
    void delete_dangling_routing();

    bool m_verbose;
    GANDE_ENV* m_env;
    const WAPL_DEVICE* m_device = nullptr;
    J4H4_PORT_MAP_DB* m_port_map = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    const MOLP_PLACE_INFO* m_place_info = nullptr;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
    std::set<std::uint32_t> m_shared_crf_nodes;
    std::vector<std::uint32_t> m_dangling;
    std::unordered_map<std::uint32_t, int> m_lookup[4];
};
