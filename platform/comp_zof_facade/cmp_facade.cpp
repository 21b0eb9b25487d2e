/*
 * Holds the state of one compile: names and output folder, device, namespace, report, progress and
 * open flow steps. The constructor fixes the names and creates the report. Device and namespace
 * arrive later through setters, so namespace lookups give null until then.
 */
#include "comp_zof_facade/cmp_facade.h"

#include "db_kub/kub_report.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "h/veltrim_file_name.h"

#include <algorithm>

// The project and revision names name output files ("<revision>.fit.rpt",
// "db/<revision>.map"), so each stays one name inside its folder.
CMP_FACADE::CMP_FACADE(std::string project_name, std::string project_directory, std::string revision_name)
    : m_project(veltrim_file_name(project_name)), m_directory(std::move(project_directory)),
      m_revision(revision_name.empty() ? m_project : veltrim_file_name(revision_name)),
      m_report(std::make_unique<KUB_REPORT>(m_revision + " Compilation Report"))
{
    m_report->set_output_directory(m_directory.empty() ? "." : m_directory);
}

// Defined here because the header only forward-declares the owned report and namespace types, and
// unique_ptr needs them complete to delete them.
CMP_FACADE::~CMP_FACADE() = default;

void CMP_FACADE::set_cap_inst(ZAL_NAMESPACE* ns, int)
{
    // A namespace handed over twice must keep one owner, since a second unique_ptr to it would
    // free it twice.
    if (ns != nullptr && std::none_of(m_adopted_cap_insts.begin(), m_adopted_cap_insts.end(),
                                      [ns](const auto& adopted) { return adopted.get() == ns; }))
        m_adopted_cap_insts.emplace_back(ns);
    m_cap_inst = ns;
}

std::string CMP_FACADE::get_output_base_name() const
{
    return (m_directory.empty() ? std::string(".") : m_directory) + "/" + m_revision;
}

void CMP_FACADE::set_device(DEV_FAMILY_ENUM family, DEV_FAMILY_ENUM internal_family, DEV_PART_ENUM part,
                            const std::string& part_name, DEV_DEVICE_ENUM device)
{
    m_family = family;
    // A later device change leaves a base family that is already set, whether by an earlier call
    // or by set_base_family.
    if (m_base_family == DEV_FAMILY_INVALID) m_base_family = family;
    m_internal_family = internal_family;
    m_part = part;
    m_part_name = part_name;
    m_device = device;
}

const ZAL_OPTION_INTERFACE* CMP_FACADE::get_option_interface() const { return m_cap_inst; }

ZAL_SECTION* CMP_FACADE::get_current_revision_section() const
{
    return m_cap_inst ? m_cap_inst->create_subsection(WOB_SECTION_TYPE_REVISION, m_revision) : nullptr;
}

void CMP_FACADE::notify_timing_annotated(bool complete)
{
    if (complete) ++m_annotations;
}

void CMP_FACADE::report_progress(int percent) { m_progress = std::clamp(percent, 0, 100); }

void CMP_FACADE::set_overall_progress(int value, int maximum)
{
    // std::clamp needs an upper bound no lower than 0, so a value of 150 out of 0 is stored as 100
    // out of 100.
    m_overall_max = maximum > 0 ? maximum : 100;
    m_overall = std::clamp(value, 0, m_overall_max);
}

void CMP_FACADE::begin_flow_step(const std::string& name) { m_open_steps.push_back(name); }

bool CMP_FACADE::end_flow_step(const std::string& name, bool success)
{
    // Searching from the back ends the innermost of several steps with the same name.
    auto it = std::find(m_open_steps.rbegin(), m_open_steps.rend(), name);
    if (it == m_open_steps.rend()) return false;
    // A reverse iterator's base lies one past its element, so stepping on first makes erase remove
    // the match itself.
    m_open_steps.erase(std::next(it).base());
    if (!success) m_failed_steps.push_back(name);
    return true;
}
