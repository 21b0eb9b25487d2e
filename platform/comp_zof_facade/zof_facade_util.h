#pragma once
// The current compiler facade of the process, the running compilation
// framework, and making a facade for a project.
#include <memory>
#include <string>

class CMP_FACADE;

class ZOF_FACADE_UTIL {
public:
    static ZOF_FACADE_UTIL* get_instance();
    // The facade of the running compile; null when none. Not owned.
    CMP_FACADE* get_facade() const { return m_facade; }
    void set_facade(CMP_FACADE* facade) { m_facade = facade; }

private:
    ZOF_FACADE_UTIL() = default;
    CMP_FACADE* m_facade = nullptr;
};

// A compilation framework runs a compile: it owns the facade while it runs.
// At most one runs at a time.
class ZOF_FRAMEWORK {
public:
    // The running framework, or null.
    static ZOF_FRAMEWORK* get_zof_instance();
    // Starts a framework around the facade (taken over) and makes the
    // facade current; null when one already runs.
    static ZOF_FRAMEWORK* start(CMP_FACADE* facade);
    // Stops the running framework and frees its facade.
    static void stop();

    CMP_FACADE* get_facade() const { return m_facade.get(); }

private:
    explicit ZOF_FRAMEWORK(CMP_FACADE* facade);
    std::unique_ptr<CMP_FACADE> m_facade;
};

// The compilation database folder of a project: "<project dir>/db".
std::string zof_get_project_db_path(const std::string& project_path);
// A facade for a project revision; the caller owns it. The project name is
// the last component of the project path; empty texts give null.
CMP_FACADE* zof_create_facade(const std::string& project_path, const std::string& db_path,
                              const std::string& revision);
