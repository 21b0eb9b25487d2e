/*
 * Answers questions about the compile and the current device, and converts simulation values to
 * and from text. Compile facts go from the stored facade through its database entries to the chip
 * entry, so set_facade has to come before the junction temperature and core voltage getters.
 * Family, speed and package name come from the current device and need no facade. For text,
 * translate tries the keywords first and hands the rest to translate_to_double; number_to_spice
 * goes the other way with suffixes that translate_to_double can read.
 */
#include "vrl/zeb/zeb_value_utils.h"

#include "comp_zof_facade/cmp_facade.h"
#include "db_krb_mgr/krb_chip_db_entry.h"
#include "db_krb_mgr/krb_cmp_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_tst/tst_regtest.h"
#include "kfm_ver/ver_build.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_debug.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const ZEB_VALUE_UTILS_SOURCE = "vrl/zeb/zeb_value_utils";

// Not owned: set_facade just replaces the pointer and nothing here deletes the old one. The atomic
// covers the pointer, not the facade behind it.
std::atomic<CMP_FACADE*> s_facade{nullptr};

// Both pointers are used right after their checks, so ZEB_INTERNAL_ERROR must not return here.
const DEV_BASIC_INFO* current_basic_info()
{
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) ZEB_INTERNAL_ERROR("current_device != nullptr", ZEB_VALUE_UTILS_SOURCE);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (basic_info == nullptr) ZEB_INTERNAL_ERROR("basic_info != nullptr", ZEB_VALUE_UTILS_SOURCE);
    return basic_info;
}

// The text in missing is reported when no facade is set, so that the error names the value the
// caller wanted. A null chip entry, which get_chip_entry may hand back, becomes an error here.
const KRB_CHIP_DB_ENTRY* stored_chip_entry(const char* missing)
{
    const CMP_FACADE* facade = s_facade.load();
    if (facade == nullptr) ZEB_INTERNAL_ERROR(missing, ZEB_VALUE_UTILS_SOURCE);
    const KRB_CHIP_DB_ENTRY* chip_entry = ZEB_VALUE_UTILS::get_chip_entry(facade);
    if (chip_entry == nullptr) ZEB_INTERNAL_ERROR("chip_entry != NULL", ZEB_VALUE_UTILS_SOURCE);
    return chip_entry;
}

// Scale suffixes of numbers, compared without regard to case. "a" is what
// number_to_spice writes below a femto.
struct SCALE {
    const char* suffix;
    double factor;
};
// The whole suffix must match, so the order of rows does not matter and a unit is not accepted:
// "10pF" is INVALID. Case is ignored, so "1M" is 1e-3 and a million needs "meg" or "x".
const SCALE SCALES[] = {{"f", 1e-15}, {"p", 1e-12},  {"n", 1e-9}, {"u", 1e-6}, {"m", 1e-3},     {"k", 1e3},
                        {"meg", 1e6}, {"x", 1e6},    {"g", 1e9},  {"t", 1e12}, {"mil", 2.54e-5}, {"a", 1e-18}};

// std::isdigit is undefined for negative values other than EOF, which a plain char can hold; hence
// the cast.
bool zeb_value_utils_is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Whether text[0 .. last] is a plain decimal number with an optional sign
// and exponent.
bool is_number_text(const std::string& text, std::size_t last)
{
    bool seen_point = false;
    bool seen_exponent = false;
    for (std::size_t i = 0; i <= last; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // Looks no further than last, so a scale suffix behind the number is never examined.
        const bool digit_follows = i < last && zeb_value_utils_is_digit(text[i + 1]);
        if (zeb_value_utils_is_digit(c)) continue;
        if (c == '+' || c == '-') {
            const bool after_exponent = i > 0 && std::tolower(static_cast<unsigned char>(text[i - 1])) == 'e';
            // A sign stands first or right after the exponent letter, with a digit behind it:
            // "1e-3" passes, "1-3" does not.
            if ((i == 0 || after_exponent) && digit_follows) continue;
            return false;
        }
        if (c == '.') {
            // ".5" passes, but "1.e3" fails because a digit must follow the point.
            if (seen_point || seen_exponent || !digit_follows) return false;
            seen_point = true;
            continue;
        }
        if (c == 'e') {
            const bool sign_follows = i < last && (text[i + 1] == '+' || text[i + 1] == '-');
            // Needs a digit before it, so "e5" fails. After a sign, the next turn of the loop
            // checks that a digit follows.
            if (seen_exponent || i == 0 || !zeb_value_utils_is_digit(text[i - 1]) || !(digit_follows || sign_follows)) return false;
            seen_exponent = true;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

void ZEB_VALUE_UTILS::set_facade(CMP_FACADE* facade) { s_facade.store(facade); }

CMP_FACADE* ZEB_VALUE_UTILS::get_facade() { return s_facade.load(); }

KRB_CHIP_DB_ENTRY* ZEB_VALUE_UTILS::get_chip_entry(const CMP_FACADE* facade)
{
    if (facade == nullptr) ZEB_INTERNAL_ERROR("facade != NULL", ZEB_VALUE_UTILS_SOURCE);
    KRB_DB_ENTRIES* entries = KRB_CMP_ENTRY::get_db_entries(facade->get_cap_inst());
    return entries != nullptr ? entries->get_chip_db_entry() : nullptr;
}

// Passes on a missing chip entry as null instead of raising an error, so callers must check the
// result.
KRB_ATOM_NETLIST* ZEB_VALUE_UTILS::get_atom_netlist(const CMP_FACADE* facade)
{
    const KRB_CHIP_DB_ENTRY* chip_entry = get_chip_entry(facade);
    return chip_entry != nullptr ? chip_entry->get_atom_netlist() : nullptr;
}

int ZEB_VALUE_UTILS::get_max_junction_temperature()
{
    return stored_chip_entry("Cannot get maximum junction temperature")->get_max_junction_temperature();
}

int ZEB_VALUE_UTILS::get_min_junction_temperature()
{
    return stored_chip_entry("Cannot get minimum junction temperature")->get_min_junction_temperature();
}

int ZEB_VALUE_UTILS::get_nominal_core_voltage()
{
    return stored_chip_entry("Cannot get nominal core voltage")->get_nominal_core_voltage();
}

DEV_FAMILY_ENUM ZEB_VALUE_UTILS::get_family()
{
    const DEV_FAMILY_ENUM family = current_basic_info()->get_family_enum();
    if (family == DEV_FAMILY_INVALID) ZEB_INTERNAL_ERROR("family != DEV_FAMILY_INVALID", ZEB_VALUE_UTILS_SOURCE);
    return family;
}

DEV_SPEED_ENUM ZEB_VALUE_UTILS::get_speed()
{
    const DEV_PART_ENUM part = current_basic_info()->get_part_enum();
    if (part == DEV_PART_INVALID) ZEB_INTERNAL_ERROR("part != DEV_PART_INVALID", ZEB_VALUE_UTILS_SOURCE);
    const DEV_SPEED_ENUM speed = DEV_PART_MANAGER().get_speed_of(part);
    if (speed == DEV_SPEED_INVALID) ZEB_INTERNAL_ERROR("speed != DEV_SPEED_INVALID", ZEB_VALUE_UTILS_SOURCE);
    return speed;
}

// With device name "KVS10", part "KVS10F39C2" leaves "F39C2"; its last C is at 3, which gives
// "F39".
std::string ZEB_VALUE_UTILS::get_package_name()
{
    const DEV_BASIC_INFO* basic_info = current_basic_info();
    if (!basic_info->is_valid_string_enum(DEV_BASIC_INFO_STRING_PART_NAME)) ZEB_INTERNAL_ERROR("part_name", ZEB_VALUE_UTILS_SOURCE);
    const std::string& part_name = basic_info->get_string_data(DEV_BASIC_INFO_STRING_PART_NAME);
    std::string device_name = basic_info->is_valid_string_enum(DEV_BASIC_INFO_STRING_DEVICE_NAME)
                                  ? basic_info->get_string_data(DEV_BASIC_INFO_STRING_DEVICE_NAME)
                                  : std::string();
    // A device name that does not end in a digit loses its last character to
    // a NUL, so that it cannot be found in the part name.
    if (!device_name.empty() && !zeb_value_utils_is_digit(device_name.back())) device_name.back() = '\0';
    const std::size_t found = device_name.empty() ? std::string::npos : part_name.find(device_name);
    // When the device name is not found, its length less one is skipped instead. A name such as
    // "KVS10X" therefore still skips the five characters of "KVS10".
    std::size_t start = found != std::string::npos ? found + device_name.size()
                                                   : (device_name.empty() ? 0 : device_name.size() - 1);
    // substr throws when the start lies beyond the end of the string.
    if (start > part_name.size()) start = part_name.size();
    const std::string rest = part_name.substr(start);
    std::size_t at = rest.rfind('C');
    if (at == std::string::npos || at < 2) {
        at = rest.find('I');
        if (at == std::string::npos) at = rest.find('A');
    }
    if (at == std::string::npos) ZEB_INTERNAL_ERROR("speedgrade_location >= 0", ZEB_VALUE_UTILS_SOURCE);
    return rest.substr(0, at);
}

bool ZEB_VALUE_UTILS::is_customer_release()
{
    // A given setting wins even when it says off; an empty one counts as not given.
    if (!cfg_get_value("zeb_customer_release").empty()) return cfg_is_on("zeb_customer_release", false);
    return !tst_is_regtest_mode() && ver_is_release_branch();
}

ZEB_VALUE ZEB_VALUE_UTILS::translate(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    // Empty or blank text is INVALID with the number 0.
    if (first == std::string::npos) return ZEB_VALUE();
    const std::size_t last = text.find_last_not_of(" \t\r\n\f\v");
    const std::string word = text.substr(first, last - first + 1);
    struct KEYWORD {
        const char* text;
        ZEB_VALUE::TYPE type;
    };
    static const KEYWORD KEYWORDS[] = {{"open", ZEB_VALUE::OPEN},
                                       {"short", ZEB_VALUE::SHORT},
                                       {"half vccio", ZEB_VALUE::TRACK_HALF_VCCIO},
                                       {"vccio", ZEB_VALUE::TRACK_FULL_VCCIO},
                                       {"half signal swing", ZEB_VALUE::TRACK_HALF_SIGNAL_SWING},
                                       {"drive strength", ZEB_VALUE::DRIVE_STRENGTH_MATCHING}};
    // Whole words are compared, so "vccio" cannot match inside "half vccio". Blanks within a
    // keyword count: "half  vccio" with two blanks ends up INVALID.
    for (const KEYWORD& k : KEYWORDS)
        if (::strcasecmp(word.c_str(), k.text) == 0) return ZEB_VALUE(k.type);
    return translate_to_double(word);
}

ZEB_VALUE ZEB_VALUE_UTILS::translate_to_double(const std::string& text)
{
    // The last digit separates number from suffix: "2.5meg" splits into "2.5" and "meg", while
    // "1e-12" ends in a digit and has no suffix. Text without a digit, such as "inf", is no
    // number.
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (zeb_value_utils_is_digit(text[i])) last = i;
    if (last == std::string::npos) return ZEB_VALUE();

    double scale = 1.0;
    if (last + 1 < text.size()) {
        const std::string suffix = text.substr(last + 1);
        const SCALE* match = nullptr;
        for (const SCALE& s : SCALES)
            if (::strcasecmp(suffix.c_str(), s.suffix) == 0) match = &s;
        if (match == nullptr) return ZEB_VALUE();
        scale = match->factor;
    }
    // strtod sets errno on a range error but does not clear it on success. A stale ERANGE would
    // make a plain "0" look like an underflow.
    errno = 0;
    // strtod is more lenient than is_number_text: it may read "0x10" as 16, which the check below
    // then marks INVALID.
    const double mantissa = std::strtod(text.c_str(), nullptr);
    // Both conditions are needed: "0" gives zero without ERANGE, and a tiny nonzero result may set
    // ERANGE yet is kept.
    const bool underflow = errno == ERANGE && mantissa == 0.0;
    const double number = mantissa * scale;
    // A malformed number keeps the product but is no value; so does one
    // beyond the range of a double ("1e400", "1e308t", "1e-400").
    const bool valid = is_number_text(text, last) && std::isfinite(number) && !underflow;
    return ZEB_VALUE(valid ? ZEB_VALUE::DOUBLE : ZEB_VALUE::INVALID, number);
}

std::string ZEB_VALUE_UTILS::number_to_spice(double x)
{
    struct ROW {
        double power;
        const char* suffix;
    };
    // Must stay in descending order, since the first row not above the magnitude is taken. A
    // suffix added here also needs a row in SCALES, or translate cannot read the text back.
    static const ROW ROWS[] = {{1e12, "t"}, {1e9, "g"},   {1e6, "meg"},  {1e3, "k"},    {1.0, ""},    {1e-3, "m"},
                               {1e-6, "u"}, {1e-9, "n"},  {1e-12, "p"}, {1e-15, "f"}, {1e-18, "a"}};
    // No scale suits an infinity or a NaN: "inf", "-inf", "nan".
    if (!std::isfinite(x)) return std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
    // The row is chosen by size alone and the sign stays in x: -1500 gives "-1.5k".
    const double magnitude = std::fabs(x);
    // These stay in force when no row fits, which is so for zero and below 1e-18: 5e-19 is written
    // "5e-19".
    double power = 1.0;
    const char* suffix = "";
    for (const ROW& row : ROWS) {
        if (magnitude >= row.power) {
            power = row.power;
            suffix = row.suffix;
            break;
        }
    }
    char text[64];
    // %g keeps six significant digits, so reading the text back may give a slightly different
    // number: 1234567 becomes "1.23457meg". Rounding comes after the row is chosen, so 999999.9
    // prints as "1000k".
    std::snprintf(text, sizeof text, "%g%s", x / power, suffix);
    return text;
}
