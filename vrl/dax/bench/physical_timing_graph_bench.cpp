// The physical timing graph of synthetic blocks of about 100, 1000 and 5000
// delay-calculation arcs. A block holds L logic cells of four inputs: each
// input comes from a top-level input port through an internal routing port,
// the cell's output goes to a top-level output port, and one top-level
// clock-like input port feeds the internal port of every cell's first input
// (a port of high fan-out spanning the block). Ports of the cells and the
// top level are mapped as a block's port map maps them.
//
// Printed per size: the edges after loading and after each pass of the
// block build (one block), the time per block of the whole build, then 10^4
// blocks of the largest size on one thread and on all cores, with the
// speed-up and the parallel efficiency (aim: 75 % or more; also as processor
// time, which other work on the machine does not skew), and the ratio of the
// 5000-arc time to the 100-arc time (aim: 100 or less).
//
// Usage: physical_timing_graph_bench [BLOCKS]   (default 10000)
#include "db_kip/kip_translator.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "kfm_blix/blix_scoped_symbol.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_modules.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_physical_timing_annotator.h"
#include "vrl/dax/test/dax_cell_only_annotator.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_graph.h"
#include "vrl/dax/dax_port_map_data.h"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const PTG_BENCH_DEVICE = R"json({
  "format": 1, "part": "KVS10",
  "blocks": [{"element": 226, "type": "lab"}],
  "types": [{"name": "lab"}]})json";

class PTG_BENCH_ANNOTATOR : public DAX_CELL_ONLY_ANNOTATOR {
public:
    PTG_BENCH_ANNOTATOR() : DAX_CELL_ONLY_ANNOTATOR(nullptr, "lab", false, true) {}
    bool annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT&, const std::vector<KRB_ATOM_NODE*>&, const WAPL_CHIP&,
                              const WAPL_INSTANCE&, const J4H4_PORT_MAP_DB*, VIRSK_TIMING_NETLIST*,
                              const std::map<int, KRB_ATOM_NODE*>&, bool) const override
    {
        return true;
    }
};

// One synthetic block: its atoms, timing modules, port map and netlist.
struct PTG_BENCH_BLOCK {
    KRB_ATOM_NETLIST atoms;
    DAX_PHYSICAL_TIMING_GRAPH::ATOM_LOOKUP lookup;
    VIRSK_TIMING_MODULES_INTERFACE modules{3};
    DAX_BLOCK_NAMING naming{25, "lab", false};
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP caches;
    std::unique_ptr<DAX_BLOCK_PORT_MAP_DATA> map;
    VIRSK_DC_NETLIST dc;
    std::unique_ptr<VIRSK_TIMING_NETLIST> netlist;
    std::vector<VIRSK_TIMING_ARC> arcs;
};

VIRSK_TIMING_ARC ptg_bench_arc(VIRSK_PORT_ID src, VIRSK_PORT_ID dst, float delay)
{
    VIRSK_TIMING_ARC arc;
    arc.m_src = src;
    arc.m_dst = dst;
    arc.m_timing_type = VIRSK_TIMING_COMBINATIONAL;
    arc.m_corners.resize(2);
    for (std::size_t c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i) arc.m_corners[c].m_delays[i] = delay * (i < 4 ? 0.8f : 1.0f) * (1.0f + 0.1f * c);
    return arc;
}

std::unique_ptr<PTG_BENCH_BLOCK> ptg_bench_block(const WAPL_DEVICE& device, const WAPL_INSTANCE& instance, int cells)
{
    auto b = std::make_unique<PTG_BENCH_BLOCK>();
    b->modules.set_top_level_instance(b->modules.add_instance("lab"));
    b->map = std::make_unique<DAX_BLOCK_PORT_MAP_DATA>(&b->modules, &b->naming, &device, instance, b->caches);
    b->netlist = std::make_unique<VIRSK_TIMING_NETLIST>("lab_bench", "lab", &b->modules, 2);
    std::uint64_t next_key = 1;
    const auto mapped_port = [&](const std::string& path, const KRB_ATOM_LOGICAL_PORT& record) {
        const VIRSK_PORT_ID id = b->modules.add_port(path);
        const std::uint64_t key = next_key++;
        b->map->map_port(&b->dc, record, id, DAX_PORT_MAP_DATA::MAP_TYPE_TIMING, nullptr, key);
        b->map->map_port(&b->dc, record, id, DAX_PORT_MAP_DATA::MAP_TYPE_EXISTENCE, nullptr, key);
        return id;
    };
    const DB_INPUT_PORT_TYPE inputs[4] = {DB_DATA_A, DB_DATA_B, DB_DATA_C, DB_DATA_D};
    VIRSK_PORT_ID fanout_port = VIRSK_ILLEGAL_PORT_ID;
    for (int l = 0; l < cells; ++l) {
        KRB_ATOM_NODE* lut = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, false);
        lut->set_instance_name("lut" + std::to_string(l));
        b->atoms.add_node(lut);
        b->lookup[lut->get_id()] = lut;
        const std::uint32_t atom_id = static_cast<std::uint32_t>(lut->get_id());
        lut->create_oterm_by_type(DB_COMB_OUT);
        const std::string cell = "lab/c" + std::to_string(l) + "/";
        const VIRSK_PORT_ID out =
            mapped_port(cell + "out", {atom_id, KIP_TRANSLATOR::get_oport_symbol_by_type(DB_COMB_OUT), 0});
        for (int i = 0; i < 4; ++i) {
            lut->create_iterm_by_type(inputs[i]);
            const VIRSK_PORT_ID pin =
                mapped_port(cell + "in" + std::to_string(i), {atom_id, KIP_TRANSLATOR::get_iport_symbol_by_type(inputs[i]), 0});
            const VIRSK_PORT_ID wire = b->modules.add_port(cell + "w" + std::to_string(i));
            b->arcs.push_back(ptg_bench_arc(pin, wire, 20e-12f + 1e-12f * static_cast<float>(i)));
            b->arcs.push_back(ptg_bench_arc(wire, out, 100e-12f + 5e-12f * static_cast<float>(i)));
            if (i == 0) {
                if (fanout_port == VIRSK_ILLEGAL_PORT_ID) fanout_port = pin;
                else b->arcs.push_back(ptg_bench_arc(fanout_port, wire, 30e-12f));
            }
        }
    }
    return b;
}

bool ptg_bench_build(const PTG_BENCH_ANNOTATOR& annotator, const PTG_BENCH_BLOCK& b)
{
    return annotator.build_cell_timing_graph(b.netlist.get(), nullptr, b.lookup, b.map.get(), b.arcs, nullptr, nullptr,
                                             nullptr, nullptr, VIRSK_ILLEGAL_PORT_ID, VIRSK_ILLEGAL_PORT_ID, false,
                                             false);
}

// The passes of a block build one by one, with the edges after each.
void ptg_bench_print_passes(const PTG_BENCH_BLOCK& b)
{
    const int family = 25;
    DAX_PHYSICAL_TIMING_GRAPH g(b.netlist.get(), &family, b.map.get(), nullptr, &b.lookup, false, false, false);
    DAX_PHYSICAL_TIMING_GRAPH::NAME_TABLE names;
    DAX_PHYSICAL_TIMING_GRAPH::ID_TABLE ids;
    std::int32_t s = -1, d = -1;
    const auto start = std::chrono::steady_clock::now();
    for (const VIRSK_TIMING_ARC& arc : b.arcs) g.add_virsk_arc(nullptr, arc, names, ids, -1, -1, s, d, false);
    std::printf("    loaded %zu edges (%.0f us)", g.num_edges(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e6);
    const auto step = [&](const char* name, auto pass) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const double us = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() * 1e6;
        std::printf(", %s %zu (%.0f us)", name, g.num_edges(), us);
    };
    step("antiparallel", [&] { g.remove_antiparallel_net_arcs(); });
    step("dangling", [&] { g.remove_dangling_nodes(); });
    step("pulses", [&] { g.propagate_pulses(); });
    step("pulse nodes", [&] { g.reduce_pulse_nodes(); });
    step("compress", [&] { g.compress_internal_nodes(); });
    step("constraints", [&] { g.move_constraints_to_mapped_ports(); });
    step("dangling", [&] { g.remove_dangling_nodes(); });
    step("atoms", [&] { g.assign_node_atoms(); });
    step("split", [&] { g.split_multiply_mapped_nodes(); });
    step("push-back", [&] { g.push_back_input_ports(); });
    step("merge outputs", [&] { g.merge_top_level_output_nodes(); });
    step("register names", [&] { g.assign_register_names(); });
    step("stray loops", [&] { g.remove_stray_self_feeding_arcs(); });
    step("finalize arcs", [&] { g.finalize_arcs(); });
    step("finalize", [&] { g.finalize(nullptr, nullptr, DAX_PHYSICAL_BLOCK_CONTEXT()); });
    std::printf("\n");
}

// Processor time of the process (all threads), user and system.
double ptg_bench_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ptg_bench_seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const long blocks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    if (blocks <= 0) {
        std::fprintf(stderr, "usage: physical_timing_graph_bench [BLOCKS]\n");
        return 1;
    }
    cfg_set_value("dax_enable_carry_utpl_clock_push_back", "off");
    DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    if (!die->is_data_loaded(MOLP_DIE_DATA_PLACE) && !die->load(MOLP_DIE_DATA_PLACE, "")) return 1;
    std::unique_ptr<WAPL_DEVICE> device =
        WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(PTG_BENCH_DEVICE, "bench.wapl.json"), *die);
    WAPL_CHIP chip(device.get(), 0, true);
    const WAPL_INSTANCE instance = chip.get_instance(device->get_top_level_instance_ids().at(0));
    const PTG_BENCH_ANNOTATOR annotator;

    // About 9 arcs per cell.
    const int sizes[3] = {11, 111, 555};
    double per_block[3] = {0, 0, 0};
    std::vector<std::unique_ptr<PTG_BENCH_BLOCK>> samples;
    for (int k = 0; k < 3; ++k) {
        samples.push_back(ptg_bench_block(*device, instance, sizes[k]));
        const PTG_BENCH_BLOCK& b = *samples.back();
        std::printf("%zu arcs, %d cells:\n", b.arcs.size(), sizes[k]);
        ptg_bench_print_passes(b);
        const int repeats = k == 0 ? 2000 : (k == 1 ? 200 : 40);
        per_block[k] = ptg_bench_seconds([&] {
                           for (int r = 0; r < repeats; ++r) ptg_bench_build(annotator, b);
                       }) /
                       repeats;
        std::printf("    %.1f us per block\n", per_block[k] * 1e6);
    }
    const double ratio = per_block[2] / per_block[0];
    std::printf("5000-arc block / 100-arc block: ours %.1f, aim at most 100 (%s)\n", ratio,
                ratio <= 100.0 ? "met" : "missed");

    // 10^4 blocks of the middle size: each thread builds its own graphs over
    // shared, read-only blocks.
    const PTG_BENCH_BLOCK& shared = *samples[1];
    // The cores this process may run on (taskset narrows them).
    cpu_set_t mask;
    CPU_ZERO(&mask);
    const unsigned cores = sched_getaffinity(0, sizeof mask, &mask) == 0
                               ? static_cast<unsigned>(std::max(1, CPU_COUNT(&mask)))
                               : std::max(1u, std::thread::hardware_concurrency());
    double one = 0, all = 0, one_cpu = 0, all_cpu = 0;
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        const double cpu = ptg_bench_cpu_seconds();
        one = ptg_bench_seconds([&] {
            tbb::parallel_for(0L, blocks, [&](long) { ptg_bench_build(annotator, shared); });
        });
        one_cpu = ptg_bench_cpu_seconds() - cpu;
    }
    {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, cores);
        const double cpu = ptg_bench_cpu_seconds();
        all = ptg_bench_seconds([&] {
            tbb::parallel_for(0L, blocks, [&](long) { ptg_bench_build(annotator, shared); });
        });
        all_cpu = ptg_bench_cpu_seconds() - cpu;
    }
    const double speedup = one / all;
    const double efficiency = speedup / cores;
    std::printf("%ld blocks of %zu arcs: one thread %.3f s, %u threads %.3f s, speed-up %.2f, efficiency ours %.0f %%, "
                "aim 75 %% (%s)\n",
                blocks, shared.arcs.size(), one, cores, all, speedup, efficiency * 100.0,
                efficiency >= 0.75 ? "met" : "missed");
    // On a machine other work shares, the processor time the threads spent
    // tells the work the parallel run added (locks, page faults) apart from
    // time it waited for a core.
    const double cpu_efficiency = all_cpu > 0 ? one_cpu / all_cpu : 0.0;
    std::printf("processor time: one thread %.3f s, %u threads %.3f s, processor-time efficiency ours %.0f %%, aim 75 %% "
                "(%s)\n",
                one_cpu, cores, all_cpu, cpu_efficiency * 100.0, cpu_efficiency >= 0.75 ? "met" : "missed");
    return 0;
}
