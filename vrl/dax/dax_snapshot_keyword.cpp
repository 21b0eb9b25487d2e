/*
 * Translates between keyword texts and their numeric codes. One constant table holds the texts in
 * code order and a 256-slot hash index over them, filled by its constructor. A text lookup hashes
 * to a slot and probes onward until it meets the text or a free slot; the way back from code to
 * text is a plain array access.
 */
#include "vrl/dax/dax_snapshot_keyword.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Codes by a small open-addressing index: a key's slot comes from its
// length and its first and last two characters, so a lookup reads the key
// once and compares one or two candidates.
constexpr std::size_t SLOTS = 256;

// The text must not be empty, since the first and last characters are read without a check. For
// "id" the sum is 2*131 + 105*31 + 100*7 + 105 = 4322, which gives slot 226.
std::size_t slot_of(std::string_view text)
{
    const std::size_t n = text.size();
    // Going through unsigned char keeps bytes above 127 from becoming huge values by sign
    // extension.
    const auto at = [&text](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(text[i])); };
    return (n * 131 + at(0) * 31 + at(n - 1) * 7 + at(n > 1 ? n - 2 : 0)) % SLOTS;
}

struct DAX_SNAPSHOT_KEYWORD_TABLE {
    // The position of a text is its code, so this list must stay in the order of the
    // DAX_SNAPSHOT_KEYWORD enumerators; a new keyword goes into both at the same place.
    std::vector<std::string> texts;
    // One byte per slot limits codes to 255.
    std::array<std::uint8_t, SLOTS> codes{}; // 0: free

    DAX_SNAPSHOT_KEYWORD_TABLE()
        : texts{"",
                "atoms",
                "bitvec",
                "blc_network",
                "children",
                "clock_data_registers",
                "clock_data_unregisters",
                "crf_network",
                "custom",
                "wapl_chip",
                "develem",
                "fcd_network",
                "id",
                "index",
                "inverted",
                "invoke_mode",
                "iotype",
                "iterms",
                "layer_id",
                "name",
                "original_atom_id",
                "oterms",
                "part",
                "ports_timing",
                "ports_toplevel",
                "power_supply_voltages",
                "registers",
                "retimer_mode",
                "rpi",
                "source_atom",
                "source_index",
                "source_type",
                "source_usage",
                "store_power_info",
                "temperature",
                "tiles",
                "timing_model",
                "type",
                "j4h4_x",
                "j4h4_y",
                "j4h4_z",
                "unregisters",
                "usage",
                "use_gou_set",
                "voltage",
                "wedge",
                "x",
                "y",
                "z"}
    {
        // Starts at 1 because code 0 marks a free slot and the empty text can't be hashed.
        for (std::size_t i = 1; i < texts.size(); ++i) {
            std::size_t at = slot_of(texts[i]);
            while (codes[at] != 0) at = (at + 1) % SLOTS;
            codes[at] = static_cast<std::uint8_t>(i);
        }
    }

    DAX_SNAPSHOT_KEYWORD find(std::string_view text) const
    {
        if (text.empty()) return DAX_KW_NONE;
        // The probe steps just as the constructor did, so a key moved on by a collision is still
        // found. Free slots remain in the index, which is what ends the loop for an unknown text.
        for (std::size_t at = slot_of(text);; at = (at + 1) % SLOTS) {
            const std::uint8_t code = codes[at];
            if (code == 0) return DAX_KW_NONE;
            if (texts[code] == text) return static_cast<DAX_SNAPSHOT_KEYWORD>(code);
        }
    }
};

const DAX_SNAPSHOT_KEYWORD_TABLE s_table;
static_assert(DAX_KW_COUNT == 49);
static_assert(DAX_KW_COUNT < SLOTS / 2, "the keyword index stays at most half full");

} // namespace

DAX_SNAPSHOT_KEYWORD dax_snapshot_keyword_code(std::string_view text)
{
    return s_table.find(text);
}

const std::string& dax_snapshot_keyword_text(DAX_SNAPSHOT_KEYWORD code)
{
    const int c = static_cast<int>(code);
    // Zero, negative values and DAX_KW_COUNT or above all map to entry 0. The reference stays
    // valid as long as the table does.
    return s_table.texts[c > 0 && c < DAX_KW_COUNT ? static_cast<std::size_t>(c) : 0];
}
