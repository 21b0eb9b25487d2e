// Writing the typed attributes of 10^4 atoms into node objects, against the
// least any writer must do: a loop that asks the translator for every
// enumerator of every kind of every atom and keeps nothing. The writer's aim
// is at most twice the loop's time.
//
// The atoms look like a mapped design's: logic cells with LUT masks, carry
// chains and a few settings each, registers with clock-enable and
// power-up settings, I/O-like atoms with standards, strengths, delay chains,
// vectors and tables; the attribute numbers are spread over each kind's
// whole range.
#include "periph/pex/pex_netlist_subgraph_attributes.h"

#include "db_krb_atom/krb_atom_netlist_all.h"
#include "kfm_big/big_time.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <time.h>
#include <vector>

namespace {

constexpr int PEX_BENCH_ATOMS = 10000;

// The netlist owns the atoms and the vector only points to them, in the shuffled order in which
// both passes visit them. The fixed seed gives each process the same attributes.
struct PEX_BENCH_DESIGN {
    KRB_ATOM_NETLIST netlist;
    std::vector<KRB_ATOM_NODE*> atoms;
    LOF_INTERFACE* lof = nullptr;

    PEX_BENCH_DESIGN()
    {
        // The translator has to be initialised before its interface is fetched; the rest of the
        // constructor and both passes use the pointer kept here.
        lof_init_for(47);
        lof = lof_current_interface();
        netlist.set_own_all_nodes(true);
        std::mt19937 random(17);
        // Maps a random number to 0 .. count - 1, so count must not be zero. Two picks for one
        // atom may hit the same enumerator, so a loop of four settings can leave fewer than four
        // different attributes.
        auto pick = [&](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
        for (int i = 0; i < PEX_BENCH_ATOMS; ++i) {
            int role = i % 10;  // six logic cells, three registers, one I/O-like atom in ten
            KRB_ATOM_NODE* atom =
                KRB_ATOM_FACTORY::create_node(role < 6 ? KRB_ATOM_LCELL_COMB_ENUM : KRB_ATOM_FF_ENUM, false);
            atom->set_instance_name("a" + std::to_string(i));
            netlist.add_node(atom);
            atoms.push_back(atom);
            if (role < 6) {
                // The 64-bit unsigned product wraps, which is well defined, and spreads the 32
                // random bits over the upper half of the mask as well.
                atom->set_sum_lutmask(KRB_LUTMASK(6, random() * 0x9E3779B97F4A7C15ull), false);
                // Each logic cell also gets an all-zero mask under the first LUT-mask attribute,
                // so this kind is present on 6000 of the 10000 atoms.
                lof->set_lutmask_data(atom, LOF_LUTMASK_DATA_ENUM(0), KRB_LUTMASK(6, 0));
                for (int k = 0; k < 4; ++k) lof->set_enum_data(atom, LOF_ENUM_DATA_ENUM(pick(LOF_ENUM_DATA_COUNT)), k);
                lof->set_bool_data(atom, LOF_BOOL_DATA_ENUM(pick(LOF_BOOL_DATA_COUNT)), true);
                lof->set_uint_data(atom, LOF_UINT_DATA_ENUM(pick(LOF_UINT_DATA_COUNT)), random());
            } else if (role < 9) {
                for (int k = 0; k < 3; ++k) lof->set_enum_data(atom, LOF_ENUM_DATA_ENUM(pick(LOF_ENUM_DATA_COUNT)), k);
                lof->set_bool_data(atom, LOF_BOOL_DATA_ENUM(pick(LOF_BOOL_DATA_COUNT)), false);
                lof->set_time_data(atom, LOF_TIME_DATA_ENUM(pick(LOF_TIME_DATA_COUNT)), BIG_TIME(random() % 5000, 2));
            } else {
                // The one atom in ten with role 9 is the heavy one: up to 12 enum settings with
                // the values 0, 3 .. 33, then integers 0 to -5, small unsigned numbers, a string,
                // 48 random bits and the vectors.
                for (int k = 0; k < 12; ++k)
                    lof->set_enum_data(atom, LOF_ENUM_DATA_ENUM(pick(LOF_ENUM_DATA_COUNT)), static_cast<int>(k * 3));
                for (int k = 0; k < 6; ++k) lof->set_int_data(atom, LOF_INT_DATA_ENUM(pick(LOF_INT_DATA_COUNT)), -k);
                for (int k = 0; k < 4; ++k) lof->set_uint_data(atom, LOF_UINT_DATA_ENUM(pick(LOF_UINT_DATA_COUNT)), k);
                lof->set_string_data(atom, LOF_STRING_IO_USER_PIN_NAME, "pin_" + std::to_string(i));
                VEK_BOOL_VECTOR bits;
                for (int b = 0; b < 48; ++b) bits.push_back((random() & 1) != 0);
                lof->set_bitvec_data(atom, LOF_BITVEC_DATA_ENUM(pick(LOF_BITVEC_DATA_COUNT)), bits);
                lof->set_int_vec_data(atom, LOF_INT_VEC_DATA_ENUM(pick(LOF_INT_VEC_DATA_COUNT)),
                                      std::vector<int>{1, -2, 3, -4, 5, -6, 7, -8});
                lof->set_uint_vec_data(atom, LOF_UINT_VEC_DATA_ENUM(pick(LOF_UINT_VEC_DATA_COUNT)),
                                       std::vector<std::uint32_t>{10, 20, 30});
                // The table is ragged on purpose of shape: four rows of 3, 2, 0 and 1 values, so a
                // writer meets an empty row in the middle.
                lof->set_int_2d_data(atom, LOF_INT_2D_DATA_ENUM(0), {{1, 2, 3}, {4, 5}, {}, {6}});
            }
        }
        // Visit the atoms in an order unlike their making.
        std::shuffle(atoms.begin(), atoms.end(), random);
    }
    // The body runs before the netlist member frees the atoms, so the translator's data is cleared
    // while the pointers used to find it are still valid.
    ~PEX_BENCH_DESIGN()
    {
        for (KRB_ATOM_NODE* atom : atoms) lof->clear_data(atom);
    }
};

// Built at the first call and kept until the process ends, so later calls get the same atoms
// without paying for them again.
PEX_BENCH_DESIGN& pex_bench_design()
{
    static PEX_BENCH_DESIGN design;
    return design;
}

// Asks the translator for every enumerator of every kind and keeps nothing.
template <typename ENUM, typename VALUE>
std::size_t pex_bench_ask(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, std::uint32_t count,
                          bool (LOF_INTERFACE::*query)(const KRB_ATOM_NODE*, ENUM, VALUE*) const)
{
    // ENUM and VALUE are deduced from the member function passed in, but count is not tied to
    // them: the caller has to pass the count of the same kind. The value is made anew for each
    // query, and each true answer adds 1.
    std::size_t found = 0;
    for (std::uint32_t e = 0; e < count; ++e) {
        VALUE value{};
        found += (lof->*query)(atom, static_cast<ENUM>(e), &value);
    }
    return found;
}

// Vector and table kinds are only asked for their sizes, which copies no elements. The size in n
// is overwritten by the next query and dropped; only the number of attributes present is returned.
std::size_t pex_bench_ask_sizes(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom)
{
    std::size_t found = 0, n = 0;
    for (std::uint32_t e = 0; e < LOF_UINT_VEC_DATA_COUNT; ++e)
        found += lof->size_of_uint_vec(atom, LOF_UINT_VEC_DATA_ENUM(e), &n);
    for (std::uint32_t e = 0; e < LOF_INT_VEC_DATA_COUNT; ++e)
        found += lof->size_of_int_vec(atom, LOF_INT_VEC_DATA_ENUM(e), &n);
    for (std::uint32_t e = 0; e < LOF_STRING_VEC_DATA_COUNT; ++e)
        found += lof->size_of_string_vec(atom, LOF_STRING_VEC_DATA_ENUM(e), &n);
    for (std::uint32_t e = 0; e < LOF_FLAG_VEC_DATA_COUNT; ++e)
        found += lof->size_of_flag_vec(atom, LOF_FLAG_VEC_DATA_ENUM(e), &n);
    for (std::uint32_t e = 0; e < LOF_INT_2D_DATA_COUNT; ++e)
        found += lof->size_of_int_2d(atom, LOF_INT_2D_DATA_ENUM(e), -1, &n);
    return found;
}

// The baseline: it walks the same atoms in the same order as the writer pass. A kind left out here
// would make the baseline cheaper and the printed ratio worse.
std::size_t pex_bench_peer_pass(PEX_BENCH_DESIGN& d)
{
    std::size_t found = 0;
    for (const KRB_ATOM_NODE* atom : d.atoms) {
        LOF_INTERFACE* lof = d.lof;
        found += pex_bench_ask(lof, atom, LOF_UINT_DATA_COUNT, &LOF_INTERFACE::get_uint_data);
        found += pex_bench_ask(lof, atom, LOF_INT_DATA_COUNT, &LOF_INTERFACE::get_int_data);
        found += pex_bench_ask(lof, atom, LOF_QWORD_DATA_COUNT, &LOF_INTERFACE::get_qword_data);
        found += pex_bench_ask(lof, atom, LOF_STRING_DATA_COUNT, &LOF_INTERFACE::get_string_data);
        found += pex_bench_ask(lof, atom, LOF_BOOL_DATA_COUNT, &LOF_INTERFACE::get_bool_data);
        found += pex_bench_ask(lof, atom, LOF_LUTMASK_DATA_COUNT, &LOF_INTERFACE::get_lutmask_data);
        found += pex_bench_ask(lof, atom, LOF_TIME_DATA_COUNT, &LOF_INTERFACE::get_time_data);
        found += pex_bench_ask(lof, atom, LOF_ENUM_DATA_COUNT, &LOF_INTERFACE::get_enum_data);
        found += pex_bench_ask(lof, atom, LOF_BITVEC_DATA_COUNT, &LOF_INTERFACE::get_bitvec_data);
        found += pex_bench_ask(lof, atom, LOF_FLAG_DATA_COUNT, &LOF_INTERFACE::get_flag_data);
        found += pex_bench_ask_sizes(lof, atom);
    }
    return found;
}

// Each atom gets its own node object, freed at the end of the loop body, so the cost of building
// and freeing it belongs to the writer's time. The member sum gives the pass a result that depends
// on its work.
std::size_t pex_bench_writer_pass(PEX_BENCH_DESIGN& d)
{
    std::size_t members = 0;
    for (const KRB_ATOM_NODE* atom : d.atoms) {
        json::Object node;
        write_all_typed_attributes(d.lof, atom, node);
        members += node.Size();
    }
    return members;
}

// Processor time of this thread: the machine may be shared, and both passes
// run on one thread.
double pex_bench_thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The count goes out through result, so the work of the pass has a visible effect and cannot be
// optimised away. The indirect call through std::function happens once for a whole pass and does
// not weigh on single atoms.
double pex_bench_seconds(const std::function<std::size_t()>& pass, std::size_t& result)
{
    double start = pex_bench_thread_seconds();
    result = pass();
    return pex_bench_thread_seconds() - start;
}

void BM_write_typed_attributes_against_queries(benchmark::State& state)
{
    // Fetched before the loop, so building the design falls into neither measurement.
    PEX_BENCH_DESIGN& d = pex_bench_design();
    // Larger than any real time, so the first pass always replaces it. The minimum keeps the run
    // least disturbed: passes of 0.9 s and 0.8 s leave 0.8 s.
    double ours = 1e30, peer = 1e30;
    std::size_t members = 0, found = 0;
    for (auto _ : state) {
        // Alternate the two passes, best of each.
        peer = std::min(peer, pex_bench_seconds([&] { return pex_bench_peer_pass(d); }, found));
        ours = std::min(ours, pex_bench_seconds([&] { return pex_bench_writer_pass(d); }, members));
    }
    state.counters["atoms"] = PEX_BENCH_ATOMS;
    state.counters["members"] = static_cast<double>(members);
    state.counters["ours_s"] = ours;
    state.counters["queries_only_s"] = peer;
    // Compares the best writer pass with the best query pass, which may come from different
    // iterations. The library's own time column covers both passes together and says nothing about
    // the ratio.
    state.counters["ratio"] = ours / peer;
    std::printf("typed attributes of %d atoms (%zu members, %zu attributes found), processor time: writer %.3f s, "
                "translator queries alone %.3f s, ratio writer/queries %.2f (aim: at most 2)\n",
                PEX_BENCH_ATOMS, members, found, ours, peer, ours / peer);
}

} // namespace

// With a fixed iteration count the library does not call the function repeatedly to find one, so
// the summary line is printed once for each repetition.
BENCHMARK(BM_write_typed_attributes_against_queries)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
