/*
 * Answers questions about on-chip termination settings from one constant table, and fills in the
 * drive strength and termination a pin was not given. Most queries find the setting's row and read
 * one field, each with its own fallback for a setting without a row. Filling in uses the I/O
 * standard's descriptor instead of the table. An object is handed out only for a family the family
 * manager describes.
 */
#include "db_hep/hep_atom_io.h"

#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"

#include <cstdlib>

namespace {

constexpr const char* HEP_ATOM_IO_SOURCE = "platform/db_hep/hep_atom_io";

// What each termination setting means to the utility: its impedance in
// ohms, whether it is calibrated, its uncalibrated twin (itself for the
// uncalibrated settings and for the calibrated parallel ones that have no
// uncalibrated form) and the descriptor boolean that says a standard
// offers it.
struct OCT_ROW {
    // The lookup key; the other fields are what the queries return or test.
    DEV_OCT_IMPEDANCE_MATCHING_ENUM oct;
    DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM desc_bool;
    const char* impedance;
    bool calibrated;
    DEV_OCT_IMPEDANCE_MATCHING_ENUM uncalibrated;
    char kind;  // 'S'eries, 'P'arallel or 'D'ifferential, from the setting's name
};

// One name yields the setting, its descriptor boolean and its kind.
// SERIES_34_OHM_WITH_CALIBRATION, for example, gives the boolean
// DEV_IO_STANDARD_DESC_BOOL_SUPPORTS_SERIES_34_OHM_WITH_CALIBRATION_OCT and the kind 'S'. A new
// row's name must therefore exist in both enums and begin with S, P or D, or the kind tests won't
// recognise it.
#define OCT_ROW_OF(name, ohms, calibrated, twin)                                                                     \
    {                                                                                                                  \
        DEV_OCT_IMPEDANCE_MATCHING_##name, DEV_IO_STANDARD_DESC_BOOL_SUPPORTS_##name##_OCT, ohms, calibrated,          \
            DEV_OCT_IMPEDANCE_MATCHING_##twin, #name[0]                                                                \
    }

// A setting missing here, such as OFF, gets the fallback of each query. Settings of equal
// impedance keep separate rows: SERIES_25_OHM_CAL has the twin SERIES_25_OHM_WITHOUT_CALIBRATION,
// not SERIES_25_OHM.
const OCT_ROW OCT_ROWS[] = {
    OCT_ROW_OF(SERIES_25_OHM, "25", false, SERIES_25_OHM),
    OCT_ROW_OF(SERIES_50_OHM, "50", false, SERIES_50_OHM),
    OCT_ROW_OF(DIFFERENTIAL, "100", false, DIFFERENTIAL),
    OCT_ROW_OF(PARALLEL_50_OHM, "50", false, PARALLEL_50_OHM),
    OCT_ROW_OF(SERIES_34_OHM_WITH_CALIBRATION, "34", true, SERIES_34_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_40_OHM_WITH_CALIBRATION, "40", true, SERIES_40_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_48_OHM_WITH_CALIBRATION, "48", true, SERIES_48_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_60_OHM_WITH_CALIBRATION, "60", true, SERIES_60_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_80_OHM_WITH_CALIBRATION, "80", true, SERIES_80_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_120_OHM_WITH_CALIBRATION, "120", true, SERIES_120_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_240_OHM_WITH_CALIBRATION, "240", true, SERIES_240_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_25_OHM_CAL, "25", true, SERIES_25_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_50_OHM_CAL, "50", true, SERIES_50_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(PARALLEL_50_OHM_CAL, "50", true, PARALLEL_50_OHM),
    OCT_ROW_OF(SERIES_25_OHM_WITHOUT_CALIBRATION, "25", false, SERIES_25_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_34_OHM_WITHOUT_CALIBRATION, "34", false, SERIES_34_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_40_OHM_WITHOUT_CALIBRATION, "40", false, SERIES_40_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_48_OHM_WITHOUT_CALIBRATION, "48", false, SERIES_48_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_50_OHM_WITHOUT_CALIBRATION, "50", false, SERIES_50_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_60_OHM_WITHOUT_CALIBRATION, "60", false, SERIES_60_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_80_OHM_WITHOUT_CALIBRATION, "80", false, SERIES_80_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_120_OHM_WITHOUT_CALIBRATION, "120", false, SERIES_120_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(SERIES_240_OHM_WITHOUT_CALIBRATION, "240", false, SERIES_240_OHM_WITHOUT_CALIBRATION),
    OCT_ROW_OF(PARALLEL_120_OHM_WITH_CALIBRATION, "120", true, PARALLEL_120_OHM_WITH_CALIBRATION),
    OCT_ROW_OF(PARALLEL_20_OHM_WITH_CALIBRATION, "20", true, PARALLEL_20_OHM_WITH_CALIBRATION),
    OCT_ROW_OF(PARALLEL_30_OHM_WITH_CALIBRATION, "30", true, PARALLEL_30_OHM_WITH_CALIBRATION),
    OCT_ROW_OF(PARALLEL_34_OHM_WITH_CALIBRATION, "34", true, PARALLEL_34_OHM_WITH_CALIBRATION),
    OCT_ROW_OF(PARALLEL_40_OHM_WITH_CALIBRATION, "40", true, PARALLEL_40_OHM_WITH_CALIBRATION),
    OCT_ROW_OF(PARALLEL_48_OHM_WITH_CALIBRATION, "48", true, PARALLEL_48_OHM_WITH_CALIBRATION),
    OCT_ROW_OF(PARALLEL_60_OHM_WITH_CALIBRATION, "60", true, PARALLEL_60_OHM_WITH_CALIBRATION),
    OCT_ROW_OF(PARALLEL_80_OHM_WITH_CALIBRATION, "80", true, PARALLEL_80_OHM_WITH_CALIBRATION),
    OCT_ROW_OF(PARALLEL_240_OHM_WITH_CALIBRATION, "240", true, PARALLEL_240_OHM_WITH_CALIBRATION),
};

#undef OCT_ROW_OF

// The first match wins, so a second row for a setting would have no effect. Null means no row, and
// callers must test for it.
const OCT_ROW* find_row(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    for (const OCT_ROW& row : OCT_ROWS)
        if (row.oct == oct) return &row;
    return nullptr;
}

// DEFAULT counts as unset just like INVALID, so a caller passing DEFAULT leaves the choice to the
// standard.
bool is_unset(DEV_CURRENT_STRENGTH_ENUM current_strength)
{
    return current_strength == DEV_CURRENT_STRENGTH_INVALID || current_strength == DEV_CURRENT_STRENGTH_DEFAULT;
}

} // namespace

bool HEP_ATOM_IO::is_available(DEV_FAMILY_ENUM family)
{
    return family != DEV_FAMILY_INVALID && DEV_FAMILY_MANAGER().is_described(family);
}

// The segment and the flag are ignored; the object comes from plain new.
HEP_ATOM_IO* HEP_ATOM_IO::create_util(MEM_SEGMENT*, DEV_FAMILY_ENUM family, bool)
{
    return is_available(family) ? new HEP_ATOM_IO(family) : nullptr;
}

// Changes both arguments in place. The termination is settled first, because the choice of
// strength depends on it. With both INVALID and a standard whose default is SERIES_50_OHM_CAL, the
// result is that termination with strength DEFAULT.
void HEP_ATOM_IO::resolve_drive_strength(const DEV_IO_STANDARD_DESC* desc, DEV_CURRENT_STRENGTH_ENUM& current_strength,
                                         DEV_OCT_IMPEDANCE_MATCHING_ENUM& oct)
{
    if (desc == nullptr) MSG_INTERNAL_ERROR::report("desc != NULL", "HEP", HEP_ATOM_IO_SOURCE, __LINE__);
    // The standard's default termination applies only when the strength is unset too. A pin with
    // an explicit strength and no termination ends up with OFF and keeps its strength.
    if (oct == DEV_OCT_IMPEDANCE_MATCHING_INVALID) {
        oct = DEV_OCT_IMPEDANCE_MATCHING_OFF;
        if (is_unset(current_strength) && desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT))
            oct = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT));
    }
    if (!is_unset(current_strength)) return;
    // A terminated pin takes no strength from the standard. Without termination the standard's
    // default is used, and if it has none, the strength stays INVALID or DEFAULT as it came in.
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
    return row != nullptr && row->calibrated;
}

// The result can still be calibrated: PARALLEL_120_OHM_WITH_CALIBRATION is its own twin and comes
// back unchanged, as does a setting without a row. PARALLEL_50_OHM_CAL does become
// PARALLEL_50_OHM.
DEV_OCT_IMPEDANCE_MATCHING_ENUM HEP_ATOM_IO::translate_to_non_calibrated_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr ? row->uncalibrated : oct;
}

// Returns int so that -1 can say there is no boolean; test for it before casting to the descriptor
// enum.
int HEP_ATOM_IO::translate_dev_oct_to_dev_io_std_desc_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr ? row->desc_bool : -1;
}

// The table keeps the impedance as text, so "34" is parsed to 34.0 here. OFF has no row and gives
// -1.0, not zero.
double HEP_ATOM_IO::get_oct_value(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr ? std::strtod(row->impedance, nullptr) : -1.0;
}

// Calibration plays no part in the kind. For a setting without a row, this test and the two below
// are all false.
bool HEP_ATOM_IO::is_series_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr && row->kind == 'S';
}

bool HEP_ATOM_IO::is_parallel_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr && row->kind == 'P';
}

bool HEP_ATOM_IO::is_differential_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    const OCT_ROW* row = find_row(oct);
    return row != nullptr && row->kind == 'D';
}

// Bypasses the table, so the answer doesn't depend on the setting having a row.
bool HEP_ATOM_IO::is_gxb_oct(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct) { return is_hssi_only_oct_impedance(oct); }

std::string HEP_ATOM_IO::get_oct_value_string(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    // Answered before the lookup because OFF has no row and would otherwise give the empty text
    // meant for unlisted settings. Calibrated and uncalibrated settings share a text: both 25 ohm
    // forms give "25".
    if (oct == DEV_OCT_IMPEDANCE_MATCHING_OFF) return "open";
    const OCT_ROW* row = find_row(oct);
    return row != nullptr ? row->impedance : std::string();
}
