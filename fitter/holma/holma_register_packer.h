#pragma once
// Register packing: registers merged into the I/O, RAM and DSP blocks that
// can hold them, before placement. The outside packer does the packing; this
// class decides whether it runs, runs user packing (registers with location
// assignments) and then opportunistic packing, and brackets them with the
// periphery flow's pre- and post-packing hooks.
#include "fitter/holma/holma_export.h"

class GANDE_ENV;

class HOLMA_EXPORT HOLMA_REGISTER_PACKER {
public:
    // True at once when "holma_enable_regpack" or "holma_enable_all_prefit_ops"
    // (both default on, read once per process) is off, or when every
    // partition may skip the fitter. Otherwise the pre-packing hook, user
    // packing, opportunistic packing (each only after the previous step
    // succeeded), the packer's free_permanent_data in every case, and the
    // post-packing hook only after success.
    static bool do_packing(GANDE_ENV* env);
    // do_packing, then, only if it succeeded, the environment's prefit step.
    static bool do_packing_with_j4h4(GANDE_ENV* env);
    // Forgets the once-read switches. For tests only.
    static void reset_for_test();

private:
    static bool do_user_register_packing(GANDE_ENV* env);
    static bool do_opportunistic_register_packing(GANDE_ENV* env);
    // Whether a register (not from the previous compile's post-fit netlist)
    // carries a locked constraint or a floating user constraint.
    static bool check_for_user_locked_ffs(GANDE_ENV* env);
};
