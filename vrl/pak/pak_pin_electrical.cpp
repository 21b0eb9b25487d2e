// Base services of the pin: OCT and configuration bits, voltages and input
// slew, board-model parameters, and the conversions between setting enums
// and configuration-bit integers.
#include "vrl/h/pak_pin_sys.h"

#include "db_hep/hep_atom_io.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_kolv/kolv.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_enum_translators.h"
#include "vrl/pak/pak_module.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"

#include <boost/regex.hpp>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const PAK_PIN_ELECTRICAL_SOURCE = "pak_pin";

// Families with this trait have their preemphasis select values remapped through
// pak_get_preemphasis_select_map() in both conversion directions.
const DEV_FAMILY_TRAIT_ENUM PAK_PIN_ELECTRICAL_TRAIT_CONFIGURATION_BIT_FLOW = static_cast<DEV_FAMILY_TRAIT_ENUM>(222);
// A non-empty value of this variable is enough for is_board_model_non_default() to answer true.
const int CUSTOM_BOARD_TRACE_MODEL_VARIABLE = 1746;
// Parameters 15 to 17 apply to differential pins; the comparison with the defaults skips them for
// other pins. PARAMETER_COUNT is the exclusive end of that range and leaves out the empty closing
// entry of the unit table.
const int FIRST_DIFFERENTIAL_PARAMETER = 15;
const int PARAMETER_COUNT = 18;

// Units of the board-model parameters by simulation parameter, with an empty
// closing entry.
const char* const PARAMETER_UNITS[] = {"F",  "Ohm", "Ohm", "Ohm", "in",  "H/in", "F/in", "in", "H/in", "F/in",
                                       "Ohm", "Ohm", "Ohm", "F",  "V",   "F",    "Ohm",  "Ohm", ""};

// These words stand in place of a number, so the formatting functions return them without a unit.
// The match is exact and case-sensitive.
bool is_special_board_value(const std::string& value)
{
    return value == "open" || value == "short" || value == "half vccio" || value == "vccio";
}

// Families for which the conversions between bits and enums are defined;
// check_family_for_conversion() raises an internal error for the rest.
bool is_conversion_family(DEV_FAMILY_ENUM family)
{
    return family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_KORVEL || family == DEV_FAMILY_MIRADONTE;
}

// The attribute lets the compiler check the arguments against the format, so strings must be
// passed as C strings.
std::string format_with(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_with(const char* format, ...)
{
    // Longer text is cut to 1023 characters plus the terminator, because vsnprintf never writes
    // past the given size.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// A name that may be missing, as text.
const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// The debug name of a pin enumeration value, or its number when it is out
// of range.
template <typename ENUM>
std::string debug_name_or_number(ENUM value, int count)
{
    // Used while reporting bad values, so the value may itself be out of range and must not reach
    // the translator unchecked. The count is an exclusive bound.
    if (value >= 0 && value < count) return pak_get_debug_string(value);
    return std::to_string(static_cast<int>(value));
}

} // namespace

// ---- OCT and configuration bits ----------------------------------------------------

DEV_OCT_IMPEDANCE_MATCHING_ENUM PAK_PIN::get_oct_impedance() const
{
    // A bidirectional pin has separate input and output terminations, so there is no single answer
    // and INVALID is returned. The setter is stricter and treats the same case as an internal
    // error.
    switch (get_io_direction()) {
    case PAK_IO_DIRECTION_BIDIR: return DEV_OCT_IMPEDANCE_MATCHING_INVALID;
    case PAK_IO_DIRECTION_INPUT: return get_input_oct_impedance();
    case PAK_IO_DIRECTION_OUTPUT: return get_output_oct_impedance();
    default: PAK_INTERNAL_ERROR("Unknown I/O direction", PAK_PIN_ELECTRICAL_SOURCE);
    }
}

void PAK_PIN::set_oct_impedance(DEV_OCT_IMPEDANCE_MATCHING_ENUM oct)
{
    switch (get_io_direction()) {
    // There is no break here: the code relies on PAK_INTERNAL_ERROR not returning, or control
    // would fall into the input case.
    case PAK_IO_DIRECTION_BIDIR: PAK_INTERNAL_ERROR("Cannot set OCT impedance on a bidirectional pin", PAK_PIN_ELECTRICAL_SOURCE);
    case PAK_IO_DIRECTION_INPUT: set_input_oct_impedance(oct); break;
    case PAK_IO_DIRECTION_OUTPUT: set_output_oct_impedance(oct); break;
    default: PAK_INTERNAL_ERROR("Unknown I/O direction", PAK_PIN_ELECTRICAL_SOURCE);
    }
}

PAK_INT_PAIR PAK_PIN::get_bit_settings_from_dev(const DEV_IO_STANDARD_DESC* iostd_desc,
                                                DEV_CURRENT_STRENGTH_ENUM current_strength) const
{
    // Returns the pull-up bits first and the pull-down bits second. Both stay -1 unless the
    // descriptor has both tables; with both present, either half can still be -1 when its table
    // has no row for this strength.
    PAK_ASSERT(iostd_desc != nullptr, PAK_PIN_ELECTRICAL_SOURCE);
    PAK_ASSERT(current_strength != DEV_CURRENT_STRENGTH_INVALID, PAK_PIN_ELECTRICAL_SOURCE);
    PAK_INT_PAIR result(-1, -1);
    if (iostd_desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH) &&
        iostd_desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH)) {
        result.first = get_bit_level_drive_strength(
            current_strength,
            iostd_desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH));
        result.second = get_bit_level_drive_strength(
            current_strength,
            iostd_desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH));
    }
    return result;
}

PAK_INT_PAIR PAK_PIN::get_bit_settings_from_dev(const DEV_IO_STANDARD_DESC* iostd_desc,
                                                DEV_OCT_IMPEDANCE_MATCHING_ENUM oct) const
{
    PAK_ASSERT(iostd_desc != nullptr, PAK_PIN_ELECTRICAL_SOURCE);
    // The condition comes down to this: INVALID is accepted for a true differential pin alone.
    // Even then the row search below rejects INVALID, so such a call gets through just when the
    // descriptor lacks one of the tables.
    PAK_ASSERT((oct != DEV_OCT_IMPEDANCE_MATCHING_INVALID && !is_true_differential()) || is_true_differential(),
               PAK_PIN_ELECTRICAL_SOURCE);
    PAK_INT_PAIR result(-1, -1);
    if (iostd_desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH) &&
        iostd_desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH)) {
        result.first = get_bit_level_drive_strength(
            oct, iostd_desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLUP_BIT_SETTINGS_FOR_DRIVE_STRENGTH));
        result.second = get_bit_level_drive_strength(
            oct, iostd_desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_PULLDOWN_BIT_SETTINGS_FOR_DRIVE_STRENGTH));
    }
    return result;
}

// Rows hold current strength, termination and bits, in that order. The first row with the wanted
// strength decides, and -1 means no row matched. For example, a row of strength S, termination OFF
// and bits 5 gives 5 for S.
int PAK_PIN::get_bit_level_drive_strength(DEV_CURRENT_STRENGTH_ENUM current_strength, const PAK_INT_ROWS& rows) const
{
    PAK_ASSERT(current_strength != DEV_CURRENT_STRENGTH_INVALID, PAK_PIN_ELECTRICAL_SOURCE);
    for (const std::vector<int>& data_entry : rows) {
        PAK_ASSERT(data_entry.size() == 3, PAK_PIN_ELECTRICAL_SOURCE);
        int cs = data_entry[0];
        int oct = data_entry[1];
        if (cs != current_strength) continue;
        // A row for a specific strength must have its termination off; just the default strength
        // may be paired with a termination.
        PAK_ASSERT(oct == DEV_OCT_IMPEDANCE_MATCHING_OFF ||
                       (cs == DEV_CURRENT_STRENGTH_DEFAULT && oct != DEV_OCT_IMPEDANCE_MATCHING_OFF),
                   PAK_PIN_ELECTRICAL_SOURCE);
        return data_entry[2];
    }
    return -1;
}

// Same rows as above, searched by the second column instead of the first. Again the first match
// decides and -1 means none.
int PAK_PIN::get_bit_level_drive_strength(DEV_OCT_IMPEDANCE_MATCHING_ENUM termination, const PAK_INT_ROWS& rows) const
{
    PAK_ASSERT(termination != DEV_OCT_IMPEDANCE_MATCHING_INVALID, PAK_PIN_ELECTRICAL_SOURCE);
    for (const std::vector<int>& data_entry : rows) {
        PAK_ASSERT(data_entry.size() == 3, PAK_PIN_ELECTRICAL_SOURCE);
        int cs = data_entry[0];
        if (data_entry[1] != termination) continue;
        // A termination row must carry the default strength. Asking for OFF therefore fails here
        // if the first OFF row belongs to a specific strength.
        PAK_ASSERT(cs == DEV_CURRENT_STRENGTH_DEFAULT, PAK_PIN_ELECTRICAL_SOURCE);
        return data_entry[2];
    }
    return -1;
}

// ---- voltages and input slew -------------------------------------------------------------

DEV_VOLTAGE_ENUM PAK_PIN::get_io_voltage_enum() const
{
    // With no descriptor for the pin there is no voltage to read, and INVALID is returned instead
    // of raising an error.
    const DEV_IO_STANDARD_DESC* desc = get_io_standard_desc();
    return desc != nullptr ? desc->get_voltage_enum() : DEV_VOLTAGE_INVALID;
}

int PAK_PIN::get_io_voltage() const
{
    DEV_VOLTAGE_ENUM voltage = get_io_voltage_enum();
    // Translates enumeration values to integer voltages, with -1 for value 0. A value missing from
    // the table is an internal error, so a voltage added to the enumeration needs a case here too.
    switch (static_cast<int>(voltage)) {
    case 0: return -1;
    case 15: return 1000;
    case 24: return 1200;
    case 25: return 1250;
    case 27: return 1350;
    case 29: return 1500;
    case 30: return 1800;
    case 32: return 2100;
    case 34: return 2500;
    case 35: return 3000;
    case 36: return 3300;
    default: PAK_INTERNAL_ERROR(format_with("Invalid voltage enum: '%s'", text_or_empty(kolv_get_debug_string(voltage))), PAK_PIN_ELECTRICAL_SOURCE);
    }
}

// Looks for the row whose first column is the supply and returns the column given by index,
// divided by 1000: an entry of 2500 gives 2.5. As column 0 holds the supply itself, voltages start
// at index 1. The result is -1.0 when the descriptor, the table or the row is missing.
double PAK_PIN::get_voltage_of(const DEV_IO_STANDARD_DESC* desc, DEV_POWER_SUPPLY_ENUM supply, int index) const
{
    if (desc == nullptr || !desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_SUPPLY_VOLTAGES)) return -1.0;
    // For VCC some descriptors keep separate columns for input and output, so the index is shifted
    // by the offset for the pin's direction. With an offset of 2, index 1 would read column 3.
    // Other supplies use the index unchanged.
    if (supply == DEV_POWER_SUPPLY_VCC &&
        PAK_UTILS::get_safe_bool(desc, DEV_IO_STANDARD_DESC_BOOL_VOLTAGE_ROW_HAS_DIRECTION_OFFSET)) {
        index += desc->get_int_data(is_input() ? DEV_IO_STANDARD_DESC_INT_INPUT_VOLTAGE_ROW_OFFSET
                                               : DEV_IO_STANDARD_DESC_INT_OUTPUT_VOLTAGE_ROW_OFFSET);
    }
    for (const std::vector<int>& row : desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SUPPLY_VOLTAGES)) {
        if (row.at(0) != supply) continue;
        // at() throws std::out_of_range if the index, after any shift, lies outside the row.
        return row.at(static_cast<size_t>(index)) / 1000.0;
    }
    return -1.0;
}

double PAK_PIN::get_voltage_of(DEV_POWER_SUPPLY_ENUM supply, int index) const
{
    // The descriptor for the pin as it stands is tried first. If it has no such supply, the one
    // looked up by standard alone is used, and that one must exist.
    double voltage = get_voltage_of(get_io_standard_desc(), supply, index);
    if (voltage < 0) {
        const DEV_IO_STANDARD_DESC* io_std_desc2 = get_io_standard_desc(get_io_standard());
        PAK_ASSERT(io_std_desc2 != nullptr, PAK_PIN_ELECTRICAL_SOURCE);
        voltage = get_voltage_of(io_std_desc2, supply, index);
    }
    // Zero is refused as well as -1.0, so callers receive a positive voltage. A zero from the
    // first lookup does not trigger the second one, since it is not negative.
    if (!(voltage > 0)) PAK_INTERNAL_ERROR("Could not find timing voltage", PAK_PIN_ELECTRICAL_SOURCE);
    return voltage;
}

// Returns -1.0 when the pin has no input side, no transition time or no voltage. Otherwise the
// rate is 80 percent of the voltage divided by the transition time: 2500 and a time of 500 give
// 2000 / 500 = 4.0, or 8.0 for a differential pin.
double PAK_PIN::get_input_slew_rate(bool second) const
{
    PAK_IO_DIRECTION_ENUM direction = get_io_direction();
    if (direction == PAK_IO_DIRECTION_INVALID || direction == PAK_IO_DIRECTION_OUTPUT) return -1.0;
    int transition_time = get_input_transition_time(second);
    if (transition_time == -1) return -1.0;
    int voltage = get_io_voltage();
    if (voltage == -1) return -1.0;
    double swing = voltage * 0.8;
    // A transition time of 0 takes the fixed rate of 1.0, which keeps the division from running
    // with a zero divisor when the swing is at least 10.
    double rate = transition_time < static_cast<int>(swing / 10.0) ? 1.0 : swing / transition_time;
    if (is_differential()) rate *= 2.0;
    return rate;
}

// Returns the low threshold first and the high one second. Each is read on its own, so one can be
// -1.0 while the other is set. Values come from the table as they stand, without the division by
// 1000 used for supply voltages.
PAK_DOUBLE_PAIR PAK_PIN::get_input_thresholds(int index) const
{
    PAK_DOUBLE_PAIR thresholds(-1.0, -1.0);
    const DEV_IO_STANDARD_DESC* desc = get_io_standard_desc();
    if (desc == nullptr) return thresholds;
    auto read = [&](DEV_IO_STANDARD_DESC_2D_INT_DATA_ENUM item, double& out) {
        if (!desc->is_valid_2d_int_enum(item)) return;
        const PAK_INT_ROWS& int_array_2d = desc->get_2d_int_data(item);
        // The table must have exactly one row; index picks the column, counted from 0, and at()
        // throws if it is outside.
        PAK_ASSERT(int_array_2d.size() == 1, PAK_PIN_ELECTRICAL_SOURCE);
        out = int_array_2d[0].at(static_cast<size_t>(index));
    };
    read(DEV_IO_STANDARD_DESC_2D_INT_INPUT_THRESHOLD_LOW, thresholds.first);
    read(DEV_IO_STANDARD_DESC_2D_INT_INPUT_THRESHOLD_HIGH, thresholds.second);
    return thresholds;
}

PAK_SLEW_CONTROL_ENUM PAK_PIN::get_slew_rate_from_dev(DEV_IO_STANDARD_ENUM io_standard,
                                                      DEV_PAD_BOOL_DATA_ENUM location) const
{
    // The descriptor lookup distinguishes left and right from other locations, so the location is
    // reduced to that one flag.
    bool side = location == DEV_PAD_BOOL_LEFT || location == DEV_PAD_BOOL_RIGHT;
    const DEV_IO_STANDARD_DESC* iostd_desc = get_io_standard_desc(io_standard, side);
    PAK_ASSERT(iostd_desc != nullptr, PAK_PIN_ELECTRICAL_SOURCE);
    // Without a slew table this stays -1, which the conversion turns into
    // PAK_SLEW_CONTROL_INVALID. That conversion also demands a supported family, table or not.
    int value = -1;
    if (iostd_desc->is_valid_2d_int_enum(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES)) {
        const PAK_INT_ROWS& dev_2d_array = iostd_desc->get_2d_int_data(DEV_IO_STANDARD_DESC_2D_INT_SLEW_RATES);
        PAK_ASSERT(dev_2d_array.size() == 1, PAK_PIN_ELECTRICAL_SOURCE);
        value = dev_2d_array[0].at(0);
    }
    return get_slew_control_enum(value);
}

// ---- board-model parameters ----------------------------------------------------------------

std::string PAK_PIN::get_board_model_parameter(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter, bool use_default) const
{
    // Translates the simulation parameter to the descriptor's item, then reads either the default
    // of the I/O standard or the pin's current value.
    DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item = PAK_UTILS::translate_to_dev_enum(parameter);
    return use_default ? get_default_board_model_parameter(item) : get_board_model_parameter(item, false);
}

std::string PAK_PIN::get_default_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const
{
    DEV_IO_STANDARD_ENUM io_standard = get_io_standard();
    // An empty string means the pin has no standard, while the text "invalid" means that the
    // standard has no such item.
    if (io_standard == DEV_IO_STANDARD_INVALID) return std::string();
    const DEV_IO_STANDARD_DESC* desc = get_io_standard_desc(io_standard);
    if (desc == nullptr || !desc->is_valid_string_enum(item)) return "invalid";
    return desc->get_string_data(item);
}

// Appends the unit straight after the value, taken from the map by item. An item without a unit
// gives the bare value, not an error.
std::string PAK_PIN::get_board_model_parameter_string(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const
{
    std::string value = get_board_model_parameter(item, false);
    if (is_special_board_value(value)) return value;
    const std::map<int, std::string>& units = pak_get_board_model_unit_map();
    auto unit = units.find(item);
    return unit != units.end() ? value + unit->second : value;
}

// This overload takes units from PARAMETER_UNITS and puts a space before them: a value of 50 for
// parameter 1 gives "50 Ohm".
std::string PAK_PIN::get_board_model_parameter_string(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                                      bool use_default) const
{
    std::string value = get_board_model_parameter(parameter, use_default);
    if (is_special_board_value(value)) return value;
    // The parameter indexes the array directly, so it must lie within the table.
    return value + " " + PARAMETER_UNITS[parameter];
}

std::string PAK_PIN::get_default_board_model_parameter_string(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) const
{
    std::string value = get_default_board_model_parameter(item);
    if (is_special_board_value(value)) return value;
    // This text is a placeholder in the descriptor, not a value to show; it is replaced by a
    // termination value or "open".
    if (value == "DRIVE STRENGTH") {
        // The value follows the pin's output termination: a standard driven
        // only through its termination takes the default one.
        const DEV_IO_STANDARD_DESC* iostd_desc = get_io_standard_desc();
        PAK_ASSERT(iostd_desc != nullptr, PAK_PIN_ELECTRICAL_SOURCE);
        PAK_DRIVE_STRENGTH drive_strength = get_drive_strength();
        // The pin's settings are resolved against the standard before its termination is examined.
        PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
        // The default termination is taken when the resolved termination is off, the standard has
        // no default current strength and it does name a default termination.
        if (drive_strength.m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF &&
            !iostd_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT) &&
            iostd_desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT)) {
            drive_strength.m_oct_impedance = static_cast<DEV_OCT_IMPEDANCE_MATCHING_ENUM>(
                iostd_desc->get_int_data(DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT));
            // The termination has just changed, so the drive strength is resolved again before the
            // result is read.
            PAK_UTILS::resolve_drive_strength(iostd_desc, drive_strength);
        }
        if (drive_strength.m_oct_impedance == DEV_OCT_IMPEDANCE_MATCHING_OFF) return "open";
        return HEP_ATOM_IO::get_oct_value_string(drive_strength.m_oct_impedance);
    }
    const std::map<int, std::string>& units = pak_get_board_model_unit_map();
    auto unit = units.find(item);
    // Unlike get_board_model_parameter_string(), which returns the bare value, a default without a
    // known unit is an internal error.
    if (unit == units.end()) PAK_INTERNAL_ERROR("Unknown IO board model", PAK_PIN_ELECTRICAL_SOURCE);
    return value + unit->second;
}

bool PAK_PIN::is_board_model_parameter_set_by_user(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) const
{
    return is_board_model_parameter_set_by_user(PAK_UTILS::translate_to_dev_enum(parameter));
}

// True if the custom board variable has a value or if a parameter that applies to this pin differs
// from its default. The loop stops at the first difference.
bool PAK_PIN::is_board_model_non_default() const
{
    if (!get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(CUSTOM_BOARD_TRACE_MODEL_VARIABLE), false)
             .empty())
        return true;
    bool differential = is_differential();
    for (int p = 0; p < PARAMETER_COUNT; ++p) {
        if (p >= FIRST_DIFFERENTIAL_PARAMETER && !differential) continue;
        auto parameter = static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(p);
        // Values are compared as text, so two spellings of one number, such as "50" and "50.0",
        // count as different.
        if (get_board_model_parameter(parameter, true) != get_board_model_parameter(parameter, false)) return true;
    }
    return false;
}

// ---- setting enums and configuration-bit integers ------------------------------------------

void PAK_PIN::check_family_for_conversion(const char* text_with_name) const
{
    // Returns quietly for a supported family and otherwise raises an internal error, so the
    // conversions call it before they interpret a value. A null text selects a message that does
    // not name the family.
    DEV_FAMILY_ENUM family = get_family();
    if (is_conversion_family(family)) return;
    if (text_with_name == nullptr) PAK_INTERNAL_ERROR("Unknown family", PAK_PIN_ELECTRICAL_SOURCE);
    // The text names the family where it says %s; it is not read as a format.
    std::string text = text_with_name;
    const std::size_t at = text.find("%s");
    // Just the first %s is replaced; a text without one is reported unchanged.
    if (at != std::string::npos) text.replace(at, 2, text_or_empty(kolv_get_debug_string(family)));
    PAK_INTERNAL_ERROR(text, PAK_PIN_ELECTRICAL_SOURCE);
}

PAK_PREEMPHASIS_DURATION_ENUM PAK_PIN::get_preemphasis_duration_enum(const std::string& name) const
{
    // Existence is checked before the translation, so an unknown name yields INVALID.
    if (!pak_exists_pak_preemphasis_duration_enum_by_string(name.c_str())) return PAK_PREEMPHASIS_DURATION_INVALID;
    return pak_get_pak_preemphasis_duration_enum_by_string(name.c_str());
}

PAK_PREEMPHASIS_DURATION_ENUM PAK_PIN::get_preemphasis_duration_enum(int bits) const
{
    // Bits outside 0 to 2 give INVALID. DUR_OFF is not produced here, although it converts to
    // bits.
    switch (bits) {
    case 0: return PAK_PREEMPHASIS_DURATION_DUR_0;
    case 1: return PAK_PREEMPHASIS_DURATION_DUR_1;
    case 2: return PAK_PREEMPHASIS_DURATION_DUR_2;
    default: return PAK_PREEMPHASIS_DURATION_INVALID;
    }
}

// OFF and DUR_0 share the bits 0, so converting OFF to bits and back gives DUR_0. Other values
// raise an internal error instead of returning -1.
int PAK_PIN::get_preemphasis_duration_int(PAK_PREEMPHASIS_DURATION_ENUM value) const
{
    switch (value) {
    case PAK_PREEMPHASIS_DURATION_DUR_OFF:
    case PAK_PREEMPHASIS_DURATION_DUR_0: return 0;
    case PAK_PREEMPHASIS_DURATION_DUR_1: return 1;
    case PAK_PREEMPHASIS_DURATION_DUR_2: return 2;
    default:
        PAK_INTERNAL_ERROR(format_with("Invalid preemphasis enum (%s)",
                                       debug_name_or_number(value, PAK_PREEMPHASIS_DURATION_COUNT).c_str()),
                           PAK_PIN_ELECTRICAL_SOURCE);
    }
}

PAK_PREEMPHASIS_STRENGTH_ENUM PAK_PIN::get_preemphasis_strength_enum(const std::string& name) const
{
    return pak_get_pak_preemphasis_strength_enum_by_string(name.c_str());
}

PAK_PREEMPHASIS_STRENGTH_ENUM PAK_PIN::get_preemphasis_strength_enum(int bits) const
{
    // Accepts bits 0 to 3; like the duration conversion, it does not produce the OFF value.
    switch (bits) {
    case 0: return PAK_PREEMPHASIS_STRENGTH_PRE_0;
    case 1: return PAK_PREEMPHASIS_STRENGTH_PRE_1;
    case 2: return PAK_PREEMPHASIS_STRENGTH_PRE_2;
    case 3: return PAK_PREEMPHASIS_STRENGTH_PRE_3;
    default: return PAK_PREEMPHASIS_STRENGTH_INVALID;
    }
}

int PAK_PIN::get_preemphasis_strength_int(PAK_PREEMPHASIS_STRENGTH_ENUM value) const
{
    // OFF and PRE_0 both become 0, so the difference between them is lost in the bits. A value
    // without bits is an internal error.
    switch (value) {
    case PAK_PREEMPHASIS_STRENGTH_PRE_OFF:
    case PAK_PREEMPHASIS_STRENGTH_PRE_0: return 0;
    case PAK_PREEMPHASIS_STRENGTH_PRE_1: return 1;
    case PAK_PREEMPHASIS_STRENGTH_PRE_2: return 2;
    case PAK_PREEMPHASIS_STRENGTH_PRE_3: return 3;
    default:
        PAK_INTERNAL_ERROR(format_with("Invalid preemphasis enum (%s)",
                                       debug_name_or_number(value, PAK_PREEMPHASIS_STRENGTH_COUNT).c_str()),
                           PAK_PIN_ELECTRICAL_SOURCE);
    }
}

PAK_PREEMPHASIS_SELECT_ENUM PAK_PIN::get_preemphasis_select_enum(const std::string& name) const
{
    if (!pak_exists_pak_preemphasis_select_enum_by_string(name.c_str())) return PAK_PREEMPHASIS_SELECT_INVALID;
    return pak_get_pak_preemphasis_select_enum_by_string(name.c_str());
}

PAK_PREEMPHASIS_SELECT_ENUM PAK_PIN::get_preemphasis_select_enum(int bits) const
{
    check_family_for_conversion("Unknown family: %s.");
    if (DEV_FAMILY_MANAGER().test_trait_of(get_family(), PAK_PIN_ELECTRICAL_TRAIT_CONFIGURATION_BIT_FLOW)) {
        // The remapping must come before the switch, which expects remapped bits. An entry from 0
        // to 1 would make bits 0 give ON; bits without an entry pass through unchanged.
        const std::map<int, int>& map = pak_get_preemphasis_select_map();
        auto it = map.find(bits);
        if (it != map.end()) bits = it->second;
    }
    switch (bits) {
    case 0: return PAK_PREEMPHASIS_SELECT_OFF;
    case 1: return PAK_PREEMPHASIS_SELECT_ON;
    default: return PAK_PREEMPHASIS_SELECT_INVALID;
    }
}

int PAK_PIN::get_preemphasis_select_int(PAK_PREEMPHASIS_SELECT_ENUM value) const
{
    check_family_for_conversion("Unknown family: %s.");
    // Starts from the enumeration's integer value, which is also the key looked up in the map for
    // families with the trait. The switch then compares the possibly remapped key with the
    // enumeration values and returns -1 if neither fits.
    int key = value;
    if (DEV_FAMILY_MANAGER().test_trait_of(get_family(), PAK_PIN_ELECTRICAL_TRAIT_CONFIGURATION_BIT_FLOW)) {
        const std::map<int, int>& map = pak_get_preemphasis_select_map();
        auto it = map.find(key);
        if (it != map.end()) key = it->second;
    }
    switch (key) {
    case PAK_PREEMPHASIS_SELECT_ON: return 1;
    case PAK_PREEMPHASIS_SELECT_OFF: return 0;
    default: return -1;
    }
}

PAK_SLEW_CONTROL_ENUM PAK_PIN::get_slew_control_enum(const std::string& name) const
{
    // Slew names are accepted for this one family, a narrower rule than the family check in the
    // integer overload.
    if (get_family() != DEV_FAMILY_KORVEL) PAK_INTERNAL_ERROR("Unknown family", PAK_PIN_ELECTRICAL_SOURCE);
    static const boost::regex SLEW_NAME("SR_(\\d+)");
    boost::smatch match;
    // The whole name must match, so "SR_1" is read as 1 and gives FAST, while "SR_1x" is an
    // internal error.
    if (!boost::regex_match(name, match, SLEW_NAME))
        PAK_INTERNAL_ERROR(format_with("Unknown slew rate: %s", name.c_str()), PAK_PIN_ELECTRICAL_SOURCE);
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be mistaken for a failure here.
    errno = 0;
    long number = std::strtol(match[1].str().c_str(), nullptr, 10);
    // Both tests are needed: where long is wider than int, a number can fit long without ERANGE
    // and still not fit the cast below. A minus sign cannot occur, as the pattern allows digits
    // alone.
    if (errno == ERANGE || number > INT_MAX) return PAK_SLEW_CONTROL_INVALID;
    return get_slew_control_enum(static_cast<int>(number));
}

PAK_SLEW_CONTROL_ENUM PAK_PIN::get_slew_control_enum(int bits) const
{
    // The family is checked before the bits, so an unsupported family is an internal error even
    // for bits that would merely give INVALID.
    check_family_for_conversion(nullptr);
    switch (bits) {
    case 0: return PAK_SLEW_CONTROL_SLOW;
    case 1: return PAK_SLEW_CONTROL_FAST;
    default: return PAK_SLEW_CONTROL_INVALID;
    }
}

int PAK_PIN::get_slew_control_int(PAK_SLEW_CONTROL_ENUM value) const
{
    check_family_for_conversion(nullptr);
    // A value other than SLOW and FAST gives -1, which the reverse conversion turns into INVALID.
    switch (value) {
    case PAK_SLEW_CONTROL_SLOW: return 0;
    case PAK_SLEW_CONTROL_FAST: return 1;
    default: return -1;
    }
}

PAK_VOD_SELECT_ENUM PAK_PIN::get_vod_select_enum(const std::string& name) const
{
    // An unknown name gives INVALID and not an error, as for the preemphasis duration.
    if (!pak_exists_pak_vod_select_enum_by_string(name.c_str())) return PAK_VOD_SELECT_INVALID;
    return pak_get_pak_vod_select_enum_by_string(name.c_str());
}

PAK_VOD_SELECT_ENUM PAK_PIN::get_vod_select_enum(int bits) const
{
    check_family_for_conversion("Unknown family: %s.");
    // Both tables are ordered by bit value, so their entries must stay in step: bits 2 give the
    // MEDHIGH value from either one.
    static const PAK_VOD_SELECT_ENUM BIT_MODEL[] = {
        PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW, PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDLOW,
        PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDHIGH, PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_HIGH};
    static const PAK_VOD_SELECT_ENUM PLAIN[] = {PAK_VOD_SELECT_LOW, PAK_VOD_SELECT_MEDLOW, PAK_VOD_SELECT_MEDHIGH,
                                                PAK_VOD_SELECT_HIGH};
    // This range test guards the array access below.
    if (bits < 0 || bits > 3) return PAK_VOD_SELECT_INVALID;
    // The kind of pin decides which of the two sets of names the result comes from.
    return is_veltrim_bcm_pin() ? BIT_MODEL[bits] : PLAIN[bits];
}

int PAK_PIN::get_vod_select_int(PAK_VOD_SELECT_ENUM value) const
{
    check_family_for_conversion("Unknown family: %s.");
    // Both sets of names fold onto the same bits, so the reverse conversion picks the set from the
    // pin and not from the value passed here. Values outside both sets give -1.
    switch (value) {
    case PAK_VOD_SELECT_LOW:
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW: return 0;
    case PAK_VOD_SELECT_MEDLOW:
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDLOW: return 1;
    case PAK_VOD_SELECT_MEDHIGH:
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDHIGH: return 2;
    case PAK_VOD_SELECT_HIGH:
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_HIGH: return 3;
    default: return -1;
    }
}
