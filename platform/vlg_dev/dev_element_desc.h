#pragma once
// The description of one element kind (block or routing element) of a
// device: its kind and typed data (DEV_ELEMENT_DESC_*_DATA_ENUM items, e.g.
// boolean 5 "composite block", integer 1 "sub-locations", string 2 "user
// name", two-dimensional string 0 "element and implementation rows").
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_enums.h"

class DEV_ELEMENT_DESC : public DEV_DATA {
public:
    explicit DEV_ELEMENT_DESC(DEV_ELEMENT_ENUM element) : m_element(element) {}
    DEV_ELEMENT_ENUM get_element_enum() const { return m_element; }

private:
    DEV_ELEMENT_ENUM m_element;
};

// The description of one location coordinate kind the device uses.
class DEV_LOCATION_DESC : public DEV_DATA {
public:
    explicit DEV_LOCATION_DESC(DEV_LOCATION_ENUM kind) : m_kind(kind) {}
    DEV_LOCATION_ENUM get_location_enum() const { return m_kind; }

private:
    DEV_LOCATION_ENUM m_kind;
};
