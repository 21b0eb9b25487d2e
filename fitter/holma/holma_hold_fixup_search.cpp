// The hold fix-up's corner selection, its parallel search and the
// sequential application of the proposals (see holma_hold_fixup.h).
#include "fitter/holma/holma_hold_fixup.h"

#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_re/krb_re_routing_modifier.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_put/put_hand_off.h"
#include "vrl_roz/roz_netlist.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>

namespace {

constexpr const char* HOLD_FIX_SOURCE = "fitter/holma/holma_expert";
constexpr std::uint32_t EXCLUDED_FLAG = 0x2;
constexpr std::uint32_t TEST_FLAGS = 0x30000;

bool same_operating_point(const ROZ_TIMING_MODEL& a, const ROZ_TIMING_MODEL& b)
{
    return a.get_voltage() == b.get_voltage() && a.get_temperature() == b.get_temperature() && a.get_id() == b.get_id();
}

} // namespace

// Keeps the models at the slow or fast corner's temperature that pass the switches, in order, then
// appends the selection a second time.
std::vector<ROZ_TIMING_MODEL> holma_select_hold_fix_corners(const std::vector<ROZ_TIMING_MODEL>& models,
                                                            const ROZ_TIMING_MODEL& slow, const ROZ_TIMING_MODEL& fast,
                                                            const HOLMA_HOLD_FIX_CORNER_SWITCHES& switches)
{
    std::vector<ROZ_TIMING_MODEL> selected;
    for (const ROZ_TIMING_MODEL& model : models) {
        const int t = model.get_temperature();
        const int v = model.get_voltage();
        if (t != slow.get_temperature() && t != fast.get_temperature()) continue;
        const bool default_voltage = v == slow.get_voltage() || v == fast.get_voltage();
        // A filter of 0 or more keeps that voltage alone, -1 keeps the slow and fast corners'
        // voltages, other negative values keep all.
        if (switches.voltage_filter >= 0 && v != switches.voltage_filter) continue;
        if (switches.voltage_filter == -1 && !default_voltage) continue;
        if (switches.part_flag) {
            if (!default_voltage) {
                // At a non-default voltage the slow model and the fast corner's temperature go by
                // vid_slow_cold, the rest by vid_slow_hot; 0 drops the corner.
                int vid_switch = 0;
                if (model.get_id() == DAT_SLOW_MODEL || t == fast.get_temperature()) vid_switch = switches.vid_slow_cold;
                else if (t == slow.get_temperature()) vid_switch = switches.vid_slow_hot;
                if (vid_switch == 0) continue;
            } else if (switches.vid_slow_cold == 2 && !same_operating_point(model, slow) &&
                       !same_operating_point(model, fast) && model.get_id() == DAT_SLOW_MODEL) {
                continue;
            }
        }
        selected.push_back(model);
    }
    const std::size_t n = selected.size();
    // Corners a, b, c become a, b, c, a, b, c, so three in a row from any index up to 3 meet each
    // corner once.
    for (std::size_t i = 0; i < n; ++i) selected.push_back(selected[i]);
    return selected;
}

double holma_hold_fix_slack_seconds(int raw_slack_ps)
{
    // An illegal delay becomes a hugely negative slack and so counts as a violation; a raw -250
    // gives -2.5e-10.
    return raw_slack_ps == ROZ_ILLEGAL_DELAY ? -3e38 : raw_slack_ps * 1e-12;
}

// Records proposals for the failing fanout edges of one slot's nodes. They go to the slot's own
// list, while recorded, stop and all_fixed are shared by the slots. A violation that is passed
// over clears all_fixed.
void holma_hold_fix_worker(HOLMA_HOLD_FIX_SEARCH& search, int slot)
{
    const std::size_t slots = static_cast<std::size_t>(search.num_slots);
    const std::size_t n = search.netlist->get_num_nodes();
    const std::size_t q = n / slots;
    const std::size_t begin = static_cast<std::size_t>(slot) * q;
    // The last slot also takes the remainder: 10 nodes in 4 slots give 0-1, 2-3, 4-5 and 6-9. With
    // fewer nodes than slots it takes them all.
    const std::size_t end = static_cast<std::size_t>(slot) + 1 == slots ? n : begin + q;
    std::size_t visited = 0;
    for (std::size_t id = begin; id < end && !search.stop.load(); ++id) {
        const ROZ_NODE* node = search.netlist->get_node(id);
        if (node == nullptr) continue;
        ++visited;
        for (const ROZ_EDGE* edge : node->get_fanout_edges()) {
            if (search.stop.load()) break;
            if (edge == nullptr) continue;
            if ((edge->get_flags() & EXCLUDED_FLAG) != 0 || (edge->get_flags() & TEST_FLAGS) != 0) continue;
            KRB_ATOM_ITERM* iterm = const_cast<KRB_ATOM_ITERM*>(edge->get_iterm());
            const KRB_ATOM_OTERM* source = iterm != nullptr ? iterm->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
            if (source == nullptr) continue;
            const int raw = edge->get_wc_slack();
            const double slack = holma_hold_fix_slack_seconds(raw);
            // With force set, edges that meet hold are worked on too, and the size limit below is
            // off.
            if (!search.force && slack >= 0.0) continue;
            holma_debug_printf("Thread %d: Fixing hold slack of %g at iterm node id = %u with source node id = %u...", slot,
                               slack, static_cast<unsigned>(edge->get_dst_node()->get_id()),
                               static_cast<unsigned>(edge->get_src_node()->get_id()));
            // At a limit of -500, a raw slack of -600 is left alone, while -500 itself goes on.
            if (!search.force && raw < search.worst_case_slack_ps) {
                holma_debug_printf("Thread %d: Not fixing big hold violations. Skip.", slot);
                search.all_fixed = false;
                continue;
            }
            const KRB_ATOM_NODE* sink = iterm->get_node();
            const KRB_ATOM_NODE* driver = source->get_node();
            if (search.within_partition_only && sink != nullptr && driver != nullptr &&
                sink->get_parent_netlist() != driver->get_parent_netlist()) {
                holma_debug_printf("Thread %d: Not fixing hold violations crossing partitions. Skip.", slot);
                search.all_fixed = false;
                continue;
            }
            if (iterm->is_global()) {
                holma_debug_printf("Thread %d: Not fixing hold on global clock routing. Skip.", slot);
                search.all_fixed = false;
                continue;
            }
            HOLMA_HOLD_FIX_PROPOSALS proposals;
            if (search.propose) search.propose(slot, iterm, proposals);
            if (proposals.empty()) {
                holma_debug_printf("Found no dangling wire to fix hold. Skip.");
                search.all_fixed = false;
                continue;
            }
            if (search.on_global_clock_route && search.on_global_clock_route(proposals)) {
                holma_debug_printf("Not fixing hold on global clock routing. Skip.");
                search.all_fixed = false;
                continue;
            }
            search.per_slot[static_cast<std::size_t>(slot)].emplace_back(edge->get_id(), std::move(proposals));
            // The failure that passes the limit is kept: at 100, the 101st is recorded and then
            // stops the search. Other slots see stop before their next node or edge, so they may
            // still add a few.
            if (++search.recorded > static_cast<std::size_t>(std::max(search.max_failures, 0))) {
                holma_debug_printf("Thread %d: Exceeded maximum number of failures to fix. Stop parasitics.", slot);
                search.all_fixed = false;
                search.stop = true;
            }
        }
    }
    search.nodes_per_slot[static_cast<std::size_t>(slot)] = visited;
}

// Runs the workers in parallel, then merges their lists into failures on the calling thread. The
// members stop, all_fixed and failures are not reset here; with stop still set, the workers visit
// nothing.
void holma_hold_fix_search(HOLMA_HOLD_FIX_SEARCH& search)
{
    if (search.netlist == nullptr) HOLMA_INTERNAL_ERROR("roz_netlist", HOLD_FIX_SOURCE);
    // The worker divides by num_slots, so it must not be 0.
    if (search.num_slots < 1) search.num_slots = 1;
    search.nodes_per_slot.assign(static_cast<std::size_t>(search.num_slots), 0);
    search.per_slot.assign(static_cast<std::size_t>(search.num_slots), {});
    search.recorded = 0;
    tbb::task_group_context context;
    const auto body = [&](const tbb::blocked_range<int>& range) {
        const PUT_PARALLEL_HAND_OFF::BODY hand_off;
        for (int slot = range.begin(); slot != range.end(); ++slot) {
            if (context.is_group_execution_cancelled()) return;
            holma_hold_fix_worker(search, slot);
        }
    };
    const PUT_PARALLEL_HAND_OFF hand_off;
    // The call returns once the bodies have finished, so the merge below needs no lock.
    tbb::parallel_for(tbb::blocked_range<int>(0, search.num_slots, 1), body, tbb::auto_partitioner(), context);
    for (auto& slot : search.per_slot)
        for (auto& [edge, proposals] : slot) search.failures[edge] = std::move(proposals);
    search.per_slot.clear();
}

// Indexes the routing elements by global id. It must run before apply, which raises an internal
// error for a proposal whose parent is not in the map.
void HOLMA_HOLD_FIX_APPLY::build_id_map()
{
    id_map.clear();
    if (routing == nullptr) return;
    for (const KRB_RE_ROUTING_NODE& node : routing->nodes())
        if (node.is_routing_element()) id_map.emplace(node.get_global_id(), node);
}

// Takes the failures in edge id order and returns the number of wires added. For a failure it
// picks how far down the proposals to go, then appends the wires up to there. New wires enter
// id_map, so later failures see them as routed and may build on them.
int HOLMA_HOLD_FIX_APPLY::apply(const ROZ_NETLIST& netlist, const std::map<std::size_t, HOLMA_HOLD_FIX_PROPOSALS>& failures)
{
    int corner_total = 0;
    for (const auto& [edge_id, proposals] : failures) {
        const ROZ_EDGE* edge = netlist.get_edge(edge_id);
        if (edge == nullptr || edge->get_iterm() == nullptr) continue;
        const KRB_ATOM_ITERM* iterm = edge->get_iterm();
        const KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::HIERARCHICAL);
        const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
        const double slack = holma_hold_fix_slack_seconds(edge->get_wc_slack());
        holma_debug_printf("Fixing hold slack of %g at iterm node id = %u with source node id = %u...", slack,
                           static_cast<unsigned>(edge->get_dst_node()->get_id()),
                           static_cast<unsigned>(edge->get_src_node()->get_id()));
        // A negative owner forbids the fix; without the callback the wires are booked under owner
        // 0.
        const int owner_id = owner ? owner(iterm->get_node(), driver) : 0;
        if (owner_id < 0) {
            holma_debug_printf("This hold failure is not fixable by PR requirement. Skip.");
            all_fixed = false;
            continue;
        }
        // The first proposal that lifts both min delays past the violation.
        std::size_t chosen = proposals.size();
        bool abandoned = false;
        for (std::size_t i = 0; i < proposals.size(); ++i) {
            const std::uint32_t parent = hop_gid(proposals[i].hop);
            if (id_map.count(parent) == 0) HOLMA_INTERNAL_ERROR("gid_krb_lookup.exists(parent_gid)", HOLD_FIX_SOURCE);
            // A preserved wire or parent gives up the whole failure with nothing added. A
            // sufficient proposal earlier in the list ends the loop before this is seen.
            if (!preserved_ids.empty() &&
                (preserved_ids.count(parent) != 0 || preserved_ids.count(proposals[i].gid) != 0)) {
                holma_debug_printf("This hold failure is not fixable in this partition. Skip.");
                abandoned = true;
                break;
            }
            if (same_region && !same_region(parent, proposals[i].gid)) continue;
            const auto routed = id_map.find(proposals[i].gid);
            // A wire already routed can be chosen only under this same parent.
            if (routed != id_map.end() && routing->get_parent(routed->second) != id_map.at(parent)) continue;
            // Both increases must exceed the violation: at -50 ps, 60 and 40 ps fail, 60 and 55 ps
            // pass.
            if (proposals[i].increase.m_delays[2] > -slack && proposals[i].increase.m_delays[3] > -slack) {
                chosen = i;
                break;
            }
        }
        if (abandoned) {
            all_fixed = false;
            continue;
        }
        if (chosen == proposals.size()) {
            holma_debug_printf("Suggested dangling wires are not sufficient fix hold. Trying anyway.");
            all_fixed = false;
            // With no sufficient proposal all are tried. The list must not be empty, which the
            // worker ensures by skipping empty ones.
            chosen = proposals.size() - 1;
        }
        int added = 0;
        // Proposals before the chosen one are added too. Wires already routed, in another region
        // or over the fanout limit are passed over, so added can stay 0.
        for (std::size_t i = 0; i <= chosen; ++i) {
            const std::uint32_t parent_gid = hop_gid(proposals[i].hop);
            const std::uint32_t gid = proposals[i].gid;
            if (id_map.count(gid) != 0) continue;
            if (same_region && !same_region(parent_gid, gid)) continue;
            const KRB_RE_ROUTING_NODE parent = id_map.at(parent_gid);
            const KRB_RE_ROUTING_NODE grandparent = routing->get_parent(parent);
            // True when the parent is the root or its direct child; one level further down it is
            // false.
            const bool near_root = !grandparent.is_valid() || !routing->get_parent(grandparent).is_valid();
            // A negative limit means none; at 4, a parent with 4 children takes no more.
            const int limit = fanout_limit ? fanout_limit(parent_gid, near_root) : -1;
            if (limit >= 0 && static_cast<int>(routing->get_children(parent).size()) >= limit) {
                holma_debug_printf("Seeing fanout limit of %d for node id %u", limit, parent_gid);
                continue;
            }
            const KRB_RE_ROUTING_NODE made = editor->append_child(parent, route_graph_node(gid));
            added_per_owner[owner_id].push_back(gid);
            if (driver != nullptr &&
                std::find(touched_sources.begin(), touched_sources.end(), driver->get_id()) == touched_sources.end())
                touched_sources.push_back(driver->get_id());
            id_map.emplace(gid, made);
            ++added;
        }
        holma_debug_printf("Added %d wires to fix this failure.", added);
        corner_total += added;
    }
    return corner_total;
}

// Works through the corners from start, at most half the list per call, and calls itself for the
// next stretch while wires are still being added. With list_size 6 the first call covers 0 to 2;
// if a wire was added, the next covers 3 to 5 and the list is used up.
void HOLMA_HOLD_FIX_PASSES::run(std::size_t list_size, std::size_t start)
{
    const std::size_t s = list_size;
    std::size_t end = std::min(start + s / 2, s);
    std::size_t next = start;
    int total = 0;
    bool stop = false;
    bool first = true;
    if (!serialized && window) window(start, end);
    for (std::size_t i = start; i < end; ++i) {
        const int added = corner(i, first, stop);
        holma_debug_printf("Added %d wires to fix this corner.", added);
        total += added;
        next = i + 1;
        first = false;
        if (stop) break;
        // In serialized mode the first corner that adds wires ends the call: if corner 1 of 6
        // does, next is 2 and the following call covers 2 to 4.
        if (serialized && total != 0) {
            holma_debug_printf("Stop this round of hold parasitic fixing to save runtime from DAT on other corners.");
            break;
        }
        if (serialized && write_corner) write_corner(i, i == start);
    }
    if (!stop) end = std::min(next + s / 2, s);
    // A total of 1 or more means that a corner ran, so next has moved past start and the recursion
    // must end by the end of the list.
    const bool again = total >= 1 && !stop && next < end;
    // Called before the recursion, so the reports come in round order; the second argument is true
    // in the last round.
    if (end_of_call) end_of_call(total, !again);
    if (again) run(list_size, next);
}
