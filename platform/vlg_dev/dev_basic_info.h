#pragma once
// The basic information of a device: its family, device and part, the
// element kinds it has (with their descriptions), the location coordinate
// kinds it uses and its own typed data (DEV_BASIC_INFO_*_DATA_ENUM items,
// e.g. integer 51 "third coordinate kind").
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_element_desc.h"
#include "vlg_dev/dev_enums.h"

#include <memory>
#include <vector>

class DEV_BASIC_INFO : public DEV_DATA {
public:
    DEV_BASIC_INFO(DEV_FAMILY_ENUM family, DEV_DEVICE_ENUM device, DEV_PART_ENUM part);
    ~DEV_BASIC_INFO();
    DEV_BASIC_INFO(const DEV_BASIC_INFO&) = delete;
    DEV_BASIC_INFO& operator=(const DEV_BASIC_INFO&) = delete;

    DEV_FAMILY_ENUM get_family_enum() const { return m_family; }
    DEV_DEVICE_ENUM get_device_enum() const { return m_device; }
    DEV_PART_ENUM get_part_enum() const { return m_part; }

    // The description of an element kind; null when the device has none.
    const DEV_ELEMENT_DESC* get_element_by_enum(DEV_ELEMENT_ENUM element) const;
    // Every element description, in ascending element order.
    const std::vector<const DEV_ELEMENT_DESC*>& get_element_descs() const { return m_element_view; }
    // The description of a location coordinate kind; null when unused.
    const DEV_LOCATION_DESC* get_location_by_enum(DEV_LOCATION_ENUM kind) const;

    // Builder side. Adding an element kind twice returns the first one.
    DEV_ELEMENT_DESC* add_element(DEV_ELEMENT_ENUM element);
    DEV_LOCATION_DESC* add_location(DEV_LOCATION_ENUM kind);

private:
    DEV_FAMILY_ENUM m_family;
    DEV_DEVICE_ENUM m_device;
    DEV_PART_ENUM m_part;
    std::vector<std::unique_ptr<DEV_ELEMENT_DESC>> m_elements; // by element enum
    std::vector<const DEV_ELEMENT_DESC*> m_element_view;
    std::vector<std::unique_ptr<DEV_LOCATION_DESC>> m_locations; // by location kind
};
