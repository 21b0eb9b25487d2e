// The switches of the routing-element tree annotator, each with its one
// default. Every read of these keys goes through dax_re_switch_on,
// dax_re_switch_int or dax_re_switch_float with one of the constants below,
// so no key can be read with two defaults.
#pragma once

#include "vrl/dax/dax_export.h"

#include <string>

namespace dax_re_key {

// A key is a plain aggregate, so it can be a constexpr object and costs nothing to build at
// start-up. The four key kinds are unrelated types with no conversions between them, so handing an
// INT_KEY such as blont_order to dax_re_switch_on does not compile.
struct BOOL_KEY {
    const char* name;
    // Counts as the default only while default_from is null. The keys below that name another key
    // also carry a literal here, and that literal equals the other key's own default.
    bool default_value;
    // When set, the default is this other key's value.
    const BOOL_KEY* default_from = nullptr;
};
// There is no default_from here, nor in the two kinds below, so only an on/off key can take its
// default from another key.
struct INT_KEY {
    const char* name;
    int default_value;
};
// Despite the name, the value is a double and dax_re_switch_float returns a double, so a default
// such as 1.085 is not narrowed to float on the way.
struct FLOAT_KEY {
    const char* name;
    double default_value;
};
// The default is a pointer to a string literal, which lives as long as the program. Nothing owns
// or frees it, and the struct stays usable in a constexpr definition, which a std::string member
// would put at risk.
struct STRING_KEY {
    const char* name;
    const char* default_value;
};

// ---- read when the library loads ----------------------------------------------------
inline constexpr BOOL_KEY gou_build_using_partial_paths{"dax_gou_build_using_partial_paths", true};
inline constexpr BOOL_KEY gou_dump_loading{"dax_gou_dump_loading", false};
inline constexpr BOOL_KEY dump_annotated_vpr_delay_trees{"dax_dump_annotated_vpr_delay_trees", false};
inline constexpr FLOAT_KEY end_sim_voltage_frac{"dax_end_sim_voltage_frac", 0.1};
// Easily confused with detailed_timing further down: the two strings differ only by the "_routing"
// ending, and the defaults are opposite, true here and false there.
inline constexpr BOOL_KEY detailed_timing_routing{"virsk_enable_detailed_timing_routing", true};
inline constexpr BOOL_KEY compare_rc_input_slews{"dax_compare_rc_input_slews_to_cell_output_slews", false};
inline constexpr BOOL_KEY model_xtalk{"dax_model_xtalk", true};
inline constexpr BOOL_KEY debug_xtalk{"dax_debug_xtalk", false};
inline constexpr BOOL_KEY clip_coupling_cap{"dax_clip_coupling_cap", true};
inline constexpr BOOL_KEY use_trd_xtalk_data{"dax_use_trd_xtalk_data", true};
inline constexpr BOOL_KEY debug_wm_internal_fanout{"dax_debug_wm_internal_fanout", false};
inline constexpr BOOL_KEY enable_parallel_branches{"dax_enable_parallel_branches", true};
inline constexpr BOOL_KEY use_para_mode_for_dangling_routes{"dax_use_para_mode_for_dangling_routes", false};
inline constexpr BOOL_KEY use_liberty_for_routing{"dax_use_liberty_for_routing", false};
inline constexpr BOOL_KEY j4h4_routing_debug{"j4h4_routing_debug", false};
inline constexpr BOOL_KEY use_blont_for_routing{"dax_use_blont_for_routing", true};
inline constexpr BOOL_KEY reuse_blont_responses{"dax_reuse_blont_responses", true};
inline constexpr BOOL_KEY use_vune_driver_model_cache{"dax_use_vune_driver_model_cache", true};
inline constexpr BOOL_KEY exclude_vune_dspf_driver{"dax_exclude_vune_dspf_driver", false};
inline constexpr BOOL_KEY linearize_vune_input_waveforms{"dax_linearize_vune_input_waveforms", false};
inline constexpr BOOL_KEY split_driver_load_simulations{"dax_split_driver_load_simulations", false};
inline constexpr BOOL_KEY linearize_vune_driver_waveforms{"dax_linearize_vune_driver_waveforms", false};
inline constexpr BOOL_KEY exponential_waveforms{"dax_exponential_waveforms", true};
inline constexpr BOOL_KEY disable_re_slew_propagation{"dax_disable_re_slew_propagation", false};
inline constexpr STRING_KEY wedge_label{"dax_wedge_label", ""};
inline constexpr BOOL_KEY dump_gnuplot_waveforms{"dax_dump_gnuplot_waveforms", false};
inline constexpr BOOL_KEY dump_blont_circuits{"dax_dump_blont_circuits", false};
inline constexpr BOOL_KEY dump_loading_stats{"dax_dump_loading_stats", false};
inline constexpr BOOL_KEY liberty_use_ceff{"dax_liberty_use_ceff", true};
inline constexpr INT_KEY blont_order{"dax_blont_order", 4};
inline constexpr BOOL_KEY use_quantized_table{"dax_use_quantized_table", true};
inline constexpr BOOL_KEY enable_wire_type_scaling{"dax_enable_wire_type_scaling", true};
inline constexpr BOOL_KEY enable_binning_scaling{"dax_enable_binning_scaling", true};
// Worded as a disable switch next to two enable switches, so its false default and their true
// defaults point the same way. Check the sense before copying a value from one to the other.
inline constexpr BOOL_KEY disable_correlation_scaling{"vune_disable_correlation_scaling", false};
inline constexpr BOOL_KEY force_enable_dmf_waveforms{"dax_force_enable_dmf_waveforms", false};
inline constexpr INT_KEY fixed_slew_value{"dax_fixed_slew_value", 20};
inline constexpr BOOL_KEY adjust_fixed_slew_for_speed_grade{"dax_adjust_fixed_slew_for_speed_grade", true};
inline constexpr BOOL_KEY use_gou_routing_delays{"dax_use_gou_routing_delays", false};
inline constexpr BOOL_KEY gou_debug_incomplete_data{"dax_gou_debug_incomplete_data", false};
inline constexpr BOOL_KEY exclude_driver_delay{"dax_exclude_driver_delay", false};
inline constexpr BOOL_KEY exclude_load_delay{"dax_exclude_load_delay", false};
inline constexpr BOOL_KEY enable_dynamic_ir{"dax_enable_dynamic_ir", true};
inline constexpr BOOL_KEY enable_instance_dynamic_ir{"dax_enable_instance_dynamic_ir", false};
inline constexpr BOOL_KEY disable_parasitic_loading{"dax_disable_parasitic_loading", false};
inline constexpr STRING_KEY routing_corner_prefix{"dax_routing_corner_prefix", ""};
inline constexpr BOOL_KEY delay_estimator_3_gids{"dax_delay_estimator_3_gids", false};
inline constexpr BOOL_KEY delay_estimator_use_wire_class_interface{"dax_delay_estimator_use_wire_class_interface",
                                                                   false};
inline constexpr BOOL_KEY delay_estimator_fanout_effect{"dax_delay_estimator_fanout_effect", true};
inline constexpr INT_KEY advanced_timing_mode{"dax_advanced_timing_mode", 0};
// The leading underscore belongs to the configuration name, though the constant has none. The
// string is what names the key, so tidying it would make existing settings miss it.
inline constexpr FLOAT_KEY advanced_timing_scaling_factor{"_dax_advanced_timing_scaling_factor", 0.8};
inline constexpr BOOL_KEY internal_buffers_use_on_loads{"dax_internal_buffers_use_on_loads", true};
inline constexpr BOOL_KEY use_lp_dspf_load_models{"dax_use_lp_dspf_load_models", false};
inline constexpr FLOAT_KEY scale_min_caps{"dax_scale_min_caps", 0.85};
inline constexpr BOOL_KEY debug_liberty_re_annotation{"dax_debug_liberty_re_annotation", false};
inline constexpr BOOL_KEY vertical_redundancy_tax_do_not_reset_for_dir{"dax_vertical_redundancy_tax_do_not_reset_for_dir",
                                                                       false};
inline constexpr BOOL_KEY force_use_dspf_routing_models{"dax_force_use_dspf_routing_models", false};
inline constexpr BOOL_KEY skip_trd_assert_no_autofill{"dax_skip_trd_assert_no_autofill", false};
inline constexpr BOOL_KEY annotate_io48_dr_crossing_on_mz4_prod_for_pe{
    "dax_annotate_io48_dr_crossing_on_mz4_prod_for_pe", false};
// The string has a capital letter and no family prefix, unlike the constant. Constants may be
// renamed freely, but the strings must keep their exact spelling to match existing configurations.
inline constexpr BOOL_KEY allow_full_clock_fcd_annotation{"allow_fullClock_fcd_annotation", true};
inline constexpr BOOL_KEY enable_default_re_flow_vector_debug_warning{"dax_enable_default_re_flow_vector_debug_warning",
                                                                      false};
// Supplies the default of the four keys that follow and must stay above them, because their
// initialisers take its address. With this key set to false and enable_rpi_annotation not
// configured, the latter reads false and the KZ annotator gives element 266 no delay. Configuring
// enable_rpi_annotation itself to true still turns that one back on.
inline constexpr BOOL_KEY enable_liberty_based_res{"dax_enable_liberty_based_res", true};
// Governs element 911 in the KZ annotator's accept.
inline constexpr BOOL_KEY enable_global_local_sel_annotation{"dax_enable_global_local_sel_annotation", true,
                                                             &enable_liberty_based_res};
// Governs element 267 in the KZ annotator's accept.
inline constexpr BOOL_KEY enable_leimbuf_annotation{"dax_enable_leimbuf_annotation", true, &enable_liberty_based_res};
// Governs element 290 in the KZ annotator's accept. That branch has no family test, so this key
// alone decides there.
inline constexpr BOOL_KEY enable_mpfe_annotation{"dax_enable_mpfe_annotation", true, &enable_liberty_based_res};
// Governs element 266 in the KZ annotator and also takes part in apply_rpi_inversion, so it
// affects polarity as well as delay.
inline constexpr BOOL_KEY enable_rpi_annotation{"dax_enable_rpi_annotation", true, &enable_liberty_based_res};
// Not linked to enable_liberty_based_res, so turning that key off leaves this one true. When this
// one is false, is_liberty_re in the KZ annotator answers false for every element it looks up.
inline constexpr BOOL_KEY expose_liberty_res_to_gou{"dax_expose_liberty_res_to_gou", true};
// Lets families other than 45 use the liberty evaluation of elements 266, 267 and 911. It lifts
// only the family test, so each element's own enable key must still be on.
inline constexpr BOOL_KEY force_rw_liberty_re_annotation{"dax_force_rw_liberty_re_annotation", false};
// This and the next two are separate keys with no link between them. Overriding one leaves the
// others at their own values, so a new set of scales has to be given in full.
inline constexpr FLOAT_KEY sclk_fo2_delay_scale{"dax_sclk_fo2_delay_scale", 1.05};
inline constexpr FLOAT_KEY sclk_fo3_delay_scale{"dax_sclk_fo3_delay_scale", 1.085};
inline constexpr FLOAT_KEY sclk_fo4_delay_scale{"dax_sclk_fo4_delay_scale", 1.129};

// ---- read by each annotator's constructor -----------------------------------------
inline constexpr BOOL_KEY verbose_spice_rc{"DAX_VERBOSE_SPICE_RC", false};
// From here to report_gid_y the strings are upper case while the constants are lower case. Search
// for the string, not the constant, when tracing a setting back to a configuration.
inline constexpr BOOL_KEY report_gid_with_x_y_loc{"DAX_REPORT_GID_WITH_X_Y_LOC", false};
inline constexpr INT_KEY report_gid_x{"DAX_REPORT_GID_X", 0};
inline constexpr INT_KEY report_gid_y{"DAX_REPORT_GID_Y", 0};
inline constexpr BOOL_KEY vune_dump_slope{"vune_dump_slope", false};
inline constexpr BOOL_KEY enable_dspf_routing_simulation{"dax_enable_dspf_routing_simulation", true};
inline constexpr BOOL_KEY enable_cap_annotation_debug{"dax_enable_cap_annotation_debug", false};
inline constexpr BOOL_KEY enable_rc_to_cell_slew_propagation{"dax_enable_rc_to_cell_slew_propagation", true};
inline constexpr BOOL_KEY enable_rc_to_cell_slew_propagation_debug{"dax_enable_rc_to_cell_slew_propagation_debug",
                                                                   false};

// ---- read at first use ------------------------------------------------------------
inline constexpr BOOL_KEY debug_evaluate_gou_delay{"dax_debug_evaluate_gou_delay", false};
inline constexpr BOOL_KEY allow_default_driver_selection{"dax_allow_default_driver_selection", true};
inline constexpr BOOL_KEY enable_dag_slew_propagation{"dax_enable_dag_slew_propagation", false};
inline constexpr BOOL_KEY detailed_timing{"virsk_enable_detailed_timing", false};

// ---- read by the family annotators --------------------------------------------------
inline constexpr BOOL_KEY propagate_chainct_min_transitions{"dax_propagate_chainct_min_transitions", true};
inline constexpr BOOL_KEY disable_hslp_routing{"dax_disable_hslp_routing", false};

} // namespace dax_re_key

// A switch as cfg_is_on, cfg_get_int_value and cfg_get_float_value answer it
// with the key's default, from the calling thread's copy, read again whenever
// the configuration may have changed (its generation moved on).
DAX_EXPORT bool dax_re_switch_on(const dax_re_key::BOOL_KEY& key);
// The answer can change between two calls if the configuration changes in between. Code that needs
// one value throughout should read it once and keep it, as the KZ annotator's constructor does
// with its members.
DAX_EXPORT int dax_re_switch_int(const dax_re_key::INT_KEY& key);
DAX_EXPORT double dax_re_switch_float(const dax_re_key::FLOAT_KEY& key);
// Returned by value, so the caller's string stays valid whatever happens to the configuration
// later.
DAX_EXPORT std::string dax_re_switch_value(const dax_re_key::STRING_KEY& key);
