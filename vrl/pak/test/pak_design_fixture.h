#pragma once
// Fixture of the pin-kind tests: an example design loaded as a compile (its
// part the current device), an oracle on that device, pins made and
// destroyed through the oracle, pad settings written as the periphery flow
// records them (generic attributes of the pad atoms), pads placed on device
// pads, and a configuration-bit chip for the part's I/O blocks.
#include "pak_test_support.h"

#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_fake_environment.h"
#include "db_krb_atom/krb_atom_iterator.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal.h"
#include "db_krb_mgr/krb_design_loader.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"

#include <string>
#include <vector>

// The configuration-bit types of the I/O blocks of the fixture's chip: the
// bits and attributes the configuration-bit pins read ("@PART@" stands for
// the part).
inline const char* const PAK_DESIGN_WAPL_DESCRIPTION = R"json({
  "format": 1, "part": "@PART@",
  "blocks": [{"element": 162, "type": "io48tilelvds_io"}, {"element": 226, "type": "lab"}],
  "types": [
    {"name": "io48tilelvds_io",
     "attributes": [{"name": "rpcdp", "width": 4}, {"name": "rpcdn", "width": 4},
                    {"name": "rslewp", "width": 2}, {"name": "rslewn", "width": 2},
                    {"name": "rdelay", "width": 3}, {"name": "rlvrten", "width": 2},
                    {"name": "rlinp1", "width": 4}, {"name": "rlinp0_wire", "width": 8}, {"name": "rlinn", "width": 4},
                    {"name": "rpcrtp", "width": 4}, {"name": "rpcrtn", "width": 2},
                    {"name": "vod", "values": ["VOD_0", "VOD_1", "VOD_2", "VOD_3"], "default": "VOD_2"},
                    {"name": "pre_emp", "values": ["PRE_EMP_OFF", "PRE_EMP_ON"], "default": "PRE_EMP_OFF"},
                    {"name": "se_input_select", "values": ["A_IOB_INBUF_SELECT_VOLT_REF", "BOGUS"]},
                    {"name": "lvds_input_select", "values": ["A_IOB_LVDSIN_ON", "A_IOB_LVDSIN_OFF"]},
                    {"name": "dqsin_select", "values": ["A_IOB_DQSIN_ON", "A_IOB_DQSIN_OFF"]},
                    {"name": "diff_output_termination", "values": ["RD_ON", "RD_OFF", "RD_ON_X"]},
                    {"name": "slew_rate", "values": ["SR_0", "SR_1", "SR_2", "SR_3"], "default": "SR_3"},
                    {"name": "pre_emphasis", "values": ["PRE_OFF", "PRE_1"], "default": "PRE_OFF"},
                    {"name": "pre_emphasis_duration", "values": ["DUR_0", "DUR_1"], "default": "DUR_0"}]},
    {"name": "lab", "attributes": [{"name": "lab_line_inv", "width": 4}]}
  ]})json";

// Global ids of the pads the free-pin part adds to the fixture part.
enum PAK_FREE_PIN_PAD : unsigned int {
    PAK_FREE_PAD_RESERVED = 110, // pad 4: reserved, LVCMOS 1.5 V
    PAK_FREE_PAD_NO_25 = 111,    // pad 5: LVCMOS 1.5 V without termination support
    PAK_FREE_PAD_25 = 112,       // pad 6: LVCMOS 1.5 V with termination support
};

// The fixture part of pak_test_support.h with what free-standing pins need
// besides: a default I/O standard (LVCMOS 1.8 V), the complement pad of the
// left pad (the pad without side, package pin C3), standard 108 with a
// 750 mV reference on the right pad and without one on the top pad, and
// three pads for the legal-location rule.
inline std::unique_ptr<DEV_DEVICE> pak_free_pin_device(const PAK_TEST_PART& part)
{
    nlohmann::json d = pak_test_description(part.name, part.number, part.family, part.device_traits);
    d["pad_info"] = nlohmann::json::parse(R"({"int": {"3": 12}})");
    d["pads"][0]["int"]["6"] = 2;
    auto add = [&](const char* member, const char* json) { d[member].push_back(nlohmann::json::parse(json)); };
    add("io_standards", R"({"name": "STD108", "standard": 108, "current_set": [],
                            "int": {"VOLTAGE_TYPE": "1_8V", "VREF_VOLTAGE": 9}})");
    add("io_standards", R"({"name": "STD108_NO_VREF", "standard": 108, "default": false, "current_set": [],
                            "int": {"VOLTAGE_TYPE": "1_8V"}})");
    add("io_standards", R"({"name": "LV15_NO_25", "standard": "LVCMOS_1_5V", "current_set": ["8MA"],
                            "int": {"VOLTAGE_TYPE": "1_5V"}})");
    add("io_standards", R"({"name": "LV15_25", "standard": "LVCMOS_1_5V", "default": false, "current_set": ["8MA"],
                            "int": {"VOLTAGE_TYPE": "1_5V"}, "bool": {"25": true}})");
    d["pads"][3]["io_standards"].push_back("STD108");
    d["pads"][1]["io_standards"].push_back("STD108_NO_VREF");
    add("pads", R"({"name": "P_RESERVED", "x": 8, "y": 0, "gid": 110, "io_standards": ["LV15_NO_25"],
                    "bool": {"54": true}})");
    add("pads", R"({"name": "P_NO_25", "x": 8, "y": 1, "gid": 111, "io_standards": ["LV15_NO_25"]})");
    add("pads", R"({"name": "P_25", "x": 8, "y": 2, "gid": 112, "io_standards": ["LV15_25"]})");
    DEV_PART_MANAGER parts;
    DEV_PART_ENUM id = parts.register_description(d, std::string("pak free-pin part ") + part.name);
    return id == DEV_PART_INVALID ? nullptr : parts.load_device(id);
}

// A free-pin part of a family, an oracle on it, and pins of its factory.
class PAK_FREE_PIN_TEST : public ::testing::Test {
protected:
    void use_part(const PAK_TEST_PART& part)
    {
        release();
        m_device = pak_free_pin_device(part);
        ASSERT_NE(m_device, nullptr) << part.name;
        m_oracle = std::make_unique<PAK_ORACLE>(m_device.get());
    }
    void SetUp() override { use_part(FREE_KORVEL); }
    void TearDown() override { release(); }
    void release()
    {
        for (const PAK_PIN* made : m_pins) m_oracle->destroy_pak_pin(made);
        m_pins.clear();
        m_oracle.reset();
    }

    // An empty pin of the factory, plain or legal-default.
    PAK_PIN* empty_pin(bool valid = false)
    {
        KRB_ATOM_NODE* none = nullptr;
        m_pins.push_back(valid ? m_oracle->create_valid_pak_pin(none) : m_oracle->create_pak_pin(none));
        return const_cast<PAK_PIN*>(m_pins.back());
    }
    PAK_PIN* keep(PAK_PIN* made)
    {
        m_pins.push_back(made);
        return made;
    }

    static inline const PAK_TEST_PART FREE_KORVEL{"PKFK", 9121, "KORVEL", {}};
    static inline const PAK_TEST_PART FREE_MIRADONTE{"PKFM", 9122, "MIRADONTE", {}};
    static inline const PAK_TEST_PART FREE_MIRADONTEA{"PKFA", 9123, "MIRADONTEA", {}};
    static inline const PAK_TEST_PART FREE_KORVELA{"PKFB", 9124, "KORVELA", {}};

    std::unique_ptr<DEV_DEVICE> m_device;
    std::unique_ptr<PAK_ORACLE> m_oracle;
    std::vector<const PAK_PIN*> m_pins;
};

class PAK_DESIGN_TEST : public ::testing::Test {
protected:
    // Loads an example design as the compile, installs a configuration-bit
    // chip of its part and makes the oracle on the part. Every atom gets the
    // compile's chip entry.
    void load(const std::string& design_name)
    {
        auto design = KRB_DESIGN_LOADER::load(KRB_DESIGN_LOADER::get_example_design_path(design_name));
        ASSERT_NE(design, nullptr) << design_name;
        ASSERT_NE(zof_create_fake_fitter_environment_for_design(*design, ""), nullptr) << design_name;
        TOV_DESIGN* tov_design = TOV_ROOT::get()->get_design();
        ASSERT_NE(tov_design, nullptr);
        m_chip = tov_design->get_chip_db_entry();
        ASSERT_NE(m_chip, nullptr);
        for (KRB_ATOM_ITERATOR it(m_chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
            (*it)->set_chip_entry(m_chip);
        install_configuration_bits(zof_get_fake_fitter_environment()->get_part_name());
        m_oracle = std::make_unique<PAK_ORACLE>();
        lof_init_for(m_oracle->get_family_enum());
    }

    void TearDown() override
    {
        for (const PAK_PIN* made : m_pins) m_oracle->destroy_pak_pin(made);
        m_pins.clear();
        m_oracle.reset();
        if (m_chip != nullptr && lof_current_interface() != nullptr)
            for (KRB_ATOM_ITERATOR it(m_chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
                lof_current_interface()->clear_data(*it);
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        m_wapl_chip.reset();
        m_wapl_device.reset();
        zof_destroy_fake_fitter_environment();
        YUST_UTILITY::reset_for_test();
    }

    KRB_ATOM_NODE* atom(const std::string& name) const
    {
        for (KRB_ATOM_ITERATOR it(m_chip->get_atom_netlist(), KRB_TRAVERSE::FULL_HIERARCHICAL); !it.at_end(); ++it)
            if ((*it)->get_string_hpath() == name) return *it;
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }

    // Pins of the factory, destroyed with the fixture.
    PAK_PIN* keep(PAK_PIN* made)
    {
        m_pins.push_back(made);
        return made;
    }
    PAK_PIN* pin(const std::string& atom_name) { return keep(m_oracle->create_pak_pin(atom(atom_name))); }
    PAK_PIN* valid_pin(const std::string& atom_name) { return keep(m_oracle->create_valid_pak_pin(atom(atom_name))); }

    // Settings of a pad as the periphery flow records them.
    void set_enum(const std::string& atom_name, LOF_ENUM_DATA_ENUM attribute, int value)
    {
        ASSERT_TRUE(lof_current_interface()->set_enum_data(atom(atom_name), attribute, value));
    }
    void set_uint(const std::string& atom_name, LOF_UINT_DATA_ENUM attribute, std::uint32_t value)
    {
        ASSERT_TRUE(lof_current_interface()->set_uint_data(atom(atom_name), attribute, value));
    }
    void set_bool(const std::string& atom_name, LOF_BOOL_DATA_ENUM attribute, bool value)
    {
        ASSERT_TRUE(lof_current_interface()->set_bool_data(atom(atom_name), attribute, value));
    }
    void set_standard(const std::string& atom_name, DEV_IO_STANDARD_ENUM io_standard)
    {
        set_enum(atom_name, LOF_ENUM_IO_STANDARD, io_standard);
    }

    // A user assignment of the variable to the atom's name.
    void assign(const std::string& atom_name, int variable, const std::string& value)
    {
        ZAL_NAMESPACE* ns = zof_get_fake_fitter_environment()->get_cap_inst();
        ZAL_CREATE_ASGN_INFO info(WOB_SECTION_TYPE_CHIP, variable, value);
        ns->create_assignment(info)->create_option(atom(atom_name)->get_instance_name(), ns);
    }

    // Places the atom on the device pad of that name; its global id.
    unsigned int place(const std::string& atom_name, const std::string& pad_name)
    {
        m_oracle->get_device()->get_die_info(); // pads learn their global ids from the die
        const DEV_PAD* pad = m_oracle->get_pad_info()->get_pad_by_name(pad_name);
        EXPECT_NE(pad, nullptr) << pad_name;
        if (pad == nullptr) return DEV_ILLEGAL_GLOBAL_ID;
        auto gid = static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
        atom(atom_name)->set_location(IO_ELEMENT, gid);
        return gid;
    }

    // Places the atom on the first logic block of the grid (no I/O block).
    void place_on_logic_block(const std::string& atom_name)
    {
        const MOLP_PLACE_INFO* place = MOLP_DIE_INFO::get_instance("KVS10")->get_place_info();
        atom(atom_name)->set_location(LAB_ELEMENT, place->get_global_id(LAB_ELEMENT, 1, 0, -1));
    }

    // A configuration-bit chip of the part's blocks, installed.
    void install_configuration_bits(const std::string& part)
    {
        MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part);
        ASSERT_TRUE(die->is_data_loaded(MOLP_DIE_DATA_PLACE) || die->load(MOLP_DIE_DATA_PLACE, ""));
        std::string text = PAK_DESIGN_WAPL_DESCRIPTION;
        text.replace(text.find("@PART@"), 6, part);
        m_wapl_device = WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(text, "pak_design.wapl.json"), *die);
        ASSERT_NE(m_wapl_device, nullptr);
        m_wapl_chip = std::make_unique<WAPL_CHIP>(m_wapl_device.get(), 0, true);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(m_wapl_chip.get()));
    }
    // The I/O block of a placed atom in the installed chip.
    WAPL_INSTANCE io_block(const std::string& atom_name) const
    {
        return m_wapl_chip->get_instance(m_oracle->get_top_bcm_id(atom(atom_name)));
    }

    static constexpr int IO_ELEMENT = 162;
    static constexpr int LAB_ELEMENT = 226;

    KRB_CHIP_DB_ENTRY* m_chip = nullptr;
    std::unique_ptr<PAK_ORACLE> m_oracle;
    std::vector<const PAK_PIN*> m_pins;
    std::unique_ptr<WAPL_DEVICE> m_wapl_device;
    std::unique_ptr<WAPL_CHIP> m_wapl_chip;
};
