#pragma once
// The revision manager: knows whether a project is open and under which
// project and revision names. The compiler facade opens and closes it.
#include <string>

class WOB_MANAGER {
public:
    static WOB_MANAGER* get_wob_manager();

    bool is_project_open() const { return m_open; }
    void open_project(const std::string& project, const std::string& revision);
    void close_project();
    const std::string& get_project_name() const { return m_project; }
    const std::string& get_revision_name() const { return m_revision; }

private:
    WOB_MANAGER() = default;
    bool m_open = false;
    std::string m_project;
    std::string m_revision;
};
