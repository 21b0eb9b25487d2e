/*
 * Decides which atoms stay in the netlist: accept returns true to keep an atom and false to let it
 * be hidden. GANDE_EMPTY_FILTER works the answer out on every call from boundary port, location
 * and partition data, leaving at the first reason to keep. GANDE_WUD_EMPTY_FILTER walks the
 * netlist once in its constructor and afterwards only looks atoms up in the set it built.
 */
#include "fitter/gande/gande_empty_filter.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_wud_utility.h"

#include "db_hep/hep_util.h"
#include "db_jex/jex_qm_state_manager.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "fitter_boxal/boxal_location_constraint.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "modules/db_ksh/ksh_boundary_port_manager.h"
#include "vlg_dev/dev_family_manager.h"

namespace {

constexpr const char* EMPTY_FILTER_SOURCE = "fitter/gande/gande_empty_filter";
constexpr int EMPTY_FILTER_TRAIT_POWER_TILES = 144;
// The output port type of a partition boundary's output.
constexpr int EMPTY_FILTER_BOUNDARY_OUTPUT_PORT = 9;
constexpr int EMPTY_FILTER_POST_FIT_ATOM_BIT = 46;

} // namespace

// The map and the record array are held by pointer, so both must outlive the filter. Without an
// environment the tile flag keeps its default of false, and preserve_tiles is then ignored.
GANDE_EMPTY_FILTER::GANDE_EMPTY_FILTER(const GANDE_EMPTY_GID_MAP* gid_map,
                                       const GANDE_WUD_PARTITION_INFO* partition_info, int num_partitions)
    : m_partition_info(partition_info), m_num_partitions(num_partitions), m_gid_map(gid_map)
{
    if (m_gid_map == nullptr) GANDE_INTERNAL_ERROR("m_gid_map", EMPTY_FILTER_SOURCE);
    if (m_partition_info == nullptr) GANDE_INTERNAL_ERROR("m_partition_info", EMPTY_FILTER_SOURCE);
    m_bp_manager = HEP_UTIL::get_boundary_port_manager(false);
    m_env = GANDE_ENV::get_env();
    if (m_env != nullptr)
        m_tile_flag = DEV_FAMILY_MANAGER().test_trait_of(m_env->get_internal_family_code(),
                                                         static_cast<DEV_FAMILY_TRAIT_ENUM>(EMPTY_FILTER_TRAIT_POWER_TILES));
}

// False needs every test below to be passed. Without a boundary port manager no partition can be
// found, so an atom that gets as far as step 5 is kept there.
bool GANDE_EMPTY_FILTER::accept(const KRB_ATOM_NODE* node) const
{
    if (node == nullptr) GANDE_INTERNAL_ERROR("node", EMPTY_FILTER_SOURCE);
    // 1. An output into a boundary port that no partition reads.
    if (m_bp_manager != nullptr)
        if (const KRB_ATOM_OTERM* oterm =
                node->get_output_term_by_type(static_cast<DB_OUTPUT_PORT_TYPE>(EMPTY_FILTER_BOUNDARY_OUTPUT_PORT), 0)) {
            // KSH_OPEN stands for no port on this output as well as for no reader of a port, so
            // the port id is ruled out first. A port that has a reader falls through to the
            // location tests.
            const std::uint32_t port = m_bp_manager->get_boundary_port_id(oterm);
            if (port != KSH_OPEN && m_bp_manager->has_boundary_port(port) &&
                m_bp_manager->get_boundary_port_reader(port) == KSH_OPEN)
                return true;
        }
    // 2.-4. Only a locked atom with a cached post-fit location may go.
    const GANDE_ENV* env = GANDE_ENV::get_env();
    const GANDE_DESIGN* design = env != nullptr ? env->get_design() : nullptr;
    if (design == nullptr) GANDE_INTERNAL_ERROR("d", EMPTY_FILTER_SOURCE);
    const BOXAL_LOCATION_CONSTRAINT& loc = design->get_atom_location_constraint(node->get_id());
    if (!loc.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) return true;
    // An atom can carry a constraint and still have nothing locked in the soft set, hence the
    // separate test.
    if (loc.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET).is_empty()) return true;
    // The map is keyed by atom id and only presence counts; the stored value is not read.
    if (m_gid_map->find(static_cast<std::uint32_t>(node->get_id())) == m_gid_map->end()) return true;
    // 5. Its partition must keep placement, routing (and tiles where they
    // matter) and be neither imported nor invalid. An atom of no partition
    // (or of one without a record) stays.
    const std::uint32_t pid = m_bp_manager != nullptr ? m_bp_manager->get_partition_id(node) : KSH_OPEN;
    // The bound keeps the index inside the record array: with 3 partitions, ids 0 to 2 have a
    // record and an atom with id 3 is kept.
    if (pid == KSH_OPEN || pid >= static_cast<std::uint32_t>(m_num_partitions)) return true;
    const GANDE_WUD_PARTITION_INFO& info = m_partition_info[pid];
    // Tiles count only on a family with the tile trait: with preserve_routing true and
    // preserve_tiles false, the atom is kept if m_tile_flag is set and otherwise goes on to the
    // remaining marks.
    if (!info.preserve_routing || (m_tile_flag && !info.preserve_tiles) || info.invalid_placement ||
        info.invalid_routing || info.invalid_tiles || info.is_imported)
        return true;
    // 6. Quickmend handles its partitions itself.
    return JEX_QM_STATE_MANAGER::is_quickmend_enabled_for_partition(static_cast<int>(pid));
}

// Inserts every atom except those that reach the one continue below. Boxes, ports and atoms
// without the post-fit bit are kept with no partition lookup, so only candidates must belong to a
// partition.
GANDE_WUD_EMPTY_FILTER::GANDE_WUD_EMPTY_FILTER(GANDE_ENV* env) : m_env(env)
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("m_env", EMPTY_FILTER_SOURCE);
    const KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", EMPTY_FILTER_SOURCE);
    const KSH_BOUNDARY_PORT_MANAGER* manager = m_env->get_boundary_port_manager();
    if (manager == nullptr) GANDE_INTERNAL_ERROR("bp_manager", EMPTY_FILTER_SOURCE);
    const GANDE_DESIGN* design = m_env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("design", EMPTY_FILTER_SOURCE);
    const bool debug_hide = cfg_is_on("wud_empty_debug_hide", false);
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        const bool candidate = atom->bit_is_legal(EMPTY_FILTER_POST_FIT_ATOM_BIT) && atom->test_bit(EMPTY_FILTER_POST_FIT_ATOM_BIT) &&
                               !atom->is_box() && !atom->is_port();
        if (candidate) {
            const std::uint32_t pid = manager->get_partition_id(atom);
            if (pid == KSH_OPEN) GANDE_INTERNAL_ERROR("pid != KSH_OPEN", EMPTY_FILTER_SOURCE);
            const int source = manager->get_partition_source(pid);
            const int level = manager->get_preservation_level(pid);
            // Both values must match: source 3 with level 5 goes on to the lock test, while source
            // 3 with level 4 is kept whatever its lock.
            if ((source == 3 || source == 6) && (level == 2 || level == 5)) {
                const BOXAL_LOCATION_CONSTRAINT& loc = design->get_atom_location_constraint(atom->get_id());
                // Skipping the insert is what marks the atom for hiding. A lock to an area is not
                // enough; anything short of an exact location is kept, and the debug switch only
                // adds a message.
                if (loc.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET).is_specified_exactly()) continue;
                if (debug_hide) {
                    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
                    gande_debug_printf("Unlocked node found in post-fit partition %d: %d (%s)", static_cast<int>(pid),
                                       atom->get_id(),
                                       name != nullptr ? name->get_short_hpath().c_str()
                                                       : atom->get_string_hpath().c_str());
                }
            }
        }
        m_kept.insert(atom);
    }
}

// The answer reflects the netlist as it was at construction; an atom added later is not in the set
// and gives false.
bool GANDE_WUD_EMPTY_FILTER::accept(const KRB_ATOM_NODE* node) const { return m_kept.find(node) != m_kept.end(); }
