#include "vrl_roz/roz_re_hop.h"

#include "kfm_msg/msg_internal_error.h"

void ROZ_RE_HOP_DELAYS::resize(std::size_t num_hops)
{
    m_partial.resize(num_hops);
    m_partial_unateness.resize(num_hops, ROZ_UNATENESS_UNSET);
    m_path.resize(num_hops);
    m_path_unateness.resize(num_hops, ROZ_UNATENESS_UNSET);
}

void ROZ_RE_HOP_DELAYS::check(int hop) const
{
    if (hop < 0 || static_cast<std::size_t>(hop) >= m_partial.size())
        MSG_INTERNAL_ERROR::report("hop >= 0 && hop < size()", "ROZ", "platform/vrl_roz/roz_re_hop", __LINE__);
}

const ROZ_RE_HOP& ROZ_RE_HOP_DELAYS::get_partial_sum(int hop) const
{
    check(hop);
    return m_partial[static_cast<std::size_t>(hop)];
}

void ROZ_RE_HOP_DELAYS::set_partial_sum(int hop, const ROZ_RE_HOP& value)
{
    check(hop);
    m_partial[static_cast<std::size_t>(hop)] = value;
}

std::uint8_t ROZ_RE_HOP_DELAYS::get_partial_sum_unateness(int hop) const
{
    check(hop);
    return m_partial_unateness[static_cast<std::size_t>(hop)];
}

void ROZ_RE_HOP_DELAYS::set_partial_sum_unateness(int hop, std::uint8_t unateness)
{
    check(hop);
    m_partial_unateness[static_cast<std::size_t>(hop)] = unateness;
}

const ROZ_RE_HOP& ROZ_RE_HOP_DELAYS::get_path_sum(int hop) const
{
    check(hop);
    return m_path[static_cast<std::size_t>(hop)];
}

std::uint8_t ROZ_RE_HOP_DELAYS::get_path_unateness(int hop) const
{
    check(hop);
    return m_path_unateness[static_cast<std::size_t>(hop)];
}
