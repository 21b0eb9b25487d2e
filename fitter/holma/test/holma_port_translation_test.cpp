// Port translation and the deletion of dangling clock routing, on the
// routed counter of KVS10 and on hand-made routing-element networks.
#include "fitter/holma/holma_dangling_clock_routing_deletion.h"
#include "fitter/holma/holma_port_translation_util.h"
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_hep/hep_clkbuf_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_env.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_block_hierarchy_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const MOLP_ROUTE_INFO* pt_route_info()
{
    return YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_route_info();
}

// The gid of routing node N.
std::uint32_t pt_gid(int n)
{
    return pt_route_info()->get_global_id(0, n);
}

std::vector<int> pt_live_nodes(const KRB_CHIP_DB_ENTRY::RE_NETWORK& network)
{
    std::vector<int> nodes;
    for (std::size_t id = 0; id < network.num_node_ids(); ++id)
        if (!network.is_free(static_cast<int>(id))) nodes.push_back(network.data(static_cast<int>(id)));
    return nodes;
}

} // namespace

TEST(HolmaPortTranslation, CoreAtomsAreNotTranslated)
{
    KRB_ATOM_NODE* reg = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_FF_ENUM, false);
    reg->set_mode(392);
    EXPECT_FALSE(HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(reg));
    reg->set_mode(7);
    EXPECT_TRUE(HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(reg));
    delete reg;
    for (int type : {KRB_ATOM_KORVEL_LCELL_COMB_ENUM, KRB_ATOM_RAM_ENUM, KRB_ATOM_LUTRAM_ENUM, KRB_ATOM_MAC_ENUM}) {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        EXPECT_FALSE(HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(atom)) << type;
        delete atom;
    }
    KRB_ATOM_NODE* io = KRB_ATOM_FACTORY::create_node(KRB_ATOM_KORVEL_IO_IBUF_ENUM, false);
    EXPECT_TRUE(HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(io));
    delete io;
}

TEST(HolmaPortTranslation, RoutedCounterWalksStayWithinTenHops)
{
    HUB_SETUP setup;
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    GANDE_ENV* env = GANDE_ENV::get_env();
    HOLMA_PORT_TRANSLATION_UTIL util(env);
    // Every walk from a routing node ends within 11 gids, far end first.
    for (int n = 0; n < 200; n += 7) {
        const std::vector<std::uint32_t> in = util.get_fanin_siso_path(pt_gid(n));
        const std::vector<std::uint32_t> out = util.get_fanout_siso_path(pt_gid(n));
        EXPECT_LE(in.size(), 11u);
        EXPECT_LE(out.size(), 11u);
        if (!in.empty()) {
            EXPECT_EQ(in.back(), pt_gid(n));
        }
        if (!out.empty()) {
            EXPECT_EQ(out.back(), pt_gid(n));
        }
    }
}

TEST(HolmaDanglingClockRouting, DanglingBranchesGoSharedPathsStay)
{
    HUB_SETUP setup;
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    ASSERT_NE(chip, nullptr);
    auto& blc = *chip->get_blc_re_network();
    auto& fcd = *chip->get_fcd_re_network();
    auto& crf = *chip->get_crf_re_network();
    blc.clear();
    fcd.clear();
    crf.clear();
    // BLC: 1 -> {2 -> 3 (shared with CRF), 4 (side branch)}; 5 alone.
    // FCD: 6 -> 7.
    const int n1 = blc.append_root(1);
    const int n2 = blc.append_child(n1, 2);
    blc.append_child(n2, 3);
    blc.append_child(n1, 4);
    blc.append_root(5);
    fcd.append_child(fcd.append_root(6), 7);
    crf.append_root(3);

    HOLMA_DANGLING_CLOCK_ROUTING_DELETION deletion(env);
    deletion.build_lookups();
    deletion.check_port_gid(pt_gid(1));
    deletion.check_port_gid(pt_gid(6));
    deletion.check_port_gid(pt_gid(6));  // recorded twice: erased once
    deletion.check_port_gid(pt_gid(99)); // in no network: dangling, deletes nothing
    EXPECT_EQ(deletion.get_dangling_list(), (std::vector<std::uint32_t>{pt_gid(4), pt_gid(7), pt_gid(6), pt_gid(7), pt_gid(6), pt_gid(99)}));
    deletion.finish();
    EXPECT_EQ(pt_live_nodes(blc), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_TRUE(pt_live_nodes(fcd).empty());
}

TEST(HolmaDanglingClockRouting, NothingDanglingLeavesTheNetworks)
{
    HUB_SETUP setup;
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    GANDE_ENV* env = GANDE_ENV::get_env();
    KRB_CHIP_DB_ENTRY* chip = env->get_chip_db_entry();
    chip->get_blc_re_network()->clear();
    chip->get_fcd_re_network()->clear();
    chip->get_crf_re_network()->clear();
    chip->get_blc_re_network()->append_root(8);
    chip->get_crf_re_network()->append_root(8);
    HOLMA_DANGLING_CLOCK_ROUTING_DELETION deletion(env);
    // No LPCLK clock buffer in the counter: nothing recorded, nothing erased.
    deletion.run();
    EXPECT_TRUE(deletion.get_dangling_list().empty());
    EXPECT_EQ(pt_live_nodes(*chip->get_blc_re_network()), std::vector<int>{8});
    HOLMA_DANGLING_CLOCK_ROUTING_DELETION shared(env);
    shared.build_lookups();
    shared.check_port_gid(pt_gid(8));
    EXPECT_TRUE(shared.get_dangling_list().empty());
}

// The fit runs the pass on a part of family 47, as its own stage and in the
// placement pre-processing.
TEST(HolmaPortTranslation, TheFitRunsThePassesOnMds20)
{
    HUB_SETUP setup;
    setup.design = "io_heavy";
    setup.on_part("MDS20");
    setup.switch_on("holma_verbose_port_translation");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    int failed = -1;
    ASSERT_TRUE(holma_test_fit_through_routing(&failed)) << "stage " << failed;
    EXPECT_FALSE(f.debug_lines_with("Port translation begins").empty());
    EXPECT_FALSE(f.debug_lines_with("Port translation ends").empty());
    EXPECT_FALSE(f.debug_lines_with("Processing atom").empty());
}

// On a placed and routed MDS20 design every port the port map gives a
// periphery atom is a port of the block the atom is placed on (or of a block
// that contains it), the pass runs through, and an LPCLK clock buffer's
// dangling routing is looked for at its own output.
TEST(HolmaPortTranslation, PlacedMds20PortsAreThePortsOfTheAtomsOwnBlocks)
{
    HUB_SETUP setup;
    setup.design = "io_heavy";
    setup.on_part("MDS20");
    FIT_FIXTURE f(setup);
    ASSERT_TRUE(holma_initialize_fitter(f.cmp));
    ASSERT_TRUE(holma_test_fit_through_routing());
    GANDE_ENV* env = GANDE_ENV::get_env();
    const MOLP_PLACE_INFO* place = YUST_UTILITY::get_current_device()->get_die_info()->get_molp_die_info()->get_place_info();
    HOLMA_PORT_TRANSLATION_UTIL util(env);
    int ports = 0;
    KRB_ATOM_NODE* buffer = nullptr;
    const KRB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    for (auto it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list(); ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (!HOLMA_PORT_TRANSLATION_UTIL::atom_needs_port_translation(atom) || !atom->is_placed()) continue;
        if (atom->is_clkbuf()) buffer = atom;
        for (const bool inputs : {true, false})
            for (const std::uint32_t gid : util.get_port_gids(atom, inputs)) {
                ++ports;
                const MOLP_GID owner = pt_route_info()->get_blc_place_block_gid(gid);
                EXPECT_TRUE(owner == atom->get_location_index() ||
                            place->get_hierarchy_info()->find_parent(owner, place->get_place_block(atom->get_location_index())->get_element_enum()) ==
                                atom->get_location_index())
                    << atom->get_string_hpath() << " gid " << gid;
            }
    }
    EXPECT_GT(ports, 20);
    // The stage the fit calls after placement (routing's re-translation).
    const std::size_t before = env->get_chip_db_entry()->get_fcd_re_network()->num_node_ids() +
                               env->get_chip_db_entry()->get_blc_re_network()->num_node_ids();
    ASSERT_TRUE(holma_perform_port_translation());
    EXPECT_GE(env->get_chip_db_entry()->get_fcd_re_network()->num_node_ids() +
                  env->get_chip_db_entry()->get_blc_re_network()->num_node_ids(),
              before);

    // The clock-control buffer made a large periphery clock: its OUTCLK is
    // the port looked at, and the pass runs through.
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(HEP_CLKBUF_UTIL::set_clock_type(buffer, HEP_CLKBUF_UTIL::CLOCK_TYPE_LPCLK));
    const std::vector<std::uint32_t> out = util.get_port_gids_of(buffer->get_preferred_oterm());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front(), pt_route_info()->get_block_icd_port_gid(buffer->get_location_index(), 2, "OUTCLK"));
    HOLMA_DANGLING_CLOCK_ROUTING_DELETION deletion(env);
    deletion.run();
    const std::vector<std::uint32_t>& dangling = deletion.get_dangling_list();
    // Its output reaches no CRF node: recorded last, after what hangs below it.
    ASSERT_FALSE(dangling.empty());
    EXPECT_EQ(dangling.back(), out.front());
}
