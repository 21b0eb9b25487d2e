#include "vrl_muv/muv_accessories.h"

#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace {

std::unique_ptr<MUV_ACCESSORIES> s_accessories;
std::unique_ptr<MUV_ATOM_NETLIST_TAINT_MANAGER> s_taint_manager;

int edge_delay(const ROZ_EDGE* edge, bool hold)
{
    int delays[4];
    edge->get_4_delays(delays);
    return hold ? std::min(delays[2], delays[3]) : std::max(delays[0], delays[1]);
}

int clamp_slack(std::int64_t slack)
{
    constexpr std::int64_t lowest = static_cast<std::int64_t>(ROZ_ILLEGAL_DELAY) + 1;
    constexpr std::int64_t highest = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(slack, lowest, highest));
}

float slack_ratio(int slack, int period)
{
    if (slack <= 0) return 0.0f;
    if (period <= 0) return 1.0f;
    return static_cast<float>(static_cast<double>(slack) / period);
}

} // namespace

ROZ_NETLIST* MUV_ACCESSORIES::get_timing_netlist() const
{
    if (m_netlist == nullptr) return nullptr;
    const ROZ_MANAGER* manager = ROZ_MANAGER::get();
    if (manager->get_roz_netlist() != m_netlist || manager->get_roz_netlist_generation() != m_netlist_generation)
        return nullptr;
    return m_netlist;
}

void MUV_ACCESSORIES::attach(ROZ_NETLIST* netlist, const MUV_DEFAULT_CONSTRAINTS& constraints)
{
    m_netlist = netlist;
    m_netlist_generation = ROZ_MANAGER::get()->get_roz_netlist_generation();
    m_constraints = constraints;
    ++m_num_builds;
}

void MUV_ACCESSORIES::forget_analysis_results()
{
    m_figure_of_merit = 0;
    ROZ_NETLIST* netlist = get_timing_netlist();
    if (netlist == nullptr) return;
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        if (ROZ_EDGE* edge = netlist->get_edge(id)) {
            edge->set_wc_slack(ROZ_ILLEGAL_DELAY);
            edge->set_slack_ratio(1.0f);
        }
    }
}

bool MUV_ACCESSORIES::build_timing_view(CMP_FACADE*, KRB_ATOM_NETLIST*, const MUV_DEFAULT_CONSTRAINTS& constraints,
                                        int, bool clear_edge_delays)
{
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    if (netlist == nullptr) {
        m_netlist = nullptr;
        m_figure_of_merit = 0;
        return false;
    }
    attach(netlist, constraints);
    forget_analysis_results();
    if (clear_edge_delays) {
        const int zero[4] = {0, 0, 0, 0};
        for (std::size_t id = 0; id < netlist->get_num_edges(); ++id)
            if (ROZ_EDGE* edge = netlist->get_edge(id)) edge->set_4_delays(zero);
    }
    return true;
}

bool MUV_ACCESSORIES::build_timing_view_incrementally(CMP_FACADE* cmp, KRB_ATOM_NETLIST* atoms,
                                                      const std::vector<int>&, bool, bool, bool,
                                                      const MUV_DEFAULT_CONSTRAINTS& constraints, int reserved)
{
    if (get_timing_netlist() == nullptr) return build_timing_view(cmp, atoms, constraints, reserved, false);
    // The view reads the database's netlist directly, so the edges rebuilt
    // for the tainted atoms are part of it already; new edges carry no
    // analysis result until the next analysis.
    attach(m_netlist, constraints);
    return true;
}

void MUV_ACCESSORIES::delete_analysis_nodes()
{
    forget_analysis_results();
    m_netlist = nullptr;
}

void MUV_ACCESSORIES::reset_analysis_nodes() { forget_analysis_results(); }

void MUV_ACCESSORIES::run_timing_analysis(int min_analysis, bool, int, int)
{
    ROZ_NETLIST* netlist = get_timing_netlist();
    if (netlist == nullptr) return;
    const bool hold = min_analysis != 0;
    const int period = m_constraints.default_period_ps;

    std::vector<ROZ_EDGE*> loop_edges;
    const std::vector<ROZ_NODE*> order = netlist->get_topological_order(&loop_edges);
    std::vector<bool> is_loop_edge(netlist->get_num_edges(), false);
    for (const ROZ_EDGE* edge : loop_edges) is_loop_edge[edge->get_id()] = true;

    // Longest path into each node and onward from it, over the edges that
    // close no loop.
    std::vector<std::int64_t> arrival(netlist->get_num_nodes(), 0);
    std::vector<std::int64_t> onward(netlist->get_num_nodes(), 0);
    for (const ROZ_NODE* node : order)
        for (const ROZ_EDGE* edge : node->get_fanout_edges())
            if (!is_loop_edge[edge->get_id()]) {
                std::int64_t& at = arrival[edge->get_dst_node()->get_id()];
                at = std::max(at, arrival[node->get_id()] + edge_delay(edge, hold));
            }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        for (const ROZ_EDGE* edge : (*it)->get_fanout_edges())
            if (!is_loop_edge[edge->get_id()]) {
                std::int64_t& rest = onward[(*it)->get_id()];
                rest = std::max(rest, edge_delay(edge, hold) + onward[edge->get_dst_node()->get_id()]);
            }

    int worst = period;
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        ROZ_EDGE* edge = netlist->get_edge(id);
        if (edge == nullptr) continue;
        const std::int64_t path = arrival[edge->get_src_node()->get_id()] + edge_delay(edge, hold) +
                                  onward[edge->get_dst_node()->get_id()];
        const int slack = clamp_slack(static_cast<std::int64_t>(period) - path);
        edge->set_wc_slack(slack);
        edge->set_slack_ratio(slack_ratio(slack, period));
        worst = std::min(worst, slack);
    }
    m_figure_of_merit = worst;
}

int MUV_ACCESSORIES::get_previous_adjusted_skew(const ROZ_EDGE* edge) const
{
    return edge != nullptr ? edge->get_previous_adjusted_skew() : 0;
}

void MUV_ACCESSORIES::annotate_edge_delays(ROZ_EDGE* edge, int max_rise, int max_fall, int min_rise, int min_fall,
                                           bool)
{
    if (edge == nullptr) return;
    const int delays[4] = {max_rise, max_fall, min_rise, min_fall};
    edge->set_4_delays(delays);
}

void MUV_ACCESSORIES::annotate_edge_delay(ROZ_EDGE* edge, int max_delay, int min_delay)
{
    annotate_edge_delays(edge, max_delay, max_delay, min_delay, min_delay, true);
}

MUV_ACCESSORIES* muv_get_accessories()
{
    if (!s_accessories) s_accessories = std::make_unique<MUV_ACCESSORIES>();
    return s_accessories.get();
}

MUV_ATOM_NETLIST_TAINT_MANAGER* muv_get_atom_netlist_taint_manager()
{
    if (!s_taint_manager) s_taint_manager = std::make_unique<MUV_ATOM_NETLIST_TAINT_MANAGER>();
    return s_taint_manager.get();
}

void muv_reset()
{
    s_accessories.reset();
    s_taint_manager.reset();
}
