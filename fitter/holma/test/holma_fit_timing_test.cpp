// The fit's own timing: with the fit timed, placement and routing leave a
// timing netlist annotated in the slow and the fast corner through every
// pass of delay annotation, and the write-out stores it.
#include "fitter/holma/test/holma_fit_fixture.h"

#include "fitter/gande/gande_device.h"
#include "fitter/gande/gande_env.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter_boxal/boxal_env.h"
#include "fitter_boxal/boxal_placer.h"
#include "fitter_boxal/boxal_timing.h"
#include "fitter_boxal/boxal_vpr20k_facade.h"
#include "db_krb_atom/krb_atom_type.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_timing_model.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct HOLMA_FT_CASE {
    const char* design;
    const char* part;
};

// A timed fit of DESIGN on PART.
HUB_SETUP holma_ft_timed_setup(const char* design, const char* part)
{
    HUB_SETUP setup;
    setup.design = design;
    setup.part = part;
    setup.switch_on("holma_fit_timing");
    return setup;
}

// The timing netlist's internal slow and fast corners.
template <class CMP>
std::pair<int, int> holma_ft_slow_and_fast(const ROZ_NETLIST& netlist, CMP* cmp)
{
    const ROZ_CORNER_MANAGER* corners = netlist.get_corner_manager();
    return {corners->get_internal_corner(ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL)),
            corners->get_internal_corner(ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_FAST_MODEL))};
}

} // namespace

// Every edge of either corner has legal delays: an interconnect edge from
// 1 ps to 5 ns, and the slow corner is never faster than the fast one.
TEST(HolmaFitTiming, TheRoutedFitIsAnnotatedInEveryCornerWithLegalDelays)
{
    for (const HOLMA_FT_CASE& c : {HOLMA_FT_CASE{"counter", "KVS10"}, HOLMA_FT_CASE{"io_heavy", "MDS20"}}) {
        SCOPED_TRACE(c.design);
        FIT_FIXTURE f(holma_ft_timed_setup(c.design, c.part));
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
        ASSERT_NE(netlist, nullptr);
        EXPECT_GT(netlist->get_num_live_nodes(), 20u);
        EXPECT_GT(netlist->get_num_live_edges(), 20u);
        const auto [slow, fast] = holma_ft_slow_and_fast(*netlist, f.cmp);
        ASSERT_GE(slow, 0);
        ASSERT_GE(fast, 0);
        int timed = 0, cells = 0;
        for (std::size_t id = 0; id < netlist->get_num_edges(); ++id) {
            const ROZ_EDGE* edge = netlist->get_edge(id);
            if (edge == nullptr) continue;
            int s[4], q[4];
            edge->get_4_delays_for_corner(slow, s);
            edge->get_4_delays_for_corner(fast, q);
            const std::string name = edge->get_src_node()->get_string_name() + " -> " +
                                     edge->get_dst_node()->get_string_name();
            // A routed interconnect edge's delays come from its route; a cell edge
            // may be a zero-delay wire inside its block (a buffer to its
            // pad, a clock pin to its register), and a PLL's compensation
            // edge takes its feedback loop's delay back, but nothing is
            // unset or out of range.
            // A connection inside an I/O tile takes a dedicated wire, not a
            // route.
            const bool interconnect = edge->get_iterm() != nullptr &&
                                      netlist->get_re_hop_manager()->get_re_hop_for_iterm(edge->get_iterm()) >= 0;
            for (int i = 0; i < 4; ++i) {
                EXPECT_GE(s[i], interconnect ? 1 : -5000) << name << " slow " << i;
                EXPECT_LE(s[i], 5000) << name << " slow " << i;
                EXPECT_GE(q[i], interconnect ? 1 : -5000) << name << " fast " << i;
                EXPECT_LE(q[i], 5000) << name << " fast " << i;
                if (s[i] >= 0) {
                    EXPECT_GE(s[i], q[i]) << name << " value " << i;
                }
            }
            if (!interconnect && s[0] > 0) ++cells;
            ++timed;
        }
        EXPECT_EQ(static_cast<std::size_t>(timed), netlist->get_num_live_edges());
        EXPECT_GT(cells, 10) << "the cell pass timed the blocks";
    }
}

// With the switch off, or with timing-driven compilation off, the fit makes
// no timing netlist of its own and writes none.
TEST(HolmaFitTiming, AnUntimedFitWritesNoTimingNetlist)
{
    for (const bool disallow_muv : {false, true}) {
        SCOPED_TRACE(disallow_muv ? "gande_disallow_muv" : "holma_fit_timing off");
        HUB_SETUP setup;
        if (disallow_muv)
            setup.switch_on("gande_disallow_muv");
        else
            setup.switch_off("holma_fit_timing");
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        EXPECT_FALSE(holma_timing_driven());
        EXPECT_TRUE(holma_write_out_roz_netlist(true, true));
        EXPECT_FALSE(ROZ_MANAGER::get()->has_roz_netlist_on_disk());
    }
}

// A PLL goes only where the part times it: of MDS20's centre column, only
// the I/O blocks of the LVDS bank (rows 6 to 9), whose bank netlist holds
// the PLL's cells; the HPS and HSSI banks below name no I/O blocks, so
// their PLL sites are not offered. On MDS200 the centre column runs down
// the whole die with its banks in the first tile only: the I/O blocks
// further down lie in no bank, and no netlist times a PLL there. A quick
// placement before the main one can therefore be timed with the design's
// PLL in it.
TEST(HolmaFitTiming, APllIsPlacedOnlyWhereThePartTimesIt)
{
    struct SITE {
        int y, z;
        bool usable;
    };
    const struct PART {
        const char* name;
        std::vector<SITE> sites;
    } parts[] = {{"MDS20", {{7, 4, true}, {9, 10, true}, {6, 4, true}, {5, 10, false}, {3, 4, false}, {1, 4, false}}},
                 {"MDS200", {{7, 4, true}, {17, 4, false}, {16, 10, false}, {139, 4, false}}}};
    for (const PART& part : parts) {
        HUB_SETUP setup;
        setup.design = "io_heavy";
        setup.part = part.name;
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        const GANDE_DEVICE* device = GANDE_ENV::get_env()->get_device();
        ASSERT_NE(device, nullptr);
        for (const SITE& site : part.sites) {
            SCOPED_TRACE(std::string(part.name) + " y " + std::to_string(site.y) + " z " + std::to_string(site.z));
            const MOLP_PLACE_BLOCK* block =
                device->get_place_info()->get_place_block(device->get_place_info()->get_global_id(0, 8, site.y, site.z));
            ASSERT_NE(block, nullptr);
            ASSERT_EQ(static_cast<int>(block->get_element_enum()), KRB_ATOM_MIRADONTE_IOPLL_ENUM) << "a PLL site";
            EXPECT_EQ(device->can_atom_type_be_placed_at_location(KRB_ATOM_MIRADONTE_IOPLL_ENUM, 8, site.y, site.z),
                      site.usable);
        }
    }
}

// A timed fit places timing-driven: the main placement, timed from a quick
// placement first (a design with a PLL too), and the late placement's
// refinement read the connections' criticalities from the timing facade,
// through an estimate fitted to the annotated interconnect, and the summary
// says so; with
// timing-driven compilation off (or the switch boxal_timing_driven off)
// placement weighs wirelength alone.
TEST(HolmaFitTiming, TheTimedFitPlacesTimingDriven)
{
    struct CASE {
        const char* design;
        const char* part;
        const char* off_switch; // empty: timed
        int main_reads;         // the least reads of the main placement (io_heavy, with a PLL, anneals briefly)
        // Whether some connection is critical enough to weigh in the cost:
        // io_heavy's registers run on its PLL's 4 ns clock, with room to spare.
        bool critical;
    } cases[] = {{"counter", "KVS10", "", 3, true},
                 {"io_heavy", "MDS20", "", 2, false},
                 {"counter", "KVS10", "gande_disallow_muv", 0, false},
                 {"counter", "KVS10", "boxal_timing_driven=off", 0, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.design) + " " + c.off_switch);
        HUB_SETUP setup;
        setup.design = c.design;
        setup.part = c.part;
        setup.switch_on("holma_fit_timing");
        const std::string off = c.off_switch;
        if (!off.empty() && off != "boxal_timing_driven=off") setup.switch_on(c.off_switch);
        FIT_FIXTURE f(setup);
        if (off == "boxal_timing_driven=off") cfg_set_off("boxal_timing_driven");
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        const auto* vpr = dynamic_cast<const BOXAL_VPR20K_FACADE*>(BOXAL_ENV::get_vpr_facade());
        ASSERT_NE(vpr, nullptr);
        ASSERT_NE(vpr->get_placer(), nullptr);
        if (!off.empty()) {
            EXPECT_EQ(vpr->get_placer()->get_num_timing_refreshes(), 0);
            EXPECT_EQ(vpr->get_main_timing_refreshes(), 0);
            EXPECT_EQ(vpr->get_summary().find("timing-driven"), std::string::npos) << vpr->get_summary();
            continue;
        }
        EXPECT_GE(vpr->get_later_timing_refreshes(), 2);
        EXPECT_GE(vpr->get_placer()->get_num_timing_refreshes(), 2);
        if (c.critical) {
            EXPECT_GT(vpr->get_placer()->get_timing_cost(), 0);
        }
        // The main placement's cost weighed the criticalities: at its
        // start, every few temperatures and before its greedy rounds.
        EXPECT_GE(vpr->get_main_timing_refreshes(), c.main_reads);
        if (c.critical) {
            EXPECT_GT(vpr->get_main_timing_cost(), 0);
        }
        const std::string line = "  placement: timing-driven (criticalities read " +
                                 std::to_string(vpr->get_main_timing_refreshes()) + " times in the main placement, " +
                                 std::to_string(vpr->get_later_timing_refreshes()) + " times in later placements)\n";
        EXPECT_NE(vpr->get_summary().find(line), std::string::npos) << vpr->get_summary();
        const auto lines = f.debug_lines_with("Timing-driven estimate: ");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().find(" 0 connections"), std::string::npos) << lines.front();
    }
}

// A carry chain is timed from cell to cell: carry_chain's 14 cells run from
// one LAB into the one below, and each cell's carry output reaches the next
// cell's carry input, inside the LAB as a cell arc of the LAB, across the
// LAB boundary as a routed connection, so the path from the first cell's
// data input through every carry to the last cell's sum output is timed in
// both corners, and the slow corner's worst paths run along the chain.
TEST(HolmaFitTiming, ACarryChainIsTimedFromCellToCellAcrossTheLabBoundary)
{
    FIT_FIXTURE f(holma_ft_timed_setup("carry_chain", "KVS10"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    const ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(netlist, nullptr);
    const auto [slow, fast] = holma_ft_slow_and_fast(*netlist, f.cmp);
    ASSERT_GE(slow, 0);
    ASSERT_GE(fast, 0);
    std::map<std::string, const ROZ_NODE*> nodes;
    for (std::size_t id = 0; id < netlist->get_num_nodes(); ++id)
        if (const ROZ_NODE* node = netlist->get_node(id)) nodes[node->get_string_name()] = node;
    const auto cell_port = [](int cell, const char* port) {
        return "s[" + std::to_string(cell) + "]~comb|" + port + "[0]";
    };
    // The path's delay per corner (the edges' largest), edge by edge.
    long long total[2] = {0, 0};
    int routed_links = 0;
    // The corners are captured by copy: clang 14 takes no structured binding into a lambda.
    const auto follow = [&, slow = slow, fast = fast](const std::string& from, const std::string& to) {
        SCOPED_TRACE(from + " -> " + to);
        const auto src = nodes.find(from);
        const auto dst = nodes.find(to);
        ASSERT_NE(src, nodes.end());
        ASSERT_NE(dst, nodes.end());
        const ROZ_EDGE* edge = src->second->fanout_edges_find_edge_with_destination(dst->second);
        ASSERT_NE(edge, nullptr);
        int s[4], q[4];
        edge->get_4_delays_for_corner(slow, s);
        edge->get_4_delays_for_corner(fast, q);
        for (int i = 0; i < 4; ++i) {
            EXPECT_GT(q[i], 0) << i;
            EXPECT_GE(s[i], q[i]) << i;
            EXPECT_LE(s[i], 5000) << i;
        }
        total[0] += *std::max_element(s, s + 4);
        total[1] += *std::max_element(q, q + 4);
        if (edge->get_iterm() != nullptr &&
            netlist->get_re_hop_manager()->get_re_hop_for_iterm(edge->get_iterm()) >= 0)
            ++routed_links;
    };
    constexpr int cells = 14;
    follow(cell_port(0, "i12"), cell_port(0, "o0")); // the chain starts at a data input
    for (int k = 0; k < cells - 1; ++k) {
        if (k > 0) follow(cell_port(k, "i2"), cell_port(k, "o0")); // carry in -> carry out
        follow(cell_port(k, "o0"), cell_port(k + 1, "i2")); // to the next cell
    }
    follow(cell_port(cells - 1, "i2"), cell_port(cells - 1, "o8")); // carry in -> sum out
    // Ten cells fit a LAB: one link leaves it, over a route.
    EXPECT_EQ(routed_links, 1);
    EXPECT_GT(total[0], total[1]);

    const HOLMA_FIT_TIMING_SUMMARY summary = holma_summarise_fit_timing(GANDE_ENV::get_env());
    ASSERT_FALSE(summary.worst_paths.empty());
    int along_chain = 0;
    for (const MUV_TIMING_PATH& path : summary.worst_paths) {
        int links = 0;
        for (std::size_t i = 1; i < path.steps.size(); ++i)
            if (path.steps[i - 1].node.find("~comb|o0[0]") != std::string::npos &&
                path.steps[i].node.find("~comb|i2[0]") != std::string::npos)
                ++links;
        if (links >= 2) ++along_chain;
    }
    EXPECT_GT(along_chain, 0);
}

// The criticality reads keep the connections' edges they matched between
// calls: the same hook answers as a new one when the nets come in another
// order, and after the timing netlist lost a connection's edge (that
// connection then has none and reads 0).
TEST(HolmaFitTiming, CriticalityReadsAnswerAsANewHookAfterTheNetsOrTheEdgesChange)
{
    FIT_FIXTURE f(holma_ft_timed_setup("counter", "KVS10"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    const auto* vpr = dynamic_cast<const BOXAL_VPR20K_FACADE*>(BOXAL_ENV::get_vpr_facade());
    ASSERT_NE(vpr, nullptr);
    const BOXAL_PLACER* placer = vpr->get_placer();
    ASSERT_NE(placer, nullptr);
    std::vector<MOLP_GID> sites(placer->get_atoms().size());
    for (std::size_t a = 0; a < sites.size(); ++a) sites[a] = placer->get_site(static_cast<int>(a));
    std::vector<BOXAL_NET> nets = placer->get_nets();
    auto read = [&](BOXAL_TIMING_HOOK& hook) {
        std::vector<std::vector<float>> criticality;
        EXPECT_TRUE(hook.criticalities(placer->get_atoms(), nets, sites, *vpr->get_fabric(), criticality));
        return criticality;
    };
    auto fresh = [&] {
        std::unique_ptr<BOXAL_TIMING_HOOK> hook(holma_create_timing_hook(GANDE_ENV::get_env()));
        return read(*hook);
    };
    std::unique_ptr<BOXAL_TIMING_HOOK> kept(holma_create_timing_hook(GANDE_ENV::get_env()));
    const auto first = read(*kept);
    ASSERT_EQ(first.size(), nets.size());
    EXPECT_EQ(read(*kept), first);

    std::reverse(nets.begin(), nets.end());
    const auto reversed = read(*kept);
    EXPECT_EQ(reversed, fresh());
    EXPECT_TRUE(std::equal(reversed.rbegin(), reversed.rend(), first.begin()));

    // The edge of the most critical connection goes.
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    ASSERT_NE(netlist, nullptr);
    std::size_t net = 0, sink = 0;
    float most = -1.0f;
    for (std::size_t n = 0; n < nets.size(); ++n)
        for (std::size_t s = 0; s < reversed[n].size(); ++s)
            if (reversed[n][s] > most) {
                most = reversed[n][s];
                net = n;
                sink = s;
            }
    ASSERT_GT(most, 0.0f);
    ROZ_EDGE* gone = nullptr;
    for (std::size_t id = 0; id < netlist->get_num_edges() && gone == nullptr; ++id)
        if (ROZ_EDGE* edge = netlist->get_edge(id); edge != nullptr && edge->get_iterm() == nets[net].sinks[sink].second)
            gone = edge;
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(netlist->delete_edge(gone));
    const auto after = read(*kept);
    EXPECT_EQ(after, fresh());
    ASSERT_EQ(after.size(), nets.size());
    EXPECT_EQ(after[net][sink], 0.0f);
}
