/*
 * Annotates the timing of transceiver tiles, whose settings can change through reconfiguration.
 * The block's ports are mapped, the compiled settings are written to the netlist and a first set
 * of physical arcs is read. Each named reconfiguration in the store is then applied to the same
 * netlist, and the arcs it yields are merged into that set. Delays are extracted once, from the
 * merged result. The netlist is the shared state throughout, so the compiled settings must be in
 * place before the first arcs are read.
 */
#include "vrl/dax/dax_miradonte_config.h"
#include "vrl/dax/dax_physical_timing_mz_hssi.h"

#include "db_krb_atom/krb_atom_node.h"
#include "vlg_virsk/virsk_dc_netlist.h"
#include "vlg_virsk/virsk_timing_netlist.h"
#include "vlg_wapl/wapl_block_type.h"
#include "vlg_wapl/wapl_chip.h"
#include "vlg_wapl/wapl_device.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_physical_timing_api.h"
#include "vrl/dax/dax_physical_timing_api_switches.h"
#include "vrl/dax/dax_port_map_data.h"
#include "vrl/dax/dax_xcvr_arc_merge.h"

#include <utility>

namespace {

constexpr const char* DAX_MZ_HSSI_SOURCE = "vrl/dax/dax_physical_timing_mz_hssi";

// Reads the arcs for the netlist's current settings, so it has to be called again after each
// change of settings. Names are translated on every read, which lets arcs from different reads be
// merged.
std::vector<VIRSK_TIMING_ARC> dax_mz_hssi_block_arcs(const DAX_PHYSICAL_TIMING_ANNOTATOR& annotator,
                                                     const VIRSK_TIMING_NETLIST& netlist, bool detailed)
{
    std::vector<VIRSK_TIMING_ARC> arcs = netlist.get_physical_arcs(detailed);
    dax_annotator_translate_arc_names(annotator, netlist, arcs);
    return arcs;
}

// A netlist without a modules interface gives the illegal id, the same value callers test for when
// they skip a setting.
VIRSK_INSTANCE_ID dax_mz_hssi_instance_id(const VIRSK_TIMING_NETLIST& netlist, const std::string& name)
{
    const VIRSK_TIMING_MODULES_INTERFACE* modules = netlist.get_timing_modules_interface();
    return modules != nullptr ? modules->get_virsk_instance_id(name) : VIRSK_ILLEGAL_INSTANCE_ID;
}

void dax_mz_hssi_print_store(const DAX_HSSI_RECONFIG_STORE& store)
{
    dax_debug_printf("MZ_HSSI: %d HSSI Reconfigurations = [", static_cast<int>(store.size()));
    for (const auto& [name, entries] : store) {
        dax_debug_printf("MZ_HSSI:   %s", name.c_str());
        for (const DAX_HSSI_RECONFIG_ENTRY& entry : entries) {
            dax_debug_printf("MZ_HSSI:     ATOM %d %s (WAPL_INSTANCE %d %s)", entry.m_atom->get_id(),
                             entry.m_atom->get_string_hpath().c_str(), entry.m_instance.get_id(),
                             entry.m_instance.get_path_str("/").c_str());
            for (const auto& [attribute, value] : entry.m_settings)
                dax_debug_printf("MZ_HSSI:       %s = %s", attribute.cname(), value.cname());
        }
    }
    dax_debug_printf("MZ_HSSI: ]");
}

} // namespace

DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI::DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI(
    const DAX_PHYSICAL_TIMING_API* timing_api, const std::string& netlist_type, bool debug)
    : DAX_PHYSICAL_TIMING_ANNOTATOR_MZ(timing_api, netlist_type, debug)
{
    // The reconfiguration handling fits this tile only, so any other netlist type is an internal
    // error at construction.
    if (netlist_type != "hssi_tile") DAX_INTERNAL_ERROR("netlist_type == \"hssi_tile\"", DAX_MZ_HSSI_SOURCE);
}

bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI::annotate_cell_timing(DAX_ROZ_BUILDER_CONTEXT& sink,
                                                                 const std::vector<KRB_ATOM_NODE*>& atoms,
                                                                 const WAPL_CHIP& chip, const WAPL_INSTANCE& instance,
                                                                 const J4H4_PORT_MAP_DB* port_map_db,
                                                                 VIRSK_TIMING_NETLIST* netlist,
                                                                 const std::map<int, KRB_ATOM_NODE*>& atoms_by_id,
                                                                 bool) const
{
    if (netlist == nullptr) DAX_INTERNAL_ERROR("netlist", DAX_MZ_HSSI_SOURCE);
    // The one netlist serves both as the target of the port mapping and as the source of timing.
    return annotate_transceiver_block(&sink, atoms, chip, instance, port_map_db, *netlist, *netlist, atoms_by_id);
}

// Prepares the port map and the reconfiguration store, writes the compiled settings, then hands
// over to dax_mz_hssi_annotate_reconfigurations. The result is always true; failures are raised as
// internal errors instead.
bool DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI::annotate_transceiver_block(
    DAX_ROZ_BUILDER_CONTEXT* sink, const std::vector<KRB_ATOM_NODE*>& atoms, const WAPL_CHIP& chip,
    const WAPL_INSTANCE& instance, const J4H4_PORT_MAP_DB* port_map_db, VIRSK_DC_NETLIST& ports,
    VIRSK_TIMING_NETLIST& netlist, const std::map<int, KRB_ATOM_NODE*>& atoms_by_id) const
{
    const DAX_BLOCK_TYPE& type = get_block_type();
    const DAX_BLOCK_NAMING naming{static_cast<std::uint32_t>(type.m_family), type.m_netlist_type, type.m_generic};
    // Used only when the annotator has no timing API; otherwise the API's cache is shared between
    // blocks. Declared before port_map, which is given a reference to the chosen cache, so that it
    // outlives it.
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP local_caches;
    DAX_PHYSICAL_TIMING_API::ID_CACHE_MAP& caches =
        get_timing_api() != nullptr ? get_timing_api()->get_virsk_port_id_cache() : local_caches;
    DAX_BLOCK_PORT_MAP_DATA port_map(netlist.get_timing_modules_interface(), &naming, chip.get_device(), instance,
                                     caches);

    DAX_HSSI_RECONFIG_STORE store;
    for (const KRB_ATOM_NODE* atom : atoms) dax_mz_hssi_read_reconfig_settings(atom, store, is_debug());
    // Resolving needs the port map, so it comes after the map is built, and before the entries'
    // instance names are looked up in the netlist.
    for (auto& [name, entries] : store)
        for (DAX_HSSI_RECONFIG_ENTRY& entry : entries) entry.resolve(chip, port_map);

    const std::vector<const KRB_ATOM_NODE*> mapped(atoms.begin(), atoms.end());
    port_map.map_atom_ports(&ports, mapped, port_map_db);
    // Must precede the next call, whose first arc read is the baseline for the compiled state.
    configure_compiled_settings(port_map.get_path_prefix(), instance, netlist);
    dax_mz_hssi_annotate_reconfigurations(*this, sink, netlist, store, atoms_by_id, port_map, port_map_db);
    return true;
}

// Walks the block's instance tree with an explicit stack and copies each custom attribute that has
// a value to the netlist instance at the matching path. Children extend the path by their name:
// below prefix "top", child "a" with its own child "b" gives "top/a/b".
void DAX_PHYSICAL_TIMING_ANNOTATOR_MZ_HSSI::configure_compiled_settings(const std::string& path_prefix,
                                                                        const WAPL_INSTANCE& instance,
                                                                        VIRSK_TIMING_NETLIST& netlist) const
{
    const WAPL_DEVICE* device = instance.get_device();
    std::vector<std::pair<WAPL_INSTANCE, std::string>> pending{{instance, path_prefix}};
    while (!pending.empty()) {
        // Taken by value, because pop_back destroys the stack entry.
        const auto [at, path] = pending.back();
        pending.pop_back();
        const WAPL_BLOCK_TYPE* definition = device != nullptr ? device->get_block_type_of(at.get_id()) : nullptr;
        // Without a definition the instance's children are not visited either. With no device this
        // already holds for the root, so no setting is written.
        if (definition == nullptr) continue;
        for (const WAPL_ATTRIBUTE_DEF& attribute : definition->get_attributes()) {
            // Attributes not marked custom are treated like unset ones and skipped.
            const BLIX value = attribute.custom ? at.get_symbol(attribute.name) : BLIX_NULL;
            if (value.is_null()) continue;
            std::string target = path;
            std::string attribute_name = attribute.name.cname();
            std::string value_name = value.cname();
            // The target path, attribute and value start out as the plain names, and the lookups
            // below use whatever this call leaves in them.
            dax_mz_flatten_hssi_attribute(path, target, attribute_name, value_name);
            const VIRSK_INSTANCE_ID id = dax_mz_hssi_instance_id(netlist, target);
            const BLIX attribute_symbol = BLIX::get(BLIX(1), attribute_name);
            // Attributes that the netlist has no instance for, or whose name is not a known
            // symbol, are passed over silently.
            if (id == VIRSK_ILLEGAL_INSTANCE_ID || attribute_symbol.is_null()) continue;
            netlist.set_instance_setting(id, attribute_symbol, BLIX::get(BLIX(1), value_name));
        }
        for (const WAPL_INSTANCE& child : at.get_children())
            pending.emplace_back(child, path + "/" + child.get_name().cname());
    }
    // Called once, after the whole tree has been written and before any arcs are read.
    netlist.conclude_settings();
}

// Builds the union of the arcs over the compiled state and every reconfiguration, then extracts
// delays from it. With an empty store only the compiled arcs are extracted.
bool dax_mz_hssi_annotate_reconfigurations(const DAX_PHYSICAL_TIMING_ANNOTATOR& annotator,
                                           DAX_ROZ_BUILDER_CONTEXT* sink, VIRSK_TIMING_NETLIST& netlist,
                                           const DAX_HSSI_RECONFIG_STORE& store,
                                           const std::map<int, KRB_ATOM_NODE*>& atoms_by_id,
                                           DAX_BLOCK_PORT_MAP_DATA& port_map, const J4H4_PORT_MAP_DB* port_map_db)
{
    const DAX_PHYSICAL_TIMING_SWITCHES& switches = dax_physical_timing_switches();
    const DAX_PHYSICAL_TIMING_API* api = annotator.get_timing_api();
    // Detailed arcs need an API, its detailed timing mode and the cell switch together; the same
    // choice is used for every read, so the merged sets are of one kind.
    const bool detailed = api != nullptr && api->is_detailed_timing_enabled() && switches.detailed_timing_cell;

    std::vector<VIRSK_TIMING_ARC> arcs = dax_mz_hssi_block_arcs(annotator, netlist, detailed);
    if (switches.dump_debug_info) dax_dump_virsk_netlist_info(netlist);
    if (annotator.is_debug()) dax_mz_hssi_print_store(store);

    dax_debug_printf("MZ_HSSI: physical_arc Count");
    dax_debug_printf("MZ_HSSI: ------------------");
    dax_debug_printf("MZ_HSSI: Initial: %d", static_cast<int>(arcs.size()));
    // Settings build up, as nothing here restores the compiled ones. If the first reconfiguration
    // sets X and the second only Y, the arcs of the second are read with X still changed.
    for (const auto& [name, entries] : store) {
        for (const DAX_HSSI_RECONFIG_ENTRY& entry : entries) {
            const VIRSK_INSTANCE_ID id = dax_mz_hssi_instance_id(netlist, entry.m_virsk_instance_name);
            if (id == VIRSK_ILLEGAL_INSTANCE_ID) continue;
            for (const auto& [attribute, value] : entry.m_settings) netlist.set_instance_setting(id, attribute, value);
        }
        netlist.conclude_settings();
        const std::vector<VIRSK_TIMING_ARC> new_arcs = dax_mz_hssi_block_arcs(annotator, netlist, detailed);
        // Reads each setting back once all are applied. If two entries of one reconfiguration give
        // the same attribute of the same instance the values 1 and 2, the later 2 stands and the
        // check on the first entry raises the error.
        for (const DAX_HSSI_RECONFIG_ENTRY& entry : entries) {
            const VIRSK_INSTANCE_ID id = dax_mz_hssi_instance_id(netlist, entry.m_virsk_instance_name);
            if (id == VIRSK_ILLEGAL_INSTANCE_ID) continue;
            for (const auto& [attribute, value] : entry.m_settings)
                if (netlist.get_instance_setting(id, attribute) != value)
                    DAX_INTERNAL_ERROR("setting == existing", DAX_MZ_HSSI_SOURCE);
        }
        // Grows or updates arcs in place; the returned counts serve only the debug line.
        const DAX_HSSI_ARC_MERGE_STATS stats = dax_mz_hssi_merge_physical_arcs(arcs, new_arcs);
        dax_debug_printf("MZ_HSSI: %s: %d (Arcs added %llu; merged %llu; unchanged %llu)", name.c_str(),
                         static_cast<int>(new_arcs.size()), static_cast<unsigned long long>(stats.m_arcs_added),
                         static_cast<unsigned long long>(stats.m_arcs_merged),
                         static_cast<unsigned long long>(stats.m_arcs_unchanged));
    }
    dax_debug_printf("MZ_HSSI: ------------------");
    dax_debug_printf("MZ_HSSI: Final: %d", static_cast<int>(arcs.size()));

    if (port_map_db == nullptr) DAX_INTERNAL_ERROR("j4h4_port_map_db", DAX_MZ_HSSI_SOURCE);
    // Runs after the loop so that the sink receives the merged arcs once, not once per
    // reconfiguration.
    dax_annotator_extract_arc_delays(annotator, &netlist, nullptr, atoms_by_id, &port_map, arcs, port_map_db, sink,
                                     nullptr, nullptr, VIRSK_ILLEGAL_PORT_ID, VIRSK_ILLEGAL_PORT_ID, false);
    return true;
}
