#pragma once
// Device-resource questions of the I/O code, answered from a part's pad
// table and supply data. Tables indexed by voltage code have
// DEV_VOLTAGE_MAX entries; tables indexed by I/O standard have
// DEV_IO_STANDARD_MAX entries.
#include "vlg_dev/dev_enums.h"

class DEV_PAD_INFO;
class MOLP_ROUTE_INFO;
class MOLP_ROUTE_WIRE_DRIVER_PROPERTIES;

class HEP_DEV_RESOURCE_UTIL {
public:
    // Fills `table` (by voltage code) with the single-ended standard the pad
    // table names for each voltage (two-dimensional integer 3: rows of
    // voltage and standard); the other entries are left alone. False when
    // the pad table has no such table or a row is malformed.
    static bool read_default_iostd_for_voltage(const DEV_PAD_INFO* pad_info, int* table);

    // Fills `supported` (by voltage code) with the configuration supply
    // levels the current device accepts in the programming mode. False
    // without a current device or when its part names no level for the mode.
    static bool find_configuration_device_support_voltage(int programming_mode, bool* supported,
                                                          const DEV_PAD_INFO* pad_info = nullptr);

    // Fills `table` (by standard) with the first value of two-dimensional
    // integer `feature` of each standard's default descriptor, -1 for a
    // standard whose default descriptor lacks it. False when a default
    // descriptor's array does not have `row_count` rows of 1 to `max_values`
    // values.
    static bool get_iostd_2d_int_valid_array_default_feature(const DEV_PAD_INFO* pad_info, int max_values,
                                                             int* table, int feature, int row_count);

    // Whether any descriptor of the pad table defines two-dimensional
    // integer `feature`.
    static bool is_2d_int_enum_defined_in_some_io_standard(const DEV_PAD_INFO* pad_info, int feature);

    // The place-grid tile that drives the routing wire GID, through the
    // wire-driver properties over ROUTE_INFO; (-1, -1) for a gid that is no
    // routing element or without properties.
    static void get_driver_location(unsigned int gid, int* x, int* y, const MOLP_ROUTE_INFO* route_info,
                                    const MOLP_ROUTE_WIRE_DRIVER_PROPERTIES* properties);
};
