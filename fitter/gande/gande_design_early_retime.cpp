// GANDE_DESIGN after early retiming: the atoms the retimer made join the
// table, bypassed registers go or come back, duplicate new registers merge
// and new inverters are absorbed into their neighbours.
#include "fitter/gande/gande_design.h"

#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_debug.h"
#include "fitter/gande/gande_dff_dupe_remover.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msg.h"
#include "fitter/gande/gande_msgr.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_hep/hep_atom_dumper.h"
#include "db_hep/hep_atom_util.h"
#include "db_hep/hep_lcell_util.h"
#include "db_hep/hep_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_luz/luz_atom_mod.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_path.h"
#include "kfm_gen/gen_profiler.h"
#include "koj_lof/lof_interface.h"
#include "vlg_molp/molp_place_block.h"
#include "vlg_molp/molp_place_info.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* GANDE_EARLY_RETIME_SOURCE = "fitter/gande/gande_design_netlist_routines";
// Bound on the loads whose inputs may be inverted to absorb one inverter: 20 loads are still
// accepted, 21 are refused.
constexpr int MAX_INVERTED_LOADS = 20;

bool post_clean_up_dumps_on()
{
    static const bool on = cfg_is_on("nub_post_clean_up_dump_atom_netlists", false);
    return on;
}

// The loads of an output, taken before any of them moves.
std::vector<KRB_ATOM_ITERM*> loads_of(const KRB_ATOM_OTERM* oterm, KRB_TRAVERSE traverse)
{
    // Moving a load changes the fan-out it came from, so callers need a list of their own. A null
    // output gives an empty list, and move_loads then does nothing.
    std::vector<KRB_ATOM_ITERM*> loads;
    if (oterm != nullptr)
        for (KRB_ATOM_ITERM* load : oterm->fanout(traverse)) loads.push_back(load);
    return loads;
}

void move_loads(LUZ_ATOM_MOD_UTILITY* amu, const std::vector<KRB_ATOM_ITERM*>& loads, KRB_ATOM_OTERM* source)
{
    for (KRB_ATOM_ITERM* load : loads) amu->change_source(load, source, 0);
}

// Registers met walking back from the data input through data inputs; the
// walk ends at a non-register, at the register itself and at a register it
// met before (a loop that does not pass the start).
int pipeline_depth(const KRB_ATOM_NODE* ff)
{
    // Starting with ff in the set ends a loop through ff itself, and a failed insert ends any
    // other loop. A register fed by r1, which is fed by r2, which is fed by logic, has depth 2;
    // one fed directly by logic has depth 0.
    std::unordered_set<const KRB_ATOM_NODE*> seen{ff};
    int depth = 0;
    const KRB_ATOM_NODE* at = ff;
    for (;;) {
        const KRB_ATOM_ITERM* data = at->get_input_term_by_type(DB_DATA_IN);
        const KRB_ATOM_OTERM* source = data != nullptr ? data->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
        const KRB_ATOM_NODE* driver = source != nullptr ? source->get_node() : nullptr;
        if (driver == nullptr || !driver->is_ff() || !seen.insert(driver).second) return depth;
        ++depth;
        at = driver;
    }
}

} // namespace

// The extension brings its own leading dot. Without a compiler facade the project part is empty
// and the file name is the extension alone.
void GANDE_DESIGN::dump_early_retime_netlist(const char* extension) const
{
    CMP_FACADE* cmp = m_env->get_cmp();
    const std::string project = cmp != nullptr ? cmp->get_project_name() : std::string();
    HEP_ATOM_DUMPER(m_env->get_chip_db_entry()).dump_current_atom_netlist(FIO_PATH(project + extension), true);
}

// The order matters: atoms missing from the table are inserted first, because the later steps edit
// through the utility, which reports into that table. Bypassed registers are settled next, then
// duplicates are merged, power-up is fixed and inverters are absorbed. These clean-ups, and the
// reset of the new-atom list, are skipped if run_clean_ups is false or
// early_retimer_skip_resynthesis_steps is on.
void GANDE_DESIGN::update_atom_info_for_early_retime(bool run_clean_ups)
{
    GEN_PROFILER bin("GANDE", "GANDE_update_atom_info_for_early_retime");
    std::unique_ptr<LUZ_ATOM_MOD_UTILITY> amu(m_env->create_atom_mod_utility_for_algorithm(7, nullptr));
    if (amu == nullptr) GANDE_INTERNAL_ERROR("amu", GANDE_EARLY_RETIME_SOURCE);
    // The design's table follows every edit of the utility.
    amu->set_report_changes(true);
    const MOLP_PLACE_INFO* place_info = m_env->get_device() != nullptr ? m_env->get_device()->get_place_info() : nullptr;
    if (place_info == nullptr) GANDE_INTERNAL_ERROR("place_info", GANDE_EARLY_RETIME_SOURCE);

    // Both lists are filled before anything is edited, so that no atom is inserted, removed or
    // reconnected while the netlist is being walked. One register can be in both lists.
    std::vector<KRB_ATOM_NODE*> unregistered;
    std::vector<KRB_ATOM_NODE*> bypassed;
    if (KRB_ATOM_NETLIST* netlist = m_env->get_atom_netlist()) {
        for (KRB_ATOM_NODE* atom : netlist->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
            const int id = atom->get_id();
            if (id < 0 || id >= static_cast<int>(m_atom_information_vector.size()) ||
                m_atom_information_vector[id] == nullptr)
                unregistered.push_back(atom);
            if (atom->is_ff() && HEP_UTPL_UTIL::is_ff_bypassed(atom)) bypassed.push_back(atom);
        }
    }
    for (KRB_ATOM_NODE* atom : unregistered) insert_atom(atom, true);

    int swept = 0, resurrected = 0;
    for (KRB_ATOM_NODE* ff : bypassed) {
        // Sweeping is considered only for a register that could not be brought back. One that
        // fails both tests stays as it is and is in neither count: of 10 bypassed registers, 3
        // resurrected and 5 swept leave 2.
        if (resurrect_bypassed_ff(ff, amu.get())) {
            ++resurrected;
        } else if (bypassed_ff_may_be_swept(ff, place_info)) {
            sweep_bypassed_ff(ff, amu.get());
            ++swept;
        }
    }
    // The removals are finished once for the whole batch, before a dump or clean-up looks at the
    // netlist.
    if (swept > 0) amu->finish_removals();
    gande_debug_printf("Early Retimer.  Swept %d Bypass FF away and Resurrected %d out of %d bypass.", swept,
                       resurrected, static_cast<int>(bypassed.size()));
    const bool dumps = post_clean_up_dumps_on();
    if (dumps) dump_early_retime_netlist(".early_retimer_after_bypass_processing");

    if (!cfg_is_on("early_retimer_skip_resynthesis_steps", false) && run_clean_ups) {
        clean_duplicated_new_ffs(amu.get());
        if (dumps) dump_early_retime_netlist(".early_retimer_after_dup");
        // In rewind mode only the merging of duplicates runs, but the list of new atoms is still
        // reset below.
        if (!cfg_is_on("early_retimer_rewind_fv_mode", false)) {
            fix_power_up_of_lab_ffs(amu.get());
            if (dumps) dump_early_retime_netlist(".early_retimer_after_power_up");
            absorb_new_inverters(amu.get());
            if (dumps) dump_early_retime_netlist(".early_retimer_after_absorb_inv");
        }
        reset_new_atom_list();
    }
    if (cfg_is_on("nub_dump_atom_netlists", false) || dumps) dump_early_retime_netlist(".early_retimer_cleanup");
}

void GANDE_DESIGN::clean_duplicated_new_ffs(LUZ_ATOM_MOD_UTILITY* amu)
{
    GEN_PROFILER bin("GANDE", "Register Merge Early Retimer");
    int merges = 0;
    if (cfg_is_on("gande_new_dff_dupe_removal", true)) {
        gande_debug_printf("Using new dupe removal algorithm");
        GANDE_DFF_DUPE_REMOVER remover(amu, lof_current_interface(), m_env->get_atom_netlist(), m_new_atom_list,
                                       cfg_get_int_value("gande_new_dupe_removal_pipeline_depth", 0));
        merges = remover.run();
    } else {
        // Merging looks only among registers that share a source, so the early pipeline stages
        // must go first. If a1 feeds a2 and b1 feeds b2, with a1 and b1 on one net, a2 and b2
        // become candidates only once a1 and b1 are merged. Equal depths are ordered by id, which
        // keeps the result repeatable.
        std::vector<std::pair<int, KRB_ATOM_NODE*>> ordered;
        for (KRB_ATOM_NODE* atom : m_new_atom_list)
            if (atom->is_ff()) ordered.emplace_back(pipeline_depth(atom), atom);
        std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second->get_id() < b.second->get_id();
        });
        std::unordered_set<const KRB_ATOM_NODE*> merged;
        for (const auto& [depth, ff] : ordered) {
            if (merged.count(ff) != 0) continue;
            if (merge_ff_with_equivalent_ff(ff, amu)) {
                merged.insert(ff);
                ++merges;
            }
        }
        // The steps that follow still walk this list and dereference its atoms, so merged
        // registers must leave it.
        std::erase_if(m_new_atom_list, [&merged](const KRB_ATOM_NODE* atom) { return merged.count(atom) != 0; });
    }
    gande_debug_printf("Early Retimer.  Performed %d additional merges post cleanup.", merges);
}

// Candidates are the other registers loading the net that drives the data input of ff, new or not.
// Whether a pair really is equivalent is left to merge_atoms, and the first success ends the
// search. A data input without a source gives false.
bool GANDE_DESIGN::merge_ff_with_equivalent_ff(KRB_ATOM_NODE* ff, LUZ_ATOM_MOD_UTILITY* amu)
{
    const KRB_ATOM_ITERM* data = ff->get_input_term_by_type(DB_DATA_IN);
    const KRB_ATOM_OTERM* source = data != nullptr ? data->get_source(KRB_TRAVERSE::HIERARCHICAL) : nullptr;
    if (source == nullptr) return false;
    // One register can load the net through several inputs, hence the test for repeats. The list
    // is complete before the first merge, since a merge may change the fan-out.
    std::vector<KRB_ATOM_NODE*> others;
    for (const KRB_ATOM_ITERM* load : source->fanout(KRB_TRAVERSE::HIERARCHICAL)) {
        KRB_ATOM_NODE* other = load->get_node();
        if (other != nullptr && other != ff && other->is_ff() &&
            std::find(others.begin(), others.end(), other) == others.end())
            others.push_back(other);
    }
    for (KRB_ATOM_NODE* other : others)
        if (amu->merge_atoms(ff, other, true)) return true;
    return false;
}

// Works in two passes. The first gathers the loads of inverters with a common source on one of
// them; the second absorbs wires and inverters. Inverters emptied by the first pass have no
// fan-out, so the second removes them without having to invert anything, and counts them as
// absorbed too.
void GANDE_DESIGN::absorb_new_inverters(LUZ_ATOM_MOD_UTILITY* amu)
{
    GEN_PROFILER bin("GANDE", "Inverter Absorbtion Early Retimer");
    std::vector<KRB_ATOM_NODE*> combs;
    for (KRB_ATOM_NODE* atom : m_new_atom_list)
        if (atom->is_lcell_comb()) combs.push_back(atom);

    std::unordered_map<const KRB_ATOM_OTERM*, KRB_ATOM_NODE*> first_inverter;
    int merged = 0;
    for (KRB_ATOM_NODE* comb : combs) {
        const KRB_ATOM_ITERM* input = HEP_LCELL_UTIL::get_inverter_lut_iterm(comb);
        if (input == nullptr) continue;
        // The first inverter seen on a source is kept and later ones hand it their loads. With A,
        // B and C on one net, B and C are emptied and merged becomes 2.
        auto [at, added] = first_inverter.try_emplace(input->get_source(KRB_TRAVERSE::LOCAL), comb);
        if (added) continue;
        KRB_ATOM_OTERM* out = comb->get_output_term_by_type(DB_COMB_OUT);
        KRB_ATOM_OTERM* kept = at->second->get_output_term_by_type(DB_COMB_OUT);
        if (out == nullptr || kept == nullptr) continue;
        move_loads(amu, loads_of(out, KRB_TRAVERSE::LOCAL), kept);
        ++merged;
    }
    gande_debug_printf("Early Retimer.  Merged %d inverter atoms", merged);

    GANDE_ATOM_MOD_DRC* checker = m_env->get_atom_mod_drc();
    int absorbed = 0;
    for (KRB_ATOM_NODE* comb : combs)
        if (absorb_inverter_atom_if_possible(comb, amu, checker)) ++absorbed;
    gande_debug_printf("Early Retimer.  Absorbed %d inverters post cleanup.", absorbed);
}

// Removes a LUT that only passes on or inverts its input by connecting its loads to the source of
// that input. A wire needs nothing more; the inversion of an inverter must first be taken over by
// its driver or its loads, or the LUT stays and the result is false.
bool GANDE_DESIGN::absorb_inverter_atom_if_possible(KRB_ATOM_NODE* comb, LUZ_ATOM_MOD_UTILITY* amu,
                                                    GANDE_ATOM_MOD_DRC* checker)
{
    if (comb == nullptr || !comb->is_lcell_comb()) GANDE_INTERNAL_ERROR("comb->is_lcell_comb()", GANDE_EARLY_RETIME_SOURCE);
    KRB_ATOM_ITERM* input = HEP_LCELL_UTIL::get_wire_lut_iterm(comb);
    KRB_ATOM_OTERM* out = comb->get_output_term_by_type(DB_COMB_OUT);
    if (input == nullptr) {
        input = HEP_LCELL_UTIL::get_inverter_lut_iterm(comb);
        if (input == nullptr) return false;
        // Without fan-out nothing uses the inverted value, so the LUT can go although nobody takes
        // over the inversion.
        if (out != nullptr && out->has_fanout(KRB_TRAVERSE::HIERARCHICAL) &&
            !try_invert_inputs_and_outputs_of_comb(comb, amu, checker))
            return false;
    }
    KRB_ATOM_OTERM* source = input->get_source(KRB_TRAVERSE::HIERARCHICAL);
    move_loads(amu, loads_of(out, KRB_TRAVERSE::HIERARCHICAL), source);
    amu->remove_atom(comb, 0);
    return true;
}

// Tries the driver first, then the loads. After true the inversion sits on one of the two sides,
// and the caller must bypass comb, or the signal would be inverted twice. The terminals are edited
// directly and not through the utility, so each changed atom is reported to the environment here.
bool GANDE_DESIGN::try_invert_inputs_and_outputs_of_comb(KRB_ATOM_NODE* comb, LUZ_ATOM_MOD_UTILITY*,
                                                         GANDE_ATOM_MOD_DRC* checker)
{
    const KRB_ATOM_ITERM* input = HEP_LCELL_UTIL::get_inverter_lut_iterm(comb);
    if (input == nullptr) return false;
    KRB_ATOM_OTERM* out = comb->get_output_term_by_type(DB_COMB_OUT);
    KRB_ATOM_OTERM* driver_oterm = input->get_source(KRB_TRAVERSE::HIERARCHICAL);
    if (out == nullptr || driver_oterm == nullptr || driver_oterm == out) return false;
    KRB_ATOM_NODE* driver = driver_oterm->get_node();
    // The driver may be inverted only if this inverter is its sole load, because any other load
    // would then see the wrong polarity.
    if (driver != nullptr && checker->atom_mod_allowed_for_operation(driver->get_id(), LUZ_ATOM_MOD_OP_INVERT) &&
        driver->is_lcell_comb() && driver_oterm->has_fanout_exactly(1, KRB_TRAVERSE::HIERARCHICAL) &&
        HEP_LCELL_UTIL::oterm_inversion_may_be_absorbed_by_lut(driver_oterm)) {
        if (driver_oterm->is_inverted()) GANDE_INTERNAL_ERROR("!driver_oterm->is_inverted()", GANDE_EARLY_RETIME_SOURCE);
        driver_oterm->set_invert();
        HEP_LCELL_UTIL::process_inverted_lut_output(driver);
        m_env->indicate_that_atom_netlist_is_modified(driver->get_id(), false);
        return true;
    }
    if (out->has_fanout_greater_than(MAX_INVERTED_LOADS, KRB_TRAVERSE::HIERARCHICAL)) return false;
    const std::vector<KRB_ATOM_ITERM*> loads = loads_of(out, KRB_TRAVERSE::HIERARCHICAL);
    // All loads are tested before the first is touched, so one refusal returns false with the
    // netlist unchanged instead of leaving some inputs inverted.
    for (const KRB_ATOM_ITERM* load : loads) {
        const KRB_ATOM_NODE* atom = load->get_node();
        if (atom == nullptr || !atom->is_lcell_comb() || !HEP_LCELL_UTIL::iterm_inversion_may_be_absorbed_by_lut(load) ||
            !checker->atom_mod_allowed_for_operation(atom->get_id(), LUZ_ATOM_MOD_OP_INVERT))
            return false;
    }
    for (KRB_ATOM_ITERM* load : loads) {
        if (load->is_inverted()) GANDE_INTERNAL_ERROR("!cur_iterm->is_inverted()", GANDE_EARLY_RETIME_SOURCE);
        load->set_invert();
        HEP_LCELL_UTIL::process_inverted_lut_inputs(load->get_node());
        m_env->indicate_that_atom_netlist_is_modified(load->get_node()->get_id(), false);
    }
    return true;
}

// Hands the merged atom's constraint from the given source to the kept atom, then reports a
// conflict between the two or a region that was lost. For CONSTRAINT_SOURCE_5 the hand-over is all
// that happens.
void GANDE_DESIGN::update_info_for_merging_atom(int merged_atom_id, int kept_atom_id, int source)
{
    if (is_switch_on(NETLIST_CHANGE_DEBUG))
        gande_debug_printf("merging atoms %s and %s", get_atom_debug_name(kept_atom_id).c_str(),
                           get_atom_debug_name(merged_atom_id).c_str());
    const BOXAL_LOCATION_CONSTRAINT merged = get_atom_location_constraint(merged_atom_id);
    if (merged.has_any_constraint(source)) add_atom_location_constraint(kept_atom_id, merged, source);
    if (source == CONSTRAINT_SOURCE_5) return;
    // The combination is tried on a local copy, which serves the compatibility check and the
    // messages and is not written back.
    BOXAL_LOCATION_CONSTRAINT copy = get_atom_location_constraint(kept_atom_id);
    const int merged_region = merged.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
    const int former_region = copy.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
    KRB_ATOM_NODE* merged_atom = get_krb_atom_node(merged_atom_id);
    if (!copy.check_constraint(merged, source, nullptr)) {
        GANDE_MSGR msgr(m_env);
        msgr.add_msg(msg_EGANDE_GANDE_LOCATION_ASSIGNMENT_CANNOT_BE_ADDED_TO_ATOM(
                         merged.get_descriptive_location_string(), get_atom_name(merged_atom_id),
                         copy.get_descriptive_location_string()),
                     merged_atom, nullptr);
        msgr.post();
        if (!is_switch_on(ALWAYS_ENFORCE_COMPATIBLE_LOCATION_CONSTRAINTS)) return;
    }
    copy.add_constraint(merged, source);
    const int new_region = copy.get_floating_constraint(CONSTRAINT_SOURCE_ASSIGNMENT_CHECKING).region_id;
    // Reports a region of the merged atom that the combination did not take over. With merged
    // region 7 and former region 3, a result of 3 or -1 is reported; a result of 7 is not, nor is
    // a third region such as 9.
    if (merged_region != -1 && merged_region != new_region && (new_region == -1 || new_region == former_region))
        post_atom_zrg_removed_for_new_constraint_msg(merged_atom, merged_region, BOXAL_LOCATION_CONSTRAINT(), source);
}
