#pragma once
// How a device family adds its own steps to a whole fit (GANDE_EXPERT). The
// family's implementation lives outside this library; the flow library
// installs one instance process-wide with GANDE_ENV::set_family_expert and
// keeps ownership of it. The stage hooks are the family's to give; the
// optional ones have defaults here, and a default with nothing to do says so
// on the debug output.
#include "fitter/gande/gande_export.h"

class GANDE_EXPORT GANDE_FAMILY_EXPERT {
public:
    GANDE_FAMILY_EXPERT() = default;
    virtual ~GANDE_FAMILY_EXPERT();
    GANDE_FAMILY_EXPERT(const GANDE_FAMILY_EXPERT&) = delete;
    GANDE_FAMILY_EXPERT& operator=(const GANDE_FAMILY_EXPERT&) = delete;

    // Stage hooks. False from preparation fails the fitter preparation.
    virtual bool fitter_preparation() const = 0;
    // A stage between preparation and the post operations; the fit here
    // does not call it.
    virtual bool fitter_placement_preparation() const = 0;
    virtual void fitter_post_operations() const = 0;
    virtual void fitter_post_check() const = 0;
    virtual void fitter_post_cleanup() const = 0;

    // Optional hooks and their defaults.
    virtual bool family_supports_fast_fit() const;                 // true
    virtual void check_and_fix_netlist() const;                    // nothing to fix
    virtual bool reentrant_fitter_preparation() const;             // true
    virtual bool update_carry_chain_connections(int* count) const; // true
    virtual bool always_run_fitter_for_netsounder_compile() const; // false
    virtual void report_io_rules() const;                          // not supported
    // Asked by the incremental utility after a failed fit.
    virtual bool postfit_ram_processing() const;                   // true
};
