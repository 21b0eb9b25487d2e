// The message catalogue: every registered id with its kind, and the text
// its factory (or the library's generic builder) fills.
#include "kfm_msg/msg_index.h"
#include "kfm_msg/msg_registrar.h"
#include "kfm_msg/msg_sink.h"
#include "periph/pex/pex_msg.h"
#include "periph/pex/pex_reserve_pin_op.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Ties one message id to what the tests expect of it: the kind the registrar must report, a way to
// build the message with known arguments, and the exact result once it is posted. Rows are plain
// aggregates filled in field order, so a field inserted in the middle shifts the values of every
// row of the table. A row without `make` is checked only through the registrar and the text
// lookups, not by posting.
struct PEX_MSG_CASE {
    // Key for the registrar, the text lookups and the suppression index, and also the id expected
    // back from the sink. It must not be 0, because a record with id 0 is how the posting helper
    // reports that no message arrived.
    unsigned int id;
    // Held as a plain number and compared with the registrar's type cast to int, so the numbers
    // have to follow the values of MSG_POST_TYPE. The value also steers two later checks: 0 marks
    // the messages that must get through suppression, and 2 selects the letter W for a plug-in
    // text.
    int post_type; // 0 error, 1 information, 2 warning
    // Each call builds a new message, and whoever calls it owns the result; pex_msg_post wraps it
    // in a unique_ptr. An empty function must be tested for before the call, since calling an
    // empty std::function throws std::bad_function_call.
    std::function<MSG_POST*()> make; // null: registered without a message here
    // Compared in one piece with the posted text, a slash and the mnemonic. For id 184017 that is
    // the sentence about the negative pad, then "/", then EPEX_IO_NO_NEGATIVE. It is read only for
    // rows that have a `make`; the other rows leave it without any effect on the checks.
    const char* text;                // filled, with its mnemonic tail
};

// Hands out the one table that the catalogue test and the suppression test share. It is a
// function-local static, so it is built on the first call and the returned reference stays valid
// for the rest of the run. Callers get it const, and the makers capture nothing, so one test can't
// change what another sees. No check depends on the order of the rows.
const std::vector<PEX_MSG_CASE>& pex_msg_cases()
{
    // Most arguments spell their own position: a string in place n is "tn" and a number in place n
    // is 100+n. Row 11696 passes t1, t2, 103, t4 and expects "103 t1 assignments found for t2" and
    // later "assigned to t4", so a factory that swaps two arguments or a text that uses the wrong
    // one shows up at once. Rows such as 12971 and 12563 use other values. Rows of kind 0 that
    // have no factory of their own go through pex_make_error; those of kinds 1 and 2 go through
    // pex_make_msg.
    static const std::vector<PEX_MSG_CASE> table = {
        {12406, 0, nullptr, ""},
        {12407, 0, nullptr, ""},
        {12408, 0, nullptr, ""},
        {12409, 0, nullptr, ""},
        {12410, 0, nullptr, ""},
        {12411, 0, nullptr, ""},
        {12412, 0, nullptr, ""},
        {12608, 0, nullptr, ""},
        {12620, 2, nullptr, ""},
        {12413, 0, nullptr, ""},
        {12414, 0, nullptr, ""},
        {12415, 0, nullptr, ""},
        {12416, 0, nullptr, ""},
        {12667, 0, nullptr, ""},
        {12668, 0, nullptr, ""},
        {12673, 0, nullptr, ""},
        {12417, 0, nullptr, ""},
        {12418, 0, nullptr, ""},
        {12419, 0, nullptr, ""},
        {12420, 0, nullptr, ""},
        {12421, 0, nullptr, ""},
        {12669, 0, nullptr, ""},
        {12670, 0, nullptr, ""},
        {12671, 0, nullptr, ""},
        {12422, 0, nullptr, ""},
        {12532, 0, nullptr, ""},
        {20093, 0, nullptr, ""},
        {12533, 0, nullptr, ""},
        {12603, 0, nullptr, ""},
        {12604, 0, nullptr, ""},
        {12615, 0, nullptr, ""},
        {16680, 0, nullptr, ""},
        {18280, 0, nullptr, ""},
        {18314, 0, nullptr, ""},
        {18568, 0, nullptr, ""},
        {18569, 0, nullptr, ""},
        {18882, 0, [] { return static_cast<MSG_POST*>(pex_msg_num_io_capacity_exceeded(101, std::string("t2"), 103)); },
         "Design requires 101 t2 I/O pins -- too many to fit in the 103 t2 I/O pin locations available in the selected device/EPEX_NUM_IO_CAPACITY_EXCEEDED"},
        {179000, 0, [] { return static_cast<MSG_POST*>(pex_msg_num_user_io_capacity_exceeded(101, 102)); },
         "Design requires 101 user-specified I/O pins -- too many to fit in the 102 user I/O pin locations available in the selected device/EPEX_NUM_USER_IO_CAPACITY_EXCEEDED"},
        {179001, 1, [] { return static_cast<MSG_POST*>(pex_msg_num_user_io_capacity_exceeded_submsg1(101, 102, 103)); },
         "Current design requires 101 user-specified I/O pins -- 102 normal user-specified I/O pins and 103 programming pins that have been constrained to use dual-purpose I/O pin locations/IPEX_NUM_USER_IO_CAPACITY_EXCEEDED_SUBMSG1"},
        {179002, 1, [] { return static_cast<MSG_POST*>(pex_msg_num_user_io_capacity_exceeded_submsg2(101, 102, 103)); },
         "Targeted device has 101 I/O pin locations available for user I/O -- 102 general-purpose I/O pins and 103 dual-purpose I/O pins/IPEX_NUM_USER_IO_CAPACITY_EXCEEDED_SUBMSG2"},
        {179003, 0, [] { return static_cast<MSG_POST*>(pex_msg_num_hssi_io_capacity_exceeded(101, 102)); },
         "Design requires 101 HSSI I/O pin resources -- too many to fit in the 102 HSSI I/O pin locations available in the selected device/EPEX_NUM_HSSI_IO_CAPACITY_EXCEEDED"},
        {179004, 0, [] { return static_cast<MSG_POST*>(pex_msg_num_hssi_refclk_io_capacity_exceeded(101, 102)); },
         "Design requires 101 HSSI reference clock I/O pin resources -- too many to fit in the 102 HSSI reference clock I/O pin locations available in the selected device/EPEX_NUM_HSSI_REFCLK_IO_CAPACITY_EXCEEDED"},
        {179005, 0, [] { return static_cast<MSG_POST*>(pex_msg_num_programming_io_capacity_exceeded(101, 102)); },
         "Design requires 101 dedicated programming I/O pin resources -- too many to fit in the 102 dedicated programming I/O pin locations available in the selected device/EPEX_NUM_PROGRAMMING_IO_CAPACITY_EXCEEDED"},
        {179006, 0, [] { return static_cast<MSG_POST*>(pex_msg_num_jtag_io_capacity_exceeded(101, 102)); },
         "Design requires 101 JTAG I/O pin resources -- too many to fit in the 102 JTAG I/O pin locations available in the selected device/EPEX_NUM_JTAG_IO_CAPACITY_EXCEEDED"},
        {179007, 0, [] { return static_cast<MSG_POST*>(pex_make_error(179007, std::string("t1"))); },
         "Not enough I/O pin locations available with sub-components of type \"t1\"/EPEX_NOT_ENOUGH_OF_IO_SUBCOMPONENT"},
        {179008, 0, [] { return static_cast<MSG_POST*>(pex_msg_incompatible_io_voltage(std::string("t1"), std::string("t2"))); },
         "Could not find enough available I/O pin locations that can be configured to use a t1 voltage of t2/EPEX_INCOMPATIBLE_IO_VOLTAGE"},
        {179009, 0, [] { return static_cast<MSG_POST*>(pex_msg_incompatible_io_standard(std::string("t1"))); },
         "Could not find enough available I/O pin locations that supports the t1 standard/EPEX_INCOMPATIBLE_IO_STANDARD"},
        {179014, 0, [] { return static_cast<MSG_POST*>(pex_make_error(179014, std::string("t1"), std::string("t2"), 103)); },
         "Cannot pack DDR register t1 and I/O node t2 -- register fans out to 103 destinations./EPEX_DDR_REGPACK_FANOUT_ERROR"},
        {11106, 2, nullptr, ""},
        {184016, 0, [] { return static_cast<MSG_POST*>(pex_msg_io_none(std::string("t1"))); },
         "There were not enough t1 pin locations available/EPEX_IO_NONE"},
        {184017, 0, [] { return static_cast<MSG_POST*>(pex_msg_io_no_negative()); },
         "Pad is not the negative pad of a differential pin pair/EPEX_IO_NO_NEGATIVE"},
        {184018, 0, [] { return static_cast<MSG_POST*>(pex_msg_unsupported_io_configuration()); },
         "The Veltrim Corvo Fitter detected an I/O configuration that is not currently supported./EPEX_UNSUPPORTED_IO_CONFIGURATION"},
        {184019, 0, [] { return static_cast<MSG_POST*>(pex_make_error(184019, std::string("t1"), std::string("t2"))); },
         "The t1 node  \"t2\" has an illegal configuration./EPEX_UNSUPPORTED_IO_CONFIGURATION_SUBMSG"},
        {11577, 0, nullptr, ""},
        {11685, 1, [] { return static_cast<MSG_POST*>(pex_msg_complement_pin_created_group(101)); },
         "101 differential I/O pins do not have complementary pins. As a result, the Fitter automatically creates the complementary pins/IPEX_COMPLEMENT_PIN_CREATED_GROUP"},
        {11684, 1, [] { return static_cast<MSG_POST*>(pex_make_msg(11684, std::string("t1"), std::string("t2"))); },
         "Differential I/O pin \"t1\" does not have a complementary pin. As a result, the Fitter automatically creates the complementary pin \"t2\"/IPEX_COMPLEMENT_PIN_CREATED"},
        {11696, 2, [] { return static_cast<MSG_POST*>(pex_make_msg(11696, std::string("t1"), std::string("t2"), 103, std::string("t4"))); },
         "103 t1 assignments found for t2. Only the assignment assigned to t4 will take effect/WPEX_DUPLICATE_ASSIGNMENTS_FOUND_TOP_LEVEL"},
        {11697, 1, [] { return static_cast<MSG_POST*>(pex_make_msg(11697, std::string("t1"), std::string("t2"), std::string("t3"))); },
         "t2 has t1 set to t3./IPEX_ASSIGNMENT_FOUND_SUB_MSG"},
        {11702, 0, [] { return static_cast<MSG_POST*>(pex_make_error(11702, std::string("t1"), std::string("t2"))); },
         "I/O standard assignment 't1' to pin t2 is not supported by the device. The name 't1' is not a valid I/O standard name/EPEX_INVALID_IO_STANDARD_ASSIGNMENT"},
        {12355, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12355, std::string("t1"), std::string("t2"))); },
         "Current strength assignment 't1' to pin t2 is not supported by the device. The name 't1' is not a valid current strength name/EPEX_INVALID_CURRENT_STRENGTH_ASSIGNMENT"},
        {12356, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12356, std::string("t1"), std::string("t2"))); },
         "OCT assignment 't1' to pin t2 is not supported by the device. The name 't1' is not a valid OCT name/EPEX_INVALID_OCT_ASSIGNMENT"},
        {11989, 0, [] { return static_cast<MSG_POST*>(pex_make_error(11989, std::string("t1"), std::string("t2"))); },
         "I/O standard assignment 't1' to pin t2 is not supported by the device/EPEX_BAD_IO_STANDARD_ASSIGNMENT"},
        {11990, 2, [] { return static_cast<MSG_POST*>(pex_make_msg(11990, std::string("t1"), std::string("t2"), std::string("t3"))); },
         "Pin t1 does not support current strength setting t2. It must be t3./WPEX_PIN_MUST_HAVE_DEFAULT_DRIVE_STRENGTH"},
        {11924, 0, [] { return static_cast<MSG_POST*>(pex_make_error(11924, std::string("t1"), std::string("t2"))); },
         "Bank 't1' has conflicting t2 settings/EPEX_IO_BANK_ASSIGNMENT_CONFLICT"},
        {11927, 0, [] { return static_cast<MSG_POST*>(pex_msg_io_bank_assignment_error(std::string("t1"), std::string("t2"), std::string("t3"))); },
         "'t1' setting of t2 specified by assignment to bank 't3'/EPEX_IO_BANK_ASSIGNMENT_ERROR"},
        {11928, 0, [] { return static_cast<MSG_POST*>(pex_msg_user_io_assignment_error(std::string("t1"), std::string("t2"), std::string("t3"))); },
         "'t1' with I/O standard t2, was constrained to be within bank 't3'/EPEX_USER_IO_ASSIGNMENT_ERROR"},
        {11929, 1, [] { return static_cast<MSG_POST*>(pex_msg_user_io_assignment_error_info(std::string("t1"), std::string("t2"))); },
         "'t1' is a valid t2 value/IPEX_USER_IO_ASSIGNMENT_ERROR_INFO"},
        {12341, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12341, std::string("t1"), std::string("t2"), std::string("t3"), std::string("t4"))); },
         "The t1 pin t3 has a t2 I/O standard, but the selected device does not support t4 pin operation with a t2 I/O standard./EPEX_IO_STANDARD_NOT_SUPPORT_PIN_DIRECTION"},
        {12342, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12342, std::string("t1"))); },
         "Can't turn on open-drain option for differential I/O pin t1/EPEX_DIFF_IO_WITH_OPEN_DRAIN"},
        {12508, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12508, std::string("t1"), std::string("t2"), 103)); },
         "The bit-string specified for pin t1 is \"t2\" but it must be a binary string containing 0 and/or 1 and must be of length 103./EPEX_BIT_STRING_FORMAT_ERROR"},
        {12509, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12509, std::string("t1"), std::string("t2"))); },
         "Bit-string specified for pin t1 is \"t2\", but it must be a binary string containing 0 and/or 1 and must not be all zeros/EPEX_BIT_STRING_MUST_BE_NON_ZERO"},
        {12672, 2, [] { return static_cast<MSG_POST*>(pex_msg_auto_set_max_slew_rate_due_to_oct(std::string("t1"), 102, 103, std::string("t4"))); },
         "Pin t1 is using Slew Rate setting 102 and Termination setting t4. Slew Rate setting is changed to the required maximum of 103/WPEX_AUTO_SET_MAX_SLEW_RATE_DUE_TO_OCT"},
        {12510, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12510, std::string("t1"))); },
         "The drive strength assignment on pin t1 is incomplete.  You must specify both pull-up and pull-down drive strength./EPEX_INCOMPLETE_DRIVE_STRENGTH_ASSIGNMENT"},
        {12658, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12658, std::string("t1"))); },
         "On Chip Termination and current strength values can not be specified for pin t1 when bit-level custom current strength values are specified./EPEX_OCT_AND_CURRENT_STRENGTH_CANNOT_BE_SPECIFIED"},
        {18277, 0, [] { return static_cast<MSG_POST*>(pex_make_error(18277, std::string("t1"), std::string("t2"))); },
         "GPIO pin t1 has illegal OCT setting: \"t2\"/EPEX_ILLEGAL_OCT_FOR_GPIO"},
        {12536, 2, [] { return static_cast<MSG_POST*>(pex_msg_invalid_reserve_pin_name(std::string("t1"))); },
         "Can't reserve pin t1 -- pin name is an illegal or unsupported format/WPEX_INVALID_RESERVE_PIN_NAME"},
        {12537, 2, [] { return static_cast<MSG_POST*>(pex_msg_invalid_reserve_pin_as_vref()); },
         "Ignored one or more illegal reserve pin AS_VREF keywords/WPEX_INVALID_RESERVE_PIN_AS_VREF"},
        {12538, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12538, std::string("t1"))); },
         "RESERVE_PIN setting for pin t1 has an illegal value/EPEX_INVALID_RESERVE_PIN_PARAM"},
        {12539, 2, [] { return static_cast<MSG_POST*>(pex_msg_netsounder_not_supported_for_family(std::string("t1"), std::string("t2"))); },
         "Can't reserve pin t1 as a Netsounder output pin because the t2 device family does not support Netsounder compilation/WPEX_NETSOUNDER_NOT_SUPPORTED_FOR_FAMILY"},
        {12540, 2, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pin_name_exists_same_direction(std::string("t1"))); },
         "Reserve pin assignment ignored because of existing pin with name \"t1\"/WPEX_RESERVE_PIN_NAME_EXISTS_SAME_DIRECTION"},
        {12541, 0, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pin_name_exists_different_direction(std::string("t1"))); },
         "Can't reserve pin \"t1\" because its name already exists with a different direction/EPEX_RESERVE_PIN_NAME_EXISTS_DIFFERENT_DIRECTION"},
        {12542, 0, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pin_invalid_io_std(std::string("t1"))); },
         "Can't reserve pin t1 because it has an illegal I/O standard assignment/EPEX_RESERVE_PIN_INVALID_IO_STD"},
        {12543, 0, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pin_differential_io_std(std::string("t1"))); },
         "Can't reserve pin t1 -- pin has a differential I/O standard assignment/EPEX_RESERVE_PIN_DIFFERENTIAL_IO_STD"},
        {12544, 0, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pin_invalid_loc(std::string("t1"))); },
         "Can't reserve pin t1 because it lacks a legal location assignment/EPEX_RESERVE_PIN_INVALID_LOC"},
        {12545, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12545, std::string("t1"), std::string("t2"))); },
         "The CRC emulation on \"t1\" is only supported if compiling together with a companion \"t2\" device/EPEX_CRC_ERROR_PIN_EMULATION_WITH_NO_COMPANION_DEVICE"},
        {12546, 0, [] { return static_cast<MSG_POST*>(pex_msg_crc_enabled_but_no_crc_in_device()); },
         "CRC block is not available in device/EPEX_CRC_ENABLED_BUT_NO_CRC_IN_DEVICE"},
        {12547, 0, [] { return static_cast<MSG_POST*>(pex_msg_crc_in_design_but_not_enabled_in_ui()); },
         "Real-time CRC must be enabled for CRC block/EPEX_CRC_IN_DESIGN_BUT_NOT_ENABLED_IN_UI"},
        {12548, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12548, 101, std::string("t2"), std::string("t3"))); },
         "There are 101 pins driven by the t2 port of the t3 cyclical redundancy check (CRC) block. However, there is only one CRCERROR pin location in the selected device./EPEX_TOO_MANY_PINS_CONNECTED_TO_CRCERROR_PORT"},
        {12549, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_pins_enabled_but_no_pr_pads_on_device()); },
         "PR pins are not available on this device./EPEX_PR_PINS_ENABLED_BUT_NO_PR_PADS_ON_DEVICE"},
        {12550, 2, [] { return static_cast<MSG_POST*>(pex_msg_pr_pins_enabled_but_no_pr_block()); },
         "PR pins are enabled but no prblock wysiwyg found in the design. Partial Reconfiguration feature is not enabled./WPEX_PR_PINS_ENABLED_BUT_NO_PR_BLOCK"},
        {12551, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_block_required_ports_unconnected(std::string("t1"))); },
         "The t1 port of the prblock wysiwyg is not connected./EPEX_PR_BLOCK_REQUIRED_PORTS_UNCONNECTED"},
        {12552, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_pins_enabled_but_corectl_port_connected_to_vcc()); },
         "PR pins are enabled, but prblock wysiwyg CORECTL port is connected to VCC which indicate Partial Reconfiguration with an internal host./EPEX_PR_PINS_ENABLED_BUT_CORECTL_PORT_CONNECTED_TO_VCC"},
        {12553, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_pins_disabled_but_corectl_port_connected_to_gnd()); },
         "PR pins are disabled, but prblock wysiwyg CORECTL port is connected to GND which indicate Partial Reconfiguration with an external host through PR pins./EPEX_PR_PINS_DISABLED_BUT_CORECTL_PORT_CONNECTED_TO_GND"},
        {12554, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_block_corectl_port_connected_to_logic()); },
         "The prblock wysiwyg CORECTL port is not connected to VCC or GND./EPEX_PR_BLOCK_CORECTL_PORT_CONNECTED_TO_LOGIC"},
        {12555, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_block_corectl_connected_to_logic_but_externalrequest_is_unconnected()); },
         "The prblock wysiwyg CORECTL port is connected to user logic, but the EXTERNALREQUEST port is not connected./EPEX_PR_BLOCK_CORECTL_CONNECTED_TO_LOGIC_BUT_EXTERNALREQUEST_IS_UNCONNECTED"},
        {12556, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12556, 101, std::string("t2"), std::string("t3"))); },
         "There are 101 pins driven by the t2 port of the t3 Partial Reconfiguration (PR) block. However, there is only one dedicated pin can be connected to this port./EPEX_TOO_MANY_PINS_CONNECTED_TO_PRBLOCK_OUTPUT_PORT"},
        {12557, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_block_required_port_not_connected_to_pr_pin(std::string("t1"))); },
         "PR pins are enabled, but the prblock wysiwyg t1 port is not connected to PR pins on the device./EPEX_PR_BLOCK_REQUIRED_PORT_NOT_CONNECTED_TO_PR_PIN"},
        {12558, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_block_dedicated_pin_connection_inconsistent()); },
         "PR pins are enabled, but the prblock wysiwyg does not have the correct connections to PR pins on the device./EPEX_PR_BLOCK_DEDICATED_PIN_CONNECTION_INCONSISTENT"},
        {12559, 0, nullptr, ""},
        {12561, 0, nullptr, ""},
        {12562, 1, nullptr, ""},
        {12617, 0, nullptr, ""},
        {12619, 0, nullptr, ""},
        {12623, 1, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pin_no_data0()); },
         "DATA[0] dual-purpose pin not reserved/IPEX_RESERVE_PIN_NO_DATA0"},
        {12624, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12624, std::string("t1"), std::string("t2"))); },
         "Design has remote update block \"t1\", but the selected configuration scheme \"t2\" does not support remote update/EPEX_CONFIGURATION_SCHEME_NOT_SUPPORT_REMOTE_UPDATE"},
        {12625, 2, [] { return static_cast<MSG_POST*>(pex_msg_spi_block_in_design_but_sce_or_sdo_not_reserved(std::string("t1"))); },
         "Pin t1 not reserved as output driving an unspecified signal for active serial memory interface (ASMI) block/WPEX_SPI_BLOCK_IN_DESIGN_BUT_SCE_OR_SDO_NOT_RESERVED"},
        {12626, 0, [] { return static_cast<MSG_POST*>(pex_msg_node_name_conflict(std::string("t1"))); },
         "Node name t1 causes a name conflict with a reserved programming pin name -- change the node name/EPEX_NODE_NAME_CONFLICT"},
        {12627, 1, [] { return static_cast<MSG_POST*>(pex_msg_reserved_pin_with_location_sub(std::string("t1"), std::string("t2"))); },
         "Pin t1 is reserved at location t2/IPEX_RESERVED_PIN_WITH_LOCATION_SUB"},
        {12677, 2, [] { return static_cast<MSG_POST*>(pex_msg_pins_missing_location_assignment(101, 102)); },
         "No exact pin location assignment(s) for 101 pins of 102 total pins. For the list of pins please refer to the I/O Assignment Warnings table in the fitter report/WPEX_PINS_MISSING_LOCATION_ASSIGNMENT"},
        {12762, 2, nullptr, ""},
        {12902, 1, [] { return static_cast<MSG_POST*>(pex_msg_migration_device_name_sub(std::string("t1"))); },
         "Device t1/IPEX_MIGRATION_DEVICE_NAME_SUB"},
        {12903, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12903, std::string("t1"), std::string("t2"))); },
         "Configuration voltage level 't1' is not supported by the configuration scheme (t2)/EPEX_CONFIGURATION_VOLTAGE_LEVEL_NOT_SUPPORTED_BY_CONFIGURATION_SCHEME"},
        {12904, 2, [] { return static_cast<MSG_POST*>(pex_make_msg(12904, std::string("t1"), std::string("t2"))); },
         "Configuration voltage level 't1' is not compatible with the 't2' configuration scheme/WPEX_VOLTAGE_LEVEL_INCOMPATIBLE_WITH_CONFIGURATION_SCHEME"},
        {12905, 0, [] { return static_cast<MSG_POST*>(pex_msg_configuration_voltage_level_not_supported_by_bank(std::string("t1"), std::string("t2"))); },
         "Configuration voltage level (t1) cannot be enforced on the I/O bank t2 because the voltage level is not supported by the bank/EPEX_CONFIGURATION_VOLTAGE_LEVEL_NOT_SUPPORTED_BY_BANK"},
        {12906, 1, nullptr, ""},
        {12881, 2, nullptr, ""},
        {12887, 2, nullptr, ""},
        {12888, 2, nullptr, ""},
        {12899, 1, nullptr, ""},
        {12900, 1, nullptr, ""},
        {12949, 1, [] { return static_cast<MSG_POST*>(pex_msg_io_bank_vccio_set_for_configuration(std::string("t1"), std::string("t2"))); },
         "Configuration voltage level of t1 is enforced on the I/O bank t2. The VCCIO of the I/O bank t2 is set to t1./IPEX_IO_BANK_VCCIO_SET_FOR_CONFIGURATION"},
        {16295, 2, [] { return static_cast<MSG_POST*>(pex_msg_vio_to_pad_or_buf(std::string("t1"))); },
         "Ignoring virtual IO assignment for t1/WPEX_VIO_TO_PAD_OR_BUF"},
        {16638, 2, [] { return static_cast<MSG_POST*>(pex_msg_remove_unconnected_io_top()); },
         "Removed following I/O cells that do not connect to top-level pins or have illegal connectivity/WPEX_REMOVE_UNCONNECTED_IO_TOP"},
        {16636, 1, [] { return static_cast<MSG_POST*>(pex_msg_remove_unconnected_io(std::string("t1"))); },
         "t1/IPEX_REMOVE_UNCONNECTED_IO"},
        {16643, 2, [] { return static_cast<MSG_POST*>(pex_msg_conflicting_io_assignment_top(std::string("t1"), std::string("t2"), std::string("t3"))); },
         "Found t1 assignments found for \"t2\" pin with multiple values. Using value: \"t3\"/WPEX_CONFLICTING_IO_ASSIGNMENT_TOP"},
        {16644, 1, [] { return static_cast<MSG_POST*>(pex_msg_conflicting_io_assignment(std::string("t1"), std::string("t2"))); },
         "Assignment value for \"t1\": \"t2\"/IPEX_CONFLICTING_IO_ASSIGNMENT"},
        {17943, 0, [] { return static_cast<MSG_POST*>(pex_make_error(17943, std::string("t1"))); },
         "Your design contains pin assignments to I/O bank 't1', however the specified I/O bank does not exist on the target device. In the Padboard, change your assignments so that all pins are assigned to legal locations./EPEX_IO_BANK_DOES_NOT_EXIST"},
        {17944, 2, [] { return static_cast<MSG_POST*>(pex_msg_bidir_pad_in_top_partition(std::string("t1"))); },
         "Input and output buffers associated with the bi-directional pin \"t1\" are in different partitions. Pin will be created in the top partition./WPEX_BIDIR_PAD_IN_TOP_PARTITION"},
        {18075, 2, [] { return static_cast<MSG_POST*>(pex_msg_input_pin_current_drive_strength_ignored(std::string("t1"), std::string("t2"))); },
         "Setting current drive strength for input pin to default (pin: t1, user setting: t2)/WPEX_INPUT_PIN_CURRENT_DRIVE_STRENGTH_IGNORED"},
        {18108, 0, [] { return static_cast<MSG_POST*>(pex_make_error(18108, std::string("t1"), std::string("t2"))); },
         "Can't place multiple pins assigned to pin location t1 (t2)/EPEX_PEX_IOS_ASSIGNED_TO_SAME_LOC"},
        {18109, 1, [] { return static_cast<MSG_POST*>(pex_msg_pex_declare_ioc_location_assignment(std::string("t1"), std::string("t2"), std::string("t3"))); },
         "Pin t1 is assigned to pin location t2 (t3)/IPEX_PEX_DECLARE_IOC_LOCATION_ASSIGNMENT"},
        {18116, 0, [] { return static_cast<MSG_POST*>(pex_msg_clkusr_cannot_be_used_for_calibration_and_device_init()); },
         "CLKUSR pin cannot be used for both calibration and device initialization. Use the INTOSC (Internal Oscillator) or DCLK for device initialization using the global assignment 'set_global_assignment -name DEVICE_INITIALIZATION_CLOCK <INIT_DCLK or INIT_INTOSC>'./EPEX_CLKUSR_CANNOT_BE_USED_FOR_CALIBRATION_AND_DEVICE_INIT"},
        {18163, 1, [] { return static_cast<MSG_POST*>(pex_msg_assign_clkusr_to_100_125_mhz_clock()); },
         "Pin ~BRONEK_CLKUSR~ was reserved for calibration. This pin must be assigned a 100-125 MHz clock./IPEX_ASSIGN_CLKUSR_TO_100_125_MHZ_CLOCK"},
        {18126, 0, [] { return static_cast<MSG_POST*>(pex_msg_pr_user_pin_conflicts_with_reserved_pin(std::string("t1"), std::string("t2"))); },
         "PR user pin t1 conflicts with reserved pin t2. Try setting the reserved pin as regular I/O./EPEX_PR_USER_PIN_CONFLICTS_WITH_RESERVED_PIN"},
        {18326, 2, [] { return static_cast<MSG_POST*>(pex_msg_design_pin_assigned_to_clkusr_location(std::string("t1"), std::string("t2"))); },
         "The design pin 't1' has been assigned to CLKUSR pin location 't2'. Veltrim Corvo auto-reserves the CLKUSR pin for calibration of transceivers and certain IOs. If the pin 't1' will not be assigned a 100-125MHz clock, you must remove the location assignment on it. Otherwise, to remove the critical warning use the WXB assignment 'set_global_assignment -name AUTO_RESERVE_CLKUSR_FOR_CALIBRATION OFF'./WPEX_DESIGN_PIN_ASSIGNED_TO_CLKUSR_LOCATION"},
        {18692, 2, [] { return static_cast<MSG_POST*>(pex_msg_pr_pins_enabled_but_corectl_connected_to_vcc()); },
         "PR pins are enabled, but prblock wysiwyg CORECTL port is connected to VCC which indicate Partial Reconfiguration with an internal host./WPEX_PR_PINS_ENABLED_BUT_CORECTL_CONNECTED_TO_VCC"},
        {18719, 0, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pr_pins_enabled_with_enable_pr_pins()); },
         "RESERVE_PR_PINS WXB assignment and ENABLE_PR_PINS WXB assignment are both enabled./EPEX_RESERVE_PR_PINS_ENABLED_WITH_ENABLE_PR_PINS"},
        {18994, 0, [] { return static_cast<MSG_POST*>(pex_msg_invalid_configuration_scheme(std::string("t1"))); },
         "Configuration Scheme 't1' is not valid for the device/EPEX_INVALID_CONFIGURATION_SCHEME"},
        {19164, 0, [] { return static_cast<MSG_POST*>(pex_msg_vccio_conflict_across_banks(std::string("t1"), std::string("t2"))); },
         "Could not set I/O bank t1 to VCCIO t2 because the following banks must have the same VCCIO setting in the selected device/EPEX_VCCIO_CONFLICT_ACROSS_BANKS"},
        {19165, 1, [] { return static_cast<MSG_POST*>(pex_msg_vccio_bank_setting(std::string("t1"), std::string("t2"))); },
         "I/O bank: t1 has VCCIO requirement: t2/IPEX_VCCIO_BANK_SETTING"},
        {11930, 0, [] { return static_cast<MSG_POST*>(pex_make_error(11930, std::string("t1"), std::string("t2"))); },
         "I/O bank 't1' has the VCCIO setting 't2', which is not a voltage of the device/EPEX_IO_BANK_VCCIO_NOT_A_VOLTAGE"},
        {12563, 2, [] { return pex_make_msg(12563, 1, 2, std::string("t3")); },
         "Reserved 1 of the 2 programming pins that the 't3' configuration scheme needs/WPEX_PROGRAMMING_PIN_COUNT_SHORT"},
        {12564, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12564, std::string("t1"), std::string("t2"), std::string("t3"))); },
         "Can't reserve the SPI-timing pins t1 and t2 on the same pad t3/EPEX_SPI_TIMING_PINS_SHARE_A_PAD"},
        {19261, 0, [] { return static_cast<MSG_POST*>(pex_make_error(19261, std::string("t1"))); },
         "Signal t1 has been constrained to a location that is a dual purpose pin that can be used by the PCIe HIP as nPERST.  If using the signal as nPERST, please select a 3V IO_STANDARD.  If you are not using PCIe and are intentionally trying to use a non-3V standard on this pin, please add 'set_instance_assignment -name USE_AS_3V_GPIO ON -to t1' to your WXB file. Otherwise, you can move this signal to another location./EPEX_NON_3V_STANDARD_IN_3VIO"},
        {12971, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12971, std::string("p"), 60, 50)); },
         "Pin p has VREF setting 60, which lies outside the legal range of 0 to 50/EPEX_VREF_SETTING_OUT_OF_RANGE"},
        {12972, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12972, std::string("p"), std::string("A"), std::string("n"), std::string("B"))); },
         "Differential I/O pin p has I/O standard A, but its complementary pin n has I/O standard B. Both pins of a differential pair must use the same I/O standard./EPEX_DIFFERENTIAL_PAIR_IO_STANDARD_MISMATCH"},
        {12973, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12973, std::string("p"), std::string("p(n)"), std::string("why"))); },
         "Can't create the complementary pin \"p(n)\" of differential I/O pin \"p\": why/EPEX_COMPLEMENT_PIN_NOT_CREATED"},
        {12974, 0, [] { return static_cast<MSG_POST*>(pex_make_error(12974, std::string("t1"), std::string("t2"))); },
         "The configuration scheme 't1' (chip setting programming_mode) is not supported by part t2/EPEX_CONFIGURATION_SCHEME_NOT_SUPPORTED"},
        {12628, 0, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pin_no_pad_for_function(std::string("t1"))); },
         "Can't reserve pin t1 because the device has no pad for it/EPEX_RESERVE_PIN_NO_PAD_FOR_FUNCTION"},
        {12629, 0, [] { return static_cast<MSG_POST*>(pex_msg_reserve_pin_in_unreserved_avst_group(std::string("t1"))); },
         "Can't reserve pin t1 because its pad belongs to an AVST pin group that is not reserved/EPEX_RESERVE_PIN_IN_UNRESERVED_AVST_GROUP"},
    };
    return table;
}

// Tells whether the posted record of an id must carry severity level 1 instead of 0. It is kept
// apart from the table because being critical is independent of the kind: 12552 and 18116 are
// errors, while 12550, 16643, 18326 and 18692 are warnings.
bool pex_msg_is_critical(unsigned int id)
{
    // Each id listed here also has a row with a maker, which is what gets its level checked. The
    // check works in both directions: a critical message absent from this set fails because it
    // arrives with level 1, and a listed one that is not critical fails because it arrives with
    // level 0.
    static const std::set<unsigned int> critical = {12552, 18116, 12550, 18326, 18692, 16643};
    // A set holds an id at most once, so count gives 0 or 1 and the comparison turns it into the
    // answer. An id that is not listed is simply not critical.
    return critical.count(id) != 0;
}

// Builds, posts and deletes the message; what reached the sink (id 0 when
// nothing did).
MSG_RECORD pex_msg_post(const std::function<MSG_POST*()>& make)
{
    // Has to exist before the post, since it is what collects the record. It is declared ahead of
    // the message, so the message is destroyed first, while the capture is still in place. Each
    // call uses a fresh capture, which keeps the records of one case out of the next.
    MSG_CAPTURE capture;
    // Takes ownership of what the maker returned, so the message is deleted when the function
    // ends, whether or not posting produced a record. `make` must not be empty here, and must not
    // return null because the next step dereferences the result; callers skip rows without a maker
    // first.
    std::unique_ptr<MSG_POST> msg(make());
    msg->post();
    // The empty check comes first because front() on an empty container is undefined, and an empty
    // capture is a normal outcome for a suppressed warning. The record is copied into the return
    // value before the capture is destroyed, so the caller holds no reference into it. Only the
    // first record is returned; a message that produced several would show just that one.
    return capture.messages.empty() ? MSG_RECORD{} : capture.messages.front();
}

} // namespace

// Walks the whole table and sorts each row into one of three groups: a text held for the legality
// plug-ins, no text at all, or a message that can be built and posted. The kind is checked for
// every row before the split, and the group sizes are checked after the loop, so a row can't move
// from one group to another unnoticed.
TEST(PexMessages, EveryRegisteredIdHasItsKindAndText)
{
    const std::vector<PEX_MSG_CASE>& cases = pex_msg_cases();
    // Stops the test at once when the table has a different size, as the later counts would then
    // say little. Adding or removing a message means changing this number, the registered count
    // below it and, for a row without a maker, one of the group totals at the end.
    ASSERT_EQ(cases.size(), 150u);
    // Works together with the lookup in the loop. The lookup proves that the ids of the table are
    // registered, and the equal totals then catch an id that was registered under "PEX" but got no
    // row. This holds as long as the table has no duplicate id, because a repeated row would make
    // up for a missing one in the count.
    EXPECT_EQ(MSG_ID_REGISTRAR::get_registered_count("PEX"), 150);
    // Both counters grow only in branches that end with `continue`, so a row is counted in one of
    // them at most, and a row with a maker in neither.
    int without_message = 0;
    int plugin_texts = 0;
    for (const PEX_MSG_CASE& c : cases) {
        // Left without a value on purpose of the next line: the registrar fills it through the
        // reference. That is why the lookup is an ASSERT, which leaves the test on failure, so an
        // unfilled type is never cast or turned into a letter further down.
        MSG_POST_TYPE type;
        ASSERT_TRUE(MSG_ID_REGISTRAR::get_type(c.id, type)) << c.id;
        // Compares the registered kind with the table, not with the mnemonic. The appended id
        // matters in this loop, since the two numbers alone, such as 0 against 2, would not tell
        // which row failed.
        EXPECT_EQ(static_cast<int>(type), c.post_type) << c.id;
        // The order of the two conditions makes a maker win: a row that has one is always tested
        // by posting, even if the plug-in table should hold a text for the same id. Only rows
        // without a maker are looked up there.
        if (!c.make && pex_msg_legality_text(c.id) != nullptr) {
            // Built where the legality plug-ins post them; the kind is the
            // one its mnemonic names.
            ++plugin_texts;
            // A std::string can't be built from a null pointer, so this relies on pex_msg_text
            // giving a text for every id for which pex_msg_legality_text gives one. The general
            // lookup is therefore expected to cover the plug-in texts as well as the library's
            // own.
            const std::string text = pex_msg_text(c.id);
            // The mnemonic follows the last slash, and the search runs from the end because the
            // sentences contain slashes too, as in "I/O". In a text ending in
            // "/WPEX_VIO_TO_PAD_OR_BUF" the character after that slash is W, which fits kind 2.
            // Just two letters are told apart here, W for kind 2 and E for the rest, so an
            // information message in this group would need a case of its own.
            EXPECT_EQ(text[text.rfind('/') + 1], c.post_type == 2 ? 'W' : 'E') << c.id;
            continue;
        }
        if (!c.make) {
            ++without_message;
            // Shows that the row lacks a maker because there is nothing to build, and not because
            // someone forgot it. Once a text is added to the library for such an id, this check
            // fails, and the row then needs a maker and its expected text, with the total of this
            // group lowered by one.
            EXPECT_EQ(pex_msg_text(c.id), nullptr) << c.id;
            continue;
        }
        // Reached only by rows that have a maker, since both branches above end with `continue`.
        // That makes the call valid, as the helper invokes the function without testing it.
        const MSG_RECORD r = pex_msg_post(c.make);
        // Also catches a message that never reached the sink: the helper then returns a record
        // with id 0, which differs from any id in the table.
        EXPECT_EQ(r.id, static_cast<int>(c.id));
        // The expected letter is derived from the type the registrar reported, which was already
        // compared with the table. The record must therefore agree with the registration, so a
        // factory that builds an error for an id registered as a warning is caught here.
        EXPECT_EQ(r.severity, msg_post_type_letter(type)) << c.id;
        // Joins the two parts in the same form as the table, so the filled sentence and the
        // mnemonic are compared by one check. Spacing and punctuation count as well: row 184019
        // expects two spaces after "node", and some sentences end with a full stop before the
        // slash while others don't.
        EXPECT_EQ(r.text + "/" + r.mnemonic, c.text) << c.id;
        // Expects exactly 1 or 0, so a level of 2 fails even for a critical id. The level is
        // independent of the severity letter: 12550 has to arrive as a warning with level 1, and
        // 12537 as a warning with level 0.
        EXPECT_EQ(r.severity_level, pex_msg_is_critical(c.id) ? 1 : 0) << c.id;
    }
    // The plug-in checks' 35 ids carry their texts in their own table;
    // fifteen ids have no message of this library at all.
    EXPECT_EQ(plugin_texts, 35);
    // With 150 rows, 35 plug-in texts and 15 ids without a message, 100 rows are left that are
    // built and posted. If a maker is removed from a row, either this total or the one above it no
    // longer fits, or the lookup that expects null fails.
    EXPECT_EQ(without_message, 15);
}

// Uses the message of row 18882 with lifelike values to show that one string argument fills two
// places. The factory takes the kind once, between the two numbers, and the text repeats it after
// each of them.
TEST(PexMessages, CapacityErrorNamesTheKindTwice)
{
    // The lambda needs no cast, because std::function converts the returned pointer to MSG_POST*
    // by itself. The arguments 12, "LVDS" and 8 must come out as "12 LVDS I/O pins" and "8 LVDS
    // I/O pin locations"; two different numbers are used so that a swap would be visible.
    const MSG_RECORD r = pex_msg_post([] { return pex_msg_num_io_capacity_exceeded(12, "LVDS", 8); });
    EXPECT_EQ(r.text, "Design requires 12 LVDS I/O pins -- too many to fit in the 8 LVDS I/O pin locations available in "
                      "the selected device");
}

// Suppresses every id of the table, checks what the factories then build and what still reaches
// the sink, and lifts the suppression again. Information messages and warnings must vanish, while
// errors must arrive as if nothing had been set. Being critical makes no difference: the critical
// warning 12550 is expected to stay silent, and the critical error 12552 to be posted.
TEST(PexMessages, SuppressedWarningsAndInfosPostNothingErrorsAlwaysPost)
{
    // The default index is shared state that outlives this test, so whatever is set here is seen
    // by tests that run later in the same process. That is the reason for the closing loop that
    // sets the flags back.
    MSG_INDEX* index = MSG_INDEX::get_default_index();
    // Has to run before any message is built, since the null types checked next are chosen by the
    // factory at the time of construction. It covers rows without a maker too, which is why the
    // closing loop goes over the same complete table.
    for (const PEX_MSG_CASE& c : pex_msg_cases()) index->set_suppressed(c.id, true);
    std::unique_ptr<MSG_POST> warning(pex_msg_invalid_reserve_pin_name("p"));
    // A suppressed factory returns a do-nothing object instead of a null pointer, so callers may
    // post the result without a test. The cast checks both points at once: dynamic_cast gives null
    // for a null pointer as well as for an object of another type.
    EXPECT_NE(dynamic_cast<MSG_W_NULL*>(warning.get()), nullptr);
    std::unique_ptr<MSG_POST> info(pex_msg_reserve_pin_no_data0());
    // The same rule for the information kind, which has a null type of its own. These two messages
    // are only inspected and not posted; the loop below covers the posting for all rows that can
    // be built.
    EXPECT_NE(dynamic_cast<MSG_I_NULL*>(info.get()), nullptr);
    for (const PEX_MSG_CASE& c : pex_msg_cases()) {
        // Rows without a maker have nothing to post, and calling their empty function would throw
        // and leave the test before the suppression is lifted.
        if (!c.make) continue;
        const MSG_RECORD r = pex_msg_post(c.make);
        // An error must come back with its own id and the other kinds with 0, the mark for an
        // empty capture: 12544 is expected as 12544, and 12536 as 0. The check is an EXPECT for a
        // reason: an ASSERT would return from the test on the first failure, skip the loop below
        // and leave the ids suppressed for later tests.
        EXPECT_EQ(r.id, c.post_type == 0 ? static_cast<int>(c.id) : 0) << c.id;
    }
    // Sets each flag to false and does not restore an earlier value, so the test assumes that none
    // of these ids was suppressed when it started.
    for (const PEX_MSG_CASE& c : pex_msg_cases()) index->set_suppressed(c.id, false);
}

// Covers the helper that takes a raw message pointer, posts it and reports by its return value
// whether there was anything to post. Nothing here asserts the deletion itself; the return values
// and the captured record are what is checked.
TEST(PexMessages, PostMessagePostsAndDeletes)
{
    MSG_CAPTURE capture;
    // The new message is passed on directly and this test keeps no pointer to it, unlike the tests
    // above, which hold theirs in a unique_ptr. The capture has to be in place already, because
    // the post happens inside this call.
    EXPECT_TRUE(pex_post_message(pex_msg_reserve_pin_invalid_loc("pin_a")));
    // Guards the index in the next line, which would be undefined on an empty list, and also makes
    // sure that the message was posted once and not twice.
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, "Can't reserve pin pin_a because it lacks a legal location assignment");
    // Null is a permitted argument: the helper must answer false instead of dereferencing it, so a
    // caller can pass on the result of a step that produced no message.
    EXPECT_FALSE(pex_post_message(nullptr));
}
