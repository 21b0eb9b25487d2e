#pragma once
// Register retiming around the fit, on devices with pipelining registers in
// their routing: registers the retiming module may move leave their sites
// before placement (depopulation), registers of periphery transfers get a
// pass of their own, early retiming runs on the atom netlist before
// placement, and after routing equivalent depopulated registers merge and
// the module puts the rest back on pipelining sites (repopulation).
// Static operations only; every call makes and releases what it uses.
#include "fitter/holma/holma_export.h"
#include "modules/vrl_nub/nub_env.h"

#include <string>
#include <vector>

class CMP_FACADE;
class GANDE_DESIGN;
class GANDE_ENV;
class KRB_ATOM_NODE;
class MSG_POST;

class HOLMA_EXPORT HOLMA_RETIMER {
public:
    HOLMA_RETIMER() = delete;

    // Depopulates the module's candidates. True (nothing done, no message)
    // without a retiming environment or with depopulation off; a warning
    // and true when the retimer or hold optimisation is off; false only
    // when the module fails.
    static bool depopulate_netlist_for_retiming_flow(CMP_FACADE* cmp, GANDE_ENV* env);
    // The module's candidates appended to `candidates`; true and untouched
    // without a retiming environment.
    static bool collect_candidate_list(CMP_FACADE* cmp, GANDE_ENV* env, std::vector<KRB_ATOM_NODE*>* candidates);
    // Depopulates the registers feeding LUTRAM port-A data inputs and those
    // whose user assignments ask for it. False when an assigned register is
    // not on a global clock (every such register gets its error; nothing is
    // depopulated then) or when the module fails.
    static bool force_depop_ffs_for_utpl(GANDE_ENV* env);
    // Files the module's table of registers it may not move in the compile
    // report; always true.
    static bool generate_ultra_reg_restriction_report(GANDE_ENV* env);

    // The pre-fit entry of early retiming: decides whether the retimer may
    // run and whether enable and clear inputs are removed first.
    static bool run_prefit_early_retiming_flow(GANDE_ENV* env);
    // The module's result when the retimer ran, else true.
    static bool run_early_retiming_flow(GANDE_ENV* env, const NUB_ITERM_SET& first, const NUB_ITERM_SET& second,
                                        bool run_retimer, bool remove_ce_aclr);
    static void update_atoms_after_early_retime(GANDE_DESIGN* design, bool run_clean_ups);

    // Registers between a placed periphery atom and the core, moved to
    // pipelining sites next to the periphery's routing port.
    static bool dedicated_depop_repop_for_utpl(GANDE_ENV* env);

    // After routing: equivalent depopulated registers on the same driver
    // merge, level by level down each chain.
    static void retimer_merge_utpls(GANDE_ENV* env);
    // After routing: every depopulated register back on a pipelining site;
    // false (and error 18561) when one got none.
    static bool retimer_prep_update_netlist_for_depopulation(bool flag, GANDE_ENV* env);
    static void dedicated_repopulate_uib_esram_c2p_core_atoms(GANDE_ENV* env);
};

// Error 20291: REG powers up high with PORT connected to SOURCE, which
// keeps it from early retiming.
HOLMA_EXPORT MSG_POST* holma_msg_power_up_high_register_port_connected(const std::string& reg,
                                                                       const std::string& port,
                                                                       const std::string& source);

// What the fit's route stage says of the pipelining registers on a part
// that has them: "ok, N register(s) back on pipelining sites", N counting
// the marked registers of the current environment's netlist that sit on a
// pipelining site of the routing (the routing's repopulation put them
// there); empty on other parts.
HOLMA_EXPORT std::string holma_route_stage_summary();

// Tests only: forget the switch values read once per process.
HOLMA_EXPORT void holma_retimer_reset_for_test();
