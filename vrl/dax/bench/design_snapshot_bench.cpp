// Design snapshots of a generated design of 100 000 atoms on KVS10 (logic
// cells, each with four connected inputs, its routing in the FCD network):
// saving it, loading it into a fresh environment, and, as the peer, reading
// the same file key by key with JSON_PARSER alone (every object member
// visited, strings and numbers converted, nothing built). Loading and
// reading run three times each and the fastest of each counts, so that a
// busy machine does not decide the ratio. Prints the file size,
// the times and the load time against the parser's (target: within 5
// times).
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_j4h4_cfg/j4h4_cfg_db_manager.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "vlg_molp/molp_route_info.h"
#include "vrl/dax/dax_design_snapshot.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_json_parser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const int ATOMS = 100000;

std::string g_path;
double g_save_seconds = 0, g_load_seconds = 0, g_parse_seconds = 0;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The design: atom i's data inputs come from atoms i-1 .. i-4.
void generate_design()
{
    auto* netlist = new KRB_ATOM_NETLIST();
    std::vector<KRB_ATOM_NODE*> atoms;
    atoms.reserve(ATOMS);
    const DB_INPUT_PORT_TYPE inputs[] = {DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D};
    for (int i = 0; i < ATOMS; ++i) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
        atom->set_instance_name("top|core|block" + std::to_string(i / 64) + "|lut" + std::to_string(i));
        atom->create_oterm_by_type(atom->get_type_info().outputs.front());
        for (int k = 1; k <= 4 && i - k >= 0; ++k)
            atoms[static_cast<std::size_t>(i - k)]->get_preferred_oterm()->insert_fanout(atom->create_iterm_by_type(inputs[k - 1]));
        netlist->add_node(atom);
        atoms.push_back(atom);
    }
    CMP_FACADE* cmp = zof_create_fake_fitter_environment("KVS10", netlist);
    KRB_CHIP_DB_ENTRY* chip = KRB_CMP_ENTRY::get_db_entries(cmp->get_cap_inst())->get_chip_db_entry();
    // One two-node tree per atom, as many as the device has wires for.
    DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
    die->load_data(DEV_DIE_DATA_PLACE, "");
    die->load_data(2, "");
    const MOLP_ROUTE_INFO* route = die->get_molp_die_info()->get_route_info();
    KRB_CHIP_DB_ENTRY::RE_NETWORK& fcd = *chip->get_fcd_re_network();
    const int nodes = static_cast<int>(route->get_node_count());
    for (int i = 0, next = 0; i < ATOMS && next + 1 < nodes; ++i, next += 2) {
        if (route->get_blc_place_block_gid(route->get_global_id(next)) != MOLP_ILLEGAL_GID ||
            route->get_blc_place_block_gid(route->get_global_id(next + 1)) != MOLP_ILLEGAL_GID)
            continue;
        fcd.append_child(fcd.append_root(next), next + 1);
    }
    J4H4_CFG_DB_MANAGER::create();
}

void BM_SaveSnapshot(benchmark::State& state)
{
    CMP_FACADE* cmp = zof_get_fake_fitter_environment();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DAX_DESIGN_SNAPSHOT snapshot;
        snapshot.initialize_from_veltrim_design(cmp, {ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL)},
                                                DAX_DELAY_ANNOTATOR::POST_FITTING, false, false);
        std::ofstream out(g_path, std::ios::trunc);
        snapshot.save_filtered(out, DAX_DESIGN_SNAPSHOT::FILTER());
        out.close();
        g_save_seconds = seconds_since(start);
    }
    state.counters["atoms"] = ATOMS;
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(g_path)) / 1e6;
}

void BM_LoadSnapshot(benchmark::State& state)
{
    zof_destroy_fake_fitter_environment();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        DAX_DESIGN_SNAPSHOT snapshot;
        if (!snapshot.load(g_path)) state.SkipWithError("the snapshot did not load");
        const double seconds = seconds_since(start);  // without tearing the environment down
        g_load_seconds = g_load_seconds == 0 ? seconds : std::min(g_load_seconds, seconds);
    }
    state.counters["atoms"] = ATOMS;
}

// A scalar member: strings and numbers converted, booleans read.
void read_scalar(JSON_PARSER& parser)
{
    const int next = parser.peek();
    if (next == '"') {
        std::string text;
        parser.read_string(text);
        benchmark::DoNotOptimize(text);
    } else if (next == 't' || next == 'f') {
        benchmark::DoNotOptimize(parser.read_bool());
    } else {
        benchmark::DoNotOptimize(parser.read_int());
    }
}

// The members of one object; arrays of objects (terminals, network nodes,
// atoms) are read the same way one level down, up to the snapshot's depth.
void read_object(JSON_PARSER& parser, int levels)
{
    for (JSON_OBJECT_READER object(parser); !object.done(); object.next()) {
        parser.skip_whitespace();
        if (parser.peek() != '[') {
            read_scalar(parser);
            continue;
        }
        parser.get();
        parser.skip_whitespace();
        if (parser.peek() == ']') {
            parser.get();
            continue;
        }
        for (JSON_ARRAY_READER array(parser); !array.done(); array.next()) {
            parser.skip_whitespace();
            if (parser.peek() == '{' && levels > 0) read_object(parser, levels - 1);
            else read_scalar(parser);
        }
    }
}

void BM_ParseKeyByKey(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        JSON_MAPPED_FILE file(g_path);
        JSON_PARSER parser(file.begin(), file.end());
        read_object(parser, 2);
        const double seconds = seconds_since(start);
        g_parse_seconds = g_parse_seconds == 0 ? seconds : std::min(g_parse_seconds, seconds);
    }
}

} // namespace

BENCHMARK(BM_SaveSnapshot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSnapshot)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKeyByKey)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("design_snapshot_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    g_path = (folder / "snapshot.json").string();
    generate_design();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zof_destroy_fake_fitter_environment();
    std::printf("design: %d atoms; snapshot file: %.1f MB\n", ATOMS,
                static_cast<double>(std::filesystem::file_size(g_path)) / 1e6);
    std::printf("save %.3f s, load %.3f s, JSON_PARSER key by key %.3f s; load / parse = %.2f (target: at most 5)\n",
                g_save_seconds, g_load_seconds, g_parse_seconds, g_parse_seconds > 0 ? g_load_seconds / g_parse_seconds : 0.0);
    if (std::getenv("DESIGN_SNAPSHOT_BENCH_KEEP") == nullptr) std::filesystem::remove_all(folder);
    return 0;
}
