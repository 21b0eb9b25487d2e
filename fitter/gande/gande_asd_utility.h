#pragma once
// The region utility of partial-reconfiguration compiles: a process-wide
// object that the region flow installs when it applies; the fitter runs its
// post-fit step once after a fit and then destroys it.
#include "fitter/gande/gande_export.h"

class GANDE_EXPORT GANDE_ASD_UTILITY {
public:
    virtual ~GANDE_ASD_UTILITY();

    // The installed utility; null when no region flow applies.
    static GANDE_ASD_UTILITY* get_instance() { return s_instance; }
    // Installs a utility (owned from here on), replacing and deleting any
    // other.
    static void set_instance(GANDE_ASD_UTILITY* utility);
    // Deletes the installed utility.
    static void destroy();

    // The post-fit region-bits work, when the utility is active.
    virtual bool run_post_fit() = 0;

protected:
    GANDE_ASD_UTILITY() = default;

private:
    static GANDE_ASD_UTILITY* s_instance;
};
