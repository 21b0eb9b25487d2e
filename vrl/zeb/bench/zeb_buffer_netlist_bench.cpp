// What a cache hit pays for one Korvel LVDS-tile buffer: building the
// buffer, a five-section package and the pin's default board into a netlist
// with serialization (the key text and its hash), against one transient of
// that netlist (4 ns), which a miss pays on top. One pin, 19 + 19 legs with
// six of each side driven. Prints both per run and the ratio (build over
// transient; the aim is below 0.02).
#include "../test/zeb_test_pin.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/h/zeb_board_model_export.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_korvel_buffer_netlist_builder.h"
#include "vrl/zeb/zeb_package_model.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"
#include "vrl_werbo/werbo_simulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include "h/veltrim_source_dir.h"

namespace {

// Times two steps on the same circuit: assembling a netlist, and simulating a ready one. A single
// WORLD, filled on the first call of world(), holds the oracle, process model, netlist builder and
// pin that both benchmarks share, and assemble() joins the parts by node name. Each benchmark
// leaves its seconds per iteration in a global, and main() divides one by the other once both have
// run. On teardown the builder goes before the model it was constructed from.
struct WORLD {
    std::unique_ptr<PAK_ORACLE> oracle;
    ZEB_PROCESS_MODEL* model = nullptr;
    std::unique_ptr<ZEB_KORVEL_BUFFER_NETLIST_BUILDER> builder;
    ZEB_TEST_PIN* pin = nullptr;
    ZEB_SIMULATION_SETUP setup{ZEB_SIMULATION_TYPE_AIOT};

    // Pins go back before their oracle.
    ~WORLD()
    {
        delete pin;
        builder.reset();
        ZEB_FACTORY::destroy(model);
    }
};

ZEB_MICRO_TNODES_ENUM T(const char* name) { return zeb_get_zeb_micro_tnodes_enum_by_string(name); }

// Setup happens once, on the first call, and the builder pointer doubles as the mark that it is
// done. Both benchmarks call this before reading their clock, so loading the libraries is not
// counted in either figure.
WORLD& world()
{
    static WORLD w;
    if (w.builder) return w;
    YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10"));
    w.oracle = std::make_unique<PAK_ORACLE>();
    w.model = ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_SS, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_100C,
                                                  ZEB_CORNER_NOMINAL);
    auto dag = std::make_unique<ZEB_BUFFER_DAG_TABLE>();
    static const char* const LEGS[19] = {"0",  "1",  "2",  "3",  "4",  "5A", "5B", "6A", "6B", "6C",
                                         "6D", "7A", "7B", "7C", "7D", "7E", "7F", "7G", "7H"};
    // Each edge gets 79 entries: one for the model, two for DIN and 76 for the legs (2 sides x 19
    // legs x 2 kinds), so 158 in all.
    for (const char* edge : {"RISE", "FALL"}) {
        const bool rise = std::string(edge) == "RISE";
        dag->add({T("IO_48_LVDS_TILE"), T("OUTPUT"), T("IOBUF0"), T("MODEL"), T(edge)}, 1);
        for (const char* side : {"1P", "1N"})
            dag->add({T("IO_48_LVDS_TILE"), T("OUTPUT"), T("900MV"), T(side), T("DIN"), T(edge)}, 300);
        for (const char* side : {"P", "N"})
            for (const char* leg : LEGS) {
                // The side letter stands on both ends of the leg name: side P with leg 5A gives
                // "P5AP".
                const std::string g = std::string(side) + leg + side;
                const std::vector<ZEB_MICRO_TNODES_ENUM> at = {T("IO_48_LVDS_TILE"), T("OUTPUT"), T("IOBUF0"),
                                                               T("1800MV"), T(g.c_str())};
                // Works on a copy of the common prefix, so both calls start from the same five
                // names. For leg P0P the rising delay becomes IO_48_LVDS_TILE, OUTPUT, IOBUF0,
                // 1800MV, P0P, DELAY, MF, RISE.
                auto path = [&](const char* kind) {
                    std::vector<ZEB_MICRO_TNODES_ENUM> p = at;
                    p.insert(p.end(), {T(kind), T("MF"), T(edge)});
                    return p;
                };
                dag->add(path("DELAY"), 100);
                // The sign follows the edge: 60 for RISE, -60 for FALL.
                dag->add(path("RISETIME"), rise ? 60 : -60);
            }
    }
    const std::string dir = veltrim_source_dir() + "/platform/data/devices/korvel/";
    auto library = [&dir](const char* base) {
        return werbo_wavsim_load_library_from_ascii(dir + base + ".wlb", nullptr, false, false);
    };
    w.builder = std::make_unique<ZEB_KORVEL_BUFFER_NETLIST_BUILDER>(w.model);
    // The last library's name carries the same SS and 100C as the process model allocated above,
    // so the two have to change together.
    w.builder->set_buffer_dag_for_test(std::move(dag), library("vlg_korvel_wavsim_circuits"),
                                       library("vlg_korvel_wavsim_netlist_key_circuits"),
                                       library("vlg_korvel_wavsim_ss_100c"));
    w.pin = new ZEB_TEST_PIN(w.oracle.get());
    w.pin->set_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    w.pin->set_pin_name("bench_pin");
    w.pin->set_slew_rate(PAK_SLEW_CONTROL_MEDIUM_FAST);
    // 0x3F has its six lowest bits set, which gives the six driven legs on each side.
    w.pin->set_bit_settings({0x3F, 0x3F});
    return w;
}

// The parts connect only through shared node names: the buffer drives "pad", the package runs from
// "pad" to "pin", and the board from "pin" to "far_end". A renamed node would split the chain. The
// board model is allocated and destroyed in here, so its cost is part of every timed build.
void assemble(WORLD& w, WERBO_WAVSIM_NETLIST& n)
{
    auto node = [&n](const char* name) { return n.get_node_by_name(name, true); };
    n.create_dc_source(node("vccn"), node("gnd"), 1.8, "", 0);
    n.create_dc_source(node("vccpd"), node("gnd"), 1.8, "", 0);
    w.builder->build_buffer_netlist(&w.setup, w.pin, &n, node("pad"), node("gnd"), node("vccn"), node("vccpd"),
                                    "mbuf_p", 0.0);
    ZEB_RLC_PACKAGE_MODEL(w.pin, 5).instantiate(&n, node("pad"), node("pin"), node("gnd"));
    ZEB_BOARD_MODEL* board = ZEB_FACTORY::allocate_board_model(w.pin, &w.setup);
    WERBO_NODE* ports[3] = {node("pin"), node("far_end"), node("gnd")};
    board->instantiate(&n, 3, ports, 1.8);
    ZEB_FACTORY::destroy(board);
}

double g_build_seconds = 0.0;
double g_transient_seconds = 0.0;

// Averages wall time over the iterations of one call. The library may call a benchmark several
// times with growing iteration counts, and each call overwrites the global, so the last one is
// what main() prints.
double per_iteration(const benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
}

void BM_BuildBufferPackageBoardNetlist(benchmark::State& state)
{
    WORLD& w = world();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A new netlist for each iteration, so its construction and destruction are timed as well.
        WERBO_WAVSIM_NETLIST n(true);
        assemble(w, n);
        benchmark::DoNotOptimize(n.get_hash());
    }
    g_build_seconds = per_iteration(state, start);
}

void BM_TransientOfThatNetlist(benchmark::State& state)
{
    WORLD& w = world();
    WERBO_WAVSIM_NETLIST n;
    // Assembled once, before the clock starts, so the loop measures simulation alone. Every
    // iteration simulates this same netlist with a new simulator.
    assemble(w, n);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        WERBO_WAVSIM_SIMULATOR simulator;
        benchmark::DoNotOptimize(simulator.simulate(&n, nullptr, nullptr, 4e-9, true, 1e-3, 3.3, 0, false));
    }
    g_transient_seconds = per_iteration(state, start);
}

} // namespace

BENCHMARK(BM_BuildBufferPackageBoardNetlist)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransientOfThatNetlist)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stays zero when a command-line filter leaves the transient out; the summary is then skipped
    // instead of dividing by zero.
    if (g_transient_seconds > 0)
        std::printf("build %.1f us, transient %.1f us, ratio %.4f (aim below 0.02)\n", g_build_seconds * 1e6,
                    g_transient_seconds * 1e6, g_build_seconds / g_transient_seconds);
    return 0;
}
