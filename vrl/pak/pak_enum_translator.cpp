/*
 * Builds one case-insensitive name map from an enumeration's tables and answers name lookups from
 * it, while value lookups index the tables directly after a range check. The tables are held by
 * reference and must outlive the translator.
 */
#include "vrl/pak/pak_enum_translator.h"

#include "vrl/pak/pak_debug.h"

#include <string>

PAK_TABLE_ENUM_TRANSLATOR::PAK_TABLE_ENUM_TRANSLATOR(const PAK_ENUM_TABLES& tables) : m_tables(tables)
{
    // Null entries are skipped, so a value may have no debug name.
    for (int value = 0; value < tables.count; ++value)
        if (tables.debug_names[value] != nullptr) m_map.insert(tables.debug_names[value], value);
    if (tables.user_names != nullptr) {
        // Assignment, unlike insert, lets a user name override a debug name that matches without
        // case.
        for (int value = 0; value < tables.count; ++value)
            if (tables.user_names[value] != nullptr) m_map[tables.user_names[value]] = value;
    }
    for (int i = 0; i < tables.alias_count; ++i) m_map.insert(tables.aliases[i].name, tables.aliases[i].value);
}

PAK_TABLE_ENUM_TRANSLATOR::~PAK_TABLE_ENUM_TRANSLATOR() = default;

bool PAK_TABLE_ENUM_TRANSLATOR::exists_by_string(const char* name) const
{
    return name != nullptr && m_map.contains(name);
}

int PAK_TABLE_ENUM_TRANSLATOR::get_enum_by_string(const char* name) const
{
    // Null and unknown names both give -1, which is outside the range check_value accepts.
    if (name == nullptr) return -1;
    const int* value = m_map.find(name);
    return value != nullptr ? *value : -1;
}

void PAK_TABLE_ENUM_TRANSLATOR::check_value(int value) const
{
    if (value < 0 || value >= m_tables.count)
        PAK_INTERNAL_ERROR(std::string("The calling function has passed an illegal ") + m_tables.enum_name + ".",
                           m_tables.source);
}

const char* PAK_TABLE_ENUM_TRANSLATOR::get_debug_string(int value) const
{
    check_value(value);
    return m_tables.debug_names[value];
}

const char* PAK_TABLE_ENUM_TRANSLATOR::get_user_string(int value) const
{
    check_value(value);
    return m_tables.user_names != nullptr ? m_tables.user_names[value] : nullptr;
}
