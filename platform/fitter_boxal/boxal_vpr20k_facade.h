#pragma once
// The placer-and-router facade installed by BOXAL_ENV::set_vpr20k_facade.
// It keeps the state of the fit it runs: an operation whose prerequisite has
// not run (routing before placement, finalisation before routing, anything
// but finalisation after the placer was unloaded) answers false. Stages
// must not overlap: beginning one while another is open, or ending one that
// is not open, is an internal error; only the post-placement operation (4)
// and block resynthesis (16), which the fitter begins and never ends, are
// closed by the next begin. Every call is written to a journal.
//
// Block resynthesis after routing: a named step is recorded; this placer
// resynthesises no block, so the fix-up of resynthesised blocks changes
// neither routing nor netlist and succeeds once the design is routed.
//
// With a running fitter (BOXAL_LOCATION_CONSTRAINT::set_fitter_environment)
// whose chip entry holds an atom netlist, placement places it (BOXAL_PLACER;
// early placement records the early placer's locations only, a placement
// after the first refines it; a placement writes the atoms' locations and
// replaces the chip entry's floorplan result) and routing routes it
// (BOXAL_ROUTER) and hands the routing to the chip entry: its routing and
// routing-element netlist, and a copy in its CRF network. An impossible placement or an unroutable
// design posts the user error and answers false; the chip entry then keeps
// what it held. Without a fitter there is nothing to place: the operations
// only keep the state.
//
// Placement and routing are timing-driven (BOXAL_TIMING_HOOK) when
// timing-driven compilation is on, the fitter installed a timing hook and
// the switch "boxal_timing_driven" (default on) is on; the hook's
// criticalities are read again before each routing.
//
// Switches: "boxal_place_seed" (default 1) seeds the annealer;
// "boxal_place_region_units" (default 8,000; 0: never) is the count of
// movable units from which the anneal runs on all threads;
// "boxal_route_max_iterations" (default 80) bounds the router. An
// unroutable design names the most shared routing elements first.
#include "fitter_boxal/boxal_vpr_facade.h"

#include <memory>
#include <string>
#include <vector>

class BOXAL_FABRIC;
class BOXAL_INTERFACE;
struct BOXAL_NET;
class BOXAL_PLACER;
class BOXAL_ROUTER;
class BOXAL_ROUTE_VIEW;
class BOXAL_TIMING_HOOK;
class GOU_TIMING_MODEL;
class KRB_CHIP_DB_ENTRY;

class BOXAL_VPR20K_FACADE : public BOXAL_VPR_FACADE {
public:
    BOXAL_VPR20K_FACADE();
    ~BOXAL_VPR20K_FACADE() override;

    bool place_route_and_finalize() override;
    void unload_placer() override;
    void prepare_routing() override;
    void prepare_route_fixup() override;
    void prepare_finalize() override;
    bool place(bool early) override;
    bool global_route() override;
    bool route() override;
    bool finalize() override;
    bool post_place_operation() override;
    void begin_stage(int stage_code) override;
    void end_stage(int stage_code) override;
    bool route_fixup() override;
    void run_named_step(const char* step_name) override;
    bool fix_up_resynthesized_blocks(bool& routing_changed, bool& netlist_changed) override;

    // "begin 3", "place", "route: false", ... in call order.
    const std::vector<std::string>& get_journal() const { return m_journal; }
    bool is_placed() const { return m_placed; }
    bool is_routed() const { return m_routed; }
    bool is_finalized() const { return m_finalized; }
    // The stage code of the open stage; 0 when none is open.
    int get_open_stage() const { return m_open_stage; }

    // What the last placement and routing gave, as lines of text for the
    // user: sites used per block type, wirelength, routing elements used,
    // the longest route; empty before anything was placed.
    std::string get_summary() const;
    // Once nothing is placed or routed again: the placer, the router and
    // the routing view go; the summary stays what it was.
    void release_placement_and_routing();
    // The placer and router of the last runs; null before them.
    const BOXAL_PLACER* get_placer() const { return m_placer.get(); }
    const BOXAL_ROUTER* get_router() const { return m_router.get(); }
    const BOXAL_FABRIC* get_fabric() const { return m_fabric.get(); }
    // How often the main placement (the one of the stage STAGE_PLACE) and
    // the placements after it (the late placement's refinement, placements
    // again for congested wires) read criticalities from the timing hook,
    // and the main placement's criticality-weighted delay at its end.
    int get_main_timing_refreshes() const { return m_main_timing_refreshes; }
    long get_main_timing_cost() const { return m_main_timing_cost; }
    int get_later_timing_refreshes() const { return m_later_timing_refreshes; }

private:
    bool note(const char* operation, bool result);
    // Per net, the route-graph nodes the installed routing constraints and
    // the routes published into the chip's routing-constraint network give
    // it (and whether each is hard); false when no net has any.
    bool routing_constraints(const std::vector<BOXAL_NET>& nets,
                             std::vector<std::vector<std::pair<int, bool>>>& constraints) const;
    // The published routes' part: each tree of the network goes to the one
    // net driven from its root with a sink at each of its leaves; its
    // elements in the router's graph (late ports are not) become that net's
    // constraints, hard where the network marks them so.
    void published_routing_constraints(const std::vector<BOXAL_NET>& nets,
                                       std::vector<std::vector<std::pair<int, bool>>>& constraints) const;
    // The fitter whose netlist is to be placed; null when there is none.
    BOXAL_INTERFACE* fitter_with_netlist() const;
    bool make_fabric(BOXAL_INTERFACE* fitter);
    // The compile's timing while placement and routing are timing-driven:
    // timing-driven compilation on, the switch "boxal_timing_driven" (default
    // on) and a hook installed; else null.
    BOXAL_TIMING_HOOK* timing_hook() const;
    bool run_placement(bool early);
    bool run_routing(bool commit);
    void commit_routing(KRB_CHIP_DB_ENTRY* chip);

    std::vector<std::string> m_journal;
    int m_open_stage = 0;
    bool m_placed = false;
    bool m_early_placed = false;
    bool m_routing_prepared = false;
    bool m_fixup_prepared = false;
    bool m_routed = false;
    bool m_finalize_prepared = false;
    bool m_finalized = false;
    bool m_unloaded = false;
    bool m_has_placement = false;
    bool m_has_routing = false;
    bool m_routed_timing_driven = false; // the last routing weighed criticalities
    int m_main_timing_refreshes = 0;
    long m_main_timing_cost = 0;
    int m_later_timing_refreshes = 0;
    long m_random_wirelength = 0;
    // Per tile, the wires the routing attempts overused along its row and
    // its column (BOXAL_PLACER::note_overused_wires; empty: none yet).
    std::vector<float> m_routed_excess_across, m_routed_excess_along;
    int m_spreads = 0;               // placements made again for congested wires
    std::unique_ptr<BOXAL_FABRIC> m_fabric;
    std::unique_ptr<BOXAL_PLACER> m_placer;
    std::unique_ptr<BOXAL_ROUTER> m_router;
    // The routing graph as the router searches it, with its lookahead:
    // made at the first routing and kept for the later ones.
    std::shared_ptr<BOXAL_ROUTE_VIEW> m_route_view;
    std::shared_ptr<const GOU_TIMING_MODEL> m_delays;
    std::string m_released_summary; // the summary when the placer went
};
