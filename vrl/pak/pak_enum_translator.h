#pragma once
// The translator of one pin enumeration, built from its name tables: debug
// names and user names indexed by value, and aliases. Lookups by name ignore
// case and accept debug names, user names and aliases alike. Each enumeration
// has a subclass named after it (pak_enum_translators.cpp).
#include "h/vek_hash.h"
#include "kfm_vek/vek_enum_translator.h"
#include "vrl/pak/pak_caseless.h"

#include <cstdint>

struct PAK_ENUM_ALIAS {
    const char* name;
    int value;
};

struct PAK_ENUM_TABLES {
    const char* enum_name;          // "PAK_BANK_TYPE_ENUM"
    const char* source;             // "pak_bank_type_enum_translator_auto"
    int count;                      // values 0 .. count - 1
    const char* const* debug_names; // count entries
    const char* const* user_names;  // count entries; null for an enumeration without user names
    const PAK_ENUM_ALIAS* aliases;
    int alias_count;
};

class PAK_TABLE_ENUM_TRANSLATOR : public VEK_ENUM_TRANSLATOR {
public:
    // Fills the name map: debug names, then user names (a name already there
    // takes the user name's value), then aliases (only names not there yet).
    explicit PAK_TABLE_ENUM_TRANSLATOR(const PAK_ENUM_TABLES& tables);
    ~PAK_TABLE_ENUM_TRANSLATOR() override;

    bool exists_by_string(const char* name) const override;
    int get_enum_by_string(const char* name) const override;
    // A value outside the enumeration is an internal error.
    const char* get_debug_string(int value) const override;
    // Null for every value of an enumeration without user names.
    const char* get_user_string(int value) const override;

    std::uint32_t get_name_count() const { return m_map.size(); }
    std::uint32_t get_bucket_count() const { return m_map.bucket_count(); }

private:
    void check_value(int value) const;

    const PAK_ENUM_TABLES& m_tables;
    VEK_HASH<const char*, int, PAK_CASELESS_CSTR_OPS> m_map;
};
