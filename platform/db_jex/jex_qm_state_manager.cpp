#include "db_jex/jex_qm_state_manager.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "kfm_msg/msg.h"

#include <algorithm>

namespace {

const unsigned k_ids[] = {JEX_QM_STATE_MANAGER::MSG_ID_NO_PREVIOUS_FIT};
const MSG_POST_TYPE k_types[] = {MSG_POST_ERROR};
const MSG_ID_REGISTRAR s_registrar(k_ids, k_types, 1, "JEX");

} // namespace

bool JEX_QM_STATE_MANAGER::is_quickmend_enabled()
{
    const CMP_FACADE* cmp = ZOF_FACADE_UTIL::get_instance()->get_facade();
    return cmp != nullptr && cmp->is_quickmend_compile();
}

bool JEX_QM_STATE_MANAGER::check_flow_legality()
{
    if (!is_quickmend_enabled()) return true;
    const TOV_DESIGN* design = TOV_ROOT::get()->get_design();
    if (design != nullptr) {
        const auto& committed = design->get_committed_snapshots();
        for (TOV_STATE::TYPE_BASE state : {TOV_STATE::ROUTED, TOV_STATE::FINAL})
            if (std::find(committed.begin(), committed.end(), state) != committed.end()) return true;
    }
    MSG_E msg;
    msg.fill_args(std::string("Can't run a quickmend compile -- the design has no routed or final snapshot of a "
                              "previous fit to start from/EJEX_NO_PREVIOUS_FIT"));
    msg.set_id(MSG_ID_NO_PREVIOUS_FIT);
    msg.post();
    return false;
}
