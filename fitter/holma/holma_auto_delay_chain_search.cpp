// The group search of the optimiser (every combination, or branch and
// bound), the restrictions that fix elements, the writing of the winning
// settings with the chains that follow them, and the release of the search
// records.
#include "fitter/holma/holma_auto_delay_chain_op.h"

#include "db_hep/hep_atom_io.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_zal/zal_instance_name.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_incremental_utility.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_msg.h"
#include "fitter_vosk/vosk_utility_bodies.h"
#include "kfm_gen/gen_profile_bins.h"
#include "koj_lof/lof_interface.h"
#include "vrl_roz/roz_netlist.h"

#include <algorithm>

namespace {

constexpr const char* ADR_SOURCE = "fitter/holma/holma_auto_delay_chain_op";
constexpr const char* ADC_NEXT_SETTING = "\n\nNEXT SETTING\n\n";
// The branch-and-bound tree grows as nodes are expanded; past this many
// nodes the search stops expanding and keeps the best combination found
// (or the initial settings when it found none).
constexpr long long ADC_MAX_SEARCH_NODES = 4000000;

// A null atom or one without an instance name gives an empty string, so callers can build log
// lines and messages without checking first.
std::string adr_name(const KRB_ATOM_NODE* atom)
{
    const ZAL_INSTANCE_NAME* name = atom != nullptr ? atom->get_instance_name() : nullptr;
    return name != nullptr ? name->get_short_hpath() : std::string();
}

// Fixing is expressed through the range alone. The odometer and the scoring skip such an element,
// and the search tree gives it a single child per node.
bool adc_is_fixed(const OPTIMIZATION_ELEMENT* element) { return element->min_setting == element->max_setting; }

} // namespace

// Runs the groups whose first element has the wanted type. Groups flagged is_dq_dqs are passed
// over in the first loop because they are reached through their DQ_DQS_OPTIMIZATION_GROUP in the
// second, and then only when with_dq_dqs is set.
bool HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_groups(HOLMA_OPT_ELEMENT_GROUP_TYPE group_type, bool with_dq_dqs)
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "process_optimization_groups", 2147483647, nullptr);
    bool result = true;
    for (std::size_t i = 0; i < m_optimization_groups.size(); ++i) {
        OPTIMIZATION_GROUP* group = m_optimization_groups[i].get();
        if (group->optimization_elements.empty() || group->is_dq_dqs ||
            group->optimization_elements.front()->optimization_element_group_type != group_type)
            continue;
        const KRB_ATOM_NODE* atom = group->optimization_elements.front()->atom;
        holma_debug_printf("Optimizing Group: Atom Id: %s (%d)", adr_name(atom).c_str(), atom != nullptr ? atom->get_id() : -1);
        const bool ok = group_type == HOLMA_OPT_ELEMENT_PLL_PHASE_SHIFT ? process_phase_optimization_group(group)
                                                                        : process_optimization_group(group);
        // The group has already run by the time the results are combined, so one failure makes the
        // final result false but does not stop the remaining groups.
        result = ok && result;
    }
    if (with_dq_dqs) {
        for (std::size_t i = 0; i < m_dq_dqs_optimization_groups.size(); ++i) {
            DQ_DQS_OPTIMIZATION_GROUP* dq_dqs = m_dq_dqs_optimization_groups[i].get();
            // The type is read from the first element of the first DQ group, so an entry without
            // DQ groups is skipped even if it has DQS groups.
            if (dq_dqs->dq_groups.empty() || dq_dqs->dq_groups.front()->optimization_elements.empty() ||
                dq_dqs->dq_groups.front()->optimization_elements.front()->optimization_element_group_type != group_type)
                continue;
            if (m_verbose && !dq_dqs->dqs_groups.empty() && !dq_dqs->dqs_groups.front()->optimization_elements.empty()) {
                const KRB_ATOM_NODE* atom = dq_dqs->dqs_groups.front()->optimization_elements.front()->atom;
                holma_debug_printf("Optimizing DQ DQS Group: DQS Atom Id: %s (%d)", adr_name(atom).c_str(),
                                   atom != nullptr ? atom->get_id() : -1);
            }
            result = process_dq_dqs_optimization_group(dq_dqs) && result;
        }
    }
    GEN_PROFILE_BINS::close("process_optimization_groups");
    return result;
}

bool HOLMA_AUTO_DELAY_CHAIN_OP::process_dq_dqs_optimization_group(DQ_DQS_OPTIMIZATION_GROUP* group)
{
    bool result = true;
    // The DQS groups go first. Each search leaves the slack records at its chosen settings, so a
    // DQ group that shares an edge with a DQS element starts from slacks that already include the
    // DQS choice.
    for (OPTIMIZATION_GROUP* g : group->dqs_groups) result = process_optimization_group(g) && result;
    for (OPTIMIZATION_GROUP* g : group->dq_groups) result = process_optimization_group(g) && result;
    return result;
}

bool HOLMA_AUTO_DELAY_CHAIN_OP::process_phase_optimization_group(OPTIMIZATION_GROUP* group)
{
    if (group->optimization_elements.size() != 1)
        HOLMA_INTERNAL_ERROR("Phase delay chain optimization groups should only possess only optimization element", ADR_SOURCE);
    return true;
}

// Optimises one group. The order matters: initialisation loads the settings and slacks the search
// reads, the restrictions may still change the winner and so must come before it is written, and
// the last loop brings the trial state into line with the winner.
bool HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group(OPTIMIZATION_GROUP* group)
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "process_optimization_group", 2147483647, nullptr);
    process_optimization_group_initialize(group);
    if (m_use_b_and_b) process_optimization_group_determine_best_settings(group);
    else process_optimization_group_exhaustive_search(group);
    process_optimization_group_enforce_restrictions(group);
    process_optimization_group_assign_optimized_settings(group);
    // The search does not leave the elements at the winner: the exhaustive search ends with them
    // back at their minimum, and branch and bound leaves them at the initial setting. Moving the
    // slacks here lets later groups that share these edges start from the chosen settings.
    for (OPTIMIZATION_ELEMENT* element : group->optimization_elements) {
        if (element->tmp_setting != element->current_best_setting) {
            const int old = element->tmp_setting;
            element->tmp_setting = element->current_best_setting;
            update_slack_info_for_optimization_group(element, old, element->tmp_setting);
        }
        if (m_verbose) dump_optimization_timing_info_for_opt_element(element);
    }
    trace_optimization(ADC_NEXT_SETTING);
    GEN_PROFILE_BINS::close("process_optimization_group");
    return true;
}

void HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_initialize(OPTIMIZATION_GROUP* group)
{
    // The unset mark means no score yet, which makes the first combination evaluated win whatever
    // its slack is.
    group->current_best_score1_wc_slack = group->tmp_score1_wc_slack = HOLMA_UNSET_SLACK;
    group->current_best_score2_sum_of_wc_slack = group->tmp_score2_sum_of_wc_slack = 0;
    const bool force = group->is_high_fanout_input_pin && m_high_fanout_input_pin_option == 0;
    for (OPTIMIZATION_ELEMENT* element : group->optimization_elements) {
        const int s = static_cast<int>(get_delay_chain_setting(element->atom, element->kind));
        // The current best starts as the initial setting, so a search that finds no winner keeps
        // what the atom already had.
        element->initial_setting = element->current_best_setting = element->tmp_setting = s;
        load_worse_case_slack_for_optimization_element(element);
        // Must follow the two steps above, since the restriction pins the element to
        // initial_setting and decides by the freshly loaded worst slacks.
        restrict_optimization_element(element, force);
    }
}

// Fixes an element by collapsing its range onto the initial setting: a range of 0 to 7 with
// initial setting 3 becomes 3 to 3. This happens when the caller forces it, when the user has set
// the option, or when no edge gives a slack to judge by.
void HOLMA_AUTO_DELAY_CHAIN_OP::restrict_optimization_element(OPTIMIZATION_ELEMENT* element, bool force_fixed)
{
    bool fix = force_fixed;
    if (!fix && !VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(element->kind) && has_user_option(element->atom, element->kind))
        fix = true;
    // With neither slack set there is nothing to compare settings with. Atoms in m_oe_offset_atoms
    // are exempt from this test while m_set_t9_oe is on, and keep their range.
    if (!fix && element->wc_slack[0] == HOLMA_UNSET_SLACK && element->wc_slack[1] == HOLMA_UNSET_SLACK &&
        !(m_set_t9_oe && m_oe_offset_atoms.count(element->atom) != 0))
        fix = true;
    if (fix) element->min_setting = element->max_setting = element->tmp_setting = element->initial_setting;
}

// Trial settings and stored slacks have to change together, because the slack update adds the
// delay difference between the old and new setting. If a data-side (pos_edges) chain's maximum
// delay goes from 300 to 350, a setup slack of 100 becomes 50. Assigning tmp_setting alone would
// leave the slacks describing the old setting, and later moves would build on that error.
void HOLMA_AUTO_DELAY_CHAIN_OP::move_tmp_setting(OPTIMIZATION_ELEMENT* element, int setting)
{
    if (element->tmp_setting != setting) {
        const int old = element->tmp_setting;
        element->tmp_setting = setting;
        update_slack_info_for_optimization_group(element, old, setting);
    }
    if (m_verbose) dump_optimization_timing_info_for_opt_element(element);
}

// Steps to the next combination like a counter whose first free element turns fastest. With ranges
// 0 to 2 and 0 to 1 the order is (0,0), (1,0), (2,0), (0,1), (1,1), (2,1). The call after the last
// one returns false and leaves all free elements back at their minimum.
bool HOLMA_AUTO_DELAY_CHAIN_OP::advance_odometer(OPTIMIZATION_GROUP* group)
{
    for (OPTIMIZATION_ELEMENT* element : group->optimization_elements) {
        if (adc_is_fixed(element)) continue;
        if (element->tmp_setting < element->max_setting) {
            move_tmp_setting(element, element->tmp_setting + 1);
            return true;
        }
        // This digit is used up, so it wraps to its minimum and the loop carries on to the next
        // element.
        move_tmp_setting(element, element->min_setting);
    }
    return false;
}

// Scores the product of the range sizes, so ranges of 3 and 2 settings take 6 evaluations. A group
// whose elements are all fixed is still evaluated once.
void HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_exhaustive_search(OPTIMIZATION_GROUP* group)
{
    // The odometer counts up from wherever it stands and stops after the last wrap, so starting
    // above the minimum would miss combinations.
    for (OPTIMIZATION_ELEMENT* element : group->optimization_elements) move_tmp_setting(element, element->min_setting);
    trace_optimization(ADC_NEXT_SETTING);
    bool raised = true;
    while (raised) {
        // Evaluation comes before the step, otherwise the all-minimum combination would not be
        // scored.
        process_optimization_group_evaulate_settings(group);
        raised = advance_odometer(group);
        trace_optimization(ADC_NEXT_SETTING);
    }
}

int HOLMA_AUTO_DELAY_CHAIN_OP::convert_temp_setting_to_penalty(const OPTIMIZATION_GROUP* group)
{
    int penalty = 0;
    // Fixed elements add their penalty too. Kinds 414 and 415 cost 40 per step and kinds 416 and
    // 417 cost 2, so kind 414 at setting 3 adds 120; other kinds add nothing.
    for (const OPTIMIZATION_ELEMENT* element : group->optimization_elements)
        penalty += get_penalty_for_opt_element_setting(element->kind, element->tmp_setting);
    return penalty;
}

// Scores the current trial settings by the worst slack first and by the sum of worst slacks on a
// tie. With two free elements at -50 and 20 and a penalty of 40, the first score is -90 and the
// second is (-50 - 40) + (20 - 40) = -110. Both comparisons are strict, so of two equal
// combinations the earlier one stays.
void HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_evaulate_settings(OPTIMIZATION_GROUP* group)
{
    ++m_num_evaluations;
    int score1 = HOLMA_UNSET_SLACK;
    long long sum = 0;
    const int penalty = convert_temp_setting_to_penalty(group);
    for (const OPTIMIZATION_ELEMENT* element : group->optimization_elements) {
        if (adc_is_fixed(element)) continue;
        // A free element without any slack cannot be scored, so it is reported as an internal
        // error; the unset mark must not enter the arithmetic below.
        if (element->wc_slack[0] == HOLMA_UNSET_SLACK && element->wc_slack[1] == HOLMA_UNSET_SLACK)
            HOLMA_INTERNAL_ERROR("!(opt_element->wc_slack[0] == KRB_ILLEGAL_VRL_DELAY && opt_element->wc_slack[1] == KRB_ILLEGAL_VRL_DELAY )",
                                 ADR_SOURCE);
        // Takes the smaller of the two slacks, leaving out one that is unset.
        int w = element->wc_slack[0];
        if (w == HOLMA_UNSET_SLACK || (element->wc_slack[1] != HOLMA_UNSET_SLACK && element->wc_slack[1] < w))
            w = element->wc_slack[1];
        sum += static_cast<long long>(w) - penalty;
        if (score1 == HOLMA_UNSET_SLACK || w < score1) score1 = w;
    }
    // The penalty is taken off once, after the minimum is found. An unset score stays exactly at
    // the mark so that it can still be recognised.
    if (score1 != HOLMA_UNSET_SLACK) score1 -= penalty;
    // The sum is kept within int: a group has few elements, each slack fits.
    group->tmp_score1_wc_slack = score1;
    // The lower limit lies one above the unset mark, so a very bad sum cannot be mistaken for a
    // missing one.
    group->tmp_score2_sum_of_wc_slack = static_cast<int>(std::clamp<long long>(sum, HOLMA_UNSET_SLACK + 1, 2147483647LL));
    if (group->current_best_score1_wc_slack == HOLMA_UNSET_SLACK || score1 > group->current_best_score1_wc_slack ||
        (score1 == group->current_best_score1_wc_slack &&
         group->tmp_score2_sum_of_wc_slack > group->current_best_score2_sum_of_wc_slack))
        process_optimization_group_accept_new_setting(group);
}

void HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_accept_new_setting(OPTIMIZATION_GROUP* group)
{
    group->current_best_score1_wc_slack = group->tmp_score1_wc_slack;
    group->current_best_score2_sum_of_wc_slack = group->tmp_score2_sum_of_wc_slack;
    for (OPTIMIZATION_ELEMENT* element : group->optimization_elements) element->current_best_setting = element->tmp_setting;
    trace_optimization("Best Setting Found\n");
}

// Moves the group to its minimum, to its best settings, or one odometer step on; to_min wins if
// both flags are set. For the first two, the result tells whether an element moved. For a step,
// false means the combinations are used up, although the wrap may have moved elements.
bool HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_change_setting(OPTIMIZATION_GROUP* group, bool to_min,
                                                                          bool to_best)
{
    bool changed = false;
    if (to_min || to_best) {
        for (OPTIMIZATION_ELEMENT* element : group->optimization_elements) {
            const int target = to_min ? element->min_setting : element->current_best_setting;
            // The comparison has to come before the move, which makes tmp_setting equal to the
            // target.
            changed = changed || element->tmp_setting != target;
            move_tmp_setting(element, target);
        }
    } else {
        changed = advance_odometer(group);
    }
    trace_optimization(ADC_NEXT_SETTING);
    return changed;
}

bool HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_assign_closest_real_setting_to_ideal_phase(
    OPTIMIZATION_ELEMENT*, long long)
{
    return true;
}

// With flag true this gives the worst of the slacks that shrink when the chain's delay grows:
// setup on pos_edges and hold on neg_edges. With flag false it gives those that shrink when the
// delay falls. An element without edges returns the largest int, meaning no limit.
int HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_get_worst_slack(const OPTIMIZATION_ELEMENT* element,
                                                                          bool flag) const
{
    const auto& setup_list = flag ? element->pos_edges : element->neg_edges;
    const auto& hold_list = flag ? element->neg_edges : element->pos_edges;
    if (setup_list.empty() && hold_list.empty()) return 2147483647;
    int worst = 2147483647;
    for (const ROZ_EDGE_SLACK_INFO* record : setup_list)
        for (int c = 0; c < m_num_timing_corners; ++c) worst = std::min(worst, record->slack[0][c]);
    for (const ROZ_EDGE_SLACK_INFO* record : hold_list)
        for (int c = 0; c < m_num_timing_corners; ++c) worst = std::min(worst, record->slack[1][c]);
    return worst;
}

// Keeps the open list in descending order of bound, so the front is the most promising node. An
// entry goes behind those with an equal bound: inserting 20 into 30, 20, 10 puts it just before
// the 10.
void HOLMA_AUTO_DELAY_CHAIN_OP::insert_at_sorted_position(OPEN_LIST& open,
                                                          std::pair<OPTIMIZATION_ELEMENT_SETTING_NODE*, int> entry)
{
    const auto at = std::find_if(open.begin(), open.end(), [&](const auto& e) { return e.second < entry.second; });
    open.insert(at, entry);
}

// Drops nodes that cannot reach the best complete combination; a node whose bound equals it stays.
// The list holds plain pointers and the nodes belong to their parents' children, so a node dropped
// here still exists.
void HOLMA_AUTO_DELAY_CHAIN_OP::prune_bad_paths(OPEN_LIST& open, int bound)
{
    open.erase(std::remove_if(open.begin(), open.end(), [bound](const auto& e) { return e.second < bound; }), open.end());
}

// A node at depth d has settings for the first d elements, so its children try each setting of
// element d. The caller must not pass a node at full depth, since the index would then run past
// the last element.
void HOLMA_AUTO_DELAY_CHAIN_OP::build_setting_tree_level(OPTIMIZATION_ELEMENT_SETTING_NODE* node,
                                                         const OPTIMIZATION_GROUP* group)
{
    OPTIMIZATION_ELEMENT* element = group->optimization_elements[static_cast<std::size_t>(node->depth)];
    for (int s = element->min_setting; s <= element->max_setting; ++s) {
        auto child = std::make_unique<OPTIMIZATION_ELEMENT_SETTING_NODE>();
        child->parent = node;
        child->opt_element = element;
        child->setting = s;
        child->depth = node->depth + 1;
        node->children.push_back(std::move(child));
        ++m_num_search_nodes;
    }
}

// Branch and bound over a tree whose levels fix the group's elements in
// order. The tree grows as the search goes: a node's children are made
// when the node leaves the open list, so pruned subtrees are never built.
void HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_determine_best_settings(OPTIMIZATION_GROUP* group)
{
    if (group->optimization_elements.empty()) return;
    std::vector<ROZ_EDGE_SLACK_INFO*> records;
    // Collects each edge of the group once. Their slacks belong to the elements' current
    // tmp_setting, and this search works out bounds as differences from that setting without
    // moving it.
    get_edge_vec_for_opt_group(group, records);
    SETTINGS_MAP settings;
    get_empty_opt_elems_settings_hash(group, settings);
    const int leaf_depth = static_cast<int>(group->optimization_elements.size());
    // The root owns the whole tree through the child lists, so best_node is valid only until this
    // method returns and must be read before then.
    OPTIMIZATION_ELEMENT_SETTING_NODE root;
    OPEN_LIST open = {{&root, HOLMA_UNSET_SLACK}};
    int best = HOLMA_UNSET_SLACK;
    const OPTIMIZATION_ELEMENT_SETTING_NODE* best_node = nullptr;
    const long long start_nodes = m_num_search_nodes;
    // The node counter runs on across groups, so the limit applies to the growth since this group
    // began. It is tested before an expansion, and the last expansion may go somewhat past it.
    while (!open.empty() && m_num_search_nodes - start_nodes < ADC_MAX_SEARCH_NODES) {
        OPTIMIZATION_ELEMENT_SETTING_NODE* parent = open.front().first;
        open.erase(open.begin());
        // A full-depth node was already scored when it was created and has no further element to
        // expand.
        if (parent->depth >= leaf_depth) continue;
        build_setting_tree_level(parent, group);
        for (const auto& child : parent->children) {
            // Elements on the path use their chosen setting and the others their most favourable
            // one. Take a pos_edges setup slack of 100: a chosen setting that adds 60 of delay
            // gives 40, and an undecided element whose range can remove 30 brings it back to 70.
            // Penalties are then subtracted.
            const int b = compute_best_case_bound(child.get(), records, settings);
            insert_at_sorted_position(open, {child.get(), b});
            // Only full-depth nodes can become the winner, as they have a setting for each element
            // of the group. The strict comparison keeps the first of equal ones.
            if (child->depth == leaf_depth && b != HOLMA_UNSET_SLACK && (best == HOLMA_UNSET_SLACK || best < b)) {
                best = b;
                best_node = child.get();
            }
        }
        // Pruning starts once a complete combination exists. With a best of 25, an open node
        // bounded at 24 is dropped with all the combinations below it.
        if (best != HOLMA_UNSET_SLACK) prune_bad_paths(open, best);
    }
    // This search sets the first score only; the sum of slacks plays no part in its choice.
    group->current_best_score1_wc_slack = best;
    // Walks from the winning leaf up to the root, which carries no element and is passed over.
    // Without a winner the loop does not run and the initial settings stand.
    for (const OPTIMIZATION_ELEMENT_SETTING_NODE* n = best_node; n != nullptr; n = n->parent)
        if (n->opt_element != nullptr) n->opt_element->current_best_setting = n->setting;
}

// Raises the chosen setting of kind 14 from 0 to 1 on family 50. Done after the search, so the
// score does not include it, but before the write and the final slack move, which both use the
// raised value.
void HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_enforce_restrictions(OPTIMIZATION_GROUP* group)
{
    if (m_family != 50) return;
    for (OPTIMIZATION_ELEMENT* element : group->optimization_elements)
        if (element->kind == 14 && element->current_best_setting == 0) element->current_best_setting = 1;
}

// Kinds 12 and 13 are stored through the LOF interface, and are left unwritten when there is none;
// other kinds go through set_delay_chain.
void HOLMA_AUTO_DELAY_CHAIN_OP::write_setting(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, int value)
{
    if (kind == 12 || kind == 13) {
        if (m_lof_interface != nullptr) m_lof_interface->set_uint_data(atom, kind, static_cast<std::uint32_t>(value));
        return;
    }
    set_delay_chain(atom, kind, static_cast<unsigned>(value));
}

// Writes a setting and copies it to the kinds that follow it: kind 152 at 5 also puts 5 into 298
// when no_t9_oe is true. A false flag means the group has its own element for that follower, whose
// setting the copy would overwrite.
void HOLMA_AUTO_DELAY_CHAIN_OP::write_setting_with_followers(KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind, int value,
                                                             bool no_t9_oe, bool no_t10_oe)
{
    write_setting(atom, kind, value);
    if (kind == 301) write_setting(atom, static_cast<LOF_UINT_DATA_ENUM>(303), value);
    if (kind == 152 && no_t9_oe) write_setting(atom, static_cast<LOF_UINT_DATA_ENUM>(298), value);
    if (kind == 153 && no_t10_oe) write_setting(atom, static_cast<LOF_UINT_DATA_ENUM>(299), value);
}

// Writes the winners to the atoms. Elements that reuse does not allow to change, that the user has
// set, or that sit on a PLL-compensated pin are passed over, the last with a message.
void HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_group_assign_optimized_settings(OPTIMIZATION_GROUP* group)
{
    bool no_t9_oe = true;
    bool no_t10_oe = true;
    for (const OPTIMIZATION_ELEMENT* element : group->optimization_elements) {
        if (element->kind == 299) {
            no_t10_oe = false;
            break;
        }
        if (element->kind == 298) {
            no_t9_oe = false;
            break;
        }
    }
    if ((m_family == 56 || m_family == 9) && !no_t9_oe) HOLMA_INTERNAL_ERROR("io_has_no_t9_output_enable_path", ADR_SOURCE);
    if ((m_family == 8 || m_family == 12 || m_family == 19) && !no_t10_oe)
        HOLMA_INTERNAL_ERROR("io_has_no_t10_output_enable_path", ADR_SOURCE);

    GANDE_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
    for (OPTIMIZATION_ELEMENT* element : group->optimization_elements) {
        KRB_ATOM_NODE* atom = element->atom;
        const LOF_UINT_DATA_ENUM kind = element->kind;
        const int best = element->current_best_setting;
        if (reuse != nullptr && !reuse->allowed_to_optimize_delay_chain(atom)) continue;
        if (!VOSK_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(kind) && has_user_option(atom, kind)) continue;
        if (skip_pin_due_to_pll(atom, kind)) {
            // A negative worst slack selects the conflict message. The unset mark is excluded
            // because it is not a measured slack.
            const bool negative = (element->wc_slack[0] != HOLMA_UNSET_SLACK && element->wc_slack[0] < 0) ||
                                  (element->wc_slack[1] != HOLMA_UNSET_SLACK && element->wc_slack[1] < 0);
            MSG_POST* msg = negative
                                ? holma_msg_auto_delay_chain_find_conflict_requirements_on_pll_compensated_pin(adr_name(atom))
                                : holma_msg_auto_delay_chain_cant_optimize_io_timing_on_pll_compensated_pin(adr_name(atom));
            if (msg != nullptr) m_msgr->add_msg(msg, atom, nullptr);
            continue;
        }
        write_setting_with_followers(atom, kind, best, no_t9_oe, no_t10_oe);
        // A DQS atom shares its setting with its delay chain partner and with the I/O atom found
        // through the clock edge, so both receive the same value and followers.
        if (element->optimization_element_group_type != HOLMA_OPT_ELEMENT_PLL_DELAY_CHAIN &&
            m_hep_delay_chain_util->is_dqs(atom)) {
            if (m_hep_atom_io_util != nullptr)
                if (KRB_ATOM_NODE* paired = m_hep_atom_io_util->get_delay_chain_partner(atom))
                    write_setting_with_followers(paired, kind, best, no_t9_oe, no_t10_oe);
            if (!element->neg_edges.empty()) {
                // The first negative edge alone is used to find the clock edge, and the lookup is
                // made just for the pin-to-core and core-to-pin types.
                ROZ_EDGE* edge = get_edge_of(element->neg_edges.front());
                const auto group_type = element->optimization_element_group_type;
                ROZ_EDGE* clock = nullptr;
                if (edge != nullptr && (group_type == HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN ||
                                        group_type == HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN))
                    clock = muv_get_accessories()->find_clock_edge_of_io_edge(
                        edge, group_type == HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, true);
                KRB_ATOM_NODE* other = clock != nullptr ? m_delay_chain_op->get_io_atom(clock, kind) : nullptr;
                // The lookup may lead back to this same atom, which has already been written.
                if (other != nullptr && other->get_id() != atom->get_id())
                    write_setting_with_followers(other, kind, best, no_t9_oe, no_t10_oe);
            }
        }
        // Kept outside the follower helper, so the copy to 296 reaches this atom but not its DQS
        // partner.
        if (m_family == 50 && kind == 294) write_setting(atom, static_cast<LOF_UINT_DATA_ENUM>(296), best);
    }
}

// A compensated pin is skipped unless PLL support is on. For kind 15 the partner counts as well,
// so a compensated partner is enough to skip the atom. Without the atom I/O utility nothing is
// skipped.
bool HOLMA_AUTO_DELAY_CHAIN_OP::skip_pin_due_to_pll(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM kind) const
{
    if (m_pll_auto_delay_chain_support || m_hep_atom_io_util == nullptr) return false;
    if (m_hep_atom_io_util->is_pll_compensated(atom)) return true;
    if (kind == 15) {
        const KRB_ATOM_NODE* paired = m_hep_atom_io_util->get_delay_chain_partner(atom);
        return paired != nullptr && m_hep_atom_io_util->is_pll_compensated(paired);
    }
    return false;
}

// Clears holders before what they point to: lookup maps, then DQ/DQS groups, the groups they refer
// to, the elements, and last the slack records. Keep this order so that no remaining container
// points to released records.
void HOLMA_AUTO_DELAY_CHAIN_OP::process_optimization_cleanup()
{
    m_dq_dqs_optimization_group_map.clear();
    m_optimization_element_map.clear();
    m_optimization_group_map.clear();
    m_oe_offset_atoms.clear();
    m_unconstrained_oe_offset_atoms.clear();
    m_dq_dqs_optimization_groups.clear();
    m_optimization_groups.clear();
    m_optimization_elements.clear();
    m_slack_infos.clear();
}
