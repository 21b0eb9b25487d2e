// The framework's element names and the module helpers that need no
// compile: locations with gids, cells of atoms, the debug printer.
#include "periph_jov/jov_module.h"
#include "periph_jov/jov_translator.h"

#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_molp/molp_route_info.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Each row is checked in both directions, from element kind to symbol and back, so a kind whose
// name is known one way only fails. Unknown names must be refused without disturbing the caller's
// variable.
TEST(JovTranslator, NamesElementKindsBothWays)
{
    struct CASE {
        DEV_ELEMENT_ENUM element;
        const char* name;
    } cases[] = {
        {DEV_ELEMENT_IO_PAD, "IO_PAD"},
        {DEV_ELEMENT_IBUF, "IO_INPUT_BUFFER"},
        {DEV_ELEMENT_OBUF, "IO_OUTPUT_BUFFER"},
        {DEV_ELEMENT_IO_BANK, "IO_BANK"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(JOV_TRANSLATOR::get(c.element).name(), c.name);
        // Starts at the invalid kind, so a lookup that returned true without writing its result
        // would fail the comparison below.
        DEV_ELEMENT_ENUM back = DEV_ELEMENT_INVALID;
        EXPECT_TRUE(JOV_TRANSLATOR::get(ZUD_SYMBOL::use(c.name), back)) << c.name;
        EXPECT_EQ(back, c.element);
    }
    // Starts at a real kind that none of the three refused lookups names. The check after them
    // then proves that a failed lookup leaves its output argument alone.
    DEV_ELEMENT_ENUM untouched = DEV_ELEMENT_IO;
    EXPECT_FALSE(JOV_TRANSLATOR::get(ZUD_SYMBOL::use("IO_CLUSTER"), untouched));
    EXPECT_FALSE(JOV_TRANSLATOR::get(ZUD_SYMBOL::use("IO_INBUF"), untouched)); // the framework's name only
    EXPECT_FALSE(JOV_TRANSLATOR::get(ZUD_SYMBOL::NULL_VALUE, untouched));
    EXPECT_EQ(untouched, DEV_ELEMENT_IO);
    EXPECT_EQ(JOV_TRANSLATOR::get(DEV_ELEMENT_INVALID), ZUD_SYMBOL::NULL_VALUE);
}

class JOV_MODULE_TEST_MODULE : public JOV_MODULE {
public:
    const std::string& module_name() const override
    {
        // The method returns a reference, so the string has to outlive the call; a plain local
        // would leave the caller with a dangling reference.
        static const std::string name = "JOV_MODULE_TEST_MODULE";
        return name;
    }
};

// The steps build on each other: the device and design must be set before any location, node or
// cell is made, and the pad made with a gid is reused for the node checks.
TEST(JovModule, LocationsCellsAndPrinterWithoutACompile)
{
    JOV_MODULE_TEST_MODULE module;
    // No device yet: nothing is made.
    EXPECT_EQ(module.create_location(ZUD_SYMBOL::use("IO_BANK"), "B"), nullptr);
    ZUD_DEVICE device;
    ZUD_DESIGN design;
    module.set_device(&device);
    module.set_design(&design);
    ZUD_LOCATION* bank = module.create_location(ZUD_SYMBOL::use("IO_BANK"), "B");
    ASSERT_NE(bank, nullptr);
    // A location made without a gid answers -1. One made with a gid carries it as its payload,
    // which is how the device finds the same pad again from 4242.
    EXPECT_EQ(module.get_gid_from_zud_location(bank), -1);
    ZUD_LOCATION* pad = module.create_location_with_gid(ZUD_SYMBOL::use("IO_PAD"), "P", 4242u);
    EXPECT_EQ(module.get_gid_from_zud_location(pad), 4242);
    EXPECT_EQ(device.get_location_by_payload(4242), pad);
    EXPECT_EQ(module.gid_to_string(4242u), "gid 4242"); // no device information
    // The overload that takes a gid alone gives null even though a location with payload 4242
    // exists, so it is no substitute for the payload lookup.
    EXPECT_EQ(module.create_location(4242u), nullptr);

    ZUD_RR_NODE* node = module.create_or_get_node(pad, ZUD_SYMBOL::use("OE"), true, false);
    // Same location and same name but a different first flag: the existing node must come back,
    // and the device still counts one node.
    EXPECT_EQ(module.create_or_get_node(pad, ZUD_SYMBOL::use("OE"), false, false), node);
    EXPECT_EQ(device.get_rr_nodes().size(), 1u);

    ZUD_CELL* cell = module.create_cell(ZUD_SYMBOL::use("IO_CLUSTER"), "c");
    EXPECT_EQ(cell->module(), &module);
    // The two helpers store different kinds of value: the index stays the integer 3, while the
    // flag true becomes the symbol HIGH.
    module.add_index_requirement_to_cell(cell, ZUD_SYMBOL::use("LANE"), 3);
    module.add_high_low_requirement_to_cell(cell, ZUD_SYMBOL::use("EDGE"), true);
    EXPECT_TRUE(cell->has_requirement(ZUD_SYMBOL::use("LANE"), ZUD_VAL(3)));
    EXPECT_TRUE(cell->has_requirement(ZUD_SYMBOL::use("EDGE"), ZUD_VAL(ZUD_SYMBOL::use("HIGH"))));
    std::vector<ZUD_CELL*> non_atom;
    // The cell was created without an atom, so it has to appear in this list, its atom is null,
    // and its user name falls back to the cell's own name "c".
    module.get_non_atom_cells(non_atom);
    EXPECT_EQ(non_atom, std::vector<ZUD_CELL*>{cell});
    EXPECT_EQ(module.get_atom_from_zud_cell(cell), nullptr);
    EXPECT_EQ(module.user_name(cell, false), "c");

    // A null stream must be accepted and the call must simply return.
    JOV_MODULE::my_fprintf(nullptr, "%s", "nothing happens");
    std::string text;
    EXPECT_TRUE(module.get_user_string(DEV_ELEMENT_IO_PAD, text));
    EXPECT_EQ(text, "I/O pad");
    EXPECT_FALSE(module.get_user_string(DEV_ELEMENT_INVALID, text));
}

} // namespace

namespace {

// Sets the module's die without a compile.
class JOV_MODULE_DIE_MODULE : public JOV_MODULE_TEST_MODULE {
public:
    explicit JOV_MODULE_DIE_MODULE(MOLP_DIE_INFO* die)
    {
        FRAMEWORK_DATA data;
        data.die_info = die;
        set_framework_data(data);
    }
};

// Searches for one suitable port, runs all checks on its first bit and returns. Reaching the end
// of the search is a failure, so the test can't pass without having checked a port.
TEST(JovModule, BlockPortsAndTheirRoutingNeighbours)
{
    MOLP_DIE_INFO die("KVS10");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_ROUTE, ""));
    const MOLP_PLACE_INFO* place = die.get_place_info();
    const MOLP_ROUTE_INFO* route = die.get_route_info();
    JOV_MODULE_DIE_MODULE module(&die);

    // The first block with an input port whose bits are routing elements.
    for (MOLP_GID block = 0; block < place->get_num_blocks(); ++block) {
        const MOLP_PHYS_IMPL* impl = place->get_place_block(block)->get_physical_implementation();
        if (impl == nullptr) continue;
        for (const MOLP_BLK_PORT_INFO& port : impl->get_port_infos()) {
            const MOLP_GID_RANGE range = port.get_gid_range(block, route);
            if (port.get_type() != MOLP_PORT_INPUT || range.empty()) continue;
            const std::vector<unsigned> gids = module.get_iport_re_gid_from_block_gid(block, port.get_port_type_index());
            ASSERT_FALSE(gids.empty());
            EXPECT_NE(std::find(gids.begin(), gids.end(), range.first()), gids.end());
            EXPECT_EQ(module.get_port_type_of_re(range.first()), port.get_port_type_index());
            const auto element = static_cast<DEV_ELEMENT_ENUM>(place->get_place_block(block)->get_element_enum());
            EXPECT_EQ(module.get_block_gid_from_re_gid(range.first(), element), block);
            // The invalid kind works as "any kind" here: it must give the same block as the lookup
            // with the block's real element.
            EXPECT_EQ(module.get_block_gid_from_re_gid(range.first(), DEV_ELEMENT_INVALID), block);
            // What drives the port bit, one step back, of the driver's kind.
            ASSERT_NE(route->begin_fanin_gids(range.first()), route->end_fanin_gids(range.first()));
            const unsigned driver = *route->begin_fanin_gids(range.first());
            const auto driver_kind = static_cast<DEV_ELEMENT_ENUM>(route->get_dev_element_from_gid(driver));
            std::vector<unsigned> found;
            module.collect_res_in_fanin_by_port_type(range.first(), driver_kind, 1, found, DEV_ELEMENT_INVALID, -1);
            EXPECT_NE(std::find(found.begin(), found.end(), driver), found.end());
            // Walks the same edge forwards: one step from the driver must reach the port bit the
            // backward walk started from.
            module.collect_res_in_fanout_by_type(driver, static_cast<DEV_ELEMENT_ENUM>(route->get_dev_element_from_gid(range.first())), 1, found);
            EXPECT_NE(std::find(found.begin(), found.end(), range.first()), found.end());
            // Compares two yes/no answers, so it holds for either sort of driver: one owned by a
            // placement block must have a port type, and one without a block must answer -1.
            EXPECT_EQ(module.get_port_type_of_re(driver) == -1, route->get_blc_place_block_gid(driver) == MOLP_ILLEGAL_GID);
            return;
        }
    }
    FAIL() << "no block with routed input ports";
}

} // namespace
