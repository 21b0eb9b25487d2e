/*
 * Frees device data and cached models while a stage of the flow does not need them, and restores
 * the port maps when the placer stage ends. Each stage has a flag that unload sets and reload
 * clears, and assertions on it enforce strict alternation. For the placer stage the port maps are
 * written to a temporary model before being dropped, and reload reads them back from there. A
 * wrapper object ties the pair to a scope, and configuration switches decide how much is released.
 */
#include "fitter/gande/gande_unload.h"

#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_temp_model.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_state_details.h"
#include "db_j4h4_krb/j4h4_mapping_model.h"
#include "db_j4h4_krb/j4h4_port_map_db.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_r9w/r9w_directives.h"
#include "h/vek_hash_set_lite.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_mem/mem_manager.h"
#include "kfm_put/put_processor_manager.h"
#include "kfm_vek/vek_prime.h"
#include "vlg_wapl/wapl_bundle.h"
#include "vlg_wapl/wapl_db_manager.h"
#include "vrl_roz/roz_chunked_table.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace {

constexpr const char* GANDE_UNLOAD_SOURCE = "fitter/gande/gande_unload";

bool s_gande_place_unloaded = false;
bool s_gande_route_unloaded = false;
bool s_gande_finalize_unloaded = false;

// Prints only when the debug setting is on. The factor is 1/2^30, so byte counts come out in
// binary gigabytes: 2147483648 bytes print as 2.0000.
void memory_report(const std::string& label)
{
    if (!GANDE_CONFIG::unload_device_data_debug()) return;
    const double gib = 9.313225746154785e-10;
    gande_debug_printf("GANDE_UNLOAD: Allocated: %-8.4f Peak: %-8.4f - %s",
                       static_cast<double>(static_cast<std::uint64_t>(mem_get_current_bytes())) * gib,
                       static_cast<double>(static_cast<std::uint64_t>(MEM_MANAGER::peak_total_memory())) * gib,
                       label.c_str());
}

// Nothing is done with the master switch off or for families 15 and 47.
bool skipped()
{
    // The switch is tested first, so no environment is needed while it is off. Unload and reload
    // both ask this question, and the answer must be the same for both: if only the reload is
    // allowed through, it fails its assertion on a flag that was not set.
    if (!GANDE_CONFIG::unload_device_data()) return true;
    GANDE_ENV* env = GANDE_ENV::get_env();
    GANDE_ASSERT(env, GANDE_UNLOAD_SOURCE);
    const int family = env->get_internal_family_code();
    return family == 15 || family == 47;
}

// Depopulates the models of one kind in the state details of every
// partition of the current design.
template <typename MODEL>
void depopulate_models()
{
    TOV_DESIGN* design = TOV_ROOT::get()->get_design("");
    // Without a current design or a top partition there is nothing to free, and the call returns
    // quietly.
    if (design == nullptr || design->get_top_partition() == nullptr) return;
    for (TOV_PARTITION* partition : design->get_top_partition()->tree()) {
        TOV_STATE_DETAILS* details = partition->get_state_details();
        // Partitions lacking this kind of model are passed over. The model object is emptied, not
        // removed from the state details.
        if (tov_has_model<MODEL>(*details)) tov_get_model<MODEL>(*details)->depopulate();
    }
}

void depopulate_r9w_models(const char* label)
{
    if (!GANDE_CONFIG::unload_r9w_models()) return;
    memory_report(std::string(label) + ": before depopulate R9W_WIF_MODEL");
    depopulate_models<R9W_WIF_MODEL>();
    memory_report(std::string(label) + ": after  depopulate R9W_WIF_MODEL");
}

void depopulate_j4h4_mapping_models()
{
    if (!GANDE_CONFIG::unload_j4h4_mapping_model()) return;
    depopulate_models<J4H4_MAPPING_MODEL>();
    memory_report("After unload J4H4_MAPPING_MODEL");
}

// The atoms whose port maps stay: every atom of the netlist and the
// netlists below it, except unplaced logic cells and registers (their maps
// are made again once they are placed).
void unload_port_maps(J4H4_PORT_MAP_DB* port_map_db)
{
    // This setting wins over the sparse one. It passes an empty set, meaning no atom's map is
    // kept, whereas with both settings off a null pointer is passed in place of a set.
    if (cfg_is_on("gande_unload_clear_port_map", false)) {
        const std::unordered_set<std::uint32_t> keep;
        port_map_db->unload_maps(&keep);
    } else if (!cfg_is_on("gande_unload_sparse_port_map", false)) {
        port_map_db->unload_maps(nullptr);
    } else {
        VEK_HASH_SET_LITE<std::uint32_t> keep_set(vek_hash_lite_get_next_prime(60));
        int counted = 0;
        const KRB_ATOM_NETLIST* netlist = GANDE_ENV::get_env()->get_atom_netlist();
        if (netlist != nullptr) {
            for (const KRB_ATOM_NODE* node : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
                ++counted;
                const bool placed_only_kind = node->is_lcell() || node->is_ff();
                // Example: of 10 atoms, 3 are registers without a location; the other 7 go into
                // the set and the debug line reads "Keep 7 of 10". An atom that is neither a logic
                // cell nor a register is kept even if unplaced.
                if (!placed_only_kind || node->get_location_index() != 0xFFFFFFFFu)
                    keep_set.insert(static_cast<std::uint32_t>(node->get_id()));
            }
        }
        if (GANDE_CONFIG::unload_device_data_debug())
            gande_debug_printf("GANDE_UNLOAD: Keep %d of %d atom portmaps", static_cast<int>(keep_set.size()), counted);
        // unload_maps takes a standard set, so the ids are copied over from the lighter set used
        // while collecting.
        const std::unordered_set<std::uint32_t> keep(keep_set.begin(), keep_set.end());
        port_map_db->unload_maps(&keep);
    }
    memory_report("After unload j4h4 port maps");
}

J4H4_PORT_MAP_DB* bundle_port_map_db()
{
    WAPL_BUNDLE* bundle = WAPL_BUNDLE_SINGLETON::get_bundle();
    J4H4_PORT_MAP_DB* port_map_db = bundle != nullptr ? bundle->get_port_map_db() : nullptr;
    GANDE_ASSERT(port_map_db, GANDE_UNLOAD_SOURCE);
    return port_map_db;
}

// Before device data goes or comes back, the memory kept for later passes
// goes back: the heaps' free memory and the timing netlists' spare blocks.
void gande_give_back_free_memory()
{
    PUT_PROCESSOR_MANAGER::clean_allocation_buffers();
    roz_release_kept_table_blocks();
}

} // namespace

// Runs one stage's release. The assertions catch a second unload of the same stage without a
// reload between them; the stages do not check each other's flags.
void GANDE_UNLOAD::unload_device_data(GANDE_UNLOAD_STAGE stage)
{
    if (skipped()) return;
    gande_give_back_free_memory();
    switch (stage) {
    case GANDE_UNLOAD_PLACER: {
        GANDE_ASSERT(!s_gande_place_unloaded, GANDE_UNLOAD_SOURCE);
        memory_report("Before unload device data");
        WAPL_DB_MANAGER::get_or_create_instance()->delete_chips_for_layer_and_above(1);
        memory_report("After unload wapl layer 1 and above");
        J4H4_PORT_MAP_DB* port_map_db = bundle_port_map_db();
        // Has to come before unload_port_maps: the temporary model is what reload restores from,
        // and saving after the unload would lose the dropped maps.
        GANDE_TEMP_MODEL::write_to_temp_wif_model(port_map_db);
        unload_port_maps(port_map_db);
        depopulate_j4h4_mapping_models();
        depopulate_r9w_models("Placer");
        // Set last, so an exception thrown part way through leaves the stage marked as not
        // unloaded.
        s_gande_place_unloaded = true;
        break;
    }
    case GANDE_UNLOAD_ROUTER:
        GANDE_ASSERT(!s_gande_route_unloaded, GANDE_UNLOAD_SOURCE);
        if (GANDE_CONFIG::unload_device_data_for_router()) {
            memory_report("Before unload device data for router");
            depopulate_j4h4_mapping_models();
            depopulate_r9w_models("Router");
        }
        // Set even when the router switch is off and nothing was released, because the matching
        // reload asserts on this flag. The finalize stage does the same.
        s_gande_route_unloaded = true;
        break;
    case GANDE_UNLOAD_FINALIZE:
        GANDE_ASSERT(!s_gande_finalize_unloaded, GANDE_UNLOAD_SOURCE);
        if (GANDE_CONFIG::unload_device_data_for_finalize()) {
            memory_report("Before unload device data for finalize");
            depopulate_r9w_models("Finalize");
        }
        s_gande_finalize_unloaded = true;
        break;
    default: GANDE_INTERNAL_ERROR("Unknown GANDE unload stage", GANDE_UNLOAD_SOURCE);
    }
}

void GANDE_UNLOAD::reload_device_data(GANDE_UNLOAD_STAGE stage)
{
    if (skipped()) return;
    gande_give_back_free_memory();
    switch (stage) {
    case GANDE_UNLOAD_PLACER: {
        GANDE_ASSERT(s_gande_place_unloaded, GANDE_UNLOAD_SOURCE);
        memory_report("Before reload device data");
        // The saved maps are owned here and copied into the bundle before the temporary model is
        // deleted. The explicit reset frees them before the memory report, so the figure does not
        // include them.
        std::unique_ptr<J4H4_PORT_MAP_DB> saved(GANDE_TEMP_MODEL::read_from_temp_wif_model());
        bundle_port_map_db()->reload_maps(*saved);
        GANDE_TEMP_MODEL::delete_temp_wif_model();
        saved.reset();
        memory_report("After reload j4h4 port maps");
        s_gande_place_unloaded = false;
        break;
    }
    // The router and finalize stages refill nothing here; they report memory and clear the flag so
    // that the stage can be unloaded again.
    case GANDE_UNLOAD_ROUTER:
        GANDE_ASSERT(s_gande_route_unloaded, GANDE_UNLOAD_SOURCE);
        if (GANDE_CONFIG::unload_device_data_for_router()) memory_report("Before reload device data for router");
        s_gande_route_unloaded = false;
        break;
    case GANDE_UNLOAD_FINALIZE:
        GANDE_ASSERT(s_gande_finalize_unloaded, GANDE_UNLOAD_SOURCE);
        if (GANDE_CONFIG::unload_device_data_for_finalize()) memory_report("Before reload device data for finalize");
        s_gande_finalize_unloaded = false;
        break;
    default: GANDE_INTERNAL_ERROR("Unknown GANDE reload stage", GANDE_UNLOAD_SOURCE);
    }
}

// Reports the flag only, so it is also true for a stage whose unload released nothing. A value
// outside the three stages gives false.
bool GANDE_UNLOAD::is_unloaded(GANDE_UNLOAD_STAGE stage)
{
    switch (stage) {
    case GANDE_UNLOAD_PLACER: return s_gande_place_unloaded;
    case GANDE_UNLOAD_ROUTER: return s_gande_route_unloaded;
    case GANDE_UNLOAD_FINALIZE: return s_gande_finalize_unloaded;
    }
    return false;
}

void GANDE_UNLOAD::reset_for_test()
{
    s_gande_place_unloaded = s_gande_route_unloaded = s_gande_finalize_unloaded = false;
}

// Unloads for the lifetime of the object. Two live wrappers for the same stage trip the assertion
// in unload; if the constructor throws, the destructor does not run and no reload is attempted.
GANDE_UNLOAD_WRAPPER::GANDE_UNLOAD_WRAPPER(GANDE_UNLOAD_STAGE stage) : m_stage(stage)
{
    GANDE_UNLOAD::unload_device_data(stage);
}

GANDE_UNLOAD_WRAPPER::~GANDE_UNLOAD_WRAPPER()
{
    // A destructor is noexcept by default, so an internal error escaping from the reload would end
    // the process. It is logged instead, and the stage flag may then still say unloaded.
    try {
        GANDE_UNLOAD::reload_device_data(m_stage);
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        gande_debug_printf("GANDE_UNLOAD: reload of stage %d failed: %s", static_cast<int>(m_stage), e.what());
    }
}
