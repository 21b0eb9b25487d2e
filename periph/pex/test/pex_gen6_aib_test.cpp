#include "pex_gen6_aib_part.h"
#include "pex_gen6_test_world.h"
#include "pex_test_support.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The generation-6 world on the AIB part.
class PEX_GEN6_AIB_WORLD : public PEX_GEN6_TEST_WORLD {
public:
    PEX_GEN6_AIB_WORLD()
    {
        try {
            die = pex_gen6_aib_part();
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

    ZUD_LOCATION* bank(const std::string& name) const { return location(name, "IO_BANK"); }
    static ZUD_RR_NODE* node(const ZUD_LOCATION* l, const char* name)
    {
        for (ZUD_RR_NODE* n : l->rr_nodes())
            if (n->name() == ZUD_SYMBOL::use(name)) return n;
        return nullptr;
    }
    unsigned kind_of(const ZUD_RR_NODE* n) const
    {
        return die->get_route_info()->get_dev_element_from_gid(static_cast<unsigned>(n->payload()));
    }
};

} // namespace

// Three bonded 3V clusters behind the AIB share one input node of capacity
// 3 and one output node; their output enables end at two elements (two
// clusters share a tile), so there are two OE locations under "AIB_3VIO",
// each of whose nodes can drive both ends.
TEST(PexGen6Aib, ThreeVoltClustersRouteThroughTheAib)
{
    PEX_GEN6_AIB_WORLD w;
    // A 3V pad in a bank of another kind is not behind the AIB.
    PEX_GEN6_TEST_WORLD::edit_pad(0)->set_bool_data(static_cast<DEV_PAD_BOOL_DATA_ENUM>(168), true);
    PEX_GEN6& m = w.build();
    ASSERT_TRUE(m.has_aib_3vio());
    const std::vector<ZUD_LOCATION*>& aibs = w.device.get_locations(m.AIB_3VIO);
    ASSERT_EQ(aibs.size(), 1u);
    const ZUD_LOCATION* aib = aibs.front();
    EXPECT_EQ(aib->name(), "AIB_3VIO");
    EXPECT_TRUE(aib->has_exact_coordinate());
    EXPECT_EQ((std::vector<int>{aib->x(), aib->y(), aib->z()}), (std::vector<int>{6, 4, 0}));

    ZUD_RR_NODE* in = PEX_GEN6_AIB_WORLD::node(aib, "AIB_3VIO_IN");
    ZUD_RR_NODE* out = PEX_GEN6_AIB_WORLD::node(aib, "AIB_3VIO_OUT");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(in->capacity(), 3);
    ASSERT_EQ(in->fanins().size(), 2u);  // one element 265 per tile of the three pads
    for (const ZUD_RR_NODE* end : in->fanins()) EXPECT_EQ(w.kind_of(end), 265u);
    ASSERT_EQ(out->fanouts().size(), 2u);
    for (const ZUD_RR_NODE* end : out->fanouts()) EXPECT_EQ(w.kind_of(end), 322u);

    const std::vector<ZUD_LOCATION*>& oes = w.device.get_locations(m.AIB_3VIO_OE);
    EXPECT_EQ(PEX_GEN6_TEST_WORLD::names(oes), (std::vector<std::string>{"AIB_3VIO_OE~0", "AIB_3VIO_OE~1"}));
    for (const ZUD_LOCATION* oe : oes) {
        EXPECT_EQ(oe->parent(m.AIB_3VIO), aib);
        EXPECT_EQ(oe->x(), 6);
        const ZUD_RR_NODE* drive = PEX_GEN6_AIB_WORLD::node(oe, "AIB_3VIO_OE_OUT");
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(std::set<ZUD_RR_NODE*>(drive->fanouts().begin(), drive->fanouts().end()),
                  std::set<ZUD_RR_NODE*>(out->fanouts().begin(), out->fanouts().end()));
    }

    // Each 3V cluster's input-buffer port reaches the AIB input through its
    // tile's element 265; its output-buffer ports are reached from 322.
    for (const char* name : {"IO_3B_0", "IO_3B_1", "IO_3B_2"}) {
        SCOPED_TRACE(name);
        const ZUD_LOCATION* cluster = w.location(name);
        ASSERT_NE(cluster, nullptr);
        const ZUD_RR_NODE* bufferout = PEX_GEN6_AIB_WORLD::node(cluster, "OPORT_BUFFEROUT");
        ASSERT_NE(bufferout, nullptr);
        EXPECT_TRUE(std::any_of(bufferout->fanouts().begin(), bufferout->fanouts().end(), [&](const ZUD_RR_NODE* n) {
            return std::find(in->fanins().begin(), in->fanins().end(), n) != in->fanins().end();
        }));
        for (const char* port : {"IPORT_BUFFERIN", "IPORT_OUTPUT_ENABLE"}) {
            const ZUD_RR_NODE* n = PEX_GEN6_AIB_WORLD::node(cluster, port);
            ASSERT_NE(n, nullptr) << port;
            EXPECT_TRUE(std::any_of(n->fanins().begin(), n->fanins().end(),
                                    [&](const ZUD_RR_NODE* f) { return w.kind_of(f) == 322u; }))
                << port;
        }
    }
    EXPECT_EQ(PEX_GEN6_AIB_WORLD::node(m.get_pad_to_io_loc_map().at(0), "OPORT_BUFFEROUT"), nullptr);

    // The walks do not pass through the RAM blocks' DOUT_T outputs.
    const MOLP_ROUTE_INFO* route = w.die->get_route_info();
    for (const ZUD_RR_NODE* n : aib->rr_nodes()) {
        if (n->payload() < 0) continue;
        EXPECT_FALSE(m.is_dout_route_element(static_cast<unsigned>(n->payload()))) << route->get_name(n->payload());
    }
    const MOLP_ROUTE_INFO::GID_RANGE ram_outputs = route->gids(284);
    ASSERT_NE(ram_outputs.begin(), ram_outputs.end());
    EXPECT_TRUE(m.is_dout_route_element(*ram_outputs.begin()));
}

// Without the switch (on the AIB part, whose 3V clusters would otherwise
// make one, and on KVS10), and on a family without the AIB, there is no
// AIB location; on KVS10, whose 3V bank is not one the AIB serves, the
// location stays bare.
TEST(PexGen6Aib, NoAibWithoutTheSwitchOrOnOtherFamilies)
{
    {
        PEX_GEN6_AIB_WORLD w;
        cfg_set_off("enable_korvel_3vio");
        PEX_GEN6& m = w.build();
        EXPECT_FALSE(m.has_aib_3vio());
        EXPECT_TRUE(w.device.get_locations(m.AIB_3VIO).empty());
        EXPECT_FALSE(w.device.get_locations(m.IO_CLUSTER).empty());
    }
    {
        PEX_GEN6_TEST_WORLD w("MDS20");
        PEX_GEN6& m = w.build();
        EXPECT_TRUE(w.device.get_locations(m.AIB_3VIO).empty());
    }
    {
        PEX_GEN6_TEST_WORLD w("KVS10");
        cfg_set_off("enable_korvel_3vio");
        PEX_GEN6& m = w.build();
        EXPECT_TRUE(w.device.get_locations(m.AIB_3VIO).empty());
    }
    PEX_GEN6_TEST_WORLD w("KVS10");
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
    PEX_GEN6_AIB_WORLD w;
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
