/*
 * Builds the library's user messages by pairing a fixed numeric id and text with the caller's
 * arguments. Each function makes one call to msg_make_error, msg_make_warning or msg_make_info,
 * and that call fixes the severity; nothing is posted here and no state is kept. The text ends in
 * a slash and a tag whose first letter, E, W or I, agrees with the call, so a change of severity
 * touches the call, the tag and, to or from an error, the return type. The functions stand in
 * alphabetical order, not in id order.
 */
#include "fitter/holma/holma_msg.h"

#include "kfm_msg/msg_factory.h"

MSG_E* holma_msg_apl_not_enabled()
{
    return msg_make_error(11164,
        "Can't run placement -- APL is not enabled for this compilation/EHOLMA_HOLMA_APL_NOT_ENABLED");
}

MSG_POST* holma_msg_auto_delay_chain_cant_optimize_io_timing_on_pll_compensated_pin(const std::string& arg1)
{
    return msg_make_info(16160,
        "Auto delay chain can't change the delay chain setting on I/O pin %1!s! since it's a PLL compensated pin/IHOLMA_HOLMA_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN", arg1);
}

// The fan-out count comes before the threshold. With 600 and 500 the text reads "number of fanouts
// is 600 which is larger than the threshold value of 500", so the wording holds only for a count
// strictly above the threshold.
MSG_POST* holma_msg_auto_delay_chain_disable_high_input_pin_optimization(const std::string& arg1, int arg2, int arg3)
{
    return msg_make_warning(16165,
        "Input pin %1!s! has too many fanouts (number of fanouts is %2!d! which is larger than the threshold value of %3!d!) -- the delay chains of the input pin will not be optimized/WHOLMA_HOLMA_AUTO_DELAY_CHAIN_DISABLE_HIGH_INPUT_PIN_OPTIMIZATION", arg1, arg2, arg3);
}

// The wording has a slash of its own in "setup/hold", so the tag is what follows the last slash,
// not the first.
MSG_POST* holma_msg_auto_delay_chain_find_conflict_requirements_on_pll_compensated_pin(const std::string& arg1)
{
    return msg_make_warning(16161,
        "The I/O pin %1!s! cannot meet the timing constraints due to conflicting requirements. The I/O pin is a PLL compensated I/O, but the setup/hold requirements are in conflict with the source PLL mode(source synchronous or ZDB)./WHOLMA_HOLMA_AUTO_DELAY_CHAIN_FIND_CONFLICT_REQUIREMENTS_ON_PLL_COMPENSATED_PIN", arg1);
}

// Takes no argument because it is only a heading: the names go in 19493, which holds one partition
// per message.
MSG_POST* holma_msg_bbic_enabled_for_partitions()
{
    return msg_make_info(19492,
        "Fast Preservation is enabled for the following partitions./IHOLMA_BBIC_ENABLED_FOR_PARTITIONS");
}

MSG_POST* holma_msg_bbic_partition(const std::string& arg1)
{
    return msg_make_info(19493, "Partition: %1!s!/IHOLMA_BBIC_PARTITION", arg1);
}

// The text has no space between placeholder 1 and "for", so a non-empty arg1 has to end in a
// space, here and in 16238. An empty one gives "Register placement for core-periphery transfers
// ending". The elapsed time arrives already formatted.
MSG_POST* holma_msg_c2p_finish_info(const std::string& arg1, const std::string& arg2)
{
    return msg_make_info(16246,
        "Register placement %1!s!for core-periphery transfers ending: elapsed time is %2!s!/IHOLMA_HOLMA_C2P_FINISH_INFO", arg1, arg2);
}

MSG_POST* holma_msg_c2p_start_info(const std::string& arg1)
{
    return msg_make_info(16238,
        "Starting register placement %1!s!for core-periphery transfers/IHOLMA_HOLMA_C2P_START_INFO", arg1);
}

// arg3 completes the phrase that begins with "constrained", and arg4 counts connections while arg1
// and arg2 count registers. With 2, 10 and 14 the text says that 2 of 10 registers had no solution
// and 14 connections were not committed.
MSG_POST* holma_msg_c2p_unsuccessful(int arg1, int arg2, const std::string& arg3, int arg4)
{
    return msg_make_warning(16657,
        "Could not find solution for %1!d! of %2!d! core register(s) constrained %3!s!. Placement and routing for these %4!d! connection(s) were not committed -- please relax the constraint./WHOLMA_HOLMA_C2P_UNSUCCESSFUL", arg1, arg2, arg3, arg4);
}

MSG_E* holma_msg_cannot_depop_utpl_due_to_global(const std::string& arg1, const std::string& arg2)
{
    return msg_make_error(19306,
        "Ultra-Register %1!s! must be driven by a global clock. Its clock signal is %2!s!./EHOLMA_CANNOT_DEPOP_UTPL_DUE_TO_GLOBAL", arg1, arg2);
}

// The four integers are, in order, the rejected value, the lowest and highest legal values and the
// default put in its place. For 9, 0, 7 and 3 the text reads "to 9 -- legal setting range is from
// 0 to 7 -- changed to the default 3". The error 16158 reports an illegal value without a
// replacement.
MSG_POST* holma_msg_changed_invalid_delay_chain_value_to_default(const std::string& arg1, const std::string& arg2,
    int arg3, int arg4, int arg5, int arg6)
{
    return msg_make_warning(16159,
        "Can't set option %1!s! on pin %2!s! to %3!d! -- legal setting range is from %4!d! to %5!d! -- changed to the default %6!d!/WHOLMA_HOLMA_CHANGED_INVALID_DELAY_CHAIN_VALUE_TO_DEFAULT", arg1, arg2, arg3, arg4, arg5, arg6);
}

MSG_E* holma_msg_coef_sel_clk_mismatch(const std::string& arg1)
{
    return msg_make_error(12474,
        "DSP \"%1!s!\" in 27x27 mode has mismatching Coefficient Select clock and/or enables/EHOLMA_HOLMA_COEF_SEL_CLK_MISMATCH", arg1);
}

// The value sits between the option and the pin, unlike 16158 and 16159, where the pin comes
// second. The warning 16157 is the variant for a value that was changed instead of refused.
MSG_E* holma_msg_delay_chain_not_used(const std::string& arg1, int arg2, const std::string& arg3)
{
    return msg_make_error(16156,
        "Can't set option %1!s! to %2!d! -- option is not used on pin %3!s!/EHOLMA_HOLMA_DELAY_CHAIN_NOT_USED", arg1, arg2, arg3);
}

// arg4 is the value the option was changed to. The text prints whatever the caller passes,
// although the name and the tag speak of zero.
MSG_POST* holma_msg_delay_chain_not_used_set_to_zero(const std::string& arg1, int arg2, const std::string& arg3,
    int arg4)
{
    return msg_make_warning(16157,
        "Can't set option %1!s! to %2!d! -- option is not used in pin %3!s! -- changed to %4!d!/WHOLMA_HOLMA_DELAY_CHAIN_NOT_USED_SET_TO_ZERO", arg1, arg2, arg3, arg4);
}

MSG_POST* holma_msg_depop_enabled_with_hold_optimization_off()
{
    return msg_make_warning(18276,
        "The fitter will not perform Ultra Aware Register Chain Optimization because hold timing optimization has been disabled./WHOLMA_DEPOP_ENABLED_WITH_HOLD_OPTIMIZATION_OFF");
}

MSG_POST* holma_msg_depop_enabled_with_ultra_retimer_off()
{
    return msg_make_warning(18881,
        "The fitter will not perform Ultra Aware Register Chain Optimization because the Ultra Retimer has been disabled and optimization depends on that feature./WHOLMA_DEPOP_ENABLED_WITH_ULTRA_RETIMER_OFF");
}

MSG_POST* holma_msg_eco_skip_vpr_on()
{
    return msg_make_info(11877,
        "Engineering Change Order (ECO) Fitter is skipping Place and Route/IHOLMA_GANDE_ECO_SKIP_VPR_ON");
}

// Like the other stage-end messages below, it takes the elapsed time as finished text, so the unit
// and precision are the caller's choice.
MSG_POST* holma_msg_fitter_post_operation_end(const std::string& arg1)
{
    return msg_make_info(16557,
        "Fitter post-fit operations ending: elapsed time is %1!s!/IHOLMA_FITTER_POST_OPERATION_END", arg1);
}

MSG_POST* holma_msg_fitter_preparation_end(const std::string& arg1)
{
    return msg_make_info(11165,
        "Fitter preparation operations ending: elapsed time is %1!s!/IHOLMA_FITTER_PREPARATION_END", arg1);
}

MSG_POST* holma_msg_fitter_route_fixup_end(const std::string& arg1)
{
    return msg_make_info(18822,
        "Fitter post-routing fixup operations ending: elapsed time is %1!s!/IHOLMA_FITTER_ROUTE_FIXUP_END", arg1);
}

MSG_POST* holma_msg_fitter_routing_end(const std::string& arg1)
{
    return msg_make_info(16607,
        "Fitter routing operations ending: elapsed time is %1!s!/IHOLMA_FITTER_ROUTING_END", arg1);
}

MSG_POST* holma_msg_fitter_ultra_retimer_end(const std::string& arg1)
{
    return msg_make_info(18821,
        "Fitter Ultra-Retimer operations ending: elapsed time is %1!s!/IHOLMA_FITTER_ULTRA_RETIMER_END", arg1);
}

MSG_E* holma_msg_illegal_dsp_atom(const std::string& arg1)
{
    return msg_make_error(12475, "Illegal DSP atom %1!s! with unconnected inputs/EHOLMA_HOLMA_ILLEGAL_DSP_ATOM", arg1);
}

MSG_E* holma_msg_illegal_raw_iopll(const std::string& arg1)
{
    return msg_make_error(18327,
        "Illegal IOPLL WYSIWYG found: %1!s!. No raw user-instantiated IOPLL WYSIWYGs are allowed for the current part./EHOLMA_HOLMA_ILLEGAL_RAW_IOPLL", arg1);
}

// Both arguments are sentence fragments: arg1 must be a verb phrase that fits after "will", arg2 a
// clause that fits between "because" and "during compilation". For example, "be committed" and
// "the option is on" give a complete sentence.
MSG_POST* holma_msg_intermediate_fit_snapshot(const std::string& arg1, const std::string& arg2)
{
    return msg_make_info(20273,
        "Intermediate fitter snapshots will %1!s! because %2!s! during compilation./IHOLMA_INTERMEDIATE_FIT_SNAPSHOT", arg1, arg2);
}

// The refused value comes first, then the two ends of the legal range. These integers keep the
// order of the first three in 16159, so one range check can feed either message.
MSG_E* holma_msg_invalid_delay_chain_value(const std::string& arg1, const std::string& arg2, int arg3, int arg4,
    int arg5)
{
    return msg_make_error(16158,
        "Can't set option %1!s! on pin %2!s! to %3!d! -- legal setting range is from %4!d! to %5!d!/EHOLMA_HOLMA_INVALID_DELAY_CHAIN_VALUE", arg1, arg2, arg3, arg4, arg5);
}

MSG_POST* holma_msg_leapahead_not_enabled()
{
    return msg_make_warning(19257,
        "Leapahead Timing Closure Recommendations analysis is disabled.  Check the 'Optimize Timing' setting to ensure retiming optimizations and analysis are permitted, and re-run the Veltrim Fitter to fully take advantage of the Ultrafab architecture./WHOLMA_HOLMA_LEAPAHEAD_NOT_ENABLED");
}

MSG_POST* holma_msg_p2c_finish_info(const std::string& arg1, const std::string& arg2)
{
    return msg_make_info(16239,
        "Register placement %1!s!for periphery-core transfers ending: elapsed time is %2!s!/IHOLMA_HOLMA_P2C_FINISH_INFO", arg1, arg2);
}

// Placeholders 1, 2 and 3 touch each other, so the strings around the count must bring their own
// spaces. With "", 5, " of 8" and "near the pins" the result is "Placed 5 of 8 core register(s)
// near the pins".
MSG_POST* holma_msg_p2c_result_info(const std::string& arg1, int arg2, const std::string& arg3, const std::string& arg4)
{
    return msg_make_info(16240,
        "Placed %1!s!%2!d!%3!s! core register(s) %4!s!/IHOLMA_HOLMA_P2C_RESULT_INFO", arg1, arg2, arg3, arg4);
}

MSG_POST* holma_msg_p2c_start_info(const std::string& arg1)
{
    return msg_make_info(16237,
        "Starting register placement %1!s!for periphery-core transfers/IHOLMA_HOLMA_P2C_START_INFO", arg1);
}

// The totals 18270, 18268 and 18269 word three separate outcomes: nothing placed or routed, placed
// without routing, and placed with routing.
MSG_POST* holma_msg_p2c_total_no_optimization_info()
{
    return msg_make_info(18270,
        "No core registers were placed or routed/IHOLMA_HOLMA_P2C_TOTAL_NO_OPTIMIZATION_INFO");
}

MSG_POST* holma_msg_p2c_total_result_place_only_info(int arg1, int arg2)
{
    return msg_make_info(18268,
        "Placed (but not routed) %1!d! of %2!d! core register(s)/IHOLMA_HOLMA_P2C_TOTAL_RESULT_PLACE_ONLY_INFO", arg1, arg2);
}

MSG_POST* holma_msg_p2c_total_result_place_route_info(int arg1, int arg2)
{
    return msg_make_info(18269,
        "Placed and routed %1!d! of %2!d! core register(s)/IHOLMA_HOLMA_P2C_TOTAL_RESULT_PLACE_ROUTE_INFO", arg1, arg2);
}

MSG_POST* holma_msg_p2c_unsuccessful(int arg1, int arg2, const std::string& arg3, int arg4)
{
    return msg_make_warning(16656,
        "Could not find solution for %1!d! of %2!d! core registers(s) constrained %3!s!. Placement and routing for these %4!d! connection(s) were not committed -- please relax the constraint./WHOLMA_HOLMA_P2C_UNSUCCESSFUL", arg1, arg2, arg3, arg4);
}

// 16656 gives only counts; this adds one register name as an example, under an id of its own, so
// the two can be suppressed independently.
MSG_POST* holma_msg_p2c_unsuccessful_example_node(const std::string& arg1)
{
    return msg_make_info(16658,
        "Example Register Name: %1!s!/IHOLMA_HOLMA_P2C_UNSUCCESSFUL_EXAMPLE_NODE", arg1);
}

MSG_POST* holma_msg_p2c_wrong_core_register(const std::string& arg1)
{
    return msg_make_warning(16245,
        "Illegal constraints of performing periphery to core register paths optimization on register %1!s!./WHOLMA_HOLMA_P2C_WRONG_CORE_REGISTER", arg1);
}

// The maximum goes in first. Delays are strings, so the caller formats them and has to compare the
// numbers before that. The text demands a minimum below the maximum, so by its wording equal
// values are a conflict too.
MSG_E* holma_msg_p2c_wrong_max_delay_value(const std::string& arg1, const std::string& arg2)
{
    return msg_make_error(16293,
        "You specified maximum delay of %1!s! and minimum delay of %2!s! for periphery-core transfer on an atom. The minimum delay must be less than the maximum delay. Update either the Max Delay for Periphery Core Transfer or Min Delay for Periphery Core Transfer assignment to correct the conflict./EHOLMA_HOLMA_P2C_WRONG_MAX_DELAY_VALUE", arg1, arg2);
}

// The wire-count twin of 16293, again maximum first, but with integers. For 2 and 5 it reads "a
// maximum of 2 wires and a minimum of 5 wires".
MSG_E* holma_msg_p2c_wrong_max_wire_value(int arg1, int arg2)
{
    return msg_make_error(16199,
        "You specified a maximum of %1!d! wires and a minimum of %2!d! wires for periphery-core transfer on an atom. The minimum number of wires must be less than the maximum number of wires. Update either the Max Wires for Periphery Core Transfer or Min Wires for Periphery Core Transfer assignment to correct the conflict./EHOLMA_HOLMA_P2C_WRONG_MAX_WIRE_VALUE", arg1, arg2);
}

MSG_E* holma_msg_pin_drives_too_many_rx_serdes(const std::string& arg1, int arg2)
{
    return msg_make_error(16162,
        "Input pin %1!s! drives %2!d! SERDES receivers, but must drive only one SERDES receiver/EHOLMA_HOLMA_PIN_DRIVES_TOO_MANY_RX_SERDES", arg1, arg2);
}

// An error, because the device itself lacks the feature; 19257 only warns that the analysis is
// disabled and points to a setting.
MSG_E* holma_msg_ultra_leapahead_unsupported_device(const std::string& arg1)
{
    return msg_make_error(18774,
        "Leapahead Timing Closure Recommendations is not supported for device %1!s!. This feature is only available for device families with Ultrafab architectures./EHOLMA_HOLMA_ULTRA_LEAPAHEAD_UNSUPPORTED_DEVICE", arg1);
}

MSG_E* holma_msg_ultra_retimer_failed_retming_preperation()
{
    return msg_make_error(18561,
        "The Fitter failed to successfully place Ultra-Registers along a path./EHOLMA_HOLMA_ULTRA_RETIMER_FAILED_RETMING_PREPERATION");
}

// The text quotes nub_enable_leapahead_emulate=on literally, so renaming that setting means
// editing this string and the one in 18967.
MSG_POST* holma_msg_ultra_retimer_leapahead_emulate_no_finalize()
{
    return msg_make_warning(18968,
        "Cannot run Fitter Finalize stage with Leapahead Emulate INI (nub_enable_leapahead_emulate=on)/WHOLMA_HOLMA_ULTRA_RETIMER_LEAPAHEAD_EMULATE_NO_FINALIZE");
}

MSG_POST* holma_msg_ultra_retimer_leapahead_emulate_no_retime()
{
    return msg_make_warning(18967,
        "Cannot run Fitter Retime stage with Leapahead Emulate INI (nub_enable_leapahead_emulate=on)/WHOLMA_HOLMA_ULTRA_RETIMER_LEAPAHEAD_EMULATE_NO_RETIME");
}

MSG_POST* holma_msg_ultra_retimer_not_enabled()
{
    return msg_make_warning(19256,
        "Fitter Ultra-Retiming optimizations are disabled.  Check the 'Optimize Timing' setting to ensure retiming optimizations and analysis are permitted, and re-run the Veltrim Fitter to fully take advantage of the Ultrafab architecture./WHOLMA_HOLMA_ULTRA_RETIMER_NOT_ENABLED");
}

MSG_E* holma_msg_ultra_retimer_unsupported_device(const std::string& arg1)
{
    return msg_make_error(18419,
        "The Ultra-Retimer is not supported for device %1!s!. This feature is only available for device families with Ultrafab architectures./EHOLMA_HOLMA_ULTRA_RETIMER_UNSUPPORTED_DEVICE", arg1);
}
