/*
 * Finds an integer by its record and field pair; a null value pointer also returns false.
 */
#include "vlg_dev/dev_qx_info.h"

bool DEV_QX_INFO::get_record_value(int record, int field, int* value) const
{
    const auto found = m_values.find({record, field});
    if (found == m_values.end() || value == nullptr) return false;
    *value = found->second;
    return true;
}
