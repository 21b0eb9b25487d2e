/*
 * Reduces a fraction once, at construction, so equality can compare the stored fields and ordering
 * can cross-multiply without minding signs. Products of two 64-bit values need the 128-bit type
 * here.
 */
#include "kfm_big/big_fraction.h"

#include "kfm_msg/msg_internal_error.h"

#include <climits>

BIG_FRACTION::BIG_FRACTION(long long numerator, long long denominator)
{
    if (denominator == 0) MSG_INTERNAL_ERROR::report("denominator != 0", "BIG", "platform/kfm_big/big_fraction", __LINE__);
    // Work in 128 bits so that LLONG_MIN can change sign.
    __int128 n = numerator;
    __int128 d = denominator;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 a = n < 0 ? -n : n;
    __int128 b = d;
    // Euclid's algorithm: 50/100 ends with a = 50 and becomes 1/2. A zero numerator ends with a =
    // d, which turns 0/7 into 0/1.
    while (b != 0) {
        __int128 t = a % b;
        a = b;
        b = t;
    }
    if (a > 1) {
        n /= a;
        d /= a;
    }
    // Checked after reduction, so LLONG_MIN / -2 passes as 2^62, while LLONG_MIN / -1 is 2^63 and
    // is reported.
    if (n > LLONG_MAX || n < LLONG_MIN || d > LLONG_MAX)
        MSG_INTERNAL_ERROR::report("fraction fits in 64 bits", "BIG", "platform/kfm_big/big_fraction", __LINE__);
    m_numerator = static_cast<long long>(n);
    m_denominator = static_cast<long long>(d);
}

std::string BIG_FRACTION::to_string() const
{
    if (m_denominator == 1) return std::to_string(m_numerator);
    return std::to_string(m_numerator) + "/" + std::to_string(m_denominator);
}

std::strong_ordering operator<=>(const BIG_FRACTION& a, const BIG_FRACTION& b)
{
    return static_cast<__int128>(a.m_numerator) * b.m_denominator <=> static_cast<__int128>(b.m_numerator) * a.m_denominator;
}
