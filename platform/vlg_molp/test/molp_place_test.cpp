#include "molp_test_support.h"

#include <gtest/gtest.h>

#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_part_manager.h"

#include <map>
#include <set>

class MolpPlace : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_die = molp_test_load_die("KVS10");
        ASSERT_NE(m_die, nullptr);
        m_place = m_die->get_place_info();
        ASSERT_NE(m_place, nullptr);
        m_hierarchy = m_place->get_hierarchy_info();
    }

    std::unique_ptr<MOLP_DIE_INFO> m_die;
    const MOLP_PLACE_INFO* m_place = nullptr;
    const MOLP_PLACE_BLOCK_HIERARCHY_INFO* m_hierarchy = nullptr;
};

namespace {

TEST_F(MolpPlace, ColumnsFillTheGridWithTheirBlocks)
{
    EXPECT_EQ(m_place->get_nx(), 12);
    EXPECT_EQ(m_place->get_ny(), 8);
    // Column pattern: listed columns first, then "every" entries, then rest.
    struct CASE {
        int x, y;
        MOLP_ELEMENT element;
        int impl_kind;
        std::size_t stacked; // top-level blocks covering the tile (at 0, 0 also two top-level banks)
    };
    const CASE cases[] = {
        {0, 0, 162, 1, 6},   {11, 7, 162, 2, 4}, {1, 0, 226, 392, 1}, {2, 5, 226, 393, 1},
        {3, 0, 262, 1, 1},   {3, 1, 262, 1, 1},  {5, 6, 1336, 1, 1},  {10, 7, 1336, 1, 1},
        {7, 3, 226, 393, 1}, {9, 3, 226, 392, 1},
    };
    for (const CASE& c : cases) {
        const std::vector<MOLP_GID> tops = m_place->get_top_level_blocks_at_coordinate(c.x, c.y);
        ASSERT_EQ(tops.size(), c.stacked) << c.x << "," << c.y;
        const MOLP_PLACE_BLOCK* block = m_place->get_place_block(tops.front());
        EXPECT_EQ(block->get_element_enum(), c.element) << c.x << "," << c.y;
        EXPECT_EQ(block->get_physical_implementation()->get_type(), c.impl_kind) << c.x << "," << c.y;
        // A block two tiles high covers the tile above its origin.
        EXPECT_EQ(block->get_y(), c.y - c.y % block->get_physical_implementation()->get_height());
    }
    EXPECT_TRUE(m_place->get_top_level_blocks_at_coordinate(12, 0).empty());
    EXPECT_EQ(m_place->get_num_element(262), 8);
    // The grid's I/O blocks and the four 3 V I/O blocks KVS10's bank 3C holds.
    EXPECT_EQ(m_place->get_num_element(162), 2 * 8 * 4 + 4);
}

TEST_F(MolpPlace, ThirdCoordinatesNumberSubLocationsAndStackedBlocks)
{
    // A LAB alone on its tile has no third coordinate; its 20 cells are the
    // tile's sub-locations 0..19.
    const MOLP_GID lab = m_place->get_global_id(226, 1, 2, -1);
    ASSERT_NE(lab, MOLP_ILLEGAL_GID);
    EXPECT_EQ(m_place->get_max_third_coordinate(0, 1, 2), 19);
    EXPECT_EQ(m_place->get_place_block(m_place->get_global_id(0, 1, 2, 0))->get_element_enum(), 557);
    EXPECT_EQ(m_place->get_place_block(m_place->get_global_id(0, 1, 2, 19))->get_element_enum(), 643);
    EXPECT_EQ(m_place->get_global_id(0, 1, 2, 20), MOLP_ILLEGAL_GID);
    EXPECT_EQ(m_place->get_global_id(1, 1, 2, -1), lab) << "level 1 selects the LAB";
    EXPECT_EQ(m_place->get_block_type(226)->find_implementation(392)->get_sub_location_list().size(), 20u);

    // Four I/O blocks share tile (0, 3): z 0..3 at level 1, 12 leaves.
    for (int z = 0; z < 4; ++z) EXPECT_NE(m_place->get_global_id(162, 0, 3, z), MOLP_ILLEGAL_GID) << z;
    EXPECT_EQ(m_place->get_max_third_coordinate(1, 0, 3), 3);
    EXPECT_EQ(m_place->get_max_third_coordinate(0, 0, 3), 11);
    EXPECT_EQ(m_place->get_blocks_at_coordinate(0, 3, 649).size(), 4u);
    EXPECT_EQ(m_place->get_blocks_at_coordinate(0, 3, 0).size(), 12u);
    // A leaf block on its own (DSP) is sub-location 0 of its tile.
    EXPECT_NE(m_place->get_global_id(0, 5, 2, 0), MOLP_ILLEGAL_GID);
    EXPECT_EQ(m_place->get_place_block(m_place->get_global_id(1336, 5, 2, 0))->get_debug_coordinate_string(),
              "DSP_X5_Y2_N0");
}

// Every block's parent chain ends at the block the hierarchy calls its top
// level, and the child walks agree with each other.
TEST_F(MolpPlace, HierarchyAndTopLevelParentsAgree)
{
    for (std::size_t i = 0; i < m_place->get_num_blocks(); ++i) {
        const MOLP_GID gid = static_cast<MOLP_GID>(i);
        const MOLP_PLACE_BLOCK* block = m_place->get_place_block(gid);
        MOLP_GID top = gid;
        while (m_hierarchy->get_parent(top) != MOLP_ILLEGAL_GID) top = m_hierarchy->get_parent(top);
        EXPECT_EQ(m_hierarchy->get_top_level_block(gid), top);
        EXPECT_EQ(m_hierarchy->get_top_level_parent(gid), top == gid ? MOLP_ILLEGAL_GID : top);
        // Above a top-level block there is at most its bank block.
        if (block->is_contained()) {
            EXPECT_NE(top, gid);
        } else if (top != gid) {
            EXPECT_EQ(m_hierarchy->get_parent(gid), top);
        }
        if (block->get_container_block() != nullptr) {
            EXPECT_EQ(block->get_container_block()->get_global_id(), m_hierarchy->get_parent(gid));
            EXPECT_GT(block->get_container_block()->get_level(), block->get_level());
        }
        std::vector<MOLP_GID> walked;
        for (MOLP_GID c = m_hierarchy->get_first_child(gid); c != MOLP_ILLEGAL_GID; c = m_hierarchy->get_next_sibling(c)) {
            EXPECT_EQ(m_hierarchy->get_parent(c), gid);
            walked.push_back(c);
        }
        EXPECT_EQ(walked, m_hierarchy->get_child_blocks(gid, 0, false));
    }
    // Bit 31 of a block gid is ignored.
    const MOLP_GID lab = m_place->get_global_id(226, 4, 0, -1);
    EXPECT_EQ(m_hierarchy->get_first_child(lab | MOLP_ROUTER_BIT), m_hierarchy->get_first_child(lab));
}

TEST_F(MolpPlace, ChildSearchesAndParentsByElement)
{
    const MOLP_GID io = m_place->get_global_id(162, 11, 4, 2);
    ASSERT_NE(io, MOLP_ILLEGAL_GID);
    const std::vector<MOLP_GID> inbufs = m_hierarchy->get_child_blocks(io, 646, false);
    ASSERT_EQ(inbufs.size(), 1u);
    EXPECT_EQ(m_hierarchy->find_parent(inbufs[0], 162), io);
    EXPECT_EQ(m_hierarchy->find_parent(inbufs[0], 226), MOLP_ILLEGAL_GID);
    // Pad, two buffers and, on the right edge, a pseudo-differential output.
    EXPECT_EQ(m_hierarchy->get_child_blocks(io, 0, true).size(), 4u);

    const MOLP_GID lab = m_place->get_global_id(226, 6, 1, -1);
    EXPECT_EQ(m_hierarchy->get_child_blocks(lab, 643, true).size(), 10u);
    for (MOLP_GID cell : m_hierarchy->get_child_blocks(lab, 557, false)) {
        EXPECT_EQ(m_hierarchy->get_top_level_parent(cell), lab);
        EXPECT_EQ(m_place->get_place_block(cell)->get_container_block()->get_element_enum(), 226);
    }
    EXPECT_EQ(m_hierarchy->get_parent(MOLP_ILLEGAL_GID), MOLP_ILLEGAL_GID);
    EXPECT_EQ(m_hierarchy->get_top_level_block(static_cast<MOLP_GID>(m_place->get_num_blocks())), MOLP_ILLEGAL_GID);
}

TEST_F(MolpPlace, ClockRegionsAndFloorplanFollowTheDescription)
{
    const auto& spines = m_place->get_clock_region_info()->get_clock_region_list(MOLP_CLOCK_REGION_SPINE);
    ASSERT_EQ(spines.size(), 4u);
    EXPECT_EQ(spines[1].get_lower_left_corner(), std::make_pair(0, 4));
    EXPECT_EQ(spines[3].get_upper_right_corner(), std::make_pair(11, 7));
    EXPECT_EQ(m_place->get_clock_region_info()->get_clock_region_list(0).size(), 1u);
    EXPECT_TRUE(m_place->get_clock_region_info()->get_clock_region_list(3).empty());

    const MOLP_FLOORPLAN_INFO* floorplan = m_die->get_floorplan_info();
    ASSERT_NE(floorplan, nullptr);
    EXPECT_EQ(floorplan->get_spine_clock_region(7, 5), 3);
    EXPECT_EQ(floorplan->get_spine_clock_region(12, 0), -1);
    EXPECT_TRUE(floorplan->has_address_register_column_between(1, 4)); // RAM column 3
    EXPECT_TRUE(floorplan->has_address_register_column_between(9, 6));
    EXPECT_FALSE(floorplan->has_address_register_column_between(3, 8)); // both ends are RAM columns
    EXPECT_EQ(floorplan->get_num_io_gap_columns_between(0, 11), 0);
}

TEST(MolpBanks, EveryPadsIoBlockSitsUnderItsBanksBlock)
{
    // The bank-level kinds a bank block may have: LVDS, 3 V, transceiver and
    // the kinds without a bank type.
    const std::map<MOLP_ELEMENT, const char*> accepted = {
        {1393, "LVDS"}, {1394, "3V"}, {1332, "HSSI"}, {1326, ""}, {2194, ""}, {2018, ""}};
    struct CASE {
        const char* part;
        const char* bank;
        MOLP_ELEMENT kind;
    } cases[] = {{"KVS10", "2A", 1393}, {"KVS10", "3B", 1394}, {"KVS10", "SDM", 1326}, {"KVS10", "1C", 1332},
                 {"KVS10", "3C", 2018},
                 {"MDS20", "4B", 1393}, {"MDS20", "HPS", 2194}, {"MDS20", "1C", 1332}, {"MDS20", "9A", 1393}};
    DEV_PART_MANAGER parts;
    for (const char* part : {"KVS10", "MDS20"}) {
        std::unique_ptr<MOLP_DIE_INFO> die = molp_test_load_die(part);
        ASSERT_NE(die, nullptr) << part;
        const MOLP_PLACE_INFO* place = die->get_place_info();
        const MOLP_PLACE_BLOCK_HIERARCHY_INFO* hierarchy = place->get_hierarchy_info();
        std::unique_ptr<DEV_DEVICE> device = parts.load_device(parts.find_part(part));
        ASSERT_NE(device, nullptr) << part;
        const DEV_PAD_INFO& pads = *device->get_pad_info();
        std::map<std::string, MOLP_GID> bank_block;
        for (unsigned int p = 0; p < pads.get_number_of_pads(); ++p) {
            const DEV_PAD& pad = *pads.get_pad(p);
            const std::string bank = pads.get_io_bank(pad.get_int_data(DEV_PAD_INT_IO_BANK_ID))->get_name();
            const std::string label = std::string(part) + " " + pad.get_name();
            const int x = pad.get_location().get_x(), y = pad.get_location().get_y();
            const int z = pad.get_location()[DEV_LOCATION_SUB_LOC];
            MOLP_GID io = place->get_global_id(162, x, y, z);
            // A pad of an I/O block its bank holds (KVS10's 3 V pads behind
            // the AIB) is not on the grid's tile lists.
            const bool bank_held = io == MOLP_ILLEGAL_GID;
            for (int i = 0; bank_held && i < place->get_num_element(162); ++i) {
                const MOLP_PLACE_BLOCK* b = place->get_place_block(place->get_global_id(162, i));
                if (b->get_x() == x && b->get_y() == y && b->get_z() == z) io = b->get_global_id();
            }
            ASSERT_NE(io, MOLP_ILLEGAL_GID) << label;
            const MOLP_GID parent = hierarchy->get_parent(io);
            ASSERT_NE(parent, MOLP_ILLEGAL_GID) << label;
            EXPECT_EQ(accepted.count(place->get_place_block(parent)->get_element_enum()), 1u) << label;
            // One bank block per bank, and it is what the pad leaf meets at
            // the top.
            auto [at, fresh] = bank_block.emplace(bank, parent);
            EXPECT_EQ(at->second, parent) << label;
            const std::vector<MOLP_GID> leaves = hierarchy->get_child_blocks(io, 649, false);
            ASSERT_EQ(leaves.size(), 1u) << label;
            EXPECT_EQ(hierarchy->get_top_level_parent(leaves[0]), parent) << label;
            EXPECT_EQ(hierarchy->find_parent(leaves[0], place->get_place_block(parent)->get_element_enum()), parent)
                << label;
            const std::vector<MOLP_GID> held = hierarchy->get_child_blocks(parent, 162, false);
            EXPECT_NE(std::find(held.begin(), held.end(), io), held.end()) << label;
            // Placement still sees the grid's I/O blocks as top-level.
            EXPECT_EQ(place->get_place_block(io)->is_contained(), bank_held) << label;
            EXPECT_TRUE(place->is_bank_block(parent)) << label;
            EXPECT_FALSE(place->is_bank_block(io)) << label;
        }
        for (const CASE& c : cases) {
            if (std::string(c.part) != part) continue;
            ASSERT_EQ(bank_block.count(c.bank), 1u) << part << " " << c.bank;
            EXPECT_EQ(place->get_place_block(bank_block[c.bank])->get_element_enum(), c.kind) << part << " " << c.bank;
        }
        EXPECT_EQ(bank_block.size(), static_cast<std::size_t>(pads.get_number_of_io_banks())) << part;
    }
}

} // namespace

namespace {

// KVS10's SDM bank block is also a UIB: after its I/O blocks it holds a
// control block and two memory stacks. Their ports come after the grid's
// wires, so the grid's elements keep their gids, and they are owned like
// any block's.
TEST_F(MolpPlace, BankBlockHoldsItsImplementationsBlocksAfterItsIoBlocks)
{
    MOLP_GID sdm = MOLP_ILLEGAL_GID;
    for (std::size_t b = 0; b < m_place->get_num_blocks(); ++b) {
        const MOLP_GID gid = static_cast<MOLP_GID>(b);
        if (m_place->is_bank_block(gid) && m_place->get_place_block(gid)->get_element_enum() == 1326) sdm = gid;
    }
    ASSERT_NE(sdm, MOLP_ILLEGAL_GID);
    std::vector<MOLP_ELEMENT> kinds;
    for (MOLP_GID c = m_hierarchy->get_first_child(sdm); c != MOLP_ILLEGAL_GID; c = m_hierarchy->get_next_sibling(c)) {
        kinds.push_back(m_place->get_place_block(c)->get_element_enum());
        EXPECT_EQ(m_hierarchy->get_parent(c), sdm);
    }
    ASSERT_EQ(kinds.size(), 19u);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 162), 16);
    EXPECT_EQ((std::vector<MOLP_ELEMENT>(kinds.end() - 3, kinds.end())), (std::vector<MOLP_ELEMENT>{2863, 3001, 3001}));
    const std::vector<MOLP_GID> stacks = m_hierarchy->get_child_blocks(sdm, 3001, false);
    ASSERT_EQ(stacks.size(), 2u);
    for (MOLP_GID stack : stacks) {
        EXPECT_EQ(m_hierarchy->get_child_blocks(stack, 649, false).size(), 1u);
        EXPECT_EQ(m_hierarchy->get_top_level_block(stack), sdm);
        EXPECT_TRUE(m_place->get_place_block(stack)->is_contained());
    }
    // Bank blocks and what they hold stay out of the tile lists.
    EXPECT_EQ(m_hierarchy->get_child_blocks(sdm, 647, true).size(), 16u + 2u);

    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    const MOLP_ROUTE_INFO::GID_RANGE outs = route->gids(2864);
    ASSERT_EQ(std::distance(outs.begin(), outs.end()), 1);
    const MOLP_GID out = *outs.begin();
    EXPECT_EQ(route->get_blc_place_block_gid(out), sdm);
    for (MOLP_ELEMENT wire : {271, 273, 278, 300, 318, 315, 310})
        for (MOLP_GID gid : route->gids(wire)) EXPECT_LT(molp_gid_index(gid), molp_gid_index(out)) << wire;
    std::set<MOLP_GID> fed_stacks;
    for (auto it = route->begin_fanout_gids(out); it != route->end_fanout_gids(out); ++it) {
        EXPECT_EQ(route->get_dev_element_from_gid(*it), 903u);
        fed_stacks.insert(m_hierarchy->get_parent(route->get_blc_place_block_gid(*it)));
    }
    EXPECT_EQ(fed_stacks, std::set<MOLP_GID>(stacks.begin(), stacks.end()));
}

} // namespace

namespace {

// KVS10's bank 3C holds, after its two grid I/O blocks, an AIB and four 3 V
// I/O blocks. Their port elements come after every other element and link
// only among themselves: the 3 V input buffers feed the AIB's receive
// elements, those its core elements, which drive the AIB's data, enable
// and DOUT_T outputs into the 3 V output buffers.
TEST_F(MolpPlace, AibBankLinksItsThreeVoltBlocksOnlyAmongThemselves)
{
    MOLP_GID aib_bank = MOLP_ILLEGAL_GID;
    for (std::size_t b = 0; b < m_place->get_num_blocks(); ++b) {
        const MOLP_GID gid = static_cast<MOLP_GID>(b);
        if (m_place->is_bank_block(gid) && m_place->get_place_block(gid)->get_element_enum() == 2018) aib_bank = gid;
    }
    ASSERT_NE(aib_bank, MOLP_ILLEGAL_GID);
    std::vector<MOLP_ELEMENT> kinds;
    std::vector<bool> contained;
    for (MOLP_GID c = m_hierarchy->get_first_child(aib_bank); c != MOLP_ILLEGAL_GID; c = m_hierarchy->get_next_sibling(c)) {
        kinds.push_back(m_place->get_place_block(c)->get_element_enum());
        contained.push_back(m_place->get_place_block(c)->is_contained());
    }
    EXPECT_EQ(kinds, (std::vector<MOLP_ELEMENT>{162, 162, 3106, 162, 162, 162, 162}));
    EXPECT_EQ(contained, (std::vector<bool>{false, false, true, true, true, true, true}));

    const MOLP_ROUTE_INFO* route = m_die->get_route_info();
    const std::set<MOLP_ELEMENT> aib_kinds = {3102, 265, 2509, 322, 3105, 3103, 3104};
    const std::map<MOLP_ELEMENT, std::set<MOLP_ELEMENT>> feeds = {
        {3102, {265}}, {265, {2509}}, {2509, {322, 3105}}, {322, {3103, 3104}}, {3105, {3103}}, {3103, {}}, {3104, {}}};
    std::uint32_t first_aib = route->get_node_count();
    for (MOLP_ELEMENT kind : aib_kinds) {
        int count = 0;
        std::set<MOLP_ELEMENT> of_kind;  // what the elements of the kind feed together
        for (MOLP_GID gid : route->gids(kind)) {
            ++count;
            first_aib = std::min(first_aib, molp_gid_index(gid));
            EXPECT_EQ(m_hierarchy->get_top_level_block(route->get_blc_place_block_gid(gid)), aib_bank) << kind;
            EXPECT_EQ(route->begin_fanout_gids(gid) == route->end_fanout_gids(gid), feeds.at(kind).empty())
                << route->get_name(gid);
            for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it)
                of_kind.insert(route->get_dev_element_from_gid(*it));
            for (auto it = route->begin_fanin_gids(gid); it != route->end_fanin_gids(gid); ++it)
                EXPECT_EQ(aib_kinds.count(route->get_dev_element_from_gid(*it)), 1u) << route->get_name(gid);
        }
        EXPECT_GT(count, 0) << kind;
        EXPECT_EQ(of_kind, feeds.at(kind)) << kind;
    }
    // The AIB's ports come after every grid element; only late wires (the
    // LAB-output buffers, 267, and the row clocks, 311) and late ports
    // follow them.
    for (std::uint32_t node = 1; node < route->get_first_late_port_node(); ++node) {
        const MOLP_GID gid = route->get_global_id(static_cast<int>(node));
        const MOLP_ELEMENT kind = route->get_dev_element_from_gid(gid);
        if (kind == 267 || kind == 311) continue;
        const bool aib = aib_kinds.count(route->get_dev_element_from_gid(gid)) != 0;
        EXPECT_EQ(aib, node >= first_aib) << route->get_name(gid);
    }
    // The AIB's DOUT_T outputs are named by their port bits.
    const MOLP_ROUTE_INFO::GID_RANGE douts = route->gids(3105);
    ASSERT_NE(douts.begin(), douts.end());
    EXPECT_EQ(route->get_name(route->get_route_element(*douts.begin())->get_element_enum(),
                              route->get_route_element(*douts.begin())->get_index()),
              "DOUT_T[0]");
}

} // namespace

namespace {

// Inside an I/O tile the pads, input buffers and output buffers all drive
// elements of the part's I/O output kind; port rules keyed by port and
// block type keep their connections apart: a pad feeds only its tile's
// input-buffer inputs, an output buffer only its tile's pad inputs, and an
// input buffer (or PLL, clock buffer) only the routing wires, and on MDS20
// also the clock row crossing into the core.
TEST(MolpIoPaths, EachIoOutputFeedsWhatItsBlockDrives)
{
    struct CASE {
        const char* part;
        MOLP_ELEMENT io_out;
        std::set<MOLP_ELEMENT> wires;
    };
    for (const CASE& c : {CASE{"KVS10", 285, {271, 273, 318}}, CASE{"MDS20", 270, {272, 273, 1720}}}) {
        const std::unique_ptr<MOLP_DIE_INFO> die = molp_test_load_die(c.part);
        ASSERT_NE(die, nullptr);
        const MOLP_PLACE_INFO* place = die->get_place_info();
        const MOLP_ROUTE_INFO* route = die->get_route_info();
        std::map<MOLP_ELEMENT, std::set<MOLP_ELEMENT>> feeds; // by owning block type
        std::map<MOLP_ELEMENT, int> count;
        // The wires each tile's input buffers drive: the pads and output
        // buffers among them do not crowd the buffers onto the same wires.
        std::map<std::pair<int, int>, std::set<std::set<MOLP_GID>>> buffer_wires;
        for (MOLP_GID gid : route->gids(c.io_out)) {
            const MOLP_ELEMENT block = place->get_place_block(route->get_blc_place_block_gid(gid))->get_element_enum();
            ++count[block];
            const MOLP_ROUTE_ELEMENT* e = route->get_route_element(gid);
            if (block == 646) {
                const std::set<MOLP_GID> wires(route->begin_fanout_gids(gid), route->end_fanout_gids(gid));
                const std::pair<int, int> tile(e->get_x(), e->get_y());
                EXPECT_TRUE(buffer_wires[tile].insert(wires).second)
                    << c.part << " " << route->get_name(gid) << " drives the wires of another buffer";
            }
            for (auto it = route->begin_fanout_gids(gid); it != route->end_fanout_gids(gid); ++it) {
                feeds[block].insert(route->get_dev_element_from_gid(*it));
                if (block == 649 || block == 647) {
                    const MOLP_ROUTE_ELEMENT* to = route->get_route_element(*it);
                    EXPECT_EQ(std::pair(to->get_x(), to->get_y()), std::pair(e->get_x(), e->get_y()))
                        << c.part << " " << route->get_name(gid);
                }
            }
        }
        EXPECT_GT(count[649], 0) << c.part;
        EXPECT_EQ(count[647], 2 * count[649]) << c.part << ": two output elements per buffer";
        EXPECT_EQ(feeds[649], std::set<MOLP_ELEMENT>{890}) << c.part;
        EXPECT_EQ(feeds[647], std::set<MOLP_ELEMENT>{891}) << c.part;
        EXPECT_EQ(feeds[646], c.wires) << c.part;
        // Each buffer input is reached from a pad and each pad input from an output buffer.
        using IO_PAIR = std::pair<MOLP_ELEMENT, MOLP_ELEMENT>;
        for (const auto& [input, source] : {IO_PAIR(890, 649), IO_PAIR(891, 647)}) {
            int inputs = 0;
            for (MOLP_GID gid : route->gids(input)) {
                ++inputs;
                ASSERT_NE(route->begin_fanin_gids(gid), route->end_fanin_gids(gid)) << c.part << " " << input;
                for (auto it = route->begin_fanin_gids(gid); it != route->end_fanin_gids(gid); ++it)
                    EXPECT_EQ(place->get_place_block(route->get_blc_place_block_gid(*it))->get_element_enum(), source)
                        << c.part << " " << input;
            }
            EXPECT_GT(inputs, 0) << c.part << " " << input;
        }
    }
}

} // namespace
