#include "db_jex/jex_pr_hslp_utility.h"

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
    if (!r->m_pending_uses.empty()) {
        r->m_committed_uses = std::move(r->m_pending_uses);
        r->m_pending_uses.clear();
    }
    ++r->m_commits;
}

void JEX_PR_HSLP_UTILITY::reset()
{
    JEX_PR_HSLP_UTILITY* r = get_instance();
    r->m_pending.clear();
    r->m_committed.clear();
    r->m_pending_uses.clear();
    r->m_committed_uses.clear();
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
}
