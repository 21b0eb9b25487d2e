#pragma once
// A delay record of the fast delay data: eight single-precision values in
// seconds. The first four are maximum rise, maximum fall, minimum rise and
// minimum fall; the last four repeat them (the data keeps one slew). A record
// whose first value is 1e30 is illegal: the delay does not exist.
#include <array>

inline constexpr float GOU_ILLEGAL_DELAY = 1e30f;
inline constexpr int GOU_INVALID_WIRE_CLASS_ID = -1;

struct GOU_DELAY {
    std::array<float, 8> values{};

    static GOU_DELAY illegal()
    {
        GOU_DELAY d;
        d.values.fill(GOU_ILLEGAL_DELAY);
        return d;
    }
    // From the four values (max rise, max fall, min rise, min fall).
    static GOU_DELAY make(float max_rise, float max_fall, float min_rise, float min_fall)
    {
        GOU_DELAY d;
        d.values = {max_rise, max_fall, min_rise, min_fall, max_rise, max_fall, min_rise, min_fall};
        return d;
    }

    bool is_legal() const { return values[0] != GOU_ILLEGAL_DELAY; }
    float get_max_rise() const { return values[0]; }
    float get_max_fall() const { return values[1]; }
    float get_min_rise() const { return values[2]; }
    float get_min_fall() const { return values[3]; }
    float operator[](int i) const { return values[static_cast<std::size_t>(i)]; }

    // The sum of two records; illegal when either is.
    friend GOU_DELAY operator+(const GOU_DELAY& a, const GOU_DELAY& b)
    {
        if (!a.is_legal() || !b.is_legal()) return illegal();
        GOU_DELAY d;
        for (std::size_t i = 0; i < d.values.size(); ++i) d.values[i] = a.values[i] + b.values[i];
        return d;
    }
};
