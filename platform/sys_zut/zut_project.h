#pragma once
// The project the tool works in: its folder and its active revision. The
// program (or a test) opens a project and makes it current; code that needs
// a project without a running compile asks for the current one. Handles are
// shared: a caller keeps the project or revision alive while it holds the
// handle and releases it by dropping the handle.
#include <memory>
#include <string>

class ZUT_REVISION {
public:
    explicit ZUT_REVISION(std::string name) : m_name(std::move(name)) {}
    const std::string& get_name() const { return m_name; }

private:
    std::string m_name;
};

class ZUT_PROJECT;
using ZUT_PROJECT_HANDLE = std::shared_ptr<ZUT_PROJECT>;
using ZUT_REVISION_HANDLE = std::shared_ptr<ZUT_REVISION>;

class ZUT_PROJECT {
public:
    // A project in the folder `path`, without an active revision.
    explicit ZUT_PROJECT(std::string path) : m_path(std::move(path)) {}

    // The current project; null when none is open.
    static ZUT_PROJECT_HANDLE get_current_project();
    // Makes a project current (null: none).
    static void set_current_project(ZUT_PROJECT_HANDLE project);

    // The project's folder as given when it was opened.
    const std::string& get_path() const { return m_path; }
    // The active revision; null when none is set.
    ZUT_REVISION_HANDLE get_active_revision() const { return m_active_revision; }
    // Makes the revision of that name the active one (empty: none).
    void set_active_revision(const std::string& name);

private:
    std::string m_path;
    ZUT_REVISION_HANDLE m_active_revision;
};
