#pragma once
// Delay values of routing-element (RE) hops, kept per timing corner.
//
// A hop record holds a leading integer (1 for a hop annotated once, the
// value routing annotation writes) and four delays in seconds: maximum
// rise, maximum fall, minimum rise, minimum fall. Unateness codes of the
// timing database: 0 unset, 1 positive, 2 negative, anything else
// non-unate.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class KEVO_DETAILED_TIMING_GRAPH;
struct ROZ_RE_MIN_MAX_SPREAD;
struct ROZ_SLEW;

struct ROZ_RE_HOP {
    int m_value = 0;
    float m_delays[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

enum ROZ_UNATENESS_TYPE : std::uint8_t {
    ROZ_UNATENESS_UNSET = 0,
    ROZ_UNATENESS_POSITIVE = 1,
    ROZ_UNATENESS_NEGATIVE = 2,
    ROZ_UNATENESS_NON_UNATE = 3,
};

// One corner's delays of every hop slot of an RE-hop manager: the delay of
// each hop by itself (its partial sum, as annotation stores it) and, after
// ROZ_RE_HOP_MANAGER::compute_partial_sums, the delay from the tree's root
// through the hop.
class ROZ_RE_HOP_DELAYS {
public:
    ROZ_RE_HOP_DELAYS();
    ~ROZ_RE_HOP_DELAYS();
    ROZ_RE_HOP_DELAYS(const ROZ_RE_HOP_DELAYS&);
    ROZ_RE_HOP_DELAYS(ROZ_RE_HOP_DELAYS&&) noexcept;
    ROZ_RE_HOP_DELAYS& operator=(const ROZ_RE_HOP_DELAYS&);
    ROZ_RE_HOP_DELAYS& operator=(ROZ_RE_HOP_DELAYS&&) noexcept;

    // Keeps the values of the first `num_hops` slots; new slots are unset.
    void resize(std::size_t num_hops);
    std::size_t size() const { return m_partial.size(); }

    // Hop indices outside the table are an internal error.
    const ROZ_RE_HOP& get_partial_sum(int hop) const;
    void set_partial_sum(int hop, const ROZ_RE_HOP& value);
    std::uint8_t get_partial_sum_unateness(int hop) const;
    void set_partial_sum_unateness(int hop, std::uint8_t unateness);

    const ROZ_RE_HOP& get_path_sum(int hop) const;
    std::uint8_t get_path_unateness(int hop) const;

    // The running sum from the root as the hop's path sum, for writers that
    // compute whole paths themselves (the routing annotation).
    void set_path_sum(int hop, const ROZ_RE_HOP& value, std::uint8_t unateness);

    // Slews at the terminal hops (unset until stored), min/max spreads by
    // spread type, and detailed timing graphs (none until stored). Writers
    // of different hops may run at once; a graph store needs the caller's
    // lock. Resizing keeps what the remaining hops hold.
    void set_iterm_slew(int hop, const ROZ_SLEW& slew);
    const ROZ_SLEW& get_iterm_slew(int hop) const;
    void set_oterm_slew(int hop, const ROZ_SLEW& slew);
    const ROZ_SLEW& get_oterm_slew(int hop) const;
    void set_min_max_spread_for_type(int hop, int type, const ROZ_RE_MIN_MAX_SPREAD& spread);
    // False (spread untouched) when none was stored for the type.
    bool get_min_max_spread_for_type(int hop, int type, ROZ_RE_MIN_MAX_SPREAD& spread) const;
    void set_re_hop_detailed_graph(int hop, const KEVO_DETAILED_TIMING_GRAPH& graph);
    // Null when the hop has none.
    const KEVO_DETAILED_TIMING_GRAPH* get_re_hop_detailed_graph(int hop) const;

private:
    friend class ROZ_RE_HOP_MANAGER;
    void check(int hop) const;

    std::vector<ROZ_RE_HOP> m_partial;
    std::vector<std::uint8_t> m_partial_unateness;
    std::vector<ROZ_RE_HOP> m_path;
    std::vector<std::uint8_t> m_path_unateness;
    std::vector<ROZ_SLEW> m_iterm_slews;
    std::vector<ROZ_SLEW> m_oterm_slews;
    std::vector<std::vector<std::pair<int, ROZ_RE_MIN_MAX_SPREAD>>> m_spreads;
    std::map<int, std::shared_ptr<const KEVO_DETAILED_TIMING_GRAPH>> m_graphs;
};
