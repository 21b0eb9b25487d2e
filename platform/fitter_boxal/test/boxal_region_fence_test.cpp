// The region fence: which regions a tile, an element and a net have, and
// the router keeping each net's routing inside the regions of its ends.
#include "fitter_boxal/test/boxal_place_test_support.h"

#include "fitter_boxal/boxal_fabric.h"
#include "fitter_boxal/boxal_region_fence.h"
#include "fitter_boxal/boxal_route_view.h"
#include "fitter_boxal/boxal_router.h"
#include "vlg_molp/molp_route_info.h"

#include <gtest/gtest.h>

namespace {

constexpr MOLP_ELEMENT FENCED_LOGIC_CELL = 557;

std::uint64_t bit(int region) { return BOXAL_REGION_FENCE::bit_of(region); }

TEST(BoxalRegionFence, TilesElementsAndNetsTakeTheirRegions)
{
    // Region 0 with region 1 nested in it, region 2 apart; on a 10 x 10 grid.
    const BOXAL_REGION_FENCE fence(10, 10, {{-1, 2, 2, 6, 6}, {0, 3, 3, 4, 4}, {-1, 8, 0, 9, 1}});
    ASSERT_TRUE(fence.is_on());
    EXPECT_EQ(fence.region_at(0, 0), -1);
    EXPECT_EQ(fence.region_at(2, 6), 0);
    EXPECT_EQ(fence.region_at(4, 3), 1); // the innermost
    EXPECT_EQ(fence.region_at(9, 1), 2);
    EXPECT_EQ(fence.region_at(10, 1), -1); // off the grid

    // Elements: a run towards larger x from outside into region 0, one
    // towards smaller y inside region 1, one without a direction.
    EXPECT_EQ(fence.element_bits(0, 5, 4, MOLP_DIRECTION_POS_X), bit(-1) | bit(0));
    EXPECT_EQ(fence.element_bits(4, 4, 2, MOLP_DIRECTION_NEG_Y), bit(1));
    EXPECT_EQ(fence.element_bits(5, 4, 2, MOLP_DIRECTION_NEG_X), bit(0) | bit(1));
    EXPECT_EQ(fence.element_bits(7, 1, 2, MOLP_DIRECTION_UNSUPPORTED), bit(-1) | bit(2));
    EXPECT_EQ(fence.element_bits(3, 3, 0, MOLP_DIRECTION_NONE), bit(1));

    struct CASE {
        const char* what;
        std::vector<std::pair<int, int>> ends;
        std::uint64_t bits;
    };
    const CASE cases[] = {
        {"inside one region", {{4, 4}, {3, 3}}, bit(1)},
        {"the nested region to the one around it", {{4, 4}, {6, 6}}, bit(1) | bit(0)},
        {"the nested region to the outside", {{4, 4}, {0, 0}}, bit(1) | bit(0) | bit(-1)},
        {"between two regions apart", {{2, 2}, {9, 0}}, bit(0) | bit(2) | bit(-1)},
        {"outside alone", {{0, 0}, {9, 9}}, bit(-1)},
    };
    for (const CASE& c : cases) EXPECT_EQ(fence.net_bits(c.ends), c.bits) << c.what;

    // No regions, or more than it fences: off, every net may go anywhere.
    const BOXAL_REGION_FENCE none(10, 10, {});
    EXPECT_FALSE(none.is_on());
    EXPECT_EQ(none.net_bits({{0, 0}}), ~std::uint64_t(0));
    const std::vector<BOXAL_REGION_FENCE::REGION> many(BOXAL_REGION_FENCE::MAX_REGIONS + 1, {-1, 0, 0, 1, 1});
    EXPECT_FALSE(BOXAL_REGION_FENCE(10, 10, many).is_on());
}

// Every node of a route.
std::vector<int> route_nodes(const BOXAL_ROUTER::ROUTE& route)
{
    std::vector<int> nodes;
    if (route.root >= 0) nodes.push_back(route.root);
    for (auto& [parent, child] : route.edges) nodes.push_back(child);
    return nodes;
}

TEST(BoxalRegionFence, RouterKeepsEachNetInsideTheRegionsOfItsEnds)
{
    auto die = boxal_test_generated_die(8);
    ASSERT_NE(die, nullptr);
    BOXAL_FABRIC fabric(die->get_place_info(), die->get_route_info());
    auto view = std::make_shared<BOXAL_ROUTE_VIEW>(&fabric, nullptr);
    const int nx = fabric.get_nx(), ny = fabric.get_ny();
    ASSERT_GE(nx, 6);
    // Logic cells by tile.
    auto cell_at = [&](int x, int y) {
        for (MOLP_GID site : fabric.get_sites())
            if (fabric.get_x(site) == x && fabric.get_y(site) == y &&
                die->get_place_info()->get_place_block(site)->get_element_enum() == FENCED_LOGIC_CELL)
                return site;
        return MOLP_ILLEGAL_GID;
    };
    // Logic cells stand in columns 1, 2, 4 and 6 of the 8 x 8 grid; the
    // shortest wires span three tiles. A region across rows 5 and 6 (a wall
    // between the bottom and the top of the device) and a region in the
    // bottom-left corner.
    ASSERT_EQ(nx, 8);
    ASSERT_EQ(ny, 8);
    const BOXAL_REGION_FENCE fence(nx, ny, {{-1, 0, 5, nx - 1, 6}, {-1, 0, 0, 3, 3}});
    // Net 0 from the bottom row into the wall; net 1 stays in the corner;
    // net 2 from above the corner to the bottom right may use neither
    // region.
    const MOLP_GID bottom = cell_at(4, 0), wall = cell_at(4, 5), top = cell_at(4, 7);
    const MOLP_GID corner_a = cell_at(1, 0), corner_b = cell_at(2, 1);
    const MOLP_GID left = cell_at(1, 4), right = cell_at(6, 0);
    for (MOLP_GID site : {bottom, wall, top, corner_a, corner_b, left, right}) ASSERT_NE(site, MOLP_ILLEGAL_GID);
    std::vector<MOLP_GID> sites = {bottom, wall, corner_a, corner_b, left, right};
    std::vector<BOXAL_NET> nets(3);
    for (int n = 0; n < 3; ++n) {
        nets[std::size_t(n)].driver = 2 * n;
        nets[std::size_t(n)].sinks.emplace_back(2 * n + 1, nullptr);
    }
    const std::vector<std::uint64_t> node_bits = fence.node_regions(*view, *die->get_route_info());
    const std::vector<std::uint64_t> net_bits = fence.net_regions(fabric, nets, sites);
    EXPECT_EQ(net_bits[0], bit(-1) | bit(0));
    EXPECT_EQ(net_bits[1], bit(1));
    EXPECT_EQ(net_bits[2], bit(-1));
    BOXAL_ROUTER::OPTIONS options;
    options.node_regions = &node_bits;
    options.net_regions = &net_bits;
    BOXAL_ROUTER router(view);
    ASSERT_TRUE(router.route(nets, sites, options)) << int(router.get_stop()) << " " << router.get_unreachable_net();
    for (int n = 0; n < 3; ++n) {
        const std::vector<int> nodes = route_nodes(router.get_routes()[std::size_t(n)]);
        EXPECT_FALSE(nodes.empty()) << n;
        for (int node : nodes) EXPECT_EQ(node_bits[std::size_t(node)] & ~net_bits[std::size_t(n)], 0u) << n << " " << node;
    }
    // A net between the two sides of the wall may not cross it: it cannot
    // be routed.
    sites[1] = top;
    const std::vector<std::uint64_t> crossing = fence.net_regions(fabric, nets, sites);
    EXPECT_EQ(crossing[0], bit(-1));
    options.net_regions = &crossing;
    BOXAL_ROUTER blocked(view);
    EXPECT_FALSE(blocked.route(nets, sites, options));
    EXPECT_EQ(blocked.get_stop(), BOXAL_ROUTER::STOP::UNREACHABLE);
    EXPECT_EQ(blocked.get_unreachable_net(), 0);
}

} // namespace
