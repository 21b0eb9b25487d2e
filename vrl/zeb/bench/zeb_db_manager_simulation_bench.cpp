// The database manager's parallel pre-simulation of a design of 10^4 output
// pads (each with a board of its own) on the part KVS10, with a manager
// whose simulations cost a fixed 100 us of processor time. The peer is the same
// work on one thread: for each pad the pin made, simulated and freed, as the
// timing library would without the parallel run. Prints, per thread count,
// the wall time, the time per pin spent outside the simulations (wall time
// less the time each thread spent simulating, over the pins) and the
// speed-up over one thread (aim: at least 1.8 on 4 idle cores).
#include "../test/zeb_design_world.h"
#include "../test/zeb_fixed_cost_body.h"
#include "../test/zeb_fixture_simulation_interface.h"
#include "kfm_put/put_processor_manager.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vrl/zeb/zeb_db_manager_body.h"
#include "vrl/zeb/zeb_korvel_process_model.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr int PADS = 10000;
constexpr std::chrono::microseconds COST(100);
const ZEB_KORVEL_PROCESS_MODEL SLOW_MODEL(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);

std::string design_text()
{
    std::ostringstream atoms, assignments;
    atoms << R"({"name": "d", "type": "KORVEL_IO_PAD", "direction": "input"},
        {"name": "d~ibuf", "type": "KORVEL_IO_IBUF", "inputs": [{"port": "DB_DATA", "from": "d"}]},
        {"name": "r", "type": "FF", "mode": 392, "inputs": [{"port": "DB_DATA_IN", "from": "d~ibuf"}]})";
    assignments << R"({"variable": "DEVICE", "value": "KVS10", "section": "global"})";
    for (int i = 0; i < PADS; ++i) {
        const std::string pad = "o" + std::to_string(i);
        atoms << ",\n{\"name\": \"" << pad << "~obuf\", \"type\": \"KORVEL_IO_OBUF\", "
              << "\"inputs\": [{\"port\": \"DB_BUFFER_IN\", \"from\": \"r\"}]},\n{\"name\": \"" << pad
              << "\", \"type\": \"KORVEL_IO_PAD\", \"direction\": \"output\", "
              << "\"inputs\": [{\"port\": \"DB_PAD_IN\", \"from\": \"" << pad << "~obuf\"}]}";
        assignments << ",\n{\"target\": \"" << pad << "\", \"variable\": \"BOARD_MODEL_FAR_C\", \"value\": \"3e-12\"}";
    }
    return R"({"design": "pads", "part": "KVS10", "top": "pads", "netlists": [{"name": "pads", "atoms": [)" +
           atoms.str() + "]}], \"assignments\": [" + assignments.str() + "]}";
}

struct WORLD {
    // Pins ask the configuration-bit chip whether they are of its I/O
    // blocks; an empty one answers for a family without them.
    WAPL_CHIP wapl_chip{nullptr, 0, true};
    std::unique_ptr<KRB_DESIGN_DESCRIPTION> design;
    KRB_CHIP_DB_ENTRY* chip = nullptr;
    ZEB_FIXTURE_FAMILY family;
};

WORLD& world()
{
    static WORLD* w = nullptr;
    if (w != nullptr) return *w;
    w = new WORLD(); // kept for the whole run
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(&w->wapl_chip));
    std::istringstream in(design_text());
    w->design = KRB_DESIGN_LOADER::load(in, "pads.json");
    if (w->design != nullptr) w->chip = zeb_open_design(*w->design);
    if (w->chip == nullptr) std::fprintf(stderr, "the design could not be opened\n");
    return *w;
}

// A database manager with the corner loaded and the fixed-cost body in
// place of the one it made; deleted with its managers afterwards.
ZEB_FIXED_COST_BODY* load_corner(ZEB_DB_MANAGER_BODY*& db)
{
    db = static_cast<ZEB_DB_MANAGER_BODY*>(zeb_get_db_manager("bench", false));
    db->read_or_create_manager(&SLOW_MODEL);
    auto* body = new ZEB_FIXED_COST_BODY(&SLOW_MODEL, db->get_manager_device(), COST);
    body->add_reference();
    db->set_manager(body);
    return body;
}

void drop_corner(ZEB_DB_MANAGER_BODY* db)
{
    db->delete_managers_from_memory();
    if (db->get_multi_manager() != nullptr) db->get_multi_manager()->delete_managers_from_memory();
    zeb_delete_db_manager();
}

struct FIGURES {
    double wall = 0;    // seconds per run
    double outside = 0; // seconds per pin outside the simulations
};
std::map<int, FIGURES> g_figures; // by thread count

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_OneThreadPinByPin(benchmark::State& state)
{
    WORLD& w = world();
    if (w.chip == nullptr) return;
    const KRB_ATOM_NETLIST* netlist = w.chip->get_atom_netlist();
    const ZEB_SIMULATION_SETUP setup = ZEB_FACTORY::get_aiot_setup(false);
    FIGURES figures;
    for (auto _ : state) {
        ZEB_DB_MANAGER_BODY* db = nullptr;
        ZEB_FIXED_COST_BODY* body = load_corner(db);
        const auto start = std::chrono::steady_clock::now();
        for (auto it = netlist->begin_node_list(KRB_TRAVERSE::FULL_HIERARCHICAL); it != netlist->end_node_list();
             ++it) {
            if (!(*it)->is_io_pad() || !body->can_simulate_output_atom(*it)) continue;
            PAK_PIN* pin = body->get_oracle()->create_valid_pak_pin(body->get_io_buffer(*it));
            if (pin->is_board_model_non_default()) body->destroy_results(body->get_simulation_results(&setup, pin));
            body->get_oracle()->destroy_pak_pin(pin);
        }
        const double wall = seconds(std::chrono::steady_clock::now() - start);
        figures.wall += wall;
        figures.outside += (wall - seconds(body->busy)) / PADS;
        drop_corner(db);
    }
    figures.wall /= static_cast<double>(state.iterations());
    figures.outside /= static_cast<double>(state.iterations());
    g_figures[1] = figures;
}

void BM_RunSimulations(benchmark::State& state)
{
    WORLD& w = world();
    if (w.chip == nullptr) return;
    const int threads = static_cast<int>(state.range(0));
    PUT_PROCESSOR_MANAGER::set_max_threads(threads);
    FIGURES figures;
    for (auto _ : state) {
        ZEB_DB_MANAGER_BODY* db = nullptr;
        ZEB_FIXED_COST_BODY* body = load_corner(db);
        const auto start = std::chrono::steady_clock::now();
        db->run_simulations(w.chip->get_atom_netlist(), &SLOW_MODEL);
        const double wall = seconds(std::chrono::steady_clock::now() - start);
        if (static_cast<int>(body->runs.size()) != PADS) state.SkipWithError("not every pad was simulated");
        figures.wall += wall;
        figures.outside += (wall - seconds(body->busy) / threads) / PADS;
        drop_corner(db);
    }
    figures.wall /= static_cast<double>(state.iterations());
    figures.outside /= static_cast<double>(state.iterations());
    g_figures[threads] = figures;
    PUT_PROCESSOR_MANAGER::reset();
}

} // namespace

BENCHMARK(BM_OneThreadPinByPin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunSimulations)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto one = g_figures.find(1);
    if (one == g_figures.end()) return 0;
    std::printf("%d pads, %lld us per simulation\n", PADS, static_cast<long long>(COST.count()));
    for (const auto& [threads, figures] : g_figures) {
        std::printf("%d thread%s: %.3f s, %.2f us per pin outside simulation", threads, threads == 1 ? " " : "s",
                    figures.wall, figures.outside * 1e6);
        if (threads > 1) std::printf(", speed-up %.2fx over one thread", one->second.wall / figures.wall);
        std::printf("\n");
    }
    return 0;
}
