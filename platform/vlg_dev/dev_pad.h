#pragma once
// One pad of a device: its id (position in the pad table), its place on the
// grid, the I/O standard descriptors it supports and its typed data
// (DEV_PAD_*_DATA_ENUM items: integer 0 the global id of its I/O element,
// integer 1 its package pin, integer 2 its bank; string 0 its name; booleans
// 1 to 4 the die side; ...).
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_location.h"

#include <string>
#include <vector>

class DEV_IO_STANDARD_DESC;

class DEV_PAD : public DEV_DATA {
public:
    explicit DEV_PAD(unsigned int id) : m_id(id) {}

    unsigned int get_id() const { return m_id; }
    // String 0; empty when the pad has no name.
    const std::string& get_name() const { return get_string_data(DEV_PAD_STRING_NAME); }
    // X, Y and sub-location of the pad's I/O element.
    const DEV_LOCATION& get_location() const { return m_location; }
    void set_location(const DEV_LOCATION& location) { m_location = location; }

    // The descriptors the pad supports, in description order.
    const std::vector<const DEV_IO_STANDARD_DESC*>& get_io_standard_descs() const { return m_descs; }
    // The pad's first descriptor of that standard; null when it has none.
    const DEV_IO_STANDARD_DESC* get_io_standard_desc_by_enum(DEV_IO_STANDARD_ENUM standard) const;
    void add_io_standard_desc(const DEV_IO_STANDARD_DESC* desc) { m_descs.push_back(desc); }

private:
    unsigned int m_id;
    DEV_LOCATION m_location;
    std::vector<const DEV_IO_STANDARD_DESC*> m_descs;
};
