#pragma once
// The atom-modification rule gate: whether the fitter may change an atom.
// The hub makes one per design.
#include "fitter/gande/gande_export.h"

class GANDE_ENV;
class GANDE_MUV_UTILITY;

class GANDE_EXPORT GANDE_ATOM_MOD_DRC {
public:
    explicit GANDE_ATOM_MOD_DRC(GANDE_ENV* env);
    virtual ~GANDE_ATOM_MOD_DRC();
    GANDE_ATOM_MOD_DRC(const GANDE_ATOM_MOD_DRC&) = delete;
    GANDE_ATOM_MOD_DRC& operator=(const GANDE_ATOM_MOD_DRC&) = delete;

    GANDE_ENV* get_env() const { return m_env; }

    // The netlist changed: whatever the gate knows about it must be built
    // again before it is consulted.
    void indicate_that_atom_netlist_is_modified()
    {
        m_is_built = false;
        m_built_from_timing_netlist = false;
    }

    // After the timing facade was built or refreshed: current information
    // stays (unless `force` asks for information from the timing netlist
    // and it was built without); with `force` it is rebuilt from the timing
    // netlist; without, stale information is dropped for the next
    // consultation to rebuild.
    void refresh_if_necessary(bool force);
    void refresh_if_necessary(const GANDE_MUV_UTILITY* muv) { refresh_if_necessary(muv != nullptr); }
    bool is_built() const { return m_is_built; }
    bool is_built_from_timing_netlist() const { return m_built_from_timing_netlist; }
    int get_num_forced_rebuilds() const { return m_num_forced_rebuilds; }
    int get_num_lazy_invalidations() const { return m_num_lazy_invalidations; }
    int get_num_refreshes_not_required() const { return m_num_refreshes_not_required; }

private:
    GANDE_ENV* m_env;
    bool m_is_built = false;
    bool m_built_from_timing_netlist = false;
    int m_num_forced_rebuilds = 0;
    int m_num_lazy_invalidations = 0;
    int m_num_refreshes_not_required = 0;
};
