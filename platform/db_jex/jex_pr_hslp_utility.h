#pragma once
// The power-tile registry of partial reconfiguration: (region, tile) pairs
// recorded during a fit and made final at the commit, which a later step
// (the programming-file writer) reads. One process-wide registry.
// It also takes (partition, tile, setting) uses of an incremental compile,
// which the same commit makes final.
// A fit's PR bits hand it their regions, as (partition, region, scribe
// region) triples, and their scribe: the commit writes the committed pairs
// into the scribe as each scribe region's tiles (a region without a triple
// is the static region, scribe region 0).
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

class ZIJ_SCRIBE_INTERFACE;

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

    // The scribe region of a region, for the partition that owns it.
    virtual void register_region(std::uint32_t partition, std::uint32_t region, int zij_id);
    // Scribe region of each registered region.
    virtual const std::map<std::uint32_t, int>& get_region_zij_ids() const { return m_zij_ids; }
    // The scribe the commit writes the tiles into; null to forget it (its
    // owner does before destroying it).
    virtual void set_scribe(ZIJ_SCRIBE_INTERFACE* scribe) { m_scribe = scribe; }
    virtual ZIJ_SCRIBE_INTERFACE* get_scribe() const { return m_scribe; }

    // Makes the recorded pairs final (they replace any committed before) and
    // hands them to the scribe when there is one.
    static void commit_data();
    // Forgets everything; for tests.
    static void reset();
    // Ends the utility's use by a fit: what was recorded and not committed
    // is dropped, with the regions and the scribe; committed data stays for
    // the writer.
    static void destroy();

private:
    PAIRS m_pending;
    PAIRS m_committed;
    PARTITION_USES m_pending_uses;
    PARTITION_USES m_committed_uses;
    std::map<std::uint32_t, int> m_zij_ids;
    ZIJ_SCRIBE_INTERFACE* m_scribe = nullptr;
    int m_commits = 0;
};
