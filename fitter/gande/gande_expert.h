#pragma once
// A whole fit in one call. An outside caller makes the expert over a compile,
// calls invoke_fitter once and deletes it. The expert owns its own hub
// (GANDE_ENV) and walks the fit through its stages: entry checks and dumps,
// preparation with the family's hooks (GANDE_FAMILY_EXPERT), place and route
// through the fit API module "fitter_zorapi", the post operations, the
// final-fit check, the reports that run whatever the result, and the result
// report. A change-order compile takes a shorter path over the previous
// netlists. A failing stage prints why and turns the result false; the fit
// still runs its end-of-fit steps.
//
// The fit API module is loaded by its absolute path on the first place and
// route of an expert and released when the expert is deleted.
#include "fitter/gande/gande_export.h"

class CMP_FACADE;
class GANDE_ENV;
struct THR_DRL_MODULE;

class GANDE_EXPORT GANDE_EXPERT {
public:
    // A hub that cannot be made is the internal error "m_env != 0".
    GANDE_EXPERT(CMP_FACADE* cmp, int mode);
    virtual ~GANDE_EXPERT();
    GANDE_EXPERT(const GANDE_EXPERT&) = delete;
    GANDE_EXPERT& operator=(const GANDE_EXPERT&) = delete;

    GANDE_ENV* get_env() const { return m_env; }

    // The whole fit; true when the design fits.
    bool invoke_fitter() const;

    bool fitter_preparation() const;
    bool get_information_needed_by_fitter() const;
    void check_and_fix_netlist_for_fitter() const;
    bool place_and_route() const;
    bool run_vpr() const;
    void fitter_post_operations() const;
    void fitter_post_check() const;
    void independent_fitter_post_operations() const;
    void fitter_post_cleanup() const;
    void report_success_or_failure(bool fits) const;
    // After an exit right after preparation: every atom takes the exactly
    // specified locked location of its constraints (all sources).
    void write_back_boxal_locations_to_atoms() const;

private:
    bool eco_fitter_preparation() const;
    bool invoke_fitter_for_fitter_eco_compile() const;
    void check_boundary_ports() const;
    // The netlist dumps: text or atom file, to the base name + suffix.
    void dump_netlist(const char* key, const char* suffix) const;
    void dump_koj_netlist(const char* key, const char* suffix, const char* text) const;
    void dump_preparation_results() const;
    void dump_final_placement() const;

    GANDE_ENV* m_env = nullptr;
    mutable THR_DRL_MODULE* m_fit_api_module = nullptr;
};
