/*
 * Fixes the edge results of case conversion, case-blind comparison and conversion between text and
 * numbers. Text that is no number yields 0 rather than an error, while an unusable radix raises an
 * internal error. The tests share no state.
 */
#include "kfm_gen/gen_string.h"

#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

TEST(GenString, CaseHelpersTouchAsciiLettersOnly)
{
    EXPECT_EQ(gen_ascii_tolower("Vlg_KORVEL_1.x"), "vlg_korvel_1.x");
    // The bytes c3 a9 are one UTF-8 letter and must pass through unchanged.
    EXPECT_EQ(gen_ascii_toupper("io_std=\xc3\xa9x"), "IO_STD=\xc3\xa9X");
    EXPECT_EQ(gen_tolower("REV_A.Zud"), "rev_a.zud");

    struct CASE { const char* a; const char* b; int sign; };
    for (const CASE& c : {CASE{"Top", "tOP", 0}, {"abc", "abd", -1}, {"b", "A", 1}, {"ab", "abc", -1},
                          {"", "", 0}, {"x", "", 1}})
    {
        int r = gen_stricmp(c.a, c.b);
        // Just the sign of the result is promised, so it is reduced to -1, 0 or 1 before
        // comparing.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(gen_stricmp(std::string("Rev"), std::string("REV")), 0);
}

TEST(GenString, AtoiReadsLeadingNumber)
{
    struct CASE { const char* text; int expected; };
    // Reading stops at the first character that cannot continue the number, and values out of
    // range clamp to INT_MAX or INT_MIN.
    for (const CASE& c : {CASE{"42", 42}, {"  -17xyz", -17}, {"+8", 8}, {"abc", 0}, {"", 0}, {"-", 0},
                          {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX},
                          {"-2147483648", INT_MIN}})
        EXPECT_EQ(gen_atoi(c.text), c.expected) << c.text;
    EXPECT_EQ(gen_atoi(static_cast<const char*>(nullptr)), 0);
}

TEST(GenString, ItoaWritesInRadix)
{
    struct CASE { int value; int radix; const char* expected; };
    // Radix 10 writes a minus sign, but radix 16 shows the 32-bit pattern, so -1 gives ffffffff.
    // INT_MIN matters because negating it overflows an int.
    for (const CASE& c : {CASE{0, 10, "0"}, {-125, 10, "-125"}, {255, 16, "ff"}, {5, 2, "101"}, {35, 36, "z"},
                          {-1, 16, "ffffffff"}, {INT_MIN, 10, "-2147483648"}})
        EXPECT_EQ(gen_itoa(c.value, c.radix), c.expected) << c.value << " radix " << c.radix;
    EXPECT_THROW(gen_itoa(1, 1), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(GenString, LocalAtofIsLocaleFree)
{
    struct CASE { const char* text; double expected; };
    // The comma ends the number, so "3,5" gives 3.0 even where the locale uses a decimal comma.
    for (const CASE& c : {CASE{"1.5", 1.5}, {"  -2.5e-3 rest", -2.5e-3}, {"+7", 7.0}, {".25", 0.25},
                          {"abc", 0.0}, {"", 0.0}, {"1e-999", 0.0}, {"3,5", 3.0}})
        EXPECT_DOUBLE_EQ(gen_local_atof(c.text), c.expected) << c.text;
    EXPECT_TRUE(std::isinf(gen_local_atof("1e999")));
    EXPECT_TRUE(std::isnan(gen_local_atof("nan")));
}

} // namespace
