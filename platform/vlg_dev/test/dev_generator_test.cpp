// Larger parts made from a small description, and pads learning their
// global ids from the die information.
#include "dev_test_support.h"

#include "vlg_dev/dev_description_generator.h"

#include <map>
#include <set>

namespace {

using GeneratorTest = DEV_TEST;

// Scales the small KVS10 description into a larger one, then registers and loads the result like
// an ordinary part. The expected numbers follow from the small part: counts are multiplied by the
// number of tiles, and ids in copy n are moved on by n times the small count. The last test
// installs a stand-alone die model through the factory and checks that pads and die elements find
// each other by global id. The factory is shared by the whole process, so that test puts the
// previous one back.
TEST_F(GeneratorTest, ScaledPartIsConsistentAndLoads)
{
    nlohmann::json large;
    DEV_SCALE_OPTIONS options{"KVS10X3", 4590, 3};
    ASSERT_TRUE(DEV_DESCRIPTION_GENERATOR::scale(dev_test_description("KVS10"), "KVS10.json", options, large));
    DEV_PART_MANAGER parts;
    // Registers the JSON from memory; no file is written to the description folder.
    DEV_PART_ENUM part = parts.register_description(large, "generated KVS10X3");
    ASSERT_NE(part, DEV_PART_INVALID);
    // The new part keeps KVS10's device 460 as its base, and with it the family.
    EXPECT_EQ(parts.get_base_device_of(parts.get_device_of(part)), 460);
    EXPECT_EQ(parts.get_family_of(part), DEV_FAMILY_KORVEL);
    std::unique_ptr<DEV_DEVICE> device = parts.load_device(part);
    ASSERT_NE(device, nullptr);

    const DEV_PAD_INFO* pads = device->get_pad_info();
    // Three tiles of 58 pads make 174, and three of 7 banks make 21.
    EXPECT_EQ(pads->get_number_of_pads(), 174u);
    EXPECT_EQ(pads->get_number_of_io_banks(), 21);
    EXPECT_EQ(device->get_pkg_info()->get_number_of_pins(), 225u); // 61 and 14 more pins per tile
    EXPECT_EQ(device->get_migration_info(), nullptr);
    // Copy 2 starts at bank 7 * 2 = 14, and 3B is bank 3 of a tile, which gives 17.
    EXPECT_EQ(device->get_power_supply_info()->get_voltage_mv(static_cast<DEV_POWER_SUPPLY_ENUM>(8), DEV_POWER_REGION_IO, 3 + 7 * 2), 2500); // 3B_2
    struct CASE {
        const char* pad;
        // Copies stack upwards by 8 rows, so IO_3B_7 at y 7 becomes IO_3B_7_2 at 7 + 2 * 8 = 23.
        // The left column stays at x 0, and the right one moves from 11 to 35, which is 3 * 12 -
        // 1. Copy 0 keeps the plain names.
        int x, y;
        const char* bank;
    } cases[] = {{"IO_2A_0", 0, 0, "2A"},       {"IO_2A_0_1", 0, 8, "2A_1"},   {"IO_3A_0_2", 35, 16, "3A_2"},
                 {"IO_3B_7_2", 35, 23, "3B_2"}, {"IO_2B_6_1", 0, 15, "2B_1"}};
    for (const CASE& c : cases) {
        const DEV_PAD* pad = pads->get_pad_by_name(c.pad);
        ASSERT_NE(pad, nullptr) << c.pad;
        EXPECT_EQ(pad->get_location().get_x(), c.x) << c.pad;
        EXPECT_EQ(pad->get_location().get_y(), c.y) << c.pad;
        // Goes through the bank id, so a pad still pointing at the bank of copy 0 would be caught.
        EXPECT_EQ(pads->get_io_bank(pad->get_int_data(DEV_PAD_INT_IO_BANK_ID))->get_name(), c.bank) << c.pad;
    }
    // No two pads share a place; every pin's bank reference follows its copy.
    std::set<std::tuple<int, int, int>> places;
    for (unsigned int i = 0; i < pads->get_number_of_pads(); ++i) {
        const DEV_LOCATION& l = pads->get_pad(i)->get_location();
        // The sub-location belongs to the key because several pads share one x and y, such as
        // IO_2A_0 and IO_2A_1. insert() reports false for a place already taken.
        EXPECT_TRUE(places.insert({l.get_x(), l.get_y(), l[DEV_LOCATION_SUB_LOC]}).second) << i;
    }
    const DEV_PKG_INFO* pkg = device->get_pkg_info();
    unsigned int vccio = pkg->get_pin_id_by_string("H4_1");
    // H4 serves bank 0, so its copy in tile 1 serves 0 + 7. Likewise H2 is in bank 2, and H2_2 is
    // in 2 + 14 = 16.
    EXPECT_EQ(pkg->get_pin_vec_int_data(vccio, DEV_PIN_VEC_INT_IO_BANK_IDS), std::vector<int>{7});
    unsigned int io = pkg->get_pin_id_by_string("H2_2");
    EXPECT_EQ(pkg->get_pin_int_data(io, DEV_PIN_INT_IO_BANK_ID), 16);
    EXPECT_EQ(pads->get_pad(pkg->get_list_of_pad_ids(io).front())->get_name(), "IO_3A_0_2");
    // The null pointer asks only whether the value exists; the copied pin must have its own
    // parasitic entry.
    EXPECT_TRUE(pkg->get_parasitic_value("TRACE_D", "H2_2", "", "", nullptr));
}

TEST_F(GeneratorTest, RefusesUnusableOptions)
{
    nlohmann::json large;
    // One bad option per row: no tiles, an empty name, a hyphen in the name, and a part number of
    // 0 or 70000. The rest of each row is usable, so the refusal comes from that option.
    struct CASE {
        DEV_SCALE_OPTIONS options;
    } cases[] = {{{"BIG", 4590, 0}}, {{"", 4590, 2}}, {{"BIG-1", 4590, 2}}, {{"BIG", 0, 2}}, {{"BIG", 70000, 2}}};
    for (const CASE& c : cases) {
        MSG_CAPTURE capture;
        EXPECT_FALSE(DEV_DESCRIPTION_GENERATOR::scale(dev_test_description("KVS10"), "KVS10.json", c.options, large));
        EXPECT_EQ(capture.messages.size(), 1u) << c.options.part_name;
    }
    nlohmann::json broken = dev_test_description("KVS10");
    // The small description is checked too. The message uses the file name passed in and the
    // member path.
    broken["pads"][0]["x"] = "left";
    MSG_CAPTURE capture;
    EXPECT_FALSE(DEV_DESCRIPTION_GENERATOR::scale(broken, "broken.json", {"BIG", 4590, 2}, large));
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].text.find("broken.json: member /pads/0/x must be a whole number"), std::string::npos)
        << capture.messages[0].text;
}

// A die with I/O blocks at the I/O columns of the small grid, numbered as a
// place graph would: each I/O block (sub-location k) has its pad leaf at
// leaf index 3k of the tile, its input buffer at 3k + 1 and its output
// buffer at 3k + 2.
class FAKE_DIE : public DEV_DIE_INFO {
public:
    // Makes 2 * 8 * 4 = 64 I/O blocks with four consecutive ids each, 100 to 355. The order block,
    // pad leaf, input buffer, output buffer matters, since the test reaches the last three as gid
    // + 1 to gid + 3.
    FAKE_DIE()
    {
        unsigned int gid = 100;
        for (int x : {0, 11})
            for (int y = 0; y < 8; ++y)
                for (int k = 0; k < 4; ++k) {
                    // A place alone does not identify an element: block 3 and the pad leaf of
                    // block 1 are both at sub-location 3. The element type is stored with it for
                    // that reason.
                    m_blocks[gid] = {DEV_ELEMENT_IO, DEV_LOCATION(x, y, DEV_LOCATION_SUB_LOC, k)};
                    m_by_element[DEV_ELEMENT_IO].push_back(gid++);
                    m_blocks[gid] = {DEV_ELEMENT_IO_PAD, DEV_LOCATION(x, y, DEV_LOCATION_SUB_LOC, 3 * k)};
                    // The id moves on only after both tables have recorded it.
                    m_by_element[DEV_ELEMENT_IO_PAD].push_back(gid++);
                    m_blocks[gid] = {DEV_ELEMENT_IBUF, DEV_LOCATION(x, y, DEV_LOCATION_SUB_LOC, 3 * k + 1)};
                    m_by_element[DEV_ELEMENT_IBUF].push_back(gid++);
                    m_blocks[gid] = {DEV_ELEMENT_OBUF, DEV_LOCATION(x, y, DEV_LOCATION_SUB_LOC, 3 * k + 2)};
                    m_by_element[DEV_ELEMENT_OBUF].push_back(gid++);
                }
    }
    bool load_data(int part, const std::string&) override { return m_loaded.insert(part), true; }
    void unload_data(int part) override { m_loaded.erase(part); }
    bool is_data_loaded(int part) const override { return m_loaded.count(part) != 0; }
    MOLP_DIE_INFO* get_molp_die_info() const override { return nullptr; }
    const DEV_ELEMENT_DESC* get_element_desc(unsigned int) const override { return nullptr; }
    bool get_location(unsigned int gid, DEV_LOCATION& location) const override
    {
        auto it = m_blocks.find(gid);
        // Places are given out only once the place data is loaded, so pads can learn their ids
        // only if loading the device loads that data first.
        if (it == m_blocks.end() || !is_data_loaded(DEV_DIE_DATA_PLACE)) return false;
        location = it->second.second;
        return true;
    }
    // Lookup by place finds nothing in this fake, so the matching has to go through the element
    // lists and get_location.
    unsigned int get_global_id(const DEV_LOCATION&, DEV_ELEMENT_ENUM) const override { return DEV_ILLEGAL_GLOBAL_ID; }
    int get_number_of_elements(DEV_ELEMENT_ENUM element) const override
    {
        auto it = m_by_element.find(element);
        return it != m_by_element.end() ? static_cast<int>(it->second.size()) : 0;
    }
    unsigned int get_global_id(DEV_ELEMENT_ENUM element, int index) const override
    {
        // at() throws for an unknown element or index; callers stay below get_number_of_elements.
        return m_by_element.at(element).at(static_cast<size_t>(index));
    }
    bool get_string_data(unsigned int, DEV_DIE_INFO_STRING_DATA_ENUM, std::string*) const override { return false; }
    bool get_int_data(unsigned int, int, int*) const override { return false; }

    std::map<unsigned int, std::pair<DEV_ELEMENT_ENUM, DEV_LOCATION>> m_blocks;
    std::map<int, std::vector<unsigned int>> m_by_element;
    std::set<int> m_loaded;
};

std::unique_ptr<DEV_DIE_INFO> make_fake_die(const DEV_DEVICE&) { return std::make_unique<FAKE_DIE>(); }

TEST_F(GeneratorTest, PadsLearnTheirGlobalIdsFromTheDie)
{
    DEV_PART_MANAGER parts;
    std::unique_ptr<DEV_DEVICE> without = parts.load_device(parts.find_part("KVS10"));
    EXPECT_EQ(without->get_die_info(), nullptr); // no die library installed

    DEV_DIE_INFO_FACTORY previous = dev_set_die_info_factory(&make_fake_die);
    std::unique_ptr<DEV_DEVICE> device = parts.load_device(parts.find_part("KVS10"));
    // The cast relies on make_fake_die being the factory in force. The die is fetched before the
    // old factory returns, and the factory is restored before the assertion, so a failure does not
    // leave the fake installed for later tests.
    auto* die = static_cast<FAKE_DIE*>(device->get_die_info());
    dev_set_die_info_factory(previous);
    ASSERT_NE(die, nullptr);
    EXPECT_TRUE(die->is_data_loaded(DEV_DIE_DATA_PLACE));

    const DEV_PAD_INFO* pads = device->get_pad_info();
    struct CASE {
        const char* pad;
        DEV_LOCATION io_block;
    } cases[] = {{"IO_2A_0", DEV_LOCATION(0, 0, DEV_LOCATION_SUB_LOC, 0)},
                 {"IO_2A_1", DEV_LOCATION(0, 0, DEV_LOCATION_SUB_LOC, 1)},
                 {"IO_3B_7", DEV_LOCATION(11, 7, DEV_LOCATION_SUB_LOC, 1)}};
    for (const CASE& c : cases) {
        const DEV_PAD* pad = pads->get_pad_by_name(c.pad);
        ASSERT_TRUE(pad->is_valid_int_enum(DEV_PAD_INT_ELEMENT_GLOBAL_ID)) << c.pad;
        // For IO_2A_1, block 1 of the first tile, this is 100 + 1 * 4 = 104, and its pad leaf is
        // 105.
        auto gid = static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
        EXPECT_EQ(die->m_blocks.at(gid), std::make_pair(DEV_ELEMENT_IO, c.io_block)) << c.pad;
        EXPECT_EQ(pads->get_pad_by_global_id(gid), pad) << c.pad;
        // The I/O block's pad leaf (the next gid in the fake's numbering).
        EXPECT_EQ(die->m_blocks.at(gid + 1).first, DEV_ELEMENT_IO_PAD);
        EXPECT_EQ(pads->get_pad_by_global_id(gid + 1), pad) << c.pad;
        // Its buffers find it too; the pad's leaf stays the pad leaf.
        EXPECT_EQ(die->m_blocks.at(gid + 2).first, DEV_ELEMENT_IBUF);
        EXPECT_EQ(pads->get_pad_by_global_id(gid + 2), pad) << c.pad;
        EXPECT_EQ(die->m_blocks.at(gid + 3).first, DEV_ELEMENT_OBUF);
        EXPECT_EQ(pads->get_pad_by_global_id(gid + 3), pad) << c.pad;
        EXPECT_EQ(pads->get_pad_leaf_global_id(pad->get_id()), gid + 1) << c.pad;
    }
    // An I/O block without a pad, and an id the die does not know.
    unsigned int unused = die->m_by_element[DEV_ELEMENT_IO].back(); // (11, 7, 3)
    EXPECT_EQ(pads->get_pad_by_global_id(unused), nullptr);
    // The fake's ids start at 100, so 7 is unknown.
    EXPECT_EQ(pads->get_pad_id_by_global_id(7), DEV_ILLEGAL_PAD_ID);
    // The fake factory is no longer installed here, so the device must return the die it already
    // holds.
    EXPECT_EQ(device->get_die_info(), die); // made once
}

} // namespace
