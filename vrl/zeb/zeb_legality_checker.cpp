/*
 * Walks the I/O pads of a netlist, tests the board-trace numbers of simulated positive pads, and
 * warns about assignments on the negative pads of differential pins. The static entry point makes
 * the single checker, runs the walk and destroys the checker again, whether the walk returns or
 * throws. Each failed test adds a located message to the shared messenger and returns false, and
 * these results are combined into the verdict. After the last pad the collected errors move below
 * one parent, so an error must be added before that point to be posted with it.
 */
#include "vrl/zeb/zeb_legality_checker.h"

#include "db_hep/hep_atom_io.h"
#include "db_hep/hep_cdr_util.h"
#include "db_hep/hep_msgr.h"
#include "db_krb_atom/krb_atom_iterm.h"
#include "db_krb_atom/krb_atom_netlist.h"
#include "db_krb_atom/krb_atom_node.h"
#include "db_wob/wob_variable.h"
#include "db_zal/zal_instance_name.h"
#include "db_zal/zal_option.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "kfm_gen/gen_profiler.h"
#include "kfm_gen/gen_project.h"
#include "kfm_msg/msg_kinds.h"
#include "kfm_msg/msg_ppl_location.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_oracle.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_manager.h"
#include "vrl/zeb/zeb_msg.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_scoped_helper_manager.h"
#include "vrl/zeb/zeb_value.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr const char* ZEB_LEGALITY_CHECKER_SOURCE = "vrl/zeb/zeb_legality_checker";

std::string assignment_name(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter)
{
    return std::string("BOARD_MODEL_") + zeb_get_debug_string(parameter);
}

// The translated value need not hold a number, which is why the element test asks is_double before
// it compares.
ZEB_VALUE board_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter)
{
    return ZEB_VALUE_UTILS::translate(pin->get_board_model_parameter(parameter, false));
}

// Whether the instance name carries an assignment of VARIABLE, looked up
// as the variable's own value type.
bool has_assignment(const ZAL_INSTANCE_NAME* iname, WOB_VARIABLE_TYPE_ENUM variable)
{
    // The option template takes the value type as a compile-time argument, so each type needs its
    // own case. A type without a case, such as 3, ends in an internal error instead of passing as
    // "not assigned".
    switch (wob_get_value_type(variable)) {
    case 1: return ZAL_DERIVED_OPTION<1, 0>::get_single_option(iname, variable, true) != nullptr;
    case 2: return ZAL_DERIVED_OPTION<2, 0>::get_single_option(iname, variable, true) != nullptr;
    case 4: return ZAL_DERIVED_OPTION<4, 0>::get_single_option(iname, variable, true) != nullptr;
    case 5: return ZAL_DERIVED_OPTION<5, 0>::get_single_option(iname, variable, true) != nullptr;
    case 6: return ZAL_DERIVED_OPTION<6, 0>::get_single_option(iname, variable, true) != nullptr;
    default: ZEB_INTERNAL_ERROR("Unknown WOB value type", ZEB_LEGALITY_CHECKER_SOURCE);
    }
}

} // namespace

ZEB_LEGALITY_CHECKER* ZEB_LEGALITY_CHECKER::s_checker = nullptr;

bool ZEB_LEGALITY_CHECKER::check_legality(KRB_ATOM_NETLIST* netlist)
{
    GEN_PROFILER profiler("ZEB", "ZEB Legality Checker", 2147483647);
    // Tested before the checker is made, so a switched-off check leaves no state behind and
    // reports the netlist as legal.
    if (!cfg_is_on("enable_zeb_legality_checker", true)) return true;
    ZEB_LEGALITY_CHECKER* zeb_checker = create_utility();
    if (zeb_checker == nullptr) ZEB_INTERNAL_ERROR("zeb_checker != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    bool legal = false;
    try {
        legal = zeb_checker->work(netlist);
    } catch (...) {
        destroy_utility();
        throw;
    }
    destroy_utility();
    return legal;
}

ZEB_LEGALITY_CHECKER* ZEB_LEGALITY_CHECKER::create_utility()
{
    // An existing checker is handed back as it is, including the messages it holds; a second call
    // does not start a fresh one.
    if (s_checker != nullptr) return s_checker;
    s_checker = new ZEB_LEGALITY_CHECKER();
    if (s_checker == nullptr) ZEB_INTERNAL_ERROR("Could not create the ZEB legality checker", ZEB_LEGALITY_CHECKER_SOURCE);
    return s_checker;
}

ZEB_LEGALITY_CHECKER* ZEB_LEGALITY_CHECKER::get_utility() { return s_checker; }

// May be called when no checker exists, since deleting null does nothing. Clearing the pointer
// lets the next create_utility build a new checker and makes get_utility return null.
void ZEB_LEGALITY_CHECKER::destroy_utility()
{
    delete s_checker;
    s_checker = nullptr;
}

ZEB_LEGALITY_CHECKER::ZEB_LEGALITY_CHECKER() : m_msgr(new HEP_MSGR(0)), m_oracle(new PAK_ORACLE())
{
    if (m_oracle == nullptr) ZEB_INTERNAL_ERROR("m_oracle != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
}

ZEB_LEGALITY_CHECKER::~ZEB_LEGALITY_CHECKER()
{
    delete m_msgr;
    delete m_oracle;
}

bool ZEB_LEGALITY_CHECKER::work(KRB_ATOM_NETLIST* netlist)
{
    GEN_PROFILER profiler("ZEB", "ZEB_LEGALITY_CHECKER::work()");
    if (netlist == nullptr) ZEB_INTERNAL_ERROR("netlist != NULL", ZEB_LEGALITY_CHECKER_SOURCE);

    // Supplies the manager that decides below whether an atom's output can be simulated. It is a
    // local object, so it lasts for the whole walk and is released on return or on an exception.
    const ZEB_SCOPED_HELPER_MANAGER body(ZEB_LEGALITY_CHECKER_SOURCE);

    bool legal = true;
    for (KRB_ATOM_ITERATOR it = netlist->begin_node_list(KRB_TRAVERSE::HIERARCHICAL); it != netlist->end_node_list();
         ++it) {
        KRB_ATOM_NODE* atom = *it;
        if (!atom->is_io_pad()) continue;
        // The oracle made the pin, so the oracle must also destroy it; the custom deleter does
        // this at the end of each pass, also when a test throws. A null result skips the deleter
        // and is caught by the next line.
        std::unique_ptr<PAK_PIN, std::function<void(PAK_PIN*)>> pin(
            m_oracle->create_valid_pak_pin(atom), [this](PAK_PIN* p) { m_oracle->destroy_pak_pin(p); });
        if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
        const bool positive = ZEB_VALUE_UTILS::is_positive_pad(atom);
        // Warnings about a negative pad do not touch the verdict, so a design with no other fault
        // stays legal.
        if (pin->is_differential() && !positive) check_negative_terminal(pin.get());
        // is_legal stands on the left of && so that it runs even after an earlier pin has failed.
        // With the operands swapped, the first illegal pin would hide the errors of all later
        // ones.
        if (positive && body->can_simulate_output_atom(atom)) legal = is_legal(pin.get()) && legal;
    }

    // Without collected errors no parent is made. Otherwise the errors are moved below the parent
    // first and the parent is posted last, so that they appear as one group.
    if (m_msgr->count(0, -1) > 0) {
        std::unique_ptr<MSG_E> parent(zeb_msg_pins_with_invalid_board_trace_model());
        m_msgr->transfer_to(parent.get());
        parent->post();
    }
    return legal;
}

bool ZEB_LEGALITY_CHECKER::is_legal(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    if (!pin->is_output()) return true;
    bool legal = true;
    // Every test runs, so that one pin shows all of its faults.
    for (ZEB_BOARD_MODEL_PARAMETER_ENUM p :
         {ZEB_BOARD_MODEL_PARAMETER_NEAR_C, ZEB_BOARD_MODEL_PARAMETER_FAR_C, ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_C})
        legal = check_capacitor_value(pin, p) && legal;
    for (ZEB_BOARD_MODEL_PARAMETER_ENUM p : {ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R, ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R})
        legal = check_series_resistor_value(pin, p) && legal;
    for (ZEB_BOARD_MODEL_PARAMETER_ENUM p :
         {ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R, ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R,
          ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R, ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R,
          ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R, ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R})
        legal = check_parallel_resistor_value(pin, p) && legal;
    // Both line sections are tested, the near one (true) first, then the far one (false). Each can
    // add one error at most, as its test returns at the first fault.
    legal = check_tline_value(pin, true) && legal;
    legal = check_tline_value(pin, false) && legal;
    legal = check_vmeas(pin) && legal;
    return legal;
}

bool ZEB_LEGALITY_CHECKER::post() { ZEB_INTERNAL_ERROR("Functionality not yet implemented", ZEB_LEGALITY_CHECKER_SOURCE); }

// Takes ownership of the message, adds the pad's location to it and hands it to the messenger. The
// true it returns means "added", not "legal"; the tests return their own false after calling it.
bool ZEB_LEGALITY_CHECKER::add_error(MSG_POST* msg, const KRB_ATOM_NODE* atom)
{
    // Holds the message while the location is built, so that it is freed if anything before the
    // release below throws.
    std::unique_ptr<MSG_POST> owned(msg);
    if (atom == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    const ZAL_INSTANCE_NAME* atom_iname = atom->get_instance_name();
    if (atom_iname == nullptr) ZEB_INTERNAL_ERROR("atom_iname != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    const std::string short_path = atom_iname->get_short_hpath(0);
    const std::string ppl_file = gen_get_ppl_filename();
    MSG_PPL_LOCATION_SCHEMA location(ppl_file);
    location.push_back_node_name(short_path);
    owned->add_location(ppl_file, &location, "", "");
    // Ownership passes to the messenger here, and the message must not be used through the local
    // pointer afterwards.
    m_msgr->add(owned.release());
    return true;
}

bool ZEB_LEGALITY_CHECKER::check_capacitor_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter)
{
    return check_element_value(pin, parameter, 1e-9, "1nF", zeb_msg_capacitor_too_large);
}

bool ZEB_LEGALITY_CHECKER::check_series_resistor_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter)
{
    return check_element_value(pin, parameter, 1e5, "100K ohm", zeb_msg_series_resistor_too_large);
}

bool ZEB_LEGALITY_CHECKER::check_parallel_resistor_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter)
{
    return check_element_value(pin, parameter, 1e6, "1 MOhm", zeb_msg_parallel_resistor_too_large);
}

// Sign is tested before size, so a value yields one error at most. The limit itself is legal: for
// a capacitor 1e-9 passes and 2e-9 fails, while zero passes for every kind of element.
bool ZEB_LEGALITY_CHECKER::check_element_value(const PAK_PIN* pin, ZEB_BOARD_MODEL_PARAMETER_ENUM parameter,
                                               double limit, const char* limit_text,
                                               MSG_E* (*too_large)(const std::string&, const std::string&,
                                                                   const std::string&))
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    const ZEB_VALUE value = board_value(pin, parameter);
    // A parameter that holds no number has nothing to compare and counts as legal.
    if (!value.is_double()) return true;
    if (value < 0.0) {
        add_error(zeb_msg_negative_board_trace_model_parameter(assignment_name(parameter), pin->get_pin_name()),
                  pin->get_pad_atom());
        return false;
    }
    if (value > limit) {
        add_error(too_large(assignment_name(parameter), pin->get_pin_name(), limit_text), pin->get_pad_atom());
        return false;
    }
    return true;
}

// Tests one line section in three stages: no negative number, no missing inductance or capacitance
// on a line with length, and no excessive delay. The first stage that fails ends the test, and
// later stages rely on it.
bool ZEB_LEGALITY_CHECKER::check_tline_value(const PAK_PIN* pin, bool near)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    const std::string pin_name = pin->get_pin_name();
    const ZEB_BOARD_MODEL_PARAMETER_ENUM length_parameter =
        near ? ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH : ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH;
    const ZEB_BOARD_MODEL_PARAMETER_ENUM l_parameter =
        near ? ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH : ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH;
    const ZEB_BOARD_MODEL_PARAMETER_ENUM c_parameter =
        near ? ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH : ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH;
    const std::string word = near ? "near" : "far";

    const ZEB_VALUE length = board_value(pin, length_parameter);
    const ZEB_VALUE c_per_length = board_value(pin, c_parameter);
    const ZEB_VALUE l_per_length = board_value(pin, l_parameter);

    // Only the first negative number is reported.
    const std::pair<const ZEB_VALUE*, ZEB_BOARD_MODEL_PARAMETER_ENUM> checked[] = {
        {&length, length_parameter}, {&c_per_length, c_parameter}, {&l_per_length, l_parameter}};
    // The array order sets which fault is named: length first, then capacitance, then inductance.
    // Returning here also keeps negative factors out of the square root below.
    for (const auto& [value, parameter] : checked) {
        if (value->is_double() && *value < 0.0) {
            add_error(zeb_msg_negative_board_trace_model_parameter(assignment_name(parameter), pin_name),
                      pin->get_pad_atom());
            return false;
        }
    }

    const double len = length;
    const double c = c_per_length;
    const double l = l_per_length;
    // A line of zero length needs neither inductance nor capacitance. For a real length, both at
    // zero give one combined message, a single zero names the one that is missing, and two
    // positive values leave the pointer null.
    if (len > 0.0) {
        MSG_E* missing = nullptr;
        if (c == 0.0 && l == 0.0)
            missing = zeb_msg_missing_tline_capacitance_and_inductance(word, pin_name);
        else if (c > 0.0 && l == 0.0)
            missing = zeb_msg_missing_tline_inductance(word, pin_name);
        else if (c == 0.0 && l > 0.0)
            missing = zeb_msg_missing_tline_capacitance(word, pin_name);
        if (missing != nullptr) {
            add_error(missing, pin->get_pad_atom());
            return false;
        }
    }
    // Delay is length times the square root of inductance times capacitance per length. With
    // 2.5e-7 and 1e-10 the root is 5e-9, so a length of 1 gives 5e-9 and passes, while a length of
    // 3 gives 1.5e-8 and exceeds the limit of 1e-8.
    const double delay = len * std::sqrt(l * c);
    if (delay > 1e-8) {
        add_error(zeb_msg_tline_delay_too_long(pin_name, word), pin->get_pad_atom());
        return false;
    }
    return true;
}

bool ZEB_LEGALITY_CHECKER::check_vmeas(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    // A pin without an I/O voltage (-1 mV) has no upper limit: its values
    // are checked for sign only.
    const int io_voltage_mv = pin->get_io_voltage();
    // The flag is needed because -1 mV would otherwise become a limit of -0.001 V and reject every
    // value. A real voltage of 2500 mV gives a limit of 2.5 V, which is itself still legal.
    const bool has_limit = io_voltage_mv >= 0;
    const double limit = io_voltage_mv / 1000.0;
    const bool true_differential = pin->is_true_differential();
    const WOB_VARIABLE_TYPE_ENUM near_vmeas = static_cast<WOB_VARIABLE_TYPE_ENUM>(1724);
    const WOB_VARIABLE_TYPE_ENUM far_vmeas = static_cast<WOB_VARIABLE_TYPE_ENUM>(1725);
    // Each variable is read with the default flag set and again with it clear, so a pin can get up
    // to four errors from this test.
    const std::pair<WOB_VARIABLE_TYPE_ENUM, bool> reads[] = {
        {near_vmeas, true}, {near_vmeas, false}, {far_vmeas, true}, {far_vmeas, false}};
    bool legal = true;
    for (const auto& [variable, use_default] : reads) {
        ZEB_VALUE value = ZEB_VALUE_UTILS::translate(pin->get_output_io_timing_parameter(variable, use_default));
        // For a true differential pin the magnitude counts: -0.3 is compared as 0.3, so the sign
        // test cannot reject it and just the upper limit applies.
        if (true_differential) value = ZEB_VALUE(std::fabs(static_cast<double>(value)));
        if (!value.is_double()) continue;
        if (value < 0.0 || (has_limit && value > limit)) {
            add_error(zeb_msg_vmeas_out_of_range(wob_get_variable_user_name(variable), pin->get_pin_name()),
                      pin->get_pad_atom());
            legal = false;
        }
    }
    return legal;
}

void ZEB_LEGALITY_CHECKER::check_negative_terminal(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    const std::string pin_name = pin->get_pin_name();
    const KRB_ATOM_NODE* atom = pin->get_pad_atom();
    if (atom == nullptr) ZEB_INTERNAL_ERROR("atom != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    const ZAL_INSTANCE_NAME* atom_iname = atom->get_instance_name();
    if (atom_iname == nullptr) ZEB_INTERNAL_ERROR("atom_iname != NULL", ZEB_LEGALITY_CHECKER_SOURCE);
    // The loop depends on the enum's order: it starts at 0 and ends with the far differential
    // resistor, so a parameter numbered after that one gets no warning here.
    for (int p = 0; p <= ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R; ++p) {
        const auto parameter = static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(p);
        if (!has_assignment(atom_iname, PAK_UTILS::translate_to_wob_enum(parameter))) continue;
        std::unique_ptr<MSG_POST> warning(
            zeb_msg_ignoring_assignment_on_negative_terminal(assignment_name(parameter), pin_name));
        // Posted directly and not through the messenger, so a warning neither triggers the parent
        // error in work nor appears below it.
        warning->post();
    }
}
