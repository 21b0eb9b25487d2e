// Where atoms sit in the configuration-bit model.
#include "vrl/dax/test/dax_snapshot_fixture.h"

#include "db_j4h4_routing/j4h4_routing.h"

#include <gtest/gtest.h>

using namespace snapshot_test;

// The same atom is looked up before and after a configuration location is recorded for it. The
// first answer is empty and the second is the block at that location, without the atom itself
// being placed in between.
TEST(DaxAtomToBcmLookup, AnUnplacedAtomFindsTheBlockOfItsConfigurationLocation)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    KRB_ATOM_NODE* atom = design.atom("cnt[2]~comb");
    ASSERT_FALSE(atom->is_placed());
    int chip = 42;
    EXPECT_FALSE(dax_get_bcm_instance_for_atom(atom, chip).has_value());
    EXPECT_EQ(chip, 42);  // untouched without a location

    const WAPL_DEVICE* device = design.wapl_chip->get_device();
    const int lab = device->get_top_level_instance_ids().back();
    WAPL_COORDINATE at = device->get_coordinate(lab);
    // The layer comes back as the chip number, so the later check of chip against 0 rests on this
    // line.
    at.layer = 0;
    J4H4_CFG_DB_MANAGER* cfg = J4H4_CFG_DB_MANAGER::get();
    // Sized to id + 1, the smallest count in which the atom's id is a valid zero-based index.
    cfg->set_atom_netlist_size(static_cast<std::uint32_t>(atom->get_id()) + 1);
    ASSERT_TRUE(cfg->set_location(static_cast<std::uint32_t>(atom->get_id()), at));
    const std::optional<WAPL_INSTANCE> instance = dax_get_bcm_instance_for_atom(atom, chip);
    ASSERT_TRUE(instance.has_value());
    EXPECT_EQ(instance->get_id(), lab);
    EXPECT_EQ(chip, 0);
    std::uint16_t x = 0, y = 0, z = 0;
    EXPECT_TRUE(dax_get_atom_bcm_location(atom, x, y, z, chip));
    EXPECT_EQ(std::make_pair(int(x), int(y)), std::make_pair(int(at.x), int(at.y)));
}

TEST(DaxAtomToBcmLookup, AnAtomOnARoutingElementIsOnChipZero)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    KRB_ATOM_NODE* atom = design.atom("cnt[1]~comb");
    const MOLP_ROUTE_INFO* route = design.molp->get_route_info();
    const MOLP_GID gid = route->get_global_id(7);
    ASSERT_TRUE(molp_is_router_id(gid));
    atom->set_location(atom->get_default_dev_element(), gid);
    int chip = 42;
    // The returned instance is not looked at; what counts is that chip goes from 42 to 0.
    dax_get_bcm_instance_for_atom(atom, chip);
    EXPECT_EQ(chip, 0);
    std::uint16_t x = 9, y = 9, z = 9;
    chip = 42;
    ASSERT_TRUE(dax_get_atom_bcm_location(atom, x, y, z, chip));
    const MOLP_ROUTE_ELEMENT* element = route->get_route_element(gid);
    EXPECT_EQ(std::make_tuple(int(x), int(y), int(z), chip),
              std::make_tuple(element->get_x(), element->get_y(), element->get_z(), 0));
}

TEST(DaxAtomToBcmLookup, WithoutAConfigurationDatabaseAnUnplacedAtomHasNoBlock)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    // With the manager gone there is no location to read, so an atom without a placement must get
    // an empty answer and leave chip untouched.
    J4H4_CFG_DB_MANAGER::destroy();
    int chip = 42;
    EXPECT_FALSE(dax_get_bcm_instance_for_atom(design.atom("cnt[0]~comb"), chip).has_value());
    EXPECT_EQ(chip, 42);
    EXPECT_EQ(dax_get_atom_coordinate(design.atom("cnt[0]~comb")).chip, -1);
    EXPECT_NE(dax_get_atom_coordinate(design.atom("clk")).chip, -1);  // placed: from its block
}

TEST(DaxAtomToBcmLookup, WithLibertyRoutingTheBlocksOfCrfHopsAreSaved)
{
    ROUTED_DESIGN design("counter.json", "KVS10");
    const MOLP_ROUTE_INFO* route = design.molp->get_route_info();
    std::unique_ptr<J4H4_ROUTING> routing = j4h4_create_routing(route, design.wapl_chip->get_device());
    ASSERT_TRUE(routing->initialize());
    EXPECT_EQ(routing->get_config_element(design.crf_hop.second, design.crf_hop.second), -1);  // no such edge
    // A CRF hop configured in a block that nothing else saves.
    KRB_CHIP_DB_ENTRY::RE_NETWORK& crf = *design.chip->get_crf_re_network();
    // Emptied before the baseline save, so that `without` names only blocks saved for some other
    // reason. A block already named there could not show what the switch changes.
    crf.clear();
    const std::string without = design.save();
    std::string block;
    for (std::uint32_t node = 0; node < route->get_node_count() && block.empty(); ++node) {
        const MOLP_GID from = route->get_global_id(static_cast<int>(node));
        for (auto to = route->begin_fanout_gids(from); to != route->end_fanout_gids(from); ++to) {
            const int id = routing->get_config_element(from, *to);
            if (id < 0) continue;
            const std::string name = "\"name\" : \"" + std::string(design.wapl_chip->get_instance(id).get_name().cname()) + "\"";
            if (without.find(name) != std::string::npos) continue;
            // The hop is stored as a root with one child, both as plain node numbers. The mask
            // drops the top bit of the global id, so 0x80000007 becomes 7.
            crf.append_child(crf.append_root(static_cast<int>(node)), static_cast<int>(*to & 0x7fffffffu));
            block = name;
            break;
        }
    }
    // An empty name would be found at position 0 of any text, and the last check would then pass
    // without a block.
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(design.save().find(block), std::string::npos) << block;
    cfg_set_value("dax_use_liberty_for_routing", "on");
    // The switch value alone is not enough: the snapshot code has to reread its switches before
    // the next save.
    dax_design_snapshot_reload_switches_for_test();
    EXPECT_NE(design.save().find(block), std::string::npos) << block;
}
