#pragma once
// The compilation's database entries, found by the project namespace the
// compile runs in. The entries own the chip entry.
#include <memory>

class KRB_CHIP_DB_ENTRY;
class ZAL_NAMESPACE;

class KRB_DB_ENTRIES {
public:
    KRB_DB_ENTRIES();
    ~KRB_DB_ENTRIES();
    KRB_DB_ENTRIES(const KRB_DB_ENTRIES&) = delete;
    KRB_DB_ENTRIES& operator=(const KRB_DB_ENTRIES&) = delete;

    KRB_CHIP_DB_ENTRY* get_chip_db_entry() const { return m_chip.get(); }

private:
    std::unique_ptr<KRB_CHIP_DB_ENTRY> m_chip;
};

class KRB_CMP_ENTRY {
public:
    // The entries of a namespace; null when none were made for it.
    static KRB_DB_ENTRIES* get_db_entries(const ZAL_NAMESPACE* name_space);
    // The same without bringing the entries up to date (they are always up
    // to date here).
    static KRB_DB_ENTRIES* get_db_entries_no_update(const ZAL_NAMESPACE* name_space);
    // Makes the entries of a namespace (returns the existing ones when made
    // before). A null namespace is allowed: it stands for "no project".
    static KRB_DB_ENTRIES* create_db_entries(const ZAL_NAMESPACE* name_space);
    // Hands the entries of `from` to `to`, which takes its place as the
    // compile's namespace (a namespace read back from a checkpoint). Nothing
    // moves when `from` has none or `to` has its own.
    static void rebind_db_entries(const ZAL_NAMESPACE* from, const ZAL_NAMESPACE* to);
    // Deletes the entries of a namespace and their chip entry.
    static void destroy_db_entries(const ZAL_NAMESPACE* name_space);
};
