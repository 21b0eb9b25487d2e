/*
 * Answers questions about one instance type from the lists its add methods filled. Attributes and
 * RPI bits are found by linear search. Child instances are not stored: one shared visitor works
 * out their names and timing names from the child definitions on each query, so the name list and
 * both look-up directions agree.
 */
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

namespace {

// The instance names of a child definition, each with its timing name.
template <class VISIT>
void wapl_bt_visit_children(const std::vector<WAPL_CHILD_DEF>& children, const VISIT& visit)
{
    // The visitor returns true to end the walk, as the look-ups do at their first match; the name
    // list returns false to see every instance.
    for (const WAPL_CHILD_DEF& child : children)
        for (int i = 0; i < child.count; ++i) {
            // A child FF with count 2 gives FF_0 and FF_1, with count 1 plain FF.
            // WAPL_DEVICE::add_children names its tree nodes by the same rule, so the two must
            // change together.
            const std::string suffix = child.count == 1 ? std::string() : "_" + std::to_string(i);
            const BLIX name = wapl_symbol(std::string(child.name.cname()) + suffix);
            BLIX timing = name;
            if (child.timing_name.has_value())
                timing = child.timing_name->is_null() ? BLIX_NULL
                                                      : wapl_symbol(std::string(child.timing_name->cname()) + suffix);
            if (visit(name, timing)) return;
        }
}

} // namespace

std::vector<BLIX> WAPL_BLOCK_TYPE::get_child_instance_names() const
{
    std::vector<BLIX> names;
    wapl_bt_visit_children(m_children, [&](BLIX name, BLIX) {
        names.push_back(name);
        return false;
    });
    return names;
}

BLIX WAPL_BLOCK_TYPE::get_child_timing_name(BLIX child_name) const
{
    BLIX found;
    wapl_bt_visit_children(m_children, [&](BLIX name, BLIX timing) {
        if (name != child_name) return false;
        found = timing;
        return true;
    });
    return found;
}

BLIX WAPL_BLOCK_TYPE::get_child_name_of_timing_name(BLIX timing_name) const
{
    BLIX found;
    // Children without a timing instance are visited with a null timing name, so a null query
    // would match the first of them.
    if (timing_name.is_null()) return found;
    wapl_bt_visit_children(m_children, [&](BLIX name, BLIX timing) {
        if (timing != timing_name) return false;
        found = name;
        return true;
    });
    return found;
}
