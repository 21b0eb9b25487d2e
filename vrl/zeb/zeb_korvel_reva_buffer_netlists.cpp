// The netlists and internal-node measurements of the revision-A Korvel
// buffers.
#include "vrl/zeb/zeb_korvel_reva_buffer_netlist_builder.h"

#include "db_hep/hep_atom_io.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_netlist.h"

using namespace zeb_buffer;

namespace {

const char* const ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE = "vrl/zeb/zeb_korvel_reva_buffer_netlist_builder";

// Static levels of the first and second gate of each pull-up and pull-down
// pair in set-ups that do not switch.
struct PAIR_LEVELS {
    // Index 0 or 1 picks the gate within a pair, matching the order in which lvds_tile_gate_pair
    // returns the two gates.
    double up[2];
    double down[2];
};

// The levels depend on type, edge and I/O standard, but not on the leg, so one result serves the
// whole netlist. Outside parallel OCT the four gates share one level: 0 V for a rising set-up,
// vccpd for a falling one.
PAIR_LEVELS static_levels(ZEB_SIMULATION_TYPE_ENUM type, bool rise, bool pseudo_open_drain, double vccpd)
{
    const bool parallel_oct =
        type == ZEB_SIMULATION_TYPE_PARALLEL_OCT || type == ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION;
    if (!parallel_oct) {
        const double v = rise ? 0.0 : vccpd;
        return {{v, v}, {v, v}};
    }
    // This test comes before the calibration cases, so with pseudo open drain neither the edge nor
    // calibration changes the parallel OCT levels.
    if (pseudo_open_drain) return {{vccpd, vccpd}, {vccpd, vccpd}};
    // Plain parallel OCT splits each pair, first gate at vccpd and second at 0 V. Calibration
    // keeps that split on one side only: a rising set-up puts both pull-up gates at 0 V, a falling
    // one puts both pull-down gates at vccpd.
    if (type == ZEB_SIMULATION_TYPE_PARALLEL_OCT) return {{vccpd, 0.0}, {vccpd, 0.0}};
    if (rise) return {{0.0, 0.0}, {vccpd, 0.0}};
    return {{vccpd, 0.0}, {vccpd, vccpd}};
}

// Bits FIRST .. FIRST + COUNT - 1 of WORD as 0.0 or 1.0, all 0.0 when
// CLEARED or the word is unset (negative).
void append_bits(std::vector<double>& parameters, int word, int count, bool cleared)
{
    // The lowest bit goes first, so word 5 with count 4 appends 1, 0, 1, 0. A cleared or unset
    // word still appends count zeros, because the sub-circuit parameters are positional and later
    // ones must not move.
    for (int bit = 0; bit < count; ++bit)
        parameters.push_back(!cleared && word > 0 && ((word >> bit) & 1) != 0 ? 1.0 : 0.0);
}

} // namespace

void ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                  const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                                                                  WERBO_NODE* pad, WERBO_NODE* reference,
                                                                  WERBO_NODE* vccio, WERBO_NODE* vccpd,
                                                                  std::string instance_name, double t0)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE);
    // The family-based cell name decides the path here, while build_lvds_tile_buffer_netlist looks
    // its data up by the plain cell name. Any cell other than the two 3 V ones falls through to
    // the LVDS-tile path.
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    const ZEB_KORVEL_BUFFER_OPS::NODES nodes{netlist, pad, reference, vccio, vccpd, instance_name, t0};
    if (cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER)
        m_ops.build_three_volt_netlist(get_buffer_dag(), setup, pin, get_3v_bits(setup, pin, true),
                                       get_io_decoder_type(pin), nodes);
    else
        build_lvds_tile_buffer_netlist(setup, pin, nodes);
}

// Collects two gate nodes for each leg, drives them with a waveform or a static level, then
// instantiates one of two sub-circuits with those ports. The port list is common to both; the
// parameter list depends on whether the set-up is parallel OCT.
void ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::build_lvds_tile_buffer_netlist(const ZEB_SIMULATION_SETUP* setup,
                                                                            const PAK_PIN* pin,
                                                                            const ZEB_KORVEL_BUFFER_OPS::NODES& nodes)
{
    const bool configuration = is_configuration_pin(pin);
    // Configuration pins take their strength from get_drive_strength_bits instead of the pin's bit
    // settings, so the bit model is demanded only of the other pins.
    if (!configuration) require_configuration_bit_model(pin, ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const std::string pin_name = pin->get_pin_name();
    if (m_verbose_debug_msgs) ZEB_KORVEL_BUFFER_OPS::lvds_tile_debug(setup, pin_name);
    const int slew = pin->get_slew_rate();
    const bool pod = pin->is_pseudo_open_drain_io_std();
    const ZEB_SIMULATION_TYPE_ENUM type = setup->get_type();
    const bool parallel_oct = setup->is_parallel_oct();

    // The configuration test comes first and so wins even in a parallel OCT set-up. Pseudo open
    // drain keeps the ordinary bit settings under parallel OCT instead of the Rt ones.
    std::pair<int, int> bits = configuration             ? get_drive_strength_bits(pin)
                               : parallel_oct && !pod    ? pin->get_rt_bit_settings()
                                                         : pin->get_bit_settings();
    // The adjustment has to come before the next line, which copies the pair: leg selection, debug
    // output and OCT parameters all read up and down from that copy.
    m_ops.adjust_lvds_tile_bits(setup, pin, slew, bits);
    const auto [up, down] = bits;

    const double gate_supply = get_supply_voltage(pin, VCCPD);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_cell_name());
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM decoder = get_io_decoder_type(pin);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const double model =
        dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, decoder, ZEB_MICRO_TNODES_MODEL, edge}, ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE);
    ZEB_BUFFER_DAG::NODE x = lvds_tile_output_node(pin, cell);
    // Pull-up and pull-down each get their own reference delay, looked up under 1P and 1N and
    // later used for the switching gates of that side.
    const double r_p = m_ops.lvds_tile_reference_delay(dag, cell, ZEB_MICRO_TNODES_1P, pod, edge);
    const double r_n = m_ops.lvds_tile_reference_delay(dag, cell, ZEB_MICRO_TNODES_1N, pod, edge);
    if (m_verbose_debug_msgs) ZEB_KORVEL_BUFFER_OPS::lvds_tile_bits_debug(up, down, model);

    const PAIR_LEVELS levels = static_levels(type, setup->is_rise(), pod, gate_supply);
    const ZEB_KORVEL_GATE_DRIVER driver{nodes.netlist, nodes.reference, dag, x,
                                        zeb_get_micro_tnode_enum_for_slew_rate(slew), edge, gate_supply / 2.0,
                                        nodes.t0, ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE};
    // The order is fixed: 19 P legs, then 19 N legs, two gates each, then the four supply and pad
    // nodes, which makes 76 + 4 = 80 ports.
    std::vector<WERBO_NODE*> ports;
    for (char side : {'P', 'N'}) {
        const int word = side == 'P' ? up : down;
        const double* level = side == 'P' ? levels.up : levels.down;
        const double reference = side == 'P' ? r_p : r_n;
        for (int position = 0; position < 19; ++position) {
            // A leg outside the strength word still fills its two ports, with the reference on the
            // P side and vccpd on the N side. Skipping them would shift the ports that follow.
            if (!lvds_tile_leg_grouped(word, position)) {
                WERBO_NODE* idle = side == 'P' ? nodes.reference : nodes.vccpd;
                ports.insert(ports.end(), {idle, idle});
                continue;
            }
            // The gates are the plain pair; from leg 4 on, a pin with a
            // slew setting switches them as its S pair does.
            const std::vector<ZEB_MICRO_TNODES_ENUM> plain = lvds_tile_gate_pair(side, position, false);
            const std::vector<ZEB_MICRO_TNODES_ENUM> data = lvds_tile_gate_pair(side, position, position >= 4 && slew != 0);
            for (int k = 0; k < 2; ++k) {
                // The node is named after the plain gate even when its waveform comes from the S
                // pair, since the single-ended measurements also name gates by the plain pair.
                WERBO_NODE* at = driver.gate_node(nodes.instance, plain[k]);
                if (setup->is_switching())
                    driver.switching(at, data[k], reference);
                else
                    driver.level(at, level[k]);
                ports.push_back(at);
            }
        }
    }
    ports.insert(ports.end(), {nodes.vccio, nodes.vccpd, nodes.reference, nodes.pad});

    std::vector<double> parameters;
    if (!parallel_oct) {
        const double preemphasis =
            configuration ? 0.0 : m_ops.preemphasis_level(static_cast<int>(pin->get_preemphasis_strength()));
        const double kicker = configuration ? 0.0 : static_cast<double>(pin->get_kicker_delay_bit());
        // These seven values are positional. Slew is reduced to a flag, so a setting of 1 or 3
        // gives 1.0 alike, and the last value is 1.0 only for the SS process.
        parameters = {model,
                      slew != 0 ? 1.0 : 0.0,
                      setup->is_rise() ? 1.0 : 0.0,
                      preemphasis,
                      kicker,
                      pod ? 1.0 : 0.0,
                      m_process_model->get_process() == ZEB_PROCESS_SS ? 1.0 : 0.0};
        m_ops.instantiate(setup, nodes.netlist, "reva_single_ended", "reva_single_ended_data", ports, nodes.instance,
                          &parameters);
        return;
    }
    const bool calibration = type == ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION;
    const bool rise = setup->is_rise();
    const auto linearization = pin->get_linearization_bit();
    const auto vbias = pin->get_vbias_bit_settings();
    // The termination list always holds 43 values: 1 + 4 + 4 + 1 + 1 + 8 + 8 + 8 + 8. Cases that
    // do not use a word clear it instead of leaving it out.
    parameters.push_back(pod ? 1.0 : 0.0);
    // Calibration zeroes the word of one side: the first for a rising set-up, the second for a
    // falling one. Plain parallel OCT passes both.
    append_bits(parameters, linearization.first, 4, calibration && rise);
    append_bits(parameters, linearization.second, 4, calibration && !rise);
    parameters.push_back(pod ? 0.0 : 1.0);
    parameters.push_back(!pod && pin->get_lvrten_bit() > 0 ? 1.0 : 0.0);
    // The strength words follow the same calibration rule and are also zeroed for pseudo open
    // drain. Only their low 8 bits are passed, whereas the leg selection above sees the whole
    // word.
    append_bits(parameters, up, 8, pod || (calibration && rise));
    append_bits(parameters, down, 8, pod || (calibration && !rise));
    append_bits(parameters, vbias.first, 8, false);
    append_bits(parameters, vbias.second, 8, false);
    m_ops.instantiate(setup, nodes.netlist, "reva_single_ended_rt", "reva_single_ended_rt_data", ports, nodes.instance,
                      &parameters);
}

// The VCCPD node and instance name from the caller are not used: the shared LVDS builder gets a
// null VCCPD node and the fixed name "mbuf".
void ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::build_true_differential_buffer_netlist(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
    WERBO_NODE* pad_complement, WERBO_NODE* reference, WERBO_NODE* vccio, WERBO_NODE*, std::string, double t0)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE);
    require_configuration_bit_model(pin, ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE);
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_KORVEL_REVA_BUFFER_NETLISTS_SOURCE);
    m_ops.build_lvds_out_netlist(get_buffer_dag(), lvds_out_node(pin), setup, pin,
                                 {netlist, pad, reference, vccio, nullptr, "mbuf", t0}, pad_complement, "reva_lvds_out",
                                 "reva_lvds_out_data", nullptr);
}

// ---- measurements -----------------------------------------------------------

void ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::generate_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                   const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
                                                                   WERBO_MEASUREMENT_SET* measurements)
{
    // A differential pin that is not true differential matches neither branch below and gets no
    // measurements from here.
    if (!m_ops.wants_measurements(setup, pin, netlist, measurements)) return;
    if (pin->is_differential() && pin->is_true_differential())
        generate_differential_aiot_measurements(setup, pin, netlist, measurements);
    else if (!pin->is_differential())
        generate_single_ended_aiot_measurements(setup, pin, netlist, measurements);
}

void ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::generate_single_ended_aiot_measurements(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
    WERBO_MEASUREMENT_SET* measurements)
{
    // The threshold is half of VCCPD, so a 3.0 V supply measures at 1.5 V. The edge is passed
    // inverted because the gates move against the output: a rising set-up has them at 0 V in
    // static_levels.
    const double half_pd = get_supply_voltage(pin, VCCPD) / 2.0;
    const bool rise = setup->is_rise();
    for (char side : {'P', 'N'})
        for (int position = 0; position < 19; ++position)
            for (ZEB_MICRO_TNODES_ENUM gate : lvds_tile_gate_pair(side, position, false))
                add_node_measurement(netlist, measurements, gate, half_pd, !rise);
    // Every leg's gate is an RS gate here.
    m_ops.gate_measurements(setup, pin, netlist, measurements, 0);
}

void ZEB_KORVEL_REVA_BUFFER_NETLIST_BUILDER::generate_differential_aiot_measurements(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist,
    WERBO_MEASUREMENT_SET* measurements)
{
    m_ops.differential_measurements(setup, pin, netlist, measurements);
}
