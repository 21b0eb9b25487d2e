#pragma once
// What the configuration-bit model says about a pin's I/O pad, decoded from
// the pad's named configuration bits. The names carry their bit index as a
// decimal number near the end ("rpcdp[3]"). Patterns are Perl-syntax regular
// expressions; a pattern that does not compile throws the regular
// expression library's exception.
#include "vlg_dev/dev_enums.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_enums.h"
#include "vrl/pak/pak_export.h"

#include <string>
#include <unordered_map>

// Bit name to bit value, as the configuration-bit reader fills it.
using PAK_WAPL_BIT_MAP = std::unordered_map<std::string, bool>;

class PAK_EXPORT PAK_WAPL_UTIL {
public:
    PAK_WAPL_UTIL() = delete;

    // Fills the map with the bits of the group that the configuration-bit
    // model holds for the pin's pad atom.
    static void get_wapl_bit(const PAK_PIN& pin, PAK_BIT_ENUM bit, PAK_WAPL_BIT_MAP& bits);
    // The model's text of the attribute for the pin's I/O block.
    static std::string get_wapl_attribute(const PAK_PIN& pin, PAK_WAPL_KEYWORD_ENUM keyword);

    // The forms below on the pin's bits of a group, and on a map.
    static int get_bits(const PAK_PIN& pin, PAK_BIT_ENUM bit, const std::string& pattern);
    static int get_bits(const PAK_PIN& pin, PAK_BIT_ENUM bit, const std::string& prefix, int width);
    static int get_bits_as_int(const PAK_PIN& pin, PAK_BIT_ENUM bit);
    static PAK_INT_PAIR get_drive_strength_bit_setting(const PAK_PIN& pin, DEV_FAMILY_ENUM family);

    // The number of set bits among those whose name contains a match of
    // the pattern; -1 when no name matches.
    static int get_bits(const PAK_WAPL_BIT_MAP& bits, const std::string& pattern);
    // The bits whose name contains the prefix followed by an index, as a
    // number of `width` bits (bit i of the result is the bit of index i;
    // the index is the name's last digit, and a later name of the same index
    // wins); -1 when no name matches. Indices at or past the width are left
    // out.
    static int get_bits(const PAK_WAPL_BIT_MAP& bits, const std::string& prefix, int width);
    // Every bit shifted left by the last run of digits of its name (modulo
    // 32), summed; a name without digits adds its value unshifted.
    static int get_bits_as_int(const PAK_WAPL_BIT_MAP& bits);
    // The drive-strength codes of the p and n sides (names rpcdp[i] and
    // rpcdn[i], i below 8); -1 for a side without bits. Family 45 only.
    static PAK_INT_PAIR get_drive_strength_bit_setting(const PAK_WAPL_BIT_MAP& bits, DEV_FAMILY_ENUM family);
};
