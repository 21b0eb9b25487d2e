#include "vrl/dax/dax_dem.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_debug.h"

DAX_DEM::~DAX_DEM() = default;

DAX_DEM::OPTIONS DAX_DEM::get_default_options() const
{
    dax_debug_printf("Generating default options for DAX_DEM_BODY");
    OPTIONS options;
    options.use_j4h4_to_map_inputs = cfg_is_on("dax_use_j4h4_to_map_inputs", false);
    return options;
}
