// The hub's mapping of fitter progress onto the compiler's progress bar.
#include "fitter/gande/gande_env.h"

#include "comp_mirp/mirp_ipc.h"
#include "comp_zof_facade/cmp_facade.h"
#include "fitter/gande/gande_debug.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* GANDE_ENV_PROGRESS_SOURCE = "fitter/gande/gande_env";
constexpr const char* STAGE_CHECK = "(current_fitter_stage >= 0) && (current_fitter_stage < MAX_FITTER_STAGE)";

// The overall progress, out of 100, at which a stage starts on the bar.
int overall_progress_at(int start_perc)
{
    // The first tenth of the bar lies before the range mapped here: 0 gives 10, 80 gives 82 and
    // 100 gives 100.
    return static_cast<int>(start_perc * 0.9 + 10);
}

} // namespace

void GANDE_ENV::get_start_and_end_progress_bar_perc_for_fitter_stage(FITTER_STAGE stage, int* start_perc,
                                                                     int* end_perc) const
{
    if (!(stage >= 0 && stage < MAX_FITTER_STAGE)) GANDE_INTERNAL_ERROR(STAGE_CHECK, GANDE_ENV_PROGRESS_SOURCE);
    if (start_perc == nullptr) GANDE_INTERNAL_ERROR("start_perc != 0", GANDE_ENV_PROGRESS_SOURCE);
    if (end_perc == nullptr) GANDE_INTERNAL_ERROR("end_perc != 0", GANDE_ENV_PROGRESS_SOURCE);
    // Checked ahead of the switch because two of its cases call the facade; report_fitter_status
    // also relies on this check before it reports.
    if (m_cmp == nullptr) GANDE_INTERNAL_ERROR("m_cmp != NULL", GANDE_ENV_PROGRESS_SOURCE);
    switch (stage) {
    case FITTER_STAGE_PLAN:
        *start_perc = 0;
        *end_perc = m_cmp->is_check_ios_compile() ? 100 : 5;
        // Although the method is const, asking for the range can move the compiler's overall
        // progress. In an I/O check, planning is the whole job and fills the range from 0 to 100.
        if (m_cmp->is_check_ios_compile()) m_cmp->set_overall_progress(overall_progress_at(*start_perc), 100);
        break;
    case FITTER_STAGE_PLACE:
        *start_perc = 5;
        *end_perc = 80;
        break;
    case FITTER_STAGE_ROUTE:
        // Routing counts from 0 to 100 on its own, with the overall progress set to 82. Each
        // status report for this stage repeats the call.
        m_cmp->set_overall_progress(overall_progress_at(80), 100);
        *start_perc = 0;
        *end_perc = 100;
        break;
    default:
        GANDE_INTERNAL_ERROR(
            "Unknown fitter stage in GANDE_ENV::get_start_and_end_progress_bar_perc_for_fitter_stage(...).", GANDE_ENV_PROGRESS_SOURCE);
    }
}

void GANDE_ENV::report_fitter_status(int percent, FITTER_STAGE stage)
{
    if (!(percent >= 0 && percent <= 100)) GANDE_INTERNAL_ERROR("percent >= 0 && percent <= 100", GANDE_ENV_PROGRESS_SOURCE);
    if (!(stage >= 0 && stage < MAX_FITTER_STAGE)) GANDE_INTERNAL_ERROR(STAGE_CHECK, GANDE_ENV_PROGRESS_SOURCE);
    int start = 0;
    int end = 0;
    get_start_and_end_progress_bar_perc_for_fitter_stage(stage, &start, &end);
    if (end < start) GANDE_INTERNAL_ERROR("end_progress_bar_perc >= start_progress_bar_perc", GANDE_ENV_PROGRESS_SOURCE);
    // Scales the stage's percentage into its range and rounds up: 50 percent of placement, which
    // runs from 5 to 80, gives 38 + 5 = 43.
    const float overall_f = std::ceil((static_cast<float>(percent) / 100.0f) * static_cast<float>(end - start)) +
                            static_cast<float>(start);
    const int overall = static_cast<int>(overall_f);
    if (!(overall >= 0 && overall <= 100))
        GANDE_INTERNAL_ERROR("(current_progress_bar_perc >= 0) && (current_progress_bar_perc <= 100)", GANDE_ENV_PROGRESS_SOURCE);
    int reported = overall;
    // If the current progress bar has an entry in the table, the value is rescaled to that bar's
    // own range; otherwise it is reported unchanged.
    auto range = m_progress_stage_table.find(mirp_ipc_progress_bar_name());
    if (range != m_progress_stage_table.end()) {
        const int bar_start = range->second.first;
        const int bar_end = range->second.second;
        // Progress before the bar's range begins is dropped without a report.
        if (bar_start > overall) return;
        const float within = static_cast<float>(overall - bar_start) / static_cast<float>(bar_end - bar_start);
        // For a bar covering 40 to 80, an overall 43 becomes 8, and an overall 90 would give 125
        // and is capped at 100.
        reported = std::min(100, static_cast<int>(std::ceil(within * 100.0f)));
    }
    m_cmp->report_progress(reported);
}
