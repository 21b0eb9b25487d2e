// The clock block database over the example part.
#include "bey_clk/clk_block_db.h"

#include "vlg_dev/dev_part_manager.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_molp/molp_die_info.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::shared_ptr<CLK::BLOCK_DB> clk_test_db(const char* part)
{
    const DEV_PART_MANAGER parts;
    // With reload false, repeated calls hand back the same database, which the first test relies
    // on when it compares two results.
    return CLK::obtain_block_db(parts.get_device_of(parts.find_part(part)), false);
}

TEST(ClkBlockDb, NumbersTheClockElementsWithTypeAndPlane)
{
    const auto db = clk_test_db("KVS10");
    ASSERT_TRUE(db);
    EXPECT_EQ(db, clk_test_db("KVS10")) << "shared";
    const MOLP_ROUTE_INFO* route = MOLP_DIE_INFO::get_instance("KVS10")->get_route_info();

    struct KIND {
        MOLP_ELEMENT element;
        int type;
    };
    // Collects ids across all four kinds, so a number given to two elements fails the insert below
    // even when their kinds differ.
    std::set<int> ids;
    for (const KIND kind : {KIND{318, CLK::NODE_TYPE_GLOBAL}, KIND{310, CLK::NODE_TYPE_SPINE}, KIND{315, CLK::NODE_TYPE_SWITCH_BOX},
                            KIND{311, CLK::NODE_TYPE_OTHER}}) {
        std::set<int> planes;
        for (std::uint32_t gid : route->gids(kind.element)) {
            const int id = db->get_node_id(gid);
            ASSERT_GE(id, 0) << route->get_name(gid);
            EXPECT_TRUE(ids.insert(id).second);
            // Checks the round trip: gid to node id and back must return the gid it began with.
            EXPECT_EQ(db->get_gid(id), gid);
            EXPECT_EQ(db->get_node_type(id), kind.type);
            EXPECT_EQ(db->get_node_plane(id), route->get_route_element(gid)->get_index());
            planes.insert(db->get_node_plane(id));
        }
        EXPECT_EQ(planes.size(), 4u) << kind.element << ": four clock planes";
    }
    // The ids collected are distinct and each maps back to its gid, so equal counts mean that
    // these four kinds account for every node. A fifth kind slipping into the numbering would make
    // get_num_nodes the larger.
    EXPECT_EQ(static_cast<int>(ids.size()), db->get_num_nodes()) << "only clock elements are nodes";
    // An element of kind 271 is a routing element outside the clock graph, so it must have neither
    // a node id nor a direction.
    const std::uint32_t h3 = *route->gids(271).begin();
    EXPECT_EQ(db->get_node_id(h3), -1);
    EXPECT_EQ(db->get_node_direction(h3), CLK::NODE_DIRECTION_NONE);
    EXPECT_EQ(db->get_node_id(5u), -1) << "a placement gid";
    EXPECT_EQ(db->get_node_id(MOLP_ILLEGAL_GID), -1);
    EXPECT_EQ(db->get_node_type(-1), CLK::NODE_TYPE_NONE);
    // The node count is the first id past the end, since ids run from 0 to the count less one.
    EXPECT_EQ(db->get_node_plane(db->get_num_nodes()), -1);
}

// KVS10's 12 x 8 grid holds four spine regions of 6 x 4 tiles; a tile on
// either side of a border belongs to its own region.
TEST(ClkBlockDb, ClockRegionOfPointsOnRegionBorders)
{
    const auto db = clk_test_db("KVS10");
    ASSERT_TRUE(db);
    struct CASE {
        int x, y;
        int region;
    };
    // The region numbers are read from one tile in each quarter instead of being written down, so
    // the test does not depend on which quarter gets which number. The set comparison then proves
    // that the four are distinct and run from 0 to 3.
    const int r00 = db->get_sclk_region_for_xy(0, 0);
    const int r10 = db->get_sclk_region_for_xy(6, 0);
    const int r01 = db->get_sclk_region_for_xy(0, 4);
    const int r11 = db->get_sclk_region_for_xy(6, 4);
    EXPECT_EQ(std::set<int>({r00, r10, r01, r11}), std::set<int>({0, 1, 2, 3}));
    // From (5, 3), the last tile of the first region, one step in x gives (6, 3) in r10 and one
    // step in y gives (5, 4) in r01. The tile (11, 7) is the last on the grid, while x = 12, y = 8
    // and x = -1 each lie just off it.
    const CASE cases[] = {{5, 3, r00}, {6, 3, r10}, {5, 4, r01}, {6, 4, r11}, {11, 7, r11}, {0, 7, r01},
                          {12, 0, -1}, {0, 8, -1}, {-1, 0, -1}};
    for (const CASE& c : cases) EXPECT_EQ(db->get_sclk_region_for_xy(c.x, c.y), c.region) << c.x << "," << c.y;
}

} // namespace
