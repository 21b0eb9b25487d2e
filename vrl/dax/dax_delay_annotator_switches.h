#pragma once
// The delay annotator's switches of "veltrim.ini", read when the library
// loads (and again by DAX_DELAY_ANNOTATOR::reload_switches_for_test).
struct DAX_ANNOTATOR_SWITCHES {
    bool multicorner_dat = true;
    bool dump_post_fit_netlist = false;
    bool super_debug = false;
    bool skip_routing_dat = false;
    bool incremental_routing_dat = false;
    bool disable_reordering = false;
    bool hack_crf_for_6lut = true;
    bool always_expand_bcms = false;
    bool check_for_missing_tainted_atoms = false;
    int duplicate_re_trees = 0;
    bool dump_all_netlist_after_build = false;
    bool dump_roz_builder_atom_list = false;
    bool dump_for_bsyn = false;
    bool reverse_bcm_annotation_order = false;
    // Predicates and model unloading.
    bool hack_core_transfers = true;
    int atom_number_limit_to_unload_models = 10000;
    bool dont_unload_models = false;
    bool force_unload_common_models = false;
};

const DAX_ANNOTATOR_SWITCHES& dax_annotator_switches();
void dax_reload_annotator_switches();
