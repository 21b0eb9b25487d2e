#pragma once
// Builds a larger part description from a small one, for benchmarks: the
// place grid is taken as tiled tiles × tiles times, and the I/O around it
// grows with it. Every bank is copied once per tile along the border, with
// its pads and package pins; pads on an edge of the small grid move to the
// same edge of the large one, interior pads move with their tile. I/O
// standards, elements and rules are shared. The result is a description in
// the same format, consistent in itself (unique names, pins naming existing
// pads, banks existing), that DEV_PART_MANAGER::register_description takes.
#include <nlohmann/json_fwd.hpp>

#include <string>

struct DEV_SCALE_OPTIONS {
    std::string part_name;  // the new part's name
    int part_enum = 0;      // the new part's number
    int tiles = 2;          // copies along each side of the grid, at least 1
    // The small grid's size; 0: one more than the largest pad coordinate.
    int grid_width = 0;
    int grid_height = 0;
};

class DEV_DESCRIPTION_GENERATOR {
public:
    // False (message posted) when the small description is malformed or
    // the options are not usable. The new device is named after the part,
    // numbered 1000000 + part number, and has the small device as its base
    // (timing data are shared); pad global ids of copy c are shifted by c
    // times one more than the largest global id of the small description.
    static bool scale(const nlohmann::json& small, const std::string& source, const DEV_SCALE_OPTIONS& options,
                      nlohmann::json& large);
};
