/*
 * Checks JSON values against the types, ranges and names the description format allows and turns
 * them into C++ values. Each check takes the value together with its JSON pointer, and a mismatch
 * ends in fail, which throws, so the code after a check can count on the type. child extends the
 * pointer on the way down into members and list entries. read_typed_data combines these helpers
 * with two lookups, one for the sections a record kind has and one for integers that may be
 * written as names, to fill a DEV_DATA.
 */
#include "vlg_dev/dev_description_parser.h"

#include "vlg_dev/dev_enums.h"
#include "vlg_dev/dev_json_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

using JSON = nlohmann::json;

// The values index s_section_names, so both must keep the same order. A new section also needs its
// cases in section_table and read_typed_data.
enum SECTION { S_BOOL, S_INT, S_DOUBLE, S_STRING, S_VEC_INT, S_VEC_STRING, S_2D_INT, S_2D_STRING, S_COUNT };
const char* const s_section_names[S_COUNT] = {"bool",    "int",        "double", "string",
                                              "vec_int", "vec_string", "2d_int", "2d_string"};
const int NO_TABLE = -1;

// Which enumeration names the items of each section of each record kind;
// NO_TABLE: the record kind has no such section.
int section_table(DEV_RECORD_KIND kind, int section)
{
    // A section the kind does not have falls out of the inner switch: for a pin, S_VEC_INT gives
    // DEV_ENUM_PIN_VEC_INT, but S_2D_INT gives NO_TABLE. The result is a plain int so that it can
    // carry that mark; compare it before casting to DEV_ENUM_KIND.
    switch (kind) {
    case DEV_RECORD_PAD:
        switch (section) {
        case S_BOOL: return DEV_ENUM_PAD_BOOL;
        case S_INT: return DEV_ENUM_PAD_INT;
        case S_STRING: return DEV_ENUM_PAD_STRING;
        case S_2D_INT: return DEV_ENUM_PAD_2D_INT;
        }
        break;
    case DEV_RECORD_PAD_INFO:
        switch (section) {
        case S_BOOL: return DEV_ENUM_PAD_INFO_BOOL;
        case S_INT: return DEV_ENUM_PAD_INFO_INT;
        case S_VEC_STRING: return DEV_ENUM_PAD_INFO_VEC_STRING;
        case S_2D_INT: return DEV_ENUM_PAD_INFO_2D_INT;
        }
        break;
    case DEV_RECORD_PIN:
        switch (section) {
        case S_BOOL: return DEV_ENUM_PIN_BOOL;
        case S_INT: return DEV_ENUM_PIN_INT;
        case S_STRING: return DEV_ENUM_PIN_STRING;
        case S_VEC_INT: return DEV_ENUM_PIN_VEC_INT;
        }
        break;
    case DEV_RECORD_IO_STANDARD_DESC:
        switch (section) {
        case S_BOOL: return DEV_ENUM_IO_STANDARD_DESC_BOOL;
        case S_INT: return DEV_ENUM_IO_STANDARD_DESC_INT;
        case S_STRING: return DEV_ENUM_IO_STANDARD_DESC_STRING;
        case S_2D_INT: return DEV_ENUM_IO_STANDARD_DESC_2D_INT;
        }
        break;
    case DEV_RECORD_ELEMENT_DESC:
        switch (section) {
        case S_BOOL: return DEV_ENUM_ELEMENT_DESC_BOOL;
        case S_INT: return DEV_ENUM_ELEMENT_DESC_INT;
        case S_STRING: return DEV_ENUM_ELEMENT_DESC_STRING;
        case S_2D_STRING: return DEV_ENUM_ELEMENT_DESC_2D_STRING;
        case S_2D_INT: return DEV_ENUM_ELEMENT_DESC_2D_INT;
        }
        break;
    case DEV_RECORD_BASIC_INFO:
        switch (section) {
        case S_BOOL: return DEV_ENUM_BASIC_INFO_BOOL;
        case S_INT: return DEV_ENUM_BASIC_INFO_INT;
        case S_2D_INT: return DEV_ENUM_BASIC_INFO_2D_INT;
        }
        break;
    case DEV_RECORD_IO_RULE:
        switch (section) {
        case S_INT: return DEV_ENUM_IO_RULE_INT;
        case S_STRING: return DEV_ENUM_IO_RULE_STRING;
        }
        break;
    }
    return NO_TABLE;
}

// Integer items whose values are enumeration values may name them.
int int_value_table(DEV_RECORD_KIND kind, int item)
{
    // Item numbers count within one record kind's enumeration, so the kind has to be told apart
    // before the item. The severity of an I/O rule, for example, may be written as a name from
    // DEV_ENUM_IO_RULE_SEVERITY; items that end at NO_TABLE take numbers alone.
    switch (kind) {
    case DEV_RECORD_IO_STANDARD_DESC:
        switch (item) {
        case DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE:
        case DEV_IO_STANDARD_DESC_INT_VIO_VOLTAGE_TYPE:
        case DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE: return DEV_ENUM_VOLTAGE;
        case DEV_IO_STANDARD_DESC_INT_CURRENT_SET_DEFAULT: return DEV_ENUM_CURRENT_STRENGTH;
        case DEV_IO_STANDARD_DESC_INT_DEFAULT_OCT: return DEV_ENUM_OCT_IMPEDANCE_MATCHING;
        }
        break;
    case DEV_RECORD_BASIC_INFO:
        if (item == DEV_BASIC_INFO_INT_THIRD_DIMENSION_ENUM) return DEV_ENUM_LOCATION;
        if (item == DEV_BASIC_INFO_INT_SPEED_GRADE) return DEV_ENUM_SPEED;
        break;
    case DEV_RECORD_PIN:
        if (item == DEV_PIN_INT_SUPPLY_TYPE || item == DEV_PIN_INT_CARRIED_SUPPLY) return DEV_ENUM_POWER_SUPPLY;
        if (item == DEV_PIN_INT_POWER_REGION) return DEV_ENUM_POWER_REGION;
        break;
    case DEV_RECORD_IO_RULE:
        if (item == DEV_IO_RULE_INT_CATEGORY) return DEV_ENUM_IO_RULE_CATEGORY;
        if (item == DEV_IO_RULE_INT_SEVERITY) return DEV_ENUM_IO_RULE_SEVERITY;
        if (item == DEV_IO_RULE_INT_AREA) return DEV_ENUM_IO_RULE_AREA;
        break;
    default:
        break;
    }
    return NO_TABLE;
}

const char* type_name(const JSON& value)
{
    // The phrases complete messages of the form "must be a list, not a text". Signed and unsigned
    // integers both reach the default.
    switch (value.type()) {
    case JSON::value_t::null: return "null";
    case JSON::value_t::object: return "an object";
    case JSON::value_t::array: return "a list";
    case JSON::value_t::string: return "a text";
    case JSON::value_t::boolean: return "true or false";
    case JSON::value_t::number_float: return "a number with a fraction";
    default: return "a number";
    }
}

std::string shown(const JSON& value)
{
    // A dump of more than 40 characters is cut to 37 plus three dots, so the result never exceeds
    // 40. A string is shown with its quotes.
    std::string text = value.dump();
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

} // namespace

// Never returns. The helpers rely on this: they use the value right after the check, with no other
// way out.
void DEV_DESCRIPTION_PARSER::fail(const std::string& pointer, const std::string& reason)
{
    throw DEV_DESCRIPTION_ERROR::at_value(pointer, reason);
}

// A key may itself contain a slash, which would read as a further step if it were not escaped.
std::string DEV_DESCRIPTION_PARSER::child(const std::string& pointer, const std::string& key)
{
    return pointer + "/" + DEV_JSON_DOCUMENT::escape_step(key);
}

// An index is digits alone and needs no escaping: entry 3 of /pads is /pads/3.
std::string DEV_DESCRIPTION_PARSER::child(const std::string& pointer, size_t index)
{
    return pointer + "/" + std::to_string(index);
}

// Checks the type and the member names, so a misspelt member is reported instead of being ignored.
// It does not ask whether a member is present; that is left to member. The value itself is
// returned, so the call can be used in place of it.
const JSON& DEV_DESCRIPTION_PARSER::object(const JSON& value, const std::string& pointer,
                                          const std::vector<const char*>& allowed)
{
    // The empty pointer means the whole document; the text shows it as a slash, while the fault
    // keeps it empty.
    if (!value.is_object())
        fail(pointer, "member " + (pointer.empty() ? std::string("/") : pointer) + " must be an object, not " +
                          type_name(value));
    for (const auto& item : value.items()) {
        const std::string& key = item.key();
        bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return key == a; });
        if (!known) {
            std::string list;
            for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
            fail(child(pointer, key), "unknown member \"" + key + "\" in " + (pointer.empty() ? "/" : pointer) +
                                          " (expected one of: " + list + ")");
        }
    }
    return value;
}

const JSON& DEV_DESCRIPTION_PARSER::array(const JSON& value, const std::string& pointer)
{
    if (!value.is_array()) fail(pointer, "member " + pointer + " must be a list, not " + type_name(value));
    return value;
}

// Null is returned only for an absent optional member. A member whose JSON value is null yields a
// pointer to that value, which the typed getters then refuse. The pointer leads into the object
// and must not outlive it.
const JSON* DEV_DESCRIPTION_PARSER::member(const JSON& object, const std::string& pointer, const char* key,
                                          bool required)
{
    auto it = object.find(key);
    if (it == object.end()) {
        // The fault is put on the enclosing object, because a missing member has no place of its
        // own in the document; the text still names it.
        if (required)
            fail(pointer, "member " + child(pointer, key) + " is missing");
        return nullptr;
    }
    return &*it;
}

std::string DEV_DESCRIPTION_PARSER::get_string(const JSON& value, const std::string& pointer)
{
    if (!value.is_string()) fail(pointer, "member " + pointer + " must be a text, not " + type_name(value));
    return value.get<std::string>();
}

int DEV_DESCRIPTION_PARSER::get_int(const JSON& value, const std::string& pointer, long long min, long long max)
{
    // Accepts signed and unsigned integers, but not 3.0, which JSON parsing stores as a
    // floating-point number.
    if (!value.is_number_integer())
        fail(pointer, "member " + pointer + " must be a whole number, not " + type_name(value));
    long long v = value.is_number_unsigned() ? static_cast<long long>(value.get<unsigned long long>())
                                             : value.get<long long>();
    if (v < min || v > max)
        fail(pointer, "member " + pointer + " is " + std::to_string(v) + ", outside " + std::to_string(min) +
                          " .. " + std::to_string(max));
    return static_cast<int>(v);
}

double DEV_DESCRIPTION_PARSER::get_double(const JSON& value, const std::string& pointer)
{
    // Integers pass as well, so 2 reads as 2.0.
    if (!value.is_number()) fail(pointer, "member " + pointer + " must be a number, not " + type_name(value));
    return value.get<double>();
}

bool DEV_DESCRIPTION_PARSER::get_bool(const JSON& value, const std::string& pointer)
{
    if (!value.is_boolean()) fail(pointer, "member " + pointer + " must be true or false, not " + type_name(value));
    return value.get<bool>();
}

int DEV_DESCRIPTION_PARSER::get_enum(const JSON& value, const std::string& pointer, DEV_ENUM_KIND kind)
{
    const DEV_ENUM_TABLE& table = dev_enum_table(kind);
    // A number is taken as an index into the table: with 5 entries, 0 to 4 are accepted and
    // get_int refuses 5.
    if (value.is_number_integer()) return get_int(value, pointer, 0, table.size() - 1);
    if (!value.is_string())
        fail(pointer, "member " + pointer + " must be a name or a number, not " + type_name(value));
    int v = table.find(value.get<std::string>());
    if (v < 0) fail(pointer, "member " + pointer + " names no known value: " + shown(value));
    return v;
}

std::vector<int> DEV_DESCRIPTION_PARSER::get_enum_list(const JSON& value, const std::string& pointer,
                                                      DEV_ENUM_KIND kind)
{
    std::vector<int> out;
    const JSON& list = array(value, pointer);
    // Order and duplicates are kept, and an empty list gives an empty vector. A bad entry is
    // reported at its own pointer, ending in its index.
    for (size_t i = 0; i < list.size(); ++i) out.push_back(get_enum(list[i], child(pointer, i), kind));
    return out;
}

std::string DEV_DESCRIPTION_PARSER::get_name(const JSON& value, const std::string& pointer)
{
    std::string name = get_string(value, pointer);
    // all_of is true for an empty text, so emptiness needs its own test. The cast keeps isalnum
    // defined for bytes outside ASCII.
    bool ok = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
    if (!ok) fail(pointer, "member " + pointer + " must be a name of letters, digits and underscores: " + shown(value));
    return name;
}

// Lists the section names a kind accepts, in SECTION order and in the element type object takes
// for its allowed names. The pointers refer to string literals and stay valid.
std::vector<const char*> DEV_DESCRIPTION_PARSER::typed_sections(DEV_RECORD_KIND kind)
{
    std::vector<const char*> out;
    for (int s = 0; s < S_COUNT; ++s)
        if (section_table(kind, s) != NO_TABLE) out.push_back(s_section_names[s]);
    return out;
}

// Adds to data: items already there stay unless they are redefined. A fault throws midway and
// leaves the items read so far in place. Members that are not sections of this kind are passed
// over without an error, so catching them is up to a call of object.
void DEV_DESCRIPTION_PARSER::read_typed_data(const JSON& object, const std::string& pointer, DEV_RECORD_KIND kind,
                                            DEV_DATA& data)
{
    for (int s = 0; s < S_COUNT; ++s) {
        int table_kind = section_table(kind, s);
        if (table_kind == NO_TABLE) continue;
        const JSON* section = member(object, pointer, s_section_names[s], false);
        if (section == nullptr) continue;
        std::string section_pointer = child(pointer, s_section_names[s]);
        if (!section->is_object())
            fail(section_pointer, "member " + section_pointer + " must be an object of items, not " +
                                      type_name(*section));
        const DEV_ENUM_TABLE& table = dev_enum_table(static_cast<DEV_ENUM_KIND>(table_kind));
        for (const auto& [key, value] : section->items()) {
            std::string p = child(section_pointer, key);
            int item = table.find(key);
            if (item < 0) fail(p, "unknown " + std::string(s_section_names[s]) + " item \"" + key + "\"");
            switch (s) {
            case S_BOOL: data.set_bool_data(item, get_bool(value, p)); break;
            case S_INT: {
                int value_table = int_value_table(kind, item);
                // A name is looked up in the item's value table. A number is read as a plain
                // 32-bit integer even for such an item and is not compared with the table. Without
                // a table, a text goes to get_int and is refused there.
                if (value_table != NO_TABLE && value.is_string())
                    data.set_int_data(item, get_enum(value, p, static_cast<DEV_ENUM_KIND>(value_table)));
                else
                    data.set_int_data(item, get_int(value, p, INT32_MIN, INT32_MAX));
                break;
            }
            case S_DOUBLE: data.set_double_data(item, get_double(value, p)); break;
            case S_STRING: data.set_string_data(item, get_string(value, p)); break;
            case S_VEC_INT: {
                std::vector<int> row;
                const JSON& list = array(value, p);
                for (size_t i = 0; i < list.size(); ++i) row.push_back(get_int(list[i], child(p, i), INT32_MIN, INT32_MAX));
                data.set_vec_int_data(item, std::move(row));
                break;
            }
            case S_VEC_STRING: {
                std::vector<std::string> row;
                const JSON& list = array(value, p);
                for (size_t i = 0; i < list.size(); ++i) row.push_back(get_string(list[i], child(p, i)));
                data.set_vec_string_data(item, std::move(row));
                break;
            }
            case S_2D_INT: {
                DEV_INT_ROWS rows;
                const JSON& list = array(value, p);
                for (size_t r = 0; r < list.size(); ++r) {
                    std::string rp = child(p, r);
                    const JSON& row = array(list[r], rp);
                    // The row is added before its entries are read, so an empty inner list still
                    // counts: [[1, 2], []] gives two rows, the second one empty. Rows may differ
                    // in length.
                    rows.emplace_back();
                    for (size_t i = 0; i < row.size(); ++i)
                        rows.back().push_back(get_int(row[i], child(rp, i), INT32_MIN, INT32_MAX));
                }
                data.set_2d_int_data(item, std::move(rows));
                break;
            }
            case S_2D_STRING: {
                DEV_STRING_ROWS rows;
                const JSON& list = array(value, p);
                for (size_t r = 0; r < list.size(); ++r) {
                    std::string rp = child(p, r);
                    const JSON& row = array(list[r], rp);
                    rows.emplace_back();
                    // The pointer carries both indices, so a wrong entry 1 in row 0 is reported at
                    // the item's pointer followed by /0/1.
                    for (size_t i = 0; i < row.size(); ++i) rows.back().push_back(get_string(row[i], child(rp, i)));
                }
                data.set_2d_string_data(item, std::move(rows));
                break;
            }
            }
        }
    }
}
