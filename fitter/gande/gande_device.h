#pragma once
// The fitter's view of the target device. The hub makes one per compile,
// through the installed device factory when there is one.
#include "fitter/gande/gande_export.h"

class DEV_DEVICE;
class GANDE_ENV;

class GANDE_EXPORT GANDE_DEVICE {
public:
    // A view of the current device of the process; a compile without a
    // current device is an internal error.
    explicit GANDE_DEVICE(const GANDE_ENV* env);
    virtual ~GANDE_DEVICE();
    GANDE_DEVICE(const GANDE_DEVICE&) = delete;
    GANDE_DEVICE& operator=(const GANDE_DEVICE&) = delete;

    const GANDE_ENV* get_env() const { return m_env; }
    DEV_DEVICE* get_dev_device() const { return m_device; }

private:
    const GANDE_ENV* m_env;
    DEV_DEVICE* m_device;
};
