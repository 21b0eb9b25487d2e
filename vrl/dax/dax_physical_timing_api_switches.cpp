/*
 * Reads the physical timing switches from the ini settings into one heap object, and interns
 * symbols while the library's static objects are initialized. The first call of the accessor
 * builds the switch object and publishes it through an atomic pointer; later calls only load that
 * pointer. A reload builds a further object and redirects the pointer, while the older objects
 * stay owned by a list. One mutex serializes the building and the publishing, so the list needs no
 * other protection.
 */
#include "vrl/dax/dax_physical_timing_api_switches.h"

#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/dax/dax_re_tree_annotator_keys.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Builds a complete object before anyone else can see it. Each member is assigned here, so the
// defaults passed in these calls override the member initializers in the header; a changed default
// has to be changed here to take effect. A new switch also needs its line here, above all a
// CFG_INI_BOOL pointer, which otherwise stays null.
std::unique_ptr<DAX_PHYSICAL_TIMING_SWITCHES> dax_pts_read()
{
    auto s = std::make_unique<DAX_PHYSICAL_TIMING_SWITCHES>();
    s->dump_debug_for_atom = cfg_get_int_value("DAX_DUMP_DEBUG_FOR_ATOM", -1);
    s->miradonte_tborrow = cfg_is_on("a2t_enable_miradonte_tborrow", true);
    s->bypass_final_empty_graph_ie = cfg_is_on("dax_bypass_final_empty_graph_ie", false);
    // Held as a switch object instead of a bool, so its value is not frozen when this function
    // runs; the other CFG_INI_BOOL members work the same way.
    s->detailed_timing_flow = std::make_unique<CFG_INI_BOOL>("virsk_enable_detailed_timing_flow", false);
    s->detailed_timing_cell = cfg_is_on("virsk_enable_detailed_timing_cell", true);
    // Switches named by a dax_re_key pass no default here, unlike the cfg_is_on calls around them.
    s->detailed_timing_routing = dax_re_switch_on(dax_re_key::detailed_timing_routing);
    s->rc_to_cell_slew_propagation = dax_re_switch_on(dax_re_key::enable_rc_to_cell_slew_propagation);
    s->rc_to_cell_slew_propagation_debug = dax_re_switch_on(dax_re_key::enable_rc_to_cell_slew_propagation_debug);
    s->compare_rc_input_slews = dax_re_switch_on(dax_re_key::compare_rc_input_slews);
    s->cap_annotation = cfg_is_on("dax_enable_cap_annotation", true);
    s->cap_annotation_debug = dax_re_switch_on(dax_re_key::enable_cap_annotation_debug);
    s->korvel_ignore_missing_wapl_instance = cfg_is_on("a2t_korvel_ignore_missing_wapl_instance", false);
    // The setting is a whole number of femtoseconds and the member is in seconds: the default 500
    // becomes 500 * 1e-15 = 5e-13. The product is computed in double and narrowed to float last.
    s->detailed_timing_delay_tolerance =
        static_cast<float>(cfg_get_int_value("dax_detailed_timing_delay_tolerance_in_femtoseconds", 500) * 1e-15);
    s->use_lab_cache_always = cfg_is_on("dax_use_lab_cache_always", false);
    s->use_lab_cache_prefit = std::make_unique<CFG_INI_BOOL>("dax_use_lab_cache_prefit", true);
    s->skip_lab_cache_non_default_time_borrowing = cfg_is_on("dax_skip_lab_cache_non_default_time_borrowing", true);
    s->dump_debug_info = cfg_is_on("DAX_DUMP_DEBUG_INFO", false);
    s->dump_debug_re_info = cfg_is_on("DAX_DUMP_DEBUG_RE_INFO", false);
    s->load_all_timing_models = cfg_is_on("DAX_LOAD_ALL_TIMING_MODELS", false);
    s->skip_missing_port_for_cap_query = cfg_is_on("dax_skip_missing_port_for_cap_query", false);
    s->debug_bcm_ip_all = cfg_is_on("DAX_DEBUG_BCM_IP_ALL", false);
    s->mz_dcm_support_min_period_arc = cfg_is_on("j4h4_mz_dcm_support_min_period_arc", true);
    s->enable_bcm_aiot = cfg_is_on("enable_bcm_aiot", false);
    s->reverse_bcm_annotation_order = std::make_unique<CFG_INI_BOOL>("dax_reverse_bcm_annotation_order", false);
    s->configure_unplaced_atoms = std::make_unique<CFG_INI_BOOL>("dax_configure_unplaced_atoms", false);
    s->restore_cascaded_registers = cfg_is_on("dax_restore_cascaded_registers", true);
    s->compress_internal_edges = cfg_is_on("dax_compress_internal_edges", true);
    s->restore_cascaded_registers_for_all_atoms = cfg_is_on("dax_restore_cascaded_registers_for_all_atoms", false);
    s->allow_questionable_graph_structure = cfg_is_on("dax_allow_questionable_graph_structure", false);
    s->mz_prototype_flow_dump = cfg_is_on("dax_enable_mz_prototype_flow_dump", false);
    s->mz_prototype_flow_dump_only_io48 = cfg_is_on("dax_enable_mz_prototype_flow_dump_only_io48", false);
    s->kz_prototype_flow_dump_only_sipstrip = cfg_is_on("dax_enable_kz_prototype_flow_dump_only_sipstrip", false);
    s->kz_prototype_flow_dump_only_clocks = cfg_is_on("dax_enable_kz_prototype_flow_dump_only_clocks", false);
    s->mz_prototype_flow_dump_only_hssi = cfg_is_on("dax_enable_mz_prototype_flow_dump_only_hssi", false);
    s->carry_skip = std::make_unique<CFG_INI_BOOL>("dax_enable_carry_skip", true);
    s->mz_prototype_disable_node_splitting = cfg_is_on("dax_mz_prototype_disable_node_splitting", false);
    s->mz_prototype_disable_push_back_iterms = cfg_is_on("dax_mz_prototype_disable_push_back_iterms", false);
    s->select_vlg_version = cfg_is_on("dax_select_vlg_version", false);
    s->disable_merging_of_multiple_top_level_output_nodes =
        cfg_is_on("dax_disable_merging_of_multiple_top_level_output_nodes", false);
    s->top_level_node_merging_for_all_oterms = cfg_is_on("dax_perform_top_level_node_merging_for_all_oterms", false);
    s->strict_checks_for_top_level_node_merging =
        cfg_is_on("dax_perform_strict_checks_for_top_level_node_merging", true);
    s->dump_port_maps = cfg_is_on("dax_dump_port_maps", false);
    s->use_external_pulse_flow = cfg_is_on("dax_use_external_pulse_flow", true);
    s->carry_utpl_clock_push_back = cfg_is_on("dax_enable_carry_utpl_clock_push_back", true);
    s->lazy_bcm_loading = cfg_is_on("dax_enable_lazy_bcm_loading", false);
    s->verify_port_id_cache = cfg_is_on("dax_verify_wapl_virsk_port_id_cache", false);
    s->verify_cache_unateness = cfg_is_on("dax_verify_cache_unateness", false);
    s->bypass_missing_virsk_port_ie = cfg_is_on("dax_bypass_missing_virsk_port_ie", false);
    s->roz_design_snapshot_comparison =
        std::make_unique<CFG_INI_BOOL>("dax_enable_roz_design_snapshot_comparison", false);
    return s;
}

// Function-local statics are constructed on first use, so the mutex, the pointer and the list also
// work when called during the static initialization of another source file.
std::mutex& dax_pts_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// The switches read last; readers take them without a lock. Switches read
// before a reload are kept, so that a reader never sees them freed.
std::atomic<DAX_PHYSICAL_TIMING_SWITCHES*>& dax_pts_current()
{
    static std::atomic<DAX_PHYSICAL_TIMING_SWITCHES*> current{nullptr};
    return current;
}

// Owns every switch object read so far, and grows by one with each read. Elements are unique_ptr,
// so when the vector reallocates only the pointers move; the objects keep their addresses and
// references already handed out remain valid. Access it only with the mutex held.
std::vector<std::unique_ptr<DAX_PHYSICAL_TIMING_SWITCHES>>& dax_pts_all()
{
    static std::vector<std::unique_ptr<DAX_PHYSICAL_TIMING_SWITCHES>> all;
    return all;
}

// Symbols the interface registers when the library loads, in this order.
const bool dax_pts_symbols_interned = [] {
    // The two port namespaces are kept because the lookups below need them as their first
    // argument; the other namespaces are only registered and their results dropped.
    const BLIX input = BLIX::use_namespace("DB_INPUT_PORT_TYPE");
    const BLIX output = BLIX::use_namespace("DB_OUTPUT_PORT_TYPE");
    BLIX::use_namespace("REGISTER");
    for (const char* name : {"DB_IPORT_CARRY_IN", "DB_IPORT_DATA_A", "DB_IPORT_DATA_B", "DB_IPORT_DATA_C",
                             "DB_IPORT_DATA_D", "DB_IPORT_DATA_E", "DB_IPORT_DATA_F", "DB_IPORT_DATA_IN"})
        BLIX::get(input, name);
    BLIX::get(output, "DB_OPORT_CARRY_OUT");
    BLIX::use_namespace("KEVO");
    BLIX::use_namespace("VIRSK");
    // Runs during static initialization, which works because the property table is constexpr and
    // therefore ready before any dynamic initializer.
    dax_use_property_symbols();
    return true;
}();

} // namespace

void dax_use_property_symbols()
{
    const BLIX properties = BLIX::use_namespace("Properties");
    // A property and the symbols of its own namespace (up to five, the rest
    // null).
    struct PROPERTY {
        const char* name;
        const char* symbols[5];
    };
    static constexpr PROPERTY property_symbols[] = {
        {"adc_noise_tolerant_non_user", {"user_pin_type", "non_user_pin_type"}},
        {"adc_noise_tolerant_user", {"user_pin_type"}},
        {"adc_pin_coupling_factor", {"io_std_internal_name", "current_strength", "termination", "property"}},
        {"adc_pin_type", {"pin_aux"}},
        {"lvds_pkg_properties", {"property"}},
        {"lvds_ii_and_ti_rise", {"io_std", "drive_strength", "termination", "slew_rate", "property"}},
        {"lvds_max_ssn_total", {"property", "iobank"}},
        {"lvds_rx_fvid_factor", {"vid", "property"}},
        {"lvds_rx_sw_pre", {"slew_rate"}},
        {"lvds_rx_sw_ssn_nor", {"iobank", "property"}},
        {"lvds_rx_sw_xtalk_nor", {"slew_rate"}},
        {"lvds_tx_tj_nor", {"iobank", "property"}},
    };
    // All property names enter "Properties" in a first pass, before any property's own namespace
    // is opened, so the order of interning is all names first, then namespace by namespace.
    for (const PROPERTY& property : property_symbols) BLIX::use(properties, property.name);
    for (const PROPERTY& property : property_symbols) {
        const BLIX name_space = BLIX::use_namespace(property.name);
        // Walks all five slots and skips the null ones: "adc_pin_type" interns one symbol and
        // skips four, "lvds_ii_and_ti_rise" fills all five.
        for (const char* symbol : property.symbols)
            if (symbol != nullptr) BLIX::use(name_space, symbol);
    }
}

// Double-checked lazy read. The returned reference stays valid across reloads but keeps showing
// the object it was taken from, so a caller that wants reloaded values must call again.
const DAX_PHYSICAL_TIMING_SWITCHES& dax_physical_timing_switches()
{
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the fully filled object.
    if (const DAX_PHYSICAL_TIMING_SWITCHES* read = dax_pts_current().load(std::memory_order_acquire)) return *read;
    std::lock_guard<std::mutex> lock(dax_pts_mutex());
    // Checked again under the lock: another thread may have published while this one waited, and
    // without this check the settings would be read twice.
    if (const DAX_PHYSICAL_TIMING_SWITCHES* read = dax_pts_current().load(std::memory_order_acquire)) return *read;
    // The read runs with the mutex held, and std::mutex is not recursive, so nothing called from
    // dax_pts_read may call back into this accessor or the reload. Ownership passes to the list
    // before the pointer is published; if the read throws, the pointer stays null and the next
    // call tries again.
    dax_pts_all().push_back(dax_pts_read());
    dax_pts_current().store(dax_pts_all().back().get(), std::memory_order_release);
    return *dax_pts_all().back();
}

// Reads anew without checking for an earlier object, so it also serves as the first read if the
// accessor has not run yet. If the read throws, the previous object stays current.
void dax_reload_physical_timing_switches()
{
    std::lock_guard<std::mutex> lock(dax_pts_mutex());
    dax_pts_all().push_back(dax_pts_read());
    dax_pts_current().store(dax_pts_all().back().get(), std::memory_order_release);
}
