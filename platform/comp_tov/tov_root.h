#pragma once
// The root of the partitioned designs of the process: one design per
// revision name; the empty name is the current design.
#include "comp_tov/tov_design.h"
#include "db_wif/wif_manager.h"

#include <map>
#include <memory>
#include <string>

class TOV_SOURCE_DATABASE;

class TOV_ROOT {
public:
    TOV_ROOT();
    ~TOV_ROOT();
    static TOV_ROOT* get();

    // The design of a revision; the empty name gives the current design.
    // Null when there is none.
    TOV_DESIGN* get_design(const std::string& revision = "") const;
    // Makes (or replaces) the design of a revision; the first design made,
    // or one made with `make_current`, becomes the current one.
    TOV_DESIGN* create_design(const std::string& revision, ZAL_NAMESPACE* ns, bool make_current = true);
    void destroy_design(const std::string& revision);
    // Whether the current design has more than the top partition.
    bool has_partitions() const;

    // The compilation-database manager of the process (made on first use).
    WIF_MANAGER* get_wif_manager();

    // Forgets every design (tests and the compile's teardown).
    void reset();

    // The current design's source database, when it has one: nothing in the
    // stand-in compile makes one yet (tests set it); forgotten by reset.
    bool has_source_database() const { return m_source_database != nullptr; }
    TOV_SOURCE_DATABASE* get_source_database() const { return m_source_database.get(); }
    void set_source_database(std::unique_ptr<TOV_SOURCE_DATABASE> database);

private:
    std::map<std::string, std::unique_ptr<TOV_DESIGN>> m_designs;
    std::string m_current;
    std::unique_ptr<WIF_MANAGER> m_wif_manager;
    std::unique_ptr<TOV_SOURCE_DATABASE> m_source_database;
};
