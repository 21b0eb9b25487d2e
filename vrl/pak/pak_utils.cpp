/*
 * Gathers helpers for I/O analysis: it translates between three numberings of the board-trace
 * parameters, converts numbers to and from text with scale suffixes, and answers questions about
 * the current device, its pads and its I/O standards. The translations all work from one table.
 * Device questions go through get_family or the current device, so a device must be set before
 * they are asked. Two atomic flags are shared state: a configuration switch cached on first use
 * and a mark that a warning was printed; reset_for_test clears both.
 */
#include "vrl/pak/pak_utils.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_namespace.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "koj_lof/lof_interface.h"
#include "vlg_dev/dev_device.h"
#include "koj_piwe/piwe.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/pak/pak_debug.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

const char* const PAK_UTILS_SOURCE = "pak_utils";

// Parameter, assignment variable and descriptor item of the 18 board-trace
// parameters, in parameter order.
struct BOARD_PARAMETER {
    int variable;
    int item;
};
// The row number is the ZEB parameter, so reordering rows changes what every parameter means.
// Parameter 4 is variable 1732 and item 8, parameter 5 is variable 1731 and item 6. No fixed
// offset links the columns: item 4 goes with 1728, but item 6 with 1731. No variable or item
// occurs twice, which lets the searches below run in either direction.
const BOARD_PARAMETER BOARD_PARAMETERS[] = {
    {1728, 4},  {1729, 5},  {1726, 2},  {1727, 3},  {1732, 8},  {1731, 6},  {1730, 7},  {1735, 11}, {1734, 9},
    {1733, 10}, {1736, 15}, {1738, 12}, {1739, 13}, {1737, 14}, {1740, 16}, {1741, 17}, {1742, 18}, {1743, 19},
};
const int PAK_UTILS_PARAMETER_COUNT = static_cast<int>(sizeof(BOARD_PARAMETERS) / sizeof(BOARD_PARAMETERS[0]));

// Output I/O timing variables and the descriptor items they hold.
const int OUTPUT_TIMING_VARIABLE_A = 1724; // items 20 and 21
// These variables stand outside the table, and two of them hold two items each, so they are
// translated from item to variable only.
const int OUTPUT_TIMING_VARIABLE_B = 1725; // items 22 and 23
const int OUTPUT_TIMING_ENDPOINT = 1723;   // item 24

const LOF_ENUM_DATA_ENUM LOF_ENUM_BUFFER_USAGE = static_cast<LOF_ENUM_DATA_ENUM>(256);
const DEV_PAD_BOOL_DATA_ENUM PAK_UTILS_PAD_BOOL_HPS_SHARED = DEV_PAD_BOOL_HPS_SHARED;
const DEV_PAD_BOOL_DATA_ENUM PAD_BOOL_ITEM_160 = static_cast<DEV_PAD_BOOL_DATA_ENUM>(160);
const DEV_PAD_BOOL_DATA_ENUM PAD_BOOL_ITEM_161 = static_cast<DEV_PAD_BOOL_DATA_ENUM>(161);
const DEV_PAD_BOOL_DATA_ENUM PAD_BOOL_ITEM_164 = static_cast<DEV_PAD_BOOL_DATA_ENUM>(164);

// The force-disable switch of the advanced I/O analysis: -1 unread, then 0/1.
std::atomic<int> s_force_disable_aiot{-1};
// Set by the first caller of is_regular_io_buffer that reaches the warning.
std::atomic<bool> s_microbump_banner_printed{false};

// The attribute makes the compiler check the arguments against the format. It needs this separate
// declaration because GCC does not accept it in that position on a definition.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text(const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // Text beyond 4095 characters is cut off, not an error.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

// Text made up of white space alone gives an empty string. The casts matter because isspace is
// undefined for negative char values.
std::string trim(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

bool iequals(std::string_view a, std::string_view b)
{
    // Comparing the sizes first keeps strncasecmp within both strings and stops a prefix from
    // matching, such as "m" against "meg".
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

// ---- board-model parameter numbering ------------------------------------------

WOB_VARIABLE_TYPE_ENUM PAK_UTILS::translate_to_wob_enum(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item)
{
    for (const BOARD_PARAMETER& p : BOARD_PARAMETERS)
        if (p.item == item) return static_cast<WOB_VARIABLE_TYPE_ENUM>(p.variable);
    // Items 20 to 24 are not board-trace parameters and are absent from the table. Items 20 and 21
    // both become 1724, so the way back is ambiguous and translate_to_dev_enum raises an error for
    // 1724.
    if (item == 20 || item == 21) return static_cast<WOB_VARIABLE_TYPE_ENUM>(OUTPUT_TIMING_VARIABLE_A);
    if (item == 22 || item == 23) return static_cast<WOB_VARIABLE_TYPE_ENUM>(OUTPUT_TIMING_VARIABLE_B);
    if (item == 24) return static_cast<WOB_VARIABLE_TYPE_ENUM>(OUTPUT_TIMING_ENDPOINT);
    const char* name = piwe_get_debug_string(item);
    // The debug name may be null; the number is then shown so that the message still identifies
    // the item.
    std::string text = name != nullptr ? std::string(name) : std::to_string(static_cast<int>(item));
    PAK_INTERNAL_ERROR(format_text("Unknown DEV enum '%s'", text.c_str()), PAK_UTILS_SOURCE);
}

WOB_VARIABLE_TYPE_ENUM PAK_UTILS::translate_to_wob_enum(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter)
{
    // The parameter is used directly as an array index, so both ends are checked; valid values are
    // 0 to 17.
    if (parameter < 0 || parameter >= PAK_UTILS_PARAMETER_COUNT)
        PAK_INTERNAL_ERROR(format_text("Unknown ZEB enum '%d'", parameter), PAK_UTILS_SOURCE);
    return static_cast<WOB_VARIABLE_TYPE_ENUM>(BOARD_PARAMETERS[parameter].variable);
}

DEV_IO_STANDARD_DESC_STRING_DATA_ENUM PAK_UTILS::translate_to_dev_enum(WOB_VARIABLE_TYPE_ENUM variable)
{
    // Only table variables are found. The timing variables 1723 to 1725 end in the internal error.
    for (const BOARD_PARAMETER& p : BOARD_PARAMETERS)
        if (p.variable == variable) return static_cast<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM>(p.item);
    PAK_INTERNAL_ERROR(format_text("Unknown WOB enum '%d'", variable), PAK_UTILS_SOURCE);
}

DEV_IO_STANDARD_DESC_STRING_DATA_ENUM PAK_UTILS::translate_to_dev_enum(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter)
{
    if (parameter < 0 || parameter >= PAK_UTILS_PARAMETER_COUNT)
        PAK_INTERNAL_ERROR(format_text("Unknown ZEB enum '%d'", parameter), PAK_UTILS_SOURCE);
    return static_cast<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM>(BOARD_PARAMETERS[parameter].item);
}

ZEB_BOARD_MODEL_PARAMETER_ENUM PAK_UTILS::translate_to_zeb_enum(WOB_VARIABLE_TYPE_ENUM variable)
{
    // The position of the matching row is the answer: variable 1726 stands in the third row and
    // gives parameter 2.
    for (int p = 0; p < PAK_UTILS_PARAMETER_COUNT; ++p)
        if (BOARD_PARAMETERS[p].variable == variable) return static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(p);
    PAK_INTERNAL_ERROR(format_text("Unknown WOB enum '%d'", variable), PAK_UTILS_SOURCE);
}

ZEB_BOARD_MODEL_PARAMETER_ENUM PAK_UTILS::translate_to_zeb_enum(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item)
{
    // Items 20 to 24 fail here, although translate_to_wob_enum accepts them.
    for (int p = 0; p < PAK_UTILS_PARAMETER_COUNT; ++p)
        if (BOARD_PARAMETERS[p].item == item) return static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(p);
    PAK_INTERNAL_ERROR(format_text("Unknown DEV enum '%d'", item), PAK_UTILS_SOURCE);
}

// The range matches the items in BOARD_PARAMETERS exactly, 2 to 19 without a gap, and has to be
// kept in step with that table.
bool PAK_UTILS::is_board_trace_enum(DEV_IO_STANDARD_DESC_STRING_DATA_ENUM item) { return item >= 2 && item <= 19; }

// ---- numbers and text --------------------------------------------------------------

double PAK_UTILS::translate_to_double(const std::string& text)
{
    static const struct {
        const char* suffix;
        double scale;
    } SCALES[] = {{"f", 1e-15}, {"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6}, {"m", 1e-3},
                  {"k", 1e3},   {"meg", 1e6}, {"x", 1e6}, {"g", 1e9}, {"t", 1e12}};
    std::string t = trim(text);
    if (iequals(t, "open") || iequals(t, "short") || iequals(t, "half vccio")) return 0.0;
    size_t last = t.find_last_of("0123456789");
    if (last == std::string::npos) return 0.0;
    double scale = 1.0;
    // Everything after the last digit must be one known suffix. "10 k" gives " k" and "2pF" gives
    // "pF", so both read as 0. Case is ignored, so "1M" means 1e-3, and a million is written "meg"
    // or "x".
    std::string suffix = t.substr(last + 1);
    if (!suffix.empty()) {
        bool known = false;
        for (const auto& s : SCALES) {
            if (iequals(suffix, s.suffix)) {
                scale = s.scale;
                known = true;
                break;
            }
        }
        if (!known) return 0.0;
    }
    // strtod sets errno on a range error but does not clear it on success, so a value left by
    // earlier code must be removed first.
    errno = 0;
    const double mantissa = std::strtod(t.c_str(), nullptr);
    // Beyond the range of a double reads as nothing, like any other text
    // that is no number.
    if (errno == ERANGE && mantissa == 0.0) return 0.0;
    double value = mantissa * scale;
    // Catches overflow from strtod and from the scaling: "1e300t" would be 1e312, which no double
    // holds, and reads as 0.
    if (!std::isfinite(value)) return 0.0;
    bool seen_point = false;
    bool seen_exponent = false;
    // strtod stops quietly at the first character it cannot use and also reads hexadecimal, so its
    // result alone proves nothing. "1 2" would pass as 1 and "0x5" as 5; this loop turns both into
    // 0.
    for (size_t i = 0; i <= last; ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
        if (is_digit(c)) continue;
        char next = t[i + 1]; // i < last here, so a character follows
        if (c == '+' || c == '-') {
            bool after_exponent = i > 0 && std::tolower(static_cast<unsigned char>(t[i - 1])) == 'e';
            // A sign counts only at the start or right after the exponent letter, and a digit must
            // follow. "1e-3" passes, while "-.5" reads as 0.
            if ((i == 0 || after_exponent) && is_digit(next)) continue;
        } else if (c == '.') {
            // At most one point, before any exponent and with a digit after it; ".5" is accepted.
            if (!seen_point && !seen_exponent && is_digit(next)) {
                seen_point = true;
                continue;
            }
        } else if (c == 'e') {
            if (!seen_exponent && i > 0 && is_digit(t[i - 1]) && (is_digit(next) || next == '+' || next == '-')) {
                seen_exponent = true;
                continue;
            }
        }
        return 0.0;
    }
    return value;
}

std::string PAK_UTILS::number_to_spice(double value)
{
    static const struct {
        double limit;
        const char* suffix;
    } ROWS[] = {{1e12, "t"},  {1e9, "g"},  {1e6, "meg"}, {1e3, "k"},   {1.0, ""},    {1e-3, "m"},
                {1e-6, "u"},  {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}, {1e-18, "a"}};
    // Infinities and NaN are written as words before the table is searched, since dividing them by
    // a limit has no use.
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    double magnitude = value < 0 ? -value : value;
    double shown = value;
    const char* suffix = "";
    // Rows run from large to small, so the first limit not above the magnitude wins. 4700 skips
    // 1e6, matches 1e3 and prints "4.7k"; 0.02 prints "20m". The magnitude picks the row while the
    // sign stays with the value. Zero and anything below 1e-18 match no row and print without a
    // suffix.
    for (const auto& row : ROWS) {
        if (magnitude >= row.limit) {
            shown = value / row.limit;
            suffix = row.suffix;
            break;
        }
    }
    char buffer[64];
    // %g keeps six significant digits, so 1234567 becomes "1.23457meg".
    std::snprintf(buffer, sizeof(buffer), "%g%s", shown, suffix);
    return buffer;
}

// The caller's format must suit the other arguments: an int conversion when as_integer is set,
// otherwise a double one, followed by a string conversion exactly when unit is not null. It is
// known only at run time, so the compiler cannot check it and the warning is turned off around the
// calls.
std::string PAK_UTILS::get_double_value_as_string(double value, std::string format, const char* unit,
                                                  bool as_integer)
{
    std::string result = "NA";
    char buffer[128];
    int written;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (as_integer) {
        // The fraction is dropped, not rounded: 3.9 becomes 3. The value must fit an int, as the
        // conversion is undefined otherwise.
        int whole = static_cast<int>(value);
        written = unit != nullptr ? std::snprintf(buffer, sizeof(buffer), format.c_str(), whole, unit)
                                  : std::snprintf(buffer, sizeof(buffer), format.c_str(), whole);
    } else {
        written = unit != nullptr ? std::snprintf(buffer, sizeof(buffer), format.c_str(), value, unit)
                                  : std::snprintf(buffer, sizeof(buffer), format.c_str(), value);
    }
#pragma GCC diagnostic pop
    // A negative count means formatting failed and "NA" is kept. Output longer than 127 characters
    // is returned cut short.
    if (written >= 0) result = buffer;
    return result;
}

// ---- switches, families, flows -------------------------------------------------------

bool PAK_UTILS::is_advanced_io_analysis_enabled(ACCESS_METHOD, bool, bool, DEV_FAMILY_ENUM)
{
    // The arguments play no part; the answer depends on the switch alone. It is read on the first
    // call and cached, so a later change of the setting is not seen until reset_for_test.
    int disabled = s_force_disable_aiot.load();
    if (disabled < 0) {
        disabled = cfg_is_on("ZEB_FORCE_DISABLE_AIOT", false) ? 1 : 0;
        s_force_disable_aiot.store(disabled);
    }
    return disabled == 0;
}

bool PAK_UTILS::supports_bcm_flow(const DEV_PAD* pad)
{
    PAK_ASSERT(pad != nullptr, PAK_UTILS_SOURCE);
    // The family is that of the current device, not one taken from the pad.
    DEV_FAMILY_ENUM family = get_family();
    if (family == DEV_FAMILY_MIRADONTEA || family == DEV_FAMILY_MIRADONTE) return false;
    if (family != DEV_FAMILY_KORVEL) PAK_INTERNAL_ERROR("Unknown family", PAK_UTILS_SOURCE);
    // For DEV_FAMILY_KORVEL either flag rules the pad out, and so does the category "3V". A flag
    // or category that is not valid for the pad does not count against it.
    if (get_safe_bool(pad, PAK_UTILS_PAD_BOOL_HPS_SHARED) || get_safe_bool(pad, PAD_BOOL_ITEM_160)) return false;
    return !(pad->is_valid_string_enum(DEV_PAD_STRING_IO_CATEGORY) &&
             pad->get_string_data(DEV_PAD_STRING_IO_CATEGORY) == "3V");
}

// Applies two independent tests, each with its own configuration switch, and both run by default.
// The atom is regular when no enabled test rejects it.
bool PAK_UTILS::is_regular_io_buffer(const KRB_ATOM_NODE* atom)
{
    PAK_ASSERT(atom != nullptr, PAK_UTILS_SOURCE);
    if (!cfg_is_on("bypass_buffer_usage_check", false)) {
        LOF_INTERFACE* lof = lof_current_interface();
        int usage = 0;
        // The attribute is probed first because the comparison, called with quiet false, raises an
        // internal error when the data cannot be read. An atom without readable data therefore
        // passes this test, and a readable value other than 0 fails it.
        if (lof != nullptr && lof->get_enum_data(atom, LOF_ENUM_BUFFER_USAGE, &usage) &&
            !hep_lof_enum_data_equals(atom, LOF_ENUM_BUFFER_USAGE, 0, false))
            return false;
    }
    if (cfg_is_on("force_skip_microbumps", true)) {
        // exchange answers the previous value, so the warning appears once even when several
        // threads arrive together.
        if (!s_microbump_banner_printed.exchange(true))
            pak_hack_warning("vrl/pak/pak_utils", __LINE__, "pak", "Hack to avoid UIB microbumps without obufs");
        const DEV_DEVICE* current_device = YUST_UTILITY::get_current_device();
        PAK_ASSERT(current_device != nullptr, PAK_UTILS_SOURCE);
        const DEV_PAD_INFO* pad_info = current_device->get_pad_info();
        PAK_ASSERT(pad_info != nullptr, PAK_UTILS_SOURCE);
        const DEV_PAD* pad = pad_info->get_pad_by_global_id(atom->get_location_index());
        // An atom whose location has no pad is not regular.
        if (pad == nullptr) return false;
        // Item 164 decides alone when it is valid for the pad; 161 is asked only otherwise. With
        // 164 valid and false the answer is true whatever 161 holds. Validity and value are tested
        // apart here because get_safe_bool would merge "not valid" with "false". A pad with
        // neither item is regular.
        if (pad->is_valid_bool_enum(PAD_BOOL_ITEM_164))
            return !pad->get_bool_data(PAD_BOOL_ITEM_164);
        if (pad->is_valid_bool_enum(PAD_BOOL_ITEM_161)) return !pad->get_bool_data(PAD_BOOL_ITEM_161);
    }
    return true;
}

bool PAK_UTILS::is_terminated_standard(DEV_IO_STANDARD_ENUM s)
{
    // Inclusive ranges of enum numbers, so the test depends on the enum keeping its order. 76 is
    // left out between the last two ranges.
    return (s >= 25 && s <= 32) || (s >= 44 && s <= 52) || (s >= 69 && s <= 75) || (s >= 77 && s <= 83);
}

bool PAK_UTILS::pak_is_28nm_or_newer_family(DEV_FAMILY_ENUM family)
{
    // A list, not a threshold: family numbers do not decide by size, and a family not entered here
    // counts as older.
    switch (static_cast<int>(family)) {
    case 8: case 9: case 12: case 15: case 19: case 45: case 47: case 56:
        return true;
    default:
        return false;
    }
}

bool PAK_UTILS::get_safe_bool(const DEV_IO_STANDARD_DESC* desc, DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM item)
{
    // Validity is asked before the value is read. False may mean a null descriptor, an item not
    // valid for it, or a real false.
    return desc != nullptr && desc->is_valid_bool_enum(item) && desc->get_bool_data(item);
}

bool PAK_UTILS::get_safe_bool(const DEV_PAD* pad, DEV_PAD_BOOL_DATA_ENUM item)
{
    return pad != nullptr && pad->is_valid_bool_enum(item) && pad->get_bool_data(item);
}

// ---- the run ------------------------------------------------------------------------------

DEV_FAMILY_ENUM PAK_UTILS::get_family()
{
    // Each link from the current device to its family is asserted, so callers get a family other
    // than DEV_FAMILY_INVALID or an internal error.
    const DEV_DEVICE* current_device = YUST_UTILITY::get_current_device();
    PAK_ASSERT(current_device != nullptr, PAK_UTILS_SOURCE);
    const DEV_BASIC_INFO* basic_info = current_device->get_basic_info();
    PAK_ASSERT(basic_info != nullptr, PAK_UTILS_SOURCE);
    DEV_FAMILY_ENUM family = basic_info->get_family_enum();
    PAK_ASSERT(family != DEV_FAMILY_INVALID, PAK_UTILS_SOURCE);
    return family;
}

CMP_FACADE* PAK_UTILS::get_facade() { return ZOF_FACADE_UTIL::get_instance()->get_facade(); }

ZAL_NAMESPACE* PAK_UTILS::get_cap_inst()
{
    CMP_FACADE* facade = get_facade();
    // A missing facade is passed on as null instead of raising an error, and get_zal_root_name
    // does the same with a missing namespace. Callers of either must check the result.
    return facade != nullptr ? facade->get_cap_inst() : nullptr;
}

ZAL_INSTANCE_NAME* PAK_UTILS::get_zal_root_name()
{
    ZAL_NAMESPACE* cap_inst = get_cap_inst();
    return cap_inst != nullptr ? cap_inst->get_rooted_at() : nullptr;
}

void PAK_UTILS::reset_for_test()
{
    // -1 marks the switch as unread, so the next query consults the configuration again, and the
    // warning can be printed once more.
    s_force_disable_aiot.store(-1);
    s_microbump_banner_printed.store(false);
}

// Compares the atom's attribute with the value. When the attribute cannot be read, quiet decides
// the outcome: without it an internal error, with it a debug line and false. A quiet false can
// thus mean "different" or "unreadable". A null atom is an error in both modes.
bool hep_lof_enum_data_equals(const KRB_ATOM_NODE* atom, int attribute, int value, bool quiet)
{
    PAK_ASSERT(atom != nullptr, PAK_UTILS_SOURCE);
    LOF_INTERFACE* lof = lof_current_interface();
    int data = 0;
    if (lof == nullptr || !lof->get_enum_data(atom, static_cast<LOF_ENUM_DATA_ENUM>(attribute), &data)) {
        std::string text = format_text("Failed getting LOF enum data for %s atom", atom->get_type_info().name);
        if (!quiet) PAK_INTERNAL_ERROR(text, PAK_UTILS_SOURCE);
        pak_debug_printf("%s", text.c_str());
        return false;
    }
    return data == value;
}
