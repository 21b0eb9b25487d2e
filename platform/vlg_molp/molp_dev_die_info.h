#pragma once
// The die information the device library hands out (DEV_DEVICE::get_die_info)
// for a device: a view of the process's MOLP_DIE_INFO of the device's part.
// This library installs the factory that makes it while it is loaded. The
// location of a routing element that is a block port is its top-level
// block's (x, y and sub-location).
#include "vlg_dev/dev_die_info.h"
#include "vlg_molp/molp_die_info.h"

class DEV_BASIC_INFO;

// Integer facts get_int_data answers for a gid.
enum MOLP_DIE_INT_QUERY : int {
    MOLP_DIE_INT_ELEMENT = 0,         // the element kind
    MOLP_DIE_INT_TILE = 1,            // the power tile (molp_get_tile_id)
    MOLP_DIE_INT_TOP_LEVEL_BLOCK = 2, // the top-level block of a block, or of a port's block
};

class MOLP_DEV_DIE_INFO : public DEV_DIE_INFO {
public:
    explicit MOLP_DEV_DIE_INFO(const DEV_DEVICE& device);

    bool load_data(int data_part, const std::string& path) override;
    void unload_data(int data_part) override;
    bool is_data_loaded(int data_part) const override;
    MOLP_DIE_INFO* get_molp_die_info() const override { return m_die; }

    const DEV_ELEMENT_DESC* get_element_desc(unsigned int gid) const override;
    bool get_location(unsigned int gid, DEV_LOCATION& location) const override;
    unsigned int get_global_id(const DEV_LOCATION& location, DEV_ELEMENT_ENUM element) const override;
    int get_number_of_elements(DEV_ELEMENT_ENUM element) const override;
    unsigned int get_global_id(DEV_ELEMENT_ENUM element, int index) const override;
    bool get_string_data(unsigned int gid, DEV_DIE_INFO_STRING_DATA_ENUM item, std::string* value) const override;
    bool get_int_data(unsigned int gid, int query, int* value) const override;

private:
    // The coordinate kind that holds the third coordinate on this device.
    DEV_LOCATION_ENUM third_kind() const;

    const DEV_BASIC_INFO* m_basic_info;
    MOLP_DIE_INFO* m_die;
};
