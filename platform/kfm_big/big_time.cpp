/*
 * Converts times between text, integer delays and a signed 128-bit count of attoseconds. Numbers
 * enter through unit_scale and text through parse; after that, arithmetic and formatting work on
 * the count with integers alone. Precision can be lost when text is parsed, when a value is turned
 * into whole picoseconds, and when one time is divided by another. A bad unit or zero divisor is
 * an internal error, while malformed text throws std::invalid_argument.
 */
#include "kfm_big/big_time.h"

#include "kfm_msg/msg_internal_error.h"

#include <cctype>
#include <climits>
#include <stdexcept>

namespace {

using INT128 = __int128;

// Indexed by BIG_TIME_UNIT, smallest first, each unit 1000 times the one before; the order must
// match the enum and unit_scale.
const char* const UNIT_NAMES[] = {"as", "fs", "ps", "ns", "us", "ms", "s"};
constexpr int UNIT_COUNT = 7;

[[noreturn]] void internal_error(const char* condition, int line)
{
    MSG_INTERNAL_ERROR::report(condition, "BIG", "platform/kfm_big/big_time", line);
}

// The exponent must not pass 38: 10^38 still fits below 2^127 (about 1.7 × 10^38), 10^39 does not.
INT128 pow10(int exponent)
{
    INT128 value = 1;
    for (int i = 0; i < exponent; ++i) value *= 10;
    return value;
}

// Attoseconds in one unit: ns is 3, so 10^9. The check also guards the UNIT_NAMES lookup that
// follows in to_string.
INT128 unit_scale(int unit)
{
    if (unit < 0 || unit >= UNIT_COUNT) internal_error("unit is a BIG_TIME_UNIT", __LINE__);
    return pow10(3 * unit);
}

// Takes digits from the last to the first. The sign is removed from each digit, not from the
// value, because the most negative 128-bit value has no positive counterpart.
std::string digits(INT128 value)
{
    if (value == 0) return "0";
    bool negative = value < 0;
    std::string out;
    while (value != 0) {
        int d = static_cast<int>(value % 10);
        out.insert(out.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
        value /= 10;
    }
    return negative ? "-" + out : out;
}

// value / scale as an exact decimal: "1.5", "-0.002", "12".
std::string decimal(INT128 value, INT128 scale)
{
    INT128 whole = value / scale;
    INT128 rest = value % scale;
    // -0.25 has a whole part of 0, which carries no sign, so the minus is written by hand.
    std::string out = (value < 0 && whole == 0) ? "-0" : digits(whole);
    if (rest == 0) return out;
    if (rest < 0) rest = -rest;
    // For 7 as in ps, rest is 7 and scale 10^6: the sum 1000007 without its first digit is 000007.
    std::string fraction = digits(rest + scale).substr(1); // keeps the leading zeros
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return out + "." + fraction;
}

// Rounds value / divisor half away from zero.
INT128 round_div(INT128 value, INT128 divisor)
{
    INT128 q = value / divisor;
    INT128 r = value % divisor;
    if (r < 0) r = -r;
    // q was cut toward zero, so the correction moves away from it: -1500 / 1000 has q = -1 and r =
    // 500, giving -2. The divisor must be positive.
    if (2 * r >= divisor) q += (value < 0) ? -1 : 1;
    return q;
}

[[noreturn]] void bad_text(const std::string& text, const char* why)
{
    throw std::invalid_argument("invalid time \"" + text + "\": " + why);
}

INT128 parse(const std::string& text, bool exact)
{
    size_t i = 0;
    size_t n = text.size();
    auto skip_space = [&] { while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i; };
    skip_space();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    INT128 mantissa = 0;
    int scale = 0; // the number is mantissa × 10^scale
    int digit_count = 0;
    const INT128 limit = pow10(36);
    bool dot = false;
    for (; i < n; ++i) {
        char c = text[i];
        // A second point ends the digits, and "1.2.3 ns" is then refused for the text left over.
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        ++digit_count;
        // One more digit from here keeps the mantissa under 10^37, inside 128 bits.
        if (mantissa < limit) {
            mantissa = mantissa * 10 + (c - '0');
            if (dot) --scale;
        } else if (!dot) {
            ++scale; // digits beyond 36 significant ones only scale the number
        } else if (c != '0' && exact) {
            bad_text(text, "more digits than an exact time can hold");
        }
    }
    if (digit_count == 0) bad_text(text, "no number");
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
        if (i >= n || !std::isdigit(static_cast<unsigned char>(text[i]))) bad_text(text, "no exponent digits");
        // Stops growing at 10000 or above, so a long run of digits can't overflow the int.
        int exponent = 0;
        for (; i < n && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            exponent = exponent < 10000 ? exponent * 10 + (text[i] - '0') : exponent;
        scale += exp_negative ? -exponent : exponent;
    }
    skip_space();
    size_t unit_start = i;
    while (i < n && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    std::string unit_name = text.substr(unit_start, i - unit_start);
    skip_space();
    if (i != n) bad_text(text, "unexpected characters after the unit");
    // Names must match whole and in lower case; "5 PS" and a bare "5" keep -1 and are refused.
    int unit = -1;
    for (int u = 0; u < UNIT_COUNT; ++u)
        if (unit_name == UNIT_NAMES[u]) unit = u;
    if (unit < 0) bad_text(text, "the unit must be one of as, fs, ps, ns, us, ms, s");

    scale += 3 * unit; // now in attoseconds
    INT128 value = mantissa;
    if (scale >= 0) {
        // Compares with the largest 128-bit value divided by the power, because the product itself
        // could overflow. The test for 38 comes first to keep pow10 in range.
        if (scale > 38 || (mantissa != 0 && value > (~(INT128(1) << 127)) / pow10(scale)))
            bad_text(text, "out of range");
        value *= pow10(scale);
    } else if (mantissa != 0) {
        // A mantissa below 10^37 divided by 10^39 or more is far under half an attosecond, so it
        // rounds to zero.
        if (-scale > 38) {
            if (exact) bad_text(text, "finer than an attosecond");
            value = 0;
        } else {
            INT128 divisor = pow10(-scale);
            // "0.0005 fs" arrives as 5 with scale -1: the remainder of 5 by 10 refuses it when
            // exact, otherwise it rounds to 1 as.
            if (exact && mantissa % divisor != 0) bad_text(text, "finer than an attosecond");
            value = round_div(mantissa, divisor);
        }
    }
    return negative ? -value : value;
}

} // namespace

// The product always fits: at most about 9.2 × 10^18 times 10^18 for seconds.
BIG_TIME::BIG_TIME(long long value, int unit) : m_attoseconds(INT128(value) * unit_scale(unit)) {}

BIG_TIME::BIG_TIME(const std::string& text, bool exact) : m_attoseconds(parse(text, exact)) {}

std::string BIG_TIME::to_string(int unit) const
{
    INT128 scale = unit_scale(unit); // checks the unit before it names it
    return decimal(m_attoseconds, scale) + " " + UNIT_NAMES[unit];
}

std::string BIG_TIME::to_string() const
{
    if (m_attoseconds == 0) return "0 ps";
    INT128 magnitude = m_attoseconds < 0 ? -m_attoseconds : m_attoseconds;
    // Seconds come first; 1500 ps stops at ns and prints "1.5 ns".
    int unit = UNIT_COUNT - 1;
    while (unit > 0 && magnitude < unit_scale(unit)) --unit;
    return to_string(unit);
}

std::string BIG_TIME::to_raw_string() const
{
    // Zero divides evenly by every unit, so the search below would answer "0 s".
    if (m_attoseconds == 0) return "0 ps";
    int unit = UNIT_COUNT - 1;
    while (unit > 0 && m_attoseconds % unit_scale(unit) != 0) --unit;
    return digits(m_attoseconds / unit_scale(unit)) + " " + UNIT_NAMES[unit];
}

int BIG_TIME::convert_to_vrl_delay() const
{
    INT128 ps = round_div(m_attoseconds, unit_scale(BIG_TIME_UNIT_PS));
    // The marker is -INT_MAX, so INT_MIN is excluded too.
    if (ps > INT_MAX || ps < BIG_TIME_UNDEFINED_VRL_DELAY) return BIG_TIME_UNDEFINED_VRL_DELAY;
    return static_cast<int>(ps);
}

BIG_TIME BIG_TIME::operator-() const
{
    BIG_TIME t;
    t.m_attoseconds = -m_attoseconds;
    return t;
}

BIG_TIME& BIG_TIME::operator+=(const BIG_TIME& other)
{
    m_attoseconds += other.m_attoseconds;
    return *this;
}

BIG_TIME& BIG_TIME::operator-=(const BIG_TIME& other)
{
    m_attoseconds -= other.m_attoseconds;
    return *this;
}

BIG_TIME operator*(const BIG_TIME& a, long long factor)
{
    BIG_TIME t;
    t.m_attoseconds = a.m_attoseconds * factor;
    return t;
}

long long operator/(const BIG_TIME& a, const BIG_TIME& b)
{
    if (b.m_attoseconds == 0) internal_error("divisor != BIG_TIME(\"0 ps\")", __LINE__);
    INT128 q = a.m_attoseconds / b.m_attoseconds;
    // 100 s over 1 as is 10^20, too large for long long; such a quotient is reported instead of
    // cut.
    if (q > LLONG_MAX || q < LLONG_MIN) internal_error("quotient fits in 64 bits", __LINE__);
    return static_cast<long long>(q);
}
