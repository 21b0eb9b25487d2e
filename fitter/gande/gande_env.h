#pragma once
// The fitter hub: one per compile, made by the flow library when the fitter
// starts and deleted when it shuts down. It owns the compile's design model,
// device view and atom-modification rule gate, the facades of the timing,
// incremental, signal-probe and change-order services, and the interface
// the placer library asks its questions through. While it lives it is the
// process's current hub (get_env). At construction it decides, once per
// compile, whether timing-driven compilation is on and how much effort the
// fit spends, and tells the user.
#include "fitter/gande/gande_export.h"
#include "h/fom_forest.h"
#include "vlg_dev/dev_enums.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_timing_model.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class BOXAL_BURIN_REGION_LIST;
class CMP_FACADE;
class GANDE_ATOM_DUP_UTILITY;
class GANDE_ATOM_MOD_DRC;
class GANDE_BOXAL_INTERFACE;
class GANDE_DESIGN;
class GANDE_DEVICE;
class GANDE_ECO;
class GANDE_FAMILY_EXPERT;
class GANDE_INCREMENTAL_UTILITY;
class GANDE_KUB_TABLE;
class GANDE_LUT_RAM_CONVERSION_UTIL;
class GANDE_MUV_UTILITY;
class GANDE_NETSOUNDER;
class GANDE_NUB_ENV;
class GANDE_POST_FIT_DIRECTIVES_CACHE;
class GANDE_REGISTER_PACKING_HINTS_FOR_VPR;
class HEP_ATOM_IO;
class GANDE_ATOM_NETLIST_STATE;
class J4H4_DIRECTOR;
class JOV_ENV;
class KRB_ATOM_NODE;
class KRB_ATOM_NETLIST;
class KRB_CHIP_DB_ENTRY;
class KSH_BOUNDARY_PORT_MANAGER;
class LUZ_ATOM_MOD_UTILITY;
class NUB_ENV;
class ZAL_NAMESPACE;
class MOLP_ROUTE_INFO;
class MOLP_ROUTE_WIRE_DRIVER_PROPERTIES;
struct THR_DRL_MODULE;

// The fitter's own progress stages, each mapped onto part of the compiler's
// progress bar.
enum FITTER_STAGE : int {
    FITTER_STAGE_PLAN = 0,
    FITTER_STAGE_PLACE = 1,
    FITTER_STAGE_ROUTE = 2,
};
constexpr int MAX_FITTER_STAGE = 3;

class GANDE_EXPORT GANDE_ENV {
public:
    using DEVICE_FACTORY_FN = GANDE_DEVICE* (*)(GANDE_ENV*);

    // Assignment variables and values the hub reads.
    enum : int {
        VARIABLE_TIMING_DRIVEN_COMPILE = 765,
        VARIABLE_FITTER_EFFORT = 915,
        VARIABLE_HOLD_RISK = 1021,
        VARIABLE_OPTIMIZE_HOLD_TIMING = 753,
        VARIABLE_ALLOW_REGISTER_MERGING = 308,
        VARIABLE_ALLOW_REGISTER_DUPLICATION = 309,
        FITTER_EFFORT_FAST_FIT = 261,
        FITTER_EFFORT_AUTO_FIT = 262,
        OPTIMIZE_HOLD_TIMING_ALL_PATHS = 199,
    };

    // Builds the hub for the compile behind `cmp` (not owned). A non-null
    // device factory replaces the process's installed one. Every missing
    // object and broken precondition is an internal error.
    GANDE_ENV(CMP_FACADE* cmp, int flow_mode, DEVICE_FACTORY_FN device_factory);
    // A missing owned object is an internal error, posted; never throws.
    virtual ~GANDE_ENV();
    GANDE_ENV(const GANDE_ENV&) = delete;
    GANDE_ENV& operator=(const GANDE_ENV&) = delete;

    static GANDE_ENV* get_env() { return s_env; }

    CMP_FACADE* get_cmp() const { return m_cmp; }
    GANDE_DEVICE* get_device() const { return m_device; }
    GANDE_DESIGN* get_design() const { return m_design; }
    // Asked anew on every call: the netlist of the top partition of the
    // current design; null when there is none.
    KRB_ATOM_NETLIST* get_atom_netlist() const;
    KRB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip_db_entry; }
    DEV_FAMILY_ENUM get_base_family_code() const { return m_base_family; }
    DEV_FAMILY_ENUM get_internal_family_code() const { return m_internal_family; }
    KSH_BOUNDARY_PORT_MANAGER* get_boundary_port_manager() const { return m_boundary_port_manager; }
    // Replaces the manager the environment asks (tests: a compile without one).
    void set_boundary_port_manager_for_test(KSH_BOUNDARY_PORT_MANAGER* manager) { m_boundary_port_manager = manager; }
    // Null when the base family has no I/O atom utility.
    HEP_ATOM_IO* get_hep_atom_io() const { return m_hep_atom_io; }
    GANDE_INCREMENTAL_UTILITY* get_netlist_reuse_utility() const { return m_netlist_reuse_utility; }
    // Puts another incremental utility in place (owned from here on; null
    // is the internal error "utility"); the one held is deleted.
    void replace_netlist_reuse_utility(GANDE_INCREMENTAL_UTILITY* utility);
    GANDE_NETSOUNDER* get_netsounder() const { return m_gande_netsounder; }
    GANDE_ECO* get_eco() const { return m_gande_eco; }
    GANDE_POST_FIT_DIRECTIVES_CACHE* get_post_fit_directives_cache() const
    {
        return m_gande_post_fit_directives_cache;
    }
    // Null on devices without register pipelining.
    NUB_ENV* get_nub_env() const;
    // The current timing facade or null; never made here.
    GANDE_MUV_UTILITY* get_muv_utility_ptr() const { return m_muv_utility; }

    // The timing facade. What a request needs of it:
    enum GANDE_MUV_UTILITY_REQUEST_TYPE : int {
        MUST_REFLECT_NETLIST = 0, // the timing netlist must match the atom netlist
        CAN_IGNORE_CHANGES = 1,   // any existing facade will do
        READ_FROM_DISK = 2,       // keep an exact one, else load the stored timing netlist
    };
    // Creates, refreshes or rebuilds the facade as the request and the
    // netlist's taint demand; never null. The list form consumes the models.
    GANDE_MUV_UTILITY* get_muv_utility_or_create_if_necessary(
        GANDE_MUV_UTILITY_REQUEST_TYPE request, MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
        std::vector<ROZ_TIMING_MODEL> models, bool skip_dat, bool force_post_map_routing, bool force_utility_creation,
        bool force_roz_netlist_builds_from_scratch, FOM::FOREST<int, int>* crf_network, bool reuse_loaded_timing,
        bool use_dem_res);
    // The same for a default model: 5 is the slow model (after the fast one
    // when assignment variable 754 is on), 6 the slow model.
    GANDE_MUV_UTILITY* get_muv_utility_or_create_if_necessary(
        GANDE_MUV_UTILITY_REQUEST_TYPE request, MUV_ACCESSORIES::INVOKE_MODE invoke_mode, dat_timing_models model,
        bool skip_dat, bool force_post_map_routing, bool force_utility_creation,
        bool force_roz_netlist_builds_from_scratch, FOM::FOREST<int, int>* crf_network, bool reuse_loaded_timing,
        bool use_dem_res);
    void delete_muv_utility_completely();
    // A facade reflecting the netlist, with setup timing analysis run.
    void provide_timing_info_access();
    bool muv_utility_reflects_atom_netlist_exactly() const;

    // Port-map rebuilds (families with port-map directors only): full or
    // incremental as the taint manager's level says; the incremental form
    // widens the tainted atoms and taints them all. Always true.
    bool run_j4h4(MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager);
    void run_j4h4_and_expand_taint_list(MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager,
                                        std::vector<KRB_ATOM_NODE*>* atoms);
    bool run_j4h4_prefit();
    bool run_j4h4_postfit();
    // Brings the timing netlist up to date for atom-level taints.
    void incremental_taint_rebuild();
    void incremental_taint_rebuild_skip_j4h4();
    void reset_atom_netlist_state();
    J4H4_DIRECTOR* get_j4h4_director() const { return m_j4h4_director; }
    GANDE_ATOM_NETLIST_STATE* get_atom_netlist_state() const { return m_atom_netlist_state; }
    GANDE_ATOM_MOD_DRC* get_atom_mod_drc() const;
    bool has_atom_mod_drc() const { return m_gande_atom_mod_drc != nullptr; }
    BOXAL_BURIN_REGION_LIST* get_burin_region_list() const;
    // The periphery environment when it exists, else null.
    JOV_ENV* get_zud_env() const;

    // Timing-driven compilation: 0 off, 1 and 2 the two modes of the
    // timing-driven compile option.
    int get_muv_mode() const { return m_muv_mode; }
    bool muv_is_on() const { return m_muv_mode != 0; }
    // Retired: each is an internal error.
    void set_muv_on();
    void set_muv_off();

    // Whether the device family carries the trait.
    static bool family_has_trait(DEV_FAMILY_ENUM family, int trait);
    // Whether the compile builds atom-to-block port maps: the family carries
    // the port-map trait, or the part's device does (a family without it can
    // have parts that map their ports, as it can have parts with pipelining
    // registers).
    bool family_builds_port_maps(DEV_FAMILY_ENUM family) const;
    // The place-grid tile that drives a routing wire (free-function form of
    // the bit-attribution utilities' get_driver_location).
    static void get_driver_location_free_function(std::uint32_t gid, int* x, int* y, const MOLP_ROUTE_INFO* route_info,
                                                  const MOLP_ROUTE_WIRE_DRIVER_PROPERTIES* properties);

    static GANDE_FAMILY_EXPERT* get_family_expert() { return s_family_expert; }
    static void set_family_expert(GANDE_FAMILY_EXPERT* expert) { s_family_expert = expert; }
    static GANDE_ATOM_DUP_UTILITY* get_atom_dup_util() { return s_atom_dup_util; }
    // One per hub: setting it again before the hub is gone is an internal
    // error.
    static void set_atom_dup_util(GANDE_ATOM_DUP_UTILITY* util);
    static GANDE_LUT_RAM_CONVERSION_UTIL* get_lut_ram_conversion_util() { return s_lut_ram_conversion_util; }
    static void set_lut_ram_conversion_util(GANDE_LUT_RAM_CONVERSION_UTIL* util);
    static DEVICE_FACTORY_FN get_gande_device_factory_fn() { return s_gande_device_factory_fn; }
    static void set_gande_device_factory_fn(DEVICE_FACTORY_FN fn) { s_gande_device_factory_fn = fn; }

    // The hub owns the hints once set; free_... deletes them.
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR* get_register_packing_hints_for_vpr() const { return m_rp_hints; }
    void set_register_packing_hints_for_vpr(GANDE_REGISTER_PACKING_HINTS_FOR_VPR* hints) { m_rp_hints = hints; }
    void free_register_packing_hints_for_vpr();

    void enable_j4h4_routing(bool on) { m_j4h4_routing = on; }
    bool j4h4_routing_is_enabled() const { return m_j4h4_routing; }
    std::string get_project_name() const;
    // The full path of the project directory.
    std::string get_dir_name() const;
    bool is_castweld_compile_using_post_fit_netlist() const;
    // The user asked for a fast fit that the family supports, or the compile
    // is a change-order one.
    bool fast_fit_compilation_was_requested() const;
    bool clear_and_reload_corral_constraints();

    // Atom-modification utilities: one made per request, the caller's to
    // free; and one shared by algorithms that edit the netlist without a
    // report, made on first use and kept until the hub goes.
    LUZ_ATOM_MOD_UTILITY* create_atom_mod_utility_for_algorithm(int algorithm, GANDE_KUB_TABLE* table);
    void free_atom_mod_utility_for_algorithm(LUZ_ATOM_MOD_UTILITY* util);
    LUZ_ATOM_MOD_UTILITY* get_algorithm_independent_amu();

    bool ram_sublocation_constraints_exist() const { return false; }
    bool is_cluster_back_annotation_generated_ll_region(int) const { return false; }
    bool ram_atoms_are_cluster_back_annotated_together(int, int) const { return false; }
    void free_atom_mod_drc() {}

    // Netlist edits: one atom, a list of atoms (null is an internal error)
    // or the whole netlist. The timing taint manager, the atom-modification
    // rule gate, the placer's power-driven data and (unless only placement
    // changed) the periphery environment learn of it. An I/O pad taints its
    // buffers too.
    void indicate_that_atom_netlist_is_modified(int atom_id, bool placement_only);
    void indicate_that_atom_netlist_is_modified(const std::vector<int>* atom_ids, bool placement_only);
    void indicate_that_atom_netlist_is_modified();

    // Renews the design, the region list, the rule gate and the
    // boundary-port manager over the chip entry as it is now.
    void recreate_design();

    // End of a fitter stage: writes the timing netlist as the stage left it
    // (after annotating estimated clock delays when `annotate`), as the
    // current snapshot asks. False when the timing facade had errors at its
    // initialisation or the timing database could not be written; true
    // otherwise, also when nothing was written. `move_netlist` hands the
    // netlist itself to the timing database instead of a copy, for the last
    // write of a fit: no timing netlist is current after it.
    bool write_out_roz_netlist(bool annotate, bool move_netlist = false);
    // Inside the placer: commits the early-placed snapshot, reports on it
    // and writes the timing netlist, then moves the design on to "placed".
    void write_early_place_snapshot();
    // Adds to every input of an atom driven by a global clock network the
    // estimated delay of the clock path (gande_env_clock_delay.cpp).
    void annotate_zud_estimated_clock_delay();
    // The snapshot (a TOV_STATE) the current design's database is at; an
    // unknown name is an internal error.
    static int get_current_snapshot();

    // Progress: `percent` of fitter stage `stage`, mapped onto the current
    // progress bar and handed to the compiler facade.
    void report_fitter_status(int percent, FITTER_STAGE stage);
    void get_start_and_end_progress_bar_perc_for_fitter_stage(FITTER_STAGE stage, int* start_perc,
                                                              int* end_perc) const;

private:
    void construct(DEVICE_FACTORY_FN device_factory);
    void release();
    ZAL_NAMESPACE* get_cmp_action_point() const;
    void look_up_chip_db_entry();
    void load_boundary_port_manager();
    void decide_muv_mode();
    void decide_fit_effort();
    void post_effort_info() const;
    void check_hold_risk() const;
    void create_facades();
    void warn_unsupported_register_assignments() const;
    void delete_or_reset_muv_utility(bool keep_netlist);
    GANDE_MUV_UTILITY* create_muv_utility(GANDE_MUV_UTILITY_REQUEST_TYPE request,
                                          MUV_ACCESSORIES::INVOKE_MODE invoke_mode,
                                          const std::vector<ROZ_TIMING_MODEL>& models, bool skip_dat,
                                          bool force_post_map_routing, bool force_utility_creation, bool keep_netlist,
                                          FOM::FOREST<int, int>* crf_network, bool reuse_loaded_timing,
                                          bool use_dem_res);
    void taint_atom_and_pad_buffers(MUV_ATOM_NETLIST_TAINT_MANAGER* taint_manager, int atom_id);
    void notify_netlist_listeners(bool placement_only);
    std::vector<KRB_ATOM_NODE*> index_atoms_by_id() const;
    void widen_taint_set(std::set<int>& atom_ids);

    GANDE_DEVICE* m_device = nullptr;
    GANDE_DESIGN* m_design = nullptr;
    GANDE_NUB_ENV* m_nub_env = nullptr;
    GANDE_MUV_UTILITY* m_muv_utility = nullptr;
    GANDE_BOXAL_INTERFACE* m_gande_boxal_interface = nullptr;
    BOXAL_BURIN_REGION_LIST* m_burin_region_list = nullptr;
    GANDE_POST_FIT_DIRECTIVES_CACHE* m_gande_post_fit_directives_cache = nullptr;
    CMP_FACADE* m_cmp = nullptr;
    KRB_ATOM_NETLIST* m_atom_netlist = nullptr;
    KSH_BOUNDARY_PORT_MANAGER* m_boundary_port_manager = nullptr;
    THR_DRL_MODULE* m_boundary_port_module = nullptr;
    KRB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
    HEP_ATOM_IO* m_hep_atom_io = nullptr;
    GANDE_INCREMENTAL_UTILITY* m_netlist_reuse_utility = nullptr;
    GANDE_NETSOUNDER* m_gande_netsounder = nullptr;
    GANDE_ECO* m_gande_eco = nullptr;
    GANDE_ATOM_MOD_DRC* m_gande_atom_mod_drc = nullptr;
    GANDE_REGISTER_PACKING_HINTS_FOR_VPR* m_rp_hints = nullptr;
    J4H4_DIRECTOR* m_j4h4_director = nullptr;
    GANDE_ATOM_NETLIST_STATE* m_atom_netlist_state = nullptr;
    // Set once the post-fit port maps are built: facade requests of this
    // compile stop rebuilding them.
    bool m_post_fit_port_maps_built = false;
    int m_flow_mode = 0;
    int m_muv_mode = 0;
    DEV_FAMILY_ENUM m_internal_family = DEV_FAMILY_INVALID;
    DEV_FAMILY_ENUM m_base_family = DEV_FAMILY_INVALID;
    bool m_fast_fit = false;
    bool m_auto_fit = false;
    bool m_taint_debug = false;
    std::map<std::string, std::pair<int, int>> m_progress_stage_table;
    bool m_j4h4_routing = false;
    LUZ_ATOM_MOD_UTILITY* m_algorithm_independent_amu = nullptr;

    static GANDE_ENV* s_env;
    static GANDE_FAMILY_EXPERT* s_family_expert;
    static GANDE_ATOM_DUP_UTILITY* s_atom_dup_util;
    static DEVICE_FACTORY_FN s_gande_device_factory_fn;
    static GANDE_LUT_RAM_CONVERSION_UTIL* s_lut_ram_conversion_util;
};
