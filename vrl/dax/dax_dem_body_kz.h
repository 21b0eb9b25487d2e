#pragma once
// The DEM body of the Korvel families (25 and 45): the default body with
// wire lengths 6, 10 and 24. Its own cached delays, spine taps, gap
// crossings and delta lookahead come with the Korvel set-up.
#include "vrl/dax/dax_dem_body.h"

class DAX_EXPORT DAX_DEM_BODY_KZ : public DAX_DEM_BODY {
public:
    DAX_DEM_BODY_KZ(CMP_FACADE* facade, int corner) : DAX_DEM_BODY(facade, corner) { set_wire_lengths(6, 10, 24); }
    ~DAX_DEM_BODY_KZ() override;
};
