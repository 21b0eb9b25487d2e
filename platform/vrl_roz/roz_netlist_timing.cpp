/*
 * Stores timing values per corner on nodes and edges, growing the storage as corners are first
 * written. An edge's eight transition delays are reduced to four worst-case values, which go on to
 * the per-corner store and, for the current internal corner, to the edge's corner-less delays as
 * well. Less common data sits in side objects made on first write, and readers report missing
 * values without creating them. ROZ_ILLEGAL_DELAY marks a transition or micro delay that has no
 * value.
 */
#include "kfm_msg/msg_internal_error.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>

namespace {

constexpr const char* ROZ_NT_SOURCE = "platform/vrl_roz/roz_netlist";

void roz_nt_check_corner(int corner)
{
    if (corner < 0) MSG_INTERNAL_ERROR::report("corner >= 0", "ROZ", ROZ_NT_SOURCE, __LINE__);
}

// An illegal side takes the other side's value.
int roz_nt_add(int a, int b)
{
    // With both sides illegal the result is illegal too, because `b` is returned as it is.
    if (a == ROZ_ILLEGAL_DELAY) return b;
    if (b == ROZ_ILLEGAL_DELAY) return a;
    return a + b;
}

// The illegal marker is tested before comparing, so that it cannot win as if it were a real delay;
// the result is illegal only when both sides are.
int roz_nt_max(int a, int b)
{
    if (a == ROZ_ILLEGAL_DELAY) return b;
    if (b == ROZ_ILLEGAL_DELAY) return a;
    return std::max(a, b);
}

int roz_nt_min(int a, int b)
{
    if (a == ROZ_ILLEGAL_DELAY) return b;
    if (b == ROZ_ILLEGAL_DELAY) return a;
    return std::min(a, b);
}

} // namespace

void ROZ_NODE::set_micro_delay(int index, int ps, int corner)
{
    if (index < 0 || index > 2) MSG_INTERNAL_ERROR::report("index >= 0 && index <= 2", "ROZ", ROZ_NT_SOURCE, __LINE__);
    roz_nt_check_corner(corner);
    std::vector<std::array<int, 3>>& micro = m_extra.make().m_micro_delays;
    if (micro.size() <= static_cast<std::size_t>(corner)) {
        // Every new entry starts illegal. On a fresh node, writing index 1 at corner 2 creates
        // three corners, and only that one entry holds a delay.
        micro.resize(static_cast<std::size_t>(corner) + 1, {ROZ_ILLEGAL_DELAY, ROZ_ILLEGAL_DELAY, ROZ_ILLEGAL_DELAY});
    }
    micro[static_cast<std::size_t>(corner)][static_cast<std::size_t>(index)] = ps;
}

int ROZ_NODE::get_micro_delay(int index, int corner) const
{
    if (index < 0 || index > 2) MSG_INTERNAL_ERROR::report("index >= 0 && index <= 2", "ROZ", ROZ_NT_SOURCE, __LINE__);
    roz_nt_check_corner(corner);
    // Reading never creates the side object; an absent corner and an entry never written look the
    // same to the caller.
    if (!m_extra || m_extra->m_micro_delays.size() <= static_cast<std::size_t>(corner)) return ROZ_ILLEGAL_DELAY;
    return m_extra->m_micro_delays[static_cast<std::size_t>(corner)][static_cast<std::size_t>(index)];
}

const std::string& ROZ_NODE::get_instance_name() const
{
    // A static empty string backs the returned reference when the node has no side object.
    static const std::string none;
    return m_extra ? m_extra->m_instance_name : none;
}

void ROZ_NODE::set_instance_name(const std::string& name)
{
    // An empty name is what such a node already reports, so no side object is created for it.
    if (name.empty() && !m_extra) return;
    m_extra.make().m_instance_name = name;
}

void ROZ_EDGE::set_unateness(ROZ_UNATENESS_TYPE unateness)
{
    // Translates timing-database codes into the netlist's own enumeration. Unset has no
    // counterpart here and is reported, as is any value outside the three cases.
    switch (unateness) {
    case ROZ_UNATENESS_POSITIVE: m_unateness = ROZ_POS_UNATE; break;
    case ROZ_UNATENESS_NEGATIVE: m_unateness = ROZ_NEG_UNATE; break;
    case ROZ_UNATENESS_NON_UNATE: m_unateness = ROZ_NON_UNATE; break;
    default: MSG_INTERNAL_ERROR::report("unateness != ROZ_UNATENESS_UNSET", "ROZ", ROZ_NT_SOURCE, __LINE__);
    }
}

std::array<int, 8>& ROZ_EDGE::all_slot(std::size_t corner)
{
    if (corner < INLINE_CORNERS) return m_inline_all[corner];
    MORE_CORNERS& more = m_more.make();
    const std::size_t at = corner - INLINE_CORNERS;
    // Values and flags grow together, so a bound check on m_all_set also covers m_all. Growing
    // does not mark a corner as set; mark_all_set does that once the values are written.
    if (more.m_all.size() <= at) {
        more.m_all.resize(at + 1);
        more.m_all_set.resize(at + 1, false);
    }
    return more.m_all[at];
}

bool ROZ_EDGE::all_set(std::size_t corner) const
{
    // Inline corners use one bit each: a mask of 2 means that corner 1 is set and corner 0 is not.
    // The mask is narrowed to eight bits, which limits INLINE_CORNERS to 8.
    if (corner < INLINE_CORNERS) return (m_inline_all_set >> corner & 1u) != 0;
    const std::size_t at = corner - INLINE_CORNERS;
    return m_more && at < m_more->m_all_set.size() && m_more->m_all_set[at];
}

// For a corner past the inline ones, all_slot must have run first, since the flag's entry is not
// created here.
void ROZ_EDGE::mark_all_set(std::size_t corner)
{
    if (corner < INLINE_CORNERS) m_inline_all_set = static_cast<std::uint8_t>(m_inline_all_set | 1u << corner);
    else m_more->m_all_set[corner - INLINE_CORNERS] = true;
}

void ROZ_EDGE::set_or_add_all_delays(const int delays[8], int corner, bool add)
{
    roz_nt_check_corner(corner);
    const auto c = static_cast<std::size_t>(corner);
    // Must be read before mark_all_set below. Adding to a corner that has no values stores them
    // instead: a first add of 20 gives 20, a second gives 40.
    const bool had = all_set(c);
    std::array<int, 8>& d = all_slot(c);
    for (int i = 0; i < 8; ++i) d[i] = add && had ? roz_nt_add(d[i], delays[i]) : delays[i];
    mark_all_set(c);
    // Into rise: R->R and F->R; into fall: R->F and F->F.
    const int max_rise = roz_nt_max(d[4], d[6]);
    // Entries 0 to 3 are minima and 4 to 7 maxima, each in the order R->R, R->F, F->R, F->F. With
    // d[5] = 100 and d[7] = 130, max_fall is 130.
    const int max_fall = roz_nt_max(d[5], d[7]);
    const int min_rise = roz_nt_min(d[0], d[2]);
    const int min_fall = roz_nt_min(d[1], d[3]);
    set_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
}

bool ROZ_EDGE::get_all_delays(int corner, int delays[8]) const
{
    roz_nt_check_corner(corner);
    const auto c = static_cast<std::size_t>(corner);
    const bool has = all_set(c);
    const std::array<int, 8>* d = nullptr;
    // The address is taken only for a set corner, because m_more may be null otherwise.
    if (has) d = c < INLINE_CORNERS ? &m_inline_all[c] : &m_more->m_all[c - INLINE_CORNERS];
    for (int i = 0; i < 8; ++i) delays[i] = has ? (*d)[static_cast<std::size_t>(i)] : ROZ_ILLEGAL_DELAY;
    return has;
}

void ROZ_EDGE::set_4_delays(int max_rise, int min_rise, int max_fall, int min_fall, int corner)
{
    // The parameters pair max with min, while storage pairs rise with fall: arguments 10, 5, 12, 6
    // are stored as {10, 12, 5, 6}.
    const int four[4] = {max_rise, max_fall, min_rise, min_fall};
    set_4_delays_for_corner(corner, four);
    // An edge without a source node or netlist gets the per-corner values only.
    const ROZ_NETLIST* netlist = m_src != nullptr ? m_src->get_netlist() : nullptr;
    if (netlist != nullptr && netlist->get_corner_manager()->get_current_internal_corner() == corner) {
        set_4_delays(four);
    }
}

// The corner ends up holding zeros rather than becoming unset, and the eight transition delays are
// not touched.
void ROZ_EDGE::clear_delay(int corner)
{
    roz_nt_check_corner(corner);
    const int zeros[4] = {0, 0, 0, 0};
    set_4_delays_for_corner(corner, zeros);
}

void ROZ_EDGE::set_min_max_spread_for_type(int type, const int spread[4], int corner)
{
    if (type < 0 || type > 1) MSG_INTERNAL_ERROR::report("type == 0 || type == 1", "ROZ", ROZ_NT_SOURCE, __LINE__);
    roz_nt_check_corner(corner);
    std::vector<SPREAD>& spreads = m_more.make().m_spreads;
    // Spreads have no inline part, so corner 0 also lives in m_more. Each of the two types has its
    // own flag, and storing one leaves the other unset.
    if (spreads.size() <= static_cast<std::size_t>(corner)) spreads.resize(static_cast<std::size_t>(corner) + 1);
    SPREAD& at = spreads[static_cast<std::size_t>(corner)];
    std::copy(spread, spread + 4, at.m_values[static_cast<std::size_t>(type)].begin());
    at.m_set[static_cast<std::size_t>(type)] = true;
}

bool ROZ_EDGE::get_min_max_spread_for_type(int type, int corner, int spread[4]) const
{
    if (type < 0 || type > 1) MSG_INTERNAL_ERROR::report("type == 0 || type == 1", "ROZ", ROZ_NT_SOURCE, __LINE__);
    roz_nt_check_corner(corner);
    // Cleared before the early returns, so a false result always comes with four zeros.
    std::fill(spread, spread + 4, 0);
    if (!m_more || static_cast<std::size_t>(corner) >= m_more->m_spreads.size()) return false;
    const SPREAD& at = m_more->m_spreads[static_cast<std::size_t>(corner)];
    if (!at.m_set[static_cast<std::size_t>(type)]) return false;
    std::copy(at.m_values[static_cast<std::size_t>(type)].begin(), at.m_values[static_cast<std::size_t>(type)].end(),
              spread);
    return true;
}

ROZ_DETAILED_TIMING_MANAGER& ROZ_NETLIST::get_detailed_timing_manager(int corner)
{
    roz_nt_check_corner(corner);
    // Managers are created for all corners up to the requested one. Each is held by pointer, so a
    // reference handed out earlier survives growth of the list.
    while (m_detailed.size() <= static_cast<std::size_t>(corner)) {
        m_detailed.push_back(std::make_unique<ROZ_DETAILED_TIMING_MANAGER>());
    }
    return *m_detailed[static_cast<std::size_t>(corner)];
}
