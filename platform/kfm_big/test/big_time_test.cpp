/*
 * Checks the text, rounding and arithmetic rules of BIG_TIME and the reduced form of BIG_FRACTION,
 * mostly through tables of inputs and expected results. Several rows give units as bare numbers: 0
 * is as, 2 is ps, 3 is ns and 5 is ms.
 */
#include "kfm_big/big_fraction.h"
#include "kfm_big/big_time.h"

#include "kfm_msg/msg_internal_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(BigTime, TextForms)
{
    // The 1500 ps row separates the two automatic forms: to_string accepts a fraction and moves up
    // to ns, while to_raw_string needs a whole number and stays at ps.
    struct CASE { BIG_TIME t; const char* in_ps; const char* automatic; const char* raw; };
    for (const CASE& c : {CASE{BIG_TIME(0, BIG_TIME_UNIT_PS), "0 ps", "0 ps", "0 ps"},
                          {BIG_TIME(500, 2), "500 ps", "500 ps", "500 ps"},
                          {BIG_TIME(-1, 2), "-1 ps", "-1 ps", "-1 ps"},
                          {BIG_TIME(1500, BIG_TIME_UNIT_PS), "1500 ps", "1.5 ns", "1500 ps"},
                          {BIG_TIME(2, BIG_TIME_UNIT_NS), "2000 ps", "2 ns", "2 ns"},
                          {BIG_TIME(-250, BIG_TIME_UNIT_FS), "-0.25 ps", "-250 fs", "-250 fs"},
                          {BIG_TIME(7, BIG_TIME_UNIT_AS), "0.000007 ps", "7 as", "7 as"},
                          {BIG_TIME(3, BIG_TIME_UNIT_S), "3000000000000 ps", "3 s", "3 s"}})
    {
        EXPECT_EQ(c.t.to_string(BIG_TIME_UNIT_PS), c.in_ps);
        EXPECT_EQ(c.t.to_string(), c.automatic);
        EXPECT_EQ(c.t.to_raw_string(), c.raw);
        EXPECT_EQ(BIG_TIME(c.t.to_raw_string(), true), c.t) << c.raw; // raw text reads back exactly
        // Reads back without exact; no row has a part finer than an attosecond, so nothing is
        // rounded.
        EXPECT_EQ(BIG_TIME(c.t.to_string()), c.t) << c.automatic;
    }
}

TEST(BigTime, ParsesAndRefusesText)
{
    // The last three rows are 0.4, 0.5 and -0.5 as, which must give 0, 1 and -1. "+.5 us" shows
    // that no digit is needed before the point.
    struct CASE { const char* text; BIG_TIME expected; };
    for (const CASE& c : {CASE{"0 ps", BIG_TIME()}, {"  1.5ns ", BIG_TIME(1500, 2)}, {"-2e3 fs", BIG_TIME(-2, 2)},
                          {"+.5 us", BIG_TIME(500, 3)}, {"1E-3 s", BIG_TIME(1, 5)}, {"0.0004 fs", BIG_TIME()},
                          {"0.0005 fs", BIG_TIME(1, 0)}, {"-0.0005 fs", BIG_TIME(-1, 0)}})
        EXPECT_EQ(BIG_TIME(c.text), c.expected) << c.text;

    // Covers a missing number, a missing, unknown or upper-case unit, a second point, trailing
    // text, an exponent without digits and a value out of range.
    for (const char* bad : {"", "ps", "5", "5 parsecs", "5 PS", "1.2.3 ns", "5 ns extra", "1e ps", "1e40 s"})
        EXPECT_THROW(BIG_TIME{bad}, std::invalid_argument) << bad;
    // The same text is accepted above; the exact flag alone makes half an attosecond an error.
    EXPECT_THROW(BIG_TIME("0.0005 fs", true), std::invalid_argument);
    // Units run from 0 to 6. One outside them is a caller's mistake, not bad text, hence the
    // different exception.
    EXPECT_THROW(BIG_TIME(1, 7), MSG_INTERNAL_ERROR_EXCEPTION);
    EXPECT_THROW(BIG_TIME(1, 2).to_string(-1), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(BigTime, ConvertsToIntegerPicoseconds)
{
    // 2147483647 ps is the largest delay that converts. 3 ms is 3 × 10^9 ps, and -2147483648 fits
    // an int but lies below the marker, so both become undefined.
    struct CASE { BIG_TIME t; int ps; };
    for (const CASE& c : {CASE{BIG_TIME("1.4 ps"), 1}, {BIG_TIME("1.5 ps"), 2}, {BIG_TIME("-1.5 ps"), -2},
                          {BIG_TIME(-1, 2), -1}, {BIG_TIME(2147483647, 2), 2147483647},
                          {BIG_TIME(3, BIG_TIME_UNIT_MS), BIG_TIME_UNDEFINED_VRL_DELAY},
                          {BIG_TIME(-2147483648LL, 2), BIG_TIME_UNDEFINED_VRL_DELAY}})
        EXPECT_EQ(c.t.convert_to_vrl_delay(), c.ps) << c.t.to_string();
}

TEST(BigTime, Arithmetic)
{
    BIG_TIME step(50, BIG_TIME_UNIT_PS);
    BIG_TIME target("1.23 ns");
    // 1230 / 50 is 24.6. The negated case tells truncation from flooring, which would give -25.
    EXPECT_EQ(target / step, 24); // truncated
    EXPECT_EQ(-target / step, -24);
    EXPECT_EQ(step * 24, BIG_TIME(1200, 2));
    EXPECT_EQ(BIG_TIME(1, 3) + BIG_TIME(500, 2), BIG_TIME("1.5 ns"));
    BIG_TIME t = target;
    t -= step;
    EXPECT_EQ(t, BIG_TIME(1180, 2));
    EXPECT_LT(-target, BIG_TIME("0 ps"));
    EXPECT_GE(target, BIG_TIME("1230 ps"));
    EXPECT_THROW(target / BIG_TIME(), MSG_INTERNAL_ERROR_EXCEPTION);
}

TEST(BigFraction, LowestTermsAndOrder)
{
    // n/d goes in and en/ed must come out: reduced, with the sign on the numerator, two minus
    // signs cancelled, and zero as 0/1.
    struct CASE { long long n, d; long long en, ed; const char* text; };
    for (const CASE& c : {CASE{50, 100, 1, 2, "1/2"}, {3, -6, -1, 2, "-1/2"}, {-4, -2, 2, 1, "2"},
                          {0, 7, 0, 1, "0"}})
    {
        BIG_FRACTION f(c.n, c.d);
        EXPECT_EQ(f.get_numerator(), c.en);
        EXPECT_EQ(f.get_denominator(), c.ed);
        EXPECT_EQ(f.to_string(), c.text);
    }
    // Holds because the constructor reduces 2/6; the comparison itself looks only at the stored
    // fields.
    EXPECT_EQ(BIG_FRACTION(1, 3), BIG_FRACTION(2, 6));
    EXPECT_LT(BIG_FRACTION(1, 3), BIG_FRACTION(1, 2));
    EXPECT_DOUBLE_EQ(BIG_FRACTION(3, 8).to_double(), 0.375);
    EXPECT_THROW(BIG_FRACTION(1, 0), MSG_INTERNAL_ERROR_EXCEPTION);
}

} // namespace
