// Black-boxing: which partitions are chosen, the message that lists them,
// and whether black-boxing can run for the fit at all.
#include "fitter/holma/holma_bbic.h"

#include "comp_tov/tov_design.h"
#include "comp_tov/tov_root.h"
#include "comp_tov/tov_utils.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_zal/zal_option.h"
#include "fitter/holma/holma_msg.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_msg/msg_post.h"

#include <cctype>
#include <memory>

namespace {

// Decides which partitions are black-boxed and whether the state of the fit allows it.
// collect_bbic_partitions passes the design's partitions through a global switch or an AUTO
// assignment, then through can_bbic_partition, and reports the resulting set.
// is_bbic_supported_for_state is a separate test that counts preserved and recompiled partitions.
// The two share no state: the cached switch serves the collection alone.
constexpr int FAST_PRESERVE_VARIABLE = 1719;

// s_enable holds the configured value only once s_enable_read is true.
bool s_enable_read = false;
bool s_enable = false;

// "AUTO" in any letter case, nothing longer or shorter.
bool is_auto(const std::string& value)
{
    static const char k_auto[] = "AUTO";
    if (value.size() != 4) return false;
    // toupper is defined only for unsigned char values and EOF, hence the cast of a possibly
    // negative char.
    for (std::size_t i = 0; i < 4; ++i)
        if (std::toupper(static_cast<unsigned char>(value[i])) != k_auto[i]) return false;
    return true;
}

} // namespace

// Clearing the read flag is enough, since the next collect_bbic_partitions then overwrites
// s_enable.
void holma_bbic_reset_choice_switches_for_test() { s_enable_read = false; }

bool is_fast_preserve_auto(const TOV_PARTITION* partition)
{
    const ZAL_OPTION* own = TOV_UTILS::get_wob_instance_assignment(partition->get_instance_name(), FAST_PRESERVE_VARIABLE);
    // An instance assignment settles the answer even when it is not AUTO: with another value on
    // the instance and AUTO globally, the result is false.
    if (own != nullptr) {
        const bool yes = is_auto(own->get_value_str());
        if (yes) holma_debug_printf("... Found FAST_PRESERVE inst assignment for Partition %s", partition->get_name().c_str());
        return yes;
    }
    const ZAL_OPTION* global = TOV_UTILS::get_wob_global_assignment(partition->get_design(), FAST_PRESERVE_VARIABLE);
    if (global == nullptr) return false;
    const bool yes = is_auto(global->get_value_str());
    if (yes) holma_debug_printf("... Found FAST_PRESERVE global assignment for Partition %s", partition->get_name().c_str());
    return yes;
}

void report_bbic_partitions(const BBIC_PARTITION_SET& chosen)
{
    if (chosen.size() == 0) return;
    std::unique_ptr<MSG_POST> message(holma_msg_bbic_enabled_for_partitions());
    // Walking the design's list instead of the set gives the submessages the design's partition
    // order.
    for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions())
        if (chosen.find(p) != chosen.end()) message->add_msg(holma_msg_bbic_partition(p->get_name()));
    message->post();
}

void collect_bbic_partitions(BBIC_PARTITION_SET& chosen)
{
    if (!s_enable_read) {
        s_enable = cfg_is_on("tov_enable_bbic", false);
        s_enable_read = true;
    }
    for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions()) {
        // With the switch on, the assignments are not looked at; with it off, a partition needs
        // AUTO. Either way can_bbic_partition has the last word.
        if (!s_enable && !is_fast_preserve_auto(p)) continue;
        if (can_bbic_partition(p)) chosen.insert(p);
    }
    report_bbic_partitions(chosen);
}

bool is_bbic_supported_for_state(const TOV_STATE_ENUM& state)
{
    if (state.get_value() != TOV_STATE::SYNTHESIZED && !cfg_is_on("tov_bbic_allow_splitfit", false)) {
        holma_debug_printf("BBIC only works for fullfit flow");
        return false;
    }
    unsigned top_preserved = 0, top_recompiled = 0, preserved = 0, recompiled = 0;
    for (TOV_PARTITION* p : TOV_ROOT::get()->get_design("")->get_partitions()) {
        // A partition without a netlist counts as recompiled, like one whose netlist may still be
        // modified.
        const bool is_preserved = p->has_netlist() && !p->get_netlist()->is_modifiable();
        if (p->is_top()) ++(is_preserved ? top_preserved : top_recompiled);
        else ++(is_preserved ? preserved : recompiled);
    }
    // A design without a top partition leaves both top counts at 0 and is refused here as well.
    if ((top_recompiled > 0 || top_preserved == 0) && !cfg_is_on("tov_bbic_allow_recompile_top", false)) {
        holma_debug_printf("BBIC not supported: top partition not preserved");
        return false;
    }
    if (preserved == 0) {
        holma_debug_printf("BBIC not supported: no non-top partitions preserved");
        return false;
    }
    // A preserved top with one preserved and one recompiled child gives 0 + 1 and passes; with
    // both children preserved the sum is 0 and the no-change switch decides.
    if (top_recompiled + recompiled > 0) return true;
    if (cfg_is_on("tov_bbic_allow_no_change_flow", false)) return true;
    holma_debug_printf("BBIC not supported: nothing recompiled!?");
    return false;
}
