// MUV_ACCESSORIES: RACAD timing through the retiming utility, and the
// reports and Tcl command that may follow an analysis.
#include "vrl_muv/muv_accessories.h"

#include "kfm_btcl/btcl_interp.h"

void MUV_ACCESSORIES::set_up_nub_utility()
{
    // An existing utility is kept, so a repeated set-up doesn't lose the calls it has recorded.
    if (m_nub_utility == nullptr) m_nub_utility = std::make_unique<MUV_NUB_UTILITY>();
}

void MUV_ACCESSORIES::remove_racad_timing()
{
    m_nub_utility.reset();
    m_racad_active = false;
}

void MUV_ACCESSORIES::run_timing_analysis(const MUV_ANALYSIS_OPTIONS& options)
{
    // Only the count depends on racad_timing; the run below gets min_analysis alone from the
    // options.
    if (options.racad_timing) ++m_num_racad_analyses;
    run_timing_analysis(options.min_analysis, false, 0, 0);
}

void MUV_ACCESSORIES::prepare_timing_report()
{
    ++m_num_reports;
    m_report_name.clear();
}

void MUV_ACCESSORIES::set_timing_report_name(const std::string& name, int index)
{
    // Index 0 keeps the bare name, while "setup" with index 2 becomes "setup_2".
    m_report_name = index == 0 ? name : name + "_" + std::to_string(index);
}

bool MUV_ACCESSORIES::run_tcl_command(const std::string& command)
{
    // Recorded before the interpreter check, so a command that could not run is listed too.
    m_tcl_commands.push_back(command);
    if (btcl_get_interpreter() == nullptr) return false;
    return btcl_run_internal_tcl_cmd(command.c_str(), true);
}
