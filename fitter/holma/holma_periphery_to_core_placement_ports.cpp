/*
 * Turns the names and indices of LAB routing elements into ports of a LAB cell. An output is
 * resolved either from its element index, by arithmetic that also gives the sub-location and the
 * half, or from its block port name, by the bracketed number. An input is resolved from its name
 * through a table chosen by family. A bad index comes back as a result with sub-location -1,
 * whereas a bad name or family is an internal error.
 */
#include "fitter/holma/holma_periphery_to_core_placement_ports.h"

#include "fitter/holma/holma_debug.h"

#include <cctype>
#include <utility>

namespace {

constexpr const char* HPP_SOURCE = "fitter/holma/holma_periphery_to_core_placement";
// LAB output port names: the number in brackets is below this.
constexpr int HPP_LAB_OUTPUTS = 20;
constexpr int HPP_FAMILY_MIRADONTE = 47;
constexpr int HPP_FAMILY_KORVEL = 45;

} // namespace

HOLMA_P2C_LAB_CELL_OUTPUT HOLMA_P2C_LAB_CELL_OUTPUT::of_element_index(int index, int cells, int halves,
                                                                     int first_output)
{
    HOLMA_P2C_LAB_CELL_OUTPUT out;
    // Fewer cells than halves would make per_half 0 and the modulo below a division by zero. A
    // refused call returns the defaults, so callers test sub_location for -1.
    if (index < first_output || index >= first_output + HOLMA_P2C_LAB_OUTPUTS || cells <= 0 || halves <= 0 ||
        cells < halves)
        return out;
    const int k = index - first_output;
    // Two neighbouring outputs share a sub-location, and used sub-locations are three apart. With
    // 4 cells and 2 halves, index 101 from 94 gives k = 7, sub-location 9, half (9 % 6) / 3 = 1
    // and port b1leout[1].
    out.sub_location = (k / 2) * 3;
    const int per_half = cells / halves;
    out.half = (out.sub_location % (cells + halves)) / (per_half + 1);
    out.port = "b" + std::to_string(out.half) + "leout[" + std::to_string(k % per_half) + "]";
    return out;
}

std::string holma_p2c_labout_to_leout_port_name(const std::string& name)
{
    if (name.find("LABOUT") == std::string::npos)
        HOLMA_INTERNAL_ERROR("labout.find(\"LABOUT\") != std::string::npos", HPP_SOURCE);
    // The leading digits after the first "[" (read no further than needed
    // to know the number is too large).
    int num = 0;
    const std::size_t open = name.find('[');
    if (open != std::string::npos) {
        for (std::size_t i = open + 1; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
            num = num * 10 + (name[i] - '0');
            if (num >= HPP_LAB_OUTPUTS) break;
        }
    }
    if (num >= HPP_LAB_OUTPUTS) HOLMA_INTERNAL_ERROR("num < 20", HPP_SOURCE);
    static const char* const ports[] = {"b0leout[0]", "b0leout[1]", "b1leout[0]", "b1leout[1]"};
    // The ports repeat every four outputs: 14 % 4 = 2 gives b1leout[0]. A name without a bracket
    // leaves num at 0 and gives b0leout[0].
    return ports[num % 4];
}

std::string holma_p2c_leim_to_lab_input_port_name(int base_family_code, const std::string& name)
{
    static const std::pair<const char*, const char*> miradonte[] = {
        {"LEIME0", "leime0_"}, {"LEIME1", "leime1_"}, {"LEIMF0", "leimf0_"}, {"LEIMF1", "leimf1_"}};
    static const std::pair<const char*, const char*> korvel[] = {
        {"LEIME", "leime"}, {"LEIMF", "leimf"}, {"LEIMA", "leima"}, {"LEIMB", "leimb"}};
    const auto pick = [&](const auto& rules) -> std::string {
        // The first text found anywhere in the name wins, so LEIMF0[3] gives leimf with the korvel
        // table but leimf0_ with the miradonte one.
        for (const auto& [text, port] : rules)
            if (name.find(text) != std::string::npos) return port;
        HOLMA_INTERNAL_ERROR("The given leim is not supported in P2C, only leim{a, b, e, f, e0, e1, f0, f1} are "
                             "supported",
                             HPP_SOURCE);
    };
    if (base_family_code == HPP_FAMILY_MIRADONTE) return pick(miradonte);
    if (base_family_code == HPP_FAMILY_KORVEL) return pick(korvel);
    HOLMA_INTERNAL_ERROR("P2C/C2P Unsupported families", HPP_SOURCE);
}
