// Reading the typed attributes of a node object back onto an atom.
#include "periph/pex/pex_netlist_subgraph_attributes.h"

#include "db_krb_atom/krb_atom_node.h"
#include "kfm_big/big_time.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The cast matters because std::isspace has undefined behaviour for a negative value, which a
// plain char above 127 can be.
bool pex_subgraph_is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// White space, an optional sign, then decimal digits up to `limit` in
// magnitude; `name` names the conversion in its errors.
std::uint64_t pex_subgraph_decimal(const std::string& text, std::uint64_t limit, const char* name, bool& negative)
{
    // Reading stops at the first character that is not a digit, and what follows is ignored, so
    // "12abc" reads as 12.
    std::size_t i = 0;
    while (i < text.size() && pex_subgraph_is_space(text[i])) ++i;
    negative = false;
    // The index moves past the sign in the same expression that records it, so a second sign, as
    // in "+-5", then fails the digit test below.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // At least one digit is required: an empty text, blanks alone or a lone "-" all throw here.
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        throw std::invalid_argument(std::string("invalid ") + name + " argument");
    std::uint64_t magnitude = 0;
    bool too_large = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // The test is made before multiplying, so magnitude never wraps even when limit is the
        // largest 64-bit value. With limit 4294967295 and magnitude 429496729, a digit 5 passes
        // because (limit - 5) / 10 is 429496729, while a digit 6 gives 429496728 and is too large.
        // The subtraction needs a limit of at least 9.
        if (too_large || magnitude > (limit - digit) / 10) too_large = true;
        else magnitude = magnitude * 10 + digit;
    }
    if (too_large) throw std::out_of_range(std::string(name) + " argument out of range");
    return magnitude;
}

} // namespace

// The limit is fixed at 32 bits, whatever the width of unsigned long on the platform.
std::uint32_t pex_subgraph_stoul(const std::string& text)
{
    bool negative = false;
    std::uint32_t magnitude = static_cast<std::uint32_t>(pex_subgraph_decimal(text, 0xFFFFFFFFull, "stoul", negative));
    // A minus sign is accepted and negates modulo 2^32: "-1" gives 4294967295.
    return negative ? 0u - magnitude : magnitude;
}

int pex_subgraph_stoi(const std::string& text)
{
    bool negative = false;
    // The limit is one above the largest int so that "-2147483648" gets through; the next line
    // then refuses the same magnitude without a minus sign.
    std::uint64_t magnitude = pex_subgraph_decimal(text, 2147483648ull, "stoi", negative);
    if (!negative && magnitude > 2147483647ull) throw std::out_of_range("stoi argument out of range");
    // Negating in 64 bits keeps the magnitude 2147483648 in range until the result is narrowed to
    // int, where it just fits.
    return negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
}

// As in the 32-bit reader, a minus sign wraps, here modulo 2^64, so "-1" gives the largest 64-bit
// value.
std::uint64_t pex_subgraph_stoull(const std::string& text)
{
    bool negative = false;
    std::uint64_t magnitude = pex_subgraph_decimal(text, ~std::uint64_t(0), "stoull", negative);
    return negative ? std::uint64_t(0) - magnitude : magnitude;
}

// Empty pieces between separators are kept but an empty last piece is dropped: split at a blank,
// "1  2" gives "1", "", "2", while "1 2 " gives two pieces and an empty text gives none. An empty
// piece matters to the callers, since the number conversions throw on it.
std::vector<std::string> pex_subgraph_split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // This is the piece after the last separator, or the whole text if there was none; start
    // equals the size when the text ends in a separator.
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

// This conversion does not throw on bad text as the number conversions do: it answers a default
// KRB_LUTMASK when the count is missing or too large, or when the mask does not fit. For a count
// within MAX_INPUTS, "4 8000" gives count 4 and mask 0x8000.
KRB_LUTMASK pex_subgraph_lutmask_from_text(const std::string& text)
{
    // Count, then mask, each after white space; a field that does not read
    // leaves it and the fields after it at 0, as a stream would.
    std::size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && pex_subgraph_is_space(text[i])) ++i;
    };
    std::uint64_t count = 0, mask = 0;
    skip();
    // A plus sign is allowed but not a minus: "-4" leaves no digits to read and so gives the
    // default result.
    if (i < text.size() && text[i] == '+') ++i;
    std::size_t digits = i;
    // Once set, the flag stays set, so a long run of digits that wraps count round to a small
    // number is still refused.
    bool too_large = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        count = count * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (count > KRB_LUTMASK::MAX_INPUTS) too_large = true;
    }
    KRB_LUTMASK result;
    // A count a LUT cannot have is taken as no mask at all.
    if (i == digits || too_large) return result;
    skip();
    // The digits are hexadecimal without a prefix: "0x8" stops at the x and leaves the mask at 0.
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        // A bit set in the top four would be lost by the next shift. Leading zeros do not trip
        // this, so more than 16 digits can still be read if the extra ones are zeros in front.
        if (mask >> 60 != 0) return result;  // beyond 64 bits
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        // Each digit moves the mask up four bits: "1f" gives 1, then 0x1f. The comparison with '9'
        // works because the decimal digits come before the letters.
        mask = (mask << 4) | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    result.set_value(static_cast<int>(count), mask);
    return result;
}

// The first character becomes element 0, and there is one element per character. Anything other
// than '1', blanks included, becomes false: "101" gives true, false, true.
VEK_BOOL_VECTOR pex_subgraph_bits_from_text(const std::string& text)
{
    VEK_BOOL_VECTOR bits;
    for (char c : text) bits.push_back(c == '1');
    return bits;
}

namespace {

// The type word and the attribute word of a member name: two words, each
// after white space and up to white space.
std::string pex_subgraph_attribute_word(const std::string& name)
{
    std::size_t i = 0;
    for (int word = 0; word < 2; ++word) {
        while (i < name.size() && pex_subgraph_is_space(name[i])) ++i;
        std::size_t start = i;
        while (i < name.size() && !pex_subgraph_is_space(name[i])) ++i;
        // If the name has no second word, start equals the size of the name, which substr accepts,
        // and the answer is an empty string that goes on to the lookup.
        if (word == 1) return name.substr(start, i - start);
    }
    return std::string();
}

// The value text of an attribute member: its element as a JSON string
// ("Bad cast" for any other kind).
const std::string& pex_subgraph_value_text(const json::Object::Member& member)
{
    const json::String& text = member.element;
    return text.Value();
}

// The number of attributes of each kind.
constexpr std::uint32_t pex_subgraph_count(LOF_UINT_DATA_ENUM) { return LOF_UINT_DATA_COUNT; }
// The argument's type alone picks the overload; its value is not used. pex_subgraph_lookup relies
// on this set, so a new kind needs its own overload here before that template compiles for it.
constexpr std::uint32_t pex_subgraph_count(LOF_INT_DATA_ENUM) { return LOF_INT_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_QWORD_DATA_ENUM) { return LOF_QWORD_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_STRING_DATA_ENUM) { return LOF_STRING_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_BOOL_DATA_ENUM) { return LOF_BOOL_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_LUTMASK_DATA_ENUM) { return LOF_LUTMASK_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_TIME_DATA_ENUM) { return LOF_TIME_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_ENUM_DATA_ENUM) { return LOF_ENUM_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_BITVEC_DATA_ENUM) { return LOF_BITVEC_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_FLAG_DATA_ENUM) { return LOF_FLAG_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_UINT_VEC_DATA_ENUM) { return LOF_UINT_VEC_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_INT_VEC_DATA_ENUM) { return LOF_INT_VEC_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_STRING_VEC_DATA_ENUM) { return LOF_STRING_VEC_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_FLAG_VEC_DATA_ENUM) { return LOF_FLAG_VEC_DATA_COUNT; }
constexpr std::uint32_t pex_subgraph_count(LOF_INT_2D_DATA_ENUM) { return LOF_INT_2D_DATA_COUNT; }

// The attribute the member names; a word the kind does not know (the
// lookup answers the kind's count or beyond) is refused, naming the member.
template <typename ENUM>
ENUM pex_subgraph_lookup(ENUM (*lookup)(const char*), const json::Object::Member& member)
{
    const ENUM e = lookup(pex_subgraph_attribute_word(member.name).c_str());
    // The cast to unsigned turns a negative answer, such as -1, into a large number, so one
    // comparison refuses it too.
    if (static_cast<std::uint32_t>(e) >= pex_subgraph_count(e))
        throw std::invalid_argument("unknown attribute \"" + member.name + "\"");
    return e;
}

using PEX_SUBGRAPH_READER = void (*)(LOF_INTERFACE*, const json::Object::Member&, KRB_ATOM_NODE*);

// One reader per type word: the value is converted first, so a text that
// does not convert sets nothing; then the enumerator is looked up and set.
void pex_subgraph_read_uint(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    std::uint32_t value = pex_subgraph_stoul(pex_subgraph_value_text(member));
    // The lookup runs while the arguments are evaluated, so an unknown attribute throws before the
    // setter is entered.
    lof->set_uint_data(atom, pex_subgraph_lookup(&piwe_get_lof_uint_data_enum_by_string, member), value);
}

void pex_subgraph_read_int(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    int value = pex_subgraph_stoi(pex_subgraph_value_text(member));
    lof->set_int_data(atom, pex_subgraph_lookup(&piwe_get_lof_int_data_enum_by_string, member), value);
}

void pex_subgraph_read_qword(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    std::uint64_t value = pex_subgraph_stoull(pex_subgraph_value_text(member));
    lof->set_qword_data(atom, pex_subgraph_lookup(&piwe_get_lof_qword_data_enum_by_string, member), value);
}

void pex_subgraph_read_string(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    // The text is passed on unchanged, with no trimming, and an empty text is a valid value.
    const std::string& value = pex_subgraph_value_text(member);
    lof->set_string_data(atom, pex_subgraph_lookup(&piwe_get_lof_string_data_enum_by_string, member), value);
}

void pex_subgraph_read_bool(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    // The match is exact: "true", "1" or an empty text all read as false without an error.
    bool value = pex_subgraph_value_text(member) == "True";
    lof->set_bool_data(atom, pex_subgraph_lookup(&piwe_get_lof_bool_data_enum_by_string, member), value);
}

void pex_subgraph_read_lutmask(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    // Text that does not read becomes a default mask and is still set, unlike the number kinds,
    // where it throws.
    KRB_LUTMASK value = pex_subgraph_lutmask_from_text(pex_subgraph_value_text(member));
    LOF_LUTMASK_DATA_ENUM e = pex_subgraph_lookup(&piwe_get_lof_lutmask_data_enum_by_string, member);
    // A combinational cell keeps mask 0 itself, as the writer reads it.
    if (atom != nullptr && atom->is_lcell_comb() && e == 0) atom->set_sum_lutmask(value, false);
    else lof->set_lutmask_data(atom, e, value);
}

void pex_subgraph_read_time(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    BIG_TIME value(pex_subgraph_value_text(member), true);
    lof->set_time_data(atom, pex_subgraph_lookup(&piwe_get_lof_time_data_enum_by_string, member), value);
}

void pex_subgraph_read_bitvec(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    VEK_BOOL_VECTOR value = pex_subgraph_bits_from_text(pex_subgraph_value_text(member));
    lof->set_bitvec_data(atom, pex_subgraph_lookup(&piwe_get_lof_bitvec_data_enum_by_string, member), value);
}

void pex_subgraph_read_flag(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    VEK_BOOL_VECTOR value = pex_subgraph_bits_from_text(pex_subgraph_value_text(member));
    lof->set_flag_data(atom, pex_subgraph_lookup(&piwe_get_lof_flag_data_enum_by_string, member), value);
}

// The list kinds: every piece converted first, then the count and the
// elements one by one.
template <typename ENUM, typename ELEMENT, typename CONVERT, typename SET>
void pex_subgraph_read_list(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom,
                            ENUM (*lookup)(const char*), CONVERT convert,
                            bool (LOF_INTERFACE::*init)(const KRB_ATOM_NODE*, ENUM, std::size_t), SET set)
{
    // Holding all values first means that a bad piece in the middle throws before the list on the
    // atom is touched. For "3 5 8" the count 3 is set, then indices 0 to 2; an empty text gives a
    // count of 0 and no elements.
    std::vector<ELEMENT> values;
    for (const std::string& piece : pex_subgraph_split(pex_subgraph_value_text(member), ' '))
        values.push_back(convert(piece));
    ENUM e = pex_subgraph_lookup(lookup, member);
    (lof->*init)(atom, e, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) (lof->*set)(atom, e, i, values[i]);
}

void pex_subgraph_read_uint_vector(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    // Spelling out the pointer type fixes the signature that is meant; the deduced SET parameter
    // of the template could not choose among overloads.
    bool (LOF_INTERFACE::*set)(const KRB_ATOM_NODE*, LOF_UINT_VEC_DATA_ENUM, std::size_t, std::uint32_t) =
        &LOF_INTERFACE::set_uint_vec_data;
    pex_subgraph_read_list<LOF_UINT_VEC_DATA_ENUM, std::uint32_t>(lof, member, atom,
                                                                  &piwe_get_lof_uint_vec_data_enum_by_string,
                                                                  pex_subgraph_stoul, &LOF_INTERFACE::init_uint_vec, set);
}

void pex_subgraph_read_int_vector(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    bool (LOF_INTERFACE::*set)(const KRB_ATOM_NODE*, LOF_INT_VEC_DATA_ENUM, std::size_t, int) =
        &LOF_INTERFACE::set_int_vec_data;
    pex_subgraph_read_list<LOF_INT_VEC_DATA_ENUM, int>(lof, member, atom, &piwe_get_lof_int_vec_data_enum_by_string,
                                                       pex_subgraph_stoi, &LOF_INTERFACE::init_int_vec, set);
}

void pex_subgraph_read_string_vector(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    bool (LOF_INTERFACE::*set)(const KRB_ATOM_NODE*, LOF_STRING_VEC_DATA_ENUM, std::size_t, const std::string&) =
        &LOF_INTERFACE::set_string_vec_data;
    // Pieces are split at single blanks, so an element cannot itself contain a blank.
    pex_subgraph_read_list<LOF_STRING_VEC_DATA_ENUM, std::string>(
        lof, member, atom, &piwe_get_lof_string_vec_data_enum_by_string, [](const std::string& s) { return s; },
        &LOF_INTERFACE::init_string_vec, set);
}

void pex_subgraph_read_flag_vector(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    bool (LOF_INTERFACE::*set)(const KRB_ATOM_NODE*, LOF_FLAG_VEC_DATA_ENUM, std::size_t, const VEK_BOOL_VECTOR&) =
        &LOF_INTERFACE::set_flag_vec_data;
    // Each piece is one vector of its own length: "101 01" gives two, of 3 and 2 bits.
    pex_subgraph_read_list<LOF_FLAG_VEC_DATA_ENUM, VEK_BOOL_VECTOR>(lof, member, atom,
                                                                    &piwe_get_lof_flag_vec_data_enum_by_string,
                                                                    pex_subgraph_bits_from_text,
                                                                    &LOF_INTERFACE::init_flag_vec, set);
}

void pex_subgraph_read_int_2d(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    std::vector<std::vector<int>> rows;
    for (const std::string& row_text : pex_subgraph_split(pex_subgraph_value_text(member), '|')) {
        // The row is added before its pieces are read, so an empty row keeps its place: "1 2||3"
        // gives rows of 2, 0 and 1 values.
        rows.emplace_back();
        for (const std::string& piece : pex_subgraph_split(row_text, ' ')) rows.back().push_back(pex_subgraph_stoi(piece));
    }
    LOF_INT_2D_DATA_ENUM e = pex_subgraph_lookup(&piwe_get_lof_int_2d_data_enum_by_string, member);
    // Sizes go from the outside in: the number of rows, then the length of a row, then its values.
    lof->init_int_2d(atom, e, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        lof->init_int_2d_row(atom, e, i, rows[i].size());
        for (std::size_t j = 0; j < rows[i].size(); ++j) lof->set_int_2d_data(atom, e, i, j, rows[i][j]);
    }
}

void pex_subgraph_read_enum(LOF_INTERFACE* lof, const json::Object::Member& member, KRB_ATOM_NODE* atom)
{
    const std::string& text = pex_subgraph_value_text(member);
    // The attribute is looked up before the value, the reverse of the other readers, because the
    // value names depend on the attribute.
    LOF_ENUM_DATA_ENUM e = pex_subgraph_lookup(&piwe_get_lof_enum_data_enum_by_string, member);
    // A value name of the attribute or a decimal number (-1 among them);
    // enum 1 takes an empty text as 0.
    const int value = e == 1 && text.empty() ? 0 : piwe_get_enum_data_by_string(e, text.c_str());
    // The answer -1 can mean a real value or an unknown name, so the text decides: "-1" is
    // accepted, any other text that yields -1 throws.
    if (value == -1 && text != "-1")
        throw std::invalid_argument("unknown value \"" + text + "\" of \"" + member.name + "\"");
    lof->set_enum_data(atom, e, value);
}

} // namespace

// Members are handled in the order of the node. An exception from a reader ends the loop, and
// attributes set by earlier members stay on the atom.
void read_typed_attributes(const json::Object& node, KRB_ATOM_NODE* atom)
{
    LOF_INTERFACE* lof = lof_current_interface();
    if (lof == nullptr) PEX_INTERNAL_ERROR("lof", PEX_NETLIST_SUBGRAPH_SOURCE);
    using namespace pex_subgraph_keys;
    const std::map<std::string, PEX_SUBGRAPH_READER> readers = {
        {UINT_TYPE, pex_subgraph_read_uint},
        {INT_TYPE, pex_subgraph_read_int},
        {QWORD_TYPE, pex_subgraph_read_qword},
        {STRING_TYPE, pex_subgraph_read_string},
        {BOOL_TYPE, pex_subgraph_read_bool},
        {LUTMASK_TYPE, pex_subgraph_read_lutmask},
        {TIME_TYPE, pex_subgraph_read_time},
        {BITVEC_TYPE, pex_subgraph_read_bitvec},
        {FLAG_TYPE, pex_subgraph_read_flag},
        {UINT_VECTOR_TYPE, pex_subgraph_read_uint_vector},
        {INT_VECTOR_TYPE, pex_subgraph_read_int_vector},
        {STRING_VECTOR_TYPE, pex_subgraph_read_string_vector},
        {FLAG_VECTOR_TYPE, pex_subgraph_read_flag_vector},
        {INT_2D_TYPE, pex_subgraph_read_int_2d},
    };
    for (const json::Object::Member& member : node) {
        // The type word ends at the first blank, or is the whole name if there is none, since find
        // then gives npos. Leading white space is not skipped here, although
        // pex_subgraph_attribute_word does skip it.
        std::string type_word = member.name.substr(0, member.name.find(' '));
        auto reader = readers.find(type_word);
        // Enum members are handled apart from the table, and a member whose type word matches
        // neither is passed over without an error.
        if (reader != readers.end()) reader->second(lof, member, atom);
        else if (type_word == ENUM_TYPE) pex_subgraph_read_enum(lof, member, atom);
    }
}
