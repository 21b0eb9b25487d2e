#include "host/host_app.h"

// Subcommands are added here as the libraries behind them grow.
void host_register_commands(HOST_APP&) {}
