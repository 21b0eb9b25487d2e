/*
 * Computes on eight-slot delay sets and converts them between float seconds and integer
 * picoseconds. Result sets start out all unset, and the functions fill only the slots whose
 * operands are set, so the sentinel never enters the arithmetic as if it were a delay.
 */
#include "vrl_roz/kevo_timing_edge_delays.h"

#include <algorithm>
#include <cmath>

namespace {

using SET = KEVO_TIMING_EDGE_DELAYS;
constexpr float UNSET = SET::UNSET;

int unateness_of(const SET& d, const int straight[4], const int cross[4])
{
    bool any_straight = false;
    bool any_cross = false;
    for (int i = 0; i < 4; ++i) {
        any_straight = any_straight || SET::is_set(d.m_slots[straight[i]]);
        any_cross = any_cross || SET::is_set(d.m_slots[cross[i]]);
    }
    // Tested first, since an empty set would otherwise pass the next test and answer 0.
    if (!any_straight && !any_cross) return 3;
    if (!any_cross) return 0;
    if (!any_straight) return 1;
    return 2;
}

} // namespace

float kevo_get_earliest(const SET& d)
{
    float earliest = UNSET;
    // The sentinel lies below any ordinary delay, so a plain less-than would never replace it.
    for (int i = SET::MIN_RR; i <= SET::MIN_FF; ++i)
        if (SET::is_set(d.m_slots[i]) && (earliest == UNSET || d.m_slots[i] < earliest)) earliest = d.m_slots[i];
    return earliest;
}

float kevo_get_latest(const SET& d)
{
    float latest = UNSET;
    for (int i = SET::MAX_RR; i <= SET::MAX_FF; ++i)
        if (SET::is_set(d.m_slots[i]) && (latest == UNSET || d.m_slots[i] > latest)) latest = d.m_slots[i];
    return latest;
}

SET kevo_negate(const SET& d)
{
    SET out = d;
    // A negated sentinel would be +3.0e38 and count as set. Halves stay in place: min 1 and max 3
    // become -1 and -3.
    for (float& slot : out.m_slots)
        if (SET::is_set(slot)) slot = -slot;
    return out;
}

SET kevo_sum(const SET& a, const SET& b)
{
    SET out;
    // Two sentinels added would overflow to minus infinity, which is_set takes for a delay.
    for (int i = 0; i < 8; ++i)
        if (SET::is_set(a.m_slots[i]) && SET::is_set(b.m_slots[i])) out.m_slots[i] = a.m_slots[i] + b.m_slots[i];
    return out;
}

// Example for x and y both rise: a has rise-rise 5 and fall-rise 7, b has 2 and 1. The terms are 3
// and 6, so the min half stores 3; the same numbers in the max half give 6.
SET kevo_path_difference(const SET& a, const SET& b)
{
    SET out;
    for (int half = 0; half < 2; ++half) {
        const int base = 4 * half;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                float& slot = out.m_slots[base + 2 * y + x];
                for (int s = 0; s < 2; ++s) {
                    const float from_a = a.m_slots[base + 2 * s + x];
                    const float from_b = b.m_slots[base + 2 * s + y];
                    if (!SET::is_set(from_a) || !SET::is_set(from_b)) continue;
                    const float term = from_a - from_b;
                    // The first term replaces the sentinel, which std::min would otherwise keep.
                    if (slot == UNSET) slot = term;
                    else slot = half == 0 ? std::min(slot, term) : std::max(slot, term);
                }
            }
        }
    }
    return out;
}

int kevo_get_unateness(const SET& d)
{
    static const int straight[4] = {SET::MIN_RR, SET::MIN_FF, SET::MAX_RR, SET::MAX_FF};
    static const int cross[4] = {SET::MIN_RF, SET::MIN_FR, SET::MAX_RF, SET::MAX_FR};
    return unateness_of(d, straight, cross);
}

// The layouts are not interchangeable: with only slots 0 and 1 set this answers 0, while
// kevo_get_unateness reads slot 1 as rise-to-fall and answers 2.
int kevo_get_unateness_straight_first(const SET& d)
{
    static const int straight[4] = {0, 1, 4, 5};
    static const int cross[4] = {2, 3, 6, 7};
    return unateness_of(d, straight, cross);
}

std::int32_t kevo_seconds_to_ps(float seconds)
{
    // NaN is a delay nobody set (and no value a cast may take).
    if (!SET::is_set(seconds) || std::isnan(seconds)) return KEVO_TIMING_EDGE_DELAYS_PS::UNSET;
    // Values beyond the integer range are held at its ends (the lower end
    // stays clear of the unset value).
    const double ps = std::clamp(static_cast<double>(seconds) * 1e12, -2147483646.0, 2147483647.0);
    // The cast truncates toward zero, so the added half does the rounding: 2.5 gives 3, -2.5 gives
    // -3.
    return static_cast<std::int32_t>(ps >= 0 ? ps + 0.5 : ps - 0.5);
}

float kevo_ps_to_seconds(std::int32_t ps)
{
    // Scaled like a number, the unset value would become a set delay of about -2.1 ms.
    if (ps == KEVO_TIMING_EDGE_DELAYS_PS::UNSET) return UNSET;
    return static_cast<float>(static_cast<double>(ps) * 1e-12);
}

KEVO_TIMING_EDGE_DELAYS_PS kevo_to_ps(const SET& d)
{
    KEVO_TIMING_EDGE_DELAYS_PS out;
    for (int i = 0; i < 8; ++i) out.m_slots[i] = kevo_seconds_to_ps(d.m_slots[i]);
    return out;
}

SET kevo_from_ps(const KEVO_TIMING_EDGE_DELAYS_PS& d)
{
    SET out;
    for (int i = 0; i < 8; ++i) out.m_slots[i] = kevo_ps_to_seconds(d.m_slots[i]);
    return out;
}

bool kevo_edge_type_is_constraint(int edge_type) { return edge_type == 0 || (edge_type >= 5 && edge_type <= 8); }
