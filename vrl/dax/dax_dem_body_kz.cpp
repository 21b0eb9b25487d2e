#include "vrl/dax/dax_dem_body_kz.h"

DAX_DEM_BODY_KZ::~DAX_DEM_BODY_KZ() = default;
