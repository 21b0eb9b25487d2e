// The routed fit's timing as the user sees it: each corner's clock domains
// with their critical paths and slacks, and the slow corner's worst paths
// node by node.
#include "fitter/holma/holma_fit_timing.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_kub/kub_folder_object.h"
#include "db_kub/kub_table_object.h"
#include "db_kub/kub_util.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_muv_utility.h"
#include "vrl_roz/roz_manager.h"
#include "vrl_roz/roz_netlist.h"
#include "vrl_roz/roz_timing_model.h"

#include <cstdio>
#include <map>

namespace {

constexpr const char* SUMMARY_TABLE = "Timing Summary";
constexpr const char* PATHS_TABLE = "Worst Paths (Slow Corner)";

// An empty clock name gets this label instead of a blank cell; holma_report_fit_timing tests the
// same empty name when it decides whether a row has an Fmax.
std::string clock_label(const std::string& clock) { return clock.empty() ? "(input to output)" : clock; }

// Every domain of one corner: the setup analysis's, with the hold
// analysis's worst slack beside it.
std::vector<HOLMA_CLOCK_TIMING> analyse_corner(MUV_ACCESSORIES* muv, const char* corner)
{
    // Joins the two runs by clock name, so a clock that only one of them reports still gets its
    // row. The map also fixes the order of the result: ascending by name, the empty name first.
    std::map<std::string, HOLMA_CLOCK_TIMING> by_clock;
    // The first argument is 1 for hold and 0 for setup. Hold goes first so that setup is the most
    // recent run when this function returns and the caller asks for the worst paths.
    muv->run_timing_analysis(1, true, 0, 1);
    for (const MUV_CLOCK_DOMAIN_RESULT& domain : muv->get_clock_domain_results()) {
        HOLMA_CLOCK_TIMING& timing = by_clock[domain.clock];
        timing.period = domain.period;
        if (!domain.worst.steps.empty()) {
            timing.has_hold_path = true;
            timing.hold_slack = domain.worst.slack;
        }
    }
    muv->run_timing_analysis(0, true, 0, 1);
    for (const MUV_CLOCK_DOMAIN_RESULT& domain : muv->get_clock_domain_results()) {
        HOLMA_CLOCK_TIMING& timing = by_clock[domain.clock];
        // Setup's period replaces the one stored by the hold run; the hold value survives only for
        // a clock that setup does not report.
        timing.period = domain.period;
        timing.timed_edges = domain.timed_edges;
        // A worst path without steps means that no path was found. The report relies on this flag
        // before it takes the first and last step.
        if (!domain.worst.steps.empty()) {
            timing.has_setup_path = true;
            timing.setup = domain.worst;
        }
    }
    std::vector<HOLMA_CLOCK_TIMING> clocks;
    for (auto& [clock, timing] : by_clock) {
        timing.corner = corner;
        timing.clock = clock;
        // The map is dropped on return, so its entries can be moved out, but corner and clock have
        // to be filled in before the move.
        clocks.push_back(std::move(timing));
    }
    return clocks;
}

} // namespace

// Takes picoseconds: 12050 gives "12.050". The sign is written separately because -50 / 1000 is 0
// and would lose it; this way -50 gives "-0.050".
std::string holma_format_ns(long long ps)
{
    char text[32];
    const long long magnitude = ps < 0 ? -ps : ps;
    std::snprintf(text, sizeof text, "%s%lld.%03lld", ps < 0 ? "-" : "", magnitude / 1000, magnitude % 1000);
    return text;
}

HOLMA_FIT_TIMING_SUMMARY holma_summarise_fit_timing(GANDE_ENV* env)
{
    HOLMA_FIT_TIMING_SUMMARY summary;
    ROZ_NETLIST* netlist = ROZ_MANAGER::get()->get_roz_netlist();
    MUV_ACCESSORIES* muv = muv_get_accessories();
    // The empty summary returned here still makes holma_report_fit_timing write both tables, with
    // header rows only.
    if (env == nullptr || netlist == nullptr || !muv->has_timing_view()) return summary;
    // The fast corner first, so that the slow corner's setup slacks are
    // the ones the edges keep.
    struct CORNER {
        const char* name;
        dat_timing_models model;
        std::vector<HOLMA_CLOCK_TIMING> clocks;
    } corners[] = {{"Fast", DAT_FAST_MODEL, {}}, {"Slow", DAT_SLOW_MODEL, {}}};
    for (CORNER& corner : corners) {
        const ROZ_TIMING_MODEL model = ROZ_TIMING_MODEL::create_default_timing_model(env->get_cmp(), corner.model);
        // A corner the netlist lacks keeps an empty clock list and adds no rows; without the slow
        // corner the worst paths stay empty too.
        if (!netlist->get_corner_manager()->has_corner(model)) continue;
        // Has to precede the analysis of this corner. The function does not switch back, so the
        // last corner analysed stays selected.
        GANDE_MUV_UTILITY::switch_annotated_timing_model(env, model);
        corner.clocks = analyse_corner(muv, corner.name);
        if (corner.model == DAT_SLOW_MODEL) summary.worst_paths = muv->get_worst_paths();
    }
    // Rows are listed slow corner first, the opposite of the order of analysis, which is why each
    // corner keeps its own list until here.
    for (const CORNER* corner : {&corners[1], &corners[0]})
        summary.clocks.insert(summary.clocks.end(), corner->clocks.begin(), corner->clocks.end());
    return summary;
}

void holma_report_fit_timing(const HOLMA_FIT_TIMING_SUMMARY& summary, KUB_FOLDER_OBJECT* folder)
{
    if (folder == nullptr) return;
    // Earlier tables go first, so a repeated report replaces them.
    folder->remove_object_from_list(SUMMARY_TABLE);
    folder->remove_object_from_list(PATHS_TABLE);

    KUB_TABLE_OBJECT* table = kub_create_table(SUMMARY_TABLE);
    table->add_row(kub_create_row({"Corner", "Clock", "Period (ns)", "Critical Path (ns)", "Fmax (MHz)",
                                   "Setup Slack (ns)", "Hold Slack (ns)", "From", "To", "Cell (ns)",
                                   "Routing (ns)", "Timed Edges", KUB_ROW_END}));
    for (const HOLMA_CLOCK_TIMING& clock : summary.clocks) {
        // Each row must fill the twelve header columns in order: three cells here, three for
        // setup, one for hold, four for the path, one for the edge count. The branches without a
        // path therefore add as many dashes as the others add values.
        std::vector<std::string> row{clock.corner, clock_label(clock.clock), holma_format_ns(clock.period)};
        if (clock.has_setup_path) {
            const MUV_TIMING_PATH& path = clock.setup;
            // The shortest period the path would allow, which can differ from path.delay in the
            // Critical Path column. With a period of 10000 ps and a slack of 2500 ps it is 7500
            // ps, and 1e6 / 7500 gives 133.33 MHz.
            const long long critical = static_cast<long long>(path.period) - path.slack;
            std::string fmax = "-";
            // Paths without a clock have no frequency, and a slack as large as the period or
            // larger would lead to a division by zero or a negative result.
            if (!clock.clock.empty() && critical > 0) {
                char text[32];
                std::snprintf(text, sizeof text, "%.2f", 1e6 / static_cast<double>(critical));
                fmax = text;
            }
            row.insert(row.end(), {holma_format_ns(path.delay), fmax, holma_format_ns(path.slack)});
        } else {
            row.insert(row.end(), {"-", "-", "-"});
        }
        row.push_back(clock.has_hold_path ? holma_format_ns(clock.hold_slack) : "-");
        if (clock.has_setup_path) {
            const MUV_TIMING_PATH& path = clock.setup;
            row.insert(row.end(), {path.steps.front().node, path.steps.back().node, holma_format_ns(path.cell_delay),
                                   holma_format_ns(path.routing_delay)});
        } else {
            row.insert(row.end(), {"-", "-", "-", "-"});
        }
        row.push_back(std::to_string(clock.timed_edges));
        table->add_row(kub_create_row(row));
    }
    folder->add_object_to_list(table);

    KUB_TABLE_OBJECT* paths = kub_create_table(PATHS_TABLE);
    paths->add_row(kub_create_row({"Path", "Slack (ns)", "Clock", "Node", "Type", "Incr (ns)", "Total (ns)",
                                   KUB_ROW_END}));
    for (std::size_t i = 0; i < summary.worst_paths.size(); ++i) {
        const MUV_TIMING_PATH& path = summary.worst_paths[i];
        for (std::size_t k = 0; k < path.steps.size(); ++k) {
            const MUV_PATH_STEP& step = path.steps[k];
            const bool first = k == 0;
            // Path number, slack and clock appear only on a path's first row, so blank cells mark
            // the rows that continue it. The first node has no increment, but its arrival is shown
            // as the start of the running total.
            paths->add_row(kub_create_row(std::vector<std::string>{
                first ? std::to_string(i + 1) : "", first ? holma_format_ns(path.slack) : "",
                first ? clock_label(path.clock) : "", step.node,
                first ? "start" : (step.interconnect ? "route" : "cell"),
                first ? "" : holma_format_ns(step.incremental), holma_format_ns(step.arrival)}));
        }
    }
    folder->add_object_to_list(paths);
}
