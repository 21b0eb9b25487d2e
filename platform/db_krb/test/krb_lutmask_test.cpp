// LUT masks and floorplan results.
#include "db_krb/krb_dfp_result.h"
#include "db_krb/krb_lutmask.h"
#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

namespace {

// Covers each input of each mask size from 1 to 6, then the constants and the rejected arguments.
TEST(KrbLutmask, IdentityAndConstantMasks)
{
    for (int n = 1; n <= 6; ++n)
        for (int input = 0; input < n; ++input) {
            KRB_LUTMASK m = KRB_LUTMASK::imask(n, input);
            for (unsigned i = 0; i < (1u << n); ++i) ASSERT_EQ(m.evaluate(i), ((i >> input) & 1u) != 0);
            // An identity mask depends on its own input and on no other.
            for (int other = 0; other < n; ++other) EXPECT_EQ(m.is_independent_of(other), other != input);
        }
    EXPECT_EQ(KRB_LUTMASK::get_vcc_mask(2).get_value(), 0xFu);
    EXPECT_EQ(KRB_LUTMASK::get_vcc_mask(6).get_value(), ~0ull);
    // Holds only because inverting clears the bits above the 16 rows.
    EXPECT_EQ(KRB_LUTMASK::get_gnd_mask(4).inverted(), KRB_LUTMASK::get_vcc_mask(4));
    // Input 4 is one past the last of four inputs, and seven inputs exceed MAX_INPUTS.
    EXPECT_THROW(KRB_LUTMASK::imask(4, 4), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(KRB_LUTMASK(7, 0), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(KrbLutmask, TextRoundTripsAndRejectsWhatIsNoMask)
{
    // The rejected texts fail for different reasons: 0x1F does not fit the four rows of two
    // inputs, seven inputs are too many, and the others lack digits, lack the count and quote, or
    // hold characters that are not hex.
    struct CASE {
        std::string text;
        bool ok;
        int inputs;
        std::uint64_t value;
    } cases[] = {
        {"4'h6996", true, 4, 0x6996},   {"1'h1", true, 1, 0x1},       {"6'hFFFF_0000_FFFF_0000", true, 6, 0xFFFF0000FFFF0000},
        {"0'h1", true, 0, 1},           {"2'h1F", false, 0, 0},       {"7'h0", false, 0, 0},
        {"4'h", false, 0, 0},           {"h6996", false, 0, 0},       {"4'hxyz", false, 0, 0},
    };
    for (const CASE& c : cases) {
        // Starts from a recognisable mask, so a failed read that changed it would show.
        KRB_LUTMASK m(3, 0x5A);
        EXPECT_EQ(m.from_string(c.text), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(m, KRB_LUTMASK(3, 0x5A)) << c.text;
            continue;
        }
        EXPECT_EQ(m.get_num_inputs(), c.inputs) << c.text;
        EXPECT_EQ(m.get_value(), c.value) << c.text;
        KRB_LUTMASK back;
        ASSERT_TRUE(back.from_string(m.to_string())) << m.to_string();
        EXPECT_EQ(back, m);
    }
    EXPECT_EQ(KRB_LUTMASK(4, 0x6996).to_string(), "4'h6996");
    // The value lies wholly in bits 0 to 15, so keeping the first table loses nothing.
    EXPECT_EQ(KRB_LUTMASK(6, 0x1234).get_sub_lutmask_from_4luts(true, false, false, false),
              KRB_LUTMASK(6, 0x1234));
    // The second and fourth flags keep CCCC in bits 16 to 31 and AAAA in bits 48 to 63.
    EXPECT_EQ(KRB_LUTMASK(6, 0xAAAABBBBCCCCDDDD).get_sub_lutmask_from_4luts(false, true, false, true),
              KRB_LUTMASK(6, 0xAAAA0000CCCC0000));
}

TEST(KrbDfpResult, RegionsByAtomAndById)
{
    KRB_DFP_RESULT r;
    EXPECT_FALSE(r.has_results());
    EXPECT_EQ(r.get_atom_zrg_id(7), -1);
    int id = r.add_dfp_result_xr(KRB_DFP_RESULT_XR("core", "", "X3_Y4", 10, 5, true));
    r.add_atom_zrg_id(7, id);
    // The first record gets index 0.
    EXPECT_EQ(r.get_atom_zrg_id(7), 0);
    ASSERT_NE(r.get_dfp_result_xr(id), nullptr);
    EXPECT_TRUE(r.get_dfp_result_xr(id)->is_region_placed());
    EXPECT_EQ(r.get_dfp_result_xr(1), nullptr);
    // Removes only the atom's entry; the region record stays until clear.
    r.add_atom_zrg_id(7, -1);
    EXPECT_EQ(r.get_atom_zrg_id(7), -1);
    r.clear();
    EXPECT_FALSE(r.has_results());
}

} // namespace

TEST(KrbLutmask, UnatenessPerInput)
{
    // f = (a AND NOT b) OR (c XOR d), d's variable 3; e (4) is ignored.
    KRB_LUTMASK mask;
    std::uint64_t value = 0;
    // Builds the table row by row, with bit k of i as variable k.
    for (unsigned i = 0; i < 32; ++i) {
        const bool a = i & 1, b = i & 2, c = i & 4, d = i & 8;
        if ((a && !b) || (c != d)) value |= std::uint64_t(1) << i;
    }
    mask.set_value(5, value);
    struct CASE {
        int input;
        int unateness;
    };
    // Raising a can only turn f on and raising b can only turn it off, while c and d act both ways
    // through the exclusive or. Inputs 5 and -1 lie outside the mask and count as independent.
    const CASE cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {-1, 3}};
    for (const CASE& c : cases) EXPECT_EQ(mask.get_unateness(c.input), c.unateness) << c.input;
    // Inverting the output swaps rising and falling.
    EXPECT_EQ(mask.inverted().get_unateness(0), 1);
}
