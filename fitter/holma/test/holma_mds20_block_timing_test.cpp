// MDS20's example designs placed and routed by the fitter, then timed
// through the part's block netlists: cell timing by the library's own pass,
// and the routing elements that the family times through a block. The
// compile has loaded the part's configuration-bit chip and the director has
// mapped the placed atoms' ports, as a compile does before timing.
#include "fitter/holma/test/holma_fit_fixture.h"
#include "fitter/holma/test/holma_cell_pass_support.h"

#include "db_hep/hep_atom_util.h"
#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_re/krb_re_netlist.h"
#include "db_krb_re/krb_re_routing.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_thr/thr_mutex.h"
#include "koj_lof/lof_interface.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_bcm_work_object.h"
#include "vrl/dax/dax_miradonte_atom_calculator.h"
#include "vrl/dax/dax_parallel_dat.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_roz_builder_miradonte.h"
#include "vrl/dax/dax_roz_netlist_writer.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_re_hop_manager.h"
#include "vrl_roz/roz_re_terminal_map.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for_each.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// One run of the pass: its work objects by block instance name (the atoms'
// names), the netlist type of each, and, when the objects ran, the timing
// netlist's dump, edge count and the atoms on a timing path left without a
// cell edge.
struct HOLMA_CPM_RUN {
    std::map<std::string, std::set<std::string>> groups;
    std::set<std::string> types;
    std::string dump;
    std::size_t edges = 0;
    std::set<std::string> no_edges;
    // The jitter records of the PLLs' and clock buffers' nodes by node name:
    // name and type codes, then the two halves in ps.
    std::map<std::string, std::vector<ROZ_JITTER_INFO_MANAGER::RECORD>> jitter;
};

// A switch of the physical timing objects set for one scope, as they read it.
class HOLMA_CPM_SWITCH {
public:
    HOLMA_CPM_SWITCH(std::string key, const std::string& value) : m_key(std::move(key)), m_was(cfg_get_value(m_key))
    {
        set(value);
    }
    ~HOLMA_CPM_SWITCH() { set(m_was); }
    HOLMA_CPM_SWITCH(const HOLMA_CPM_SWITCH&) = delete;
    HOLMA_CPM_SWITCH& operator=(const HOLMA_CPM_SWITCH&) = delete;

private:
    void set(const std::string& value) const
    {
        cfg_set_value(m_key, value);
        DAX_PHYSICAL_TIMING_API::reload_switches_for_test();
        dax_miradonte_atom_calculator_reload_switches();
    }
    std::string m_key;
    std::string m_was;
};

// The fitted design's configuration-bit chip with the director's port maps.
class HOLMA_CPM_COMPILE : public HOLMA_TEST_CHIP_COMPILE {
public:
    HOLMA_CPM_COMPILE() : HOLMA_TEST_CHIP_COMPILE("MDS20", 47) {}

    // The pass over every atom of the design on `threads` threads; the work
    // objects run when `run` is set.
    HOLMA_CPM_RUN pass(CMP_FACADE* cmp, int threads, bool run)
    {
        const oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism,
                                                static_cast<std::size_t>(threads));
        HOLMA_TEST_TIMING_NETLIST netlist(cmp, chip_entry, 47);
        const std::vector<ROZ_TIMING_MODEL>& models = netlist.models;
        ROZ_NETLIST& timing = netlist.timing;
        DAX_ROZ_BUILDER_RECORD& record = netlist.record;
        const std::unique_ptr<DAX_ROZ_BUILDER> builder(new DAX_ROZ_BUILDER_MIRADONTE(record));
        THR_MUTEX mutex;
        DAX_ROZ_BUILDER_CONTEXT sink{builder.get(), &mutex};
        const std::unique_ptr<DAX_PHYSICAL_TIMING_API> api(dax_get_library_annotation_passes().m_physical_timing_api(
            models, cmp, chip_entry, nullptr, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED));
        std::vector<KRB_ATOM_NODE*> atoms;
        for (KRB_ATOM_NODE* atom : chip_entry->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
            atoms.push_back(atom);
        std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
        api->begin_annotate_timing(*builder, sink, atoms, work, false);
        HOLMA_CPM_RUN result;
        for (DAX_PARALLEL_WORK_OBJECT* w : work) {
            const auto& g = dynamic_cast<const DAX_BCM_WORK_OBJECT&>(*w);
            std::set<std::string>& names = result.groups[g.get_name()];
            EXPECT_TRUE(names.empty()) << "one work object per instance: " << g.get_name();
            for (const KRB_ATOM_NODE* atom : g.m_atoms) names.insert(atom->get_string_hpath());
            result.types.insert(g.m_netlist_type);
        }
        if (run)
            oneapi::tbb::parallel_for_each(work.begin(), work.end(), [](DAX_PARALLEL_WORK_OBJECT* w) { w->run(); });
        for (DAX_PARALLEL_WORK_OBJECT* w : work) delete w;
        if (run) {
            const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                               ("holma_cpm_" + std::to_string(::getpid()) + ".roz_netlist");
            EXPECT_TRUE(timing.dump_netlist(path.string(), 0, 0));
            std::ifstream in(path);
            result.dump = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::filesystem::remove(path);
            result.edges = timing.get_num_edges();
            for (const KRB_ATOM_NODE* atom : atoms) {
                if (HEP_ATOM_UTIL::is_hierarchical(atom) || atom->is_io_pad() || holma_test_on_no_timing_path(atom))
                    continue;
                bool has_cell_edge = false;
                for (const ROZ_NODE* node : timing.get_atom_nodes(atom->get_id()))
                    for (const ROZ_EDGE* edge : node->get_fanin_edges())
                        if (edge->get_iterm() == nullptr) has_cell_edge = true;
                if (!has_cell_edge) result.no_edges.insert(atom->get_string_hpath());
            }
            for (const KRB_ATOM_NODE* atom : atoms) {
                if (atom->get_atom_type() != KRB_ATOM_MIRADONTE_IOPLL_ENUM && !atom->is_clkbuf()) continue;
                for (const ROZ_NODE* node : timing.get_atom_nodes(atom->get_id()))
                    if (auto records = timing.get_jitter_info_manager().get_added_jitters_for_node(node->get_id());
                        !records.empty())
                        result.jitter[node->get_string_name()] = std::move(records);
            }
        }
        for (std::size_t c = 0; c < models.size(); ++c)
            EXPECT_NE(api->get_atom_calculator(c), nullptr) << "corner " << c;
        api->end_annotate_timing();
        return result;
    }

    // The placed atoms that a block instance implements, by instance name:
    // what the pass must group.
    std::map<std::string, std::set<std::string>> expected_groups() const
    {
        std::map<std::string, std::set<std::string>> expected;
        for (const KRB_ATOM_NODE* atom : chip_entry->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
            if (HEP_ATOM_UTIL::is_hierarchical(atom) || atom->is_io_pad()) continue;
            int layer = 0;
            const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, layer);
            if (instance && instance->is_valid()) expected[instance->get_name().cname()].insert(atom->get_string_hpath());
        }
        return expected;
    }

};

} // namespace

// Both MDS20 example designs: one work object per placed block instance on
// one thread or all, the I/O bank's atoms in one object, every atom on a
// timing path with its cell edges from MDS20's LAB, I/O-bank and
// clock-control netlists, the PLL's and clock buffer's jitter, and the same
// timing netlist either way.
TEST(HolmaCellPass, FittedDesignsOnMds20GetOneBlockWorkPerInstanceAndEqualCellEdgesOnOneThreadOrAll)
{
    const struct {
        const char* design;
        std::set<std::string> one_bank; // atoms placed in one I/O bank
        std::vector<std::string> arcs;  // dump lines (slow corner's maximum, then minimum) the design must show
        std::set<std::string> types;    // netlist types among the objects
        std::map<std::string, std::vector<ROZ_JITTER_INFO_MANAGER::RECORD>> jitter;
    } cases[] = {
        // A logic cell's input to its output, a register's clock to its
        // output on the rising edge only: MDS20's LAB arcs. An input and an
        // output buffer: the I/O bank's arcs.
        {"partitioned",
         {"clk~ibuf", "dout~obuf"},
         {"edge u_core|inv~comb|i12[0] -> u_core|inv~comb|o9[0] 118 118 78 78\n",
          "clk.reg -> u_core|stage1|o10[0] 158 158 110 110\n",
          "edge clk~ibuf|i10[0] -> clk~ibuf|o114[0] 488 488 335 335\n",
          "edge status~obuf|i9[0] -> status~obuf|o114[0] 1012 1012 706 706\n"},
         {"io_48_lvds_tile"},
         {}},
        // The LVDS receiver's complement input, a bidirectional pin's output
        // enable (its two buffers share their bank), the pseudo-differential
        // driver's complement output. The PLL's reference clock reaches its
        // output through the phase detector's control node and the VCO, kept
        // as buried nodes. The clock buffer sits in a clock-control block of
        // the centre column, whose column netlist times it.
        {"io_heavy",
         {"bidir_io~ibuf", "bidir_io~obuf"},
         {"clk.reg -> parity_reg|o10[0] 158 158 110 110\n",
          "edge lvds_rx~ibuf|i11[0] -> lvds_rx~ibuf|o114[0] 488 488 335 335\n",
          "edge bidir_io~obuf|i22[0] -> bidir_io~obuf|o114[0] 1090 1090 760 760\n",
          "edge tx~pdiff|i10[0] -> tx~pdiff|o115[0] 151 151 104 104\n",
          "edge pll_main|i10605[0] -> pll_main~vco_refclk 60 60 41 41\n",
          "edge pll_main~vctrl -> pll_main~vcoph[0] 100 100 70 70\n",
          "edge pll_main~vcoph[0] -> pll_main|o4541[0] 84 84 56 56\n",
          "edge pll_main~clkbuf|i35[0] -> pll_main~clkbuf|o9[0] 148 148 103 103\n"},
         // The PLL's reference jitter (LFD, then static phase error) for its
         // M counter of 4 + 4 at high bandwidth in the slow corner (100 C,
         // 850 mV, grade I1): 9.6 ps and 16.0 ps, truncated to whole ps
         // (9 and 15) and split in halves. Low bandwidth would give 6 and 11.
         // The clock buffer's input jitter is that of an I/O clock-control
         // block (an HSSI one would take 20 ps): 12 ps, 11 whole ps in halves.
         // The PLL's C0 clock output (4541) carries its output jitter.
         {"io_48_lvds_tile", "cc_dcm_io_mz1"},
         {{"pll_main|i10605[0]", {{2, 4, 4, -4}, {2, 4, 7, -7}}},
          {"pll_main|o4541[0]", {{1, 3, 6, -6}}},
          {"pll_main~clkbuf|i35[0]", {{1, 12, 5, -5}}}}},
    };
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        HUB_SETUP setup;
        setup.design = c.design;
        setup.part = "MDS20";
        // Wire-LUTs at partition boundaries get no cell arcs on this family
        // yet; the design's own atoms are examined.
        setup.switch_on("gande_tov_disable_insert_wireluts");
        FIT_FIXTURE f(setup);
        ASSERT_TRUE(holma_initialize_fitter(f.cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        HOLMA_CPM_COMPILE compile;
        const std::map<std::string, std::set<std::string>> expected = compile.expected_groups();
        ASSERT_FALSE(expected.empty());

        const HOLMA_CPM_RUN grouped = compile.pass(f.cmp, 1, false);
        EXPECT_EQ(grouped.groups, expected);
        EXPECT_EQ(compile.pass(f.cmp, static_cast<int>(cores), false).groups, expected);
        for (const std::string& type : c.types) EXPECT_EQ(grouped.types.count(type), 1u) << type;
        bool in_one = false;
        for (const auto& [name, atoms] : grouped.groups)
            in_one |= std::includes(atoms.begin(), atoms.end(), c.one_bank.begin(), c.one_bank.end());
        EXPECT_TRUE(in_one) << ::testing::PrintToString(c.one_bank);

        const HOLMA_CPM_RUN one = compile.pass(f.cmp, 1, true);
        const HOLMA_CPM_RUN all = compile.pass(f.cmp, static_cast<int>(cores), true);
        EXPECT_EQ(one.no_edges, std::set<std::string>{});
        EXPECT_EQ(all.no_edges, std::set<std::string>{});
        EXPECT_GT(one.edges, 0u);
        EXPECT_EQ(all.edges, one.edges);
        EXPECT_EQ(one.dump, all.dump);
        EXPECT_EQ(one.jitter, c.jitter);
        EXPECT_EQ(all.jitter, one.jitter);
        for (const std::string& arc : c.arcs) EXPECT_NE(one.dump.find(arc), std::string::npos) << arc << one.dump;

        // With "enable_bcm_aiot" each group hands its I/O buffers to the
        // corner's calculator as it runs, instead of the pass doing so when
        // it begins. The family has no advanced I/O analysis, so the
        // calculators add nothing and the bank's arcs stand either way.
        {
            const HOLMA_CPM_SWITCH aiot("enable_bcm_aiot", "on");
            EXPECT_EQ(compile.pass(f.cmp, static_cast<int>(cores), true).dump, one.dump);
        }
    }
}

namespace {

// Delay annotation of the fitted design with the library's passes and the
// Miradonte builder, on the compile's configuration-bit chip: the routing
// pass times liberty elements through the part's block netlists.
struct HOLMA_CPM_ANNOTATION {
    explicit HOLMA_CPM_ANNOTATION(CMP_FACADE* cmp)
    {
        hand_over_routing();
        models = {ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_SLOW_MODEL),
                  ROZ_TIMING_MODEL::create_default_timing_model(cmp, DAT_FAST_MODEL)};
        DAX_ANNOTATION_PASSES passes = dax_get_library_annotation_passes();
        passes.m_roz_builder = [](DAX_ROZ_BUILDER::FAMILY_KIND, const DAX_ROZ_BUILDER_RECORD* record) -> DAX_ROZ_BUILDER* {
            return new DAX_ROZ_BUILDER_MIRADONTE(*record);
        };
        built = holma_test_annotate_post_fit(cmp, passes, routing, models);
    }
    ~HOLMA_CPM_ANNOTATION()
    {
        ROZ_MANAGER::reset();
        ROZ_RE_TERMINAL_MAP::get().clear();
    }
    HOLMA_CPM_ANNOTATION(const HOLMA_CPM_ANNOTATION&) = delete;
    HOLMA_CPM_ANNOTATION& operator=(const HOLMA_CPM_ANNOTATION&) = delete;

    void hand_over_routing() { holma_test_hand_over_routing(routing); }

    int corner(int index) const
    {
        return ROZ_MANAGER::get()->get_roz_netlist()->get_corner_manager()->get_internal_corner(
            models[static_cast<std::size_t>(index)]);
    }

    KRB_CHIP_DB_ENTRY::RE_NETWORK routing;
    std::vector<ROZ_TIMING_MODEL> models;
    bool built = false;
};

// A hop's own delays in a corner (its running sum less its parent's), ps:
// maximum rise, maximum fall, minimum rise, minimum fall.
std::vector<long> holma_cpm_own_ps(ROZ_NETLIST& netlist, int hop, int corner)
{
    const ROZ_RE_HOP_DELAYS& delays = netlist.get_re_hop_delays(corner);
    const int parent = netlist.get_re_hop_manager()->get_parent(hop);
    std::vector<long> ps;
    for (int i = 0; i < 4; ++i) {
        const float above = parent >= 0 ? delays.get_partial_sum(parent).m_delays[i] : 0.0f;
        ps.push_back(std::lround((delays.get_partial_sum(hop).m_delays[i] - above) * 1e12));
    }
    return ps;
}

// The partitioned example design fitted and routed on MDS20, then delay
// annotated on the compile's configuration-bit chip.
struct HOLMA_CPM_ROUTED {
    void set_up(const char* design = "partitioned")
    {
        HUB_SETUP setup;
        setup.design = design;
        setup.part = "MDS20";
        fit = std::make_unique<FIT_FIXTURE>(setup);
        ASSERT_TRUE(holma_initialize_fitter(fit->cmp));
        ASSERT_TRUE(holma_test_fit_through_routing());
        compile = std::make_unique<HOLMA_CPM_COMPILE>();
        annotation = std::make_unique<HOLMA_CPM_ANNOTATION>(fit->cmp);
        ASSERT_TRUE(annotation->built);
        netlist = ROZ_MANAGER::get()->get_roz_netlist();
        ASSERT_NE(netlist, nullptr);
        hops = netlist->get_re_hop_manager();
        ASSERT_NE(hops, nullptr);
        route = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
        ASSERT_NE(route, nullptr);
    }

    // A routing element's name and kind.
    std::string name_of(std::uint32_t gid, int& element) const
    {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        element = e != nullptr ? static_cast<int>(e->get_element_enum()) : 0;
        return e != nullptr ? route->get_name(e->get_element_enum(), e->get_index()) : std::string();
    }
    int element_of(int hop) const
    {
        int element = 0;
        name_of(hops->get_gid(hop), element);
        return element;
    }
    std::vector<long> own_ps(int hop, int corner) const
    {
        return holma_cpm_own_ps(*netlist, hop, annotation->corner(corner));
    }

    // Torn down in reverse: the annotation, the compile, then the fit.
    std::unique_ptr<FIT_FIXTURE> fit;
    std::unique_ptr<HOLMA_CPM_COMPILE> compile;
    std::unique_ptr<HOLMA_CPM_ANNOTATION> annotation;
    ROZ_NETLIST* netlist = nullptr;
    const ROZ_RE_HOP_MANAGER* hops = nullptr;
    const MOLP_ROUTE_INFO* route = nullptr;
};

} // namespace

// A routed example design on MDS20: every LAB output leaves through its
// block's row-crossing netlist (a cell output, named for carry-out, into one
// of the LAB's output drivers), and that step takes its delays from the
// netlist's arc in both corners.
TEST(HolmaLibertyRouting, LabOutputsOfARoutedDesignOnMds20AreTimedThroughTheirRowCrossingNetlist)
{
    HOLMA_CPM_ROUTED r;
    ASSERT_NO_FATAL_FAILURE(r.set_up());
    int through_block = 0;
    for (int h = 0; h < static_cast<int>(r.hops->get_num_hops()); ++h) {
        const ROZ_RE_HOP_INFO& info = r.hops->get_hop(h);
        if (info.m_deleted || info.m_parent < 0) continue;
        int parent_element = 0, element = 0;
        const std::string parent_name = r.name_of(r.hops->get_gid(info.m_parent), parent_element);
        const std::string name = r.name_of(info.m_gid, element);
        if (parent_element != 282 || parent_name.rfind("LAB_COUT", 0) != 0) continue;
        EXPECT_EQ(name.rfind("LAB_OUT", 0), 0u) << parent_name << " -> " << name;
        // The block's arc: 90 ps at most, 60 at least.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(r.own_ps(h, c), (std::vector<long>{90, 90, 60, 60}))
                << parent_name << " -> " << name << " corner " << c;
        ++through_block;
    }
    EXPECT_GT(through_block, 0);
}

// A routed example design on MDS20: the clock pin at the corner enters its
// region's spines through a periphery-to-core row crossing that this die
// names no block netlist for, then through the region's clock sector block.
// The crossing takes zero delays; the clock still reaches every register,
// with a positive delay in both corners, over the spine.
TEST(HolmaLibertyRouting, TheClockOfARoutedDesignOnMds20CrossesIntoTheCoreWithoutANetlistAtZeroDelay)
{
    HOLMA_CPM_ROUTED r;
    ASSERT_NO_FATAL_FAILURE(r.set_up());
    int registers = 0;
    for (const KRB_ATOM_NODE* atom : r.compile->chip_entry->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (HEP_ATOM_UTIL::is_hierarchical(atom) || !atom->is_ff()) continue;
        const std::string name = atom->get_string_hpath();
        const KRB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_CLK);
        ASSERT_NE(clock, nullptr) << name;
        const int sink = r.hops->get_re_hop_for_iterm(clock);
        ASSERT_GE(sink, 0) << name << ": the clock is routed";
        // The elements from the clock's source to the register, and the
        // crossing hops on the way.
        std::vector<int> path;
        std::vector<int> crossings;
        for (int h = sink; h >= 0; h = r.hops->get_parent(h)) {
            path.insert(path.begin(), r.element_of(h));
            const int parent = r.hops->get_parent(h);
            if (parent >= 0 && r.element_of(parent) == 1720 && r.element_of(h) == 1622) crossings.push_back(h);
        }
        ASSERT_EQ(crossings.size(), 1u) << name << " path " << ::testing::PrintToString(path);
        const auto at = std::find(path.begin(), path.end(), 1720);
        ASSERT_TRUE(at != path.begin()) << name;
        ASSERT_EQ(std::vector<int>(at - 1, path.end()), (std::vector<int>{270, 1720, 1622, 1632, 1632, 659, 279}))
            << name;
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(r.own_ps(crossings[0], c), (std::vector<long>{0, 0, 0, 0}))
                << name << " corner " << c;
            // The spine after it is simulated: its step to the LAB line.
            int spine_step = sink;
            while (r.element_of(r.hops->get_parent(spine_step)) != 659) spine_step = r.hops->get_parent(spine_step);
            for (long ps : r.own_ps(spine_step, c))
                EXPECT_GT(ps, 0) << name << " corner " << c;
            const ROZ_RE_HOP& total = r.netlist->get_re_hop_delays(r.annotation->corner(c)).get_partial_sum(sink);
            for (int i = 0; i < 4; ++i) EXPECT_GT(total.m_delays[i], 0.0f) << name << " corner " << c << " " << i;
        }
        ++registers;
    }
    EXPECT_GT(registers, 0);
}

// A routed example design on MDS20: each register's clock passes its
// region's clock sector block, from one of the block's inputs to one of its
// outputs. The fitter put that step into the chip's BLC network, the timing
// netlist's tree marks the input as the root of the block's local routing,
// and the step takes the delays of the block netlist's arc (45/75 ps) in both
// corners; no other step of the clock path is such a root.
TEST(HolmaLibertyRouting, TheClockOfARoutedDesignOnMds20PassesItsClockSectorAtTheBlockNetlistsDelay)
{
    HOLMA_CPM_ROUTED r;
    ASSERT_NO_FATAL_FAILURE(r.set_up());
    // The chip's block-local steps, by element names.
    std::set<std::pair<std::string, std::string>> blc_steps;
    const KRB_CHIP_DB_ENTRY::RE_NETWORK& blc = *r.compile->chip_entry->get_blc_re_network();
    for (int node : blc) {
        if (blc.parent(node) == FOM::INVALID_ID) continue;
        blc_steps.emplace(r.route->get_name(molp_router_gid(static_cast<std::uint32_t>(blc.data(blc.parent(node))))),
                          r.route->get_name(molp_router_gid(static_cast<std::uint32_t>(blc.data(node)))));
    }
    int registers = 0;
    for (const KRB_ATOM_NODE* atom : r.compile->chip_entry->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (HEP_ATOM_UTIL::is_hierarchical(atom) || !atom->is_ff()) continue;
        const std::string name = atom->get_string_hpath();
        const int sink = r.hops->get_re_hop_for_iterm(atom->get_input_term_by_type(DB_CLK));
        ASSERT_GE(sink, 0) << name << ": the clock is routed";
        std::vector<int> roots;
        for (int h = sink; h >= 0; h = r.hops->get_parent(h))
            if (r.hops->is_blc_root_node(h)) roots.push_back(h);
        ASSERT_EQ(roots.size(), 1u) << name;
        const int root = roots[0];
        int element = 0;
        const std::string in = r.name_of(r.hops->get_gid(root), element);
        EXPECT_EQ(element, 1632) << name;
        EXPECT_EQ(in.rfind("SCLK_IN[", 0), 0u) << name << ": " << in;
        // The root's child on the way to the register.
        int out_hop = sink;
        while (r.hops->get_parent(out_hop) != root) out_hop = r.hops->get_parent(out_hop);
        const std::string out = r.name_of(r.hops->get_gid(out_hop), element);
        EXPECT_EQ(out.rfind("SCLK_OUT[", 0), 0u) << name << ": " << out;
        EXPECT_EQ(blc_steps.count({r.route->get_name(r.hops->get_gid(root)), r.route->get_name(r.hops->get_gid(out_hop))}),
                  1u)
            << name << ": " << in << " -> " << out;
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(r.own_ps(out_hop, c), (std::vector<long>{75, 75, 45, 45})) << name << " corner " << c;
        ++registers;
    }
    EXPECT_GT(registers, 0);
}

// io_heavy routed and delay annotated on MDS20 with its PLL: the builder
// compensates the PLL for its feedback loop. The edge from the phase
// detector's control node to the VCO takes the negated delay of the loop
// (VCO -> feedback output -> feedback input -> control: 90 + 30 + 20 ps at
// most, 62 + 21 + 14 at least), its minimum from the loop's maximum, and the
// loop's own edge back into the PLL is broken.
TEST(HolmaLibertyRouting, APllOfARoutedDesignOnMds20IsCompensatedForItsFeedbackLoop)
{
    HOLMA_CPM_ROUTED r;
    ASSERT_NO_FATAL_FAILURE(r.set_up("io_heavy"));
    const KRB_ATOM_NODE* pll = nullptr;
    for (const KRB_ATOM_NODE* atom : r.compile->chip_entry->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
        if (atom->get_atom_type() == KRB_ATOM_MIRADONTE_IOPLL_ENUM) pll = atom;
    ASSERT_NE(pll, nullptr);
    const auto buried = [&](const char* name) {
        return r.netlist->find_cell_node(pll->get_id(), name, DAX_ROZ_NETLIST_WRITER::NODE_BURIED,
                                         pll->get_string_hpath());
    };
    const ROZ_NODE* vctrl = buried("vctrl");
    const ROZ_NODE* vcoph = buried("vcoph[0]");
    const ROZ_NODE* fb_out = buried("fb_clkout");
    const ROZ_NODE* fb_in = buried("vco_fbclk");
    ASSERT_TRUE(vctrl && vcoph && fb_out && fb_in);
    const ROZ_EDGE* compensation = vctrl->fanout_edges_find_edge_with_destination(vcoph);
    ASSERT_NE(compensation, nullptr);
    // Minima, then maxima; the fast corner's loop is the I/O tile's cells
    // at its corner scale (0.72).
    const std::vector<int> expected[2] = {{-140, -140, -140, -140, -97, -97, -97, -97},
                                          {-101, -101, -101, -101, -70, -70, -70, -70}};
    for (int c = 0; c < 2; ++c) {
        int ps[8];
        ASSERT_TRUE(compensation->get_all_delays(r.annotation->corner(c), ps)) << "corner " << c;
        EXPECT_EQ(std::vector<int>(ps, ps + 8), expected[c]) << "corner " << c;
    }
    const ROZ_EDGE* loop = fb_out->fanout_edges_find_edge_with_destination(fb_in);
    ASSERT_NE(loop, nullptr);
    EXPECT_NE(loop->get_flags() & 0x1u, 0u);
    EXPECT_EQ(compensation->get_flags() & 0x1u, 0u);
}
