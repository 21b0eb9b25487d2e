#pragma once
// The world of the simulation benchmarks: the catalog part KVS10 current,
// the calling thread's simulation data, and a manager body (with its cache
// and interface) of the TT, 900 mV, slow corner at TEMPERATURE. Kept for the
// whole run.
#include "vlg_dev/dev_part_manager.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_parallel_utils.h"
#include "vrl/zeb/zeb_process_model.h"

inline ZEB_MANAGER_BODY* zeb_bench_korvel_body(ZEB_TEMPERATURE_ENUM temperature)
{
    YUST_UTILITY::create_device(DEV_PART_MANAGER().find_part("KVS10"));
    zeb_create_thread_var();
    ZEB_PROCESS_MODEL* model =
        ZEB_FACTORY::allocate_process_model(ZEB_PROCESS_TT, ZEB_VOLTAGE_900MV, temperature, ZEB_CORNER_SLOW);
    ZEB_MANAGER_BODY* body = ZEB_FACTORY::allocate_manager_body(model, false, DEV_DEVICE_INVALID);
    ZEB_FACTORY::destroy(model);
    return body;
}
