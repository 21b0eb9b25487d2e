/*
 * Turns message numbers into texts and pairs numbers with the arguments their texts need. The
 * table is sorted on first use and searched by pex_msg_text, which hands a number it doesn't find
 * to pex_msg_legality_text. The builder functions pass a number and its arguments, in placeholder
 * order, to pex_make_error or pex_make_msg, and a few mark the result with pex_critical. A message
 * given to pex_post_message ends there, since it is posted and then deleted. A number, its text
 * and its builder's parameters must be changed together, as nothing here compares them.
 */
#include "periph/pex/pex_msg.h"

#include <algorithm>
#include <iterator>

namespace {

struct PEX_MSG_TEXT {
    // The sort key. Two entries with the same number would leave it open which text is found, as
    // std::sort doesn't keep the order of equal keys.
    unsigned int id;
    const char* text;
};

// By id, ascending.
const PEX_MSG_TEXT* pex_msg_sorted_texts(size_t& count)
{
    // Not const because it is sorted in place, so a new entry can go anywhere in the list.
    // Placeholders are numbered by argument, not by position, with the type between exclamation
    // marks: 18882 uses its second argument twice, and 11696 starts with its third. A text can
    // therefore be reworded in another order without a change to the callers.
    static PEX_MSG_TEXT TEXTS[] = {
        {18882, "Design requires %1!d! %2!s! I/O pins -- too many to fit in the %3!d! %2!s! I/O pin locations available in the selected device/EPEX_NUM_IO_CAPACITY_EXCEEDED"},
        {179000, "Design requires %1!d! user-specified I/O pins -- too many to fit in the %2!d! user I/O pin locations available in the selected device/EPEX_NUM_USER_IO_CAPACITY_EXCEEDED"},
        {179001, "Current design requires %1!d! user-specified I/O pins -- %2!d! normal user-specified I/O pins and %3!d! programming pins that have been constrained to use dual-purpose I/O pin locations/IPEX_NUM_USER_IO_CAPACITY_EXCEEDED_SUBMSG1"},
        {179002, "Targeted device has %1!d! I/O pin locations available for user I/O -- %2!d! general-purpose I/O pins and %3!d! dual-purpose I/O pins/IPEX_NUM_USER_IO_CAPACITY_EXCEEDED_SUBMSG2"},
        {179003, "Design requires %1!d! HSSI I/O pin resources -- too many to fit in the %2!d! HSSI I/O pin locations available in the selected device/EPEX_NUM_HSSI_IO_CAPACITY_EXCEEDED"},
        {179004, "Design requires %1!d! HSSI reference clock I/O pin resources -- too many to fit in the %2!d! HSSI reference clock I/O pin locations available in the selected device/EPEX_NUM_HSSI_REFCLK_IO_CAPACITY_EXCEEDED"},
        {179005, "Design requires %1!d! dedicated programming I/O pin resources -- too many to fit in the %2!d! dedicated programming I/O pin locations available in the selected device/EPEX_NUM_PROGRAMMING_IO_CAPACITY_EXCEEDED"},
        {179006, "Design requires %1!d! JTAG I/O pin resources -- too many to fit in the %2!d! JTAG I/O pin locations available in the selected device/EPEX_NUM_JTAG_IO_CAPACITY_EXCEEDED"},
        {179007, "Not enough I/O pin locations available with sub-components of type \"%1!s!\"/EPEX_NOT_ENOUGH_OF_IO_SUBCOMPONENT"},
        {179008, "Could not find enough available I/O pin locations that can be configured to use a %1!s! voltage of %2!s!/EPEX_INCOMPATIBLE_IO_VOLTAGE"},
        {179009, "Could not find enough available I/O pin locations that supports the %1!s! standard/EPEX_INCOMPATIBLE_IO_STANDARD"},
        {179014, "Cannot pack DDR register %1!s! and I/O node %2!s! -- register fans out to %3!d! destinations./EPEX_DDR_REGPACK_FANOUT_ERROR"},
        {184016, "There were not enough %1!s! pin locations available/EPEX_IO_NONE"},
        {184017, "Pad is not the negative pad of a differential pin pair/EPEX_IO_NO_NEGATIVE"},
        {184018, "The Veltrim Corvo Fitter detected an I/O configuration that is not currently supported./EPEX_UNSUPPORTED_IO_CONFIGURATION"},
        {184019, "The %1!s! node  \"%2!s!\" has an illegal configuration./EPEX_UNSUPPORTED_IO_CONFIGURATION_SUBMSG"},
        {11685, "%1!d! differential I/O pins do not have complementary pins. As a result, the Fitter automatically creates the complementary pins/IPEX_COMPLEMENT_PIN_CREATED_GROUP"},
        {11684, "Differential I/O pin \"%1!s!\" does not have a complementary pin. As a result, the Fitter automatically creates the complementary pin \"%2!s!\"/IPEX_COMPLEMENT_PIN_CREATED"},
        {11696, "%3!d! %1!s! assignments found for %2!s!. Only the assignment assigned to %4!s! will take effect/WPEX_DUPLICATE_ASSIGNMENTS_FOUND_TOP_LEVEL"},
        {11697, "%2!s! has %1!s! set to %3!s!./IPEX_ASSIGNMENT_FOUND_SUB_MSG"},
        {11702, "I/O standard assignment '%1!s!' to pin %2!s! is not supported by the device. The name '%1!s!' is not a valid I/O standard name/EPEX_INVALID_IO_STANDARD_ASSIGNMENT"},
        {12355, "Current strength assignment '%1!s!' to pin %2!s! is not supported by the device. The name '%1!s!' is not a valid current strength name/EPEX_INVALID_CURRENT_STRENGTH_ASSIGNMENT"},
        {12356, "OCT assignment '%1!s!' to pin %2!s! is not supported by the device. The name '%1!s!' is not a valid OCT name/EPEX_INVALID_OCT_ASSIGNMENT"},
        {11989, "I/O standard assignment '%1!s!' to pin %2!s! is not supported by the device/EPEX_BAD_IO_STANDARD_ASSIGNMENT"},
        {11990, "Pin %1!s! does not support current strength setting %2!s!. It must be %3!s!./WPEX_PIN_MUST_HAVE_DEFAULT_DRIVE_STRENGTH"},
        {11924, "Bank '%1!s!' has conflicting %2!s! settings/EPEX_IO_BANK_ASSIGNMENT_CONFLICT"},
        {11927, "'%1!s!' setting of %2!s! specified by assignment to bank '%3!s!'/EPEX_IO_BANK_ASSIGNMENT_ERROR"},
        {11928, "'%1!s!' with I/O standard %2!s!, was constrained to be within bank '%3!s!'/EPEX_USER_IO_ASSIGNMENT_ERROR"},
        {11929, "'%1!s!' is a valid %2!s! value/IPEX_USER_IO_ASSIGNMENT_ERROR_INFO"},
        {12341, "The %1!s! pin %3!s! has a %2!s! I/O standard, but the selected device does not support %4!s! pin operation with a %2!s! I/O standard./EPEX_IO_STANDARD_NOT_SUPPORT_PIN_DIRECTION"},
        {12342, "Can't turn on open-drain option for differential I/O pin %1!s!/EPEX_DIFF_IO_WITH_OPEN_DRAIN"},
        {12508, "The bit-string specified for pin %1!s! is \"%2!s!\" but it must be a binary string containing 0 and/or 1 and must be of length %3!d!./EPEX_BIT_STRING_FORMAT_ERROR"},
        {12509, "Bit-string specified for pin %1!s! is \"%2!s!\", but it must be a binary string containing 0 and/or 1 and must not be all zeros/EPEX_BIT_STRING_MUST_BE_NON_ZERO"},
        {12672, "Pin %1!s! is using Slew Rate setting %2!d! and Termination setting %4!s!. Slew Rate setting is changed to the required maximum of %3!d!/WPEX_AUTO_SET_MAX_SLEW_RATE_DUE_TO_OCT"},
        {12510, "The drive strength assignment on pin %1!s! is incomplete.  You must specify both pull-up and pull-down drive strength./EPEX_INCOMPLETE_DRIVE_STRENGTH_ASSIGNMENT"},
        {12658, "On Chip Termination and current strength values can not be specified for pin %1!s! when bit-level custom current strength values are specified./EPEX_OCT_AND_CURRENT_STRENGTH_CANNOT_BE_SPECIFIED"},
        {18277, "GPIO pin %1!s! has illegal OCT setting: \"%2!s!\"/EPEX_ILLEGAL_OCT_FOR_GPIO"},
        {12536, "Can't reserve pin %1!s! -- pin name is an illegal or unsupported format/WPEX_INVALID_RESERVE_PIN_NAME"},
        {12537, "Ignored one or more illegal reserve pin AS_VREF keywords/WPEX_INVALID_RESERVE_PIN_AS_VREF"},
        {12538, "RESERVE_PIN setting for pin %1!s! has an illegal value/EPEX_INVALID_RESERVE_PIN_PARAM"},
        {12539, "Can't reserve pin %1!s! as a Netsounder output pin because the %2!s! device family does not support Netsounder compilation/WPEX_NETSOUNDER_NOT_SUPPORTED_FOR_FAMILY"},
        {12540, "Reserve pin assignment ignored because of existing pin with name \"%1!s!\"/WPEX_RESERVE_PIN_NAME_EXISTS_SAME_DIRECTION"},
        {12541, "Can't reserve pin \"%1!s!\" because its name already exists with a different direction/EPEX_RESERVE_PIN_NAME_EXISTS_DIFFERENT_DIRECTION"},
        {12542, "Can't reserve pin %1!s! because it has an illegal I/O standard assignment/EPEX_RESERVE_PIN_INVALID_IO_STD"},
        {12543, "Can't reserve pin %1!s! -- pin has a differential I/O standard assignment/EPEX_RESERVE_PIN_DIFFERENTIAL_IO_STD"},
        {12544, "Can't reserve pin %1!s! because it lacks a legal location assignment/EPEX_RESERVE_PIN_INVALID_LOC"},
        {12545, "The CRC emulation on \"%1!s!\" is only supported if compiling together with a companion \"%2!s!\" device/EPEX_CRC_ERROR_PIN_EMULATION_WITH_NO_COMPANION_DEVICE"},
        {12546, "CRC block is not available in device/EPEX_CRC_ENABLED_BUT_NO_CRC_IN_DEVICE"},
        {12547, "Real-time CRC must be enabled for CRC block/EPEX_CRC_IN_DESIGN_BUT_NOT_ENABLED_IN_UI"},
        {12548, "There are %1!d! pins driven by the %2!s! port of the %3!s! cyclical redundancy check (CRC) block. However, there is only one CRCERROR pin location in the selected device./EPEX_TOO_MANY_PINS_CONNECTED_TO_CRCERROR_PORT"},
        {12549, "PR pins are not available on this device./EPEX_PR_PINS_ENABLED_BUT_NO_PR_PADS_ON_DEVICE"},
        {12550, "PR pins are enabled but no prblock wysiwyg found in the design. Partial Reconfiguration feature is not enabled./WPEX_PR_PINS_ENABLED_BUT_NO_PR_BLOCK"},
        {12551, "The %1!s! port of the prblock wysiwyg is not connected./EPEX_PR_BLOCK_REQUIRED_PORTS_UNCONNECTED"},
        {12552, "PR pins are enabled, but prblock wysiwyg CORECTL port is connected to VCC which indicate Partial Reconfiguration with an internal host./EPEX_PR_PINS_ENABLED_BUT_CORECTL_PORT_CONNECTED_TO_VCC"},
        {12553, "PR pins are disabled, but prblock wysiwyg CORECTL port is connected to GND which indicate Partial Reconfiguration with an external host through PR pins./EPEX_PR_PINS_DISABLED_BUT_CORECTL_PORT_CONNECTED_TO_GND"},
        {12554, "The prblock wysiwyg CORECTL port is not connected to VCC or GND./EPEX_PR_BLOCK_CORECTL_PORT_CONNECTED_TO_LOGIC"},
        {12555, "The prblock wysiwyg CORECTL port is connected to user logic, but the EXTERNALREQUEST port is not connected./EPEX_PR_BLOCK_CORECTL_CONNECTED_TO_LOGIC_BUT_EXTERNALREQUEST_IS_UNCONNECTED"},
        {12556, "There are %1!d! pins driven by the %2!s! port of the %3!s! Partial Reconfiguration (PR) block. However, there is only one dedicated pin can be connected to this port./EPEX_TOO_MANY_PINS_CONNECTED_TO_PRBLOCK_OUTPUT_PORT"},
        {12557, "PR pins are enabled, but the prblock wysiwyg %1!s! port is not connected to PR pins on the device./EPEX_PR_BLOCK_REQUIRED_PORT_NOT_CONNECTED_TO_PR_PIN"},
        {12558, "PR pins are enabled, but the prblock wysiwyg does not have the correct connections to PR pins on the device./EPEX_PR_BLOCK_DEDICATED_PIN_CONNECTION_INCONSISTENT"},
        {12623, "DATA[0] dual-purpose pin not reserved/IPEX_RESERVE_PIN_NO_DATA0"},
        {12624, "Design has remote update block \"%1!s!\", but the selected configuration scheme \"%2!s!\" does not support remote update/EPEX_CONFIGURATION_SCHEME_NOT_SUPPORT_REMOTE_UPDATE"},
        {12625, "Pin %1!s! not reserved as output driving an unspecified signal for active serial memory interface (ASMI) block/WPEX_SPI_BLOCK_IN_DESIGN_BUT_SCE_OR_SDO_NOT_RESERVED"},
        {12626, "Node name %1!s! causes a name conflict with a reserved programming pin name -- change the node name/EPEX_NODE_NAME_CONFLICT"},
        {12627, "Pin %1!s! is reserved at location %2!s!/IPEX_RESERVED_PIN_WITH_LOCATION_SUB"},
        {12677, "No exact pin location assignment(s) for %1!d! pins of %2!d! total pins. For the list of pins please refer to the I/O Assignment Warnings table in the fitter report/WPEX_PINS_MISSING_LOCATION_ASSIGNMENT"},
        {12902, "Device %1!s!/IPEX_MIGRATION_DEVICE_NAME_SUB"},
        {12903, "Configuration voltage level '%1!s!' is not supported by the configuration scheme (%2!s!)/EPEX_CONFIGURATION_VOLTAGE_LEVEL_NOT_SUPPORTED_BY_CONFIGURATION_SCHEME"},
        {12904, "Configuration voltage level '%1!s!' is not compatible with the '%2!s!' configuration scheme/WPEX_VOLTAGE_LEVEL_INCOMPATIBLE_WITH_CONFIGURATION_SCHEME"},
        {12905, "Configuration voltage level (%1!s!) cannot be enforced on the I/O bank %2!s! because the voltage level is not supported by the bank/EPEX_CONFIGURATION_VOLTAGE_LEVEL_NOT_SUPPORTED_BY_BANK"},
        {12949, "Configuration voltage level of %1!s! is enforced on the I/O bank %2!s!. The VCCIO of the I/O bank %2!s! is set to %1!s!./IPEX_IO_BANK_VCCIO_SET_FOR_CONFIGURATION"},
        {16295, "Ignoring virtual IO assignment for %1!s!/WPEX_VIO_TO_PAD_OR_BUF"},
        {16638, "Removed following I/O cells that do not connect to top-level pins or have illegal connectivity/WPEX_REMOVE_UNCONNECTED_IO_TOP"},
        {16636, "%1!s!/IPEX_REMOVE_UNCONNECTED_IO"},
        {16643, "Found %1!s! assignments found for \"%2!s!\" pin with multiple values. Using value: \"%3!s!\"/WPEX_CONFLICTING_IO_ASSIGNMENT_TOP"},
        {16644, "Assignment value for \"%1!s!\": \"%2!s!\"/IPEX_CONFLICTING_IO_ASSIGNMENT"},
        {17943, "Your design contains pin assignments to I/O bank '%1!s!', however the specified I/O bank does not exist on the target device. In the Padboard, change your assignments so that all pins are assigned to legal locations./EPEX_IO_BANK_DOES_NOT_EXIST"},
        {17944, "Input and output buffers associated with the bi-directional pin \"%1!s!\" are in different partitions. Pin will be created in the top partition./WPEX_BIDIR_PAD_IN_TOP_PARTITION"},
        {18075, "Setting current drive strength for input pin to default (pin: %1!s!, user setting: %2!s!)/WPEX_INPUT_PIN_CURRENT_DRIVE_STRENGTH_IGNORED"},
        {18108, "Can't place multiple pins assigned to pin location %1!s! (%2!s!)/EPEX_PEX_IOS_ASSIGNED_TO_SAME_LOC"},
        {18109, "Pin %1!s! is assigned to pin location %2!s! (%3!s!)/IPEX_PEX_DECLARE_IOC_LOCATION_ASSIGNMENT"},
        {18116, "CLKUSR pin cannot be used for both calibration and device initialization. Use the INTOSC (Internal Oscillator) or DCLK for device initialization using the global assignment 'set_global_assignment -name DEVICE_INITIALIZATION_CLOCK <INIT_DCLK or INIT_INTOSC>'./EPEX_CLKUSR_CANNOT_BE_USED_FOR_CALIBRATION_AND_DEVICE_INIT"},
        {18163, "Pin ~BRONEK_CLKUSR~ was reserved for calibration. This pin must be assigned a 100-125 MHz clock./IPEX_ASSIGN_CLKUSR_TO_100_125_MHZ_CLOCK"},
        {18126, "PR user pin %1!s! conflicts with reserved pin %2!s!. Try setting the reserved pin as regular I/O./EPEX_PR_USER_PIN_CONFLICTS_WITH_RESERVED_PIN"},
        {18326, "The design pin '%1!s!' has been assigned to CLKUSR pin location '%2!s!'. Veltrim Corvo auto-reserves the CLKUSR pin for calibration of transceivers and certain IOs. If the pin '%1!s!' will not be assigned a 100-125MHz clock, you must remove the location assignment on it. Otherwise, to remove the critical warning use the WXB assignment 'set_global_assignment -name AUTO_RESERVE_CLKUSR_FOR_CALIBRATION OFF'./WPEX_DESIGN_PIN_ASSIGNED_TO_CLKUSR_LOCATION"},
        {18692, "PR pins are enabled, but prblock wysiwyg CORECTL port is connected to VCC which indicate Partial Reconfiguration with an internal host./WPEX_PR_PINS_ENABLED_BUT_CORECTL_CONNECTED_TO_VCC"},
        {18719, "RESERVE_PR_PINS WXB assignment and ENABLE_PR_PINS WXB assignment are both enabled./EPEX_RESERVE_PR_PINS_ENABLED_WITH_ENABLE_PR_PINS"},
        {18994, "Configuration Scheme '%1!s!' is not valid for the device/EPEX_INVALID_CONFIGURATION_SCHEME"},
        {19164, "Could not set I/O bank %1!s! to VCCIO %2!s! because the following banks must have the same VCCIO setting in the selected device/EPEX_VCCIO_CONFLICT_ACROSS_BANKS"},
        {19165, "I/O bank: %1!s! has VCCIO requirement: %2!s!/IPEX_VCCIO_BANK_SETTING"},
        {12971, "Pin %1!s! has VREF setting %2!d!, which lies outside the legal range of 0 to %3!d!/EPEX_VREF_SETTING_OUT_OF_RANGE"},
        {12972, "Differential I/O pin %1!s! has I/O standard %2!s!, but its complementary pin %3!s! has I/O standard %4!s!. Both pins of a differential pair must use the same I/O standard./EPEX_DIFFERENTIAL_PAIR_IO_STANDARD_MISMATCH"},
        {12973, "Can't create the complementary pin \"%2!s!\" of differential I/O pin \"%1!s!\": %3!s!/EPEX_COMPLEMENT_PIN_NOT_CREATED"},
        {12974, "The configuration scheme '%1!s!' (chip setting programming_mode) is not supported by part %2!s!/EPEX_CONFIGURATION_SCHEME_NOT_SUPPORTED"},
        {11930, "I/O bank '%1!s!' has the VCCIO setting '%2!s!', which is not a voltage of the device/EPEX_IO_BANK_VCCIO_NOT_A_VOLTAGE"},
        {12563, "Reserved %1!d! of the %2!d! programming pins that the '%3!s!' configuration scheme needs/WPEX_PROGRAMMING_PIN_COUNT_SHORT"},
        {12564, "Can't reserve the SPI-timing pins %1!s! and %2!s! on the same pad %3!s!/EPEX_SPI_TIMING_PINS_SHARE_A_PAD"},
        {19261, "Signal %1!s! has been constrained to a location that is a dual purpose pin that can be used by the PCIe HIP as nPERST.  If using the signal as nPERST, please select a 3V IO_STANDARD.  If you are not using PCIe and are intentionally trying to use a non-3V standard on this pin, please add 'set_instance_assignment -name USE_AS_3V_GPIO ON -to %1!s!' to your WXB file. Otherwise, you can move this signal to another location./EPEX_NON_3V_STANDARD_IN_3VIO"},
    };
    // Initialising this static runs the sort once, on the first call, and C++ makes other threads
    // wait until it is done. Without the sort the binary search in pex_msg_text would miss
    // entries, as the list above starts with 18882 and later goes down to 11684.
    static const bool sorted = [] {
        std::sort(std::begin(TEXTS), std::end(TEXTS),
                  [](const PEX_MSG_TEXT& a, const PEX_MSG_TEXT& b) { return a.id < b.id; });
        return true;
    }();
    (void)sorted;
    // Taken from the array itself, so adding an entry needs no count to be kept in step.
    count = std::size(TEXTS);
    return TEXTS;
}

} // namespace

// Finds the text by binary search. Number 12342 lands on its own entry; 12345 lands on 12355, the
// next larger one, and so goes on to pex_msg_legality_text.
const char* pex_msg_text(unsigned int id)
{
    size_t count = 0;
    const PEX_MSG_TEXT* texts = pex_msg_sorted_texts(count);
    const PEX_MSG_TEXT* end = texts + count;
    const PEX_MSG_TEXT* it =
        std::lower_bound(texts, end, id, [](const PEX_MSG_TEXT& t, unsigned int key) { return t.id < key; });
    // The test against end comes first: a number above 184019, the largest here, leaves the
    // iterator at end, where there is no entry to read.
    if (it != end && it->id == id) return it->text;
    return pex_msg_legality_text(id);
}

// Takes ownership: msg is deleted whether or not posting succeeds, so the caller must not use or
// delete it afterwards. Null is allowed and gives false.
bool pex_post_message(MSG_POST* msg)
{
    if (msg == nullptr) return false;
    msg->set_report(nullptr);
    const bool posted = msg->post();
    delete msg;
    return posted;
}

// With 50, LVDS and 40 the text says that 50 LVDS pins are required and 40 LVDS locations are
// available. So the need comes first, then the kind of pin, then what the device has.
MSG_E* pex_msg_num_io_capacity_exceeded(int d1, const std::string& s2, int d3)
{
    return pex_make_error(18882, d1, s2, d3);
}

// Both are plain ints, so swapping needed and available would compile and quietly give a wrong
// report; the same holds for the four capacity errors further down.
MSG_E* pex_msg_num_user_io_capacity_exceeded(int d1, int d2)
{
    return pex_make_error(179000, d1, d2);
}

// The text presents d1 as the sum of the other two: 120 user pins could be 112 normal ones and 8
// programming pins on dual-purpose locations. Nothing here checks it, so the caller must pass
// numbers that add up.
MSG_POST* pex_msg_num_user_io_capacity_exceeded_submsg1(int d1, int d2, int d3)
{
    return pex_make_msg(179001, d1, d2, d3);
}

// Explains the available side, where d1 again is the total: 100 locations, say 90 general-purpose
// and 10 dual-purpose. For a consistent report it equals d2 of the 179000 error.
MSG_POST* pex_msg_num_user_io_capacity_exceeded_submsg2(int d1, int d2, int d3)
{
    return pex_make_msg(179002, d1, d2, d3);
}

MSG_E* pex_msg_num_hssi_io_capacity_exceeded(int d1, int d2)
{
    return pex_make_error(179003, d1, d2);
}

// Differs from 179003 in counting reference clock pins; the caller has to pick by the kind of pin,
// as the arguments look the same.
MSG_E* pex_msg_num_hssi_refclk_io_capacity_exceeded(int d1, int d2)
{
    return pex_make_error(179004, d1, d2);
}

MSG_E* pex_msg_num_programming_io_capacity_exceeded(int d1, int d2)
{
    return pex_make_error(179005, d1, d2);
}

MSG_E* pex_msg_num_jtag_io_capacity_exceeded(int d1, int d2)
{
    return pex_make_error(179006, d1, d2);
}

// The kind of voltage comes first and its value second: VCCIO and 1.8V ask for locations that can
// use a VCCIO voltage of 1.8V.
MSG_E* pex_msg_incompatible_io_voltage(const std::string& s1, const std::string& s2)
{
    return pex_make_error(179008, s1, s2);
}

MSG_E* pex_msg_incompatible_io_standard(const std::string& s1)
{
    return pex_make_error(179009, s1);
}

MSG_E* pex_msg_io_none(const std::string& s1)
{
    return pex_make_error(184016, s1);
}

MSG_E* pex_msg_io_no_negative()
{
    return pex_make_error(184017);
}

MSG_E* pex_msg_unsupported_io_configuration()
{
    return pex_make_error(184018);
}

// Takes the number of differential pins that lack a complement; the text that names one such pin
// and its new partner is the separate 11684.
MSG_POST* pex_msg_complement_pin_created_group(int d1)
{
    return pex_make_msg(11685, d1);
}

MSG_E* pex_msg_io_bank_assignment_error(const std::string& s1, const std::string& s2, const std::string& s3)
{
    return pex_make_error(11927, s1, s2, s3);
}

MSG_E* pex_msg_user_io_assignment_error(const std::string& s1, const std::string& s2, const std::string& s3)
{
    return pex_make_error(11928, s1, s2, s3);
}

// The value comes before what it is a value of: 1.8V and VCCIO give '1.8V' is a valid VCCIO value.
// That is the reverse of the order in 179008.
MSG_POST* pex_msg_user_io_assignment_error_info(const std::string& s1, const std::string& s2)
{
    return pex_make_msg(11929, s1, s2);
}

// The arguments don't follow the reading order: the text shows the pin, the present slew rate d2,
// the termination s4 and last the required maximum d3. With 0 for d2 and 2 for d3 it reports a
// change from 0 to 2.
MSG_POST* pex_msg_auto_set_max_slew_rate_due_to_oct(const std::string& s1, int d2, int d3, const std::string& s4)
{
    return pex_make_msg(12672, s1, d2, d3, s4);
}

MSG_POST* pex_msg_invalid_reserve_pin_name(const std::string& s1)
{
    return pex_make_msg(12536, s1);
}

MSG_POST* pex_msg_invalid_reserve_pin_as_vref()
{
    return pex_make_msg(12537);
}

MSG_POST* pex_msg_netsounder_not_supported_for_family(const std::string& s1, const std::string& s2)
{
    return pex_make_msg(12539, s1, s2);
}

// The milder name clash: the existing pin has the same direction, so the reserve assignment is
// only ignored. A different direction is an error, 12541 below.
MSG_POST* pex_msg_reserve_pin_name_exists_same_direction(const std::string& s1)
{
    return pex_make_msg(12540, s1);
}

MSG_E* pex_msg_reserve_pin_name_exists_different_direction(const std::string& s1)
{
    return pex_make_error(12541, s1);
}

// This error and the next two turn down a reserve pin because of its assignments: an illegal
// standard, a differential one, or no legal location. Each takes just the pin name.
MSG_E* pex_msg_reserve_pin_invalid_io_std(const std::string& s1)
{
    return pex_make_error(12542, s1);
}

MSG_E* pex_msg_reserve_pin_differential_io_std(const std::string& s1)
{
    return pex_make_error(12543, s1);
}

MSG_E* pex_msg_reserve_pin_invalid_loc(const std::string& s1)
{
    return pex_make_error(12544, s1);
}

// For a device that lacks the CRC block altogether; the next error is for a CRC block whose
// real-time CRC hasn't been enabled.
MSG_E* pex_msg_crc_enabled_but_no_crc_in_device()
{
    return pex_make_error(12546);
}

MSG_E* pex_msg_crc_in_design_but_not_enabled_in_ui()
{
    return pex_make_error(12547);
}

MSG_E* pex_msg_pr_pins_enabled_but_no_pr_pads_on_device()
{
    return pex_make_error(12549);
}

// Critical without being an error: pex_critical is applied to what pex_make_msg returns, so the
// result stays a MSG_POST.
MSG_POST* pex_msg_pr_pins_enabled_but_no_pr_block()
{
    return pex_critical(pex_make_msg(12550));
}

MSG_E* pex_msg_pr_block_required_ports_unconnected(const std::string& s1)
{
    return pex_make_error(12551, s1);
}

// Shares its wording with the 18692 message: VCC on CORECTL means an internal host, which
// contradicts enabled PR pins. This one is the error form and that one the warning form; both go
// through pex_critical.
MSG_E* pex_msg_pr_pins_enabled_but_corectl_port_connected_to_vcc()
{
    return pex_critical(pex_make_error(12552));
}

// The opposite contradiction to 12552: CORECTL at GND means an external host working through the
// PR pins, yet those are disabled.
MSG_E* pex_msg_pr_pins_disabled_but_corectl_port_connected_to_gnd()
{
    return pex_make_error(12553);
}

// Rejects anything but VCC or GND on CORECTL. The next error, 12555, is narrower: it objects to
// user logic on CORECTL only when EXTERNALREQUEST is left unconnected, so the two suit different
// rules.
MSG_E* pex_msg_pr_block_corectl_port_connected_to_logic()
{
    return pex_make_error(12554);
}

MSG_E* pex_msg_pr_block_corectl_connected_to_logic_but_externalrequest_is_unconnected()
{
    return pex_make_error(12555);
}

MSG_E* pex_msg_pr_block_required_port_not_connected_to_pr_pin(const std::string& s1)
{
    return pex_make_error(12557, s1);
}

MSG_E* pex_msg_pr_block_dedicated_pin_connection_inconsistent()
{
    return pex_make_error(12558);
}

MSG_POST* pex_msg_reserve_pin_no_data0()
{
    return pex_make_msg(12623);
}

MSG_POST* pex_msg_spi_block_in_design_but_sce_or_sdo_not_reserved(const std::string& s1)
{
    return pex_make_msg(12625, s1);
}

// s1 is the node's name, not the programming pin's, as the text tells the user to change it.
MSG_E* pex_msg_node_name_conflict(const std::string& s1)
{
    return pex_make_error(12626, s1);
}

// Gives just the pin and its location, so the reason for the report has to come from the message
// it stands under.
MSG_POST* pex_msg_reserved_pin_with_location_sub(const std::string& s1, const std::string& s2)
{
    return pex_make_msg(12627, s1, s2);
}

// d1 is the part and d2 the whole: 3 and 40 report 3 pins of 40 without an exact location.
MSG_POST* pex_msg_pins_missing_location_assignment(int d1, int d2)
{
    return pex_make_msg(12677, d1, d2);
}

MSG_POST* pex_msg_migration_device_name_sub(const std::string& s1)
{
    return pex_make_msg(12902, s1);
}

MSG_E* pex_msg_configuration_voltage_level_not_supported_by_bank(const std::string& s1, const std::string& s2)
{
    return pex_make_error(12905, s1, s2);
}

// The text uses both arguments twice: 1.8V and 3A report that 1.8V is enforced on bank 3A and that
// the VCCIO of bank 3A is set to 1.8V.
MSG_POST* pex_msg_io_bank_vccio_set_for_configuration(const std::string& s1, const std::string& s2)
{
    return pex_make_msg(12949, s1, s2);
}

MSG_POST* pex_msg_vio_to_pad_or_buf(const std::string& s1)
{
    return pex_make_msg(16295, s1);
}

// Heads a list of removed cells and takes neither a count nor a name; the cells themselves go into
// 16636 messages.
MSG_POST* pex_msg_remove_unconnected_io_top()
{
    return pex_make_msg(16638);
}

// The text is s1 alone, so the caller supplies the whole line.
MSG_POST* pex_msg_remove_unconnected_io(const std::string& s1)
{
    return pex_make_msg(16636, s1);
}

// s3 is the value that is used out of several for the pin s2. A 16644 message has room for one
// assignment value, so listing the competing ones takes one such message for each.
MSG_POST* pex_msg_conflicting_io_assignment_top(const std::string& s1, const std::string& s2, const std::string& s3)
{
    return pex_critical(pex_make_msg(16643, s1, s2, s3));
}

MSG_POST* pex_msg_conflicting_io_assignment(const std::string& s1, const std::string& s2)
{
    return pex_make_msg(16644, s1, s2);
}

MSG_POST* pex_msg_bidir_pad_in_top_partition(const std::string& s1)
{
    return pex_make_msg(17944, s1);
}

MSG_POST* pex_msg_input_pin_current_drive_strength_ignored(const std::string& s1, const std::string& s2)
{
    return pex_make_msg(18075, s1, s2);
}

// s3 is printed in brackets after the location s2; the 18108 error shows a location the same way
// when several pins are assigned to it.
MSG_POST* pex_msg_pex_declare_ioc_location_assignment(const std::string& s1, const std::string& s2, const std::string& s3)
{
    return pex_make_msg(18109, s1, s2, s3);
}

// One CLKUSR pin can't serve calibration and device initialisation at once, and the text offers
// INTOSC or DCLK as the clock for initialisation instead.
MSG_E* pex_msg_clkusr_cannot_be_used_for_calibration_and_device_init()
{
    return pex_critical(pex_make_error(18116));
}

// The pin name and the clock range are fixed in the text, so a new range means editing this entry
// and 18326, which repeats it.
MSG_POST* pex_msg_assign_clkusr_to_100_125_mhz_clock()
{
    return pex_make_msg(18163);
}

// The user's pin comes first. The text suggests setting the second, reserved one as regular I/O,
// so a swap would point the user at the wrong pin.
MSG_E* pex_msg_pr_user_pin_conflicts_with_reserved_pin(const std::string& s1, const std::string& s2)
{
    return pex_make_error(18126, s1, s2);
}

// s1, the design pin, is used twice in the text and s2, the location, once. It is a critical
// warning and not an error because the assignment may stay if the pin gets a 100-125 MHz clock.
MSG_POST* pex_msg_design_pin_assigned_to_clkusr_location(const std::string& s1, const std::string& s2)
{
    return pex_critical(pex_make_msg(18326, s1, s2));
}

// The warning form of 12552. Callers choose between the two, as neither function looks at the
// design.
MSG_POST* pex_msg_pr_pins_enabled_but_corectl_connected_to_vcc()
{
    return pex_critical(pex_make_msg(18692));
}

MSG_E* pex_msg_reserve_pr_pins_enabled_with_enable_pr_pins()
{
    return pex_make_error(18719);
}

MSG_E* pex_msg_invalid_configuration_scheme(const std::string& s1)
{
    return pex_make_error(18994, s1);
}

// Names the bank that could not be set and the voltage tried for it. The text ends by pointing to
// the following banks, so it needs 19165 messages after it, one for each bank.
MSG_E* pex_msg_vccio_conflict_across_banks(const std::string& s1, const std::string& s2)
{
    return pex_make_error(19164, s1, s2);
}

// One line of the list announced by 19164: a bank and the VCCIO it requires, in the same order as
// there.
MSG_POST* pex_msg_vccio_bank_setting(const std::string& s1, const std::string& s2)
{
    return pex_make_msg(19165, s1, s2);
}
