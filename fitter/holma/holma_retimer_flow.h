#pragma once
// Where the fit runs the retiming passes: after register packing (the end of
// planning) and after routing.
class GANDE_ENV;

// Forced depopulation, the restriction report, the periphery-transfer
// pass, early retiming (switch "early_retiming_in_plan", on by default)
// and depopulation, in this order; the first false ends the run. When
// every partition may skip the fitter, only forced depopulation runs.
bool holma_run_post_plan_retiming(GANDE_ENV* env);
// After routing (FINALIZE false): the merge when the switch
// "holma_router_repop" (by default: the device has pipelining registers)
// is on, then repopulation. At finalisation (FINALIZE true): both when
// "holma_finalize_run_repop" (on by default) is on. False when the
// repopulation failed.
bool holma_run_retimer_repopulation(GANDE_ENV* env, bool finalize);
