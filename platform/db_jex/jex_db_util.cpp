/*
 * Reads one project option through the facade of the running compile.
 */
#include "db_jex/jex_db_util.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_option.h"

namespace {

constexpr int WOB_USE_YEM_DATABASES = 2503;

} // namespace

bool JEX_DB_UTIL::use_yem_databases()
{
    const CMP_FACADE* cmp = ZOF_FACADE_UTIL::get_instance()->get_facade();
    // With no compile running there are no options to ask, so the answer is false.
    if (cmp == nullptr) return false;
    const auto* option = ZAL_DERIVED_OPTION<WOB_VALUE_TYPE_BOOL, 0>::get_single_option(cmp->get_option_interface(),
                                                                                       WOB_USE_YEM_DATABASES, true);
    // An option that cannot be found counts as off.
    return option != nullptr && option->get_value();
}
