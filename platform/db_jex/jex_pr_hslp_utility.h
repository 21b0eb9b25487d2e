#pragma once
// The power-tile registry of partial reconfiguration: (region, tile) pairs
// recorded during a fit and made final at the commit, which a later step
// (the programming-file writer) reads. One process-wide registry.
#include <cstdint>
#include <set>
#include <utility>

class JEX_PR_HSLP_UTILITY {
public:
    using PAIRS = std::set<std::pair<std::uint32_t, int>>;

    static JEX_PR_HSLP_UTILITY* get_instance();
    virtual ~JEX_PR_HSLP_UTILITY() = default;
    virtual void clear() { m_pending.clear(); }
    virtual const PAIRS& get_pending() const { return m_pending; }
    // Records that the region uses the tile; `flag` is kept for the writer
    // (0: used by the fit).
    virtual void record(std::uint32_t region, int tile, int flag);
    virtual int get_num_commits() const { return m_commits; }
    virtual const PAIRS& get_committed() const { return m_committed; }
    virtual bool get_hslp_flag() const { return !m_committed.empty(); }

    // Makes the recorded pairs final (they replace any committed before).
    static void commit_data();
    // Forgets everything; for tests.
    static void reset();

private:
    PAIRS m_pending;
    PAIRS m_committed;
    int m_commits = 0;
};
