/*
 * Declares the functions that build the library's user messages, leaving severity calls and
 * wording to the source file. The return type shows the class of message: MSG_E for errors,
 * MSG_POST for both warnings and information, which the signature alone does not tell apart. The
 * number after each declaration repeats the id used in the definition and has to be changed with
 * it. Entries are sorted by name, so neighbours can have distant ids.
 */
#pragma once
// Factories of the user messages of this library, one per message id. Each
// returns a new message that the caller owns; the caller posts it and
// deletes it. A warning or information whose id the default message index
// suppresses comes back as the do-nothing variant; an error always comes
// back whole. Arguments fill the placeholders of the text in number order.
#include "fitter/holma/holma_export.h"
#include "kfm_msg/msg_kinds.h"

#include <string>

HOLMA_EXPORT MSG_E* holma_msg_apl_not_enabled(); // 11164
HOLMA_EXPORT MSG_POST* holma_msg_auto_delay_chain_cant_optimize_io_timing_on_pll_compensated_pin(const std::string& arg1); // 16160
// arg2 is the pin's fan-out count and arg3 the threshold it exceeds; both are int, so a swap
// compiles and prints a false statement.
HOLMA_EXPORT MSG_POST* holma_msg_auto_delay_chain_disable_high_input_pin_optimization(const std::string& arg1, int arg2,
    int arg3); // 16165
HOLMA_EXPORT MSG_POST* holma_msg_auto_delay_chain_find_conflict_requirements_on_pll_compensated_pin(const std::string& arg1); // 16161
HOLMA_EXPORT MSG_POST* holma_msg_bbic_enabled_for_partitions(); // 19492
HOLMA_EXPORT MSG_POST* holma_msg_bbic_partition(const std::string& arg1); // 19493
HOLMA_EXPORT MSG_POST* holma_msg_c2p_finish_info(const std::string& arg1, const std::string& arg2); // 16246
HOLMA_EXPORT MSG_POST* holma_msg_c2p_start_info(const std::string& arg1); // 16238
HOLMA_EXPORT MSG_POST* holma_msg_c2p_unsuccessful(int arg1, int arg2, const std::string& arg3, int arg4); // 16657
HOLMA_EXPORT MSG_E* holma_msg_cannot_depop_utpl_due_to_global(const std::string& arg1,
    const std::string& arg2); // 19306
// After the option and the pin come the rejected value, the lower limit, the upper limit and the
// default.
HOLMA_EXPORT MSG_POST* holma_msg_changed_invalid_delay_chain_value_to_default(const std::string& arg1,
    const std::string& arg2, int arg3, int arg4, int arg5, int arg6); // 16159
HOLMA_EXPORT MSG_E* holma_msg_coef_sel_clk_mismatch(const std::string& arg1); // 12474
// 16156 and 16158 are errors for an unused option and an out-of-range value; 16157 and 16159 are
// the warnings for the same two cases when the value was changed, and take the new value as their
// last argument.
HOLMA_EXPORT MSG_E* holma_msg_delay_chain_not_used(const std::string& arg1, int arg2, const std::string& arg3); // 16156
HOLMA_EXPORT MSG_POST* holma_msg_delay_chain_not_used_set_to_zero(const std::string& arg1, int arg2,
    const std::string& arg3, int arg4); // 16157
HOLMA_EXPORT MSG_POST* holma_msg_depop_enabled_with_hold_optimization_off(); // 18276
HOLMA_EXPORT MSG_POST* holma_msg_depop_enabled_with_ultra_retimer_off(); // 18881
HOLMA_EXPORT MSG_POST* holma_msg_eco_skip_vpr_on(); // 11877
HOLMA_EXPORT MSG_POST* holma_msg_fitter_post_operation_end(const std::string& arg1); // 16557
HOLMA_EXPORT MSG_POST* holma_msg_fitter_preparation_end(const std::string& arg1); // 11165
HOLMA_EXPORT MSG_POST* holma_msg_fitter_route_fixup_end(const std::string& arg1); // 18822
HOLMA_EXPORT MSG_POST* holma_msg_fitter_routing_end(const std::string& arg1); // 16607
HOLMA_EXPORT MSG_POST* holma_msg_fitter_ultra_retimer_end(const std::string& arg1); // 18821
HOLMA_EXPORT MSG_E* holma_msg_illegal_dsp_atom(const std::string& arg1); // 12475
HOLMA_EXPORT MSG_E* holma_msg_illegal_raw_iopll(const std::string& arg1); // 18327
// Both arguments are fragments of one sentence, an outcome and its reason, not option names or
// flags.
HOLMA_EXPORT MSG_POST* holma_msg_intermediate_fit_snapshot(const std::string& arg1, const std::string& arg2); // 20273
HOLMA_EXPORT MSG_E* holma_msg_invalid_delay_chain_value(const std::string& arg1, const std::string& arg2, int arg3,
    int arg4, int arg5); // 16158
HOLMA_EXPORT MSG_POST* holma_msg_leapahead_not_enabled(); // 19257
HOLMA_EXPORT MSG_POST* holma_msg_p2c_finish_info(const std::string& arg1, const std::string& arg2); // 16239
// arg1 and arg3 are printed directly before and after the count and carry their own spaces; either
// may be empty.
HOLMA_EXPORT MSG_POST* holma_msg_p2c_result_info(const std::string& arg1, int arg2, const std::string& arg3,
    const std::string& arg4); // 16240
HOLMA_EXPORT MSG_POST* holma_msg_p2c_start_info(const std::string& arg1); // 16237
HOLMA_EXPORT MSG_POST* holma_msg_p2c_total_no_optimization_info(); // 18270
HOLMA_EXPORT MSG_POST* holma_msg_p2c_total_result_place_only_info(int arg1, int arg2); // 18268
HOLMA_EXPORT MSG_POST* holma_msg_p2c_total_result_place_route_info(int arg1, int arg2); // 18269
// No solution was found for arg1 of arg2 registers; arg3 describes the constraint and arg4 counts
// the connections left uncommitted.
HOLMA_EXPORT MSG_POST* holma_msg_p2c_unsuccessful(int arg1, int arg2, const std::string& arg3, int arg4); // 16656
HOLMA_EXPORT MSG_POST* holma_msg_p2c_unsuccessful_example_node(const std::string& arg1); // 16658
HOLMA_EXPORT MSG_POST* holma_msg_p2c_wrong_core_register(const std::string& arg1); // 16245
// Maximum first, then minimum, here and in 16199; the delays are text, the wire counts integers.
HOLMA_EXPORT MSG_E* holma_msg_p2c_wrong_max_delay_value(const std::string& arg1, const std::string& arg2); // 16293
HOLMA_EXPORT MSG_E* holma_msg_p2c_wrong_max_wire_value(int arg1, int arg2); // 16199
HOLMA_EXPORT MSG_E* holma_msg_pin_drives_too_many_rx_serdes(const std::string& arg1, int arg2); // 16162
HOLMA_EXPORT MSG_E* holma_msg_ultra_leapahead_unsupported_device(const std::string& arg1); // 18774
HOLMA_EXPORT MSG_E* holma_msg_ultra_retimer_failed_retming_preperation(); // 18561
HOLMA_EXPORT MSG_POST* holma_msg_ultra_retimer_leapahead_emulate_no_finalize(); // 18968
HOLMA_EXPORT MSG_POST* holma_msg_ultra_retimer_leapahead_emulate_no_retime(); // 18967
HOLMA_EXPORT MSG_POST* holma_msg_ultra_retimer_not_enabled(); // 19256
HOLMA_EXPORT MSG_E* holma_msg_ultra_retimer_unsupported_device(const std::string& arg1); // 18419
