/*
 * Answers whether the running compile is a quickmend and may proceed, and keeps two process-wide
 * stores, the partition states and the fitter's data. The legality check asks the facade first and
 * looks at the design's committed snapshots just for a quickmend. The partition getters share one
 * lookup that falls back to default values, so they can be asked before a state is recorded. Each
 * store keeps its contents from compile to compile until its own reset is called.
 */
#include "db_jex/jex_qm_state_manager.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_zof_facade/cmp_facade.h"
#include "comp_zof_facade/zof_facade_util.h"
#include "kfm_msg/msg.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

const unsigned k_ids[] = {JEX_QM_STATE_MANAGER::MSG_ID_NO_PREVIOUS_FIT};
const MSG_POST_TYPE k_types[] = {MSG_POST_ERROR};
// The id and type arrays run in parallel, so both and the count passed here have to grow together
// when a message is added.
const MSG_ID_REGISTRAR s_registrar(k_ids, k_types, 1, "JEX");

struct PARTITION_STATE {
    bool enabled = true;
    bool disengaged = false;
    std::string status;
};

std::map<int, PARTITION_STATE>& partition_states()
{
    static std::map<int, PARTITION_STATE> states;
    return states;
}

const PARTITION_STATE& state_of(int partition)
{
    // Shared fallback for a partition without a record: enabled, not disengaged, empty status.
    // Using find instead of operator[] keeps a query from inserting an entry.
    static const PARTITION_STATE none;
    auto it = partition_states().find(partition);
    return it != partition_states().end() ? it->second : none;
}

} // namespace

bool JEX_QM_STATE_MANAGER::is_quickmend_enabled_for_partition(int partition) { return state_of(partition).enabled; }

bool JEX_QM_STATE_MANAGER::did_quickmend_disengage_in_merger_for_partition(int partition)
{
    return state_of(partition).disengaged;
}

std::string JEX_QM_STATE_MANAGER::get_partition_engaged_status_str(int partition) { return state_of(partition).status; }

void JEX_QM_STATE_MANAGER::set_partition_quickmend_state(int partition, bool enabled, bool disengaged,
                                                         const std::string& status)
{
    // Replaces the whole record, so a second call for a partition keeps nothing of the first.
    partition_states()[partition] = PARTITION_STATE{enabled, disengaged, status};
}

void JEX_QM_STATE_MANAGER::reset_partition_states() { partition_states().clear(); }

JEX_QM_FITTER_DATA* JEX_QM_STATE_MANAGER::fitter_data()
{
    static JEX_QM_FITTER_DATA data;
    return &data;
}

void JEX_QM_STATE_MANAGER::reset_fitter_data() { fitter_data()->domain_data.clear(); }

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
        // Either snapshot is enough: a design with just ROUTED committed passes.
        for (TOV_STATE::TYPE_BASE state : {TOV_STATE::ROUTED, TOV_STATE::FINAL})
            if (std::find(committed.begin(), committed.end(), state) != committed.end()) return true;
    }
    // Reached when there is no current design as well as when neither snapshot is committed.
    MSG_E msg;
    msg.fill_args(std::string("Can't run a quickmend compile -- the design has no routed or final snapshot of a "
                              "previous fit to start from/EJEX_NO_PREVIOUS_FIT"));
    msg.set_id(MSG_ID_NO_PREVIOUS_FIT);
    msg.post();
    return false;
}
