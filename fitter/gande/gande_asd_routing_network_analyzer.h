#pragma once
// Routing of error-detection regions: every used routing element of the
// chip's CRF network is attributed to the scribe regions of the partitions
// its net connects. The inclusive analyser gives an element the driver's
// region (at the root) and the regions of the sinks below it; the default
// analyser gives it, per sink below it, the region of the partition that
// covers both the driver's and the sink's partitions (below a spine tap
// only the sink's).
#include "db_krb_re/krb_re_stitched_network.h"
#include "fitter/gande/gande_export.h"
#include "fitter/gande/gande_routing_networks.h"
#include "h/fom_forest.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class GANDE_ASD_BITS_UTILITY;
class GANDE_ASD_UTILITY;
class JEX_MOLP_INTERFACE;
class JEX_STITCHED_RE_NETWORK_ANALYZER;
class KRB_ATOM_NODE;
class KRB_RE_PR_NODE_QUERIES;
class MOLP_ROUTE_INFO;

class GANDE_EXPORT GANDE_ASD_ROUTING_ANALYZER {
public:
    GANDE_ASD_ROUTING_ANALYZER(GANDE_ASD_UTILITY* asd_utility, GANDE_ASD_BITS_UTILITY* bits);
    virtual ~GANDE_ASD_ROUTING_ANALYZER();
    GANDE_ASD_ROUTING_ANALYZER(const GANDE_ASD_ROUTING_ANALYZER&) = delete;
    GANDE_ASD_ROUTING_ANALYZER& operator=(const GANDE_ASD_ROUTING_ANALYZER&) = delete;
    virtual void work() = 0;

protected:
    using REGIONS = std::set<int>;
    using NETWORK = FOM::FOREST<int, int>;

    // The partition of a stitched atom-port node.
    std::uint32_t get_partition(const KRB_RE_STITCHED_NETWORK_NODE& port) const;
    int get_partition_zij_id(std::uint32_t pid) const;
    // The partitions of the atom input ports below a gid's node.
    std::vector<std::uint32_t> get_sink_partitions(std::uint32_t gid) const;
    // The driving output port of a root gid.
    const KRB_RE_STITCHED_NETWORK_NODE& get_source(std::uint32_t gid) const;
    // Records GID (and its register-pipelining element) for every region of
    // S but -1; counts one step.
    void attribute_gid_to_regions(std::uint32_t gid, const REGIONS& regions, const char* utpl_condition);

    GANDE_ASD_UTILITY* m_asd_utility;
    GANDE_ASD_BITS_UTILITY* m_bits;
    KRB_RE_PR_NODE_QUERIES* m_node_queries = nullptr;
    std::unique_ptr<JEX_MOLP_INTERFACE> m_adapter;
    // The chip's routing networks, or those made from converted routing.
    std::unique_ptr<GANDE_ROUTING_NETWORKS> m_networks;
    const NETWORK* m_crf = nullptr;
    std::unique_ptr<KRB_RE_STITCHED_NETWORK> m_stitched_network;
    std::unique_ptr<JEX_STITCHED_RE_NETWORK_ANALYZER> m_stitched_analyzer;
    std::map<std::uint32_t, KRB_ATOM_NODE*> m_atom_map;
    const MOLP_ROUTE_INFO* m_route_info = nullptr;
};

// The inclusive analyser.
class GANDE_EXPORT GANDE_ASD_ROUTING_NETWORK_ANALYZER : public GANDE_ASD_ROUTING_ANALYZER {
public:
    using GANDE_ASD_ROUTING_ANALYZER::GANDE_ASD_ROUTING_ANALYZER;
    void work() override;

private:
    void attribute_subtree(int node, REGIONS& regions);
};

// The default analyser.
class GANDE_EXPORT GANDE_ASD_ROUTING_NETWORK_ANALYZER_1 : public GANDE_ASD_ROUTING_ANALYZER {
public:
    using GANDE_ASD_ROUTING_ANALYZER::GANDE_ASD_ROUTING_ANALYZER;
    void work() override;

private:
    void attribute_subtree_combined(int node, REGIONS& regions, std::int64_t partition);
};
