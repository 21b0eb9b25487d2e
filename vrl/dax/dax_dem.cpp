/*
 * The code here manages the life of the process-wide delay estimator and supplies the defaults of
 * its callback interface. get_instance builds the estimator on first use, picking the body by
 * device family, and later calls return the same object until shutdown, drop_instance or
 * reset_for_test deletes it. A list with at most one entry and a shutdown flag are the shared
 * state, and neither is guarded by a lock here.
 */
#include "vrl/dax/dax_dem.h"

#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_basic_info.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/dax/dax_debug.h"
#include "vrl/dax/dax_dem_body.h"
#include "vrl/dax/dax_dem_body_kz.h"

#include <memory>

namespace {

// The process's instances: at most one, in the first entry.
std::vector<DAX_DEM*> s_dax_dem_instances;
// Set by shutdown and cleared by reset_for_test alone. Building a new instance does not clear it,
// so each get_instance call after a shutdown prints the two debug lines again.
bool s_dax_dem_shut_down = false;

bool dax_dem_is_korvel(int family) { return family == 25 || family == 45; }

} // namespace

DAX_DEM::~DAX_DEM() = default;

DAX_DEM::OPTIONS DAX_DEM::standard_default_options()
{
    dax_debug_printf("Generating default options for DAX_DEM_BODY");
    OPTIONS options;
    options.use_j4h4_to_map_inputs = cfg_is_on("dax_use_j4h4_to_map_inputs", false);
    return options;
}

// If this is the call that creates the instance, the body is built with a null facade and corner
// 0, and later calls with other arguments do not change that.
DAX_DEM* DAX_DEM::get_instance() { return get_instance(nullptr, 0); }

DAX_DEM* DAX_DEM::get_instance(CMP_FACADE* facade, int corner)
{
    if (s_dax_dem_shut_down) {
        dax_debug_printf("DAX_DEM::get_instance() called after the DAX_DEM subsystem was shut down!");
        dax_debug_printf("DAX_DEM::get_instance() use the INI:dax_dem_allow_get_instance_after_shutdown=on to "
                         "bypass this error.  Warning: will burn runtime!");
        if (!cfg_is_on("dax_dem_allow_get_instance_after_shutdown", true))
            DAX_INTERNAL_ERROR("dax_dem_shutdown == false", "vrl/dax/dax_dem_body");
    }
    // The list is empty at load and after each teardown, and front() needs an entry to exist.
    if (s_dax_dem_instances.empty()) s_dax_dem_instances.push_back(nullptr);
    if (s_dax_dem_instances.front() == nullptr) {
        const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
        std::unique_ptr<DAX_DEM_BODY> body;
        // Without a current device the default body is chosen.
        if (device != nullptr && dax_dem_is_korvel(device->get_basic_info()->get_family_enum())) {
            dax_debug_printf("DAX_DEM: getting an G10 DEM");
            body = std::make_unique<DAX_DEM_BODY_KZ>(facade, corner);
        } else {
            dax_debug_printf("DAX_DEM: getting a default (E10) DEM");
            body = std::make_unique<DAX_DEM_BODY>(facade, corner);
        }
        // A set-up that fails frees the body: the entry stays empty.
        body->setup();
        s_dax_dem_instances.front() = body.release();
    }
    return s_dax_dem_instances.front();
}

void DAX_DEM::shutdown()
{
    // Counts entries, not live objects: after a failed set-up the one entry is null, so this
    // prints 1 although the delete below does nothing.
    dax_debug_printf("DAX_DEM: shutting down %d instances", static_cast<int>(s_dax_dem_instances.size()));
    for (DAX_DEM* dem : s_dax_dem_instances) delete dem;
    s_dax_dem_instances.clear();
    s_dax_dem_shut_down = true;
}

// Leaves the shutdown flag as it is, so dropping the instance does not make the next get_instance
// complain.
void DAX_DEM::drop_instance()
{
    for (DAX_DEM* dem : s_dax_dem_instances) delete dem;
    s_dax_dem_instances.clear();
}

void DAX_DEM::reset_for_test()
{
    for (DAX_DEM* dem : s_dax_dem_instances) delete dem;
    s_dax_dem_instances.clear();
    s_dax_dem_shut_down = false;
    DAX_DEM_BODY::reset_breakdown_counter_for_test();
    DAX_DEM_MISC::clear_saved_pin_rotations();
}

DAX_DEM::CONNECTION_CALLBACKS::~CONNECTION_CALLBACKS() = default;

// This default and those below return false without touching the outputs, so a client overrides
// just the queries it can answer, and a caller must test the result before it reads an output.
bool DAX_DEM::CONNECTION_CALLBACKS::get_pin_locations(std::int16_t*, std::int16_t*, std::int16_t*, std::int16_t*,
                                                      KRB_ATOM_ITERM*, int)
{
    return false;
}
bool DAX_DEM::CONNECTION_CALLBACKS::get_atom_locations(std::int16_t*, std::int16_t*, std::int16_t*, std::int16_t*,
                                                       std::int16_t*, std::int16_t*, KRB_ATOM_ITERM*, int)
{
    return false;
}
bool DAX_DEM::CONNECTION_CALLBACKS::get_num_pipe(int*, KRB_ATOM_ITERM*, int) { return false; }
bool DAX_DEM::CONNECTION_CALLBACKS::is_dedicated(bool*, KRB_ATOM_ITERM*, int) { return false; }
bool DAX_DEM::CONNECTION_CALLBACKS::get_ble_net(int*, int*, KRB_ATOM_ITERM*, int) { return false; }
bool DAX_DEM::CONNECTION_CALLBACKS::assume_same_cluster(bool*, KRB_ATOM_ITERM*, int) { return false; }
bool DAX_DEM::CONNECTION_CALLBACKS::get_connection_pair(int*, int*, KRB_ATOM_ITERM*, int) { return false; }
bool DAX_DEM::CONNECTION_CALLBACKS::get_criticality(float*, KRB_ATOM_ITERM*, int) { return false; }
bool DAX_DEM::CONNECTION_CALLBACKS::get_crf_derate(float*, KRB_ATOM_ITERM*, int) { return false; }
bool DAX_DEM::CONNECTION_CALLBACKS::get_rotated_input(int*, KRB_ATOM_ITERM*, int) { return false; }
