// The netlists and internal-node measurements of the Korvel buffers.
#include "vrl/zeb/zeb_korvel_buffer_netlist_builder.h"

#include "db_hep/hep_atom_io.h"
#include "kfm_cfg_ini/cfg_ini.h"
#include "vrl/h/pak_pin_sys.h"
#include "vrl/zeb/zeb_buffer_builder_support.h"
#include "vrl/zeb/zeb_micro_tnodes_utility.h"
#include "vrl/zeb/zeb_debug.h"
#include "vrl/zeb/zeb_enum_translators.h"
#include "vrl/zeb/zeb_process_model.h"
#include "vrl/zeb/zeb_simulation_setup.h"
#include "vrl_werbo/werbo_netlist.h"

#include <algorithm>
#include <array>

using namespace zeb_buffer;

namespace {

const char* const ZEB_KORVEL_BUFFER_NETLISTS_SOURCE = "vrl/zeb/zeb_korvel_buffer_netlist_builder";

void zeb_korvel_buffer_netlists_require_configuration_bit_model(const PAK_PIN* pin) { zeb_buffer::require_configuration_bit_model(pin, ZEB_KORVEL_BUFFER_NETLISTS_SOURCE); }

} // namespace

// Two 3VIO cells, matched on the family-based cell name, go to the 3-V builder in m_ops. Other
// names, including one that gives ZEB_MICRO_TNODES_INVALID, fall through to the LVDS-tile builder,
// which looks up and checks the plain cell name itself.
void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::build_buffer_netlist(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                             WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
                                                             WERBO_NODE* reference, WERBO_NODE* vccio,
                                                             WERBO_NODE* vccpd, std::string instance_name, double t0)
{
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_KORVEL_BUFFER_NETLISTS_SOURCE);
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_family_based_cell_name());
    const ZEB_KORVEL_BUFFER_OPS::NODES nodes{netlist, pad, reference, vccio, vccpd, instance_name, t0};
    if (cell == ZEB_MICRO_TNODES_IO_3VIO_DED_X17 || cell == ZEB_MICRO_TNODES_IO_3VIO_BUFFER)
        m_ops.build_three_volt_netlist(get_buffer_dag(), setup, pin, get_3v_bits(setup, pin, true),
                                       get_io_decoder_type(pin), nodes);
    else
        build_lvds_tile_buffer_netlist(setup, pin, netlist, pad, reference, vccio, vccpd, instance_name, t0);
}

// Fills the port list by position: 19 P gates, 19 N gates, then vccio, vccpd, reference and pad,
// 42 in all. A selected position gets a gate node with its own source, and an unselected one is
// tied to a fixed node.
void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::build_lvds_tile_buffer_netlist(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
    WERBO_NODE* reference, WERBO_NODE* vccio, WERBO_NODE* vccpd, const std::string& instance, double t0)
{
    zeb_korvel_buffer_netlists_require_configuration_bit_model(pin);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const std::string pin_name = pin->get_pin_name();
    if (m_verbose_debug_msgs) ZEB_KORVEL_BUFFER_OPS::lvds_tile_debug(setup, pin_name);
    int slew = pin->get_slew_rate();
    const auto slew_bits = pin->get_slew_bit();
    const int slew_bit_sum = slew_bits.first + slew_bits.second;
    // A bit sum of 1, as from (1, 0) or (0, 1), replaces the pin's slew rate with 2. This has to
    // come before the bit adjustment, the gate driver and slew_zero, which all read slew.
    if (slew_bit_sum == 1) slew = 2;
    const bool pod = pin->is_pseudo_open_drain_io_std();

    std::pair<int, int> bits = pin->get_bit_settings();
    // Changes bits in place, so it must run before the next line copies them into up and down.
    // Those copies are const and decide which legs are driven.
    m_ops.adjust_lvds_tile_bits(setup, pin, slew, bits);
    const auto [up, down] = bits;

    const double gate_supply = get_supply_voltage(pin, VCCPD);
    const ZEB_MICRO_TNODES_ENUM cell = tnode(pin->get_cell_name());
    if (cell == ZEB_MICRO_TNODES_INVALID) ZEB_INTERNAL_ERROR("io_cell_name != ZEB_MICRO_TNODES_INVALID", ZEB_KORVEL_BUFFER_NETLISTS_SOURCE);
    const ZEB_MICRO_TNODES_ENUM decoder = get_io_decoder_type(pin);
    const ZEB_MICRO_TNODES_ENUM edge = edge_node(setup->is_rise());
    const double model =
        dag->get_data(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, decoder, ZEB_MICRO_TNODES_MODEL, edge}, ZEB_KORVEL_BUFFER_NETLISTS_SOURCE);
    // Root of the per-gate lookups: the driver reads delays and rise times below this node, which
    // depends on the VCCIO level.
    ZEB_BUFFER_DAG::NODE x =
        dag->along(dag->root(), {cell, ZEB_MICRO_TNODES_OUTPUT, ZEB_MICRO_TNODES_IOBUF0, get_vccn_node(pin, VCCIO)});
    if (x == nullptr) ZEB_INTERNAL_ERROR("root != nullptr", ZEB_KORVEL_BUFFER_NETLISTS_SOURCE);
    // One delay for the P side and one for the N side; switching() adds it to the gate's own
    // delay, so that all gates of a side share the same base.
    const double r_p = m_ops.lvds_tile_reference_delay(dag, cell, ZEB_MICRO_TNODES_1P, pod, edge);
    const double r_n = m_ops.lvds_tile_reference_delay(dag, cell, ZEB_MICRO_TNODES_1N, pod, edge);
    if (m_verbose_debug_msgs) ZEB_KORVEL_BUFFER_OPS::lvds_tile_bits_debug(up, down, model);

    // Static levels outside switching set-ups.
    const ZEB_SIMULATION_TYPE_ENUM type = setup->get_type();
    // By default both sides get the same level: 0 for a rising set-up and the gate supply for a
    // falling one.
    double up_level = setup->is_rise() ? 0.0 : gate_supply;
    double down_level = up_level;
    if (type == ZEB_SIMULATION_TYPE_PARALLEL_OCT) {
        // Selected P gates go to the gate supply, the opposite of the reference tie of unselected
        // P positions. Selected N gates go to 0, except for pseudo open drain, where they stay
        // high.
        up_level = gate_supply;
        down_level = pod ? gate_supply : 0.0;
    } else if (type == ZEB_SIMULATION_TYPE_PARALLEL_OCT_CALIBRATION) {
        // Differs from the default levels in one case: a rising set-up with pseudo open drain
        // gives the gate supply instead of 0.
        const bool high = !setup->is_rise() || pod;
        up_level = down_level = high ? gate_supply : 0.0;
    }

    const ZEB_KORVEL_GATE_DRIVER driver{netlist, reference, dag, x, zeb_get_micro_tnode_enum_for_slew_rate(slew), edge,
                                        gate_supply / 2.0, t0, ZEB_KORVEL_BUFFER_NETLISTS_SOURCE};
    const bool slew_zero = slew == 0;
    // Position i of each side: legs 0-3 by bit, extended legs 4.. by count
    // (at most the 15 that exist).
    auto selected = [](int word, int position) {
        // A zero or negative word selects nothing, which also keeps negative values out of the
        // shifts below.
        if (word <= 0) return false;
        if (position < 4) return ((word >> position) & 1) != 0;
        // The upper part of the word is a count, not a mask. Word 53 (0x35) has low bits 0101, so
        // positions 0 and 2 are on, and 53 >> 4 = 3 turns on positions 4, 5 and 6.
        return position - 4 < std::min(word >> 4, 15);
    };
    std::vector<WERBO_NODE*> ports;
    for (char side : {'P', 'N'}) {
        const int word = side == 'P' ? up : down;
        const char* plain_end = side == 'P' ? "P" : "N";
        const char* s_end = side == 'P' ? "SN" : "SP";
        for (int position = 0; position < 19; ++position) {
            if (!selected(word, position)) {
                // Every position must push exactly one node, used or not, because the ports have
                // no names here and a skipped one would shift all that follow.
                ports.push_back(side == 'P' ? reference : vccpd);
                continue;
            }
            // At slew 0 the extended positions use the S gate of the opposite letter, SN on the P
            // side and SP on the N side. Positions 0 to 3 keep the plain gate at every slew.
            const bool use_s = position >= 4 && slew_zero;
            const ZEB_MICRO_TNODES_ENUM gate = tnode(std::string(1, side) + LEGS[position] + (use_s ? s_end : plain_end));
            WERBO_NODE* at = driver.gate_node(instance, gate);
            // In a switching set-up the levels worked out above are not used; the gate gets a
            // timed edge instead.
            if (setup->is_switching())
                driver.switching(at, gate, side == 'P' ? r_p : r_n);
            else
                driver.level(at, side == 'P' ? up_level : down_level);
            ports.push_back(at);
        }
    }
    ports.insert(ports.end(), {vccio, vccpd, reference, pad});

    double preemphasis = m_ops.preemphasis_level(static_cast<int>(pin->get_preemphasis_strength()));
    const int standard = static_cast<int>(pin->get_io_standard());
    // Level 1.0 comes from strength 2. For these four standards it is raised to 3.0, the level
    // that strength 4 gives; other levels pass through unchanged.
    if (preemphasis == 1.0 && (standard == 40 || standard == 91 || standard == 108 || standard == 110))
        preemphasis = 3.0;
    // The order of the values is part of the interface to the sub-circuit. The third one is the
    // raw slew bit sum, not the slew rate that may have been replaced by 2.
    const std::vector<double> parameters = {model,
                                            dqs_related(pin) ? 1.0 : 0.0,
                                            static_cast<double>(slew_bit_sum),
                                            setup->is_rise() ? 1.0 : 0.0,
                                            preemphasis,
                                            static_cast<double>(pin->get_kicker_delay_bit()),
                                            pod ? 1.0 : 0.0,
                                            m_process_model->get_process() == ZEB_PROCESS_SS ? 1.0 : 0.0};
    m_ops.instantiate(setup, netlist, "single_ended", "single_ended_data", ports, instance, &parameters);
}

// The vccpd node and the instance name are ignored. The LVDS output builder does not read either
// field of NODES: it names its gate nodes and its instance "mbuf" itself, so nullptr is enough for
// vccpd.
void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::build_true_differential_buffer_netlist(
    const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin, WERBO_WAVSIM_NETLIST* netlist, WERBO_NODE* pad,
    WERBO_NODE* pad_complement, WERBO_NODE* reference, WERBO_NODE* vccio, WERBO_NODE*, std::string, double t0)
{
    if (pin == nullptr) ZEB_INTERNAL_ERROR("pin_config != nullptr", ZEB_KORVEL_BUFFER_NETLISTS_SOURCE);
    zeb_korvel_buffer_netlists_require_configuration_bit_model(pin);
    if (setup == nullptr) ZEB_INTERNAL_ERROR("setup != nullptr", ZEB_KORVEL_BUFFER_NETLISTS_SOURCE);
    const ZEB_BUFFER_DAG* dag = get_buffer_dag();
    const std::vector<double> parameters = {dqs_related(pin) ? 1.0 : 0.0};
    m_ops.build_lvds_out_netlist(dag, lvds_out_node(pin), setup, pin, {netlist, pad, reference, vccio, nullptr, "mbuf", t0},
                                 pad_complement, "lvds_out", "lvds_out_data", &parameters);
}

// ---- measurements -----------------------------------------------------------

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::generate_measurements(const ZEB_SIMULATION_SETUP* setup, const PAK_PIN* pin,
                                                              WERBO_WAVSIM_NETLIST* netlist,
                                                              WERBO_MEASUREMENT_SET* measurements)
{
    // Must stay first: it raises an error on null arguments before pin is used below, and returns
    // false when the set-up is not AIOT.
    if (!m_ops.wants_measurements(setup, pin, netlist, measurements)) return;
    // A differential pin that is not true differential matches neither branch and gets no
    // measurements.
    if (pin->is_differential() && pin->is_true_differential())
        generate_differential_aiot_measurements(setup, pin, netlist, measurements);
    else if (!pin->is_differential())
        generate_single_ended_aiot_measurements(setup, pin, netlist, measurements);
}

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::generate_single_ended_aiot_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                                const PAK_PIN* pin,
                                                                                WERBO_WAVSIM_NETLIST* netlist,
                                                                                WERBO_MEASUREMENT_SET* measurements)
{
    const double half_pd = get_supply_voltage(pin, VCCPD) / 2.0;
    const bool rise = setup->is_rise();
    // The plain gate nodes are measured at half of VCCPD with the edge flag inverted, while
    // gate_measurements passes the flag as it is for the RT and RS gates.
    for (const char* leg : LEGS) add_node_measurement(netlist, measurements, tnode(std::string("P") + leg + "P"), half_pd, !rise);
    for (const char* leg : LEGS) add_node_measurement(netlist, measurements, tnode(std::string("N") + leg + "N"), half_pd, !rise);
    // Legs 0-4 and 5A have RT gates, the others RS gates.
    m_ops.gate_measurements(setup, pin, netlist, measurements, 6);
}

void ZEB_KORVEL_BUFFER_NETLIST_BUILDER::generate_differential_aiot_measurements(const ZEB_SIMULATION_SETUP* setup,
                                                                                const PAK_PIN* pin,
                                                                                WERBO_WAVSIM_NETLIST* netlist,
                                                                                WERBO_MEASUREMENT_SET* measurements)
{
    m_ops.differential_measurements(setup, pin, netlist, measurements);
}
