// Speed of the I/O insert operation on generated designs of 10^4 and
// 2 * 10^4 top-level ports (40% inputs, 40% outputs, 20% bidirectional)
// over a core of as many registers: every input fans out to 8 registers
// spread over the whole design, every output is driven by a register, every
// bidirectional port both, and a tenth of the inputs drive a clock network
// of 64 loads; every fourth port carries an I/O standard assignment that
// moves onto its pad, and the ports are named in the design's namespace.
// The operation runs as the logical module runs it (wire-LUTs
// at both buffer kinds), so it also walks, clean-ups included, over every
// buffer it made. The aim is at most 2.5x the time for twice the ports; the
// line after Google Benchmark's table prints both medians and the ratio.
#include "comp_zof_facade/zof_name_binder.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_namespace.h"
#include "periph/pex/pex_insert_op.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct PEX_INSERT_BENCH_DESIGN {
    std::unique_ptr<ZAL_NAMESPACE> ns = std::make_unique<ZAL_NAMESPACE>("top");
    std::unique_ptr<KRB_ATOM_NETLIST> netlist = std::make_unique<KRB_ATOM_NETLIST>();
    LUZ_ATOM_MOD_UTILITY amu{LUZ_ALGORITHM_INDEPENDENT};
};

KRB_ATOM_NODE* pex_insert_bench_port(KRB_ATOM_NETLIST& netlist, const std::string& name, bool input, bool output)
{
    auto* p = static_cast<KRB_ATOM_BOUNDARY_PORT*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false));
    p->set_instance_name(name);
    p->set_direction(input, output);
    if (input) p->create_oterm_by_type(DB_PORT_OUT);
    if (output) p->create_iterm_by_type(DB_DATA_IN);
    netlist.add_node(p, true);
    return p;
}

std::unique_ptr<PEX_INSERT_BENCH_DESIGN> pex_insert_bench_make(int ports)
{
    auto design = std::make_unique<PEX_INSERT_BENCH_DESIGN>();
    ZOF_NAME_BINDER::install();
    KRB_ATOM_NETLIST& netlist = *design->netlist;
    netlist.set_own_all_nodes(true);
    netlist.set_namespace(design->ns.get());
    std::mt19937 random(11);
    std::vector<KRB_ATOM_NODE*> regs;
    for (int r = 0; r < ports; ++r) {
        KRB_ATOM_NODE* reg = KRB_ATOM_FACTORY::create_node(KRB_ATOM_FF_ENUM, false);
        reg->set_instance_name("core|r" + std::to_string(r));
        reg->create_oterm_by_type(DB_REG_OUT)->set_instance_name(reg->get_string_hpath());
        netlist.add_node(reg, true);
        regs.push_back(reg);
    }
    std::uniform_int_distribution<int> pick(0, ports - 1);
    int next_load = 0;
    for (int p = 0; p < ports; ++p) {
        const int kind = p % 5;  // 0, 1 input; 2, 3 output; 4 bidirectional
        const bool input = kind < 2 || kind == 4;
        const bool output = kind >= 2;
        const std::string name = "pin[" + std::to_string(p) + "]";
        KRB_ATOM_NODE* port = pex_insert_bench_port(netlist, name, input, output);
        if (p % 4 == 0) {
            ZAL_CREATE_ASGN_INFO info(25, 839, p % 8 == 0 ? "1.8 V" : "1.2 V");
            info.target_text = name;
            ZAL_INSTANCE_NAME* iname = design->ns->create_instance_name_from_path(name);
            design->ns->create_assignment(info)->create_option(iname, iname);
        }
        if (input) {
            KRB_ATOM_OTERM* out = port->get_output_term_by_type(DB_PORT_OUT, 0);
            const bool clock = p % 10 == 0;
            for (int l = 0; l < (clock ? 64 : 8); ++l) {
                KRB_ATOM_NODE* load = regs[static_cast<size_t>(pick(random))];
                KRB_ATOM_ITERM* iterm = load->create_input_term(clock ? DB_CLK : DB_DATA_IN);
                load->insert_unordered_fanin_term(iterm);
                out->insert_fanout(iterm);
                if (clock) iterm->set_global();
            }
        }
        if (output) {
            KRB_ATOM_NODE* driver = regs[static_cast<size_t>(next_load++ % ports)];
            driver->get_output_term_by_type(DB_REG_OUT, 0)->insert_fanout(port->get_input_term_by_type(DB_DATA_IN, 0));
        }
    }
    return design;
}

double pex_insert_bench_ms(int ports, int repeats)
{
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        auto design = pex_insert_bench_make(ports);
        const auto start = std::chrono::steady_clock::now();
        PEX_INSERT_OP op(17, design->netlist.get(), &design->amu, true);
        benchmark::DoNotOptimize(op.work());
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_insert_op(benchmark::State& state)
{
    const int ports = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto design = pex_insert_bench_make(ports);
        state.ResumeTiming();
        PEX_INSERT_OP op(17, design->netlist.get(), &design->amu, true);
        benchmark::DoNotOptimize(op.work());
        state.PauseTiming();
        design.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_insert_op)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double small = pex_insert_bench_ms(10000, 7);
    const double large = pex_insert_bench_ms(20000, 7);
    std::printf("\nI/O insertion, 10000 top ports: %.2f ms; 20000 top ports: %.2f ms; ratio %.2f (aim at most 2.5)\n",
                small, large, large / small);
    return 0;
}
