#pragma once
// One item stored in a design's compilation database (a timing netlist, a
// report, ...): its name and where it is kept. An item also opens the
// project database at its path, which holds models by name.
#include "db_wif/wif_database.h"
#include "db_wif/wif_path.h"

#include <memory>
#include <string>
#include <utility>

class TOV_DATABASE_ITEM {
public:
    TOV_DATABASE_ITEM(std::string name, WIF_PATH path) : m_name(std::move(name)), m_path(std::move(path)) {}
    const std::string& get_name() const { return m_name; }
    const WIF_PATH& get_path() const { return m_path; }
    void set_path(const WIF_PATH& path) { m_path = path; }

    // The database at the item's path, through the process's
    // project-database service (made on first use).
    WIF_DATABASE* get_database();

private:
    std::string m_name;
    WIF_PATH m_path;
    std::unique_ptr<WIF_DATABASE> m_database;
};
