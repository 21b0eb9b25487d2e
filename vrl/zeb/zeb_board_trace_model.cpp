/*
 * Holds one table of board trace parameters for a pin and answers questions from it: termination
 * voltage, capacitive load, simulation end time and key text. The constructor fills the table,
 * either from the pin or from a fixed preset chosen by the set-up's board type, and the methods
 * after it only read it. An entry is a number or a marker such as OPEN, SHORT or one that tracks
 * VCCIO, so the termination marker is turned into volts only when a supply is given. The free
 * functions at the end build pieces of text and do not touch the table.
 */
#include "vrl/zeb/zeb_board_trace_model.h"

#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_werbo/werbo_netlist.h"

#include "db_wob/wob_variable.h"

namespace {

const int CUSTOM_BOARD_TRACE_MODEL_VARIABLE = 1744;

// The parameters a kind reads from the pin: 0 to 14, and for the
// differential kind the two differential resistors.
bool kept(int parameter, bool differential)
{
    // Relies on the enum order: each index up to the termination voltage belongs to both kinds.
    // Above it the single-ended kind keeps nothing, and the differential kind skips the near
    // series capacitor.
    if (parameter <= ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V) return true;
    return differential && parameter != ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_C;
}

} // namespace

ZEB_BOARD_TRACE_MODEL::ZEB_BOARD_TRACE_MODEL(const PAK_PIN* pin, const ZEB_SIMULATION_SETUP* setup,
                                             bool differential, const char* source)
    : m_source(source)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", "vrl/zeb/zeb_board_model");
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != NULL", source);
    const ZEB_BOARD_MODEL_TYPE_ENUM type = setup->get_board_type();
    const bool ramp = type == ZEB_BOARD_MODEL_TYPE_RISE_RAMP_VOLTAGE_WITH_CURRENT ||
                      type == ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT;
    if (type == ZEB_BOARD_MODEL_TYPE_DEFAULT || type == ZEB_BOARD_MODEL_TYPE_USER) {
        // A user board falls back to the default values when the pin's own board model is not
        // valid, so both types share one reading loop.
        const bool use_default = type == ZEB_BOARD_MODEL_TYPE_DEFAULT || !is_valid(pin);
        for (int i = 0; i < PARAMETER_COUNT; ++i) {
            // A skipped entry keeps its default-constructed value; nothing later in the
            // constructor fills it on this path.
            if (!kept(i, differential)) continue;
            const auto parameter = static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(i);
            m_parameters[i] = ZEB_VALUE_UTILS::translate(pin->get_board_model_parameter(parameter, use_default));
        }
        // Read with the default flag set to true even for a user board, unlike the parameters
        // above.
        m_custom_board_trace_model =
            pin->get_board_model_parameter(static_cast<WOB_VARIABLE_TYPE_ENUM>(CUSTOM_BOARD_TRACE_MODEL_VARIABLE), true);
        return;
    }
    // The ramp types count as presets only for the single-ended kind; a differential board with a
    // ramp type ends in the error below.
    const bool preset = type == ZEB_BOARD_MODEL_TYPE_NONE || type == ZEB_BOARD_MODEL_TYPE_50OHM_GND ||
                        type == ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO || (ramp && !differential);
    if (!preset) {
        // The range test keeps a value outside the enum away from the name lookup; such a value
        // prints as an empty name.
        zeb_debug_printf("Unknown Board Trace Model Type Enum %s",
                         type >= 0 && type <= ZEB_BOARD_MODEL_TYPE_FALL_RAMP_VOLTAGE_WITH_CURRENT
                             ? zeb_get_user_string(type)
                             : "");
        ZEB_INTERNAL_ERROR("Unknown Board Trace Model Type Enum", source);
    }
    // The no-board preset.
    for (int i : {ZEB_BOARD_MODEL_PARAMETER_NEAR_C, ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R,
                  ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLDOWN_R, ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R,
                  ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R, ZEB_BOARD_MODEL_PARAMETER_FAR_C})
        m_parameters[i] = ZEB_VALUE(ZEB_VALUE::OPEN);
    for (int i : {ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R, ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R})
        m_parameters[i] = ZEB_VALUE(ZEB_VALUE::SHORT);
    // Runs over a contiguous enum range, so a parameter inserted between these two would also be
    // set to zero. Zero lengths make has_near_line() and has_far_line() answer false.
    for (int i = ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH; i <= ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH; ++i)
        m_parameters[i] = ZEB_VALUE(0.0);
    m_parameters[ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V] = ZEB_VALUE(0.0);
    if (differential) {
        m_parameters[ZEB_BOARD_MODEL_PARAMETER_NEAR_DIFFERENTIAL_R] = ZEB_VALUE(ZEB_VALUE::OPEN);
        m_parameters[ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R] = ZEB_VALUE(ZEB_VALUE::OPEN);
    }
    // The 50 ohm types change only the far end of the preset just written, so this must come after
    // it. To ground, the pull-down becomes 50 and the termination stays at 0 V; to VCCIO, the
    // pull-up becomes 50 and the termination follows the supply.
    if (type == ZEB_BOARD_MODEL_TYPE_50OHM_GND) {
        m_parameters[ZEB_BOARD_MODEL_PARAMETER_FAR_PULLDOWN_R] = ZEB_VALUE(50.0);
    } else if (type == ZEB_BOARD_MODEL_TYPE_50OHM_VCCIO) {
        m_parameters[ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R] = ZEB_VALUE(50.0);
        m_parameters[ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V] = ZEB_VALUE(ZEB_VALUE::TRACK_FULL_VCCIO);
    }
}

double ZEB_BOARD_TRACE_MODEL::get_expected_simulation_end_time(double r_s, double c_s, double third) const
{
    // The helper takes its values by position: far line, near line, then near and far series R and
    // C. The table entries share one type, so the compiler would not notice two of them swapped.
    return get_expected_simulation_end_time_helper(
        p(ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH), p(ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH),
        p(ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH), p(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH),
        p(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH), p(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH),
        p(ZEB_BOARD_MODEL_PARAMETER_NEAR_SERIES_R), p(ZEB_BOARD_MODEL_PARAMETER_NEAR_C),
        p(ZEB_BOARD_MODEL_PARAMETER_FAR_SERIES_R), p(ZEB_BOARD_MODEL_PARAMETER_FAR_C), r_s, c_s, third);
}

int ZEB_BOARD_TRACE_MODEL::get_effective_cap_load() const
{
    return get_effective_cap_load_helper(p(ZEB_BOARD_MODEL_PARAMETER_NEAR_C), p(ZEB_BOARD_MODEL_PARAMETER_FAR_C),
                                         p(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH),
                                         p(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH),
                                         p(ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH),
                                         p(ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH));
}

int ZEB_BOARD_TRACE_MODEL::get_effective_cap_load_for_fmax_derating() const
{
    // Zero lengths and zero capacitance per length take both lines out of the sum, leaving the
    // lumped capacitors.
    const ZEB_VALUE zero(0.0);
    return get_effective_cap_load_helper(p(ZEB_BOARD_MODEL_PARAMETER_NEAR_C), p(ZEB_BOARD_MODEL_PARAMETER_FAR_C), zero,
                                         zero, zero, zero);
}

double ZEB_BOARD_TRACE_MODEL::termination_voltage(double vccio) const
{
    // A plain number wins and ignores the supply. With a VCCIO of 1.8 the half marker gives 0.9
    // and the full marker 1.8; OPEN or SHORT is an internal error here.
    const ZEB_VALUE& v = p(ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V);
    if (v.is_double()) return v;
    if (v.is_track_half_vccio()) return vccio * 0.5;
    if (v.is_track_full_vccio()) return vccio;
    ZEB_INTERNAL_ERROR("m_termination_v.is_double() || m_termination_v.is_track_half_vccio() || "
                       "m_termination_v.is_track_full_vccio()",
                       m_source);
}

WERBO_NODE* ZEB_BOARD_TRACE_MODEL::create_termination(WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* reference,
                                                      double vccio) const
{
    const double volts = termination_voltage(vccio);
    // Each call adds a fresh node and source, so a caller wanting one shared termination must keep
    // the returned node.
    WERBO_NODE* vtt = netlist->create_anonymous_node();
    netlist->create_dc_source(vtt, reference, volts, "", 1);
    return vtt;
}

std::string ZEB_BOARD_TRACE_MODEL::key_fields(const int parameters[], int count) const
{
    std::string key;
    // The entries of the list are table indices and must be below PARAMETER_COUNT. Their order
    // fixes the key: values that print as a and b give "_a_b", and a count of 0 gives an empty
    // string.
    for (int i = 0; i < count; ++i) key += "_" + m_parameters[parameters[i]].stringify();
    return key;
}

void ZEB_BOARD_TRACE_MODEL::check_line_values_are_numbers() const
{
    if (!(is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH) && is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH) &&
          is_set(ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH)))
        ZEB_INTERNAL_ERROR("m_near_tline_length.is_double() && m_near_tline_l_per_length.is_double() && "
                           "m_near_tline_c_per_length.is_double()",
                           m_source);
    if (!(is_set(ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH) && is_set(ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH) &&
          is_set(ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH)))
        ZEB_INTERNAL_ERROR("m_tline_length.is_double() && m_tline_l_per_length.is_double() && "
                           "m_tline_c_per_length.is_double()",
                           m_source);
}

namespace zeb_board_text {

std::string node_tail(const std::string& near_name)
{
    // The underscore stays in the result: "pad_near_3" gives "_3".
    const std::size_t at = near_name.rfind('_');
    return at == std::string::npos ? std::string() : near_name.substr(at);
}

std::string line(std::initializer_list<std::string> fields)
{
    std::string out;
    for (const std::string& f : fields) {
        // The blank depends on the text so far, not on the position, so leading empty fields leave
        // no blank, while an empty field further on leaves two in a row.
        if (!out.empty()) out += ' ';
        out += f;
    }
    return out + "\n";
}

} // namespace zeb_board_text
