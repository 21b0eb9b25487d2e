/*
 * Routes between periphery and core by turning the search into a maximum-flow problem. A
 * best-first search from the sources records acceptable steps in a flow graph, nodes that cannot
 * reach the sink are pruned, the maximum flow picks paths that share no routing element, and the
 * surviving edges are read back as a forest. The stages share m_flow_graph and depend on their
 * order, since each works on what the previous one left. The solver interface supplies weights,
 * delays, limits and targets, and is told which elements a committed solution uses.
 */
#include "fitter/gande/gande_periph_to_core_routing_solver.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_default_c2p_solver.h"
#include "fitter_boxal/boxal_locked_constraint.h"
#include "h/fom_flow_network.h"
#include "vlg_kolv/kolv.h"
#include "vlg_molp/molp_route_graph.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>
#include <deque>
#include <set>

namespace {

constexpr const char* GPCRS_SOURCE = "fitter/gande/gande_periph_to_core_routing_solver";
// As a node value this marks flow nodes with no routing element behind them: the super source, the
// super sink and the entry nodes made in expand.
constexpr int GPCRS_INVALID_ID = FOM::INVALID_ID;

#define GPCRS_SOLVER_ASSERT(condition) GANDE_ASSERT(condition, GPCRS_SOURCE)

} // namespace

// ---- the device's routing graph -------------------------------------------

void GANDE_C2P_MOLP_GRAPH_VIEW::neighbours(int node, bool forward, std::vector<int>& out) const
{
    // Cleared before the early return, so a node without an element gives an empty list instead of
    // the previous contents.
    out.clear();
    const MOLP_ROUTE_ELEMENT* element = m_graph->get_molp_route_element(static_cast<std::uint32_t>(node));
    if (element == nullptr) return;
    if (forward) {
        const int count = m_graph->has_purely_redundant_edges() ? element->get_fanout_size_incl_purely_redundant_edges()
                                                                : element->get_fanout_size();
        // The mask drops the top bit of the stored id, so 0x80000005 gives node 5. The index stays
        // below the count chosen above, which covers the redundant edges only when the graph has
        // them.
        for (int i = 0; i < count; ++i)
            out.push_back(static_cast<int>(element->get_fanout_incl_purely_redundant_edges(i) & 0x7FFFFFFFu));
    } else {
        const auto last = m_graph->end_fanins(*element);
        for (auto it = m_graph->begin_fanins(*element); it != last; ++it)
            out.push_back(static_cast<int>(*it & 0x7FFFFFFFu));
    }
    // Late edges live in the route info, not in the graph, and are keyed by global id. They are
    // appended after the graph's own edges, and each is converted back to a plain node index.
    if (m_info == nullptr || !m_info->has_late_edges()) return;
    const MOLP_GID gid = molp_router_gid(static_cast<std::uint32_t>(node));
    const auto [first, last] = forward ? m_info->get_late_fanouts(gid) : m_info->get_late_fanins(gid);
    for (const MOLP_GID* at = first; at != last; ++at) out.push_back(static_cast<int>(molp_gid_index(*at)));
}

bool GANDE_C2P_MOLP_GRAPH_VIEW::describe(int node, GANDE_C2P_ELEMENT_DESC& desc) const
{
    // Negative ids are caught before the cast, which would turn -1 into 4294967295. On a false
    // return desc is left untouched.
    const MOLP_ROUTE_ELEMENT* element =
        node < 0 ? nullptr : m_graph->get_molp_route_element(static_cast<std::uint32_t>(node));
    if (element == nullptr) return false;
    desc.element_type = static_cast<int>(element->get_element_enum());
    desc.x = element->get_x();
    desc.y = element->get_y();
    desc.z = element->get_z();
    desc.index = element->get_index();
    desc.length = element->get_length();
    desc.metal_layer = element->get_metal_layer();
    desc.direction = element->get_direction();
    return true;
}

// ---- the run ----------------------------------------------------------------

GANDE_C2P_ROUTING_SOLVER::GANDE_C2P_ROUTING_SOLVER(const GANDE_C2P_ROUTE_GRAPH_VIEW* graph,
                                                   GANDE_C2P_SOLVER_IFACE* solver_iface,
                                                   const std::vector<int>& sources, std::vector<int>& unsolved_sources)
    : m_graph(graph), m_solver_iface(solver_iface), m_sources(sources), m_unsolved_sources(unsolved_sources)
{
}

// Meant for one call per object: the flow graph and the forest are added to and never cleared.
// Pruning comes before the flow so that the network holds only nodes with a way to the sink.
GANDE_C2P_FOREST GANDE_C2P_ROUTING_SOLVER::solve()
{
    build_flow_graph();
    remove_dead_nodes();
    solve_max_flow();
    extract_solution();
    return m_forest;
}

void GANDE_C2P_ROUTING_SOLVER::build_flow_graph()
{
    m_super_source_id = m_flow_graph.add_node(GPCRS_INVALID_ID);
    m_super_sink_id = m_flow_graph.add_node(GPCRS_INVALID_ID);

    VEK_HASH_LITE<int, int> flow_graph_lookup;
    VEK_HASH_LITE<int, PATH_RECORD> path_records;
    std::vector<Q_DATA> queue;
    // Smallest weight first, then the smaller max delay, then the smaller
    // min delay.
    const auto later = [](const Q_DATA& a, const Q_DATA& b) {
        // The standard heap keeps its greatest element in front, so the comparison is reversed: of
        // weights 3 and 5, the 3 is popped first. The comparison in expand must stay identical,
        // since both functions push into the same heap.
        if (a.weight != b.weight) return a.weight > b.weight;
        if (a.max_delay != b.max_delay) return a.max_delay > b.max_delay;
        return a.min_delay > b.min_delay;
    };

    for (const int molp_id : m_sources) {
        const int fg = m_flow_graph.add_node(molp_id);
        m_flow_graph.add_edge(m_super_source_id, fg, 0);
        // Asked before the weight: the weight lookup of an unusable node
        // would make it look usable.
        if (!m_solver_iface->is_usable(molp_id)) GANDE_INTERNAL_ERROR("m_solver_iface->is_usable(molp_id)", GPCRS_SOURCE);
        const int w = m_solver_iface->get_weight(molp_id);
        queue.push_back(Q_DATA{w, 0.0f, 0.0f, molp_id});
        std::push_heap(queue.begin(), queue.end(), later);
        // The -1 says that no node precedes a source; expand passes the node the step came from.
        m_solver_iface->add_root_sources(molp_id, -1);
        GPCRS_SOLVER_ASSERT(!m_solver_iface->is_used(molp_id));
        GPCRS_SOLVER_ASSERT(!m_solver_iface->is_suitable_target(molp_id));
        // A source listed twice gets two flow nodes, but the lookup keeps the first. Steps are
        // attached to that one, and the second, having no way out, is pruned later.
        if (!flow_graph_lookup.contains(molp_id)) {
            flow_graph_lookup.insert(molp_id, fg);
            path_records.insert(molp_id, PATH_RECORD{0.0f, 0.0f, w});
        }
    }

    const bool weight_mode = m_solver_iface->use_weights();
    while (!queue.empty()) {
        std::pop_heap(queue.begin(), queue.end(), later);
        const Q_DATA q = queue.back();
        queue.pop_back();
        // An entry over the limit is dropped when popped, not when pushed. With a maximum weight
        // of 10, an entry of 10 goes on and one of 11 stops; its flow node stays behind as a dead
        // end for remove_dead_nodes.
        if (weight_mode ? q.weight > m_solver_iface->get_max_weight()
                        : q.max_delay > m_solver_iface->get_max_delay())
            continue;
        const auto found = flow_graph_lookup.find(q.molp_id);
        if (found == flow_graph_lookup.end()) GANDE_INTERNAL_ERROR("flow_graph_lookup.exists(molp_id)", GPCRS_SOURCE);
        const int fg = found->second;
        // A target ends the search along its path: it is joined to the sink and not expanded.
        if (m_solver_iface->is_suitable_target(q.molp_id)) {
            // This holds because expand queues a target only when its weight lies within the
            // limits.
            if (weight_mode && q.weight < m_solver_iface->get_min_weight())
                GANDE_INTERNAL_ERROR("q_data.weight >= m_solver_iface->get_min_weight()", GPCRS_SOURCE);
            m_flow_graph.add_edge(fg, m_super_sink_id, 0);
            continue;
        }
        expand(q, flow_graph_lookup, path_records, queue);
    }
    gande_debug_printf("P2C: %d steps accepted, %d steps rejected", m_accepted_steps, m_rejected_steps);
}

void GANDE_C2P_ROUTING_SOLVER::expand(const Q_DATA& q, VEK_HASH_LITE<int, int>& flow_graph_lookup,
                                      VEK_HASH_LITE<int, PATH_RECORD>& path_records, std::vector<Q_DATA>& queue)
{
    const auto later = [](const Q_DATA& a, const Q_DATA& b) {
        if (a.weight != b.weight) return a.weight > b.weight;
        if (a.max_delay != b.max_delay) return a.max_delay > b.max_delay;
        return a.min_delay > b.min_delay;
    };
    // From periphery to core the search follows fanouts; otherwise it walks fanins backwards, from
    // the sources towards their drivers.
    const bool is_p2c = m_solver_iface->is_p2c();
    const bool weight_mode = m_solver_iface->use_weights();
    // The neighbour list is reused across expansions; take a copy so that
    // nothing below can change it under the loop.
    m_graph->neighbours(q.molp_id, is_p2c, m_neighbours);
    const std::vector<int> neighbours = m_neighbours;
    for (const int f : neighbours) {
        if (m_solver_iface->is_used(f) || !m_solver_iface->is_usable(f)) continue;
        const int fan_weight = m_solver_iface->get_weight(f);
        GANDE_C2P_DELAY step{0.0f, 0.0f};
        // Delays are asked in signal direction. In the backward search f drives the popped node,
        // hence the swapped arguments and the other query.
        if (!weight_mode)
            step = is_p2c ? m_solver_iface->get_delay_into(q.molp_id, f) : m_solver_iface->get_delay_out_of(f, q.molp_id);
        // The weight is charged for the node entered, so a path at 2 stepping onto a node of
        // weight 3 stands at 5. It is summed in delay mode too, because the heap order and the
        // check on recorded weights rely on it.
        const int new_weight = q.weight + fan_weight;
        const float new_max = q.max_delay + step.first;
        const float new_min = q.min_delay + step.second;

        const auto from = flow_graph_lookup.find(q.molp_id);
        if (from == flow_graph_lookup.end()) GANDE_INTERNAL_ERROR("flow_graph_lookup.exists(molp_id)", GPCRS_SOURCE);
        const int fg = from->second;
        const auto existing = flow_graph_lookup.find(f);
        const bool discovered = existing != flow_graph_lookup.end();
        const int existing_fg_id = discovered ? existing->second : GPCRS_INVALID_ID;

        m_solver_iface->add_root_sources(f, q.molp_id);

        bool accept = false;
        if (!m_solver_iface->is_suitable_target(f)) {
            // A new node that is not a target is taken without a limit check; the main loop
            // applies the limit when it is popped.
            if (!discovered) {
                accept = true;
            } else {
                const PATH_RECORD& prev = path_records.find(f)->second;
                // Nodes leave the heap in rising weight, so a later way into f cannot be lighter
                // than the recorded one: from nodes at 3 and then 4, an f of weight 2 is reached
                // at 5 and then 6. This needs weights that are not negative.
                if (!(prev.weight <= new_weight)) GANDE_INTERNAL_ERROR("prev_path_weight <= q_data.weight + fan_weight", GPCRS_SOURCE);
                // In weight mode only ties join, so whichever way in the flow picks, the path's
                // total stays the one that was checked: with 5 recorded, 5 joins and 7 does not.
                // In delay mode the new range must lie inside the recorded one: against 9 max and
                // 4 min, 8 and 5 pass while 10 and 5 fail.
                accept = weight_mode ? prev.weight == new_weight : (prev.max_delay >= new_max && prev.min_delay <= new_min);
            }
        } else if (weight_mode) {
            // Both limits are inclusive: for 4 to 8, weights 4 and 8 pass, 3 and 9 fail. Each way
            // into a target is judged by itself, since nothing is expanded beyond it. A target
            // refused here stays undiscovered and can still be reached by another path.
            accept = m_solver_iface->get_min_weight() <= new_weight && new_weight <= m_solver_iface->get_max_weight();
        } else {
            accept = new_max <= m_solver_iface->get_max_delay() && m_solver_iface->get_min_delay() <= new_min;
        }

        if (!accept) {
            ++m_rejected_steps;
            continue;
        }
        if (!discovered) {
            // Each element becomes two flow nodes, an entry e and the element x, joined by one
            // edge. All ways in end at e, so that edge lets just one path through: if A and B both
            // lead to f, only one of them can use it.
            const int e = m_flow_graph.add_node(GPCRS_INVALID_ID);
            const int x = m_flow_graph.add_node(f);
            m_flow_graph.add_edge(e, x, 0);
            m_flow_graph.add_edge(fg, e, 0);
            queue.push_back(Q_DATA{new_weight, new_min, new_max, f});
            std::push_heap(queue.begin(), queue.end(), later);
            flow_graph_lookup.insert(f, x);
            path_records.insert(f, PATH_RECORD{new_max, new_min, new_weight});
        } else {
            // The single edge into an element's node is what limits it to one path, so a second
            // one would break the rule that paths share no element.
            if (FOM::num_fanin(existing_fg_id, m_flow_graph) != 1)
                GANDE_INTERNAL_ERROR("FOM::num_fanin(existing_fg_id, m_flow_graph) == 1", GPCRS_SOURCE);
            // Following that edge back finds the entry node, where the additional way in is
            // attached.
            const int e = m_flow_graph.source(m_flow_graph.first_in_edge(existing_fg_id));
            // A source is fed by the super source: no path enters it.
            if (e != m_super_source_id) m_flow_graph.add_edge(fg, e, 0);
        }
        ++m_accepted_steps;
    }
}

void GANDE_C2P_ROUTING_SOLVER::remove_dead_nodes()
{
    // This is the range of ids, not a count of live nodes, so it can size an array indexed by node
    // id.
    const int n = m_flow_graph.get_num_node_ids();
    std::vector<bool> visited(std::size_t(n), false);
    std::deque<int> pending{m_super_sink_id};
    while (!pending.empty()) {
        const int node = pending.front();
        pending.pop_front();
        // A node can be queued by several successors before its first visit, so repeats are
        // skipped here.
        if (visited[std::size_t(node)]) continue;
        visited[std::size_t(node)] = true;
        for (int e = m_flow_graph.first_in_edge(node); e != -1; e = m_flow_graph.next_in_edge(e)) {
            const int s = m_flow_graph.source(e);
            if (!visited[std::size_t(s)]) pending.push_back(s);
        }
    }
    // Kept even when no target was reached, because the later stages still use its id.
    visited[std::size_t(m_super_source_id)] = true;
    // Only the way to the sink needs testing, as the nodes were all added outwards from the super
    // source.
    for (int node = 0; node < n; ++node) {
        if (visited[std::size_t(node)] || !m_flow_graph.is_valid_node_id(node)) continue;
        m_flow_graph.remove_node_edges(node);
        m_flow_graph.remove_node(node);
    }
}

int GANDE_C2P_ROUTING_SOLVER::solve_max_flow()
{
    // Indexed by edge id, so it is sized by the id range, which still counts edges removed by the
    // pruning.
    m_edge_flow.assign(std::size_t(m_flow_graph.get_num_edge_ids()), 0);
    FOM_FLOW_NETWORK<int, int> network(&m_flow_graph, m_super_source_id, m_super_sink_id, &m_edge_flow);
    const int total_flow = network.max_flow();
    if (m_flow_graph.is_finalized()) GANDE_INTERNAL_ERROR("!is_finalized()", GPCRS_SOURCE);
    // Dropping the edges without flow leaves only the chosen paths, which lets extract_solution
    // follow single edges without consulting the flow again.
    for (int e = 0; e < m_flow_graph.get_num_edge_ids(); ++e) {
        if (!m_flow_graph.is_valid_edge_id(e) || m_edge_flow[std::size_t(e)] != 0) continue;
        m_flow_graph.remove_edge(m_flow_graph.source(e), m_flow_graph.destination(e), e);
    }
    // Each edge at the super source carries one unit, so a flow of 3 must leave exactly 3 edges
    // here and 3 at the sink.
    if (FOM::num_fanout(m_super_source_id, m_flow_graph) != total_flow)
        GANDE_INTERNAL_ERROR("FOM::num_fanout(m_super_source_id, m_flow_graph) == total_flow", GPCRS_SOURCE);
    if (FOM::num_fanin(m_super_sink_id, m_flow_graph) != total_flow)
        GANDE_INTERNAL_ERROR("FOM::num_fanin(m_super_sink_id, m_flow_graph) == total_flow", GPCRS_SOURCE);
    return total_flow;
}

// Expects the nodes in signal order, driver first, so that the delay into each node can be asked
// from the one before it. In weight mode no delays are asked and the sums stay zero.
void GANDE_C2P_ROUTING_SOLVER::print_path_delays(int path, const std::vector<int>& signal_order)
{
    const bool is_p2c = m_solver_iface->is_p2c();
    const bool weight_mode = m_solver_iface->use_weights();
    float sum_max = 0.0f;
    float sum_min = 0.0f;
    // The first node has no predecessor, so its delay is asked with -1 as the driver.
    int previous = -1;
    for (std::size_t i = 0; i < signal_order.size(); ++i) {
        const int node = signal_order[i];
        GANDE_C2P_DELAY d{0.0f, 0.0f};
        if (!weight_mode) d = m_solver_iface->get_delay_into(previous, node);
        sum_max += d.first;
        sum_min += d.second;
        GANDE_C2P_ELEMENT_DESC desc;
        m_graph->describe(node, desc);
        if (i == 0) {
            if (is_p2c)
                gande_debug_printf("solution path %d starting from %d with delay %g(max) %g(min)", path, node,
                                   double(d.first), double(d.second));
            else
                gande_debug_printf("solution path %d starting from %d - %u with delay %g(max) %g(min)", path, node,
                                   m_solver_iface->get_route_element_id(desc), double(d.first), double(d.second));
        } else {
            const char* name = kolv_get_debug_string(static_cast<DEV_ELEMENT_ENUM>(desc.element_type));
            // Passing a null pointer to a %s format is undefined, so a missing name becomes an
            // empty string.
            if (name == nullptr) name = "";
            if (is_p2c)
                gande_debug_printf("path %d: %d - %s with delay %g(max) %g(min)", path, node, name, double(d.first),
                                   double(d.second));
            else
                gande_debug_printf("path %d: %d - %u - %s with delay %g(max) %g(min)", path, node,
                                   m_solver_iface->get_route_element_id(desc), name, double(d.first), double(d.second));
        }
        previous = node;
    }
    gande_debug_printf("path %d has path nominal delay %g(max) %g(min)", path, double(sum_max), double(sum_min));
}

void GANDE_C2P_ROUTING_SOLVER::extract_solution()
{
    const int k = FOM::num_fanout(m_super_source_id, m_flow_graph);
    // The forest is built either way; this only decides whether its elements are marked used. With
    // 4 sources and 3 paths they are marked only if partial solutions may be committed.
    const bool commit = k >= static_cast<int>(m_sources.size()) || m_solver_iface->commit_partial_solution();
    const bool is_p2c = m_solver_iface->is_p2c();
    std::set<int> solved;
    int path = 0;
    std::vector<int> chain;

    if (!is_p2c) {
        // Each edge into the sink is one path. It is walked backwards through the flow graph from
        // the target, which becomes the tree's root, until the super source shows that the source
        // has been reached.
        for (int se = m_flow_graph.first_in_edge(m_super_sink_id); se != -1; se = m_flow_graph.next_in_edge(se), ++path) {
            int fg_id = m_flow_graph.source(se);
            const int molp_id = m_flow_graph.value(fg_id);
            if (molp_id == GPCRS_INVALID_ID) GANDE_INTERNAL_ERROR("molp_id != FOM::INVALID_ID", GPCRS_SOURCE);
            int tree_node = m_forest.append_root(molp_id);
            if (commit) m_solver_iface->set_used(molp_id);
            chain.assign(1, molp_id);
            for (;;) {
                // After the edges without flow are gone, a node on a path has exactly one way in;
                // more would mean two paths share it.
                if (FOM::num_fanin(fg_id, m_flow_graph) != 1)
                    GANDE_INTERNAL_ERROR("FOM::num_fanin(fg_id, m_flow_graph) == 1", GPCRS_SOURCE);
                const int previous = m_flow_graph.source(m_flow_graph.first_in_edge(fg_id));
                if (previous == m_super_source_id) {
                    solved.insert(m_flow_graph.value(fg_id));
                    break;
                }
                fg_id = previous;
                const int value = m_flow_graph.value(fg_id);
                // Entry nodes carry no element, so they are stepped over without adding anything
                // to the tree.
                if (value == GPCRS_INVALID_ID) continue;
                // A node fed directly by the super source is the source itself. It joins the tree
                // but is not marked used, just as the other direction leaves its sources unmarked.
                const bool fed_by_super_source =
                    FOM::num_fanin(fg_id, m_flow_graph) == 1 &&
                    m_flow_graph.source(m_flow_graph.first_in_edge(fg_id)) == m_super_source_id;
                if (commit && !fed_by_super_source) m_solver_iface->set_used(value);
                tree_node = m_forest.append_child(tree_node, value);
                chain.push_back(value);
            }
            // The chain runs from the target (the driver) to the source.
            print_path_delays(path, chain);
        }
        gande_debug_printf("P2C: successfully optimized %d c2p paths", path);
    } else {
        // Here each path is walked forwards from its source, so the source is the tree's root and
        // the chain is already in signal order.
        for (int se = m_flow_graph.first_out_edge(m_super_source_id); se != -1;
             se = m_flow_graph.next_out_edge(se), ++path) {
            int fg_id = m_flow_graph.destination(se);
            const int molp_id = m_flow_graph.value(fg_id);
            solved.insert(molp_id);
            int tree_node = m_forest.append_root(molp_id);
            chain.assign(1, molp_id);
            for (;;) {
                // The mirror of the backward walk: one unit enters the node, so exactly one edge
                // may leave it.
                if (FOM::num_fanout(fg_id, m_flow_graph) != 1)
                    GANDE_INTERNAL_ERROR("FOM::num_fanout(fg_id, m_flow_graph) == 1", GPCRS_SOURCE);
                fg_id = m_flow_graph.destination(m_flow_graph.first_out_edge(fg_id));
                if (fg_id == m_super_sink_id) break;
                const int value = m_flow_graph.value(fg_id);
                if (value == GPCRS_INVALID_ID) continue;
                if (commit) m_solver_iface->set_used(value);
                tree_node = m_forest.append_child(tree_node, value);
                chain.push_back(value);
            }
            print_path_delays(path, chain);
        }
        gande_debug_printf("P2C: successfully optimized %d p2c paths", path);
    }

    // The set removes repeated sources and gives the sorted order that std::set_difference
    // requires. Sources 7, 3, 7 with 3 solved append a single 7; the caller's list is added to,
    // not cleared.
    const std::set<int> distinct(m_sources.begin(), m_sources.end());
    std::set_difference(distinct.begin(), distinct.end(), solved.begin(), solved.end(),
                        std::back_inserter(m_unsolved_sources));
}

// ---- the entry ---------------------------------------------------------------

GANDE_C2P_FOREST gande_solve_c2p_routing_problem(
    GANDE_ENV* env, const DEV_DEVICE* device, VEK_HASH_LITE<int, KRB_ATOM_NODE*> periphery_node_id_to_core_atom,
    const GOU_TIMING_MODEL* timing_model, float hold_scaling_ratio, const std::vector<int>& sources, int min_weight,
    int max_weight, float min_delay, float max_delay, std::tuple<int, int, int> target_location,
    std::shared_ptr<BOXAL_LOCKED_CONSTRAINT> region, bool is_p2c, bool use_weights, bool commit_partial_solution,
    VEK_HASH_LITE<int, bool>& used, GANDE_C2P_LAB_ATOMS& lab_atoms, GANDE_C2P_METADATA_CACHE& metadata,
    std::unordered_map<int, int>& weights, std::vector<int>& unsolved_sources)
{
    // Printed before the solver is built, because the region pointer is moved into it and is null
    // afterwards.
    if (region)
        gande_debug_printf("the region constraint in gande is (%d, %d) to (%d, %d)", region->get_xmin(), region->get_ymin(),
                           region->get_xmax(), region->get_ymax());
    // The solver is given the address of the by-value atom map, which lives until this function
    // returns, and so long enough for the run.
    GANDE_DEFAULT_C2P_SOLVER solver(env, device, &periphery_node_id_to_core_atom, timing_model, hold_scaling_ratio,
                                    min_weight, max_weight, min_delay, max_delay, target_location, std::move(region),
                                    is_p2c, use_weights, commit_partial_solution, used, lab_atoms, metadata, weights);
    GANDE_C2P_MOLP_GRAPH_VIEW view(solver.get_route_graph(), solver.get_route_info());
    // The run keeps pointers to the view and the solver, so both are declared before it and
    // outlive it; the forest is returned by value.
    GANDE_C2P_ROUTING_SOLVER run(&view, &solver, sources, unsolved_sources);
    return run.solve();
}

#undef GPCRS_SOLVER_ASSERT
