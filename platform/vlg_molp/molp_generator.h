#pragma once
// Builds a larger part from a small description: the same block types,
// column pattern, clock-region sizes and connection rules over another grid,
// with the tile wires scaled to a given number per tile. The result is a
// description like any other, so the die expands it the same way.
#include <nlohmann/json.hpp>

#include <string>

// `base` is a parsed <PART>.molp.json. `wires_per_tile` is the number of
// tile wires (all kinds and directions) that start in one tile, spread over
// the wire kinds in the proportions of the base; at least one of each kind.
nlohmann::json molp_generate_description(const nlohmann::json& base, const std::string& part_name, int nx, int ny,
                                         int wires_per_tile);

// Tile wires starting in one tile of a description, on average.
double molp_wires_per_tile(const nlohmann::json& description);
