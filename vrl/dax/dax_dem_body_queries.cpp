// The DEM body's connection, cell, path and element delay queries. The
// estimates themselves come with the delay components and the lookahead;
// until then these answer that they have no estimate (false), and the
// single-value forms are the mean of the record forms.
#include "vrl/dax/dax_dem_body.h"

#include <algorithm>

namespace {

bool dax_dem_query_average(bool answered, const DAX_DEM_DELAY& d, float* out)
{
    if (answered) *out = d.average();
    return answered;
}

} // namespace

bool DAX_DEM_BODY::get_avg_ic_delay_for_iconn(float* out, int iconn, CONNECTION_CALLBACKS* callbacks)
{
    DAX_DEM_DELAY d;
    return dax_dem_query_average(get_ic_delay_for_iconn(&d, iconn, callbacks), d, out);
}

bool DAX_DEM_BODY::get_ic_delay_for_iconn(DAX_DEM_DELAY* out, int iconn, CONNECTION_CALLBACKS* callbacks)
{
    return get_ic_delay(out, nullptr, callbacks, iconn);
}

bool DAX_DEM_BODY::get_ic_delay(DAX_DEM_DELAY*, KRB_ATOM_ITERM*, CONNECTION_CALLBACKS*, int) { return false; }

bool DAX_DEM_BODY::get_ic_delay_for_placer(DAX_DEM_DELAY*, KRB_ATOM_ITERM*, int, int, int, int, int, int, int, int,
                                           int, int, int, int, bool)
{
    return false;
}

bool DAX_DEM_BODY::get_re_delay(DAX_DEM_DELAY*, int, KRB_ATOM_ITERM*, CONNECTION_CALLBACKS*) { return false; }

bool DAX_DEM_BODY::get_lookahead_delay(DAX_DEM_DELAY*, int, int, int, int, bool, std::int16_t, int) { return false; }

bool DAX_DEM_BODY::get_lookahead_estimate(float*, int, int, int, int, bool, std::int16_t, int) { return false; }

bool DAX_DEM_BODY::get_avg_cell_delay(float* out, std::int64_t cell, std::int64_t variant)
{
    float values[8];
    if (!get_cell_delays(values, cell, variant)) return false;
    *out = (values[6] + values[7]) * 0.5f;
    return true;
}

bool DAX_DEM_BODY::get_cell_delays(float*, std::int64_t, std::int64_t) { return false; }

bool DAX_DEM_BODY::get_avg_path_delay(float* out, const DAX_DEM_PATH& path)
{
    float values[8];
    if (!get_path_delays(values, path)) return false;
    *out = (values[6] + values[7]) * 0.5f;
    return true;
}

bool DAX_DEM_BODY::get_path_delays(float*, const DAX_DEM_PATH&) { return false; }

bool DAX_DEM_BODY::get_avg_element_delay(float* out, int element_id, int kind, int x1, int y1, int x2, int y2)
{
    DAX_DEM_DELAY d;
    return dax_dem_query_average(get_element_delay(&d, element_id, kind, x1, y1, x2, y2), d, out);
}

bool DAX_DEM_BODY::get_element_delays(float* out8, int element_id, int kind, int x1, int y1, int x2, int y2)
{
    DAX_DEM_DELAY d;
    if (!get_element_delay(&d, element_id, kind, x1, y1, x2, y2)) return false;
    const float values[8] = {d.min_rise, d.min_fall, d.min_rise, d.min_fall,
                             d.max_rise, d.max_fall, d.max_rise, d.max_fall};
    std::copy(values, values + 8, out8);
    return true;
}

bool DAX_DEM_BODY::get_element_delay(DAX_DEM_DELAY*, int, int, int, int, int, int) { return false; }

bool DAX_DEM_BODY::get_avg_block_delay(float*, int, int, bool) { return false; }

bool DAX_DEM_BODY::get_avg_rotated_ic_delay_for_iconn(float* out, int iconn, int input_port)
{
    DAX_DEM_DELAY d;
    return dax_dem_query_average(get_rotated_ic_delay_for_iconn(&d, iconn, input_port), d, out);
}

bool DAX_DEM_BODY::get_rotated_ic_delay_for_iconn(DAX_DEM_DELAY* out, int iconn, int input_port)
{
    return get_rotated_ic_delay(out, nullptr, input_port, iconn);
}

bool DAX_DEM_BODY::get_avg_rotated_ic_delay(float* out, KRB_ATOM_ITERM* iterm, int input_port)
{
    DAX_DEM_DELAY d;
    return dax_dem_query_average(get_rotated_ic_delay(&d, iterm, input_port, -1), d, out);
}

bool DAX_DEM_BODY::get_rotated_ic_delay(DAX_DEM_DELAY*, KRB_ATOM_ITERM*, int, int) { return false; }

bool DAX_DEM_BODY::get_gap_crossing_delay(DAX_DEM_DELAY*, const DAX_DEM_CONNECTION_DATA*, int) { return false; }

bool DAX_DEM_BODY::get_delta_lookahead_delay(DAX_DEM_DELAY*, const DAX_DEM_CONNECTION_DATA*, bool*) { return false; }
