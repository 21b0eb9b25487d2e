/*
 * Checks what the delay annotator's static predicates answer for a part and its atoms, and what
 * unloading the timing models leaves in memory, on a small three-atom design. Each case opens a
 * fixture for one part, prepares the state that the predicates read and then asks the annotator.
 * The port-map bundle, the cell models, the loaded corners and the tree annotator's caches are
 * reached through static calls and not through the fixture, so a test that fills them also empties
 * them before its next case.
 */
#include "vrl/dax/dax_delay_annotator.h"
#include "vrl/dax/dax_re_tree_annotator.h"
#include "vrl/dax/test/dax_test_fixture.h"

#include "db_j4h4_krb/j4h4_logical_port_factory.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "vlg_dspf/dspf_delay_corner_manager.h"
#include "vlg_virsk/virsk_timing_netlist_manager.h"
#include "vlg_wapl/wapl_bundle.h"

#include <gtest/gtest.h>

namespace {

using A = DAX_DELAY_ANNOTATOR;

// Counts its live instances in an int owned by the test, which shows whether a cache destroyed the
// object it was given. The int is held by reference, so it must outlive each instance.
struct COUNTED : DAX_RE_CACHED_MODEL {
    explicit COUNTED(int& alive) : m_alive(alive) { ++m_alive; }
    ~COUNTED() override { --m_alive; }
    int& m_alive;
};

} // namespace

TEST(DaxAnnotatorPredicates, OnlyTheMiradonteFamilyInvertsCoreTransfers)
{
    for (const char* part : {"KVS10", "MDS20"}) {
        const bool miradonte = std::string(part) == "MDS20";
        DAX_FIXTURE f(part, true);
        ASSERT_NE(f.cmp, nullptr);
        J4H4_PORT_MAP_DB port_maps;
        // The bundle gets the address of port_maps, not a copy. Mappings added later are therefore
        // seen by the predicates, and the bundle has to be destroyed before port_maps goes out of
        // scope at the end of the iteration.
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(nullptr, nullptr, &port_maps));
        port_maps.map(J4H4_LOGICAL_PORT_FACTORY::create(f.b_to_c), "lab_clkmx_in0");
        port_maps.map(J4H4_LOGICAL_PORT_FACTORY::create(f.a_to_c), "lab_data_in3");

        EXPECT_EQ(A::is_hack_core_transfers_enabled(), miradonte) << part;
        EXPECT_TRUE(A::is_core_block(f.b));
        EXPECT_EQ(A::re_edge_should_inv_src_oterm(f.a->get_preferred_oterm()), miradonte) << part;
        EXPECT_EQ(A::re_edge_should_inv_dst_iterm(f.a_to_c), miradonte) << part;
        // The port name decides here: on MDS20 the input mapped to lab_data_in3 is inverted, while
        // the one mapped to lab_clkmx_in0 is exempt.
        EXPECT_FALSE(A::re_edge_should_inv_dst_iterm(f.b_to_c)) << part << ": a clock-mux input";
        EXPECT_FALSE(A::re_edge_should_inv_dst_iterm(nullptr));
        EXPECT_FALSE(A::re_edge_should_inv_src_oterm(nullptr));
        EXPECT_TRUE(A::iterm_is_clkmx(f.b_to_c));
        EXPECT_FALSE(A::iterm_is_clkmx(f.a_to_b)) << "no port";

        // Until now a_to_b had no port, which simply gave false. With two ports there is no single
        // name to judge by, and the same call stops with an internal error.
        port_maps.map(J4H4_LOGICAL_PORT_FACTORY::create(f.a_to_b), "p1");
        port_maps.map(J4H4_LOGICAL_PORT_FACTORY::create(f.a_to_b), "p2");
        EXPECT_EQ(internal_error_of([&] { A::iterm_is_clkmx(f.a_to_b); }),
                  "MORE than 1 top level port for this iterm???\n");
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        EXPECT_EQ(internal_error_of([&] { A::iterm_is_clkmx(f.a_to_b); }), "bundle != NULL");

        // The setting overrides the part: with it off, MDS20 answers as KVS10 does.
        if (miradonte) {
            f.set("a2t_hack_core_transfers", "off");
            EXPECT_FALSE(A::is_hack_core_transfers_enabled());
            EXPECT_FALSE(A::re_edge_should_inv_src_oterm(f.a->get_preferred_oterm()));
        }
    }
}

TEST(DaxAnnotatorPredicates, ModelsAreUnloadedFromTheAtomLimitOn)
{
    // Here keep is the argument to unload_all_models and keeps_common the expected outcome, true
    // only if keep is asked for and unloading is not forced. The row with limit 4 never reads
    // keeps_common, because nothing is unloaded there.
    struct CASE {
        const char* limit;
        bool force_common;
        bool keep;
        bool unloads;
        bool keeps_common;
    } cases[] = {
        {"3", false, true, true, true},   // exactly the limit
        {"4", false, true, false, true},  // one atom fewer
        {"3", true, true, true, false},   // forced: common ones go too
        {"3", false, false, true, false},
    };
    for (const CASE& c : cases) {
        DAX_FIXTURE f("KVS10", true); // three atoms
        ASSERT_NE(f.cmp, nullptr);
        f.set("dax_atom_number_limit_to_unload_models", c.limit);
        if (c.force_common) f.set("dax_force_unload_common_models", "on");
        // Begin with nothing loaded, or the count of 2 expected below could include models from
        // elsewhere. The flag true marks common_lab and corner 0 as common, which decides whether
        // they survive a keeping unload.
        VIRSK_TIMING_NETLIST_MANAGER::unload_cell_models(false);
        VIRSK_TIMING_NETLIST_MANAGER::load_cell_model("common_lab", true);
        VIRSK_TIMING_NETLIST_MANAGER::load_cell_model("corner_lab", false);
        DSPF_DELAY_CORNER_MANAGER* corners = DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager();
        corners->clear_loaded_corners(false);
        corners->load_corner(0, true);
        corners->load_corner(1, false);
        int alive = 0;
        DAX_RE_TREE_ANNOTATOR::cache_engine({0, 0, 0}, std::make_unique<COUNTED>(alive));
        DAX_RE_TREE_ANNOTATOR::cache_estimator({0, 0, 0}, std::make_unique<COUNTED>(alive));
        DAX_RE_TREE_ANNOTATOR::set_reduced_graph(std::make_unique<COUNTED>(alive));

        EXPECT_EQ(A::is_unload_all_models_allowed(), c.unloads) << c.limit;
        A::unload_all_models(c.keep);
        const std::string what = std::string(c.limit) + (c.force_common ? " forced" : "") + (c.keep ? " keep" : "");
        if (!c.unloads) {
            // Only the row with limit 4 gets here, so the numbers in the text can be fixed.
            EXPECT_EQ(f.count("not unloading timing models: number of atoms is 3, the current atom number limit to "
                              "unload is 4 "),
                      1u);
            EXPECT_EQ(VIRSK_TIMING_NETLIST_MANAGER::get_num_loaded_cell_models(), 2u);
            EXPECT_EQ(alive, 3);
        } else {
            EXPECT_EQ(f.count("unloading timing models: number of atoms is 3, and the current atom number limit to "
                              "unload is 3"),
                      1u)
                << what;
            EXPECT_EQ(f.count("keeping common models in memory"), c.keeps_common ? 1u : 0u) << what;
            EXPECT_EQ(VIRSK_TIMING_NETLIST_MANAGER::is_cell_model_loaded("common_lab"), c.keeps_common) << what;
            EXPECT_FALSE(VIRSK_TIMING_NETLIST_MANAGER::is_cell_model_loaded("corner_lab"));
            EXPECT_EQ(corners->is_corner_loaded(0), c.keeps_common) << what;
            EXPECT_FALSE(corners->is_corner_loaded(1));
            // The engine and the estimator go in both cases, so the count falls from 3 to 1 or to
            // 0.
            EXPECT_EQ(alive, c.keeps_common ? 1 : 0) << what << ": the reduced graph stays when kept";
        }
        // This must come before alive goes out of scope: a COUNTED object still cached would later
        // decrement an int that no longer exists.
        DAX_RE_TREE_ANNOTATOR::unload_all_vune_models(false);
        VIRSK_TIMING_NETLIST_MANAGER::unload_cell_models(false);
        corners->clear_loaded_corners(false);
    }
}

TEST(DaxAnnotatorPredicates, UnloadingIsOffWithTheSwitch)
{
    DAX_FIXTURE f("KVS10", true);
    ASSERT_NE(f.cmp, nullptr);
    // With three atoms a limit of 1 permits unloading, so the refusal below can come only from the
    // switch.
    f.set("dax_atom_number_limit_to_unload_models", "1");
    EXPECT_TRUE(A::is_unload_all_models_allowed());
    f.set("dax_dont_unload_models", "on");
    EXPECT_FALSE(A::is_unload_all_models_allowed());
}
