#include "db_hep/hep_atom_io.h"

#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"

namespace {

constexpr const char* SOURCE = "platform/db_hep/hep_atom_io";

// What each termination code means to the utility.
struct OCT_ROW {
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    int desc_bool;
    const char* impedance;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM uncalibrated;
};

const OCT_ROW OCT_ROWS[] = {
    {DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM, HEP_ATOM_IO::DESC_BOOL_SUPPORTS_SERIES_25_OHM_OCT, "25",
     DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM},
    {DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM, HEP_ATOM_IO::DESC_BOOL_SUPPORTS_SERIES_50_OHM_OCT, "50",
     DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM},
    {DEV_OCT_IMPEDANCE_MATCHING_DIFFERENTIAL, HEP_ATOM_IO::DESC_BOOL_SUPPORTS_DIFFERENTIAL_OCT, "100",
     DEV_OCT_IMPEDANCE_MATCHING_DIFFERENTIAL},
    {DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM, HEP_ATOM_IO::DESC_BOOL_SUPPORTS_PARALLEL_50_OHM_OCT, "50",
     DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM},
    {DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM_CAL, HEP_ATOM_IO::DESC_BOOL_SUPPORTS_SERIES_25_OHM_CAL_OCT, "25",
     DEV_OCT_IMPEDANCE_MATCHING_SERIES_25_OHM},
    {DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM_CAL, HEP_ATOM_IO::DESC_BOOL_SUPPORTS_SERIES_50_OHM_CAL_OCT, "50",
     DEV_OCT_IMPEDANCE_MATCHING_SERIES_50_OHM},
    {DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM_CAL, HEP_ATOM_IO::DESC_BOOL_SUPPORTS_PARALLEL_50_OHM_CAL_OCT, "50",
     DEV_OCT_IMPEDANCE_MATCHING_PARALLEL_50_OHM},
};

const OCT_ROW* find_row(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    for (const OCT_ROW& row : OCT_ROWS)
        if (row.oct == oct) return &row;
    return nullptr;
}

bool is_unset(DEV_CURRENT_STRENGTH_ENUM current_strength)
{
    return current_strength == DEV_CURRENT_STRENGTH_INVALID || current_strength == DEV_CURRENT_STRENGTH_DEFAULT;
}

} // namespace

bool HEP_ATOM_IO::is_available(DEV_FAMILY_ENUM family)
{
    return family != DEV_FAMILY_INVALID && DEV_FAMILY_MANAGER().is_described(family);
}

HEP_ATOM_IO* HEP_ATOM_IO::create_util(MEM_SEGMENT*, DEV_FAMILY_ENUM family, bool)
{
    return is_available(family) ? new HEP_ATOM_IO(family) : nullptr;
}

void HEP_ATOM_IO::resolve_drive_strength(const DEV_IO_STANDARD_DESC* desc, DEV_CURRENT_STRENGTH_ENUM& current_strength,
                                         DEV_OCT_IMPEDANCE_MATCHING_ENUM& oct)
{
    if (desc == nullptr) MSG_INTERNAL_ERROR::report("desc != NULL", "HEP", SOURCE, __LINE__);
    if (oct == DEV_OCT_IMPEDANCE_MATCHING_INVALID) {
        oct = DEV_OCT_IMPEDANCE_MATCHING_OFF;
        if (is_unset(current_strength) && desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT))
            oct = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT));
    }
    if (!is_unset(current_strength)) return;
    if (oct != DEV_OCT_IMPEDANCE_MATCHING_OFF) {
        current_strength = DEV_CURRENT_STRENGTH_DEFAULT;
    } else if (desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT)) {
        current_strength =
            static_cast<DEV_CURRENT_STRENGTH_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT));
    }
}

bool HEP_ATOM_IO::is_calibrated_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr && row->uncalibrated != oct;
}

DEV_OCT_IMPEDANCE_MATCHING_ENUM HEP_ATOM_IO::translate_to_non_calibrated_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr ? row->uncalibrated : oct;
}

int HEP_ATOM_IO::translate_dev_oct_to_dev_io_std_desc_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr ? row->desc_bool : -1;
}

std::string HEP_ATOM_IO::get_oct_value_string(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    if (oct == DEV_OCT_IMPEDANCE_MATCHING_OFF) return "open";
    const OCT_ROW* row = find_row(oct);
    return row != nullptr ? row->impedance : std::string();
}
