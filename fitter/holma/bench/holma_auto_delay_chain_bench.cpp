// The group search of the automatic delay-chain optimiser: one group of
// three chains with 16 settings each (4096 combinations) over 48 timing
// edges in three corners, searched with the incremental slack updates
// (one element's delay change per step) against recomputing every edge's
// slack from the measured values for every combination. Prints both times
// per search and their ratio (aim: 5 times or more).
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"
#include "fitter/holma/holma_auto_delay_chain_op.h"
#include "fitter/holma/holma_delay_chain_op.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using OP = HOLMA_AUTO_DELAY_CHAIN_OP;
// Used both as the number of settings per chain and as the number base in which recompute_search
// numbers the combinations.
constexpr int SETTINGS = 16;
constexpr int EDGES = 48;
// build makes one delay table and one element per entry, in this order. recompute_search has the
// count of three built into its settings array and loop bound, so adding or removing a kind means
// changing it there too.
constexpr unsigned KINDS[3] = {430, 431, 446};

// What build leaves for the two searches. The pointers are borrowed, since op takes the objects
// over through its add calls, so a MODEL is usable only while that op lives. records and measured
// run in parallel: measured[i] holds the starting slacks of records[i].
struct MODEL {
    std::vector<OPTIMIZATION_ELEMENT*> elements;
    std::vector<ROZ_EDGE_SLACK_INFO*> records;
    std::vector<std::array<std::array<int, 3>, 2>> measured; // per record: [kind][corner]
    OPTIMIZATION_GROUP* group = nullptr;
};

void build(OP& op, KRB_ATOM_NODE* atom, MODEL& m)
{
    // The fixed seed gives the same delays, slacks and edge lists each time, so both searches and
    // repeated runs work on the same problem.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> step(5, 40);
    std::uniform_int_distribution<int> slack(-300, 600);
    std::uniform_int_distribution<int> coin(0, 1);
    for (unsigned k : KINDS) {
        auto info = std::make_unique<OP::AUTO_DELAY_CHAIN_INFO>();
        info->kind = static_cast<int>(k);
        int total = 0;
        for (int s = 0; s < SETTINGS; ++s) {
            auto value = std::make_unique<OP::AUTO_DELAY_CHAIN_VALUE>();
            value->setting = static_cast<unsigned>(s);
            // The row and corner offsets are the same for each setting, so they cancel when two
            // settings are subtracted. What remains is the running total: steps of 12 and then 30
            // make setting 2 slower than setting 0 by 42 in each row and corner.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c) value->delay[r][c] = total + r * 3 + c;
            total += step(random);
            info->values.push_back(std::move(value));
        }
        op.add_auto_delay_chain_info(std::move(info));
        auto e = std::make_unique<OPTIMIZATION_ELEMENT>();
        e->atom = atom;
        e->kind = static_cast<LOF_UINT_DATA_ENUM>(k);
        // The highest usable setting, inclusive: 15 for 16 table entries.
        e->max_setting = SETTINGS - 1;
        m.elements.push_back(op.add_optimization_element(std::move(e)));
    }
    for (int i = 0; i < EDGES; ++i) {
        auto r = std::make_unique<ROZ_EDGE_SLACK_INFO>();
        std::array<std::array<int, 3>, 2> values{};
        // Index k is 0 for setup and 1 for hold. The copy in values keeps the starting slacks
        // apart from the record that op works on.
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < 3; ++c) r->slack[k][c] = values[k][c] = slack(random);
        ROZ_EDGE_SLACK_INFO* p = op.add_slack_info(std::move(r));
        for (OPTIMIZATION_ELEMENT* e : m.elements) {
            // The coin can skip an element only once the record has one, so the first element is
            // attached to every edge and no edge is left without a chain.
            if (coin(random) == 0 && !p->opt_elements.empty()) continue;
            p->opt_elements.emplace_back(e, -1);
            (coin(random) ? e->pos_edges : e->neg_edges).push_back(p);
        }
        m.records.push_back(p);
        m.measured.push_back(values);
    }
    auto g = std::make_unique<OPTIMIZATION_GROUP>();
    g->optimization_elements = m.elements;
    m.group = op.add_optimization_group(std::move(g));
    // Comes last, when the slack records are filled in and each element's edge lists are complete.
    for (OPTIMIZATION_ELEMENT* e : m.elements) op.load_worse_case_slack_for_optimization_element(e);
}

// Every combination, every slack recomputed from the measured values.
int recompute_search(OP& op, const MODEL& m)
{
    int best = HOLMA_UNSET_SLACK;
    int settings[3] = {0, 0, 0};
    for (int combination = 0; combination < SETTINGS * SETTINGS * SETTINGS; ++combination) {
        // Splits the number into base-16 digits, one per chain: combination 291 = 1 * 256 + 2 * 16
        // + 3 gives settings 3, 2 and 1.
        settings[0] = combination % SETTINGS;
        settings[1] = (combination / SETTINGS) % SETTINGS;
        settings[2] = combination / (SETTINGS * SETTINGS);
        int worst = HOLMA_UNSET_SLACK;
        for (std::size_t i = 0; i < m.records.size(); ++i) {
            const ROZ_EDGE_SLACK_INFO* r = m.records[i];
            for (int c = 0; c < 3; ++c) {
                int setup = m.measured[i][0][c];
                int hold = m.measured[i][1][c];
                for (std::size_t j = 0; j < m.elements.size(); ++j) {
                    OPTIMIZATION_ELEMENT* e = m.elements[j];
                    const bool pos = OP::is_edge_in_vec_list(r, e->pos_edges);
                    if (!pos && !OP::is_edge_in_vec_list(r, e->neg_edges)) continue;
                    // The measured slacks count as those at setting 0, so only the delay change
                    // from setting 0 is applied.
                    const int dmax = op.get_dmf_value(e->kind, settings[j], e->atom, false, c) -
                                     op.get_dmf_value(e->kind, 0, e->atom, false, c);
                    const int dmin = op.get_dmf_value(e->kind, settings[j], e->atom, true, c) -
                                     op.get_dmf_value(e->kind, 0, e->atom, true, c);
                    // More delay on a positive edge costs setup and helps hold; a negative edge is
                    // the reverse. With setup 100, hold 50 and a change of 30, a positive edge
                    // ends at 70 and 80, a negative one at 130 and 20.
                    setup += pos ? -dmax : dmax;
                    hold += pos ? dmin : -dmin;
                }
                // While worst is still unset, setup takes its place, so the marker value never
                // enters the minimum.
                worst = std::min({worst == HOLMA_UNSET_SLACK ? setup : worst, setup, hold});
            }
        }
        // Keeps the largest of the worst slacks; only the value is kept, not the settings that
        // gave it.
        if (best == HOLMA_UNSET_SLACK || worst > best) best = worst;
    }
    return best;
}

// Builds the environment, the operators and the model in dependency order. ok becomes true only
// after build has run, so callers must test it before using op or model.
struct SETUP {
    HUB_FIXTURE fixture{[] {
        HUB_SETUP s;
        s.design = "io_delay_chains";
        return s;
    }()};
    std::unique_ptr<GANDE_ENV> hub;
    std::unique_ptr<HOLMA_DELAY_CHAIN_OP> dc;
    std::unique_ptr<OP> op;
    MODEL model;
    bool ok = false;
    SETUP()
    {
        if (fixture.cmp == nullptr) return;
        hub = std::make_unique<GANDE_ENV>(fixture.cmp, 0, nullptr);
        dc = std::make_unique<HOLMA_DELAY_CHAIN_OP>(hub.get());
        op = std::make_unique<OP>(hub.get(), dc.get());
        KRB_ATOM_NODE* atom = nullptr;
        // All three elements share the atom found here; the loop does not stop at a match, so the
        // last one named dout is used.
        for (KRB_ATOM_NODE* a : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
            if (a->get_string_hpath() == "dout") atom = a;
        if (atom == nullptr) return;
        build(*op, atom, model);
        ok = true;
    }
    ~SETUP()
    {
        // Cleanup needs a live op, and op is null if the fixture gave no compile. The resets then
        // run against the order of creation, because op was given pointers to dc and hub, and dc
        // one to hub.
        if (op) op->process_optimization_cleanup();
        op.reset();
        dc.reset();
        hub.reset();
    }
};

// Returns the mean wall time per run, so results taken with different run counts can be divided by
// each other.
double seconds_per_search(const std::function<void()>& search, int runs)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) search();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

// The library times only the incremental search in the state loop. The comparison with recomputing
// is timed by hand afterwards, on the same model, and goes to the printed line rather than the
// library's table.
void BM_GroupSearch(benchmark::State& state)
{
    SETUP s;
    if (!s.ok) {
        state.SkipWithError("no compile");
        return;
    }
    for (auto _ : state) {
        s.op->process_optimization_group_exhaustive_search(s.model.group);
        benchmark::DoNotOptimize(s.model.group->current_best_score1_wc_slack);
    }
    const int incremental_best = s.model.group->current_best_score1_wc_slack;
    const double incremental = seconds_per_search([&] { s.op->process_optimization_group_exhaustive_search(s.model.group); }, 5);
    int recomputed_best = 0;
    const double recompute = seconds_per_search([&] { recomputed_best = recompute_search(*s.op, s.model); }, 2);
    // The two best slacks are printed side by side so that a reader can see whether both searches
    // reached the same optimum.
    std::printf("group of 3 chains x %d settings, %d edges, 3 corners: incremental %.6f s, recompute every slack "
                "%.6f s, ratio %.1f (best worst slack %d and %d)\n",
                SETTINGS, EDGES, incremental, recompute, recompute / incremental, incremental_best, recomputed_best);
}

} // namespace

// The fixed count replaces the library's own choice of iterations, so the state loop runs the
// search three times.
BENCHMARK(BM_GroupSearch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
