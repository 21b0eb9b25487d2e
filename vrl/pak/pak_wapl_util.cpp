/*
 * Reads configuration bits and attribute texts of a pin's pad atom through
 * J4H4_IO48TILE_BUFFER_API and turns named bits into integers. The overloads that take a pin
 * gather one group of bits into a fresh map and pass it to the overload of the same name that
 * takes a map, where the decoding happens. The map is unordered, so a decoder can rely only on the
 * text of a name for a bit's position. In the pattern, prefix and drive-strength decoders, -1
 * means that no name matched, while 0 means that names matched but gave no set bit.
 */
#include "vrl/pak/pak_wapl_util.h"

#include "db_j4h4_krb/j4h4_io48tile_buffer_api.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_enum_translators.h"

#include <boost/dynamic_bitset.hpp>
#include <boost/regex.hpp>

#include <cstdio>

namespace {

const char* const PAK_WAPL_UTIL_SOURCE = "vrl/pak/pak_wapl_util";

// The decimal digits of a match, read modulo 32.
unsigned int index_modulo_32(const std::string& digits)
{
    unsigned int index = 0;
    // Reducing after each digit gives the same remainder as the whole number and cannot overflow
    // on a long run: "35" goes 3, then 35 % 32 = 3. The result stays within 0 to 31, a valid shift
    // for a 32-bit value.
    for (char c : digits) index = (index * 10u + static_cast<unsigned int>(c - '0')) % 32u;
    return index;
}

// The decimal digits of a match as a bit index; `limit` when it is that
// large or larger.
size_t bounded_index(const std::string& digits, size_t limit)
{
    size_t index = 0;
    for (char c : digits) {
        index = index * 10u + static_cast<size_t>(c - '0');
        // Leaving at the first excess keeps a long run of digits from overflowing. With limit 8,
        // "12" goes 1, then 12, and returns 8; with limit 0 the first digit already returns 0,
        // which callers also reject because they test for index < limit.
        if (index >= limit) return limit;
    }
    return index;
}

// An empty set gives 0. to_ulong throws if a set bit does not fit an unsigned long.
int as_int(const boost::dynamic_bitset<>& set) { return static_cast<int>(set.to_ulong()); }

const KRB_ATOM_NODE* pad_of(const PAK_PIN& pin)
{
    const KRB_ATOM_NODE* pad = pin.get_pad_atom();
    if (pad == nullptr) PAK_INTERNAL_ERROR("pad", PAK_WAPL_UTIL_SOURCE);
    return pad;
}

PAK_WAPL_BIT_MAP read_bits(const PAK_PIN& pin, PAK_BIT_ENUM bit)
{
    // Starts empty for each call, so bits of another group or pin cannot mix into the decoding.
    PAK_WAPL_BIT_MAP bits;
    PAK_WAPL_UTIL::get_wapl_bit(pin, bit, bits);
    return bits;
}

} // namespace

void PAK_WAPL_UTIL::get_wapl_bit(const PAK_PIN& pin, PAK_BIT_ENUM bit, PAK_WAPL_BIT_MAP& bits)
{
    const KRB_ATOM_NODE* pad = pad_of(pin);
    using API = J4H4_IO48TILE_BUFFER_API;
    switch (bit) {
    case PAK_BIT_DRIVE_STRENGTH: API::get_rpcd_bit(pad, bits); return;
    case PAK_BIT_SE_SLEW: API::get_rslew_bit(pad, bits); return;
    case PAK_BIT_SE_DUTY_CTRL: API::get_rduty_bit(pad, bits); return;
    case PAK_BIT_SE_KICKER: API::get_rkick_bit(pad, bits); return;
    case PAK_BIT_SE_KICKER_DELAY: API::get_rdelay_bit(pad, bits); return;
    // Both groups are served by the same reader, so they yield the same bits for a pad.
    case PAK_BIT_LVRTEN:
    case PAK_BIT_RBIASEN: API::get_rlvrten_bit(pad, bits); return;
    case PAK_BIT_DYN_SSTL_IE: API::get_rdynsstlie_bit(pad, bits); return;
    case PAK_BIT_LINEARIZATION_CTRL: API::get_linearization_bit(pad, bits); return;
    case PAK_BIT_RT_PRESETP: API::get_rpcrtp_bit(pad, bits); return;
    case PAK_BIT_RT_PRESETN: API::get_rpcrtn_bit(pad, bits); return;
    default: PAK_INTERNAL_ERROR("Unexpected case", PAK_WAPL_UTIL_SOURCE);
    }
}

std::string PAK_WAPL_UTIL::get_wapl_attribute(const PAK_PIN& pin, PAK_WAPL_KEYWORD_ENUM keyword)
{
    std::string value = "INVALID";
    const KRB_ATOM_NODE* pad = pad_of(pin);
    using API = J4H4_IO48TILE_BUFFER_API;
    switch (keyword) {
    case PAK_WAPL_KEYWORD_DRIVE_STRENGTH: value = API::get_drive_strength_value(pad); break;
    case PAK_WAPL_KEYWORD_VOD: value = API::get_vod_value(pad); break;
    case PAK_WAPL_KEYWORD_LVDS_PRE_EMPHASIS: value = API::get_pre_emp_value(pad); break;
    case PAK_WAPL_KEYWORD_SE_INPUT_SELECT: value = API::get_single_ended_input_select_value(pad); break;
    case PAK_WAPL_KEYWORD_LVDS_INPUT_SELECT: value = API::get_lvds_input_select_value(pad); break;
    case PAK_WAPL_KEYWORD_DQSIN_SELECT: value = API::get_dqsin_select_value(pad); break;
    case PAK_WAPL_KEYWORD_DIFF_OUTPUT_TERMINATION: value = API::get_differential_output_termination(pad); break;
    case PAK_WAPL_KEYWORD_SE_RT_TERMINATION: value = API::get_single_ended_rt_termination(pad); break;
    case PAK_WAPL_KEYWORD_SE_RS_TERMINATION: value = API::get_single_ended_rs_termination(pad); break;
    case PAK_WAPL_KEYWORD_SE_RT_VOLTAGE: value = API::get_rt_voltage(pad); break;
    case PAK_WAPL_KEYWORD_SE_SLEW_RATE: value = API::get_slew_rate(pad); break;
    case PAK_WAPL_KEYWORD_SE_PRE_EMPHASIS: value = API::get_preemphasis_strength(pad); break;
    case PAK_WAPL_KEYWORD_SE_PRE_EMPHASIS_DURATION: value = API::get_preemphasis_duration(pad); break;
    default: {
        // The name may be null, which %s must not receive, so an empty text takes its place.
        // snprintf cuts a long name to fit the buffer.
        const char* name = pak_get_user_string(keyword);
        char text[256];
        std::snprintf(text, sizeof(text), "Keyword %s is not supported\n", name != nullptr ? name : "");
        PAK_INTERNAL_ERROR(text, PAK_WAPL_UTIL_SOURCE);
    }
    }
    return value;
}

int PAK_WAPL_UTIL::get_bits(const PAK_PIN& pin, PAK_BIT_ENUM bit, const std::string& pattern)
{
    const boost::regex check(pattern); // a bad pattern throws before the model is read
    return get_bits(read_bits(pin, bit), pattern);
}

int PAK_WAPL_UTIL::get_bits(const PAK_PIN& pin, PAK_BIT_ENUM bit, const std::string& prefix, int width)
{
    // The prefix is compiled only after the bits are read, so a missing pad is reported before a
    // bad prefix, the reverse of the pattern form.
    return get_bits(read_bits(pin, bit), prefix, width);
}

int PAK_WAPL_UTIL::get_bits_as_int(const PAK_PIN& pin, PAK_BIT_ENUM bit) { return get_bits_as_int(read_bits(pin, bit)); }

PAK_INT_PAIR PAK_WAPL_UTIL::get_drive_strength_bit_setting(const PAK_PIN& pin, DEV_FAMILY_ENUM family)
{
    // Checked before the pin is read, so a wrong family is reported ahead of a missing pad. The
    // map form repeats the check for its direct callers.
    if (family != DEV_FAMILY_KORVEL) PAK_INTERNAL_ERROR("Unknown family", PAK_WAPL_UTIL_SOURCE);
    return get_drive_strength_bit_setting(read_bits(pin, PAK_BIT_DRIVE_STRENGTH), family);
}

int PAK_WAPL_UTIL::get_bits(const PAK_WAPL_BIT_MAP& bits, const std::string& pattern)
{
    const boost::regex expression(pattern);
    // Kept apart from the count, so that matching names with all bits clear give 0 and not -1.
    bool matched = false;
    int count = 0;
    for (const auto& [name, value] : bits) {
        if (!boost::regex_search(name, expression)) continue;
        matched = true;
        count += value ? 1 : 0;
    }
    return matched ? count : -1;
}

int PAK_WAPL_UTIL::get_bits(const PAK_WAPL_BIT_MAP& bits, const std::string& prefix, int width)
{
    // The greedy ".*" leaves just one digit to the group: with prefix "rpcdp", "rpcdp[12]" yields
    // index 2. The prefix is used as an expression, and a capturing group in it would shift
    // match[1] away from the index.
    const boost::regex expression(prefix + ".*(\\d+)\\D*$");
    boost::dynamic_bitset<> set(static_cast<size_t>(width > 0 ? width : 0));
    bool matched = false;
    for (const auto& [name, value] : bits) {
        boost::smatch match;
        if (!boost::regex_search(name, match, expression)) continue;
        // Set before the range check, so a name whose index is past the width still makes the
        // result 0 instead of -1.
        matched = true;
        size_t index = bounded_index(match[1].str(), set.size());
        if (index < set.size()) set[index] = value;
    }
    return matched ? as_int(set) : -1;
}

int PAK_WAPL_UTIL::get_bits_as_int(const PAK_WAPL_BIT_MAP& bits)
{
    static const boost::regex LAST_DIGITS("(\\d+)\\D*$");
    // Unsigned, so that a shift into bit 31 and a sum that wraps stay well defined.
    unsigned int result = 0;
    for (const auto& [name, value] : bits) {
        unsigned int bit = value ? 1u : 0u;
        boost::smatch match;
        // Takes the whole last number, unlike the prefix form. Set bits "a[0]" and "a[2]" give 1 +
        // 4 = 5; "a[3]" and "a[35]" both shift by 3 and, being added and not merged, give 16.
        if (boost::regex_search(name, match, LAST_DIGITS)) bit <<= index_modulo_32(match[1].str());
        result += bit;
    }
    return static_cast<int>(result);
}

PAK_INT_PAIR PAK_WAPL_UTIL::get_drive_strength_bit_setting(const PAK_WAPL_BIT_MAP& bits, DEV_FAMILY_ENUM family)
{
    if (family != DEV_FAMILY_KORVEL) PAK_INTERNAL_ERROR("Unknown family", PAK_WAPL_UTIL_SOURCE);
    static const boost::regex P_SIDE("rpcdp\\[(\\d+)\\]");
    static const boost::regex N_SIDE("rpcdn\\[(\\d+)\\]");
    // Each side stays -1 until one of its names is seen. With only rpcdp[0] and rpcdp[2] present
    // and set, the result is (5, -1).
    PAK_INT_PAIR result(-1, -1);
    boost::dynamic_bitset<> p_side(8);
    boost::dynamic_bitset<> n_side(8);
    bool p_found = false;
    bool n_found = false;
    for (const auto& [name, value] : bits) {
        boost::smatch match;
        boost::dynamic_bitset<>* side = nullptr;
        // regex_match needs the whole name to fit, so a name with extra text before or after is
        // skipped.
        if (boost::regex_match(name, match, P_SIDE)) {
            side = &p_side;
            p_found = true;
        } else if (boost::regex_match(name, match, N_SIDE)) {
            side = &n_side;
            n_found = true;
        } else {
            continue;
        }
        size_t index = bounded_index(match[1].str(), side->size());
        // An index of 8 or more is dropped, yet its side already counts as found: "rpcdp[9]" alone
        // gives 0 for the p side.
        if (index < side->size()) (*side)[index] = value;
    }
    if (p_found) result.first = as_int(p_side);
    if (n_found) result.second = as_int(n_side);
    return result;
}
