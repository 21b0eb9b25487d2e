#pragma once
// The report of clashes between a direct location assignment and a Corral
// region membership of one node: one row per clash in the "Region
// Conflicts" table of the current report folder, and one warning per
// folder. The design owns one report and writes each clash out as it finds
// it.
#include "fitter/gande/gande_export.h"

#include <set>
#include <string>

class ZAL_INSTANCE_NAME;

class GANDE_EXPORT GANDE_ZRG_CONFLICT_ENTRY {
public:
    // A null name is an internal error. Each entry takes the next number of
    // one sequence shared by the whole process; a copy keeps its number.
    GANDE_ZRG_CONFLICT_ENTRY(ZAL_INSTANCE_NAME* node_name, std::string zrg_str, std::string loc_str,
                             std::string source_str);

    ZAL_INSTANCE_NAME* get_node_name() const;
    // Each empties OUT, then copies the text into it when there is one.
    void get_zrg_str(std::string* zrg_str) const;
    void get_loc_str(std::string* loc_str) const;
    void get_source_str(std::string* source_str) const;

    // By the identity of the name object, then by sequence number: the
    // clashes of one node stay together in the order recorded.
    bool operator<(const GANDE_ZRG_CONFLICT_ENTRY& other) const;

private:
    ZAL_INSTANCE_NAME* m_node_name;
    std::string m_zrg_str;
    std::string m_loc_str;
    std::string m_source_str;
    int m_sequence;

    static int s_next_sequence;
};

class GANDE_EXPORT GANDE_ZRG_CONFLICT_REPORT {
public:
    GANDE_ZRG_CONFLICT_REPORT();
    // Writes what is left.
    ~GANDE_ZRG_CONFLICT_REPORT();
    GANDE_ZRG_CONFLICT_REPORT(const GANDE_ZRG_CONFLICT_REPORT&) = delete;
    GANDE_ZRG_CONFLICT_REPORT& operator=(const GANDE_ZRG_CONFLICT_REPORT&) = delete;

    // Keeps a copy; an entry already held (same name and number) is kept once.
    void add_conflict(const GANDE_ZRG_CONFLICT_ENTRY& entry);
    // Writes the held entries into the current report folder of the hub's
    // compile and forgets them. The first table of a folder is announced
    // with a warning; later rows are merged into it.
    void flush();

private:
    void setup_conflict_entries();
    void clear_conflict_entries();

    std::set<GANDE_ZRG_CONFLICT_ENTRY>* m_conflict_entries;
};
