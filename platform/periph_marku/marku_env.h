#pragma once
// The periphery placement framework's flow environment: one per compile,
// made by the fitter hub for families with pre-fitter periphery support. It
// knows the compile and the fitter's signal-probe facade.
#include "vlg_dev/dev_enums.h"

class CMP_FACADE;

// What the periphery flow asks of the fitter's signal-probe facade.
class MARKU_NETSOUNDER {
public:
    virtual ~MARKU_NETSOUNDER();
    virtual bool is_device_family_supported() const = 0;
    virtual bool io_standard_ok_for_incremental_debug_pin(DEV_IO_STANDARD_ENUM io_standard) const = 0;
};

class MARKU_ENV {
public:
    // Makes the environment for the compile; one that exists is replaced.
    static MARKU_ENV* create(CMP_FACADE* cmp);
    static bool exists();
    // Null when none exists.
    static MARKU_ENV* get();
    // Nothing happens when none exists.
    static void destroy();

    CMP_FACADE* get_cmp() const { return m_cmp; }
    // Not owned; null clears it.
    void set_netsounder(MARKU_NETSOUNDER* netsounder) { m_netsounder = netsounder; }
    MARKU_NETSOUNDER* get_netsounder() const { return m_netsounder; }

private:
    explicit MARKU_ENV(CMP_FACADE* cmp) : m_cmp(cmp) {}
    CMP_FACADE* m_cmp;
    MARKU_NETSOUNDER* m_netsounder = nullptr;
};
