#include "host/host_app.h"
#include "vrl/dax/dax_worker_placement.h"

extern "C" __attribute__((visibility("default"))) void veltrim_register_commands(HOST_APP& app)
{
    // The workers of the parallel loops keep to cores of their own.
    dax_place_worker_threads();
    host_register_part_commands(app);
    host_register_fit_command(app);
    host_register_dag_command(app);
    host_register_snapshot_command(app);
    host_register_lookahead_command(app);
}
