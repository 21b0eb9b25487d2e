/*
 * Binds a key to its default and asks the configuration store at each read; only the on/off switch
 * keeps an answer, tagged with the store's generation.
 */
#include "kfm_cfg_ini/cfg_ini_switch.h"

#include "kfm_cfg_ini/cfg_ini.h"

CFG_INI_BOOL::CFG_INI_BOOL(const char* key, bool default_value) : m_key(key ? key : ""), m_default(default_value) {}
bool CFG_INI_BOOL::is_on() const
{
    // Taken before the value: if a change falls between the two, the old generation is kept and
    // the next call asks again.
    const unsigned long long generation = cfg_generation();
    const unsigned long long read = m_read.load(std::memory_order_relaxed);
    // Generation 3 with the value on is kept as 7: 7 >> 1 is 3, and the low bit is 1.
    if (read >> 1 == generation) return (read & 1) != 0;
    const bool value = cfg_is_on(m_key, m_default);
    m_read.store(generation << 1 | (value ? 1 : 0), std::memory_order_relaxed);
    return value;
}

CFG_INI_INT::CFG_INI_INT(const char* key, int default_value) : m_key(key ? key : ""), m_default(default_value) {}
int CFG_INI_INT::get() const { return cfg_get_int_value(m_key, m_default); }

CFG_INI_DOUBLE::CFG_INI_DOUBLE(const char* key, double default_value) : m_key(key ? key : ""), m_default(default_value)
{
}
double CFG_INI_DOUBLE::get() const { return cfg_get_float_value(m_key, m_default); }

CFG_INI_STRING::CFG_INI_STRING(const char* key, const char* default_value)
    : m_key(key ? key : ""), m_default(default_value ? default_value : "")
{
}
std::string CFG_INI_STRING::get() const { return cfg_get_value(m_key, m_default); }
