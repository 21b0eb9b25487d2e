#pragma once
// Answers the placer library's questions about the compile from the hub.
#include "fitter/gande/gande_export.h"
#include "fitter_boxal/boxal_interface.h"

class GANDE_ENV;

class GANDE_EXPORT GANDE_BOXAL_INTERFACE : public BOXAL_INTERFACE {
public:
    explicit GANDE_BOXAL_INTERFACE(GANDE_ENV* env) : m_env(env) {}
    ~GANDE_BOXAL_INTERFACE() override;

    // Always the fitter flow of this library.
    FITTER_FLOW_ENUM get_fitter_flow_enum() const override { return FITTER_FLOW_GANDE; }
    DEV_FAMILY_ENUM get_base_family_enum() const override;
    DEV_FAMILY_ENUM get_internal_family_enum() const override;
    KRB_CHIP_DB_ENTRY* get_krb_chip_db_entry() const override;
    ZAL_NAMESPACE* get_cap() const override;
    DEV_DEVICE* get_dev_device() const override;

private:
    GANDE_ENV* m_env;
};
