#pragma once
// Attribution of configuration bits to partial-reconfiguration regions:
// the region table of every routing node, the per-tile ownership of PR
// regions and the scribe region id of every region the manager knows.
#include "fitter/gande/gande_bits_utility.h"

#include <cstdint>
#include <vector>

class TUSKARN_PR_BITS_UTILITY;

class GANDE_EXPORT GANDE_PR_BITS_UTILITY : public GANDE_BITS_UTILITY {
public:
    ~GANDE_PR_BITS_UTILITY() override;

    // Scribe region id of a region id of the manager; -1 when the region is
    // not registered.
    int get_zij_region_id(int region) const;
    // Registers a region with the scribe under its next id (1, 2, ...).
    int register_zij_region(int region);

    // Region of every routing node index; -1 unattributed.
    std::vector<int>& get_node_region() { return m_node_region; }
    const std::vector<int>& get_node_region() const { return m_node_region; }
    const TUSKARN_PR_BITS_UTILITY* get_pr_bits() const { return m_pr_bits; }
    TUSKARN_PR_BITS_UTILITY* get_pr_bits() { return m_pr_bits; }
    KRB_RE_PR_NODE_QUERIES* get_node_queries() const { return m_node_queries; }
    int get_root_region_id() const { return m_root_region_id; }

protected:
    // Sets up the tile tables, the region table (one entry per routing
    // node), the scribe ids (none registered) and the family's node
    // queries.
    explicit GANDE_PR_BITS_UTILITY(ZIJ_SCRIBE_INTERFACE* scribe);

    TUSKARN_PR_BITS_UTILITY* m_pr_bits = nullptr;
    std::vector<int> m_node_region;
    std::vector<int> m_region_to_zij_id;
    int m_root_region_id = 0;
};
