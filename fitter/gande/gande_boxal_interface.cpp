#include "fitter/gande/gande_boxal_interface.h"

#include "comp_zof_facade/cmp_facade.h"
#include "fitter/gande/gande_env.h"
#include "vlg_yust/yust_utility.h"

GANDE_BOXAL_INTERFACE::~GANDE_BOXAL_INTERFACE() = default;

DEV_FAMILY_ENUM GANDE_BOXAL_INTERFACE::get_base_family_enum() const
{
    return m_env->get_base_family_code();
}

DEV_FAMILY_ENUM GANDE_BOXAL_INTERFACE::get_internal_family_enum() const
{
    return m_env->get_internal_family_code();
}

KRB_CHIP_DB_ENTRY* GANDE_BOXAL_INTERFACE::get_krb_chip_db_entry() const
{
    return m_env->get_chip_db_entry();
}

ZAL_NAMESPACE* GANDE_BOXAL_INTERFACE::get_cap() const
{
    return m_env->get_cmp()->get_cap_inst();
}

DEV_DEVICE* GANDE_BOXAL_INTERFACE::get_dev_device() const
{
    return YUST_UTILITY::get_current_device();
}
