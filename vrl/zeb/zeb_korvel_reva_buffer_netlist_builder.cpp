/*
 * Works out drive-strength bits, pre-driver delays and input timing for revision-A buffers, mostly
 * by following paths through the buffer DAG. The pin's cell decides the route: 3-V cells go to the
 * shared m_ops object, while the LVDS-tile delay is computed here from the legs that the bit words
 * switch on. Input timing needs two DAG nodes, one for the buffer delay and one for the wire,
 * whose layout depends on the kind of cell. A path that leads nowhere ends in an internal error,
 * not in a default delay.
 */
#include "vrl/zeb/zeb_korvel_reva_buffer_netlist_builder.h"

#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_factory.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_setup.h"

#include <algorithm>

using namespace zeb_buffer;

namespace {

const char* const ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE = "vrl/zeb/zeb_korvel_reva_buffer_netlist_builder";

constexpr auto PAD_IS_CONFIGURATION_PIN = static_cast<DEV_PAD_BOOL_DATA_ENUM>(158);

bool zeb_korvel_reva_buffer_netlist_builder_is_3v_cell(ZEB_MICRO_TNODES_ENUM cell)
{
    return cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER;
}

bool is_configuration_cell(ZEB_MICRO_TNODES_ENUM cell)
{
    return cell == ZEB_MICRO_TNODES_IO_CONFIG || cell == ZEB_MICRO_TNODES_SOC_PSS;
}

// Branches on the kind of cell use this family-based name, whereas the LVDS-tile output paths are
// built from get_cell_name. Before swapping one for the other, check that both lead to the same
// DAG node.
ZEB_MICRO_TNODES_ENUM zeb_korvel_reva_buffer_netlist_builder_cell_of(const PAK_PIN* pin) { return tnode(pin->get_family_based_cell_name()); }

} // namespace

// m_ops holds a reference to this builder, so it must not be used after the builder is gone, and a
// copy of it would still refer to the first builder.
ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER(const ZEB_PROCESS_MODEL* process_model)
    : ZEB_BUFFER_NETLIST_BUILDER(process_model),
      m_ops(*this, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE)
{
}

ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::~ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER() = default;

bool ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::is_configuration_pin(const PAK_PIN* pin)
{
    // This tests the pin, not the family-based cell that is_configuration_cell looks at, so the
    // two can disagree: a SOC_PSS cell passes that test by its name alone, but this one only
    // through the IC cell name or the pad property.
    return pin->get_ic_io_cell_name() == "IO_CONFIG" || pin->get_pad_property(PAD_IS_CONFIGURATION_PIN);
}

// ---- loading ----------------------------------------------------------------

std::string ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_file_base_name(const char* what) const
{
    // The "_reva" suffix gives this builder file names of its own, distinct from those made of the
    // bare family name.
    return buffer_file_base_name(lower_family_name(ZEB_FACTORY::get_effective_family()) + "_reva", what,
                                 m_process_model);
}

void ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::load_models_once()
{
    load_buffer_models({m_circuit_models, m_netlist_key_circuit_models, m_buffer_models, m_micro_tnodes_dag},
                       ZEB_FACTORY::get_effective_family(), [this](const char* what) { return get_file_base_name(what); },
                       "nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE, true);
    // Custom board models load only on request and only while the pointer is null, so a repeated
    // call keeps the set already loaded.
    if (m_use_custom_board_trace_model && m_custom_board_models == nullptr)
        m_custom_board_models = load_custom_board_models("nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
}

// ---- supplies and kinds -----------------------------------------------------

double ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_supply_voltage(const PAK_PIN* pin, int level,
                                                                  DEV_POWER_SUPPLY_ENUM supply)
{
    return m_ops.supply_voltage(pin, level, supply);
}

double ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_supply_voltage(const PAK_PIN* pin, DEV_POWER_SUPPLY_ENUM supply)
{
    return m_ops.supply_voltage(pin, supply);
}

double ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_termination_voltage(const PAK_PIN* pin)
{
    return m_ops.termination_voltage(pin);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_io_cell_type(const PAK_PIN* pin)
{
    return m_ops.io_cell_type(pin);
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_io_decoder_type(const PAK_PIN* pin)
{
    const int n = pin->get_io_decoder_number();
    // Has to come before the parity test: in C++ -1 % 2 is -1, which is not 0, so a negative
    // number would pass as odd.
    if (n < 0) ZEB_INTERNAL_ERROR("io_block_number >= 0", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const bool odd = (n % 2) != 0;
    // Only the parity of the number counts. Number 4 gives IOBUF0 on a BCM or configuration pin
    // and 0 elsewhere; number 7 gives IOBUF1 or 1.
    if (pin->is_veltrim_bcm_pin() || is_configuration_pin(pin))
        return odd ? ZEB_MICRO_TNODES_IOBUF1 : ZEB_MICRO_TNODES_IOBUF0;
    return odd ? ZEB_MICRO_TNODES_1 : ZEB_MICRO_TNODES_0;
}

ZEB_MICRO_TNODES_ENUM ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_input_standard_class(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_MICRO_TNODES_ENUM cell = zeb_korvel_reva_buffer_netlist_builder_cell_of(pin);
    if (zeb_korvel_reva_buffer_netlist_builder_is_3v_cell(cell)) return m_ops.three_volt_standard_class(pin);
    // Configuration cells share the input classes of the LVDS tile. A cell in neither group, an
    // invalid one included, falls through to the internal error of unknown_cell.
    if (cell == ZEB_MICRO_TNODES_NEW_MOD_IO_48_LVDS_TILE || is_configuration_cell(cell))
        return m_ops.lvds_tile_standard_class(pin);
    return m_ops.unknown_cell(cell);
}

std::pair<int, int> ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_drive_strength_bits(const PAK_PIN* pin)
{
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const ZEB_MICRO_TNODES_ENUM cell = zeb_korvel_reva_buffer_netlist_builder_cell_of(pin);
    // The two configuration cells have one fixed entry each, 1.8 V at 10 mA here and at 8 mA for
    // SOC_PSS, so the pin's own I/O standard and drive strength play no part. Other cells look up
    // both from the pin.
    if (cell == ZEB_MICRO_TNODES_IO_CONFIG)
        return m_ops.strength_bits(dag, cell, ZEB_MICRO_TNODES_1_8, ZEB_MICRO_TNODES_10MA);
    if (cell == ZEB_MICRO_TNODES_SOC_PSS)
        return m_ops.strength_bits(dag, cell, ZEB_MICRO_TNODES_1_8, ZEB_MICRO_TNODES_8MA);
    return m_ops.strength_bits(dag, cell, io_standard_node(pin->get_io_standard()),
                               ZEB_KORVEL_BUFFER_OPS::drive_strength_node(pin));
}

std::pair<int, int> ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_3v_bits(const ZEB_SIMULATION_SETUP* setup,
                                                                       const PAK_PIN* pin, bool honour_overwrite)
{
    // With honour_overwrite false, neither the builder's flag nor the pin's stored settings force
    // the stored words. They can still be chosen by a calibrated OCT or a parallel-OCT set-up;
    // otherwise the drive strength decides.
    const bool overwrite = honour_overwrite && (m_overwrite_bit_settings || uses_stored_bit_settings(pin));
    return ZEB_KORVEL_BUFFER_OPS::three_volt_uses_stored_bits(setup, pin, overwrite) ? pin->get_bit_settings()
                                                                                    : get_drive_strength_bits(pin);
}

// ---- pre-driver delays ------------------------------------------------------

double ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_single_ended_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                                const PAK_PIN* pin)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_MICRO_TNODES_ENUM cell = zeb_korvel_reva_buffer_netlist_builder_cell_of(pin);
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    // The pre-driver delay passes false, so an overwrite does not change it. Any cell that is not
    // 3-V is handled as an LVDS tile, configuration cells included.
    if (zeb_korvel_reva_buffer_netlist_builder_is_3v_cell(cell))
        return m_ops.three_volt_predriver_delay(get_buffer_dag(), setup, pin, get_3v_bits(setup, pin, false));
    return get_lvds_tile_predriver_delay(setup, pin);
}

ZEB_BUFFER_DAG::NODE ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::lvds_tile_output_node(const PAK_PIN* pin,
                                                                                   ZEB_MICRO_TNODES_ENUM cell)
{
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    // The path ends at the pin's VCCIO node, so the gate delays read below it depend on the I/O
    // supply. The DIN delays hang under the core voltage instead, which is why the caller reads
    // those from the root.
    ZEB_BUFFER_DAG::NODE node =
        dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, m_ops.vccn_node(pin, VCCIO)});
    if (node == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    return node;
}

double ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_lvds_tile_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                             const PAK_PIN* pin)
{
    const bool configuration = is_configuration_pin(pin);
    // Configuration pins are exempt because their words come from the fixed strengths of
    // get_drive_strength_bits, not from the pin's bit settings.
    if (!configuration) require_configuration_bit_model(pin, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const auto [up, down] = configuration ? get_drive_strength_bits(pin) : pin->get_bit_settings();
    // A word of 0 or less selects no leg, so that side's maximum would stay 0.0 and the delay
    // would come out too short without any sign of it.
    if (!configuration && (up <= 0 || down <= 0)) ZEB_INTERNAL_ERROR("Missing bit settings!", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const ZEB_MICRO_TNODES_ENUM slew = zeb_get_micro_tnode_enum_for_slew_rate(pin->get_slew_rate());
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_cell_name());
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_MICRO_TNODES_ENUM core = m_ops.core_voltage_node();
    ZEB_BUFFER_DAG::NODE node = lvds_tile_output_node(pin, cell);
    // Any slew setting other than 0 switches legs from position 4 up to their S gates; legs 0 to 3
    // keep the plain pair at every setting.
    const bool s_pairs = pin->get_slew_rate() != 0;
    // The slowest selected gate of each side, pull-up first and pull-down second, in picoseconds.
    double maxima[2] = {0.0, 0.0};
    for (int side = 0; side < 2; ++side) {
        const int word = side == 0 ? up : down;
        // The 19 positions are bits 0 to 7 of the word spread over the legs: four single legs for
        // bits 0 to 3, then groups of 1, 2, 4 and 8. Word 37 (1 + 4 + 32) therefore selects legs
        // 0, 2, 5A and 5B, and only their gates are compared.
        for (int position = 0; position < 19; ++position) {
            if (!lvds_tile_leg_grouped(word, position)) continue;
            for (ZEB_MICRO_TNODES_ENUM gate : lvds_tile_gate_pair(side == 0 ? 'P' : 'N', position, s_pairs && position >= 4))
                maxima[side] = std::max(maxima[side], static_cast<double>(dag->get_data(
                                                          node, {gate, ZEB_MICRO_TNODES_DELAY, slew, edge}, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE)));
        }
    }
    const double p_in = dag->get_data(
        dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, ZEB_MICRO_TNODES_1P, ZEB_MICRO_TNODES_DIN, edge}, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const double n_in = dag->get_data(
        dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, core, ZEB_MICRO_TNODES_1N, ZEB_MICRO_TNODES_DIN, edge}, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    // The input delay is added per side before comparing, since the side with the slowest gate
    // need not be the slowest overall. With gates at 120 and 140 ps and inputs at 30 and 5 ps, P
    // gives 150 and N 145, so the result is 150 ps, returned as 1.5e-10 s.
    return std::max(maxima[0] + p_in, maxima[1] + n_in) * 1e-12;
}

ZEB_BUFFER_DAG::NODE ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::lvds_out_node(const PAK_PIN* pin)
{
    return m_ops.lvds_out_node(get_buffer_dag(), pin, ZEB_MICRO_TNODES_LVDS);
}

double ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_true_differential_predriver_delay(const ZEB_SIMULATION_SETUP* setup,
                                                                                     const PAK_PIN* pin)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    // Unlike the LVDS-tile delay, this path makes no exception for configuration pins.
    require_configuration_bit_model(pin, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    return m_ops.lvds_out_predriver_delay(get_buffer_dag(), lvds_out_node(pin), setup, pin);
}

// ---- DAG-only results -------------------------------------------------------

ZEB_SIMULATION_RESULTS* ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_input_timing_results(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    // Without a port the result is that of CODATOVR, which is also what the other overload uses
    // for a port it does not single out.
    return get_input_timing_results(pin, ZEB_PORT_CODATOVR);
}

ZEB_SIMULATION_RESULTS* ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_input_timing_results(const PAK_PIN* pin,
                                                                                         ZEB_PORT_ENUM port)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const ZEB_MICRO_TNODES_ENUM cell = zeb_korvel_reva_buffer_netlist_builder_cell_of(pin);
    const ZEB_MICRO_TNODES_ENUM standard = get_input_standard_class(pin);
    const ZEB_MICRO_TNODES_ENUM vccpd = m_ops.vccn_node(pin, VCCPD);
    const ZEB_MICRO_TNODES_ENUM vccn = m_ops.vccn_node(pin, VCCIO);
    const ZEB_MICRO_TNODES_ENUM core = m_ops.core_voltage_node();
    ZEB_BUFFER_DAG::NODE root = dag->root();
    if (root == nullptr) ZEB_INTERNAL_ERROR("micro_root != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);

    ZEB_BUFFER_DAG::NODE delay = nullptr;
    ZEB_BUFFER_DAG::NODE wire = nullptr;
    // Takes the path by value, so the delay and wire paths are each extended on their own copy.
    // The order of select names and settings is the order of the DAG levels and must not change.
    auto selects = [&](std::vector<ZEB_MICRO_TNODES_ENUM> path, ZEB_MICRO_TNODES_ENUM dqs, ZEB_MICRO_TNODES_ENUM lvds,
                       ZEB_MICRO_TNODES_ENUM se) {
        path.insert(path.end(), {ZEB_MICRO_TNODES_A_IOB_DQSIN, dqs, ZEB_MICRO_TNODES_A_IOB_LVDSIN, lvds,
                                 ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT, se});
        return path;
    };
    // The DAG has two layouts for inputs. BCM pins and configuration cells are keyed by the three
    // input selects, other cells by core voltage and standard class.
    if (pin->is_veltrim_bcm_pin() || is_configuration_cell(cell)) {
        ZEB_MICRO_TNODES_ENUM dqs = ZEB_MICRO_TNODES_A_IOB_DQSIN_OFF;
        ZEB_MICRO_TNODES_ENUM lvds = ZEB_MICRO_TNODES_A_IOB_LVDSIN_OFF;
        // Defaults for a configuration cell: DQS and LVDS inputs off, and the single-ended buffer
        // voltage-referenced only for the XSTL18 class.
        ZEB_MICRO_TNODES_ENUM se = standard == ZEB_MICRO_TNODES_XSTL18 ? ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT_VOLT_REF
                                                                       : ZEB_MICRO_TNODES_A_IOB_INBUF_SELECT_NON_VOLT_REF_HIGH;
        // A BCM pin carries its own selects, which replace all three defaults even when its cell
        // is a configuration cell.
        if (pin->is_veltrim_bcm_pin()) {
            dqs = input_select_node(pin->get_dqsin_select(), ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
            lvds = input_select_node(pin->get_lvdsin_select(), ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
            se = input_select_node(pin->get_se_input_select(), ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
        }
        std::vector<ZEB_MICRO_TNODES_ENUM> delay_path =
            selects({cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_DELAY}, dqs, lvds, se);
        // Only the delay branch has a level for the I/O supply; the wire path stops at the
        // selects.
        delay_path.push_back(vccn);
        delay = dag->along(root, delay_path);
        wire = dag->along(root, selects({cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_WIRE}, dqs, lvds, se));
    } else {
        // Here too only the delay depends on the pin's supplies, VCCPD first and then VCCIO.
        delay = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_DELAY, core, standard, vccpd, vccn});
        wire = dag->along(root, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_WIRE, core, standard});
    }
    // Both nodes are checked before the wire path is extended, so a missing cell or standard is
    // told apart from a missing port, which the later wire check reports.
    if (delay == nullptr) ZEB_INTERNAL_ERROR("delay_root != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    if (wire == nullptr) ZEB_INTERNAL_ERROR("wire_root != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);

    ZEB_MICRO_TNODES_ENUM port_child = ZEB_MICRO_TNODES_CODATOVR;
    if (port == ZEB_PORT_DATOVRO) port_child = ZEB_MICRO_TNODES_DATOVRO;
    if (port == ZEB_PORT_LVDSIN) port_child = ZEB_MICRO_TNODES_LVDSIN;
    if (port == ZEB_PORT_PCLKDPA) port_child = ZEB_MICRO_TNODES_PCLKDPA;
    // A differential pin that is not truly differential reads the DQS wire and ignores the port.
    // True differential pins go through LVDSIN and single-ended ones through their decoder, and
    // both then take the port's child.
    if (pin->is_differential() && !pin->is_true_differential()) {
        wire = dag->along(wire, {ZEB_MICRO_TNODES_DQSIN});
    } else if (pin->is_differential() && pin->is_true_differential()) {
        wire = dag->along(wire, {ZEB_MICRO_TNODES_LVDSIN, port_child});
    } else {
        ZEB_MICRO_TNODES_ENUM decoder = get_io_decoder_type(pin);
        // get_io_decoder_type judges by the pin and this code by the cell, so a configuration cell
        // can come back with plain 0 or 1. Its wire node has only the IOBUF names, hence the
        // renaming.
        if (is_configuration_cell(cell) && decoder == ZEB_MICRO_TNODES_0) decoder = ZEB_MICRO_TNODES_IOBUF0;
        if (is_configuration_cell(cell) && decoder == ZEB_MICRO_TNODES_1) decoder = ZEB_MICRO_TNODES_IOBUF1;
        wire = dag->along(wire, {decoder, port_child});
    }
    if (wire == nullptr) ZEB_INTERNAL_ERROR("wire_root != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);

    const auto [tr, tf] = positive_input_slews(pin, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    // The buffer delay is fitted to the pin's input slew, separately for each edge, while the wire
    // delay is a plain datum read from the DAG.
    const int rise = input_delay_fit(dag, delay, ZEB_MICRO_TNODES_RISE, tr, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    const int fall = input_delay_fit(dag, delay, ZEB_MICRO_TNODES_FALL, tf, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    double wr = dag->get_data(wire, {ZEB_MICRO_TNODES_RISE}, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    double wf = dag->get_data(wire, {ZEB_MICRO_TNODES_FALL}, ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    // Adds to wr and wf in place, so it has to run after both are read and before the results are
    // built. The extra wire depends on cell and core voltage alone, not on port or standard.
    m_ops.add_wire(dag, {cell, ZEB_MICRO_TNODES_INPUT, ZEB_MICRO_TNODES_EXTRAWIRE, core}, "extra_wire_root != nullptr",
                   wr, wf);
    return input_timing_results(rise, fall, wr, wf, 1.0);
}

ZEB_SIMULATION_RESULTS* ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_output_enable_results(const PAK_PIN* pin)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    return m_ops.output_enable_results(get_buffer_dag(), pin);
}

float ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::get_input_cap(const PAK_PIN*)
{
    ZEB_INTERNAL_ERROR("Unimplemented", ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER_SOURCE);
    return 0.0f;
}
