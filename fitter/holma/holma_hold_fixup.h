#pragma once
// The hold fix-up's pieces: which timing corners it analyses, the parallel
// search of one corner's hold violations for unused wires that would slow
// them, and the sequential application of what the search proposed. The
// stage function (HOLMA_EXPERT::do_post_finalize_hold_fixing) strings them
// together; they are separate so that each can be checked on its own.
#include "fitter/holma/holma_export.h"
#include "db_krb_re/krb_re_routing.h"
#include "vrl/dax/dax_local_routing_annotator.h"
#include "vrl_roz/roz_timing_model.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KRB_ATOM_ITERM;
class KRB_ATOM_NODE;
class KRB_RE_ROUTING_MODIFIER;
class ROZ_EDGE;
class ROZ_NETLIST;

struct HOLMA_HOLD_FIX_CORNER_SWITCHES {
    // -1: the two default corners' voltages; >= 0: that voltage; -2: any.
    int voltage_filter = -1;
    // The part has voltage-scaled corners worth fixing.
    bool part_flag = false;
    int vid_slow_cold = 1;
    int vid_slow_hot = 1;
};

// The corners of MODELS (in their order) the fix-up analyses, each twice:
// the list, then the list again.
HOLMA_EXPORT std::vector<ROZ_TIMING_MODEL> holma_select_hold_fix_corners(const std::vector<ROZ_TIMING_MODEL>& models,
                                                                        const ROZ_TIMING_MODEL& default_slow,
                                                                        const ROZ_TIMING_MODEL& default_fast,
                                                                        const HOLMA_HOLD_FIX_CORNER_SWITCHES& switches);

using HOLMA_HOLD_FIX_PROPOSALS = std::vector<DAX_DANGLING_RE_DELAY>;

// One corner's search. The inputs are set before holma_hold_fix_search;
// the workers share the rest. Stop, all-fixed and the count of recorded
// violations are atomic; each slot records its violations in a list of its
// own, merged after the search into the failure map, which is keyed by
// timing-edge id so that what is applied afterwards does not depend on
// which thread found what first.
struct HOLMA_EXPORT HOLMA_HOLD_FIX_SEARCH {
    const ROZ_NETLIST* netlist = nullptr;
    int num_slots = 8;
    int max_failures = 400;
    int worst_case_slack_ps = -200;
    bool force = false;
    bool within_partition_only = false;
    // Proposals of slot SLOT's annotator for a terminal (all candidates).
    std::function<void(int slot, KRB_ATOM_ITERM* iterm, HOLMA_HOLD_FIX_PROPOSALS& out)> propose;
    // Whether the proposals hang on a global clock route (null: never).
    std::function<bool(const HOLMA_HOLD_FIX_PROPOSALS&)> on_global_clock_route;

    std::atomic<bool> stop{false};
    std::atomic<bool> all_fixed{true};
    std::atomic<std::size_t> recorded{0};
    std::vector<std::vector<std::pair<std::size_t, HOLMA_HOLD_FIX_PROPOSALS>>> per_slot;
    std::map<std::size_t, HOLMA_HOLD_FIX_PROPOSALS> failures;
    // Timing nodes each slot looked at (each slot writes its own entry).
    std::vector<std::size_t> nodes_per_slot;
};

// The raw slack of an edge in seconds; the reserved null value reads as
// -3e38.
HOLMA_EXPORT double holma_hold_fix_slack_seconds(int raw_slack_ps);
// The search of one slot: its slice of the timing nodes.
HOLMA_EXPORT void holma_hold_fix_worker(HOLMA_HOLD_FIX_SEARCH& search, int slot);
// All slots through a parallel loop; returns when every slot is done.
HOLMA_EXPORT void holma_hold_fix_search(HOLMA_HOLD_FIX_SEARCH& search);

// Applying one corner's failures to the routing, in edge-id order.
struct HOLMA_EXPORT HOLMA_HOLD_FIX_APPLY {
    KRB_RE_ROUTING* routing = nullptr;
    KRB_RE_ROUTING_MODIFIER* editor = nullptr;
    // Global id of a hop of the timing netlist's routing.
    std::function<std::uint32_t(int hop)> hop_gid;
    // Route-graph node id of a global id.
    std::function<int(std::uint32_t gid)> route_graph_node;
    // The owner under which a fix of SINK fed by SOURCE is recorded; -1 when
    // the violation may not be fixed (its common partition is preserved).
    std::function<int(const KRB_ATOM_NODE* sink, const KRB_ATOM_NODE* source)> owner;
    // The fan-out limit of a routing node (-1: none).
    std::function<int(std::uint32_t gid, bool parent_or_grandparent_is_root)> fanout_limit;
    // Whether two ids lie in the same reconfiguration region (null: yes).
    std::function<bool(std::uint32_t a, std::uint32_t b)> same_region;
    std::unordered_set<std::uint32_t> preserved_ids;

    // Global id -> routing node, filled from the routing and grown with
    // every wire added.
    std::unordered_map<std::uint32_t, KRB_RE_ROUTING_NODE> id_map;
    std::map<int, std::vector<std::uint32_t>> added_per_owner;
    std::vector<int> touched_sources;
    bool all_fixed = true;

    // Fills the id map from the routing's nodes.
    void build_id_map();
    // Applies the failures; answers how many wires were added.
    int apply(const ROZ_NETLIST& netlist, const std::map<std::size_t, HOLMA_HOLD_FIX_PROPOSALS>& failures);
};

// The corner passes of one call: corners START.. of the doubled LIST, the
// window being half the list. CORNER analyses and fixes one corner (its
// index, whether it is the first of this call) and answers the wires it
// added; it sets STOP to end the passes. END_OF_CALL gets the call's total
// and whether it is the last call (no further window follows). A pass that
// added wires is followed by the next window; in serialized
// mode a corner that added wires ends its pass at once. Answers whether
struct HOLMA_EXPORT HOLMA_HOLD_FIX_PASSES {
    bool serialized = false;
    std::function<int(std::size_t index, bool first_of_call, bool& stop)> corner;
    std::function<void(int call_total, bool last_call)> end_of_call;
    // Corner by corner, a corner that added nothing is written out: the
    // whole timing netlist for the first corner of a call, else the corner
    // alone (which then leaves memory).
    std::function<void(std::size_t index, bool whole_netlist)> write_corner;
    // Not corner by corner: called before a call's first corner with the
    // window [START, END) of the list, so that the delays the corners are
    // analysed with include the wires of the calls before.
    std::function<void(std::size_t start, std::size_t end)> window;
    void run(std::size_t list_size, std::size_t start);
};
