// What a manager's output-timing query of an I/O atom costs over the result
// cache lookup it makes. A generated design of 10,000 output pins (a pad
// and its output buffer each, on the pads of KVS10's 2A and 2B banks, 1.8 V
// LVCMOS) and the test family's manager; the cache is warm. Ours: the
// query as the timing library makes it (capability test of the pad, the
// pin made from the buffer, the cache lookup, the bookkeeping). The peer:
// the cache lookup alone, for pins made beforehand. Both visit the atoms in
// a shuffled order. After the Google Benchmark runs, prints both per atom
// (the thread's CPU time, best of three passes) and the ratio (aim: at most
// 1.5).
#include "../test/zeb_fixture_simulation_interface.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int ATOMS = 10000;
constexpr int IO_ELEMENT = 162;

struct WORLD {
    ZEB_FIXTURE_FAMILY family;
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> design;
    ZEB_MANAGER_BODY* body = nullptr;
    std::vector<KRB_ATOM_NODE*> buffers; // in the order visited
    std::vector<const PAK_PIN*> pins;    // made from the buffers, same order
    ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
};

std::string generated_design()
{
    std::ostringstream out;
    out << R"({"design": "bench", "part": "KVS10", "top": "bench", "netlists": [{"name": "bench", "atoms": [)"
        << R"({"name": "r", "type": "FF", "mode": 392})";
    for (int i = 0; i < ATOMS; ++i)
        out << R"(, {"name": "o)" << i << R"(~obuf", "type": "KORVEL_IO_OBUF", "inputs": [{"port": "DB_BUFFER_IN", "from": "r"}]})"
            << R"(, {"name": "o)" << i << R"(", "type": "KORVEL_IO_PAD", "direction": "output", "inputs": [{"port": "DB_PAD_IN", "from": "o)"
            << i << R"(~obuf"}]})";
    out << "]}]}";
    return out.str();
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "zeb_manager_bench: %s\n", what);
    std::exit(1);
}

WORLD& world()
{
    static WORLD* w = nullptr;
    if (w != nullptr) return *w;
    w = new WORLD(); // kept for the whole run
    std::istringstream text(generated_design());
    w->design = KRB_DESIGN_LOADER::load(text, "bench.json");
    if (!w->design || zof_create_fake_fitter_environment_for_design(*w->design, "") == nullptr)
        fail("the generated design does not load");
    KRB_CHIP_DB_ENTRY* chip = ZEB_VALUE_UTILS::get_chip_entry(zof_get_fake_fitter_environment());
    for (KRB_ATOM_ITERATOR it(chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
        (*it)->set_chip_entry(chip);
    lof_init_for(ZEB_VALUE_UTILS::get_family());

    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    device->get_die_info(); // pads learn their global ids from the die
    std::vector<unsigned> gids;
    for (const char* bank : {"IO_2A_", "IO_2B_"})
        for (int k = 0; k < 7; ++k) {
            const DEV_PAD* pad = device->get_pad_info()->get_pad_by_name(bank + std::to_string(k));
            if (pad == nullptr) fail("a pad of the bench part is missing");
            gids.push_back(static_cast<unsigned>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID)));
        }
    for (KRB_ATOM_ITERATOR it(chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (atom->is_io_obuf()) w->buffers.push_back(atom);
        if (!atom->is_pin()) continue;
        atom->set_location(IO_ELEMENT, gids[std::stoul(atom->get_string_hpath().substr(1)) % gids.size()]);
        lof_current_interface()->set_enum_data(atom, LOF_ENUM_IO_STANDARD, DEV_IO_STANDARD_LVCMOS_1_8V);
    }
    if (w->buffers.size() != static_cast<std::size_t>(ATOMS)) fail("the generated design lost atoms");
    std::shuffle(w->buffers.begin(), w->buffers.end(), std::mt19937(7));

    zeb_create_thread_var();
    ZEB_PROCESS_MODEL* model =
        ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
    w->body = ZEB_FACTORY::allocate_manager_body(model, false, DEV_DEVICE_INVALID);
    ZEB_FACTORY::destroy(model);
    for (KRB_ATOM_NODE* buffer : w->buffers) {
        ZEB_SIMULATION_RESULTS* results = w->body->get_output_timing_results(buffer, false); // warms the cache
        if (results == nullptr || !results->get_simulation_success()) fail("an output pin is not simulated");
        w->body->destroy_results(results);
        w->pins.push_back(w->body->get_oracle()->create_valid_pak_pin(buffer));
    }
    return *w;
}

void query(WORLD& w, std::size_t i)
{
    w.body->destroy_results(w.body->get_output_timing_results(w.buffers[i], false));
}

void lookup(WORLD& w, std::size_t i)
{
    delete w.body->get_simulation_cache()->get_simulation_results(&w.setup, w.pins[i]);
}

// RUN on every atom in turn.
void BM_Visit(benchmark::State& state, void (*run)(WORLD&, std::size_t))
{
    WORLD& w = world();
    std::size_t i = 0;
    for (auto _ : state) {
        run(w, i);
        i = (i + 1) % w.buffers.size();
    }
}

// CPU seconds of the calling thread (the machine may be shared).
double thread_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// CPU seconds per atom of RUN over every atom, the best of three passes.
double seconds_per_atom(WORLD& w, void (*run)(WORLD&, std::size_t))
{
    double best = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const double start = thread_seconds();
        for (std::size_t i = 0; i < w.buffers.size(); ++i) run(w, i);
        const double seconds = (thread_seconds() - start) / static_cast<double>(w.buffers.size());
        if (pass == 0 || seconds < best) best = seconds;
    }
    return best;
}

} // namespace

BENCHMARK_CAPTURE(BM_Visit, output_timing_query, query)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Visit, cache_lookup_alone, lookup)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    WORLD& w = world();
    const double ours = seconds_per_atom(w, query);
    const double peer = seconds_per_atom(w, lookup);
    std::printf("%d I/O atoms, warm cache, CPU time per atom: output-timing query %.2f us, cache lookup alone "
                "%.2f us, ratio %.2f (aim at most 1.5)\n",
                ATOMS, ours * 1e6, peer * 1e6, ours / peer);
    return 0;
}
