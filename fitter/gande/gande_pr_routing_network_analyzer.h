#pragma once
// The PR routing analyser of every family but Korvel: routing attributed by
// driver tile alone, clock routing that the clock planner requires into the
// static region, the PR pass by driving atom and the GLOBAL pass bottom-up
// by the regions of the sink ports.
#include "fitter/gande/gande_pr_routing_analyzer.h"

#include <memory>

class GANDE_EXPORT GANDE_PR_ROUTING_NETWORK_ANALYZER : public GANDE_PR_ROUTING_ANALYZER {
public:
    GANDE_PR_ROUTING_NETWORK_ANALYZER(GANDE_PR_BITS_UTILITY* owner, KRB_RE_PR_NODE_QUERIES* node_queries,
                                      ZIJ_SCRIBE_INTERFACE* scribe, std::vector<int>* node_region);
    ~GANDE_PR_ROUTING_NETWORK_ANALYZER() override;

    void create_signal_rowclk_usages_from_global_routing() override;
    void attribute_bits_for_all_used_dims(int pass) override;
    void check_global_routing() override {}
    void add_node_gid_to_region(std::uint32_t gid, std::int32_t region,
                                const GANDE_PR_ATTRIBUTION_RULES* rules) override;
    void attribute_routing_bits_for_all_regions() override;
    void set_zij_region_access() override;
    void finish_attribution() override {}
    std::int32_t get_num_pr_regions() override { return m_num_pr_regions; }
    void set_analysis_flag(std::uint8_t) override {}
    KRB_RE_STITCHED_NETWORK* get_stitched_network() override { return m_stitched_network.get(); }
    std::int32_t get_root_region_id() override { return m_root_region; }

    // Whether a network root driven by ATOM belongs to PASS (1 PR: net
    // kinds 0 and 1; 2 GLOBAL: net kind 2); REGION gets the atom's region.
    bool should_process_atom(const KRB_ATOM_NODE* atom, int pass, std::int32_t* region) const;

private:
    // The static clock walk below a required clock element.
    void process_static_fanout(std::uint32_t gid);
    // The lowest PR region among the row-table tiles the element spans.
    std::int32_t get_single_pr_region(std::uint32_t gid) const;
    // Region of a GLOBAL-pass node from the sink ports below it.
    std::int32_t get_single_downstream_region(int node);

};
