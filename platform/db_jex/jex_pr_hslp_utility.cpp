/*
 * Collects tile uses in pending containers and turns them into committed ones in one step, after
 * which they stay readable until the next commit or a reset. Regions and the scribe have to be
 * registered before the commit, because the commit looks them up while it groups the tiles. The
 * static entry points work on the one registry.
 */
#include "db_jex/jex_pr_hslp_utility.h"

#include "db_zij/zij_scribe.h"

JEX_PR_HSLP_UTILITY* JEX_PR_HSLP_UTILITY::get_instance()
{
    static JEX_PR_HSLP_UTILITY registry;
    return &registry;
}

void JEX_PR_HSLP_UTILITY::record(std::uint32_t region, int tile, int flag)
{
    if (flag == 0) m_pending.emplace(region, tile);
}

void JEX_PR_HSLP_UTILITY::commit_data()
{
    JEX_PR_HSLP_UTILITY* r = get_instance();
    r->m_committed = r->m_pending;
    r->m_pending.clear();
    // Unlike the pairs, an empty list of pending uses leaves the uses of the earlier commit in
    // place.
    if (!r->m_pending_uses.empty()) {
        r->m_committed_uses = std::move(r->m_pending_uses);
        // A moved-from vector has unspecified contents, so it is emptied explicitly.
        r->m_pending_uses.clear();
    }
    ++r->m_commits;
    if (r->m_scribe == nullptr) return;
    std::map<int, std::set<int>> tiles;
    for (const auto& [region, tile] : r->m_committed) {
        const auto it = r->m_zij_ids.find(region);
        // Regions that map to the same scribe region merge: with regions 7 and 9 both
        // unregistered, pairs (7, 3) and (9, 4) give scribe region 0 the set {3, 4}.
        tiles[it != r->m_zij_ids.end() ? it->second : 0].insert(tile);
    }
    for (const auto& [zij_id, set] : tiles) r->m_scribe->set_region_tiles(set, zij_id);
}

void JEX_PR_HSLP_UTILITY::register_region(std::uint32_t, std::uint32_t region, int zij_id)
{
    m_zij_ids[region] = zij_id;
}

void JEX_PR_HSLP_UTILITY::reset()
{
    JEX_PR_HSLP_UTILITY* r = get_instance();
    r->m_pending.clear();
    r->m_committed.clear();
    r->m_pending_uses.clear();
    r->m_committed_uses.clear();
    r->m_zij_ids.clear();
    r->m_scribe = nullptr;
    r->m_commits = 0;
}

void JEX_PR_HSLP_UTILITY::record_partition_tile(std::uint32_t partition, int tile, int setting)
{
    m_pending_uses.emplace_back(partition, tile, setting);
}

void JEX_PR_HSLP_UTILITY::destroy()
{
    JEX_PR_HSLP_UTILITY* r = get_instance();
    r->m_pending.clear();
    r->m_pending_uses.clear();
    r->m_zij_ids.clear();
    r->m_scribe = nullptr;
}
