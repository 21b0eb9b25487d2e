// Reductions of the physical timing graph: parallel arcs, node elimination by
// series composition, the external pulse flow's nodes, dangling nodes and
// cascaded registers.
#include "vrl/dax/dax_physical_timing_graph.h"

#include "vrl/dax/dax_debug.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* DAX_PTG_REDUCE_SOURCE = "vrl/dax/dax_physical_timing_api";

// The arc types eliminate_node may join end to end into one longer arc. Constraint types are moved
// to another node instead, and ASYNC stops the reduction with an internal error.
bool dax_ptg_reduce_is_connection(int type)
{
    return type == KEVO_PHYSICAL_EDGE_TCO || type == KEVO_PHYSICAL_EDGE_TDQ || type == KEVO_PHYSICAL_EDGE_SYNC;
}

// These constraints keep two separate end nodes when eliminate_node moves them; other constraint
// types arriving at the node become a loop on its driver.
bool dax_ptg_reduce_is_register_constraint(int type)
{
    return type == KEVO_PHYSICAL_EDGE_TSU || type == KEVO_PHYSICAL_EDGE_RECOVERY;
}

[[noreturn]] void dax_ptg_reduce_unexpected(int type)
{
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, "Unexpected edge type: %s", DAX_ATOM_TIMING_ARC::type_name(type));
    DAX_INTERNAL_ERROR(buffer, DAX_PTG_REDUCE_SOURCE);
    // Tells the compiler that control ends here, so DAX_INTERNAL_ERROR must not return.
    __builtin_unreachable();
}

} // namespace

// The first arc met of each group with the same source, destination and type survives and takes in
// the corners of the others. With arcs 5, 8 and 9 alike, 5 absorbs 8 and 9, and both are skipped
// when the outer loop reaches them. Arcs of different types between the same nodes stay apart.
void DAX_PHYSICAL_TIMING_GRAPH::merge_parallel_arcs()
{
    VEK_HASH_SET_LITE<std::int32_t> doomed(48);
    for (std::int32_t e : edges()) {
        if (doomed.find(e) != doomed.end()) continue;
        const std::int32_t src = edge_src(e), dst = edge_dst(e);
        const int type = arc(e).get_type();
        for (std::int32_t other = first_edge_between(src, dst); other != NONE; other = next_edge_between(other)) {
            if (other == e || arc(other).get_type() != type) continue;
            if (doomed.find(other) != doomed.end()) continue;
            arc(e).merge_corners(arc(other));
            doomed.insert(other);
        }
    }
    // Removal waits until both walks are over, because next_edge_between still has to step on from
    // an arc that was just merged.
    std::vector<std::int32_t> order(doomed.begin(), doomed.end());
    for (std::int32_t e : order) remove_edge(e);
}

// Replaces n by direct arcs between its neighbours, one for each in/out pair that can be composed,
// so up to fanin times fanout new arcs. Constraints that end at n are instead moved back along the
// arcs driving n. Pairs that match no case leave nothing behind.
void DAX_PHYSICAL_TIMING_GRAPH::eliminate_node(std::int32_t n)
{
    const bool miradonte = is_miradonte();
    // Both lists are copies, so arcs added during composition are not visited.
    const std::vector<std::int32_t> ins = fanin(n);
    const std::vector<std::int32_t> outs = fanout(n);
    for (std::int32_t a_edge : ins) {
        // Copied because it is used again after add_or_merge_arc has changed the graph.
        const DAX_ATOM_TIMING_ARC a_arc = arc(a_edge);
        const std::int32_t s = edge_src(a_edge);
        const int a = a_arc.get_type();
        if (a == KEVO_PHYSICAL_EDGE_ASYNC) dax_ptg_reduce_unexpected(a);
        if (kevo_edge_type_is_constraint(a)) {
            for (std::int32_t i_edge : ins) {
                const int i = arc(i_edge).get_type();
                if (i != KEVO_PHYSICAL_EDGE_TCO && i != KEVO_PHYSICAL_EDGE_SYNC) continue;
                const std::int32_t l = edge_src(i_edge);
                if (dax_ptg_reduce_is_register_constraint(a)) {
                    // The constraint s to n becomes s to l, where l drives n. The arc l to n is
                    // turned round and a_arc put in front, giving s to n to l; the type is set to
                    // the constraint's own.
                    DAX_ATOM_TIMING_ARC composed = arc(i_edge);
                    composed.set_type(a);
                    composed.reverse();
                    composed.prepend(a_arc);
                    add_or_merge_arc(s, l, composed);
                } else {
                    // Any other constraint ends up as a loop on l, adjusted by the arc from l to
                    // n.
                    DAX_ATOM_TIMING_ARC loop = a_arc;
                    loop.absorb_clock_fanout(arc(i_edge), miradonte);
                    add_or_merge_triggered_arc(l, l, loop);
                }
            }
            // A constraint ending at n is finished here and must not be joined with the arcs
            // leaving n.
            continue;
        }
        for (std::int32_t o_edge : outs) {
            const DAX_ATOM_TIMING_ARC& o_arc = arc(o_edge);
            const int o = o_arc.get_type();
            const std::int32_t d = edge_dst(o_edge);
            if (o == KEVO_PHYSICAL_EDGE_ASYNC) dax_ptg_reduce_unexpected(o);
            // A loop on n is also in the fanin list, where the constraint branch above moves it to
            // the drivers.
            if (kevo_edge_type_is_self_feeding_constraint(o)) continue;
            // Without this test the pair would pass the type choice below as a TCO arc from s to
            // d.
            if (a == KEVO_PHYSICAL_EDGE_TCO && o == KEVO_PHYSICAL_EDGE_TDQ) continue;
            if (dax_ptg_reduce_is_register_constraint(o)) {
                DAX_ATOM_TIMING_ARC constraint = o_arc;
                constraint.absorb_clock_fanout(a_arc, miradonte);
                add_or_merge_arc(s, d, constraint);
            } else if (dax_ptg_reduce_is_connection(o)) {
                DAX_ATOM_TIMING_ARC path = a_arc;
                // TCO outranks TDQ, which outranks SYNC: SYNC followed by TDQ gives TDQ, and only
                // SYNC followed by SYNC stays SYNC.
                const int type = a == KEVO_PHYSICAL_EDGE_TCO || o == KEVO_PHYSICAL_EDGE_TCO   ? KEVO_PHYSICAL_EDGE_TCO
                                 : a == KEVO_PHYSICAL_EDGE_TDQ || o == KEVO_PHYSICAL_EDGE_TDQ ? KEVO_PHYSICAL_EDGE_TDQ
                                                                                              : KEVO_PHYSICAL_EDGE_SYNC;
                path.set_type(type);
                path.append(o_arc);
                add_or_merge_arc(s, d, path);
            }
        }
    }
    // Last, since the loops above read the arcs of n.
    remove_node(n);
}

// Pulse nodes with fanin are eliminated by composition. Those without have nothing to compose
// with, so their SYNC arcs are folded into the arcs one step further on before the node goes.
void DAX_PHYSICAL_TIMING_GRAPH::reduce_pulse_nodes()
{
    std::vector<std::int32_t> sources;
    std::vector<std::pair<std::int32_t, std::size_t>> inner;
    for (std::int32_t n : m_pulse_nodes) {
        if (!is_live_node(n)) continue;
        const std::size_t ins = fanin_size(n);
        if (ins == 0) sources.push_back(n);
        else inner.emplace_back(n, ins * fanout_size(n));
    }
    // Smallest fanin times fanout first, which keeps down the arcs created: a node with 1 in and 4
    // out (4) goes before one with 2 in and 3 out (6). The products are taken once and not updated
    // as neighbours disappear.
    std::stable_sort(inner.begin(), inner.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
    for (const auto& [n, product] : inner)
        if (is_live_node(n)) eliminate_node(n);

    const bool miradonte = is_miradonte();
    for (std::int32_t p : sources) {
        if (!is_live_node(p)) continue;
        for (std::int32_t g : fanout(p)) {
            if (arc(g).get_type() != KEVO_PHYSICAL_EDGE_SYNC) continue;
            const DAX_ATOM_TIMING_ARC pulse = arc(g);
            for (std::int32_t h : fanout(edge_dst(g))) {
                // A reference, so the arc is changed in place. Types matching neither test below,
                // such as TDQ, keep their delays.
                DAX_ATOM_TIMING_ARC& target = arc(h);
                const int type = target.get_type();
                if (type == KEVO_PHYSICAL_EDGE_TCO || type == KEVO_PHYSICAL_EDGE_SYNC) target.prepend(pulse);
                else if (kevo_edge_type_is_constraint(type)) target.absorb_clock_fanout(pulse, miradonte);
            }
        }
        remove_node(p);
    }
    // The nodes are gone; a later node that reuses one of their slots is no
    // pulse node.
    m_pulse_nodes = VEK_HASH_SET_LITE<std::int32_t>(48);
}

// Works backwards from nodes without fanout: removing one can leave its drivers without fanout,
// and these are queued in turn. Kept nodes and nodes touching a constraint arc stay.
void DAX_PHYSICAL_TIMING_GRAPH::remove_dangling_nodes()
{
    std::deque<std::int32_t> work;
    for (std::int32_t n : nodes())
        if (!has_fanout(n) && !is_node_kept(n) && !touches_constraint_arc(n)) work.push_back(n);
    while (!work.empty()) {
        const std::int32_t n = work.front();
        work.pop_front();
        if (!is_live_node(n)) continue;
        for_each_fanin(n, [&](std::int32_t e) {
            const std::int32_t f = edge_src(e);
            if (f == n) return;
            const std::size_t outs = fanout_size(f);
            if (outs == 0) DAX_INTERNAL_ERROR("FOM::has_fanout(fanin_node_id, m_graph)", DAX_PTG_REDUCE_SOURCE);
            // n is still in the graph, so a count of 1 means that the arc to n is the last one and
            // f will dangle once n is removed.
            if (outs == 1 && !is_node_kept(f) && !touches_constraint_arc(f)) work.push_back(f);
        });
        remove_node(n);
    }
}

// Where one register constraint, a to w, is followed by another leaving w, puts a named register
// node between them. The first constraint is replaced by a clock-to-output arc from w and a data
// arc from a, both ending at the new node.
void DAX_PHYSICAL_TIMING_GRAPH::restore_cascaded_registers()
{
    // Collected beforehand because the loop below adds and removes arcs.
    std::vector<std::int32_t> constraints;
    for (std::int32_t e : edges())
        if (dax_ptg_reduce_is_register_constraint(arc(e).get_type()) &&
            (arc(e).get_flags() & DAX_ATOM_TIMING_ARC::FLAG_REGISTER_MAP) == 0)
            constraints.push_back(e);
    for (auto it = constraints.rbegin(); it != constraints.rend(); ++it) {
        const std::int32_t r = *it;
        if (!is_live_edge(r)) continue;
        const DAX_ATOM_TIMING_ARC r_arc = arc(r);
        if (!(r_arc.size() > 0)) DAX_INTERNAL_ERROR("i < m_corners.size()", DAX_PTG_REDUCE_SOURCE);
        const DAX_TRANSITION_DELAYS& d = r_arc.corner(0);
        using D = DAX_TRANSITION_DELAYS;
        // Only corner 0 is examined, and the second letter decides: RR and FR count as rising, RF
        // and FF as falling. An arc with legal delays of both kinds is left alone; one with none
        // goes on as not rising.
        const bool rising = D::is_legal(d[D::MIN_RR]) || D::is_legal(d[D::MAX_RR]) || D::is_legal(d[D::MIN_FR]) ||
                            D::is_legal(d[D::MAX_FR]);
        const bool falling = D::is_legal(d[D::MIN_RF]) || D::is_legal(d[D::MAX_RF]) || D::is_legal(d[D::MIN_FF]) ||
                             D::is_legal(d[D::MAX_FF]);
        if (rising && falling) continue;
        const std::int32_t a = edge_src(r), w = edge_dst(r);
        std::int32_t q = NONE;
        for (std::int32_t e : fanout(w))
            if (dax_ptg_reduce_is_register_constraint(arc(e).get_type()) &&
                (arc(e).get_flags() & DAX_ATOM_TIMING_ARC::FLAG_REGISTER_MAP) == 0) {
                q = e;
                break;
            }
        if (q == NONE) continue;
        const DAX_ATOM_TIMING_ARC q_arc = arc(q);
        if (!(q_arc.has_reg_name() && r_arc.has_reg_name()))
            DAX_INTERNAL_ERROR("fanout_arc.has_reg_name() && arc.has_reg_name()", DAX_PTG_REDUCE_SOURCE);
        // Second constraint first: names "b" for q and "a" for r give "inter_reg-b-a".
        const std::string name = "inter_reg-" + q_arc.get_name() + "-" + r_arc.get_name();
        const std::int32_t reg = add_named_node(name, node(w).get_atom());

        DAX_ATOM_TIMING_ARC clock_to_output;
        clock_to_output.resize_corners(q_arc.size());
        clock_to_output.set_type(KEVO_PHYSICAL_EDGE_TCO);
        clock_to_output.set_clock_to_output_register(!rising, q_arc.get_instance_name(), q_arc.get_symbol());
        DAX_ATOM_TIMING_ARC data = r_arc;
        data.legalize(name);
        add_arc(w, reg, clock_to_output);
        add_arc(a, reg, data);
        remove_edge(r);
    }
}
