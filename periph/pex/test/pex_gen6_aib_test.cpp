#include "pex_gen6_test_world.h"
#include "pex_gen6_uib_part.h"
#include "pex_test_support.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

ZUD_RR_NODE* pex_gen6_aib_node(const ZUD_LOCATION* l, const char* name)
{
    for (ZUD_RR_NODE* n : l->rr_nodes())
        if (n->name() == ZUD_SYMBOL::use(name)) return n;
    return nullptr;
}

unsigned pex_gen6_aib_kind_of(const MOLP_DIE_INFO* die, const ZUD_RR_NODE* n)
{
    return die->get_route_info()->get_dev_element_from_gid(static_cast<unsigned>(n->payload()));
}

DEV_PAD* pex_gen6_aib_pad(const std::string& name)
{
    for (unsigned i = 0; DEV_PAD* pad = PEX_GEN6_TEST_WORLD::edit_pad(i); ++i)
        if (pad->get_string_data(0) == name) return pad;
    return nullptr;
}

// The generation-6 world on the part with a column of UIB blocks.
class PEX_GEN6_UIB_WORLD : public PEX_GEN6_TEST_WORLD {
public:
    PEX_GEN6_UIB_WORLD()
    {
        try {
            die = pex_gen6_uib_part();
        } catch (...) {
            for (const MSG_RECORD& r : capture.messages) ADD_FAILURE() << r.text;
            throw;
        }
        const DEV_DEVICE* dev = YUST_UTILITY::get_current_device();
        data.die_info = die;
        data.dev_die_info = dev->get_die_info();
        data.basic_info = dev->get_basic_info();
        data.pad_info = dev->get_pad_info();
    }
};

} // namespace

// KVS10's bank 3C sits behind its AIB: its three bonded 3V clusters share
// one input node of capacity 3 and one output node; their output enables
// end at the AIB's two enable outputs, so there are two OE locations under
// "AIB_3VIO", each of whose nodes can drive both ends. The unbonded 3V pad
// of the bank and a 3V pad of bank 3B, which the AIB does not serve, stay
// out.
TEST(PexGen6Aib, ThreeVoltClustersOfKvs10RouteThroughTheAib)
{
    PEX_GEN6_TEST_WORLD w;
    DEV_PAD* other_bank = pex_gen6_aib_pad("IO_3B_0");
    ASSERT_NE(other_bank, nullptr);
    other_bank->set_bool_data(static_cast<DEV_PAD_BOOL_DATA_ENUM>(168), true);
    PEX_GEN6& m = w.build();
    ASSERT_TRUE(m.has_aib_3vio());
    const std::vector<ZUD_LOCATION*>& aibs = w.device.get_locations(m.AIB_3VIO);
    ASSERT_EQ(aibs.size(), 1u);
    const ZUD_LOCATION* aib = aibs.front();
    EXPECT_EQ(aib->name(), "AIB_3VIO");
    EXPECT_TRUE(aib->has_exact_coordinate());
    EXPECT_EQ((std::vector<int>{aib->x(), aib->y(), aib->z()}), (std::vector<int>{6, 4, 0}));

    ZUD_RR_NODE* in = pex_gen6_aib_node(aib, "AIB_3VIO_IN");
    ZUD_RR_NODE* out = pex_gen6_aib_node(aib, "AIB_3VIO_OUT");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->capacity(), 3);
    ASSERT_EQ(in->fanins().size(), 3u);  // one receive element of the AIB per cluster
    for (const ZUD_RR_NODE* end : in->fanins()) EXPECT_EQ(pex_gen6_aib_kind_of(w.die, end), 265u);
    ASSERT_EQ(out->fanouts().size(), 3u);
    for (const ZUD_RR_NODE* end : out->fanouts()) EXPECT_EQ(pex_gen6_aib_kind_of(w.die, end), 322u);

    const std::vector<ZUD_LOCATION*>& oes = w.device.get_locations(m.AIB_3VIO_OE);
    EXPECT_EQ(PEX_GEN6_TEST_WORLD::names(oes), (std::vector<std::string>{"AIB_3VIO_OE~0", "AIB_3VIO_OE~1"}));
    std::set<ZUD_RR_NODE*> oe_ends;
    for (const ZUD_LOCATION* oe : oes) {
        EXPECT_EQ(oe->parent(m.AIB_3VIO), aib);
        EXPECT_EQ((std::vector<int>{oe->x(), oe->y()}), (std::vector<int>{6, 4}));
        const ZUD_RR_NODE* drive = pex_gen6_aib_node(oe, "AIB_3VIO_OE_OUT");
        ASSERT_NE(drive, nullptr);
        ASSERT_EQ(drive->fanouts().size(), 2u);
        if (oe_ends.empty()) oe_ends.insert(drive->fanouts().begin(), drive->fanouts().end());
        EXPECT_EQ(std::set<ZUD_RR_NODE*>(drive->fanouts().begin(), drive->fanouts().end()), oe_ends);
    }
    for (const ZUD_RR_NODE* end : oe_ends) {
        EXPECT_EQ(pex_gen6_aib_kind_of(w.die, end), 322u);
        EXPECT_EQ(std::count(out->fanouts().begin(), out->fanouts().end(), end), 0);
    }

    // Each 3V cluster's input-buffer port reaches the AIB input through a
    // receive element; its data and enable ports are reached from the AIB.
    for (const char* name : {"IO_3C_0", "IO_3C_1", "IO_3C_2"}) {
        SCOPED_TRACE(name);
        const ZUD_LOCATION* cluster = w.location(name);
        ASSERT_NE(cluster, nullptr);
        EXPECT_EQ(cluster->parent(m.IO_BANK)->name(), "3C");
        const ZUD_RR_NODE* bufferout = pex_gen6_aib_node(cluster, "OPORT_BUFFEROUT");
        ASSERT_NE(bufferout, nullptr);
        ASSERT_EQ(bufferout->fanouts().size(), 1u);
        EXPECT_NE(std::find(in->fanins().begin(), in->fanins().end(), bufferout->fanouts()[0]), in->fanins().end());
        const ZUD_RR_NODE* data = pex_gen6_aib_node(cluster, "IPORT_BUFFERIN");
        const ZUD_RR_NODE* enable = pex_gen6_aib_node(cluster, "IPORT_OUTPUT_ENABLE");
        ASSERT_NE(data, nullptr);
        ASSERT_NE(enable, nullptr);
        ASSERT_EQ(data->fanins().size(), 1u);
        EXPECT_NE(std::find(out->fanouts().begin(), out->fanouts().end(), data->fanins()[0]), out->fanouts().end());
        ASSERT_EQ(enable->fanins().size(), 1u);
        EXPECT_EQ(oe_ends.count(enable->fanins()[0]), 1u);
    }
    for (const char* name : {"IO_3C_3", "IO_3B_0"}) {
        const ZUD_LOCATION* cluster = w.location(name);
        ASSERT_NE(cluster, nullptr) << name;
        EXPECT_TRUE(PEX_GEN6_TEST_WORLD::has(cluster, "PLOVA_3VIO")) << name;
        EXPECT_EQ(pex_gen6_aib_node(cluster, "OPORT_BUFFEROUT"), nullptr) << name;
    }

    // The AIB's DOUT_T outputs also feed the 3V output buffers; the walks
    // stop there instead of going back into the AIB.
    const MOLP_ROUTE_INFO* route = w.die->get_route_info();
    const MOLP_ROUTE_INFO::GID_RANGE douts = route->gids(3105);
    ASSERT_NE(douts.begin(), douts.end());
    for (MOLP_GID g : douts) EXPECT_TRUE(m.is_dout_route_element(g)) << route->get_name(g);
    for (const ZUD_RR_NODE* n : aib->rr_nodes()) {
        if (n->payload() < 0) continue;
        EXPECT_FALSE(m.is_dout_route_element(static_cast<unsigned>(n->payload()))) << route->get_name(n->payload());
    }
    for (const ZUD_RR_NODE* end : out->fanouts()) EXPECT_FALSE(m.is_dout_route_element(static_cast<unsigned>(end->payload())));
}

// Without the switch, and on a family without the AIB, there is no AIB
// location; without 3V clusters in the banks the AIB serves, the location
// stays bare.
TEST(PexGen6Aib, NoAibWithoutTheSwitchOrOnOtherFamiliesAndBareWithoutThreeVoltClusters)
{
    {
        PEX_GEN6_TEST_WORLD w("KVS10");
        cfg_set_off("enable_korvel_3vio");
        PEX_GEN6& m = w.build();
        EXPECT_FALSE(m.has_aib_3vio());
        EXPECT_TRUE(w.device.get_locations(m.AIB_3VIO).empty());
        EXPECT_NE(w.location("IO_3C_0"), nullptr);
    }
    {
        PEX_GEN6_TEST_WORLD w("MDS20");
        PEX_GEN6& m = w.build();
        EXPECT_TRUE(w.device.get_locations(m.AIB_3VIO).empty());
    }
    PEX_GEN6_TEST_WORLD w("KVS10");
    for (const char* name : {"IO_3C_0", "IO_3C_1", "IO_3C_2", "IO_3C_3"}) {
        DEV_PAD* pad = pex_gen6_aib_pad(name);
        ASSERT_NE(pad, nullptr) << name;
        pad->set_bool_data(static_cast<DEV_PAD_BOOL_DATA_ENUM>(168), false);
    }
    PEX_GEN6& m = w.build();
    EXPECT_FALSE(m.has_aib_3vio());
    ASSERT_EQ(w.device.get_locations(m.AIB_3VIO).size(), 1u);
    EXPECT_TRUE(w.device.get_locations(m.AIB_3VIO).front()->rr_nodes().empty());
    EXPECT_TRUE(w.device.get_locations(m.AIB_3VIO_OE).empty());
}

// Every memory stack a UIB block at a bank's position reaches becomes an
// I/O cluster with its buffers and pad, named per block from 0, under every
// bank at its pad's position. KVS10's UIB is its SDM bank block, at the
// position of banks 2A and SDM.
TEST(PexGen6Aib, UibMemoryStacksBecomeClusters)
{
    const auto stacks_of = [](PEX_GEN6_TEST_WORLD& w, PEX_GEN6& m) {
        std::vector<std::string> stacks;
        for (ZUD_LOCATION* cluster : w.device.get_locations(m.IO_CLUSTER))
            if (PEX_GEN6_TEST_WORLD::has(cluster, "UIB_MSTACK")) stacks.push_back(cluster->name());
        return stacks;
    };
    {
        PEX_GEN6_TEST_WORLD w("KVS10");
        PEX_GEN6& m = w.build();
        ASSERT_EQ(m.get_uib_block_map().size(), 1u);
        const UIB_BLOCK_INFO& uib = m.get_uib_block_map().at({0, 0});
        EXPECT_NE(uib.control_gid, -1);
        ASSERT_EQ(uib.mstack_gids.size(), 2u);
        EXPECT_NE(uib.mstack_gids[0], uib.mstack_gids[1]);
        EXPECT_EQ(stacks_of(w, m), (std::vector<std::string>{"UIB_X0_Y0_MSTACK0", "UIB_X0_Y0_MSTACK1"}));
        for (const char* name : {"UIB_X0_Y0_MSTACK0", "UIB_X0_Y0_MSTACK1"}) {
            SCOPED_TRACE(name);
            const ZUD_LOCATION* stack = w.location(name);
            ASSERT_NE(stack, nullptr);
            EXPECT_EQ(PEX_GEN6_TEST_WORLD::names(stack->parents()), (std::vector<std::string>{"2A", "SDM"}));
            EXPECT_TRUE(stack->has_resource(m.IO_INPUT_BUFFER));
            EXPECT_TRUE(stack->has_resource(m.IO_OUTPUT_BUFFER));
            EXPECT_NE(stack->child(m.IO_PAD), nullptr);
            EXPECT_NE(stack->child(m.IO_INPUT_BUFFER), nullptr);
            EXPECT_NE(stack->child(m.IO_OUTPUT_BUFFER), nullptr);
            EXPECT_FALSE(stack->child(m.IO_PAD)->has_resource(m.BONDED_IO_PAD));
        }
    }
    // Two UIB blocks per tile in column 9; numbering restarts per block.
    PEX_GEN6_UIB_WORLD w;
    PEX_GEN6& m = w.build();
    ASSERT_EQ(m.get_uib_block_map().size(), 3u);
    EXPECT_EQ(stacks_of(w, m), (std::vector<std::string>{"UIB_X0_Y0_MSTACK0", "UIB_X0_Y0_MSTACK1", "UIB_X9_Y0_MSTACK0",
                                                         "UIB_X9_Y0_MSTACK1", "UIB_X9_Y4_MSTACK0", "UIB_X9_Y4_MSTACK1"}));
    for (const auto& [name, bank] : std::vector<std::pair<std::string, std::string>>{{"UIB_X9_Y0_MSTACK1", "3A"},
                                                                                     {"UIB_X9_Y4_MSTACK0", "3B"}}) {
        SCOPED_TRACE(name);
        const ZUD_LOCATION* stack = w.location(name);
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(PEX_GEN6_TEST_WORLD::names(stack->parents()), std::vector<std::string>{bank});
    }
}
