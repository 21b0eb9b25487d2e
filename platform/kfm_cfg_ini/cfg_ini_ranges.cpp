// The numeric switches and the values each may take. A bound is what a user
// could want (a count of passes, a percentage, a delay in ps), wide of the
// default but short of what runs for ever, fills the memory or leaves the
// stage without a meaning; the int range is the outer limit of a whole
// number switch.
#include "kfm_cfg_ini/cfg_ini.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>
#include <string>

namespace {

// A double holds every 32-bit int exactly, so the two limits lose nothing by the conversion and
// can stand in the same columns as fractional bounds such as 0.01.
constexpr double INT_BOTTOM = INT_MIN;
constexpr double INT_TOP = INT_MAX;
// The two names spell out the flag in the second column. The flag decides whether a value must be
// a whole number or may have a fraction, so a fractional bound belongs in a REAL row.
constexpr bool WHOLE = false;
constexpr bool REAL = true;

// Sorted by key (lower case); a test checks the order and that no key repeats.
const CFG_RANGE RANGES[] = {
    {"_dax_advanced_timing_scaling_factor", REAL, 0.0, 10.0},
    {"boxal_place_region_units", WHOLE, 0, INT_TOP},
    {"boxal_place_seed", WHOLE, 0, INT_TOP},
    {"boxal_route_max_iterations", WHOLE, 1, 1000},
    {"c2p_window_absolute_guardband_max", WHOLE, 0, 100000},
    {"c2p_window_absolute_guardband_min", WHOLE, 0, 100000},
    {"dax_advanced_timing_mode", WHOLE, 0, 1},
    {"dax_atom_number_limit_to_unload_models", WHOLE, 0, INT_TOP},
    {"dax_blont_order", WHOLE, 1, 16},
    {"dax_dem_breakdown_file", WHOLE, -1, INT_TOP},
    {"dax_dem_debug_ble_net", WHOLE, -1, INT_TOP},
    {"dax_dem_debug_ble_net_pin", WHOLE, -1, INT_TOP},
    {"dax_dem_debug_dst_atom_id", WHOLE, -1, INT_TOP},
    {"dax_dem_debug_iconn", WHOLE, -2, INT_TOP},
    {"dax_dem_debug_lookahead_gid", WHOLE, INT_BOTTOM, INT_TOP}, // any element id, as a signed number
    {"dax_dem_debug_lookahead_x", WHOLE, -1, INT_TOP},
    {"dax_dem_debug_lookahead_y", WHOLE, -1, INT_TOP},
    {"dax_dem_debug_src_atom_id", WHOLE, -1, INT_TOP},
    {"dax_dem_lookahead_box_size", WHOLE, 1, 100},
    {"dax_dem_lookahead_levels", WHOLE, 1, 1000},
    {"dax_dem_lookahead_longwire_threshold", REAL, 0.0, 1.0},
    {"dax_dem_lookahead_shortwire_threshold", REAL, 0.0, 1.0},
    {"dax_detailed_timing_delay_tolerance_in_femtoseconds", WHOLE, 0, 1000000000},
    {"dax_dump_debug_for_atom", WHOLE, -1, INT_TOP},
    {"dax_duplicate_re_trees", WHOLE, 0, 8},
    {"dax_end_sim_voltage_frac", REAL, 0.01, 0.99},
    {"dax_fixed_slew_value", WHOLE, 0, 100000},
    {"dax_num_routing_progress_msgs", WHOLE, 0, 1000},
    {"dax_re_estimator_iter_count", WHOLE, 1, 100},
    {"dax_re_iterations", WHOLE, 1, 100},
    {"dax_report_gid_x", WHOLE, 0, 100000},
    {"dax_report_gid_y", WHOLE, 0, 100000},
    {"dax_scale_min_caps", REAL, 0.0, 10.0},
    {"dax_sclk_fo2_delay_scale", REAL, 0.0, 10.0},
    {"dax_sclk_fo3_delay_scale", REAL, 0.0, 10.0},
    {"dax_sclk_fo4_delay_scale", REAL, 0.0, 10.0},
    {"dax_vertical_redundancy_tax_scheme", WHOLE, 0, 5},
    {"deadzone_effort", WHOLE, 0, 100},
    {"deadzone_threshold", WHOLE, 0, 1000000},
    {"depop_high_fanout_bb_size", WHOLE, 1, 1000},
    {"depop_high_fanout_limit", WHOLE, 2, 10000000},
    {"dorva_phys_delay_distance_threshold", WHOLE, -1, 100000},
    {"emif_c2p_core_ff_placement_no_less_than", WHOLE, -1, 1000000},
    {"emif_p2c_core_ff_placement_no_less_than", WHOLE, -1, 1000000},
    {"fit_max_ram_size_to_force_lutram_conversion", WHOLE, 0, 1048576},
    {"g10_iopll_compensation_adjustment_ps", WHOLE, -100000, 100000},
    {"g10_non_dedicated_refclk_jitter", WHOLE, 0, 100000},
    {"gande_fake_mac_device_count", WHOLE, -1, 1024},
    {"gande_kz_taint_debug", WHOLE, 0, 1000000},
    {"gande_new_dupe_removal_pipeline_depth", WHOLE, 0, 1000},
    {"gande_pll_delay_chains_max_hops", WHOLE, 1, 1000},
    {"gande_print_vux_tappable", WHOLE, 0, 1000000},
    {"gande_wud_idat", WHOLE, 0, 100},
    {"holma_bbic_max_expansions", WHOLE, 0, 1000000},
    {"holma_bbic_pw_threshold", WHOLE, 0, 1000000},
    {"holma_bbic_tbff_threshold", WHOLE, 0, 1000000},
    {"holma_debug_run_additional_racad_calls", WHOLE, 0, 100},
    {"holma_high_fanout_input_pins_thershold", WHOLE, 0, INT_TOP},
    {"holma_resyn_max_iterations", WHOLE, 0, 100},
    {"max_threads", WHOLE, 0, 4096},
    {"msg_debug_level", WHOLE, 0, 100},
    {"p2c_effort_level", WHOLE, 0, 10},
    {"p2c_grouping_granularity_large", WHOLE, 1, 100000},
    {"p2c_grouping_granularity_small", WHOLE, 1, 100000},
    {"p2c_solver_wire_delay_guardband_max_percentage", WHOLE, -1000, 1000},
    {"p2c_solver_wire_delay_guardband_min_percentage", WHOLE, -1000, 1000},
    {"p2c_window_absolute_guardband_max", WHOLE, 0, 100000},
    {"p2c_window_absolute_guardband_min", WHOLE, 0, 100000},
    {"p2c_windows_relative_guardband_max_percentage", WHOLE, 0, 100},
    {"p2c_windows_relative_guardband_min_percentage", WHOLE, 0, 100},
    {"qm_hold_fixup_buffer", WHOLE, 0, 100000},
    {"qm_hold_fixup_threshold", WHOLE, -100000, 100000},
    {"qm_router_slack_ratio_threshold", WHOLE, 0, 100},
    {"qm_setup_tolerance", WHOLE, 0, 100000},
    {"qm_wvr_lab_congestion_threshold", WHOLE, -1, 100},
    {"route_fixup_flow_analyze_vid_corners_slow_cold", WHOLE, 0, 1},
    {"route_fixup_flow_analyze_vid_corners_slow_hot", WHOLE, 0, 1},
    {"route_fixup_flow_analyze_voltage", WHOLE, -1, 100000},
    {"route_fixup_flow_parasitics_max_num_failures_to_fix", WHOLE, 0, 1000000},
    {"route_fixup_flow_parasitics_num_parallel_threads", WHOLE, 1, 256},
    {"route_fixup_flow_parasitics_worst_case_slack_to_fix", WHOLE, -1000000, 1000000},
    {"roz_global_hold_reduction", WHOLE, -1000000, 1000000},
    {"wud_empty_threshold_final_keep_set", WHOLE, -1, 100},
    {"wud_empty_threshold_fullness", WHOLE, -1, 100},
    {"wud_empty_threshold_initial_keep_set", WHOLE, -1, 100},
    {"wud_empty_threshold_unfloorplanned", WHOLE, -1, 100},
    {"zeb_add_extra_simulation_time", WHOLE, 0, 10000},
    {"zeb_max_effective_cap_load", WHOLE, 0, 1000000},
    {"zeb_verbose", WHOLE, 0, 10},
    {"zolb_fanout_delay_penalty_ps", WHOLE, 0, 1000000},
};

// Strict "comes before" for two null-terminated keys without regard to case, done in place so that
// no lowered copies are built. Neither pointer may be null. Equal keys answer false in both
// directions, and cfg_find_range relies on that to recognise a match.
bool key_less(const char* a, const char* b)
{
    // Both pointers move in step and neither passes its terminator: a key that ends first differs
    // from the other there, and keys that end together stop on the zero.
    for (;; ++a, ++b) {
        // The cast matters where char is signed: a byte above 127 would reach tolower as a
        // negative number, for which its behaviour is undefined.
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        // The first difference decides. A key that is the start of another sorts before it, as
        // "dax_dem_debug_ble_net" does before "dax_dem_debug_ble_net_pin", because 0 is less than
        // '_'. In ASCII '_' (95) is also below the small letters, so "p2c_window_..." precedes
        // "p2c_windows_...". Keep to this order when adding a row.
        if (ca != cb || ca == 0) return ca < cb;
    }
}

} // namespace

// Answers the row of a switch, or nullptr when the switch has no range. The row lives in the
// static table, so the caller may keep the pointer and must not free it. The search halves the
// table at each step: a row out of order can be missed without any error, and the second of two
// equal keys would never be reached.
const CFG_RANGE* cfg_find_range(const std::string& key)
{
    const auto* end = std::end(RANGES);
    // Finds the first row whose key is not less than the one asked for, which is the match if
    // there is one and otherwise the place where it would stand.
    const auto* it = std::lower_bound(std::begin(RANGES), end, key.c_str(),
                                      [](const CFG_RANGE& r, const char* k) { return key_less(r.key, k); });
    // The end test comes first because there is no row to look at there; "zz" ends up that way.
    // "max_thread" stops at "max_threads" but is less than it, so it is no match and answers
    // nullptr.
    if (it == end || key_less(key.c_str(), it->key)) return nullptr;
    return it;
}

std::size_t cfg_range_count() { return std::size(RANGES); }
// The index is not checked: it must be less than cfg_range_count().
const CFG_RANGE& cfg_range_at(std::size_t index) { return RANGES[index]; }
