/*
 * Stores element and location descriptions in vectors indexed by their enum numbers, sized once at
 * construction, with a null slot for each kind not added. The first add of a kind creates its
 * description and later ones return the same object. Elements are also listed in a second, sorted
 * vector for walking in order.
 */
#include "vlg_dev/dev_basic_info.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>

DEV_BASIC_INFO::DEV_BASIC_INFO(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device, DEV_PART_ENUM part)
    : m_family(family), m_device(device), m_part(part), m_elements(DEV_ELEMENT_MAX), m_locations(DEV_LOCATION_MAX)
{
}

DEV_BASIC_INFO::~DEV_BASIC_INFO() = default;

const DEV_ELEMENT_DESC* DEV_BASIC_INFO::get_element_by_enum(DEV_ELEMENT_ENUM element) const
{
    return element < DEV_ELEMENT_MAX ? m_elements[element].get() : nullptr;
}

const DEV_LOCATION_DESC* DEV_BASIC_INFO::get_location_by_enum(DEV_LOCATION_ENUM kind) const
{
    return kind >= 0 && kind < DEV_LOCATION_MAX ? m_locations[kind].get() : nullptr;
}

DEV_ELEMENT_DESC* DEV_BASIC_INFO::add_element(DEV_ELEMENT_ENUM element)
{
    if (element == DEV_ELEMENT_INVALID || element >= DEV_ELEMENT_MAX)
        MSG_INTERNAL_ERROR::report("element != DEV_ELEMENT_INVALID && element < DEV_ELEMENT_MAX", "DEV",
                                   "platform/vlg_dev/dev_basic_info", __LINE__);
    if (m_elements[element] == nullptr) {
        m_elements[element] = std::make_unique<DEV_ELEMENT_DESC>(element);
        // Finds the place that keeps the view ascending whatever the order of adding: with 3 and 9
        // present, 5 goes between them.
        auto pos = std::lower_bound(
            m_element_view.begin(), m_element_view.end(), element,
            [](const DEV_ELEMENT_DESC* d, DEV_ELEMENT_ENUM e) { return d->get_element_enum() < e; });
        // The view does not own this pointer; m_elements does, and its filled slots are not
        // replaced.
        m_element_view.insert(pos, m_elements[element].get());
    }
    return m_elements[element].get();
}

DEV_LOCATION_DESC* DEV_BASIC_INFO::add_location(DEV_LOCATION_ENUM kind)
{
    if (kind <= DEV_LOCATION_INVALID || kind >= DEV_LOCATION_MAX)
        MSG_INTERNAL_ERROR::report("kind > DEV_LOCATION_INVALID && kind < DEV_LOCATION_MAX", "DEV",
                                   "platform/vlg_dev/dev_basic_info", __LINE__);
    if (m_locations[kind] == nullptr) m_locations[kind] = std::make_unique<DEV_LOCATION_DESC>(kind);
    return m_locations[kind].get();
}
