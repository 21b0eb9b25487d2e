/*
 * Copies pad-table and supply data into arrays owned by the caller, or answers single questions
 * about them. No state is kept between calls. Voltage and standard codes are checked against their
 * enum ranges before they index an array, so an out-of-range code is refused or skipped.
 */
#include "db_hep_dev/hep_dev_resource_util.h"
#include "vlg_molp/molp_route_wire_driver_properties.h"

#include "vlg_dev/dev_pad_info.h"
#include "vlg_yust/yust_utility.h"

bool HEP_DEV_RESOURCE_UTIL::read_default_iostd_for_voltage(const DEV_PAD_INFO* pad_info, int* table)
{
    if (pad_info == nullptr || table == nullptr ||
        !pad_info->is_valid_2d_int_enum(DEV_PAD_INFO_2D_INT_DEFAULT_IOSTD_FOR_VOLTAGE))
        return false;
    const DEV_INT_ROWS& rows = pad_info->get_2d_int_data(DEV_PAD_INFO_2D_INT_DEFAULT_IOSTD_FOR_VOLTAGE);
    // Every row is checked before the first write, so a false result leaves the table untouched. A
    // row {v, s} then stores s at table[v], and a later row for the same voltage overwrites an
    // earlier one.
    for (const std::vector<int>& row : rows)
        if (row.size() != 2 || row[0] <= DEV_VOLTAGE_INVALID || row[0] >= DEV_VOLTAGE_MAX || row[1] < 0 ||
            row[1] >= DEV_IO_STANDARD_MAX)
            return false;
    for (const std::vector<int>& row : rows) table[row[0]] = row[1];
    return true;
}

bool HEP_DEV_RESOURCE_UTIL::find_configuration_device_support_voltage(int programming_mode, bool* supported,
                                                                      const DEV_PAD_INFO* /*pad_info*/)
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr || supported == nullptr) return false;
    const std::vector<DEV_VOLTAGE_ENUM>& levels =
        device->get_power_supply_info()->get_configuration_voltages(programming_mode);
    // Returning before the reset below leaves the caller's array as it was.
    if (levels.empty()) return false;
    for (int v = 0; v < DEV_VOLTAGE_MAX; ++v) supported[v] = false;
    // Levels outside the enum range are skipped without changing the result.
    for (DEV_VOLTAGE_ENUM v : levels)
        if (v > DEV_VOLTAGE_INVALID && v < DEV_VOLTAGE_MAX) supported[v] = true;
    return true;
}

bool HEP_DEV_RESOURCE_UTIL::get_iostd_2d_int_valid_array_default_feature(const DEV_PAD_INFO* pad_info,
                                                                         int max_values, int* table, int feature,
                                                                         int row_count)
{
    if (pad_info == nullptr || table == nullptr) return false;
    for (int s = 0; s < DEV_IO_STANDARD_MAX; ++s) table[s] = -1;
    bool ok = true;
    for (const DEV_IO_STANDARD_DESC* desc : pad_info->get_io_standard_descs()) {
        int standard = desc->get_io_standard_enum();
        if (standard < 0 || standard >= DEV_IO_STANDARD_MAX) continue;
        // Of several descriptors for one standard, only the one the pad table returns as its
        // default may fill the entry.
        if (pad_info->get_default_desc_for_io_standard(desc->get_io_standard_enum()) != desc) continue;
        if (!desc->is_valid_2d_int_enum(feature)) continue;
        const DEV_INT_ROWS& rows = desc->get_2d_int_data(feature);
        // With row_count 2 and max_values 3, rows {5,6} and {7} pass and 5 is stored, while {5,6}
        // alone fails. The test for emptiness matters when row_count is 0, because the first row
        // is read below.
        bool shaped = static_cast<int>(rows.size()) == row_count && !rows.empty();
        for (const std::vector<int>& row : rows)
            if (row.empty() || static_cast<int>(row.size()) > max_values) shaped = false;
        if (!shaped) {
            // A misshapen array keeps its standard at -1 and makes the result false, but the loop
            // goes on, so the other standards are still filled.
            ok = false;
            continue;
        }
        table[standard] = rows.front().front();
    }
    return ok;
}

bool HEP_DEV_RESOURCE_UTIL::is_2d_int_enum_defined_in_some_io_standard(const DEV_PAD_INFO* pad_info, int feature)
{
    if (pad_info == nullptr) return false;
    // Looks at non-default descriptors as well, so this can be true while the default-feature
    // table holds only -1.
    for (const DEV_IO_STANDARD_DESC* desc : pad_info->get_io_standard_descs())
        if (desc->is_valid_2d_int_enum(feature)) return true;
    return false;
}

void HEP_DEV_RESOURCE_UTIL::get_driver_location(unsigned int gid, int* x, int* y, const MOLP_ROUTE_INFO* route_info,
                                                const MOLP_ROUTE_WIRE_DRIVER_PROPERTIES* properties)
{
    // Both outputs are written without a check, so x and y must not be null.
    if (properties == nullptr) {
        *x = -1;
        *y = -1;
        return;
    }
    properties->get_driver_location(route_info, gid, x, y);
}
