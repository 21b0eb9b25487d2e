#include "vrl/dax/dax_parallel_dat.h"

#include "h/fom_adjacency_list.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_time.h"
#include "kfm_put/put_hand_off.h"
#include "kfm_put/put_processor_manager.h"
#include "kfm_thr/thr_mutex.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"

#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

constexpr const char* DAX_PARALLEL_DAT_SOURCE = "vrl/dax/dax_parallel_dat";

struct DAX_PARALLEL_DAT_SWITCHES {
    bool parallel_bcm = true;
    bool parallel_re = true;
    bool dag_slew_propagation = false;
    int num_progress_msgs = 4;
    bool debug = false;
    bool dump_dependency_graph = false;
};

std::mutex s_switch_mutex;
std::atomic<bool> s_switches_loaded{false};
DAX_PARALLEL_DAT_SWITCHES s_dax_parallel_dat_switches;

const DAX_PARALLEL_DAT_SWITCHES& switches()
{
    if (!s_switches_loaded.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(s_switch_mutex);
        if (!s_switches_loaded.load(std::memory_order_relaxed)) {
            s_dax_parallel_dat_switches.parallel_bcm = cfg_is_on("DAX_ENABLE_PARALLEL_BCM_ANNOTATION", true);
            s_dax_parallel_dat_switches.parallel_re = cfg_is_on("dax_enable_re_pdat", true);
            s_dax_parallel_dat_switches.dag_slew_propagation = dax_re_switch_on(dax_re_key::enable_dag_slew_propagation);
            s_dax_parallel_dat_switches.num_progress_msgs = cfg_get_int_value("dax_num_routing_progress_msgs", 4);
            s_dax_parallel_dat_switches.debug = cfg_is_on("dax_debug_parallel_dat", false);
            s_dax_parallel_dat_switches.dump_dependency_graph = cfg_is_on("dax_dump_dependency_graph", false);
            s_switches_loaded.store(true, std::memory_order_release);
        }
    }
    return s_dax_parallel_dat_switches;
}

// Serialises the progress texts; made when the library loads.
struct PROGRESS_MUTEX {
    PROGRESS_MUTEX() : handle(thr_mutex_create()) {}
    ~PROGRESS_MUTEX() { thr_mutex_destroy(handle); }
    PROGRESS_MUTEX(const PROGRESS_MUTEX&) = delete;
    PROGRESS_MUTEX& operator=(const PROGRESS_MUTEX&) = delete;
    THR_MUTEX_HANDLE handle;
} s_progress_mutex;

using WORK = DAX_PARALLEL_WORK_OBJECT;
using EDGES = std::vector<std::pair<int, int>>;
using KEY_SLOT = void (WORK::*)(WORK::KEYS&) const;

// Edges (producer, consumer) from the keys that slot `produced` gives to
// the keys that slot `needed` asks for; a later producer of a key wins.
EDGES collect_edges(const std::vector<WORK*>& work, KEY_SLOT produced, KEY_SLOT needed)
{
    std::unordered_map<WORK::KEY, int> producer;
    WORK::KEYS keys;
    for (std::size_t i = 0; i < work.size(); ++i) {
        (work[i]->*produced)(keys);
        for (WORK::KEY key : keys) producer[key] = static_cast<int>(i);
    }
    // Without a producer no key is met: the consumers' keys (every input of
    // every atom of a cell pass) are not worth listing.
    EDGES edges;
    if (producer.empty()) return edges;
    for (std::size_t j = 0; j < work.size(); ++j) {
        (work[j]->*needed)(keys);
        for (WORK::KEY key : keys) {
            const auto found = producer.find(key);
            if (found != producer.end()) edges.emplace_back(found->second, static_cast<int>(j));
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

EDGES routing_to_cell_edges(const std::vector<WORK*>& work)
{
    return collect_edges(work, &WORK::get_outputs, &WORK::get_inputs);
}

EDGES slew_edges(const std::vector<WORK*>& work)
{
    return collect_edges(work, &WORK::get_slew_outputs, &WORK::get_slew_inputs);
}

// Whether the graph holds a directed path from `from` to `to`; an explicit
// stack, stamps instead of a cleared visited array per query. Used only
// when the routing-to-cell edges hold a cycle of their own (no order
// exists; such a run ends incomplete anyway).
class PATH_FINDER {
public:
    explicit PATH_FINDER(int num_nodes) : m_stamp(static_cast<std::size_t>(num_nodes), 0) {}
    bool has_path(const FOM_ADJACENCY_LIST<char, char>& graph, int from, int to, std::uint64_t& steps)
    {
        ++m_generation;
        m_stack.assign(1, from);
        m_stamp[static_cast<std::size_t>(from)] = m_generation;
        while (!m_stack.empty()) {
            const int node = m_stack.back();
            m_stack.pop_back();
            ++steps;
            if (node == to) return true;
            for (int e = graph.first_out_edge(node); e != -1; e = graph.next_out_edge(e)) {
                ++steps;
                const int next = graph.destination(e);
                if (m_stamp[static_cast<std::size_t>(next)] == m_generation) continue;
                m_stamp[static_cast<std::size_t>(next)] = m_generation;
                m_stack.push_back(next);
            }
        }
        return false;
    }

private:
    std::vector<unsigned> m_stamp;
    std::vector<int> m_stack;
    unsigned m_generation = 0;
};

// The dependency graph as it grows, its nodes kept in a topological order.
// An edge that agrees with the order closes no cycle and costs nothing; one
// against it searches only the nodes placed between its ends (forward from
// its head, backward from its tail) and moves those to agree. The first
// order follows the edges that will be asked for wherever the fixed edges
// leave a choice, so that most of them agree at once.
class PARALLEL_DAT_ORDER {
public:
    explicit PARALLEL_DAT_ORDER(int num_nodes)
        : m_out(static_cast<std::size_t>(num_nodes)), m_in(static_cast<std::size_t>(num_nodes)),
          m_place(static_cast<std::size_t>(num_nodes), 0), m_stamp(static_cast<std::size_t>(num_nodes), 0)
    {
    }

    // Puts the `fixed` edges in and places the nodes; false when they hold
    // a cycle (then no order exists and nothing else may be called).
    bool start(const EDGES& fixed, const EDGES& wanted)
    {
        const std::size_t n = m_place.size();
        for (const auto& [p, c] : fixed) {
            m_out[static_cast<std::size_t>(p)].push_back(c);
            m_in[static_cast<std::size_t>(c)].push_back(p);
        }
        const std::vector<int> rank = preferred_ranks(fixed, wanted);
        // Kahn's sort over the fixed edges, the best-ranked ready node first.
        std::vector<int> waiting(n, 0);
        for (const auto& edge : fixed) ++waiting[static_cast<std::size_t>(edge.second)];
        const auto later = [&rank](int a, int b) { return rank[static_cast<std::size_t>(a)] > rank[static_cast<std::size_t>(b)]; };
        std::vector<int> ready;
        for (std::size_t v = 0; v < n; ++v)
            if (waiting[v] == 0) ready.push_back(static_cast<int>(v));
        std::make_heap(ready.begin(), ready.end(), later);
        int placed = 0;
        while (!ready.empty()) {
            std::pop_heap(ready.begin(), ready.end(), later);
            const int v = ready.back();
            ready.pop_back();
            m_place[static_cast<std::size_t>(v)] = placed++;
            for (int w : m_out[static_cast<std::size_t>(v)]) {
                if (--waiting[static_cast<std::size_t>(w)] != 0) continue;
                ready.push_back(w);
                std::push_heap(ready.begin(), ready.end(), later);
            }
        }
        return placed == static_cast<int>(n);
    }

    // Adds from -> to unless the graph holds a path to -> from (the edge
    // would close a cycle); true when added. Adds the nodes and edges it
    // looked at to `steps`.
    bool add_unless_cycle(int from, int to, std::uint64_t& steps)
    {
        ++steps;
        if (from == to) return false;
        const int lower = m_place[static_cast<std::size_t>(to)];
        const int upper = m_place[static_cast<std::size_t>(from)];
        if (upper < lower) {
            link(from, to);
            return true;
        }
        ++m_generation;
        // Forward from `to` through the nodes placed before `from`.
        m_forward.clear();
        if (!search(to, upper, m_out, m_forward, true, from, steps)) return false;
        // Backward from `from` through the nodes placed after `to`; none was
        // reached forward (that would be a path to -> from).
        m_backward.clear();
        search(from, lower, m_in, m_backward, false, -1, steps);
        // The backward nodes take the first of the places the two sets
        // hold, in their order, the forward nodes the rest.
        const auto by_place = [this](int a, int b) {
            return m_place[static_cast<std::size_t>(a)] < m_place[static_cast<std::size_t>(b)];
        };
        std::sort(m_forward.begin(), m_forward.end(), by_place);
        std::sort(m_backward.begin(), m_backward.end(), by_place);
        m_places.clear();
        for (int v : m_backward) m_places.push_back(m_place[static_cast<std::size_t>(v)]);
        for (int v : m_forward) m_places.push_back(m_place[static_cast<std::size_t>(v)]);
        std::sort(m_places.begin(), m_places.end());
        std::size_t next = 0;
        for (int v : m_backward) m_place[static_cast<std::size_t>(v)] = m_places[next++];
        for (int v : m_forward) m_place[static_cast<std::size_t>(v)] = m_places[next++];
        link(from, to);
        return true;
    }

private:
    using LISTS = std::vector<std::vector<int>>;

    void link(int from, int to)
    {
        m_out[static_cast<std::size_t>(from)].push_back(to);
        m_in[static_cast<std::size_t>(to)].push_back(from);
    }

    // Collects the nodes reached from `start` along `lists` whose places
    // lie before `bound` (forward) or after it (backward); false when
    // `target` is reached.
    bool search(int start, int bound, const LISTS& lists, std::vector<int>& reached, bool forward, int target,
                std::uint64_t& steps)
    {
        m_stack.assign(1, start);
        m_stamp[static_cast<std::size_t>(start)] = m_generation;
        while (!m_stack.empty()) {
            const int v = m_stack.back();
            m_stack.pop_back();
            reached.push_back(v);
            steps += 1 + lists[static_cast<std::size_t>(v)].size();
            for (int w : lists[static_cast<std::size_t>(v)]) {
                if (w == target) return false;
                const int place = m_place[static_cast<std::size_t>(w)];
                if (m_stamp[static_cast<std::size_t>(w)] == m_generation || (forward ? place > bound : place < bound))
                    continue;
                m_stamp[static_cast<std::size_t>(w)] = m_generation;
                m_stack.push_back(w);
            }
        }
        return true;
    }

    // The reverse post-order of a depth-first walk over both edge sets: a
    // topological order of them wherever they hold no cycle.
    std::vector<int> preferred_ranks(const EDGES& fixed, const EDGES& wanted) const
    {
        const std::size_t n = m_place.size();
        std::vector<int> first(n + 1, 0);
        for (const EDGES* edges : {&fixed, &wanted})
            for (const auto& edge : *edges) ++first[static_cast<std::size_t>(edge.first) + 1];
        for (std::size_t v = 0; v < n; ++v) first[v + 1] += first[v];
        std::vector<int> targets(static_cast<std::size_t>(first[n]));
        std::vector<int> fill(first.begin(), first.end() - 1);
        for (const EDGES* edges : {&fixed, &wanted})
            for (const auto& [p, c] : *edges) targets[static_cast<std::size_t>(fill[static_cast<std::size_t>(p)]++)] = c;
        std::vector<int> rank(n, -1);
        std::vector<int> cursor(first.begin(), first.end() - 1);
        std::vector<int> stack;
        int finished = static_cast<int>(n);
        for (std::size_t root = 0; root < n; ++root) {
            if (rank[root] != -1) continue;
            rank[root] = -2; // on the walk
            stack.assign(1, static_cast<int>(root));
            while (!stack.empty()) {
                const auto v = static_cast<std::size_t>(stack.back());
                if (cursor[v] < first[v + 1]) {
                    const auto w = static_cast<std::size_t>(targets[static_cast<std::size_t>(cursor[v]++)]);
                    if (rank[w] == -1) {
                        rank[w] = -2;
                        stack.push_back(static_cast<int>(w));
                    }
                    continue;
                }
                rank[v] = --finished;
                stack.pop_back();
            }
        }
        return rank;
    }

    LISTS m_out, m_in;
    std::vector<int> m_place;
    std::vector<unsigned> m_stamp;
    unsigned m_generation = 0;
    std::vector<int> m_forward, m_backward, m_stack, m_places;
};

void write_dot_file(const FOM_ADJACENCY_LIST<char, char>& graph, const std::vector<WORK*>& work)
{
    FIO_ATOMIC_FILE file("parallel_dat.dot");
    if (!file.open()) {
        dax_debug_printf("%s", file.error().c_str());
        return;
    }
    std::ostream& dot = file.stream();
    dot << "digraph G {\n";
    for (int node = 0; node < graph.get_num_node_ids(); ++node) {
        dot << "   " << node << "[label=\"" << work[static_cast<std::size_t>(node)]->get_name() << "\" ];\n";
        for (int e = graph.first_out_edge(node); e != -1; e = graph.next_out_edge(e))
            dot << "   " << node << " -> " << graph.destination(e) << ";\n";
    }
    dot << "}\n";
    if (!file.commit()) dax_debug_printf("%s", file.error().c_str());
}

} // namespace

// The runner's access to the private bookkeeping of the work objects.
struct DAX_PARALLEL_DAT_RUN {
    static void add_prerequisite(WORK* producer, WORK* consumer, bool debug)
    {
        if (debug)
            dax_debug_printf("%s is a prerequisite of %s", producer->get_name().c_str(), consumer->get_name().c_str());
        producer->m_dependents.push_back(consumer);
        consumer->m_num_prerequisites.fetch_add(1, std::memory_order_relaxed);
    }

    static void build_routing_to_cell_dependencies(const std::vector<WORK*>& work, bool debug)
    {
        GEN_PROFILER profiler("DAX", "Building routing->cell dependencies");
        for (const auto& [p, c] : routing_to_cell_edges(work))
            add_prerequisite(work[static_cast<std::size_t>(p)], work[static_cast<std::size_t>(c)], debug);
    }

    static void build_dag_dependencies(const std::vector<WORK*>& work, const DAX_PARALLEL_DAT_SWITCHES& sw,
                                       std::uint64_t& steps)
    {
        GEN_PROFILER profiler("DAX", "Building DAG-based dependencies");
        const int num_nodes = static_cast<int>(work.size());
        FOM_ADJACENCY_LIST<char, char> graph(num_nodes);
        const EDGES routing = routing_to_cell_edges(work);
        const EDGES slews = slew_edges(work);
        graph.reserve_edges(routing.size() + slews.size());
        for (const auto& [p, c] : routing) graph.add_edge(p, c, 0);
        PARALLEL_DAT_ORDER order(num_nodes);
        const bool ordered = order.start(routing, slews);
        PATH_FINDER paths(ordered ? 0 : num_nodes);
        for (const auto& [p, c] : slews) {
            if (ordered ? !order.add_unless_cycle(p, c, steps) : paths.has_path(graph, c, p, steps)) {
                if (sw.debug)
                    dax_debug_printf("Ignoring edge %s -> %s since it would introduce a cycle",
                                     work[static_cast<std::size_t>(p)]->get_name().c_str(),
                                     work[static_cast<std::size_t>(c)]->get_name().c_str());
                continue;
            }
            graph.add_edge(p, c, 0);
        }
        if (sw.dump_dependency_graph) write_dot_file(graph, work);
        for (int e = 0; e < graph.get_num_edge_ids(); ++e)
            add_prerequisite(work[static_cast<std::size_t>(graph.source(e))],
                             work[static_cast<std::size_t>(graph.destination(e))], sw.debug);
    }

    // Runs `w`, releases its dependents, records and deletes it, then goes
    // on at once with the first dependent it made ready (depth-first, in a
    // loop so that a long chain does not grow the stack); the others are
    // handed over.
    template <typename HAND_OVER>
    static void process(WORK* w, DAX_PARALLEL_DAT_PROGRESS& progress, std::atomic<bool>* finished,
                        const HAND_OVER& hand_over)
    {
        while (w != nullptr) {
            const std::int64_t start = gen_get_hires_ticks();
            w->run();
            const std::int64_t end = gen_get_hires_ticks();
            WORK* held = nullptr;
            for (WORK* d : w->m_dependents) {
                if (d->m_num_prerequisites.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
                if (held == nullptr) held = d;
                else hand_over(d);
            }
            progress.record_task(w->get_bucket(), static_cast<std::uint64_t>(std::max<std::int64_t>(end - start, 0)));
            finished[w->m_slot].store(true, std::memory_order_release);
            delete w;
            w = held;
        }
    }

    static bool is_ready(const WORK* w) { return w->m_num_prerequisites.load(std::memory_order_relaxed) < 1; }
    static void set_slot(WORK* w, std::size_t slot) { w->m_slot = slot; }
};

void DAX_PARALLEL_DAT_PROGRESS::record_task(int bucket, std::uint64_t ticks)
{
    const std::int32_t old = m_num_done.fetch_add(1);
    const std::int64_t n = switches().num_progress_msgs;
    if (m_progress_owner != nullptr && n > 0 && m_num_tasks > 0) {
        // 64-bit products: a large message count can't overflow.
        const std::int64_t done = std::int64_t(old) + 1;
        if (old == 0 || (done * n) % m_num_tasks < n) {
            const std::int64_t percent = ((done * n) / m_num_tasks) * 100 / n;
            thr_mutex_lock(s_progress_mutex.handle);
            dax_debug_printf("Performed %d%% of delay calculation", static_cast<int>(percent));
            thr_mutex_unlock(s_progress_mutex.handle);
        }
    }
    m_ticks[bucket == 1 ? 1 : 0].fetch_add(ticks);
}

void dax_run_parallel_dat(DAX_PARALLEL_DAT_PROGRESS& progress, std::vector<DAX_PARALLEL_WORK_OBJECT*>& work)
{
    GEN_PROFILER profiler("DAX", "Parallel DAT", "DAT - Parallel Cell and Routing");
    using RUN = DAX_PARALLEL_DAT_RUN;
    const DAX_PARALLEL_DAT_SWITCHES& sw = switches();
    // The symbol table goes back to serial mode however the run ends.
    struct SERIAL_AGAIN {
        ~SERIAL_AGAIN() { BLIX::s_serial = true; }
    } serial_again;

    const bool parallel = sw.parallel_bcm && sw.parallel_re && !progress.m_serial && work.size() >= 2;
    if (parallel) BLIX::s_serial = false;

    std::vector<WORK*> all;
    all.swap(work);
    for (std::size_t i = 0; i < all.size(); ++i) RUN::set_slot(all[i], i);
    const auto finished = std::make_unique<std::atomic<bool>[]>(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) finished[i].store(false, std::memory_order_relaxed);
    // Deletes every object that did not finish (the one that threw included).
    const auto delete_unfinished = [&] {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!finished[i].load(std::memory_order_acquire)) delete all[i];
    };

    try {
        if (sw.dag_slew_propagation) RUN::build_dag_dependencies(all, sw, progress.m_cycle_check_steps);
        else RUN::build_routing_to_cell_dependencies(all, sw.debug);
    } catch (...) {
        delete_unfinished();
        throw;
    }

    progress.m_num_tasks = static_cast<std::int32_t>(all.size());
    progress.m_num_done = 0;
    std::vector<WORK*> ready;
    std::copy_if(all.begin(), all.end(), std::back_inserter(ready), RUN::is_ready);
    dax_debug_printf("DAT is processing %d %s tasks (%d without prerequisites)", progress.m_num_tasks,
                     parallel ? "parallel" : "serial", static_cast<int>(ready.size()));

    try {
        if (parallel && !ready.empty()) {
            const auto body = [&](WORK* w, oneapi::tbb::feeder<WORK*>& feeder) {
                const PUT_PARALLEL_HAND_OFF::BODY hand_off(w);
                RUN::process(w, progress, finished.get(), [&feeder](WORK* d) {
                    PUT_PARALLEL_HAND_OFF::feed(d);
                    feeder.add(d);
                });
            };
            oneapi::tbb::task_group_context context;
            const PUT_PARALLEL_HAND_OFF hand_off;
            oneapi::tbb::parallel_for_each(ready.begin(), ready.end(), body, context);
        } else if (!parallel) {
            std::vector<WORK*> stack(ready);
            while (!stack.empty()) {
                WORK* w = stack.back();
                stack.pop_back();
                RUN::process(w, progress, finished.get(), [&stack](WORK* d) { stack.push_back(d); });
            }
        }
    } catch (...) {
        delete_unfinished();
        throw;
    }

    const std::int32_t incomplete = progress.m_num_tasks - progress.m_num_done.load();
    if (incomplete != 0) {
        delete_unfinished();
        char text[4096];
        std::snprintf(text, sizeof text, "Incomplete parallel execution - %d incomplete tasks", incomplete);
        DAX_INTERNAL_ERROR(text, DAX_PARALLEL_DAT_SOURCE);
    }

    const double cell = double(progress.m_ticks[0].load()) / double(GEN_HIRES_TICKS_PER_SECOND);
    const double routing = double(progress.m_ticks[1].load()) / double(GEN_HIRES_TICKS_PER_SECOND);
    const double total = cell + routing;
    const int threads = PUT_PROCESSOR_MANAGER::get_max_threads(INT_MAX);
    dax_debug_printf("Parallel DAT task runtime breakdown using %d threads: cell total: %.2fs, estimated wall: %.2fs "
                     "(%.1f%%) | routing total: %.2fs, estimated wall: %.2fs (%.1f%%)",
                     threads, cell, cell / threads, total > 0 ? 100.0 * cell / total : 0.0, routing, routing / threads,
                     total > 0 ? 100.0 * routing / total : 0.0);
}

void dax_parallel_dat_reload_switches_for_test()
{
    std::lock_guard<std::mutex> lock(s_switch_mutex);
    s_switches_loaded.store(false, std::memory_order_release);
}
