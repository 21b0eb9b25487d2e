#pragma once
// An exact time value. It counts attoseconds in 128 bits, so every value
// written in any of the units below is kept without rounding.
#include <compare>
#include <cstdint>
#include <string>

enum BIG_TIME_UNIT {
    BIG_TIME_UNIT_AS = 0,
    BIG_TIME_UNIT_FS = 1,
    BIG_TIME_UNIT_PS = 2,
    BIG_TIME_UNIT_NS = 3,
    BIG_TIME_UNIT_US = 4,
    BIG_TIME_UNIT_MS = 5,
    BIG_TIME_UNIT_S = 6,
};

// The integer delay that stands for "no delay known".
constexpr int BIG_TIME_UNDEFINED_VRL_DELAY = -2147483647;

class BIG_TIME {
public:
    BIG_TIME() = default;
    // value × unit (a BIG_TIME_UNIT); an unknown unit is an internal error.
    BIG_TIME(long long value, int unit);
    // Text "<number> <unit>" such as "0 ps", "1.5 ns", "-2e3 fs"; the unit is
    // one of as, fs, ps, ns, us, ms, s. With `exact`, a number that falls
    // between two attoseconds is refused; without it, it is rounded to the
    // nearest. Text that is not a time throws std::invalid_argument.
    explicit BIG_TIME(const std::string& text, bool exact = false);
    explicit BIG_TIME(const char* text, bool exact = false) : BIG_TIME(std::string(text ? text : ""), exact) {}

    // "<value> <unit>" in the unit given, as an exact decimal ("1.5 ns").
    std::string to_string(int unit) const;
    // The same in the largest unit not above the value ("0 ps" for zero).
    std::string to_string() const;
    // Integer text in the largest unit that keeps it whole ("1500 ps",
    // "2 ns"); the text constructor reads it back exactly.
    std::string to_raw_string() const;

    // Whole picoseconds, rounded half away from zero; a value beyond the
    // 32-bit range gives BIG_TIME_UNDEFINED_VRL_DELAY.
    int convert_to_vrl_delay() const;

    BIG_TIME operator-() const;
    BIG_TIME& operator+=(const BIG_TIME& other);
    BIG_TIME& operator-=(const BIG_TIME& other);
    friend BIG_TIME operator+(BIG_TIME a, const BIG_TIME& b) { return a += b; }
    friend BIG_TIME operator-(BIG_TIME a, const BIG_TIME& b) { return a -= b; }
    friend BIG_TIME operator*(const BIG_TIME& a, long long factor);
    friend BIG_TIME operator*(long long factor, const BIG_TIME& a) { return a * factor; }
    // How many whole times b fits into a, truncated toward zero; b = 0 is an
    // internal error.
    friend long long operator/(const BIG_TIME& a, const BIG_TIME& b);

    friend bool operator==(const BIG_TIME& a, const BIG_TIME& b) { return a.m_attoseconds == b.m_attoseconds; }
    friend std::strong_ordering operator<=>(const BIG_TIME& a, const BIG_TIME& b)
    {
        return a.m_attoseconds <=> b.m_attoseconds;
    }

private:
    __int128 m_attoseconds = 0;
};
