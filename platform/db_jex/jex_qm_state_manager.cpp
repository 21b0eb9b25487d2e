#include "db_jex/jex_qm_state_manager.h"

#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"

bool JEX_QM_STATE_MANAGER::is_quickmend_enabled()
{
    const CMP_FACADE* cmp = ZOF_FACADE_UTIL::get_instance()->get_facade();
    return cmp != nullptr && cmp->is_quickmend_compile();
}
