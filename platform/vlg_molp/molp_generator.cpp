/*
 * Makes a description for another part by copying a base, changing its part name and grid, and
 * scaling the tile wires by the ratio of the wanted density to the present one, which
 * molp_wires_per_tile sums over the wire kinds.
 */
#include "vlg_molp/molp_generator.h"

#include <algorithm>
#include <cmath>

namespace {

bool is_tile_wire(const nlohmann::json& wire) { return wire.value("span", std::string("tiles")) == "tiles"; }

// Tile wires of one kind starting in one tile, on average: horizontal
// wires start in every `every`-th column, vertical ones in every row alike.
double density(const nlohmann::json& wire)
{
    // A wire with per_tile 2, two directions and every 4 gives 2 * 2 / 4 = 1.
    const double per_tile = wire.value("per_tile", 1);
    const double every = wire.value("every", 1);
    const double directions = wire.contains("directions") ? static_cast<double>(wire["directions"].size()) : 1.0;
    return per_tile * directions / every;
}

} // namespace

double molp_wires_per_tile(const nlohmann::json& description)
{
    double total = 0.0;
    if (!description.contains("routing")) return total;
    for (const auto& wire : description["routing"].value("wires", nlohmann::json::array())) {
        if (is_tile_wire(wire)) total += density(wire);
    }
    return total;
}

nlohmann::json molp_generate_description(const nlohmann::json& base, const std::string& part_name, int nx, int ny,
                                         int wires_per_tile)
{
    nlohmann::json result = base;
    result["part"] = part_name;
    result["grid"] = {{"nx", nx}, {"ny", ny}};
    const double current = molp_wires_per_tile(base);
    // Without a positive density and target there is no ratio to scale by, so the copy keeps its
    // wires.
    if (current <= 0.0 || wires_per_tile <= 0 || !result.contains("routing")) return result;
    const double scale = wires_per_tile / current;
    for (auto& wire : result["routing"]["wires"]) {
        if (!is_tile_wire(wire)) continue;
        const int per_tile = wire.value("per_tile", 1);
        // At a scale of 0.1, per_tile 2 rounds to 0 and is raised to 1, so the result can exceed a
        // small target.
        wire["per_tile"] = std::max(1, static_cast<int>(std::lround(per_tile * scale)));
    }
    return result;
}
