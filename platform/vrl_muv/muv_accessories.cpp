#include "vrl_muv/muv_accessories.h"

#include "kfm_msg/msg.h"
#include "kfm_msg/msg_debug.h"
#include "vrl_muv/muv_clock_util.h"

#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_pll_clock_info.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <string_view>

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

std::int64_t legal_or_zero(int value)
{
    return value == ROZ_ILLEGAL_DELAY ? 0 : value;
}

// A clock is named after its source node, without the terminal tail
// ("|o5[0]") of a terminal node: the source atom's name.
std::string clock_name_of(const std::string& node_name)
{
    const std::size_t bar = node_name.rfind('|');
    if (bar == std::string::npos || bar + 2 >= node_name.size() || node_name.back() != ']') return node_name;
    const char direction = node_name[bar + 1];
    if (direction != 'i' && direction != 'o') return node_name;
    const std::size_t open = node_name.find('[', bar);
    if (open == std::string::npos || open == bar + 2) return node_name;
    for (std::size_t i = bar + 2; i < node_name.size() - 1; ++i)
        if (i != open && !std::isdigit(static_cast<unsigned char>(node_name[i]))) return node_name;
    return node_name.substr(0, bar);
}

// A clock a PLL output gives: the clock whose network reaches the output
// (its master, -1 while none is known), the master's period times divide
// over multiply, and its edges later than the master's by its own phase
// (turns of its own period). The input period is the reference period the
// PLL was set up for (0 when unknown): the base where the master has no
// assigned period.
struct MUV_DERIVED_CLOCK {
    bool derived = false;
    int master = -1;
    std::int64_t multiply = 1;
    std::int64_t divide = 1;
    double phase = 0.0;
    std::int64_t input_period = 0;
};

// The setup relationship of two related clocks (edges at offset + n x
// period): the shortest time from a launch edge to a later capture edge.
std::int64_t setup_relationship(std::int64_t launch_period, std::int64_t launch_offset, std::int64_t capture_period,
                                std::int64_t capture_offset)
{
    const std::int64_t g = std::gcd(launch_period, capture_period);
    if (g <= 0) return capture_period;
    const std::int64_t d = ((capture_offset - launch_offset) % g + g) % g;
    return d == 0 ? g : d;
}

float slack_ratio(int slack, int period)
{
    if (slack <= 0) return 0.0f;
    if (period <= 0) return 1.0f;
    return static_cast<float>(static_cast<double>(slack) / period);
}

// The assigned periods by clock; false, with a user error naming the clock
// and the value, at the first bad one.
bool read_clock_periods(const MUV_DEFAULT_CONSTRAINTS& constraints, std::map<std::string, int>& periods)
{
    for (const MUV_CLOCK_PERIOD_ASSIGNMENT& assignment : constraints.clock_periods) {
        int ps = 0;
        if (!muv_parse_clock_period(assignment.value, ps)) {
            MSG_E msg;
            msg.fill_args("Clock %1!s! has the period \"%2!s!\": a clock period must be a positive number of "
                          "nanoseconds (or picoseconds with \"ps\")/EMUV_BAD_CLOCK_PERIOD",
                          assignment.clock, assignment.value);
            msg.set_id(MUV_ACCESSORIES::MSG_ID_BAD_CLOCK_PERIOD);
            msg.post();
            return false;
        }
        periods[assignment.clock] = ps;
    }
    return true;
}

} // namespace

bool muv_parse_clock_period(const std::string& text, int& period_ps)
{
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return false;
    std::string_view value(text.data() + begin, end - begin + 1);
    double scale = 1000.0; // ns
    if (value.size() > 2 && (value.substr(value.size() - 2) == "ns" || value.substr(value.size() - 2) == "ps")) {
        if (value.substr(value.size() - 2) == "ps") scale = 1.0;
        value.remove_suffix(2);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    }
    double number = 0.0;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc() || ptr != value.data() + value.size() || !std::isfinite(number)) return false;
    const double ps = std::round(number * scale);
    if (!(ps >= 1.0) || ps > 1e9) return false;
    period_ps = static_cast<int>(ps);
    return true;
}

ROZ_NETLIST* MUV_ACCESSORIES::get_timing_netlist() const
{
    if (m_netlist == nullptr) return nullptr;
    const ROZ_MANAGER* manager = ROZ_MANAGER::get();
    if (manager->get_roz_netlist() != m_netlist || manager->get_roz_netlist_generation() != m_netlist_generation)
        return nullptr;
    return m_netlist;
}

bool MUV_ACCESSORIES::has_view_moved_to_disk() const
{
    return ROZ_MANAGER::get()->is_roz_netlist_moved_to_disk(m_netlist, m_netlist_generation);
}

void MUV_ACCESSORIES::attach(ROZ_NETLIST* netlist, const MUV_DEFAULT_CONSTRAINTS& constraints,
                             std::map<std::string, int> assigned_periods)
{
    m_assigned_periods = std::move(assigned_periods);
    m_netlist = netlist;
    m_netlist_generation = ROZ_MANAGER::get()->get_roz_netlist_generation();
    m_constraints = constraints;
    ++m_num_builds;
}

void MUV_ACCESSORIES::forget_analysis_results()
{
    m_figure_of_merit = 0;
    m_figure_of_merit_period = 0;
    m_domain_results.clear();
    m_domain_slacks.clear();
    m_has_domain_slacks = false;
    m_worst_paths.clear();
    ROZ_NETLIST* netlist = get_timing_netlist();
    if (netlist == nullptr) return;
    for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
        if (ROZ_EDGE* edge = netlist->get_edge(id)) {
            edge->set_wc_slack(ROZ_ILLEGAL_DELAY);
            edge->set_slack_ratio(1.0f);
        }
    }
}

bool MUV_ACCESSORIES::build_timing_view(CMP_FACADE* cmp, KRB_ATOM_NETLIST*, const MUV_DEFAULT_CONSTRAINTS& constraints,
                                        int, bool clear_edge_delays)
{
    if (cmp != m_reported_loops_compile) {
        m_reported_loop_edges.clear();
        m_reported_loops_compile = cmp;
    }
    std::map<std::string, int> periods;
    if (!read_clock_periods(constraints, periods)) {
        m_netlist = nullptr;
        m_figure_of_merit = 0;
        return false;
    }
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    if (netlist == nullptr) {
        m_netlist = nullptr;
        m_figure_of_merit = 0;
        return false;
    }
    attach(netlist, constraints, std::move(periods));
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
    std::map<std::string, int> periods;
    if (!read_clock_periods(constraints, periods)) {
        m_netlist = nullptr;
        m_figure_of_merit = 0;
        return false;
    }
    // The view reads the database's netlist directly, so the edges rebuilt
    // for the tainted atoms are part of it already; new edges carry no
    // analysis result until the next analysis.
    attach(m_netlist, constraints, std::move(periods));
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
    const int default_period = m_constraints.default_period_ps > 0 ? m_constraints.default_period_ps : 1000;
    const std::size_t num_nodes = netlist->get_num_nodes();
    const std::size_t num_edges = netlist->get_num_edges();

    // The graph as flat arrays, read once from the netlist: every pass
    // below walks these instead of the nodes' and edges' objects.
    std::vector<const ROZ_NODE*> node_at(num_nodes, nullptr);
    std::vector<char> is_register(num_nodes, 0);
    std::vector<std::uint32_t> fanout_begin(num_nodes + 1, 0), fanin_begin(num_nodes + 1, 0);
    std::vector<std::uint32_t> fanout_edge, fanin_edge;
    fanout_edge.reserve(num_edges);
    fanin_edge.reserve(num_edges);
    for (std::size_t id = 0; id < num_nodes; ++id) {
        const ROZ_NODE* node = netlist->get_node(id);
        node_at[id] = node;
        if (node != nullptr) {
            is_register[id] = node->is_register_like() ? 1 : 0;
            for (const ROZ_EDGE* edge : node->get_fanout_edges())
                fanout_edge.push_back(static_cast<std::uint32_t>(edge->get_id()));
            for (const ROZ_EDGE* edge : node->get_fanin_edges())
                fanin_edge.push_back(static_cast<std::uint32_t>(edge->get_id()));
        }
        fanout_begin[id + 1] = static_cast<std::uint32_t>(fanout_edge.size());
        fanin_begin[id + 1] = static_cast<std::uint32_t>(fanin_edge.size());
    }

    std::vector<const ROZ_EDGE*> edge_at(num_edges, nullptr);
    std::vector<std::uint32_t> edge_src(num_edges, 0), edge_dst(num_edges, 0);
    std::vector<std::int64_t> edge_delay_of(num_edges, 0);
    std::vector<char> clock_input(num_edges, 0);
    for (std::size_t id = 0; id < num_edges; ++id) {
        const ROZ_EDGE* edge = netlist->get_edge(id);
        if (edge == nullptr) continue;
        edge_at[id] = edge;
        edge_src[id] = static_cast<std::uint32_t>(edge->get_src_node()->get_id());
        edge_dst[id] = static_cast<std::uint32_t>(edge->get_dst_node()->get_id());
        edge_delay_of[id] = static_cast<std::int64_t>(edge_delay(edge, hold));
        // A register's clock input: its fan-in group 0, or an edge flagged
        // as clock.
        clock_input[id] = is_register[edge_dst[id]] &&
                                  (edge->get_fanin_type() == 0 || (edge->get_flags() & ROZ_EDGE::FLAG_CLOCK) != 0)
                              ? 1
                              : 0;
    }

    // Clocks and their networks.
    std::vector<std::string> clock_names;
    std::vector<std::vector<const ROZ_NODE*>> clock_sources;
    if (const MUV_CLOCK_UTIL* util = muv_get_clock_util(); util != nullptr && !util->get_clock_ids().empty()) {
        for (int id : util->get_clock_ids()) {
            clock_names.push_back(util->get_clock_name(id));
            clock_sources.push_back(util->get_clock_roz_nodes(id));
        }
    } else {
        // Walk back from every register clock input to the nodes without
        // fan-in that drive it.
        std::vector<char> seen(num_nodes, 0);
        std::vector<const ROZ_NODE*> stack;
        for (std::size_t id = 0; id < num_edges; ++id) {
            if (clock_input[id] && !seen[edge_src[id]]) {
                seen[edge_src[id]] = 1;
                stack.push_back(node_at[edge_src[id]]);
            }
        }
        std::vector<const ROZ_NODE*> roots;
        while (!stack.empty()) {
            const ROZ_NODE* node = stack.back();
            stack.pop_back();
            if (node->get_fanin_edges().empty()) roots.push_back(node);
            for (const ROZ_EDGE* edge : node->get_fanin_edges())
                if (!seen[edge->get_src_node()->get_id()]) {
                    seen[edge->get_src_node()->get_id()] = 1;
                    stack.push_back(edge->get_src_node());
                }
        }
        std::sort(roots.begin(), roots.end(),
                  [](const ROZ_NODE* x, const ROZ_NODE* y) { return x->get_id() < y->get_id(); });
        for (const ROZ_NODE* root : roots) {
            clock_names.push_back(clock_name_of(root->get_string_name()));
            clock_sources.push_back({root});
        }
    }
    // A PLL output with a clock description is a clock of its own.
    std::vector<MUV_DERIVED_CLOCK> derived(clock_names.size());
    for (const auto& [node_id, infos] : netlist->get_pll_clock_info_manager().get_all()) {
        if (node_id >= num_nodes || node_at[node_id] == nullptr || infos.empty()) continue;
        const ROZ_PLL_CLOCK_INFO& info = infos.front();
        if (info.m_value_a <= 0 || info.m_value_b <= 0) continue;
        const std::string name =
            info.get_clock_name().empty() ? clock_name_of(node_at[node_id]->get_string_name()) : info.get_clock_name();
        if (std::find(clock_names.begin(), clock_names.end(), name) != clock_names.end()) continue;
        clock_names.push_back(name);
        clock_sources.push_back({node_at[node_id]});
        MUV_DERIVED_CLOCK clock;
        clock.derived = true;
        clock.multiply = info.m_value_a;
        clock.divide = info.m_value_b;
        clock.phase = std::isfinite(info.m_output_phase) ? info.m_output_phase - std::floor(info.m_output_phase) : 0.0;
        if (info.has_in_clk_period() && info.get_in_clk_period_ps() > 0) clock.input_period = info.get_in_clk_period_ps();
        derived.push_back(clock);
    }
    const std::size_t num_clocks = clock_names.size();

    // clock_of[node]: the clock whose network holds it (-1 none); the
    // first clock to reach a node keeps it, and no network passes the
    // source of another clock.
    std::vector<int> clock_of(num_nodes, -1);
    std::vector<std::vector<const ROZ_NODE*>> stacks(num_clocks);
    for (std::size_t k = 0; k < num_clocks; ++k)
        for (const ROZ_NODE* node : clock_sources[k])
            if (node != nullptr && node->get_netlist() == netlist && clock_of[node->get_id()] < 0) {
                clock_of[node->get_id()] = static_cast<int>(k);
                stacks[k].push_back(node);
            }
    for (std::size_t k = 0; k < num_clocks; ++k) {
        std::vector<const ROZ_NODE*>& stack = stacks[k];
        while (!stack.empty()) {
            const ROZ_NODE* node = stack.back();
            stack.pop_back();
            for (const ROZ_EDGE* edge : node->get_fanout_edges()) {
                const ROZ_NODE* dst = edge->get_dst_node();
                if (dst->is_register_like() || clock_of[dst->get_id()] >= 0) continue;
                clock_of[dst->get_id()] = static_cast<int>(k);
                stack.push_back(dst);
            }
        }
    }
    // Periods: an assigned one, else a PLL clock's from its master's, else
    // the default. root[k]: the clock k derives from at the end of its
    // chain of masters; clocks of one root are related.
    std::vector<std::int64_t> period(num_clocks + 1, default_period); // the last: port to port
    std::vector<std::int64_t> offset(num_clocks, 0);
    std::vector<std::size_t> root(num_clocks);
    std::vector<char> assigned(num_clocks, 0), settled(num_clocks, 0);
    for (std::size_t k = 0; k < num_clocks; ++k) {
        root[k] = k;
        const auto it = m_assigned_periods.find(clock_names[k]);
        if (it != m_assigned_periods.end()) {
            period[k] = it->second;
            assigned[k] = 1;
        }
        if (!derived[k].derived) {
            settled[k] = 1;
            continue;
        }
        for (const ROZ_NODE* source : clock_sources[k])
            for (const ROZ_EDGE* edge : source->get_fanin_edges()) {
                const int master = clock_of[edge->get_src_node()->get_id()];
                if (master >= 0 && static_cast<std::size_t>(master) != k && derived[k].master < 0)
                    derived[k].master = master;
            }
    }
    // Each pass settles the clocks whose masters are settled; a chain of
    // masters is at most num_clocks long.
    for (std::size_t pass = 0; pass < num_clocks; ++pass) {
        bool progress = false;
        for (std::size_t k = 0; k < num_clocks; ++k) {
            if (settled[k]) continue;
            const MUV_DERIVED_CLOCK& clock = derived[k];
            const std::size_t master = clock.master >= 0 ? static_cast<std::size_t>(clock.master) : k;
            if (master != k && !settled[master]) continue;
            if (master != k) root[k] = root[master];
            std::int64_t base = master != k && assigned[master] ? period[master] : clock.input_period;
            if (base <= 0) base = master != k ? period[master] : default_period;
            if (!assigned[k]) {
                const std::int64_t scaled = (base * clock.divide + clock.multiply / 2) / clock.multiply;
                period[k] = std::clamp<std::int64_t>(scaled, 1, std::numeric_limits<int>::max());
                assigned[k] = master != k && assigned[master];
            }
            offset[k] = (master != k ? offset[master] : 0) +
                        static_cast<std::int64_t>(std::llround(clock.phase * static_cast<double>(period[k])));
            settled[k] = 1;
            progress = true;
        }
        if (!progress) break;
    }
    m_clock_periods.clear();
    for (std::size_t k = 0; k < num_clocks; ++k) {
        m_clock_periods[clock_names[k]] = static_cast<int>(period[k]);
        if (derived[k].derived)
            msg_local_debug("MUV", 2, "Clock %s: period %d ps (x%d/%d of %s)", clock_names[k].c_str(),
                            static_cast<int>(period[k]), static_cast<int>(derived[k].multiply),
                            static_cast<int>(derived[k].divide),
                            derived[k].master >= 0 ? clock_names[static_cast<std::size_t>(derived[k].master)].c_str()
                                                   : "its reference");
        else
            msg_local_debug("MUV", 2, "Clock %s: period %d ps%s", clock_names[k].c_str(), static_cast<int>(period[k]),
                            assigned[k] ? "" : " (default)");
    }

    // The clock of each register: that of its clock input's network.
    std::vector<int> register_clock(num_nodes, -1);
    for (std::size_t id = 0; id < num_edges; ++id)
        if (clock_input[id] && register_clock[edge_dst[id]] < 0) register_clock[edge_dst[id]] = clock_of[edge_src[id]];

    // Data edges: out of no clock network and into no register clock
    // input. Edges into registers end paths; the others carry them on.
    const bool filtered = !m_node_filter.empty();
    auto in_filter = [&](std::size_t id) { return id < m_node_filter.size() && m_node_filter[id] != 0; };
    std::vector<char> data(num_edges, 0), carry(num_edges, 0);
    for (std::size_t id = 0; id < num_edges; ++id) {
        if (edge_at[id] == nullptr) continue;
        const std::size_t src = edge_src[id];
        const std::size_t dst = edge_dst[id];
        const bool is_data =
            (!filtered || (in_filter(src) && in_filter(dst))) && clock_of[src] < 0 && !clock_input[id];
        data[id] = is_data ? 1 : 0;
        carry[id] = is_data && !is_register[dst] ? 1 : 0;
    }

    // Order the nodes so that every carrying edge runs forward (Kahn's
    // walk); where a loop holds the walk up, break it at one edge.
    std::vector<std::size_t> pending(num_nodes, 0);
    std::vector<char> broken(num_edges, 0);
    std::vector<char> done(num_nodes, 0);
    std::vector<std::uint32_t> order;
    order.reserve(num_nodes);
    std::vector<std::uint32_t> ready;
    for (std::size_t id = 0; id < num_nodes; ++id) {
        if (node_at[id] == nullptr) continue;
        for (std::uint32_t i = fanin_begin[id]; i < fanin_begin[id + 1]; ++i)
            if (carry[fanin_edge[i]]) ++pending[id];
        if (pending[id] == 0) ready.push_back(static_cast<std::uint32_t>(id));
    }
    auto release = [&](std::uint32_t id) {
        done[id] = 1;
        order.push_back(id);
        for (std::uint32_t i = fanout_begin[id]; i < fanout_begin[id + 1]; ++i) {
            const std::uint32_t e = fanout_edge[i];
            if (carry[e] && !broken[e] && --pending[edge_dst[e]] == 0) ready.push_back(edge_dst[e]);
        }
    };
    m_num_broken_loop_edges = 0;
    // The waiting fan-in edge of a node left: a carrying edge, not broken,
    // from a node not yet ordered (none: num_edges).
    auto waiting_fanin = [&](std::size_t id) -> std::uint32_t {
        for (std::uint32_t i = fanin_begin[id]; i < fanin_begin[id + 1]; ++i) {
            const std::uint32_t e = fanin_edge[i];
            if (carry[e] && !broken[e] && !done[edge_src[e]]) return e;
        }
        return static_cast<std::uint32_t>(num_edges);
    };
    // Where the walk back from a stalled node last met each node: the
    // stall's number and the step.
    std::vector<std::uint32_t> met_at_stall(num_nodes, 0), met_at_step(num_nodes, 0);
    std::vector<std::uint32_t> walk_edges;
    std::uint32_t stalls = 0;
    std::size_t cursor = 0;
    for (;;) {
        while (!ready.empty()) {
            const std::uint32_t id = ready.back();
            ready.pop_back();
            release(id);
        }
        while (cursor < num_nodes && (node_at[cursor] == nullptr || done[cursor])) ++cursor;
        if (cursor == num_nodes) break;
        // Every node left waits on another one left, so walking back along
        // waiting fan-in edges from the lowest node left comes round to a
        // node it met before: the edges since then form a loop. The node
        // the walk started from may only lie behind the loop; the loop is
        // broken at one of its own edges.
        ++stalls;
        walk_edges.clear();
        std::size_t at = cursor;
        std::uint32_t loop_edge = static_cast<std::uint32_t>(num_edges);
        while (met_at_stall[at] != stalls) {
            met_at_stall[at] = stalls;
            met_at_step[at] = static_cast<std::uint32_t>(walk_edges.size());
            const std::uint32_t e = waiting_fanin(at);
            if (e == num_edges) break;
            walk_edges.push_back(e);
            at = edge_src[e];
        }
        if (met_at_stall[at] == stalls && met_at_step[at] < walk_edges.size()) {
            // Of the loop's edges, the one whose end names come first: the
            // same loop is broken at the same edge whatever the node ids of
            // the netlist it is found in.
            const auto names = [&](std::uint32_t e) {
                return std::pair<const std::string&, const std::string&>(edge_at[e]->get_dst_node()->get_string_name(),
                                                                         edge_at[e]->get_src_node()->get_string_name());
            };
            for (std::size_t k = met_at_step[at]; k < walk_edges.size(); ++k)
                if (loop_edge == num_edges || names(walk_edges[k]) < names(loop_edge)) loop_edge = walk_edges[k];
        }
        if (loop_edge == num_edges) { // a node left that waits on nothing: never stall
            pending[at] = 0;
            ready.push_back(static_cast<std::uint32_t>(at));
            continue;
        }
        broken[loop_edge] = 1;
        ++m_num_broken_loop_edges;
        const std::string& from = edge_at[loop_edge]->get_src_node()->get_string_name();
        const std::string& to = edge_at[loop_edge]->get_dst_node()->get_string_name();
        if (m_reported_loop_edges.emplace(from, to).second) {
            MSG_W msg;
            msg.fill_args("Timing analysis broke a combinational loop at the edge from %1!s! to %2!s!/WMUV_"
                          "COMBINATIONAL_LOOP",
                          from, to);
            msg.set_id(MSG_ID_COMBINATIONAL_LOOP);
            msg.post();
        }
        const std::uint32_t dst = edge_dst[loop_edge];
        if (--pending[dst] == 0) ready.push_back(dst);
    }

    // Launches: one per clock, and input ports (the last). Captures: one
    // per clock, and output ports (the last).
    const std::size_t num_keys = num_clocks + 1;
    const std::size_t port = num_clocks;
    constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();
    auto better = [hold](std::int64_t x, std::int64_t y) { return hold ? x < y : x > y; };
    auto delay_of = [hold](const ROZ_EDGE* edge) { return static_cast<std::int64_t>(edge_delay(edge, hold)); };
    const std::int64_t input_delay = legal_or_zero(m_constraints.default_input_delay);
    const std::int64_t output_delay = legal_or_zero(m_constraints.default_output_delay);
    const std::int64_t hold_requirement = legal_or_zero(m_constraints.default_hold_requirement);

    auto is_input_port = [&](std::size_t id) {
        return fanin_begin[id] == fanin_begin[id + 1] && clock_of[id] < 0 && !is_register[id];
    };
    auto is_output_port = [&](std::size_t id) {
        return fanout_begin[id] == fanout_begin[id + 1] && clock_of[id] < 0 && !is_register[id];
    };

    // arrival[node * num_keys + t]: worst arrival of launch t at the node,
    // reached_by the edge it came through (null at a start).
    std::vector<std::int64_t> arrival(num_nodes * num_keys, none);
    std::vector<const ROZ_EDGE*> reached_by(num_nodes * num_keys, nullptr);
    for (const std::uint32_t id : order) {
        if (is_register[id]) {
            if (register_clock[id] >= 0) arrival[id * num_keys + static_cast<std::size_t>(register_clock[id])] = 0;
        } else if (is_input_port(id)) {
            arrival[id * num_keys + port] = input_delay;
        }
        const std::int64_t* from = &arrival[id * num_keys];
        for (std::uint32_t i = fanout_begin[id]; i < fanout_begin[id + 1]; ++i) {
            const std::uint32_t e = fanout_edge[i];
            if (!carry[e] || broken[e]) continue;
            const std::size_t dst = edge_dst[e];
            std::int64_t* to = &arrival[dst * num_keys];
            for (std::size_t t = 0; t < num_keys; ++t) {
                if (from[t] == none) continue;
                const std::int64_t at = from[t] + edge_delay_of[e];
                if (to[t] == none || better(at, to[t])) {
                    to[t] = at;
                    reached_by[dst * num_keys + t] = edge_at[e];
                }
            }
        }
    }
    // onward[node * num_keys + c]: worst path from the node to an end of
    // capture c, the end's delay included.
    std::vector<std::int64_t> onward(num_nodes * num_keys, none);
    // The path from entering DST to an end point captured by C (none if
    // there is none): 0 at a register of that clock.
    auto onward_from = [&](std::size_t dst, std::size_t c) -> std::int64_t {
        if (is_register[dst]) return register_clock[dst] == static_cast<int>(c) ? 0 : none;
        return onward[dst * num_keys + c];
    };
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const std::size_t id = *it;
        std::int64_t* to = &onward[id * num_keys];
        if (!is_register[id] && is_output_port(id)) to[port] = 0;
        for (std::uint32_t i = fanout_begin[id]; i < fanout_begin[id + 1]; ++i) {
            const std::uint32_t e = fanout_edge[i];
            if (!data[e] || broken[e]) continue;
            const std::size_t dst = edge_dst[e];
            for (std::size_t c = 0; c < num_keys; ++c) {
                const std::int64_t rest = onward_from(dst, c);
                if (rest == none) continue;
                const std::int64_t path = edge_delay_of[e] + rest;
                if (to[c] == none || better(path, to[c])) to[c] = path;
            }
        }
    }

    // The period a launch and a capture are timed against; 0 when cut.
    auto period_of = [&](std::size_t t, std::size_t c) -> std::int64_t {
        if (t == port && c == port) return period[port];
        if (t == port) return period[c];
        if (c == port) return period[t];
        if (t == c) return period[c];
        if (root[t] == root[c]) return setup_relationship(period[t], offset[t], period[c], offset[c]);
        if (!m_constraints.cut_unrelated_clock_paths) return period[c];
        return 0;
    };

    // A path's domain: its capturing clock, the launching one at an output
    // port; port to port the last.
    auto domain_of = [&](std::size_t t, std::size_t c) { return c != port ? c : t; };
    std::vector<std::size_t> timed_in(num_keys, 0);

    std::int64_t worst = none;
    std::int64_t worst_period = default_period;
    for (std::size_t id = 0; id < num_edges; ++id) {
        ROZ_EDGE* edge = const_cast<ROZ_EDGE*>(edge_at[id]);
        if (edge == nullptr) continue;
        std::int64_t slack = none;
        std::int64_t slack_period = 0;
        std::size_t slack_domain = port;
        if (data[id]) {
            const std::int64_t* from = &arrival[std::size_t(edge_src[id]) * num_keys];
            const std::size_t dst = edge_dst[id];
            for (std::size_t t = 0; t < num_keys; ++t) {
                if (from[t] == none) continue;
                for (std::size_t c = 0; c < num_keys; ++c) {
                    const std::int64_t p = period_of(t, c);
                    if (p == 0) continue;
                    const std::int64_t rest = onward_from(dst, c);
                    if (rest == none) continue;
                    const std::int64_t path = from[t] + edge_delay_of[id] + rest;
                    const std::int64_t s = hold ? path - hold_requirement
                                                : p - path - (c == port ? output_delay : 0);
                    if (slack == none || s < slack) {
                        slack = s;
                        slack_period = p;
                        slack_domain = domain_of(t, c);
                    }
                }
            }
        }
        if (slack == none) {
            edge->set_wc_slack(std::numeric_limits<int>::max());
            edge->set_slack_ratio(1.0f);
            continue;
        }
        ++timed_in[slack_domain];
        const int clamped = clamp_slack(slack);
        edge->set_wc_slack(clamped);
        edge->set_slack_ratio(slack_ratio(clamped, static_cast<int>(slack_period)));
        if (worst == none || slack < worst) {
            worst = slack;
            worst_period = slack_period;
        }
    }
    m_figure_of_merit = worst == none ? default_period : clamp_slack(worst);
    m_figure_of_merit_period = static_cast<int>(worst_period);
    m_last_hold = hold;
    m_worst_paths.clear();
    m_domain_results.clear();
    m_domain_slacks.clear();

    // End points: registers' data inputs and output ports, each with the
    // worst path of any launch into it.
    struct END {
        std::int64_t slack;
        std::size_t launch;
        std::size_t capture;
        const ROZ_EDGE* last; // into a register; null at an output port
        const ROZ_NODE* node; // the end node
    };
    std::vector<END> ends;
    auto consider_end = [&](const ROZ_NODE* before, const ROZ_EDGE* last, const ROZ_NODE* node, std::size_t c,
                            std::int64_t extra) {
        END end{none, 0, c, last, node};
        for (std::size_t t = 0; t < num_keys; ++t) {
            const std::int64_t p = period_of(t, c);
            const std::int64_t from = arrival[before->get_id() * num_keys + t];
            if (p == 0 || from == none) continue;
            // A lone node is no path from a port to itself.
            if (last == nullptr && reached_by[node->get_id() * num_keys + t] == nullptr) continue;
            const std::int64_t path = from + extra;
            const std::int64_t s = hold ? path - hold_requirement : p - path - (c == port ? output_delay : 0);
            if (end.slack == none || s < end.slack) {
                end.slack = s;
                end.launch = t;
            }
        }
        if (end.slack != none) ends.push_back(end);
    };
    for (std::size_t id = 0; id < num_edges; ++id) {
        const ROZ_EDGE* edge = edge_at[id];
        if (edge == nullptr || !data[id] || broken[id]) continue;
        const std::size_t dst = edge_dst[id];
        if (!is_register[dst] || register_clock[dst] < 0) continue;
        consider_end(node_at[edge_src[id]], edge, node_at[dst], static_cast<std::size_t>(register_clock[dst]),
                     edge_delay_of[id]);
    }
    for (const std::uint32_t id : order)
        if (is_output_port(id)) consider_end(node_at[id], nullptr, node_at[id], port, 0);
    std::sort(ends.begin(), ends.end(), [](const END& x, const END& y) {
        if (x.slack != y.slack) return x.slack < y.slack;
        if (x.node->get_string_name() != y.node->get_string_name())
            return x.node->get_string_name() < y.node->get_string_name();
        return x.node->get_id() < y.node->get_id();
    });

    // A path back from its end along the edges that gave each arrival.
    auto trace = [&](const END& end) {
        MUV_TIMING_PATH path;
        const std::size_t domain = domain_of(end.launch, end.capture);
        path.clock = domain == port ? std::string() : clock_names[domain];
        path.period = static_cast<int>(period_of(end.launch, end.capture));
        path.slack = clamp_slack(end.slack);
        std::vector<const ROZ_EDGE*> edges;
        if (end.last != nullptr) edges.push_back(end.last);
        const ROZ_NODE* node = end.last != nullptr ? end.last->get_src_node() : end.node;
        // Each step goes to a node released earlier, so the walk ends; the
        // bound holds where a loop forced a node out of order.
        for (const ROZ_EDGE* edge = reached_by[node->get_id() * num_keys + end.launch];
             edge != nullptr && edges.size() <= num_nodes; edge = reached_by[node->get_id() * num_keys + end.launch]) {
            edges.push_back(edge);
            node = edge->get_src_node();
        }
        std::int64_t at = arrival[node->get_id() * num_keys + end.launch];
        path.steps.push_back({node->get_string_name(), 0, clamp_slack(at), false});
        for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
            const std::int64_t d = delay_of(*it);
            at += d;
            const bool interconnect = (*it)->get_iterm() != nullptr;
            path.steps.push_back({(*it)->get_dst_node()->get_string_name(), clamp_slack(d), clamp_slack(at),
                                  interconnect});
            (interconnect ? path.routing_delay : path.cell_delay) += clamp_slack(d);
        }
        path.delay = clamp_slack(at);
        return path;
    };
    for (std::size_t i = 0; i < ends.size() && i < m_num_worst_paths; ++i) m_worst_paths.push_back(trace(ends[i]));
    std::vector<const END*> worst_in(num_keys, nullptr);
    for (const END& end : ends) {
        const std::size_t domain = domain_of(end.launch, end.capture);
        if (worst_in[domain] == nullptr) worst_in[domain] = &end;
    }
    std::vector<std::size_t> domains;
    for (std::size_t k = 0; k < num_keys; ++k)
        if (worst_in[k] != nullptr || timed_in[k] != 0) domains.push_back(k);
    std::sort(domains.begin(), domains.end(), [&](std::size_t x, std::size_t y) {
        if (x == port || y == port) return x == port && y != port;
        return clock_names[x] < clock_names[y];
    });
    for (std::size_t k : domains) {
        MUV_CLOCK_DOMAIN_RESULT result;
        result.clock = k == port ? std::string() : clock_names[k];
        result.period = static_cast<int>(period[k]);
        if (worst_in[k] != nullptr) result.worst = trace(*worst_in[k]);
        result.timed_edges = timed_in[k];
        m_domain_slacks.push_back(MUV_DOMAIN_SLACK{hold ? 1 : 0,
                                                   worst_in[k] != nullptr ? result.worst.slack : MUV_NO_DOMAIN_SLACK,
                                                   k == port ? std::string("n/a") : result.clock});
        m_domain_results.push_back(std::move(result));
    }
    m_has_domain_slacks = true;
    m_filter_used = filtered;
}

void MUV_ACCESSORIES::set_node_filter(const std::vector<std::size_t>& node_ids, bool)
{
    m_node_filter.clear();
    for (std::size_t id : node_ids) {
        if (id >= m_node_filter.size()) m_node_filter.resize(id + 1, 0);
        m_node_filter[id] = 1;
    }
}

void MUV_ACCESSORIES::prepare_for_analysis()
{
    forget_analysis_results();
    ++m_num_analysis_preparations;
}

void MUV_ACCESSORIES::set_analysis_mode(bool on)
{
    if (on && !m_analysis_mode) ++m_num_analysis_mode_switches;
    m_analysis_mode = on;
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
