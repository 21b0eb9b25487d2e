/*
 * Writes a quad of picosecond delays onto a timing edge for one corner, and searches the netlist
 * for a path between two given nodes. The two jobs share no state: the configured hold reduction
 * affects only the delays, while a search keeps its progress on a local stack. The search extends
 * one path at a time and backs up at dead ends, so its answer is the first path in edge order,
 * which need not be the shortest.
 */
#include "vrl_roz/roz_utility.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_internal_error.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* SOURCE = "platform/vrl_roz/roz_utility";
constexpr int UNSET_PS = -2147483647;

int s_hold_reduction = cfg_get_int_value("roz_global_hold_reduction", 0);

// The unset marker has to pass through as it is: subtracted like a delay it would become a huge
// positive number, or overflow int once the reduction is above 0.
int reduce(int value) { return value == UNSET_PS ? UNSET_PS : s_hold_reduction - value; }

} // namespace

void ROZ_UTILITY::set_4_delays(ROZ_NETLIST* netlist, ROZ_EDGE* edge, const int d[4], int corner)
{
    if (edge == nullptr) return;
    int out[4];
    // With a reduction of 50, the quad (10, 20, 300, 400) becomes (300, 40, 400, 30) here and
    // (400, 30, 300, 40) in the other branch.
    if ((edge->get_flags() & 0xc000u) == 0x4000u) {
        out[0] = d[2];
        out[1] = reduce(d[0]);
        out[2] = d[3];
        out[3] = reduce(d[1]);
    } else {
        out[0] = d[3];
        out[1] = reduce(d[1]);
        out[2] = d[2];
        out[3] = reduce(d[0]);
    }
    edge->set_4_delays_for_corner(corner, out);
    // Without a netlist there is no current corner to compare with, so the plain delays are
    // overwritten whatever corner was passed.
    if (netlist == nullptr || corner == netlist->get_corner_manager()->get_current_internal_corner())
        edge->set_4_delays(out);
}

bool ROZ_UTILITY::find_path(const ROZ_NODE* src, const ROZ_NODE* dst, int direction, int max_depth,
                            bool skip_flagged_edges, std::vector<ROZ_EDGE*>& path)
{
    if (src == nullptr) MSG_INTERNAL_ERROR::report("src", "ROZ", SOURCE, __LINE__);
    if (direction != TRACE_FANIN && direction != TRACE_FANOUT)
        MSG_INTERNAL_ERROR::report("Unknown trace direction", "ROZ", SOURCE, __LINE__);
    const bool fanout = direction == TRACE_FANOUT;
    // Explicit stack of (node, next edge index); the edges taken so far.
    std::vector<std::pair<const ROZ_NODE*, std::size_t>> stack{{src, 0}};
    std::vector<ROZ_EDGE*> taken;
    // Equal ends succeed at once and add no edge, even with a depth limit of 0.
    bool found = src == dst;
    while (!found && !stack.empty()) {
        auto& [node, next] = stack.back();
        const std::vector<ROZ_EDGE*>& edges = fanout ? node->get_fanout_edges() : node->get_fanin_edges();
        // There is one taken edge fewer than there are frames, so the size of taken is the depth
        // of the top node, and the start frame pops without an edge.
        if (next == edges.size() || static_cast<int>(taken.size()) >= max_depth) {
            stack.pop_back();
            if (!taken.empty()) taken.pop_back();
            continue;
        }
        // The index moves on before anything is pushed, because a growing stack may move its
        // frames and leave node and next dangling.
        ROZ_EDGE* edge = edges[next++];
        if (skip_flagged_edges && (edge->get_flags() & 1u) != 0) continue;
        const ROZ_NODE* to = fanout ? edge->get_dst_node() : edge->get_src_node();
        // A node already on the path would only loop.
        if (std::any_of(stack.begin(), stack.end(), [to](const auto& frame) { return frame.first == to; })) continue;
        taken.push_back(edge);
        if (to == dst) {
            found = true;
            break;
        }
        stack.emplace_back(to, 0);
    }
    if (!found) return false;
    // Edges already in the caller's path stay in front and untouched; only the part from here on
    // is reversed for fan-out.
    const std::size_t first = path.size();
    path.insert(path.end(), taken.rbegin(), taken.rend()); // target end first
    if (fanout) std::reverse(path.begin() + static_cast<std::ptrdiff_t>(first), path.end());
    return true;
}

bool ROZ_UTILITY::find_fanin_path(const ROZ_NODE* src, const ROZ_NODE* dst, int max_depth,
                                  std::vector<ROZ_EDGE*>& path)
{
    return find_path(src, dst, TRACE_FANIN, max_depth, false, path);
}

void ROZ_UTILITY::reload_switches_for_test() { s_hold_reduction = cfg_get_int_value("roz_global_hold_reduction", 0); }
