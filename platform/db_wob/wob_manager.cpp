/*
 * Keeps one process-wide record, made on first use, of the open project; an empty revision name
 * takes the project's name.
 */
#include "db_wob/wob_manager.h"

WOB_MANAGER* WOB_MANAGER::get_wob_manager()
{
    static WOB_MANAGER manager;
    return &manager;
}

void WOB_MANAGER::open_project(const std::string& project, const std::string& revision)
{
    m_open = true;
    m_project = project;
    m_revision = revision.empty() ? project : revision;
}

void WOB_MANAGER::close_project()
{
    m_open = false;
    m_project.clear();
    m_revision.clear();
}
