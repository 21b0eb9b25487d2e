/*
 * Answers timing and supply questions for a Korvel pin by translating its configuration into
 * micro-tnodes and using those as a path through the buffer DAG. The cell name picks the route:
 * 3-V cells and the LVDS tile have their own rules for bit words, gates and standard classes, and
 * much of the detail is delegated to m_ops. Pre-driver delays come back as one number scaled by
 * 1e-12, while input timing combines a slew-dependent buffer delay, wire delays and an end factor
 * into a results object. The DAG and circuit libraries sit in base-class members that
 * load_models_once fills, so the lookups depend on that load. Broken preconditions are reported
 * through ZEB_INTERNAL_ERROR with this source's name.
 */
#include "vrl/zeb/zeb_korvel_buffer_netlist_builder.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vlg_dev/dev_family_manager.h"
#include "vlg_dev/dev_io_standard_desc.h"
#include "vlg_dev/dev_part_manager.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/pak/pak_utils.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_results.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl/zeb/zeb_value.h"
#include "vrl/zeb/zeb_value_utils.h"
#include "vrl_werbo/werbo_library.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>

using namespace zeb_buffer;

namespace {

const char* const ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE = "vrl/zeb/zeb_korvel_buffer_netlist_builder";

// A device without this trait gets the "_revb" file set in get_file_base_name.
constexpr auto DEVICE_IS_REVISION_C = static_cast<DEV_DEVICE_TRAIT_ENUM>(38);

// Splits the 3-V route from the LVDS-tile route. The two callers treat other cells differently:
// get_single_ended_predriver_delay sends whatever is not a 3-V cell down the tile route, while
// get_input_standard_class tests for the tile explicitly and hands the rest to unknown_cell.
bool is_3v_cell(ZEB_MICRO_TNODES_ENUM cell)
{
    return cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER;
}

ZEB_MICRO_TNODES_ENUM cell_of(const PAK_PIN* pin) { return tnode(pin->get_family_based_cell_name()); }

// The zeb_buffer:: qualifier is needed: inside this wrapper its own name hides the two-argument
// helper that the using directive brings in.
void require_configuration_bit_model(const PAK_PIN* pin) { zeb_buffer::require_configuration_bit_model(pin, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE); }

} // namespace

// Both switches are read once here, so a later configuration change does not reach an existing
// builder. The two g10 "corr_scaling" switches differ: get_input_timing_results asks for them
// during the call.
ZEB_KORVEL_BUFFER_NETLIST_BUILDER::ZEB_KORVEL_BUFFER_NETLIST_BUILDER(const ZEB_PROCESS_MODEL* process_model)
    : ZEB_BUFFER_NETLIST_BUILDER(process_model),
      m_ops(*this, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE),
      m_use_eol_scaling(cfg_is_on("zeb_use_eol_scaling", true)),
      m_refclk_input_buffer_fix(cfg_is_on("g10_refclk_input_buffer_fix", true))
{
}

ZEB_KORVEL_BUFFER_NETLIST_BUILDER::~ZEB_KORVEL_BUFFER_NETLIST_BUILDER() = default;

// ---- loading ----------------------------------------------------------------

std::string ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_file_base_name(const char* what) const
{
    // Builds the family part first, then lets buffer_file_base_name combine it with the kind of
    // file and the process model. The suffix goes on the family part, so a family "f" without the
    // trait is looked up as "f_revb".
    std::string fam = lower_family_name(ZEB_FACTORY::get_effective_family());
    const DEV_DEVICE_ENUM device = DEV_PART_MANAGER().get_device_of(m_process_model->get_part());
    if (device == DEV_DEVICE_INVALID) ZEB_INTERNAL_ERROR("device_enum != DEV_DEVICE_INVALID", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    if (!DEV_PART_MANAGER().test_device_trait_of(device, DEVICE_IS_REVISION_C)) fam += "_revb";
    return buffer_file_base_name(fam, what, m_process_model);
}

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::load_models_once()
{
    // The callback makes the loader form its file names through get_file_base_name, so the
    // revision suffix is applied in one place.
    load_buffer_models({m_circuit_models, m_netlist_key_circuit_models, m_buffer_models, m_micro_tnodes_dag},
                       ZEB_FACTORY::get_effective_family(), [this](const char* what) { return get_file_base_name(what); },
                       "nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    // Tested apart from the buffer models: a builder whose custom board trace model is switched on
    // after an earlier load still gets the board models on the next call, and the null test keeps
    // a set that is already there.
    if (m_use_custom_board_trace_model && m_custom_board_models == nullptr)
        m_custom_board_models = load_custom_board_models("nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
}

// ---- supplies ---------------------------------------------------------------

double ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_supply_voltage(const PAK_PIN* pin, int level,
                                                             DEV_POWER_SUPPLY_ENUM supply)
{
    return m_ops.supply_voltage(pin, level, supply);
}

double ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_supply_voltage(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply)
{
    return m_ops.supply_voltage(pin, supply);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_vccn_node(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply)
{
    return m_ops.vccn_node(pin, supply);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_core_voltage_node() const
{
    return m_ops.core_voltage_node();
}

double ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_termination_voltage(const PAK_PIN* pin)
{
    return m_ops.termination_voltage(pin);
}

// ---- kinds ------------------------------------------------------------------

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_io_cell_type(const PAK_PIN* pin)
{
    return m_ops.io_cell_type(pin);
}

// The parity of the decoder number picks the buffer, and the pin kind picks the naming scheme.
// Decoder 4 on an ordinary pin gives node 0; decoder 5 on a veltrim bcm pin gives IOBUF1, or
// IOBUF1_WITH_DQS when the pin is DQS related. DQS makes no difference for ordinary pins.
ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_io_decoder_type(const PAK_PIN* pin)
{
    const int n = pin->get_io_decoder_number();
    // A negative number must not get past here: -1 % 2 is -1 in C++, which is non-zero and would
    // count as odd.
    if (n < 0) ZEB_INTERNAL_ERROR("io_block_number >= 0", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const bool odd = (n % 2) != 0;
    if (!pin->is_veltrim_bcm_pin()) return odd ? ZEB_MICRO_TNODES_1 : ZEB_MICRO_TNODES_0;
    const bool dqs = dqs_related(pin);
    if (odd) return dqs ? ZEB_MICRO_TNODES_IOBUF1_WITH_DQS : ZEB_MICRO_TNODES_IOBUF1;
    return dqs ? ZEB_MICRO_TNODES_IOBUF0_WITH_DQS : ZEB_MICRO_TNODES_IOBUF0;
}

// The order of the tests is a priority: DQSIN wins over LVDSIN, and both win over the single-ended
// selection, so a pin with several selections on still maps to one buffer.
ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_input_buffer_type(const PAK_PIN* pin)
{
    if (pin->get_dqsin_select() == PAK_INPUT_SELECT_A_IOB_DQSIN_ON) return ZEB_MICRO_TNODES_DQSIN;
    if (pin->get_lvdsin_select() == PAK_INPUT_SELECT_A_IOB_LVDSIN_ON)
        return dqs_related(pin) ? ZEB_MICRO_TNODES_LVDSIN_WITH_DQS : ZEB_MICRO_TNODES_LVDSIN;
    // The three single-ended selections share the buffer chosen by decoder parity; what tells them
    // apart is the select node that get_input_timing_results puts in its DAG path. Other values
    // mean that no input buffer is in use.
    switch (pin->get_se_input_select()) {
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH:
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_NON_VOLT_REF_LOW:
    case PAK_INPUT_SELECT_A_IOB_INBUF_SELECT_VOLT_REF: return get_io_decoder_type(pin);
    default: return ZEB_MICRO_TNODES_OFF;
    }
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_input_standard_class(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_MICRO_TNODES_ENUM cell = cell_of(pin);
    if (cell == ZEB_MICRO_TNODES_IO_48_LVDS_TILE) return m_ops.lvds_tile_standard_class(pin);
    if (is_3v_cell(cell)) return m_ops.three_volt_standard_class(pin);
    return m_ops.unknown_cell(cell);
}

// Looks the bit words up from cell, I/O standard and drive strength, ignoring the bits stored on
// the pin. get_3v_bits chooses between the two sources.
std::pair<int, int> ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_drive_strength_bits(const PAK_PIN* pin)
{
    return m_ops.strength_bits(get_buffer_dag(), cell_of(pin), io_standard_node(pin->get_io_standard()),
                               ZEB_KORVEL_BUFFER_OPS::drive_strength_node(pin));
}

// ---- pre-driver delays ------------------------------------------------------

double ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_single_ended_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                           const PAK_PIN* pin)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_MICRO_TNODES_ENUM cell = cell_of(pin);
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    // Passing false keeps overwritten bit settings from changing this delay by themselves; stored
    // bits are used here only if three_volt_uses_stored_bits asks for them because of the set-up
    // or the pin.
    if (is_3v_cell(cell)) return m_ops.three_volt_predriver_delay(get_buffer_dag(), setup, pin, get_3v_bits(setup, pin, false));
    return get_lvds_tile_predriver_delay(setup, pin);
}

std::pair<int, int> ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_3v_bits(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                                  bool honour_overwrite)
{
    // Without the caller's consent neither the builder-wide flag nor the pin's own stored-bits
    // state counts.
    const bool overwrite = honour_overwrite && (m_overwrite_bit_settings || uses_stored_bit_settings(pin));
    return ZEB_KORVEL_BUFFER_OPS::three_volt_uses_stored_bits(setup, pin, overwrite) ? pin->get_bit_settings()
                                                                                    : get_drive_strength_bits(pin);
}

namespace {

// Turns a bit word into the DAG gate names of one side. For word 37 (binary 100101) on side 'P',
// bits 0 and 2 give "P" + LEGS[0] + "P" and "P" + LEGS[2] + "P", and 37 >> 4 = 2 adds LEGS[4] and
// LEGS[5]. With slew zero those two extended legs end in "SN" instead of "P"; the plain legs keep
// their ending whatever the slew.
std::vector<ZEB_MICRO_TNODES_ENUM> zeb_korvel_lvds_tile_gates(int word, char side, bool slew_zero)
{
    // Bits 0-3 select legs 0-3; the count word >> 4 selects that many
    // extended legs, at most the 15 that exist. A word of 0 or less selects
    // none.
    std::vector<ZEB_MICRO_TNODES_ENUM> gates;
    if (word <= 0) return gates;
    const char* plain_end = side == 'P' ? "P" : "N";
    const char* s_end = side == 'P' ? "SN" : "SP";
    for (int leg = 0; leg < 4; ++leg)
        if ((word >> leg) & 1) gates.push_back(tnode(std::string(1, side) + LEGS[leg] + plain_end));
    // The cap also bounds the table index: the highest entry read is LEGS[18]. A word of 304 gives
    // 304 >> 4 = 19, which is cut to 15.
    const int extended = std::min(word >> 4, 15);
    for (int i = 0; i < extended; ++i)
        gates.push_back(tnode(std::string(1, side) + LEGS[4 + i] + (slew_zero ? s_end : plain_end)));
    return gates;
}

} // namespace

// Takes the slowest selected gate on each side, adds that side's input delay, and returns the
// slower side. The pin's stored bit words decide which gates count, unlike the 3-V route, which
// can derive them from the drive strength.
double ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_lvds_tile_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                        const PAK_PIN* pin)
{
    require_configuration_bit_model(pin);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const auto [up, down] = pin->get_bit_settings();
    // Both words must be positive because a word of 0 or less selects no gate, which would leave
    // that side's gate delay at 0 and understate the result. A positive word selects at least one
    // gate, either by a low bit or by its extended count.
    if (up <= 0 || down <= 0) ZEB_INTERNAL_ERROR("Missing bit settings!", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const ZEB_MICRO_TNODES_ENUM slew = zeb_get_micro_tnode_enum_for_slew_rate(pin->get_slew_rate());
    // This path starts from get_cell_name(), whereas cell_of uses the family-based cell name.
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_cell_name());
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_MICRO_TNODES_ENUM core = get_core_voltage_node();
    const ZEB_MICRO_TNODES_ENUM vccn = get_vccn_node(pin, VCCIO);
    // IOBUF0 is fixed in this path, so the gate delays do not depend on the pin's decoder number.
    ZEB_BUFFER_DAG::NODE node = dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, ZEB_MICRO_TNODES_IOBUF0, vccn});
    if (node == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const bool slew_zero = pin->get_slew_rate() == 0;
    // Starting at 0.0 makes zero the floor of the gate delay on each side.
    double p = 0.0;
    double n = 0.0;
    for (ZEB_MICRO_TNODES_ENUM gate : zeb_korvel_lvds_tile_gates(up, 'P', slew_zero))
        p = std::max(p, static_cast<double>(dag->get_data(node, {gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE)));
    for (ZEB_MICRO_TNODES_ENUM gate : zeb_korvel_lvds_tile_gates(down, 'N', slew_zero))
        n = std::max(n, static_cast<double>(dag->get_data(node, {gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE)));
    // The input delays hang below the core voltage node, so they are looked up from the root and
    // not from the VCCIO-dependent node used for the gates.
    const double p_in = dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const double n_in = dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    // Each side is summed before the sides are compared. With p = 30, p_in = 5, n = 20 and n_in =
    // 18 the sums are 35 and 38, so the result is 38e-12; adding the two separate maxima would
    // give 48. The factor takes picoseconds to seconds.
    return std::max(p + p_in, n + n_in) * 1e-12;
}

ZEB_BUFFER_DAG::NODE ZEB_KORVEL_BUFFER_NETLIST_BUILDER::lvds_out_node(const PAK_PIN* pin)
{
    // DQS-related pins have their own LVDS output branch in the DAG, so the kind must be settled
    // before the node is looked up.
    const ZEB_MICRO_TNODES_ENUM kind = dqs_related(pin) ? ZEB_MICRO_TNODES_LVDSOUT_WITH_DQS : ZEB_MICRO_TNODES_LVDSOUT;
    return m_ops.lvds_out_node(get_buffer_dag(), pin, kind);
}

double ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_true_differential_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                                const PAK_PIN* pin)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    require_configuration_bit_model(pin);
    return m_ops.lvds_out_predriver_delay(get_buffer_dag(), lvds_out_node(pin), setup, pin);
}

// ---- DAG-only results -------------------------------------------------------

ZEB_SIMULATION_RESULTS* ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_input_timing_results(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    // CODATOVR is the port used when the caller names none.
    return get_input_timing_results(pin, ZEB_PORT_CODATOVR);
}

// Finds two DAG nodes, one for the buffer delay and one for the wire, by a path that depends on
// the pin kind. The delay node is evaluated at the pin's input slews, the wire node gives fixed
// rise and fall values, extra wire terms are added to those, and the parts go to
// input_timing_results with the scaling factor.
ZEB_SIMULATION_RESULTS* ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_input_timing_results(const PAK_PIN* pin,
                                                                                    ZEB_PORT_ENUM port)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const ZEB_MICRO_TNODES_ENUM cell = cell_of(pin);
    if (cell == ZEB_MICRO_TNODES_IO_CONFIG || cell == ZEB_MICRO_TNODES_SOC_PSS)
        ZEB_INTERNAL_ERROR("cell_name != ZEB_MICRO_TNODES_IO_CONFIG && cell_name != ZEB_MICRO_TNODES_SOC_PSS", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    // Looked up for veltrim bcm pins too, although only the other branch uses it, so a cell with
    // no known standard class reaches unknown_cell for either pin kind.
    const ZEB_MICRO_TNODES_ENUM standard = get_input_standard_class(pin);
    const ZEB_MICRO_TNODES_ENUM vccpd = get_vccn_node(pin, VCCPD);
    const ZEB_MICRO_TNODES_ENUM vccn = get_vccn_node(pin, VCCIO);
    const ZEB_MICRO_TNODES_ENUM core = get_core_voltage_node();
    ZEB_BUFFER_DAG::NODE root = dag->root();
    if (root == nullptr) ZEB_INTERNAL_ERROR("micro_root != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);

    ZEB_BUFFER_DAG::NODE delay = nullptr;
    ZEB_BUFFER_DAG::NODE wire = nullptr;
    // Stays INVALID for pins that are not veltrim bcm pins, which keeps them out of both
    // buffer-specific extra wire terms below.
    ZEB_MICRO_TNODES_ENUM buf = ZEB_MICRO_TNODES_INVALID;
    // Differential without being true differential. Such a pin has no port level in its wire path
    // and, outside the veltrim bcm branch, uses the DQSIN wire.
    const bool pseudo = pin->is_differential() && !pin->is_true_differential();
    if (pin->is_veltrim_bcm_pin()) {
        const ZEB_MICRO_TNODES_ENUM dqs = input_select_node(pin->get_dqsin_select(), ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
        const ZEB_MICRO_TNODES_ENUM lvds = input_select_node(pin->get_lvdsin_select(), ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
        const ZEB_MICRO_TNODES_ENUM se = input_select_node(pin->get_se_input_select(), ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
        buf = get_input_buffer_type(pin);
        // Each select name is followed by its value, so the order of this list is the order of the
        // DAG levels and cannot be rearranged.
        wire = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_WIRE, core, buf, ZEB_MICRO_TNODES_A_IOB_DQSIN, dqs,
                                 ZEB_MICRO_TNODES_A_IOB_LVDSIN, lvds, ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT, se, vccn});
        // Odd buffers take their delay from the even buffer's branch, while the wire lookup above
        // keeps the real buffer. An IOBUF1_WITH_DQS pin therefore combines its own wire with the
        // IOBUF0_WITH_DQS delay.
        ZEB_MICRO_TNODES_ENUM delay_buf = buf;
        if (buf == ZEB_MICRO_TNODES_IOBUF1) delay_buf = ZEB_MICRO_TNODES_IOBUF0;
        if (buf == ZEB_MICRO_TNODES_IOBUF1_WITH_DQS) delay_buf = ZEB_MICRO_TNODES_IOBUF0_WITH_DQS;
        delay = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, delay_buf, ZEB_MICRO_TNODES_DELAY, ZEB_MICRO_TNODES_A_IOB_DQSIN, dqs,
                                  ZEB_MICRO_TNODES_A_IOB_LVDSIN, lvds, ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT, se, vccn});
    } else {
        delay = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_DELAY, core, standard, vccpd, vccn});
        wire = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_WIRE, core, standard});
        wire = dag->along(wire, {pseudo ? ZEB_MICRO_TNODES_DQSIN : get_io_decoder_type(pin)});
    }
    if (delay == nullptr) ZEB_INTERNAL_ERROR("delay_root != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    if (wire == nullptr) ZEB_INTERNAL_ERROR("wire_root != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    // The wire node needs one more step down to the port before the edges can be read. Ports other
    // than DATOVRO and PCLKDPA fall back to CODATOVR, except LVDSIN on a true differential pin,
    // where the edges sit directly on the current node.
    if (!pseudo) {
        ZEB_MICRO_TNODES_ENUM child = ZEB_MICRO_TNODES_CODATOVR;
        if (port == ZEB_PORT_DATOVRO) child = ZEB_MICRO_TNODES_DATOVRO;
        if (port == ZEB_PORT_PCLKDPA) child = ZEB_MICRO_TNODES_PCLKDPA;
        if (!(pin->is_true_differential() && port == ZEB_PORT_LVDSIN)) wire = dag->along(wire, {child});
        if (wire == nullptr) ZEB_INTERNAL_ERROR("wire_root != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    }

    const auto [tr, tf] = positive_input_slews(pin, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    // Rise and fall are fitted separately, each with its own slew. The fitted delays are kept as
    // int, while the wire delays stay double.
    const int rise = input_delay_fit(dag, delay, ZEB_MICRO_TNODES_RISE, tr, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    const int fall = input_delay_fit(dag, delay, ZEB_MICRO_TNODES_FALL, tf, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    // These two start as the plain wire delays and are then updated in place by the add_wire
    // calls, so they must be read first.
    double wr = dag->get_data(wire, {ZEB_MICRO_TNODES_RISE}, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    double wf = dag->get_data(wire, {ZEB_MICRO_TNODES_FALL}, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    m_ops.add_wire(dag, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_EXTRAWIRE, core}, "extra_wire_root != nullptr", wr, wf);
    // Applies to LVDSIN buffers only, and is off unless the switch is turned on.
    if ((buf == ZEB_MICRO_TNODES_LVDSIN || buf == ZEB_MICRO_TNODES_LVDSIN_WITH_DQS) &&
        cfg_is_on("g10_lvdsin_corr_scaling", false))
        m_ops.add_wire(dag, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_EXTRAWIRE, ZEB_MICRO_TNODES_LVDSIN, core},
                       "lvdsin_extra_wire_root != nullptr", wr, wf);
    // Tests buf, not delay_buf, so odd buffers that borrowed the IOBUF0 delay do not get this wire
    // term. When g10_se_corr_scaling is not set, the value of g10_refclk_input_buffer_fix from
    // construction decides.
    if ((buf == ZEB_MICRO_TNODES_IOBUF0 || buf == ZEB_MICRO_TNODES_IOBUF0_WITH_DQS) &&
        cfg_is_on("g10_se_corr_scaling", m_refclk_input_buffer_fix))
        m_ops.add_wire(dag, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_EXTRAWIRE, ZEB_MICRO_TNODES_IOBUF0, core},
                       "lvdsin_extra_wire_root != nullptr", wr, wf);

    // Stays 1.0 for 3-V cells and when zeb_use_eol_scaling is off; only the LVDS tile reads its
    // factor from the DAG.
    double factor = 1.0;
    if (m_use_eol_scaling && cell == ZEB_MICRO_TNODES_IO_48_LVDS_TILE) {
        ZEB_BUFFER_DAG::NODE eol = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT});
        if (eol == nullptr) ZEB_INTERNAL_ERROR("eol_root != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
        factor = dag->get_data(eol, {ZEB_MICRO_TNODES_EOL}, ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    }
    return input_timing_results(rise, fall, wr, wf, factor);
}

ZEB_SIMULATION_RESULTS* ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_output_enable_results(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    return m_ops.output_enable_results(get_buffer_dag(), pin);
}

float ZEB_KORVEL_BUFFER_NETLIST_BUILDER::get_input_cap(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Unimplemented", ZEB_KORVEL_BUFFER_NETLIST_BUILDER_SOURCE);
    return 0.0f;
}
