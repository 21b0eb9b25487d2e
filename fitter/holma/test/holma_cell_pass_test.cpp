// Example designs placed and routed by the fitter, then opened for cell
// timing by the library's own pass: the physical timing interface that the
// library's pass seam makes, with the family's timing-netlist builder. The
// compile has loaded its part's configuration-bit chip, and the director has
// mapped the placed atoms' ports, as a compile does before timing.
#include "fitter/holma/test/holma_fit_fixture.h"
#include "fitter/holma/test/holma_cell_pass_support.h"

#include "db_j4h4_krb/j4h4_director.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_hep/hep_atom_util.h"
#include "fitter/gande/gande_env.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_annotation_passes.h"
#include "vrl/dax/dax_atom_to_bcm_lookup.h"
#include "vrl/dax/dax_bcm_work_object.h"
#include "vrl/dax/dax_parallel_dat.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_roz_builder_korvel.h"
#include "vrl_roz/roz_netlist.h"
#include "kfm_thr/thr_mutex.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for_each.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// The fitted design's configuration-bit chip with the director's port maps,
// and the library's passes with the family builder, for one test.
class HOLMA_CP_COMPILE : public HOLMA_TEST_CHIP_COMPILE {
public:
    using HOLMA_TEST_CHIP_COMPILE::HOLMA_TEST_CHIP_COMPILE;

    // The work objects of one pass over the design's atoms, made by the
    // library's interface with the family builder, grouped on one thread or
    // on all, and run when asked; by block instance name, the atoms' names.
    // A run's timing netlist is dumped to `dump`, the atoms on a timing path
    // (all but the pads and atoms that drive nothing) without a cell edge are
    // left in `no_edges`.
    std::map<std::string, std::set<std::string>> group(CMP_FACADE* cmp, int threads, std::string* dump = nullptr)
    {
        const oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism,
                                                static_cast<std::size_t>(threads));
        HOLMA_TEST_TIMING_NETLIST netlist(cmp, chip_entry, 45);
        const std::vector<ROZ_TIMING_MODEL>& models = netlist.models;
        ROZ_NETLIST& timing = netlist.timing;
        DAX_ROZ_BUILDER_RECORD& record = netlist.record;
        const std::unique_ptr<DAX_ROZ_BUILDER> builder(dax_create_korvel_roz_builder(record));
        THR_MUTEX mutex;
        DAX_ROZ_BUILDER_CONTEXT sink{builder.get(), &mutex};
        const std::unique_ptr<DAX_PHYSICAL_TIMING_API> api(dax_get_library_annotation_passes().m_physical_timing_api(
            models, cmp, chip_entry, nullptr, DAX_PHYSICAL_TIMING_API::CACHED_DELAY_USAGE_DISABLED));
        std::vector<KRB_ATOM_NODE*> atoms;
        for (KRB_ATOM_NODE* atom : chip_entry->get_atom_netlist()->nodes(KRB_TRAVERSE::HIERARCHICAL))
            atoms.push_back(atom);
        std::vector<DAX_PARALLEL_WORK_OBJECT*> work;
        api->begin_annotate_timing(*builder, sink, atoms, work, false);
        std::map<std::string, std::set<std::string>> groups;
        for (DAX_PARALLEL_WORK_OBJECT* w : work) {
            const auto& g = dynamic_cast<const DAX_BCM_WORK_OBJECT&>(*w);
            std::set<std::string>& names = groups[g.get_name()];
            EXPECT_TRUE(names.empty()) << "one work object per instance: " << g.get_name();
            for (const KRB_ATOM_NODE* atom : g.m_atoms) names.insert(atom->get_string_hpath());
            // Logic blocks, and the I/O banks that hold the I/O buffers.
            EXPECT_TRUE(g.m_netlist_type == "la_lab" || g.m_netlist_type == "la_mlab" ||
                        g.m_netlist_type == "io48tilelvds_0")
                << g.get_name();
        }
        // The work objects run on the allowed threads, as the driver runs them.
        if (dump != nullptr)
            oneapi::tbb::parallel_for_each(work.begin(), work.end(), [](DAX_PARALLEL_WORK_OBJECT* w) { w->run(); });
        for (DAX_PARALLEL_WORK_OBJECT* w : work) delete w;
        if (dump != nullptr) {
            const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                               ("holma_cell_pass_" + std::to_string(::getpid()) + ".roz_netlist");
            EXPECT_TRUE(timing.dump_netlist(path.string(), 0, 0));
            std::ifstream in(path);
            *dump = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            std::filesystem::remove(path);
            edges = timing.get_num_edges();
            no_edges.clear();
            for (const KRB_ATOM_NODE* atom : atoms) {
                if (HEP_ATOM_UTIL::is_hierarchical(atom) || atom->is_io_pad() || holma_test_on_no_timing_path(atom))
                    continue;
                bool has_cell_edge = false;
                for (const ROZ_NODE* node : timing.get_atom_nodes(atom->get_id()))
                    for (const ROZ_EDGE* edge : node->get_fanin_edges())
                        if (edge->get_iterm() == nullptr) has_cell_edge = true;
                if (!has_cell_edge) no_edges.insert(atom->get_string_hpath());
            }
        }
        for (std::size_t c = 0; c < models.size(); ++c)
            EXPECT_NE(api->get_atom_calculator(c), nullptr) << "corner " << c;
        api->end_annotate_timing();
        return groups;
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

    std::size_t edges = 0; // of the last run's timing netlist
    std::set<std::string> no_edges;
};

} // namespace

TEST(HolmaCellPass, AFittedCounterOnKvs10GetsOneBlockWorkPerPlacedInstanceOnOneThreadOrAll)
{
    FIT_FIXTURE f(HUB_SETUP().on_part("KVS10"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    HOLMA_CP_COMPILE c("KVS10", 45);
    const std::map<std::string, std::set<std::string>> expected = c.expected_groups();
    ASSERT_GE(expected.size(), 2u);

    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    EXPECT_EQ(c.group(f.cmp, 1), expected);
    EXPECT_EQ(c.group(f.cmp, static_cast<int>(cores)), expected);
}

TEST(HolmaCellPass, AFittedCounterOnKvs10GetsTheSameCellEdgesOnOneThreadOrAll)
{
    FIT_FIXTURE f(HUB_SETUP().on_part("KVS10"));
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    HOLMA_CP_COMPILE c("KVS10", 45);
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    std::string one, all;
    c.group(f.cmp, 1, &one);
    EXPECT_EQ(c.no_edges, std::set<std::string>{});
    const std::size_t edges = c.edges;
    c.group(f.cmp, static_cast<int>(cores), &all);
    EXPECT_EQ(c.no_edges, std::set<std::string>{});
    EXPECT_GT(edges, 0u);
    EXPECT_EQ(c.edges, edges);
    EXPECT_EQ(one, all);
    // The part's LAB arcs: a logic cell's input to its output, a register's
    // clock to its output on the rising edge only (maximum, then minimum).
    EXPECT_NE(one.find("edge cnt[0]~comb|i12[0] -> cnt[0]~comb|o9[0] 94 94 62 62\n"), std::string::npos) << one;
    EXPECT_NE(one.find("clk.reg -> cnt[0]|o10[0] 126 126 88 88\n"), std::string::npos) << one;
    // The I/O buffers' arcs, in the banks that hold them: an input buffer
    // and an output buffer of LVDS banks, an output buffer of the 3 V bank.
    for (const char* edge : {"edge clk~ibuf|i10[0] -> clk~ibuf|o114[0] 452 452 310 310\n",
                             "edge q[1]~obuf|i9[0] -> q[1]~obuf|o114[0] 905 905 640 640\n",
                             "edge q[0]~obuf|i9[0] -> q[0]~obuf|o114[0] 905 905 640 640\n"})
        EXPECT_NE(one.find(edge), std::string::npos) << edge;
}
