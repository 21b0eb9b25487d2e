/*
 * Keeps three independent sets of per-hop flags as bit vectors that grow when a mark is set.
 * Setters reject a hop outside the table, while getters read a slot the vector does not reach as
 * false, so appending hops needs no upkeep here.
 */
#include "vrl_roz/roz_re_hop_manager.h"

#include "kfm_msg/msg_internal_error.h"

namespace {

void roz_marks_set(std::vector<bool>& marks, std::size_t num_hops, int hop, bool on, int line)
{
    if (hop < 0 || static_cast<std::size_t>(hop) >= num_hops)
        MSG_INTERNAL_ERROR::report("hop >= 0 && hop < get_num_hops()", "ROZ", "platform/vrl_roz/roz_re_hop_manager",
                                   line);
    // With 8 hops and 5 slots, marking hop 6 first grows the vector to 8, and slots 5 to 7 start
    // false.
    if (marks.size() < num_hops) marks.resize(num_hops, false);
    marks[static_cast<std::size_t>(hop)] = on;
}

bool roz_marks_get(const std::vector<bool>& marks, int hop)
{
    return hop >= 0 && static_cast<std::size_t>(hop) < marks.size() && marks[static_cast<std::size_t>(hop)];
}

} // namespace

void ROZ_RE_HOP_MANAGER::set_using_gou_model(int hop, bool on)
{
    roz_marks_set(m_gou_marks, m_hops.size(), hop, on, __LINE__);
}

bool ROZ_RE_HOP_MANAGER::is_using_gou_model(int hop) const { return roz_marks_get(m_gou_marks, hop); }

void ROZ_RE_HOP_MANAGER::set_blc_root_node(int hop, bool on)
{
    roz_marks_set(m_blc_root_marks, m_hops.size(), hop, on, __LINE__);
}

bool ROZ_RE_HOP_MANAGER::is_blc_root_node(int hop) const { return roz_marks_get(m_blc_root_marks, hop); }

void ROZ_RE_HOP_MANAGER::set_dem_re(int hop, bool on) { roz_marks_set(m_dem_re_marks, m_hops.size(), hop, on, __LINE__); }

bool ROZ_RE_HOP_MANAGER::is_dem_re(int hop) const { return roz_marks_get(m_dem_re_marks, hop); }
