#include "fitter/gande/gande_device.h"

#include "fitter/gande/gande_debug.h"
#include "vlg_yust/yust_utility.h"

GANDE_DEVICE::GANDE_DEVICE(const GANDE_ENV* env) : m_env(env), m_device(YUST_UTILITY::get_current_device())
{
    if (m_env == nullptr) GANDE_INTERNAL_ERROR("env != 0", "fitter/gande/gande_device");
    if (m_device == nullptr) GANDE_INTERNAL_ERROR("dev_device != 0", "fitter/gande/gande_device");
}

GANDE_DEVICE::~GANDE_DEVICE() = default;
