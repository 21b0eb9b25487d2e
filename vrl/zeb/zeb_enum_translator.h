#pragma once
// The translator of one simulation enumeration, built from its name tables:
// debug names and user names indexed by value (a user name may be null), and
// aliases. Lookups by name ignore case and accept debug names, user names and
// aliases alike; the map points into the constant tables and never changes
// after construction, so concurrent lookups need no lock.
#include "h/vek_hash_lite.h"
#include "kfm_vek/vek_enum_translator.h"
#include "vrl/pak/pak_caseless.h"
#include "vrl/pak/pak_enum_translator.h"
#include "vrl/zeb/zeb_export.h"

// The name tables have the pin oracle's layout: enumeration name, source
// path of its internal errors, count, debug and user names, aliases.
using ZEB_ENUM_ALIAS = PAK_ENUM_ALIAS;
using ZEB_ENUM_TABLES = PAK_ENUM_TABLES;

class ZEB_EXPORT ZEB_TABLE_ENUM_TRANSLATOR : public VEK_ENUM_TRANSLATOR {
public:
    explicit ZEB_TABLE_ENUM_TRANSLATOR(const ZEB_ENUM_TABLES& tables);
    ~ZEB_TABLE_ENUM_TRANSLATOR() override;

    bool exists_by_string(const char* name) const override;
    int get_enum_by_string(const char* name) const override;
    // A value outside 0 .. count - 1 is an internal error.
    const char* get_debug_string(int value) const override;
    const char* get_user_string(int value) const override;

    unsigned int get_name_count() const { return m_map.size(); }

private:
    void check_value(int value) const;

    const ZEB_ENUM_TABLES& m_tables;
    VEK_HASH_LITE<const char*, int, PAK_CASELESS_CSTR_OPS> m_map;
};
