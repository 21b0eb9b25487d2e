#include "fitter_boxal/boxal_route_view.h"

#include "kfm_put/put_hand_off.h"
#include "vlg_gou_data/gou_timing_model.h"
#include "vlg_molp/molp_route_info.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <iterator>
#include <cstring>
#include <limits>
#include <queue>

BOXAL_ROUTE_VIEW::BOXAL_ROUTE_VIEW(const BOXAL_FABRIC* fabric, const GOU_TIMING_MODEL* delays) : m_fabric(fabric)
{
    const MOLP_ROUTE_INFO* route = fabric->get_route_info();
    const std::size_t n = route != nullptr ? route->get_node_count() : 0;
    const MOLP_ROUTE_GRAPH* graph = route != nullptr ? route->get_route_graph(MOLP_GRAPH_ROUTING) : nullptr;
    m_base.assign(n, 1.0f);
    m_place.assign(n, PLACE());
    m_fanouts.assign(n, 0);
    // Element delays relative to the cheapest element with a delay.
    BOXAL_BIG_VECTOR<double> delay(n, -1.0);
    double cheapest = std::numeric_limits<double>::max();
    // Elements of one kind and direction come in runs: the class and the
    // graph category are looked up once a run.
    std::map<std::pair<MOLP_ELEMENT, int>, std::uint16_t> classes;
    std::vector<int> category; // per class
    std::pair<MOLP_ELEMENT, int> last_key{0, -1};
    std::uint16_t last_class = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(static_cast<std::uint32_t>(i));
        PLACE& place = m_place[i];
        place.x = static_cast<std::int16_t>(element->get_x());
        place.y = static_cast<std::int16_t>(element->get_y());
        place.input = fabric->is_input_port(static_cast<int>(i)) ? 1 : 0;
        const auto key = std::make_pair(element->get_element_enum(), element->get_direction());
        if (i == 0 || key != last_key) {
            const auto added = classes.emplace(key, static_cast<std::uint16_t>(classes.size()));
            if (added.second) category.push_back(route->get_graph_category(key.first));
            last_key = key;
            last_class = added.first->second;
        }
        place.cls = last_class;
        place.general = category[last_class] == MOLP_GRAPH_FCD ? 1 : 0;
        if (delays == nullptr) continue;
        const GOU_DELAY d = delays->get_gid_delay(molp_router_gid(static_cast<std::uint32_t>(i)), MOLP_ILLEGAL_GID);
        const double value = d.get_max_rise();
        if (value > 0.0 && value < 1e29) {
            delay[i] = value;
            cheapest = std::min(cheapest, value);
        }
    }
    m_num_classes = static_cast<int>(classes.size());
    if (cheapest < std::numeric_limits<double>::max())
        for (std::size_t i = 0; i < n; ++i)
            if (delay[i] > 0.0) m_base[i] = static_cast<float>(delay[i] / cheapest);
    // The real fan-outs: the first ones of each element's edge list.
    if (graph != nullptr) m_edge_data = graph->get_edge_data();
    for (std::size_t i = 0; i < n; ++i) {
        const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(static_cast<std::uint32_t>(i));
        const int count = element->get_fanout_size();
        const auto offset = static_cast<std::uint64_t>(graph->fanout_bytes(*element) - m_edge_data);
        m_fanouts[i] = offset << COUNT_BITS | static_cast<std::uint64_t>(count);
        // A block element driving a clock wire: the way in to the clock
        // network.
        if (m_place[i].general == 0 && category[m_place[i].cls] != MOLP_GRAPH_CRF)
            for (auto e = fanout_begin(static_cast<int>(i)), end = fanout_end(static_cast<int>(i)); e != end; ++e)
                if (category[m_place[molp_gid_index(*e)].cls] == MOLP_GRAPH_CRF) m_clock_network = true;
    }
    m_fanin_graph = graph;
    if (graph != nullptr && graph->has_purely_redundant_edges()) {
        m_redundant_source.assign(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            const MOLP_ROUTE_ELEMENT* element = graph->get_molp_route_element(static_cast<std::uint32_t>(i));
            if (element->get_fanout_size_incl_purely_redundant_edges() > element->get_fanout_size())
                m_redundant_source[i] = true;
        }
    }
}

bool BOXAL_ROUTE_VIEW::is_real_edge(std::uint32_t from, std::uint32_t to) const
{
    if (m_redundant_source.empty() || !m_redundant_source[from]) return true;
    // A target is listed once: among the real fan-outs or after them.
    const MOLP_ROUTE_ELEMENT& element = *m_fanin_graph->get_molp_route_element(from);
    auto at = m_fanin_graph->begin_fanouts(element);
    std::advance(at, element.get_fanout_size());
    for (const auto end = m_fanin_graph->end_fanouts(element); at != end; ++at)
        if (molp_gid_index(*at) == to) return false;
    return true;
}

template <class VISIT> void BOXAL_ROUTE_VIEW::for_each_fanin(int node, VISIT&& visit) const
{
    if (m_fanin_graph == nullptr) return;
    // The graph lists every fan-in in ascending order.
    const MOLP_ROUTE_ELEMENT& element = *m_fanin_graph->get_molp_route_element(static_cast<std::uint32_t>(node));
    for (auto at = m_fanin_graph->begin_fanins(element), end = m_fanin_graph->end_fanins(element); at != end; ++at) {
        const std::uint32_t from = molp_gid_index(*at);
        if (m_place[from].input == 0 && is_real_edge(from, static_cast<std::uint32_t>(node)))
            visit(static_cast<int>(from));
    }
}

std::pair<const int*, const int*> BOXAL_ROUTE_VIEW::fanins(int node)
{
    m_fanin_list.clear();
    for_each_fanin(node, [this](int from) { m_fanin_list.push_back(from); });
    return {m_fanin_list.data(), m_fanin_list.data() + m_fanin_list.size()};
}

namespace {

// A priority queue for Dijkstra's search: the keys taken out never fall, so
// entries go into buckets by the highest bit in which their key differs
// from the last one taken, and a bucket is spread out again only when it is
// the first one left. Keys are costs of zero or more, whose float bits
// order as the floats do.
class RADIX_HEAP {
public:
    bool empty() const { return m_size == 0; }
    void push(float key, int node)
    {
        const std::uint32_t bits = key_bits(key);
        m_buckets[bucket_of(bits)].push_back({bits, node});
        ++m_size;
    }
    std::pair<float, int> pop()
    {
        if (m_buckets[0].empty()) {
            std::size_t i = 1;
            while (m_buckets[i].empty()) ++i;
            std::vector<ITEM>& from = m_buckets[i];
            std::uint32_t low = from.front().bits;
            for (const ITEM& item : from) low = std::min(low, item.bits);
            m_last = low;
            for (const ITEM& item : from) m_buckets[bucket_of(item.bits)].push_back(item);
            from.clear();
        }
        const ITEM item = m_buckets[0].back();
        m_buckets[0].pop_back();
        --m_size;
        float key;
        std::memcpy(&key, &item.bits, sizeof key);
        return {key, item.node};
    }
    void clear()
    {
        for (std::vector<ITEM>& bucket : m_buckets) bucket.clear();
        m_size = 0;
        m_last = 0;
    }

private:
    struct ITEM {
        std::uint32_t bits;
        int node;
    };
    static std::uint32_t key_bits(float key)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        return bits;
    }
    std::size_t bucket_of(std::uint32_t bits) const
    {
        const std::uint32_t differ = bits ^ m_last;
        return differ == 0 ? 0 : std::size_t(32 - std::countl_zero(differ));
    }
    std::vector<ITEM> m_buckets[33];
    std::size_t m_size = 0;
    std::uint32_t m_last = 0;
};

} // namespace

const BOXAL_ROUTE_VIEW::LOOKAHEAD& BOXAL_ROUTE_VIEW::lookahead_for(MOLP_GID owner)
{
    const std::vector<int>& inputs = m_fabric->get_input_nodes(owner);
    const MOLP_ROUTE_GRAPH* graph = m_fabric->get_route_info()->get_route_graph(MOLP_GRAPH_ROUTING);
    const MOLP_ELEMENT kind =
        graph->get_molp_route_element(static_cast<std::uint32_t>(inputs.front()))->get_element_enum();
    auto found = m_lookahead.find(kind);
    if (found != m_lookahead.end()) return found->second;
    LOOKAHEAD& table = m_lookahead[kind];
    const int nx = table.nx = std::max(1, m_fabric->get_nx());
    const int ny = table.ny = std::max(1, m_fabric->get_ny());
    const std::size_t side_x = std::size_t(2 * nx - 1), side_y = std::size_t(2 * ny - 1);
    table.cost.assign(std::size_t(m_num_classes) * side_x * side_y, INFINITE);

    // The blocks with inputs of this kind.
    std::vector<MOLP_GID> blocks;
    for (MOLP_GID site : m_fabric->get_sites()) {
        const MOLP_GID block = m_fabric->get_port_block(site);
        if (block == MOLP_ILLEGAL_GID) continue;
        const std::vector<int>& in = m_fabric->get_input_nodes(site);
        if (in.empty() ||
            graph->get_molp_route_element(static_cast<std::uint32_t>(in.front()))->get_element_enum() != kind)
            continue;
        if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
    }
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    // A small device is searched from every such block, and the table is
    // exact. On a larger one, samples near the four corners (between them
    // they see every offset) and the middle (away from the edges, where
    // wires are cut short), at each a run of neighbouring columns and rows
    // so that every phase of the column pattern and of the long wires' taps
    // is seen; each offset then also takes the cheapest of its neighbours
    // within three tiles.
    constexpr double EXACT_WORK = 2e7;
    // Offsets (tiles) that every sample of a run measures, and how far
    // beyond them its search goes.
    constexpr int NEAR_TILES = 16;
    constexpr int NEAR_MARGIN = 4;
    const bool exact = double(blocks.size()) * double(m_base.size()) <= EXACT_WORK;
    std::vector<MOLP_GID> samples;
    std::vector<char> whole; // per sample: searched over the whole device
    if (exact) {
        samples = blocks;
        whole.assign(samples.size(), 1);
    } else {
        constexpr int PHASES = 5;
        const std::pair<int, int> points[] = {{0, 0}, {nx - 1, 0}, {0, ny - 1}, {nx - 1, ny - 1}, {nx / 2, ny / 2}};
        for (auto [px, py] : points)
            for (int k = 0; k < PHASES; ++k) {
                const int qx = std::clamp(px < nx / 2 ? px + k : px - k, 0, nx - 1);
                const int qy = std::clamp(py < ny / 2 ? py + k : py - k, 0, ny - 1);
                MOLP_GID best = MOLP_ILLEGAL_GID;
                int best_distance = std::numeric_limits<int>::max();
                for (MOLP_GID block : blocks) {
                    const int distance = std::abs(m_fabric->get_x(block) - qx) + std::abs(m_fabric->get_y(block) - qy);
                    if (distance < best_distance) {
                        best_distance = distance;
                        best = block;
                    }
                }
                if (best != MOLP_ILLEGAL_GID && std::find(samples.begin(), samples.end(), best) == samples.end()) {
                    samples.push_back(best);
                    whole.push_back(k == 0 ? 1 : 0);
                }
            }
    }

    const std::size_t n = m_base.size();
    // The samples are searched side by side, each thread with its own
    // scratch: every element's cost to the block (its own included), and
    // the elements a bounded search reached. Each offset takes the
    // cheapest any sample measured, in whatever order. Two threads: the
    // tables are made at the start of the first routing, when the fit's
    // memory is at its peak on the large parts (at 10^5 atoms on KVS160
    // four threads raised it by 49 MB), and two threads' scratch is about
    // what one thread's took with a list of every element reached.
    struct SCRATCH {
        BOXAL_BIG_VECTOR<float> reached;
        std::vector<int> touched;
        RADIX_HEAP heap;
    };
    constexpr int SAMPLE_THREADS = 2;
    tbb::enumerable_thread_specific<SCRATCH> scratches;
    auto measure = [&](std::size_t s) {
        SCRATCH& scratch = scratches.local();
        BOXAL_BIG_VECTOR<float>& reached = scratch.reached;
        if (reached.empty()) reached.assign(n, INFINITE);
        std::vector<int>& touched = scratch.touched;
        RADIX_HEAP& heap = scratch.heap;
        const MOLP_GID block = samples[s];
        heap.clear();
        const int tx = m_fabric->get_x(block), ty = m_fabric->get_y(block);
        // The first block of each run is searched over the whole device; the
        // rest of the run only measures the offsets near it, where the
        // phase of the column pattern and of the long wires' taps tells.
        // Further out a route's cost is mostly its long wires, whose phase
        // shifts it by less than the neighbourhood and the share below
        // allow for. The search goes a few tiles beyond the offsets it
        // measures, for routes that leave them and come back.
        const bool bounded = whole[s] == 0;
        const int radius = bounded ? NEAR_TILES : std::numeric_limits<int>::max() / 2;
        const int search_radius = bounded ? NEAR_TILES + NEAR_MARGIN : radius;
        // Most relaxations find nothing cheaper: that is settled before
        // the element's tile is looked at.
        auto reach = [&](int node, float through) {
            const float cost = through + m_base[std::size_t(node)];
            float& b = reached[std::size_t(node)];
            if (cost >= b) return;
            if (bounded && std::abs(tx - m_place[std::size_t(node)].x) + std::abs(ty - m_place[std::size_t(node)].y) >
                               search_radius)
                return;
            if (b == INFINITE && bounded) touched.push_back(node);
            b = cost;
            heap.push(cost, node);
        };
        for (int node : m_fabric->get_input_nodes(block)) reach(node, 0.0f);
        while (!heap.empty()) {
            const auto [cost, node] = heap.pop();
            if (cost > reached[std::size_t(node)]) continue;
            const PLACE& at = m_place[std::size_t(node)];
            const int dx = tx - at.x, dy = ty - at.y;
            if (std::abs(dx) + std::abs(dy) <= radius) {
                std::atomic_ref<float> cell(table.cost[(std::size_t(at.cls) * side_x + std::size_t(dx + nx - 1)) *
                                                           side_y +
                                                       std::size_t(dy + ny - 1)]);
                const float measured = cost - m_base[std::size_t(node)];
                for (float was = cell.load(std::memory_order_relaxed);
                     measured < was && !cell.compare_exchange_weak(was, measured, std::memory_order_relaxed);) {
                }
            }
            // A copy: a lambda may not capture a structured binding (C++20 as
            // clang before 16 reads it).
            const float cost_here = cost;
            for_each_fanin(node, [&](int from) { reach(from, cost_here); });
        }
        // A search over the whole device reaches most elements: its scratch
        // is cleared whole, without a list of them.
        if (bounded)
            for (int node : touched) reached[std::size_t(node)] = INFINITE;
        else
            std::fill(reached.begin(), reached.end(), INFINITE);
        touched.clear();
    };
    tbb::task_arena arena(std::max(1, std::min(SAMPLE_THREADS, tbb::this_task_arena::max_concurrency())));
    arena.execute([&] {
        const PUT_PARALLEL_HAND_OFF hand_off;
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, samples.size(), 1),
            [&](const tbb::blocked_range<std::size_t>& range) {
                const PUT_PARALLEL_HAND_OFF::BODY body_hand_off;
                for (std::size_t s = range.begin(); s != range.end(); ++s) measure(s);
            },
            tbb::simple_partitioner());
    });
    // Each entry the cheapest measured within RADIUS tiles each way (along
    // dy, then along dx), times SHARE.
    auto spread = [&](const BOXAL_BIG_VECTOR<float>& measured, int radius, float share) {
        BOXAL_BIG_VECTOR<float> along_y(measured.size(), INFINITE);
        for (std::size_t row = 0; row < std::size_t(m_num_classes) * side_x; ++row) {
            const float* from = measured.data() + row * side_y;
            float* to = along_y.data() + row * side_y;
            // One shift at a time, so that the inner loop runs over whole rows.
            for (int k = -radius; k <= radius; ++k)
                for (int j = std::max(0, -k); j < std::min(int(side_y), int(side_y) - k); ++j)
                    to[j] = std::min(to[j], from[j + k]);
        }
        BOXAL_BIG_VECTOR<float> spread_out(measured.size(), INFINITE);
        for (int c = 0; c < m_num_classes; ++c)
            for (int i = 0; i < int(side_x); ++i) {
                float* to = spread_out.data() + (std::size_t(c) * side_x + std::size_t(i)) * side_y;
                for (int e = std::max(i - radius, 0); e <= std::min(i + radius, int(side_x) - 1); ++e) {
                    const float* from = along_y.data() + (std::size_t(c) * side_x + std::size_t(e)) * side_y;
                    for (std::size_t j = 0; j < side_y; ++j) to[j] = std::min(to[j], from[j]);
                }
                for (std::size_t j = 0; j < side_y; ++j) to[j] = to[j] < INFINITE ? to[j] * share : INFINITE;
            }
        return spread_out;
    };
    if (exact) {
        table.guide = table.cost;
    } else {
        // The search steers by what the samples measured, each offset
        // taking the cheapest of its next neighbours (so that a kind of
        // element the samples met only at a neighbouring offset has a cost
        // there too).
        table.guide = spread(table.cost, 1, 1.0f);
        // The lower bound: routes between blocks the samples did not stand
        // for (near an edge, across another mix of block columns) can be a
        // little cheaper than any sample saw at the same offset: up to 5 %
        // on the generated parts with the KVS10 delays. A sampled entry
        // takes the cheapest of its neighbours within three tiles and
        // counts only 90 % of that.
        table.cost = spread(table.cost, 3, 0.9f);
        // Where the samples met no element of a kind near an offset, the
        // guide is the lower bound.
        for (std::size_t i = 0; i < table.guide.size(); ++i)
            if (table.guide[i] >= INFINITE) table.guide[i] = table.cost[i];
    }
    // Where no sample measured an offset: the cheapest cost per tile seen.
    float per_tile = INFINITE;
    for (int c = 0; c < m_num_classes; ++c)
        for (int dx = -(nx - 1); dx <= nx - 1; ++dx)
            for (int dy = -(ny - 1); dy <= ny - 1; ++dy) {
                const int distance = std::abs(dx) + std::abs(dy);
                const float cost =
                    table.cost[(std::size_t(c) * side_x + std::size_t(dx + nx - 1)) * side_y + std::size_t(dy + ny - 1)];
                if (distance > 0 && cost < INFINITE) per_tile = std::min(per_tile, cost / float(distance));
            }
    table.per_tile = per_tile < INFINITE ? per_tile : 0.0f;
    return table;
}
