// Pins of the configuration-bit flow on the split-I/O example design: bits
// and attributes of the I/O block in the configuration-bit chip, the family
// restriction, input selects and the legal-default variant.
#include "pak_design_fixture.h"

#include "h/vek_bool_vector.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_wapl/wapl_types.h"
#include "vrl/pak/pak_valid_pin.h"

#include <functional>

namespace {

VEK_BOOL_VECTOR bits(const char* text)
{
    VEK_BOOL_VECTOR v;
    v = text; // the last character is bit 0
    return v;
}

} // namespace

class PakBcmPin : public PAK_DESIGN_TEST {
protected:
    // The design with the oracle running the configuration-bit flow, and
    // the pins' pads on I/O blocks of the chip.
    void SetUp() override
    {
        load("io_split");
        m_oracle.reset();
        cfg_set_on("enable_bcm_aiot");
        m_oracle = std::make_unique<PAK_ORACLE>();
        cfg_reset_for_test();
        place("se_in", "IO_2A_0");
        place("se_out", "IO_2A_4");    // decoder number 2
        place("tx_true", "IO_2A_6");   // decoder number 3
        place("tx_true(n)", "IO_2A_7");
        set_standard("se_in", DEV_IO_STANDARD_LVCMOS_1_8V);
        set_standard("se_out", DEV_IO_STANDARD_LVCMOS_1_8V);
        set_standard("tx_true", DEV_IO_STANDARD_LVDS);
        set_standard("tx_true(n)", DEV_IO_STANDARD_LVDS);
    }
    void set_bits(const std::string& atom_name, const char* attribute, const char* value)
    {
        io_block(atom_name).set_bitvec(wapl_symbol(attribute), bits(value));
    }
    void set_text(const std::string& atom_name, const char* attribute, const char* value)
    {
        io_block(atom_name).set_symbol(wapl_symbol(attribute), wapl_symbol(value));
    }
};

namespace {

TEST_F(PakBcmPin, BitsComeFromTheIoBlock)
{
    set_bits("se_out", "rpcdp", "0101");
    set_bits("se_out", "rpcdn", "0011");
    set_bits("se_out", "rdelay", "101");
    set_bits("se_out", "rlvrten", "10");
    set_bits("se_out", "rslewp", "00");
    set_bits("se_out", "rslewn", "01");
    set_bits("se_out", "rlinp1", "1011");
    set_bits("se_out", "rlinp0_wire", "11110001");
    set_bits("se_out", "rlinn", "0110");
    set_bits("tx_true", "rlinp1", "1011");
    set_bits("tx_true", "rlinp0_wire", "11110001");
    set_bits("tx_true", "rlinn", "0110");
    set_enum("se_out", LOF_ENUM_IO_CURRENT_STRENGTH, DEV_CURRENT_STRENGTH_8MA);

    PAK_PIN* out = pin("se_out");
    ASSERT_TRUE(out->is_veltrim_bcm_pin());
    EXPECT_EQ(out->get_bit_settings(), PAK_INT_PAIR(5, 3));
    EXPECT_EQ(out->get_kicker_delay_bit(), 2); // bits worth 5, halved
    EXPECT_EQ(out->get_lvrten_bit(), 2);
    EXPECT_EQ(out->get_rbiasen_bit(), 2);
    EXPECT_EQ(out->get_slew_bit(), PAK_INT_PAIR(0, 1));
    EXPECT_EQ(out->get_linearization_bit(), PAK_INT_PAIR(1, 6));     // even decoder: 8-bit p side, low 4 bits
    EXPECT_EQ(pin("tx_true")->get_linearization_bit(), PAK_INT_PAIR(11, 6)); // odd decoder: 4-bit p side
    EXPECT_EQ(pin("tx_true(n)")->get_kicker_delay_bit(), 0);                  // no bits set
    EXPECT_EQ(out->get_drive_strength().m_current_strength, DEV_CURRENT_STRENGTH_8MA);

    // The legal-default pin keeps a slew pair with either bit set.
    PAK_PIN* valid = valid_pin("se_out");
    EXPECT_EQ(valid->get_slew_bit(), PAK_INT_PAIR(0, 1));
    EXPECT_EQ(PAK_VALID_PIN::get_slew_bit(valid), PAK_INT_PAIR(0, 0));

    // An input's transceiver test asks for its own OCT, which the legal
    // default decides by the transceiver test: the OCT being decided counts
    // as off.
    PAK_PIN* input = valid_pin("se_in");
    ASSERT_TRUE(input->is_veltrim_bcm_pin());
    EXPECT_FALSE(input->is_hssi_pin());
    EXPECT_EQ(input->get_input_oct_impedance(), DEV_OCT_IMPEDANCE_MATCHING_OFF);

    // Made by this oracle for one without the flow: the drive bits come
    // from the buffer atom's attributes.
    PAK_ORACLE plain_flow;
    PAK_PIN* owned = m_oracle->create_pak_pin(&plain_flow, atom("se_out"));
    EXPECT_TRUE(owned->is_veltrim_bcm_pin());
    set_uint("se_out~obuf", LOF_UINT_IO_DRIVE_STRENGTH_BITS_FIRST, 7);
    set_uint("se_out~obuf", LOF_UINT_IO_DRIVE_STRENGTH_BITS_SECOND, 1);
    EXPECT_EQ(owned->get_bit_settings(), PAK_INT_PAIR(7, 1));
    plain_flow.destroy_pak_pin(owned);
}

TEST_F(PakBcmPin, AttributesThroughTheTextConversions)
{
    set_text("tx_true", "diff_output_termination", "RD_ON");
    set_text("tx_true(n)", "diff_output_termination", "RD_ON_X");
    set_text("se_out", "diff_output_termination", "RD_OFF");
    set_text("tx_true", "vod", "VOD_1");
    set_text("se_out", "slew_rate", "SR_1");
    set_text("se_in", "lvds_input_select", "A_IOB_LVDSIN_ON");
    set_text("se_in", "se_input_select", "BOGUS");

    PAK_PIN* diff = pin("tx_true");
    EXPECT_EQ(diff->get_differential_termination(), 1);
    EXPECT_EQ(pin("tx_true(n)")->get_differential_termination(), 0); // the whole text must match
    EXPECT_EQ(pin("se_out")->get_differential_termination(), 0);
    EXPECT_EQ(diff->get_vod(), diff->get_vod_select_enum("VOD_1"));
    EXPECT_EQ(diff->get_preemphasis_strength(), PAK_PREEMPHASIS_STRENGTH_INVALID); // true differential
    EXPECT_EQ(diff->get_preemphasis_duration(), PAK_PREEMPHASIS_DURATION_INVALID);
    EXPECT_TRUE(diff->get_differential_positive());
    EXPECT_FALSE(pin("tx_true(n)")->get_differential_positive());
    PAK_PIN* single = pin("se_out");
    EXPECT_EQ(single->get_vod(), PAK_VOD_SELECT_INVALID);
    EXPECT_EQ(single->get_preemphasis(), PAK_PREEMPHASIS_SELECT_INVALID);
    EXPECT_EQ(single->get_slew_rate(), single->get_slew_control_enum("SR_1"));
    EXPECT_EQ(single->get_delay_chain(), PAK_DELAY_CHAIN_NODELAY);
    EXPECT_EQ(single->get_termination(), 2);

    PAK_PIN* input = pin("se_in");
    EXPECT_EQ(input->get_lvdsin_select(), PAK_INPUT_SELECT_A_IOB_LVDSIN_ON);
    EXPECT_EQ(pak_internal_error_of([&] { input->get_se_input_select(); }), "retval != PAK_INPUT_SELECT_INVALID");
    EXPECT_EQ(pak_internal_error_of([&] { single->get_dqsin_select(); }), "Pin is not input");
    for (auto query : {+[](PAK_PIN* p) { p->is_dq_signal(); }, +[](PAK_PIN* p) { p->is_dqs_signal(); },
                       +[](PAK_PIN* p) { p->get_dqs_width(); }})
        EXPECT_EQ(pak_internal_error_of([&] { query(input); }), "Function is not implemented");
}

TEST_F(PakBcmPin, BitPairsNeedTheKorvelGeneration)
{
    PAK_PIN* out = pin("se_out");
    std::unique_ptr<DEV_DEVICE> other =
        pak_test_device(PAK_TEST_MIRADONTE.name, PAK_TEST_MIRADONTE.number, PAK_TEST_MIRADONTE.family);
    DEV_DEVICE* own = m_oracle->get_device();
    m_oracle->set_device(other.get()); // pins read the device through their oracle
    const std::function<void()> queries[] = {
        [&] { out->get_slew_bit(); },
        [&] { out->get_linearization_bit(); },
        [&] { out->get_kicker_delay_bit(); },
        [&] { out->get_rt_bit_settings(); },
    };
    for (const auto& query : queries)
        EXPECT_EQ(pak_internal_error_of(query), "Family unsupported by PAK_VELTRIM_BCM_PIN");
    m_oracle->set_device(own);
}

} // namespace
