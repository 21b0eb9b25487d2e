// The user's location constraints of each atom: direct location
// assignments on the atom and its outputs, Corral region membership, and
// the soft lock of a floating region, merged into the atom's stored
// constraint with the precedence between them and the reports of clashes.
#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_util.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "fitter/gande/gande_config.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_flr_propagate_util.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_zrg_conflict_report.h"
#include "fitter_boxal/boxal_burin_region_list.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_molp/molp_block_type.h"
#include "vlg_molp/molp_place_info.h"

#include <algorithm>
#include <ctime>

namespace {

// Collects two location constraints for an atom, one from direct assignments on its names and one
// from region membership, and merges them into the constraint stored for that atom. The two scores
// set the precedence, and -1 means nothing was found. The loaders fill local constraints and
// buffer their messages; the merge then decides which side is applied and whose messages are
// posted. The soft lock is worked out from the merged result, so it comes last.
// load_constraints_from_placed_atoms fills the same stored constraints from existing placements
// instead. Both ways expect the stored constraint to be empty at the start.
constexpr const char* GANDE_USER_CONSTRAINTS_SOURCE = "fitter/gande/gande_design";
constexpr const char* ALREADY_LOADED = "Location info already loaded for this atom!";
// Added to the hierarchy depth when an assignment targets the very name it was found on, so that
// it outranks assignments scored by depth alone. With the bonus a target at depth 2 scores 32769
// and beats a plain target at depth 9.
constexpr int EXACT_NAME_BONUS = 32767;
constexpr int GANDE_USER_CONSTRAINTS_REGISTER_MODE_392 = 392;
constexpr int DEMOTE_SILENTLY_FAMILY = 53;
constexpr int GANDE_USER_CONSTRAINTS_ELEMENT_BOOL_COMPOSITE = 5;

// Atoms of the core, whose assignments a periphery-only compile leaves alone.
bool is_core_atom(const KRB_ATOM_NODE* atom)
{
    // Flip-flops are the split case: one that counts as a periphery flip-flop is not a core atom,
    // so a periphery-only compile still loads its assignments.
    return atom->is_lcell() || atom->is_lcell_comb() || (atom->is_ff() && !HEP_ATOM_UTIL::is_periphery_ff(atom)) ||
           atom->is_ram() || atom->is_mac() || atom->is_fp_mac();
}

bool is_register_for_fallback(const KRB_ATOM_NODE* atom)
{
    return atom->is_lcell() || (atom->is_ff() && atom->get_mode() == GANDE_USER_CONSTRAINTS_REGISTER_MODE_392);
}

// One place a location assignment of an atom may hang on: an output of the
// atom, or the atom itself.
struct ASSIGNED_NAME {
    const KRB_ATOM_OTERM* oterm; // null for the atom itself
    const ZAL_INSTANCE_NAME* name;
};

} // namespace

// Walks the atom records and loads each atom that is not skipped. A failing atom turns the result
// false but does not end the loop, so one run gets to the clashes of the later atoms too.
bool GANDE_DESIGN::load_user_constraints()
{
    GEN_PROFILER bin("GANDE", "Load user constraints");
    GEN_PROFILER scope("GANDE", "\"GANDE_DESIGN::load_user_constraints\"");
    // With this option set, nothing is loaded and the stored constraints stay as they were, yet
    // the caller sees success.
    if (GANDE_CONFIG::once("use_fitx_flow", false)) return true;
    const CMP_FACADE* cmp = m_env->get_cmp();
    const bool periphery_only = cmp != nullptr && cmp->is_periphery_only_compile();
    bool result = true;
    for (GANDE_ATOM_INFORMATION* record : m_atom_information_vector) {
        if (record == nullptr) continue;
        // Loading adds to what is stored, so a second run over the same records is an internal
        // error rather than a silent merge of old and new constraints. The test comes before the
        // skips below and so covers skipped atoms too.
        if (record->location_constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
            GANDE_INTERNAL_ERROR(ALREADY_LOADED, GANDE_USER_CONSTRAINTS_SOURCE);
        KRB_ATOM_NODE* atom = record->atom_node;
        if (periphery_only && is_core_atom(atom)) continue;
        if (atom->is_port() || atom->is_box()) continue;
        if (!load_user_constraint_information_for_one_atom(atom, false)) result = false;
    }
    return result;
}

// Loads one atom in three steps: direct assignments, region membership, then the merge into the
// stored constraint. A port succeeds at once with nothing loaded. False means a step could not
// read its location text or the merge found a clash it could not settle.
bool GANDE_DESIGN::load_user_constraint_information_for_one_atom(KRB_ATOM_NODE* atom_node, bool announce)
{
    // A null atom is not let through here; it goes on to the netlist check on the next line.
    if (atom_node != nullptr && atom_node->is_port()) return true;
    check_atom_in_netlist(atom_node);
    const bool verbose = announce && is_switch_on(VERBOSE_DEBUG);
    if (verbose) gande_debug_printf("Loading additional atom information for one atom...");
    const int atom_id = atom_node->get_id();
    BOXAL_LOCATION_CONSTRAINT* stored = get_atom_loc_ptr(atom_id);
    if (stored->has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) GANDE_INTERNAL_ERROR(ALREADY_LOADED, GANDE_USER_CONSTRAINTS_SOURCE);

    BOXAL_LOCATION_CONSTRAINT direct, region;
    GANDE_MSGR direct_msgr(m_env), region_msgr(m_env);
    // The starting value -1 stands for no assignment. It loses against a real score, which is 0 or
    // more, and the merge relies on that.
    int direct_score = -1, region_score = -1;
    bool direct_ok = true, has_region = false;
    // The chain stops at the first step that fails. If either loader fails, the merge does not run
    // and its buffered messages are not posted by it.
    const bool result =
        load_atom_user_location_constraint(atom_node, direct, direct_score, direct_ok, &direct_msgr) &&
        load_atom_user_burin_constraint(atom_node, region, region_score, has_region, &region_msgr) &&
        apply_direct_and_zrg_location_constraints(atom_node, direct, direct_score, direct_ok, &direct_msgr, region,
                                                  region_score, has_region, &region_msgr);

    // The soft lock is derived from the stored constraint, so it has to wait until the merge has
    // written it. After a failed load it is left out.
    if (result && m_flr_propagate_util != nullptr) {
        BOXAL_LOCKED_CONSTRAINT soft_lock;
        m_flr_propagate_util->get_soft_locked_constraint(atom_id, *stored, soft_lock);
        if (is_switch_on(ATOM_ASSIGN_DEBUG) && !soft_lock.is_empty())
            gande_debug_printf("Giving atom %s soft locked constraint %s", get_atom_name(atom_id).c_str(),
                               soft_lock.get_descriptive_location_string().c_str());
        // The soft lock is tested against the stored constraint before it is added. A mismatch is
        // treated as an internal error, not as a clash to report to the user, because the lock was
        // computed from that same constraint.
        if (!stored->check_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET, soft_lock))
            GANDE_INTERNAL_ERROR("atom_info->location_constraint.check_locked_for_set( "
                                 "BOXAL_LOCATION_CONSTRAINT::SOFT_SET, atom_soft_lock) == true",
                                 GANDE_USER_CONSTRAINTS_SOURCE);
        stored->add_locked_for_set(BOXAL_LOCATION_CONSTRAINT::SOFT_SET, soft_lock);
    }
    if (is_switch_on(ATOM_ASSIGN_DEBUG)) dump_atom_assignments(atom_node);
    if (verbose) gande_debug_printf("Finished loading of additional atom information for one atom.");
    return result;
}

// Rates how specific an assignment is by the depth of the name it targets: a target at depth 4
// scores 4 and beats one at depth 2. No option gives -1, and an option whose target is not an
// instance name gives 0, so it still ranks above having none.
int GANDE_DESIGN::score_atom_location_option(const ZAL_INSTANCE_NAME* name, const ZAL_OPTION* option) const
{
    if (option == nullptr) return -1;
    const ZAL_INSTANCE_NAME* target = option->cast_target_to_iname();
    int score = target != nullptr ? target->get_hierarchy_depth(0) : 0;
    // This compares pointers, not text, so the bonus goes to an option whose target is the same
    // name object that was looked up.
    if (is_switch_on(PREFER_ABSOLUTE_ASGNS) && target != nullptr && target == name) score += EXACT_NAME_BONUS;
    return score;
}

// Reads the option's text as a hard user location that belongs to no region, hence the region id
// of -1. There are two separate failure signals: a false return ends the loading of the atom,
// while ok set to false makes the caller try again with fewer assignments.
bool GANDE_DESIGN::load_atom_location_option(KRB_ATOM_NODE* atom_node, const ZAL_OPTION* option,
                                             BOXAL_LOCATION_CONSTRAINT& constraint, bool& ok, GANDE_MSGR* msgr,
                                             bool quiet)
{
    if (option == nullptr) GANDE_INTERNAL_ERROR("location_option != 0", GANDE_USER_CONSTRAINTS_SOURCE);
    return load_atom_location_string(atom_node, option->get_value_str(), constraint, -1, ok, msgr, quiet,
                                     CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT, true);
}

// Gathers the names of the atom that may carry an assignment, then loads their locations into one
// constraint in at most two passes. If outputs score 2 and 4 and clash, pass 0 finds a best of 4
// and pass 1 loads just the one with 4. If both score 4, pass 1 clashes again and ok stays false.
// The score returned is the best one seen, even when the register fallback supplied the location.
bool GANDE_DESIGN::load_atom_user_location_constraint(KRB_ATOM_NODE* atom_node, BOXAL_LOCATION_CONSTRAINT& constraint,
                                                      int& score, bool& ok, GANDE_MSGR* msgr)
{
    if (atom_node == nullptr) GANDE_INTERNAL_ERROR("atom != 0", GANDE_USER_CONSTRAINTS_SOURCE);
    // Atoms made by the fitter may have no name; only an atom with
    // assignments is named in messages.
    auto atom_name = [this, atom_node] { return get_atom_name(atom_node->get_id()); };
    const bool debug = is_switch_on(ATOM_ASSIGN_DEBUG);

    // The names to look at: the outputs in order, then the atom itself when
    // its name is its own.
    std::vector<ASSIGNED_NAME> names;
    // This affects RAM atoms alone: their observable outputs are left out of the list, so
    // assignments on those outputs do not reach the constraint.
    const bool skip_observable_ram_outputs = element_648_seen() && atom_node->is_ram();
    for (const KRB_ATOM_OTERM* oterm : atom_node->oterms()) {
        if (oterm == nullptr) continue;
        if (skip_observable_ram_outputs && atom_node->is_observable(oterm->get_any_usage_as())) continue;
        names.push_back({oterm, oterm->get_instance_name()});
    }
    if (atom_node->is_instance_name_unique()) names.push_back({nullptr, atom_node->get_instance_name()});

    constraint.clear();
    ok = true;
    int best = -1;
    bool result = true;
    bool ignored_some = false;
    GANDE_MSGR local(m_env);
    // Pass 0 loads everything; when that clashes, pass 1 keeps only the
    // most specific assignments.
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass starts from nothing. Without this, pass 1 would add to the clashing locations
        // of pass 0 and repeat its messages.
        constraint.clear();
        local.clear();
        ok = true;
        result = true;
        for (const ASSIGNED_NAME& assigned : names) {
            const ZAL_OPTION* option =
                ZAL_LOCATION_OPTION::get_option(assigned.name, true, ZAL_PROCESSING_MARK_VISITED);
            if (option == nullptr) continue;
            const int option_score = score_atom_location_option(assigned.name, option);
            if (pass == 0) {
                // The best score is settled in pass 0 and only compared against in pass 1.
                best = std::max(best, option_score);
            } else if (option_score < best) {
                ignored_some = true;
                continue;
            }
            // After a clash the remaining names are still scored above but no longer loaded.
            // Leaving the loop here instead would let pass 1 work with a best score that misses
            // the later names.
            if (!ok) continue;
            const std::string assigned_name =
                assigned.oterm != nullptr ? assigned.name->get_short_hpath(0) : atom_name();
            if (debug)
                gande_debug_printf(assigned.oterm != nullptr ? "For atom %s, found location option %s on oterm %s"
                                                             : "For atom %s, found location option %s on atom %s",
                                   atom_name().c_str(), option->get_value_str().c_str(), assigned_name.c_str());
            result = load_atom_location_option(atom_node, option, constraint, ok, &local, false);
            if (!result) break;
            // Demotion follows each load, so the location of the next name is added to the widened
            // constraint and not to the exact one.
            demote_user_location_assignment(atom_node, constraint, assigned_name, &local);
        }
        // A failed read cannot be cured by dropping assignments, and a pass without a clash needs
        // no second one.
        if (!result || ok) break;
    }

    // A register whose own assignments clash may still follow the one on
    // its register output.
    bool used_fallback = false;
    // Reached with ok false only after both passes clashed. The constraint is rebuilt from the
    // register output alone, and its load may set ok to false again. If that output has no
    // assignment, the clash stands and is left to the merge.
    if (!ok && is_register_for_fallback(atom_node)) {
        const KRB_ATOM_OTERM* reg_out = atom_node->get_output_term_by_type(DB_REG_OUT, 0);
        const ZAL_OPTION* option =
            reg_out != nullptr
                ? ZAL_LOCATION_OPTION::get_option(reg_out->get_instance_name(), true, ZAL_PROCESSING_MARK_VISITED)
                : nullptr;
        if (option != nullptr) {
            constraint.clear();
            local.clear();
            ok = true;
            result = load_atom_location_option(atom_node, option, constraint, ok, &local, false);
            used_fallback = true;
        }
    }

    // This is set when pass 1 dropped a less specific assignment. A clash among equal scores drops
    // nothing and adds no such warning.
    if (ignored_some) {
        MSG_POST* warning = msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS(atom_name());
        // Looks the assignment up again for each name and sorts it: one that reached the best
        // score is flagged as used, any other is listed under the warning as ignored. When counts
        // is false the name goes to the ignored list whatever its score, which is how the fallback
        // sets aside all names but the register output.
        auto judge = [&](const ZAL_INSTANCE_NAME* name, bool counts) {
            ZAL_OPTION* option = ZAL_OPTION::generic_placement_resolution(name, ZAL_LOCATION_VARIABLE, false,
                                                                          ZAL_PROCESSING_MARK_VISITED);
            if (option == nullptr) return;
            if (counts && score_atom_location_option(name, option) >= best)
                option->get_assignment()->set_flag(ZAL_ASSIGNMENT::FLAG_USED);
            else
                warning->add_msg(msg_WGANDE_GANDE_ATOM_HAS_CONFLICTING_ASSIGNMENTS_IGNORING(
                    option->get_value_str(), name->get_short_hpath(0)));
        };
        for (const KRB_ATOM_OTERM* oterm : atom_node->oterms())
            if (oterm != nullptr)
                judge(oterm->get_instance_name(), !used_fallback || oterm->get_any_usage_as() == DB_REG_OUT);
        if (atom_node->is_instance_name_unique()) judge(atom_node->get_instance_name(), !used_fallback);
        local.add_msg(warning, atom_node, nullptr);
    }

    if (debug && constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
        gande_debug_printf("Done loading from ZAL for that atom...");
    score = best;
    // The messages move to the caller unposted, since the merge may yet prefer the region and
    // leave them out.
    msgr->splice(&local);
    return result;
}

// Widens an exact location to the composite that holds it, so that the fitter can choose the place
// inside it. Constraints without a hard lock, or with a lock that is not exact, are left alone. It
// returns true on every path, and what it did shows only in the constraint and the messages.
bool GANDE_DESIGN::demote_user_location_assignment(KRB_ATOM_NODE* atom_node, BOXAL_LOCATION_CONSTRAINT& constraint,
                                                   const std::string& assigned_name, GANDE_MSGR* msgr)
{
    if (!constraint.has_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT)) return true;
    const BOXAL_LOCKED_CONSTRAINT hard = constraint.get_locked_constraint(CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
    if (!hard.is_specified_exactly()) return true;
    const GANDE_DEVICE* device = m_env->get_device();
    if (device == nullptr) GANDE_INTERNAL_ERROR("gande_device != 0", GANDE_USER_CONSTRAINTS_SOURCE);

    // This family widens RAM, logic cell and MAC atoms without a message. The branch comes first,
    // so its RAM atoms do not reach the warning below and are widened even with
    // NO_DEMOTE_EC_ASSIGNMENTS on.
    if (m_env->get_internal_family_code() == DEMOTE_SILENTLY_FAMILY &&
        (atom_node->is_ram() || atom_node->is_lcell() || atom_node->is_mac())) {
        BOXAL_LOCKED_CONSTRAINT composite;
        device->demote_subloc_to_composite(&hard, &composite);
        constraint = BOXAL_LOCATION_CONSTRAINT(composite, CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
        return true;
    }
    if (atom_node->is_ram() && !is_switch_on(NO_DEMOTE_EC_ASSIGNMENTS)) {
        BOXAL_LOCKED_CONSTRAINT composite;
        device->demote_subloc_to_composite(&hard, &composite);
        // The assignment below replaces the whole constraint, which would lose a floating part, so
        // there must be none at this point.
        if (constraint.has_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
            GANDE_INTERNAL_ERROR("atom_loc->has_floating_constraint( CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING) == false",
                                 GANDE_USER_CONSTRAINTS_SOURCE);
        const std::string previous = hard.get_descriptive_location_string();
        constraint = BOXAL_LOCATION_CONSTRAINT(composite, CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT);
        msgr->add_msg(msg_WGANDE_GANDE_DEMOTED_EC(previous, assigned_name, composite.get_descriptive_location_string()),
                      atom_node, nullptr);
    }
    return true;
}

// Asks the region list for the atom's region and for the location text the atom may have inside
// it. How that text is used depends on the region and the atom: a pin gets its own treatment,
// other atoms use it if the region id is out of range or the region is absolutely locked. The
// return value tells whether the text could be read, has_region whether there is anything to
// merge.
bool GANDE_DESIGN::load_atom_user_burin_constraint(KRB_ATOM_NODE* atom_node, BOXAL_LOCATION_CONSTRAINT& constraint,
                                                   int& score, bool& has_region, GANDE_MSGR* msgr)
{
    if (atom_node == nullptr) GANDE_INTERNAL_ERROR("atom", GANDE_USER_CONSTRAINTS_SOURCE);
    const BOXAL_BURIN_REGION_LIST* xr_list = m_env->get_burin_region_list();
    if (xr_list == nullptr) GANDE_INTERNAL_ERROR("xr_list", GANDE_USER_CONSTRAINTS_SOURCE);
    std::string location_text;
    if (!xr_list->get_location_constraint(atom_node, constraint, score, location_text)) GANDE_INTERNAL_ERROR("ok", GANDE_USER_CONSTRAINTS_SOURCE);
    has_region = constraint.has_any_constraint(CONSTRAINT_SOURCE_USER_REGION);

    bool understood = true;
    if (!location_text.empty()) {
        const int region_id = constraint.get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION).region_id;
        // The id may lie outside the list when there is location text but no listed region, so it
        // is tested before it is used to ask about the lock.
        const bool valid = region_id >= 0 && region_id < xr_list->get_num_regions();
        bool ok = true;
        if (!atom_node->is_pin()) {
            if (!valid)
                understood = load_atom_location_string(atom_node, location_text, constraint, -1, ok, msgr, false,
                                                       CONSTRAINT_SOURCE_USER_REGION, true);
            else if (xr_list->is_xr_absolutely_locked(region_id))
                understood = load_atom_location_string(atom_node, location_text, constraint, region_id, ok, msgr,
                                                       false, CONSTRAINT_SOURCE_USER_REGION, false);
            // A member location inside a floating region is not used.
            has_region = constraint.has_any_constraint(CONSTRAINT_SOURCE_USER_REGION);
        } else {
            // The pin's location is read into a constraint of its own, because it must first be
            // compared with the region or turned into an offset before it joins the region's
            // constraint.
            BOXAL_LOCATION_CONSTRAINT pin;
            understood = load_atom_location_string(atom_node, location_text, pin, -1, ok, msgr, false,
                                                   CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT, true);
            if (pin.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING)) {
                const BOXAL_LOCKED_CONSTRAINT locked = pin.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
                const int origin_x = xr_list->get_origin_x(region_id), origin_y = xr_list->get_origin_y(region_id);
                if (!locked.is_specified_exactly()) {
                    constraint.add_constraint(pin, CONSTRAINT_SOURCE_USER_REGION);
                    if (valid) {
                        const BOXAL_LOCKED_CONSTRAINT region_rect = BOXAL_LOCKED_CONSTRAINT::make_region(
                            0, origin_x, origin_y, xr_list->get_origin_second_corner_x(region_id),
                            xr_list->get_origin_second_corner_y(region_id));
                        // A location that is not exact may lie wholly outside the region's
                        // rectangle. The region part is then cleared and the pin's own location
                        // remains.
                        if (!locked.check_constraint(region_rect)) constraint.clear_zrg_constraint();
                    }
                } else if (valid) {
                    // An exact location becomes an offset from the region's origin: a pin at x 12,
                    // y 7 in a region with origin 10, 5 is stored as 2, 2. The pin keeps its
                    // absolute lock next to this floating part.
                    const BOXAL_FLOATING_CONSTRAINT place{region_id, locked.get_x() - origin_x,
                                                          locked.get_y() - origin_y, locked.get_sub_location()};
                    pin.add_constraint(BOXAL_LOCATION_CONSTRAINT(BOXAL_LOCKED_CONSTRAINT(), place,
                                                                 CONSTRAINT_SOURCE_USER_REGION),
                                       CONSTRAINT_SOURCE_USER_REGION);
                    constraint.add_constraint(pin, CONSTRAINT_SOURCE_USER_REGION);
                }
                // A pin location that was read counts as region membership, which keeps the score
                // from being reset below.
                has_region = true;
            }
        }
    }
    // Without a region the score must be -1, or the merge would let an empty region beat a direct
    // assignment.
    if (!has_region) score = -1;
    return understood;
}

// Settles the precedence between the two sides. Direct 4 against region 2 applies the direct
// location and drops the region; 2 against 4 does the reverse. On a tie the direct location is
// applied, and the region is added to it if the merge switch is on. An atom with neither has -1 on
// both sides, takes the direct branch and gets an empty constraint.
bool GANDE_DESIGN::apply_direct_and_zrg_location_constraints(
    KRB_ATOM_NODE* atom_node, BOXAL_LOCATION_CONSTRAINT& direct, int direct_score, bool direct_ok,
    GANDE_MSGR* direct_msgr, BOXAL_LOCATION_CONSTRAINT& region, int region_score, bool has_region,
    GANDE_MSGR* region_msgr)
{
    const bool debug = is_switch_on(ATOM_ASSIGN_DEBUG);
    if (debug) gande_debug_printf("ESF metric is %d, CSF metric is %d", region_score, direct_score);
    const int atom_id = atom_node->get_id();
    auto atom_name = [this, atom_id] { return get_atom_name(atom_id); };
    const BOXAL_BURIN_REGION_LIST* xr_list = m_env->get_burin_region_list();
    const BOXAL_FLOATING_CONSTRAINT region_part = region.get_floating_constraint(CONSTRAINT_SOURCE_USER_REGION);

    // A direct location inside an absolutely locked region is narrowed to
    // the region and keeps the region. Conflicting direct assignments are
    // left to the precedence below, which reports them.
    const bool io_atom = atom_node->is_pin() || atom_node->is_io_ibuf() || atom_node->is_io_obuf();
    // Pins and I/O buffers take this path without the switch. Both scores must be 0 or more, so
    // both sides have to exist, and the region id is range-checked before the list is asked about
    // its lock.
    if ((is_switch_on(MERGE_LOCKED_ZRG_AND_LOCATION) || io_atom) && direct_ok && direct_score >= 0 &&
        region_score >= 0 && region_part.region_id >= 0 && region_part.region_id < xr_list->get_num_regions() &&
        xr_list->is_xr_absolutely_locked(region_part.region_id)) {
        BOXAL_LOCKED_CONSTRAINT region_rect;
        if (m_flr_propagate_util != nullptr)
            m_flr_propagate_util->get_soft_locked_constraint(atom_id, region, region_rect);
        else
            region_rect = region.get_locked_constraint(CONSTRAINT_SOURCE_USER_REGION);
        BOXAL_LOCKED_CONSTRAINT locked = direct.get_locked_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING);
        // If the direct location does not fit the region, nothing has been applied yet and control
        // falls through to the score comparison.
        if (locked.check_constraint(region_rect)) {
            locked.add_constraint(region_rect);
            apply_atom_location_constraint(
                atom_id, BOXAL_LOCATION_CONSTRAINT(locked, region_part, CONSTRAINT_SOURCE_USER_REGION));
            // This return skips the posting of both message buffers and the conflict report, as
            // the two sides agree.
            return true;
        }
    }

    bool result = true;
    if (direct_score >= region_score) {
        // Posting comes before the test of direct_ok, so the user gets the clash messages even
        // though no direct location is applied.
        direct_msgr->post();
        if (direct_ok) {
            expand_location_assignment(atom_node, direct, true);
            if (debug && region.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
                gande_debug_printf("atom %s: throwing away assignment to %s", atom_name().c_str(),
                                   region.get_location_string().c_str());
            apply_atom_location_constraint(atom_id, direct);
        } else {
            result = false;
        }
        // An atom outside every region has nothing to merge.
        if (is_switch_on(MERGE_ZRG_AND_CSF_LOCATION_CONSTRAINTS) && direct_score == region_score && has_region) {
            region_msgr->post();
            // The direct location is already stored by now. A region that does not fit it is left
            // out and the result turns false.
            if (direct.check_constraint(region, CONSTRAINT_SOURCE_USER_REGION, nullptr)) {
                if (debug)
                    gande_debug_printf("atom %s: merging zrg assignment to %s", atom_name().c_str(),
                                       region.get_location_string().c_str());
                add_atom_location_constraint(atom_id, region, CONSTRAINT_SOURCE_USER_REGION);
            } else {
                result = false;
            }
        }
    } else {
        region_msgr->post();
        if (has_region) {
            if (debug && direct.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
                gande_debug_printf("atom %s: throwing away assignment to %s", atom_name().c_str(),
                                   direct.get_location_string().c_str());
            apply_atom_location_constraint(atom_id, region);
        } else {
            // A region score above the direct score implies a region, because the region loader
            // resets the score to -1 without one. This branch guards that rule.
            result = false;
        }
    }

    // Equal scores with both sides present go into the conflict report, whether or not the region
    // was merged above. Scores of 3 and 3 add an entry; 3 and 2 do not, since the more specific
    // side simply wins.
    if (direct_score == region_score && direct_score != -1 && direct_ok && has_region) {
        if (m_zrg_rpt_panel == nullptr) GANDE_INTERNAL_ERROR("m_zrg_rpt_panel != 0", GANDE_USER_CONSTRAINTS_SOURCE);
        const KRB_ATOM_OTERM* preferred = atom_node->get_preferred_oterm();
        const GANDE_ZRG_CONFLICT_ENTRY entry(preferred != nullptr ? preferred->get_instance_name() : nullptr,
                                             region.get_location_string(), direct.get_location_string(),
                                             direct.get_source_string());
        m_zrg_rpt_panel->add_conflict(entry);
        m_zrg_rpt_panel->flush();
    }
    return result;
}

// Locks each recorded atom to the place it already has, with the same source as a hard user
// location. No kind of atom is skipped here, ports and boxes included, so each one needs a device
// location and a missing one is an internal error.
bool GANDE_DESIGN::load_constraints_from_placed_atoms()
{
    const std::time_t start = std::time(nullptr);
    const GANDE_DEVICE* device = m_env->get_device();
    const DEV_DEVICE* dev = device != nullptr ? device->get_dev_device() : nullptr;
    const DEV_DIE_INFO* die_info = dev != nullptr ? dev->get_die_info() : nullptr;
    if (die_info == nullptr) GANDE_INTERNAL_ERROR("die_info != 0", GANDE_USER_CONSTRAINTS_SOURCE);
    const DEV_BASIC_INFO* basic_info = dev->get_basic_info();
    const MOLP_PLACE_INFO* place_info = device->get_place_info();
    for (GANDE_ATOM_INFORMATION* record : m_atom_information_vector) {
        if (record == nullptr) continue;
        if (record->location_constraint.has_any_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING))
            GANDE_INTERNAL_ERROR(ALREADY_LOADED, GANDE_USER_CONSTRAINTS_SOURCE);
        const KRB_ATOM_NODE* atom = record->atom_node;
        const int element = atom->get_location_element();
        if (element == 0) GANDE_INTERNAL_ERROR("atom does not have dev location!", GANDE_USER_CONSTRAINTS_SOURCE);
        DEV_LOCATION location;
        die_info->get_location(atom->get_location_index(), location);
        const int x = location.get_x(), y = location.get_y();
        if (!(x >= 0 && y >= 0)) GANDE_INTERNAL_ERROR("x >= 0 && y>= 0", GANDE_USER_CONSTRAINTS_SOURCE);
        const DEV_ELEMENT_DESC* element_desc =
            basic_info != nullptr ? basic_info->get_element_by_enum(static_cast<DEV_ELEMENT_ENUM>(element)) : nullptr;
        if (element_desc == nullptr) GANDE_INTERNAL_ERROR("element_desc != 0", GANDE_USER_CONSTRAINTS_SOURCE);
        BOXAL_LOCKED_CONSTRAINT locked;
        // A composite element covers an area, so it is locked to a rectangle instead of a point.
        // The validity of the flag is asked first, as not every element need define it.
        if (element_desc->is_valid_bool_enum(GANDE_USER_CONSTRAINTS_ELEMENT_BOOL_COMPOSITE) &&
            element_desc->get_bool_data(GANDE_USER_CONSTRAINTS_ELEMENT_BOOL_COMPOSITE)) {
            // Without a block type or a physical implementation the footprint stays one by one,
            // and the rectangle covers just the atom's own position.
            int width = 1, height = 1;
            const MOLP_BLOCK_TYPE* block_type =
                place_info != nullptr ? place_info->get_block_type(static_cast<MOLP_ELEMENT>(element)) : nullptr;
            if (block_type != nullptr && !block_type->get_physical_implementations().empty()) {
                width = block_type->get_physical_implementations().front()->get_width();
                height = block_type->get_physical_implementations().front()->get_height();
            }
            // Both corners are inclusive, hence the minus one: a block 3 wide at x 10 spans 10 to
            // 12.
            locked = BOXAL_LOCKED_CONSTRAINT::make_region(element, x, y, x + width - 1, y + height - 1);
        } else {
            // Which coordinate serves as the sublocation is the device's choice, so it is asked
            // for and not fixed here.
            locked = BOXAL_LOCKED_CONSTRAINT(
                element, x, y,
                location.get_coordinate(static_cast<DEV_LOCATION_ENUM>(device->get_third_coordinate_enum())));
        }
        apply_atom_location_constraint(atom->get_id(),
                                       BOXAL_LOCATION_CONSTRAINT(locked, CONSTRAINT_SOURCE_USER_HARD_CONSTRAINT));
    }
    // The clock counts whole seconds, so a short run prints 0.
    gande_debug_printf("Spent %ld seconds reading placed atom location constraints",
                       static_cast<long>(std::time(nullptr) - start));
    return true;
}
