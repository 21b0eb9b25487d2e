/*
 * Checks what a GANDE_DEVICE answers about the device: pin numbers per atom type, where a type may
 * be placed, what a region holds, and the effect of placing and clearing an atom. Each test builds
 * its own GANDE_ENV on a fixture compile and takes the device from it, so cached answers start
 * empty each time. The interface test makes sure the boxal side gives the same answers as the
 * hub's device and design. The last test covers the device data sets, which belong to the process
 * and can outlive a hub, so it records and restores their state.
 */
#include "fitter/gande/gande_boxal_interface.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_device.h"
#include "fitter_boxal/boxal_device_data_loader.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/test/gande_hub_fixture.h"

#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_type.h"
#include "db_nep/nep_info.h"
#include "fitter_boxal/boxal_locked_constraint.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

constexpr int LCELL_COMB_TYPE = KRB_ATOM_LCELL_COMB_ENUM;
constexpr int IBUF_TYPE = KRB_ATOM_KORVEL_IO_IBUF_ENUM;

// A view owns its tables: it cannot be copied.
static_assert(!std::is_copy_constructible_v<GANDE_DEVICE>);
static_assert(!std::is_copy_assignable_v<GANDE_DEVICE>);

// Returns null when the netlist has no atom of the type, so callers assert on the result before
// using it.
KRB_ATOM_NODE* first_atom_of_type(GANDE_ENV* hub, int wysiwyg_type)
{
    for (KRB_ATOM_NODE* atom : hub->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL))
        if (atom->get_wysiwyg_type() == wysiwyg_type) return atom;
    return nullptr;
}

} // namespace

// Compares the device's pin numbering with a running sum over the port map, then checks how types
// and elements map to each other, including a type the device does not host.
TEST(GandeDevice, PinIdsFollowThePortMapPerType)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    GANDE_ENV hub(f.cmp, 0, nullptr);
    const GANDE_DEVICE* device = hub.get_device();
    int hosted = 0;
    for (int t = 0; t < GANDE_DEVICE::NO_ATOM_TYPE; ++t) {
        // Element 0 means that the device has no element for this type, and asking for its pins
        // would fail for lack of a record.
        if (device->get_element_enum(t) == 0) continue;
        ++hosted;
        // Each port takes `width` consecutive ids after the ports before it
        // in the port map, per direction.
        int running[2] = {0, 0};
        // Inputs and outputs are numbered separately, each from 0. Two input ports of widths 4 and
        // 2, for example, take ids 0 to 3 and 4 to 5, whatever outputs lie between them.
        for (const NEP_PORT_MAP_ENTRY& port : *NEP_INFO::get_port_map(t, 1)) {
            const auto dir = port.direction == 0 ? GANDE_DEVICE::INPUT : GANDE_DEVICE::OUTPUT;
            for (int i = 0; i < port.size; ++i)
                EXPECT_EQ(device->get_unique_pin_id_for_pin_on_atom_type(t, dir, port.port_type, i), running[dir] + i);
            // The port width is the first index past its last bit, so the range check must refuse
            // it.
            EXPECT_EQ(internal_error_of([&] {
                          device->get_unique_pin_id_for_pin_on_atom_type(t, dir, port.port_type, port.size);
                      }),
                      "bus_index >= 0 && bus_index < port_type_info.width");
            running[dir] += port.size;
        }
        EXPECT_EQ(device->get_num_physical_pins_driving_in_this_direction(t, GANDE_DEVICE::INPUT), running[1]);
        EXPECT_EQ(device->get_num_physical_pins_driving_in_this_direction(t, GANDE_DEVICE::OUTPUT), running[0]);
    }
    // Guards against a loop that skipped nearly all types and so checked almost nothing.
    EXPECT_GE(hosted, 5);
    // A type the device does not host has no record.
    EXPECT_EQ(device->get_element_enum(1), 0);
    EXPECT_EQ(internal_error_of([&] { device->is_atom_type_compatible_with_element_enum(1, 557); }).rfind(
                  "No atom info for ", 0),
              0u);
    // An element with no atom type gives NO_ATOM_TYPE, not an internal error as an unhosted type
    // does above.
    EXPECT_EQ(device->get_corresponding_atom_type(12345), GANDE_DEVICE::NO_ATOM_TYPE);
    EXPECT_EQ(device->get_parent_block_types(LCELL_COMB_TYPE), std::vector<std::uint16_t>{226});
    // The family's own logic cell shares the element with the generic one,
    // which the element keeps standing for.
    EXPECT_TRUE(device->is_atom_type_compatible_with_element_enum(KRB_ATOM_KORVEL_LCELL_COMB_ENUM, 557));
    EXPECT_EQ(device->get_parent_block_types(KRB_ATOM_KORVEL_LCELL_COMB_ENUM), std::vector<std::uint16_t>{226});
    EXPECT_EQ(device->get_corresponding_atom_type(557), LCELL_COMB_TYPE);
}

// Table of placements, each varying type, implementation or position. Implementation 0 puts no
// demand on the block, while a nonzero one has to be met by the block at that position.
TEST(GandeDevice, PlacementLegalityByLocationAndImplementation)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    GANDE_ENV hub(f.cmp, 0, nullptr);
    const GANDE_DEVICE* device = hub.get_device();
    // The rows for column 1 rest on a logic cell element being at this position, so the test stops
    // here if the device data differ.
    ASSERT_EQ(device->get_element_enum(1, 0, 0), 557);
    struct CASE {
        int type, impl, x, y, sub;
        bool legal;
    } cases[] = {
        {LCELL_COMB_TYPE, 0, 1, 0, 0, true},    // a logic cell of a LAB
        {LCELL_COMB_TYPE, 0, 0, 1, 0, false},   // an I/O tile
        {LCELL_COMB_TYPE, 0, 1, 0, 99, false},  // no such sub-location
        {LCELL_COMB_TYPE, 0, -1, 0, 0, false},  // off the grid
        {LCELL_COMB_TYPE, 1, 1, 0, 0, true},    // the block's own implementation
        {LCELL_COMB_TYPE, 394, 1, 0, 0, true},  // 394 is met by implementation 1
        {LCELL_COMB_TYPE, 392, 1, 0, 0, false}, // another implementation
        {IBUF_TYPE, 0, 0, 1, 1, true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(device->can_atom_type_and_mode_be_placed_at_location(c.type, c.impl, c.x, c.y, c.sub), c.legal)
            << c.type << " impl " << c.impl << " at " << c.x << "," << c.y << "," << c.sub;
}

// The number of cached answers shows from outside whether a region query ran a scan, so it is
// checked after each step.
TEST(GandeDevice, RegionAnswersAreCachedAndIoEdgesNeedNoScan)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    GANDE_ENV hub(f.cmp, 0, nullptr);
    GANDE_DEVICE* device = hub.get_device();
    const auto outside = BOXAL_LOCKED_CONSTRAINT::make_region(0, 20, 20, 25, 25);
    EXPECT_FALSE(device->is_atom_type_valid_for_packing_in_region(LCELL_COMB_TYPE, &outside, nullptr));
    EXPECT_EQ(device->get_num_cached_region_answers(), 1u);
    // The same question again leaves the count at 1: a negative answer is cached too.
    EXPECT_FALSE(device->is_atom_type_valid_for_packing_in_region(LCELL_COMB_TYPE, &outside, nullptr));
    EXPECT_EQ(device->get_num_cached_region_answers(), 1u);

    // An input buffer in a box on the left edge, where I/O blocks are: no
    // scan; one column in, the scan runs (and finds none).
    const auto edge = BOXAL_LOCKED_CONSTRAINT::make_region(0, 0, 2, 0, 3);
    // The count stays at 1 although this is a new question, so the answer came without a scan. The
    // box covers column 0, rows 2 to 3.
    EXPECT_TRUE(device->is_atom_type_valid_for_packing_in_region(IBUF_TYPE, &edge, nullptr));
    EXPECT_EQ(device->get_num_cached_region_answers(), 1u);
    const auto inside = BOXAL_LOCKED_CONSTRAINT::make_region(0, 1, 2, 1, 3);
    EXPECT_FALSE(device->is_atom_type_valid_for_packing_in_region(IBUF_TYPE, &inside, nullptr));
    EXPECT_EQ(device->get_num_cached_region_answers(), 2u);
    EXPECT_TRUE(device->is_atom_type_valid_for_packing_in_region(LCELL_COMB_TYPE, &inside, nullptr));
    // The box is column 1, rows 2 and 3, so the 20 cells are the total over two grid positions.
    EXPECT_EQ(device->get_num_of_atom_type_in_region(LCELL_COMB_TYPE, &inside), 20);

    // Region block types.
    const GANDE_DESIGN* design = hub.get_design();
    std::vector<std::pair<int, int>> types;
    EXPECT_FALSE(design->get_all_region_block_types(&outside, &types));
    EXPECT_TRUE(types.empty());
    // NO_ATOM_TYPE has two meanings here: the region holds no type, as in this case, or more than
    // one, as in the next. get_all_region_block_types tells them apart.
    EXPECT_EQ(design->get_region_block_type(&outside), GANDE_DEVICE::NO_ATOM_TYPE);
    EXPECT_EQ(design->get_region_block_type(&inside), GANDE_DEVICE::NO_ATOM_TYPE); // logic cells and registers
    const BOXAL_LOCKED_CONSTRAINT one_cell(557, 1, 0, 0);
    EXPECT_EQ(design->get_region_block_type(&one_cell), LCELL_COMB_TYPE);
    EXPECT_TRUE(design->get_all_region_block_types(&inside, &types));
    EXPECT_EQ(types.size(), 2u);

    // Demotion climbs to the LAB that holds the cell.
    BOXAL_LOCKED_CONSTRAINT lab;
    // The return value 226 is the element of the enclosing block, the same one
    // get_parent_block_types lists for logic cells, and the region is written to the second
    // argument.
    EXPECT_EQ(device->demote_subloc_to_composite(&one_cell, &lab), 226);
    EXPECT_TRUE(lab.does_contain(1, 0));
}

// Follows one atom through placing, placing again, refused moves and clearing, and checks that
// node and device agree on its position.
TEST(GandeDevice, PlacesAtomsOnceAndAcceptsTheSameGidAgain)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    GANDE_ENV hub(f.cmp, 0, nullptr);
    GANDE_DEVICE* device = hub.get_device();
    KRB_ATOM_NODE* atom = first_atom_of_type(&hub, KRB_ATOM_KORVEL_LCELL_COMB_ENUM);
    ASSERT_NE(atom, nullptr);
    const int id = atom->get_id();
    device->place_atom_at_sub_location(1, 0, 0, id);
    EXPECT_EQ(atom->get_location_index(), device->get_gid_for_atom(atom, 1, 0, 0));
    // An empty string means that no internal error was raised, so repeating the same placement is
    // accepted.
    EXPECT_EQ(internal_error_of([&] { device->place_atom_at_sub_location(1, 0, 0, id); }), "");
    EXPECT_EQ(internal_error_of([&] { device->place_atom_at_sub_location(1, 1, 0, id); }),
              "GANDE_DEVICE::place_atom_at_sub_location: Atom already placed at different location.");
    // The atom is still placed at this point, yet the error is about the location, so legality is
    // checked before an existing placement is.
    EXPECT_EQ(internal_error_of([&] { device->place_atom_at_sub_location(0, 1, 0, id); }),
              "Trying to place atom at illegal location");
    int x = -1, y = -1, s = -1;
    device->get_placed_atom_position(id, &x, &y, &s);
    EXPECT_EQ(std::make_tuple(x, y, s), std::make_tuple(1, 0, 0));
    // Once the location is cleared, position (1, 1, 0), refused above, is accepted.
    device->clear_atom_location(id);
    EXPECT_FALSE(atom->is_placed());
    device->place_atom_at_sub_location(1, 1, 0, id);
    EXPECT_EQ(device->get_element_enum(1, 1, 0), atom->get_location_element());
}

// The interface is shared with another fitter flow; calls that belong to that flow stop with an
// internal error, and the rest must match the hub's own device and design.
TEST(GandeBoxalInterface, AnswersFromTheHub)
{
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    GANDE_ENV hub(f.cmp, 0, nullptr);
    GANDE_BOXAL_INTERFACE boxal(&hub);
    EXPECT_EQ(boxal.get_fitter_flow_enum(), 1);
    EXPECT_EQ(internal_error_of([&] { boxal.get_loc_device(); }), "Should be in get_loc_base_device() for GANDE flow");
    EXPECT_EQ(internal_error_of([&] { boxal.get_vlg_die(); }),
              "GANDE_BOXAL_INTERFACE::get_vlg_die() for FIT_FLOW only");
    EXPECT_EQ(boxal.get_loc_base_device(), hub.get_device()->get_loc_device());
    KRB_ATOM_NODE* atom = first_atom_of_type(&hub, KRB_ATOM_KORVEL_LCELL_COMB_ENUM);
    ASSERT_NE(atom, nullptr);
    std::string name, debug_name;
    boxal.get_atom_real_name(atom, name);
    boxal.get_atom_debug_name(atom, debug_name);
    EXPECT_EQ(name, hub.get_design()->get_atom_name(atom->get_id()));
    EXPECT_EQ(debug_name, hub.get_design()->get_atom_debug_name(atom->get_id()));
    EXPECT_EQ(boxal.gande_device_get_corresponding_atom_type(557), LCELL_COMB_TYPE);
}

// Checks which data sets a hub loads, that one loaded beforehand survives it, and that a
// post-operations fit also loads the routing data.
TEST(GandeDevice, LoadsTheDataSetsItNeeds)
{
    // Entry 0 is a filler so that the array can be indexed by data set number, 1 or 2. It is
    // filled before the fixture and the hubs can load anything.
    const bool loaded_before[] = {false, BOXAL_DEVICE_DATA_LOADER::is_data_loaded(1),
                                  BOXAL_DEVICE_DATA_LOADER::is_data_loaded(2)};
    HUB_FIXTURE f;
    ASSERT_NE(f.cmp, nullptr);
    // Delay annotation in an earlier test may have loaded the shared die's
    // routing data.
    BOXAL_DEVICE_DATA_LOADER::destroy_data(2);
    {
        // The inner block destroys this hub before the next one is built, so the second hub starts
        // from the data sets left behind.
        GANDE_ENV hub(f.cmp, 0, nullptr);
        EXPECT_TRUE(BOXAL_DEVICE_DATA_LOADER::is_data_loaded(4));
        EXPECT_TRUE(BOXAL_DEVICE_DATA_LOADER::is_data_loaded(1));
        EXPECT_FALSE(BOXAL_DEVICE_DATA_LOADER::is_data_loaded(2));
    }

    // A GID database that was there before the view stays after it; a fit of
    // the post-operations only needs the routing data too.
    ASSERT_TRUE(BOXAL_DEVICE_DATA_LOADER::load_data(1));
    f.cmp->set_fitter_post_operations_only(true);
    {
        GANDE_ENV hub(f.cmp, 0, nullptr);
        EXPECT_TRUE(BOXAL_DEVICE_DATA_LOADER::is_data_loaded(2));
    }
    // The hub is gone by now, so this shows that its destruction left the earlier loaded set
    // alone.
    EXPECT_TRUE(BOXAL_DEVICE_DATA_LOADER::is_data_loaded(1));
    f.cmp->set_fitter_post_operations_only(false);
    // The data sets are the process's: leave them as the test found them.
    for (int part : {1, 2})
        if (!loaded_before[part]) BOXAL_DEVICE_DATA_LOADER::destroy_data(part);
}
