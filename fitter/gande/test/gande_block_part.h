#pragma once
// A part with multi-cell blocks, generated from KVS10's placement
// description: I/O at both edges, and in every ten columns a logic column,
// a 2 x 4 MAC block (264), logic, a 1 x 2 RAM block (262), logic, a pair of
// 2 x 4 large RAM blocks on one site (263), a QX column (594) whose blocks
// hold a logic block, and a 1 x 2 DSP block (1336):
//
//   x mod 10:  0 DSP (IO at x = 0)  1 LAB  2-3 MAC  4 LAB  5 RAM  6 LAB
//              7-8 large RAM  9 QX (IO at the last column)
//
// On the 12 x 8 grid of KVS10 there is one DSP column (x = 10). Options add
// a MAC block overlapping another and a column of 64 one-cell QX blocks per
// tile (32768 of them on a grid 512 high),
// or leave out the logic (and QX) columns for large grids.
#include <nlohmann/json.hpp>

#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"

#include <filesystem>
#include <fstream>
#include <string>

struct GANDE_BLOCK_PART {
    int nx = 12;
    int ny = 8;
    bool overlapping_mac = false; // a late MAC block across the first one
    bool many_qx_blocks = false;  // the QX column holds 64 blocks per tile
    bool logic = true;            // false: no logic columns (large grids)
};

inline nlohmann::json gande_block_part_description(const nlohmann::json& base, const GANDE_BLOCK_PART& part)
{
    nlohmann::json d = base;
    const auto block_type = [](int element, int width, int height, const char* name,
                               nlohmann::json children = nlohmann::json::array()) {
        nlohmann::json impl = {{"kind", 1}, {"name", name}, {"width", width}, {"height", height}};
        if (!children.empty()) impl["children"] = children;
        return nlohmann::json{{"element", element}, {"implementations", nlohmann::json::array({impl})}};
    };
    d["block_types"].push_back(block_type(264, 2, 4, "MAC"));
    d["block_types"].push_back(block_type(263, 2, 4, "LARGE_RAM"));
    nlohmann::json qx = block_type(594, 1, 1, "QX", nlohmann::json::array({{{"element", 226}}}));
    qx["implementations"].push_back({{"kind", 2}, {"name", "QX_EMPTY"}});
    d["block_types"].push_back(qx);
    d["elements"].push_back({{"code", 264}, {"name", "MAC"}});
    d["elements"].push_back({{"code", 263}, {"name", "LARGE_EAB"}});
    d["elements"].push_back({{"code", 594}, {"name", "QX"}});
    nlohmann::json columns = nlohmann::json::array();
    columns.push_back({{"block", 162}, {"at", {0}}, {"per_tile", 4}});
    columns.push_back({{"block", 162}, {"implementation", 2}, {"at", {-1}}, {"per_tile", 4}});
    for (int first : {1, 4, 6})
        if (part.logic) columns.push_back({{"block", 226}, {"every", 10}, {"first", first}});
    columns.push_back({{"block", 264}, {"every", 10}, {"first", 2}});
    columns.push_back({{"block", 262}, {"every", 10}, {"first", 5}, {"floorplan", "address_register"}});
    columns.push_back({{"block", 263}, {"every", 10}, {"first", 7}, {"per_tile", 2}});
    if (part.many_qx_blocks)
        columns.push_back({{"block", 594}, {"implementation", 2}, {"every", 10}, {"first", 9}, {"per_tile", 64}});
    else if (part.logic)
        columns.push_back({{"block", 594}, {"every", 10}, {"first", 9}});
    columns.push_back({{"block", 1336}, {"every", 10}, {"first", 10}});
    d["columns"] = columns;
    if (part.overlapping_mac) d["late_blocks"] = nlohmann::json::array({{{"block", 264}, {"at", {3, 2}}}});
    return molp_generate_description(d, d["part"].get<std::string>(), part.nx, part.ny,
                                     static_cast<int>(molp_wires_per_tile(d) + 0.5));
}

// Writes the part's generated placement description into a private device
// folder and has the process's die of the part load it, so that every later
// load of the die's data reads it.
inline void gande_write_block_part(const std::filesystem::path& dir, const std::string& part_name,
                                   const GANDE_BLOCK_PART& part)
{
    const std::filesystem::path file = dir / (part_name + ".molp.json");
    const nlohmann::json base = nlohmann::json::parse(std::ifstream(file));
    std::ofstream(file) << gande_block_part_description(base, part).dump(1);
    MOLP_DIE_INFO::reset_for_test();
    MOLP_DIE_INFO::get_instance(part_name)->load(MOLP_DIE_DATA_PLACE, file.string());
}

// Forgets the process's dies on construction and destruction, so that a
// part rewritten in a private folder is read afresh and the next user of
// the part reads the original again. Declare it before the hub fixture.
struct GANDE_BLOCK_PART_DIES {
    GANDE_BLOCK_PART_DIES() { MOLP_DIE_INFO::reset_for_test(); }
    ~GANDE_BLOCK_PART_DIES() { MOLP_DIE_INFO::reset_for_test(); }
    GANDE_BLOCK_PART_DIES(const GANDE_BLOCK_PART_DIES&) = delete;
    GANDE_BLOCK_PART_DIES& operator=(const GANDE_BLOCK_PART_DIES&) = delete;
};
