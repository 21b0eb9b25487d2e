#pragma once
// A generated generation-6 part for tests and benchmarks: KVS10's place
// grid stretched to `rows` rows, I/O blocks of four pads on every row of
// the first and last column, LVDS banks of `rows_per_bank` rows of one
// column each, a VCCIO and a VREF supply pin per bank and a package pin
// per pad. Pads pair up (even sub-locations positive). The part becomes the
// current device; its die (the process's die of the part's name) is
// returned.
#include "kfm_msg/msg_internal_error.h"
#include "vlg_dev/dev_description_reader.h"
#include "vlg_dev/dev_device.h"
#include "vlg_molp/molp_die_info.h"
#include "vlg_molp/molp_generator.h"
#include "vlg_molp/molp_place_info.h"
#include "vlg_yust/yust_utility.h"
#include "h/veltrim_source_dir.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

// The process's die of the part, its place and routing graph loaded from
// the description (once per process).
inline MOLP_DIE_INFO* pex_gen6_load_test_die(const std::string& part, const nlohmann::json& molp)
{
    MOLP_DIE_INFO* die = MOLP_DIE_INFO::get_instance(part);
    if (!die->is_data_loaded(MOLP_DIE_DATA_ROUTE)) {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / (part + "_" + std::to_string(::getpid()) + ".molp.json");
        std::ofstream(file) << molp.dump();
        const bool loaded = die->load(MOLP_DIE_DATA_ROUTE, file.string());
        std::filesystem::remove(file);
        if (!loaded) throw std::runtime_error("the place graph of " + part + " does not load");
    }
    return die;
}

// KVS10's description renamed to the part (part and device enum given),
// without migration parts.
inline nlohmann::json pex_gen6_test_device_from_kvs10(const std::string& part, int enumerator)
{
    nlohmann::json device =
        nlohmann::json::parse(std::ifstream(veltrim_source_dir() + "/platform/data/devices/KVS10.json"));
    device["part"]["name"] = part;
    device["part"]["enum"] = enumerator;
    device["device"]["name"] = part;
    device["device"]["enum"] = enumerator;
    device.erase("migration");
    return device;
}

inline MOLP_DIE_INFO* pex_gen6_generated_part(int rows, int rows_per_bank)
{
    const std::string dir = veltrim_source_dir() + "/platform/data/devices/";
    const std::string part = "PEX_G6_" + std::to_string(rows);
    nlohmann::json base_molp = nlohmann::json::parse(std::ifstream(dir + "KVS10.molp.json"));
    const int nx = base_molp["grid"]["nx"].get<int>();
    nlohmann::json molp = molp_generate_description(base_molp, part, nx, rows, static_cast<int>(molp_wires_per_tile(base_molp)));
    molp["io_banks"] = nlohmann::json::array();
    for (int column : {0, -1})
        for (int y = 0; y < rows; y += rows_per_bank)
            molp["io_banks"].push_back({{"block", 1393},
                                        {"areas", {{{"x", column}, {"y", {y, std::min(rows, y + rows_per_bank) - 1}},
                                                    {"z", {0, 3}}}}}});
    MOLP_DIE_INFO* die = pex_gen6_load_test_die(part, molp);
    const MOLP_PLACE_INFO* place = die->get_place_info();

    nlohmann::json device = pex_gen6_test_device_from_kvs10(part, 30000 + rows);
    const nlohmann::json bank_template = device["banks"][0];
    device["banks"] = nlohmann::json::array();
    device["pads"] = nlohmann::json::array();
    nlohmann::json pins = nlohmann::json::array();
    nlohmann::json supply_pins = nlohmann::json::array();
    int bank = 0;
    for (int column : {0, nx - 1}) {
        for (int y0 = 0; y0 < rows; y0 += rows_per_bank, ++bank) {
            const std::string bank_name = "B" + std::to_string(bank);
            nlohmann::json b = bank_template;
            b["name"] = bank_name;
            device["banks"].push_back(b);
            for (const char* kind : {"VCCIO", "VREF"})
                supply_pins.push_back({{"name", std::string(kind) + "_" + bank_name},
                                       {"banks", {bank_name}},
                                       {"string", {{"TYPE_NAME", std::string(kind) + bank_name}}},
                                       {"bool", {{std::string("IS_") + kind, true}}},
                                       {"int", {{"SUPPLY_TYPE", kind}, {"POWER_REGION", "IO"}}}});
            for (int y = y0; y < std::min(rows, y0 + rows_per_bank); ++y)
                for (int z = 0; z < 4; ++z) {
                    const int id = static_cast<int>(device["pads"].size());
                    const std::string name = "P" + std::to_string(id);
                    device["pads"].push_back(
                        {{"name", name}, {"x", column}, {"y", y}, {"sub_loc", z}, {"bank", bank_name},
                         {"side", column == 0 ? "left" : "right"},
                         {"gid", place->get_global_id(162, column, y, z)},
                         {"bool", {{"IS_BONDED", true}, {"LVDS_POSITIVE", z % 2 == 0}, {"SPLIT_LVDS_INPUT", true},
                                   {"SPLIT_LVDS_OUTPUT", true}}},
                         {"int", {{"IO_DECODER_NUMBER", id / 2}, {"6", z % 2 == 0 ? id + 1 : id - 1}}}});
                    pins.push_back({{"name", "PIN" + std::to_string(id)}, {"pads", {name}},
                                    {"string", {{"TYPE_NAME", "I/O"}}}});
                }
        }
    }
    device["package"]["pins"] = pins;
    device["package"].erase("parasitics");
    device["supply"]["pins"] = supply_pins;
    nlohmann::json voltages = nlohmann::json::array();
    for (const nlohmann::json& v : device["supply"]["voltages"])
        if (!v.contains("bank")) voltages.push_back(v);
    device["supply"]["voltages"] = voltages;
    std::unique_ptr<DEV_DEVICE> made = DEV_DESCRIPTION_READER::read_device(device, part + ".json");
    if (made == nullptr) throw std::runtime_error("generated part description does not load");
    YUST_UTILITY::set_current_device(std::move(made));
    return die;
}
