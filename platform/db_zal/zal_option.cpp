/*
 * Turns an assignment's text into an option typed by its variable, reads that text back as a bool,
 * number, word or time, and decides which option applies to a scope. The getters and
 * is_valid_value share the same readers, so a text accepted there is one the getters can read.
 * Lookups share one path: first_level climbs to the nearest scope holding the variable, best_of
 * picks the winner where one answer is wanted, and mark records the use on the assignment.
 * Location texts are parsed into parts and can be written back in canonical form.
 */
#include "db_zal/zal_option.h"

#include "db_zal/zal_assignment.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_namespace.h"

#include "kfm_msg/msg_internal_error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>
#include <stdexcept>

namespace {


std::string upper(std::string text)
{
    // toupper is undefined for a negative char, so bytes above 127 go through unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Leaves *value untouched when the text is no boolean, so the result tells "OFF" (true, with
// *value false) from an unreadable text (false).
bool read_bool(const std::string& text, bool* value)
{
    std::string t = upper(text);
    if (t == "ON" || t == "TRUE" || t == "1") {
        *value = true;
        return true;
    }
    if (t == "OFF" || t == "FALSE" || t == "0") {
        *value = false;
        return true;
    }
    return false;
}

bool read_int(const std::string& text, int* value)
{
    try {
        size_t used = 0;
        // Base 0 lets the prefix choose the radix: "0x10" reads as 16 and "010" as 8.
        long v = std::stol(text, &used, 0);
        // Trailing characters are refused, so "12ns" is no integer. The range test matters where
        // long is wider than int.
        if (used != text.size() || v < INT32_MIN || v > INT32_MAX) return false;
        *value = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        // stol throws on an empty text, on one without a number and on one beyond long; all three
        // just mean "not an integer".
        return false;
    }
}

// A variable with words of its own takes only those (or their numbers).
bool read_enum(int variable, const std::string& text, int* value)
{
    int v = wob_variable_word_value(variable, text);
    if (v != WOB_ENUM_VALUE_INVALID) {
        *value = v;
        return true;
    }
    if (wob_get_variable_enum_words(variable) != nullptr) return false;
    // A negative number returns false but has already been written to *value, so callers must test
    // the result before using it.
    return read_int(text, value) && *value >= 0;
}

// "ON or OFF", "AUTO, KEEP or ..." for a variable with words of its own.
std::string word_list(int variable)
{
    std::string list;
    const std::vector<std::pair<int, std::string>>* words = wob_get_variable_enum_words(variable);
    for (std::size_t i = 0; words != nullptr && i < words->size(); ++i)
        list += (i == 0 ? "" : i + 1 == words->size() ? " or " : ", ") + (*words)[i].second;
    return list;
}

// The option that wins among those of one level.
ZAL_OPTION* best_of(const std::vector<ZAL_OPTION*>& options)
{
    // Stays null for an empty list, which is how the lookups report that nothing applies.
    ZAL_OPTION* best = nullptr;
    for (ZAL_OPTION* o : options) {
        if (!best) {
            best = o;
            continue;
        }
        bool o_default = o->get_assignment()->is_default();
        bool b_default = best->get_assignment()->is_default();
        // Being a user assignment outranks age: a user one with serial 3 beats a default one with
        // serial 9. Serials count only between two of the same sort.
        if (o_default != b_default) {
            if (!o_default) best = o;
        } else if (o->get_assignment()->get_serial() >= best->get_assignment()->get_serial()) {
            // Copies made by one assignment have equal serials; the >= then lets the later one in
            // the list win.
            best = o;
        }
    }
    return best;
}

void mark(const std::vector<ZAL_OPTION*>& options, unsigned flags)
{
    // The mark sits on the assignment, so using one of its options marks it for all the others it
    // made.
    if (flags & ZAL_PROCESSING_MARK_VISITED)
        for (ZAL_OPTION* o : options) o->get_assignment()->set_visited(true);
}

// Climbs from the scope and stops at the first level with a match, so options of different levels
// are never mixed in one result. Without `inherit` the loop ends after the scope itself.
std::vector<ZAL_OPTION*> first_level(const ZAL_OPTION_INTERFACE* scope, int variable, bool inherit,
                                     bool names_only)
{
    std::vector<ZAL_OPTION*> found;
    for (const ZAL_OPTION_INTERFACE* s = scope; s; s = inherit ? s->get_inherited_scope() : nullptr) {
        // Ends the climb at the first scope that is not an instance name, which keeps project-wide
        // options out of placement lookups.
        if (names_only && !dynamic_cast<const ZAL_INSTANCE_NAME*>(s)) break;
        s->get_own_options(variable, found);
        if (!found.empty()) break;
    }
    return found;
}

} // namespace

// Variable and value text are copied from the assignment, which must not be null. Nothing is
// attached to either target here.
ZAL_OPTION::ZAL_OPTION(ZAL_ASSIGNMENT* assignment, ZAL_OPTION_TARGET* target, ZAL_OPTION_TARGET* from_target)
    : m_variable(assignment->get_wob_type()), m_value(assignment->get_value_str()), m_assignment(assignment),
      m_target(target), m_from_target(from_target)
{
}

// The derived type chosen here is what the dynamic_cast of the typed lookups tests, so these
// template numbers must agree with the ZAL_OPTION_VALUE specialisations. Value types without a
// case become string options.
ZAL_OPTION* ZAL_OPTION::create(ZAL_ASSIGNMENT* assignment, ZAL_OPTION_TARGET* target, ZAL_OPTION_TARGET* from)
{
    switch (wob_get_value_type(assignment->get_wob_type())) {
    case WOB_VALUE_TYPE_BOOL: return new ZAL_DERIVED_OPTION<1, 0>(assignment, target, from);
    case WOB_VALUE_TYPE_FILE: return new ZAL_DERIVED_OPTION<3, 0>(assignment, target, from);
    case WOB_VALUE_TYPE_INT: return new ZAL_DERIVED_OPTION<4, 0>(assignment, target, from);
    case WOB_VALUE_TYPE_ENUM_SET: return new ZAL_DERIVED_OPTION<5, 0>(assignment, target, from);
    case WOB_VALUE_TYPE_ENUM: return new ZAL_DERIVED_OPTION<6, 0>(assignment, target, from);
    case WOB_VALUE_TYPE_TIME: return new ZAL_DERIVED_OPTION<7, 8>(assignment, target, from);
    default: return new ZAL_DERIVED_OPTION<2, 0>(assignment, target, from);
    }
}

ZAL_INSTANCE_NAME* ZAL_OPTION::cast_target_to_iname() const { return dynamic_cast<ZAL_INSTANCE_NAME*>(m_target); }

bool ZAL_OPTION::get_bool_value() const
{
    bool v = false;
    return read_bool(m_value, &v) && v;
}

int ZAL_OPTION::get_int_value() const
{
    int v = 0;
    return read_int(m_value, &v) ? v : 0;
}

int ZAL_OPTION::get_enum_value() const
{
    int v = 0;
    return read_enum(m_variable, m_value, &v) ? v : WOB_ENUM_VALUE_INVALID;
}

BIG_TIME ZAL_OPTION::get_time_value() const
{
    try {
        return BIG_TIME(m_value);
    } catch (const std::exception&) {
        return BIG_TIME();
    }
}

bool ZAL_OPTION::is_valid_value(int variable, const std::string& text, std::string* why)
{
    // Always returns false, so "read || fail(...)" fills in `why` only when reading failed; on
    // success `why` keeps its old content.
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    bool b = false;
    int i = 0;
    switch (wob_get_value_type(variable)) {
    case WOB_VALUE_TYPE_BOOL:
        return read_bool(text, &b) || fail("expected ON or OFF, got \"" + text + "\"");
    case WOB_VALUE_TYPE_INT:
        return read_int(text, &i) || fail("expected an integer, got \"" + text + "\"");
    case WOB_VALUE_TYPE_ENUM:
    case WOB_VALUE_TYPE_ENUM_SET:
        // A set is read by the same single-value reader as a plain enum.
        if (read_enum(variable, text, &i)) return true;
        if (wob_get_variable_enum_words(variable) != nullptr)
            return fail("unknown value \"" + text + "\" (it takes " + word_list(variable) + ")");
        return fail("unknown value \"" + text + "\"");
    case WOB_VALUE_TYPE_TIME:
        try {
            // Built only to see whether the constructor throws.
            BIG_TIME t(text);
            return true;
        } catch (const std::exception&) {
            return fail("expected a time such as \"1.5 ns\", got \"" + text + "\"");
        }
    case WOB_VALUE_TYPE_FILE:
        return !text.empty() || fail("expected a file name");
    default:
        return true;
    }
}

ZAL_OPTION* ZAL_OPTION::get_option(const ZAL_OPTION_INTERFACE* scope, int variable, bool inherit,
                                   unsigned processing_flags)
{
    if (!scope) return nullptr;
    std::vector<ZAL_OPTION*> found = first_level(scope, variable, inherit, false);
    ZAL_OPTION* best = best_of(found);
    // Only the winner is marked; options it overrides at the same level are not marked by this
    // lookup.
    if (best) mark({best}, processing_flags);
    return best;
}

std::vector<ZAL_OPTION*> ZAL_OPTION::get_multi_options(const ZAL_OPTION_INTERFACE* scope, int variable,
                                                       unsigned processing_flags, bool inherit)
{
    if (!scope) return {};
    std::vector<ZAL_OPTION*> found = first_level(scope, variable, inherit, false);
    mark(found, processing_flags);
    return found;
}

ZAL_OPTION* ZAL_OPTION::generic_placement_resolution(const ZAL_INSTANCE_NAME* name, int variable, bool exact_only,
                                                     unsigned processing_flags)
{
    if (!name) return nullptr;
    // The flag is inverted: exact_only means no inheritance.
    std::vector<ZAL_OPTION*> found = first_level(name, variable, !exact_only, true);
    ZAL_OPTION* best = best_of(found);
    if (best) mark({best}, processing_flags);
    return best;
}

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "X12" with letter 'X': the number after the letter, which may be negative
// when `signed_number`. False when the token has another shape; a number
// too large for an int is named in `fault`.
bool coordinate(std::string_view token, char letter, bool signed_number, int& value, std::string& fault)
{
    if (token.size() < 2 || token[0] != letter) return false;
    std::string_view digits = token.substr(1);
    // The length test above guarantees at least one character here. A lone "-" leaves an empty
    // rest, which all_digits refuses.
    std::string_view unsigned_digits = signed_number && digits[0] == '-' ? digits.substr(1) : digits;
    if (!all_digits(unsigned_digits)) return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Only digits are left by now, so a failure means overflow. The first such value is the one
    // kept in `fault`.
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        if (fault.empty()) fault = "the value " + std::string(digits) + " is out of range";
        return false;
    }
    return true;
}

} // namespace

// Location texts, without regard to case: "PIN_A3"; a region
// "X1_Y2_X3_Y4"; a point "X1_Y2", "FF_X1_Y2" or "FF_X1_Y2_N3". Parsed by
// hand, in one pass over the text, whatever its length.
ZAL_PARSED_LOCATION ZAL_PARSED_LOCATION::parse(const std::string& text)
{
    ZAL_PARSED_LOCATION loc;
    loc.raw = text;
    // The tokens are views into this upper-case copy, so it must stay alive and unchanged while
    // they are in use.
    const std::string t = upper(text);
    std::vector<std::string_view> tokens;
    // Empty tokens are kept, so a doubled '_' raises the count and the shapes below no longer fit:
    // "X1__Y2" gives three tokens.
    for (size_t start = 0;;) {
        size_t bar = t.find('_', start);
        tokens.push_back(std::string_view(t).substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::string fault;
    if (tokens.size() == 2 && tokens[0] == "PIN") {
        std::string_view pin = tokens[1];
        size_t letters = 0;
        while (letters < pin.size() && pin[letters] >= 'A' && pin[letters] <= 'Z') ++letters;
        // The pin needs letters and then digits: "A3" passes, while "A" and "12" do not and the
        // text falls through to the other shapes.
        if (letters > 0 && all_digits(pin.substr(letters))) {
            loc.kind = PIN;
            loc.pin = std::string(pin);
            return loc;
        }
    }
    if (tokens.size() == 4) {
        int x, y, x2, y2;
        // Region coordinates are unsigned, unlike those of a point, so "X-1_Y2_X3_Y4" is no
        // region.
        if (coordinate(tokens[0], 'X', false, x, fault) && coordinate(tokens[1], 'Y', false, y, fault) &&
            coordinate(tokens[2], 'X', false, x2, fault) && coordinate(tokens[3], 'Y', false, y2, fault)) {
            loc.kind = REGION;
            loc.x = x, loc.y = y, loc.x2 = x2, loc.y2 = y2;
            return loc;
        }
    }
    // A point, with an element word first when one fits.
    for (size_t first : {size_t(1), size_t(0)}) {
        // Tries the first token as an element word, then as the X part. "X1_Y2_N3" fails the first
        // try, since "Y2" is no X, and matches the second with an empty element.
        if (first == 1) {
            if (tokens.size() < 3) continue;
            std::string_view element = tokens[0];
            bool word = !element.empty() && std::all_of(element.begin(), element.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            });
            if (!word) continue;
        }
        size_t rest = tokens.size() - first;
        if (rest != 2 && rest != 3) continue;
        int x, y, n = -1;
        if (!coordinate(tokens[first], 'X', true, x, fault) || !coordinate(tokens[first + 1], 'Y', true, y, fault))
            continue;
        // Without an N token n stays -1, which create_asgn_string reads as absent.
        if (rest == 3 && !coordinate(tokens[first + 2], 'N', false, n, fault)) continue;
        loc.kind = POINT;
        loc.element = first == 1 ? std::string(tokens[0]) : std::string();
        loc.x = x, loc.y = y, loc.n = n;
        return loc;
    }
    // Reached only when no shape matched, so a fault noted during a failed try is dropped if a
    // later one succeeds.
    loc.fault = fault;
    return loc;
}

ZAL_OPTION* ZAL_LOCATION_OPTION::get_option(const ZAL_INSTANCE_NAME* name, bool inherit, unsigned processing_flags)
{
    return ZAL_OPTION::generic_placement_resolution(name, ZAL_LOCATION_VARIABLE, !inherit, processing_flags);
}

// Parsing and writing back normalises a text: "ff_x010_y5_n2" becomes "FF_X10_Y5_N2". A RAW text
// comes back exactly as given.
std::string ZAL_LOCATION_OPTION::create_asgn_string(const ZAL_PARSED_LOCATION& loc)
{
    switch (loc.kind) {
    case ZAL_PARSED_LOCATION::PIN: return "PIN_" + loc.pin;
    case ZAL_PARSED_LOCATION::REGION:
        return "X" + std::to_string(loc.x) + "_Y" + std::to_string(loc.y) + "_X" + std::to_string(loc.x2) + "_Y" +
               std::to_string(loc.y2);
    case ZAL_PARSED_LOCATION::POINT: {
        std::string s = loc.element.empty() ? "" : loc.element + "_";
        s += "X" + std::to_string(loc.x) + "_Y" + std::to_string(loc.y);
        // Sub-location 0 is a real one and is written as "_N0".
        if (loc.n >= 0) s += "_N" + std::to_string(loc.n);
        return s;
    }
    default: return loc.raw;
    }
}
