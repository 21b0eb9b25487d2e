// Clean-up passes of the physical timing graph: opposite arcs of one net,
// pulse-width arcs along clock paths, compression of internal nodes,
// constraints moved onto mapped clock inputs, trigger edges of self-feeding
// constraints and stray self-feeding arcs.
#include "vrl/dax/dax_physical_timing_graph.h"

#include "db_hep/hep_atom_util.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vrl/dax/dax_debug.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Rewrites the loaded timing graph in place through passes that share its nodes, its arcs and the
// pulse table m_pulses. Pulse spreading follows SYNC arcs, so it has to run while the nodes along
// the clock path still exist, before compression. Moving constraints can create new self loops on
// mapped inputs, which the trigger check then compares with the register constraints leaving the
// same node. The stray-arc pass comes last because it copies register names from those
// constraints.
constexpr const char* DAX_PTG_CLEANUP_SOURCE = "vrl/dax/dax_physical_timing_api";

// Narrower than kevo_edge_type_is_constraint: only the TSU and RECOVERY types count, so
// self-feeding constraints never match here.
bool dax_ptg_cleanup_is_register_constraint(int type)
{
    return type == KEVO_PHYSICAL_EDGE_TSU || type == KEVO_PHYSICAL_EDGE_RECOVERY;
}

// Whether two arcs carry the same delays in every corner.
bool dax_ptg_cleanup_same_delays(const DAX_ATOM_TIMING_ARC& a, const DAX_ATOM_TIMING_ARC& b)
{
    // Unequal corner counts mean different arcs, and the early return keeps the index below valid
    // for both.
    if (a.size() != b.size()) return false;
    for (std::size_t c = 0; c < a.size(); ++c)
        if (!(a.corner(c) == b.corner(c))) return false;
    return true;
}

} // namespace

// Fan-in is scanned only when the fan-out holds no constraint arc; a self loop is found from
// either side.
bool DAX_PHYSICAL_TIMING_GRAPH::touches_constraint_arc(std::int32_t n) const
{
    bool found = false;
    const auto check = [&](std::int32_t e) { found = found || kevo_edge_type_is_constraint(arc(e).get_type()); };
    for_each_fanout(n, check);
    if (!found) for_each_fanin(n, check);
    return found;
}

// Of two same-type arcs c -> d and d -> c on one net, at most one goes. The choice uses port
// classes first and fan-in shape second; a pair that neither rule decides stays whole.
void DAX_PHYSICAL_TIMING_GRAPH::remove_antiparallel_net_arcs()
{
    const VIRSK_TIMING_MODULES_INTERFACE* modules = get_modules();
    if (modules == nullptr) return;
    // Removal waits until the scan is over, so the fan-in and fan-out sizes tested below are those
    // of the untouched graph.
    std::vector<std::int32_t> marked;
    std::unordered_set<std::int32_t> is_marked;
    // One edge of an opposite pair at most: the pair's other edge may
    // already be marked from its own side.
    const auto mark = [&](std::int32_t edge, std::int32_t partner) {
        if (is_marked.count(partner) != 0 || !is_marked.insert(edge).second) return;
        marked.push_back(edge);
    };
    for (std::int32_t e : edges()) {
        const std::int32_t c = edge_src(e), d = edge_dst(e);
        if (c == d) continue;
        const std::int32_t r = find_edge(d, c, arc(e).get_type());
        if (r == NONE) continue;
        if (!modules->shares_same_net(node(c).m_virsk_port_id, node(d).m_virsk_port_id)) continue;
        const int g = get_port_class(c), f = get_port_class(d);
        // Class 0 at the start or class 1 at the end keeps e and drops the reverse arc. With c of
        // class 0 and d of class 2, d -> c is marked; when the loop later reaches d -> c itself,
        // the next branch asks for the same arc and mark ignores the repeat.
        if (g == 0 || f == 1) mark(r, e);
        else if (g == 1 || f == 0) mark(e, r);
        else if (fanin_size(c) == 1 && fanout_size(c) >= 2) mark(e, r);
    }
    for (std::int32_t e : marked)
        if (is_live_edge(e)) remove_edge(e);
}

// Works in two phases: a worklist spreads the pulse arcs over SYNC arcs until merging changes
// nothing more, then qualifying nodes get their pulse as a self loop.
void DAX_PHYSICAL_TIMING_GRAPH::propagate_pulses()
{
    std::deque<std::int32_t> queue;
    // Mirrors the content of queue, so a node waits there at most once however many predecessors
    // update it.
    std::unordered_set<std::int32_t> queued;
    // Entries of nodes removed since loading (dangling ones) spread nothing.
    for (const auto& entry : m_pulses) {
        if (!is_live_node(entry.first)) continue;
        queue.push_back(entry.first);
        queued.insert(entry.first);
    }
    while (!queue.empty()) {
        const std::int32_t i = queue.front();
        queue.pop_front();
        // Leaving the set on removal lets a later merge queue the node again.
        queued.erase(i);
        const auto found = m_pulses.find(i);
        if (found == m_pulses.end()) DAX_INTERNAL_ERROR("m_pulses.exists(src_port)", DAX_PTG_CLEANUP_SOURCE);
        // A copy, because the loop below inserts into m_pulses and may merge into its entries.
        const DAX_ATOM_TIMING_ARC pulse = found->second;
        for (std::int32_t e : fanout(i)) {
            if (arc(e).get_type() != KEVO_PHYSICAL_EDGE_SYNC) continue;
            const std::int32_t t = edge_dst(e);
            const auto target = m_pulses.find(t);
            bool changed = true;
            if (target != m_pulses.end()) {
                DAX_ATOM_TIMING_ARC& held = target->second;
                const DAX_ATOM_TIMING_ARC before = held;
                held.merge_corners(pulse);
                // Only a real change requeues the target. Without this test a cycle of SYNC arcs
                // would keep the queue filled for ever.
                changed = !dax_ptg_cleanup_same_delays(before, held);
            } else {
                m_pulses.insert(t, pulse);
            }
            // A node whose pulse arc grew after it left the queue passes the
            // merged arc on as well.
            if (changed && queued.insert(t).second) queue.push_back(t);
        }
    }

    const bool miradonte = is_miradonte();
    const auto is_utpl = [](const KRB_ATOM_NODE* atom) {
        return atom != nullptr && HEP_ATOM_UTIL::is_utpl_marked_reg(atom);
    };
    // The new self loops are collected first and added after the scan, so no fan-out list grows
    // while it is being examined.
    std::vector<std::pair<std::int32_t, DAX_ATOM_TIMING_ARC>> loops;
    for (const auto& [h, pulse] : m_pulses) {
        if (!is_live_node(h)) continue;
        bool attach = false;
        for (std::int32_t e : fanout(h)) {
            // A pulse is attached only where the node also drives a TSU or RECOVERY arc; other
            // nodes merely passed it along.
            if (!dax_ptg_cleanup_is_register_constraint(arc(e).get_type())) continue;
            if (miradonte) {
                attach = true;
            } else {
                // Outside miradonte the constrained atom must be a utpl register. If the end node
                // has no atom, the TCO arcs leaving the same clock node are searched for such a
                // register instead.
                const KRB_ATOM_NODE* atom = node(edge_dst(e)).get_atom();
                if (is_utpl(atom)) attach = true;
                else if (atom == nullptr)
                    for (std::int32_t t : fanout(h))
                        if (arc(t).get_type() == KEVO_PHYSICAL_EDGE_TCO && is_utpl(node(edge_dst(t)).get_atom()))
                            attach = true;
            }
            if (attach) break;
        }
        if (attach) loops.emplace_back(h, pulse);
    }
    for (const auto& [h, pulse] : loops) add_arc(h, h, pulse);
}

// Nodes that is_node_kept rejects are eliminated in order of fan-in times fan-out, the number of
// in-out pairs running through them. A node with 1 in and 3 out (3) goes before one with 2 in and
// 2 out (4), which holds back arc growth.
void DAX_PHYSICAL_TIMING_GRAPH::compress_internal_nodes()
{
    std::vector<std::pair<std::int32_t, std::size_t>> order;
    for (std::int32_t n : nodes())
        if (!is_node_kept(n)) order.emplace_back(n, fanin_size(n) * fanout_size(n));
    // The stable sort leaves ties in node order, so the result does not depend on the sort
    // implementation. Products are measured once and not updated as neighbours disappear.
    std::stable_sort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
    for (const auto& [n, product] : order)
        if (is_live_node(n)) eliminate_node(n);
}

// For an unmapped node a with a constraint a -> o and a SYNC arc a -> v to a mapped input v, the
// constraint becomes v -> o with the SYNC delay folded in. Several such inputs each receive a
// copy.
void DAX_PHYSICAL_TIMING_GRAPH::move_constraints_to_mapped_ports()
{
    for (std::int32_t a : nodes()) {
        if (get_mapping_count(a) != 0 || !has_fanout(a)) continue;
        std::vector<std::int32_t> self_loops, syncs;
        for (std::int32_t h : fanout(a)) {
            const int type = arc(h).get_type();
            if (!kevo_edge_type_is_constraint(type)) continue;
            const std::int32_t o = edge_dst(h);
            if (o == a) {
                // Self loops wait until the other constraints are done, because syncs is filled
                // only while those are moved.
                self_loops.push_back(h);
                continue;
            }
            bool moved = false;
            for (std::int32_t s : fanout(a)) {
                if (arc(s).get_type() != KEVO_PHYSICAL_EDGE_SYNC) continue;
                const std::int32_t v = edge_dst(s);
                if (get_mapping_count(v) == 0 || node(v).get_direction() != KEVO_PORT_DIRECTION_INPUT) continue;
                syncs.push_back(s);
                DAX_ATOM_TIMING_ARC copy = arc(h);
                copy.add_comb_arc_to_constraint(arc(s));
                add_or_merge_arc(v, o, copy);
                moved = true;
            }
            // The original goes only after at least one copy exists; with no mapped input the
            // constraint stays on a.
            if (moved) remove_edge(h);
        }
        for (std::int32_t p : self_loops) {
            if (!(edge_src(p) == a)) DAX_INTERNAL_ERROR("data_node == clk_node", DAX_PTG_CLEANUP_SOURCE);
            if (!kevo_edge_type_is_self_feeding_constraint(arc(p).get_type()))
                DAX_INTERNAL_ERROR("kevo_edge_type_is_self_feeding_constraint(edge_type)", DAX_PTG_CLEANUP_SOURCE);
            // Without a SYNC arc used above there is no new home for the loop, so it stays on a.
            if (syncs.empty()) continue;
            for (std::int32_t s : syncs) {
                const std::int32_t v = edge_dst(s);
                DAX_ATOM_TIMING_ARC copy = arc(p);
                // Both ends move to v, so the arc's node is renamed instead of a delay being
                // added.
                copy.add_change_node_arcs(port_name(v));
                add_or_merge_arc(v, v, copy);
            }
            remove_edge(p);
        }
    }
}

// Aligns each self-feeding constraint entering x with the first TSU or RECOVERY arc leaving x that
// triggers on a single edge. Where no such arc exists there is nothing to align with.
void DAX_PHYSICAL_TIMING_GRAPH::check_trigger_edges()
{
    const int both = DAX_TRANSITION_DELAYS::TRIGGER_BOTH;
    for (std::int32_t x : nodes()) {
        for (std::int32_t p : fanin(x)) {
            if (!kevo_edge_type_is_self_feeding_constraint(arc(p).get_type())) continue;
            std::int32_t q = NONE;
            for (std::int32_t e : fanout(x))
                if (dax_ptg_cleanup_is_register_constraint(arc(e).get_type()) && arc(e).get_trigger_edge() != both) {
                    q = e;
                    break;
                }
            if (q == NONE) continue;
            const int wanted = arc(q).get_trigger_edge();
            if (arc(p).get_trigger_edge() == wanted) continue;
            // Swapping the transitions is tried once; an arc that still disagrees afterwards
            // raises the internal error.
            arc(p).swap_transitions();
            if (arc(p).get_trigger_edge() == wanted) continue;
            char buffer[4096];
            std::snprintf(buffer, sizeof buffer, "arc %s -> %s is triggered on both edges but constraint arc is not",
                          node_label(edge_src(p)).c_str(), node_label(edge_dst(p)).c_str());
            DAX_INTERNAL_ERROR(buffer, DAX_PTG_CLEANUP_SOURCE);
        }
    }
}

// Self-feeding constraints must start and end on one node, so those with two different ends are
// removed. Remaining loops without a register name borrow one outside miradonte.
void DAX_PHYSICAL_TIMING_GRAPH::remove_stray_self_feeding_arcs()
{
    const bool miradonte = is_miradonte();
    for (std::int32_t e : edges()) {
        if (!kevo_edge_type_is_self_feeding_constraint(arc(e).get_type())) continue;
        const std::int32_t n = edge_src(e);
        if (n != edge_dst(e)) {
            remove_edge(e);
            continue;
        }
        if (miradonte || arc(e).has_reg_name()) continue;
        for (std::int32_t c : fanout(n)) {
            const DAX_ATOM_TIMING_ARC& named = arc(c);
            if (!dax_ptg_cleanup_is_register_constraint(named.get_type()) || !named.has_reg_name()) continue;
            const ZAL_INSTANCE_NAME* instance = named.get_instance_name();
            const BLIX symbol = named.get_symbol();
            // The first named TSU or RECOVERY arc of the node supplies instance and symbol; if
            // there is none, the loop stays unnamed.
            arc(e).set_register(instance, symbol);
            break;
        }
    }
}
