// The timing-analysis summary panels at the end of finalisation (see
// holma_sta_reports.h). The commands' results are not looked at: a panel
// that cannot be made leaves the others.
#include "fitter/holma/holma_sta_reports.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kub/kub_report.h"
#include "db_kub/kub_util.h"
#include "db_zal/zal_section.h"
#include "fitter/holma/holma_debug.h"
#include "kfm_btcl/btcl_interp.h"
#include "kfm_gen/gen_process.h"
#include "kfm_gen/gen_profiler.h"
#include "vrl_muv/muv_accessories.h"

namespace {

constexpr const char* STA_REPORTS_SOURCE = "fitter/holma/holma_expert";

// The array order is the order of evaluation. The five create_timing_summary entries differ only
// in their analysis switch and panel title, so a new analysis needs one more line here and no
// other change.
constexpr const char* SUMMARY_COMMANDS[] = {
    "report_clocks -panel_name \"Clocks\"",
    "report_clock_fmax_summary -panel_name \"Fmax Summary\"",
    "create_timing_summary -setup -panel_name \"Setup Summary\" -stdout",
    "create_timing_summary -hold -panel_name \"Hold Summary\" -stdout",
    "create_timing_summary -recovery -panel_name \"Recovery Summary\" -stdout",
    "create_timing_summary -removal -panel_name \"Removal Summary\" -stdout",
    "create_timing_summary -mpw -panel_name \"Minimum Pulse Width Summary\" -stdout",
};

} // namespace

void holma_create_sta_reports(CMP_FACADE* cmp)
{
    GEN_PROFILER bin("HOLMA", "holma_finalize_create_sta_reports");
    if (cmp == nullptr) HOLMA_INTERNAL_ERROR("cmp", STA_REPORTS_SOURCE);
    const ZAL_SECTION* section = cmp->get_current_revision_section();
    // With no current section the revision name is used instead. The one name then serves the
    // lock, the link and the final write, so all three address the same report.
    const std::string name = section != nullptr ? section->get_name() : cmp->get_revision_name();
    KUB_CONCURRENT_ACCESS compilation_report_accessor;
    compilation_report_accessor.lock(name, KUB_REPORT_TYPE_COMPILATION);
    if (!compilation_report_accessor.load()) HOLMA_INTERNAL_ERROR("compilation_report_accessor.load()", STA_REPORTS_SOURCE);
    KUB_REPORT* report = compilation_report_accessor.get_report();
    // A null result skips only the linking. The panels and the final write still follow.
    if (KUB_LINK_OBJECT* link = kub_get_link_rpt_obj_by_name(report->get_main_folder_r(), "Timing Analyzer", true)) {
        kub_create_link_report(link, name, kub_report_type_to_string(KUB_REPORT_TYPE_TIMING));
        link->set_creator_module("WSTA");
    }
    report->set_current_folder(nullptr);

    MUV_ACCESSORIES* accessories = muv_get_accessories();
    // The commands have to be evaluated between this call and the matching remove. The remove
    // stands outside the interpreter test, so the pair stays balanced when there is no interpreter
    // and no panel is made.
    accessories->add_summary_report_commands(cmp);
    if (Tcl_Interp* interp = btcl_get_interpreter())
        for (const char* command : SUMMARY_COMMANDS) btcl_tcl_eval(interp, command);
    accessories->remove_summary_report_commands(cmp);
    cmp->set_fitter_ran_dat(false);
    gen_hack_warning(STA_REPORTS_SOURCE, __LINE__, "the fitter team", 8, "Report linking should not infer ownership rules");
    // The report pointer came from the accessor, so the write is done while the accessor still
    // holds its lock, and the release comes last.
    report->write_report(name, KUB_REPORT_TYPE_FITTER);
    compilation_report_accessor.release();
}
