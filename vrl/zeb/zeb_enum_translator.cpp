/*
 * Turns the names of one enumeration into values and back, over constant tables it keeps by
 * reference, so the tables must outlive the object. The constructor fills the caseless map that
 * both lookups by name read; the two lookups by value index the tables directly, after check_value
 * has rejected a value out of range.
 */
#include "vrl/zeb/zeb_enum_translator.h"

#include "vrl/zeb/zeb_debug.h"

#include <string>

ZEB_TABLE_ENUM_TRANSLATOR::ZEB_TABLE_ENUM_TRANSLATOR(const ZEB_ENUM_TABLES& tables) : m_tables(tables)
{
    // Debug names first; a user name then takes over any name it repeats
    // without regard to case; aliases only add names not yet known.
    for (int value = 0; value < tables.count; ++value)
        if (const char* name = tables.debug_names[value]) m_map[name] = value;
    for (int value = 0; value < tables.count; ++value)
        if (const char* name = tables.user_names[value]) m_map[name] = value;
    for (int i = 0; i < tables.alias_count; ++i) m_map.insert(tables.aliases[i].name, tables.aliases[i].value);
}

ZEB_TABLE_ENUM_TRANSLATOR::~ZEB_TABLE_ENUM_TRANSLATOR() = default;

bool ZEB_TABLE_ENUM_TRANSLATOR::exists_by_string(const char* name) const
{
    return name != nullptr && m_map.find(name) != m_map.end();
}

int ZEB_TABLE_ENUM_TRANSLATOR::get_enum_by_string(const char* name) const
{
    if (name == nullptr) return -1;
    auto it = m_map.find(name);
    return it != m_map.end() ? it->second : -1;
}

void ZEB_TABLE_ENUM_TRANSLATOR::check_value(int value) const
{
    // As unsigned, a negative value becomes huge, so one comparison covers both ends: with a count
    // of 3, -1 becomes 4294967295 and fails against 2, as does 3.
    if (static_cast<unsigned int>(value) > static_cast<unsigned int>(m_tables.count - 1))
        ZEB_INTERNAL_ERROR(std::string("The calling function has passed an illegal ") + m_tables.enum_name + ".",
                           m_tables.source);
}

const char* ZEB_TABLE_ENUM_TRANSLATOR::get_debug_string(int value) const
{
    check_value(value);
    return m_tables.debug_names[value];
}

const char* ZEB_TABLE_ENUM_TRANSLATOR::get_user_string(int value) const
{
    check_value(value);
    return m_tables.user_names[value];
}
