// Preserved routing on a generated netlist of 10^6 logic cells (each
// driving the next and one cell far away): the filter's name set and
// connection collection, and the per-atom selection of preserved routing
// over the whole netlist. Beside ours, the same name set and connection
// collection into std::unordered_map (the peer) with the ratio ours / peer.
// Times are wall-clock seconds per iteration.
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_wud_kwf_filter.h"
#include "fitter/gande/gande_wud_utility.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_atom_type.h"
#include "modules/db_kwf/kwf_interface_wrapper.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_map>

namespace {

// Swaps the atoms of the fixture's netlist for generated cells and puts the old ones back on
// destruction. Between the two, the netlist holds only the cells in `made`, which this object
// owns.
struct GENERATED {
    explicit GENERATED(int num_atoms) : hub(fixture.cmp, 0, nullptr)
    {
        netlist = hub.get_atom_netlist();
        // The list is copied first because delete_node() changes the container that nodes()
        // exposes. The call only detaches an atom: the destructor adds these same pointers back.
        original.assign(netlist->nodes().begin(), netlist->nodes().end());
        for (KRB_ATOM_NODE* atom : original) netlist->delete_node(atom);
        made.reserve(static_cast<std::size_t>(num_atoms));
        for (int i = 0; i < num_atoms; ++i) {
            KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, true);
            atom->set_instance_name("gen|cell" + std::to_string(i));
            atom->create_oterm_by_type(DB_COMB_OUT)->set_instance_name("gen|cell" + std::to_string(i));
            // Outputs still without a name (id 0) get one built from the cell name and the port
            // type, so they differ from each other and from the combinational output, which shares
            // the cell's own name.
            for (KRB_ATOM_OTERM* oterm : atom->oterms())
                if (oterm->get_instance_name_id() == 0)
                    oterm->set_instance_name("gen|cell" + std::to_string(i) + "|o" +
                                             std::to_string(static_cast<int>(oterm->get_port_type())));
            netlist->add_node(atom);
            made.push_back(atom);
        }
        // Each cell drives the next one and one far away (a fixed stride,
        // so the keys come in an order unlike the atoms').
        for (int i = 0; i < num_atoms; ++i) {
            // Cell 0 drives cells 1 and 13, cell 1 drives cells 2 and 7932. The LL suffix matters:
            // 999,999 * 7919 is about 7.9 * 10^9 and overflows a 32-bit int. As 7919 shares no
            // factor with 10^6, each cell gets exactly one DATA_B input at that size.
            KRB_ATOM_OTERM* out = made[std::size_t(i)]->get_output_term_by_type(DB_COMB_OUT);
            out->insert_fanout(made[std::size_t((i + 1) % num_atoms)]->create_iterm_by_type(DB_DATA_A, 0));
            out->insert_fanout(
                made[std::size_t((i * 7919LL + 13) % num_atoms)]->create_iterm_by_type(DB_DATA_B, 0));
        }
        // The design's atom information was derived from the atoms just removed, so it is reloaded
        // after the swap, as it is again in the destructor.
        hub.get_design()->load_basic_atom_information();
    }
    ~GENERATED()
    {
        for (KRB_ATOM_NODE* atom : made) {
            // Detach before freeing, so that the netlist does not hold a pointer to a deleted
            // atom.
            netlist->delete_node(atom);
            delete atom;
        }
        for (KRB_ATOM_NODE* atom : original) netlist->add_node(atom);
        hub.get_design()->load_basic_atom_information();
    }

    // Declared before `hub`, which is constructed from fixture.cmp and therefore has to be
    // destroyed first.
    HUB_FIXTURE fixture;
    GANDE_ENV hub;
    KRB_ATOM_NETLIST* netlist = nullptr;
    std::vector<KRB_ATOM_NODE*> original, made;
};

// The peer: the same keys into std::unordered_map, names by their texts.
struct STD_PEER {
    std::unordered_map<std::string, std::uint32_t> names;
    std::unordered_map<std::uint64_t, std::uint32_t> connections;
};

STD_PEER collect_with_std(const std::vector<KRB_ATOM_NODE*>& atoms)
{
    STD_PEER peer;
    auto& names = peer.names;
    for (const KRB_ATOM_NODE* atom : atoms) {
        // emplace() keeps the first entry for a text, so a cell and its output of the same name
        // count as one name.
        for (const KRB_ATOM_OTERM* oterm : atom->oterms()) names.emplace(oterm->get_string_hpath(), oterm->get_instance_name_id());
        names.emplace(atom->get_string_hpath(), atom->get_instance_name_id());
    }
    auto& connections = peer.connections;
    // The driver's id fills the upper 32 bits and the destination's the lower: ids 3 and 5 give 3
    // * 2^32 + 5 = 12,884,901,893. The cast before the shift keeps the upper half from being lost.
    auto key = [](std::uint32_t a, std::uint32_t b) { return static_cast<std::uint64_t>(a) << 32 | b; };
    for (const KRB_ATOM_NODE* atom : atoms)
        for (const KRB_ATOM_OTERM* oterm : atom->oterms())
            for (const KRB_ATOM_ITERM* iterm : oterm->fanout()) {
                const KRB_ATOM_NODE* dest = iterm->get_node();
                connections.emplace(key(oterm->get_instance_name_id(), dest->get_instance_name_id()), 0);
                // A connection is entered under the destination cell and also under its preferred
                // output. When both have the same id, the second emplace() adds nothing.
                const KRB_ATOM_OTERM* preferred = dest->get_preferred_oterm();
                if (preferred != nullptr) {
                    connections.emplace(key(oterm->get_instance_name_id(), preferred->get_instance_name_id()), 0);
                }
            }
    return peer;
}

// Whether ours holds exactly the peer's names and connections.
bool same_as_peer(GANDE_WUD_KWF_FILTER& ours, const STD_PEER& peer)
{
    // With the sizes known to be equal, finding each peer entry in ours is enough to prove the
    // sets equal, so no search in the other direction is needed.
    if (ours.num_names() != peer.names.size() || ours.get_connections() == nullptr ||
        ours.get_connections()->size() != peer.connections.size())
        return false;
    for (const auto& [name, id] : peer.names)
        if (!ours.keep_name(name)) return false;
    for (const auto& [key, value] : peer.connections) {
        auto found = ours.get_connections()->find(key);
        if (found == ours.get_connections()->end() || found->second != value) return false;
    }
    return true;
}

void BM_CollectConnections(benchmark::State& state)
{
    GENERATED g(static_cast<int>(state.range(0)));
    double ours = 0.0, peer = 0.0;
    std::size_t keys = 0;
    // Ours must hold exactly the peer's names and connections (checked
    // once, outside the timing).
    bool same = false;
    {
        GANDE_WUD_KWF_FILTER filter;
        for (KRB_ATOM_NODE* atom : g.made) filter.update_names(atom, false);
        filter.collect_connections(g.netlist);
        same = same_as_peer(filter, collect_with_std(g.made));
    }
    // After this call the benchmark library skips the timed loop, so no times are reported for
    // results that differ.
    if (!same) state.SkipWithError("our names or connections differ from the peer's");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            // The inner scope ends before the clock is read, so destroying the filter counts in
            // our time. The peer's temporary is likewise destroyed at the end of its statement,
            // which keeps the comparison even.
            GANDE_WUD_KWF_FILTER filter;
            for (KRB_ATOM_NODE* atom : g.made) filter.update_names(atom, false);
            filter.collect_connections(g.netlist);
            keys = filter.num_names() + filter.get_connections()->size();
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(collect_with_std(g.made).connections.size());
        peer += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["atoms"] = static_cast<double>(g.made.size());
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["ours_s"] = ours / n;
    state.counters["std_peer_s"] = peer / n;
    // Ours over the peer's, so a value below 1 means ours is faster.
    state.counters["ratio"] = peer > 0.0 ? ours / peer : 0.0;
}
BENCHMARK(BM_CollectConnections)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SelectPreservedRouting(benchmark::State& state)
{
    GENERATED g(static_cast<int>(state.range(0)));
    KWF_INTERFACE_WRAPPER* constraints = kwf_drl_kwf_wrapper_make_detached();
    // Every second cell gets a preserved net with a single routing step, so at 10^6 atoms the
    // selection finds 500,000 nets and as many atoms without one.
    for (std::size_t i = 0; i < g.made.size(); i += 2) {
        KWF_NET net;
        net.name = net.atom = g.made[i]->get_string_hpath();
        net.steps.push_back(KWF_STEP{{molp_router_gid(static_cast<std::uint32_t>(i))}});
        constraints->add_net(net);
    }
    GANDE_WUD_UTILITY wud(&g.hub);
    for (auto _ : state) {
        // A new filter for each iteration, as names left from the previous one would make the next
        // pass add to a filled set.
        GANDE_WUD_KWF_FILTER filter;
        wud.add_all_locked_nodes_for_routing(constraints, &filter, true);
        filter.collect_connections(g.netlist);
        benchmark::DoNotOptimize(filter.num_names());
    }
    // The wrapper was made detached, so it has to be released here by hand.
    kwf_drl_kwf_wrapper_delete(constraints);
    state.counters["atoms"] = static_cast<double>(g.made.size());
}
BENCHMARK(BM_SelectPreservedRouting)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
