#pragma once
// Timing of the fit: after placement and after routing the fitter has the
// timing facade annotate the delays of every corner the part defines (the
// slow and the fast default corners) and analyse them, so that the placer,
// the router and the reports see the design's slack. Before routing the
// interconnect is estimated by the delay estimation model; after routing
// the router's routing is timed element by element.
#include "fitter/holma/holma_export.h"
#include "h/fom_forest.h"

#include "vrl_muv/muv_accessories.h"

#include <cstddef>
#include <string>
#include <vector>

class GANDE_ENV;
class KRB_ATOM_NODE;
class MSG_POST;
class KUB_FOLDER_OBJECT;

// One clock domain of one corner after routing.
struct HOLMA_CLOCK_TIMING {
    std::string corner; // "Slow", "Fast"
    std::string clock;  // empty: paths from input to output ports
    int period = 0;
    bool has_setup_path = false;
    MUV_TIMING_PATH setup;  // the worst setup path
    bool has_hold_path = false;
    int hold_slack = 0;     // the worst hold slack
    std::size_t timed_edges = 0;
};

// What the routed fit's timing shows: each corner's clock domains and the
// ten worst setup paths of the slow corner.
struct HOLMA_FIT_TIMING_SUMMARY {
    std::vector<HOLMA_CLOCK_TIMING> clocks;
    std::vector<MUV_TIMING_PATH> worst_paths;
};

struct HOLMA_FIT_TIMING_RESULT {
    bool timed = false;      // timing-driven compilation is on and the facade annotated the design
    std::size_t nodes = 0;   // live nodes of the timing netlist
    std::size_t edges = 0;   // live edges of the timing netlist
    std::size_t corners = 0; // corners annotated
    HOLMA_FIT_TIMING_SUMMARY summary; // after routing only
};

// Whether the fit is timed: timing-driven compilation is on, the switch
// "holma_fit_timing" (default on) is not off and no RAM or DSP block of the
// design has a terminal its block timing does not describe (the parts'
// RAM blocks describe 40 data bits in and out on port A, 40 out on port B,
// 14 address bits and the clock; their DSP blocks 18 bits each of data_a,
// data_b and data_by, the clock and 37 output bits). Such a block is
// returned with the terminal (PORT, as the block names it) when PORT is
// given; the fit says so with warning 16171 and goes on untimed.
HOLMA_EXPORT const KRB_ATOM_NODE* holma_fit_timing_untimable_atom(const GANDE_ENV* env, std::string* port = nullptr);
HOLMA_EXPORT MSG_POST* holma_msg_fit_not_timed(const std::string& atom);
HOLMA_EXPORT bool holma_fit_timing_is_on(const GANDE_ENV* env);

// Readies the compile for a build of its timing netlist with the fit's
// passes: the block timing reads the compile's atoms, and a pad whose
// reserved type was never set counts as not reserved.
HOLMA_EXPORT void holma_prepare_timing_netlist_build(GANDE_ENV* env);

// Annotates and analyses the placed (ROUTED false) or routed design. Nothing
// happens, and the result says not timed, when the fit is not timed. The timing of an earlier call is dropped first: placement moved the
// atoms, routing replaced the estimates.
HOLMA_EXPORT HOLMA_FIT_TIMING_RESULT holma_annotate_fit_timing(GANDE_ENV* env, bool routed);

// The router's routing, as delay annotation reads it: the chip entry's
// routing as a forest of routing-element global ids in NETWORK, with every
// routing element that an atom terminal sits at bound in the process's
// terminal map (cleared first).
HOLMA_EXPORT void holma_hand_over_routing_for_timing(FOM::FOREST<int, int>& network);

// Analyses every corner of the annotated design, setup and hold, and answers
// each domain's figures and the slow corner's worst paths. The slow
// corner's setup analysis is the last: edges keep its slacks.
HOLMA_EXPORT HOLMA_FIT_TIMING_SUMMARY holma_summarise_fit_timing(GANDE_ENV* env);

// The summary as the fit report's tables "Timing Summary" and "Worst Paths
// (Slow Corner)" in FOLDER, replacing earlier ones.
HOLMA_EXPORT void holma_report_fit_timing(const HOLMA_FIT_TIMING_SUMMARY& summary, KUB_FOLDER_OBJECT* folder);

// Picoseconds as nanoseconds with three decimals ("1.234").
HOLMA_EXPORT std::string holma_format_ns(long long ps);

class BOXAL_TIMING_HOOK;

// The compile's timing as timing-driven placement and routing read it:
// a connection's delay is the delay estimation model's estimate for its
// length, as fitted over the timing netlist's interconnect edges when the
// fit was last annotated (a line through the estimates by tile distance);
// criticalities come from the timing facade's slack ratios after those
// edges took the estimates of the placement asked about. Without a timed
// fit (no timing netlist) it says nothing. The caller deletes it.
HOLMA_EXPORT BOXAL_TIMING_HOOK* holma_create_timing_hook(GANDE_ENV* env);

// While one lives, the timing facade builds its timing netlist with the
// library's annotation passes and the family's timing-netlist builder, as
// holma_annotate_fit_timing does; the passes before are put back after.
class HOLMA_EXPORT HOLMA_FIT_TIMING_PASSES {
public:
    HOLMA_FIT_TIMING_PASSES();
    ~HOLMA_FIT_TIMING_PASSES();
    HOLMA_FIT_TIMING_PASSES(const HOLMA_FIT_TIMING_PASSES&) = delete;
    HOLMA_FIT_TIMING_PASSES& operator=(const HOLMA_FIT_TIMING_PASSES&) = delete;

private:
    struct SAVED;
    SAVED* m_saved;
};
