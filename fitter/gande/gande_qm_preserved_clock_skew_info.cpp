/*
 * Saves the clock skew settings of registers, RAMs and MACs at construction and writes them back
 * to the atoms in apply. The records in m_data, keyed by atom, link the two steps. Before writing,
 * apply revises the saved pulse widths in LABs where a register moved or its clock routing
 * changed: such a register takes the width of an unmoved one with the same clocking, or loses its
 * record. The settings are read from and written to the current LOF interface, so an object must
 * be constructed while the values worth keeping are still there.
 */
#include "fitter/gande/gande_qm_preserved_clock_skew_info.h"

#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_quickmend_utility.h"

#include "comp_quickmend/quickmend_values.h"
#include "db_j4h4_krb/j4h4_timing_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_r9w/r9w_directives.h"
#include "db_zal/zal_instance_name.h"
#include "kfm_blix/blix.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_location.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr const char* SKEW_SOURCE = "fitter/gande/gande_qm_utility";
constexpr int SKEW_REGISTER_MODE = 392;            // physical implementation of a skew-taking register
// Marks RAM and MAC records, which carry no tborrow; apply_settings writes that field back for
// registers only.
constexpr std::int32_t SKEW_NO_TBORROW = -2147483647; // 0x80000001
constexpr int SKEW_ROUTER_CREATED_BIT = 50;
constexpr int SKEW_CLOCK_PORT_TYPE = 7;
constexpr int SKEW_DEBUG_LINES = 10;
// Families whose pulse widths depend on the LAB clock a register uses.
constexpr int SKEW_FAMILY_A = 47;
constexpr int SKEW_FAMILY_B = 15;

// Fetches the interface anew at each use instead of keeping a pointer, and raises an internal
// error when there is none.
LOF_INTERFACE* skew_require_lof()
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) GANDE_INTERNAL_ERROR("lof", SKEW_SOURCE);
    return lof;
}

// The interface hands the value over as unsigned, and the cast brings back the sign: 0xFFFFFFF6 is
// read as -10. The value starts at 0, so a read that stores nothing yields 0.
std::int32_t skew_read_tborrow(const LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom)
{
    std::uint32_t value = 0;
    lof->get_uint_data(atom, LOF_UINT_TBORROW, &value);
    return static_cast<std::int32_t>(value);
}

std::int32_t skew_read_enum(const LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM e)
{
    int value = 0;
    lof->get_enum_data(atom, e, &value);
    return value;
}

// A refused write is an internal error, since going on would leave the atom with only part of its
// saved settings.
void skew_write_enum(LOF_INTERFACE* lof, const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM e, int value)
{
    if (!lof->set_enum_data(atom, e, value)) GANDE_INTERNAL_ERROR("ok", SKEW_SOURCE);
}

std::string skew_short_path(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom->get_instance_name();
    return name != nullptr ? name->get_short_hpath(0) : std::string();
}

BLIX skew_lab_clock_routing_key() { return BLIX::use(BLIX::VALUE(4), "LAB_INTERNAL_CLOCK_ROUTING"); }

// Whether the gid is a site inside a LAB.
bool skew_is_lab_site(const DEV_DIE_INFO* die, std::uint32_t gid)
{
    const MOLP_DIE_INFO* molp = die->get_molp_die_info();
    if (molp == nullptr) GANDE_INTERNAL_ERROR("di", SKEW_SOURCE);
    // A gid can also name a routing element, so those are ruled out before the gid is looked up
    // among the place blocks.
    if (molp->is_route_element_id(gid)) return false;
    const MOLP_PLACE_INFO* place = molp->get_place_info();
    const MOLP_PLACE_BLOCK* block = place != nullptr ? place->get_place_block(gid) : nullptr;
    const MOLP_PLACE_BLOCK* container = block != nullptr ? block->get_container_block() : nullptr;
    // Looks only at the block that directly contains the site; a site without a place block or a
    // container counts as outside a LAB.
    return container != nullptr && static_cast<int>(container->get_element_enum()) == DEV_ELEMENT_LAB;
}

using SKEW_SIGNATURE = std::tuple<const KRB_ATOM_NODE*, const KRB_ATOM_NODE*, bool, int>;

} // namespace

GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::GANDE_QM_PRESERVED_CLOCK_SKEW_INFO(KRB_ATOM_NETLIST* netlist)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", SKEW_SOURCE);
    const LOF_INTERFACE* lof = skew_require_lof();
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // An atom met again in the hierarchical walk keeps its first record.
        if (atom == nullptr || m_data.find(atom) != m_data.end()) continue;
        GANDE_QM_CLK_SKEW_SETTINGS record;
        // Registers in another mode match no later branch unless they also count as a RAM or MAC,
        // so they normally get no record and are left alone by apply_settings.
        if (atom->is_ff() && atom->get_mode() == SKEW_REGISTER_MODE) {
            record.tborrow = skew_read_tborrow(lof, atom);
            record.pulse_width = skew_read_enum(lof, atom, LOF_ENUM_PULSE_WIDTH);
        } else if (atom->is_ram()) {
            record.tborrow = SKEW_NO_TBORROW;
            record.ram_clk_delay_chain[0] = skew_read_enum(lof, atom, LOF_ENUM_RAM_CLK_DELAY_CHAIN_0);
            record.ram_clk_delay_chain[1] = skew_read_enum(lof, atom, LOF_ENUM_RAM_CLK_DELAY_CHAIN_1);
        } else if (atom->is_mac()) {
            record.tborrow = SKEW_NO_TBORROW;
            record.mac_clk_delay_chain[0] = skew_read_enum(lof, atom, LOF_ENUM_MAC_CLK_DELAY_CHAIN_0);
            record.mac_clk_delay_chain[1] = skew_read_enum(lof, atom, LOF_ENUM_MAC_CLK_DELAY_CHAIN_1);
            record.mac_clk_delay_chain[2] = skew_read_enum(lof, atom, LOF_ENUM_MAC_CLK_DELAY_CHAIN_2);
        } else {
            continue;
        }
        m_data.insert(atom, record);
    }
    gande_debug_printf("QM: Saved clock skew info for %u nodes", m_data.size());
    // Off by default: apply_settings then writes a record back without comparing the atom's
    // placement or clock routing with the previous compile.
    m_check_before_apply = cfg_is_on("gande_qm_preserved_clock_skew_info_check_before_apply", false);
    m_verbose = cfg_is_on("gande_qm_preserved_clock_skew_verbose", false);
}

GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::~GANDE_QM_PRESERVED_CLOCK_SKEW_INFO() = default;

// The result is null for an atom without a record. It points into m_data, so it must not be held
// while the pulse width update inserts or erases records.
const GANDE_QM_CLK_SKEW_SETTINGS* GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::get_settings(const KRB_ATOM_NODE* atom) const
{
    const auto found = m_data.find(atom);
    return found != m_data.end() ? &found->second : nullptr;
}

// True only once apply_settings has written all settings of the atom; having a saved record is not
// enough.
bool GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::was_applied_to(const KRB_ATOM_NODE* atom) const
{
    return m_applied_nodes.contains(atom);
}

// ---- checks of an atom against the previous compile -------------------------------------

bool GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::is_on_previous_placement(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("node", SKEW_SOURCE);
    if (atom->get_instance_name() == nullptr) GANDE_INTERNAL_ERROR("iname", SKEW_SOURCE);
    const QUICKMEND_PLACER_HINT* hint =
        QUICKMEND_OP::get_original_placement(atom, GANDE_QUICKMEND_UTILITY::partition_path_of(atom));
    // The test for a missing location comes first because an unplaced atom would otherwise match a
    // hint that has no location either.
    return hint != nullptr && hint->get_gid() != KRB_ATOM_NO_LOCATION && hint->get_gid() == atom->get_location_index();
}

bool GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::lab_clock_routing_unchanged(const KRB_ATOM_NODE* atom)
{
    const R9W_DIRECTIVES* previous = QUICKMEND_OP::get_previous_r9w_directives();
    // Without the previous directives nothing can be compared, so the routing counts as changed.
    if (previous == nullptr) return false;
    const R9W_INTERFACE* current = R9W_INTERFACE::get_instance();
    if (current == nullptr) GANDE_INTERNAL_ERROR("r9w", SKEW_SOURCE);
    const BLIX key = skew_lab_clock_routing_key();
    const BLIX before = previous->get_atom_metadata(atom->get_id(), key);
    // When the previous compile recorded a value, that value alone decides; a current value that
    // is missing or different means changed.
    if (before != BLIX::NULL_VALUE) return current->get_atom_metadata(atom->get_id(), key) == before;
    // With no recorded value, a router-created atom can still be judged by whether its clock
    // terminal maps to the same thing in both compiles. The bit is tested only where it is legal
    // for the atom.
    if (atom->bit_is_legal(SKEW_ROUTER_CREATED_BIT) && atom->test_bit(SKEW_ROUTER_CREATED_BIT))
        if (const KRB_ATOM_ITERM* clock = atom->get_input_term_by_type(DB_INPUT_PORT_TYPE(SKEW_CLOCK_PORT_TYPE)))
            return previous->get_atom_mapping(clock) == current->get_atom_mapping(clock);
    // Lack of evidence counts as changed, which makes the caller look for another register's pulse
    // width or withhold the saved settings.
    return false;
}

// ---- writing the settings back ----------------------------------------------------------

bool GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::apply(KRB_ATOM_NETLIST* netlist, GANDE_QM_TBORROW_HELPER* tborrow)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", SKEW_SOURCE);
    if (tborrow == nullptr) GANDE_INTERNAL_ERROR("grouper", SKEW_SOURCE);
    GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", SKEW_SOURCE);
    // The timing utility exists only while apply runs: it is created below for two families and
    // released at the end, so finding one here means a nested or unfinished call.
    if (m_j4h4_timing_util != nullptr) GANDE_INTERNAL_ERROR("m_j4h4_timing_util == nullptr", SKEW_SOURCE);
    const int family = static_cast<int>(env->get_internal_family_code());
    if (family == SKEW_FAMILY_A || family == SKEW_FAMILY_B) {
        m_j4h4_timing_util.reset(J4H4_TIMING_UTIL::create_util(family, env->get_chip_db_entry()));
        if (m_j4h4_timing_util == nullptr) GANDE_INTERNAL_ERROR("m_j4h4_timing_util", SKEW_SOURCE);
    }
    // Must run before the loop, which writes whatever the records hold: here pulse widths are
    // replaced and the records of registers without a match are erased.
    update_pulse_width_settings_for_changed_labs(netlist, tborrow);
    unsigned changes = 0;
    for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        // Unplaced and unmodifiable atoms keep their current settings even if they have a record.
        if (atom == nullptr || atom->get_location_index() == KRB_ATOM_NO_LOCATION || !atom->is_modifiable()) continue;
        if (!apply_settings(atom)) continue;
        ++changes;
        env->indicate_that_atom_netlist_is_modified(atom->get_id(), false);
    }
    // Released so that the next call passes the check at the top.
    m_j4h4_timing_util.reset();
    gande_debug_printf("GANDE_QM_PRESERVED_CLOCK_SKEW_INFO made %u changes", changes);
    return changes > 0;
}

bool GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::apply_settings(const KRB_ATOM_NODE* atom)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("node", SKEW_SOURCE);
    const GANDE_QM_CLK_SKEW_SETTINGS* record = get_settings(atom);
    if (record == nullptr) return false;
    if (m_check_before_apply && !is_on_previous_placement(atom)) return false;
    LOF_INTERFACE* lof = skew_require_lof();
    if (atom->is_ff() && atom->get_mode() == SKEW_REGISTER_MODE) {
        // Asked only of registers; for RAMs and MACs the placement check above is the whole test.
        if (m_check_before_apply && !lab_clock_routing_unchanged(atom)) return false;
        if (!lof->set_uint_data(atom, LOF_UINT_TBORROW, static_cast<std::uint32_t>(record->tborrow)))
            GANDE_INTERNAL_ERROR("ok", SKEW_SOURCE);
        int pulse_width = record->pulse_width;
        // Widths 2 and 3 depend on the clock the register uses now, so the saved one only serves
        // as input to the lookup. A saved 2 is written as 3 if the clock name is NCLK_2, and a
        // saved 3 as 2 if it is not; other widths pass unchanged.
        if (m_j4h4_timing_util != nullptr && (pulse_width == 2 || pulse_width == 3))
            pulse_width = m_j4h4_timing_util->get_register_clock_name(atom, pulse_width) == "NCLK_2" ? 3 : 2;
        skew_write_enum(lof, atom, LOF_ENUM_PULSE_WIDTH, pulse_width);
        if (m_verbose)
            gande_debug_printf("QM: node %d gets saved pulse width %d", atom->get_id(), record->pulse_width);
    } else if (atom->is_ram()) {
        skew_write_enum(lof, atom, LOF_ENUM_RAM_CLK_DELAY_CHAIN_0, record->ram_clk_delay_chain[0]);
        skew_write_enum(lof, atom, LOF_ENUM_RAM_CLK_DELAY_CHAIN_1, record->ram_clk_delay_chain[1]);
    } else if (atom->is_mac()) {
        skew_write_enum(lof, atom, LOF_ENUM_MAC_CLK_DELAY_CHAIN_0, record->mac_clk_delay_chain[0]);
        skew_write_enum(lof, atom, LOF_ENUM_MAC_CLK_DELAY_CHAIN_1, record->mac_clk_delay_chain[1]);
        skew_write_enum(lof, atom, LOF_ENUM_MAC_CLK_DELAY_CHAIN_2, record->mac_clk_delay_chain[2]);
    } else {
        // The atom has a record but is no longer of a kind that takes one, for example a register
        // whose mode has changed.
        return false;
    }
    m_applied_nodes.insert(atom);
    return true;
}

// ---- pulse widths of changed LABs ------------------------------------------------------

void GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::update_pulse_width_settings_for_changed_labs(KRB_ATOM_NETLIST* netlist,
                                                                                  GANDE_QM_TBORROW_HELPER* tborrow)
{
    GEN_PROFILER bin("GANDE", "update_pulse_width_settings_for_changed_labs", "Quickmend");
    const DEV_DIE_INFO* die = GANDE_QUICKMEND_UTILITY::current_die_info();
    if (lof_current_interface() == nullptr) GANDE_INTERNAL_ERROR("lof_iface", SKEW_SOURCE);

    // The registers and other atoms of each LAB, LABs in coordinate order.
    std::map<std::pair<int, int>, std::vector<const KRB_ATOM_NODE*>> placement;
    // Atoms are grouped by the coordinates of their LAB, and within a group they stay in netlist
    // order, which later decides which register represents a signature.
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr) continue;
        const std::uint32_t gid = atom->get_location_index();
        if (gid == KRB_ATOM_NO_LOCATION || !skew_is_lab_site(die, gid)) continue;
        DEV_LOCATION location;
        if (!die->get_location(gid, location)) continue;
        placement[{location.get_x(), location.get_y()}].push_back(atom);
    }

    const bool use_regclk_index = cfg_is_on("qm_pw_use_regclk_index", true);
    // Two registers may share a pulse width only if clock atom, clock enable atom, flag and clock
    // index all agree. With the switch off the index is -1 for all registers and no longer tells
    // them apart.
    auto signature_of = [&](const KRB_ATOM_NODE* atom) {
        bool flag = false;
        const KRB_ATOM_NODE* first = tborrow->get_clock_atom(atom, flag);
        const KRB_ATOM_NODE* second = tborrow->get_clock_enable_atom(atom);
        const int index = use_regclk_index ? tborrow->get_register_clock_index(atom, m_j4h4_timing_util.get()) : -1;
        return SKEW_SIGNATURE(second, first, flag, index);
    };

    // Maps the location of a register to the id of the atom whose pulse width it takes; -1, stored
    // as unsigned, means that its record is to be dropped.
    VEK_HASH_LITE<std::uint32_t, std::uint32_t> representatives;
    unsigned num_lines = 0;
    unsigned num_labs = 0;
    unsigned num_changes = 0;
    unsigned num_cleared = 0;
    for (const auto& [lab, atoms] : placement) {
        std::map<SKEW_SIGNATURE, int> table;
        bool changed = false;
        for (const KRB_ATOM_NODE* atom : atoms) {
            if (!atom->is_ff()) continue;
            // A register counts as moved if any of the three tests fails, and a single one marks
            // the whole LAB as changed.
            const bool moved = !GANDE_QUICKMEND_UTILITY::s_pfit_netlist_atoms.contains(atom->get_id()) ||
                               !is_on_previous_placement(atom) || !lab_clock_routing_unchanged(atom);
            if (moved) {
                changed = true;
                // The limit of ten lines spans all LABs, not each one; verbose mode lifts it.
                if (num_lines < SKEW_DEBUG_LINES || m_verbose) {
                    gande_debug_printf("LAB %d,%d changed due to node %d (%s)", lab.first, lab.second, atom->get_id(),
                                       skew_short_path(atom).c_str());
                    ++num_lines;
                }
            } else {
                // emplace keeps the first unmoved register of each signature, so later ones with
                // equal clocking take their width from it.
                table.emplace(signature_of(atom), atom->get_id());
            }
        }
        // A LAB without a moved register keeps its records as saved.
        if (!changed) continue;
        ++num_labs;
        for (const KRB_ATOM_NODE* atom : atoms) {
            if (!atom->is_ff()) continue;
            // Say register 10 is unmoved with signature S, and 11 and 12 have moved with
            // signatures S and T. Then 10 and 11 are both given 10, and 12 gets -1, so the
            // counters show two changes and one cleared. An empty table spares the signature
            // lookup.
            const auto found = table.empty() ? table.end() : table.find(signature_of(atom));
            std::uint32_t representative = static_cast<std::uint32_t>(-1);
            if (found != table.end()) {
                representative = static_cast<std::uint32_t>(found->second);
                ++num_changes;
            } else {
                ++num_cleared;
            }
            representatives.insert(atom->get_location_index(), representative);
        }
    }
    // Runs after all LABs are examined, so every signature match is settled before any record
    // changes.
    copy_pulse_widths_from_representatives(netlist, representatives);
    gande_debug_printf("update_pulse_width_settings_for_changed_labs made %u changes to %u LABs (%u cleared)",
                       num_changes, num_labs, num_cleared);
}

bool GANDE_QM_PRESERVED_CLOCK_SKEW_INFO::copy_pulse_widths_from_representatives(
    KRB_ATOM_NETLIST* netlist, const VEK_HASH_LITE<std::uint32_t, std::uint32_t>& representatives)
{
    if (netlist == nullptr) GANDE_INTERNAL_ERROR("netlist", SKEW_SOURCE);
    const GANDE_ENV* env = GANDE_ENV::get_env();
    if (env == nullptr) GANDE_INTERNAL_ERROR("env", SKEW_SOURCE);
    const GANDE_DESIGN* design = env->get_design();
    if (design == nullptr) GANDE_INTERNAL_ERROR("design", SKEW_SOURCE);
    unsigned cleared = 0;
    unsigned updated = 0;
    for (const KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::HIERARCHICAL)) {
        if (atom == nullptr || atom->get_location_index() == KRB_ATOM_NO_LOCATION) continue;
        const auto assigned = representatives.find(atom->get_location_index());
        if (assigned == representatives.end()) continue;
        if (assigned->second == static_cast<std::uint32_t>(-1)) {
            // With the record gone, apply_settings finds nothing for this atom and leaves its
            // current settings in place.
            m_data.erase(atom);
            ++cleared;
            continue;
        }
        const KRB_ATOM_NODE* representative = design->get_krb_atom_node(static_cast<int>(assigned->second));
        // The first unmoved register of a signature represents itself, so its own record is the
        // source and needs no change.
        if (representative == atom) continue;
        const auto ref_it = m_data.find(representative);
        if (ref_it == m_data.end()) GANDE_INTERNAL_ERROR("ref_it != m_data.end()", SKEW_SOURCE);
        // Copied out by value, so it does not depend on the iterator when a record is inserted
        // below.
        const std::int32_t pulse_width = ref_it->second.pulse_width;
        const auto own = m_data.find(atom);
        // Only the pulse width is taken over; the atom keeps the tborrow saved for it.
        if (own != m_data.end()) {
            if (own->second.pulse_width != pulse_width) {
                own->second.pulse_width = pulse_width;
                ++updated;
            }
            continue;
        }
        GANDE_QM_CLK_SKEW_SETTINGS record;
        // An atom that had no record gets its present tborrow, so writing the record back changes
        // only its pulse width.
        record.tborrow = skew_read_tborrow(skew_require_lof(), atom);
        record.pulse_width = pulse_width;
        m_data.insert(atom, record);
    }
    gande_debug_printf("GANDE_QM_PRESERVED_CLOCK_SKEW_INFO cleared %u and updated %u pw settings", cleared, updated);
    return updated != 0;
}
