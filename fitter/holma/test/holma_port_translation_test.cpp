// Port translation and the deletion of dangling clock routing, on the
// routed counter of KVS10 and on hand-made routing-element networks.
#include "fitter/holma/holma_dangling_clock_routing_deletion.h"
#include "fitter/holma/holma_port_translation_util.h"
#include "fitter/holma/test/holma_fit_fixture.h"

#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "fitter/gande/gande_env.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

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
