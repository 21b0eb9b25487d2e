#pragma once
// KVS10's configuration-bit description with its memory-logic block renamed
// "hssi_tile", so that its two kinds of logic block translate to two
// netlist types ("la_lab" and "hssi_tile"). Read over the current device's
// die.
#include "h/veltrim_source_dir.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_die_info.h"
#include "vlg_dev/dev_json_document.h"
#include "vlg_wapl/wapl_device.h"
#include "vlg_yust/yust_utility.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <string>

inline std::unique_ptr<WAPL_DEVICE> dax_block_work_device()
{
    std::ifstream in(veltrim_source_dir() + "/platform/data/devices/KVS10.wapl.json");
    nlohmann::json d = nlohmann::json::parse(in);
    const std::map<std::string, std::string> renamed = {{"la_mlab", "hssi_tile"}};
    for (auto& block : d["blocks"])
        if (const auto found = renamed.find(block["type"].get<std::string>()); found != renamed.end())
            block["type"] = found->second;
    for (auto& type : d["types"])
        if (const auto found = renamed.find(type["name"].get<std::string>()); found != renamed.end())
            type["name"] = found->second;
    DEV_DIE_INFO* die = YUST_UTILITY::get_current_device()->get_die_info();
    die->load_data(DEV_DIE_DATA_PLACE, "");
    return WAPL_DEVICE::read(DEV_JSON_DOCUMENT::parse_text(d.dump(), "block_work.wapl.json"),
                             *die->get_molp_die_info());
}
