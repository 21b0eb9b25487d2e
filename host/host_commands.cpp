#include "host/host_app.h"

// Subcommands are added here as the libraries behind them grow.
extern "C" __attribute__((visibility("default"))) void veltrim_register_commands(HOST_APP&) {}
