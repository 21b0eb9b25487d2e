/*
 * Gathers the steps that buffer builders share: turning pin settings into micro-tnodes, loading
 * the circuit and model libraries with the DAG, and packing delays into result objects.
 * Micro-tnodes are the common currency, since the translators produce them and the DAG is searched
 * by paths made of them. The functions keep no state of their own; loaded data lives in the
 * caller's BUFFER_MODELS, which must be filled before the DAG is queried. Most translators end in
 * an internal error for a value they do not know and name the caller through the source argument,
 * while tnode and io_standard_node can answer ZEB_MICRO_TNODES_INVALID instead.
 */
#include "vrl/zeb/zeb_buffer_builder_support.h"

#include "kfm_gen/gen_string.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_buffer_dag.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_value.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_werbo/werbo_library.h"
#include "vrl_werbo/werbo_measure_kinds.h"
#include "vrl_werbo/werbo_measurement.h"
#include "vrl_werbo/werbo_netlist.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace zeb_buffer {

bool dqs_related(const PAK_PIN* pin)
{
    // The device trait is tested first, so the pin's DQS relation is not asked for on a device
    // without it.
    return pin->test_device_trait(static_cast<DEV_DEVICE_TRAIT_ENUM>(35)) && pin->get_dqs_related();
}

void require_configuration_bit_model(const PAK_PIN* pin, const char* source)
{
    if (pin->is_veltrim_bcm_pin()) return;
    const std::string text = "Error: pins with IC IO cell name " + pin->get_ic_io_cell_name() +
                             " do not support AIOT. Please update to skip this pin or add support.";
    ZEB_INTERNAL_ERROR(text.c_str(), source);
}

ZEB_MICRO_TNODES_ENUM tnode(const std::string& name)
{
    // An empty name answers INVALID without a lookup. Callers that cannot go on with INVALID use
    // known_tnode, which turns it into an error.
    if (name.empty()) return ZEB_MICRO_TNODES_INVALID;
    return zeb_get_zeb_micro_tnodes_enum_by_string(name.c_str());
}

ZEB_MICRO_TNODES_ENUM known_tnode(const std::string& name, const char* source)
{
    const ZEB_MICRO_TNODES_ENUM node = tnode(name);
    if (node == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR(("Unknown micro-tnode " + name).c_str(), source);
    return node;
}

void append_vod_leg_gates(std::vector<ZEB_MICRO_TNODES_ENUM>& gates, ZEB_MICRO_TNODES_ENUM vod, const char* source,
                          int first_leg)
{
    // The select works as a two-bit code over two neighbouring legs: high drives both, medium high
    // the second, medium low the first, and low neither. Each level is accepted under its short
    // and its LVDS name.
    bool first = false;
    bool second = false;
    switch (vod) {
    case ZEB_MICRO_TNODES_HIGH:
    case ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_HIGH: first = second = true; break;
    case ZEB_MICRO_TNODES_MEDHIGH:
    case ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_MEDHIGH: second = true; break;
    case ZEB_MICRO_TNODES_MEDLOW:
    case ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_MEDLOW: first = true; break;
    case ZEB_MICRO_TNODES_LOW:
    case ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_LOW: break;
    default: ZEB_INTERNAL_ERROR("Unknown VOD select", source);
    }
    auto legs = [&gates](int leg) {
        const std::string n = std::to_string(leg);
        // Adds four gates per leg to whatever the vector already holds. With first_leg 1 and
        // medium high, only leg 2 is added, from PINA_GATE_P_2 to PINB_GATE_N_2. The names go
        // through tnode, so an unknown one is not reported here.
        for (const char* g : {"PINA_GATE_P_", "PINA_GATE_N_", "PINB_GATE_P_", "PINB_GATE_N_"})
            gates.push_back(tnode(g + n));
    };
    if (first) legs(first_leg);
    if (second) legs(first_leg + 1);
}

ZEB_MICRO_TNODES_ENUM edge_node(bool rise) { return rise ? ZEB_MICRO_TNODES_RISE : ZEB_MICRO_TNODES_FALL; }

ZEB_MICRO_TNODES_ENUM input_select_node(PAK_INPUT_SELECT_ENUM select, const char* source)
{
    // The enums are matched by name rather than cast, so their numeric values may differ. A new
    // input select needs its own case or it ends in the error.
    switch (select) {
    case PAK_INPUT_SELECT_A_IOB_LVDSIN_OFF: return ZEB_MICRO_TNODES_A_IOB_LVDSIN_OFF;
    case PAK_INPUT_SELECT_A_IOB_LVDSIN_ON: return ZEB_MICRO_TNODES_A_IOB_LVDSIN_ON;
    case PAK_INPUT_SELECT_A_IOB_INBUF_DISABLED: return ZEB_MICRO_TNODES_A_IOB_INBUF_DISABLED;
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_VOLT_REF: return ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT_VOLT_REF;
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW:
        return ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW;
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH:
        return ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH;
    case PAK_INPUT_SELECT_A_IOB_DQSIN_OFF: return ZEB_MICRO_TNODES_A_IOB_DQSIN_OFF;
    case PAK_INPUT_SELECT_A_IOB_DQSIN_ON: return ZEB_MICRO_TNODES_A_IOB_DQSIN_ON;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown input select", source);
    return ZEB_MICRO_TNODES_INVALID;
}

ZEB_MICRO_TNODES_ENUM preemphasis_node(PAK_PREEMPHASIS_SELECT_ENUM select, const char* source)
{
    // NONE is a valid setting with its own node, distinct from the INVALID returned after the
    // error.
    switch (select) {
    case PAK_PREEMPHASIS_SELECT_NONE: return ZEB_MICRO_TNODES_NONE;
    case PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_ON: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_ON;
    case PAK_PREEMPHASIS_SELECT_A_IOB_LVDSOUT_PRE_EMP_OFF: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_PRE_EMP_OFF;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown preemphasis select", source);
    return ZEB_MICRO_TNODES_INVALID;
}

ZEB_MICRO_TNODES_ENUM vod_node(PAK_VOD_SELECT_ENUM select, const char* source)
{
    // Yields the long LVDS names, which append_vod_leg_gates accepts alongside the short ones.
    switch (select) {
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_HIGH: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_HIGH;
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDHIGH: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_MEDHIGH;
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_MEDLOW: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_MEDLOW;
    case PAK_VOD_SELECT_A_IOB_LVDSOUT_VOD_LOW: return ZEB_MICRO_TNODES_A_IOB_LVDSOUT_VOD_LOW;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown VOD select", source);
    return ZEB_MICRO_TNODES_INVALID;
}

ZEB_MICRO_TNODES_ENUM io_standard_node(DEV_IO_STANDARD_ENUM standard)
{
    // Goes through the standard's debug string, so a standard is found only if a micro-tnode bears
    // the same name.
    const char* name = dev_enum_table(DEV_ENUM_IO_STANDARD).get_debug_string(standard);
    return name == nullptr ? ZEB_MICRO_TNODES_INVALID : tnode(name);
}

std::string lower_name(ZEB_MICRO_TNODES_ENUM node) { return gen_ascii_tolower(zeb_get_debug_string(node)); }

ZEB_MICRO_TNODES_ENUM voltage_node(double volts, const char* source)
{
    // The product is cut to whole millivolts, not rounded: 1.2004 V gives 1200 and matches, while
    // 1.1996 V gives 1199 and ends in the error. Callers must pass a nominal supply value.
    switch (static_cast<int>(volts * 1000.0)) {
    case 1200: return ZEB_MICRO_TNODES_1200MV;
    case 1250: return ZEB_MICRO_TNODES_1250MV;
    case 1350: return ZEB_MICRO_TNODES_1350MV;
    case 1500: return ZEB_MICRO_TNODES_1500MV;
    case 1800: return ZEB_MICRO_TNODES_1800MV;
    case 2500: return ZEB_MICRO_TNODES_2500MV;
    case 3000: return ZEB_MICRO_TNODES_3000MV;
    case 3300: return ZEB_MICRO_TNODES_3300MV;
    default: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Unknown voltage '%.4fV'", volts);
    ZEB_INTERNAL_ERROR(text, source);
    return ZEB_MICRO_TNODES_INVALID;
}

bool is_high_voltage_node(ZEB_MICRO_TNODES_ENUM vccn, const char* source)
{
    // The dividing line lies between 1.8 V and 2.5 V.
    switch (vccn) {
    case ZEB_MICRO_TNODES_3000MV:
    case ZEB_MICRO_TNODES_2500MV: return true;
    case ZEB_MICRO_TNODES_1800MV:
    case ZEB_MICRO_TNODES_1500MV:
    case ZEB_MICRO_TNODES_1350MV:
    case ZEB_MICRO_TNODES_1250MV:
    case ZEB_MICRO_TNODES_1200MV: return false;
    default: break;
    }
    ZEB_INTERNAL_ERROR("Unknown VCCIO voltage.", source);
    return false;
}

int process_level(ZEB_PROCESS_ENUM process, const char* source)
{
    // Answers 1 or 3 and leaves out 2, the row that supply_voltage uses for the nominal corner.
    // Three of the processes share row 1.
    switch (process) {
    case ZEB_PROCESS_SS:
    case ZEB_PROCESS_TT:
    case ZEB_PROCESS_II: return 1;
    case ZEB_PROCESS_FF: return 3;
    default: break;
    }
    // The range test keeps a value outside the enum from reaching the name lookup.
    const std::string text = std::string("Unknown process enum: '") +
                             (process >= 0 && process < 4 ? zeb_get_debug_string(process) : "INVALID") + "'";
    ZEB_INTERNAL_ERROR(text.c_str(), source);
    return 0;
}

void add_node_measurement(WERBO_WAVSIM_NETLIST* netlist, WERBO_MEASUREMENT_SET* measurements,
                          ZEB_MICRO_TNODES_ENUM node, double threshold, bool rising, bool user_name_too)
{
    // A node that is INVALID or absent from the netlist is passed over silently, so callers can
    // offer nodes that a given buffer may not have.
    if (node == ZEB_MICRO_TNODES_INVALID) return;
    const std::string name = lower_name(node);
    // The lower-case debug name is tried first. The user name is a second chance, taken only on
    // request and with its case unchanged.
    WERBO_NODE* found = netlist->find_node("mbuf." + name);
    if (found == nullptr) {
        if (!user_name_too) return;
        const char* user = zeb_get_user_string(node);
        if (user == nullptr) return;
        found = netlist->find_node(std::string("mbuf.") + user);
        if (found == nullptr) return;
    }
    auto* meas = new WERBO_MEASURE_TIME();
    meas->set_target(found, threshold, 1, rising ? WERBO_EDGE_RISE : WERBO_EDGE_FALL, 0.0);
    // The label uses the lower-case debug name even when the node was found by its user name, so
    // results can be looked up the same way in both cases.
    measurements->add_measurement(meas, "delay_" + name);
}

// ---- loading ----------------------------------------------------------------

std::string database_dir(DEV_FAMILY_ENUM family)
{
    std::filesystem::path path(DEV_FAMILY_MANAGER().get_vlg_fullpath_of(family));
    // The manager's path may name a file; one with an extension is cut back to its folder, so
    // "/db/fam/x.ext" gives "/db/fam". A path without an extension is taken as the folder itself.
    if (path.has_extension()) path = path.parent_path();
    return path.string();
}

std::string lower_family_name(DEV_FAMILY_ENUM family)
{
    // A family without a name gives an empty string, not a null pointer.
    const char* name = dev_enum_table(DEV_ENUM_FAMILY).get_debug_string(family);
    return gen_ascii_tolower(name != nullptr ? name : "");
}

std::string buffer_file_base_name(const std::string& fam, const char* what, const ZEB_PROCESS_MODEL* model)
{
    // The process model is used only for "models" and for the last form, so it may be null for the
    // two circuit libraries. For a family "abc", "circuits" gives "vlg_abc_wavsim_circuits". Any
    // other word, such as the "dag" that load_buffer_models passes, gets the last form with
    // process, temperature and corner.
    const std::string kind = what;
    if (kind == "circuits") return "vlg_" + fam + "_wavsim_circuits";
    if (kind == "netlist_key") return "vlg_" + fam + "_wavsim_netlist_key_circuits";
    if (kind == "models") return "vlg_" + fam + "_wavsim_" + model->get_process_temperature_string();
    return "vlg_" + fam + "_aiot_" + zeb_get_user_string(model->get_process()) + "_" +
           zeb_get_user_string(model->get_temperature()) + "_" + zeb_get_user_string(model->get_corner());
}

namespace {

// `what` names the library in the messages ("wavsim model library").
WERBO_WAVSIM_LIBRARY* load_library(const std::string& dir, const std::string& base, const char* what,
                                   const char* source, bool with_path)
{
    const std::string path = dir + "/" + base;
    WERBO_WAVSIM_LIBRARY* library = werbo_wavsim_load_library_from_yem(path);
    if (library == nullptr) {
        // The debug line carries the full path in every case; the internal error carries it only
        // when with_path is set.
        zeb_debug_printf("Could not load %s '%s'\n", what, path.c_str());
        const std::string error = std::string("Could not load ") + what;
        ZEB_INTERNAL_ERROR(with_path ? (error + ": " + path).c_str() : error.c_str(), source);
    }
    return library;
}

} // namespace

void load_buffer_models(const BUFFER_MODELS& models, DEV_FAMILY_ENUM family,
                        const std::function<std::string(const char*)>& base_name, const char* null_word,
                        const char* source, bool with_path)
{
    const std::string dir = database_dir(family);
    const char* const circuits = "wavsim sub circuits library";
    // Each slot is filled only while it is null, so a repeated call loads nothing twice and data
    // set by adopt_buffer_models is kept. The struct is const, but its slots are written through
    // it and the caller sees them filled.
    if (models.circuits == nullptr) models.circuits = load_library(dir, base_name("circuits"), circuits, source, with_path);
    if (models.key_circuits == nullptr)
        models.key_circuits = load_library(dir, base_name("netlist_key"), circuits, source, with_path);
    if (models.models == nullptr)
        models.models = load_library(dir, base_name("models"), "wavsim model library", source, with_path);
    // The DAG reader gets the base name and the family, not the folder used for the libraries. Its
    // failure is checked separately because load_library reports only its own.
    if (models.dag == nullptr) models.dag = zeb_read_buffer_dag(base_name("dag"), family);
    if (models.dag == nullptr) ZEB_INTERNAL_ERROR(std::string("m_micro_tnodes_dag != ") + null_word, source);
}

WERBO_WAVSIM_LIBRARY* load_custom_board_models(const char* null_word, const char* source)
{
    // The name carries no folder, unlike the family libraries, which are loaded from the database
    // folder.
    WERBO_WAVSIM_LIBRARY* library =
        werbo_wavsim_load_library_from_ascii("custom_board_trace_models.wlb", nullptr, false, false);
    if (library == nullptr) ZEB_INTERNAL_ERROR(std::string("m_custom_board_models != ") + null_word, source);
    return library;
}

void adopt_buffer_models(const BUFFER_MODELS& models, std::unique_ptr<ZEB_BUFFER_DAG> dag,
                         WERBO_WAVSIM_LIBRARY* circuits, WERBO_WAVSIM_LIBRARY* key_circuits,
                         WERBO_WAVSIM_LIBRARY* libraries)
{
    // Takes over the DAG from the caller and replaces all four slots without looking at their old
    // contents. Slots given as null are loaded by a later load_buffer_models.
    models.dag = std::move(dag);
    models.circuits = circuits;
    models.key_circuits = key_circuits;
    models.models = libraries;
}

// ---- pins -------------------------------------------------------------------

const DEV_IO_STANDARD_DESC* standard_desc(const PAK_PIN* pin)
{
    const DEV_IO_STANDARD_DESC* desc = pin->get_io_standard_desc();
    // The lookup by standard is a fallback for a pin that has a standard but no descriptor
    // attached. The result can still be null, for instance when the standard is invalid.
    if (desc == nullptr && pin->get_io_standard() != DEV_IO_STANDARD_INVALID)
        desc = pin->get_io_standard_desc(pin->get_io_standard());
    return desc;
}

bool has_reference_voltage(const DEV_IO_STANDARD_DESC* desc)
{
    // The descriptor must not be null. The entry is checked for validity before it is read, and a
    // stored reference of 0 counts as having none.
    return desc->is_valid_int_enum(DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE) &&
           desc->get_int_data(DEV_IO_STANDARD_DESC_INT_VREF_VOLTAGE) > 0;
}

namespace {

ZEB_MICRO_TNODES_ENUM unknown_voltage_enum(int voltage, const char* source)
{
    zeb_debug_printf("Unknown voltage enum: %i\n", voltage);
    ZEB_INTERNAL_ERROR("Unknown voltage enum", source);
    return ZEB_MICRO_TNODES_INVALID;
}

} // namespace

ZEB_MICRO_TNODES_ENUM lvds_tile_input_class(int voltage, const char* source)
{
    // The argument is an enum code, not a voltage. The accepted codes share one input class here,
    // whereas three_volt_input_class tells them apart.
    switch (voltage) {
    case 24: case 25: case 27: case 29: case 30: return ZEB_MICRO_TNODES_TTL18;
    default: return unknown_voltage_enum(voltage, source);
    }
}

ZEB_MICRO_TNODES_ENUM three_volt_input_class(int voltage, bool with_vref, const char* source)
{
    // The same code gives different classes with and without a reference: 29 is XSTL18 with one
    // and TTL15 without. Codes 34 to 36 are known only without a reference and end in the error
    // otherwise.
    if (with_vref) {
        switch (voltage) {
        case 24: return ZEB_MICRO_TNODES_XSTL12;
        case 25: return ZEB_MICRO_TNODES_XSTL125;
        case 27: case 29: case 30: return ZEB_MICRO_TNODES_XSTL18;
        default: return unknown_voltage_enum(voltage, source);
        }
    }
    switch (voltage) {
    case 24: case 25: case 27: return ZEB_MICRO_TNODES_TTL12;
    case 29: return ZEB_MICRO_TNODES_TTL15;
    case 30: return ZEB_MICRO_TNODES_TTL18;
    case 34: case 35: case 36: return ZEB_MICRO_TNODES_TTL33;
    default: return unknown_voltage_enum(voltage, source);
    }
}

double supply_voltage(const PAK_PIN* pin, int corner, ZEB_PROCESS_ENUM process, DEV_POWER_SUPPLY_ENUM supply,
                      const char* source)
{
    // The nominal corner reads row 2 whatever the process; otherwise FF reads row 3 and the other
    // known processes row 1.
    const int row = corner == ZEB_CORNER_NOMINAL ? 2 : process_level(process, source);
    const double volts = pin->get_voltage_of(supply, row);
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(volts > 0)) ZEB_INTERNAL_ERROR("Could not retrieve voltage", source);
    return volts;
}

double termination_voltage(const PAK_PIN* pin, const std::function<double()>& vccio)
{
    const ZEB_VALUE value =
        ZEB_VALUE_UTILS::translate(pin->get_board_model_parameter(DEV_IO_STANDARD_DESC_STRING_TERMINATION_V, false));
    // The supply is a callback and is asked for only when the termination tracks it, so a fixed
    // termination needs no supply lookup. With 2.5 V the half marker gives 1.25 V.
    if (value.is_track_half_vccio()) return 0.5 * vccio();
    if (value.is_track_full_vccio()) return vccio();
    return static_cast<double>(value);
}

ZEB_MICRO_TNODES_ENUM io_cell_type(const PAK_PIN* pin, const char* source)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", source);
    // The order decides for a pin with both properties: the clock type wins over the configuration
    // type.
    if (pin->get_pad_property(static_cast<DEV_PAD_BOOL_DATA_ENUM>(9))) return ZEB_MICRO_TNODES_CLK;
    if (pin->get_pad_property(static_cast<DEV_PAD_BOOL_DATA_ENUM>(126))) return ZEB_MICRO_TNODES_CFG;
    return ZEB_MICRO_TNODES_USR;
}

// ---- DAG answers ------------------------------------------------------------

std::pair<double, double> positive_input_slews(const PAK_PIN* pin, const char* source)
{
    const double rise = pin->get_input_slew_rate(true);
    const double fall = pin->get_input_slew_rate(false);
    // input_delay_fit divides by the slew and by its square root, so zero or negative values must
    // stop here. The negated tests also catch a NaN.
    if (!(rise > 0) || !(fall > 0)) {
        const std::string text = "Input slew rate of pin " + pin->get_pin_name() + " is not positive";
        ZEB_INTERNAL_ERROR(text.c_str(), source);
    }
    return {rise, fall};
}

int input_delay_fit(const ZEB_BUFFER_DAG* dag, const void* delay, ZEB_MICRO_TNODES_ENUM edge, double slew,
                    const char* source)
{
    const double a = dag->get_data(delay, {ZEB_MICRO_TNODES_A, edge}, source);
    const double b = dag->get_data(delay, {ZEB_MICRO_TNODES_B, edge}, source);
    const double c = dag->get_data(delay, {ZEB_MICRO_TNODES_C, edge}, source);
    // Evaluates a + b / sqrt(slew) + c / slew with coefficients stored per edge, then drops the
    // fraction. With a 100, b 20, c 8 and slew 4 the result is 100 + 10 + 2 = 112. The slew must
    // be positive.
    return static_cast<int>(std::trunc(a + b / std::sqrt(slew) + c / slew));
}

ZEB_SIMULATION_RESULTS* input_timing_results(int rise, int fall, double wire_rise, double wire_fall,
                                             double factor)
{
    // Fractions are dropped twice, before and after scaling. A rise of 100 with a wire delay of
    // 10.7 becomes 110, and a factor of 1.5 makes it 165.
    rise += static_cast<int>(std::trunc(wire_rise));
    fall += static_cast<int>(std::trunc(wire_fall));
    if (factor != 1.0) {
        rise = static_cast<int>(std::trunc(rise * factor));
        fall = static_cast<int>(std::trunc(fall * factor));
    }
    auto* results = new ZEB_SIMULATION_RESULTS_BODY();
    results->set_integer_data(ZEB_INTEGER_DATA_INPUT_RISE_DELAY, rise);
    results->set_integer_data(ZEB_INTEGER_DATA_INPUT_FALL_DELAY, fall);
    // The adder keeps the fraction that the integer delay lost: in the same example it is 10.7 *
    // 1.5 * 1e-12. The wire share is thus present in both the total delay and the adder.
    results->set_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_RISE, wire_rise * 1e-12 * factor);
    results->set_double_data(ZEB_DOUBLE_DATA_WIRE_DELAY_ADDER_FALL, wire_fall * 1e-12 * factor);
    return results;
}

ZEB_SIMULATION_RESULTS* output_enable_results(const ZEB_BUFFER_DAG* dag, ZEB_MICRO_TNODES_ENUM location,
                                              ZEB_MICRO_TNODES_ENUM standard, ZEB_MICRO_TNODES_ENUM strength,
                                              ZEB_MICRO_TNODES_ENUM slew, const char* source)
{
    auto at = [&](ZEB_MICRO_TNODES_ENUM kind, ZEB_MICRO_TNODES_ENUM edge) {
        // The order of the nodes is the search path in the DAG from its root, so it must match the
        // order in which the DAG was built.
        return static_cast<double>(dag->get_data(dag->root(), {kind, location, standard, strength, slew, edge}, source));
    };
    // On disable the edge is that of the level being left: a high output going to high impedance
    // uses FALL, a low one RISE. On enable it is the edge towards the new level, so high uses RISE
    // and low uses FALL.
    const double thz = at(ZEB_MICRO_TNODES_OUTPUT_DISABLE, ZEB_MICRO_TNODES_FALL);
    const double tlz = at(ZEB_MICRO_TNODES_OUTPUT_DISABLE, ZEB_MICRO_TNODES_RISE);
    const double tzh = at(ZEB_MICRO_TNODES_OUTPUT_ENABLE, ZEB_MICRO_TNODES_RISE);
    const double tzl = at(ZEB_MICRO_TNODES_OUTPUT_ENABLE, ZEB_MICRO_TNODES_FALL);
    auto* results = new ZEB_SIMULATION_RESULTS_BODY();
    results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_THZ_TO_FPGA_PIN, thz);
    results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TLZ_TO_FPGA_PIN, tlz);
    results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZH_TO_FPGA_PIN, tzh);
    results->set_double_data(ZEB_DOUBLE_DATA_ABSOLUTE_TZL_TO_FPGA_PIN, tzl);
    return results;
}

} // namespace zeb_buffer
