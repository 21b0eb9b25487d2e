#pragma once
// Fixtures of the buffer netlist builder tests: a pin whose cell, decoder,
// differential kind and slews the test sets, a Korvel builder on the
// catalog part KVS10 that reads an in-memory DAG and the buffer libraries
// of the engine's data folder, and netlists listed by node.
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_korvel_buffer_netlist_builder.h"
#include "vrl/zeb/zeb_korvel_reva_buffer_netlist_builder.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_netlist.h"
#include "zeb_netlist_test_support.h"
#include "zeb_test_pin.h"
#include "zeb_test_support.h"

#include <map>
#include <memory>
#include <string>
#include <vector>
#include "h/veltrim_source_dir.h"

using ZEB_PATH = std::vector<ZEB_MICRO_TNODES_ENUM>;

inline ZEB_MICRO_TNODES_ENUM zeb_tnode(const std::string& name)
{
    return zeb_get_zeb_micro_tnodes_enum_by_string(name.c_str());
}

// PREFIX followed by the named micro-tnodes.
inline ZEB_PATH zeb_path(ZEB_PATH prefix, const std::vector<std::string>& names)
{
    for (const std::string& n : names) prefix.push_back(zeb_tnode(n));
    return prefix;
}

// Builds PIN's single-ended buffer as "mbuf_p" between the nodes pad, gnd,
// vccn and vccpd of NETLIST and returns its instance.
inline INSTANCE zeb_build_single_ended(ZEB_BUFFER_NETLIST_BUILDER& builder, const ZEB_SIMULATION_SETUP& setup,
                                       const PAK_PIN* p, WERBO_WAVSIM_NETLIST& netlist)
{
    builder.build_buffer_netlist(&setup, p, &netlist, netlist.get_node_by_name("pad", true),
                                 netlist.get_node_by_name("gnd", true), netlist.get_node_by_name("vccn", true),
                                 netlist.get_node_by_name("vccpd", true), "mbuf_p", 0.0);
    return instance_of(netlist, "mbuf_p");
}

class ZebBufferTest : public ZebTest {
protected:
    void SetUp() override
    {
        zeb_make_current("KVS10");
        m_oracle = std::make_unique<PAK_ORACLE>();
        m_model.reset(ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_SS, ZEB_VOLTAGE_900MV, ZEB_TEMPERATURE_100C,
                                                          ZEB_CORNER_NOMINAL));
        m_dag = std::make_unique<ZEB_BUFFER_DAG_TABLE>();
    }
    void TearDown() override
    {
        m_builder.reset();
        m_reva_builder.reset();
        m_pins.clear();
        m_model.reset();
        m_oracle.reset();
        ZebTest::TearDown();
    }

    ZEB_TEST_PIN* pin(DEV_IO_STANDARD_ENUM standard = DEV_IO_STANDARD_LVCMOS_1_8V)
    {
        m_pins.emplace_back(new ZEB_TEST_PIN(m_oracle.get()));
        ZEB_TEST_PIN* made = m_pins.back().get();
        made->set_io_standard(standard);
        made->set_pin_name("pin_" + std::to_string(m_pins.size()));
        made->set_slew_rate(PAK_SLEW_CONTROL_MEDIUM_FAST);
        made->set_io_direction(PAK_IO_DIRECTION_BIDIR);
        return made;
    }

    void add(const ZEB_PATH& path, float value) { ASSERT_TRUE(m_dag->add(path, value)); }

    // Output enable (10x) and disable (20x) times of a VIO pin of STANDARD
    // and STRENGTH at slew MF, x = 1 rising, 2 falling; and their check.
    void add_output_enable_data(const std::string& standard, const std::string& strength)
    {
        for (const char* kind : {"OUTPUT_ENABLE", "OUTPUT_DISABLE"})
            for (const char* edge : {"RISE", "FALL"})
                add(zeb_path({}, {kind, "VIO", standard, strength, "MF", edge}),
                    (std::string(kind) == "OUTPUT_ENABLE" ? 100.0f : 200.0f) + (std::string(edge) == "RISE" ? 1 : 2));
    }
    static void expect_output_enable_data(ZEB_SIMULATION_RESULTS* made)
    {
        std::unique_ptr<ZEB_SIMULATION_RESULTS> results(made);
        auto* body = dynamic_cast<ZEB_SIMULATION_RESULTS_BODY*>(results.get());
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_THZ_TO_FPGA_PIN), 202);
        EXPECT_EQ(body->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TLZ_TO_FPGA_PIN), 201);
        EXPECT_EQ(body->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZH_TO_FPGA_PIN), 101);
        EXPECT_EQ(body->get_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZL_TO_FPGA_PIN), 102);
    }

    // The builder reading the DAG built so far and the Korvel buffer
    // libraries of the device database.
    ZEB_KORVEL_BUFFER_NETLIST_BUILDER& builder()
    {
        if (m_builder == nullptr) {
            m_builder = std::make_unique<ZEB_KORVEL_BUFFER_NETLIST_BUILDER>(m_model.get());
            m_builder->set_buffer_dag_for_test(std::move(m_dag), korvel_library("vlg_korvel_wavsim_circuits"),
                                               korvel_library("vlg_korvel_wavsim_netlist_key_circuits"),
                                               korvel_library("vlg_korvel_wavsim_ss_100c"));
        }
        return *m_builder;
    }

    // The revision-A builder reading the DAG built so far and the
    // revision-A buffer libraries.
    ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER& reva_builder()
    {
        if (m_reva_builder == nullptr) {
            m_reva_builder = std::make_unique<ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER>(m_model.get());
            m_reva_builder->set_buffer_dag_for_test(std::move(m_dag), korvel_library("vlg_korvel_reva_wavsim_circuits"),
                                                    korvel_library("vlg_korvel_reva_wavsim_netlist_key_circuits"),
                                                    korvel_library("vlg_korvel_reva_wavsim_ss_100c"));
        }
        return *m_reva_builder;
    }
    static WERBO_WAVSIM_LIBRARY* korvel_library(const std::string& base)
    {
        return werbo_wavsim_load_library_from_ascii(
            veltrim_source_dir() + "/platform/data/devices/korvel/" + base + ".wlb", nullptr, false, false);
    }

    struct PIN_DELETER {
        void operator()(ZEB_TEST_PIN* p) const { delete p; }
    };
    std::unique_ptr<PAK_ORACLE> m_oracle;
    struct MODEL_DELETER {
        void operator()(const ZEB_PROCESS_MODEL* m) const { ZEB_FACTORY::destroy(m); }
    };
    std::unique_ptr<ZEB_PROCESS_MODEL, MODEL_DELETER> m_model;
    std::unique_ptr<ZEB_BUFFER_DAG_TABLE> m_dag;
    std::vector<std::unique_ptr<ZEB_TEST_PIN, PIN_DELETER>> m_pins;
    std::unique_ptr<ZEB_KORVEL_BUFFER_NETLIST_BUILDER> m_builder;
    std::unique_ptr<ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER> m_reva_builder;
};
