// The pin's debug dump: its pad and package-pin data and its settings, one
// debug line each.
#include "vrl/h/pak_pin_sys.h"

#include "koj_piwe/piwe.h"
#include "vlg_dev/dev_device.h"
#include "vlg_kolv/kolv.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_enum_translators.h"
#include "vrl/pak/pak_oracle.h"

#include <string>

namespace {

const char* const PAK_PIN_DUMP_SOURCE = "pak_pin";

// Passing a null pointer to a %s conversion is undefined, so names that may be missing go through
// here before printing.
const char* or_unknown(const char* name) { return name != nullptr ? name : "UNKNOWN"; }

// The defined items of a record, as "\t\t<name>\t<value>" lines, named by
// the string translator of the record's item enumerations.
template <typename BOOL_ENUM, typename INT_ENUM, typename STRING_ENUM>
void dump_record(const DEV_DATA& data, int bool_count, int int_count, int string_count)
{
    // The record's items are addressed by plain integers; the template enumerations serve to pick
    // the matching overload of the name translator. The counts are exclusive upper bounds, and
    // items the record does not define are skipped before their value is read.
    for (int item = 0; item < bool_count; ++item) {
        if (!data.is_valid_bool_enum(item)) continue;
        pak_debug_printf("\t\t%s\t%s", or_unknown(piwe_get_debug_string(static_cast<BOOL_ENUM>(item))),
                         data.get_bool_data(item) ? "true" : "false");
    }
    for (int item = 0; item < int_count; ++item) {
        if (!data.is_valid_int_enum(item)) continue;
        pak_debug_printf("\t\t%s\t%i", or_unknown(piwe_get_debug_string(static_cast<INT_ENUM>(item))),
                         data.get_int_data(item));
    }
    for (int item = 0; item < string_count; ++item) {
        if (!data.is_valid_string_enum(item)) continue;
        pak_debug_printf("\t\t%s\t\"%s\"", or_unknown(piwe_get_debug_string(static_cast<STRING_ENUM>(item))),
                         data.get_string_data(item).c_str());
    }
}

// Unset pin settings (-1) print as "INVALID" instead of failing the dump.
template <typename ENUM>
const char* setting_name(ENUM value, int count)
{
    // The range is tested before the translator is called, with count as the exclusive upper
    // bound.
    return value >= 0 && value < count ? pak_get_debug_string(value) : "INVALID";
}

} // namespace

// Prints to the debug channel in a fixed order: device data for the pad and package pin, then the
// pin's own settings. The oracle must be set, as the package data is reached through it.
void PAK_PIN::debug_dump() const
{
    PAK_ASSERT(m_oracle != nullptr, PAK_PIN_DUMP_SOURCE);
    const std::string rule(80, '=');
    pak_debug_printf("%s", rule.c_str());
    pak_debug_printf("= Debug dump of pin '%s'", get_pin_name().c_str());
    pak_debug_printf("%s", rule.c_str());

    // A pin without a pad skips both device sections and goes straight to its settings.
    if (const DEV_PAD* pad = get_pad()) {
        pak_debug_printf("\tPad Info:");
        dump_record<DEV_PAD_BOOL_DATA_ENUM, DEV_PAD_INT_DATA_ENUM, DEV_PAD_STRING_DATA_ENUM>(
            *pad, DEV_PAD_BOOL_MAX, DEV_PAD_INT_MAX, DEV_PAD_STRING_MAX);
        pak_debug_printf("\tPin Info:");
        const DEV_PKG_INFO* pkg_info = m_oracle->get_package_info();
        // Package information or the pin's record in it may be absent; the heading then stands
        // with no lines below it.
        const DEV_DATA* pin_data = pkg_info != nullptr ? pkg_info->get_pin_data(get_pin_id()) : nullptr;
        if (pin_data != nullptr)
            dump_record<DEV_PIN_BOOL_DATA_ENUM, DEV_PIN_INT_DATA_ENUM, DEV_PIN_STRING_DATA_ENUM>(
                *pin_data, DEV_PIN_BOOL_MAX, DEV_PIN_INT_MAX, DEV_PIN_STRING_MAX);
    }

    // This repeats the heading used above for the package data, but the lines under it come from
    // the pin's settings.
    pak_debug_printf("\tPin Info:");
    pak_debug_printf("\t\tDirection\t%s", setting_name(get_io_direction(), PAK_IO_DIRECTION_COUNT));
    DEV_PAD_BOOL_DATA_ENUM location = get_location();
    // The value -1 marks a pin with no location and is caught before the translator sees it; other
    // values without a name print as UNKNOWN.
    pak_debug_printf("\t\tPad Location\t%s",
                     location == static_cast<DEV_PAD_BOOL_DATA_ENUM>(-1) ? "Illegal!"
                                                                         : or_unknown(piwe_get_debug_string(location)));
    // The standard is kept because the test below needs it first: with no standard, the || stops
    // before is_true_differential() is called.
    DEV_IO_STANDARD_ENUM io_standard = get_io_standard();
    pak_debug_printf("\t\tI/O Standard\t%s", or_unknown(kolv_get_debug_string(io_standard)));

    // A pin without a standard has no differential kind; it is dumped like
    // a single-ended one.
    if (io_standard == DEV_IO_STANDARD_INVALID || !is_true_differential()) {
        // These settings are left out for a true differential pin, whose dump ends after the I/O
        // standard.
        pak_debug_printf("\t\tCurrent Strength\t%s", or_unknown(kolv_get_debug_string(get_current_strength())));
        pak_debug_printf("\t\tInput OCT Impedance\t%s", or_unknown(kolv_get_debug_string(get_input_oct_impedance())));
        pak_debug_printf("\t\tOutput OCT Impedance\t%s",
                         or_unknown(kolv_get_debug_string(get_output_oct_impedance())));
        // Slew rate can be unset, so it takes the range-checked path and prints INVALID for -1, as
        // the direction does.
        pak_debug_printf("\t\tSlew Rate\t%s", setting_name(get_slew_rate(), PAK_SLEW_CONTROL_COUNT));
        PAK_INT_PAIR bits = get_bit_settings();
        pak_debug_printf("\t\tBit Setting\t%d,%d", bits.first, bits.second);
    }
    pak_debug_printf("=");
    pak_debug_printf("%s", rule.c_str());
}
