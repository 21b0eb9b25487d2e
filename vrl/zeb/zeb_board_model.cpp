/*
 * Checks a pin's board trace settings and derives two estimates from such settings, a lumped
 * capacitive load and a simulation length. is_valid reads the parameters in enum order, translates
 * each text to a ZEB_VALUE and has admissible judge it against those read before it; the first one
 * refused ends the check. The two helpers take translated values and count those that are not
 * numbers as zero. The casts and instantiate are base versions that only raise an internal error,
 * so a derived class has to override those it supports.
 */
#include "vrl/h/zeb_board_model_export.h"

#include "kfm_msg/msg_post.h"
#include "db_wob/wob_variable.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_msg.h"
#include "vrl/zeb/zeb_value.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>

namespace {

const char* const ZEB_BOARD_MODEL_SOURCE = "vrl/zeb/zeb_board_model";
const char* const HEADER_SOURCE = "vrl/h/zeb_board_model_export";

// Assignment traits that admit a symbolic or non-positive value.
const int TRAIT_ALLOWS_SHORT = 55;
const int TRAIT_ALLOWS_TRACKING = 56;
const int TRAIT_ALLOWS_OPEN = 57;
const int TRAIT_ALLOWS_ZERO = 58;
const int TRAIT_ALLOWS_NEGATIVE = 59;

// Pins warned about an inadmissible board assignment, once per process;
// simulation threads build board models at once.
std::mutex s_warned_mutex;
// Callers hold s_warned_mutex, and a new caller must too, because the set is handed out by
// reference.
std::set<std::string>& warned_pins()
{
    static std::set<std::string> pins;
    return pins;
}

// insert tells whether the name was new, so test and record are one step under the lock and two
// threads cannot both get true for one pin.
bool first_warning_for(const std::string& pin_name)
{
    std::lock_guard<std::mutex> lock(s_warned_mutex);
    return warned_pins().insert(pin_name).second;
}

bool trait_of(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter, int trait)
{
    return wob_test_variable_trait_of(PAK_UTILS::translate_to_wob_enum(parameter), trait);
}

// Maps an inductance or capacitance per length to the length parameter of the same line. The
// length argument is written only when the result is true.
bool is_per_length(int p, int& length)
{
    switch (p) {
    case ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_L_PER_LENGTH:
    case ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_C_PER_LENGTH: length = ZEB_BOARD_MODEL_PARAMETER_NEAR_TLINE_LENGTH; return true;
    case ZEB_BOARD_MODEL_PARAMETER_TLINE_L_PER_LENGTH:
    case ZEB_BOARD_MODEL_PARAMETER_TLINE_C_PER_LENGTH: length = ZEB_BOARD_MODEL_PARAMETER_TLINE_LENGTH; return true;
    default: return false;
    }
}

// Whether one parameter's value is admissible. The values read so far come
// along: a line with a length needs positive per-length values, and a
// pull-up needs a termination voltage it can be tied to.
bool admissible(ZEB_BOARD_MODEL_PARAMETER_ENUM p, const ZEB_VALUE& v, const ZEB_VALUE values[])
{
    // An open or shorted termination voltage is refused once a pull-up has a numeric resistance,
    // before a trait could admit it. This needs both pull-ups to precede the termination voltage
    // in the enum, since later entries are not filled yet.
    if (p == ZEB_BOARD_MODEL_PARAMETER_TERMINATION_V && !v.is_double() && !v.is_track_half_vccio() &&
        !v.is_track_full_vccio() &&
        (values[ZEB_BOARD_MODEL_PARAMETER_NEAR_PULLUP_R].is_double() ||
         values[ZEB_BOARD_MODEL_PARAMETER_FAR_PULLUP_R].is_double()))
        return false;
    switch (v.get_type()) {
    case ZEB_VALUE::INVALID:
    case ZEB_VALUE::DRIVE_STRENGTH_MATCHING: return false; // the key cannot print it
    case ZEB_VALUE::SHORT: return trait_of(p, TRAIT_ALLOWS_SHORT);
    case ZEB_VALUE::OPEN: return trait_of(p, TRAIT_ALLOWS_OPEN);
    case ZEB_VALUE::TRACK_HALF_VCCIO:
    case ZEB_VALUE::TRACK_FULL_VCCIO: return trait_of(p, TRAIT_ALLOWS_TRACKING);
    default: break;
    }
    const double number = v;
    // NaN and infinity go first, so that after the two sign tests below only zero is left.
    if (!std::isfinite(number)) return false;
    if (number > 0) return true;
    if (number < 0) return trait_of(p, TRAIT_ALLOWS_NEGATIVE);
    int length = 0;
    // With a line length of 0.1, a capacitance per length of 0 is refused even if its trait admits
    // zero; with length 0 the trait decides.
    if (is_per_length(p, length) && values[length].is_double() && static_cast<double>(values[length]) > 0)
        return false;
    return trait_of(p, TRAIT_ALLOWS_ZERO);
}

double part_of(const ZEB_VALUE& v) { return v.is_double() ? static_cast<double>(v) : 0.0; }

} // namespace

ZEB_BOARD_MODEL::~ZEB_BOARD_MODEL() = default;

ZEB_SINGLE_ENDED_BOARD_MODEL* ZEB_BOARD_MODEL::cast_to_single_ended()
{
    ZEB_INTERNAL_ERROR("Unsupported", HEADER_SOURCE);
}

const ZEB_SINGLE_ENDED_BOARD_MODEL* ZEB_BOARD_MODEL::cast_to_single_ended() const
{
    ZEB_INTERNAL_ERROR("Unsupported", HEADER_SOURCE);
}

ZEB_DIFFERENTIAL_BOARD_MODEL* ZEB_BOARD_MODEL::cast_to_differential()
{
    ZEB_INTERNAL_ERROR("Unsupported", HEADER_SOURCE);
}

const ZEB_DIFFERENTIAL_BOARD_MODEL* ZEB_BOARD_MODEL::cast_to_differential() const
{
    ZEB_INTERNAL_ERROR("Unsupported", HEADER_SOURCE);
}

ZEB_FLEXIBLE_BOARD_MODEL* ZEB_BOARD_MODEL::cast_to_flexible()
{
    ZEB_INTERNAL_ERROR("Unsupported", HEADER_SOURCE);
}

const ZEB_FLEXIBLE_BOARD_MODEL* ZEB_BOARD_MODEL::cast_to_flexible() const
{
    ZEB_INTERNAL_ERROR("Unsupported", HEADER_SOURCE);
}

void ZEB_BOARD_MODEL::instantiate(WERBO_WAVSIM_NETLIST*, unsigned, WERBO_NODE*[], WERBO_WAVSIM_LIBRARY*) const
{
    ZEB_INTERNAL_ERROR("Not implemented", HEADER_SOURCE);
}

void ZEB_BOARD_MODEL::instantiate(WERBO_WAVSIM_NETLIST*, unsigned, WERBO_NODE*[], double) const
{
    ZEB_INTERNAL_ERROR("Not implemented", HEADER_SOURCE);
}

bool ZEB_BOARD_MODEL::is_valid(const PAK_PIN* pin) const
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_BOARD_MODEL_SOURCE);
    // The last parameter sets both the array size and the loop end: an enumerator added after it
    // would go unchecked.
    ZEB_VALUE values[ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R + 1];
    for (int i = 0; i <= ZEB_BOARD_MODEL_PARAMETER_FAR_DIFFERENTIAL_R; ++i) {
        const auto p = static_cast<ZEB_BOARD_MODEL_PARAMETER_ENUM>(i);
        const std::string s = ZEB_VALUE_UTILS::get_board_model_parameter_string(pin, p, nullptr);
        if (s == "invalid") continue;
        values[i] = ZEB_VALUE_UTILS::translate(s);
        if (admissible(p, values[i], values)) continue;

        // Only the message is limited to once per pin name. A later call for the same pin still
        // returns false, but silently.
        if (first_warning_for(pin->get_pin_name())) {
            std::unique_ptr<MSG_POST> msg(
                zeb_msg_invalid_board_trace_model_parameter(pin->get_pin_name(), s, board_model_parameter_enum_to_string(p)));
            msg->post();
        }
        return false;
    }
    return true;
}

std::string ZEB_BOARD_MODEL::board_model_parameter_enum_to_string(ZEB_BOARD_MODEL_PARAMETER_ENUM parameter) const
{
    return zeb_get_user_string(parameter);
}

void ZEB_BOARD_MODEL::reset_warned_pins_for_test()
{
    std::lock_guard<std::mutex> lock(s_warned_mutex);
    warned_pins().clear();
}

int ZEB_BOARD_MODEL::get_effective_cap_load_helper(const ZEB_VALUE& near_c, const ZEB_VALUE& far_c,
                                                   const ZEB_VALUE& near_len, const ZEB_VALUE& near_c_per_len,
                                                   const ZEB_VALUE& far_len, const ZEB_VALUE& far_c_per_len) const
{
    double c = part_of(near_c) + part_of(far_c);
    if (far_len.is_double() && static_cast<double>(far_len) > 0 && far_c_per_len.is_double())
        c += static_cast<double>(far_len) * static_cast<double>(far_c_per_len);
    if (near_len.is_double() && static_cast<double>(near_len) > 0 && near_c_per_len.is_double())
        c += static_cast<double>(near_len) * static_cast<double>(near_c_per_len);
    // Negated so that NaN fails as well as a negative sum.
    if (!(c >= 0)) ZEB_INTERNAL_ERROR("effective_cap_load >= 0", ZEB_BOARD_MODEL_SOURCE);
    // Farads become whole picofarads, rounded to nearest: 2 pF near and 3.7 pF far without a line
    // give 5.7 + 0.5 = 6.2, returned as 6. The limit is tested before the cast, because converting
    // a double beyond the range of int is undefined.
    const double picofarads = c * 1e12 + 0.5;
    if (!(picofarads < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int>(picofarads);
}

double ZEB_BOARD_MODEL::get_expected_simulation_end_time_helper(
    const ZEB_VALUE& far_len, const ZEB_VALUE& far_l_per_len, const ZEB_VALUE& far_c_per_len,
    const ZEB_VALUE& near_len, const ZEB_VALUE& near_l_per_len, const ZEB_VALUE& near_c_per_len,
    const ZEB_VALUE& near_series_r, const ZEB_VALUE& near_c, const ZEB_VALUE& far_series_r, const ZEB_VALUE& far_c,
    double r_s, double c_s, double /*third*/) const
{
    const double c_near_line = part_of(near_len) * part_of(near_c_per_len);
    const double c_far_line = part_of(far_len) * part_of(far_c_per_len);
    const double l_near = part_of(near_len) * part_of(near_l_per_len);
    const double l_far = part_of(far_len) * part_of(far_l_per_len);

    // Each capacitance is weighted by the resistance between the driver and it: r_s for the near
    // line, r1 behind the near series resistor, r2 behind the far one. With r_s at 50 ohms and
    // only a far load of 100 pF, t_rc is 5 ns.
    const double r1 = r_s + part_of(near_series_r);
    const double r2 = r1 + part_of(far_series_r);
    const double t_rc =
        r_s * c_s + r_s * c_near_line + r1 * part_of(near_c) + r1 * c_far_line + r2 * part_of(far_c);
    // The same kind of sum with the inductance on the way to each capacitance; the root makes it a
    // time. Without line inductance it is 0.
    const double t_lc = std::sqrt(l_near * c_near_line + l_near * part_of(near_c) + (l_near + l_far) * c_far_line +
                                  (l_near + l_far) * part_of(far_c));
    double t_osc = 0.0;
    // Guards the division by t_lc. As z nears 0 the factor tends to 6.017 - 5 = 1.017; for large z
    // the exponentials vanish and 4.39 * z * t_lc remains, which is 2.195 * t_rc.
    if (t_lc > 0) {
        const double z = t_rc / (2.0 * t_lc);
        t_osc = (6.017 * std::exp(-2.5 * std::pow(z, 1.35)) - 5.0 * std::exp(-1.5625 * std::pow(z, 1.25)) + 4.39 * z) *
                t_lc;
    }
    // The floor covers light loads: 50 ohms into 10 pF without inductance gives 3 * 0.5 = 1.5 ns,
    // so 3.5 ns is returned, while 100 pF gives 15 ns.
    return std::max(3.5e-9, 3.0 * t_rc + t_osc);
}
