// Keep sets of black-boxing at scale: a generated design of 10^6 atoms (a
// top partition and two preserved children of about 5 * 10^5 atoms each,
// both chosen), expansion on, against the same design at 10^5 atoms in the
// same run. Prints the time and the heap growth of both and their ratios
// (aim: within 12 times for ten times the atoms, close to linear).
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "db_krb_atom/krb_atom_netlist_all.h"
#include "kfm_msg/msg_sink.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Discards the debug lines so that formatting, not a terminal, is measured.
struct QUIET : MSG_SINK {
    void on_message(const MSG_RECORD&) override {}
    void on_debug(const char*, int, const std::string&) override {}
};

KRB_ATOM_NODE* add(KRB_ATOM_NETLIST& netlist, KRB_ATOM_TYPE type)
{
    KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
    if (!atom->get_type_info().outputs.empty()) atom->create_oterm_by_type(atom->get_type_info().outputs.front());
    netlist.add_node(atom);
    return atom;
}

// A child netlist: input ports, each driving a chain of logic cells with a
// register every eighth atom; chains cross-link to their neighbours so that
// cones overlap. Atoms are added chain by chain but walked in list order.
void fill_child(KRB_ATOM_NETLIST& netlist, int atoms)
{
    constexpr int CHAIN = 1000;
    std::vector<KRB_ATOM_NODE*> previous_chain;
    for (int made = 0; made < atoms;) {
        auto* port = static_cast<KRB_ATOM_BOUNDARY_PORT*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BOUNDARY_PORT_ENUM, false));
        port->set_direction(true, false);
        port->create_oterm_by_type(DB_PORT_OUT);
        netlist.add_node(port);
        KRB_ATOM_OTERM* driver = port->get_port_output();
        std::vector<KRB_ATOM_NODE*> chain;
        for (int i = 0; i < CHAIN && made < atoms; ++i, ++made) {
            const bool ff = i % 8 == 7;
            KRB_ATOM_NODE* atom = add(netlist, ff ? KRB_ATOM_FF_ENUM : KRB_ATOM_LCELL_COMB_ENUM);
            driver->insert_fanout(atom->create_iterm_by_type(ff ? DB_DATA_IN : DB_DATA_A));
            if (!ff && i < static_cast<int>(previous_chain.size()))
                previous_chain[std::size_t(i)]->get_preferred_oterm()->insert_fanout(atom->create_iterm_by_type(DB_DATA_B));
            driver = atom->get_preferred_oterm();
            chain.push_back(atom);
        }
        previous_chain = std::move(chain);
    }
}

struct DESIGN {
    KRB_ATOM_NETLIST top, a, b;
    explicit DESIGN(int atoms)
    {
        for (int i = 0; i < atoms / 100; ++i) add(top, KRB_ATOM_LCELL_COMB_ENUM);
        for (KRB_ATOM_NETLIST* child : {&a, &b}) {
            auto* box = static_cast<KRB_ATOM_BLACKBOX*>(KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false));
            top.add_node(box);
            box->set_child_netlist(child);
            child->set_parent_blackbox(box);
            fill_child(*child, (atoms - atoms / 100) / 2);
            child->set_modifiable(false);
        }
        TOV_ROOT::get()->reset();
        TOV_DESIGN* design = TOV_ROOT::get()->create_design("bench", nullptr);
        TOV_PARTITION* root = design->create_partition("top", nullptr, nullptr);
        root->set_netlist(&top);
        design->create_partition("a", nullptr, root)->set_netlist(&a);
        design->create_partition("b", nullptr, root)->set_netlist(&b);
    }
    ~DESIGN() { TOV_ROOT::get()->reset(); }
};

struct RESULT {
    double seconds = 0;
    double heap_mb = 0;
    unsigned kept = 0;
};

RESULT run(int atoms)
{
    DESIGN design(atoms);
    TOV_DESIGN* d = TOV_ROOT::get()->get_design("");
    BBIC_PARTITION_SET chosen(60);
    chosen.insert(d->find_partition("a"));
    chosen.insert(d->find_partition("b"));
    BBIC_KEEP_SET_TABLE table;
    const std::size_t heap_before = mallinfo2().uordblks;
    const auto start = std::chrono::steady_clock::now();
    determine_nodes_to_keep(chosen, table);
    RESULT r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.heap_mb = double(mallinfo2().uordblks - heap_before) / 1e6;
    for (BBIC_KEEP_SET* keep : table) {
        if (keep != nullptr) r.kept += keep->size();
        delete keep;
    }
    return r;
}

void BM_BbicKeepSets(benchmark::State& state)
{
    QUIET quiet;
    MSG_SINK* previous = msg_set_sink(&quiet);
    RESULT small, large;
    for (auto _ : state) {
        small = run(100000);
        large = run(1000000);
    }
    msg_set_sink(previous);
    std::printf("keep sets, 10^5 atoms: %.3f s, heap +%.1f MB, %u kept\n", small.seconds, small.heap_mb, small.kept);
    std::printf("keep sets, 10^6 atoms: %.3f s, heap +%.1f MB, %u kept\n", large.seconds, large.heap_mb, large.kept);
    std::printf("ratio 10^6 / 10^5: time %.2f, heap %.2f (aim: within 12)\n", large.seconds / small.seconds,
                large.heap_mb / small.heap_mb);
    state.counters["time_ratio"] = large.seconds / small.seconds;
    state.counters["heap_ratio"] = large.heap_mb / small.heap_mb;
}
BENCHMARK(BM_BbicKeepSets)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
