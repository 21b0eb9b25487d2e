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
#include <vector>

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

private:
    friend class ROZ_RE_HOP_MANAGER;
    void check(int hop) const;

    std::vector<ROZ_RE_HOP> m_partial;
    std::vector<std::uint8_t> m_partial_unateness;
    std::vector<ROZ_RE_HOP> m_path;
    std::vector<std::uint8_t> m_path_unateness;
};
