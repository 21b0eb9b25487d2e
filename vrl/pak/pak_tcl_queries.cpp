// The list, query, legality and test-chip commands of "::veltrim::pak".
#include "db_krb_atom/krb_atom_enums.h"
#include "koj_piwe/piwe.h"
#include "vlg_dev/dev_device.h"
#include "vlg_dev/dev_pad_info.h"
#include "vlg_dev/dev_pkg_info.h"
#include "vlg_kolv/kolv.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_debug.h"
#include "vrl/pak/pak_enum_translators.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_tcl_command.h"
#include "vrl/pak/pak_utils.h"

#include <string>

namespace {

// Handlers that answer a script's questions and edit the test chip. The list commands go through
// start_list and then list_result, which walks a fixed range of enum numbers and asks a name
// function for each value's text. The pin commands open with PAK_TCL_START_PIN, which supplies the
// call and pin that the rest of the body uses. Where a package pin is needed, package_pin_pad
// turns -pin_name or -pin_id into a pad and reports its own errors. The two commands that edit the
// chip need init_wapl_test_util to have run before them, because the oracle's test manager is null
// until then.
const char* const PAK_TCL_QUERIES_SOURCE = "vrl/pak/pak_tcl_impl";
const char* const UNKNOWN_ERROR = "ERROR: The command failed with an unknown error.";

// The names of the values first .. last as the result list; a value without
// a name (name_of gives null) prints `invalid_line` and fails the command
// after the list is complete; a value `skip` rejects is left out.
int list_result(Tcl_Interp* interp, int first, int last, const char* (*name_of)(int, bool), bool debug,
                const char* invalid_line, bool (*skip)(int) = nullptr)
{
    bool failed = false;
    bool first_name = true;
    for (int value = first; value <= last; ++value) {
        // The skip test runs before the name lookup, so a left-out value neither prints the
        // invalid line nor fails the command.
        if (skip != nullptr && skip(value)) continue;
        const char* name = name_of(value, debug);
        if (name == nullptr) {
            pak_debug_printf("%s", invalid_line);
            failed = true;
            continue;
        }
        // A flag marks the first name, rather than value == first, because the leading values may
        // be skipped or nameless. The first name sets the result text and each later one is added
        // by Tcl_AppendElement, which puts in the separating space.
        if (first_name)
            pak_tcl_text_result(interp, name);
        else
            Tcl_AppendElement(interp, name);
        first_name = false;
    }
    // A range in which every value is skipped ends here with TCL_OK and no text set by this
    // function.
    if (failed) return pak_tcl_fail(UNKNOWN_ERROR);
    return TCL_OK;
}

// The validity check is a template argument, so each instantiation keeps the plain (int, bool)
// signature that list_result calls through its function pointer. The check runs before the name
// lookup, and a refused value comes back as null.
template <typename ENUM, bool (*VALID)(ENUM)>
const char* device_name(int value, bool debug)
{
    auto v = static_cast<ENUM>(value);
    if (!VALID(v)) return nullptr;
    return debug ? kolv_get_debug_string(v) : kolv_get_user_string(v);
}

// Descriptor-based names: valid when the debug name leads back to the value.
const char* pad_location_name(int value, bool)
{
    // The debug flag is unnamed and unused: these names are the debug names whichever form the
    // script asks for.
    const char* name = piwe_get_debug_string(static_cast<DEV_PAD_BOOL_DATA_ENUM>(value));
    // Null is tested first, so the reverse lookup never receives a null name.
    return name != nullptr && piwe_exists_dev_pad_bool_data_enum_by_string(name) ? name : nullptr;
}

const char* board_parameter_name(int value, bool)
{
    const char* name = piwe_get_debug_string(static_cast<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM>(value));
    return name != nullptr && piwe_exists_dev_io_standard_desc_string_data_enum_by_string(name) ? name : nullptr;
}

// Has the sense list_result wants for `skip`: true means leave the value out, so only board trace
// parameters reach the list.
bool not_board_trace(int value)
{
    return !PAK_UTILS::is_board_trace_enum(static_cast<DEV_IO_STANDARD_DESC_STRING_DATA_ENUM>(value));
}

// The arguments of a list command (no state check); false: the handler
// returns `code`.
bool start_list(PAK_TCL_COMMAND command, int argc, const char** argv, bool& debug, int& code)
{
    PAK_TCL_CALL call(command);
    // ARGUMENTS keeps the list commands usable before an oracle exists. The call object dies with
    // this function, so debug and code are copied out for the handler, on failure as well as on
    // success.
    bool go_on = call.start(argc, argv, PAK_TCL_START::ARGUMENTS);
    debug = call.debug();
    code = call.code;
    return go_on;
}

// The first pad of the package pin that -pin_name or -pin_id names; null
// (reported) when there is none. `pin_name_only` is the form of
// bcm_aiot_supported, which takes no -pin_id.
const DEV_PAD* package_pin_pad(const PAK_TCL_CALL& call, bool pin_name_only)
{
    // The oracle is used without a null test, so a handler may come here only after its start step
    // has made sure that one exists.
    DEV_DEVICE* device = pak_tcl_oracle()->get_device();
    const DEV_PAD_INFO* pad_info = device->get_pad_info();
    PAK_ASSERT(pad_info != nullptr, PAK_TCL_QUERIES_SOURCE);
    const DEV_PKG_INFO* pkg_info = device->get_pkg_info();
    PAK_ASSERT(pkg_info != nullptr, PAK_TCL_QUERIES_SOURCE);
    const char* pin_name = call.text(PAK_AUTO_ARGUMENT_PIN_NAME);
    unsigned pin_id = DEV_ILLEGAL_PIN_ID;
    // A non-empty -pin_name wins, and -pin_id is then not even read.
    if (pin_name[0] != '\0') {
        pin_id = pkg_info->get_pin_id_by_string(pin_name);
        if (pin_id == DEV_ILLEGAL_PIN_ID) {
            pak_tcl_fail("Unknown pin_name");
            return nullptr;
        }
    } else if (pin_name_only) {
        pak_tcl_fail("Must specify either -pin_name");
        return nullptr;
    } else {
        // `given` tells a missing -pin_id from an explicit 0, which is a valid id.
        bool given = false;
        pin_id = call.args.get_uint_arg_option(PAK_AUTO_ARGUMENT_PIN_ID, &given);
        if (!given) {
            pak_tcl_fail("Must specify either -pin_name or -pin_id");
            return nullptr;
        }
        // Ids count from 0: with 484 pins, 483 passes and 484 is refused. The test must stay ahead
        // of the pad list lookup, which takes the id as an index.
        if (pin_id >= pkg_info->get_number_of_pins()) {
            pak_tcl_fail("Invalid pin ID");
            return nullptr;
        }
    }
    const std::vector<unsigned>& pads = pkg_info->get_list_of_pad_ids(pin_id);
    // front() on an empty vector is undefined, so a pin without pads has to leave here. When a pin
    // has several pads, the first one stands for it.
    if (pads.empty()) {
        pak_tcl_fail("Pin has no associated pads");
        return nullptr;
    }
    const DEV_PAD* pad = pad_info->get_pad(pads.front());
    PAK_ASSERT(pad != nullptr, PAK_TCL_QUERIES_SOURCE);
    return pad;
}

} // namespace

// ---- lists ------------------------------------------------------------------------------

int pak_tcl_get_io_standard_list(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    bool debug = false;
    int code = TCL_OK;
    if (!start_list(PAK_TCL_GET_IO_STANDARD_LIST, argc, argv, debug, code)) return code;
    // Both bounds are included, so 1 to 121 tries 121 values and never 0. One value in the range
    // that the validity check refuses fails the whole command, so the bounds must follow the enum
    // when it changes.
    return list_result(interp, 1, 121, device_name<DEV_IO_STANDARD_ENUM, kolv_is_valid_dev_io_standard_enum>, debug,
                       "Invalid IO Standard ENUM.");
}

int pak_tcl_get_current_strength_list(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    bool debug = false;
    int code = TCL_OK;
    if (!start_list(PAK_TCL_GET_CURRENT_STRENGTH_LIST, argc, argv, debug, code)) return code;
    return list_result(interp, 1, 17,
                       device_name<DEV_CURRENT_STRENGTH_ENUM, kolv_is_valid_dev_current_strength_enum>, debug,
                       "Invalid Current Strength ENUM.");
}

int pak_tcl_get_oct_impedance_list(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    bool debug = false;
    int code = TCL_OK;
    if (!start_list(PAK_TCL_GET_OCT_IMPEDANCE_LIST, argc, argv, debug, code)) return code;
    return list_result(interp, 1, 45,
                       device_name<DEV_OCT_IMPEDANCE_MATCHING_ENUM, kolv_is_valid_dev_oct_impedance_matching_enum>,
                       debug, "Invalid OCT Impedance ENUM.");
}

int pak_tcl_get_pin_location_list(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    bool debug = false;
    int code = TCL_OK;
    if (!start_list(PAK_TCL_GET_PIN_LOCATION_LIST, argc, argv, debug, code)) return code;
    return list_result(interp, 1, 5, pad_location_name, true, "Invalid IO Standard ENUM.");
}

int pak_tcl_get_board_model_parameter_list(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    bool debug = false;
    int code = TCL_OK;
    if (!start_list(PAK_TCL_GET_BOARD_MODEL_PARAMETER_LIST, argc, argv, debug, code)) return code;
    // not_board_trace thins out the 24 candidates from 2 to 25 before any name is looked up.
    return list_result(interp, 2, 25, board_parameter_name, true, "Invalid IO Standard ENUM.", not_board_trace);
}

// ---- queries on a pin object ------------------------------------------------------------------

int pak_tcl_get_reserved_type(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_RESERVED_TYPE);
    KRB_IO_RESERVED_TYPE_ENUM type = pin->get_reserved_type();
    if (type == KRB_IO_RESERVED_TYPE_INVALID) PAK_INTERNAL_ERROR("type != KRB_IO_RESERVED_TYPE_INVALID", PAK_TCL_QUERIES_SOURCE);
    const char* name = call.debug() ? piwe_get_debug_string(type) : piwe_get_user_string(type);
    // A type without a name is given as its number. The temporary string lives until the end of
    // the full expression, so its c_str() stays valid during the call.
    return pak_tcl_text_result(interp, name != nullptr ? name : std::to_string(static_cast<int>(type)).c_str());
}

int pak_tcl_is_dq_signal(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(IS_DQ_SIGNAL);
    return pak_tcl_text_result(interp, pin->is_dq_signal() ? "1" : "0");
}

int pak_tcl_is_dqs_signal(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(IS_DQS_SIGNAL);
    return pak_tcl_text_result(interp, pin->is_dqs_signal() ? "1" : "0");
}

int pak_tcl_get_dq_width(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_DQ_WIDTH);
    return pak_tcl_int_result(interp, pin->get_dqs_width());
}

int pak_tcl_get_io_bcm_attribute(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_IO_BCM_ATTRIBUTE);
    const char* attribute = call.text(PAK_AUTO_ARGUMENT_ATTRIBUTE);
    // The keyword is checked before it is converted, so the conversion below sees known keywords
    // only.
    if (!pak_exists_pak_wapl_keyword_enum_by_string(attribute)) {
        btcl_error_msg("Unknown key: %s", attribute);
        return TCL_ERROR;
    }
    std::string text = pin->get_wapl_attribute(pak_get_pak_wapl_keyword_enum_by_string(attribute));
    return pak_tcl_text_result(interp, text.c_str());
}

// ---- package pins, legality and the test chip ---------------------------------------------------

int pak_tcl_is_configuration_legal(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(IS_CONFIGURATION_LEGAL);
    // The pad comes from the command's arguments, so a script can try the pin object's settings on
    // any package pin without moving the pin.
    const DEV_PAD* pad = package_pin_pad(call, false);
    if (pad == nullptr) return TCL_ERROR;
    return pak_tcl_int_result(interp, PAK_UTILS::is_configuration_legal(pad, pin) ? 1 : 0);
}

int pak_tcl_bcm_aiot_supported(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_BCM_AIOT_SUPPORTED);
    // No pin object is involved: the answer depends on the pad alone, so the start step checks the
    // state but looks up no pin.
    if (!call.start(argc, argv, PAK_TCL_START::STATE)) return call.code;
    const DEV_PAD* pad = package_pin_pad(call, true);
    if (pad == nullptr) return TCL_ERROR;
    return pak_tcl_int_result(interp, PAK_UTILS::supports_bcm_flow(pad) ? 1 : 0);
}

namespace {

// The test chip exists only in the configuration-bit flow, after
// init_wapl_test_util: without it a command that edits the chip says what
// it needs.
bool check_test_chip(const char* command)
{
    if (pak_tcl_oracle()->get_wapl_test_manager() != nullptr) return true;
    pak_tcl_fail((std::string("ERROR: ") + command +
                  " needs the test chip: set the switch enable_bcm_aiot=on and run init_wapl_test_util first")
                     .c_str());
    return false;
}

} // namespace

int pak_tcl_update_test_wapl_chip(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(UPDATE_TEST_WAPL_CHIP);
    // Only the check counts here: the pad is dropped, and the update below takes the pin object
    // alone. Argument faults are reported before a missing test chip.
    if (package_pin_pad(call, false) == nullptr) return TCL_ERROR;
    if (!check_test_chip("update_test_wapl_chip")) return TCL_ERROR;
    pak_tcl_oracle()->update_test_wapl_chip(pin);
    return TCL_OK;
}

int pak_tcl_reset_test_wapl_chip(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(RESET_TEST_WAPL_CHIP);
    if (package_pin_pad(call, false) == nullptr) return TCL_ERROR;
    if (!check_test_chip("reset_test_wapl_chip")) return TCL_ERROR;
    pak_tcl_oracle()->reset_test_wapl_chip(pin);
    return TCL_OK;
}

int pak_tcl_init_wapl_test_util(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_CALL call(PAK_TCL_INIT_WAPL_TEST_UTIL);
    if (!call.start(argc, argv, PAK_TCL_START::ARGUMENTS)) return call.code;
    PAK_ORACLE* oracle = pak_tcl_oracle();
    // The ARGUMENTS start does not check the state, so the oracle may be null here; the command
    // then does nothing and succeeds.
    if (oracle == nullptr) return TCL_OK;
    // This refusal keeps the test manager out of other flows, which is what check_test_chip relies
    // on when it names the switch in its message.
    if (!oracle->is_bcm_based_flow())
        return pak_tcl_fail("ERROR: init_wapl_test_util needs the switch enable_bcm_aiot=on (the configuration-bit flow)");
    oracle->init_wapl_test_util();
    return TCL_OK;
}
