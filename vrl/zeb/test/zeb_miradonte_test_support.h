#pragma once
// Fixture of the Miradonte builder tests: the catalog part MDS20 with a 3-V
// bank added (its standards as the Korvel catalog part describes them), a
// Miradonte process model, and a Miradonte builder that reads an in-memory
// DAG and the buffer libraries of the family's data folder.
#include "zeb_buffer_test_support.h"

#include "vrl/zeb/zeb_miradonte_buffer_netlist_builder.h"

#include <fstream>
#include "h/veltrim_source_dir.h"

inline nlohmann::json zeb_device_file(const std::string& name)
{
    std::ifstream in(veltrim_source_dir() + "/platform/data/devices/" + name);
    return nlohmann::json::parse(in);
}

// MDS20 whose bank 1A also takes the Korvel part's 3-V standards.
inline DEV_PART_ENUM zeb_register_miradonte_with_3v_bank()
{
    nlohmann::json d = zeb_device_file("MDS20.json");
    const nlohmann::json korvel = zeb_device_file("KVS10.json");
    d["part"]["name"] = "MDS20T";
    d["part"]["enum"] = 4799;
    d["device"]["name"] = "MDS20T";
    d["device"]["enum"] = 699;
    for (const nlohmann::json& standard : korvel["io_standards"]) {
        if (standard.contains("name") || !standard["standard"].is_string()) continue;
        const std::string name = standard["standard"];
        if (name != "LVCMOS_3_0V" && name != "LVCMOS_2_5V" && name != "LVCMOS_3_3V") continue;
        d["io_standards"].push_back(standard);
        d["banks"][0]["io_standards"].push_back(name);
    }
    return DEV_PART_MANAGER().register_description(d, "memory:MDS20T");
}

inline WERBO_WAVSIM_LIBRARY* zeb_miradonte_library(const std::string& base)
{
    return werbo_wavsim_load_library_from_ascii(
        veltrim_source_dir() + "/platform/data/devices/miradonte/" + base + ".wlb", nullptr, false, false);
}

class ZebMiradonteTest : public ZebBufferTest {
protected:
    void SetUp() override
    {
        zeb_make_current(zeb_register_miradonte_with_3v_bank());
        m_oracle = std::make_unique<PAK_ORACLE>();
        m_model.reset(ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_SS, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_100C,
                                                          ZEB_CORNER_NOMINAL));
        m_dag = std::make_unique<ZEB_BUFFER_DAG_TABLE>();
    }
    void TearDown() override
    {
        m_miradonte.reset();
        ZebBufferTest::TearDown();
    }

    // The builder reading the DAG built so far and the Miradonte libraries.
    ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER& miradonte()
    {
        if (m_miradonte == nullptr) {
            m_miradonte = std::make_unique<ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER>(m_model.get());
            m_miradonte->set_buffer_dag_for_test(std::move(m_dag), zeb_miradonte_library("vlg_miradonte_wavsim_circuits"),
                                                 zeb_miradonte_library("vlg_miradonte_wavsim_netlist_key_circuits"),
                                                 zeb_miradonte_library("vlg_miradonte_wavsim_ss_100c"));
        }
        return *m_miradonte;
    }

    std::unique_ptr<ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER> m_miradonte;
};
