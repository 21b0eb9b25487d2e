/*
 * Rescales the four delays of a looked-up arc in place and turns them into spreads in seconds,
 * keeping the marks for a missing arc or missing data out of the arithmetic.
 */
#include "vlg_dspf/dspf_delay.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

namespace {

const char* const DSPF_DELAY_SOURCE = "platform/vlg_dspf/dspf_delay";

float dspf_delay_only_factor(const std::vector<float>& factors)
{
    if (factors.size() != 1) MSG_INTERNAL_ERROR::report("factors.size() == 1", "DSPF", DSPF_DELAY_SOURCE, __LINE__);
    return factors.front();
}

} // namespace

void DSPF_DELAY::scale_delays_by_scale_factor(const DSPF_DELAY_SCALE_FACTOR& factor)
{
    // Scaling a mark would make it pass for a delay: -2.9e38 times 0.5 is -1.45e38, which
    // has_data() accepts.
    if (!has_data()) return;
    const auto& v = factor.values;
    // Slots: 0 min rr, 1 min rf, 2 min fr, 3 min ff, 4..7 the same for max.
    auto pick = [&](std::size_t positive, std::size_t negative, bool is_max) {
        if (m_unateness == 0) return v[positive];
        if (m_unateness == 1) return v[negative];
        return is_max ? std::max(v[positive], v[negative]) : std::min(v[positive], v[negative]);
    };
    // With 1.1 in slot 4 and 1.3 in slot 6, the max rise is scaled by 1.1 on a positive arc and by
    // 1.3 on a negative or non-unate one.
    m_delays[0] *= pick(4, 6, true);
    m_delays[1] *= pick(7, 5, true);
    m_delays[2] *= pick(0, 2, false);
    m_delays[3] *= pick(3, 1, false);
}

DSPF_SPREAD DSPF_DELAY::convert_to_re_spread(const std::vector<float>& factors) const
{
    // Taken before the data check, so a list of the wrong length is reported even for an arc
    // without data. A max rise of 120 ps with factor 0.5 gives 6e-11 s.
    const float f = dspf_delay_only_factor(factors);
    if (!has_data()) return {0.0f, 0.0f};
    return {m_delays[0] * f * 1e-12f, m_delays[1] * f * 1e-12f};
}

DSPF_SPREAD DSPF_DELAY::convert_to_re_spread_wire(const std::vector<float>& factors) const
{
    const float f = dspf_delay_only_factor(factors);
    if (!has_data()) return {0.0f, 0.0f};
    return {(m_delays[0] - m_delays[2]) * f * 1e-12f, (m_delays[1] - m_delays[3]) * f * 1e-12f};
}

DSPF_SPREAD DSPF_DELAY::convert_to_re_spread_cell(const std::vector<float>& factors) const
{
    const float f = dspf_delay_only_factor(factors);
    if (!has_data()) return {0.0f, 0.0f};
    return {m_delays[2] * f * 1e-12f, m_delays[3] * f * 1e-12f};
}
