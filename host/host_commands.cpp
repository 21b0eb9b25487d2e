#include "host/host_app.h"

extern "C" __attribute__((visibility("default"))) void veltrim_register_commands(HOST_APP& app)
{
    host_register_part_commands(app);
    host_register_fit_command(app);
    host_register_dag_command(app);
    host_register_snapshot_command(app);
    host_register_lookahead_command(app);
}
