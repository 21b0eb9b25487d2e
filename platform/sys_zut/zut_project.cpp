/*
 * Holds the current project in one function-local static handle, which starts null; replacing it
 * gives up only this module's share of the old project.
 */
#include "sys_zut/zut_project.h"

namespace {
ZUT_PROJECT_HANDLE& current()
{
    static ZUT_PROJECT_HANDLE s_current;
    return s_current;
}
} // namespace

ZUT_PROJECT_HANDLE ZUT_PROJECT::get_current_project() { return current(); }

void ZUT_PROJECT::set_current_project(ZUT_PROJECT_HANDLE project) { current() = std::move(project); }

void ZUT_PROJECT::set_active_revision(const std::string& name)
{
    m_active_revision = name.empty() ? nullptr : std::make_shared<ZUT_REVISION>(name);
}
