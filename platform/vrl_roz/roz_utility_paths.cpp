/*
 * Finds a path from a node to the first one that passes a terminal test, and works out the delays
 * of edges and of whole paths. A trace returns its edges in signal order, which is the order the
 * series sum needs, so its result can be passed on directly. The sum fetches each edge's delays
 * through the single-edge conversion, which brings both ways of storing them into one layout of
 * eight slots in seconds. That layout has the minimum half first, then the maximum half, each
 * indexed by input transition times two plus output transition, with rise as 0 and fall as 1.
 */
#include "kfm_msg/msg_internal_error.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_utility.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr const char* ROZ_UP_SOURCE = "platform/vrl_roz/roz_utility_sys";

// Scaled like a delay, the unset marker would turn into about -0.002 seconds and no longer compare
// equal to UNSET.
float roz_up_seconds(int ps) { return ps == -2147483647 ? KEVO_TIMING_EDGE_DELAYS::UNSET : static_cast<float>(ps) * 1e-12f; }

// The fan-in group a trace walks at a node.
int roz_up_fanin_group(const ROZ_NODE* node, bool register_fanin_group)
{
    const std::uint32_t flags = node->get_flags();
    // The 0x8000 test comes first, so a node carrying both flags is walked by group 0 or 1, not 2.
    if ((flags & 0x8000u) != 0) return register_fanin_group ? 0 : 1;
    return (flags & 0x10000u) != 0 ? 2 : 3;
}

} // namespace

// A mask of 0 matches no node, so a trace with it comes back empty.
bool ROZ_KIND_TERMINAL::is_terminal(const ROZ_NODE* node) const { return (node->get_flags() & m_mask) != 0; }

// The start itself is not put to the terminal test, only nodes reached over an edge. Nodes already
// on the path are not excluded either, so a cycle is cut off by the depth limit or by a remembered
// failure.
std::vector<ROZ_EDGE*> ROZ_UTILITY::trace(const ROZ_NODE* start, int direction, const ROZ_TRACE_TERMINAL& terminal,
                                          bool skip_marked_edges, bool register_fanin_group) const
{
    if (start == nullptr) MSG_INTERNAL_ERROR::report("src", "ROZ", ROZ_UP_SOURCE, __LINE__);
    if (direction != TRACE_FANIN && direction != TRACE_FANOUT)
        MSG_INTERNAL_ERROR::report("Unknown trace direction", "ROZ", ROZ_UP_SOURCE, __LINE__);
    const bool fanout = direction == TRACE_FANOUT;
    struct FRAME {
        const ROZ_NODE* node;
        int group; // the fan-in group walked; -1 for fan-out
        std::size_t next;
    };
    // Per node, the smallest depth at which a search from it found nothing:
    // at that depth or deeper it finds nothing again.
    std::unordered_map<const ROZ_NODE*, int> failed_at;
    // With a trace depth of 20, a node that failed at depth 5 had 15 edges left. Reached again at
    // depth 7 it has only 13 and is skipped; at depth 3 it has 17 and must be searched again.
    auto known_failure = [&](const ROZ_NODE* node, int depth) {
        if (!m_remember_failures) return false;
        const auto it = failed_at.find(node);
        return it != failed_at.end() && it->second <= depth;
    };
    std::vector<FRAME> stack;
    std::vector<ROZ_EDGE*> taken; // taken[d] leaves stack[d]
    auto push = [&](const ROZ_NODE* node) {
        ++m_expansions;
        stack.push_back({node, fanout ? -1 : roz_up_fanin_group(node, register_fanin_group), 0});
    };
    if (m_trace_depth <= 0) return {};
    push(start);
    while (!stack.empty()) {
        FRAME& top = stack.back();
        const int depth = static_cast<int>(stack.size()) - 1;
        const std::vector<ROZ_EDGE*>& edges = fanout ? top.node->get_fanout_edges() : top.node->get_fanin_edges();
        if (top.next >= edges.size()) {
            if (m_remember_failures) {
                auto [it, fresh] = failed_at.emplace(top.node, depth);
                // A cycle can put a node on the stack twice, so the deeper visit may already have
                // left an entry; the smaller depth rules out more later visits.
                if (!fresh) it->second = std::min(it->second, depth);
            }
            stack.pop_back();
            if (!taken.empty()) taken.pop_back();
            continue;
        }
        // The index is advanced before push, which may reallocate the stack and leave top
        // dangling.
        ROZ_EDGE* edge = edges[top.next++];
        if (!fanout && edge->get_fanin_type() != top.group) continue;
        if (skip_marked_edges && (edge->get_flags() & 1u) != 0) continue;
        const ROZ_NODE* next = fanout ? edge->get_dst_node() : edge->get_src_node();
        if (next == nullptr) continue;
        if (terminal.is_terminal(next)) {
            taken.push_back(edge);
            // Fan-in paths were taken from the load end.
            if (!fanout) std::reverse(taken.begin(), taken.end());
            return taken;
        }
        // The terminal test above has already run, so a path may use the full trace depth: with a
        // depth of 1 the start's own edges are tested and nothing further is expanded.
        if (depth + 1 >= m_trace_depth || known_failure(next, depth + 1)) continue;
        taken.push_back(edge);
        push(next);
    }
    return {};
}

KEVO_TIMING_EDGE_DELAYS ROZ_UTILITY::get_delay_given_edge(const ROZ_EDGE* edge, int corner)
{
    KEVO_TIMING_EDGE_DELAYS out;
    if (edge == nullptr) return out;
    int ps[8];
    if (!edge->get_all_delays(corner, ps)) {
        int four[4]; // max rise, max fall, min rise, min fall
        edge->get_4_delays_for_corner(corner, four);
        // A four-value edge knows only its output transition, so both input transitions get the
        // same delay: (120, 140, 90, 100) spreads to 90, 100, 90, 100 for the minimum and 120,
        // 140, 120, 140 for the maximum.
        const int spread[8] = {four[2], four[3], four[2], four[3], four[0], four[1], four[0], four[1]};
        std::copy(spread, spread + 8, ps);
    }
    for (int i = 0; i < 8; ++i) out.m_slots[i] = roz_up_seconds(ps[i]);
    return out;
}

KEVO_TIMING_EDGE_DELAYS ROZ_UTILITY::sum_delays_on_path(const std::vector<ROZ_EDGE*>& path, int corner,
                                                        float spread[4])
{
    constexpr float UNSET = KEVO_TIMING_EDGE_DELAYS::UNSET;
    KEVO_TIMING_EDGE_DELAYS sum;
    // Zero on the straight pairs with the crossed pairs unset is the neutral start: the first
    // edge's delays come through unchanged.
    for (int side = 0; side < 2; ++side) {
        sum.m_slots[side * 4 + 0] = 0.0f; // rise to rise
        sum.m_slots[side * 4 + 3] = 0.0f; // fall to fall
    }
    if (spread != nullptr) std::fill(spread, spread + 4, 0.0f);
    for (const ROZ_EDGE* edge : path) {
        const KEVO_TIMING_EDGE_DELAYS d = get_delay_given_edge(edge, corner);
        KEVO_TIMING_EDGE_DELAYS r;
        for (int side = 0; side < 2; ++side)
            for (int in = 0; in < 2; ++in)
                for (int out = 0; out < 2; ++out) {
                    // Suppose the sum so far has rise-to-rise 100 and rise-to-fall 120, and the
                    // edge adds rise-to-rise 50 and fall-to-rise 20. Rise-to-rise is then 150
                    // through a rise or 140 through a fall; the maximum side keeps 150, the
                    // minimum side 140.
                    float best = UNSET;
                    for (int mid = 0; mid < 2; ++mid) {
                        const float x = sum.m_slots[side * 4 + in * 2 + mid];
                        const float y = d.m_slots[side * 4 + mid * 2 + out];
                        if (x == UNSET || y == UNSET) continue;
                        const float v = x + y;
                        if (best == UNSET) best = v;
                        else best = side == 1 ? std::max(best, v) : std::min(best, v);
                    }
                    r.m_slots[side * 4 + in * 2 + out] = best;
                }
        // The result is built apart from sum because each old slot is read for more than one new
        // one.
        sum = r;
        if (spread == nullptr || edge == nullptr) continue;
        for (int type = 0; type < 2; ++type) {
            int s[4];
            // An edge without a spread of this type adds nothing, and the totals stay valid.
            if (!edge->get_min_max_spread_for_type(type, corner, s)) continue;
            for (int k = 0; k < 4; ++k) spread[k] += static_cast<float>(s[k]) * 1e-12f;
        }
    }
    return sum;
}
