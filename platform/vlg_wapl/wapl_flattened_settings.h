#pragma once
// The settings of an instance and of every instance below it as one flat
// list, in tree order (an instance's own attributes in definition order,
// then its children's): a custom attribute with a value is a "CUSTOM"
// setting, a direct attribute with a bit vector a "DIRECT" one. A setting
// below the instance is named by the path to its instance, each name
// followed by "__", then the attribute ("xa__xb__mode"); the instance's own
// settings by the attribute alone. A snapshot taken when it is made.
#include "h/vek_bool_vector.h"
#include "vlg_wapl/wapl_instance.h"

#include <cstddef>
#include <string>
#include <vector>

class WAPL_FLATTENED_SETTINGS {
public:
    explicit WAPL_FLATTENED_SETTINGS(const WAPL_INSTANCE& instance);

    bool is_end() const { return m_index >= m_settings.size(); }
    void incr() { ++m_index; }
    // "CUSTOM" or "DIRECT" ("BCM" symbols).
    BLIX get_type() const { return m_settings.at(m_index).type; }
    const std::string& get_attribute_name() const { return m_settings.at(m_index).attribute; }
    // Null for a DIRECT setting.
    BLIX get_symbol() const { return m_settings.at(m_index).value; }
    bool bitvec_exists() const { return m_settings.at(m_index).has_bits; }
    const VEK_BOOL_VECTOR& get_bitvec() const { return m_settings.at(m_index).bits; }

private:
    struct SETTING {
        BLIX type;
        std::string attribute;
        BLIX value;
        bool has_bits = false;
        VEK_BOOL_VECTOR bits;
    };
    void add(const WAPL_INSTANCE& instance, const std::string& prefix);

    std::vector<SETTING> m_settings;
    std::size_t m_index = 0;
};
