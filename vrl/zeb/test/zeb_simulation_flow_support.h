#pragma once
// The world of the simulation-flow tests: a current Korvel device, a pin
// oracle, a manager body of the test-only fixture family (its cache and
// interface), the calling thread's simulation data, and pins made by name.
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_process_model.h"
#include "zeb_fixture_simulation_interface.h"
#include "zeb_test_pin.h"
#include "zeb_test_support.h"

#include <memory>
#include <string>
#include <vector>

// Frees the calling thread's simulation data, used or not.
inline void zeb_end_test_thread()
{
    zeb_get_thread_local_data();
    zeb_destroy_thread();
}

class ZebFlowTest : public ZebTest {
protected:
    void SetUp() override { make_world(); }

    void make_world(bool ibis_flow = false)
    {
        zeb_make_current("KVS10");
        if (!zeb_thread_var_exists()) zeb_create_thread_var();
        pins.clear();
        oracle = std::make_unique<PAK_ORACLE>();
        ZEB_PROCESS_MODEL* model = ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV,
                                                                       ZEB_TEMPERATURE_85C, ZEB_CORNER_SLOW);
        body = ZEB_FACTORY::allocate_manager_body(model, ibis_flow, DEV_DEVICE_INVALID);
        ZEB_FACTORY::destroy(model);
    }

    void TearDown() override
    {
        ZEB_FACTORY::destroy(body);
        body = nullptr;
        pins.clear();
        oracle.reset();
        if (zeb_thread_var_exists()) {
            zeb_end_test_thread();
            zeb_destroy_thread_var();
        }
        zeb_set_verbose_level_for_test(0);
        ZebTest::TearDown();
    }

    ZEB_SIMULATION_CACHE* cache() const { return body->get_simulation_cache(); }
    ZEB_FIXTURE_SIMULATION_INTERFACE* iface() const
    {
        return static_cast<ZEB_FIXTURE_SIMULATION_INTERFACE*>(cache()->get_simulation_interface());
    }

    // A single-ended output pin; STRENGTH sets its drive resistor.
    ZEB_TEST_PIN* pin(const std::string& name, int strength = 8)
    {
        auto p = std::make_unique<ZEB_TEST_PIN>(oracle.get());
        zeb_fixture_pin_settings(*p, name, strength);
        pins.push_back(std::move(p));
        return pins.back().get();
    }

    ZEB_FIXTURE_FAMILY family;
    std::unique_ptr<PAK_ORACLE> oracle;
    ZEB_MANAGER_BODY* body = nullptr;
    std::vector<std::unique_ptr<ZEB_TEST_PIN>> pins;
};
