#pragma once
// One looked-up arc of the timing-routing-delay (TRD) tables: the delay of a
// routing edge from a source element to a destination element at one
// corner, in picoseconds, with its transitions, loads and crosstalk data.
//
// Four-value sets are ordered max rise, max fall, min rise, min fall.
// Capacitances are in femtofarads, coupling capacitances too.
//
// A max rise of DSPF_DELAY_NO_ARC (-2.9e38) says the pair is no arc of the
// data mode asked for; DSPF_DELAY_NO_DATA (-3e38) says it is one, but the
// tables hold no data for it.
#include <array>
#include <utility>
#include <vector>

inline constexpr float DSPF_DELAY_NO_ARC = -2.9e38f;
inline constexpr float DSPF_DELAY_NO_DATA = -3.0e38f;

// Data modes of the tables.
enum DSPF_DATA_MODE : int {
    DSPF_DATA_MODE_NONE = -1,
    DSPF_DATA_MODE_CLOCK_TREE = 0,
    DSPF_DATA_MODE_XTALK = 1,
    DSPF_DATA_MODE_POINT_TO_POINT = 2,
    DSPF_DATA_MODE_REDUNDANCY = 3,
    DSPF_DATA_MODE_CHAIN = 4,
    DSPF_DATA_MODE_CLOCK_REDUNDANCY = 5,
    DSPF_DATA_MODE_VERTICAL_TAX = 7,
    DSPF_DATA_MODE_MAX = 9,
};

// Sixteen scale values. The first eight scale the arc's delay, in the
// order of an eight-slot delay set: min rise-to-rise, rise-to-fall,
// fall-to-rise, fall-to-fall, then the same four for the max. A positive
// (or non-unate) arc's max rise takes max rise-to-rise, its max fall max
// fall-to-fall; a negative arc's max rise takes max fall-to-rise, its max
// fall max rise-to-fall; the min delays likewise from the min slots. A
// non-unate arc takes the larger of its two slots for a max delay and the
// smaller for a min delay. The last eight are the same slots for the
// transitions, which delay scaling leaves as the tables give them.
struct DSPF_DELAY_SCALE_FACTOR {
    std::array<float, 16> values{};

    DSPF_DELAY_SCALE_FACTOR() { values.fill(1.0f); }
    // Eight delay scales, eight ones.
    static DSPF_DELAY_SCALE_FACTOR for_delays(float scale)
    {
        DSPF_DELAY_SCALE_FACTOR f;
        for (int i = 0; i < 8; ++i) f.values[static_cast<std::size_t>(i)] = scale;
        return f;
    }
};

// A spread of a routing hop: (rise, fall), in seconds.
using DSPF_SPREAD = std::pair<float, float>;

class DSPF_DELAY {
public:
    // An arc that is no arc of the mode asked for.
    DSPF_DELAY() { m_delays.fill(DSPF_DELAY_NO_ARC); }
    static DSPF_DELAY no_arc() { return DSPF_DELAY(); }
    static DSPF_DELAY no_data()
    {
        DSPF_DELAY d;
        d.m_delays.fill(DSPF_DELAY_NO_DATA);
        return d;
    }

    float get_max_rise() const { return m_delays[0]; }
    float get_max_fall() const { return m_delays[1]; }
    float get_min_rise() const { return m_delays[2]; }
    float get_min_fall() const { return m_delays[3]; }
    const std::array<float, 4>& get_delays() const { return m_delays; }
    // 0 positive, 1 negative, 2 non-unate.
    int get_unateness() const { return m_unateness; }
    bool has_data() const { return m_delays[0] != DSPF_DELAY_NO_ARC && m_delays[0] != DSPF_DELAY_NO_DATA; }

    float get_max_rise_transition() const { return m_transitions[0]; }
    float get_max_fall_transition() const { return m_transitions[1]; }
    float get_min_rise_transition() const { return m_transitions[2]; }
    float get_min_fall_transition() const { return m_transitions[3]; }

    float get_max_rise_cap() const { return m_caps[0]; }
    float get_max_fall_cap() const { return m_caps[1]; }
    float get_min_rise_cap() const { return m_caps[2]; }
    float get_min_fall_cap() const { return m_caps[3]; }

    bool has_xtalk_data() const { return m_has_xtalk; }
    float get_max_rise_coupling_cap() const { return m_coupling[0]; }
    float get_max_fall_coupling_cap() const { return m_coupling[1]; }
    float get_min_rise_coupling_cap() const { return m_coupling[2]; }
    float get_min_fall_coupling_cap() const { return m_coupling[3]; }
    // Additive delay changes under switching aggressors, picoseconds: the
    // max impacts push out (positive), the min impacts pull in (negative).
    float get_max_rise_xtalk_impact() const { return m_impacts[0]; }
    float get_max_fall_xtalk_impact() const { return m_impacts[1]; }
    float get_min_rise_xtalk_impact() const { return m_impacts[2]; }
    float get_min_fall_xtalk_impact() const { return m_impacts[3]; }

    // The tables had no measured value for this arc and filled it from the
    // arc's kind pair.
    bool is_autofilled() const { return m_autofilled; }

    // Scales the four delays (see DSPF_DELAY_SCALE_FACTOR); an arc without
    // data is left alone. Transitions, loads and crosstalk data stay.
    void scale_delays_by_scale_factor(const DSPF_DELAY_SCALE_FACTOR& factor);

    // Spreads, in seconds, for a factor list of exactly one factor f (any
    // other length is an internal error); an arc without data gives (0, 0):
    //   convert_to_re_spread:       (max rise × f, max fall × f) × 1e-12
    //   convert_to_re_spread_wire:  ((max rise − min rise) × f,
    //                                (max fall − min fall) × f) × 1e-12
    //   convert_to_re_spread_cell:  (min rise × f, min fall × f) × 1e-12
    // The whole arc, its max-min window (the wire's on-die variation) and
    // its min part (the driving cell's).
    DSPF_SPREAD convert_to_re_spread(const std::vector<float>& factors) const;
    DSPF_SPREAD convert_to_re_spread_wire(const std::vector<float>& factors) const;
    DSPF_SPREAD convert_to_re_spread_cell(const std::vector<float>& factors) const;

    // Filled by the tables.
    void set_delays(const std::array<float, 4>& delays) { m_delays = delays; }
    void set_unateness(int unateness) { m_unateness = unateness; }
    void set_transitions(const std::array<float, 4>& transitions) { m_transitions = transitions; }
    void set_caps(const std::array<float, 4>& caps) { m_caps = caps; }
    void set_xtalk(const std::array<float, 4>& coupling, const std::array<float, 4>& impacts)
    {
        m_coupling = coupling;
        m_impacts = impacts;
        m_has_xtalk = true;
    }
    void set_autofilled(bool autofilled) { m_autofilled = autofilled; }

private:
    std::array<float, 4> m_delays{};
    std::array<float, 4> m_transitions{};
    std::array<float, 4> m_caps{};
    std::array<float, 4> m_coupling{};
    std::array<float, 4> m_impacts{};
    int m_unateness = 0;
    bool m_has_xtalk = false;
    bool m_autofilled = false;
};
