#pragma once
// The fitter-operations library's entry points for the fitter hub: the
// device factory the hub builds its device view with, and the hub the
// library's operations work on.
class GANDE_DEVICE;
class GANDE_ENV;

// A new device view over the hub's compile, owned by the hub.
GANDE_DEVICE* vosk_device_factory_fn(GANDE_ENV* env);

// The hub the library's operations work on; null clears it.
void vosk_bin_set_env(GANDE_ENV* env);
GANDE_ENV* vosk_bin_get_env();
