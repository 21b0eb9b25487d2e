#pragma once
// KVS10 with the periphery of a larger family-45 die: bank 3B sits behind
// an AIB (its bank block is of kind 2018; in every tile the input buffers'
// outputs reach an element 265 that feeds 2509, and 2509 feeds an element
// 322 that drives every block input of the tile; output buffers have an
// output-enable input), pads IO_3B_0 to IO_3B_2 are 3V pads, and column 9
// holds UIB blocks of KVS10's UIB kind (two per tile, each with a control
// child and two memory stacks, whose output reaches the inputs of two
// stacks of its tile). The first UIB blocks of rows 0 and 4 belong to banks 3A and 3B, so those banks sit at (9, 0) and
// (9, 4). The RAM blocks' output port is named DOUT_T. The part becomes the
// current device; its die is returned.
#include "pex_gen6_generated_part.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>

inline MOLP_DIE_INFO* pex_gen6_aib_part()
{
    const std::string dir = veltrim_source_dir() + "/platform/data/devices/";
    const std::string part = "PEX_G6_AIB";
    nlohmann::json molp = nlohmann::json::parse(std::ifstream(dir + "KVS10.molp.json"));
    molp["part"] = part;
    const nlohmann::json add = nlohmann::json::parse(R"({
      "elements": [{"code": 265, "name": "AIB_IN_RE"}, {"code": 2509, "name": "AIB_CORE_RE"},
                   {"code": 322, "name": "AIB_OUT_RE"}, {"code": 2018, "name": "IO_BANK_AIB"}],
      "oe_port": {"name": "OE", "type": "input", "port_type": 22, "route_element": 1312},
      "block_types": [
        {"element": 2018, "implementations": [{"kind": 1, "name": "IO_BANK_AIB"}]}],
      "column": {"block": 1326, "implementation": 2, "at": [9], "per_tile": 2},
      "wires": [
        {"element": 265, "name": "AIB_IN", "directions": [8], "orientation": "H", "length": 1},
        {"element": 2509, "name": "AIB_CORE", "directions": [8], "orientation": "H", "length": 1},
        {"element": 322, "name": "AIB_OUT", "directions": [8], "orientation": "H", "length": 1}],
      "connections": [
        {"from": 285, "to": [265], "at": "start", "fanout": 1},
        {"from": 265, "to": [2509], "at": "start", "fanout": 1},
        {"from": 2509, "to": [322], "at": "start", "fanout": 1},
        {"from": 322, "to": [1312], "at": "start", "fanout": 64}],
      "area_3a": {"x": 9, "y": [0, 0], "z": [0, 0]},
      "area_3b": {"x": 9, "y": [4, 4], "z": [0, 0]}
    })");
    for (const nlohmann::json& e : add["elements"]) molp["elements"].push_back(e);
    for (nlohmann::json& type : molp["block_types"]) {
        const int element = type["element"].get<int>();
        if (element == 647) type["implementations"][0]["ports"].push_back(add["oe_port"]);
        if (element == 262) type["implementations"][0]["ports"][1]["name"] = "DOUT_T";
    }
    for (const nlohmann::json& t : add["block_types"]) molp["block_types"].push_back(t);
    molp["columns"].insert(molp["columns"].begin(), add["column"]);
    for (const nlohmann::json& w : add["wires"]) molp["routing"]["wires"].push_back(w);
    for (const nlohmann::json& c : add["connections"]) molp["routing"]["connections"].push_back(c);
    nlohmann::json& banks = molp["io_banks"];
    banks[2]["areas"].push_back(add["area_3a"]);
    banks[3]["block"] = 2018;
    banks[3]["areas"].push_back(add["area_3b"]);

    MOLP_DIE_INFO* die = pex_gen6_load_test_die(part, molp);
    const MOLP_PLACE_INFO* place = die->get_place_info();

    nlohmann::json device = pex_gen6_test_device_from_kvs10(part, 29999);
    for (nlohmann::json& pad : device["pads"]) {
        pad["gid"] = place->get_global_id(162, pad["x"].get<int>(), pad["y"].get<int>(), pad.value("sub_loc", 0));
        const std::string name = pad["name"].get<std::string>();
        if (name == "IO_3B_0" || name == "IO_3B_1" || name == "IO_3B_2") pad["bool"]["168"] = true;
    }
    std::unique_ptr<DEV_DEVICE> made = DEV_DESCRIPTION_READER::read_device(device, part + ".json");
    if (made == nullptr) throw std::runtime_error("the AIB part's description does not load");
    YUST_UTILITY::set_current_device(std::move(made));
    return die;
}
