// Queries against a loaded device: pads and their typed data, I/O standard
// descriptors, banks, the package and the basic information.
#include "dev_test_support.h"

#include <memory>

// Loads the shipped parts KVS10 and MDS20 anew for each test and compares their answers with
// literal values from the descriptions. Most lookups come in pairs: a validity query tells whether
// an item is stated at all, and the getter returns its value or a neutral fallback. The tests also
// follow ids from one table to another, from a pad to its pin and bank and from a pin back to its
// pads. A change to the shipped descriptions can therefore require new numbers here.
class DeviceTest : public DEV_TEST {
protected:
    // The base SetUp runs first. The manager is local and ends with this method, while the devices
    // live on in the fixture. A failed assertion here keeps the test body from running, so the
    // tests use both pointers without checking them.
    void SetUp() override
    {
        DEV_TEST::SetUp();
        DEV_PART_MANAGER parts;
        m_kvs = parts.load_device(parts.find_part("KVS10"));
        m_mds = parts.load_device(parts.find_part("MDS20"));
        ASSERT_NE(m_kvs, nullptr);
        ASSERT_NE(m_mds, nullptr);
    }
    // Searches KVS10 only; pads of MDS20 are looked up through m_mds directly. It returns the
    // device's own object and not a copy, so its address can be compared with what get_pad gives.
    const DEV_PAD& pad(const std::string& name) const
    {
        const DEV_PAD* p = m_kvs->get_pad_info()->get_pad_by_name(name);
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }

    std::unique_ptr<DEV_DEVICE> m_kvs;
    std::unique_ptr<DEV_DEVICE> m_mds;
};

namespace {

// Each row checks validity and value together, because a fallback can look like real data.
// LVDS_POSITIVE on IO_2A_1 is stated as false (valid, "0"), whereas DQS on IO_2A_0 is not stated
// (invalid, also "0"). The fallbacks are false, -1 and the empty string.
TEST_F(DeviceTest, PadDataWithValidity)
{
    enum KIND { B, I, S };
    struct CASE {
        const char* pad;
        KIND kind;
        // A plain int, since the three kinds number their items separately; the kind decides which
        // family of getters the number is passed to.
        int item;
        bool valid;
        std::string value; // "1"/"0" for booleans, decimal for integers
    } cases[] = {
        {"IO_2A_0", B, DEV_PAD_BOOL_VREF, false, "0"}, // VREF is a package pin
        {"IO_2A_0", B, DEV_PAD_BOOL_DQS, false, "0"},
        {"IO_2A_1", B, DEV_PAD_BOOL_DQS, true, "1"},
        {"IO_2A_1", B, DEV_PAD_BOOL_LVDS_POSITIVE, true, "0"},
        {"IO_2A_0", B, DEV_PAD_BOOL_LEFT, true, "1"},
        {"IO_2A_0", B, DEV_PAD_BOOL_RIGHT, true, "0"},
        {"IO_2A_0", B, DEV_PAD_BOOL_SPLIT_LVDS_INPUT, true, "1"},
        {"IO_2A_0", B, DEV_PAD_BOOL_LVDS_INPUT, false, "0"},
        {"IO_2B_7", B, DEV_PAD_BOOL_IS_BONDED, true, "0"},
        {"IO_2A_0", I, DEV_PAD_INT_IO_BANK_ID, true, "0"},
        {"IO_3B_1", I, DEV_PAD_INT_IO_BANK_ID, true, "3"},
        {"IO_2A_0", I, DEV_PAD_INT_PIN_ID, true, "0"},
        {"IO_3A_0", I, DEV_PAD_INT_PIN_ID, true, "15"},
        {"IO_2B_7", I, DEV_PAD_INT_PIN_ID, false, "-1"},
        {"IO_2A_0", I, DEV_PAD_INT_ELEMENT_GLOBAL_ID, false, "-1"},
        {"IO_3A_1", I, DEV_PAD_INT_IO_DECODER_NUMBER, true, "8"},
        {"IO_3B_0", S, DEV_PAD_STRING_IO_CATEGORY, true, "3V"},
        {"IO_2A_0", S, DEV_PAD_STRING_IO_CATEGORY, false, ""},
        {"IO_2A_0", S, DEV_PAD_STRING_IC_IO_BLOCK_CELL_NAME, true, "io48tilelvds"},
        {"IO_3B_0", S, DEV_PAD_STRING_NAME, true, "IO_3B_0"},
    };
    for (const CASE& c : cases) {
        const DEV_PAD& p = pad(c.pad);
        std::string label = std::string(c.pad) + " item " + std::to_string(c.item);
        switch (c.kind) {
        case B:
            EXPECT_EQ(p.is_valid_bool_enum(c.item), c.valid) << label;
            // Booleans and integers are turned into text so that one column of the table can serve
            // all three kinds.
            EXPECT_EQ(p.get_bool_data(c.item) ? "1" : "0", c.value) << label;
            break;
        case I:
            EXPECT_EQ(p.is_valid_int_enum(c.item), c.valid) << label;
            EXPECT_EQ(std::to_string(p.get_int_data(c.item)), c.value) << label;
            break;
        case S:
            EXPECT_EQ(p.is_valid_string_enum(c.item), c.valid) << label;
            EXPECT_EQ(p.get_string_data(c.item), c.value) << label;
            break;
        }
    }
    EXPECT_EQ(pad("IO_3A_1").get_location(), DEV_LOCATION(11, 0, DEV_LOCATION_SUB_LOC, 1));
    // Pad ids and pin ids are separate numberings: this pad has id 16 but pin id 15 in the table
    // above. IO_2B_7, which is not bonded, has a pad but no pin.
    EXPECT_EQ(m_kvs->get_pad_info()->get_pad(16), &pad("IO_3A_0"));
    // The device has 58 pads with ids 0 to 57, so 58 is the first id past the end and gives null.
    EXPECT_EQ(m_kvs->get_pad_info()->get_pad(58), nullptr);
    EXPECT_EQ(m_kvs->get_pad_info()->get_pad_by_name("IO_9Z_0"), nullptr);
}

TEST_F(DeviceTest, BanksAndIoStandardDescriptors)
{
    const DEV_PAD_INFO* info = m_kvs->get_pad_info();
    EXPECT_EQ(info->get_number_of_pads(), 58u);
    ASSERT_TRUE(info->is_valid_int_enum(DEV_PAD_INFO_INT_IO_BANK_COUNT));
    // Bank ids are positions in the name list below, 0 to 6. Id 3 is therefore 3B, matching the
    // bank id of IO_3B_1, and id 7 gives null.
    EXPECT_EQ(info->get_int_data(DEV_PAD_INFO_INT_IO_BANK_COUNT), 7);
    EXPECT_EQ(info->get_vec_string_data(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES),
              (std::vector<std::string>{"2A", "2B", "3A", "3B", "SDM", "1C", "3C"}));
    EXPECT_TRUE(info->get_io_bank(3)->supports_vccio(DEV_VOLTAGE_3_0V));
    EXPECT_FALSE(info->get_io_bank(0)->supports_vccio(DEV_VOLTAGE_3_0V));
    EXPECT_EQ(info->get_io_bank(7), nullptr);

    // Pads take their bank's descriptors; the 3 V bank has its own variant
    // of the 1.8 V standard, which is not the standard's default.
    const DEV_IO_STANDARD_DESC* general = info->get_default_desc_for_io_standard(DEV_IO_STANDARD_LVCMOS_1_8V);
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->get_name(), "LVCMOS_1_8V");
    // Compares addresses: the pad must share the descriptor object that the device lists as
    // default, not hold an equal copy.
    EXPECT_EQ(pad("IO_2A_0").get_io_standard_desc_by_enum(DEV_IO_STANDARD_LVCMOS_1_8V), general);
    const DEV_IO_STANDARD_DESC* variant = pad("IO_3B_0").get_io_standard_desc_by_enum(DEV_IO_STANDARD_LVCMOS_1_8V);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(variant->get_name(), "LVCMOS_1_8V_3V_BANK");
    EXPECT_FALSE(variant->is_default());
    // Null means the pad's bank does not offer the standard, although the device has LVDS
    // elsewhere.
    EXPECT_EQ(pad("IO_3B_0").get_io_standard_desc_by_enum(DEV_IO_STANDARD_LVDS), nullptr);
    EXPECT_EQ(pad("IO_2A_0").get_io_standard_descs().size(), 6u);
    EXPECT_EQ(info->get_default_desc_for_io_standard(DEV_IO_STANDARD_LVTTL_3_3V), nullptr);
    // Counts descriptors over the whole device, variants included, so it is larger than the 6 that
    // a single pad offers.
    EXPECT_EQ(info->get_io_standard_descs().size(), 13u);

    EXPECT_EQ(general->get_voltage_enum(), DEV_VOLTAGE_1_8V);
    EXPECT_EQ(general->get_current_set().size(), 6u);
    EXPECT_EQ(general->get_current_set().front(), DEV_CURRENT_STRENGTH_2MA);
    // The default strength is an item of its own and not the first entry of the set, which is 2
    // mA.
    EXPECT_EQ(general->get_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT), DEV_CURRENT_STRENGTH_12MA);
    EXPECT_EQ(general->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT), DEV_OCT_IMPEDANCE_MATCHING_OFF);
    // The comparison covers the order of rows and columns. The rows are expected in the order 3,
    // 1, 2, so sorting them would fail here.
    EXPECT_EQ(general->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SUPPLY_VOLTAGES),
              (DEV_INT_ROWS{{3, 1800, 1710, 1890}, {1, 1710, 1800, 1890}, {2, 1710, 1800, 1890}}));
    EXPECT_EQ(general->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH).size(),
              general->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH).size());
    // The value is kept as text, so the spelling has to match and not just the number.
    EXPECT_EQ(general->get_string_data(DEV_IO_STANDARD_DESC_STRING_NEAR_C), "1e-12");
    EXPECT_FALSE(general->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_VOD));

    const DEV_IO_STANDARD_DESC* lvds = info->get_default_desc_for_io_standard(DEV_IO_STANDARD_LVDS);
    const DEV_IO_STANDARD_DESC* diff = info->get_default_desc_for_io_standard(DEV_IO_STANDARD_DIFF_SSTL_15);
    const DEV_IO_STANDARD_DESC* sstl = info->get_default_desc_for_io_standard(DEV_IO_STANDARD_SSTL_15);
    ASSERT_TRUE(lvds && diff && sstl);
    EXPECT_TRUE(lvds->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL));
    EXPECT_TRUE(diff->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL));
    // A false value alone cannot tell "stated as false" from "not stated", so validity is checked
    // as well. DIFF_SSTL_15 states that it is not true differential; SSTL_15 states that it is not
    // differential and leaves the true differential item out.
    EXPECT_TRUE(diff->is_valid_bool_enum(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL));
    EXPECT_FALSE(diff->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL));
    EXPECT_TRUE(sstl->is_valid_bool_enum(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL));
    EXPECT_FALSE(sstl->get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL));
    EXPECT_FALSE(sstl->is_valid_bool_enum(DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL));
    // The reference is given as an enum value for half of VCCIO, not as a fixed voltage.
    EXPECT_EQ(sstl->get_int_data(DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE), DEV_VOLTAGE_HALF_VCCIO);
    EXPECT_EQ(lvds->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_VOD), (DEV_INT_ROWS{{2, 0, 1, 3}}));
    // A standard without selectable strengths gives an empty set, so callers must not take front()
    // unchecked.
    EXPECT_TRUE(lvds->get_current_set().empty());
}

TEST_F(DeviceTest, PackagePinsAndParasitics)
{
    const DEV_PKG_INFO* pkg = m_kvs->get_pkg_info();
    EXPECT_EQ(pkg->get_number_of_pins(), 75u); // 61 in the package, 14 after them
    unsigned int h2 = pkg->get_pin_id_by_string("H2");
    // Pin id 15 is the one IO_3A_0 reports, and the pin leads back to pad 16, so the two
    // directions agree.
    EXPECT_EQ(h2, 15u);
    EXPECT_EQ(pkg->get_list_of_pad_ids(h2), std::vector<unsigned int>{16});
    EXPECT_EQ(pkg->get_pin_name(h2), "H2");
    // An unknown name gives the illegal id, and the next two queries accept that id and answer
    // "nothing" instead of failing.
    EXPECT_EQ(pkg->get_pin_id_by_string("Z9"), DEV_ILLEGAL_PIN_ID);
    EXPECT_TRUE(pkg->get_list_of_pad_ids(DEV_ILLEGAL_PIN_ID).empty());
    EXPECT_FALSE(pkg->is_valid_pin_int_enum(DEV_ILLEGAL_PIN_ID, DEV_PIN_INT_IO_BANK_ID));

    unsigned int vccio = pkg->get_pin_id_by_string("H4");
    EXPECT_TRUE(pkg->get_pin_bool_data(vccio, DEV_PIN_BOOL_IS_VCCIO));
    // A supply pin carries a list of bank ids, whereas the I/O pin H2 below carries a single one.
    // Id 0 is bank 2A, in agreement with the type name VCCIO2A.
    EXPECT_EQ(pkg->get_pin_vec_int_data(vccio, DEV_PIN_VEC_INT_IO_BANK_IDS), std::vector<int>{0});
    EXPECT_EQ(pkg->get_pin_int_data(vccio, DEV_PIN_INT_SUPPLY_TYPE), DEV_POWER_SUPPLY_VCCIO);
    EXPECT_EQ(pkg->get_pin_string_data(vccio, DEV_PIN_STRING_TYPE_NAME), "VCCIO2A");
    EXPECT_FALSE(pkg->is_valid_pin_int_enum(h2, DEV_PIN_INT_SUPPLY_TYPE));
    EXPECT_EQ(pkg->get_pin_int_data(h2, DEV_PIN_INT_IO_BANK_ID), 2);

    ASSERT_NE(pkg->get_parasitic(), nullptr);
    double delay = 0.0;
    EXPECT_TRUE(pkg->get_parasitic_value("TRACE_D", "A1", "", "", &delay));
    EXPECT_DOUBLE_EQ(delay, 1e-10);
    // The return value tells whether an entry exists. H4 has none, and in the next check an extra
    // argument that matches no entry also gives false.
    EXPECT_FALSE(pkg->get_parasitic_value("TRACE_D", "H4", "", "", &delay));
    EXPECT_FALSE(pkg->get_parasitic_value("TRACE_D", "A1", "x", "", &delay));
}

TEST_F(DeviceTest, BasicInformationAndElements)
{
    const DEV_BASIC_INFO* basic = m_kvs->get_basic_info();
    EXPECT_EQ(basic->get_family_enum(), DEV_FAMILY_KORVEL);
    EXPECT_EQ(basic->get_device_enum(), 460);
    // A second manager has to give the same part number as the one that loaded the device.
    EXPECT_EQ(basic->get_part_enum(), DEV_PART_MANAGER().find_part("KVS10"));
    // This device uses sub-locations as its third dimension, so the location query finds SUB_LOC
    // and gives null for Z.
    EXPECT_EQ(basic->get_int_data(DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM), DEV_LOCATION_SUB_LOC);
    EXPECT_EQ(basic->get_int_data(DEV_BASIC_INFO_INT_SPEED_GRADE), DEV_SPEED_2);
    EXPECT_NE(basic->get_location_by_enum(DEV_LOCATION_SUB_LOC), nullptr);
    EXPECT_EQ(basic->get_location_by_enum(DEV_LOCATION_Z), nullptr);
    EXPECT_TRUE(basic->get_bool_data(DEV_BASIC_INFO_BOOL_DYNAMIC_OCT_SUPPORTED));

    const DEV_ELEMENT_DESC* lab = basic->get_element_by_enum(DEV_ELEMENT_LAB);
    ASSERT_NE(lab, nullptr);
    EXPECT_TRUE(lab->get_bool_data(DEV_ELEMENT_DESC_BOOL_IS_COMPOSITE));
    EXPECT_EQ(lab->get_string_data(DEV_ELEMENT_DESC_STRING_USER_NAME), "LAB");
    EXPECT_EQ(basic->get_element_by_enum(DEV_ELEMENT_FF)->get_int_data(DEV_ELEMENT_DESC_INT_NUM_SUB_LOCATIONS), 1);
    EXPECT_EQ(basic->get_element_by_enum(DEV_ELEMENT_MAC), nullptr);
    // Elements depend on the device: H16 is null on KVS10 but present on MDS20.
    EXPECT_EQ(basic->get_element_by_enum(DEV_ELEMENT_H16), nullptr);
    EXPECT_NE(m_mds->get_basic_info()->get_element_by_enum(DEV_ELEMENT_H16), nullptr);
    const std::vector<const DEV_ELEMENT_DESC*>& all = basic->get_element_descs();
    // Checks that the list is in ascending enum order; equal neighbours would pass.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const DEV_ELEMENT_DESC* a, const DEV_ELEMENT_DESC* b) {
        return a->get_element_enum() < b->get_element_enum();
    }));
    EXPECT_EQ(m_kvs->get_power_supply_info()->get_part(), basic->get_part_enum());

    // The other family's LVDS pads state both the LVDS items and the true
    // differential ones the generation-6 periphery reads.
    const DEV_PAD* mz = m_mds->get_pad_info()->get_pad_by_name("IO_1A_0");
    ASSERT_NE(mz, nullptr);
    EXPECT_TRUE(mz->get_bool_data(DEV_PAD_BOOL_LVDS_INPUT));
    EXPECT_TRUE(mz->get_bool_data(DEV_PAD_BOOL_SPLIT_LVDS_INPUT));
    EXPECT_TRUE(mz->get_bool_data(DEV_PAD_BOOL_SPLIT_LVDS_OUTPUT));
    const DEV_PAD* hps = m_mds->get_pad_info()->get_pad_by_name("IO_HPS_0");
    ASSERT_NE(hps, nullptr);
    EXPECT_TRUE(hps->get_bool_data(DEV_PAD_BOOL_HPS));
    EXPECT_EQ(hps->get_string_data(DEV_PAD_STRING_IO_CATEGORY), "HPS");
}

} // namespace
