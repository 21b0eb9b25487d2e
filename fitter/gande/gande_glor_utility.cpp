#include "fitter/gande/gande_glor_utility.h"

#include "fitter/gande/gande_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"

bool GANDE_GLOR_UTILITY::process_postfit_wavetrap_assignments_if_necessary(bool* netlist_changed,
                                                                           bool* periphery_changed)
{
    GEN_PROFILER bin("GANDE", "process_postfit_wavetrap_assignments");
    if (netlist_changed != nullptr) *netlist_changed = false;
    if (periphery_changed != nullptr) *periphery_changed = false;
    if (cfg_is_on("gande_glor_disable", false)) return true;
    gande_debug_printf("GLOR_FACTORY says not needed!");
    return true;
}
