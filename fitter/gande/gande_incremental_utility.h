#pragma once
// The incremental-compile facade of a compile: preservation of earlier
// placement and routing. The hub makes one and deletes it with itself.
#include "fitter/gande/gande_export.h"

#include <string>

class DEV_PAD;
class GANDE_ENV;
class JEX_EMPTY_FILTER;
class KRB_ATOM_NODE;
class KRB_ATOM_OTERM;

class GANDE_EXPORT GANDE_INCREMENTAL_UTILITY {
public:
    explicit GANDE_INCREMENTAL_UTILITY(GANDE_ENV* env);
    virtual ~GANDE_INCREMENTAL_UTILITY();
    GANDE_INCREMENTAL_UTILITY(const GANDE_INCREMENTAL_UTILITY&) = delete;
    GANDE_INCREMENTAL_UTILITY& operator=(const GANDE_INCREMENTAL_UTILITY&) = delete;

    GANDE_ENV* get_env() const { return m_env; }
    // Chooses the atoms the empty flow hides. No empty-flow utility is held
    // yet, so there is nothing to choose: true, no effect.
    bool determine_hide_set(const JEX_EMPTY_FILTER* /*filter*/) { return true; }

    // Signal probing's pin questions. "usable" when the compile's
    // programming settings leave PAD free, else what keeps it.
    std::string is_pin_needed_for_programming(const DEV_PAD* pad) const;
    // A transceiver pin: its I/O standard is one only transceivers use.
    bool is_hssi_pin(const KRB_ATOM_NODE* atom) const;
    // The negative pad of a differential pair.
    bool is_differential_neg_pin(const KRB_ATOM_NODE* atom) const;
    bool does_oterm_feed_pll(const KRB_ATOM_OTERM* oterm) const;
    bool is_atom_fed_by_pll(const KRB_ATOM_NODE* atom) const;

    // Operations around a whole fit. The empty flow and the routing-
    // constraint files are not held here yet: the flow is off, and hiding,
    // the files and the extra timing data leave nothing to do. Showing the
    // locked nodes again after a failed fit asks the family's post-fit RAM
    // query (GANDE_FAMILY_EXPERT), when a family is installed.
    virtual bool is_empty_flow_enabled() const { return false; }
    virtual void hide_locked_nodes() {}
    virtual void show_locked_nodes(bool fit_succeeded, bool keep_hidden);
    // Turns the routing of the previous compile (the chip entry's
    // routing-element netlist) into the current routing constraints, unless
    // constraints are current already; true when they hold nets. Routing in
    // a compile that is neither a fast fit nor a change-order compile is an
    // internal error.
    bool re_to_kwf();
    bool has_routing_constraints() const { return m_has_routing_constraints; }
    // An incremental compile that starts from the post-fit netlists of an
    // earlier compile.
    virtual bool using_post_fit_netlists() const;
    virtual void create_postfit_kwf() {}
    virtual void save_kwf_for_retry() {}
    virtual void save_extra_fitter_info() {}
    virtual void compute_per_partition_used_tiles() {}

    // The post-fit debug taps (GANDE_GLOR_UTILITY), for the fitter flow.
    bool process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed, bool* periphery_changed);
    void set_has_unrouted_postfit_wavetrap_connections(bool value);
    bool has_unrouted_postfit_wavetrap_connections() const;

private:
    GANDE_ENV* m_env;
    bool m_has_routing_constraints = false;
};
