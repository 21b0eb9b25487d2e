#pragma once
// What the fitter main library asks of the fitter that runs it: the flow,
// the family codes, the chip entry, the assignment namespace and the device.
// The fitter implements it and hands it over with
// BOXAL_LOCATION_CONSTRAINT::set_fitter_environment.
#include "vlg_dev/dev_enums.h"

class DEV_DEVICE;
class KRB_CHIP_DB_ENTRY;
class ZAL_NAMESPACE;

class BOXAL_INTERFACE {
public:
    enum FITTER_FLOW_ENUM : int {
        FITTER_FLOW_INVALID = 0,
        FITTER_FLOW_GANDE = 1,
    };

    virtual ~BOXAL_INTERFACE();
    virtual FITTER_FLOW_ENUM get_fitter_flow_enum() const = 0;
    virtual DEV_FAMILY_ENUM get_base_family_enum() const = 0;
    virtual DEV_FAMILY_ENUM get_internal_family_enum() const = 0;
    virtual KRB_CHIP_DB_ENTRY* get_krb_chip_db_entry() const = 0;
    // The assignment namespace of the compile.
    virtual ZAL_NAMESPACE* get_cap() const = 0;
    virtual DEV_DEVICE* get_dev_device() const = 0;
};
