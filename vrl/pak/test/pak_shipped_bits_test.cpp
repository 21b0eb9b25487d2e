// Configuration-bit pins on the configuration-bit model shipped with the
// KVS10 part: its I/O block type holds the bit groups and attributes the
// pins read, wide enough for every drive-strength code of the part's I/O
// standards, and its attribute defaults decode to settings.
#include "pak_design_fixture.h"

#include "h/vek_bool_vector.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_wapl/wapl_types.h"

#include <bitset>

class PakShippedBits : public PAK_DESIGN_TEST {
protected:
    // The split-I/O design on the part's own configuration-bit model, the
    // oracle running the configuration-bit flow.
    void SetUp() override
    {
        load("io_split");
        const WAPL_DEVICE* shipped = WAPL_DEVICE::get_device("KVS10");
        ASSERT_NE(shipped, nullptr);
        auto chip = std::make_unique<WAPL_CHIP>(shipped, 0, true);
        WAPL_BUNDLE_SINGLETON::create_instance(std::make_unique<WAPL_BUNDLE>(chip.get()));
        m_wapl_chip = std::move(chip);
        m_oracle.reset();
        cfg_set_on("enable_bcm_aiot");
        m_oracle = std::make_unique<PAK_ORACLE>();
        cfg_reset_for_test();
        place("se_in", "IO_2A_0");
        place("se_out", "IO_2A_4");
        place("tx_true", "IO_2A_6");
        place("tx_true(n)", "IO_2A_7");
        set_standard("se_in", DEV_IO_STANDARD_LVCMOS_1_8V);
        set_standard("se_out", DEV_IO_STANDARD_LVCMOS_1_8V);
        set_standard("tx_true", DEV_IO_STANDARD_LVDS);
        set_standard("tx_true(n)", DEV_IO_STANDARD_LVDS);
    }
    void set_code(const std::string& atom_name, const char* group, int code)
    {
        VEK_BOOL_VECTOR bits;
        bits = std::bitset<8>(static_cast<unsigned long>(code)).to_string().c_str(); // last character is bit 0
        io_block(atom_name).set_bitvec(wapl_symbol(group), bits);
    }
};

namespace {

TEST_F(PakShippedBits, DriveStrengthCodesOfThePartReadBackFromTheIoBlock)
{
    PAK_PIN* out = pin("se_out");
    ASSERT_TRUE(out->is_veltrim_bcm_pin());
    // Both sides exist on an untouched block and read clear.
    EXPECT_EQ(out->get_bit_settings(), PAK_INT_PAIR(0, 0));

    const DEV_IO_STANDARD_DESC* desc = out->get_io_standard_desc();
    ASSERT_NE(desc, nullptr);
    const DEV_CURRENT_STRENGTH_ENUM strengths[] = {DEV_CURRENT_STRENGTH_2MA, DEV_CURRENT_STRENGTH_8MA,
                                                   DEV_CURRENT_STRENGTH_12MA};
    for (DEV_CURRENT_STRENGTH_ENUM strength : strengths) {
        const PAK_INT_PAIR code = out->get_bit_settings_from_dev(desc, strength);
        ASSERT_GT(code.first, 0) << strength;
        ASSERT_GT(code.second, 0) << strength;
        set_code("se_out", "rpcdp", code.first);
        set_code("se_out", "rpcdn", code.second);
        EXPECT_EQ(out->get_bit_settings(), code) << strength;
    }
    // The part's default strength, 12 mA, is pull-up code 6 and pull-down code 12.
    EXPECT_EQ(out->get_bit_settings(), PAK_INT_PAIR(6, 12));
}

TEST_F(PakShippedBits, AttributeDefaultsDecodeToSettings)
{
    PAK_PIN* out = pin("se_out");
    PAK_PIN* in = pin("se_in");
    PAK_PIN* diff = pin("tx_true");
    EXPECT_EQ(out->get_slew_rate(), PAK_SLEW_CONTROL_FAST);
    EXPECT_EQ(out->get_slew_bit(), PAK_INT_PAIR(0, 0));
    EXPECT_EQ(out->get_preemphasis_strength(), PAK_PREEMPHASIS_STRENGTH_PRE_OFF);
    EXPECT_EQ(out->get_preemphasis_duration(), PAK_PREEMPHASIS_DURATION_DUR_OFF);
    EXPECT_EQ(out->get_differential_termination(), 0);
    EXPECT_EQ(in->get_se_input_select(), PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW);
    EXPECT_EQ(in->get_lvdsin_select(), PAK_INPUT_SELECT_A_IOB_LVDSIN_OFF);
    EXPECT_EQ(in->get_dqsin_select(), PAK_INPUT_SELECT_A_IOB_DQSIN_OFF);
    EXPECT_EQ(diff->get_vod(), PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDHIGH);
    EXPECT_EQ(diff->get_preemphasis(), PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF);
}

} // namespace
