// Export and import of a subgraph of 10^4 atoms of a partition: two logic
// cells to one register, each atom fed by atoms spread over the whole set,
// a tenth of the cells on one of eight high fan-out nets, every twentieth
// atom fed from and every twentieth driving atoms of the partition outside
// the set (so the export cuts about a thousand connections into ports and
// the import reconnects them), and a few typed attributes on every atom.
// The line after Google Benchmark's table prints the median time per atom
// of both directions (aim: an export of at most 50 us per atom), the
// document's size and the ratio (aim: the import within twice the export).
#include "periph/h/pex_netlist_subgraph_util_export.h"
#include "periph/pex/pex_tov_util.h"
#include "periph/pex/test/pex_subgraph_partitions.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "db_luz/luz_atom_mod.h"
#include "db_zal/zal_namespace.h"
#include "koj_lof/lof_interface.h"
#include "periph_marku/marku_env.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int PEX_SGX_BENCH_ATOMS = 10000;

struct PEX_SGX_BENCH_DESIGN : PEX_SUBGRAPH_PARTITIONS {
    std::unordered_set<int> ids;

    PEX_SGX_BENCH_DESIGN()
    {
        lof_init_for(47);
        LOF_INTERFACE* lof = lof_current_interface();
        std::mt19937 random(29);
        std::vector<KRB_ATOM_NODE*> set, outside;
        auto make = [&](KRB_ATOM_TYPE type, const std::string& name) {
            ns->create_instance_name_from_path(name);
            KRB_ATOM_NODE* a = KRB_ATOM_FACTORY::create_node(type, false);
            a->set_instance_name(name);
            a->create_oterm_by_type(a->get_type_info().outputs.front())->set_instance_name(name);
            p_netlist.add_node(a, true);
            return a;
        };
        for (int i = 0; i < PEX_SGX_BENCH_ATOMS / 10; ++i)
            outside.push_back(make(KRB_ATOM_FF_ENUM, "p|rest|r" + std::to_string(i)));
        for (int i = 0; i < PEX_SGX_BENCH_ATOMS; ++i) {
            const bool cell = i % 3 != 2;
            KRB_ATOM_NODE* a = make(cell ? KRB_ATOM_LCELL_COMB_ENUM : KRB_ATOM_FF_ENUM, "p|emif|a" + std::to_string(i));
            set.push_back(a);
            ids.insert(a->get_id());
            lof->set_uint_data(a, LOF_UINT_DATA_ENUM(1 + random() % 50), random());
            lof->set_enum_data(a, LOF_ENUM_DATA_ENUM(random() % 2000), static_cast<int>(random() % 7));
            if (cell) a->set_sum_lutmask(KRB_LUTMASK(4, random()), false);
        }
        auto wire = [](KRB_ATOM_NODE* from, KRB_ATOM_NODE* to, DB_INPUT_PORT_TYPE port) {
            KRB_ATOM_ITERM* iterm = to->get_input_term_by_type(port, 0);
            if (iterm == nullptr) iterm = to->create_iterm_by_type(port, 0);
            if (iterm->get_source() == nullptr) from->get_preferred_oterm()->insert_fanout(iterm);
        };
        for (int i = 1; i < PEX_SGX_BENCH_ATOMS; ++i) {
            KRB_ATOM_NODE* a = set[static_cast<std::size_t>(i)];
            const bool cell = a->is_lcell_comb();
            wire(set[random() % static_cast<std::uint32_t>(i)], a, cell ? DB_DATA_A : DB_DATA_IN);
            if (cell && i % 10 == 0) wire(set[random() % 8], a, DB_DATA_B);
            if (i % 20 == 0) wire(outside[random() % outside.size()], a, cell ? DB_DATA_C : DB_ENA);
            if (i % 20 == 10) wire(a, outside[random() % outside.size()], DB_DATA_IN);
        }
    }
};

struct PEX_SGX_BENCH_RUN {
    double export_ms;
    double import_ms;
    std::size_t size;
};

PEX_SGX_BENCH_RUN pex_sgx_bench_run()
{
    PEX_SGX_BENCH_DESIGN design;
    auto start = std::chrono::steady_clock::now();
    const std::string text = design.util.export_subgraph(design.ids, &design.p_netlist, nullptr, nullptr);
    auto middle = std::chrono::steady_clock::now();
    design.util.import_subgraph(text, &design.top_netlist, nullptr, design.p);
    auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(middle - start).count(),
            std::chrono::duration<double, std::milli>(end - middle).count(), text.size()};
}

void BM_subgraph_export_import(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto design = std::make_unique<PEX_SGX_BENCH_DESIGN>();
        state.ResumeTiming();
        const std::string text = design->util.export_subgraph(design->ids, &design->p_netlist, nullptr, nullptr);
        design->util.import_subgraph(text, &design->top_netlist, nullptr, design->p);
        state.PauseTiming();
        design.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_subgraph_export_import)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::vector<double> exports, imports;
    std::size_t size = 0;
    for (int r = 0; r < 5; ++r) {
        PEX_SGX_BENCH_RUN run = pex_sgx_bench_run();
        exports.push_back(run.export_ms);
        imports.push_back(run.import_ms);
        size = run.size;
    }
    std::sort(exports.begin(), exports.end());
    std::sort(imports.begin(), imports.end());
    const double e = exports[2], i = imports[2];
    std::printf("\nSubgraph of %d atoms: export %.2f us/atom (aim at most 50), import %.2f us/atom; document %zu bytes "
                "(%.1f per atom); import/export %.2f (aim at most 2)\n",
                PEX_SGX_BENCH_ATOMS, e * 1000.0 / PEX_SGX_BENCH_ATOMS, i * 1000.0 / PEX_SGX_BENCH_ATOMS, size,
                static_cast<double>(size) / PEX_SGX_BENCH_ATOMS, i / e);
    return 0;
}
