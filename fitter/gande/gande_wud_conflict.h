#pragma once
// Conflicts between what a preserved partition brings from the previous
// compile and what the current compile asks for, written as one report
// table. Each conflict has an honoured side (the setting that stays in
// force) and one or more overridden sides; a flush writes one row per
// overridden side and empties the collector.
#include "fitter/gande/gande_export.h"
#include "koj_lof/lof_enums.h"

#include <memory>
#include <string>

class GANDE_WUD_CONFLICT_IMPL;
class KRB_ATOM_NODE;
class ZAL_ASSIGNMENT;

// Where a side's setting comes from; the report writes the text.
enum e_GANDE_WUD_CONFLICT_ENTRY_TYPE : int {
    GANDE_WUD_CONFLICT_POST_FIT_PROPERTY = 0, // "Post-Fit Property"
    GANDE_WUD_CONFLICT_WXB_ASSIGNMENT = 1,    // "WXB Assignment"
    GANDE_WUD_CONFLICT_HDL_ASSIGNMENT = 2,    // "HDL Assignment"
};

// Kept with an entry, not written: 0 the honoured side, 1 an overridden one.
enum e_GANDE_WUD_CONFLICT_ENTRY_STATUS : int {
    GANDE_WUD_CONFLICT_HONOURED = 0,
    GANDE_WUD_CONFLICT_OVERRIDDEN = 1,
};

class GANDE_EXPORT GANDE_WUD_CONFLICT {
public:
    GANDE_WUD_CONFLICT();
    ~GANDE_WUD_CONFLICT();
    GANDE_WUD_CONFLICT(const GANDE_WUD_CONFLICT&) = delete;
    GANDE_WUD_CONFLICT& operator=(const GANDE_WUD_CONFLICT&) = delete;

    // The honoured side of a new conflict; answers its id (0, 1, ... since
    // the last flush). The attribute forms read the atom's value (empty
    // when it has none); the unsigned form writes it signed.
    int create_new_conflict(const KRB_ATOM_NODE* atom, const std::string& setting, const std::string& value,
                            e_GANDE_WUD_CONFLICT_ENTRY_TYPE type);
    int create_new_conflict(const KRB_ATOM_NODE* atom, const ZAL_ASSIGNMENT* assignment);
    int create_new_conflict(const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM attribute);
    int create_new_conflict(const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute);
    int create_new_conflict(const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM attribute);

    // An overridden side of conflict `id`; the unsigned form writes the
    // value unsigned.
    void add_conflict(int id, const std::string& name, const std::string& setting, const std::string& value,
                      e_GANDE_WUD_CONFLICT_ENTRY_TYPE type, e_GANDE_WUD_CONFLICT_ENTRY_STATUS status);
    void add_conflict(int id, const KRB_ATOM_NODE* atom, LOF_ENUM_DATA_ENUM attribute);
    void add_conflict(int id, const KRB_ATOM_NODE* atom, LOF_INT_DATA_ENUM attribute);
    void add_conflict(int id, const KRB_ATOM_NODE* atom, LOF_UINT_DATA_ENUM attribute);
    void add_conflict(int id, const ZAL_ASSIGNMENT* assignment);

    // Writes the conflicts into the table (KUB_WUD_CONFLICT_TABLE for null)
    // of the incremental-compile report's folder, or of the compile's
    // current report folder without one, merging into a table of that name
    // already there; then forgets them. Nothing recorded: nothing written.
    bool flush(const char* table_name = nullptr);

private:
    std::unique_ptr<GANDE_WUD_CONFLICT_IMPL> m_impl;
};
