// The optimiser's run: tables, the timing facade, the I/O edges, the model,
// the slacks of every corner, the core-to-pin and pin-to-core searches and
// the incremental update of the timing netlist for the atoms that changed.
#include "fitter/holma/holma_auto_delay_chain_op.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_atom/krb_atom_node.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_msgr.h"
#include "fitter/gande/gande_muv_utility.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_fio/fio_atomic_file.h"
#include "kfm_gen/gen_profile_bins.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_stopwatch.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"

#include <cstdio>

namespace {

constexpr const char* ADN_SOURCE = "fitter/holma/holma_auto_delay_chain_op";
constexpr const char* ADC_RUN_BIN = "Auto Delay Chain";
constexpr dat_timing_models ADC_SLOW_THEN_FAST = static_cast<dat_timing_models>(5);

// Built on first use and kept for the life of the process, like the two stopwatches after it. All
// optimiser objects share them, so the seconds that work_new prints from them add up over every
// run since the last reset, unlike the run stopwatch, which is local to one call.
GEN_STOPWATCH& adc_processing_stopwatch()
{
    static GEN_STOPWATCH s(true, 7);
    return s;
}
GEN_STOPWATCH& adc_timing_analysis_stopwatch()
{
    static GEN_STOPWATCH s(true, 7);
    return s;
}
GEN_STOPWATCH& adc_annotation_stopwatch()
{
    static GEN_STOPWATCH s(true, 7);
    return s;
}

// Runs a stopwatch around a scope.
class ADC_RUNNING {
public:
    // Starting in the constructor and stopping in the destructor means that leaving the scope
    // early still stops the watch. Copying is deleted because a copy would stop the same watch a
    // second time when it is destroyed.
    explicit ADC_RUNNING(GEN_STOPWATCH& s) : m_s(s) { m_s.start(); }
    ~ADC_RUNNING() { m_s.stop(); }
    ADC_RUNNING(const ADC_RUNNING&) = delete;
    ADC_RUNNING& operator=(const ADC_RUNNING&) = delete;

private:
    // Held by reference and not owned, so the stopwatch must outlive the scope; the function-local
    // statics passed in this file do.
    GEN_STOPWATCH& m_s;
};

// The cast drops the fraction, so 2.9 seconds is printed as 2.
int adc_seconds_of(const GEN_STOPWATCH& s) { return static_cast<int>(s.elapsed()); }

// The debug line of a corner's analysis for a group type: setup or hold.
void adc_print_corner_line(bool hold, int group, HEP_TIMING_MODEL corner, const GEN_STOPWATCH& watch)
{
    const char* name = HEP_DELAY_CHAIN_UTIL::get_timing_mondel_type_string(corner);
    const int sec = adc_seconds_of(watch);
    // Group type and slack kind are packed into one number: even cases are setup, odd cases are
    // hold. Group 1 with hold gives 1 * 2 + 1 = 3, the Core-to-Pin TH line. A group type outside 0
    // to 3 prints nothing.
    switch (group * 2 + (hold ? 1 : 0)) {
    case 0: holma_debug_printf("AUTO DELAY CHAIN: call TVZ for Pin-to-Core edges, TSU slack, %s Corner... %d sec", name, sec); break;
    case 1: holma_debug_printf("AUTO DELAY CHAIN: call TVZ for Pin-to-Core edges, TH slack, %s Corner... %d sec", name, sec); break;
    case 2: holma_debug_printf("AUTO DELAY CHAIN: call TVZ for Core-to-Pin edges, TSU slack, %s Corner... %d sec", name, sec); break;
    case 3: holma_debug_printf("AUTO DELAY CHAIN: call TVZ for Core-to-Pin edges, TH slack, %s Corner... %d sec", name, sec); break;
    case 4: holma_debug_printf("AUTO DELAY CHAIN: call STA for PLL edges, TSU slack, %s Corner... %d sec", name, sec); break;
    case 5: holma_debug_printf("AUTO DELAY CHAIN: call STA for PLL edges, TH slack, %s Corner... %d sec", name, sec); break;
    case 6: holma_debug_printf("AUTO DELAY CHAIN: call STA for PLL phase edges, TSU slack, %s Corner... %d sec", name, sec); break;
    case 7: holma_debug_printf("AUTO DELAY CHAIN: call STA for PLL phase edges, TH slack, %s Corner... %d sec", name, sec); break;
    default: break;
    }
}

GANDE_MUV_UTILITY* adc_create_facade(GANDE_ENV* env, MUV_ACCESSORIES::INVOKE_MODE mode, bool flag)
{
    GANDE_MUV_UTILITY* facade = env->get_muv_utility_or_create_if_necessary(
        GANDE_ENV::MUST_REFLECT_NETLIST, mode, ADC_SLOW_THEN_FAST, flag, false, true, false, nullptr, false, false);
    // Callers use the returned pointer without a check of their own, so a missing facade is
    // reported here as an internal error.
    if (facade == nullptr) HOLMA_INTERNAL_ERROR("muv_utility != NULL", ADN_SOURCE);
    return facade;
}

} // namespace

void holma_reset_auto_delay_chain_stopwatches_for_test()
{
    adc_processing_stopwatch().reset();
    adc_timing_analysis_stopwatch().reset();
    adc_annotation_stopwatch().reset();
}

// Prepares the tables and the timing facade, collects the I/O edges, builds the model, stores
// slacks for each corner, then searches core-to-pin groups before pin-to-core groups, with an
// incremental netlist update after each search that left tainted atoms. A search that returns
// false does not stop the run; it only affects the result. When the optimiser is disabled or there
// are no I/O edges, the result is true.
bool HOLMA_AUTO_DELAY_CHAIN_OP::work_new()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", ADC_RUN_BIN, 2147483647, nullptr);
    bool result = true;
    // On by default. It selects how stale timing is dealt with below: either only the analysis
    // nodes are reset, or the whole atom netlist is marked as modified. It is also handed on to
    // the edge collection.
    const bool filter = cfg_is_on("holma_auto_delay_chain_uses_ia2t_and_sta_filter", true);
    GEN_STOPWATCH run(false, 7);
    run.start();
    if (!m_enabled) {
        holma_debug_printf("AUTO DELAY CHAIN: turned OFF by user");
    } else {
        // A loop that runs once, so that the no-edges case can break out and still reach the final
        // stop, the optional time file and the closing of the profile bin. A return from inside
        // would leave that bin open.
        do {
            if (m_verbose) {
                if (std::FILE* f = fio_fopen_atomically("holma_auto_dc.out", false)) {
                    std::fputs("\n", f);
                    std::fclose(f);
                }
            }
            {
                ADC_RUNNING r(adc_processing_stopwatch());
                init_gou_cell_delays();
                build_auto_delay_chain_vec_new();
            }
            // The compile's "skip place and route" mark stands for the
            // facade's flag byte: a normal fit times the post-fit netlist.
            CMP_FACADE* cmp = m_env->get_cmp();
            const bool flag_byte = cmp != nullptr && cmp->get_skip_place_and_route();
            const MUV_ACCESSORIES::INVOKE_MODE mode = flag_byte ? MUV_ACCESSORIES::POST_SYNTHESIS : MUV_ACCESSORIES::POST_FITTING;
            // Incremental timing is requested only for a normal fit whose compile facade asks for
            // it. Without a compile facade both flags are false, which gives POST_FITTING with no
            // incremental timing; with place and route skipped it is POST_SYNTHESIS, again without
            // it.
            const bool query = !flag_byte && cmp != nullptr && cmp->use_incremental_timing();
            GANDE_MUV_UTILITY* facade = nullptr;
            MUV_ACCESSORIES* accessories = nullptr;
            {
                GEN_STOPWATCH created(false, 7);
                created.start();
                ADC_RUNNING r(adc_timing_analysis_stopwatch());
                // This has to come before the facade is requested, since the request asks for one
                // that reflects the netlist as it stands at that moment.
                if (!filter) m_env->indicate_that_atom_netlist_is_modified();
                facade = adc_create_facade(m_env, mode, query);
                accessories = muv_get_accessories();
                if (filter) accessories->reset_analysis_nodes();
                created.stop();
                holma_debug_printf("AUTO DELAY CHAIN: Created MUV UTILITY... %d sec", adc_seconds_of(created));
            }
            facade->perform_timing_analysis(false);
            {
                ADC_RUNNING r(adc_processing_stopwatch());
                m_delay_chain_op->init_roz_edges_for_processing_new(accessories, filter);
                if (m_set_pll_delay_chains || m_set_pll_phase_shift)
                    m_delay_chain_op->init_pll_roz_edges_for_processing(accessories, filter);
            }
            // PLL edges alone do not keep the run going, because only the core-to-pin and
            // pin-to-core groups are searched below. The edges registered for processing are
            // cleared here because the break skips the clean-up at the end of the loop body.
            if (m_delay_chain_op->get_pin_to_core_edges()->empty() && m_delay_chain_op->get_core_to_pin_edges()->empty()) {
                accessories->clear_edges_to_process();
                break;
            }
            // The order matters: groups are made out of the elements, and the high-fanout step
            // marks groups that already exist. The slack records must also be in place before the
            // corner loop, which only fills in existing records.
            build_optimization_elements();
            build_optimization_groups();
            identify_pin_to_core_optimization_groups_with_high_fanout_pins();
            if (m_verbose) dump_optimization_info();
            if (m_verbose_optimizations) {
                if (std::FILE* f = fio_fopen_atomically("holma_optimization_timing_info_for_opt_element.out", false))
                    std::fclose(f);
            }
            // The index c is also the column in which each record stores its slack. Each pass
            // collects one group type, so records of the other type are left alone until their own
            // pass.
            for (int c = 0; c < m_num_timing_corners; ++c) {
                holma_debug_printf("AUTO DELAY CHAIN: Collect pin to core edges");
                perform_timing_corner_analysis(m_timing_corners[c], c, facade, accessories, filter,
                                               HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN);
                holma_debug_printf("AUTO DELAY CHAIN: Collect core to pin edges");
                GEN_PROFILER profiler("HOLMA", "perform_timing_corner_analysis");
                GEN_STOPWATCH analysis(false, 7);
                {
                    ADC_RUNNING r(adc_timing_analysis_stopwatch());
                    analysis.start();
                    // The setup analysis runs again because, with hold timing on, the last
                    // analysis in the helper was the minimum one. Collection reads a single
                    // worst-case slack per edge, whatever analysis produced it, so the matching
                    // analysis must come directly before it.
                    facade->perform_timing_analysis(false);
                    analysis.stop();
                }
                adc_print_corner_line(false, 1, m_timing_corners[c], analysis);
                collect_slack_new(HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, 0, c);
                if (m_hold_time) {
                    facade->perform_min_timing_analysis();
                    adc_print_corner_line(true, 1, m_timing_corners[c], analysis);
                    collect_slack_new(HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, 1, c);
                }
            }
            holma_debug_printf("AUTO DELAY CHAIN: process core to pin edges (%d)", 0);
            char name[64];
            std::snprintf(name, sizeof name, "before_core_to_pin_%d", 0);
            if (m_verbose) dump_optimization_timing_info(name);
            {
                ADC_RUNNING r(adc_processing_stopwatch());
                if (!process_optimization_groups(HOLMA_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, true)) result = false;
            }
            std::snprintf(name, sizeof name, "after_core_to_pin_%d", 0);
            if (m_verbose) dump_optimization_timing_info(name);
            MUV_ATOM_NETLIST_TAINT_MANAGER* taints = muv_get_atom_netlist_taint_manager();
            // Without a tainted atom the timing netlist still matches the atoms, so the update is
            // skipped. The corner loop is not repeated after an update: the pin-to-core search
            // continues from the records already held, not from newly collected slacks.
            if (!taints->get_set_of_tainted_atom_ids().empty()) {
                {
                    ADC_RUNNING r(adc_annotation_stopwatch());
                    incrementally_update_tainted_atoms();
                }
                if (cmp != nullptr) cmp->notify_timing_annotated(true);
            }
            holma_debug_printf("AUTO DELAY CHAIN: process pin to core edges");
            if (m_verbose) dump_optimization_timing_info("before_pin_to_core");
            if (!process_optimization_groups(HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, true)) result = false;
            if (m_verbose) dump_optimization_timing_info("after_pin_to_core");
            // Read once and kept, because the update below finishes by declaring the netlist in
            // step with the atoms, while both the result and the need for that update depend on
            // the state before it.
            const bool tainted = !taints->get_set_of_tainted_atom_ids().empty();
            // If no atom is tainted at this point, there is nothing left to bring up to date and
            // the run reports success, even if a search returned false.
            if (!tainted) result = true;
            // Frees the slack records, elements and groups, so the searches and timing dumps that
            // read them must come earlier. The update that follows works from the tainted atoms
            // instead.
            process_optimization_cleanup();
            if (tainted) {
                {
                    ADC_RUNNING r(adc_timing_analysis_stopwatch());
                    incrementally_update_tainted_atoms();
                }
                if (cmp != nullptr) cmp->notify_timing_annotated(true);
            }
            m_msgr->post();
            run.stop();
            holma_debug_printf("AUTO DELAY CHAIN: finishes in %s", run.lap_text().c_str());
            holma_debug_printf("AUTO DELAY CHAIN: Seconds spent in delay chain processing: %s",
                               adc_processing_stopwatch().lap_text(7).c_str());
            holma_debug_printf("AUTO DELAY CHAIN: Seconds spent in delay annotation: %s",
                               adc_annotation_stopwatch().lap_text(7).c_str());
            holma_debug_printf("AUTO DELAY CHAIN: Seconds spent in timing analysis: %s",
                               adc_timing_analysis_stopwatch().lap_text(7).c_str());
            if (m_debug) dump_atoms();
            // When enabled, this test deletes the timing utility, so the local facade pointer must
            // not be used after this call.
            test_incremental_a2t();
            // Leaves the slow model annotated, the analysis nodes reset and no edges marked for
            // processing, so that later users of the shared accessories do not inherit this run's
            // state.
            GANDE_MUV_UTILITY::switch_annotated_timing_model(m_env, DAT_SLOW_MODEL);
            accessories->reset_analysis_nodes();
            accessories->clear_edges_to_process();
        } while (false);
    }
    // Needed for the disabled and no-edges paths, which never reach the stop inside the loop body.
    run.stop();
    if (cfg_is_on("holma_write_auto_delay_chain_time_file", false)) {
        if (std::FILE* f = fio_fopen_atomically("auto_delay_time", true)) {
            std::fprintf(f, "Time spent in AUTO DELAY CHAIN: %f", run.lap_time(6));
            std::fclose(f);
        }
    }
    GEN_PROFILE_BINS::close(ADC_RUN_BIN);
    return result;
}

// Runs the setup analysis and collects, then does the same with the minimum analysis when hold
// timing is on. The accessories and filter arguments are unused; the corner index chooses where
// the slacks are stored.
void HOLMA_AUTO_DELAY_CHAIN_OP::perform_timing_corner_analysis(HEP_TIMING_MODEL corner_kind, int corner,
                                                               GANDE_MUV_UTILITY* facade, MUV_ACCESSORIES*, bool,
                                                               HOLMA_OPT_ELEMENT_GROUP_TYPE group)
{
    const char* bin = "perform_timing_corner_analysis";
    GEN_PROFILE_BINS::open_with_tag("HOLMA", bin, 2147483647, nullptr);
    GEN_STOPWATCH analysis(false, 7);
    {
        ADC_RUNNING r(adc_timing_analysis_stopwatch());
        analysis.start();
        facade->perform_timing_analysis(false);
        analysis.stop();
    }
    // For a group type outside the known range the analyses still run, but nothing is printed or
    // collected.
    const bool known = group >= HOLMA_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN && group <= HOLMA_OPT_ELEMENT_PLL_PHASE_SHIFT;
    {
        ADC_RUNNING r(adc_processing_stopwatch());
        if (known) {
            adc_print_corner_line(false, group, corner_kind, analysis);
            collect_slack_new(group, 0, corner);
        }
    }
    if (m_hold_time) {
        facade->perform_min_timing_analysis();
        if (known) {
            adc_print_corner_line(true, group, corner_kind, analysis);
            collect_slack_new(group, 1, corner);
        }
    }
    GEN_PROFILE_BINS::close(bin);
}

// A record whose edge was deleted keeps the slacks it has.
void HOLMA_AUTO_DELAY_CHAIN_OP::collect_slack_new(HOLMA_OPT_ELEMENT_GROUP_TYPE group, int slack_kind, int corner)
{
    // Both values index the fixed-size slack array of every record, so anything outside it is
    // turned away before a write could land out of bounds.
    if (slack_kind < 0 || slack_kind > 1 || corner < 0 || corner >= HOLMA_ADC_MAX_CORNERS) return;
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "collect_slack_new", 2147483647, nullptr);
    for (const auto& record : m_slack_infos) {
        if (record->group_type != group) continue;
        const ROZ_EDGE* edge = get_edge_of(record.get());
        if (edge == nullptr) continue;
        const int slack = edge->get_wc_slack();
        // These two values are markers and not measured slacks. Storing one would let it take part
        // in the minimum below as if it were a real number.
        if (slack == HOLMA_NO_REQUIREMENT_SLACK || slack == HOLMA_UNSET_SLACK) continue;
        int& stored = record->slack[slack_kind][corner];
        // Keeps the worst slack seen for this kind and corner. From unset, readings of 120, 80 and
        // 150 store 120, then 80, and then leave 80. Collecting again can therefore lower a stored
        // value but never raise it.
        if (stored == HOLMA_UNSET_SLACK || stored > slack) stored = slack;
    }
    GEN_PROFILE_BINS::close("collect_slack_new");
}

void HOLMA_AUTO_DELAY_CHAIN_OP::incrementally_update_tainted_atoms()
{
    GEN_PROFILE_BINS::open_with_tag("HOLMA", "incrementally_update_tainted_atoms", 2147483647, nullptr);
    MUV_ATOM_NETLIST_TAINT_MANAGER* taints = muv_get_atom_netlist_taint_manager();
    std::vector<KRB_ATOM_NODE*> atoms;
    // Fills the list with the tainted atoms and those the expansion adds; both reannotation calls
    // below work on this same list.
    m_env->run_j4h4_and_expand_taint_list(taints, &atoms);
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    CMP_FACADE* cmp = m_env->get_cmp();
    // The delays of the changed atoms' edges are annotated anew by the
    // facade's incremental rebuild; the accessories then extend the view to
    // them, for the fast model first when both corners are timed.
    if (GANDE_MUV_UTILITY* facade = m_env->get_muv_utility_ptr())
        if (!taints->get_vec_of_tainted_atom_ids().empty()) facade->incremental_dat(true);
    if (m_multi_corner) accessories->reannotate_atoms_incrementally(atoms, cmp, true, 3, false, true);
    accessories->reannotate_atoms_incrementally(atoms, cmp, false, 3, false, true);
    // Comes last because it declares that the timing view matches the atom netlist, which holds
    // only once the rebuild and the reannotations are done.
    taints->indicate_muv_reflects_atom_netlist_exactly();
    GEN_PROFILE_BINS::close("incrementally_update_tainted_atoms");
}

// Writes two dumps of the fast-model netlist for comparison: one from a utility built with the
// fast model set, the other from a utility built with the slow model and then switched to fast.
// Nothing here compares them. It does nothing unless the test switch is on.
void HOLMA_AUTO_DELAY_CHAIN_OP::test_incremental_a2t()
{
    if (!m_test_incremental_a2t_updates) return;
    if (!m_multi_corner) HOLMA_INTERNAL_ERROR("Testing fitter ia2t requires fast corner optimization", ADN_SOURCE);
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    GANDE_MUV_UTILITY::switch_annotated_timing_model(m_env, DAT_FAST_MODEL);
    // The facade is obtained by a get-or-create call, so the old utility must be deleted first to
    // force a full build.
    m_env->delete_muv_utility_completely();
    GANDE_MUV_UTILITY* facade = adc_create_facade(m_env, MUV_ACCESSORIES::POST_SYNTHESIS, true);
    facade->perform_timing_analysis(false);
    if (const ROZ_NETLIST* netlist = accessories->get_timing_netlist()) netlist->dump_to_file("fast_build_fit");
    GANDE_MUV_UTILITY::switch_annotated_timing_model(m_env, DAT_SLOW_MODEL);
    m_env->delete_muv_utility_completely();
    facade = adc_create_facade(m_env, MUV_ACCESSORIES::POST_SYNTHESIS, true);
    facade->perform_timing_analysis(false);
    GANDE_MUV_UTILITY::switch_annotated_timing_model(m_env, DAT_FAST_MODEL);
    // The slow-model analysis has just used these nodes, so they are reset after the switch and
    // before the fast analysis whose netlist is dumped.
    accessories->reset_analysis_nodes();
    facade->perform_timing_analysis(false);
    if (const ROZ_NETLIST* netlist = accessories->get_timing_netlist()) netlist->dump_to_file("fast_ia2t_fit");
    // Returns to the slow model, the same one that work_new selects when this call comes back.
    GANDE_MUV_UTILITY::switch_annotated_timing_model(m_env, DAT_SLOW_MODEL);
    accessories->reset_analysis_nodes();
}
