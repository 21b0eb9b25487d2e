#pragma once
// The power-tile registry of partial reconfiguration: (region, tile) pairs
// recorded during a fit and made final at the commit, which a later step
// (the programming-file writer) reads. One process-wide registry.
// It also takes (partition, tile, setting) uses of an incremental compile,
// which the same commit makes final.
#include <cstdint>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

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

    // One use of a tile by a partition with the tile's power setting; every
    // call is kept, repeats included, until the commit.
    using PARTITION_USES = std::vector<std::tuple<std::uint32_t, int, int>>;
    virtual void record_partition_tile(std::uint32_t partition, int tile, int setting);
    virtual const PARTITION_USES& get_pending_partition_uses() const { return m_pending_uses; }
    virtual const PARTITION_USES& get_committed_partition_uses() const { return m_committed_uses; }

    // Makes the recorded pairs final (they replace any committed before).
    static void commit_data();
    // Forgets everything; for tests.
    static void reset();
    // Ends the utility's use by a fit: what was recorded and not committed
    // is dropped; committed data stays for the writer.
    static void destroy();

private:
    PAIRS m_pending;
    PAIRS m_committed;
    PARTITION_USES m_pending_uses;
    PARTITION_USES m_committed_uses;
    int m_commits = 0;
};
