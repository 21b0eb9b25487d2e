/*
 * Creates device views for the hub and holds one process-wide hub pointer, which it never deletes.
 */
#include "fitter_vosk/vosk_device_factory.h"

#include "fitter_vosk/vosk_device.h"

namespace {

GANDE_ENV* s_env = nullptr;

} // namespace

GANDE_DEVICE* vosk_device_factory_fn(GANDE_ENV* env)
{
    return new VOSK_DEVICE(env);
}

void vosk_bin_set_env(GANDE_ENV* env)
{
    s_env = env;
}

GANDE_ENV* vosk_bin_get_env()
{
    return s_env;
}
