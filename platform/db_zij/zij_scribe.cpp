/*
 * Collects ownership records per scribe region in maps and copies them into a mask store on
 * request. Registration hands out the ids, the setters file records under them without checking
 * that they were registered, and write_bits reads the maps without changing them, so it can run
 * again after more records arrive. Routing and block gids sit in sets, so repeats under one id and
 * kind collapse.
 */
#include "db_zij/zij_scribe.h"

#include "vlg_wapl/wapl_mask_store.h"

int ZIJ_SCRIBE_INTERFACE::next_id(std::string name)
{
    // The size after the push is the id: the first name sits at index 0 and gets id 1. A name
    // registered twice gets two ids.
    m_names.push_back(std::move(name));
    return static_cast<int>(m_names.size());
}

int ZIJ_SCRIBE_INTERFACE::register_region(const std::string& name) { return next_id(name); }

int ZIJ_SCRIBE_INTERFACE::register_region_id(int region_id) { return next_id(std::to_string(region_id)); }

const std::string& ZIJ_SCRIBE_INTERFACE::get_region_name(int zij_id) const
{
    // Static, so the returned reference stays valid; ids 0, -1 and those past the last registered
    // one all yield it.
    static const std::string none;
    return zij_id >= 1 && zij_id <= static_cast<int>(m_names.size()) ? m_names[static_cast<std::size_t>(zij_id) - 1]
                                                                      : none;
}

void ZIJ_SCRIBE_INTERFACE::set_routing_gid(std::uint32_t gid, int zij_id, int kind)
{
    m_routing[{zij_id, kind}].insert(gid);
}

bool ZIJ_SCRIBE_INTERFACE::is_routing_gid_set(std::uint32_t gid, int zij_id, int kind) const
{
    auto it = m_routing.find({zij_id, kind});
    return it != m_routing.end() && it->second.count(gid) != 0;
}

void ZIJ_SCRIBE_INTERFACE::set_block_gid(std::uint32_t gid, int zij_id, int kind) { m_blocks[{zij_id, kind}].insert(gid); }

bool ZIJ_SCRIBE_INTERFACE::is_block_gid_set(std::uint32_t gid, int zij_id, int kind) const
{
    auto it = m_blocks.find({zij_id, kind});
    return it != m_blocks.end() && it->second.count(gid) != 0;
}

std::set<std::uint32_t> ZIJ_SCRIBE_INTERFACE::get_routing_gids(int zij_id) const
{
    auto it = m_routing.find({zij_id, 0});
    return it == m_routing.end() ? std::set<std::uint32_t>() : it->second;
}

std::set<std::uint32_t> ZIJ_SCRIBE_INTERFACE::get_block_gids(int zij_id, int kind) const
{
    auto it = m_blocks.find({zij_id, kind});
    return it == m_blocks.end() ? std::set<std::uint32_t>() : it->second;
}

const std::set<int>* ZIJ_SCRIBE_INTERFACE::get_region_tiles(int zij_id) const
{
    // Null means no tiles were ever set for the region, which differs from a set that was given
    // empty.
    auto it = m_tiles.find(zij_id);
    return it == m_tiles.end() ? nullptr : &it->second;
}

const std::vector<std::pair<std::uint32_t, std::uint32_t>>* ZIJ_SCRIBE_INTERFACE::get_secure_gids(int zij_id) const
{
    auto it = m_secure.find(zij_id);
    return it == m_secure.end() ? nullptr : &it->second;
}

bool ZIJ_SCRIBE_INTERFACE::write_bits(WAPL_MASK_STORE* store, const ZIJ_SCRIBE_C2B_INTERFACE* translator) const
{
    if (store == nullptr || translator == nullptr) return false;
    // Clearing first keeps regions of an earlier write from mixing with the inserts below.
    store->clear();
    store->set_mode(m_mode);
    for (const auto& [key, gids] : m_routing) {
        if (key.first < 0) continue;
        // Kinds merge here: gids under {1, 0} and {1, 1} both end in region 1's routing ids, while
        // blocks below stay apart by kind.
        store->region(key.first).routing_ids.insert(gids.begin(), gids.end());
    }
    for (const auto& [key, gids] : m_blocks) {
        if (key.first < 0) {
            // Counted per kind: 3 gids under {-1, 0} and 2 under {-1, 1} are passed as 3 and then
            // 2, even if a gid is in both.
            store->add_unowned_blocks(static_cast<int>(gids.size()));
            continue;
        }
        store->region(key.first).block_ids[key.second].insert(gids.begin(), gids.end());
    }
    for (const auto& [id, tiles] : m_tiles)
        if (id >= 0) store->region(id).tiles = tiles;
    for (const auto& [id, entries] : m_secure)
        if (id >= 0) store->region(id).secure = entries;
    for (const auto& [id, locked] : m_locked)
        if (id >= 0) store->region(id).locked = locked;
    return true;
}
