#pragma once
// One I/O standard descriptor of a device's pad table: the standard it
// describes, the current strengths it offers and its typed data
// (DEV_IO_STANDARD_DESC_*_DATA_ENUM items). A standard may have several
// descriptors (pads of different kinds support it differently); the one
// whose boolean 0 is set is the standard's default descriptor.
#include "vlg_dev/dev_data.h"
#include "vlg_dev/dev_enums.h"

#include <string>
#include <vector>

class DEV_IO_STANDARD_DESC : public DEV_DATA {
public:
    DEV_IO_STANDARD_DESC(unsigned int id, std::string name, DEV_IO_STANDARD_ENUM standard)
        : m_id(id), m_name(std::move(name)), m_standard(standard)
    {
    }

    // Position in the pad table's descriptor list.
    unsigned int get_id() const { return m_id; }
    // The descriptor's name in the description (unique within the device).
    const std::string& get_name() const { return m_name; }
    DEV_IO_STANDARD_ENUM get_io_standard_enum() const { return m_standard; }
    // The VCCIO level the standard needs (integer 0); DEV_VOLTAGE_INVALID
    // when the descriptor does not say.
    DEV_VOLTAGE_ENUM get_voltage_enum() const
    {
        return is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE)
                   ? static_cast<DEV_VOLTAGE_ENUM>(get_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE))
                   : DEV_VOLTAGE_INVALID;
    }
    bool is_default() const { return get_bool_data(DEV_IO_STANDARD_DESC_BOOL_IS_DEFAULT); }
    // The current strengths the standard can drive, in description order.
    const std::vector<DEV_CURRENT_STRENGTH_ENUM>& get_current_set() const { return m_current_set; }
    void set_current_set(std::vector<DEV_CURRENT_STRENGTH_ENUM> set) { m_current_set = std::move(set); }

private:
    unsigned int m_id;
    std::string m_name;
    DEV_IO_STANDARD_ENUM m_standard;
    std::vector<DEV_CURRENT_STRENGTH_ENUM> m_current_set;
};
