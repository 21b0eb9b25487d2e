#pragma once
// The PR routing analyser of Korvel devices: routing attributed through the
// route mask, the register-pipelining (UTPL) fabric following the gids it
// serves, static clock routing from the chip's BLC network, and global
// networks combined from the regions below each clock-region element.
#include "fitter/gande/gande_pr_routing_analyzer.h"

#include <memory>
#include <set>

class GANDE_UTPL_MUX_CALCULATOR;

class GANDE_EXPORT GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER : public GANDE_PR_ROUTING_ANALYZER {
public:
    GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER(GANDE_PR_BITS_UTILITY* owner, KRB_RE_PR_NODE_QUERIES* node_queries,
                                             ZIJ_SCRIBE_INTERFACE* scribe, std::vector<int>* node_region);
    ~GANDE_PR_KORVEL_ROUTING_NETWORK_ANALYZER() override;

    void create_signal_rowclk_usages_from_global_routing() override;
    void attribute_bits_for_all_used_dims(int pass) override;
    void check_global_routing() override {}
    std::int32_t get_gid_tile_region(std::uint32_t gid) override;
    void add_node_gid_to_region(std::uint32_t gid, std::int32_t region,
                                const GANDE_PR_ATTRIBUTION_RULES* rules) override;
    void attribute_routing_bits_for_all_regions() override;
    void set_zij_region_access() override;
    void finish_attribution() override {}
    std::int32_t get_num_pr_regions() override { return m_num_pr_regions; }
    void set_analysis_flag(std::uint8_t) override {}
    KRB_RE_STITCHED_NETWORK* get_stitched_network() override { return m_stitched_network.get(); }
    std::int32_t get_root_region_id() override { return m_root_region; }

    const GANDE_UTPL_MUX_CALCULATOR* get_utpl_mux_calculator() const { return m_mux_calculator.get(); }

private:
    // The UTPL pmux tree at GID: pmuxes owned by an ancestor lift the
    // region for themselves and everything upstream.
    void attribute_pmux_tree(std::uint32_t gid, std::int32_t region, const GANDE_PR_ATTRIBUTION_RULES* rules);
    void pr_pass();
    void global_pass();
    std::int32_t global_region(int node, std::set<std::int32_t>& port_regions, bool utpl);
    std::int32_t get_single_pr_region(std::uint32_t gid, const class HEP_DEV_CLOCK_REGION_LOOKUP& lookup) const;
    void process_static(std::uint32_t gid, const HEP_DEV_CLOCK_REGION_LOOKUP& lookup);

    std::unique_ptr<GANDE_UTPL_MUX_CALCULATOR> m_mux_calculator;
};
