// The periphery tile translator: settings of I/O atoms become the settings
// of their block in the installed chip, where the buffer readers find them.
#include "db_j4h4_core/j4h4_io48tile_translator_utils.h"

#include "comp_zof_facade/zof_fake_environment.h"
#include "db_j4h4_krb/j4h4_io48tile_buffer_api.h"
#include "db_krb_atom/krb_atom_factory.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "kfm_msg/msg_internal_error.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_pad.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_wapl/wapl_types.h"
#include "vlg_yust/yust_utility.h"

#include <gtest/gtest.h>

namespace {

using API = J4H4_IO48TILE_BUFFER_API;

} // namespace

// Gives each test a fake fitter environment, an installed configuration-bit chip and an empty
// netlist. A test places atoms with add, puts settings on them with set_enum and set_int, runs the
// translator over m_netlist and reads the blocks back through the buffer API, which finds the chip
// through the bundle singleton.
class J4h4Translator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment comes first, because the current device and the attribute interface are
        // fetched from global state right after it.
        m_facade = zof_create_fake_fitter_environment("KVS10", nullptr);
        ASSERT_NE(m_facade, nullptr);
        YUST_UTILITY::get_current_device()->get_die_info();
        m_lof = lof_current_interface();
        ASSERT_NE(m_lof, nullptr);
        // The compile's configuration-bit chip.
        m_chip = WAPL_CHIP::create_sparse_chip(WAPL_DEVICE::get_device("KVS10"), 0);
        // The bundle gets a plain pointer while m_chip keeps ownership, so the chip has to outlive
        // the bundle.
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(m_chip.get()));
    }
    void TearDown() override
    {
        // The settings are held by the attribute interface per atom, so they are cleared while the
        // environment still stands. The netlist is a member and outlives TearDown, so its atoms
        // are still there. If SetUp stopped early the netlist is empty and the null m_lof is not
        // touched.
        for (KRB_ATOM_NODE* atom : m_netlist.nodes()) m_lof->clear_data(atom);
        zof_destroy_fake_fitter_environment();
        // The bundle goes before the chip it points to.
        WAPL_BUNDLE_SINGLETON::destroy_instance();
        m_chip.reset();
        YUST_UTILITY::reset_for_test();
    }

    // Looks up the global id that serves as location for all atoms of one pin: pad, buffers and
    // termination. The name must be in the device's pad table, since the result is used directly.
    unsigned int gid_of(const char* pad_name) const
    {
        const DEV_PAD* pad = YUST_UTILITY::get_current_device()->get_pad_info()->get_pad_by_name(pad_name);
        return static_cast<unsigned int>(pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
    }
    // Creates an atom, places it and enters it in m_netlist, which is what the translator and
    // TearDown walk. Passing KRB_ATOM_NO_LOCATION as gid gives an unplaced atom.
    KRB_ATOM_NODE* add(KRB_ATOM_TYPE type, KRB_ATOM_LOCATION_TYPE_ENUM element, unsigned int gid)
    {
        KRB_ATOM_NODE* atom = KRB_ATOM_FACTORY::create_node(type, false);
        atom->set_location(element, gid);
        m_netlist.add_node(atom);
        return atom;
    }
    // Takes the attribute as a bare number and casts it. A failed ASSERT leaves only this helper,
    // so the test goes on and reports its later expectations too.
    void set_enum(KRB_ATOM_NODE* atom, int id, int value)
    {
        ASSERT_TRUE(m_lof->set_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(id), value));
    }
    void set_int(KRB_ATOM_NODE* atom, int id, int value)
    {
        ASSERT_TRUE(m_lof->set_int_data(atom, static_cast<LOF_INT_DATA_ENUM>(id), value));
    }
    // Turns a reader that fills a map into an expression. One reader can deliver several words, as
    // get_rpcd_bit does with rpcdp and rpcdn, and word then picks one by name.
    static J4H4_BIT_MAP bits(void (*reader)(const KRB_ATOM_NODE*, J4H4_BIT_MAP&), const KRB_ATOM_NODE* pad)
    {
        J4H4_BIT_MAP map;
        reader(pad, map);
        return map;
    }
    // Assembles a number from bits named like "rpcdn[2]": with bits 2 and 3 set, rpcdn gives 4 + 8
    // = 12. The bracket is part of the prefix, so "rpcd" would not match "rpcdp[0]", and stoi
    // stops at the closing bracket. A word with no bits in the map gives 0, just like one whose
    // bits are all clear.
    static int word(const J4H4_BIT_MAP& map, const std::string& name)
    {
        int value = 0;
        for (const auto& [bit, set] : map)
            if (set && bit.rfind(name + "[", 0) == 0) value |= 1 << std::stoi(bit.substr(name.size() + 1));
        return value;
    }

    CMP_FACADE* m_facade = nullptr;
    LOF_INTERFACE* m_lof = nullptr;
    std::unique_ptr<WAPL_CHIP> m_chip;
    KRB_ATOM_NETLIST m_netlist;
};

namespace {

TEST_F(J4h4Translator, OutputPinSettingsBecomeBlockSettings)
{
    // The four placed atoms share this id, so their settings meet in one block and the translator
    // counts 1, not 4.
    const unsigned int gid = gid_of("IO_2A_4");
    KRB_ATOM_NODE* pad = add(KRB_ATOM_KORVEL_IO_PAD_ENUM, KRB_ATOM_LOCATION_TYPE_IO_PAD, gid);
    KRB_ATOM_NODE* obuf = add(KRB_ATOM_KORVEL_IO_OBUF_ENUM, KRB_ATOM_LOCATION_TYPE_IO_OBUF, gid);
    KRB_ATOM_NODE* term = add(KRB_ATOM_KORVEL_TERMINATION_ENUM, KRB_ATOM_LOCATION_TYPE_TERMINATION, gid);
    KRB_ATOM_NODE* logic = add(KRB_ATOM_KORVEL_TERMINATION_LOGIC_ENUM, KRB_ATOM_LOCATION_TYPE_TERMINATION_LOGIC, gid);
    add(KRB_ATOM_KORVEL_IO_PAD_ENUM, KRB_ATOM_LOCATION_TYPE_IO_PAD, KRB_ATOM_NO_LOCATION); // left out
    set_enum(pad, 15, DEV_IO_STANDARD_LVCMOS_1_8V);
    set_enum(pad, 18, DEV_CURRENT_STRENGTH_12MA);
    set_enum(obuf, 19, DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM_CAL);
    set_int(obuf, 285, 1);
    set_int(obuf, 99, 2);
    set_enum(term, 20235, 2);
    set_enum(term, 20241, 5);
    set_enum(term, 20242, 3);
    // The two logic enumerations are expected back in one word: 1 and 1 read as rlvrten 3, bits 0
    // and 1 set.
    set_enum(logic, 20255, 1);
    set_enum(logic, 20256, 1);

    J4H4_IO48TILE_TRANSLATOR_UTILS translator(m_facade, DEV_FAMILY_KORVEL);
    EXPECT_EQ(translator.get_family(), DEV_FAMILY_KORVEL);
    EXPECT_EQ(translator.translate_netlist(m_netlist), 1);

    EXPECT_STREQ(j4h4_get_io_block_instance(pad).get_symbol(wapl_symbol("io_standard")).cname(), "LVCMOS_1_8V");
    EXPECT_EQ(API::get_drive_strength_value(pad), "12MA");
    // The descriptor has no row for the series termination: no drive words.
    EXPECT_EQ(word(bits(&API::get_rpcd_bit, pad), "rpcdp"), 0);
    EXPECT_EQ(API::get_single_ended_rs_termination(pad), "RS_25_OHM_CAL");
    EXPECT_EQ(API::get_slew_rate(pad), "SR_1");
    EXPECT_EQ(word(bits(&API::get_rslew_bit, pad), "rslewp"), 1);
    EXPECT_EQ(API::get_preemphasis_strength(pad), "PRE_2");
    EXPECT_EQ(API::get_rt_voltage(pad), "VTT_VCCIO");
    EXPECT_EQ(word(bits(&API::get_rpcrtp_bit, pad), "rpcrtp"), 5);
    EXPECT_EQ(word(bits(&API::get_rpcrtn_bit, pad), "rpcrtn"), 3);
    EXPECT_EQ(word(bits(&API::get_rlvrten_bit, pad), "rlvrten"), 3);

    // Without termination the drive words come from the strength's row:
    // 12 mA is pull-up 6, pull-down 12.
    set_enum(obuf, 19, DEV_OCT_IMPEDANCE_MATCHING_OFF);
    // The second run goes over a block that already holds the first run's settings. Switching
    // termination off must therefore be written as RS_OFF, since skipping it would leave
    // RS_25_OHM_CAL in place.
    translator.translate_netlist(m_netlist);
    EXPECT_EQ(word(bits(&API::get_rpcd_bit, pad), "rpcdp"), 6);
    EXPECT_EQ(word(bits(&API::get_rpcd_bit, pad), "rpcdn"), 12);
    EXPECT_EQ(API::get_single_ended_rs_termination(pad), "RS_OFF");
}

TEST_F(J4h4Translator, DifferentialBuffersAndIllegalValues)
{
    const unsigned int gid = gid_of("IO_2A_6");
    KRB_ATOM_NODE* pad = add(KRB_ATOM_KORVEL_IO_PAD_ENUM, KRB_ATOM_LOCATION_TYPE_IO_PAD, gid);
    KRB_ATOM_NODE* npad = add(KRB_ATOM_KORVEL_IO_PAD_ENUM, KRB_ATOM_LOCATION_TYPE_IO_PAD, gid_of("IO_2A_7"));
    KRB_ATOM_NODE* obuf = add(KRB_ATOM_KORVEL_IO_OBUF_ENUM, KRB_ATOM_LOCATION_TYPE_IO_OBUF, gid);
    KRB_ATOM_NODE* ibuf = add(KRB_ATOM_KORVEL_IO_IBUF_ENUM, KRB_ATOM_LOCATION_TYPE_IO_IBUF, gid);
    // The complement output drives the complement pad: a true-differential
    // output, whose pre-emphasis is the LVDS one.
    KRB_ATOM_OTERM* complement = obuf->create_oterm_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(115));
    complement->insert_fanout(npad->create_iterm_by_type(static_cast<DB_INPUT_PORT_TYPE>(25)));
    set_enum(pad, 18, 1); // the default strength: no legal value of the block
    set_int(obuf, 100, 1);
    // The same attribute set to 2 on the single-ended output of the other test becomes PRE_2. Here
    // it has to reach the LVDS pre-emphasis instead and leave the single-ended one at PRE_OFF.
    set_int(obuf, 99, 1);
    set_enum(ibuf, 19, DEV_OCT_IMPEDANCE_MATCHING_DIFFERENTIAL);

    J4H4_IO48TILE_TRANSLATOR_UTILS translator(m_facade, DEV_FAMILY_KORVEL);
    // The atoms sit at two locations, and the complement pad's block counts although this test
    // puts no setting on that pad.
    EXPECT_EQ(translator.translate_netlist(m_netlist), 2);
    EXPECT_EQ(API::get_vod_value(pad), "A_IOB_LVDSOUT_VOD_MEDLOW");
    EXPECT_EQ(API::get_pre_emp_value(pad), "A_IOB_LVDSOUT_PRE_EMP_ON");
    EXPECT_EQ(API::get_preemphasis_strength(pad), "PRE_OFF") << "the default: nothing written";
    EXPECT_EQ(API::get_drive_strength_value(pad), "12MA") << "the default: nothing written";
    // The value comes from the input buffer, the only atom here that carries a termination
    // setting, although the reader's name speaks of output.
    EXPECT_EQ(API::get_differential_output_termination(pad), "RD_ON");
}

} // namespace
