#pragma once
// The physical timing interface's switches of "veltrim.ini", read once when
// the library loads (and again by
// DAX_PHYSICAL_TIMING_API::reload_switches_for_test). Switch objects are read
// at each use.
#include "kfm_cfg_ini/cfg_ini_switch.h"
#include "vrl/dax/dax_export.h"

#include <memory>

struct DAX_PHYSICAL_TIMING_SWITCHES {
    int dump_debug_for_atom = -1;
    bool miradonte_tborrow = true;
    bool bypass_final_empty_graph_ie = false;
    std::unique_ptr<CFG_INI_BOOL> detailed_timing_flow;
    bool detailed_timing_cell = true;
    bool detailed_timing_routing = true;
    bool rc_to_cell_slew_propagation = true;
    bool rc_to_cell_slew_propagation_debug = false;
    bool compare_rc_input_slews = false;
    bool cap_annotation = true;
    bool cap_annotation_debug = false;
    bool korvel_ignore_missing_wapl_instance = false;
    float detailed_timing_delay_tolerance = 500e-15f;
    bool use_lab_cache_always = false;
    std::unique_ptr<CFG_INI_BOOL> use_lab_cache_prefit;
    bool skip_lab_cache_non_default_time_borrowing = true;
    bool dump_debug_info = false;
    bool dump_debug_re_info = false;
    bool load_all_timing_models = false;
    bool skip_missing_port_for_cap_query = false;
    bool debug_bcm_ip_all = false;
    bool mz_dcm_support_min_period_arc = true;
    bool enable_bcm_aiot = false;
    std::unique_ptr<CFG_INI_BOOL> reverse_bcm_annotation_order;
    std::unique_ptr<CFG_INI_BOOL> configure_unplaced_atoms;
    bool restore_cascaded_registers = true;
    bool compress_internal_edges = true;
    bool restore_cascaded_registers_for_all_atoms = false;
    bool allow_questionable_graph_structure = false;
    bool mz_prototype_flow_dump = false;
    bool mz_prototype_flow_dump_only_io48 = false;
    bool kz_prototype_flow_dump_only_sipstrip = false;
    bool kz_prototype_flow_dump_only_clocks = false;
    bool mz_prototype_flow_dump_only_hssi = false;
    std::unique_ptr<CFG_INI_BOOL> carry_skip;
    bool mz_prototype_disable_node_splitting = false;
    bool mz_prototype_disable_push_back_iterms = false;
    bool select_vlg_version = false;
    bool disable_merging_of_multiple_top_level_output_nodes = false;
    bool top_level_node_merging_for_all_oterms = false;
    bool strict_checks_for_top_level_node_merging = true;
    bool dump_port_maps = false;
    bool use_external_pulse_flow = true;
    bool carry_utpl_clock_push_back = true;
    bool lazy_bcm_loading = false;
    bool verify_port_id_cache = false;
    bool verify_cache_unateness = false;
    bool bypass_missing_virsk_port_ie = false;
    std::unique_ptr<CFG_INI_BOOL> roz_design_snapshot_comparison;
};

const DAX_PHYSICAL_TIMING_SWITCHES& dax_physical_timing_switches();
void dax_reload_physical_timing_switches();

// Interns the device property vocabulary: the namespace "Properties", each
// property table's name as a symbol in it and as a namespace of its own, and
// each table's field names in that namespace. Idempotent; the library does
// it when it loads, and so does every library that names the vocabulary.
DAX_EXPORT void dax_use_property_symbols();
