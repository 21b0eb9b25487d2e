#pragma once
// KVS10 with the UIB column of a larger family-45 die: column 9 holds UIB
// blocks of KVS10's UIB kind (two per tile, each with a control child and
// two memory stacks, whose output reaches the inputs of two stacks of its
// tile). The first UIB blocks of rows 0 and 4 belong to banks 3A and 3B, so
// those banks sit at (9, 0) and (9, 4). The part becomes the current
// device; its die is returned.
#include "pex_gen6_generated_part.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>

inline MOLP_DIE_INFO* pex_gen6_uib_part()
{
    const std::string dir = veltrim_source_dir() + "/platform/data/devices/";
    const std::string part = "PEX_G6_UIB";
    nlohmann::json molp = nlohmann::json::parse(std::ifstream(dir + "KVS10.molp.json"));
    molp["part"] = part;
    const nlohmann::json add = nlohmann::json::parse(R"({
      "column": {"block": 1326, "implementation": 2, "at": [9], "per_tile": 2},
      "area_3a": {"x": 9, "y": [0, 0], "z": [0, 0]},
      "area_3b": {"x": 9, "y": [4, 4], "z": [0, 0]}
    })");
    molp["columns"].insert(molp["columns"].begin(), add["column"]);
    nlohmann::json& banks = molp["io_banks"];
    banks[2]["areas"].push_back(add["area_3a"]);
    banks[3]["areas"].push_back(add["area_3b"]);

    MOLP_DIE_INFO* die = pex_gen6_load_test_die(part, molp);
    const MOLP_PLACE_INFO* place = die->get_place_info();

    nlohmann::json device = pex_gen6_test_device_from_kvs10(part, 29999);
    // The grid's pads by their I/O block; the pads of blocks a bank holds
    // are bound when the device first asks the die.
    for (nlohmann::json& pad : device["pads"]) {
        const MOLP_GID gid = place->get_global_id(162, pad["x"].get<int>(), pad["y"].get<int>(), pad.value("sub_loc", 0));
        if (gid != MOLP_ILLEGAL_GID) pad["gid"] = gid;
    }
    std::unique_ptr<DEV_DEVICE> made = DEV_DESCRIPTION_READER::read_device(device, part + ".json");
    if (made == nullptr) throw std::runtime_error("the UIB part's description does not load");
    YUST_UTILITY::set_current_device(std::move(made));
    return die;
}
