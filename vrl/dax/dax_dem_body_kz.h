#pragma once
// The DEM body of the Korvel families (25 and 45): the default body with
// wire lengths 6, 10 and 24, its own cached delays (fast-delay paths,
// parasitic routing delays and gap crossings), spine-tap map, gap-crossing
// costs and delta lookahead with gap-rectangle detours.
#include "vrl/dax/dax_dem_body.h"

class DSPF_DELAY_CORNER;

class DAX_EXPORT DAX_DEM_BODY_KZ : public DAX_DEM_BODY {
public:
    DAX_DEM_BODY_KZ(CMP_FACADE* facade, int corner) : DAX_DEM_BODY(facade, corner)
    {
        set_wire_lengths(6, 10, 24);
        set_placer_lookahead_rule(PLACER_LOOKAHEAD_LOCAL);
    }
    ~DAX_DEM_BODY_KZ() override;

    void setup_cached_delays() override;
    void setup_spine_tap_cache() override;
    bool get_gap_crossing_delay(DAX_DEM_DELAY* out, const DAX_DEM_CONNECTION_DATA* data, int extra) override;
    bool get_delta_lookahead_delay(DAX_DEM_DELAY* out, const DAX_DEM_CONNECTION_DATA* data,
                                   bool* crossing_ok) override;

    // Rows a connection detours around the floorplan's gap rectangles.
    int get_gap_detour(const DAX_DEM_CONNECTION_DATA* data) const;

private:
    void load_dspf_delays(VEK_HASH_LITE<int, DAX_DEM_DELAY>& records);
    void setup_gap_crossings();
    DAX_DEM_DELAY worst_dspf_fanout_delay(const DSPF_DELAY_CORNER& corner, std::uint32_t gid) const;
};
