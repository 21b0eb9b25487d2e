// The stored location constraint of each atom: reading, adding, replacing
// and clearing it.
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_expand_to_block_util.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "db_krb/krb_dfp_result.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_omz/omz_database.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"

namespace {

// Keeps one BOXAL_LOCATION_CONSTRAINT per atom inside the records of m_atom_information_vector,
// indexed by atom id. The ordinary way in is to look up the record, check the new constraint
// against the stored one, merge it, then let expand_location_assignment widen the result in place
// for DSP and pin atoms. Other entry points clear or overwrite the stored value directly, with no
// check and no expansion. After placement, region ids are copied into the fit result, from which
// get_pre_or_post_fit_location_constraint later rebuilds a constraint out of the atom's real
// position. The user constraints can also be written to the OMZ database.
constexpr const char* GANDE_LOCATION_STORE_SOURCE = "fitter/gande/gande_design";

// True means that a constraint from CONSTRAINT_SOURCE_USER_REGION leaves the atom unmarked in
// taints_atom.
bool skip_taint_on_zrg()
{
    return GANDE_CONFIG::once("gande_skip_taint_on_zrg", true);
}

// Whether adding CONSTRAINT for GANDE_LOCATION_STORE_SOURCE changes where the atom may be placed
// for incremental timing: placement locks do not, nor periphery locks to a
// rectangle, nor (unless asked) region membership.
bool taints_atom(const BOXAL_LOCATION_CONSTRAINT& constraint, int source)
{
    if (source == CONSTRAINT_SOURCE_PLACEMENT_LOCK) return false;
    // Only a lock that is non-empty and not exact returns early here. An empty lock, or one naming
    // an exact place, falls through to the last line, which answers true for this source.
    if (source == CONSTRAINT_SOURCE_PERIPHERY_LOCK) {
        const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        if (!locked.is_empty() && !locked.is_specified_exactly()) return false;
    }
    return !(source == CONSTRAINT_SOURCE_USER_REGION && skip_taint_on_zrg());
}

// Callers compare the result with -1, which stands for no region.
int region_id_of(const BOXAL_LOCATION_CONSTRAINT& constraint)
{
    return constraint.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
}

} // namespace

// Hands out a writable pointer into the atom's own record, so whatever is done through it changes
// the store at once, without a compatibility check or a modified mark. The id has to be checked
// before the vector is indexed, and an atom without a record is an internal error rather than a
// null result.
BOXAL_LOCATION_CONSTRAINT* GANDE_DESIGN::get_atom_loc_ptr(int atom_id)
{
    check_atom_id(atom_id);
    if (m_atom_information_vector[atom_id] == nullptr)
        GANDE_INTERNAL_ERROR("m_atom_information_vector[atom_id] != 0", GANDE_LOCATION_STORE_SOURCE);
    return &m_atom_information_vector[atom_id]->location_constraint;
}

// The read-only counterpart of get_atom_loc_ptr returns a reference into the record, not a copy.
// It therefore shows later changes to the stored constraint, and a caller that needs the old value
// must copy it first.
const BOXAL_LOCATION_CONSTRAINT& GANDE_DESIGN::get_atom_location_constraint(int atom_id) const
{
    if (!(atom_id >= 0 && atom_id < static_cast<int>(m_atom_information_vector.size())))
        GANDE_INTERNAL_ERROR("atom_id >= 0 && atom_id < ((int)m_atom_information_vector.size())", GANDE_LOCATION_STORE_SOURCE);
    if (m_atom_information_vector[atom_id] == nullptr)
        GANDE_INTERNAL_ERROR("m_atom_information_vector[atom_id] != 0", GANDE_LOCATION_STORE_SOURCE);
    return m_atom_information_vector[atom_id]->location_constraint;
}

// Merges a constraint into the stored one. A conflict is reported to the user and normally leaves
// the stored constraint as it was; there is no return value, so a caller that needs to know the
// outcome can ask may_add_atom_location_constraint beforehand.
void GANDE_DESIGN::add_atom_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint, int source)
{
    BOXAL_LOCATION_CONSTRAINT* stored = get_atom_loc_ptr(atom_id);
    KRB_ATOM_NODE* atom = m_atom_information_vector[atom_id]->atom_node;
    gen_hack_warning(GANDE_LOCATION_STORE_SOURCE, __LINE__, "fitter", 77747, "Clarify tainting semantics when an atom's location is locked");
    if (taints_atom(constraint, source)) m_env->indicate_that_atom_netlist_is_modified(atom_id, true);
    // Has to be read before add_constraint changes the stored value, since the comparison below
    // detects an atom that had a region and lost it through this call.
    const int old_region_id = region_id_of(*stored);
    if (is_switch_on(ATOM_ASSIGN_DEBUG)) {
        gande_debug_printf("%s: %s", "m_atom_assign_debug",
                           printf_string_to_cstr("doing (atom_id: %d).add_constraint(%s, due to %s)", atom_id,
                                                 constraint.get_location_string().c_str(),
                                                 BOXAL_CONSTRAINT_SOURCE_DESCRIPTIONS::get_desc(source).c_str()));
        gande_debug_printf("%s: %s", "m_atom_assign_debug",
                           printf_string_to_cstr("source on the constraint itself is due to %s",
                                                 constraint.get_source_string().c_str()));
    }
    // The message needs the stored location as it was before the merge, so it is posted here. With
    // ALWAYS_ENFORCE_COMPATIBLE_LOCATION_CONSTRAINTS on, the function goes on and merges the
    // constraint in spite of the failed check.
    if (!stored->check_constraint(constraint, source, nullptr)) {
        GANDE_MSGR::post_now(m_env,
                             msg_EGANDE_GANDE_LOCATION_ASSIGNMENT_CANNOT_BE_ADDED_TO_ATOM(
                                 constraint.get_location_string(), get_atom_name(atom_id), stored->get_location_string()),
                             atom);
        if (!is_switch_on(ALWAYS_ENFORCE_COMPATIBLE_LOCATION_CONSTRAINTS)) return;
    }
    stored->add_constraint(constraint, source);
    // Placement locks and source 5 take an atom out of its region silently.
    if (old_region_id != -1 && region_id_of(*stored) == -1 && source != CONSTRAINT_SOURCE_5 &&
        source != CONSTRAINT_SOURCE_PLACEMENT_LOCK)
        post_atom_zrg_removed_for_new_constraint_msg(atom, old_region_id, constraint, source);
    // Expansion works on the merged result, not on the incoming constraint, because only the merge
    // shows whether the lock is already exact or already names a block.
    expand_location_assignment(atom, *stored, false);
}

// Adds a lock to one set of the stored constraint. Unlike add_atom_location_constraint, a conflict
// here is an internal error, so the caller must already know that the lock fits the chosen set.
void GANDE_DESIGN::add_atom_locked_constraint_for_set(int atom_id, const BOXAL_LOCKED_CONSTRAINT& locked,
                                                      int which_set, int source)
{
    BOXAL_LOCATION_CONSTRAINT* stored = get_atom_loc_ptr(atom_id);
    if (is_switch_on(ATOM_ASSIGN_DEBUG))
        gande_debug_printf("GANDE_DESIGN: doing (atom_id: %d).add_soft_constraint(%s, due to %s)", atom_id,
                           locked.get_descriptive_location_string().c_str(),
                           BOXAL_CONSTRAINT_SOURCE_DESCRIPTIONS::get_desc(source).c_str());
    if (!stored->check_locked_for_set(which_set, locked))
        GANDE_INTERNAL_ERROR("atom_loc->check_locked_for_set(which_set, locked_constraint) == true", GANDE_LOCATION_STORE_SOURCE);
    stored->add_locked_for_set(which_set, locked);
    // add_locked_for_set is not given the source, so it is recorded in a separate step.
    stored->add_sources(source);
    expand_location_assignment(m_atom_information_vector[atom_id]->atom_node, *stored, false);
}

// Installs a complete constraint on an atom that has none yet. The assignment replaces the whole
// stored value instead of merging, which is why an existing constraint is refused with an internal
// error first.
void GANDE_DESIGN::apply_atom_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint)
{
    BOXAL_LOCATION_CONSTRAINT* stored = get_atom_loc_ptr(atom_id);
    if (stored->has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
        GANDE_INTERNAL_ERROR("!old_constraint_exists", GANDE_LOCATION_STORE_SOURCE);
    *stored = constraint;
    expand_location_assignment(m_atom_information_vector[atom_id]->atom_node, *stored, false);
}

// The netlist has no separate DSP output or multiplier atoms: a DSP is one
// block atom, expanded only for constraints the fitter adds itself.
void GANDE_DESIGN::expand_location_assignment(KRB_ATOM_NODE* atom, BOXAL_LOCATION_CONSTRAINT& constraint,
                                              bool is_user_assignment)
{
    if (atom == nullptr) GANDE_INTERNAL_ERROR("atom_node != 0", GANDE_LOCATION_STORE_SOURCE);
    // The lock is read once, before any expansion, and decides whether expansion is needed. A DSP
    // atom locked to an exact place keeps it, and a pin whose lock already names a block is left
    // alone.
    const BOXAL_LOCKED_CONSTRAINT locked = constraint.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
    const GANDE_DEVICE* device = m_env->get_device();
    if (!is_user_assignment && atom->is_mac() && !locked.is_specified_exactly())
        constraint.block_expand(device->get_mac_expander_util());
    else if (atom->is_pin() && !locked.specifies_block())
        constraint.block_expand(device->get_io_expander_util());
}

// Expands with an expander chosen by the caller, without the atom type and lock tests of
// expand_location_assignment. The caller must therefore pick the one that suits the atom.
void GANDE_DESIGN::expand_atom_location_constraint(int atom_id, const GANDE_EXPAND_TO_BLOCK_UTIL* expander_util)
{
    if (expander_util == nullptr) GANDE_INTERNAL_ERROR("expander_util != 0", GANDE_LOCATION_STORE_SOURCE);
    get_atom_loc_ptr(atom_id)->block_expand(expander_util);
}

// Asks whether a constraint could be added without changing the store. Two tests must pass: it has
// to agree with the stored constraint, and if it names a region, the region list has to admit the
// atom.
bool GANDE_DESIGN::may_add_atom_location_constraint(int atom_id, const BOXAL_LOCATION_CONSTRAINT& constraint,
                                                    int source, GANDE_FAILED_LOCATION_CONSTRAINT_REASON* reason) const
{
    check_atom_id(atom_id);
    const BOXAL_LOCATION_CONSTRAINT& stored = get_atom_location_constraint(atom_id);
    bool ok = stored.check_constraint(constraint, source, nullptr);
    if (ok) {
        const BOXAL_BURIN_REGION_LIST* regions = m_env->get_burin_region_list();
        const int region_id = constraint.get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION).region_id;
        KRB_ATOM_NODE* atom = get_krb_atom_node(atom_id);
        // Region 0 is a valid id, so only negative ids skip the test. Without a region list or an
        // atom node there is nothing to ask, and the result of the first check stands.
        if (region_id >= 0 && regions != nullptr && atom != nullptr)
            ok = regions->atom_allowed_in_zrg(atom, region_id);
    }
    // The reason is optional and only mirrors the returned value; it does not tell which of the
    // two tests failed.
    if (reason != nullptr) *reason = ok ? MAY_ADD : MAY_NOT_ADD;
    return ok;
}

void GANDE_DESIGN::clear_atom_constraints(KRB_ATOM_NODE* atom_node)
{
    get_atom_loc_ptr(static_cast<int>(get_atom_id(atom_node)))->clear();
}

// Empties the constraint in each record but keeps the records themselves, so atom ids and node
// pointers remain usable. Slots without a record are skipped, and the result is true even if there
// was nothing to clear.
bool GANDE_DESIGN::clear_existing_location_constraints()
{
    GEN_PROFILER bin("GANDE", "Clear user constraints");
    for (GANDE_ATOM_INFORMATION* record : m_atom_information_vector)
        if (record != nullptr) record->location_constraint.clear();
    return true;
}

// Drops the constraint without marking the atom as modified or posting a message; a caller that
// depends on either has to do it itself.
void GANDE_DESIGN::remove_this_atoms_constraint_in_a_dangerous_manner(int atom_id)
{
    get_atom_loc_ptr(atom_id)->clear();
}

// Overwrites the stored constraint without comparing the two, marking the atom or expanding the
// new value. The argument is taken by value, so the move empties only this function's copy.
bool GANDE_DESIGN::replace_this_atoms_constraints_in_a_dangerous_manner(int atom_id,
                                                                        BOXAL_LOCATION_CONSTRAINT constraint)
{
    *get_atom_loc_ptr(atom_id) = std::move(constraint);
    return true;
}

// Gives the constraint that describes where the atom is now. An atom without a placed location
// gets its stored constraint back; a placed one gets a new constraint locked to its actual element
// and coordinates, with a region added if one is known.
void GANDE_DESIGN::get_pre_or_post_fit_location_constraint(int atom_id, BOXAL_LOCATION_CONSTRAINT& constraint) const
{
    const BOXAL_LOCATION_CONSTRAINT& stored = get_atom_location_constraint(atom_id);
    const KRB_ATOM_NODE* atom = get_krb_atom_node(atom_id);
    // Element 0 or NO_LOCATION means there is no position to look up, so the die info is not
    // needed and its absence is no error on this path.
    if (atom == nullptr || atom->get_location_element() == 0 || atom->get_location_index() == NO_LOCATION) {
        constraint = stored;
        return;
    }
    const GANDE_DEVICE* device = m_env->get_device();
    const DEV_DEVICE* dev = device != nullptr ? device->get_dev_device() : nullptr;
    const DEV_DIE_INFO* die_info = dev != nullptr ? dev->get_die_info() : nullptr;
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("die_info != 0", GANDE_LOCATION_STORE_SOURCE);
    DEV_LOCATION location;
    die_info->get_location(atom->get_location_index(), location);
    const int x = location.get_x();
    const int y = location.get_y();
    if (!(x >= 0 && y >= 0)) GANDE_INTERNAL_ERROR("x >= 0 && y>= 0", GANDE_LOCATION_STORE_SOURCE);
    const BOXAL_LOCKED_CONSTRAINT locked(
        atom->get_location_element(), x, y,
        location.get_coordinate(static_cast<DEV_LOCATION_ENUM>(device->get_third_coordinate_enum())));

    // Stays -1 under CORRAL_OLD_STYLE, so the rebuilt constraint then carries no region.
    int region_id = -1;
    if (!is_switch_on(CORRAL_OLD_STYLE)) {
        KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
        const KRB_DFP_RESULT* dfp_result = chip != nullptr ? chip->get_dfp_result() : nullptr;
        if (dfp_result == nullptr) GANDE_INTERNAL_ERROR("dfp_result", GANDE_LOCATION_STORE_SOURCE);
        // Region ids saved by an earlier fit take precedence over the stored constraint. Before
        // there are results, the user region in the store is the only source.
        region_id = dfp_result->has_results()
                        ? dfp_result->get_atom_zrg_id(atom_id)
                        : stored.get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION).region_id;
    }
    BOXAL_FLOATING_CONSTRAINT floating;
    // For a negative id the default-constructed floating part is kept, so only the lock limits the
    // atom.
    if (region_id >= 0) floating = BOXAL_FLOATING_CONSTRAINT{region_id, -32768, -32768, -1};
    constraint = BOXAL_LOCATION_CONSTRAINT(locked, floating, CONSTRAINT_SOURCE_POST_FIT_PLACEMENT);
}

// Marks the netlist atoms as post-fit and saves each visited atom's region id in the fit result,
// where get_pre_or_post_fit_location_constraint looks it up.
void GANDE_DESIGN::set_post_fit_atom_bit_info()
{
    KRB_ATOM_NETLIST* atom_netlist = m_env->get_atom_netlist();
    if (atom_netlist == nullptr) GANDE_INTERNAL_ERROR("atom_netlist != NULL", GANDE_LOCATION_STORE_SOURCE);
    KRB_CHIP_DB_ENTRY* chip = m_env->get_chip_db_entry();
    KRB_DFP_RESULT* dfp_result = chip != nullptr ? chip->get_dfp_result() : nullptr;
    if (dfp_result == nullptr) GANDE_INTERNAL_ERROR("dfp_result != NULL", GANDE_LOCATION_STORE_SOURCE);
    for (KRB_ATOM_NODE* atom : atom_netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        // The bit is set only on atoms for which it is legal, but the region id below is saved for
        // the others as well.
        if (atom->bit_is_legal(KRB_ATOM_BITS_POST_FIT_ATOM)) atom->set_bit(KRB_ATOM_BITS_POST_FIT_ATOM);
        const int atom_id = atom->get_id();
        // The netlist may hold atoms without a record here. They are tested for by hand because
        // get_atom_location_constraint would stop with an internal error; they are saved with
        // region -1.
        const bool has_record = atom_id >= 0 && atom_id < static_cast<int>(m_atom_information_vector.size()) &&
                                m_atom_information_vector[atom_id] != nullptr;
        const int region_id =
            has_record
                ? m_atom_information_vector[atom_id]->location_constraint
                      .get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)
                      .region_id
                : -1;
        dfp_result->add_atom_zrg_id(atom_id, region_id);
    }
}

// Writes one group of entries per atom under its name. Without a database instance it does
// nothing, and slots lacking a record or an atom node are passed over.
void GANDE_DESIGN::write_user_location_constraints_to_db() const
{
    GEN_PROFILER bin("GANDE", "write_user_location_constraints_to_db");
    OMZ_DATABASE* db = OMZ_DATABASE::get_instance();
    if (db == nullptr) return;
    const std::string region_desc = BOXAL_CONSTRAINT_SOURCE_DESCRIPTIONS::get_desc(CONSTRAINT_SOURCE_USER_REGION);
    for (int atom_id = 0; atom_id < static_cast<int>(m_atom_information_vector.size()); ++atom_id) {
        const GANDE_ATOM_INFORMATION* record = m_atom_information_vector[atom_id];
        if (record == nullptr || record->atom_node == nullptr) continue;
        const BOXAL_LOCATION_CONSTRAINT& stored = record->location_constraint;
        const std::string name = get_atom_name(atom_id);
        // Only the soft set supplies the box. If it is empty, no box and no source text are
        // written, and the flag at the end is written as false.
        const BOXAL_LOCKED_CONSTRAINT& soft = stored.get_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET);
        bool single_location = false;
        if (!soft.is_empty()) {
            db->set_data(name, 6, 4,
                         OMZ_VARIANT::make_box(soft.get_xmin(), soft.get_ymin(), soft.get_xmax(), soft.get_ymax()));
            std::string sources = stored.get_source_string();
            const int region_id = stored.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
            const std::string region = region_id >= 0 ? region_name(region_id) : std::string();
            // The general description of a user region is replaced by that region's own name, at
            // its first occurrence only. Without a region id or a name, the general text stays.
            const std::size_t at = sources.find(region_desc);
            if (!region.empty() && at != std::string::npos) sources.replace(at, region_desc.size(), region);
            db->set_data(name, 1, 0, OMZ_VARIANT::make_string(sources));
            // Corners are inclusive, so equal corners mean one location: a box from (3,4) to (3,4)
            // gives true, one from (3,4) to (5,4) gives false.
            single_location = soft.get_xmin() == soft.get_xmax() && soft.get_ymin() == soft.get_ymax();
        }
        db->set_data(name, 3, 3, OMZ_VARIANT::make_bool(single_location));
    }
}
