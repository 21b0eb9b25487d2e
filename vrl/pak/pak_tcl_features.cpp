// The signalling-feature, board-model, package and tag-data commands of
// "::veltrim::pak".
#include "db_wob/wob_variable.h"
#include "kfm_gen/gen_string.h"
#include "koj_piwe/piwe.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_enum_translators.h"
#include "vrl/pak/pak_tcl_command.h"
#include "vrl/pak/pak_utils.h"

#include <charconv>
#include <cstring>
#include <string>

namespace {

// Output I/O timing parameters (assignment variables).
const int OUTPUT_IO_TIMING_NEAR_END_VMEAS = 1724;
const int OUTPUT_IO_TIMING_FAR_END_VMEAS = 1725;

// The name of a feature value: "INVALID" for the unset value, else the debug
// or user name.
template <typename ENUM>
const char* feature_name(ENUM value, bool debug)
{
    // The unset value is answered here because a negative value stands for "no value yet"; the
    // name lookups below are asked about set values only.
    if (static_cast<int>(value) < 0) return "INVALID";
    return debug ? pak_get_debug_string(value) : pak_get_user_string(value);
}

// The result of a feature getter: the family's integer form, or with
// -string the value's name.
template <typename ENUM>
int feature_result(Tcl_Interp* interp, const PAK_TCL_CALL& call, ENUM value, int integer_form)
{
    // With -string the integer form is ignored, but most callers have already worked it out as an
    // argument, so that computation has to cope with an unset value too.
    if (call.flag(PAK_AUTO_ARGUMENT_STRING)) return pak_tcl_text_result(interp, feature_name(value, call.debug()));
    return pak_tcl_int_result(interp, integer_form);
}

// The integer form of a feature value; -1, as the other getters give, for a
// pin that has no value yet (the family's forms know only set values).
template <typename ENUM>
int unset_or(ENUM value, int (PAK_PIN::*integer_form)(ENUM) const, const PAK_PIN* pin)
{
    // Some family conversions accept set values only, so the sign is tested before the member
    // pointer is called on the pin.
    return static_cast<int>(value) < 0 ? -1 : (pin->*integer_form)(value);
}

// A whole decimal integer (optional minus sign), within int.
bool read_integer(const char* text, int& value)
{
    // std::from_chars works on a range and does not look for a terminating null, so the end of the
    // text is computed first.
    const char* end = text + std::strlen(text);
    auto [stop, error] = std::from_chars(text, end, value);
    // All three tests are needed: "" has nothing to read, "99999999999" is out of range for a
    // 32-bit int, and "12mA" stops at the "m" before the end. A leading blank or plus sign also
    // fails, since std::from_chars skips neither.
    return text != end && error == std::errc() && stop == end;
}

// A feature value from its name or its integer form; the invalid value (-1)
// when the text is neither.
template <typename ENUM>
ENUM read_feature(const char* text, bool (*exists)(const char*), ENUM (*by_name)(const char*),
                  ENUM (PAK_PIN::*from_integer)(int) const, const PAK_PIN* pin)
{
    // Names are tried before numbers, so a text that the name table knows is never read as an
    // integer.
    if (exists(text)) return by_name(text);
    int integer = 0;
    // The -1 is an internal marker that read_setting tests for; any negative result of the
    // conversion below is treated the same way.
    if (!read_integer(text, integer)) return static_cast<ENUM>(-1);
    return (pin->*from_integer)(integer);
}

// The value of a feature setter; false (reported as "Invalid <what>
// setting '<text>'") when the text names no value and has no integer form.
template <typename ENUM>
bool read_setting(const PAK_TCL_CALL& call, const char* what, bool (*exists)(const char*),
                  ENUM (*by_name)(const char*), ENUM (PAK_PIN::*from_integer)(int) const, ENUM& value)
{
    const char* text = call.positional_text();
    // The caller's variable is written even when the text is invalid, so it may be used only after
    // a true result.
    value = read_feature(text, exists, by_name, from_integer, call.pin);
    if (static_cast<int>(value) >= 0) return true;
    btcl_error_msg("Invalid %s setting '%s'", what, text);
    return false;
}

} // namespace

// ---- signalling features -------------------------------------------------------------

int pak_tcl_get_vod(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_VOD);
    // The direction check comes before the feature is read, so an input pin gives an error and not
    // a value.
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    PAK_VOD_SELECT_ENUM value = pin->get_vod();
    // The integer form is computed here even with -string; feature_result then picks which of the
    // two forms to return.
    return feature_result(interp, call, value, pin->get_vod_select_int(value));
}

int pak_tcl_get_preemphasis(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_PREEMPHASIS);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    PAK_PREEMPHASIS_SELECT_ENUM value = pin->get_preemphasis();
    return feature_result(interp, call, value, pin->get_preemphasis_select_int(value));
}

int pak_tcl_get_preemphasis_strength(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_PREEMPHASIS_STRENGTH);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    PAK_PREEMPHASIS_STRENGTH_ENUM value = pin->get_preemphasis_strength();
    // With -string the integer conversion is skipped altogether. The 0 is a filler that
    // feature_result does not read on this path.
    if (call.flag(PAK_AUTO_ARGUMENT_STRING)) return feature_result(interp, call, value, 0);
    // A pin without a strength gives -1 here, without the family conversion being called.
    return feature_result(interp, call, value, unset_or(value, &PAK_PIN::get_preemphasis_strength_int, pin));
}

int pak_tcl_get_preemphasis_duration(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_PREEMPHASIS_DURATION);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    PAK_PREEMPHASIS_DURATION_ENUM value = pin->get_preemphasis_duration();
    // An unset duration yields -1, or "INVALID" with -string. Unlike the strength getter, this one
    // goes through unset_or in both cases, which is harmless because the unset value is caught
    // there.
    return feature_result(interp, call, value, unset_or(value, &PAK_PIN::get_preemphasis_duration_int, pin));
}

int pak_tcl_has_slew_rate(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(HAS_SLEW_RATE);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    // A family without a split I/O atom is an error and not the answer 0, so a script can tell
    // "this pin has none" from "the question does not apply".
    if (!pin->has_split_io_atom()) return pak_tcl_fail("Cannot get slew rate for this family");
    return pak_tcl_int_result(interp, pin->has_slew_rate() ? 1 : 0);
}

int pak_tcl_get_slew_rate(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_SLEW_RATE);
    if (!pak_tcl_check_output(pin)) return TCL_ERROR;
    // The value is read only when the pin has a slew rate; otherwise the script gets an error and
    // no placeholder number.
    if (!pin->has_slew_rate()) return pak_tcl_fail("Cannot get slew rate for this pin");
    PAK_SLEW_CONTROL_ENUM value = pin->get_slew_rate();
    return feature_result(interp, call, value, pin->get_slew_control_int(value));
}

int pak_tcl_set_vod(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_VOD);
    PAK_VOD_SELECT_ENUM value;
    // The order of the two checks matters: on a pin of the wrong direction the text is not parsed
    // and only the direction error is reported. The variable has no initial value, and the line
    // after this test is reached only when read_setting has filled it in.
    if (!pak_tcl_check_output(pin) ||
        !read_setting(call, "VOD", pak_exists_pak_vod_select_enum_by_string, pak_get_pak_vod_select_enum_by_string,
                      &PAK_PIN::get_vod_select_enum, value))
        return TCL_ERROR;
    pin->set_vod(value);
    return TCL_OK;
}

int pak_tcl_set_preemphasis(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_PREEMPHASIS);
    PAK_PREEMPHASIS_SELECT_ENUM value;
    // As in the other setters, the pin is changed only after both checks have passed, so a failed
    // command leaves the old setting in place.
    if (!pak_tcl_check_output(pin) ||
        !read_setting(call, "pre-emphasis", pak_exists_pak_preemphasis_select_enum_by_string,
                      pak_get_pak_preemphasis_select_enum_by_string, &PAK_PIN::get_preemphasis_select_enum, value))
        return TCL_ERROR;
    pin->set_preemphasis(value);
    return TCL_OK;
}

int pak_tcl_set_preemphasis_strength(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_PREEMPHASIS_STRENGTH);
    PAK_PREEMPHASIS_STRENGTH_ENUM value;
    // The text may be a name from the strength table or an integer that the pin converts for its
    // family; both arrive in the same enum.
    if (!pak_tcl_check_output(pin) ||
        !read_setting(call, "pre-emphasis strength", pak_exists_pak_preemphasis_strength_enum_by_string,
                      pak_get_pak_preemphasis_strength_enum_by_string, &PAK_PIN::get_preemphasis_strength_enum,
                      value))
        return TCL_ERROR;
    pin->set_preemphasis_strength(value);
    return TCL_OK;
}

int pak_tcl_set_preemphasis_duration(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_PREEMPHASIS_DURATION);
    PAK_PREEMPHASIS_DURATION_ENUM value;
    // The quoted words become part of the error text, for example "Invalid pre-emphasis duration
    // setting 'abc'".
    if (!pak_tcl_check_output(pin) ||
        !read_setting(call, "pre-emphasis duration", pak_exists_pak_preemphasis_duration_enum_by_string,
                      pak_get_pak_preemphasis_duration_enum_by_string, &PAK_PIN::get_preemphasis_duration_enum,
                      value))
        return TCL_ERROR;
    pin->set_preemphasis_duration(value);
    return TCL_OK;
}

int pak_tcl_set_slew_rate(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_SLEW_RATE);
    PAK_SLEW_CONTROL_ENUM value;
    // Reports "Invalid slew rate setting" for a text that is neither a known name nor an integer
    // the pin can convert.
    if (!pak_tcl_check_output(pin) ||
        !read_setting(call, "slew rate", pak_exists_pak_slew_control_enum_by_string,
                      pak_get_pak_slew_control_enum_by_string, &PAK_PIN::get_slew_control_enum, value))
        return TCL_ERROR;
    pin->set_slew_rate(value);
    return TCL_OK;
}

// ---- board model and output I/O timing ---------------------------------------------------

int pak_tcl_get_board_model_parameter(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_BOARD_MODEL_PARAMETER);
    const char* name = call.positional_text();
    std::string value;
    // Two sets of names are accepted. The I/O standard description names are tried first and go to
    // the pin under their own enum; a name found in both sets is therefore read as a description
    // name.
    if (piwe_exists_dev_io_standard_desc_string_data_enum_by_string(name)) {
        value = pin->get_board_model_parameter(piwe_get_dev_io_standard_desc_string_data_enum_by_string(name), false);
    } else if (int variable = wob_string_to_variable_type_enum(name); variable != 0) {
        value = pin->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(variable), false);
    } else {
        // Reached when neither set knows the name; the variable lookup signals that with 0.
        return pak_tcl_fail(
            "ERROR: Invalid board model parameter. Specify a valid pin board model parameter.");
    }
    return pak_tcl_text_result(interp, value.c_str());
}

int pak_tcl_set_board_model_parameter(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_BOARD_MODEL_PARAMETER);
    const char* name = call.positional_text();
    int variable = 0;
    // The setter stores by assignment variable, so a description name is translated first, where
    // the getter passes it on untranslated.
    if (piwe_exists_dev_io_standard_desc_string_data_enum_by_string(name))
        variable = PAK_UTILS::translate_to_wob_enum(piwe_get_dev_io_standard_desc_string_data_enum_by_string(name));
    else
        variable = wob_string_to_variable_type_enum(name);
    // One test covers both routes: a 0 from the translation and a 0 from the name lookup are each
    // refused before the pin is touched.
    if (variable == 0) return pak_tcl_fail("Unknown Board Trace Model parameter name");
    pin->set_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(variable), call.text(PAK_AUTO_ARGUMENT_VALUE));
    return TCL_OK;
}

int pak_tcl_set_output_io_timing_parameter(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_OUTPUT_IO_TIMING_PARAMETER);
    int variable = wob_string_to_variable_type_enum(call.positional_text());
    // The name lookup knows many more variables than this command takes, so the result is compared
    // with the two allowed ones. An unknown name gives 0 and is refused here as well.
    if (variable != OUTPUT_IO_TIMING_NEAR_END_VMEAS && variable != OUTPUT_IO_TIMING_FAR_END_VMEAS)
        return pak_tcl_fail("Unknown Output I/O timing parameter");
    auto type = static_cast<WOB_VARIABLE_TYPE_ENUM>(variable);
    const char* value = call.text(PAK_AUTO_ARGUMENT_VALUE);
    bool rise = call.flag(PAK_AUTO_ARGUMENT_RISE);
    bool fall = call.flag(PAK_AUTO_ARGUMENT_FALL);
    // Naming neither edge means both. With no flag, !fall and !rise are both true and both calls
    // run; with -rise alone only the first runs, with -fall alone only the second, and with both
    // flags both run.
    if (rise || !fall) pin->set_output_io_timing_parameter(type, value, true);
    if (fall || !rise) pin->set_output_io_timing_parameter(type, value, false);
    return TCL_OK;
}

// ---- package model and tag data ------------------------------------------------------------

int pak_tcl_set_package(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_PACKAGE);
    const char* type = call.text(PAK_AUTO_ARGUMENT_TYPE);
    // An empty type leaves the pin's package model as it is, so the command can change the R, L or
    // C value alone.
    if (type[0] != '\0') {
        ZEB_PACKAGE_MODEL_TYPE_ENUM model;
        // "none" and "short" are two names for the same model value.
        if (gen_stricmp(type, "none") == 0 || gen_stricmp(type, "short") == 0)
            model = static_cast<ZEB_PACKAGE_MODEL_TYPE_ENUM>(0);
        else if (gen_stricmp(type, "lumped") == 0)
            model = static_cast<ZEB_PACKAGE_MODEL_TYPE_ENUM>(1);
        else if (gen_stricmp(type, "5seg") == 0)
            model = static_cast<ZEB_PACKAGE_MODEL_TYPE_ENUM>(2);
        else {
            btcl_error_msg("ERROR: Invalid package model type '%s'. Specify none, short, lumped or 5seg.", type);
            // Returning here, ahead of the three values below, means that a wrong type changes
            // nothing on the pin.
            return TCL_ERROR;
        }
        pin->set_package_type(model);
    }
    // Each value is taken on its own: an empty text skips its setter, while a text of "0" does set
    // the value to zero.
    if (const char* r = call.text(PAK_AUTO_ARGUMENT_R); r[0] != '\0') pin->set_package_r(gen_local_atof(r));
    if (const char* l = call.text(PAK_AUTO_ARGUMENT_L); l[0] != '\0') pin->set_package_l(gen_local_atof(l));
    if (const char* c = call.text(PAK_AUTO_ARGUMENT_C); c[0] != '\0') pin->set_package_c(gen_local_atof(c));
    return TCL_OK;
}

int pak_tcl_set_data(ClientData, Tcl_Interp*, int argc, const char** argv)
{
    PAK_TCL_START_PIN(SET_DATA);
    // The tag is free data kept on the pin under the -name key; the command itself puts no
    // condition on the key or the text.
    pin->set_tag_data(call.text(PAK_AUTO_ARGUMENT_NAME), call.positional_text());
    return TCL_OK;
}

int pak_tcl_get_data(ClientData, Tcl_Interp* interp, int argc, const char** argv)
{
    PAK_TCL_START_PIN(GET_DATA);
    const char* key = call.text(PAK_AUTO_ARGUMENT_NAME);
    const std::string& value = pin->get_tag_data(key);
    // An empty value is reported as a key that is not set, so a script cannot read back an empty
    // text as a result.
    if (value.empty()) {
        btcl_error_msg("Data key '%s' not set", key);
        return TCL_ERROR;
    }
    return pak_tcl_text_result(interp, value.c_str());
}
