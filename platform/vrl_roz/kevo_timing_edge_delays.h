#pragma once
// Delay sets of timing edges: eight slots, min rise-to-rise, min
// rise-to-fall, min fall-to-rise, min fall-to-fall, then the same four max
// (first transition at the input, second at the output). Float sets are in
// seconds with -3.0e38 unset; integer sets in picoseconds with -2147483647
// unset. Also the edge-type test of the timing graph.
#include <cstdint>

template <typename T>
struct KEVO_UNSET;
template <>
struct KEVO_UNSET<float> {
    static constexpr float value = -3.0e38f;
};
template <>
struct KEVO_UNSET<std::int32_t> {
    static constexpr std::int32_t value = -2147483647;
};

template <typename T>
struct KEVO_TIMING_EDGE_DELAYS_TEMPLATE {
    static constexpr T UNSET = KEVO_UNSET<T>::value;
    enum SLOT { MIN_RR, MIN_RF, MIN_FR, MIN_FF, MAX_RR, MAX_RF, MAX_FR, MAX_FF };
    T m_slots[8] = {UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET};

    static bool is_set(T value) { return value != UNSET; }
};

using KEVO_TIMING_EDGE_DELAYS = KEVO_TIMING_EDGE_DELAYS_TEMPLATE<float>;
using KEVO_TIMING_EDGE_DELAYS_PS = KEVO_TIMING_EDGE_DELAYS_TEMPLATE<std::int32_t>;

// The smallest set min slot / the largest set max slot; unset when none is set.
float kevo_get_earliest(const KEVO_TIMING_EDGE_DELAYS& delays);
float kevo_get_latest(const KEVO_TIMING_EDGE_DELAYS& delays);
// Every set slot times -1.
KEVO_TIMING_EDGE_DELAYS kevo_negate(const KEVO_TIMING_EDGE_DELAYS& delays);
// Slot by slot; unset where either slot is.
KEVO_TIMING_EDGE_DELAYS kevo_sum(const KEVO_TIMING_EDGE_DELAYS& a, const KEVO_TIMING_EDGE_DELAYS& b);
// Two path sets from one start point: slot (y to x), y the transition at b's
// end and x at a's, is the smallest (min) or largest (max) over the start
// transitions s of a[s to x] - b[s to y], terms with an unset operand
// skipped.
KEVO_TIMING_EDGE_DELAYS kevo_path_difference(const KEVO_TIMING_EDGE_DELAYS& a, const KEVO_TIMING_EDGE_DELAYS& b);
// 3 all unset; 0 no cross slot set; 1 no straight slot set; 2 both. The
// second layout orders each half rise-to-rise, fall-to-fall, rise-to-fall,
// fall-to-rise.
int kevo_get_unateness(const KEVO_TIMING_EDGE_DELAYS& delays);
int kevo_get_unateness_straight_first(const KEVO_TIMING_EDGE_DELAYS& delays);
// Seconds to picoseconds, rounded half away from zero, and back; NaN
// seconds are unset picoseconds.
std::int32_t kevo_seconds_to_ps(float seconds);
float kevo_ps_to_seconds(std::int32_t ps);
KEVO_TIMING_EDGE_DELAYS_PS kevo_to_ps(const KEVO_TIMING_EDGE_DELAYS& delays);
KEVO_TIMING_EDGE_DELAYS kevo_from_ps(const KEVO_TIMING_EDGE_DELAYS_PS& delays);

// Constraint edges: type 0 and types 5 to 8.
bool kevo_edge_type_is_constraint(int edge_type);
