#pragma once
// The retiming utility of the timing accessories: what a retiming-aware
// (RACAD) timing analysis needs prepared. The analysis itself is the
// accessories' own; this utility only records the preparations, the slack
// balancing and the clearing its callers ask for (no caller's result
// depends on them), so that their order can be checked.
#include <string>
#include <vector>

class MUV_NUB_UTILITY {
public:
    // The first and the second preparation of a RACAD analysis.
    void prepare_for_racad_timing() { m_calls.push_back("prepare"); }
    void finish_racad_timing_preparation() { m_calls.push_back("finish"); }
    // Balances slacks across retimable registers before the analysis.
    void balance_slacks() { m_calls.push_back("balance"); }
    // Forgets the RACAD timing data; `all` also what the last analysis set,
    // `keep_skews` the clock skews.
    void clear_timing(bool all, bool keep_skews)
    {
        m_calls.push_back(std::string("clear ") + (all ? "all" : "last") + (keep_skews ? " keep" : ""));
    }
    // Every call so far, in order.
    const std::vector<std::string>& get_calls() const { return m_calls; }

private:
    std::vector<std::string> m_calls;
};

// Options of one timing analysis run through the accessories.
struct MUV_ANALYSIS_OPTIONS {
    int min_analysis = 0;          // 0 setup, else hold
    bool racad_timing = false;     // through the retiming utility
    bool clock_skew_from_edges = false;
    bool incremental = true;
    bool report_unconstrained = true;
    bool router_mode = false;      // time as the router sees the routing
};
