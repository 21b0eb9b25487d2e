#pragma once
// An exact fraction (a phase offset as part of a turn, a duty cycle), kept in
// lowest terms with a positive denominator.
#include <compare>
#include <string>

class BIG_FRACTION {
public:
    BIG_FRACTION() = default;
    // A zero denominator is an internal error.
    BIG_FRACTION(long long numerator, long long denominator = 1);

    long long get_numerator() const { return m_numerator; }
    long long get_denominator() const { return m_denominator; }
    double to_double() const { return static_cast<double>(m_numerator) / static_cast<double>(m_denominator); }
    // "1/2", or "3" for a whole number.
    std::string to_string() const;

    friend bool operator==(const BIG_FRACTION& a, const BIG_FRACTION& b) = default;
    friend std::strong_ordering operator<=>(const BIG_FRACTION& a, const BIG_FRACTION& b);

private:
    long long m_numerator = 0;
    long long m_denominator = 1;
};
