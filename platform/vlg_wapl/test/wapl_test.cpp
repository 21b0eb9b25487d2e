/*
 * Checks how a part's description and its die's place data become a device with a tree of named
 * instances, and how chips hold attribute and RPI settings for those instances. The tests reach an
 * instance by coordinate, name, path or id and expect the different ways to agree on one id.
 * Fixture tests work on KVS10 with a new chip each; the others use MDS20, a device read from text
 * in the test, or broken copies of the KVS10 description. The chip manager, the installed bundle,
 * the current part and the compile facade are process-wide, so the tests that change them put them
 * back before they end.
 */
#include "kfm_msg/msg.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_molp/molp_description.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_messages.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vlg_wapl/wapl_device.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

BLIX sym(const char* text) { return wapl_symbol(text); }

// One character of text gives one bit: the 64-character lut_mask in the attribute test is read
// back with size 64.
VEK_BOOL_VECTOR bits(const char* text)
{
    VEK_BOOL_VECTOR v;
    v = text;
    return v;
}

} // namespace

// Gives each test its own chip on the KVS10 device. gtest builds a new fixture object per test, so
// settings made on m_chip in one test do not show in the next.
class Wapl : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_device = WAPL_DEVICE::get_device("KVS10");
        // The chip is built on this pointer, so a null must stop here: a fatal failure in SetUp
        // also keeps gtest from running the test body.
        ASSERT_NE(m_device, nullptr);
        m_chip = std::make_unique<WAPL_CHIP>(m_device, 0, false);
        m_place = MOLP_DIE_INFO::get_instance("KVS10")->get_place_info();
    }

    // The top-level instance of the block at a coordinate.
    WAPL_INSTANCE at(int x, int y, int z) { return m_chip->get_instance(WAPL_COORDINATE(x, y, z, -1)); }

    // Borrowed: the fixture never deletes it, while the chip below is owned and goes with the
    // fixture.
    const WAPL_DEVICE* m_device = nullptr;
    std::unique_ptr<WAPL_CHIP> m_chip;
    const MOLP_PLACE_INFO* m_place = nullptr;
};

namespace {

TEST_F(Wapl, TreeHasOneTopLevelInstancePerConfigurableBlock)
{
    // The I/O blocks a bank block holds (KVS10's 3 V pads behind the AIB)
    // are not on the grid and have no instance.
    int grid_io = 0;
    // Block numbers here run within element 162, so get_global_id turns each into the die-wide id
    // that get_place_block takes. The negated flag adds 1 for a block on the grid and 0 for a
    // contained one.
    for (int i = 0; i < m_place->get_num_element(162); ++i)
        grid_io += !m_place->get_place_block(m_place->get_global_id(162, i))->is_contained();
    // The banks of I/O buffers (LVDS, 3 V, configuration) have one too.
    const int expected = m_place->get_num_element(226) + m_place->get_num_element(262) +
                         m_place->get_num_element(1336) + grid_io + m_place->get_num_element(1393) +
                         m_place->get_num_element(1394) + m_place->get_num_element(1326);
    // The sum has one term per kind of block that gets a top-level instance. A kind added to the
    // KVS10 description needs its own term above, or the counts differ.
    EXPECT_EQ(static_cast<int>(m_device->get_top_level_instance_ids().size()), expected);

    struct CASE {
        int x, y, z;
        const char* name;
        const char* type;
        std::size_t children;
    };
    // Made names are the type followed by the coordinate, and a z of -1 is left out: la_lab at (1,
    // 0, -1) is la_lab_x1_y0, while m20k at (3, 6, 0) is m20k_x3_y6_z0.
    const CASE cases[] = {{1, 0, -1, "la_lab_x1_y0", "la_lab", 10},       {2, 4, -1, "la_mlab_x2_y4", "la_mlab", 10},
                          {3, 6, 0, "m20k_x3_y6_z0", "m20k", 0},       {5, 2, 0, "dsp_x5_y2_z0", "dsp", 0},
                          {11, 5, 3, "io48tilelvds_io_x11_y5_z3", "io48tilelvds_io", 3}};
    for (const CASE& c : cases) {
        const WAPL_INSTANCE instance = at(c.x, c.y, c.z);
        // Fatal, because the checks below read the name, type and children of this instance.
        ASSERT_TRUE(instance.is_valid()) << c.name;
        EXPECT_STREQ(instance.get_name().cname(), c.name);
        EXPECT_STREQ(instance.get_type().cname(), c.type);
        EXPECT_EQ(instance.get_children().size(), c.children) << c.name;
        // The way back from id to coordinate must give the same x, y and z. They are compared as
        // one tuple, so a failure shows all three; the element is not in the table and is not
        // compared.
        const WAPL_COORDINATE back = m_device->get_intent_instance(instance.get_id()).get_coordinate();
        EXPECT_EQ(std::make_tuple(back.x, back.y, back.z), std::make_tuple(c.x, c.y, c.z)) << c.name;
        EXPECT_EQ(m_device->get_tree().get_id(c.name, false), instance.get_id());
    }
    // The rows a two-tile block covers are not block origins; nor is a
    // third coordinate that does not exist.
    EXPECT_FALSE(at(3, 1, 0).is_valid());
    EXPECT_FALSE(at(0, 0, 4).is_valid());
    EXPECT_FALSE(m_device->accepts_coordinate(WAPL_COORDINATE(20, 0, -1, 0)));
}

// A bank sits at its first I/O block's origin with no third coordinate, and
// KVS10 puts two banks at (0, 0): their element tells them apart; without
// one, a look-up means the grid's own block and never finds a bank.
TEST(WaplDevice, BlocksThatShareACoordinateAreFoundByTheirElement)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance("KVS10");
    // The die object is shared by the process, so its place data may be there already from an
    // earlier test; load runs only when it is not. The data has to be present before the device is
    // read against this die.
    ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
    // This device is owned by the test and separate from the one get_device returns. Its
    // description names just four kinds of block, with short type names, so the expected instance
    // names below do not depend on the installed description.
    const std::unique_ptr<WAPL_DEVICE> device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(R"({"format": 1,
      "part": "KVS10",
      "blocks": [{"element": 162, "type": "io"}, {"element": 1393, "type": "lvds_bank"},
                 {"element": 1326, "type": "sdm_bank"}, {"element": 226, "type": "lab"}],
      "types": [{"name": "io"}, {"name": "lvds_bank", "children": [{"name": "io", "type": "io", "count": 8}]},
                {"name": "sdm_bank"}, {"name": "lab"}]})", "banks"), *die);
    const WAPL_TREE& tree = device->get_tree();
    struct CASE {
        int x, y, z, element;
        const char* name; // null: no instance
    };
    // The rows at (0, 0, -1) differ only in element: 1393 and 1326 each find their bank, and -1
    // finds nothing. Element 1393 with z 0 fails because the bank has no z. The last row asks for
    // 0x10000 + 1393 = 66929, whose low 16 bits are 1393, so a look-up that cut the element to 16
    // bits would wrongly find the LVDS bank.
    const CASE cases[] = {
        {0, 0, -1, 1393, "lvds_bank_x0_y0"}, {0, 0, -1, 1326, "sdm_bank_x0_y0"}, {0, 0, -1, -1, nullptr},
        {0, 0, 0, -1, "io_x0_y0_z0"},         {0, 0, 0, 162, "io_x0_y0_z0"},       {0, 0, 0, 1393, nullptr},
        {4, 3, -1, -1, "lab_x4_y3"},          {4, 3, -1, 226, "lab_x4_y3"},        {4, 3, -1, 1393, nullptr},
        {0, 4, -1, 1393, "lvds_bank_x0_y4"},  {0, 4, -1, 1326, nullptr},           {0, 0, -1, 0x10000 + 1393, nullptr},
    };
    for (const CASE& c : cases) {
        const int id = device->get_instance_id(WAPL_COORDINATE(c.x, c.y, c.z, 0, c.element));
        const std::string where = std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) + " " +
                                  std::to_string(c.element);
        // Rows that expect no instance end here, so the name and coordinate look-ups below run
        // only with a valid id.
        if (c.name == nullptr) {
            EXPECT_EQ(id, WAPL_TREE::INVALID) << where;
            continue;
        }
        ASSERT_NE(id, WAPL_TREE::INVALID) << where;
        EXPECT_STREQ(tree.get_name(id).cname(), c.name) << where;
        // The coordinate of an instance names its element: it finds the
        // instance again.
        const WAPL_COORDINATE back = device->get_coordinate(id);
        // The whole coordinate goes back in, element included. Without the element, the two banks
        // at (0, 0) could not find themselves again.
        EXPECT_EQ(device->get_instance_id(back), id) << where;
    }
    // One child entry with a count of 8 is expanded into eight child instances, not kept as a
    // single one.
    EXPECT_EQ(tree.get_children(tree.get_id("lvds_bank_x0_y0", false)).size(), 8u);
}

// MDS20's clock-control blocks take the names the description gives, in
// block order, instead of names made from their place; a look-up by place
// and element finds them, and each holds its four clock buffers.
TEST(WaplDevice, GivenNamesNameTheTopLevelInstancesInBlockOrder)
{
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("MDS20");
    ASSERT_NE(device, nullptr);
    const WAPL_TREE& tree = device->get_tree();
    const struct {
        int y;
        const char* name;
    } cases[] = {{0, "cc_dcm_io_m_1_nomz5_r15_c38"}, {5, "cc_dcm_io_m_1_nomz5_r69_c38"}};
    // The r and c numbers in these names do not follow the coordinate: y 0 goes with r15 and y 5
    // with r69. A name made from the place would end in x8_y0_z2, so a match shows that the given
    // name was used, and the two rows together show that names went to the right blocks.
    for (const auto& c : cases) {
        const int id = device->get_instance_id(WAPL_COORDINATE(8, c.y, 2, 0, 2310));
        ASSERT_NE(id, WAPL_TREE::INVALID) << c.name;
        EXPECT_STREQ(tree.get_name(id).cname(), c.name);
        EXPECT_STREQ(tree.get_type(id).cname(), "cc_dcm_io_m_1_nomz5");
        EXPECT_EQ(tree.get_id(c.name, false), id);
        // These blocks are the grid's own at their place, unlike the banks, so leaving the element
        // out as -1 finds them too.
        EXPECT_EQ(device->get_instance_id(WAPL_COORDINATE(8, c.y, 2, 0, -1)), id);
        std::vector<std::string> children;
        // Collected as strings so that one comparison covers the number, the names and the order
        // of the children.
        for (int child : tree.get_children(id)) children.emplace_back(tree.get_name(child).cname());
        EXPECT_EQ(children, (std::vector<std::string>{"clkbuf_0", "clkbuf_1", "clkbuf_2", "clkbuf_3"})) << c.name;
    }
}

TEST_F(Wapl, PathsNamesAndTopInstancesAgree)
{
    const WAPL_TREE& tree = m_device->get_tree();
    // With true as the last argument a missing path throws, with false it returns INVALID. True is
    // used here since the rest of the test needs this instance.
    const int lab = tree.get_id("la_lab_x4_y3", true);
    const int alm = tree.get_child(lab, sym("alm_7"));
    ASSERT_NE(alm, WAPL_TREE::INVALID);
    // A path starts at the top-level instance and leaves the root out, which is why the empty path
    // below means ROOT.
    EXPECT_EQ(tree.get_path(alm), (std::vector<BLIX>{sym("la_lab_x4_y3"), sym("alm_7")}));
    EXPECT_EQ(tree.get_id(tree.get_path(alm), true), alm);
    EXPECT_EQ(tree.get_id("la_lab_x4_y3/alm_7", false), alm);
    EXPECT_EQ(tree.get_id(std::vector<BLIX>{}, true), WAPL_TREE::ROOT);
    EXPECT_EQ(m_device->get_top_instance_index(alm), lab);
    // The root lies above the top-level instances and so belongs to none of them.
    EXPECT_EQ(m_device->get_top_instance_index(WAPL_TREE::ROOT), WAPL_TREE::INVALID);
    // The parent exists and only the last step fails. A la_lab has ten children and their numbers
    // start at alm_0, so alm_10 is just past the end.
    EXPECT_EQ(tree.get_id("la_lab_x4_y3/alm_10", false), WAPL_TREE::INVALID);
    EXPECT_EQ(tree.get_id("no/such/path/anywhere", false), WAPL_TREE::INVALID);
    EXPECT_THROW(tree.get_id("la_lab_x4_y3/alm_99", true), MSG_INTERNAL_ERROR_EXCEPTION);

    const WAPL_INSTANCE instance = m_chip->get_instance(alm);
    EXPECT_EQ(instance.get_path_str(), "la_lab_x4_y3/alm_7");
    // The two numbers are the first and last path step to print, counted from 0 and both included:
    // 1, 1 gives just alm_7 and 0, 0 just la_lab_x4_y3. The separator does not appear when only
    // one step is printed.
    EXPECT_EQ(instance.get_path_str(".", 1, 1), "alm_7");
    EXPECT_EQ(instance.get_path_str("/", 0, 0), "la_lab_x4_y3");
    EXPECT_EQ(instance.get_parent().get_id(), lab);
    EXPECT_TRUE(m_chip->get_instance(lab).has_child_instance(sym("alm_0")));
    EXPECT_STREQ(m_device->get_intent_instance(alm).get_type().cname(), "alm");
    EXPECT_EQ(m_device->get_intent_instance(WAPL_TREE::INVALID).get_device(), nullptr);
    // The number of nodes is used as an id that no node has; the chip answers with an invalid
    // instance instead of failing.
    EXPECT_FALSE(m_chip->get_instance(tree.get_num_nodes()).is_valid());
}

TEST_F(Wapl, AttributeSettingsAndValidation)
{
    const WAPL_INSTANCE lab = at(1, 1, -1);
    const WAPL_INSTANCE alm = lab.get_child_instance(sym("alm_0"));
    lab.set_symbol(sym("clk_sel"), sym("CLK2"));
    EXPECT_EQ(lab.get_symbol(sym("clk_sel")), sym("CLK2"));
    // An attribute has to be both defined and set. clk_sel passes, sync_clr is defined but not set
    // yet, and the direct query refuses clk_sel because it looks only at the other kind of
    // attribute.
    EXPECT_TRUE(lab.custom_attr_exists_and_set(sym("clk_sel")));
    EXPECT_FALSE(lab.custom_attr_exists_and_set(sym("sync_clr"))) << "defined, not set";
    EXPECT_FALSE(lab.direct_attr_exists_and_set(sym("clk_sel"))) << "a custom attribute";
    alm.set_bitvec(sym("lut_mask"), bits("0110100110010110011010011001011001101001100101100110100110010110"));
    EXPECT_TRUE(alm.direct_attr_exists_and_set(sym("lut_mask")));
    EXPECT_EQ(alm.get_bitvec(sym("lut_mask"))->size(), 64u);
    EXPECT_TRUE(lab.validate());
    EXPECT_TRUE(alm.validate());

    // Each broken setting makes its instance invalid.
    struct CASE {
        const char* what;
        std::function<void(const WAPL_INSTANCE&)> set;
    };
    // The setters take these values without complaint and only validate reports them, so code that
    // sets attributes has to call validate to learn of a mistake. The last case goes through the
    // chip's RPI record, not an attribute, and is still found by validate on the instance.
    const CASE broken[] = {
        {"illegal value", [](const WAPL_INSTANCE& i) { i.set_symbol(sym("clk_sel"), sym("CLK9")); }},
        {"undefined attribute", [](const WAPL_INSTANCE& i) { i.set_symbol(sym("no_such"), sym("ON")); }},
        {"short bit vector", [](const WAPL_INSTANCE& i) { i.set_bitvec(sym("lab_line_inv"), bits("101")); }},
        {"bits on a custom attribute", [](const WAPL_INSTANCE& i) { i.set_bitvec(sym("sync_clr"), bits("1")); }},
        {"unknown RPI bit", [this](const WAPL_INSTANCE& i) { m_chip->get_rpi(i.get_id()).set_rpi_bit(10, true, false); }},
    };
    for (const CASE& c : broken) {
        const WAPL_INSTANCE victim = at(9, 2, -1);
        // All cases use the same lab, so it is cleared first. The validate that follows proves it
        // is valid before the setting, which leaves the one broken setting as the cause of the
        // failure.
        m_chip->reset(victim);
        ASSERT_TRUE(victim.validate());
        c.set(victim);
        EXPECT_FALSE(victim.validate()) << c.what;
    }
}

TEST_F(Wapl, SettingIfValidAndMissingAndProceduralDefaults)
{
    const WAPL_INSTANCE lab = at(4, 5, -1);
    struct CASE {
        const char* attribute;
        const char* value;
        bool stored;
    };
    // The rows build on each other, so their order matters. The first two must store nothing, the
    // third stores USED, and the fourth is refused with clk_en already set; the check after the
    // loop finds USED still there.
    const CASE cases[] = {{"clk_en", "UNUSED", false}, {"no_such", "ON", false}, {"clk_en", "USED", true},
                          {"clk_en", "ALWAYS", false}};
    for (const CASE& c : cases) {
        EXPECT_EQ(lab.set_symbol_if_valid_and_missing(sym(c.attribute), sym(c.value)), c.stored) << c.attribute << "=" << c.value;
    }
    EXPECT_EQ(lab.get_symbol(sym("clk_en")), sym("USED"));

    // Set before the defaults are propagated, so that a default written over an existing value
    // would show up as a change from CLK1.
    lab.set_symbol(sym("clk_sel"), sym("CLK1"));
    lab.propagate_procedural_attributes();
    EXPECT_EQ(lab.get_symbol(sym("clk_sel")), sym("CLK1")) << "a set value stays";
    EXPECT_EQ(lab.get_symbol(sym("sync_clr")), sym("OFF")) << "a procedural default fills in";
    // Reading an attribute that is not defined gives a null symbol, not an error.
    EXPECT_TRUE(lab.get_symbol(sym("no_such")).is_null());
    for (const WAPL_INSTANCE& child : lab.get_children()) {
        EXPECT_TRUE(child.get_symbol(sym("ff_mode")).is_null()) << "children are not touched";
    }
}

TEST_F(Wapl, RpiBitsByNameAndReset)
{
    const WAPL_INSTANCE m20k = at(8, 2, 0);
    const int bit = m_device->get_rpi_bit(m20k.get_id(), sym("datain_2"));
    ASSERT_EQ(bit, 2);
    EXPECT_EQ(m_device->get_rpi_bit_name(m20k.get_id(), bit), sym("datain_2"));
    // Bit names belong to the instance's type: lab_line_0 is not one of an m20k's bits, and the
    // answer is -1.
    EXPECT_EQ(m_device->get_rpi_bit(m20k.get_id(), sym("lab_line_0")), -1);

    WAPL_RPI& rpi = m_chip->get_rpi(m20k.get_id());
    EXPECT_FALSE(rpi.has_rpi_setting(bit));
    // The second argument is the value and the third protects a value already there. Traced on bit
    // 2: true, false sets it to 1; false, true leaves it at 1; false, false overwrites it with 0.
    rpi.set_rpi_bit(bit, true, false);
    rpi.set_rpi_bit(bit, false, true); // kept: the bit has a value
    EXPECT_TRUE(rpi.has_rpi_setting(bit));
    EXPECT_TRUE(rpi.get_rpi_bit(bit));
    rpi.set_rpi_bit(bit, false, false);
    EXPECT_FALSE(rpi.get_rpi_bit(bit));
    EXPECT_TRUE(m20k.validate());

    // Settings below an instance count for its top level; reset clears them.
    const WAPL_INSTANCE io = at(0, 6, 1);
    io.get_child_instance(sym("obuf")).set_symbol(sym("rpi_sel"), sym("INV"));
    // The m20k is listed for its RPI bit alone and the io for an attribute on its obuf child. The
    // order is by id, not by time of setting: the m20k was set first but comes second.
    EXPECT_EQ(m_chip->get_top_level_instance_ids(), (std::vector<int>{io.get_id(), m20k.get_id()})) << "ascending";
    // Resetting the top-level instance also clears the settings of its children, and leaves the
    // m20k's alone.
    m_chip->reset(io);
    EXPECT_TRUE(io.get_child_instance(sym("obuf")).get_symbol(sym("rpi_sel")).is_null());
    EXPECT_EQ(m_chip->get_top_level_instance_ids(), std::vector<int>{m20k.get_id()});

    // A sparse chip of the device starts empty and stays apart.
    std::unique_ptr<WAPL_CHIP> sparse = WAPL_CHIP::create_sparse_chip(m_device, 2);
    EXPECT_TRUE(sparse->is_sparse());
    // The fixture's chip holds a setting for this m20k, yet find_rpi returns null here, so
    // settings belong to a chip and not to the device they share.
    EXPECT_EQ(sparse->find_rpi(m20k.get_id()), nullptr);
    EXPECT_TRUE(sparse->get_top_level_instance_ids().empty());
}

TEST(WaplManager, ChipsByLayerAndTheInstalledBundle)
{
    const WAPL_DEVICE* device = WAPL_DEVICE::get_device("MDS20");
    ASSERT_NE(device, nullptr);
    WAPL_DB_MANAGER* manager = WAPL_DB_MANAGER::create_instance("test_instance");
    EXPECT_EQ(WAPL_DB_MANAGER::get_or_create_instance(), manager);
    WAPL_CHIP* base = manager->create_chip(device);
    WAPL_CHIP* second = manager->create_chip(device);
    WAPL_CHIP* third = manager->create_chip(device);
    EXPECT_EQ(base->get_layer(), 0);
    EXPECT_EQ(third->get_layer(), 2);
    EXPECT_EQ(manager->get_chip(1), second);
    // Takes layers 1 and 2 away, so the pointers second and third must not be used from here on.
    // Layer 0 keeps its chip at the same address, as the later comparison with base checks.
    manager->delete_chips_for_layer_and_above(1);
    EXPECT_EQ(manager->get_num_chips(), 1);
    EXPECT_EQ(manager->get_chip(1), nullptr);
    EXPECT_EQ(manager->get_chip(2), nullptr);
    // Layers outside the range in use, below zero or far above it, give null like an emptied one.
    EXPECT_EQ(manager->get_chip(-1), nullptr);
    EXPECT_EQ(manager->get_chip(1 << 20), nullptr);
    EXPECT_EQ(manager->create_chip(device)->get_layer(), 1) << "the lowest free layer";
    EXPECT_EQ(manager->get_chip(0), base);

    // The bundle refers to the manager's chip by plain pointer. It is therefore destroyed before
    // the manager at the end of the test, so that the installed bundle does not outlive its chip.
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(base));
    ASSERT_NE(WAPL_BUNDLE_SINGLETON::get_bundle(), nullptr);
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle()->get_device(), device);
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle()->get_chip(), base);
    EXPECT_STREQ(base->get_instance(WAPL_COORDINATE(0, 0, 0, -1)).get_type().cname(), "io_cell");
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle(), nullptr);
    WAPL_DB_MANAGER::destroy_instance();
    EXPECT_EQ(WAPL_DB_MANAGER::get_instance(), nullptr);
}

TEST(WaplDescription, BrokenDescriptionIsAUserErrorWithFileAndLine)
{
    MOLP_DIE_INFO die("KVS10");
    ASSERT_TRUE(die.load(MOLP_DIE_DATA_PLACE, ""));
    std::ifstream in(molp_description_path("KVS10", ".wapl.json"));
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto line_of = [&good](const std::string& fragment) {
        return 1 + static_cast<int>(std::count(good.begin(), good.begin() + static_cast<long>(good.find(fragment)), '\n'));
    };
    struct CASE {
        std::string from, to;
        int line;
        std::string reason;
    };
    // Each row makes one edit and names the line to be reported, which need not be the edited one:
    // the unknown type io_inbuf is reported at the line of io48tilelvds_io, the type that holds
    // the child. 65536 is the first element number past the limit. The given name la_lab_x1_y0
    // clashes with a name made from a block's place, so given and made names share one set.
    const CASE cases[] = {
        {"\"type\": \"io_ibuf\",", "\"type\": \"io_inbuf\",", line_of("{\"name\": \"io48tilelvds_io\","), "no type \"io_inbuf\""},
        {"\"element\": 646}", "\"element\": 65536}", line_of("\"element\": 646}"), "outside 0..65535"},
        {"\"default\": \"SINGLE_PORT\"", "\"default\": \"DUAL\"", line_of("\"default\": \"SINGLE_PORT\""), "not one of the values"},
        {"{\"name\": \"lut_mask\", \"width\": 64}", "{\"name\": \"lut_mask\", \"width\": 64, \"values\": [\"A\"]}",
         line_of("{\"name\": \"lut_mask\""), "either \"values\" or \"width\""},
        {"{\"element\": 262, \"type\": \"m20k\"}", "{\"element\": 262, \"type\": \"m2k\"}", line_of("{\"element\": 262"), "no type"},
        // Given instance names: one per block, none twice, no path.
        {"\"type\": \"m20k\"}", "\"type\": \"m20k\", \"names\": [\"ram_a\"]}", line_of("{\"element\": 262"),
         "more blocks of this kind than names"},
        {"\"type\": \"io48tilelvds_bank_sdm\"}", "\"type\": \"io48tilelvds_bank_sdm\", \"names\": [\"sdm\", \"sdm2\"]}",
         line_of("{\"element\": 1326"), "fewer blocks of this kind than names"},
        {"\"type\": \"io48tilelvds_bank_sdm\"}", "\"type\": \"io48tilelvds_bank_sdm\", \"names\": [\"la_lab_x1_y0\"]}",
         line_of("{\"element\": 1326"), "a second top-level instance named \"la_lab_x1_y0\""},
        {"\"type\": \"io48tilelvds_bank_sdm\"}", "\"type\": \"io48tilelvds_bank_sdm\", \"names\": [\"sdm/bank\"]}",
         line_of("{\"element\": 1326"), "without \"/\""},
    };
    for (const CASE& c : cases) {
        std::string text = good;
        // Changes the first occurrence only, in a fresh copy, so edits do not add up. If the
        // installed description no longer contains the text, replace throws std::out_of_range
        // outside the try block, and the test fails instead of checking an unbroken file.
        text.replace(text.find(c.from), c.from.size(), c.to);
        MSG_CAPTURE capture;
        try {
            WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(text, "broken.wapl.json"), die);
            // Reached only when the broken text was read without an error. The failure is not
            // fatal, so the remaining cases still run.
            ADD_FAILURE() << c.reason << ": accepted";
        } catch (const DEV_DESCRIPTION_ERROR& error) {
            EXPECT_EQ(error.line(), c.line) << c.reason;
            EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.what();
            molp_post_description_error(error);
            // The capture is new for each case, so the count covers this case only. Exactly one
            // message also shows that read posts nothing itself and leaves that to the caller that
            // catches the error. The check is fatal because the next line reads the first message.
            ASSERT_EQ(capture.messages.size(), 1u);
            EXPECT_NE(capture.messages[0].text.find("broken.wapl.json, line " + std::to_string(c.line)), std::string::npos);
        }
    }
}

TEST(WaplBundle, AnEmptyChipOfTheCurrentPartStandsInForAMissingBundle)
{
    // Clears what an earlier test may have left behind, since both the bundle and the current
    // device outlive a test.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    YUST_UTILITY::reset_for_test();
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle(), nullptr) << "no current device";

    DEV_PART_MANAGER parts;
    ASSERT_TRUE(YUST_UTILITY::create_device(parts.find_part("KVS10")));
    WAPL_BUNDLE* stand_in = WAPL_BUNDLE_SINGLETON::get_bundle();
    ASSERT_NE(stand_in, nullptr);
    ASSERT_NE(stand_in->get_chip(), nullptr);
    EXPECT_EQ(stand_in->get_device(), WAPL_DEVICE::get_device("KVS10"));
    EXPECT_TRUE(stand_in->get_chip()->get_top_level_instance_ids().empty());
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle(), stand_in) << "kept while the part stays";

    // Another part gets a chip of its own.
    ASSERT_TRUE(YUST_UTILITY::create_device(parts.find_part("MDS20")));
    ASSERT_NE(WAPL_BUNDLE_SINGLETON::get_bundle(), nullptr);
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle()->get_device(), WAPL_DEVICE::get_device("MDS20"));

    // A compile that runs without a bundle gets none.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    CMP_FACADE facade("p", ".", "p");
    // Only the address of a local object is handed over, so the facade is set back to null before
    // it goes out of scope.
    ZOF_FACADE_UTIL::get_instance()->set_facade(&facade);
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle(), nullptr);
    ZOF_FACADE_UTIL::get_instance()->set_facade(nullptr);

    // A bundle a caller installs is never replaced.
    auto chip = WAPL_CHIP::create_sparse_chip(WAPL_DEVICE::get_device("KVS10"), 0);
    WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
    EXPECT_EQ(WAPL_BUNDLE_SINGLETON::get_bundle()->get_chip(), chip.get());
    // The bundle holds a plain pointer to the chip, so it goes first; the chip is freed when the
    // test returns.
    WAPL_BUNDLE_SINGLETON::destroy_instance();
    YUST_UTILITY::reset_for_test();
}

} // namespace
