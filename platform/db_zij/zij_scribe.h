#pragma once
// The scribe of region ownership: collects, per scribe region, the routing
// ids and block ids whose configuration bits belong to it, its power tiles,
// its secure-mask entries, its mode and whether it may be written, and
// writes them into a configuration-bit chip's mask store. Scribe regions are
// numbered 1, 2, 3 ... in registration order; 0 is the static region and -1
// (ZIJ_ILLEGAL_REGION_ID) none. Block records under -1 stay out of every
// region's mask and are only counted.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class DEV_DEVICE;
class MOLP_PLACE_INFO;
class WAPL_DEVICE;
class WAPL_MASK_STORE;

inline constexpr int ZIJ_ILLEGAL_REGION_ID = -1;

// Translates records into configuration bits of one device: made for the
// placement, configuration-bit device and device of a compile.
class ZIJ_SCRIBE_C2B_INTERFACE {
public:
    ZIJ_SCRIBE_C2B_INTERFACE(const MOLP_PLACE_INFO* place_info, const WAPL_DEVICE* wapl_device, const DEV_DEVICE* device)
        : m_place_info(place_info), m_wapl_device(wapl_device), m_device(device)
    {
    }
    virtual ~ZIJ_SCRIBE_C2B_INTERFACE() = default;
    const MOLP_PLACE_INFO* get_place_info() const { return m_place_info; }
    const WAPL_DEVICE* get_wapl_device() const { return m_wapl_device; }
    const DEV_DEVICE* get_device() const { return m_device; }

private:
    const MOLP_PLACE_INFO* m_place_info;
    const WAPL_DEVICE* m_wapl_device;
    const DEV_DEVICE* m_device;
};

class ZIJ_SCRIBE_INTERFACE {
public:
    virtual ~ZIJ_SCRIBE_INTERFACE() = default;

    void set_num_regions(int count) { m_num_regions = count; }
    int get_num_regions() const { return m_num_regions; }
    // The next scribe region id (1, 2, ...), by name or by the caller's id.
    int register_region(const std::string& name);
    int register_region_id(int region_id);
    int get_registered_count() const { return static_cast<int>(m_names.size()); }
    const std::string& get_region_name(int zij_id) const;

    void set_routing_gid(std::uint32_t gid, int zij_id, int kind);
    bool is_routing_gid_set(std::uint32_t gid, int zij_id, int kind) const;
    void set_block_gid(std::uint32_t gid, int zij_id, int kind);
    bool is_block_gid_set(std::uint32_t gid, int zij_id, int kind) const;
    void set_region_tiles(const std::set<int>& tiles, int zij_id) { m_tiles[zij_id] = tiles; }
    void set_secure_gid(std::uint32_t key, std::uint32_t gid, int zij_id) { m_secure[zij_id].emplace_back(key, gid); }
    void set_mode(std::uint8_t mode) { m_mode = mode; }
    std::uint8_t get_mode() const { return m_mode; }
    // Whether the region's bits are locked (not to be written).
    void set_region_access(bool locked, int zij_id) { m_locked[zij_id] = locked; }
    // Absent when never told.
    const std::map<int, bool>& get_region_access() const { return m_locked; }
    void finish(int, int) { m_finished = true; }
    bool is_finished() const { return m_finished; }

    // Routing records of a region (kind 0).
    std::set<std::uint32_t> get_routing_gids(int zij_id) const;
    // Block records of a region and kind.
    std::set<std::uint32_t> get_block_gids(int zij_id, int kind) const;
    const std::set<int>* get_region_tiles(int zij_id) const;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>* get_secure_gids(int zij_id) const;

    // Copies every record into STORE (the store's masks are replaced); no
    // effect without a store or a translator. Returns whether it wrote.
    bool write_bits(WAPL_MASK_STORE* store, const ZIJ_SCRIBE_C2B_INTERFACE* translator) const;

private:
    int next_id(std::string name);

    int m_num_regions = 0;
    std::vector<std::string> m_names;
    // (zij id, kind) -> gids
    std::map<std::pair<int, int>, std::set<std::uint32_t>> m_routing;
    std::map<std::pair<int, int>, std::set<std::uint32_t>> m_blocks;
    std::map<int, std::set<int>> m_tiles;
    std::map<int, std::vector<std::pair<std::uint32_t, std::uint32_t>>> m_secure;
    std::map<int, bool> m_locked;
    std::uint8_t m_mode = 0;
    bool m_finished = false;
};

class ZIJ_SCRIBE_MGR {
public:
    static ZIJ_SCRIBE_INTERFACE* create_zij_scribe() { return new ZIJ_SCRIBE_INTERFACE(); }
    static void destroy_zij_scribe(ZIJ_SCRIBE_INTERFACE* scribe) { delete scribe; }
    static ZIJ_SCRIBE_C2B_INTERFACE* create_zij_c2b_translator(const MOLP_PLACE_INFO* place_info,
                                                               const WAPL_DEVICE* wapl_device, const DEV_DEVICE* device)
    {
        return new ZIJ_SCRIBE_C2B_INTERFACE(place_info, wapl_device, device);
    }
};
