// The Miradonte builder's loading, supplies and its answers from the DAG
// alone (input timing, output enable, IBIS supply drop).
#include "vrl/zeb/zeb_miradonte_buffer_netlist_builder.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_gen/gen_profiler.h"
#include "vlg_dev/dev_enum_table.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_drive_strength.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_library.h"

#include <cmath>

using namespace zeb_buffer;

namespace {

// Answers supply, input-timing, output-enable, drive-strength and IBIS-drop questions by turning a
// pin's settings into micro-tnode keys and following them down the DAG. Supplies are looked up by
// corner and process, and their nominal values become path keys. Input timing joins those keys
// with the cell, the core voltage and an input class chosen from the standard's descriptor, then
// adds fitted delays to wire delays. The methods share the process model and the libraries and DAG
// that load_models_once fills, so these must be loaded before a path is followed.
const char* const ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE = "vrl/zeb/zeb_miradonte_buffer_netlist_builder";

// Only these two cells follow the 3-V rules. get_input_standard_class tests the LVDS names
// separately, so a cell in neither group is an error there instead of falling to one side.
bool is_3vio_cell(ZEB_MICRO_TNODES_ENUM cell)
{
    return cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER;
}

// A flag the descriptor does not list reads as false. The validity test has to come first because
// it guards the get_bool_data call.
bool desc_flag(const DEV_IO_STANDARD_DESC* desc, DEV_IO_STANDARD_DESC_BOOL_DATA_ENUM item)
{
    return desc->is_valid_bool_enum(item) && desc->get_bool_data(item);
}

// The parallel on-chip terminations the IBIS drop is characterised for, by
// device OCT value.
ZEB_MICRO_TNODES_ENUM parallel_oct_node(int oct)
{
    // The device values do not follow the ohms: 42 is 48 ohms, 23 is 50 and 43 is 60. INVALID is
    // an answer, not an error, here; get_ibis_voltage_drop turns it into an error that carries the
    // setting's user name.
    switch (oct) {
    case 38: return ZEB_MICRO_TNODES_PARALLEL_20_OHMS_WITH_CALIBRATION;
    case 39: return ZEB_MICRO_TNODES_PARALLEL_30_OHMS_WITH_CALIBRATION;
    case 40: return ZEB_MICRO_TNODES_PARALLEL_34_OHMS_WITH_CALIBRATION;
    case 41: return ZEB_MICRO_TNODES_PARALLEL_40_OHMS_WITH_CALIBRATION;
    case 42: return ZEB_MICRO_TNODES_PARALLEL_48_OHMS_WITH_CALIBRATION;
    case 23: return ZEB_MICRO_TNODES_PARALLEL_50_OHMS_WITH_CALIBRATION;
    case 43: return ZEB_MICRO_TNODES_PARALLEL_60_OHMS_WITH_CALIBRATION;
    case 44: return ZEB_MICRO_TNODES_PARALLEL_80_OHMS_WITH_CALIBRATION;
    case 37: return ZEB_MICRO_TNODES_PARALLEL_120_OHMS_WITH_CALIBRATION;
    case 45: return ZEB_MICRO_TNODES_PARALLEL_240_OHMS_WITH_CALIBRATION;
    default: return ZEB_MICRO_TNODES_INVALID;
    }
}

} // namespace

// PROCESS_MODEL must not be null: the supply and core-voltage methods read the corner, the process
// and the tile voltage through m_process_model without testing it.
ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER(const ZEB_PROCESS_MODEL* process_model)
    : ZEB_BUFFER_NETLIST_BUILDER(process_model)
{
}

ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::~ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER() = default;

// ---- loading ----------------------------------------------------------------

std::string ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_file_base_name(const char* what) const
{
    return buffer_file_base_name(lower_family_name(ZEB_FACTORY::get_effective_family()), what, m_process_model);
}

void ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::load_models_once()
{
    const GEN_PROFILER profiler("ZEB", "Load Simulation Models");
    // The naming rule goes in as a callback, so the shared loader decides which kinds of file it
    // wants and this class only supplies the base name for each.
    load_buffer_models({m_circuit_models, m_netlist_key_circuit_models, m_buffer_models, m_micro_tnodes_dag},
                       ZEB_FACTORY::get_effective_family(), [this](const char* what) { return get_file_base_name(what); },
                       "NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // Board models are needed only with a custom board trace model. The null test keeps a set that
    // is already loaded from being loaded a second time.
    if (m_use_custom_board_trace_model && m_custom_board_models == nullptr)
        m_custom_board_models = load_custom_board_models("NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
}

// ---- supplies ---------------------------------------------------------------

double ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_supply_voltage(const PAK_PIN* pin, int corner,
                                                                DEV_POWER_SUPPLY_ENUM supply)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // The corner comes from the caller but the process is that of the model, so one builder can
    // answer for several corners of the same process.
    return supply_voltage(pin, corner, m_process_model->get_process(), supply, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
}

double ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_supply_voltage(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply)
{
    // Without an explicit corner the model's own applies. This is the value used to drive and
    // measure nodes, unlike the nominal value that get_vccn_node turns into a key.
    return get_supply_voltage(pin, static_cast<int>(m_process_model->get_corner()), supply);
}

double ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_termination_voltage(const PAK_PIN* pin)
{
    // The VCCIO lookup is passed as a callable, so it runs only if termination_voltage asks for
    // it.
    return termination_voltage(pin, [&] { return get_supply_voltage(pin, VCCIO); });
}

// Turns a supply into a DAG key. The nominal corner is used whatever the model's corner is, so a
// pin follows the same path at each corner; a corner voltage would not be a stable key.
ZEB_MICRO_TNODES_ENUM ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_vccn_node(const PAK_PIN* pin,
                                                                        DEV_POWER_SUPPLY_ENUM supply)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    return voltage_node(get_supply_voltage(pin, ZEB_CORNER_NOMINAL, supply), ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
}

ZEB_MICRO_TNODES_ENUM ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_core_voltage_node() const
{
    // The voltage is that of the LVDS tile even when the pin sits in a 3-V cell, so both kinds of
    // buffer share one core key. Its user string is looked up as a micro-tnode name, and a voltage
    // without such a name is an internal error.
    const ZEB_MICRO_TNODES_ENUM node =
        tnode(zeb_get_user_string(m_process_model->get_voltage(ZEB_MICRO_TNODES_IO_48_LVDS_TILE)));
    if (node == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("zeb_micro_tnode_voltage != ZEB_MICRO_TNODES_INVALID", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    return node;
}

// ---- kinds ------------------------------------------------------------------

ZEB_MICRO_TNODES_ENUM ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_io_decoder_type(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // Comparing with 0 and not with 1 makes negative odd numbers odd as well, since -1 % 2 is -1
    // in C++. So 3 and -1 give "1", and 4 gives "0".
    return pin->get_io_decoder_number() % 2 != 0 ? ZEB_MICRO_TNODES_1 : ZEB_MICRO_TNODES_0;
}

ZEB_MICRO_TNODES_ENUM ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_io_cell_type(const PAK_PIN* pin)
{
    return io_cell_type(pin, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
}

// Picks the class key for the input delay and wire paths. The tests run from the most specific to
// the least: differential first, then a reference voltage, and the voltage type only for what is
// left. PIN must already be checked, as get_input_timing_results does.
ZEB_MICRO_TNODES_ENUM ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_input_standard_class(const PAK_PIN* pin)
{
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    const bool lvds = cell == ZEB_MICRO_TNODES_IO_48_LVDS_TILE || cell == ZEB_MICRO_TNODES_IO_CONFIG;
    if (!lvds && !is_3vio_cell(cell)) {
        zeb_debug_printf("Unknown cell enum: %i\n", static_cast<int>(cell));
        ZEB_INTERNAL_ERROR("Unknown cell name.", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    }
    if (pin->get_io_standard() == DEV_IO_STANDARD_INVALID)
        ZEB_INTERNAL_ERROR("io_standard != DEV_IO_STANDARD_INVALID", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    const DEV_IO_STANDARD_DESC* desc = standard_desc(pin);
    if (desc == nullptr) ZEB_INTERNAL_ERROR("desc != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    const bool differential = desc_flag(desc, DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL);
    const bool true_differential = desc_flag(desc, DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL);
    const int voltage = desc->get_int_data(DEV_IO_STANDARD_DESC_INT_VOLTAGE_TYPE);
    if (lvds) {
        if (differential) return true_differential ? ZEB_MICRO_TNODES_DIFF : ZEB_MICRO_TNODES_PDIFF;
        // In the LVDS tile a reference voltage alone settles the class, whatever the voltage type;
        // the 3-V branch below needs both values.
        if (has_reference_voltage(desc)) return ZEB_MICRO_TNODES_XSTL18;
        return lvds_tile_input_class(voltage, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    }
    if (differential) {
        if (true_differential) ZEB_INTERNAL_ERROR("3VIO doesn't support true differential standards.", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
        return ZEB_MICRO_TNODES_PDIFF;
    }
    return three_volt_input_class(voltage, has_reference_voltage(desc), ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
}

// Finds the 3-V buffer's leg masks under cell, I/O standard and strength key. The strength key is
// the on-chip termination if there is one, else the current strength.
std::pair<int, int> ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_drive_strength_bits(const PAK_PIN* pin)
{
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    if (dag == nullptr || dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // A copy is resolved and translated, so the pin keeps its own setting.
    PAK_DRIVE_STRENGTH strength = pin->get_drive_strength();
    PAK_UTILS::resolve_drive_strength(standard_desc(pin), strength);
    // Calibrated terminations are looked up under their uncalibrated counterparts, so both give
    // the same masks.
    if (HEP_ATOM_IO::is_calibrated_oct(strength.m_oct_impedance))
        strength.m_oct_impedance = HEP_ATOM_IO::translate_to_non_calibrated_oct(strength.m_oct_impedance);
    ZEB_MICRO_TNODES_ENUM key = zeb_get_micro_tnode_enum_for_oct_drive_strength(strength.m_oct_impedance);
    // OFF means that no termination is set. The strength is rebuilt from the current alone,
    // because the lookup treats a current and a termination set together as an internal error.
    if (key == ZEB_MICRO_TNODES_OFF)
        key = zeb_get_micro_tnode_enum_for_drive_strength(PAK_DRIVE_STRENGTH(strength.m_current_strength));
    ZEB_BUFFER_DAG::NODE node =
        dag->along(dag->root(), {tnode(pin->get_family_based_cell_name()),
                                 zeb_get_micro_tnode_enum_for_io_standard(pin->get_io_standard()), key});
    if (node == nullptr) ZEB_INTERNAL_ERROR("micro_tree != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // The pull-up mask comes first and the pull-down mask second; callers unpack the pair in that
    // order.
    return {static_cast<int>(dag->get_data(node, {ZEB_MICRO_TNODES_PU}, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE)),
            static_cast<int>(dag->get_data(node, {ZEB_MICRO_TNODES_PD}, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE))};
}

// ---- DAG-only results -------------------------------------------------------

ZEB_SIMULATION_RESULTS* ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_input_timing_results(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    return get_input_timing_results(pin, ZEB_PORT_CODATOVR);
}

ZEB_SIMULATION_RESULTS* ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_input_timing_results(const PAK_PIN* pin,
                                                                                       ZEB_PORT_ENUM port)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const ZEB_MICRO_TNODES_ENUM klass = get_input_standard_class(pin);
    const ZEB_MICRO_TNODES_ENUM vccpd = get_vccn_node(pin, VCCPD);
    const ZEB_MICRO_TNODES_ENUM vccn = get_vccn_node(pin, VCCIO);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    const ZEB_MICRO_TNODES_ENUM core = get_core_voltage_node();
    // The null test on the DAG comes first, so that a missing DAG and a missing root raise the
    // same error below.
    ZEB_BUFFER_DAG::NODE root = dag == nullptr ? nullptr : dag->root();
    if (root == nullptr) ZEB_INTERNAL_ERROR("micro_root != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);

    // The three paths share the cell and the core voltage but differ in depth: the delay depends
    // on the class and both supplies, the wire on the class alone and the extra wire on neither.
    ZEB_BUFFER_DAG::NODE delay =
        dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_DELAY, core, klass, vccpd, vccn});
    if (delay == nullptr) ZEB_INTERNAL_ERROR("delay_root != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    ZEB_BUFFER_DAG::NODE wire = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_WIRE, core, klass});
    if (wire == nullptr) ZEB_INTERNAL_ERROR("wire_root != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    ZEB_BUFFER_DAG::NODE extra = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_EXTRAWIRE, core});
    if (extra == nullptr) ZEB_INTERNAL_ERROR("extra_wire_root != nullptr", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);

    // A port not listed in the switch, such as ZEB_PORT_CODATOVR, keeps this key.
    ZEB_MICRO_TNODES_ENUM port_key = ZEB_MICRO_TNODES_CODATOVR;
    switch (port) {
    case ZEB_PORT_DATOVRO: port_key = ZEB_MICRO_TNODES_DATOVRO; break;
    case ZEB_PORT_LVDSIN: port_key = ZEB_MICRO_TNODES_LVDSIN; break;
    case ZEB_PORT_PCLKDPA: port_key = ZEB_MICRO_TNODES_PCLKDPA; break;
    default: break;
    }
    const DEV_IO_STANDARD_DESC* desc = standard_desc(pin);
    const bool differential = desc_flag(desc, DEV_IO_STANDARD_DESC_BOOL_IS_DIFFERENTIAL);
    const bool true_differential = differential && desc_flag(desc, DEV_IO_STANDARD_DESC_BOOL_IS_TRUE_DIFFERENTIAL);
    // The wire path branches by kind of pin. Single-ended: decoder type, then port. True
    // differential: LVDSIN, then port, so port LVDSIN steps through LVDSIN twice.
    // Pseudo-differential: DQSIN alone, where the requested port has no effect.
    std::vector<ZEB_MICRO_TNODES_ENUM> steps;
    if (!differential)
        steps = {get_io_decoder_type(pin), port_key};
    else if (true_differential)
        steps = {ZEB_MICRO_TNODES_LVDSIN, port_key};
    else
        steps = {ZEB_MICRO_TNODES_DQSIN};
    for (ZEB_MICRO_TNODES_ENUM step : steps) {
        wire = dag->child(wire, step);
        if (wire == nullptr) ZEB_INTERNAL_ERROR("wire_root != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    }

    const auto [slew_rise, slew_fall] = positive_input_slews(pin, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // Each edge is fitted with its own input slew, so rise and fall can differ even on the same
    // delay node.
    const int rise = input_delay_fit(dag, delay, ZEB_MICRO_TNODES_RISE, slew_rise, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    const int fall = input_delay_fit(dag, delay, ZEB_MICRO_TNODES_FALL, slew_fall, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // The cast makes the sum run in double. The extra wire is common to all classes of the cell,
    // the other part is specific to this class and port.
    const double wire_rise = static_cast<double>(dag->get_data(extra, {ZEB_MICRO_TNODES_RISE}, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE)) +
                             dag->get_data(wire, {ZEB_MICRO_TNODES_RISE}, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    const double wire_fall = static_cast<double>(dag->get_data(extra, {ZEB_MICRO_TNODES_FALL}, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE)) +
                             dag->get_data(wire, {ZEB_MICRO_TNODES_FALL}, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    return input_timing_results(rise, fall, wire_rise, wire_fall, 1.0);
}

int ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_effective_slew_rate(const PAK_PIN* pin)
{
    const PAK_SLEW_CONTROL_ENUM slew = pin->get_slew_rate();
    // Callers count on a real setting here: the slew key is defined for 0 to 3 only, and
    // build_lvdsio_buffer_netlist compares the result with 0, 2 and 3.
    return slew == PAK_SLEW_CONTROL_INVALID ? static_cast<int>(PAK_SLEW_CONTROL_FAST) : static_cast<int>(slew);
}

ZEB_SIMULATION_RESULTS* ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_output_enable_results(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    if (dag == nullptr || dag->root() == nullptr) ZEB_INTERNAL_ERROR("root != NULL", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    PAK_DRIVE_STRENGTH strength = pin->get_drive_strength();
    PAK_UTILS::resolve_drive_strength(standard_desc(pin), strength);
    // The path keys are pad location, standard, strength and slew. The strength must resolve to a
    // current or a termination but not both, and the location must be 1 to 4, or the key lookups
    // raise an internal error.
    return output_enable_results(dag, zeb_get_micro_tnode_enum_for_location(pin->get_location()),
                                 zeb_get_micro_tnode_enum_for_io_standard(pin->get_io_standard()),
                                 zeb_get_micro_tnode_enum_for_drive_strength(strength),
                                 zeb_get_micro_tnode_enum_for_slew_rate(get_effective_slew_rate(pin)), ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
}

double ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_ibis_voltage_drop(const ZEB_SIMULATION_SETUP* setup,
                                                                  const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // Only the VCCIO of a parallel-termination set-up is lowered. These exits come before the
    // termination lookup, so a pin they cover can hold an uncharacterised termination without an
    // error.
    if (!setup->is_parallel_oct() || supply != VCCIO) return 0.0;
    if (pin->is_pseudo_open_drain_io_std()) return 0.0;
    const DEV_OCT_IMPEDANCE_MATCHING_ENUM oct = pin->get_output_oct_impedance();
    const ZEB_MICRO_TNODES_ENUM key = parallel_oct_node(static_cast<int>(oct));
    if (key == ZEB_MICRO_TNODES_INVALID) {
        const char* name = dev_enum_table(DEV_ENUM_OCT_IMPEDANCE_MATCHING).get_user_string(oct);
        // The fallback "?" matters because adding a null char pointer to a std::string is
        // undefined.
        const std::string text = std::string("Auto-calibration not supported for ") + (name != nullptr ? name : "?");
        ZEB_INTERNAL_ERROR(text.c_str(), ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    }
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    if (dag == nullptr || dag->root() == nullptr) ZEB_INTERNAL_ERROR("micro_tree != nullptr", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    // The drop is kept under VDROP, nominal VCCIO and termination, straight below the root, so it
    // does not depend on the cell. Device value 23, for one, reads the entry for 50 ohms with
    // calibration.
    return dag->get_data(dag->root(), {ZEB_MICRO_TNODES_VDROP, get_vccn_node(pin, VCCIO), key}, ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
}

float ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER::get_input_cap(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Unimplemented", ZEB_MIRADONTE_BUFFER_NETLIST_BUILDER_SOURCE);
    return 0.0f;
}
