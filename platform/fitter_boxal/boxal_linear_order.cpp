// boxal_linear_order: a multilevel order of a weighted graph's nodes on a
// line that keeps connected nodes close, for the connected start of large
// designs.
#include "fitter_boxal/boxal_placer_detail.h"

namespace {

// An undirected weighted graph in rows: node v's neighbours are
// adj[begin[v]..begin[v + 1]), with the weights beside them.
struct ORDER_GRAPH {
    std::vector<std::uint32_t> begin;
    std::vector<int> adj;
    std::vector<float> weight;
    std::vector<double> size;
    int nodes() const { return static_cast<int>(size.size()); }
};

// The graph of EDGES (both ends differ) over nodes of SIZE, parallel edges
// merged into one of their summed weight.
ORDER_GRAPH order_graph(std::vector<double> size, const std::vector<std::tuple<int, int, float>>& edges)
{
    ORDER_GRAPH g;
    const std::size_t n = size.size();
    g.size = std::move(size);
    std::vector<std::uint32_t> count(n + 1, 0);
    for (auto& [a, b, w] : edges) ++count[std::size_t(a) + 1], ++count[std::size_t(b) + 1];
    for (std::size_t v = 0; v < n; ++v) count[v + 1] += count[v];
    std::vector<std::pair<int, float>> rows(count[n]);
    std::vector<std::uint32_t> at(count.begin(), count.end() - 1);
    for (auto& [a, b, w] : edges) rows[at[std::size_t(a)]++] = {b, w}, rows[at[std::size_t(b)]++] = {a, w};
    g.begin.assign(n + 1, 0);
    g.adj.reserve(rows.size());
    g.weight.reserve(rows.size());
    for (std::size_t v = 0; v < n; ++v) {
        const auto r0 = rows.begin() + std::ptrdiff_t(count[v]), r1 = rows.begin() + std::ptrdiff_t(count[v + 1]);
        std::sort(r0, r1, [](const auto& x, const auto& y) { return x.first < y.first; });
        for (auto r = r0; r != r1; ++r) {
            if (g.adj.size() > g.begin[v] && g.adj.back() == r->first) {
                g.weight.back() += r->second;
                continue;
            }
            g.adj.push_back(r->first);
            g.weight.push_back(r->second);
        }
        g.begin[v + 1] = static_cast<std::uint32_t>(g.adj.size());
    }
    return g;
}

// Lays the nodes out on a line, each taking its size, by STEPS rounds that
// move each node halfway to the weighted mean of its neighbours and then
// lay the nodes out again in the order of those places.
void relax_order(const ORDER_GRAPH& g, std::vector<double>& x, int steps)
{
    const int n = g.nodes();
    std::vector<double> want(static_cast<std::size_t>(n));
    std::vector<int> by(static_cast<std::size_t>(n));
    for (int step = 0; step < steps; ++step) {
        for (int v = 0; v < n; ++v) {
            double sum = 0.0, w = 0.0;
            for (std::uint32_t i = g.begin[std::size_t(v)]; i < g.begin[std::size_t(v) + 1]; ++i) {
                sum += double(g.weight[i]) * x[std::size_t(g.adj[i])];
                w += double(g.weight[i]);
            }
            want[std::size_t(v)] = w > 0.0 ? 0.5 * (x[std::size_t(v)] + sum / w) : x[std::size_t(v)];
        }
        std::iota(by.begin(), by.end(), 0);
        std::sort(by.begin(), by.end(), [&](int a, int b) {
            return std::tie(want[std::size_t(a)], a) < std::tie(want[std::size_t(b)], b);
        });
        double at = 0.0;
        for (int v : by) {
            x[std::size_t(v)] = at + 0.5 * g.size[std::size_t(v)];
            at += g.size[std::size_t(v)];
        }
    }
}

// boxal_linear_order over G.
std::vector<int> linear_order(ORDER_GRAPH g, std::uint64_t seed)
{
    if (g.nodes() == 0) return {};
    constexpr int COARSEST_NODES = 256;
    constexpr int COARSEST_STEPS = 200;
    constexpr int LEVEL_STEPS = 20;
    std::vector<ORDER_GRAPH> levels;
    std::vector<std::vector<int>> parent_of; // per level: the node's node one level coarser
    levels.push_back(std::move(g));
    while (levels.back().nodes() > COARSEST_NODES) {
        const ORDER_GRAPH& fine = levels.back();
        const int n = fine.nodes();
        std::vector<int> visit(static_cast<std::size_t>(n));
        std::iota(visit.begin(), visit.end(), 0);
        for (int i = n - 1; i > 0; --i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            std::swap(visit[std::size_t(i)], visit[std::size_t((seed >> 33) % std::uint64_t(i + 1))]);
        }
        std::vector<int> parent(std::size_t(n), -1);
        int coarse = 0;
        for (int v : visit) {
            if (parent[std::size_t(v)] >= 0) continue;
            int best = -1;
            double best_score = 0.0;
            for (std::uint32_t i = fine.begin[std::size_t(v)]; i < fine.begin[std::size_t(v) + 1]; ++i) {
                const int u = fine.adj[i];
                if (parent[std::size_t(u)] >= 0) continue;
                const double score = double(fine.weight[i]) / (fine.size[std::size_t(v)] + fine.size[std::size_t(u)]);
                if (score > best_score) best_score = score, best = u;
            }
            parent[std::size_t(v)] = coarse;
            if (best >= 0) parent[std::size_t(best)] = coarse;
            ++coarse;
        }
        if (coarse > n - n / 10) break;
        std::vector<double> size(std::size_t(coarse), 0.0);
        for (int v = 0; v < n; ++v) size[std::size_t(parent[std::size_t(v)])] += fine.size[std::size_t(v)];
        std::vector<std::tuple<int, int, float>> edges;
        for (int v = 0; v < n; ++v)
            for (std::uint32_t i = fine.begin[std::size_t(v)]; i < fine.begin[std::size_t(v) + 1]; ++i) {
                const int a = parent[std::size_t(v)], b = parent[std::size_t(fine.adj[i])];
                if (v < fine.adj[i] && a != b) edges.emplace_back(a, b, fine.weight[i]);
            }
        ORDER_GRAPH next = order_graph(std::move(size), edges);
        parent_of.push_back(std::move(parent));
        levels.push_back(std::move(next));
    }
    // The coarsest level: each part of the graph breadth-first from a node
    // at one end of it (the last a first search from its lowest node
    // reaches), so that the search runs along the part rather than out
    // from its middle both ways.
    const ORDER_GRAPH& top = levels.back();
    std::vector<double> x(std::size_t(top.nodes()), 0.0);
    {
        std::vector<int> order;
        std::vector<std::uint8_t> seen(std::size_t(top.nodes()), 0);
        auto search = [&](int from) {
            const std::size_t first = order.size();
            seen[std::size_t(from)] = 1;
            order.push_back(from);
            for (std::size_t at = first; at < order.size(); ++at)
                for (std::uint32_t i = top.begin[std::size_t(order[at])]; i < top.begin[std::size_t(order[at]) + 1]; ++i)
                    if (const int u = top.adj[i]; seen[std::size_t(u)] == 0) seen[std::size_t(u)] = 1, order.push_back(u);
            return first;
        };
        for (int start = 0; start < top.nodes(); ++start) {
            if (seen[std::size_t(start)] != 0) continue;
            const std::size_t first = search(start);
            const int end = order.back();
            for (std::size_t k = first; k < order.size(); ++k) seen[std::size_t(order[k])] = 0;
            order.resize(first);
            search(end);
        }
        double at = 0.0;
        for (int v : order) x[std::size_t(v)] = at + 0.5 * top.size[std::size_t(v)], at += top.size[std::size_t(v)];
    }
    relax_order(top, x, COARSEST_STEPS);
    for (std::size_t level = levels.size() - 1; level-- > 0;) {
        const ORDER_GRAPH& fine = levels[level];
        const std::vector<int>& parent = parent_of[level];
        std::vector<double> fx(static_cast<std::size_t>(fine.nodes()));
        // The two halves of a pair sit either side of its middle.
        std::vector<std::uint8_t> first_taken(x.size(), 0);
        for (int v = 0; v < fine.nodes(); ++v) {
            const std::size_t p = std::size_t(parent[std::size_t(v)]);
            fx[std::size_t(v)] = x[p] + (first_taken[p] != 0 ? 0.25 : -0.25) * fine.size[std::size_t(v)];
            first_taken[p] = 1;
        }
        x = std::move(fx);
        relax_order(fine, x, LEVEL_STEPS);
    }
    std::vector<int> order(x.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return std::tie(x[std::size_t(a)], a) < std::tie(x[std::size_t(b)], b); });
    return order;
}

} // namespace

std::vector<int> boxal_linear_order(std::vector<double> size, const std::vector<std::tuple<int, int, float>>& edges,
                                    std::uint64_t seed)
{
    return linear_order(order_graph(std::move(size), edges), seed);
}
