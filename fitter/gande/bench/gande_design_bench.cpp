// The design's basic load over large netlists (10^5 and 10^6 logic cells):
// time per load and heap allocations per load (the record pool makes one
// block per 83 atoms).
// The global allocator is replaced below to count allocations; the
// compiler cannot see that the replacement pairs new with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Measures how long GANDE_DESIGN takes to load its atom information and how often that load goes
// to the heap. The replaced operator new adds one to this counter for each call from any thread,
// hence the atomic. The benchmark swaps the hub's own atoms for generated cells, takes the
// counter's difference around each load, and puts the first atoms back at the end.
std::atomic<long long> s_allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    ++s_allocations;
    // malloc may answer a zero-size request with null, which would look like exhausted memory
    // here, so such a request takes one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

static void BM_BasicLoad(benchmark::State& state)
{
    const int num_atoms = static_cast<int>(state.range(0));
    HUB_FIXTURE f;
    if (f.cmp == nullptr) {
        state.SkipWithError("no compile");
        return;
    }
    GANDE_ENV hub(f.cmp, 0, nullptr);
    KRB_ATOM_NETLIST* netlist = hub.get_atom_netlist();
    // A copy, because the next loop takes nodes out of the list being walked; it also keeps the
    // atoms for the restore at the end.
    std::vector<KRB_ATOM_NODE*> original(netlist->nodes().begin(), netlist->nodes().end());
    for (KRB_ATOM_NODE* atom : original) netlist->delete_node(atom);
    std::vector<KRB_ATOM_NODE*> made;
    made.reserve(num_atoms);
    for (int i = 0; i < num_atoms; ++i) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, true);
        netlist->add_node(atom);
        made.push_back(atom);
    }
    GANDE_DESIGN* design = hub.get_design();
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = s_allocations.load();
        design->load_basic_atom_information();
        allocations += s_allocations.load() - before;
    }
    state.counters["atoms"] = num_atoms;
    state.counters["allocs_per_load"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["pin_ids_out"] = design->get_max_assigned_unique_pin_id(GANDE_DEVICE::OUTPUT) + 1;

    // Generated cells leave the netlist before they are freed. The last load then rebuilds the
    // design's data from the original atoms, so that it no longer rests on deleted ones when the
    // hub is torn down.
    for (KRB_ATOM_NODE* atom : made) {
        netlist->delete_node(atom);
        delete atom;
    }
    for (KRB_ATOM_NODE* atom : original) netlist->add_node(atom);
    design->load_basic_atom_information();
}
BENCHMARK(BM_BasicLoad)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
