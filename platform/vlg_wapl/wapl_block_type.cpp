#include "vlg_wapl/wapl_block_type.h"

#include <algorithm>

const WAPL_ATTRIBUTE_DEF* WAPL_BLOCK_TYPE::find_attribute(BLIX name) const
{
    for (const WAPL_ATTRIBUTE_DEF& attribute : m_attributes) {
        if (attribute.name == name) return &attribute;
    }
    return nullptr;
}

bool WAPL_BLOCK_TYPE::is_legal_value(BLIX name, BLIX value) const
{
    const WAPL_ATTRIBUTE_DEF* attribute = find_attribute(name);
    return attribute != nullptr && attribute->custom &&
           std::find(attribute->values.begin(), attribute->values.end(), value) != attribute->values.end();
}

int WAPL_BLOCK_TYPE::find_rpi_bit(BLIX name) const
{
    const auto found = std::find(m_rpi_bits.begin(), m_rpi_bits.end(), name);
    return found != m_rpi_bits.end() ? static_cast<int>(found - m_rpi_bits.begin()) : -1;
}
