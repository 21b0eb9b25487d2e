#include "vrl/pak/pak_wapl_util.h"

#include "vrl/pak/pak_debug.h"

#include <boost/dynamic_bitset.hpp>
#include <boost/regex.hpp>

namespace {

const char* const SOURCE = "vrl/pak/pak_wapl_util";

// The decimal digits of a match, read modulo 32.
unsigned int index_modulo_32(const std::string& digits)
{
    unsigned int index = 0;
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
        if (index >= limit) return limit;
    }
    return index;
}

int as_int(const boost::dynamic_bitset<>& set) { return static_cast<int>(set.to_ulong()); }

} // namespace

int PAK_WAPL_UTIL::get_bits(const PAK_WAPL_BIT_MAP& bits, const std::string& pattern)
{
    const boost::regex expression(pattern);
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
    const boost::regex expression(prefix + ".*(\\d+)\\D*$");
    boost::dynamic_bitset<> set(static_cast<size_t>(width > 0 ? width : 0));
    bool matched = false;
    for (const auto& [name, value] : bits) {
        boost::smatch match;
        if (!boost::regex_search(name, match, expression)) continue;
        matched = true;
        size_t index = bounded_index(match[1].str(), set.size());
        if (index < set.size()) set[index] = value;
    }
    return matched ? as_int(set) : -1;
}

int PAK_WAPL_UTIL::get_bits_as_int(const PAK_WAPL_BIT_MAP& bits)
{
    static const boost::regex LAST_DIGITS("(\\d+)\\D*$");
    unsigned int result = 0;
    for (const auto& [name, value] : bits) {
        unsigned int bit = value ? 1u : 0u;
        boost::smatch match;
        if (boost::regex_search(name, match, LAST_DIGITS)) bit <<= index_modulo_32(match[1].str());
        result += bit;
    }
    return static_cast<int>(result);
}

PAK_INT_PAIR PAK_WAPL_UTIL::get_drive_strength_bit_setting(const PAK_WAPL_BIT_MAP& bits, DEV_FAMILY_ENUM family)
{
    if (family != DEV_FAMILY_KORVEL) PAK_INTERNAL_ERROR("Unknown family", SOURCE);
    static const boost::regex P_SIDE("rpcdp\\[(\\d+)\\]");
    static const boost::regex N_SIDE("rpcdn\\[(\\d+)\\]");
    PAK_INT_PAIR result(-1, -1);
    boost::dynamic_bitset<> p_side(8);
    boost::dynamic_bitset<> n_side(8);
    bool p_found = false;
    bool n_found = false;
    for (const auto& [name, value] : bits) {
        boost::smatch match;
        boost::dynamic_bitset<>* side = nullptr;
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
        if (index < side->size()) (*side)[index] = value;
    }
    if (p_found) result.first = as_int(p_side);
    if (n_found) result.second = as_int(n_side);
    return result;
}
