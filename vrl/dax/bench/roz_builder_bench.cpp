// The timing-netlist builder over a generated design of about 10^5 atoms in
// blocks of four registers and four LUTs: every register's data input is
// driven by a LUT of a random block, every LUT by a register of a random
// block (connections spanning the design), and one clock drives every
// register (fan-out of 5 * 10^4). Two corners. Build: every block graph
// visited, then build_or_update_roz_netlist (interconnect edges, latches).
// Update: a second builder in update mode over the same timing netlist does
// the same. Printed: both times, blocks per second and the ratio
// (build / update; the aim is at least 1, update no slower than build).
//
// Usage: roz_builder_bench [ATOMS]   (default 100000)
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "vrl/dax/dax_atom_timing_graph.h"
#include "vrl/dax/dax_roz_builder.h"
#include "vrl_roz/roz_netlist.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Inherits the builder's constructors and turns the per-atom family hook into a no-op, so the
// measured times hold no family-specific work from it.
class BENCH_BUILDER : public DAX_ROZ_BUILDER {
public:
    using DAX_ROZ_BUILDER::DAX_ROZ_BUILDER;
    void update_family_timing_for_atom(KRB_ATOM_NODE*) override {}
};

// Builds one corner's delays from picoseconds, stored in seconds. The RR and RF slots are always
// set, the FF slots only when both is true, and the FR slots are left as the default constructor
// made them. With (20, 50, true), min RR, RF and FF become 20e-12 and the max ones 50e-12.
DAX_TRANSITION_DELAYS bench_delays(float min_ps, float max_ps, bool both)
{
    DAX_TRANSITION_DELAYS d;
    d[DAX_TRANSITION_DELAYS::MIN_RR] = d[DAX_TRANSITION_DELAYS::MIN_RF] = min_ps * 1e-12f;
    d[DAX_TRANSITION_DELAYS::MAX_RR] = d[DAX_TRANSITION_DELAYS::MAX_RF] = max_ps * 1e-12f;
    if (both) {
        d[DAX_TRANSITION_DELAYS::MIN_FF] = min_ps * 1e-12f;
        d[DAX_TRANSITION_DELAYS::MAX_FF] = max_ps * 1e-12f;
    }
    return d;
}

DAX_ATOM_TIMING_ARC bench_arc(int type, const DAX_TRANSITION_DELAYS& d)
{
    // One delay set per corner, the same for both. The count has to match the two timing models
    // put into the builder arguments in main.
    DAX_ATOM_TIMING_ARC arc({d, d}, type);
    arc.set_flags(0);
    return arc;
}

// The atoms at index i of regs and luts are made together, and the graph holds the timing nodes
// and arcs of these same atoms. The pointers are plain references; the block deletes nothing.
struct BENCH_BLOCK {
    std::vector<KRB_ATOM_NODE*> regs, luts;
    DAX_ATOM_TIMING_GRAPH graph;
};

double bench_seconds(std::chrono::steady_clock::time_point start)
{
    // The steady clock does not jump when the system time is set, so the difference is a true
    // duration.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    long atoms_wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    // Text that is not a number parses as 0 and ends here too. The lower limit of 8 gives at least
    // one block, which keeps blocks_count - 1 below from wrapping around.
    if (atoms_wanted < 8 || atoms_wanted > 10000000) {
        std::fprintf(stderr, "ATOMS must be between 8 and 10000000\n");
        return 2;
    }
    // The division drops a remainder: 100000 gives 12500 blocks, and 20 gives 2 blocks with 16
    // atoms. The clock atom comes on top.
    const std::size_t blocks_count = static_cast<std::size_t>(atoms_wanted / 8);
    auto* atoms = new KRB_ATOM_NETLIST();
    CMP_FACADE* facade = zof_create_fake_fitter_environment("KVS10", atoms);
    if (facade == nullptr) {
        std::fprintf(stderr, "no fake fitter environment\n");
        return 1;
    }
    // The fixed seed makes repeated runs of one build wire the same design, so their times can be
    // compared.
    std::mt19937 random(7);
    KRB_ATOM_NODE* clock = KRB_ATOM_FACTORY::create_node(KRB_ATOM_BLACKBOX_ENUM, false);
    clock->set_instance_name("clk");
    atoms->add_node(clock);
    KRB_ATOM_OTERM* clock_out = clock->create_oterm_by_type(DB_REG_OUT);

    std::vector<BENCH_BLOCK> blocks(blocks_count);
    // The clock leads the list, so the atom count printed at the end is 8 per block plus 1, or
    // 100001 by default.
    std::vector<KRB_ATOM_NODE*> list{clock};
    // All atoms and their terminals are created before any data connection, because the wiring
    // loop below may pick a driver from a block later than the one it is working on.
    for (std::size_t b = 0; b < blocks_count; ++b) {
        for (int i = 0; i < 4; ++i) {
            KRB_ATOM_NODE* reg = KRB_ATOM_FACTORY::create_node(KRB_ATOM_RAM_ENUM, false);
            reg->set_instance_name("b" + std::to_string(b) + "|r" + std::to_string(i));
            atoms->add_node(reg);
            reg->create_iterm_by_type(DB_CLK);
            reg->create_iterm_by_type(DB_DATA_A);
            reg->create_oterm_by_type(DB_REG_OUT);
            clock_out->insert_fanout(reg->get_input_term_by_type(DB_CLK));
            blocks[b].regs.push_back(reg);
            KRB_ATOM_NODE* lut = KRB_ATOM_FACTORY::create_node(KRB_ATOM_LCELL_COMB_ENUM, false);
            lut->set_instance_name("b" + std::to_string(b) + "|l" + std::to_string(i));
            atoms->add_node(lut);
            lut->create_iterm_by_type(DB_DATA_A);
            lut->create_oterm_by_type(DB_REG_OUT);
            blocks[b].luts.push_back(lut);
            list.push_back(reg);
            list.push_back(lut);
        }
    }
    // Both bounds are inclusive, hence blocks_count - 1 here and 3 for the four atoms of a kind.
    std::uniform_int_distribution<std::size_t> pick_block(0, blocks_count - 1);
    std::uniform_int_distribution<int> pick(0, 3);
    const auto setup = bench_delays(20, 50, true);
    // Without the FF slots, the clock-to-output arc gets delays only from the rising clock edge,
    // to a rising or a falling output.
    const auto tco = bench_delays(100, 200, false);
    const auto pulse = bench_delays(300, 400, true);
    const auto comb = bench_delays(80, 90, true);
    for (BENCH_BLOCK& block : blocks) {
        for (int i = 0; i < 4; ++i) {
            KRB_ATOM_NODE* reg = block.regs[static_cast<std::size_t>(i)];
            KRB_ATOM_NODE* lut = block.luts[static_cast<std::size_t>(i)];
            // Each data input gets exactly one driver, but a driver may be drawn several times or
            // not at all, so fan-outs vary. Registers are fed by LUTs and LUTs by registers, so
            // every loop passes through a register and none is purely combinational.
            blocks[pick_block(random)].luts[static_cast<std::size_t>(pick(random))]->get_output_term(0)->insert_fanout(
                reg->get_input_term_by_type(DB_DATA_A));
            blocks[pick_block(random)].regs[static_cast<std::size_t>(pick(random))]->get_output_term(0)->insert_fanout(
                lut->get_input_term_by_type(DB_DATA_A));
            DAX_ATOM_TIMING_NODE clk(KEVO_PORT_DIRECTION_INPUT);
            clk.set_iterm(reg->get_input_term_by_type(DB_CLK));
            clk.m_port_name = "clk";
            DAX_ATOM_TIMING_NODE d(KEVO_PORT_DIRECTION_INPUT);
            d.set_iterm(reg->get_input_term_by_type(DB_DATA_A));
            DAX_ATOM_TIMING_NODE q(KEVO_PORT_DIRECTION_OUTPUT);
            q.set_oterm(reg->get_output_term(0));
            // The edges name their ends by the indices add_node returns, so the nodes have to be
            // added first.
            const std::int32_t nc = block.graph.add_node(clk);
            const std::int32_t nd = block.graph.add_node(d);
            const std::int32_t nq = block.graph.add_node(q);
            block.graph.add_edge(nc, nd, bench_arc(KEVO_PHYSICAL_EDGE_TSU, setup));
            block.graph.add_edge(nc, nq, bench_arc(KEVO_PHYSICAL_EDGE_TCO, tco));
            // A pulse width is checked on one pin alone, so this arc starts and ends at the clock
            // node.
            block.graph.add_edge(nc, nc, bench_arc(KEVO_PHYSICAL_EDGE_MIN_PULSE_WIDTH, pulse));
            DAX_ATOM_TIMING_NODE in(KEVO_PORT_DIRECTION_INPUT);
            in.set_iterm(lut->get_input_term_by_type(DB_DATA_A));
            DAX_ATOM_TIMING_NODE out(KEVO_PORT_DIRECTION_OUTPUT);
            out.set_oterm(lut->get_output_term(0));
            // C++ does not fix which of the two add_node calls runs first. The indices may come
            // out in either order, but the edge still runs from input to output.
            block.graph.add_edge(block.graph.add_node(in), block.graph.add_node(out),
                                 bench_arc(KEVO_PHYSICAL_EDGE_SYNC, comb));
        }
    }

    ROZ_NETLIST netlist(25);
    // The clock atom belongs to no block graph, so its timing node is made by hand before the
    // first run.
    netlist.create_node(0, clock_out);
    DAX_ROZ_BUILDER::ARGS args;
    args.m_netlist = &netlist;
    args.m_facade = facade;
    args.m_atom_netlist = atoms;
    // Slow first, then fast: two models for the two delay sets that bench_arc gives an arc.
    args.m_timing_models = {ROZ_TIMING_MODEL::create_default_timing_model(facade, DAT_SLOW_MODEL),
                            ROZ_TIMING_MODEL::create_default_timing_model(facade, DAT_FAST_MODEL)};
    args.m_routing_in_scope = true;
    const DAX_BLOCK_CONTEXT context;
    // Runs one pass with a new builder, made after the mode is set in the shared arguments. Both
    // passes point at the same netlist, so the update finds what the build left. The builder's
    // construction and destruction fall outside the measured time, as the return value is computed
    // before the locals go.
    const auto run = [&](bool update) {
        args.m_update = update;
        BENCH_BUILDER builder(args);
        const auto start = std::chrono::steady_clock::now();
        // The block graphs are handed over first, as the next call turns what was visited into
        // netlist content.
        for (const BENCH_BLOCK& block : blocks) builder.visit_timing_for_bcm(block.graph, context);
        builder.build_or_update_roz_netlist(list, nullptr, false);
        return bench_seconds(start);
    };
    const double build = run(false);
    // Counted between the two passes, to be compared with the counts after the update.
    const std::size_t nodes = netlist.get_num_live_nodes();
    const std::size_t edges = netlist.get_num_live_edges();
    const double update = run(true);
    std::printf("roz builder: %zu atoms in %zu blocks, %zu timing nodes, %zu edges, 2 corners\n", list.size(),
                blocks_count, nodes, edges);
    std::printf("  build:  %8.3f s  %10.0f blocks/s\n", build, static_cast<double>(blocks_count) / build);
    std::printf("  update: %8.3f s  %10.0f blocks/s\n", update, static_cast<double>(blocks_count) / update);
    // A build of 0.50 s and an update of 0.40 s print 1.25, which meets the aim.
    std::printf("  ratio (build / update, aim >= 1): %.2f\n", build / update);
    // Updating an unchanged design must neither add nor drop live nodes or edges; a difference
    // fails the run even though the times are already printed.
    if (netlist.get_num_live_nodes() != nodes || netlist.get_num_live_edges() != edges) {
        std::fprintf(stderr, "update changed the netlist\n");
        return 1;
    }
    zof_destroy_fake_fitter_environment();
    return 0;
}
