/*
 * Checks the utility that joins two descriptions of one die: global ids of placement blocks and
 * routing elements on one side, instance ids and port keys of the configuration-bit model on the
 * other. The fixture opens both for KVS10 and obtains the utility from them; the tests compare its
 * answers with instances looked up by coordinate, with the routing data's own names and with
 * hand-picked ports. Tests that need routing data load it themselves. The last test starts from a
 * die object of its own to show what obtaining the utility loads and what a failed load gives.
 */
#include "db_hep_dev/hep_dev_molp_wapl_util.h"

#include "kfm_msg/msg_sink.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_device.h"

#include <gtest/gtest.h>

namespace {

const MOLP_ELEMENT IO = 162;
const MOLP_ELEMENT LAB = 226;

} // namespace

class HepDevMolpWaplUtil : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests use these members without
    // checking them again.
    void SetUp() override
    {
        m_wapl_device = WAPL_DEVICE::get_device("KVS10"); // loads the die's placement
        ASSERT_NE(m_wapl_device, nullptr);
        m_die = MOLP_DIE_INFO::get_instance("KVS10");
        // No load is asked for here: the placement is present because the device was opened first,
        // so the order of these lines matters.
        m_place = m_die->get_place_info();
        ASSERT_NE(m_place, nullptr);
        m_util = hep_dev_obtain_molp_wapl_util(m_die, m_wapl_device);
        ASSERT_NE(m_util, nullptr);
    }

    int instance_at(const MOLP_PLACE_BLOCK* block) const
    {
        // The element is left out, so x, y and z alone must pick the instance; for banks that is
        // not enough.
        return m_wapl_device->get_instance_id(WAPL_COORDINATE(block->get_x(), block->get_y(), block->get_z(), -1));
    }
    // A bank block's instance: banks share coordinates, so by element too.
    int bank_instance_at(const MOLP_PLACE_BLOCK* bank) const
    {
        return m_wapl_device->get_instance_id(WAPL_COORDINATE(bank->get_x(), bank->get_y(), bank->get_z(), -1,
                                                              static_cast<int>(bank->get_element_enum())));
    }

    const WAPL_DEVICE* m_wapl_device = nullptr;
    MOLP_DIE_INFO* m_die = nullptr;
    const MOLP_PLACE_INFO* m_place = nullptr;
    // The fixture's share keeps the utility alive during a test; OneUtilityIsSharedWhileItIsHeld
    // drops it on purpose.
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> m_util;
};

namespace {

TEST_F(HepDevMolpWaplUtil, BlocksAndTheirSubBlocksMapToTheBlockInstance)
{
    // The three counters are checked after the loop, so a placement that lacks one kind of block
    // cannot pass unnoticed.
    int top_level = 0;
    int contained = 0;
    int banks = 0;
    for (std::size_t i = 0; i < m_place->get_num_blocks(); ++i) {
        const MOLP_PLACE_BLOCK* block = m_place->get_place_block(static_cast<MOLP_GID>(i));
        // Climbs to the outermost container, because a block at whatever depth is answered with
        // its top-level block's instance. A block without a container is its own top.
        const MOLP_PLACE_BLOCK* top = block;
        while (top->get_container_block() != nullptr) top = top->get_container_block();
        if (m_place->is_bank_block(top->get_global_id())) {
            // A bank block, and what its own implementation holds (KVS10's
            // UIB), map to the bank's instance when the device describes the
            // bank (KVS10's LVDS, 3 V and configuration banks), else to none.
            const int expected = bank_instance_at(top);
            EXPECT_EQ(m_util->get_top_level_wapl_instance_id(block->get_global_id()), expected)
                << block->get_debug_coordinate_string();
            // Adds 1 for the bank block itself, not for what it holds, and only when the device
            // has an instance for it.
            banks += expected != -1 && block == top;
            continue;
        }
        const int expected = instance_at(top);
        // Outside the banks an instance is required. Without this check a missing one would pass
        // below, as -1 equals -1.
        ASSERT_NE(expected, -1) << block->get_debug_coordinate_string();
        EXPECT_EQ(m_util->get_top_level_wapl_instance_id(block->get_global_id()), expected)
            << block->get_debug_coordinate_string();
        ++(block == top ? top_level : contained);
    }
    EXPECT_GT(top_level, 0);
    EXPECT_GT(contained, 0);
    // Banks with an instance must be as many as the blocks of these three elements, so a bank the
    // device does not describe adds nothing.
    EXPECT_EQ(banks, m_place->get_num_element(1393) + m_place->get_num_element(1394) + m_place->get_num_element(1326));

    // The loop compares ids with ids; two fixed blocks tie the answer to a readable name, here x
    // 11, y 5, z 3 to io_x11_y5_z3.
    const MOLP_GID io = m_place->get_global_id(IO, 11, 5, 3);
    ASSERT_NE(io, MOLP_ILLEGAL_GID);
    EXPECT_STREQ(m_wapl_device->get_intent_instance(m_util->get_top_level_wapl_instance_id(io)).get_name().cname(),
                 "io48tilelvds_io_x11_y5_z3");
    const MOLP_GID lab = m_place->get_global_id(LAB, 4, 3, -1);
    ASSERT_NE(lab, MOLP_ILLEGAL_GID);
    EXPECT_STREQ(m_wapl_device->get_intent_instance(m_util->get_top_level_wapl_instance_id(lab)).get_name().cname(),
                 "la_lab_x4_y3");
}

TEST_F(HepDevMolpWaplUtil, OtherIdsHaveNoInstance)
{
    // Blocks are numbered from 0, so the last entry is the first id past them.
    const unsigned int ids[] = {MOLP_ILLEGAL_GID, molp_router_gid(0), molp_router_gid(5),
                                static_cast<unsigned int>(m_place->get_num_blocks())};
    for (unsigned int id : ids) EXPECT_EQ(m_util->get_top_level_wapl_instance_id(id), -1) << id;
}

// A routing element's name finds its gid; other text finds none.
TEST_F(HepDevMolpWaplUtil, PortNamesFindTheirRoutingElements)
{
    ASSERT_TRUE(m_die->load(MOLP_DIE_DATA_ROUTE, ""));
    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    ASSERT_NE(route, nullptr);
    int checked = 0;
    // Nodes 0, 7, 14 and so on are sampled, so the floor of 1000 below needs at least 7001 nodes.
    for (std::uint32_t node = 0; node < route->get_node_count(); node += 7, ++checked) {
        const MOLP_GID gid = route->get_global_id(static_cast<int>(node));
        EXPECT_EQ(m_util->get_top_level_molp_port_gid(route->get_name(gid)), static_cast<int>(gid)) << route->get_name(gid);
    }
    EXPECT_GT(checked, 1000);
    // The last two are near misses: a name without its index part, and one with an index that no
    // element has.
    for (const char* text : {"", "NO_SUCH_WIRE", "LAB_LINE_X4_Y3", "LAB_LINE_X4_Y3_I99999"})
        EXPECT_EQ(m_util->get_top_level_molp_port_gid(text), -1) << text;
}

// A routing element is a top-level port of a physical port's block when it
// is a port of the block the port lies in, or of a block of the I/O bank the
// port's instance is; a wire, another block's port or an unknown key is none.
TEST_F(HepDevMolpWaplUtil, APortsRoutingElementsAreThoseOfItsTopLevelBlock)
{
    ASSERT_TRUE(m_die->load(MOLP_DIE_DATA_ROUTE, ""));
    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    ASSERT_NE(route, nullptr);
    MOLP_GID wire = MOLP_ILLEGAL_GID;
    // Stops at the first node that belongs to no placement block; it serves every case below as
    // the element that must be refused.
    for (std::uint32_t node = 0; node < route->get_node_count() && wire == MOLP_ILLEGAL_GID; ++node) {
        const MOLP_GID gid = route->get_global_id(static_cast<int>(node));
        if (route->get_blc_place_block_gid(gid) == MOLP_ILLEGAL_GID) wire = gid;
    }
    ASSERT_NE(wire, MOLP_ILLEGAL_GID);
    // Two different ALMs of one LAB accept the same element, as only the top-level block counts,
    // while a LAB elsewhere refuses it. The bank at y 0 accepts an element at Y3 but not the one
    // at Y4, which the bank at y 4 accepts.
    struct CASE {
        const char* port;
        const char* element;
        bool expected;
    } cases[] = {
        {"la_lab_x1_y2/alm_8/reg_out", "LAB_RE_X1_Y2_I4", true},
        {"la_lab_x1_y2/alm_2/comb_out", "LAB_RE_X1_Y2_I4", true},
        {"la_lab_x4_y3/alm_0/reg_out", "LAB_RE_X1_Y2_I4", false},
        {"io48tilelvds_bank_x0_y0/io_7/obuf/buffer_out", "IO_RE_X0_Y3_I6", true},
        {"io48tilelvds_bank_x0_y0/io_0/ibuf/buffer_out", "IO_RE_X0_Y4_I1", false},
        {"io48tilelvds_bank_x0_y4/io_0/ibuf/buffer_out", "IO_RE_X0_Y4_I1", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.element);
        const std::string port = c.port;
        // Splits at the last slash: la_lab_x1_y2/alm_8/reg_out gives the instance path
        // la_lab_x1_y2/alm_8 and the port reg_out.
        const std::size_t slash = port.rfind('/');
        const int instance = m_wapl_device->get_tree().get_id(port.substr(0, slash), false);
        ASSERT_NE(instance, WAPL_TREE::INVALID);
        const std::uint64_t key = WAPL_DEVICE::make_port_key(instance, port.substr(slash + 1));
        // Reading the name back shows that the key stands for the intended port, so an expected
        // false below cannot come from a wrong key.
        ASSERT_EQ(m_wapl_device->get_port_name(key), port);
        const MOLP_GID element = route->get_gid_by_name(c.element);
        ASSERT_NE(element, MOLP_ILLEGAL_GID);
        EXPECT_EQ(m_util->is_top_level_port_element(key, element), c.expected);
        EXPECT_FALSE(m_util->is_top_level_port_element(key, wire));
        EXPECT_FALSE(m_util->is_top_level_port_element(WAPL_DEVICE::WAPL_ILLEGAL_PORT_KEY, element));
    }
}

TEST_F(HepDevMolpWaplUtil, OneUtilityIsSharedWhileItIsHeld)
{
    // Equal shared pointers hold the same address, so this call returned the utility the fixture
    // already has.
    EXPECT_EQ(hep_dev_obtain_molp_wapl_util(m_die, m_wapl_device), m_util);
    std::weak_ptr<HEP_DEV_MOLP_WAPL_UTIL> held = m_util;
    // The copy returned above is gone by now, so this is the last share; expiry shows that no
    // other strong reference is kept.
    m_util.reset();
    EXPECT_TRUE(held.expired());
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> again = hep_dev_obtain_molp_wapl_util(m_die, m_wapl_device);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->get_wapl_device(), m_wapl_device);
    EXPECT_EQ(hep_dev_obtain_molp_wapl_util(nullptr, m_wapl_device), nullptr);
    EXPECT_EQ(hep_dev_obtain_molp_wapl_util(m_die, nullptr), nullptr);
}

TEST(HepDevMolpWaplUtilLoad, ObtainingLoadsThePlacement)
{
    // A die object of its own, not the shared instance, so that no earlier test can have loaded
    // its placement. It is declared before the utility and therefore outlives it.
    MOLP_DIE_INFO die("KVS10");
    ASSERT_FALSE(die.is_data_loaded(MOLP_DIE_DATA_PLACE));
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
    ASSERT_NE(device, nullptr);
    std::shared_ptr<HEP_DEV_MOLP_WAPL_UTIL> util = hep_dev_obtain_molp_wapl_util(&die, device);
    ASSERT_NE(util, nullptr);
    EXPECT_TRUE(die.is_data_loaded(MOLP_DIE_DATA_PLACE));
    EXPECT_NE(util->get_top_level_wapl_instance_id(die.get_place_info()->get_global_id(IO, 0, 0, 0)), -1);

    // A placement that cannot be loaded gives no utility; the load posts why.
    MSG_CAPTURE capture;
    MOLP_DIE_INFO missing("NO_SUCH_PART");
    EXPECT_EQ(hep_dev_obtain_molp_wapl_util(&missing, device), nullptr);
    // Exactly one message: obtaining adds none of its own to the one the load posts.
    EXPECT_EQ(capture.messages.size(), 1u);
}

} // namespace
