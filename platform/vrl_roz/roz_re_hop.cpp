/*
 * Holds one corner's values in parallel arrays indexed by hop, with detailed graphs in a map on
 * the side. Writers store each hop's own delay, and the path sums are filled separately, either by
 * the hop manager or through set_path_sum. The table must be resized to cover a hop before that
 * hop is used, since each accessor passes through check first.
 */
#include "vrl_roz/roz_re_hop.h"

#include "vrl_roz/kevo_detailed_timing_graph.h"
#include "vrl_roz/roz_delay_types.h"

#include "kfm_msg/msg_internal_error.h"

// Defaulted here rather than in the header, which only declares the slew and spread types; the
// vectors need them complete to copy or destroy their elements.
ROZ_RE_HOP_DELAYS::ROZ_RE_HOP_DELAYS() = default;
ROZ_RE_HOP_DELAYS::~ROZ_RE_HOP_DELAYS() = default;
ROZ_RE_HOP_DELAYS::ROZ_RE_HOP_DELAYS(const ROZ_RE_HOP_DELAYS&) = default;
ROZ_RE_HOP_DELAYS::ROZ_RE_HOP_DELAYS(ROZ_RE_HOP_DELAYS&&) noexcept = default;
ROZ_RE_HOP_DELAYS& ROZ_RE_HOP_DELAYS::operator=(const ROZ_RE_HOP_DELAYS&) = default;
ROZ_RE_HOP_DELAYS& ROZ_RE_HOP_DELAYS::operator=(ROZ_RE_HOP_DELAYS&&) noexcept = default;

// All arrays get the same length, which is what lets check test m_partial alone.
void ROZ_RE_HOP_DELAYS::resize(std::size_t num_hops)
{
    m_partial.resize(num_hops);
    m_partial_unateness.resize(num_hops, ROZ_UNATENESS_UNSET);
    m_path.resize(num_hops);
    m_path_unateness.resize(num_hops, ROZ_UNATENESS_UNSET);
    m_iterm_slews.resize(num_hops);
    m_oterm_slews.resize(num_hops);
    m_spreads.resize(num_hops);
    // Only a real erase: erasing an empty range from an empty map resets its
    // header, a write, and trees of one corner on several threads all come
    // through here with the same size.
    const auto first_gone = m_graphs.lower_bound(static_cast<int>(num_hops));
    // Graphs are keyed by hop, so shrinking from 10 to 6 drops those of hops 6 to 9.
    if (first_gone != m_graphs.end()) m_graphs.erase(first_gone, m_graphs.end());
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

// Changes only the hop's own delay. Path sums of this hop and those below it stay as they were
// until they are computed again.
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

// Reads zeros with unset unateness until a path has been stored or computed.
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

// A later compute_partial_sums overwrites this for every hop that is not deleted, so a writer of
// whole paths must not be followed by it if its values are to stay.
void ROZ_RE_HOP_DELAYS::set_path_sum(int hop, const ROZ_RE_HOP& value, std::uint8_t unateness)
{
    check(hop);
    m_path[static_cast<std::size_t>(hop)] = value;
    m_path_unateness[static_cast<std::size_t>(hop)] = unateness;
}

void ROZ_RE_HOP_DELAYS::set_iterm_slew(int hop, const ROZ_SLEW& slew)
{
    check(hop);
    m_iterm_slews[static_cast<std::size_t>(hop)] = slew;
}

const ROZ_SLEW& ROZ_RE_HOP_DELAYS::get_iterm_slew(int hop) const
{
    check(hop);
    return m_iterm_slews[static_cast<std::size_t>(hop)];
}

void ROZ_RE_HOP_DELAYS::set_oterm_slew(int hop, const ROZ_SLEW& slew)
{
    check(hop);
    m_oterm_slews[static_cast<std::size_t>(hop)] = slew;
}

const ROZ_SLEW& ROZ_RE_HOP_DELAYS::get_oterm_slew(int hop) const
{
    check(hop);
    return m_oterm_slews[static_cast<std::size_t>(hop)];
}

void ROZ_RE_HOP_DELAYS::set_min_max_spread_for_type(int hop, int type, const ROZ_RE_MIN_MAX_SPREAD& spread)
{
    check(hop);
    // A hop keeps a short list searched in order. Replacing a match in place keeps each type
    // listed at most once.
    for (auto& [kind, value] : m_spreads[static_cast<std::size_t>(hop)])
        if (kind == type) {
            value = spread;
            return;
        }
    m_spreads[static_cast<std::size_t>(hop)].emplace_back(type, spread);
}

bool ROZ_RE_HOP_DELAYS::get_min_max_spread_for_type(int hop, int type, ROZ_RE_MIN_MAX_SPREAD& spread) const
{
    check(hop);
    for (const auto& [kind, value] : m_spreads[static_cast<std::size_t>(hop)])
        if (kind == type) {
            spread = value;
            return true;
        }
    return false;
}

void ROZ_RE_HOP_DELAYS::set_re_hop_detailed_graph(int hop, const KEVO_DETAILED_TIMING_GRAPH& graph)
{
    check(hop);
    // The graph is copied into an immutable shared object. Copies of this table share it, and
    // storing a new graph swaps the pointer, so the other tables keep the old one.
    m_graphs[hop] = std::make_shared<const KEVO_DETAILED_TIMING_GRAPH>(graph);
}

// The table keeps ownership: the pointer is good only while this table, or a copy of it, still
// holds that graph.
const KEVO_DETAILED_TIMING_GRAPH* ROZ_RE_HOP_DELAYS::get_re_hop_detailed_graph(int hop) const
{
    check(hop);
    auto it = m_graphs.find(hop);
    return it == m_graphs.end() ? nullptr : it->second.get();
}
