// The routing-to-block mapping over the example part's routing graph.
#include "db_j4h4_routing/j4h4_routing.h"

#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_route_element.h"
#include "vlg_molp/molp_route_info.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Loads the route data only when the die does not have it yet. A failed load gives null, which
// makes initialize() return false, so the tests stop at that assertion before they dereference the
// graph.
const MOLP_ROUTE_INFO* j4h4_test_route()
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE) && !die->load(MOLP_DIE_DATA_ROUTE, "")) return nullptr;
    return die->get_route_info();
}

// Bundles the device, its graph and the mapping for one test. The mapping is created from the two
// members above it, so their order must stay. It is left uninitialised on purpose, since the first
// test checks that state before it calls initialize().
struct J4H4_ROUTING_TEST_PART {
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("KVS10");
    const MOLP_ROUTE_INFO* route = j4h4_test_route();
    std::unique_ptr<J4H4_ROUTING> routing = j4h4_create_routing(route, device);

    // Works out the expected name straight from the graph, independently of the mapping under
    // test. The gid must be known, as the element is dereferenced unchecked.
    std::string local_name(MOLP_GID gid) const
    {
        const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
        return route->get_name(e->get_element_enum(), e->get_index());
    }
    // A path first -> middle -> last whose two hops are configured in blocks.
    bool find_path(MOLP_GID& first, MOLP_GID& middle, MOLP_GID& last) const
    {
        // Searches the graph for two consecutive hops that both have a block, so the tests need no
        // fixed gids. The mapping must be initialised beforehand, otherwise every hop answers -1
        // and the search finds nothing.
        for (std::uint32_t node = 0; node < route->get_node_count(); ++node) {
            first = route->get_global_id(static_cast<int>(node));
            for (auto m = route->begin_fanout_gids(first); m != route->end_fanout_gids(first); ++m) {
                if (routing->get_config_element(first, *m) < 0) continue;
                for (auto l = route->begin_fanout_gids(*m); l != route->end_fanout_gids(*m); ++l) {
                    if (routing->get_config_element(*m, *l) < 0) continue;
                    // The middle and last elements are written only once both hops are accepted,
                    // whereas `first` changes with each node tried.
                    middle = *m;
                    last = *l;
                    return true;
                }
            }
        }
        return false;
    }
};

TEST(J4H4Routing, StepsAreAnsweredByTheBlockAtTheEnteredElementsDriverTile)
{
    J4H4_ROUTING_TEST_PART part;
    ASSERT_NE(part.device, nullptr);
    std::string source = "untouched", destination = "untouched";
    // This has to run before initialize(), as it checks that a fresh mapping gives no answer even
    // for an ordinary gid.
    EXPECT_EQ(part.routing->get_instance_index(0), -1) << "not initialised";
    ASSERT_TRUE(part.routing->initialize());

    MOLP_GID first = 0, middle = 0, last = 0;
    ASSERT_TRUE(part.find_path(first, middle, last));
    const int block = part.routing->get_config_element(middle, last);

    // One step: the block and the two elements' tile-local names.
    EXPECT_EQ(part.routing->get_instance_and_ports(middle, last, source, destination), block);
    EXPECT_EQ(source, part.local_name(middle));
    EXPECT_EQ(destination, part.local_name(last));
    // The instance index of an element equals the block of a hop into it, because both come from
    // the element's driver tile.
    EXPECT_EQ(part.routing->get_instance_index(last), block);
    EXPECT_EQ(part.routing->get_mpfe_instance_and_ports(middle, last, source, destination), block);

    // Through a middle element: the second step's block, ports from first to last.
    EXPECT_EQ(part.routing->get_instance_and_ports_through(first, middle, last, source, destination), block);
    EXPECT_EQ(source, part.local_name(first));
    EXPECT_EQ(destination, part.local_name(last));

    // No such edge, an unknown gid: -1 and the ports stay as they were.
    source = destination = "untouched";
    // An element has no edge to itself, so the hop is refused although `last` does have a block.
    EXPECT_EQ(part.routing->get_instance_and_ports(last, last, source, destination), -1);
    // Here the first hop, last to middle, is the one that fails; the second hop is valid and would
    // give a block on its own.
    EXPECT_EQ(part.routing->get_instance_and_ports_through(last, middle, last, source, destination), -1);
    EXPECT_EQ(source, "untouched");
    EXPECT_EQ(destination, "untouched");
    EXPECT_EQ(part.routing->get_instance_index(MOLP_ILLEGAL_GID), -1);
}

TEST(J4H4Routing, AConnectionSetsTheEnteredElementsMultiplexerInTheChip)
{
    J4H4_ROUTING_TEST_PART part;
    ASSERT_TRUE(part.routing->initialize());
    MOLP_GID first = 0, middle = 0, last = 0;
    ASSERT_TRUE(part.find_path(first, middle, last));
    // The chip starts without instances, so any instance found in it later comes from
    // set_connection().
    std::unique_ptr<WAPL_CHIP> chip = WAPL_CHIP::create_sparse_chip(part.device, 0);

    part.routing->set_connection(*chip, last, last);  // no such edge
    // The refused connection returned before it touched the chip, so no instance appeared.
    EXPECT_TRUE(chip->get_top_level_instance_ids().empty());

    part.routing->set_connection(*chip, middle, last);
    const int block = part.routing->get_config_element(middle, last);
    // The setting is read back under the name of the entered element, and its value must be the
    // name of the driver.
    const BLIX value = chip->get_instance(block).get_symbol(wapl_symbol("mux_" + part.local_name(last)));
    ASSERT_FALSE(value.is_null());
    EXPECT_EQ(std::string(value.cname()), part.local_name(middle));
}

} // namespace
