// Early retiming: the retiming module retimes the atom netlist before
// placement, optionally after clock-enable and clear inputs are taken off
// every register (and the cells left without loads are deleted).
#include "fitter/holma/holma_retimer.h"

#include "comp_quickmend/quickmend_values.h"
#include "comp_tov/tov_design.h"
#include "comp_tov/tov_partition.h"
#include "comp_tov/tov_root.h"
#include "db_hep_dev/hep_dev_utpl_util.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_krb_atom/krb_atom_oterm.h"
#include "db_krb_atom/krb_port_type.h"
#include "db_krb_atom/krb_wysiwyg_port_names.h"
#include "db_luz/luz_atom_mod.h"
#include "db_luz/luz_atom_mod_manager.h"
#include "fitter/gande/gande_atom_mod_drc.h"
#include "fitter/gande/gande_design.h"
#include "fitter/gande/gande_env.h"
#include "fitter/gande/gande_kub_table.h"
#include "fitter/gande/gande_kub_table_names.h"
#include "fitter/holma/holma_debug.h"
#include "fitter/holma/holma_expert.h"
#include "fitter/holma/holma_nub_env.h"
#include "fitter/holma/holma_retimer_support.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_msg/msg_factory.h"
#include "kfm_msg/msg_post.h"
#include "kfm_msg/msg_registrar.h"
#include "koj_lof/lof_interface.h"
#include "synth_zolb/zolb_env.h"
#include "vrl_muv/muv_accessories.h"
#include "vrl_roz/roz_netlist.h"

#include <memory>
#include <optional>

namespace {

// Optionally strips clock-enable and clear inputs from registers, then lets the retiming module
// rework the atom netlist. The pre-fit entry settles whether retiming may run and passes that,
// with the stripping choice, to the flow, which can do either step without the other. Stripping
// comes first, so the timing utility and the power-up check both see the netlist it leaves. A
// refused register skips the retimer but not the closing steps, which mark the netlist modified
// and may rebuild the timing utility. Configuration switches are cached in one process-wide
// struct.
constexpr const char* EARLY_SOURCE = "fitter/holma/holma_retimer";

// The two arrays run in parallel and the registrar is told their length, 1. Another message needs
// an entry in both arrays and a higher count.
constexpr unsigned int EARLY_MSG_IDS[] = {20291};
constexpr MSG_POST_TYPE EARLY_MSG_TYPES[] = {MSG_POST_ERROR};
MSG_ID_REGISTRAR s_early_msg_registrar(EARLY_MSG_IDS, EARLY_MSG_TYPES, 1, "HOLMA");

// The clean-ups after early retiming turn every LAB register that powers up
// high into one that powers up low between two inverters, which only works
// for a register without clear, load or other control inputs. Such a
// register from the design is refused before the retimer runs, one error
// per register; false when there was one.
bool refuse_power_up_high_registers(GANDE_ENV* env)
{
    const GANDE_DESIGN* design = env->get_design();
    if (design == nullptr) return true;
    bool ok = true;
    // The loop goes on after the first hit, so one run reports all the ports found instead of
    // stopping at the first.
    for (const KRB_ATOM_ITERM* port : design->find_power_up_blocking_ports()) {
        // Ties are tested before the driver is looked up, because a port tied to VCC or GND is
        // named by its tie. A port with neither a tie nor a driving node is reported as "?".
        std::string source = port->is_vcc() ? "VCC" : port->is_gnd() ? "GND" : std::string();
        if (source.empty()) {
            const KRB_ATOM_OTERM* oterm = port->get_source(KRB_TRAVERSE::LOCAL);
            source = oterm != nullptr && oterm->get_node() != nullptr ? oterm->get_node()->get_string_hpath() : "?";
        }
        std::string name = krb_get_wysiwyg_port_name(port);
        if (name.empty()) name = krb_input_port_type_name(static_cast<int>(port->get_port_type()));
        std::unique_ptr<MSG_POST> msg(holma_msg_power_up_high_register_port_connected(
            port->get_node()->get_string_hpath(), name, source));
        msg->post();
        ok = false;
    }
    return ok;
}
constexpr int EARLY_ATOM_MOD_ALGORITHM = 9;

// An empty optional means the switch has not been read yet. holma_retimer_switch_once fills it on
// first use, so a later configuration change has no effect until the struct is reset.
struct EARLY_SWITCHES {
    std::optional<bool> dump;
    std::optional<bool> hack_ce_aclr;
    std::optional<bool> delete_iterms;
    std::optional<bool> gobble;
};

EARLY_SWITCHES& early_switches()
{
    static EARLY_SWITCHES s;
    return s;
}

// The stage runner's netlist dump of an early-retiming step (none without
// a stage runner).
void early_dump_netlist(const char* step)
{
    if (HOLMA_EXPERT* expert = HOLMA_EXPERT::get_instance()) expert->debug_dump_netlist("", step);
}

void early_dump_timing_netlist(const char* name)
{
    MUV_ACCESSORIES* accessories = muv_get_accessories();
    const ROZ_NETLIST* netlist = accessories != nullptr ? accessories->get_timing_netlist() : nullptr;
    if (netlist != nullptr) netlist->dump_to_file(name);
}

// Takes one input off its driver and, with `remove`, also drops the terminal from the register. A
// logic cell that thereby loses its last load is appended to `dangling`; the caller decides
// whether to delete it.
void disconnect_register_input(GANDE_ENV* env, KRB_ATOM_ITERM* iterm, bool remove, std::vector<KRB_ATOM_NODE*>* dangling)
{
    KRB_ATOM_NODE* reg = iterm->get_node();
    // The driver has to be fetched before the disconnect, since the terminal no longer leads to it
    // afterwards.
    KRB_ATOM_OTERM* source = iterm->get_source(KRB_TRAVERSE::FULL_HIERARCHICAL);
    iterm->disconnect_from_source();
    if (remove) {
        const int index = reg->get_input_port_number(iterm->get_port_type());
        if (index < 0 || index >= reg->get_ordered_input_count())
            HOLMA_INTERNAL_ERROR("index < atom->get_ordered_input_count()", EARLY_SOURCE);
        // The ordered slot is cleared before the terminal is removed, so the register's input
        // order does not keep pointing at it. `iterm` must not be used after this block.
        reg->set_ordered_input_term(index, nullptr);
        reg->remove_iterm(iterm);
    }
    env->indicate_that_atom_netlist_is_modified(reg->get_id(), false);
    // A cell driving both the enable and the clear of one register still has a load after the
    // first disconnect and is listed at the second, so it enters the list once. Drivers other than
    // logic cells are left alone.
    KRB_ATOM_NODE* cell = source != nullptr ? source->get_node() : nullptr;
    if (cell != nullptr && cell->is_lcell_comb() && !cell->has_fanout()) dangling->push_back(cell);
}

// Cells left without loads are deleted wave by wave: deleting one can
// leave its own sources without loads, which make the next wave. A cell
// the rules keep stays. A cell already met is not listed again, so each
// is deleted at most once.
void delete_dangling_luts(GANDE_ENV* env, std::vector<KRB_ATOM_NODE*> list)
{
    LUZ_ATOM_MOD_UTILITY* amu =
        env->create_atom_mod_utility_for_algorithm(static_cast<e_LUZ_ALGORITHM_TYPE_ENUM>(EARLY_ATOM_MOD_ALGORITHM), nullptr);
    if (amu == nullptr) HOLMA_INTERNAL_ERROR("atom_mod_util", EARLY_SOURCE);
    GANDE_ATOM_MOD_DRC* drc = env->get_atom_mod_drc();
    while (!list.empty()) {
        holma_debug_printf("Deleting %d luts left dangling by ce/alcr removal", static_cast<int>(list.size()));
        std::vector<KRB_ATOM_NODE*> next;
        for (KRB_ATOM_NODE* cell : list) {
            // The rules are asked before any input is touched, so a cell that must stay keeps its
            // connections. Without a rule checker no deletion is held back.
            if (drc != nullptr && !drc->atom_mod_allowed_for_operation(cell->get_id(), LUZ_ATOM_MOD_OP_DELETE, nullptr,
                                                                       nullptr, nullptr, false))
                continue;
            // Inputs come off before the cell is deleted so that has_fanout() on each driver
            // already discounts this cell. For a chain A to B to a removed enable, B is in the
            // first wave; disconnecting B's input leaves A without loads, and A makes the second.
            for (KRB_ATOM_ITERM* iterm : cell->iterms()) {
                KRB_ATOM_OTERM* source = iterm->get_source();
                if (source == nullptr) continue;
                iterm->disconnect_from_source();
                KRB_ATOM_NODE* from = source->get_node();
                if (from != nullptr && from != cell && from->is_lcell_comb() && !from->has_fanout() &&
                    std::find(next.begin(), next.end(), from) == next.end())
                    next.push_back(from);
            }
            amu->delete_atom(cell, 0);
        }
        list.swap(next);
    }
    env->free_atom_mod_utility_for_algorithm(amu);
}

// Collects the cells left without loads during the walk and deletes them only after it, so the
// netlist is not losing nodes while it is being iterated. With the gobble switch off those cells
// stay in the netlist.
void remove_ce_aclr_inputs(GANDE_ENV* env)
{
    GEN_PROFILER bin("HOLMA", "Early Retiming HACK");
    EARLY_SWITCHES& s = early_switches();
    const bool remove = holma_retimer_switch_once(s.delete_iterms, "fit_hack_ce_aclr_delete_iterms", false);
    const bool gobble = holma_retimer_switch_once(s.gobble, "fit_hack_ce_aclr_gobble", false);
    std::vector<KRB_ATOM_NODE*> dangling;
    int ce = 0, aclr = 0;
    for (KRB_ATOM_NODE* atom : env->get_atom_netlist()->nodes(KRB_TRAVERSE::FULL_HIERARCHICAL)) {
        if (!atom->is_ff()) continue;
        // The counters count terminals, not registers: a register with both an enable and a clear
        // adds one to each.
        if (KRB_ATOM_ITERM* enable = atom->get_input_term_by_type(DB_ENA)) {
            disconnect_register_input(env, enable, remove, &dangling);
            ++ce;
        }
        if (KRB_ATOM_ITERM* clear = atom->get_input_term_by_type(DB_ACLR)) {
            disconnect_register_input(env, clear, remove, &dangling);
            ++aclr;
        }
    }
    if (gobble && !dangling.empty()) delete_dangling_luts(env, dangling);
    holma_debug_printf("Info: Removed %d CE iterms and %d ACLR iterms", ce, aclr);
}

} // namespace

// The arguments fill %1 to %3 in the order register, port, source. The caller owns the returned
// message and has to post it and free it.
MSG_POST* holma_msg_power_up_high_register_port_connected(const std::string& reg, const std::string& port,
                                                          const std::string& source)
{
    return msg_make_error(20291,
        "Can't retime register %1!s! early -- it powers up high and its port %2!s! is connected to %3!s!; a register "
        "that powers up high can have only its data, clock and clock enable ports connected -- make it power up low "
        "or disconnect the port/EHOLMA_HOLMA_POWER_UP_HIGH_REGISTER_PORT_CONNECTED",
        reg, port, source);
}

bool HOLMA_RETIMER::run_prefit_early_retiming_flow(GANDE_ENV* env)
{
    bool enabled = HEP_DEV_UTPL_UTIL::is_early_retiming_enabled(env->get_cmp());
    // A user quickmend flow turns retiming off unless the configuration explicitly allows it. This
    // switch is read on each call, not cached.
    if (enabled && QUICKMEND_OP::is_user_quickmend_flow()) {
        enabled = cfg_is_on("holma_retimer_allow_early_retimer_with_quickmend", false);
        if (!enabled) holma_debug_printf("Skipping Early Retime since we are in QM mode.");
    }
    if (enabled) {
        const TOV_DESIGN* design = TOV_ROOT::get() != nullptr ? TOV_ROOT::get()->get_design("") : nullptr;
        if (design != nullptr)
            for (const TOV_PARTITION* partition : design->get_partitions())
                if (partition->is_pr_partition()) {
                    holma_debug_printf("Skipping Early Retime since we are in PR mode.");
                    enabled = false;
                    break;
                }
    }
    // This is read even when retiming has been turned off above: with `enabled` false and this
    // switch on, the flow still strips the inputs and returns true without retiming.
    const bool remove_ce_aclr = holma_retimer_switch_once(early_switches().hack_ce_aclr, "fit_hack_ce_aclr", false);
    const NUB_ITERM_SET first, second;
    return run_early_retiming_flow(env, first, second, enabled, remove_ce_aclr);
}

bool HOLMA_RETIMER::run_early_retiming_flow(GANDE_ENV* env, const NUB_ITERM_SET& first, const NUB_ITERM_SET& second,
                                            bool run_retimer, bool remove_ce_aclr)
{
    // Both early exits return true and leave the netlist untouched. The second one also skips the
    // input stripping, even when it was asked for.
    if (env->get_nub_env() == nullptr || (!run_retimer && !remove_ce_aclr)) {
        holma_debug_printf("Skip early retimer (it's off)");
        return true;
    }
    if (!env->muv_is_on()) {
        holma_debug_printf("Skip early retimer (MUV is off)");
        return true;
    }
    const bool dump = holma_retimer_switch_once(early_switches().dump, "nub_dump_early_retiming_netlists", false);
    // The reason pushed here is popped at the end of the function, so a new return path in between
    // would have to pop it as well.
    auto table = std::make_unique<GANDE_KUB_TABLE>(env);
    table->set_gande_kub_table_algorithm(GANDE_PLACEMENT_TABLE);
    table->push_reason(GANDE_KUB_ULTRA_RETIMING_REASON);
    if (remove_ce_aclr) {
        if (dump) early_dump_netlist("early_nub_atom_dump_pre_hack");
        remove_ce_aclr_inputs(env);
    }
    // Called after the stripping because the utility is requested with MUST_REFLECT_NETLIST and
    // has to match the inputs that remain.
    holma_retimer_require_muv(env, EARLY_SOURCE);
    if (dump) {
        early_dump_netlist("early_nub_atom_dump_pre_retime");
        early_dump_timing_netlist("early_nub_pre_retime");
    }
    bool result = true;
    // A refusal sets the result to false without returning, so the netlist is still marked
    // modified, which matters if inputs were stripped, and the table is still wound up.
    if (run_retimer && !refuse_power_up_high_registers(env)) {
        result = false;
    } else if (run_retimer) {
        GEN_PROFILER bin("HOLMA", "Early Retiming Flow");
        holma_debug_printf("Running Early Retiming Flow");
        ZOLB_ENV stats(nullptr, env->get_atom_netlist(), nullptr, nullptr);
        stats.report_stats("BEFORE_EARLY_RETIMING");
        HOLMA_NUB_ENV nub_env;
        // The utility uses both `nub_env` and `table`. Declared last in this block, it is
        // destroyed before the environment, and both are gone before the table is reset at the
        // end.
        std::unique_ptr<NUB_UTILITY> util(holma_retimer_create_nub_utility(&nub_env, table.get(), EARLY_SOURCE));
        if (dump) {
            early_dump_netlist("early_nub_atom_dump_post_delays");
            early_dump_timing_netlist("early_nub_post_delays");
        }
        env->get_design()->reset_new_atom_list();
        result = util->early_retime(first, second);
        // Atom information is updated, with clean-ups on, only after a successful retime; on
        // failure the result is passed on and this step is skipped.
        if (result) env->get_design()->update_atom_info_for_early_retime(true);
        stats.report_stats("AFTER_EARLY_RETIMING");
    }
    env->indicate_that_atom_netlist_is_modified();
    // With the defaults (skip on, dump off) the old timing utility is kept. Dumping forces the
    // rebuild whatever the skip switch says, because the post-retime dump needs timing data for
    // the new netlist.
    if (!cfg_is_on("early_retiming_skip_muv_rebuild", true) || dump) {
        MUV_ACCESSORIES* accessories = muv_get_accessories();
        // The helper nodes are removed while the timing netlist still exists, before the utility
        // is deleted.
        if (accessories != nullptr && accessories->get_timing_netlist() != nullptr) {
            holma_debug_printf("MUV utility: deleting TVZ utility nodes and assignments");
            accessories->delete_tvz_utility_nodes_and_assignments();
        }
        env->delete_muv_utility_completely();
        // The sixth and seventh arguments are true here but false in holma_retimer_require_muv, so
        // that helper is not a drop-in replacement for this call.
        GANDE_MUV_UTILITY* muv = env->get_muv_utility_or_create_if_necessary(
            GANDE_ENV::MUST_REFLECT_NETLIST, MUV_ACCESSORIES::POST_SYNTHESIS, DAT_SLOW_MODEL, false, false, true, true,
            nullptr, false, false);
        if (muv == nullptr) HOLMA_INTERNAL_ERROR("muv_utility", EARLY_SOURCE);
        if (dump) {
            early_dump_netlist("early_nub_atom_dump_post_retime");
            early_dump_timing_netlist("early_nub_post_retime");
        }
    }
    table->pop_reason();
    table.reset();
    return result;
}

// Gives callers outside the flow the same update the flow makes after a successful retime, with
// the clean-ups optional. `design` is dereferenced unchecked and must not be null.
void HOLMA_RETIMER::update_atoms_after_early_retime(GANDE_DESIGN* design, bool run_clean_ups)
{
    design->update_atom_info_for_early_retime(run_clean_ups);
}

void holma_retimer_early_reset_switches_for_test()
{
    // Assigning a fresh struct empties all four optionals, so the next use of each switch reads
    // the configuration again.
    early_switches() = EARLY_SWITCHES{};
}
