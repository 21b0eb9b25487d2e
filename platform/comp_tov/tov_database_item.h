#pragma once
// One item stored in a design's compilation database (a timing netlist, a
// report, ...): its name and where it is kept.
#include "db_wif/wif_path.h"

#include <string>
#include <utility>

class TOV_DATABASE_ITEM {
public:
    TOV_DATABASE_ITEM(std::string name, WIF_PATH path) : m_name(std::move(name)), m_path(std::move(path)) {}

    const std::string& get_name() const { return m_name; }
    const WIF_PATH& get_path() const { return m_path; }
    void set_path(const WIF_PATH& path) { m_path = path; }

private:
    std::string m_name;
    WIF_PATH m_path;
};
