/*
 * Checks the fitter's message factories against expected ids, severities and texts, and the ids
 * registered for the library in the message index. One test walks the factory table and hands each
 * row to a shared check, another fills two texts with real arguments, and the last compares the
 * index with a list of its own. The table and that list are kept by hand and separately, so a new
 * message with a factory has to go into both, and the table's expected size has to follow.
 */
#include "fitter/gande/test/msg_factory_check.h"
#include "fitter/holma/holma_fv_script.h"
#include "fitter/holma/holma_msg.h"
#include "fitter/holma/holma_fit_timing.h"
#include "fitter/holma/holma_resyn.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// One row per factory: the factory, its id, severity letter, the tail after
// the slash, and its text without the tail.
#define MSG_FACTORY_ROW(factory, id, severity, mnemonic, text) \
    MSG_FACTORY_CASE{#factory, id, severity, mnemonic, text, msg_factory_call(&factory)}

// Holds the expected values for the factories under test, a row each. The macro makes the row's
// name from the factory's identifier and takes the address of the same factory, so the two can't
// drift apart. Id, letter, mnemonic and text are typed in here as independent values, not read
// from the factory.
const std::vector<MSG_FACTORY_CASE>& factory_table()
{
    // Filled once, on the first call, and not during static initialisation; the reference returned
    // stays good for the rest of the tests. In each row the mnemonic begins with the severity
    // letter, such as 'W' and WHOLMA_FIT_NOT_TIMED, and the text keeps any placeholders unfilled,
    // %1!s! for a string argument and %2!d! for an integer. The order of the rows carries no
    // meaning.
    static const std::vector<MSG_FACTORY_CASE> table = {
        MSG_FACTORY_ROW(holma_msg_resyn_dont_touch_bad_name, 16172, 'E', "EHOLMA_HOLMA_RESYN_DONT_TOUCH_BAD_NAME", "Can't read the don't-touch list %1!s!, line %2!d!: %3!s!"),
        MSG_FACTORY_ROW(holma_msg_resyn_dont_touch_not_a_file, 16170, 'W', "WHOLMA_HOLMA_RESYN_DONT_TOUCH_NOT_A_FILE", "Can't read the don't-touch list %1!s! -- it is not a regular file; no atom is kept from it"),
        MSG_FACTORY_ROW(holma_msg_fit_not_timed, 16171, 'W', "WHOLMA_FIT_NOT_TIMED", "The fit is not timed -- the timing library has no block timing for the RAM or DSP block %1!s!"),
        MSG_FACTORY_ROW(holma_msg_apl_not_enabled, 11164, 'E', "EHOLMA_HOLMA_APL_NOT_ENABLED", "Can't run placement -- APL is not enabled for this compilation"),
        MSG_FACTORY_ROW(holma_msg_auto_delay_chain_cant_optimize_io_timing_on_pll_compensated_pin, 16160, 'I', "IHOLMA_HOLMA_AUTO_DELAY_CHAIN_CANT_OPTIMIZE_IO_TIMING_ON_PLL_COMPENSATED_PIN", "Auto delay chain can't change the delay chain setting on I/O pin %1!s! since it's a PLL compensated pin"),
        MSG_FACTORY_ROW(holma_msg_auto_delay_chain_disable_high_input_pin_optimization, 16165, 'W', "WHOLMA_HOLMA_AUTO_DELAY_CHAIN_DISABLE_HIGH_INPUT_PIN_OPTIMIZATION", "Input pin %1!s! has too many fanouts (number of fanouts is %2!d! which is larger than the threshold value of %3!d!) -- the delay chains of the input pin will not be optimized"),
        MSG_FACTORY_ROW(holma_msg_auto_delay_chain_find_conflict_requirements_on_pll_compensated_pin, 16161, 'W', "WHOLMA_HOLMA_AUTO_DELAY_CHAIN_FIND_CONFLICT_REQUIREMENTS_ON_PLL_COMPENSATED_PIN", "The I/O pin %1!s! cannot meet the timing constraints due to conflicting requirements. The I/O pin is a PLL compensated I/O, but the setup/hold requirements are in conflict with the source PLL mode(source synchronous or ZDB)."),
        MSG_FACTORY_ROW(holma_msg_bbic_enabled_for_partitions, 19492, 'I', "IHOLMA_BBIC_ENABLED_FOR_PARTITIONS", "Fast Preservation is enabled for the following partitions."),
        MSG_FACTORY_ROW(holma_msg_bbic_partition, 19493, 'I', "IHOLMA_BBIC_PARTITION", "Partition: %1!s!"),
        MSG_FACTORY_ROW(holma_msg_c2p_finish_info, 16246, 'I', "IHOLMA_HOLMA_C2P_FINISH_INFO", "Register placement %1!s!for core-periphery transfers ending: elapsed time is %2!s!"),
        MSG_FACTORY_ROW(holma_msg_c2p_start_info, 16238, 'I', "IHOLMA_HOLMA_C2P_START_INFO", "Starting register placement %1!s!for core-periphery transfers"),
        MSG_FACTORY_ROW(holma_msg_c2p_unsuccessful, 16657, 'W', "WHOLMA_HOLMA_C2P_UNSUCCESSFUL", "Could not find solution for %1!d! of %2!d! core register(s) constrained %3!s!. Placement and routing for these %4!d! connection(s) were not committed -- please relax the constraint."),
        MSG_FACTORY_ROW(holma_msg_cannot_depop_utpl_due_to_global, 19306, 'E', "EHOLMA_CANNOT_DEPOP_UTPL_DUE_TO_GLOBAL", "Ultra-Register %1!s! must be driven by a global clock. Its clock signal is %2!s!."),
        MSG_FACTORY_ROW(holma_msg_changed_invalid_delay_chain_value_to_default, 16159, 'W', "WHOLMA_HOLMA_CHANGED_INVALID_DELAY_CHAIN_VALUE_TO_DEFAULT", "Can't set option %1!s! on pin %2!s! to %3!d! -- legal setting range is from %4!d! to %5!d! -- changed to the default %6!d!"),
        MSG_FACTORY_ROW(holma_msg_coef_sel_clk_mismatch, 12474, 'E', "EHOLMA_HOLMA_COEF_SEL_CLK_MISMATCH", "DSP \"%1!s!\" in 27x27 mode has mismatching Coefficient Select clock and/or enables"),
        MSG_FACTORY_ROW(holma_msg_delay_chain_not_used, 16156, 'E', "EHOLMA_HOLMA_DELAY_CHAIN_NOT_USED", "Can't set option %1!s! to %2!d! -- option is not used on pin %3!s!"),
        MSG_FACTORY_ROW(holma_msg_delay_chain_not_used_set_to_zero, 16157, 'W', "WHOLMA_HOLMA_DELAY_CHAIN_NOT_USED_SET_TO_ZERO", "Can't set option %1!s! to %2!d! -- option is not used in pin %3!s! -- changed to %4!d!"),
        MSG_FACTORY_ROW(holma_msg_depop_enabled_with_hold_optimization_off, 18276, 'W', "WHOLMA_DEPOP_ENABLED_WITH_HOLD_OPTIMIZATION_OFF", "The fitter will not perform Ultra Aware Register Chain Optimization because hold timing optimization has been disabled."),
        MSG_FACTORY_ROW(holma_msg_depop_enabled_with_ultra_retimer_off, 18881, 'W', "WHOLMA_DEPOP_ENABLED_WITH_ULTRA_RETIMER_OFF", "The fitter will not perform Ultra Aware Register Chain Optimization because the Ultra Retimer has been disabled and optimization depends on that feature."),
        MSG_FACTORY_ROW(holma_msg_eco_skip_vpr_on, 11877, 'I', "IHOLMA_GANDE_ECO_SKIP_VPR_ON", "Engineering Change Order (ECO) Fitter is skipping Place and Route"),
        MSG_FACTORY_ROW(holma_msg_fitter_post_operation_end, 16557, 'I', "IHOLMA_FITTER_POST_OPERATION_END", "Fitter post-fit operations ending: elapsed time is %1!s!"),
        MSG_FACTORY_ROW(holma_msg_fitter_preparation_end, 11165, 'I', "IHOLMA_FITTER_PREPARATION_END", "Fitter preparation operations ending: elapsed time is %1!s!"),
        MSG_FACTORY_ROW(holma_msg_fitter_route_fixup_end, 18822, 'I', "IHOLMA_FITTER_ROUTE_FIXUP_END", "Fitter post-routing fixup operations ending: elapsed time is %1!s!"),
        MSG_FACTORY_ROW(holma_msg_fitter_routing_end, 16607, 'I', "IHOLMA_FITTER_ROUTING_END", "Fitter routing operations ending: elapsed time is %1!s!"),
        MSG_FACTORY_ROW(holma_msg_fitter_ultra_retimer_end, 18821, 'I', "IHOLMA_FITTER_ULTRA_RETIMER_END", "Fitter Ultra-Retimer operations ending: elapsed time is %1!s!"),
        MSG_FACTORY_ROW(holma_msg_illegal_dsp_atom, 12475, 'E', "EHOLMA_HOLMA_ILLEGAL_DSP_ATOM", "Illegal DSP atom %1!s! with unconnected inputs"),
        MSG_FACTORY_ROW(holma_msg_illegal_raw_iopll, 18327, 'E', "EHOLMA_HOLMA_ILLEGAL_RAW_IOPLL", "Illegal IOPLL WYSIWYG found: %1!s!. No raw user-instantiated IOPLL WYSIWYGs are allowed for the current part."),
        MSG_FACTORY_ROW(holma_msg_intermediate_fit_snapshot, 20273, 'I', "IHOLMA_INTERMEDIATE_FIT_SNAPSHOT", "Intermediate fitter snapshots will %1!s! because %2!s! during compilation."),
        MSG_FACTORY_ROW(holma_msg_invalid_delay_chain_value, 16158, 'E', "EHOLMA_HOLMA_INVALID_DELAY_CHAIN_VALUE", "Can't set option %1!s! on pin %2!s! to %3!d! -- legal setting range is from %4!d! to %5!d!"),
        MSG_FACTORY_ROW(holma_msg_leapahead_not_enabled, 19257, 'W', "WHOLMA_HOLMA_LEAPAHEAD_NOT_ENABLED", "Leapahead Timing Closure Recommendations analysis is disabled.  Check the 'Optimize Timing' setting to ensure retiming optimizations and analysis are permitted, and re-run the Veltrim Fitter to fully take advantage of the Ultrafab architecture."),
        MSG_FACTORY_ROW(holma_msg_p2c_finish_info, 16239, 'I', "IHOLMA_HOLMA_P2C_FINISH_INFO", "Register placement %1!s!for periphery-core transfers ending: elapsed time is %2!s!"),
        MSG_FACTORY_ROW(holma_msg_p2c_result_info, 16240, 'I', "IHOLMA_HOLMA_P2C_RESULT_INFO", "Placed %1!s!%2!d!%3!s! core register(s) %4!s!"),
        MSG_FACTORY_ROW(holma_msg_p2c_start_info, 16237, 'I', "IHOLMA_HOLMA_P2C_START_INFO", "Starting register placement %1!s!for periphery-core transfers"),
        MSG_FACTORY_ROW(holma_msg_p2c_total_no_optimization_info, 18270, 'I', "IHOLMA_HOLMA_P2C_TOTAL_NO_OPTIMIZATION_INFO", "No core registers were placed or routed"),
        MSG_FACTORY_ROW(holma_msg_p2c_total_result_place_only_info, 18268, 'I', "IHOLMA_HOLMA_P2C_TOTAL_RESULT_PLACE_ONLY_INFO", "Placed (but not routed) %1!d! of %2!d! core register(s)"),
        MSG_FACTORY_ROW(holma_msg_p2c_total_result_place_route_info, 18269, 'I', "IHOLMA_HOLMA_P2C_TOTAL_RESULT_PLACE_ROUTE_INFO", "Placed and routed %1!d! of %2!d! core register(s)"),
        MSG_FACTORY_ROW(holma_msg_p2c_unsuccessful, 16656, 'W', "WHOLMA_HOLMA_P2C_UNSUCCESSFUL", "Could not find solution for %1!d! of %2!d! core registers(s) constrained %3!s!. Placement and routing for these %4!d! connection(s) were not committed -- please relax the constraint."),
        MSG_FACTORY_ROW(holma_msg_p2c_unsuccessful_example_node, 16658, 'I', "IHOLMA_HOLMA_P2C_UNSUCCESSFUL_EXAMPLE_NODE", "Example Register Name: %1!s!"),
        MSG_FACTORY_ROW(holma_msg_p2c_wrong_core_register, 16245, 'W', "WHOLMA_HOLMA_P2C_WRONG_CORE_REGISTER", "Illegal constraints of performing periphery to core register paths optimization on register %1!s!."),
        MSG_FACTORY_ROW(holma_msg_p2c_wrong_max_delay_value, 16293, 'E', "EHOLMA_HOLMA_P2C_WRONG_MAX_DELAY_VALUE", "You specified maximum delay of %1!s! and minimum delay of %2!s! for periphery-core transfer on an atom. The minimum delay must be less than the maximum delay. Update either the Max Delay for Periphery Core Transfer or Min Delay for Periphery Core Transfer assignment to correct the conflict."),
        MSG_FACTORY_ROW(holma_msg_p2c_wrong_max_wire_value, 16199, 'E', "EHOLMA_HOLMA_P2C_WRONG_MAX_WIRE_VALUE", "You specified a maximum of %1!d! wires and a minimum of %2!d! wires for periphery-core transfer on an atom. The minimum number of wires must be less than the maximum number of wires. Update either the Max Wires for Periphery Core Transfer or Min Wires for Periphery Core Transfer assignment to correct the conflict."),
        MSG_FACTORY_ROW(holma_msg_pin_drives_too_many_rx_serdes, 16162, 'E', "EHOLMA_HOLMA_PIN_DRIVES_TOO_MANY_RX_SERDES", "Input pin %1!s! drives %2!d! SERDES receivers, but must drive only one SERDES receiver"),
        MSG_FACTORY_ROW(holma_msg_ultra_leapahead_unsupported_device, 18774, 'E', "EHOLMA_HOLMA_ULTRA_LEAPAHEAD_UNSUPPORTED_DEVICE", "Leapahead Timing Closure Recommendations is not supported for device %1!s!. This feature is only available for device families with Ultrafab architectures."),
        MSG_FACTORY_ROW(holma_msg_ultra_retimer_failed_retming_preperation, 18561, 'E', "EHOLMA_HOLMA_ULTRA_RETIMER_FAILED_RETMING_PREPERATION", "The Fitter failed to successfully place Ultra-Registers along a path."),
        MSG_FACTORY_ROW(holma_msg_fv_script_not_written, 20290, 'W', "WHOLMA_HOLMA_FV_SCRIPT_NOT_WRITTEN", "Cannot write the formal verification script at %1!s!: %2!s!"),
        MSG_FACTORY_ROW(holma_msg_ultra_retimer_leapahead_emulate_no_finalize, 18968, 'W', "WHOLMA_HOLMA_ULTRA_RETIMER_LEAPAHEAD_EMULATE_NO_FINALIZE", "Cannot run Fitter Finalize stage with Leapahead Emulate INI (nub_enable_leapahead_emulate=on)"),
        MSG_FACTORY_ROW(holma_msg_ultra_retimer_leapahead_emulate_no_retime, 18967, 'W', "WHOLMA_HOLMA_ULTRA_RETIMER_LEAPAHEAD_EMULATE_NO_RETIME", "Cannot run Fitter Retime stage with Leapahead Emulate INI (nub_enable_leapahead_emulate=on)"),
        MSG_FACTORY_ROW(holma_msg_ultra_retimer_not_enabled, 19256, 'W', "WHOLMA_HOLMA_ULTRA_RETIMER_NOT_ENABLED", "Fitter Ultra-Retiming optimizations are disabled.  Check the 'Optimize Timing' setting to ensure retiming optimizations and analysis are permitted, and re-run the Veltrim Fitter to fully take advantage of the Ultrafab architecture."),
        MSG_FACTORY_ROW(holma_msg_ultra_retimer_unsupported_device, 18419, 'E', "EHOLMA_HOLMA_ULTRA_RETIMER_UNSUPPORTED_DEVICE", "The Ultra-Retimer is not supported for device %1!s!. This feature is only available for device families with Ultrafab architectures."),
    };
    return table;
}

#undef MSG_FACTORY_ROW

// Uses three separate guards: the count notices a row added or dropped, the set of names notices
// one entered twice, and the shared check looks at the message itself. The first two are needed
// together, since a table with one factory missing and another repeated would still have 49 rows.
TEST(HolmaMessages, EveryFactoryBuildsItsMessageAndHonoursSuppression)
{
    const auto& table = factory_table();
    // A plain number to raise with each new row: 44 + 1 + 2 + 1 + 1 = 49 by the groups named here.
    // As an EXPECT it reports a wrong count and still lets the rows be checked.
    EXPECT_EQ(table.size(), 49u); // the catalogue's 44, the placement refusal, the resynthesis list and its refused
                                  // names, the untimed fit and the unwritten verification script
    std::set<std::string> names;
    for (const MSG_FACTORY_CASE& c : table) {
        // insert returns false in second when the name was already there, so the repeated row is
        // reported by name and still goes on to the check below.
        EXPECT_TRUE(names.insert(c.name).second) << c.name << " listed twice";
        // The call's result isn't used, so the helper itself has to report a mismatch.
        check_msg_factory(c);
    }
}

// Compares whole finished sentences, so an argument handed on in the wrong place or a changed
// space between placeholders shows up. The table can't show this, as its texts still hold the
// placeholders.
TEST(HolmaMessages, TextsAreFilledInPlaceholderOrder)
{
    // The template is "Placed %1!s!%2!d!%3!s! core register(s) %4!s!". Its first three
    // placeholders touch, so "(", 12 and ")" join to "(12)", while the space before %4!s! comes
    // from the template. The factory returns a raw pointer that the caller owns, so the unique_ptr
    // takes it at once.
    std::unique_ptr<MSG_POST> placed(holma_msg_p2c_result_info("(", 12, ")", "for periphery-core transfers"));
    EXPECT_EQ(placed->get_text(), "Placed (12) core register(s) for periphery-core transfers");
    // The names fill %1!s! and %2!s!; then 70 is the refused value, 0 and 63 are the ends of the
    // legal range and the last 0 is the default. That 70 lies above 63 makes the sentence true,
    // but only the wording is checked.
    std::unique_ptr<MSG_POST> range(holma_msg_changed_invalid_delay_chain_value_to_default("D1", "pin_a", 70, 0, 63, 0));
    EXPECT_EQ(range->get_text(),
        "Can't set option D1 on pin pin_a to 70 -- legal setting range is from 0 to 63 -- changed to the default 0");
}

// Equal counts, together with each listed id being present, leave no room for an unlisted one, as
// the listed ids are all different. The test registers nothing itself; the ids have to be in the
// index by the time it asks.
TEST(HolmaMessages, LoadingRegistersEveryIdWithItsKind)
{
    // The ids in the order the library registers them, with their kinds.
    struct {
        // Must appear once in the list: a repeated id would raise the expected count without
        // naming another message.
        unsigned int id;
        // 'E', 'W' or 'I', the letters the factory table uses for severities.
        char kind;
    } const expected[] = {
        {11164, 'E'}, {11165, 'I'}, {16607, 'I'}, {16557, 'I'}, {11166, 'E'}, {11167, 'I'}, {11168, 'I'},
        {11169, 'W'}, {11877, 'I'}, {12474, 'E'}, {12475, 'E'}, {16142, 'W'}, {16143, 'W'}, {16144, 'W'},
        {16145, 'W'}, {16146, 'W'}, {16147, 'W'}, {16148, 'W'}, {16149, 'W'}, {16150, 'W'}, {16151, 'W'},
        {16152, 'W'}, {16153, 'W'}, {16154, 'W'}, {16155, 'W'}, {16156, 'E'}, {16157, 'W'}, {16158, 'E'},
        {16159, 'W'}, {16160, 'I'}, {16161, 'W'}, {16162, 'E'}, {16163, 'I'}, {16164, 'I'}, {16165, 'W'},
        {16245, 'W'}, {16199, 'E'}, {16293, 'E'}, {16237, 'I'}, {16238, 'I'}, {16239, 'I'}, {16246, 'I'},
        {16240, 'I'}, {18268, 'I'}, {18269, 'I'}, {18270, 'I'}, {16656, 'W'}, {16657, 'W'}, {18276, 'W'},
        {18881, 'W'}, {16658, 'I'}, {18327, 'E'}, {19256, 'W'}, {19257, 'W'}, {18419, 'E'}, {18774, 'E'},
        {18967, 'W'}, {18968, 'W'}, {18561, 'E'}, {18821, 'I'}, {18822, 'I'}, {19306, 'E'}, {19492, 'I'},
        {19493, 'I'}, {20273, 'I'}, {16170, 'W'}, {16172, 'E'}, {16171, 'W'}, {20290, 'W'}, {20291, 'E'},
        {20296, 'E'},
    };
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    // Asks only for the ids filed under this name, since ids of other libraries in the shared
    // default index would throw off the count.
    std::vector<unsigned int> registered = index->get_registered_ids("HOLMA");
    // The list has 71 ids against the factory table's 49 rows: 22 of them, among them 11166, 16142
    // to 16155 and 20296, have no row there. An EXPECT lets the loop below go on and name the
    // missing ids.
    EXPECT_EQ(registered.size(), std::size(expected));
    // The set makes the lookups independent of the order in which the index returns the ids, so
    // the order of the list above isn't checked.
    std::set<unsigned int> registered_set(registered.begin(), registered.end());
    for (const auto& e : expected) {
        EXPECT_TRUE(registered_set.count(e.id)) << e.id;
        // Starts from a definite value, so the letter comparison doesn't read an uninitialised
        // type when the lookup fails: the EXPECT on the lookup doesn't leave the loop.
        MSG_POST_TYPE type = MSG_POST_DEBUG;
        EXPECT_TRUE(index->get_registered_type(e.id, type)) << e.id;
        // For an id that also has a factory row, such as 16171 with 'W', this is the letter the
        // row gives, so changing a message's severity means editing both places.
        EXPECT_EQ(msg_post_type_letter(type), e.kind) << e.id;
    }
}

} // namespace
