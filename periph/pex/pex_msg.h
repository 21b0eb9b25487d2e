#pragma once
// The user messages of this library. Every id the library registers has its
// stored text here ("text/EPEX_MNEMONIC"); most have a factory of their own,
// pex_msg_<mnemonic>, and the rest are built where they are posted with
// pex_make_error or pex_make_msg on the id. A factory returns a new message
// that the caller owns and hands on (to a messenger, or under a parent as a
// sub-message). A warning or information whose id the default message index
// suppresses comes back as the do-nothing variant; an error always comes
// back whole and never asks the index. Arguments fill the placeholders in
// number order and are never read as a format.
#include "kfm_msg/msg_factory.h"
#include "kfm_msg/msg_kinds.h"
#include "periph/pex/pex_export.h"

#include <string>

// The stored text of a catalogued id; null for an id this library registers
// without a message of its own, or does not know.
PEX_EXPORT const char* pex_msg_text(unsigned int id);
// The texts of the I/O legality plug-ins' messages (pex_msg_legality.cpp).
PEX_EXPORT const char* pex_msg_legality_text(unsigned int id);

// An error of the catalogue.
template <typename... ARGS>
MSG_E* pex_make_error(unsigned int id, const ARGS&... args)
{
    return msg_make_error(id, pex_msg_text(id), args...);
}

// A warning or information of the catalogue (the kind its text names).
template <typename... ARGS>
MSG_POST* pex_make_msg(unsigned int id, const ARGS&... args)
{
    const std::string text = pex_msg_text(id);
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos && slash + 1 < text.size() && text[slash + 1] == 'I')
        return msg_make_info(id, text, args...);
    return msg_make_warning(id, text, args...);
}

// Marks a built message critical (severity level 1); a do-nothing message
// stays as it is.
template <typename MSG>
MSG* pex_critical(MSG* msg)
{
    if (!msg->is_null()) msg->set_severity_level(1);
    return msg;
}

// Posts the message to the default report and deletes it; the post's result.
PEX_EXPORT bool pex_post_message(MSG_POST* msg);

// 18882: "Design requires %1!d! %2!s! I/O pins -- too many to fit in the %3!d! %2!s! I/O pin locations available in the selected device"
PEX_EXPORT MSG_E* pex_msg_num_io_capacity_exceeded(int d1, const std::string& s2, int d3);
// 179000: "Design requires %1!d! user-specified I/O pins -- too many to fit in the %2!d! user I/O pin locations available in the selected device"
PEX_EXPORT MSG_E* pex_msg_num_user_io_capacity_exceeded(int d1, int d2);
// 179001: "Current design requires %1!d! user-specified I/O pins -- %2!d! normal user-specified I/O pins and %3!d! programming pins that have been constrained to use dual-purpose I/O pin locations"
PEX_EXPORT MSG_POST* pex_msg_num_user_io_capacity_exceeded_submsg1(int d1, int d2, int d3);
// 179002: "Targeted device has %1!d! I/O pin locations available for user I/O -- %2!d! general-purpose I/O pins and %3!d! dual-purpose I/O pins"
PEX_EXPORT MSG_POST* pex_msg_num_user_io_capacity_exceeded_submsg2(int d1, int d2, int d3);
// 179003: "Design requires %1!d! HSSI I/O pin resources -- too many to fit in the %2!d! HSSI I/O pin locations available in the selected device"
PEX_EXPORT MSG_E* pex_msg_num_hssi_io_capacity_exceeded(int d1, int d2);
// 179004: "Design requires %1!d! HSSI reference clock I/O pin resources -- too many to fit in the %2!d! HSSI reference clock I/O pin locations available in the selected device"
PEX_EXPORT MSG_E* pex_msg_num_hssi_refclk_io_capacity_exceeded(int d1, int d2);
// 179005: "Design requires %1!d! dedicated programming I/O pin resources -- too many to fit in the %2!d! dedicated programming I/O pin locations available in the selected device"
PEX_EXPORT MSG_E* pex_msg_num_programming_io_capacity_exceeded(int d1, int d2);
// 179006: "Design requires %1!d! JTAG I/O pin resources -- too many to fit in the %2!d! JTAG I/O pin locations available in the selected device"
PEX_EXPORT MSG_E* pex_msg_num_jtag_io_capacity_exceeded(int d1, int d2);
// 179008: "Could not find enough available I/O pin locations that can be configured to use a %1!s! voltage of %2!s!"
PEX_EXPORT MSG_E* pex_msg_incompatible_io_voltage(const std::string& s1, const std::string& s2);
// 179009: "Could not find enough available I/O pin locations that supports the %1!s! standard"
PEX_EXPORT MSG_E* pex_msg_incompatible_io_standard(const std::string& s1);
// 184016: "There were not enough %1!s! pin locations available"
PEX_EXPORT MSG_E* pex_msg_io_none(const std::string& s1);
// 184017: "Pad is not the negative pad of a differential pin pair"
PEX_EXPORT MSG_E* pex_msg_io_no_negative();
// 184018: "The Veltrim Corvo Fitter detected an I/O configuration that is not currently supported."
PEX_EXPORT MSG_E* pex_msg_unsupported_io_configuration();
// 11685: "%1!d! differential I/O pins do not have complementary pins. As a result, the Fitter automatically creates the complementary pins"
PEX_EXPORT MSG_POST* pex_msg_complement_pin_created_group(int d1);
// 11927: "'%1!s!' setting of %2!s! specified by assignment to bank '%3!s!'"
PEX_EXPORT MSG_E* pex_msg_io_bank_assignment_error(const std::string& s1, const std::string& s2, const std::string& s3);
// 11928: "'%1!s!' with I/O standard %2!s!, was constrained to be within bank '%3!s!'"
PEX_EXPORT MSG_E* pex_msg_user_io_assignment_error(const std::string& s1, const std::string& s2, const std::string& s3);
// 11929: "'%1!s!' is a valid %2!s! value"
PEX_EXPORT MSG_POST* pex_msg_user_io_assignment_error_info(const std::string& s1, const std::string& s2);
// 12672: "Pin %1!s! is using Slew Rate setting %2!d! and Termination setting %4!s!. Slew Rate setting is changed to the required maximum of %3!d!"
PEX_EXPORT MSG_POST* pex_msg_auto_set_max_slew_rate_due_to_oct(const std::string& s1, int d2, int d3, const std::string& s4);
// 12536: "Can't reserve pin %1!s! -- pin name is an illegal or unsupported format"
PEX_EXPORT MSG_POST* pex_msg_invalid_reserve_pin_name(const std::string& s1);
// 12537: "Ignored one or more illegal reserve pin AS_VREF keywords"
PEX_EXPORT MSG_POST* pex_msg_invalid_reserve_pin_as_vref();
// 12539: "Can't reserve pin %1!s! as a Netsounder output pin because the %2!s! device family does not support Netsounder compilation"
PEX_EXPORT MSG_POST* pex_msg_netsounder_not_supported_for_family(const std::string& s1, const std::string& s2);
// 12540: "Reserve pin assignment ignored because of existing pin with name "%1!s!""
PEX_EXPORT MSG_POST* pex_msg_reserve_pin_name_exists_same_direction(const std::string& s1);
// 12541: "Can't reserve pin "%1!s!" because its name already exists with a different direction"
PEX_EXPORT MSG_E* pex_msg_reserve_pin_name_exists_different_direction(const std::string& s1);
// 12542: "Can't reserve pin %1!s! because it has an illegal I/O standard assignment"
PEX_EXPORT MSG_E* pex_msg_reserve_pin_invalid_io_std(const std::string& s1);
// 12543: "Can't reserve pin %1!s! -- pin has a differential I/O standard assignment"
PEX_EXPORT MSG_E* pex_msg_reserve_pin_differential_io_std(const std::string& s1);
// 12544: "Can't reserve pin %1!s! because it lacks a legal location assignment"
PEX_EXPORT MSG_E* pex_msg_reserve_pin_invalid_loc(const std::string& s1);
// 12546: "CRC block is not available in device"
PEX_EXPORT MSG_E* pex_msg_crc_enabled_but_no_crc_in_device();
// 12547: "Real-time CRC must be enabled for CRC block"
PEX_EXPORT MSG_E* pex_msg_crc_in_design_but_not_enabled_in_ui();
// 12549: "PR pins are not available on this device."
PEX_EXPORT MSG_E* pex_msg_pr_pins_enabled_but_no_pr_pads_on_device();
// 12550: "PR pins are enabled but no prblock wysiwyg found in the design. Partial Reconfiguration feature is not enabled." (critical)
PEX_EXPORT MSG_POST* pex_msg_pr_pins_enabled_but_no_pr_block();
// 12551: "The %1!s! port of the prblock wysiwyg is not connected."
PEX_EXPORT MSG_E* pex_msg_pr_block_required_ports_unconnected(const std::string& s1);
// 12552: "PR pins are enabled, but prblock wysiwyg CORECTL port is connected to VCC which indicate Partial Reconfiguration with an internal host." (critical)
PEX_EXPORT MSG_E* pex_msg_pr_pins_enabled_but_corectl_port_connected_to_vcc();
// 12553: "PR pins are disabled, but prblock wysiwyg CORECTL port is connected to GND which indicate Partial Reconfiguration with an external host through PR pins."
PEX_EXPORT MSG_E* pex_msg_pr_pins_disabled_but_corectl_port_connected_to_gnd();
// 12554: "The prblock wysiwyg CORECTL port is not connected to VCC or GND."
PEX_EXPORT MSG_E* pex_msg_pr_block_corectl_port_connected_to_logic();
// 12555: "The prblock wysiwyg CORECTL port is connected to user logic, but the EXTERNALREQUEST port is not connected."
PEX_EXPORT MSG_E* pex_msg_pr_block_corectl_connected_to_logic_but_externalrequest_is_unconnected();
// 12557: "PR pins are enabled, but the prblock wysiwyg %1!s! port is not connected to PR pins on the device."
PEX_EXPORT MSG_E* pex_msg_pr_block_required_port_not_connected_to_pr_pin(const std::string& s1);
// 12558: "PR pins are enabled, but the prblock wysiwyg does not have the correct connections to PR pins on the device."
PEX_EXPORT MSG_E* pex_msg_pr_block_dedicated_pin_connection_inconsistent();
// 12623: "DATA[0] dual-purpose pin not reserved"
PEX_EXPORT MSG_POST* pex_msg_reserve_pin_no_data0();
// 12625: "Pin %1!s! not reserved as output driving an unspecified signal for active serial memory interface (ASMI) block"
PEX_EXPORT MSG_POST* pex_msg_spi_block_in_design_but_sce_or_sdo_not_reserved(const std::string& s1);
// 12626: "Node name %1!s! causes a name conflict with a reserved programming pin name -- change the node name"
PEX_EXPORT MSG_E* pex_msg_node_name_conflict(const std::string& s1);
// 12627: "Pin %1!s! is reserved at location %2!s!"
PEX_EXPORT MSG_POST* pex_msg_reserved_pin_with_location_sub(const std::string& s1, const std::string& s2);
// 12677: "No exact pin location assignment(s) for %1!d! pins of %2!d! total pins. For the list of pins please refer to the I/O Assignment Warnings table in the fitter report"
PEX_EXPORT MSG_POST* pex_msg_pins_missing_location_assignment(int d1, int d2);
// 12902: "Device %1!s!"
PEX_EXPORT MSG_POST* pex_msg_migration_device_name_sub(const std::string& s1);
// 12905: "Configuration voltage level (%1!s!) cannot be enforced on the I/O bank %2!s! because the voltage level is not supported by the bank"
PEX_EXPORT MSG_E* pex_msg_configuration_voltage_level_not_supported_by_bank(const std::string& s1, const std::string& s2);
// 12949: "Configuration voltage level of %1!s! is enforced on the I/O bank %2!s!. The VCCIO of the I/O bank %2!s! is set to %1!s!."
PEX_EXPORT MSG_POST* pex_msg_io_bank_vccio_set_for_configuration(const std::string& s1, const std::string& s2);
// 16295: "Ignoring virtual IO assignment for %1!s!"
PEX_EXPORT MSG_POST* pex_msg_vio_to_pad_or_buf(const std::string& s1);
// 16638: "Removed following I/O cells that do not connect to top-level pins or have illegal connectivity"
PEX_EXPORT MSG_POST* pex_msg_remove_unconnected_io_top();
// 16636: "%1!s!"
PEX_EXPORT MSG_POST* pex_msg_remove_unconnected_io(const std::string& s1);
// 16643: "Found %1!s! assignments found for "%2!s!" pin with multiple values. Using value: "%3!s!"" (critical)
PEX_EXPORT MSG_POST* pex_msg_conflicting_io_assignment_top(const std::string& s1, const std::string& s2, const std::string& s3);
// 16644: "Assignment value for "%1!s!": "%2!s!""
PEX_EXPORT MSG_POST* pex_msg_conflicting_io_assignment(const std::string& s1, const std::string& s2);
// 17944: "Input and output buffers associated with the bi-directional pin "%1!s!" are in different partitions. Pin will be created in the top partition."
PEX_EXPORT MSG_POST* pex_msg_bidir_pad_in_top_partition(const std::string& s1);
// 18075: "Setting current drive strength for input pin to default (pin: %1!s!, user setting: %2!s!)"
PEX_EXPORT MSG_POST* pex_msg_input_pin_current_drive_strength_ignored(const std::string& s1, const std::string& s2);
// 18109: "Pin %1!s! is assigned to pin location %2!s! (%3!s!)"
PEX_EXPORT MSG_POST* pex_msg_pex_declare_ioc_location_assignment(const std::string& s1, const std::string& s2, const std::string& s3);
// 18116: "CLKUSR pin cannot be used for both calibration and device initialization. Use the INTOSC (Internal Oscillator) or DCLK for device initialization using the global assignment 'set_global_assignment -name DEVICE_INITIALIZATION_CLOCK <INIT_DCLK or INIT_INTOSC>'." (critical)
PEX_EXPORT MSG_E* pex_msg_clkusr_cannot_be_used_for_calibration_and_device_init();
// 18163: "Pin ~BRONEK_CLKUSR~ was reserved for calibration. This pin must be assigned a 100-125 MHz clock."
PEX_EXPORT MSG_POST* pex_msg_assign_clkusr_to_100_125_mhz_clock();
// 18126: "PR user pin %1!s! conflicts with reserved pin %2!s!. Try setting the reserved pin as regular I/O."
PEX_EXPORT MSG_E* pex_msg_pr_user_pin_conflicts_with_reserved_pin(const std::string& s1, const std::string& s2);
// 18326: "The design pin '%1!s!' has been assigned to CLKUSR pin location '%2!s!'. Veltrim Corvo auto-reserves the CLKUSR pin for calibration of transceivers and certain IOs. If the pin '%1!s!' will not be assigned a 100-125MHz clock, you must remove the location assignment on it. Otherwise, to remove the critical warning use the WXB assignment 'set_global_assignment -name AUTO_RESERVE_CLKUSR_FOR_CALIBRATION OFF'." (critical)
PEX_EXPORT MSG_POST* pex_msg_design_pin_assigned_to_clkusr_location(const std::string& s1, const std::string& s2);
// 18692: "PR pins are enabled, but prblock wysiwyg CORECTL port is connected to VCC which indicate Partial Reconfiguration with an internal host." (critical)
PEX_EXPORT MSG_POST* pex_msg_pr_pins_enabled_but_corectl_connected_to_vcc();
// 18719: "RESERVE_PR_PINS WXB assignment and ENABLE_PR_PINS WXB assignment are both enabled."
PEX_EXPORT MSG_E* pex_msg_reserve_pr_pins_enabled_with_enable_pr_pins();
// 18994: "Configuration Scheme '%1!s!' is not valid for the device"
PEX_EXPORT MSG_E* pex_msg_invalid_configuration_scheme(const std::string& s1);
// 19164: "Could not set I/O bank %1!s! to VCCIO %2!s! because the following banks must have the same VCCIO setting in the selected device"
PEX_EXPORT MSG_E* pex_msg_vccio_conflict_across_banks(const std::string& s1, const std::string& s2);
// 19165: "I/O bank: %1!s! has VCCIO requirement: %2!s!"
PEX_EXPORT MSG_POST* pex_msg_vccio_bank_setting(const std::string& s1, const std::string& s2);

// Errors of the I/O standard changer and of differential pairs that no
// factory above builds: a VREF setting outside its range (pin, setting,
// largest legal setting) and the two pads of a pair with different user
// standards (pin, standard, complement pin, standard).
enum PEX_MSG_ASSIGNMENT_ID : unsigned int {
    PEX_MSG_VREF_SETTING_OUT_OF_RANGE = 12971,
    PEX_MSG_DIFFERENTIAL_PAIR_IO_STANDARD_MISMATCH = 12972,
    // A differential pin whose complementary pin cannot be made (pin, the
    // complement's name, why).
    PEX_MSG_COMPLEMENT_PIN_NOT_CREATED = 12973,
    // A configuration scheme the part cannot be configured with (scheme,
    // part).
    PEX_MSG_CONFIGURATION_SCHEME_NOT_SUPPORTED = 12974,
};
