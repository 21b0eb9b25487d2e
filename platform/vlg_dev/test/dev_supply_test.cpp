// Power pins, supply data and migration of the shipped parts: the facts the
// I/O code relies on hold for every part in the catalog.
#include "dev_test_support.h"

#include "vlg_dev/dev_device.h"

#include <map>
#include <set>

namespace {

using SupplyTest = DEV_TEST;

// Returns the banks a pin feeds, empty when it has no bank fact. The list is asked first because a
// pin can carry both facts: J3 of MDS20 has the list {2, 3} and the single bank 2, and reading the
// single one first would lose bank 3.
std::vector<int> dev_supply_test_pin_banks(const DEV_PKG_INFO& pkg, unsigned int pin)
{
    if (pkg.is_valid_pin_vec_int_enum(pin, DEV_PIN_VEC_INT_IO_BANK_IDS))
        return pkg.get_pin_vec_int_data(pin, DEV_PIN_VEC_INT_IO_BANK_IDS);
    if (pkg.is_valid_pin_int_enum(pin, DEV_PIN_INT_IO_BANK_ID)) return {pkg.get_pin_int_data(pin, DEV_PIN_INT_IO_BANK_ID)};
    return {};
}

// Loads each part of the catalog and checks its pads, pins and migration targets against each
// other. The part name goes into the failure messages, since one loop covers all parts.
TEST_F(SupplyTest, InvariantsOfEveryShippedPart)
{
    DEV_PART_MANAGER parts;
    // Without a lower limit an empty catalog would pass, as the loop below would check nothing.
    ASSERT_GE(parts.get_parts().size(), 4u);
    for (DEV_PART_ENUM part : parts.get_parts()) {
        std::unique_ptr<DEV_DEVICE> device = parts.load_device(part);
        ASSERT_NE(device, nullptr) << parts.get_part_name(part);
        const std::string name = device->get_part_name();
        const DEV_PAD_INFO& pads = *device->get_pad_info();
        const DEV_PKG_INFO& pkg = *device->get_pkg_info();
        const int banks = pads.get_number_of_io_banks();

        // Bank names match the bank count.
        EXPECT_EQ(pads.get_int_data(DEV_PAD_INFO_INT_IO_BANK_COUNT), banks) << name;
        EXPECT_EQ(pads.get_vec_string_data(DEV_PAD_INFO_VEC_STRING_IOBANK_NAMES).size(), static_cast<size_t>(banks))
            << name;

        // Each bank has one VCCIO supply group (the set of banks its pins
        // feed) or none; every bank-fed pin names existing banks; VREF is a
        // pin, never a pad fact.
        std::map<int, std::set<std::vector<int>>> vccio_groups;
        int vref_pins = 0;
        for (unsigned int pin = 0; pin < pkg.get_number_of_pins(); ++pin) {
            std::vector<int> fed = dev_supply_test_pin_banks(pkg, pin);
            for (int b : fed) {
                EXPECT_TRUE(b >= 0 && b < banks) << name << " pin " << pkg.get_pin_name(pin);
            }
            // A fact may be absent from a pin, so its presence is asked before its value; an
            // absent fact counts as false.
            bool vccio = pkg.is_valid_pin_bool_enum(pin, DEV_PIN_BOOL_IS_VCCIO) &&
                         pkg.get_pin_bool_data(pin, DEV_PIN_BOOL_IS_VCCIO);
            bool vref = pkg.is_valid_pin_bool_enum(pin, DEV_PIN_BOOL_IS_VREF) &&
                        pkg.get_pin_bool_data(pin, DEV_PIN_BOOL_IS_VREF);
            if (vccio || vref) {
                // A VCCIO or VREF pin without a bank would drop out of the grouping below
                // unnoticed.
                EXPECT_FALSE(fed.empty()) << name << " pin " << pkg.get_pin_name(pin);
            }
            if (vccio) {
                // The whole set goes under each of its banks: a pin feeding {2, 3} adds {2, 3} to
                // bank 2 and to bank 3. If another pin fed {3} alone, bank 3 would hold two
                // different sets and fail below.
                for (int b : fed) vccio_groups[b].insert(fed);
            }
            vref_pins += vref ? 1 : 0;
        }
        // A bank without a VCCIO pin has no entry here, which is how "or none" is allowed.
        for (auto& [bank, groups] : vccio_groups) {
            EXPECT_EQ(groups.size(), 1u) << name << " bank " << bank;
        }
        EXPECT_GT(vref_pins, 0) << name;
        for (unsigned int p = 0; p < pads.get_number_of_pads(); ++p) {
            // Tests that the fact is absent, so a pad that carries it with the value false fails
            // too.
            EXPECT_FALSE(pads.get_pad(p)->is_valid_bool_enum(DEV_PAD_BOOL_VREF)) << name << " " << pads.get_pad(p)->get_name();
        }

        // Each configuration function (a token of a pad's function text)
        // belongs to one pad; a JTAG pad has one JTAG function and each of
        // the four is there once; a positive transceiver pad names a
        // negative one of its bank.
        std::map<std::string, std::string> function_pad;
        // Counts the pads per JTAG function over the whole part, while count below looks at one
        // pad.
        std::map<int, int> jtag_functions;
        for (unsigned int p = 0; p < pads.get_number_of_pads(); ++p) {
            const DEV_PAD& pad = *pads.get_pad(p);
            // True only if the pad carries the fact and its value is true.
            auto has = [&](DEV_PAD_BOOL_DATA_ENUM item) { return pad.is_valid_bool_enum(item) && pad.get_bool_data(item); };
            if (pad.is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)) {
                std::string text = pad.get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME);
                // Splits the text at "/". The loop also runs when start equals the size, so an
                // empty text or a trailing "/" yields an empty token and fails. For "TCK" the
                // token ends at 3, start becomes 4 and the loop stops.
                for (size_t start = 0; start <= text.size();) {
                    size_t end = text.find('/', start);
                    if (end == std::string::npos) end = text.size();
                    const std::string token = text.substr(start, end - start);
                    EXPECT_FALSE(token.empty()) << name << " " << pad.get_name();
                    // An existing token is left in place by emplace, so a clash is seen in fresh
                    // and at->second still names the pad that had it first.
                    auto [at, fresh] = function_pad.emplace(token, pad.get_name());
                    EXPECT_TRUE(fresh) << name << ": " << token << " on " << at->second << " and " << pad.get_name();
                    start = end + 1;
                }
            }
            if (has(DEV_PAD_BOOL_JTAG)) {
                int count = 0;
                for (DEV_PAD_BOOL_DATA_ENUM f : {DEV_PAD_BOOL_JTAG_TCK, DEV_PAD_BOOL_JTAG_TMS, DEV_PAD_BOOL_JTAG_TDI,
                                                 DEV_PAD_BOOL_JTAG_TDO}) {
                    if (has(f)) {
                        ++count;
                        ++jtag_functions[f];
                    }
                }
                // Neither zero nor two: a pad marked as JTAG must say which one signal it is.
                EXPECT_EQ(count, 1) << name << " " << pad.get_name();
            }
            // Starts from the positive pad of a pair, for receivers and transmitters alike.
            if ((has(DEV_PAD_BOOL_HSSI_INPUT) || has(DEV_PAD_BOOL_HSSI_OUTPUT)) && has(DEV_PAD_BOOL_HSSI_POSITIVE)) {
                // The partner's number is read and its pad dereferenced next, so a missing one has
                // to end the test here.
                ASSERT_TRUE(pad.is_valid_int_enum(DEV_PAD_INT_DIFF_PARTNER_PAD_ID)) << name << " " << pad.get_name();
                const DEV_PAD* negative = pads.get_pad(static_cast<unsigned int>(pad.get_int_data(DEV_PAD_INT_DIFF_PARTNER_PAD_ID)));
                ASSERT_NE(negative, nullptr) << name << " " << pad.get_name();
                EXPECT_FALSE(negative->get_bool_data(DEV_PAD_BOOL_HSSI_POSITIVE)) << name << " " << pad.get_name();
                EXPECT_EQ(negative->get_int_data(DEV_PAD_INT_IO_BANK_ID), pad.get_int_data(DEV_PAD_INT_IO_BANK_ID))
                    << name << " " << pad.get_name();
            }
        }
        // Four entries, each with the count 1 checked below, mean that TCK, TMS, TDI and TDO each
        // sit on exactly one pad.
        EXPECT_EQ(jtag_functions.size(), 4u) << name;
        for (auto& [function, count] : jtag_functions) EXPECT_EQ(count, 1) << name << " JTAG function " << function;

        // The migration list holds the part itself, and each pin maps one to
        // one into every listed part's package.
        const DEV_MIGRATION_INFO* migration = device->get_migration_info();
        ASSERT_NE(migration, nullptr) << name;
        const std::vector<std::string>& targets = migration->get_migratable_part_names();
        EXPECT_NE(std::find(targets.begin(), targets.end(), name), targets.end()) << name;
        // Names and part numbers come from two separate lists, so a difference in length would
        // mean that one has a target the other lacks.
        ASSERT_EQ(migration->get_migratable_parts().size(), targets.size()) << name;
        for (DEV_PART_ENUM target_part : migration->get_migratable_parts()) {
            // A device of its own for the target, held by this loop only as long as its package is
            // compared.
            std::unique_ptr<DEV_DEVICE> target = parts.load_device(target_part);
            ASSERT_NE(target, nullptr) << name;
            const DEV_PKG_INFO& other = *target->get_pkg_info();
            // Made anew for each target, since pin numbers are unique only within one package.
            std::set<int> images;
            for (unsigned int pin = 0; pin < pkg.get_number_of_pins(); ++pin) {
                int image = DEV_MIGRATION_INFO::get_pin_mapping(pkg, pin, other);
                // A negative image means that the pin has no counterpart in the target, which is
                // accepted only for a non-socket migration. The pin is then skipped, as a negative
                // number must not reach the reverse lookup.
                if (image < 0) {
                    EXPECT_TRUE(migration->is_non_socket_migration()) << name << " pin " << pkg.get_pin_name(pin);
                    continue;
                }
                // The insertion fails if an earlier pin already has this image: pins 3 and 5 both
                // mapping to 8 would be caught at pin 5.
                EXPECT_TRUE(images.insert(image).second) << name << " pin " << pkg.get_pin_name(pin);
                // The way back has to end at the starting pin: if 3 maps to 8, then 8 has to map
                // to 3.
                EXPECT_EQ(DEV_MIGRATION_INFO::get_pin_mapping(other, static_cast<unsigned int>(image), pkg),
                          static_cast<int>(pin))
                    << name << " pin " << pkg.get_pin_name(pin);
            }
        }
    }
}

// Checks chosen facts of MDS20 by value, where the test above checks only that the facts of a part
// agree with each other.
TEST_F(SupplyTest, PowerPinsVoltagesAndConfigurationLevels)
{
    DEV_PART_MANAGER parts;
    std::unique_ptr<DEV_DEVICE> mds = parts.load_device(parts.find_part("MDS20"));
    ASSERT_NE(mds, nullptr);
    const DEV_PKG_INFO& pkg = *mds->get_pkg_info();

    // One VCCIO supply shared by two banks; a VREF pin fed by both.
    unsigned int h6 = pkg.get_pin_id_by_string("H6");
    EXPECT_EQ(pkg.get_pin_vec_int_data(h6, DEV_PIN_VEC_INT_IO_BANK_IDS), (std::vector<int>{2, 3}));
    unsigned int j3 = pkg.get_pin_id_by_string("J3");
    EXPECT_TRUE(pkg.get_pin_bool_data(j3, DEV_PIN_BOOL_IS_VREF));
    EXPECT_EQ(pkg.get_pin_vec_int_data(j3, DEV_PIN_VEC_INT_IO_BANK_IDS), (std::vector<int>{2, 3}));
    // The pin keeps a single bank beside its list, so code that reads only this fact sees bank 2
    // and not bank 3.
    EXPECT_EQ(pkg.get_pin_int_data(j3, DEV_PIN_INT_IO_BANK_ID), 2);
    unsigned int j4 = pkg.get_pin_id_by_string("J4");
    EXPECT_EQ(pkg.get_pin_int_data(j4, DEV_PIN_INT_SUPPLY_TYPE), DEV_POWER_SUPPLY_VCCPGM);
    EXPECT_EQ(pkg.get_pin_string_data(j4, DEV_PIN_STRING_USER_PIN_NAME), "J4");
    // The fact must be absent altogether, not present with some neutral value.
    EXPECT_FALSE(pkg.is_valid_pin_int_enum(j4, DEV_PIN_INT_CARRIED_SUPPLY));

    const DEV_POWER_SUPPLY_INFO& supply = *mds->get_power_supply_info();
    // The vectors are compared entry by entry, so the ascending order is part of what is expected.
    EXPECT_EQ(supply.get_configuration_voltages(3),
              (std::vector<DEV_VOLTAGE_ENUM>{DEV_VOLTAGE_1_2V, DEV_VOLTAGE_1_5V, DEV_VOLTAGE_1_8V}));
    // No voltages is reported as an empty list.
    EXPECT_TRUE(supply.get_configuration_voltages(2).empty());
    // Guards the two lookups that follow, because get_supply_data can return null, as the last
    // check of this test shows.
    ASSERT_NE(supply.get_supply_data(static_cast<DEV_POWER_SUPPLY_ENUM>(7)), nullptr);
    // Presence and value are checked apart: the item is given and is false, which differs from an
    // item that is not given.
    EXPECT_TRUE(supply.get_supply_data(static_cast<DEV_POWER_SUPPLY_ENUM>(7))->is_valid_bool_enum(0));
    EXPECT_FALSE(supply.get_supply_data(static_cast<DEV_POWER_SUPPLY_ENUM>(7))->get_bool_data(0));
    EXPECT_EQ(supply.get_supply_data(DEV_POWER_SUPPLY_VCC), nullptr);
}

// Finds each pad by its name and follows its bank and pin numbers to the names in the table, so a
// wrong number in the pad shows as a wrong name.
TEST_F(SupplyTest, JtagTransceiverConfigurationAndSdmPads)
{
    // Part, pad, package pin ("" for none), bank, a fact the pad carries and
    // its function text ("" for none).
    struct CASE {
        const char* part;
        const char* pad;
        const char* pin;
        const char* bank;
        // Expected to be true, except DEV_PAD_BOOL_IS_BONDED, which is expected to be false.
        DEV_PAD_BOOL_DATA_ENUM fact;
        const char* function;
    } cases[] = {
        {"KVS10", "JTAG_TCK", "L3", "SDM", DEV_PAD_BOOL_JTAG_TCK, "TCK"},
        {"KVS10", "SDM_IO1", "K2", "SDM", DEV_PAD_BOOL_AS_X1_DATA0, "AS_DATA0/AVSTX8_DATA0/SDM_IO1"},
        {"KVS10", "SDM_IO9", "K10", "SDM", DEV_PAD_BOOL_MSEL, "AS_nCSO1/MSEL2/SDM_IO9"},
        {"KVS10", "SDM_IO8", "K9", "SDM", DEV_PAD_BOOL_AVST_READY, "AVST_READY/SDM_IO8"},
        {"KVS10", "SDM_IO10", "L1", "SDM", DEV_PAD_BOOL_OSC_CLK_1, "OSC_CLK_1/SDM_IO10"},
        {"KVS10", "IO_2B_0", "A2", "2B", DEV_PAD_BOOL_AVST_CLK, "AVST_CLK"},
        {"KVS10", "GXB_TX_P0", "L9", "1C", DEV_PAD_BOOL_HSSI_OUTPUT, ""},
        {"KVS10", "REFCLK_GXB_N0", "M2", "1C", DEV_PAD_BOOL_REFCLK, ""},
        {"KVS10", "IO_2B_7", "", "2B", DEV_PAD_BOOL_IS_BONDED, ""},
        {"MDS20", "DCLK", "K1", "9A", DEV_PAD_BOOL_DCLK, "DCLK"},
        {"MDS20", "NCSO", "K2", "9A", DEV_PAD_BOOL_SCE, "nCSO/AS_nCSO0"},
        {"MDS20", "DATA0", "K3", "9A", DEV_PAD_BOOL_AS_DATA0, "DATA0/ASDO/AS_DATA0"},
        {"MDS20", "IO_1A_8", "A2", "1A", DEV_PAD_BOOL_CRC_ERROR, "CRC_ERROR"},
        {"MDS20", "IO_1A_9", "B2", "1A", DEV_PAD_BOOL_DEV_CLRN, "DEV_CLRn"},
        {"MDS20", "IO_4A_3", "G3", "4A", DEV_PAD_BOOL_CLKUSR, "CLKUSR"},
        {"MDS20", "IO_4B_3", "A5", "4B", DEV_PAD_BOOL_PR_DONE, "PR_DONE"},
        {"MDS20", "IO_1B_2", "E2", "1B", DEV_PAD_BOOL_AS_DATA2_3, "DATA3/AS_DATA3"},
        {"MDS20", "JTAG_TDO", "K7", "9A", DEV_PAD_BOOL_JTAG_TDO, "TDO"},
        {"MDS20", "GXB_RX_N0", "K9", "1C", DEV_PAD_BOOL_HSSI_INPUT, ""},
    };
    DEV_PART_MANAGER parts;
    // Keeps one loaded device per part, so the many cases of a part share a single load.
    std::map<std::string, std::unique_ptr<DEV_DEVICE>> devices;
    for (const CASE& c : cases) {
        // A reference to the map's slot, empty on first use; assigning through it stores the
        // device for the later cases.
        std::unique_ptr<DEV_DEVICE>& device = devices[c.part];
        if (!device) device = parts.load_device(parts.find_part(c.part));
        ASSERT_NE(device, nullptr) << c.part;
        const DEV_PAD_INFO& pads = *device->get_pad_info();
        const DEV_PAD* pad = nullptr;
        // The second condition ends the search at the first pad with the name.
        for (unsigned int p = 0; p < pads.get_number_of_pads() && pad == nullptr; ++p)
            if (pads.get_pad(p)->get_name() == c.pad) pad = pads.get_pad(p);
        ASSERT_NE(pad, nullptr) << c.part << " " << c.pad;
        const std::string label = std::string(c.part) + " " + c.pad;
        EXPECT_EQ(pads.get_io_bank(pad->get_int_data(DEV_PAD_INT_IO_BANK_ID))->get_name(), c.bank) << label;
        // IO_2B_7 is the pad without a package pin, so here the fact has to be false.
        if (c.fact == DEV_PAD_BOOL_IS_BONDED) {
            EXPECT_FALSE(pad->get_bool_data(DEV_PAD_BOOL_IS_BONDED)) << label;
        } else {
            EXPECT_TRUE(pad->is_valid_bool_enum(c.fact) && pad->get_bool_data(c.fact)) << label;
        }
        // An absent function text is compared as "", which lets the table state it without a
        // separate flag.
        EXPECT_EQ(pad->is_valid_string_enum(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)
                      ? pad->get_string_data(DEV_PAD_STRING_AUXILIARY_FUNCTION_NAME)
                      : "",
                  c.function)
            << label;
        // A pad without a pin number gives "", so IO_2B_7 must have none, while a bonded pad has
        // to reach the pin named in the table.
        const std::string pin = pad->is_valid_int_enum(DEV_PAD_INT_PIN_ID)
                                    ? device->get_pkg_info()->get_pin_name(
                                          static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_PIN_ID)))
                                    : "";
        EXPECT_EQ(pin, c.pin) << label;
    }
}

} // namespace
