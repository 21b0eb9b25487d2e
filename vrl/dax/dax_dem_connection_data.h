#pragma once
// What the delay estimation model knows about one connection while it
// answers a query, and what its netlist cache keeps per input terminal.
#include "vrl/dax/dax_dem.h"

#include <cfloat>
#include <cstdint>

class KRB_ATOM_ITERM;
class KRB_ATOM_OTERM;

// A delay component that no step wrote.
inline constexpr float DAX_DEM_DELAY_UNSET = FLT_MAX;
inline constexpr int DAX_DEM_NUM_BREAKDOWN = 28;
inline constexpr std::uint8_t DAX_DEM_UNDECIDED = 255;

// The netlist cache's record of one input terminal: one cache line, so that
// a query by connection number touches a single line of memory.
struct alignas(64) DAX_DEM_ITERM_DATA {
    int iconn = -1;
    // The LUT input the delay assumes.
    int current_input = 0;
    DAX_DEM_DELAY delay;
    // Port and atom-type codes (all below 32768).
    std::int16_t input_usage = 0;
    std::int16_t output_usage = 0;
    std::int16_t src_kind = 0;
    std::int16_t dst_kind = 0;
    // 27938 when none is known; 176 LEIML, 177 LEIMR.
    std::int16_t physical_input = 0;
    // 31236 when none is known; 26298 MACOUTL, 26299 MACOUTR.
    std::int16_t physical_output = 0;
    // The destination terminal's global type when the record was filled, so
    // that placer queries need not visit the terminal.
    std::int8_t global_level = 0;
    KRB_ATOM_ITERM* dst_iterm = nullptr;
    KRB_ATOM_OTERM* src_oterm = nullptr;
    // The terminal the netlist cache keeps this record for.
    const KRB_ATOM_ITERM* key = nullptr;
};
static_assert(sizeof(DAX_DEM_ITERM_DATA) == 64, "a terminal record is one cache line");

// The components of one query's delay. They are left unset when made: a
// query that keeps its breakdown first marks every component "not set", and
// no other query reads them, so the placer's many queries need not clear
// them.
struct DAX_DEM_BREAKDOWN {
    DAX_DEM_BREAKDOWN() {}
    DAX_DEM_DELAY& operator[](int i) { return items[i]; }
    const DAX_DEM_DELAY& operator[](int i) const { return items[i]; }
    DAX_DEM_DELAY* begin() { return items; }
    DAX_DEM_DELAY* end() { return items + DAX_DEM_NUM_BREAKDOWN; }
    const DAX_DEM_DELAY* begin() const { return items; }
    const DAX_DEM_DELAY* end() const { return items + DAX_DEM_NUM_BREAKDOWN; }

    union {
        DAX_DEM_DELAY items[DAX_DEM_NUM_BREAKDOWN];
    };
};

struct DAX_DEM_CONNECTION_DATA {
    KRB_ATOM_ITERM* dst_iterm = nullptr;
    KRB_ATOM_OTERM* src_oterm = nullptr;
    std::int32_t src_type = 0;
    std::int32_t dst_type = 0;
    std::int32_t src_buffer_code = 0;
    std::int32_t dst_buffer_code = 0;
    std::int32_t j4h4_dst_pin = 0;
    std::int32_t rot_dst_pin = 27938;
    bool debug = false;
    bool src_located = false;
    bool dst_located = false;
    bool have_locations = false;
    bool src_legal_site = false;
    bool dst_legal_site = false;
    bool both_legal_sites = false;
    bool breakdown_on = false;
    bool ram_alt_site = false;
    bool other_alt_site = false;
    bool segment_as_lab = false;
    bool placer_query = false;
    std::int32_t global_level = 0;
    bool dedicated = true;
    std::uint8_t assume_same_cluster = DAX_DEM_UNDECIDED;
    std::int32_t vpr_iconn = -1;
    std::int32_t ble_net = -1;
    std::int32_t ble_net_pin = -1;
    std::int32_t num_pipe = 0;
    std::int32_t src_atom_x = -1;
    std::int32_t src_atom_y = -1;
    std::int32_t src_atom_z = -1;
    std::int32_t dst_atom_x = -1;
    std::int32_t dst_atom_y = -1;
    std::int32_t dst_atom_z = -1;
    std::int32_t src_x = -1;
    std::int32_t src_y = -1;
    std::int32_t dst_x = -1;
    std::int32_t dst_y = -1;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    DAX_DEM_BREAKDOWN breakdown;
    float crf_derate = 1.0f;
    float criticality = -1.0f;
    DAX_DEM_ITERM_DATA* iterm_data = nullptr;
    DAX_DEM::CONNECTION_CALLBACKS* callbacks = nullptr;

    // Every component "not set".
    void clear_breakdown()
    {
        for (DAX_DEM_DELAY& d : breakdown)
            d = {DAX_DEM_DELAY_UNSET, DAX_DEM_DELAY_UNSET, DAX_DEM_DELAY_UNSET, DAX_DEM_DELAY_UNSET};
    }
};
