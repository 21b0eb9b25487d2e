/*
 * Turns timing-library corners, device-library corners and part data into the enums of one process
 * model, and derives names, panel titles and lookup keys from them. The base class holds the
 * fields; the body class adds the conversions, which report an unknown value as an internal error
 * instead of picking a near one. finish_translation comes last in a translation: it needs process,
 * voltage, temperature and corner filled in, brings FF and the fast corner into line and reports
 * what is still unset. Whatever falls back on the part needs a current device with basic info.
 */
#include "vrl/zeb/zeb_process_model.h"

#include "db_krb_mgr/krb_chip_db_entry.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_part_manager.h"
#include "vlg_kolv/kolv.h"
#include "vlg_yust/yust_utility.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_value_utils.h"

#include <cctype>

namespace {

const char* const ZEB_PROCESS_MODEL_SOURCE = "vrl/zeb/zeb_process_model";

// A device-library text, never null.
template <typename ENUM>
const char* kolv_text(ENUM value)
{
    const char* text = kolv_get_debug_string(value);
    // The callers build std::string from the result, which must not be given a null.
    return text != nullptr ? text : "";
}

bool zeb_process_model_is_word(const std::string& text)
{
    if (text.empty()) return false;
    // isalnum is only defined for unsigned char values and EOF, so a negative char has to be cast
    // first.
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// A timing corner's debug text split at its last underscore into voltage
// and temperature ("900MV_100C"); both halves must be word characters.
void split_timing_corner(DEV_TIMING_MODEL_ENUM timing_corner, std::string* voltage, std::string* temperature)
{
    if (timing_corner == DEV_TIMING_MODEL_INVALID || !kolv_is_valid_dev_timing_model_enum(timing_corner))
        ZEB_INTERNAL_ERROR("kolv_is_valid_dev_timing_model_enum(timing_corner)", ZEB_PROCESS_MODEL_SOURCE);
    const std::string text = kolv_text(timing_corner);
    // For "900MV_100C" this is 5, giving "900MV" and "100C"; any earlier underscore would stay in
    // the voltage half.
    const std::size_t at = text.rfind('_');
    // Both halves are checked before either output is written. A text ending in its underscore
    // gives an empty temperature half, which the word test refuses.
    if (at == std::string::npos || !zeb_process_model_is_word(text.substr(0, at)) || !zeb_process_model_is_word(text.substr(at + 1)))
        ZEB_INTERNAL_ERROR("Unknown timing corner: " + text, ZEB_PROCESS_MODEL_SOURCE);
    *voltage = text.substr(0, at);
    *temperature = text.substr(at + 1);
}

// Matches the grade by its raw number. Grades 3, 4 and 5 share one limit, so grade 4 gives 125C
// just as grade 3 does; a grade outside 1 to 5 is an internal error.
ZEB_TEMPERATURE_ENUM temperature_of_grade(DEV_TEMPERATURE_ENUM grade)
{
    switch (grade) {
    case 1: return ZEB_TEMPERATURE_85C;
    case 2: return ZEB_TEMPERATURE_100C;
    case 3:
    case 4:
    case 5: return ZEB_TEMPERATURE_125C;
    default: ZEB_INTERNAL_ERROR("Unknown temperature grade", ZEB_PROCESS_MODEL_SOURCE);
    }
}

} // namespace

ZEB_PROCESS_MODEL::~ZEB_PROCESS_MODEL() = default;

bool ZEB_PROCESS_MODEL::operator==(const ZEB_PROCESS_MODEL& other) const
{
    // Compares the stored fields, not the virtual getters, so a family's own get_voltage has no
    // influence here. ZEB_PROCESS_MODEL_OPS::equal goes through the getters instead, and the two
    // can therefore differ.
    return m_process == other.m_process && m_voltage == other.m_voltage && m_temperature == other.m_temperature &&
           m_corner == other.m_corner && m_micro_tnodes_process == other.m_micro_tnodes_process;
}

ZEB_VOLTAGE_ENUM ZEB_PROCESS_MODEL::get_voltage(ZEB_MICRO_TNODES_ENUM) const { return m_voltage; }

DEV_PART_ENUM ZEB_PROCESS_MODEL::get_part() const
{
    // The device is looked up on each call, so the answer follows the current device and not the
    // one in use when the model was made.
    const DEV_DEVICE* device = YUST_UTILITY::get_current_device();
    if (device == nullptr) ZEB_INTERNAL_ERROR("current_device != nullptr", ZEB_PROCESS_MODEL_SOURCE);
    const DEV_BASIC_INFO* basic_info = device->get_basic_info();
    if (basic_info == nullptr) ZEB_INTERNAL_ERROR("basic_info != nullptr", ZEB_PROCESS_MODEL_SOURCE);
    return basic_info->get_part_enum();
}

ZEB_PROCESS_MODEL_BODY::~ZEB_PROCESS_MODEL_BODY() = default;

void ZEB_PROCESS_MODEL_BODY::set_micro_tnodes_process() { m_micro_tnodes_process = ZEB_PROCESS_INVALID; }

void ZEB_PROCESS_MODEL_BODY::set_pitch() { m_pitch = ZEB_FACTORY::get_pitch(); }

DEV_TEMPERATURE_ENUM ZEB_PROCESS_MODEL_BODY::get_temperature_grade() const
{
    return DEV_PART_MANAGER().get_temperature_grade_of(get_part());
}

DEV_GRADE_REVISION_ENUM ZEB_PROCESS_MODEL_BODY::get_part_grade_revision() const
{
    return DEV_PART_MANAGER().get_grade_revision_of(get_part());
}

DEV_SPEED_ENUM ZEB_PROCESS_MODEL_BODY::get_speed(DEV_SPEED_ENUM speed) const
{
    // Unset reads as the empty text, so the debug line never prints a null.
    const std::string forced = cfg_get_value("zeb_force_process_model");
    if (cfg_is_on("zeb_verbose_debug_msgs"))
        zeb_debug_printf("ZEB_PROCESS_MODEL_BODY: Overriding process model to %s process", forced.c_str());
    // A forced process wins even over a valid speed argument: with "ss" set, the result is 54
    // whatever was passed. The match is exact and case-sensitive, so "SS" or an unknown text falls
    // through to the argument, and only then is the part manager asked.
    if (forced == "ff") return static_cast<DEV_SPEED_ENUM>(55);
    if (forced == "tt") return static_cast<DEV_SPEED_ENUM>(52);
    if (forced == "ii") return static_cast<DEV_SPEED_ENUM>(53);
    if (forced == "ss") return static_cast<DEV_SPEED_ENUM>(54);
    if (speed != DEV_SPEED_INVALID) return speed;
    return DEV_PART_MANAGER().get_speed_of(get_part());
}

// A table lookup without rounding: 900 gives ZEB_VOLTAGE_900MV, while 910 ends in the default
// case. A new supply voltage needs its own case here.
ZEB_VOLTAGE_ENUM ZEB_PROCESS_MODEL_BODY::convert_int_voltage(int millivolts) const
{
    switch (millivolts) {
    case 830: return ZEB_VOLTAGE_830MV;
    case 850: return ZEB_VOLTAGE_850MV;
    case 900: return ZEB_VOLTAGE_900MV;
    case 950: return ZEB_VOLTAGE_950MV;
    case 1000: return ZEB_VOLTAGE_1000MV;
    case 1050: return ZEB_VOLTAGE_1050MV;
    case 1100: return ZEB_VOLTAGE_1100MV;
    case 1150: return ZEB_VOLTAGE_1150MV;
    case 1200: return ZEB_VOLTAGE_1200MV;
    default: ZEB_INTERNAL_ERROR("Voltage is not defined", ZEB_PROCESS_MODEL_SOURCE);
    }
}

ZEB_TEMPERATURE_ENUM ZEB_PROCESS_MODEL_BODY::convert_int_temperature(int celsius) const
{
    switch (celsius) {
    case -55: return ZEB_TEMPERATURE_N55C;
    case -40: return ZEB_TEMPERATURE_N40C;
    case 0: return ZEB_TEMPERATURE_0C;
    case 25: return ZEB_TEMPERATURE_25C;
    case 85: return ZEB_TEMPERATURE_85C;
    case 100: return ZEB_TEMPERATURE_100C;
    case 110: return ZEB_TEMPERATURE_110C;
    case 125: return ZEB_TEMPERATURE_125C;
    default: ZEB_INTERNAL_ERROR("Temperature is not defined", ZEB_PROCESS_MODEL_SOURCE);
    }
}

// Picks one of three sources: the current part's grade when there is no facade, the timing part's
// grade when the chip is timed as another part, and otherwise the limit ZEB_VALUE_UTILS gives in
// degrees. Grade 2 yields 100C by the first two ways; a limit of 85 yields 85C by the last.
ZEB_TEMPERATURE_ENUM ZEB_PROCESS_MODEL_BODY::get_max_junction_temperature() const
{
    auto from_grade = [](DEV_PART_ENUM part) {
        // Both ends are excluded, so neither the invalid nor the generic part reaches the grade
        // lookup.
        if (!(part > DEV_PART_INVALID && part < DEV_PART_GENERIC))
            ZEB_INTERNAL_ERROR("part_enum_for_timing > DEV_PART_INVALID && part_enum_for_timing < DEV_PART_GENERIC",
                               ZEB_PROCESS_MODEL_SOURCE);
        return temperature_of_grade(DEV_PART_MANAGER().get_temperature_grade_of(part));
    };
    if (ZEB_VALUE_UTILS::get_facade() == nullptr) return from_grade(get_part());
    const KRB_CHIP_DB_ENTRY* chip_entry = ZEB_VALUE_UTILS::get_chip_entry(ZEB_VALUE_UTILS::get_facade());
    if (chip_entry == nullptr) ZEB_INTERNAL_ERROR("chip_entry != NULL", ZEB_PROCESS_MODEL_SOURCE);
    // The chip's timing then comes from a different part, so the temperature limit must be that
    // part's too.
    if (chip_entry->get_part_enum() != chip_entry->get_part_enum_for_timing())
        return from_grade(static_cast<DEV_PART_ENUM>(chip_entry->get_part_enum_for_timing()));
    return convert_int_temperature(ZEB_VALUE_UTILS::get_max_junction_temperature());
}

std::string ZEB_PROCESS_MODEL_BODY::get_report_panel_string_without_temperature() const
{
    switch (get_corner()) {
    case ZEB_CORNER_SLOW: return "Slow Corner Signal Integrity Metrics";
    case ZEB_CORNER_FAST: return "Fast Corner Signal Integrity Metrics";
    default: break;
    }
    // Only slow and fast corners have a title, so a nominal corner ends here as well. The invalid
    // corner is named by hand and not passed to zeb_get_debug_string.
    const char* corner = get_corner() == ZEB_CORNER_INVALID ? "INVALID" : zeb_get_debug_string(get_corner());
    ZEB_INTERNAL_ERROR(std::string("Unknown timing corner: ") + corner, ZEB_PROCESS_MODEL_SOURCE);
}

// Both slow models fall together into the slow corner, so the result no longer tells which of them
// was asked for.
ZEB_CORNER_ENUM ZEB_PROCESS_MODEL_BODY::convert_dat_corner(dat_timing_models timing_model)
{
    switch (timing_model) {
    case DAT_SLOW_MODEL:
    case DAT_FASTEST_SLOW_MODEL: return ZEB_CORNER_SLOW;
    case DAT_FAST_MODEL: return ZEB_CORNER_FAST;
    case DAT_TYPICAL_MODEL: return ZEB_CORNER_NOMINAL;
    case DAT_INVALID_MODEL: ZEB_INTERNAL_ERROR("timing_model != DAT_INVALID_MODEL", ZEB_PROCESS_MODEL_SOURCE);
    }
    // Reached only by a value that matches none of the cases, since each of them returns or
    // reports.
    ZEB_INTERNAL_ERROR("Timing model is not defined", ZEB_PROCESS_MODEL_SOURCE);
}

ZEB_VOLTAGE_ENUM ZEB_PROCESS_MODEL_BODY::convert_dat_voltage(DEV_TIMING_MODEL_ENUM timing_corner)
{
    std::string voltage, temperature;
    split_timing_corner(timing_corner, &voltage, &temperature);
    // Asking first gives an unknown voltage its own error. For "900MV_100C" the text looked up is
    // "900MV".
    if (!zeb_exists_zeb_voltage_enum_by_string(voltage.c_str()))
        ZEB_INTERNAL_ERROR("zeb_exists_zeb_voltage_enum_by_string(voltage_str.c_str())", ZEB_PROCESS_MODEL_SOURCE);
    return zeb_get_zeb_voltage_enum_by_string(voltage.c_str());
}

// Uses the second half, "100C" in "900MV_100C". The split checks both halves, so a malformed
// voltage half fails here too.
ZEB_TEMPERATURE_ENUM ZEB_PROCESS_MODEL_BODY::convert_dat_temperature(DEV_TIMING_MODEL_ENUM timing_corner)
{
    std::string voltage, temperature;
    split_timing_corner(timing_corner, &voltage, &temperature);
    if (!zeb_exists_zeb_temperature_enum_by_string(temperature.c_str()))
        ZEB_INTERNAL_ERROR("zeb_exists_zeb_temperature_enum_by_string(temp_str.c_str())", ZEB_PROCESS_MODEL_SOURCE);
    return zeb_get_zeb_temperature_enum_by_string(temperature.c_str());
}

std::string ZEB_PROCESS_MODEL_BODY::make_yem_string() const
{
    // get_voltage may depend on the node in a family model, so one fixed node stands for the whole
    // model. ZEB_PROCESS_MODEL_OPS uses the same node, which keeps names and keys in step; change
    // them together.
    return std::string(zeb_get_user_string(get_voltage(ZEB_MICRO_TNODES_IO_48_LVDS_TILE))) + "_" +
           zeb_get_user_string(get_process()) + "_" + zeb_get_user_string(get_temperature()) + "_" +
           zeb_get_user_string(get_corner());
}

std::string ZEB_PROCESS_MODEL_BODY::make_process_temperature_string() const
{
    return std::string(zeb_get_user_string(get_process())) + "_" + zeb_get_user_string(get_temperature());
}

std::string ZEB_PROCESS_MODEL_BODY::make_report_panel_string() const
{
    const char* edge = nullptr;
    if (get_corner() == ZEB_CORNER_SLOW) edge = "Slow ";
    if (get_corner() == ZEB_CORNER_FAST) edge = "Fast ";
    // Called only for its error: with a corner that is neither slow nor fast it ends in its error
    // branch. It must not return, because edge is still null and is appended next.
    if (edge == nullptr) get_report_panel_string_without_temperature(); // reports the corner
    return std::string("Signal Integrity Metrics (") + edge +
           zeb_get_user_string(get_voltage(ZEB_MICRO_TNODES_IO_48_LVDS_TILE)) + " " +
           zeb_get_user_string(get_temperature()) + " Model)";
}

void ZEB_PROCESS_MODEL_BODY::finish_translation(dat_timing_models timing_model, DEV_TIMING_MODEL_ENUM timing_corner,
                                                DEV_SPEED_ENUM speed, const char* source)
{
    // The two steps make FF and FAST imply each other: FF with SLOW becomes FF with FAST, and TT
    // with FAST becomes FF with FAST. The process is looked at first, so FF overrides a corner set
    // earlier.
    if (m_process == ZEB_PROCESS_FF) m_corner = ZEB_CORNER_FAST;
    if (m_corner == ZEB_CORNER_FAST) m_process = ZEB_PROCESS_FF;
    // Pitch and micro-tnode process are not required here and may still be unset.
    if (m_process == ZEB_PROCESS_INVALID || m_voltage == ZEB_VOLTAGE_INVALID ||
        m_temperature == ZEB_TEMPERATURE_INVALID || m_corner == ZEB_CORNER_INVALID) {
        // get_speed is asked again, so the text names the forced speed when one is set, not the
        // raw argument.
        const std::string text = "Unsupported timing model (" + std::to_string(static_cast<int>(timing_model)) +
                                 "), timing corner (" + kolv_text(timing_corner) + "), speed grade (" +
                                 kolv_text(get_speed(speed)) + ") & temperature grade (" +
                                 kolv_text(get_temperature_grade()) + ") case";
        MSG_INTERNAL_ERROR::report(text, "ZEB", source, __LINE__);
    }
}

// Neither pointer may be null. Pitch counts here, unlike in operator==.
bool ZEB_PROCESS_MODEL_OPS::equal(const ZEB_PROCESS_MODEL* a, const ZEB_PROCESS_MODEL* b)
{
    return a->get_process() == b->get_process() &&
           a->get_voltage(ZEB_MICRO_TNODES_IO_48_LVDS_TILE) == b->get_voltage(ZEB_MICRO_TNODES_IO_48_LVDS_TILE) &&
           a->get_temperature() == b->get_temperature() && a->get_corner() == b->get_corner() &&
           a->get_pitch() == b->get_pitch();
}

std::uint32_t ZEB_PROCESS_MODEL_OPS::hash(const ZEB_PROCESS_MODEL* m)
{
    // Each field takes one hexadecimal digit, pitch highest and process lowest: pitch 1, corner 2,
    // temperature 3, voltage 4 and process 5 give 0x12345. A field keeps to its own digit only
    // within 0 to 15. less orders by this number alone, so models with the same hash count as one
    // key in an ordered container.
    std::uint32_t h = static_cast<std::uint32_t>(m->get_pitch());
    h = h * 16u + static_cast<std::uint32_t>(m->get_corner());
    h = h * 16u + static_cast<std::uint32_t>(m->get_temperature());
    h = h * 16u + static_cast<std::uint32_t>(m->get_voltage(ZEB_MICRO_TNODES_IO_48_LVDS_TILE));
    h = h * 16u + static_cast<std::uint32_t>(m->get_process());
    return h;
}
